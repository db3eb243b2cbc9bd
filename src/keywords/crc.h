// The name hash shared by the keyword table and the symbol table.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace krv {

namespace crc_detail {
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}
inline constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
}  // namespace crc_detail

// Table-driven CRC-32 (reflected polynomial 0xEDB88320) over one byte per
// character, with the register seeded by ~length and no final inversion.
// The low 8 bits select a hash bucket. "abc" -> 0xC89D0064, "" -> 0xFFFFFFFF.
// Inline: the lexer hashes every identifier that is not a keyword.
constexpr uint32_t NameCRC(std::string_view name) {
  // Seeding with the length keeps names of different lengths apart even when
  // their bytes would otherwise cancel out.
  uint32_t crc = ~static_cast<uint32_t>(name.size());
  for (char ch : name)
    crc = crc_detail::kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace krv
