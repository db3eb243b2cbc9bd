// Register aliases have no value in expressions, so their numbers are read
// from the symbol table after a whole run.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace krv {
namespace {

TEST(RegisterAlias, NumbersAfterARun) {
  test::Harness h(
      "Acc REG R16\n"
      "Acc REG r17\n"
      "Low REG r5\n"
      "Copy REG Acc\n"
      "Big REG 300\n"
      "Neg REG -1\n"
      "Late REG LATER + 2\n"
      "ORG 7\n"
      "LATER:\n");
  ASSERT_TRUE(h.a.RunPasses()) << h.err.str();
  struct Case {
    const char* name;
    int32_t reg;
  } cases[] = {
      {"Acc", 17},  // defined again with another register: no redefinition check
      {"Low", 5},
      {"Copy", 17},  // an alias of an alias takes its number at that point
      {"Big", 300},  // no range check
      {"Neg", -1},
      {"Late", 9},  // a forward reference settles in a later pass
  };
  for (const Case& c : cases) {
    const Symbol* sym = h.a.symbols.FindSymbol(c.name, false);
    ASSERT_NE(sym, nullptr) << c.name;
    EXPECT_EQ(sym->Mode, T_Register) << c.name;
    EXPECT_EQ(sym->IntValue, c.reg) << c.name;
  }
}

}  // namespace
}  // namespace krv
