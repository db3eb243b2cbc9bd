// How the program's numbers convert. Integers are 32 bits and wrap modulo
// 2^32, whatever operation made them; a float where an integer is needed is
// rounded to the nearest integer, ties to even, and keeps its low 32 bits.
#pragma once
#include <cmath>
#include <cstdint>

namespace krv {

// The low 32 bits of v as a signed value: integer arithmetic done in a wider
// or unsigned type wraps instead of overflowing.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Rounds to nearest, ties to even (the default rounding mode); false, with
// out 0, when the result does not fit in 64 signed bits (or is not a number).
inline bool RoundToInt64(long double f, int64_t& out) {
  const long double rounded = std::nearbyint(f);
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (!(rounded >= -kLimit && rounded < kLimit)) {
    out = 0;
    return false;
  }
  out = static_cast<int64_t>(rounded);
  return true;
}

// A float where an integer is needed: the low 32 bits of the rounded value,
// 0 when that value lies outside the 64-bit range.
inline int32_t FloatToInt32(long double f) {
  int64_t v = 0;
  RoundToInt64(f, v);
  return Wrap32(v);
}

}  // namespace krv
