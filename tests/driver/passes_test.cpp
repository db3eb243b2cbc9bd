#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <sstream>
#include <string>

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

// Everything a run leaves: status, console lines, files and the number of
// passes (the last one the final pass).
struct RunResult {
  int status = 0, passes = 0;
  std::string out, err;
  std::map<std::string, std::string> files;
  bool operator==(const RunResult&) const = default;
};

RunResult RunWith(const std::map<std::string, std::string>& files, const FastPaths& fast) {
  MemoryFiles disk;
  disk.files = files;
  std::ostringstream out, err;
  Assembler a(out, err, disk);
  a.SetFastPaths(fast);
  a.SetClock("09:00 am Mon 1/Jan/2024", 77);
  RunResult r;
  r.status = a.Assemble("t.asm");
  r.passes = a.pass.number;
  r.out = out.str();
  r.err = err.str();
  r.files = disk.files;
  return r;
}

// A pass run ahead as the final one must leave the run exactly as the plain
// pass would, also where the output pass finds more than the others: the
// same lines, files and status, and the same number of passes (an error
// counted in the wrong pass would end the loop elsewhere).
TEST(PassDriver, OutputPassRunAheadChangesNothing) {
  const std::string head = "        ORG 0\n        NOP\n        DB 1, 2\n";
  const std::string tail = "        OUTPUT_BIN \"o.bin\", 0, $\n";
  const std::map<std::string, std::string> cases[] = {
      {{"t.asm", head + tail}},
      {{"t.asm", head + "        missing(1)\n" + tail}},
      {{"t.asm", head + "        OUTPUT_BIN \"x.bin\", 0, 0x50000\n" + tail}},
      {{"t.asm", head + "v = SUM_FLASH(0, 2)\n        IF v == 3\n        DB 3, 3\n        ENDIF\nafter:  DB after\n" + tail}},
      {{"t.asm", head + "        INCLUDE_BIN \"d.bin\"\n" + tail}, {"d.bin", "AB"}},
      {{"t.asm", head + "        IF DEF late\n        INCLUDE \"i.inc\"\n        ENDIF\nlate:\n" + tail},
       {"i.inc", "        DB 5, 6\n"}},
      {{"t.asm", head + "        IF DEF late\n        SEGMENT 5\n        ENDIF\nlate:\n" + tail}},
      {{"t.asm", head + "        ORG 0x10\n        DB 7, 8\n" + tail}},
      // The flow of a named segment carries into the next pass: the data
      // after its selection warns when the code before ORG ran on.
      {{"t.asm", "        SEGMENT s = 0x20, 0x20\n        INCLUDE \"s.inc\"\n        SEGMENT s\n        NOP\n"
                 "        ORG 0x30\n" + tail},
       {"s.inc", "        SEGMENT s\n        DB 1, 2\n"}},
      // ... also when that pass is not kept (a variable differs at its end).
      {{"t.asm", "        SEGMENT s = 0x20, 0x20\n        INCLUDE \"s.inc\"\n        SEGMENT s\n        NOP\n"
                 "        ORG 0x30\n" + tail + "        IF DEF n\nn = n + 1\n        ELSE\nn = 1\n        ENDIF\n"},
       {"s.inc", "        SEGMENT s\n        DB 1, 2\n"}},
      // The same through a structure opened in the default segment and
      // closed in the named one.
      {{"t.asm", "        SEGMENT s = 0x20, 0x20\n        INCLUDE \"s.inc\"\n" + head + "        NOP\n"
                 "        ORG 0x10\n        STRUCT\n        SEGMENT s\n        SEND\n" + tail},
       {"s.inc", "        SEGMENT s\n        DB 1, 2\n"}},
      {{"t.asm", head + "        DB n\n        IF DEF n\nn = n + 1\n        ELSE\nn = 1\n        ENDIF\n" + tail}},
      {{"t.asm", head + "        RJMP far\n        DS 300\nfar:    BRNE far - 300\n" + tail}},
      {{"t.asm", head + "        LDI r16, #nowhere\n" + tail}},
  };
  FastPaths plain;
  plain.outputRunAhead = false;
  for (const auto& files : cases) {
    const RunResult ahead = RunWith(files, FastPaths{}), step = RunWith(files, plain);
    EXPECT_EQ(ahead.status, step.status) << files.at("t.asm");
    EXPECT_EQ(ahead.passes, step.passes) << files.at("t.asm");
    EXPECT_EQ(ahead.out, step.out) << files.at("t.asm");
    EXPECT_EQ(ahead.err, step.err) << files.at("t.asm");
    EXPECT_TRUE(ahead.files == step.files) << files.at("t.asm");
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
