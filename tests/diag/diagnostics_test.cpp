/*
 * Checks how Diagnostics words, counts and prints errors, warnings and notes. Each test builds a
 * harness for a given pass, sets statementLine by hand in place of the statement reader, and
 * compares the two streams: errors go to err, warnings to out, and a note follows the message it
 * belongs to. statementLine ties this together, since it decides both whether a second error is
 * dropped and whether a note still has a message to follow.
 */
#include <gtest/gtest.h>

#include "support/harness.h"

namespace krv {
namespace {

TEST(Diagnostics, ErrorTable) {
  struct Case {
    int n;
    const char* text;
  } cases[] = {
      {201, "Syntax Error"},
      {212, "Ran out of resources - endless loop?"},
      {217, "Internal Error! Karvo has screwed up :("},
      {219, "Nesting Error - can't nest procedure or macro definitions, sorry"},
      {228, ""},
      {229, "Immediate Expected (#val)"},
      {230, "Illegal Skip (Can't correctly skip this line)"},
      {236, "Switch_Type_Mismatch"},
      {244, "Unclosed While"},
      {200, ""},
      {245, "File not found"},
      {246, "Unclosed If"},
      {250, "Unclosed Structure"},
      {251, "File cannot be read"},
      {252, ""},
  };
  // Numbers without a message, such as 200, 228 and 252, give an empty text.
  for (const Case& c : cases) EXPECT_EQ(Diagnostics::ErrorText(c.n), c.text) << c.n;
}

TEST(Diagnostics, OneErrorPerLinePrintedOnlyInTheFinalPass) {
  test::Harness early("a b c d\n", 2, false);
  Diagnostics& d = early.a.diag;
  d.statementLine = 12;
  d.ReportError(eSyntaxError);
  d.ReportError(eRangeError);  // same line: dropped
  // The first error counts even though this pass prints nothing; the second, on the same line,
  // does not.
  EXPECT_EQ(early.a.pass.errors, 1);
  EXPECT_EQ(early.err.str(), "");

  test::Harness last("a b c d\nnext\n", 3, true);
  last.a.lex.AcceptItem();  // the first name; the error skips the rest of the line
  last.a.diag.statementLine = 12;
  last.a.diag.ReportErrorText(eLabelNotFound, " : \"x\"");
  // The line number is right-aligned to five places, so 12 gets three blanks before it.
  EXPECT_EQ(last.err.str(), "t.asm:   12  : error: Label Not Found : \"x\"\n");
  EXPECT_EQ(last.a.lex.Item(), I_EOL);
  last.a.diag.statementLine = 123456;   // wide numbers take the room they need
  last.a.diag.ReportWarning(123456, "w");
  last.a.diag.ReportWarningNoLine("n");
  EXPECT_EQ(last.out.str(), "t.asm:123456  : warning: w\nWarning: n\n");
}

TEST(Diagnostics, NotesFollowTheirMessageOrAreDropped) {
  test::Harness early("x\n", 2, false);
  Diagnostics& e = early.a.diag;
  e.statementLine = 3;
  e.ReportError(eRangeError);  // counted, not printed: its note goes too
  EXPECT_FALSE(e.NoteWanted());
  e.Note("dropped");
  e.ReportWarning(3, "w");
  e.Note("dropped");
  EXPECT_EQ(early.err.str() + early.out.str(), "");

  test::Harness h("x\n", 3, true);
  Diagnostics& d = h.a.diag;
  d.statementLine = 7;
  d.ReportErrorNoSkip(eInvalidRegister);
  d.Note("first");
  d.Note("second");
  d.ReportErrorNoSkip(eRangeError);  // the line's second error and its note are dropped
  d.Note("dropped");
  d.statementLine = 8;
  d.ReportWarning(8, "w");
  d.Note("on the warning's stream");
  d.WriteOut("other line");
  d.Note("dropped: another line came between");
  d.ReportWarning(9, "w9");
  d.statementLine = 9;   // the next statement: too late for a note
  d.Note("dropped");
  d.ReportWarningNoLine("no line");
  d.Note("dropped: no line to refer to");
  EXPECT_EQ(h.err.str(),
            "t.asm:    7  : error: Invalid Register\n"
            "t.asm:    7  : note: first\n"
            "t.asm:    7  : note: second\n");
  EXPECT_EQ(h.out.str(),
            "t.asm:    8  : warning: w\n"
            "t.asm:    8  : note: on the warning's stream\n"
            "other line\n"
            "t.asm:    9  : warning: w9\n"
            "Warning: no line\n");
  EXPECT_EQ(h.a.pass.errors, 1);
}

TEST(Diagnostics, FatalErrorsPrintInAnyPassAndAbort) {
  test::Harness h("x\n", 1, false);
  h.a.diag.statementLine = 1;
  h.a.diag.ReportFatal(eOutOfResources);
  EXPECT_EQ(h.err.str(), "t.asm:    1  : error: Ran out of resources - endless loop?\n");
  // Besides printing, a fatal error sets both the abort flag of the pass and the end-of-text flag
  // of the statements.
  EXPECT_TRUE(h.a.pass.aborted);
  EXPECT_TRUE(h.a.stmts.endOfText);
}

}  // namespace
}  // namespace krv
