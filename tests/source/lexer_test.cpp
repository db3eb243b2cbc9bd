/*
 * Drives the lexer over short source texts and compares the items it yields, written as short
 * strings, with expected lists. Describe turns the current item into such a string, and Items
 * collects them for a whole text by calling AcceptItem until the end of text. Tests of look-ahead,
 * line numbers, errors and macro arguments hold a harness themselves, because they set lexer state
 * between items or inspect it. There the order of AcceptItem and PeekItem calls is what is tested,
 * so adding or dropping a call shifts all that follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace krv {
namespace {

// The kind comes first, then the value where there is one, then the item text, so an expected
// string such as "int 31 $1F" checks all three at once.
std::string Describe(const Lexer& lex) {
  const std::string t(lex.ItemText());
  switch (lex.Item()) {
    case I_Null: return "null";
    case I_EOL: return "eol";
    // Shows the token as well as the spelling, which tells apart a wrong keyword and a wrong text.
    case I_Keyword: return "kw " + std::string(TokenName(lex.ItemToken())) + " " + t;
    case I_Ident: return "id " + t;
    case I_Char: return "ch " + t;
    case I_Integer: return "int " + std::to_string(lex.ItemNumber()) + " " + t;
    case I_String: return "str " + t;
    // std::to_string prints six decimals, hence 1.500000 for 1.5.
    case I_Float: return "flt " + std::to_string(static_cast<double>(lex.FloatValue)) + " " + t;
    case I_Unknown: return "bad " + t;
  }
  // Reached for a kind without a case above; no expected list contains "?", so the comparison
  // fails.
  return "?";
}

// Every item of a one-line source, read by accepting, up to the end of text.
std::vector<std::string> Items(const std::string& text) {
  test::Harness h(text);
  std::vector<std::string> items;
  // The bound turns a lexer that never reaches the end of text into a failed comparison instead of
  // a hang.
  for (int guard = 0; guard < 100; ++guard) {
    h.a.lex.AcceptItem();
    items.push_back(Describe(h.a.lex));
    // Tested after the push, so a complete list ends with "null".
    if (h.a.lex.Item() == I_Null) break;
  }
  return items;
}

using V = std::vector<std::string>;

// Item texts come back in upper case and without some prefixes: 0x1F reads as 01F, 0rxiv as XIV.
// Values wrap at 32 bits and are signed: 4294967297 is 2^32 + 1 and gives 1, $FFFFFFFF gives -1. A
// suffix ends the number, so 12hello is 12H = 18 followed by the name ello. Binary digits may be
// grouped with a blank: %1010 0101 is one number, 165.
TEST(Lexer, NumberForms) {
  struct Case {
    const char* text;
    V items;
  } cases[] = {
      {"$1f", {"int 31 $1F", "eol", "null"}},
      {"0x1F", {"int 31 01F", "eol", "null"}},
      {"1Fh", {"int 31 1FH", "eol", "null"}},
      {"01FH", {"int 31 01FH", "eol", "null"}},
      {"$", {"ch $", "eol", "null"}},
      {"$g", {"ch $", "id g", "eol", "null"}},
      {"0x", {"int 0 0", "kw tX x", "eol", "null"}},  // x is the pointer register
      {"%1010", {"int 10 %1010", "eol", "null"}},
      {"%1010 0101", {"int 165 %10100101", "eol", "null"}},
      {"% 1", {"ch %", "int 1 1", "eol", "null"}},
      {"%a", {"ch %", "id a", "eol", "null"}},
      {"%", {"ch %", "eol", "null"}},
      {"17q", {"int 15 17Q", "eol", "null"}},
      {"17O", {"int 15 17O", "eol", "null"}},
      {"017", {"int 15 017", "eol", "null"}},
      {"07", {"int 7 07", "eol", "null"}},
      {"08", {"bad 08", "eol", "null"}},
      {"19q", {"bad 19Q", "eol", "null"}},
      {"101b", {"int 5 101B", "eol", "null"}},
      {"102b", {"bad 102B", "eol", "null"}},
      {"1AB", {"bad 1AB", "eol", "null"}},
      {"1A", {"bad 1A", "eol", "null"}},
      {"4294967297", {"int 1 4294967297", "eol", "null"}},
      {"$FFFFFFFF", {"int -1 $FFFFFFFF", "eol", "null"}},
      {"12hello", {"int 18 12H", "id ello", "eol", "null"}},
      {"1.5", {"flt 1.500000 1.5", "eol", "null"}},
      {"1..", {"int 1 1", "ch ..", "eol", "null"}},
      {"1.5e3", {"flt 1.500000 1.5", "id e3", "eol", "null"}},
      {"0rXIV", {"int 14 XIV", "eol", "null"}},
      {"0rxiv+", {"int 14 XIV", "ch +", "eol", "null"}},
      {"0rq", {"ch ", "id q", "eol", "null"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Items(c.text), c.items) << c.text;
}

// One character in single quotes is an integer, not a string: 'A' gives 65, and a doubled quote
// inside gives 39. In double quotes a doubled quote stands for one, and a semicolon does not start
// a comment.
TEST(Lexer, StringsAndCharacters) {
  struct Case {
    const char* text;
    V items;
  } cases[] = {
      {"'A'", {"int 65 'A", "eol", "null"}},
      {"''''", {"int 39 ''", "eol", "null"}},
      {"\"a\"\"b\"", {"str a\"b", "eol", "null"}},
      {"\"\"", {"str ", "eol", "null"}},
      {"\"x;y\" ;c", {"str x;y", "eol", "null"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Items(c.text), c.items) << c.text;
}

TEST(Lexer, BadStringsEndTheLineWithIllegalString) {
  // In turn: no closing quote, two characters, no character, and a character constant left open.
  for (const char* text : {"\"abc", "'ab'", "''", "'a"}) {
    test::Harness h(std::string(text) + "\nnop\n");
    h.a.lex.AcceptItem();
    EXPECT_EQ(Describe(h.a.lex), "eol") << text;
    // One error per bad string: the rest of the line is dropped rather than read as further items.
    EXPECT_EQ(h.a.pass.errors, 1) << text;
    h.a.lex.AcceptItem();
    EXPECT_EQ(Describe(h.a.lex), "eol") << text;  // the line end itself
    h.a.lex.AcceptItem();
    EXPECT_EQ(Describe(h.a.lex), "kw tNOP nop") << text;
  }
  test::Harness skipping("\"abc\n");
  // Set before the first item is read, since the error is reported while reading it. With skipping
  // on, the same open string counts no error.
  skipping.a.lex.skipping = true;
  skipping.a.lex.AcceptItem();
  EXPECT_EQ(skipping.a.pass.errors, 0);
}

TEST(Lexer, KeywordsIdentifiersAndOperators) {
  // Keywords match in all upper or all lower case; the mixed form Ldi is an ordinary identifier. $
  // and % may continue a name.
  EXPECT_EQ(Items("Ldi LDI ldi _a$%1"),
            (V{"id Ldi", "kw tLDI LDI", "kw tLDI ldi", "id _a$%1", "eol", "null"}));
  // Two characters that form an operator are taken as one item.
  EXPECT_EQ(Items("(* *) <= <> >= && << >> */ != .. == := :: ||"),
            (V{"ch (*", "ch *)", "ch <=", "ch <>", "ch >=", "ch &&", "ch <<", "ch >>", "ch */", "ch !=", "ch ..",
               "ch ==", "ch :=", "ch ::", "ch ||", "eol", "null"}));
  EXPECT_EQ(Items("/* / ( + - * = < > : # [ ] { } ! & | . \xE9"),
            (V{"ch /*", "ch /", "ch (", "ch +", "ch -", "ch *", "ch =", "ch <", "ch >", "ch :", "ch #", "ch [",
               "ch ]", "ch {", "ch }", "ch !", "ch &", "ch |", "ch .", "ch \xE9", "eol", "null"}));
  // The comment needs no blank before it.
  EXPECT_EQ(Items("a//b"), (V{"id a", "eol", "null"}));
  EXPECT_EQ(Items("\\"), (V{"ch \\", "eol", "null"}));  // no macro active
}

