#include "keywords/crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace krv {
namespace {

using namespace std::string_view_literals;

TEST(NameCRC, KnownValues) {
  struct Case {
    std::string_view text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0xFFFFFFFFu},
      {"abc", 0xC89D0064u},
      {"ABC", 0x5E3A42EEu},
      {"LDI", 0xE06D9F25u},
      {"ldi", 0x76CADDAFu},
      {"OUTPUT_MOTOROLA", 0xAA78D783u},
      // The seed depends on the length, so NUL bytes still change the hash.
      {"\0"sv, 0x5AFA20E4u},
      {"\0\0"sv, 0x8C108F82u},
      // Bytes above 0x7F index the table unsigned.
      {"\x80\xff"sv, 0x9A91F844u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameCRC(c.text), c.crc) << "text of length " << c.text.size() << ": " << c.text;
}

TEST(NameCRC, BucketIsLowByte) {
  EXPECT_EQ(NameCRC("abc") & 0xFF, 100u);
  EXPECT_EQ(NameCRC("ABC") & 0xFF, 238u);
}

// Bit-at-a-time form of the same CRC; one-byte texts reach every table entry.
uint32_t BitwiseCRC(std::string_view text) {
  uint32_t crc = ~static_cast<uint32_t>(text.size());
  for (char ch : text) {
    crc ^= static_cast<unsigned char>(ch);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0u);
  }
  return crc;
}

TEST(NameCRC, EveryByteMatchesBitwiseForm) {
  for (int b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    EXPECT_EQ(NameCRC(text), BitwiseCRC(text)) << "byte " << b;
  }
  const std::string mixed = "Some.Longer_Name$1\x7f\x80\xfe";
  EXPECT_EQ(NameCRC(mixed), BitwiseCRC(mixed));
}

}  // namespace
}  // namespace krv
