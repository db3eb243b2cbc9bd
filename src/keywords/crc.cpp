#include "keywords/crc.h"

namespace krv {
namespace {

// The plain byte-at-a-time form, to check the eight-byte steps against.
constexpr uint32_t BytewiseCRC(std::string_view name) {
  uint32_t crc = ~static_cast<uint32_t>(name.size());
  for (char ch : name)
    crc = crc_detail::kCrcTables[0][(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc;
}

static_assert(NameCRC("abc") == 0xC89D0064u);
static_assert(NameCRC("ABC") == 0x5E3A42EEu);
static_assert(NameCRC("") == 0xFFFFFFFFu);
static_assert(NameCRC("abcdefgh") == BytewiseCRC("abcdefgh"));
static_assert(NameCRC("lbl_1234567_and_more\xFF") == BytewiseCRC("lbl_1234567_and_more\xFF"));

}  // namespace
}  // namespace krv
