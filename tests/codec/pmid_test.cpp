#include "codec/pmid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace krv::codec {
namespace {

constexpr std::string_view kSymbols = "BCDFGHJKLMNPQRST";

// Codes computed separately from the scrambling constant, the check function
// and the alphabet; codes written by earlier runs must keep decoding.
TEST(Pmid, KnownCodes) {
  struct Case {
    int32_t n;
    std::string_view code;
  };
  const Case cases[] = {
      {0, "SGHN-FQMJ"},
      {1, "SHHN-FQMK"},
      {32, "BHHN-FQPJ"},  // leading symbol of value 0, used below
      {123456, "DDHP-RSRJ"},
      {0xFFFFFF, "JSNH-QFJM"},
      {16777216, "SGHN-FQMJ"},  // bits above 24 are dropped
      {-1, "JSNH-QFJM"},
      {std::numeric_limits<int32_t>::min(), "SGHN-FQMJ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntToPmid(c.n), c.code) << "n = " << c.n;
    int32_t n = -1;
    EXPECT_TRUE(PmidToInt(c.code, n)) << c.code;
    EXPECT_EQ(n, c.n & 0xFFFFFF) << c.code;
  }
}

TEST(Pmid, RoundTripAndFormat) {
  auto check = [](int32_t n) {
    const std::string code = IntToPmid(n);
    ASSERT_EQ(code.size(), 9u) << n;
    ASSERT_EQ(code[4], '-') << n;
    for (size_t i = 0; i < code.size(); ++i) {
      if (i == 4) continue;
      ASSERT_NE(kSymbols.find(code[i]), std::string_view::npos) << code;
    }
    int32_t back = -1;
    ASSERT_TRUE(PmidToInt(code, back)) << code;
    ASSERT_EQ(back, n & 0xFFFFFF) << code;
  };
  for (int64_t n = 0; n <= 0xFFFFFF; n += 997) check(static_cast<int32_t>(n));
  for (int32_t n : {0xFFFFFF, 0x800000, 0x7FFFFF, -2, -16777216,
                    std::numeric_limits<int32_t>::max()}) {
    check(n);
  }
}

TEST(Pmid, AcceptedSpellings) {
  const std::string_view spellings[] = {"DDHP-RSRJ", "DDHPRSRJ", "ddhp-rsrj", "ddhprsrj",
                                        "DdHp-RsRj"};
  for (std::string_view s : spellings) {
    int32_t n = -1;
    EXPECT_TRUE(PmidToInt(s, n)) << s;
    EXPECT_EQ(n, 123456) << s;
  }
}

TEST(Pmid, RejectedTexts) {
  const std::string_view texts[] = {
      "",
      // The code of 32 with leading zero symbols dropped or added: the value
      // alone would pass the check, only the length rule rejects them.
      "HHNFQPJ",
      "HHN-FQPJ",
      "BBHHNFQPJ",
      "BBHHN-FQPJ",
      "DDHPRSR",      // 7 characters
      "DDHP-RSR",     // 8 characters, one of them the dash
      "DDHPRSRJB",    // 9 characters without the dash
      "DDH-PRSRJ",    // dash in the wrong place
      "DDHP-RSRJB",   // 10 characters
      "DDHPR-SRJ",
      "DDHP RSRJ",
      "DDHP--RSRJ",
      "ADHP-RSRJ",    // vowel: not a symbol
      "0DHP-RSRJ",
      "DDHP-RSR\xC4",
      "TDHP-RSRJ",    // check value altered
      "DDHP-RSRK",    // data altered
  };
  for (std::string_view s : texts) {
    int32_t n = 77;
    EXPECT_FALSE(PmidToInt(s, n)) << s;
    EXPECT_EQ(n, 77) << s;
  }
}

// For these codes no single changed symbol keeps the check value matching, so
// every substitution, in the check part or the data part, must be rejected.
TEST(Pmid, EverySingleSymbolChangeRejected) {
  for (int32_t value : {0, 1, 123456, 0x800000, 0xFFFFFF}) {
    const std::string code = IntToPmid(value);
    for (size_t pos = 0; pos < code.size(); ++pos) {
      if (pos == 4) continue;
      for (char sym : kSymbols) {
        if (sym == code[pos]) continue;
        std::string bad = code;
        bad[pos] = sym;
        int32_t n = 77;
        EXPECT_FALSE(PmidToInt(bad, n)) << bad;
        EXPECT_EQ(n, 77) << bad;
      }
    }
  }
}

}  // namespace
}  // namespace krv::codec
