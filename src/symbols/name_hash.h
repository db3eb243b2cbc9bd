// The hash of the symbol table's names. A fixed CRC is affine in the name's
// bits, so a source can be written whose names all share one hash (a few
// lines of linear algebra) and every look-up then walks all of them. Each run
// therefore draws its own CRC polynomial, an irreducible one of degree 32:
// two different names of n bytes collide for at most 8n/2^31 of those
// polynomials, whatever the names, and a source cannot know the polynomial.
// The hashing itself is the same slicing-by-8 table CRC as the keyword
// table's, only over this run's tables.
#pragma once
#include <cstdint>
#include <string_view>

#include "keywords/crc.h"

namespace krv {

class NameHash {
 public:
  // A polynomial drawn from the system's random source.
  NameHash();
  // A given polynomial x^32 + ..., its low 32 coefficients in reflected form
  // (bit 31 is the constant term). Tests pin one this way.
  explicit NameHash(uint32_t reflectedPolynomial);

  uint32_t operator()(std::string_view name) const { return crc_detail::SlicedCRC(tables_, name); }
  uint32_t ReflectedPolynomial() const { return polynomial_; }

  // Whether x^32 + the reflected coefficients is irreducible over GF(2).
  static bool Irreducible(uint32_t reflectedPolynomial);

 private:
  uint32_t polynomial_;
  crc_detail::CrcTables tables_;
};

}  // namespace krv
