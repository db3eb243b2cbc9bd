#include <gtest/gtest.h>

#include <cstdio>

#include "expr/evaluator.h"
#include "support/harness.h"

namespace krv {
namespace {

struct SymbolsTest : ::testing::Test {
  test::Harness h{""};
  SymbolTable& sy = h.a.symbols;
  PassState& pass = h.a.pass;

  // The pass set-up has predefined its symbols; these tests start from an empty table.
  SymbolsTest() { sy.ClearSymbols(); }

  // Starts a pass the way the statement loop does for the counters that matter here.
  void Pass(int n) {
    pass.number = n;
    pass.errors = pass.movedLabels = 0;
    h.a.diag.lastErrorLine = -1;
  }
  // A new statement line, so the next error is counted.
  void NextLine() { ++h.a.diag.statementLine; }
};

TEST_F(SymbolsTest, LabelRulesWithinAndAcrossPasses) {
  Pass(1);
  Symbol* x = sy.EnterSymbol("x");
  EXPECT_EQ(x->Mode, T_Undef);
  sy.DefineLabel(x, 10);
  sy.DefineLabel(x, 10);  // the same address twice in one pass is fine
  EXPECT_EQ(pass.errors, 0);
  EXPECT_EQ(pass.movedLabels, 0);
  NextLine();
  sy.DefineLabel(x, 12);  // a second address in the same pass
  EXPECT_EQ(pass.errors, 1);
  EXPECT_EQ(x->IntValue, 10);

  Pass(2);
  sy.DefineLabel(x, 14);  // moved since the last pass
  EXPECT_EQ(pass.movedLabels, 1);
  EXPECT_EQ(pass.errors, 0);
  EXPECT_EQ(x->IntValue, 14);
  Pass(3);
  sy.DefineLabel(x, 14);
  EXPECT_EQ(pass.movedLabels, 0);
}

TEST_F(SymbolsTest, VariablesFollowTheSameRules) {
  Pass(1);
  Symbol* v = sy.EnterSymbol("v");
  sy.DefineVariable(v, 4);
  EXPECT_EQ(v->Mode, T_Var);
  NextLine();
  sy.DefineVariable(v, 5);
  EXPECT_EQ(pass.errors, 1);
  Pass(2);
  sy.DefineVariable(v, 6);
  EXPECT_EQ(pass.movedLabels, 1);
  NextLine();
  sy.DefineLabel(v, 6);  // a storage label is not an address label
  EXPECT_EQ(pass.errors, 1);
}

TEST_F(SymbolsTest, NamesAreCaseSensitiveAndLookupsCount) {
  Symbol* upper = sy.EnterSymbol("Label");
  Symbol* lower = sy.EnterSymbol("label");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(sy.EnterSymbol("Label"), upper);
  EXPECT_EQ(sy.FindSymbol("LABEL", true), nullptr);
  sy.FindSymbol("label", true);
  sy.FindSymbol("label", false);
  EXPECT_EQ(lower->ReferenceCount, 1);
  EXPECT_EQ(upper->ReferenceCount, 0);
}

TEST_F(SymbolsTest, ManySymbolsKeepCreationOrderAndStayFindable) {
  for (int i = 0; i < 5000; ++i) sy.EnterSymbol("n" + std::to_string(i));
  ASSERT_EQ(sy.Count(), 5000u);
  for (size_t i = 0; i < sy.Count(); ++i) EXPECT_EQ(sy.At(i).Name(), "n" + std::to_string(i));
  for (int k = 0; k < 5000; k += 37) EXPECT_NE(sy.FindSymbol("n" + std::to_string(k), false), nullptr);
  EXPECT_EQ(sy.FindSymbol("n5000", false), nullptr);
}

// Names that share one hash are told apart by their texts alone: for every
// length, texts that differ in any single place are distinct entries.
TEST_F(SymbolsTest, NamesOfOneHashDifferingInOnePlaceStayApart) {
  constexpr uint32_t kSameHash = 0x5A5A5A5Au;
  for (size_t n = 1; n <= 24; ++n) {
    const std::string base(n, 'a');
    Symbol* first = sy.EnterSymbol(base, kSameHash);
    for (size_t at = 0; at < n; ++at) {
      std::string other = base;
      other[at] = 'b';
      ASSERT_EQ(sy.FindSymbol(other, kSameHash, false), nullptr) << n << " " << at;
      Symbol* r = sy.EnterSymbol(other, kSameHash);
      ASSERT_NE(r, first) << n << " " << at;
      ASSERT_EQ(r->Name(), other);
      ASSERT_EQ(sy.FindSymbol(other, kSameHash, false), r);
    }
    ASSERT_EQ(sy.FindSymbol(base, kSameHash, false), first) << n;
  }
}

// From some 33,000 entries on (an index of 131,072 slots), new names wait a
// while for their index slots, and a filter answers for absent names: both
// must stay invisible.
TEST_F(SymbolsTest, ALargeTableFindsEveryNameAtOnceAndNoOther) {
  constexpr int kNames = 200000;
  auto name = [](int i) { return "w" + std::to_string(i); };
  for (int i = 0; i < kNames; ++i) {
    Symbol* r = sy.EnterSymbol(name(i));
    ASSERT_EQ(sy.EnterSymbol(name(i)), r) << i;
    ASSERT_EQ(sy.FindSymbol(name(i), false), r) << i;
    if (i >= 5) {
      ASSERT_EQ(sy.FindSymbol(name(i - 5), false), &sy.At(static_cast<size_t>(i - 5))) << i;
    }
    ASSERT_EQ(sy.FindSymbol(name(i + 1), false), nullptr) << i;
  }
  ASSERT_EQ(sy.Count(), static_cast<size_t>(kNames));
  for (int i = 0; i < kNames; i += 3) ASSERT_EQ(sy.FindSymbol(name(i), false), &sy.At(static_cast<size_t>(i))) << i;
  for (int i = kNames; i < kNames + 5000; ++i) ASSERT_EQ(sy.FindSymbol(name(i), false), nullptr) << i;
  for (int i = 0; i < kNames; i += 11) {
    const std::string n = name(i);
    ASSERT_EQ(sy.EnterSourceSymbol(n, sy.Hash(n)), &sy.At(static_cast<size_t>(i))) << i;
  }
  EXPECT_EQ(sy.Count(), static_cast<size_t>(kNames));
}

// Two million labels fill an index of 4M slots; from 2M slots on, the lexer
// fetches the memory of labels some lines ahead while it reads. The program
// still assembles exactly, its last line a label with no line end after it.
TEST(SymbolsAtScale, TwoMillionLabelsKeepTheirRules) {
  constexpr int kLabels = 2000000;
  const char* const forms[] = {"L%d:\n", "  L%d: ; c\n", "L%d:  // c\n", "\tL%d:\n"};
  std::string text;
  text.reserve(kLabels * 12);
  char line[32];
  for (int i = 0; i < kLabels; ++i) {
    std::snprintf(line, sizeof line, forms[i % 4], i);
    text += line;
  }
  text += "        ORG 1\nL7:\nsum EQU L3 + L1999999\nbad EQU Lnone\nLend:";
  std::string out, err;
  EXPECT_EQ(test::Harness::Run(text, &out, &err), kExitFailed);
  EXPECT_EQ(err,
            "t.asm:2000002  : error: Label Redefined\n"
            "t.asm:2000004  : error: Label Not Found : \"Lnone\"\n"
            "nErrors = 2 nRedef = 0 nUndef = 1\n");
}

TEST_F(SymbolsTest, InternalStringOverAUserLabelIsRefused) {
  Pass(1);
  Symbol* cpu = sy.EnterSymbol("CPU_NAME");
  sy.DefineLabel(cpu, 7);
  sy.DefineInternalString("CPU_NAME", "ATMEGA128");
  EXPECT_EQ(pass.errors, 1);
  EXPECT_EQ(cpu->Mode, T_Addr);
  EXPECT_EQ(cpu->IntValue, 7);
}

TEST_F(SymbolsTest, ConstantsAndVariablesByAssignment) {
  ExprValue text;
  text.kind = kStringValue;
  text.Str = "abc";
  Pass(1);
  Symbol* c = sy.EnterSymbol("c");
  sy.AssignResult(c, text, true);
  EXPECT_EQ(c->Mode, T_String);
  Pass(2);
  sy.AssignResult(c, text, true);  // the same constant again in the next pass
  EXPECT_EQ(pass.errors, 0);
  ExprValue other = text;
  other.Str = "abd";
  sy.AssignResult(c, other, true);
  EXPECT_EQ(pass.errors, 1);
  EXPECT_EQ(c->StrValue(), "abc");

  ExprValue number;
  number.kind = kIntValue;
  number.Int = 3;
  Symbol* v = sy.EnterSymbol("v");
  sy.AssignResult(v, number, false);
  EXPECT_EQ(v->Mode, T_Integer);
  sy.AssignResult(v, text, false);  // a variable may change its kind
  EXPECT_EQ(v->Mode, T_String);
  EXPECT_EQ(v->StrValue(), "abc");

  NextLine();
  Symbol* lbl = sy.EnterSymbol("lbl");
  sy.DefineLabel(lbl, 1);
  sy.AssignResult(lbl, number, false);
  EXPECT_EQ(pass.errors, 2);
  EXPECT_EQ(lbl->Mode, T_Addr);
}

TEST_F(SymbolsTest, FixedKindSetters) {
  Pass(1);
  Symbol* s = sy.EnterSymbol("s");
  sy.SetStringSymbol(s, "a");
  Pass(4);
  sy.SetStringSymbol(s, "b");  // overwriting a string leaves its pass alone
  EXPECT_EQ(s->StrValue(), "b");
  EXPECT_EQ(s->LastPass, 1);
  sy.SetIntegerSymbol(s, 1);
  EXPECT_EQ(pass.errors, 1);
  Symbol* r = sy.EnterSymbol("r");
  sy.SetRegisterSymbol(r, 40);  // any value is kept
  EXPECT_EQ(r->Mode, T_Register);
  EXPECT_EQ(r->IntValue, 40);
}

TEST_F(SymbolsTest, AMacroNameIsRedefinedOnlyAtAnotherPlace) {
  Pass(1);
  Symbol* m = sy.EnterSymbol("m");
  m->Mode = T_Macro;
  m->definitionItem = h.a.lex.position.itemCount;
  Pass(2);
  sy.DefineLabel(m, 0);
  EXPECT_EQ(pass.errors, 0);
  ++h.a.lex.position.itemCount;
  sy.DefineLabel(m, 0);
  EXPECT_EQ(pass.errors, 1);
  EXPECT_EQ(m->Mode, T_Macro);
}

}  // namespace
}  // namespace krv
