/*
 * Evaluates short source texts and checks the resulting kind and value, the error count, the
 * printed message and the token left unread. The loops over case tables build a new fixture for
 * each case, so symbols, flags and errors do not carry over. Program counters, symbols, label
 * prefix and macro depth are set after the fixture is built but before Run or a typed entry point
 * evaluates the text; pending token, flags and counts mean something only after that. Cases that
 * expect a printed message use pass 3 with finalPass set, because an error can be counted without
 * being printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/eval_fixture.h"

namespace krv {
namespace {

using test::F;
using test::I;
using test::Matches;
using test::S;
using test::Val;

// The program counters seen by "$" and "." in every case.
constexpr int32_t kStatementPC = 0x100;
// Differs from kStatementPC so that mixing up "$" and "." changes a result: "$ + 2" must give
// 0x102, while "* + 1" must give 0x105.
constexpr int32_t kElementPC = 0x104;

// Every case sees the same program counters.
struct Eval : test::Eval {
  // Hides the fixture of the same name for the rest of this namespace, so an unqualified Eval
  // below has these counters. They are written in the constructor body, after the base is built
  // and before a test can call Run.
  explicit Eval(const std::string& text, int pass = 1, bool finalPass = false) : test::Eval(text, pass, finalPass) {
    a.segments.table[0].StatementPC = kStatementPC;
    a.segments.table[0].ElementPC = kElementPC;
  }
};

using test::ValueCase;

// Operators of one level group from the left: "3 > 2 > 1" is (3 > 2) > 1, so 1 > 1 gives 0. Shift
// counts wrap at 32, so "1 << 33" is 2, and right shifts fill with zeros, so "-1 >> 28" is 15.
// When an integer meets a float in a relation the float is rounded, ties to even: "2.5 = 2" holds.
// Two floats compare unrounded, so "1.5 < 1.75" holds although both would round to 2.
TEST(Evaluator, ValuesOfWholeLines) {
  // String positions start at 1. A range fixes its length before a low start is moved up to 1:
  // [-1..1] asks for three characters and yields "HEL", not "H". Ends past the string are cut, and
  // reversed ranges are empty. String relations fold to upper case, which "[" > "a" pins down:
  // code 91 is above "A" (65) but below "a" (97).
  const ValueCase cases[] = {
      // precedence and associativity
      {"2 + 3 * 4", I(14)},
      {"1 + 2 & 3", I(3)},
      {"2 * 1 << 3", I(16)},
      {"10 - 2 - 3", I(5)},
      {"100 / 10 / 5", I(2)},
      {"(1 + 2) * 3", I(9)},
      {"1 < 2 < 3", I(1)},
      {"3 > 2 > 1", I(0)},
      {"1 + 2 = 3", I(1)},
      // integer division and shifts
      {"7 / -2", I(-3)},
      {"-7 % 2", I(-1)},
      {"-7 mod 2", I(-1)},
      {"-7 MOD 2", I(-1)},
      {"1 << 33", I(2)},
      {"-1 >> 28", I(15)},
      {"-16 >> 1", I(2147483640)},
      {"1 shl 4", I(16)},
      {"256 SHR 4", I(16)},
      {"1 << 2.6", I(8)},
      {"1 << \"A\"", I(2)},
      // bit operations, keyword forms, characters as codes
      {"6 & 3", I(2)},
      {"6 | 1", I(7)},
      {"6 ^ 3", I(5)},
      {"6 AND 3", I(2)},
      {"6 or 1", I(7)},
      {"6 xor 3", I(5)},
      {"\"a\" ^ 32", I(65)},
      {"1 | \"@\"", I(65)},
      // prefixes
      {"!0", I(1)},
      {"!5", I(0)},
      {"!0.0", I(1)},
      {"!2.5", I(0)},
      {"NOT 0", I(1)},
      {"INV 0", I(-1)},
      {"inv 5", I(-6)},
      {"- - 5", I(5)},
      {"-2.5", F(-2.5)},
      {"+2.5", F(2.5)},
      {"-\"A\"", I(-65)},
      {"+\"A\"", I(65)},
      // sums over kinds
      {"\"A\" + 1", I(66)},
      {"1 + \"A\"", I(66)},
      {"\"A\" - 1", I(64)},
      {"\"AB\" + \"C\"", S("ABC")},
      {"\"A\" + \"B\"", S("AB")},
      {"\"\" + \"\"", S("")},
      {"\"b\" - \"a\"", I(1)},
      {"1.5 + 1", F(2.5)},
      {"1 - 0.5", F(0.5)},
      {"1.5 + \"A\"", F(66.5)},
      {"\"A\" + 0.5", F(65.5)},
      // terms over kinds
      {"3 * 2.5", F(7.5)},
      {"7.5 / 2", F(3.75)},
      {"1 / 4.0", F(0.25)},
      {"2.5 * \"\x02\"", F(5)},
      {"\"A\" * 2", I(130)},
      {"\"A\" * 0.5", F(32.5)},
      {"130 / \"A\"", I(2)},
      {"131 % \"A\"", I(1)},
      // relations
      {"2.5 = 2", I(1)},
      {"3.5 = 4", I(1)},
      {"2.4 > 2", I(0)},
      {"2 < 2.4", I(0)},
      {"3 = 2.6", I(1)},
      {"1.5 < 1.75", I(1)},
      {"4294967296.0 = 0", I(0)},
      {"\"abc\" = \"ABC\"", I(1)},
      {"\"abc\" == \"ABC\"", I(1)},
      {"\"abc\" < \"abd\"", I(1)},
      {"\"ab\" < \"abc\"", I(1)},
      {"\"a\" < \"B\"", I(1)},
      {"\"[\" > \"a\"", I(1)},
      {"5 <> 5", I(0)},
      {"5 != 4", I(1)},
      {"5 >= 5", I(1)},
      {"5 <= 4", I(0)},
      {"-1 < 0", I(1)},
      // indexing
      {"\"HELLO\"[2]", S("E")},
      {"\"ABCDE\"[2..4]", S("BCD")},
      {"\"HELLO\"[0..1]", S("HE")},
      {"\"HELLO\"[-1..1]", S("HEL")},
      {"\"HELLO\"[4..9]", S("LO")},
      {"\"HELLO\"[9]", S("")},
      {"\"HELLO\"[3..2]", S("")},
      {"\"HELLO\"[1 + 1] + \"X\"", S("EX")},
      {"(\"AB\" + \"CD\")[3]", S("C")},
      // program counters
      {"$", I(kStatementPC)},
      {"$ + 2", I(kStatementPC + 2)},
      {".", I(kElementPC)},
      {"* + 1", I(kElementPC + 1)},
      {"2 * *", I(2 * kElementPC)},
      // wrapping 32-bit arithmetic
      {"2147483647 + 1", I(INT32_MIN)},
      {"-2147483648 - 1", I(INT32_MAX)},
      {"65536 * 65536", I(0)},
      {"-2147483648", I(INT32_MIN)},
      {"-2147483648 / -1", I(INT32_MIN)},
      {"-2147483648 % -1", I(0)},
      // floats that do not fit in 64 bits count as 0 where an integer is needed
      {"99999999999999999999.0 = 0", I(1)},
      {"0 < 99999999999999999999.0", I(0)},
      {"1 << 99999999999999999999.0", I(1)},
  };
  // The template argument is the derived Eval, so lines using "$", "." or "*" as an operand see
  // 0x100 and 0x104.
  test::ExpectLineValues<Eval>(cases);
}

// An operator that does not apply to the left operand's kind ends the
// expression and stays pending for the caller.
TEST(Evaluator, OperatorNotForLeftKindStaysPending) {
  // Only the left operand decides here. "7.5 % 2" stops at "%" with 7.5 and no error, whereas "7 %
  // 2.0" in the error table has a fitting left side and fails on the right one. One index per
  // string is taken, so a second "[" stays pending, and "&&" is left as a single token instead of
  // being read as "&".
  const struct {
    const char* text;
    Val want;
    const char* pending;
  } cases[] = {
      {"7.5 % 2", F(7.5), "%"},
      {"7.5 mod 2", F(7.5), "mod"},
      {"\"A\" / 2", S("A"), "/"},
      {"\"A\" % 2", S("A"), "%"},
      {"\"AB\" / 2", S("AB"), "/"},
      {"\"A\" << 1", S("A"), "<<"},
      {"2.5 >> 1", F(2.5), ">>"},
      {"2.5 & 1", F(2.5), "&"},
      {"\"AB\" | 1", S("AB"), "|"},
      {"\"HELLO\"[2][1]", S("E"), "["},
      {"5 [1]", I(5), "["},
      {"1 && 2", I(1), "&&"},
      {"3, 4", I(3), ","},
      {"3 4", I(3), "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Eval e(c.text);
    EXPECT_TRUE(Matches(e.Run(), c.want));
    // Stopping early is not an error for the evaluator; whoever called it must look at the pending
    // token and decide whether it may follow.
    EXPECT_EQ(e.a.pass.errors, 0);
    EXPECT_EQ(e.Pending(), c.pending);
  }
}

using test::ErrorCase;

// Each error is counted and printed once, and the rest of the line is gone.
TEST(Evaluator, ErrorsAreReportedOnce) {
  // Several entries are counterparts of valid lines elsewhere: "1 +\n2" fails because a line break
  // continues an expression only inside parentheses, and "r16" and "ldi" fail because no macro is
  // being expanded. In "(1 + \"AB\") * 3 + 4" the error arises inside the parentheses, and the
  // operators after them must not add a second report.
  const ErrorCase cases[] = {
      // type mismatches
      {"\"AB\" + 1", eTypeMismatch},
      {"1 + \"AB\"", eTypeMismatch},
      {"1.5 + \"AB\"", eTypeMismatch},
      {"\"AB\" - 1.5", eTypeMismatch},
      {"7 % 2.0", eTypeMismatch},
      {"\"AB\" * 2", eTypeMismatch},
      {"2 * \"AB\"", eTypeMismatch},
      {"\"A\" * \"B\"", eTypeMismatch},
      {"1.5 * \"AB\"", eTypeMismatch},
      {"1 < \"a\"", eTypeMismatch},
      {"\"a\" = 97", eTypeMismatch},
      {"1.5 = \"a\"", eTypeMismatch},
      {"1 << \"AB\"", eTypeMismatch},
      {"1 & 2.0", eTypeMismatch},
      {"\"A\" & \"AB\"", eTypeMismatch},
      {"-\"AB\"", eTypeMismatch},
      {"+\"AB\"", eTypeMismatch},
      {"INV 1.0", eTypeMismatch},
      {"INV \"A\"", eTypeMismatch},
      {"!\"a\"", eTypeMismatch},
      {"(1 + \"AB\") * 3 + 4", eTypeMismatch},
      // string differences of other than two characters
      {"\"bb\" - \"a\"", eSyntaxError},
      {"\"b\" - \"aa\"", eSyntaxError},
      // division by zero
      {"1 / 0", eDivideByZero},
      {"1 % 0", eDivideByZero},
      {"1 mod 0", eDivideByZero},
      {"1 / 0.0", eDivideByZero},
      {"1.0 / 0", eDivideByZero},
      {"2.0 / 0.0", eDivideByZero},
      // operands and punctuation
      {"", eSyntaxError},
      {")", eSyntaxError},
      {"1 +", eSyntaxError},
      {"1 +\n2", eSyntaxError},
      {"(1 + 2", eSyntaxError},
      {"(1 + 2]", eSyntaxError},
      {"\"HELLO\"[2", eSyntaxError},
      {"\"HELLO\"[2..]", eSyntaxError},
      {"\"HELLO\"[\"AB\"]", eSyntaxError},
      {"::5", eSyntaxError},
      {"a.", eSyntaxError},
      {"a.5", eSyntaxError},
      {"r16", eSyntaxError},
      {"ldi", eSyntaxError},
      {"#5", eSyntaxError},
      {"08", eSyntaxError},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Pass 3 makes errors count for names too, and finalPass lets the text reach e.err;
    // UndefinedNames shows a pass 3 error that is counted but not printed when the flag is off.
    Eval e(c.text, 3, true);
    e.Run();
    test::ExpectOneError(e, c.error);
  }
}

// The first line break falls inside the open parenthesis and is skipped; the second comes after it
// has closed and must end the expression.
TEST(Evaluator, ParenthesisedExpressionContinuesOnNextLine) {
  Eval e("(1 +\n2)\nnop");
  EXPECT_TRUE(Matches(e.Run(), I(3)));
  EXPECT_EQ(e.a.pass.errors, 0);
  EXPECT_EQ(e.a.lex.parenDepth, 0);
  EXPECT_EQ(e.Pending(), "<eol>");
  // The line end is still pending after Run. It has to be accepted before the next peek, or the
  // check would see "<eol>" again and not the "nop" of the following line.
  e.a.lex.AcceptItem();
  e.a.lex.PeekItem();
  EXPECT_TRUE(e.a.lex.IsToken(tNOP));
}

TEST(Evaluator, KeywordIsTextInsideMacroExpansion) {
  for (const char* text : {"r16", "ldi"}) {
    SCOPED_TRACE(text);
    Eval e(text);
    // With depth 0 the same two words are syntax errors, so this must be set before Run reads the
    // first token.
    e.a.sources.macroDepth = 1;
    EXPECT_TRUE(Matches(e.Run(), S(text)));
    EXPECT_EQ(e.a.pass.errors, 0);
  }
}

// Floats round with ties to even (2.5 to 2, 3.5 to 4), go through 64 bits and keep the low 32:
// 4294967297.0 is 2^32 + 1 and gives 1, 2147483648.0 gives INT32_MIN. A value too large for 64
// bits gives 0 without an error. A one-character string gives its unsigned code, so "\xff" is 255
// and not -1; strings of other lengths are syntax errors.
TEST(Evaluator, IntegerConversions) {
  const struct {
    const char* text;
    int32_t want;
    int error;  // 0 for none
  } cases[] = {
      {"7", 7, 0},
      {"2.5", 2, 0},
      {"3.5", 4, 0},
      {"-2.5", -2, 0},
      {"2.6", 3, 0},
      {"\"A\"", 65, 0},
      {"\"\xff\"", 255, 0},
      {"2147483648.0", INT32_MIN, 0},
      {"4294967297.0", 1, 0},
      {"99999999999999999999.0", 0, 0},
      {"\"AB\"", 0, eSyntaxError},
      {"\"\"", 0, eSyntaxError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Eval e(c.text, 3, true);
    EXPECT_EQ(e.a.eval.EvalInteger(), c.want);
    EXPECT_EQ(e.a.pass.errors, c.error ? 1 : 0);
    if (c.error) {
      EXPECT_NE(e.err.str().find(Diagnostics::ErrorText(c.error)), std::string::npos);
    }
  }
}

TEST(Evaluator, RangeCheckedForms) {
  using Form = int32_t (Evaluator::*)();
  const struct {
    Form form;
    int32_t lo, hi;
  } forms[] = {
      {&Evaluator::EvalByte, -128, 255},      {&Evaluator::EvalSignedByte, -128, 127},
      {&Evaluator::EvalUnsignedByte, 0, 255}, {&Evaluator::EvalUnsigned6, 0, 63},
      {&Evaluator::EvalWord, -32768, 65535},  {&Evaluator::EvalUnsignedWord, 0, 65535},
  };
  // Each form is probed at both limits and one step beyond them. EvalByte accepts -128 and 255 but
  // rejects -129 and 256, so signed and unsigned spellings of a byte both pass.
  for (const auto& f : forms) {
    // The limits are widened to 64 bits before the step, so stepping past a limit cannot overflow
    // whatever limits a new row uses.
    const struct {
      int64_t value;
      bool inRange;
    } probes[] = {{f.lo, true}, {f.hi, true}, {int64_t{f.lo} - 1, false}, {int64_t{f.hi} + 1, false}};
    for (const auto& p : probes) {
      const std::string text = std::to_string(p.value);
      SCOPED_TRACE(text + " in " + std::to_string(f.lo) + ".." + std::to_string(f.hi));
      Eval e(text, 3, true);
      // An accepted value comes back unchanged, so -128 stays -128 and is not turned into 128. A
      // rejected one gives 0, which can also be a valid result; the error count on the next line
      // tells the two apart.
      EXPECT_EQ((e.a.eval.*f.form)(), p.inRange ? p.value : 0);
      EXPECT_EQ(e.a.pass.errors, p.inRange ? 0 : 1);
      if (!p.inRange) {
        EXPECT_NE(e.err.str().find("error: Range Error"), std::string::npos);
      }
    }
  }
}

TEST(Evaluator, StringAndFloatEntryPoints) {
  {
    Eval e("3.0 * 2");
    EXPECT_EQ(e.a.eval.EvalFloat(), 6.0L);
    EXPECT_EQ(e.a.pass.errors, 0);
  }
  {
    Eval e("\"x\" + \"y\"");
    EXPECT_EQ(e.a.eval.EvalString(), "xy");
    EXPECT_EQ(e.a.pass.errors, 0);
  }
  // An integer or a character may mix with floats inside an expression, as in "3.0 * 2", but a
  // result that is not itself a float is refused, not converted.
  for (const char* text : {"3", "\"A\""}) {
    SCOPED_TRACE(text);
    Eval e(text, 3, true);
    EXPECT_EQ(e.a.eval.EvalFloat(), 0.0L);
    EXPECT_NE(e.err.str().find("error: Syntax Error"), std::string::npos);
  }
  for (const char* text : {"5", "1.5"}) {
    SCOPED_TRACE(text);
    Eval e(text, 3, true);
    EXPECT_EQ(e.a.eval.EvalString(), "");
    EXPECT_NE(e.err.str().find("error: Syntax Error"), std::string::npos);
  }
}

// Succeeds for exactly one character. The start value -1 shows that the code is written, and 0xe9
// must arrive as 233 even where plain char is signed.
TEST(Evaluator, CharValue) {
  int32_t code = -1;
  EXPECT_TRUE(Evaluator::CharValue("\xe9", code));
  EXPECT_EQ(code, 0xe9);
  EXPECT_FALSE(Evaluator::CharValue("", code));
  EXPECT_FALSE(Evaluator::CharValue("ab", code));
}

// A name without a value is 0 and counts in undefinedLabels; from the third pass on it
// is also error 222 with the name.
TEST(Evaluator, UndefinedNames) {
  // Until pass 3 a missing name counts as 0, so "later + 1" is 1; from pass 3 on the error makes
  // the whole result 0. The pass 2 row with finalPass set shows that the pass number alone turns a
  // missing name into an error. A "::" name leaves no table entry behind.
  const struct {
    const char* text;
    const char* name;
    int pass;
    bool finalPass;
    int32_t want;  // the value while the name is not yet an error
    bool entered;  // a table entry is created for the undefined-label report
  } cases[] = {
      {"later + 1", "later", 1, false, 1, true},
      {"later + 1", "later", 2, true, 1, true},
      {"later + 1", "later", 3, false, 0, true},
      {"later + 1", "later", 3, true, 0, true},
      {"s.f", "s.f", 3, true, 0, true},
      {"::later", "later", 1, false, 0, false},
      {"::later", "later", 3, true, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " pass " + std::to_string(c.pass));
    Eval e(c.text, c.pass, c.finalPass);
    const bool isError = c.pass > 2;
    EXPECT_TRUE(Matches(e.Run(), I(c.want)));
    EXPECT_EQ(e.a.pass.undefinedLabels, 1);
    EXPECT_TRUE(e.a.eval.undefinedSeen);
    EXPECT_FALSE(e.a.eval.symbolSeen);
    EXPECT_EQ(e.a.pass.errors, isError ? 1 : 0);
    const std::string printed = std::string("error: Label Not Found : \"") + c.name + "\"";
    // Compares two conditions, so it also fails if the message appears too early, for example in
    // pass 3 without finalPass.
    EXPECT_EQ(e.err.str().find(printed) != std::string::npos, isError && c.finalPass) << e.err.str();
    const Symbol* sym = e.a.symbols.FindSymbol(c.name, false);
    EXPECT_EQ(sym != nullptr, c.entered);
    if (sym) {
      EXPECT_EQ(sym->Mode, T_Undef);
    }
  }
}

// Labels, variables, numbers, strings and floats yield values; register, macro and segment names
// are syntax errors in an expression.
TEST(Evaluator, SymbolKinds) {
  const struct {
    const char* text;
    Val want;
    int error;
  } cases[] = {
      {"lab", I(4), 0},
      {"var", I(5), 0},
      {"num + 1", I(7), 0},
      {"txt", S("hi"), 0},
      {"txt + \"!\"", S("hi!"), 0},
      {"txt[2]", S("i"), 0},
      {"fv", F(1.5), 0},
      {"fv * 2", F(3), 0},
      {"rg", I(0), eSyntaxError},
      {"mac", I(0), eSyntaxError},
      {"seg", I(0), eSyntaxError},
      {"und", I(0), eLabelNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Eval e(c.text, 3, true);
    SymbolTable& t = e.a.symbols;
    t.DefineLabel(t.EnterSymbol("lab"), 4);
    t.DefineVariable(t.EnterSymbol("var"), 5);
    t.SetIntegerSymbol(t.EnterSymbol("num"), 6);
    t.SetStringSymbol(t.EnterSymbol("txt"), "hi");
    t.SetFloatSymbol(t.EnterSymbol("fv"), 1.5);
    t.SetRegisterSymbol(t.EnterSymbol("rg"), 16);
    t.EnterSymbol("mac")->Mode = T_Macro;
    t.EnterSymbol("seg")->Mode = T_Segment;
    // Entered but never given a value, so the entry exists and the lookup still ends in
    // eLabelNotFound.
    t.EnterSymbol("und");
    EXPECT_TRUE(Matches(e.Run(), c.want));
    EXPECT_EQ(e.a.pass.errors, c.error ? 1 : 0);
    // Holds for the failing rows too: finding an entry sets the flag, whatever its kind.
    // UndefinedNames expects it unset because there the name has no entry before the evaluation.
    EXPECT_TRUE(e.a.eval.symbolSeen);
    if (c.error) {
      EXPECT_NE(e.err.str().find(Diagnostics::ErrorText(c.error)), std::string::npos);
    }
  }
}

TEST(Evaluator, PlainNumberDoesNotMarkSymbolSeen) {
  Eval e("5 + 1");
  e.Run();
  EXPECT_FALSE(e.a.eval.symbolSeen);
  EXPECT_FALSE(e.a.eval.undefinedSeen);
}

// Local names come first: a dotted name as written, then under the procedure
// prefix, then as written; "::" looks only at the name as written.
TEST(Evaluator, LookUpOrder) {
  struct Def {
    const char* name;
    int32_t value;
  };
  // Where two definitions compete their values differ, so the result shows which one won. With
  // prefix "P.", "v" takes P.v (2) before v (1), but the dotted "a.b" takes a.b (3) before P.a.b
  // (4). Spaces around the dot are dropped, and "::a.b" does not reach the entry a.b.
  const struct {
    std::vector<Def> defs;
    const char* prefix;
    const char* text;
    const char* found;  // nullptr: undefined
  } cases[] = {
      {{{"v", 1}, {"P.v", 2}}, "P.", "v", "P.v"},
      {{{"v", 1}}, "P.", "v", "v"},
      {{{"v", 1}, {"P.v", 2}}, "", "v", "v"},
      {{{"P.v", 2}}, "", "v", nullptr},
      {{{"P.a.b", 4}}, "P.", "a.b", "P.a.b"},
      {{{"a.b", 3}, {"P.a.b", 4}}, "P.", "a.b", "a.b"},
      {{{"s.f", 7}}, "", "s . f", "s.f"},
      {{{"v", 1}, {"P.v", 2}}, "P.", "::v", "v"},
      {{{"P.w", 2}}, "P.", "::w", nullptr},
      {{{"a.b", 3}}, "", "::a.b", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with prefix " + c.prefix);
    Eval e(c.text);
    for (const Def& d : c.defs) e.a.symbols.DefineLabel(e.a.symbols.EnterSymbol(d.name), d.value);
    e.a.lex.scope.labelPrefix = c.prefix;
    const ExprValue r = e.Run();
    // The fixture runs in pass 1 here, so an unresolved name is counted and valued 0 without being
    // an error.
    if (!c.found) {
      EXPECT_EQ(e.a.pass.undefinedLabels, 1);
      EXPECT_EQ(r.Int, 0);
      continue;
    }
    EXPECT_EQ(e.a.pass.undefinedLabels, 0);
    for (const Def& d : c.defs) {
      // The conversion to std::string makes this compare text; two const char pointers would
      // compare addresses.
      const bool isFound = std::string(d.name) == c.found;
      if (isFound) {
        EXPECT_TRUE(Matches(r, I(d.value)));
      }
      // Only the entry that supplied the value counts a reference.
      EXPECT_EQ(e.a.symbols.FindSymbol(d.name, false)->ReferenceCount, isFound ? 1 : 0) << d.name;
    }
  }
}

}  // namespace
}  // namespace krv
