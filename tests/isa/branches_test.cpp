#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace krv {
namespace {

struct PassResult {
  int32_t movedLabels;
  bool branchChanged;
  int32_t label;  // value of the watched label after the pass
};

// Runs passes 1 to `passes` of `source` one by one, as the pass driver does,
// and records what each pass left behind.
std::vector<PassResult> RunPasses(test::Harness& h, int passes, const char* label) {
  std::vector<PassResult> results;
  for (int n = 1; n <= passes; ++n) {
    h.a.pass.number = n;
    h.a.stmts.AssemblePass();
    const Symbol* r = h.a.symbols.FindSymbol(label, false);
    results.push_back({h.a.pass.movedLabels, h.a.pass.branchChanged, r ? r->IntValue : -1});
  }
  return results;
}

// A forward BNE grows in pass 2 and pushes the BEQ before it out of reach,
// which grows in pass 3; pass 4 is the first with no change.
constexpr const char* kGrowing =
    " BEQ t1\n NOFLOW\n ORG $+122\n BNE t2\n NOFLOW\n ORG $+2\nt1: RJMP t1\n ORG $+198\nt2: RJMP t2\n";

TEST(Branches, FormsGrowPassByPassUntilStable) {
  test::Harness h(kGrowing);
  const std::vector<PassResult> r = RunPasses(h, 4, "t2");
  ASSERT_EQ(r.size(), 4u);
  // Pass 1 records both branches for the first time, short.
  EXPECT_TRUE(r[0].branchChanged);
  EXPECT_EQ(r[0].label, 328);
  EXPECT_EQ(r[1].movedLabels, 2);
  EXPECT_TRUE(r[1].branchChanged);
  EXPECT_EQ(r[1].label, 330);
  EXPECT_EQ(r[2].movedLabels, 2);
  EXPECT_TRUE(r[2].branchChanged);
  EXPECT_EQ(r[2].label, 332);
  EXPECT_EQ(r[3].movedLabels, 0);
  EXPECT_FALSE(r[3].branchChanged);
  EXPECT_EQ(r[3].label, 332);
  EXPECT_TRUE(h.a.branches.table[0].extended);
  EXPECT_TRUE(h.a.branches.table[1].extended);
  EXPECT_EQ(h.a.branches.branchIndex, 2);

  int passes = 0;
  EXPECT_EQ(test::Harness::Run(kGrowing, nullptr, nullptr, &passes), kExitOk);
  EXPECT_EQ(passes, 5);  // four loop passes and the final pass
}

TEST(Branches, FirstPassTakesEveryOffsetAsTwo) {
  // The forward label still reads 0 in pass 1: without the rule the branch
  // would be extended, the RJMP out of reach and the BRA long.
  test::Harness h(" ORG 0x2000\n BNE fwd\n RJMP fwd\n BRA fwd\nfwd:\n");
  const std::vector<PassResult> r = RunPasses(h, 1, "fwd");
  EXPECT_EQ(h.a.pass.errors, 0);
  EXPECT_EQ(r[0].label, 0x2006);
  EXPECT_FALSE(h.a.branches.table[0].extended);
}

TEST(Branches, AnotherStatementAtTheSameIndexIsAChange) {
  // In pass 1 fwd is still 0, so the IF skips its body and the branch is an
  // earlier statement than in later passes; its form stays short throughout.
  test::Harness h(" IF fwd\nx EQU 1\n ENDIF\n BNE $+2\nfwd:\n");
  const std::vector<PassResult> r = RunPasses(h, 3, "fwd");
  EXPECT_TRUE(r[1].branchChanged);
  EXPECT_FALSE(r[2].branchChanged);
  EXPECT_FALSE(h.a.branches.table[0].extended);
  EXPECT_EQ(r[2].label, 2);
}

TEST(Branches, RefusedExtensionIsRecordedAndCounted) {
  test::Harness h(" BNE $+5000\n BNE $+2\n BNE $+3\n BNE $+200\n");
  RunPasses(h, 2, "none");
  EXPECT_EQ(h.a.pass.errors, 2);   // the unreachable target and the odd offset
  EXPECT_EQ(h.a.branches.branchIndex, 4);
  EXPECT_TRUE(h.a.branches.table[0].extended);
  EXPECT_FALSE(h.a.branches.table[1].extended);
  EXPECT_TRUE(h.a.branches.table[3].extended);
}

TEST(Branches, IndexStopsAtTheSharedLastEntry) {
  BranchForms f;
  f.branchIndex = BranchForms::kLastIndex - 2;
  EXPECT_TRUE(f.Advance());
  EXPECT_EQ(f.branchIndex, 65535);
  EXPECT_FALSE(f.Advance());
  EXPECT_EQ(f.branchIndex, 65536);
  EXPECT_FALSE(f.Advance());
  EXPECT_EQ(f.branchIndex, 65536);
}

}  // namespace
}  // namespace krv
