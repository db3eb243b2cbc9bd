// Evaluating one expression from in-memory source text, with the expected
// result written as a kind and a value.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/harness.h"

namespace krv::test {

// An expected result: the kind and the value of that kind.
struct Val {
  ValueKind sort;
  int32_t i = 0;
  std::string s;
  long double f = 0;
};
inline Val I(int32_t v) { return {kIntValue, v, {}, 0}; }
inline Val S(std::string v) { return {kStringValue, 0, std::move(v), 0}; }
inline Val F(long double v) { return {kFloatValue, 0, {}, v}; }

// Floats compare within `tolerance` (exactly by default).
inline testing::AssertionResult Matches(const ExprValue& r, const Val& want, long double tolerance = 0) {
  bool same = r.kind == want.sort && ((r.kind == kIntValue && r.Int == want.i) ||
                                      (r.kind == kStringValue && r.Str == want.s) ||
                                      (r.kind == kFloatValue && std::fabs(r.Float - want.f) <= tolerance));
  if (same) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got kind " << int(r.kind) << " int " << r.Int << " str \"" << r.Str
                                     << "\" float " << static_cast<double>(r.Float);
}

// A source whose line 1 is evaluated; the pass number decides whether
// undefined names are errors, the final pass prints errors.
struct Eval : Harness {
  explicit Eval(const std::string& text, int pass = 1, bool finalPass = false) : Harness(text, pass, finalPass) {}
  ExprValue Run() {
    ExprValue r;
    a.eval.EvalExpression(r);
    return r;
  }
  // The item left pending after the expression.
  std::string Pending() {
    EXPECT_TRUE(a.lex.position.peeked) << "the item after the expression must stay pending";
    a.lex.PeekItem();
    if (a.lex.Item() == I_EOL || a.lex.Item() == I_Null) return "<eol>";
    return std::string(a.lex.ItemText());
  }
  int ErrorLines() const {
    const std::string e = err.str();
    int n = 0;
    for (size_t at = e.find("error:"); at != std::string::npos; at = e.find("error:", at + 1)) ++n;
    return n;
  }
};

struct ValueCase {
  const char* text;
  Val want;
};

// Each case is a whole line: it has the expected value, reports no error and
// leaves nothing but the line end. `E` is the fixture that evaluates it.
template <typename E, size_t N>
void ExpectLineValues(const ValueCase (&cases)[N], long double tolerance = 0) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.text);
    E e(c.text);
    EXPECT_TRUE(Matches(e.Run(), c.want, tolerance));
    EXPECT_EQ(e.a.pass.errors, 0);
    EXPECT_EQ(e.Pending(), "<eol>");
  }
}

struct ErrorCase {
  const char* text;
  int error;
};

// After an expression with one fault: one error of that number, counted and
// printed once, the rest of the line skipped and no parenthesis left open.
inline void ExpectOneError(Eval& e, int error) {
  EXPECT_EQ(e.a.pass.errors, 1);
  EXPECT_EQ(e.ErrorLines(), 1);
  EXPECT_NE(e.err.str().find("error: " + std::string(Diagnostics::ErrorText(error))), std::string::npos)
      << e.err.str();
  EXPECT_EQ(e.Pending(), "<eol>");
  EXPECT_EQ(e.a.lex.parenDepth, 0);
}

}  // namespace krv::test
