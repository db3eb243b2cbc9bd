#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "codec/mt19937.h"
#include "support/eval_fixture.h"

namespace krv {
namespace {

using test::F;
using test::I;
using test::S;
using test::Val;

// The functions work in extended precision: floats compare within a small tolerance.
testing::AssertionResult Near(const ExprValue& r, const Val& want) { return test::Matches(r, want, 1e-15L); }

using test::Eval;

using test::ValueCase;

TEST(Functions, Values) {
  const ValueCase cases[] = {
      // mathematics: integer or float argument, float result
      {"SQRT(4)", F(2)},
      {"sqrt(2.25)", F(1.5)},
      {"SIN(0)", F(0)},
      {"COS(0)", F(1)},
      {"TAN(0.5)", F(0.54630248984379051326L)},
      {"ASIN(1)", F(1.57079632679489661923L)},
      {"ACOS(-1)", F(3.14159265358979323846L)},
      {"ATAN(1) * 4", F(3.14159265358979323846L)},
      {"LOG(1000)", F(3)},
      {"LN(1)", F(0)},
      {"EXP(1)", F(2.71828182845904523536L)},
      {"INT(-2.7)", F(-2)},
      {"INT(2.7)", F(2)},
      {"FRAC(-2.7)", F(-0.7L)},
      {"FRAC(5)", F(0)},
      {"FLT(3)", F(3)},
      {"flt(2.5) * 2", F(5)},
      {"SQRT(ABS(-16)) + 1", F(5)},
      // floating-point faults give the integer 0 silently; the expression goes on
      {"SQRT(-1)", I(0)},
      {"SQRT(-1) + 1", I(1)},
      {"LOG(0)", I(0)},
      {"LN(-1)", I(0)},
      {"ASIN(1.5)", I(0)},
      {"ACOS(-2)", I(0)},
      {"EXP(100000)", I(0)},
      {"ROUND(99999999999999999999.0)", I(0)},
      // ROUND: ties to even, low 32 bits of the 64-bit value
      {"ROUND(2.5)", I(2)},
      {"ROUND(3.5)", I(4)},
      {"ROUND(-1.5)", I(-2)},
      {"round(2.6) * 2", I(6)},
      {"ROUND(7)", I(7)},
      {"ROUND(5000000000.0)", I(705032704)},
      // ABS keeps the kind
      {"ABS(-5)", I(5)},
      {"ABS(3)", I(3)},
      {"ABS(-2.5)", F(2.5)},
      {"ABS(-2147483648)", I(INT32_MIN)},
      // LENGTH
      {"LENGTH(\"hello\")", I(5)},
      {"LENGTH(\"\")", I(0)},
      {"length(\"a\" + \"bc\") + 1", I(4)},
      // prefix functions take the whole rest of the expression
      {"HIGH 0x1234", I(0x12)},
      {"LOW 0x1234", I(0x34)},
      {"HIGH -1", I(255)},
      {"WORD 0x12345", I(0x2345)},
      {"low (255) + 1", I(0)},
      {"1 + LOW 255 + 1", I(1)},
      {"HIGH 0x1FF = 1", I(0)},
      // random numbers are checked against the generator below
      // flash checksums over an image that holds nothing yet (0xFF everywhere)
      {"SUM_FLASH(0, 4)", I(1020)},
      {"XOR_FLASH(0, 4)", I(0)},
      {"XOR_FLASH(0, 3)", I(255)},
      {"SUM_FLASH(0x3FFFF, 1)", I(255)},
      {"SUM_FLASH(0, 0x40000)", I(0xFF * 0x40000)},
      {"SUM_FLASH(0, 0)", I(0)},
      {"XOR_FLASH(0, -1)", I(0)},
      {"SUM_FLASH(-5, 0)", I(0)},
      // bitmaps: first character is the most significant bit
      {"BITMAP(\"..11..11\", 1)", I(0x33)},
      {"BITMAP(\"H H H H \", 0)", I(0xAA)},
      {"BITMAP(\"a.A.a.A.\", 10)", I(0xAA)},
      {"BITMAP(\"y.......\", 34)", I(0x80)},
      {"BITMAP(\"9.......\", 8)", I(0)},
      {"BITMAP(\"zZlLhH..\", 0)", I(0x0C)},
      {"BITMAP(\"H...............\", 0)", I(0x8000)},
      {"BITMAP(\"H...............................\", 0)", I(INT32_MIN)},
      {"BITMAP(\"H.......................................\", 0)", I(0)},
      {"BITMAP(\"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\", 0)", I(-1)},
      {"INVBITMAP(\"HHHHHHHH\", 0)", I(-1)},
      {"INVBITMAP(\"LLLLLLLL\", 0)", I(-256)},
      {"INVBITMAP(\"1.1.....\", 1)", I(static_cast<int32_t>(0xFFFFFF5F))},
      {"INVBITMAP(\"2.......\", 1)", I(-1)},
      // text encoders
      {"MORSE(\"SOS\")", S("... --- ... ")},
      {"morse(\"a b\")", S(".-   -... ")},
      {"MORSE(-5)", S("-....- ..... ")},
      {"MORSE(\"#%\")", S("")},
      {"ROMAN(1994)", S("MCMXCIV")},
      {"ROMAN(0)", S("nihil")},
      {"LENGTH(INTTOPMID(5))", I(9)},
      {"INTTOPMID(16777216) = INTTOPMID(0)", I(1)},
      {"PMIDTOINT(INTTOPMID(123456))", I(123456)},
      {"PMIDTOINT(INTTOPMID(-1))", I(16777215)},
      {"PMIDTOINT(INTTOPMID(77)[1..4] + INTTOPMID(77)[6..9])", I(77)},
  };
  test::ExpectLineValues<Eval>(cases, 1e-15L);
}

TEST(Functions, RoundAlsoHoldsTheFloat) {
  Eval e("ROUND(-2.5)");
  const ExprValue r = e.Run();
  EXPECT_EQ(r.kind, kIntValue);
  EXPECT_EQ(r.Int, -2);
  EXPECT_EQ(r.Float, -2.0L);
}

using test::ErrorCase;

// Every failure is reported once, leaves the integer 0 and ends the line.
TEST(Functions, Errors) {
  const ErrorCase cases[] = {
      // argument lists
      {"SQRT 4", eSyntaxError},
      {"SQRT(4", eSyntaxError},
      {"SQRT(\n4)", eSyntaxError},  // a call's parentheses do not continue a line
      {"ROUND 2.5", eSyntaxError},
      {"ABS 5", eSyntaxError},
      {"LENGTH \"ab\"", eSyntaxError},
      {"MORSE \"a\"", eSyntaxError},
      {"PMIDTOINT", eSyntaxError},
      {"SUM_FLASH 0, 4", eSyntaxError},
      {"SUM_FLASH(0 4)", eSyntaxError},
      {"XOR_FLASH(0, 4", eSyntaxError},
      {"BITMAP(\"........\")", eSyntaxError},
      {"INVBITMAP(\"........\", 1", eSyntaxError},
      // arguments of the wrong kind
      {"SQRT(\"a\")", eSyntaxError},
      {"SIN(\"ab\")", eSyntaxError},
      {"ROUND(\"x\")", eSyntaxError},
      {"FLT(\"x\")", eSyntaxError},
      {"ABS(\"x\")", eSyntaxError},
      {"LENGTH(5)", eSyntaxError},
      {"LENGTH(1.5)", eSyntaxError},
      {"LOW 1.5", eSyntaxError},
      {"HIGH \"AB\"", eSyntaxError},
      {"WORD \"A\"", eSyntaxError},
      {"MORSE(1.5)", eSyntaxError},
      {"ROMAN(1.5)", eSyntaxError},
      {"ROMAN(\"X\")", eSyntaxError},
      {"INTTOPMID(\"x\")", eSyntaxError},
      {"PMIDTOINT(5)", eSyntaxError},
      {"SUM_FLASH(\"ab\", 1)", eSyntaxError},
      {"BITMAP(5, 1)", eSyntaxError},
      // symbol queries need an identifier
      {"DEF 5", eSyntaxError},
      {"ENABLED \"x\"", eSyntaxError},
      {"REFERENCED", eSyntaxError},
      {"DEF (x)", eSyntaxError},
      {"def ldi", eSyntaxError},
      // invalid identifier codes
      {"PMIDTOINT(\"ABC\")", eSyntaxError},
      {"PMIDTOINT(INTTOPMID(5) + \"0\")", eSyntaxError},
      // flash ranges outside the code area
      {"SUM_FLASH(0x3FFFF, 2)", eRangeError},
      {"SUM_FLASH(-1, 1)", eRangeError},
      {"XOR_FLASH(0x40000, 1)", eRangeError},
      {"XOR_FLASH(1, 0x7FFFFFFF)", eRangeError},
      // bitmap failures: the length, or a character that is no pixel
      {"BITMAP(\".......\", 1)", eBitMapping},
      {"INVBITMAP(\".......\", 1)", eRangeError},
      {"BITMAP(\"\", 1)", eBitMapping},
      {"BITMAP(\"...#....\", 1)", eBitMapping},
      {"INVBITMAP(\"...#....\", 1)", eRangeError},
      {"BITMAP(\"HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH\", 0)", eBitMapping},
      // an error inside an argument is the only one reported
      {"SQRT(1 / 0)", eDivideByZero},
      {"LOW 1 + \"AB\"", eTypeMismatch},
      {"BITMAP(\"........\", 1 + \"AB\")", eTypeMismatch},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.text);
    Eval e(c.text, 3, true);
    EXPECT_TRUE(Near(e.Run(), I(0)));
    test::ExpectOneError(e, c.error);
  }
}

// DEF, ENABLED and REFERENCED look the name up as written and never make it
// undefined, even in a pass where undefined names are errors.
TEST(Functions, SymbolQueries) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"DEF zero", 1},         {"DEF onlyref", 0},     {"REFERENCED onlyref", 1},
      {"DEF nosuch", 0},       {"REFERENCED nosuch", 0}, {"ENABLED nosuch", 0},
      {"ENABLED zero", 0},     {"ENABLED four", 1},    {"ENABLED one", 1},
      {"ENABLED text", 0},     {"ENABLED var", 0},     {"ENABLED real", 0},
      {"DEF text", 1},         {"REFERENCED four", 1}, {"DEF local", 0},
      {"DEF P", 0},            {"def four + enabled four", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Eval e(c.text, 3, true);
    SymbolTable& t = e.a.symbols;
    t.DefineLabel(t.EnterSymbol("zero"), 0);
    t.DefineLabel(t.EnterSymbol("four"), 4);
    t.SetIntegerSymbol(t.EnterSymbol("one"), 1);
    t.SetStringSymbol(t.EnterSymbol("text"), "abc");
    t.DefineVariable(t.EnterSymbol("var"), 5);
    t.SetFloatSymbol(t.EnterSymbol("real"), 2.5);
    t.SetIntegerSymbol(t.EnterSymbol("P.local"), 1);
    t.EnterSymbol("onlyref");
    e.a.lex.scope.labelPrefix = "P.";  // not applied by the queries
    const int32_t undefBefore = e.a.pass.undefinedLabels;
    EXPECT_TRUE(Near(e.Run(), I(c.want)));
    EXPECT_EQ(e.a.pass.errors, 0) << e.err.str();
    EXPECT_EQ(e.a.pass.undefinedLabels, undefBefore);
    EXPECT_TRUE(e.a.eval.symbolSeen);
    EXPECT_FALSE(e.a.eval.undefinedSeen);
    EXPECT_EQ(t.FindSymbol("nosuch", false), nullptr);
    EXPECT_EQ(e.Pending(), "<eol>");
  }
}

