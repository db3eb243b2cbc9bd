// Repetition blocks: REPEAT/UNTIL, WHILE/WEND, LOOP/LEND and FOR/NEXT. A block
// repeats by restoring the reading position and the scope saved at its opening
// statement; the body is read again from the source on every iteration.
#include <cstdint>

#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

namespace {

void RefuseLabel(Assembler& a) {
  if (a.stmts.labelOnLine) a.diag.ReportError(eSyntaxError);
}

// Pushes one level of a stack; false (error 212) when all 255 are in use.
bool Push(Assembler& a, int32_t& top) {
  if (top >= Blocks::kStack) {
    a.diag.ReportError(eOutOfResources);
    return false;
  }
  ++top;
  return true;
}

// Moves reading back to the start of a block; an endless repetition ends the run.
void JumpBack(Assembler& a, const SavedPlace& start) {
  if (++a.stmts.blocks.jumpsBack > a.stmts.blocks.maxJumpsBack ||
      a.pass.statements > a.stmts.blocks.maxStatements) {
    a.diag.ReportFatal(eOutOfResources);
    return;
  }
  a.lex.Restore(start, kKeepNothing);
}

// Passes over a block that is not entered, up to its matching closer. The
// lines count as skipped unless the block ran before (a WHILE whose
// condition has become false).
void SkipBlock(Assembler& a, TToken open, TToken close, TToken close2, bool ranBefore = false) {
  Lexer& lex = a.lex;
  const int32_t opener = lex.position.itemLine;
  int n = 1;
  while (n > 0) {
    lex.skipping = true;
    lex.PeekItem();
    lex.AcceptItem();
    if (lex.Item() == I_Null) break;
    if (lex.Item() != I_Keyword) continue;
    if (lex.ItemToken() == open) ++n;
    else if (lex.ItemToken() == close || lex.ItemToken() == close2) --n;
  }
  lex.skipping = false;
  if (a.lines.On() && !ranBefore) a.lines.SkippedAfter(opener);
}

}  // namespace

void HandleRepeat(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (!Push(a, b.repeatDepth)) return;
  a.lex.Save(b.repeats[b.repeatDepth].StartPos);
}

void HandleUntil(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (b.repeatDepth == 0) {
    a.diag.ReportError(eMissingRepeat);
    return;
  }
  // A condition that reported an error ends the loop: read as 0 it would
  // repeat the body until the endless-loop guard stopped the run.
  if (a.eval.EvalIntegerOrZero() != 0 || a.eval.Erred()) --b.repeatDepth;
  else JumpBack(a, b.repeats[b.repeatDepth].StartPos);
}

// The WHILE condition; also run again by WEND from the restored position.
static void WhileCondition(Assembler& a, bool again) {
  Blocks& b = a.stmts.blocks;
  if (!Push(a, b.whileDepth)) return;
  a.lex.Save(b.whiles[b.whileDepth].StartPos);
  if (a.eval.EvalIntegerOrZero() != 0) return;
  --b.whileDepth;
  SkipBlock(a, tWHILE, tWEND, tWEND, again);
}

void HandleWhile(Assembler& a) {
  RefuseLabel(a);
  WhileCondition(a, false);
}

void HandleWend(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (b.whileDepth == 0) {
    a.diag.ReportError(eMissingWhile);
    return;
  }
  const SavedPlace start = b.whiles[b.whileDepth].StartPos;
  --b.whileDepth;
  JumpBack(a, start);
  if (!a.pass.aborted) WhileCondition(a, true);
}

void HandleLoop(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  const int32_t n = a.eval.EvalIntegerOrZero();
  if (n <= 0) {
    SkipBlock(a, tLOOP, tLEND, tLEND);
    return;
  }
  if (!Push(a, b.loopDepth)) return;
  b.loops[b.loopDepth].Count = n;
  a.lex.Save(b.loops[b.loopDepth].StartPos);
}

void HandleLend(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (b.loopDepth == 0) {
    a.diag.ReportError(eMissingLoop);
    return;
  }
  TLoopEntry& e = b.loops[b.loopDepth];
  if (--e.Count <= 0) --b.loopDepth;
  else JumpBack(a, e.StartPos);
}

