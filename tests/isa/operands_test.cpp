// The operand readers that the encoders of this directory do not reach end to
// end (register pairs, MOVW operands, pointers, 16-bit immediates) and the
// punctuation tests, each run on one line: result, values, error and the item
// left next.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "isa/operands.h"
#include "support/harness.h"

namespace krv {
namespace {

struct ReaderResult {
  bool ok = false;
  int32_t v1 = 0;
  int32_t v2 = 0;
};

using Reader = std::function<ReaderResult(Isa&)>;

struct ReaderRun {
  ReaderResult result;
  std::string errors;  // console error lines
  std::string next;    // text of the item left next, "EOL" for end of line
};

// Runs `reader` on line 1 of `text` in a final pass, with the register
// aliases five = 5, pairy = 28 and big = 40 defined.
ReaderRun RunReader(const std::string& text, const Reader& reader) {
  test::Harness h(text + "\nNOP\n", 2, true);
  h.a.symbols.SetRegisterSymbol(h.a.symbols.EnterSymbol("five"), 5);
  h.a.symbols.SetRegisterSymbol(h.a.symbols.EnterSymbol("pairy"), 28);
  h.a.symbols.SetRegisterSymbol(h.a.symbols.EnterSymbol("big"), 40);
  h.a.diag.statementLine = 1;
  ReaderRun r;
  r.result = reader(h.a.isa);
  h.a.lex.PeekItem();
  r.next = h.a.lex.Item() == I_EOL ? "EOL" : std::string(h.a.lex.ItemText());
  r.errors = h.err.str();
  return r;
}

const Reader kPair = [](Isa& a) {
  ReaderResult r;
  r.ok = ReadRegisterPair(a, r.v1, r.v2);
  return r;
};
const Reader kMovw = [](Isa& a) {
  ReaderResult r;
  r.ok = ReadMovwOperand(a, r.v1);
  return r;
};
const Reader kPointer = [](Isa& a) {
  ReaderResult r;
  r.ok = ReadPointer(a, r.v1);
  return r;
};
const Reader kImm16 = [](Isa& a) {
  ReaderResult r;
  r.v1 = ReadImmediate16(a);
  r.ok = true;
  return r;
};
const Reader kRegister = [](Isa& a) {
  ReaderResult r;
  r.ok = ReadRegister(a, r.v1);
  return r;
};

struct ReaderCase {
  const char* text;
  const Reader* reader;
  ReaderResult want;
  const char* error;  // "" for none
  const char* next;
};

constexpr const char* kSyntax = "t.asm:    1  : error: Syntax Error\n";
constexpr const char* kInvalidBig =
    "t.asm:    1  : error: Invalid Register\n"
    "t.asm:    1  : note: the REG alias 'big' stands for 40, which is no register: REG names r0 to r31\n";
constexpr const char* kRange16 =
    "t.asm:    1  : error: Range Error\n"
    "t.asm:    1  : note: value 65536, allowed -32768..65535\n";
constexpr const char* kImmediate100 =
    "t.asm:    1  : error: Immediate Expected (#val)\n"
    "t.asm:    1  : note: an immediate value is written with \"#\" before it: #100\n";

TEST(OperandReaders, Table) {
  const ReaderCase cases[] = {
      // high:low, not compared with each other; a word pair; an alias of a pair.
      {"r17:r16 ,", &kPair, {true, 17, 16}, "", ","},
      {"r3:five", &kPair, {true, 3, 5}, "", "EOL"},
      {"Y", &kPair, {true, 29, 28}, "", "EOL"},
      {"r24 ,", &kPair, {false, 0, 0}, "", ","},  // a register without ":" is consumed
      {"pairy", &kPair, {false, 0, 0}, "", "EOL"},  // read as a register, then no ":"
      {"r25:", &kPair, {false, 0, 0}, "", "EOL"},
      {"foo", &kPair, {false, 0, 0}, "", "foo"},
      // MOVW operands: an odd-even pair, an even register or a pointer.
      {"r1:r0", &kMovw, {true, 0, 0}, "", "EOL"},
      {"r31:r30", &kMovw, {true, 30, 0}, "", "EOL"},
      {"r2:r1", &kMovw, {false, 0, 0}, "", "EOL"},
      {"r5:r2", &kMovw, {false, 0, 0}, "", "EOL"},
      {"r3", &kMovw, {false, 0, 0}, "", "EOL"},
      {"r4 ,", &kMovw, {true, 4, 0}, "", ","},
      {"Y", &kMovw, {true, 28, 0}, "", "EOL"},
      {"X", &kMovw, {true, 26, 0}, "", "EOL"},
      {"r1:", &kMovw, {false, 0, 0}, kSyntax, "EOL"},
      {"5", &kMovw, {false, 0, 0}, "", "5"},
      // Pointers are keywords only.
      {"X", &kPointer, {true, 1, 0}, "", "EOL"},
      {"z", &kPointer, {true, 3, 0}, "", "EOL"},
      {"r26", &kPointer, {false, 0, 0}, "", "r26"},
      {"pairy", &kPointer, {false, 0, 0}, "", "pairy"},
      // 16-bit immediates.
      {"#-32768", &kImm16, {true, -32768, 0}, "", "EOL"},
      {"#0xFFFF", &kImm16, {true, 65535, 0}, "", "EOL"},
      {"#65536", &kImm16, {true, 0, 0}, kRange16, "EOL"},
      {"100", &kImm16, {true, 0, 0}, kImmediate100, "EOL"},
      // Registers by keyword in either case and by alias; an alias beyond r31
      // is no register.
      {"R5", &kRegister, {true, 5, 0}, "", "EOL"},
      {"five ,", &kRegister, {true, 5, 0}, "", ","},
      {"big", &kRegister, {false, 0, 0}, kInvalidBig, "EOL"},
      {"X", &kRegister, {false, 0, 0}, "", "X"},
  };
  for (const ReaderCase& c : cases) {
    const ReaderRun r = RunReader(c.text, *c.reader);
    EXPECT_EQ(r.result.ok, c.want.ok) << c.text;
    if (c.want.ok) {
      EXPECT_EQ(r.result.v1, c.want.v1) << c.text;
      EXPECT_EQ(r.result.v2, c.want.v2) << c.text;
    }
    EXPECT_EQ(r.errors, c.error) << c.text;
    EXPECT_EQ(r.next, c.next) << c.text;
  }
}

struct PunctuationCase {
  const char* text;
  std::function<bool(Isa&)> test;
  bool want;
  const char* error;
  const char* next;
};

TEST(Punctuation, Table) {
  const auto expectComma = [](Isa& a) {
    ExpectComma(a);
    return true;
  };
  const PunctuationCase cases[] = {
      {", 1", PeekComma, true, "", ","},
      {"1", PeekComma, false, "", "1"},
      {", 1", AcceptComma, true, "", "1"},
      {"; x", AcceptComma, false, "", "EOL"},
      {", 1", expectComma, true, "", "1"},
      {"1 2", expectComma, true, kSyntax, "EOL"},  // the wrong item is consumed, the line skipped
      {"; end", expectComma, true, kSyntax, "EOL"},  // an end of line stays
      {": NOP", PeekColon, true, "", ":"},
      {"#3", PeekHash, true, "", "#"},
      {"+", PeekPlus, true, "", "+"},
      {"-", PeekMinus, true, "", "-"},
      {"+", PeekMinus, false, "", "+"},
      {"Z+", PeekZ, true, "", "Z"},
      {"Y", PeekZ, false, "", "Y"},
      {"  ", AtStatementEnd, true, "", "EOL"},
      {"; comment", AtStatementEnd, true, "", "EOL"},
      {": NOP", AtStatementEnd, true, "", ":"},
      {", 1", AtStatementEnd, false, "", ","},
  };
  for (const PunctuationCase& c : cases) {
    const ReaderRun r = RunReader(c.text, [&](Isa& a) {
      ReaderResult res;
      res.ok = c.test(a);
      return res;
    });
    EXPECT_EQ(r.result.ok, c.want) << c.text;
    EXPECT_EQ(r.errors, c.error) << c.text;
    EXPECT_EQ(r.next, c.next) << c.text;
  }
}

}  // namespace
}  // namespace krv