TEST(Lexer, LineEndsAndEndOfText) {
  // A comment ends the line, and the line end follows: two end-of-line items.
  EXPECT_EQ(Items("nop ;c\nret"), (V{"kw tNOP nop", "eol", "eol", "kw tRET ret", "eol", "null"}));
  // Empty lines yield nothing; a line of blanks is one end of line.
  EXPECT_EQ(Items("nop\n\n\n   \nret"), (V{"kw tNOP nop", "eol", "eol", "kw tRET ret", "eol", "null"}));

  // At the end of the last line a look-ahead meets the end of text at once.
  test::Harness h("nop");
  h.a.lex.AcceptItem();
  EXPECT_EQ(h.a.lex.position.itemLine, 1);
  // Reading on with AcceptItem would give an end of line first, as the lists from Items show; the
  // look-ahead does not.
  h.a.lex.PeekItem();
  EXPECT_EQ(h.a.lex.Item(), I_Null);
}

TEST(Lexer, LineNumbersOfItems) {
  test::Harness h("\n\nnop\n   ret\n");
  h.a.lex.AcceptItem();
  EXPECT_EQ(h.a.lex.position.itemLine, 3);
  h.a.lex.AcceptItem();  // the end of line 3
  EXPECT_EQ(h.a.lex.Item(), I_EOL);
  EXPECT_EQ(h.a.lex.position.itemLine, 3);
  h.a.lex.AcceptItem();
  EXPECT_EQ(Describe(h.a.lex), "kw tRET ret");
  EXPECT_EQ(h.a.lex.position.itemLine, 4);
}

