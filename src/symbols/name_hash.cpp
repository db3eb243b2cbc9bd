#include "symbols/name_hash.h"

#include <random>

namespace krv {
namespace {

// Polynomials over GF(2) of degree up to 63, bit k the coefficient of x^k.
using Poly = uint64_t;

int Degree(Poly p) { return p ? 63 - __builtin_clzll(p) : -1; }

Poly Mod(Poly a, Poly m) {
  const int dm = Degree(m);
  for (int d = Degree(a); d >= dm; d = Degree(a)) a ^= m << (d - dm);
  return a;
}

// a * b mod m, for a and b below m's degree 32.
Poly MulMod(Poly a, Poly b, Poly m) {
  Poly r = 0;
  for (; b; b >>= 1) {
    if (b & 1) r ^= a;
    a = Mod(a << 1, m);
  }
  return r;
}

Poly Gcd(Poly a, Poly b) {
  while (b) {
    const Poly r = Mod(a, b);
    a = b;
    b = r;
  }
  return a;
}

uint32_t Reverse(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

Poly Normal(uint32_t reflected) { return (Poly{1} << 32) | Reverse(reflected); }

}  // namespace

bool NameHash::Irreducible(uint32_t reflectedPolynomial) {
  // Rabin's test for degree 32, whose only prime factor is 2: p is
  // irreducible when x^(2^32) = x mod p and gcd(x^(2^16) - x, p) = 1.
  const Poly p = Normal(reflectedPolynomial);
  Poly x = 2, power = 2;
  for (int k = 1; k <= 32; ++k) {
    power = MulMod(power, power, p);
    if (k == 16 && Degree(Gcd(p, power ^ x)) != 0) return false;
  }
  return power == x;
}

NameHash::NameHash(uint32_t reflectedPolynomial)
    : polynomial_(reflectedPolynomial), tables_(crc_detail::MakeCrcTables(reflectedPolynomial)) {}

NameHash::NameHash() : NameHash([] {
  // About one polynomial in 32 of degree 32 is irreducible.
  std::random_device source;
  for (;;) {
    const uint32_t candidate = static_cast<uint32_t>(source()) | 0x80000000u;  // constant term 1
    if (Irreducible(candidate)) return candidate;
  }
}()) {}

}  // namespace krv
