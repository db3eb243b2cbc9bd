/*
 * Generates 32-bit pseudo-random numbers from a state of 624 words. Seed fills the state and marks
 * it used up, so the following Next call first regenerates all words in place; after that each
 * call tempers and returns one word until the block runs out.
 */
#include "codec/mt19937.h"

namespace krv::codec {
namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DF;
constexpr uint32_t kUpperMask = 0x80000000;
constexpr uint32_t kLowerMask = 0x7FFFFFFF;
constexpr uint32_t kDefaultSeed = 4357;

}  // namespace

void MT19937::Seed(uint32_t seed) {
  for (int i = 0; i < kN; ++i) {
    // The high half of a word comes from one generator step, the low half from the next.
    uint32_t word = seed & 0xFFFF0000;
    seed = 69069 * seed + 1;
    word |= seed >> 16;
    seed = 69069 * seed + 1;
    mt[i] = word;
  }
  index = kN;
}

uint32_t MT19937::Next() {
  if (index >= kN) {
    if (index == kN + 1) Seed(kDefaultSeed);
    for (int i = 0; i < kN; ++i) {
      uint32_t y = (mt[i] & kUpperMask) | (mt[(i + 1) % kN] & kLowerMask);
      mt[i] = mt[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1) ? kMatrixA : 0);
    }
    index = 0;
  }
  uint32_t y = mt[index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680;
  y ^= (y << 15) & 0xEFC60000;
  y ^= y >> 18;
  return y;
}

}  // namespace krv::codec
