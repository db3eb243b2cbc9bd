// The Mersenne Twister MT19937 with its original (1998) seeding, behind the
// RAND function and the seed statement. One object per run.
#pragma once
#include <cstdint>

namespace krv::codec {

class MT19937 {
 public:
  // Fills the state from seed with the 69069 linear congruential generator.
  void Seed(uint32_t seed);
  // Next tempered output; a generator that was never seeded seeds with 4357.
  uint32_t Next();

 private:
  uint32_t mt[624];
  int index = 625;  // 624: state used up; 625: never seeded
};

}  // namespace krv::codec
