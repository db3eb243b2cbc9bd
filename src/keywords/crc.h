// The name hash shared by the keyword table and the symbol table.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace krv {

namespace crc_detail {
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

// Table k holds the register after k + 1 zero bytes more: eight tables let
// eight bytes be folded in at once (the usual slicing-by-8 of a table CRC).
// The polynomial is given in reflected form (0xEDB88320 for CRC-32).
constexpr CrcTables MakeCrcTables(uint32_t reflectedPolynomial) {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ reflectedPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
inline constexpr CrcTables kCrcTables = MakeCrcTables(0xEDB88320u);

constexpr uint32_t Byte(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

// The register seeded by ~length, one byte per character, no final inversion.
// Seeding with the length keeps names of different lengths apart even when
// their bytes would otherwise cancel out.
constexpr uint32_t SlicedCRC(const CrcTables& t, std::string_view name) {
  uint32_t crc = ~static_cast<uint32_t>(name.size());
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    const uint32_t a = crc ^ (Byte(name, i) | Byte(name, i + 1) << 8 | Byte(name, i + 2) << 16 | Byte(name, i + 3) << 24);
    crc = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][Byte(name, i + 4)] ^
          t[2][Byte(name, i + 5)] ^ t[1][Byte(name, i + 6)] ^ t[0][Byte(name, i + 7)];
  }
  for (; i < name.size(); ++i) crc = t[0][(crc ^ Byte(name, i)) & 0xFF] ^ (crc >> 8);
  return crc;
}
}  // namespace crc_detail

// Table-driven CRC-32 (reflected polynomial 0xEDB88320) over one byte per
// character, with the register seeded by ~length and no final inversion.
// The low 8 bits select a hash bucket. "abc" -> 0xC89D0064, "" -> 0xFFFFFFFF.
// The keyword table's hash; the symbol table keys its own (symbols/name_hash.h).
constexpr uint32_t NameCRC(std::string_view name) { return crc_detail::SlicedCRC(crc_detail::kCrcTables, name); }

}  // namespace krv