namespace {

// The loop variable of FOR: a name, or a procedure's label written as
// "proc.name"; a new or only referenced name becomes a variable. nullptr after
// a syntax error, which is reported.
Symbol* ReadLoopVariable(Assembler& a) {
  Lexer& lex = a.lex;
  SymbolTable& sy = a.symbols;
  lex.PeekItem();
  if (lex.Item() != I_Ident) {
    a.diag.ReportError(eSyntaxError);
    return nullptr;
  }
  lex.AcceptItem();
  std::string name(lex.ItemText());
  Symbol* var = nullptr;
  lex.PeekItem();
  if (lex.IsChar(".")) {
    lex.AcceptItem();
    lex.PeekItem();
    if (lex.Item() != I_Ident) {
      a.diag.ReportError(eSyntaxError);
      return nullptr;
    }
    lex.AcceptItem();
    name += '.';
    name += lex.ItemText();
    var = sy.FindSymbol(name, true);
  }
  if (!var && !lex.scope.labelPrefix.empty()) var = sy.FindSymbol(std::string(lex.scope.labelPrefix) + name, true);
  if (!var) var = sy.FindSymbol(name, true);
  if (!var) {
    var = sy.EnterSymbol(name);
    sy.DefineVariable(var, 0);
  } else if (var->Mode == T_Undef) {
    // Only referenced so far (a use before the loop, or in an earlier
    // pass): it becomes the loop variable like a new name.
    sy.DefineVariable(var, 0);
  } else if (var->Mode != T_Var && var->Mode != T_Integer && var->Mode != T_Float) {
    a.diag.ReportError(eSyntaxError);
    return nullptr;
  }
  return var;
}

// The bounds and step of a FOR, integers or floats as its variable is.
struct ForRange {
  int32_t startI = 0, finalI = 0, stepI = 1;
  long double startF = 0, finalF = 0, stepF = 1;
};

// "= start TO final [STEP step]" after the loop variable; false after a
// syntax error, which is reported.
bool ReadForRange(Assembler& a, bool isFloat, ForRange& r) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (!lex.IsChar("=")) {
    a.diag.ReportError(eSyntaxError);
    return false;
  }
  lex.AcceptItem();
  // A bound or step whose expression reported an error is 0, as for every
  // count: a partial value would run the body.
  auto floatOrZero = [&a] {
    const long double v = a.eval.EvalFloat();
    return a.eval.Erred() ? 0.0L : v;
  };
  if (isFloat) r.startF = floatOrZero();
  else r.startI = a.eval.EvalIntegerOrZero();
  lex.PeekItem();
  if (!lex.IsToken(tTO)) {
    a.diag.ReportError(eSyntaxError);
    return false;
  }
  lex.AcceptItem();
  if (isFloat) r.finalF = floatOrZero();
  else r.finalI = a.eval.EvalIntegerOrZero();
  lex.PeekItem();
  if (lex.IsToken(tSTEP)) {
    lex.AcceptItem();
    if (isFloat) r.stepF = floatOrZero();
    else r.stepI = a.eval.EvalIntegerOrZero();
  }
  return true;
}

}  // namespace

void HandleFor(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  Symbol* var = ReadLoopVariable(a);
  if (!var) return;
  const bool isFloat = var->Mode == T_Float;
  ForRange r;
  if (!ReadForRange(a, isFloat, r)) return;

  const bool entered = isFloat
                           ? (r.stepF > 0 && r.finalF >= r.startF) || (r.stepF < 0 && r.finalF <= r.startF)
                           : (r.stepI > 0 && r.finalI >= r.startI) || (r.stepI < 0 && r.finalI <= r.startI);
  if (!entered) {
    SkipBlock(a, tFOR, tNEXT, tFEND);
    return;
  }
  if (!Push(a, b.forDepth)) return;
  TForEntry& e = b.fors[b.forDepth];
  a.lex.Save(e.StartPos);
  e.variable = var;
  e.isInteger = !isFloat;
  // The loop writes its variable directly: iterations never count as moved labels.
  if (isFloat) {
    var->SetFloatValue(static_cast<double>(r.startF));
    e.StepValueF = r.stepF;
    e.FinalValueF = r.finalF;
  } else {
    var->IntValue = r.startI;
    e.StepValueI = r.stepI;
    e.FinalValueI = r.finalI;
  }
}

void HandleNext(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (b.forDepth == 0) {
    a.diag.ReportError(eMissingFor);
    return;
  }
  TForEntry& e = b.fors[b.forDepth];
  Symbol* v = e.variable;
  bool again;
  if (e.isInteger) {
    // A next value beyond the 32-bit range ends the loop, and the variable
    // keeps the value of the last iteration: wrapped round, it would lie
    // inside the range again and the loop would never end.
    const int64_t next = static_cast<int64_t>(v->IntValue) + e.StepValueI;
    again = next >= INT32_MIN && next <= INT32_MAX &&
            ((e.StepValueI > 0 && next <= e.FinalValueI) || (e.StepValueI < 0 && next >= e.FinalValueI));
    if (next >= INT32_MIN && next <= INT32_MAX) v->IntValue = static_cast<int32_t>(next);
  } else {
    v->SetFloatValue(static_cast<double>(v->FloatValue() + e.StepValueF));
    again = (e.StepValueF > 0 && v->FloatValue() <= e.FinalValueF) || (e.StepValueF < 0 && v->FloatValue() >= e.FinalValueF);
  }
  if (again) JumpBack(a, e.StartPos);
  else --b.forDepth;
}

}  // namespace krv
