/*
 * Checks IntToRoman and RomanToInt with fixed tables, a round trip that feeds the output of the
 * first into the second, rejected texts and totals beyond 32 bits. The writer yields regular
 * subtractive numerals, while the reader takes either letter case and also irregular forms.
 * RomanToInt signals success by its return value and hands number and error text back through
 * arguments, so the tests preload these with sentinels to see which of them get written.
 */
#include "codec/roman.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace krv::codec {
namespace {

TEST(Roman, IntToRomanCases) {
  struct Case {
    int32_t n;
    std::string out;
  };
  // No symbol exceeds M, so M repeats up to the limit of 100000. Zero, negative numbers and
  // numbers above the limit give a fixed phrase instead of a numeral.
  const Case cases[] = {
      {1, "I"},
      {4, "IV"},
      {9, "IX"},
      {14, "XIV"},
      {40, "XL"},
      {90, "XC"},
      {400, "CD"},
      {900, "CM"},
      {1994, "MCMXCIV"},
      {3888, "MMMDCCCLXXXVIII"},
      {3999, "MMMCMXCIX"},
      {4000, "MMMM"},
      {4999, "MMMMCMXCIX"},
      {100000, std::string(100, 'M')},
      {0, "nihil"},
      {-1, "Ego operor non agnosco"},
      {std::numeric_limits<int32_t>::min(), "Ego operor non agnosco"},
      {100001, "\"Romans they go houses?\""},
      {std::numeric_limits<int32_t>::max(), "\"Romans they go houses?\""},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToRoman(c.n), c.out) << "n = " << c.n;
}

TEST(Roman, RomanToIntCases) {
  struct Case {
    std::string_view text;
    int32_t value;
  };
  const Case cases[] = {
      {"", 0},           {"I", 1},          {"xiv", 14},       {"XiV", 14},
      {"MCMXCIV", 1994}, {"mcmxciv", 1994}, {"MMXV", 2015},    {"IIII", 4},
      {"IC", 99},        {"IIV", 5},        {"VX", 5},         {"MMMM", 4000},
      {"DCLXVI", 666},   {"IVXLCDM", 334},  {"MDCCCLXXXVIII", 1888},
  };
  for (const Case& c : cases) {
    int32_t value = -7;
    std::string error = "unchanged";
    EXPECT_TRUE(RomanToInt(c.text, value, &error)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(error, "unchanged") << c.text;
  }
}

TEST(Roman, RoundTrip) {
  for (int32_t n = 1; n <= 5000; ++n) {
    int32_t value = 0;
    ASSERT_TRUE(RomanToInt(IntToRoman(n), value)) << n;
    ASSERT_EQ(value, n);
  }
  int32_t value = 0;
  ASSERT_TRUE(RomanToInt(IntToRoman(100000), value));
  EXPECT_EQ(value, 100000);
}

TEST(Roman, InvalidCharacter) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  const Case cases[] = {
      {"A", "Invalid character: A"},
      {"XAV", "Invalid character: A"},
      {"X V", "Invalid character:  "},
      {"MC5", "Invalid character: 5"},
      {"j", "Invalid character: j"},
      // Scanning runs from the right, so the rightmost bad character is named.
      {"BXZ", "Invalid character: Z"},
      {"X\xE9", "Invalid character: \xE9"},
  };
  for (const Case& c : cases) {
    int32_t value = 42;
    std::string error;
    EXPECT_FALSE(RomanToInt(c.text, value, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(value, 42) << c.text;
    EXPECT_FALSE(RomanToInt(c.text, value)) << c.text;  // no error sink given
  }
}

// The total wraps modulo 2^32 instead of overflowing a signed integer.
TEST(Roman, LargeTotalsWrap) {
  int32_t value = 0;
  // 2147484 * 1000 exceeds INT32_MAX by 353, so the wrapped value is -2147483296.
  ASSERT_TRUE(RomanToInt(std::string(2147484, 'M'), value));
  EXPECT_EQ(value, static_cast<int32_t>(2147484000u));  // just above INT32_MAX
  ASSERT_TRUE(RomanToInt(std::string(4294968, 'M'), value));
  EXPECT_EQ(value, 704);  // 4294968000 - 2^32
}

}  // namespace
}  // namespace krv::codec