TEST(Lexer, PeekReadsAcrossLineEndsInsideParentheses) {
  test::Harness h("( 1 +\n 2 )\n");
  Lexer& lex = h.a.lex;
  lex.AcceptItem();
  lex.AcceptItem();
  // Set by hand, and before "+" is accepted, so that the look-ahead after it passes over the line
  // end to the 2.
  lex.parenDepth = 1;
  lex.AcceptItem();  // "+"
  lex.PeekItem();
  EXPECT_EQ(Describe(lex), "int 2 2");
  lex.parenDepth = 0;
  // Takes the 2 already looked at; the next call reads the parenthesis.
  lex.AcceptItem();
  lex.AcceptItem();
  EXPECT_EQ(Describe(lex), "ch )");
}

TEST(Lexer, PeekThenAcceptConsumesOneItem) {
  test::Harness h("a b c");
  Lexer& lex = h.a.lex;
  lex.PeekItem();
  lex.PeekItem();  // a second look-ahead does not advance
  EXPECT_EQ(Describe(lex), "id a");
  lex.AcceptItem();
  EXPECT_EQ(Describe(lex), "id a");
  lex.AcceptItem();  // accept alone reads and consumes the next item
  EXPECT_EQ(Describe(lex), "id b");
}

TEST(Lexer, OctalWarningsInTheFinalPass) {
  // Just 017 is reported: 07 has the same value in octal and in decimal.
  test::Harness h("017 07\n", 3, true);
  h.a.lex.AcceptItem();
  h.a.lex.AcceptItem();
  EXPECT_EQ(h.out.str(),
            "t.asm:    0  : warning: The leading-zero in \"017\" means it's an octal number...\n"
            "t.asm:    0  : warning: To avoid this warning add an O (oh) or \"Q\" so I know it's deliberate -> "
            "17Q for example\n");
  // The same number without the final-pass setting writes nothing.
  test::Harness early("017\n", 1, false);
  early.a.lex.AcceptItem();
  EXPECT_EQ(early.out.str(), "");
}

TEST(Lexer, SubstitutesMacroArgumentsForParameterNames) {
  // Line 1 plays the calling line "arg1 , rest", line 2 the macro body.
  test::Harness h("arg1 , rest\na p b\n");
  Lexer& lex = h.a.lex;
  SourceTable& src = h.a.sources;
  MacroParameter param;
  param.Name = "p";
  // Saved before arg1 is read, so the argument's text starts there when the parameter is replaced.
  lex.Save(param.Pos);
  lex.AcceptItem();  // arg1
  lex.AcceptItem();  // ","
  // Read right after the comma was accepted, while the terminator fields still describe it. They
  // mark where the argument stops; without them the replacement could not tell arg1 from ", rest".
  param.ArgumentEndLine = lex.TerminatorLine;
  param.ArgumentEndColumn = lex.TerminatorColumn;
  param.ArgumentEndSource = lex.TerminatorSource;
  // Slot 1 is filled completely before activeMacro is set to 1 below, which makes the lexer look
  // up names there.
  src.macroStack[1].Arguments.assign(1, param);
  src.macroStack[1].paramCount = 1;
  src.macroDepth = 1;
  lex.AcceptItem();  // rest
  lex.AcceptItem();  // end of line 1
  lex.scope.activeMacro = 1;
  V items;
  for (int i = 0; i < 4; ++i) {
    lex.AcceptItem();
    items.push_back(Describe(lex));
  }
  EXPECT_EQ(items, (V{"id a", "id arg1", "id b", "eol"}));
  // Back at 0, so the lexer has left the argument's text again.
  EXPECT_EQ(lex.scope.argumentDepth, 0);
}

}  // namespace
}  // namespace krv
