// The directives that move or shape the program counter: ORG, ALIGN, SEGMENT,
// DISP, SPACE, NOFLOW and WATCHAREA.
#include <string>

#include "driver/assembler.h"
#include "isa/operands.h"
#include "statements/handlers.h"

namespace krv {

namespace {

bool NextIsDefinition(Assembler& a) {
  a.lex.PeekItem();
  return a.lex.IsChar("=") || a.lex.IsChar(":=");
}

// "=" or ":=" start, length for segment i. Defining never selects.
bool DefineSegment(Assembler& a, int32_t i) {
  if (!NextIsDefinition(a)) return false;
  a.lex.AcceptItem();
  TSegment& s = a.segments.table[i];
  const int32_t start = a.eval.EvalIntegerOrZero();
  s.Start = static_cast<uint32_t>(start);
  // Without its comma the definition still sets the length (0 after the
  // error) and restarts the PC, so that the segment does not keep the
  // position of an earlier pass.
  ExpectComma(a.isa);
  s.Length = static_cast<uint32_t>(a.eval.EvalIntegerOrZero());
  s.PC = s.StatementPC = s.ElementPC = start;
  s.Disp = 0;
  return true;
}

}  // namespace

void HandleOrg(Assembler& a) {
  const int32_t v = a.eval.EvalIntegerOrZero();
  TSegment& s = a.CurrentSegment();
  // Moving away from the PC leaves a gap that running code would fall into.
  if (a.pass.outputPass && v != s.PC) a.image.OrgFlowCheck();
  if (a.relax.Recording()) a.relax.Org(s.PC, v);
  s.PC = v;
  a.lex.PeekItem();
  if (a.lex.IsChar(",")) {
    a.lex.AcceptItem();
    s.Disp = a.eval.EvalIntegerOrZero();
  }
  if (!a.image.InSegment(s.PC)) a.diag.ReportError(eAddressError);
  a.stmts.DefinePendingLabel();
}

void HandleAlign(Assembler& a) {
  a.image.FlowCheck();
  const int32_t n = a.eval.EvalIntegerOrZero();
  TSegment& s = a.CurrentSegment();
  if (n > 0) {
    // Signed 32-bit arithmetic that wraps, with division toward zero.
    const int32_t up = static_cast<int32_t>(static_cast<uint32_t>(s.PC) + static_cast<uint32_t>(n) - 1u);
    s.PC = static_cast<int32_t>(static_cast<uint32_t>(up / n) * static_cast<uint32_t>(n));
  }
  if (!a.image.InSegment(s.PC)) a.diag.ReportError(eAddressError);
}

void HandleSegment(Assembler& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.Item() != I_Ident) {
    a.diag.ReportFatal(eSegmentFatal);
    return;
  }
  const std::string name(lex.ItemText());
  Symbol* sym = a.symbols.FindSymbol(name, true);
  if (!sym) {
    // Index 0 is the default segment: the table holds 255 named ones.
    if (a.segments.count >= Segments::kSegments - 1) {
      a.diag.ReportError(eOutOfResources);
      return;
    }
    sym = a.symbols.EnterSymbol(name);
    sym->Mode = T_Segment;
    const int32_t i = ++a.segments.count;
    sym->IntValue = i;
    // Flags and tag start clear in the run that hands the index out.
    a.segments.table[i] = TSegment{};
    lex.AcceptItem();
    if (!DefineSegment(a, i)) a.diag.ReportFatal(eSegmentFatal);
    return;
  }
  // A name of another kind is left for the statement loop to read.
  if (sym->Mode != T_Segment) return;
  lex.AcceptItem();
  if (!DefineSegment(a, sym->IntValue)) lex.scope.segment = sym->IntValue;
}

void HandleDisp(Assembler& a) {
  const int32_t d = a.eval.EvalIntegerOrZero();
  a.CurrentSegment().Disp = d;
}

void HandleSpace(Assembler& a) {
  const int32_t tag = a.eval.EvalIntegerOrZero();
  a.CurrentSegment().AddressSpace = static_cast<uint32_t>(tag);
}

void HandleNoFlow(Assembler& a) { a.CurrentSegment().flow = false; }

void HandleWatchArea(Assembler& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.Item() == I_EOL || lex.Item() == I_Null || lex.IsChar(":")) {
    a.image.ClearWatch();
    return;
  }
  const int32_t lo = a.eval.EvalIntegerOrZero();
  a.image.WatchLo = lo;
  // Without its comma the range still gets its end (the length is 0 after
  // the error) instead of keeping the end of an earlier WATCHAREA.
  ExpectComma(a.isa);
  const int32_t length = a.eval.EvalIntegerOrZero();
  a.image.WatchHi = static_cast<int32_t>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(length));
}

}  // namespace krv
