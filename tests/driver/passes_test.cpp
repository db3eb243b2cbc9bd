#include <gtest/gtest.h>

#include <ctime>

#include "support/harness.h"

namespace krv {
namespace {

TEST(PassDriver, PassCountsByStoppingRule) {
  struct Case {
    const char* source;
    int passes;  // including the final pass
    int status;
  } cases[] = {
      {"", 3, kExitOk},                            // a clean second pass: exactly three
      {"[ later ]\nlater:\n", 3, kExitOk},         // a forward reference settles in pass 2
      {"stray\n", 4, kExitFailed},                 // errors: ends at the first stable pass (3)
      {"[ nowhere ]\n", 4, kExitFailed},           // undefined from pass 3 on, then stable
      // A label that moves every pass without errors: 21 stable passes after
      // the first comparable one (pass 3), then the final pass.
      {"        ORG 2 - here\nhere:\n", 24, kExitFailed},
      // Moved-label counts that fall every other pass are never stable: the
      // loop runs to its cap (pass 201) and the final pass is 202.
      {"        ORG 2 - pos\npos:\n        ORG 100 + ((pv - 100 + pos / 2) & 1)\npv:\n", 202, kExitFailed},
  };
  for (const Case& c : cases) {
    int passes = 0;
    EXPECT_EQ(test::Harness::Run(c.source, nullptr, nullptr, &passes), c.status) << c.source;
    EXPECT_EQ(passes, c.passes) << c.source;
  }
}

TEST(PassDriver, OneRunObjectPerSourceInOneProcess) {
  std::string out1, err1, out2, err2;
  EXPECT_EQ(test::Harness::Run("stray\n", &out1, &err1), kExitFailed);
  EXPECT_EQ(test::Harness::Run("ok:\n", &out2, &err2), kExitOk);
  EXPECT_EQ(err1,
            "t.asm:    1  : error: Syntax Error\n"
            "t.asm:    1  : note: 'stray' is no instruction or directive\n"
            "nErrors = 1 nRedef = 0 nUndef = 0\n");
  EXPECT_EQ(out2, "Assembling: t.asm\nAssembled: t.asm\n");
}

TEST(PassDriver, StartTimeText) {
  struct Case {
    int hour, minute, wday, mday, mon, year;
    const char* text;
  } cases[] = {
      {14, 35, 2, 30, 5, 2015, "02:35 pm Tue 30/Jun/2015"},
      {0, 5, 0, 1, 0, 2027, "12:05 am Sun 1/Jan/2027"},
      {12, 0, 6, 9, 11, 1999, "12:00 pm Sat 9/Dec/1999"},
      {11, 59, 3, 31, 2, 2021, "11:59 am Wed 31/Mar/2021"},
  };
  for (const Case& c : cases) {
    struct tm t {};
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_wday = c.wday;
    t.tm_mday = c.mday;
    t.tm_mon = c.mon;
    t.tm_year = c.year - 1900;
    EXPECT_EQ(FormatStartTime(t), c.text);
  }
}

}  // namespace
}  // namespace krv
