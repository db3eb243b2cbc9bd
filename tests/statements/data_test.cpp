// What the data directives leave in state that no source can read back yet:
// the skip check (no directive sets the skip flag), variable sizes and
// port-direction marks.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "statements/handlers.h"
#include "support/harness.h"

namespace krv {
namespace {

const char kSkipWarning[] = " - this is potentially skipped and that could cause problems";
const char kFlowWarning[] = " - this creates data or space that could be executed. (Use noflow?)";

// Runs one directive of a final pass with both flow flags set, as after a
// skip instruction, and reports which warnings it printed.
TEST(DataDirectives, SkipAndFlowChecks) {
  struct Case {
    const char* text;
    KeywordHandler handler;
    bool skip, flow;
  } cases[] = {
      {"DB 1", HandleDb, true, true},        {"DW 1", HandleDw, true, true},
      {"DL 1", HandleDl, true, true},        {"DBX 0, 1", HandleDbx, true, true},
      {"DF 1", HandleDf, true, true},        {"DS 2", HandleDs, true, true},
      {"DV 2", HandleDv, true, true},        {"DS_IN", HandleDsIn, true, true},
      {"DS_OUT", HandleDsOut, true, true},   {"PB 1", HandlePb, true, false},
      {"PW 1", HandlePw, true, false},       {"PL 1", HandlePl, true, false},
      {"DG XXXXXXXX", HandleDg, false, true}, {"DBXO 1", HandleDbxo, false, false},
      {"STRUCT", HandleStruct, false, false},
  };
  for (const Case& c : cases) {
    test::Harness h(std::string(c.text) + "\n", 3, true);
    Assembler& a = h.a;
    TSegment& seg = a.segments.table[0];
    seg.afterSkip = true;
    seg.flow = TSegment::kFlows;
    a.stmts.pendingLabel = a.symbols.EnterSymbol("v");
    a.lex.AcceptItem();  // the keyword
    a.diag.statementLine = a.lex.position.itemLine;
    c.handler(a);
    const std::string out = h.out.str();
    EXPECT_EQ(out.find(kSkipWarning) != std::string::npos, c.skip) << c.text << "\n" << out;
    EXPECT_EQ(out.find(kFlowWarning) != std::string::npos, c.flow) << c.text << "\n" << out;
    EXPECT_EQ(a.pass.errors, 0) << c.text << "\n" << h.err.str();
  }
}

// STRUCT clears both flags for its layout and SEND gives them back.
TEST(DataDirectives, StructureKeepsTheFlowFlags) {
  test::Harness h("STRUCT 4\nSEND\n", 3, true);
  Assembler& a = h.a;
  TSegment& seg = a.segments.table[0];
  seg.afterSkip = true;
  seg.flow = TSegment::kFlows;
  seg.PC = 0x20;
  a.lex.AcceptItem();
  HandleStruct(a);
  EXPECT_FALSE(seg.afterSkip);
  EXPECT_FALSE(seg.Flows());
  EXPECT_EQ(seg.PC, 4);
  a.lex.AcceptItem();  // end of line
  a.lex.AcceptItem();  // SEND
  HandleSend(a);
  EXPECT_TRUE(seg.afterSkip);
  EXPECT_TRUE(seg.Flows());
  EXPECT_EQ(seg.PC, 0x20);
  EXPECT_FALSE(a.data.inStruct);
}

TEST(DataDirectives, VariablesCarryTheirSizeAndSpace) {
  test::Harness h(" SPACE 3\n DS 0x60\nbuf DV 2\nfill DV 3, 1\ndown DV -3\nzero DV 0\n");
  h.a.stmts.AssemblePass();
  ASSERT_EQ(h.a.pass.errors, 0) << h.err.str();
  struct Case {
    const char* name;
    int32_t value, size;
  } cases[] = {{"buf", 0x60, 2}, {"fill", 0x62, 3}, {"down", 0x65, -3}, {"zero", 0x65, 0}};
  for (const Case& c : cases) {
    const Symbol* sym = h.a.symbols.FindSymbol(c.name, false);
    ASSERT_NE(sym, nullptr) << c.name;
    EXPECT_EQ(sym->Mode, T_Var) << c.name;
    EXPECT_EQ(sym->IntValue, c.value) << c.name;
    EXPECT_EQ(sym->VarSize(), c.size) << c.name;
    EXPECT_EQ(sym->AddressSpace, 3u) << c.name;
  }
}

// Port registers are marked relative to the I/O base; addresses outside the
// 64 registers are not marked.
TEST(DataDirectives, PortDirectionMarks) {
  struct Case {
    const char* source;
    int in[2], out[2];  // marked registers, -1 for none
  } cases[] = {
      // The default device has its I/O registers from 0x20.
      {" DS_IN\n DS 0x24\n DS_OUT\n DS_IN\n DS 0x5F-0x27\n DS_IN\n DS_OUT\n", {6, 63}, {5, -1}},
      {" SETIOOFFSET 0\n DS 3\n DS_OUT\n DS 0x3B\n DS_IN\n DS_IN\n", {63, -1}, {3, -1}},
  };
  for (const Case& c : cases) {
    test::Harness h(c.source);
    h.a.stmts.AssemblePass();
    ASSERT_EQ(h.a.pass.errors, 0) << c.source << h.err.str();
    std::array<uint8_t, 64> expected{};
    for (int r : c.in)
      if (r >= 0) expected[r] = 1;
    for (int r : c.out)
      if (r >= 0) expected[r] = 2;
    for (int r = 0; r < 64; ++r) EXPECT_EQ(h.a.data.IoDirection[r], expected[r]) << c.source << " register " << r;
  }
}

}  // namespace
}  // namespace krv
