#include "keywords/crc.h"

#include <array>

namespace krv {
namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

constexpr uint32_t Crc(std::string_view name) {
  // Seeding with the length keeps names of different lengths apart even when
  // their bytes would otherwise cancel out.
  uint32_t crc = ~static_cast<uint32_t>(name.size());
  for (char ch : name) crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc;
}

static_assert(Crc("abc") == 0xC89D0064u);
static_assert(Crc("ABC") == 0x5E3A42EEu);
static_assert(Crc("") == 0xFFFFFFFFu);

}  // namespace

uint32_t NameCRC(std::string_view name) { return Crc(name); }

}  // namespace krv
