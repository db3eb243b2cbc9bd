/*
 * Checks the polynomial hash for names: its irreducibility test against plain division, the
 * polynomials of default-constructed hashes, and keyed hashes against the keyword CRC. Polynomials
 * are passed as reflected 32-bit words without their x^32 term. Fixed seeds keep the sampled
 * candidates repeatable.
 */
#include "symbols/name_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "keywords/crc.h"

namespace krv {
namespace {

// Irreducibility by trial division with every polynomial of degree 1 to 16,
// slow but independent of the test the hash uses.
bool IrreducibleByDivision(uint32_t reflected) {
  uint64_t p = uint64_t{1} << 32;
  // Bit i holds the coefficient of x^(31-i), so 0xEDB88320 unfolds to 0x104C11DB7.
  for (int i = 0; i < 32; ++i)
    if (reflected & (1u << i)) p |= uint64_t{1} << (31 - i);
  auto degree = [](uint64_t v) { return 63 - __builtin_clzll(v); };
  // A reducible polynomial of degree 32 has a factor of degree 16 or less, so larger divisors add
  // nothing.
  for (uint64_t d = 2; d < (uint64_t{1} << 17); ++d) {
    uint64_t r = p;
    const int dd = degree(d);
    // Each XOR cancels the leading term of r; a zero r must skip degree(), because
    // __builtin_clzll(0) is undefined.
    for (int k = degree(r); r && k >= dd; k = r ? degree(r) : -1) r ^= d << (k - dd);
    if (r == 0) return false;
  }
  return true;
}

TEST(NameHash, IrreducibilityAgreesWithTrialDivision) {
  std::mt19937 rng(20261221);
  int irreducible = 0;
  for (int i = 0; i < 64; ++i) {
    // The top bit is the constant term; without it x would divide every candidate.
    const uint32_t candidate = static_cast<uint32_t>(rng()) | 0x80000000u;
    const bool expected = IrreducibleByDivision(candidate);
    EXPECT_EQ(NameHash::Irreducible(candidate), expected) << std::hex << candidate;
    irreducible += expected;
  }
  EXPECT_GT(irreducible, 0);  // the sample held both kinds
  EXPECT_LT(irreducible, 64);
}

TEST(NameHash, EachRunDrawsAnIrreduciblePolynomial) {
  const NameHash a, b;
  EXPECT_TRUE(NameHash::Irreducible(a.ReflectedPolynomial()));
  EXPECT_TRUE(NameHash::Irreducible(b.ReflectedPolynomial()));
}

TEST(NameHash, NamesThatShareTheKeywordHashAreApartUnderAnotherPolynomial) {
  // With CRC-32's own polynomial the hash is the keyword table's.
  const NameHash crc32(0xEDB88320u);
  EXPECT_EQ(crc32("abc"), NameCRC("abc"));
  EXPECT_EQ(crc32("lbl_1234567_and_more"), NameCRC("lbl_1234567_and_more"));
  ASSERT_EQ(NameCRC("NIDMOVH"), NameCRC("BUBANXN"));
  std::mt19937 rng(7);
  // Only irreducible candidates count towards the eight.
  for (int found = 0; found < 8;) {
    const uint32_t candidate = static_cast<uint32_t>(rng()) | 0x80000000u;
    if (!NameHash::Irreducible(candidate)) continue;
    const NameHash keyed(candidate);
    EXPECT_NE(keyed("NIDMOVH"), keyed("BUBANXN")) << std::hex << candidate;
    ++found;
  }
}

}  // namespace
}  // namespace krv