TEST(Functions, SymbolQueriesCountAReference) {
  Eval e("DEF cnt + ENABLED cnt + REFERENCED cnt");
  Symbol* x = e.a.symbols.EnterSymbol("cnt");
  e.a.symbols.DefineLabel(x, 1);
  const int32_t before = x->ReferenceCount;
  EXPECT_TRUE(Near(e.Run(), I(3)));
  EXPECT_EQ(x->ReferenceCount, before + 3);
}

// Each RAND takes the next output of the run's generator, all 32 bits.
TEST(Functions, RandDrawsSuccessiveOutputs) {
  Eval e("RAND - RAND * 3");
  e.a.random.Seed(20240601);
  codec::MT19937 g;
  g.Seed(20240601);
  const uint32_t first = g.Next();
  const uint32_t second = g.Next();
  EXPECT_TRUE(Near(e.Run(), I(static_cast<int32_t>(first - second * 3u))));
  // The next draw after the expression is the third output.
  EXPECT_EQ(e.a.random.Next(), g.Next());
}

TEST(Functions, FlashChecksumsReadPlantedBytes) {
  const struct {
    const char* text;
    int32_t want;
  } cases[] = {
      {"SUM_FLASH(0x100, 3)", 0x01 + 0x80 + 0xF0},
      {"XOR_FLASH(0x100, 3)", 0x01 ^ 0x80 ^ 0xF0},
      {"SUM_FLASH(0x101, 1)", 0x80},
      {"SUM_FLASH(0x3FFFE, 2)", 0x00 + 0x7F},
      {"XOR_FLASH(0x3FFFE, 2)", 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Eval e(c.text);
    e.a.image.StoreImageByte(0x100, 0x01);
    e.a.image.StoreImageByte(0x101, 0x80);
    e.a.image.StoreImageByte(0x102, 0xF0);
    e.a.image.StoreImageByte(0x3FFFE, 0x00);
    e.a.image.StoreImageByte(0x3FFFF, 0x7F);
    EXPECT_TRUE(Near(e.Run(), I(c.want)));
    EXPECT_EQ(e.a.pass.errors, 0);
  }
}

}  // namespace
}  // namespace krv
