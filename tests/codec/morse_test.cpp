#include "codec/morse.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace krv::codec {
namespace {

TEST(Morse, TextCases) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {"SOS", "... --- ... "},
      {"Hi!", ".... .. -.-.-- "},
      // Trailing blank of the last code plus the two blanks of the space.
      {"SOS SOS", "... --- ...   ... --- ... "},
      {"-5", "-....- ..... "},
      {"#%", ""},
      {"A#B%C", ".- -... -.-. "},
      {"  ", "    "},
      {"\"'", ".-..-. .----. "},
  };
  for (const Case& c : cases) EXPECT_EQ(MorseText(c.in), c.out) << "input: " << c.in;
}

TEST(Morse, AllLettersAndDigits) {
  // A pangram plus the digits, written out code by code.
  EXPECT_EQ(MorseText("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"),
            "- .... .   --.- ..- .. -.-. -.-   -... .-. --- .-- -.   ..-. --- -..- "
            "  .--- ..- -- .--. ...   --- ...- . .-.   - .... .   .-.. .- --.. -.-- "
            "  -.. --- --. ");
  EXPECT_EQ(MorseText("0123456789"),
            "----- .---- ..--- ...-- ....- ..... -.... --... ---.. ----. ");
  EXPECT_EQ(MorseText("the quick brown fox jumps over the lazy dog"),
            MorseText("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG"));
}

TEST(Morse, Punctuation) {
  struct Case {
    char c;
    std::string_view code;
  };
  const Case cases[] = {
      {'!', "-.-.-- "}, {'"', ".-..-. "}, {'$', "...-..- "}, {'&', ".-... "},
      {'\'', ".----. "}, {'(', "-.--. "}, {')', "-.--.- "}, {'+', ".-.-. "},
      {',', "--..-- "}, {'-', "-....- "}, {'.', ".-.-.- "}, {'/', "-..-. "},
      {':', "---... "}, {';', "-.-.-. "}, {'=', "-...- "}, {'?', "..--.. "},
      {'@', ".--.-. "}, {'_', "..--.- "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MorseChar(static_cast<unsigned char>(c.c)), c.code) << "char: " << c.c;
  }
}

// Every byte value, including those above 127: exactly letters, digits, the
// blank and the listed punctuation have a code; codes are dots and dashes plus
// one blank, and no two characters (apart from case pairs) share one.
TEST(Morse, EveryByte) {
  const std::string_view punct = "!\"$&'()+,-./:;=?@_";
  std::set<std::string> seen;
  for (int b = 0; b < 256; ++b) {
    const unsigned char c = static_cast<unsigned char>(b);
    const std::string code = MorseChar(c);
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool listed = punct.find(static_cast<char>(c)) != std::string_view::npos;
    if (c == ' ') {
      EXPECT_EQ(code, "  ");
    } else if (upper || digit || listed) {
      ASSERT_GE(code.size(), 2u) << "byte " << b;
      EXPECT_EQ(code.back(), ' ') << "byte " << b;
      EXPECT_EQ(code.find_first_not_of(".-"), code.size() - 1) << "byte " << b;
      EXPECT_TRUE(seen.insert(code).second) << "duplicate code for byte " << b;
    } else if (lower) {
      EXPECT_EQ(code, MorseChar(static_cast<unsigned char>(c - 'a' + 'A'))) << "byte " << b;
    } else {
      EXPECT_EQ(code, "") << "byte " << b;
    }
    EXPECT_EQ(MorseText(std::string(1, static_cast<char>(c))), code) << "byte " << b;
  }
  EXPECT_EQ(seen.size(), 26u + 10u + punct.size());
}

}  // namespace
}  // namespace krv::codec
