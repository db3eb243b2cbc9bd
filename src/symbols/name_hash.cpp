#include "symbols/name_hash.h"

#include <array>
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

Poly Gcd(Poly a, Poly b) {
  while (b) {
    const Poly r = Mod(a, b);
    a = b;
    b = r;
  }
  return a;
}

uint32_t Reverse(uint32_t v) {
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
  v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
  return (v >> 16) | (v << 16);
}

// The square of a polynomial over GF(2) is its bits spread apart: bit k goes
// to bit 2k.
uint64_t Spread(uint32_t a) {
  uint64_t s = a;
  s = (s | (s << 16)) & 0x0000FFFF0000FFFFull;
  s = (s | (s << 8)) & 0x00FF00FF00FF00FFull;
  s = (s | (s << 4)) & 0x0F0F0F0F0F0F0F0Full;
  s = (s | (s << 2)) & 0x3333333333333333ull;
  s = (s | (s << 1)) & 0x5555555555555555ull;
  return s;
}

// Arithmetic modulo p = x^32 + q: the residues of n * x^32 for every 4-bit
// n, so that a square is reduced four bits at a time.
class ModP {
 public:
  explicit ModP(uint32_t q) {
    fold_[1] = q;
    for (int bit = 2; bit < 16; bit <<= 1) fold_[bit] = TimesX(fold_[bit >> 1]);
    for (int n = 3; n < 16; ++n)
      if (n & (n - 1)) fold_[n] = fold_[n & (n - 1)] ^ fold_[n & -n];
  }
  uint32_t Square(uint32_t a) const {
    const uint64_t s = Spread(a);
    const uint32_t high = static_cast<uint32_t>(s >> 32);
    uint32_t r = 0;
    for (int shift = 28; shift >= 0; shift -= 4) r = (r << 4) ^ fold_[(r >> 28) ^ ((high >> shift) & 15)];
    return r ^ static_cast<uint32_t>(s);
  }

 private:
  uint32_t TimesX(uint32_t a) const { return (a << 1) ^ (a >> 31 ? fold_[1] : 0); }
  std::array<uint32_t, 16> fold_{};
};

// A fast generator for the candidates (SplitMix64); the system's random
// source gives its seed only: one read per run instead of one per candidate.
class Candidates {
 public:
  explicit Candidates(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    if (spare_) {
      spare_ = false;
      return static_cast<uint32_t>(last_ >> 32);
    }
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    last_ = z ^ (z >> 31);
    spare_ = true;
    return static_cast<uint32_t>(last_);
  }

 private:
  uint64_t state_;
  uint64_t last_ = 0;
  bool spare_ = false;
};

}  // namespace

bool NameHash::Irreducible(uint32_t reflectedPolynomial) {
  // p = x^32 + q. A constant term 0 makes x a factor, and an even number of
  // terms makes x + 1 one: half the candidates go without the full test.
  const uint32_t q = Reverse(reflectedPolynomial);
  if (!(q & 1) || (__builtin_popcount(q) & 1)) return false;
  // Rabin's test for degree 32, whose only prime factor is 2: p is
  // irreducible when x^(2^32) = x mod p and gcd(x^(2^16) - x, p) = 1.
  const ModP mod(q);
  const uint32_t x = 2;
  uint32_t power = x;
  for (int k = 1; k <= 32; ++k) {
    power = mod.Square(power);
    if (k == 16 && Degree(Gcd((Poly{1} << 32) | q, power ^ x)) != 0) return false;
  }
  return power == x;
}

NameHash::NameHash(uint32_t reflectedPolynomial)
    : polynomial_(reflectedPolynomial), tables_(crc_detail::MakeCrcTables(reflectedPolynomial)) {}

NameHash::NameHash() : NameHash([] {
  // About one polynomial in 16 of degree 32 with a constant term is
  // irreducible: a run draws some tens of candidates.
  std::random_device source;
  Candidates candidates(source());
  for (;;) {
    const uint32_t candidate = candidates.Next() | 0x80000000u;  // constant term 1
    if (Irreducible(candidate)) return candidate;
  }
}()) {}

}  // namespace krv
