// Conditional assembly: IF/ELSEIF/ELSE/ENDIF, SWITCH/CASE and block comments.
// Text that is not assembled is passed over item by item with the lexer's
// skip mode set; keywords count wherever they stand in a line.
#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

namespace {

bool IsKeyword(const Lexer& lex, TToken t) { return lex.Item() == I_Keyword && lex.ItemToken() == t; }
bool IsElseIf(const Lexer& lex) { return IsKeyword(lex, tELSEIF) || IsKeyword(lex, tELIF); }

// Takes the next item with skip mode set; false at the end of the source.
bool NextSkipped(Lexer& lex) {
  lex.skipping = true;
  lex.PeekItem();
  lex.AcceptItem();
  return lex.Item() != I_Null;
}

// A label on an IF-family line is refused; the handler still runs.
void RefuseLabel(Assembler& a) {
  if (a.stmts.labelOnLine) a.diag.ReportError(eSyntaxError);
}

void OpenIfLevel(Blocks& b) {
  ++b.ifDepth;
  b.ElseSeen() = 0;
}

// The block comment whose opener is the current item; `close` is its closer.
void SkipComment(Assembler& a, std::string_view open, std::string_view close) {
  Lexer& lex = a.lex;
  int depth = 1;
  lex.skipping = true;
  while (depth > 0) {
    lex.AcceptItem();
    if (lex.Item() == I_Null) break;
    if (lex.IsChar(open)) ++depth;
    else if (lex.IsChar(close)) --depth;
  }
  lex.skipping = false;
  if (depth > 0) a.diag.ReportError(eMissingBlockComment);
}

bool SkipCommentAt(Assembler& a) {
  if (a.lex.IsChar("(*")) SkipComment(a, "(*", "*)");
  else if (a.lex.IsChar("/*")) SkipComment(a, "/*", "*/");
  else return false;
  a.lex.skipping = true;
  return true;
}

// Reads a CASE operand and tells whether it matches a switch value of `v`.
bool CaseMatches(Assembler& a, const ExprValue& v) {
  ExprValue lo;
  a.eval.EvalExpression(lo);
  a.lex.PeekItem();
  if (a.lex.IsChar("..")) {
    a.lex.AcceptItem();
    ExprValue hi;
    a.eval.EvalExpression(hi);
    if (v.kind == kIntValue && lo.kind == kIntValue && hi.kind == kIntValue)
      return lo.Int <= v.Int && v.Int <= hi.Int;
    if (v.kind == kFloatValue && lo.kind == kFloatValue && hi.kind == kFloatValue)
      return lo.Float <= v.Float && v.Float <= hi.Float;
    a.diag.ReportError(eSwitchTypeMismatch);
    return false;
  }
  switch (v.kind) {
    case kIntValue:
      if (lo.kind == kIntValue) return lo.Int == v.Int;
      break;
    case kStringValue:
      if (lo.kind == kStringValue) return lo.Str == v.Str;
      break;
    case kFloatValue:
      if (lo.kind == kFloatValue) return lo.Float == v.Float;
      break;
    case kErrorValue:
      a.diag.ReportError(eSyntaxError);
      return false;
  }
  a.diag.ReportError(eSwitchTypeMismatch);
  return false;
}

// Passes over the rest of a switch up to its ENDSWITCH; true when it was found.
bool SkipToEndSwitch(Assembler& a) {
  Lexer& lex = a.lex;
  const int32_t opener = lex.position.itemLine;
  int n = 1;
  bool found = false;
  while (NextSkipped(lex)) {
    if (SkipCommentAt(a)) continue;
    if (IsKeyword(lex, tSWITCH)) {
      ++n;
    } else if (IsKeyword(lex, tENDSWITCH)) {
      if (n == 1) {
        found = true;
        break;
      }
      --n;
    }
  }
  lex.skipping = false;
  if (a.lines.On()) a.lines.SkippedAfter(opener);
  return found;
}

}  // namespace

void HandleIf(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  Lexer& lex = a.lex;
  if (b.ifDepth == 0) b.ifOpener = a.stmts.Here();
  OpenIfLevel(b);
  const int32_t opener = lex.position.itemLine;
  if (a.eval.EvalIntegerOrZero() != 0) return;
  const int32_t level = b.ifDepth;
  while (NextSkipped(lex)) {
    if (lex.Item() != I_Keyword) continue;
    if (IsKeyword(lex, tIF)) {
      OpenIfLevel(b);
    } else if (IsKeyword(lex, tENDIF)) {
      const bool ends = b.ifDepth == level;
      --b.ifDepth;
      if (ends) break;
    } else if (IsKeyword(lex, tELSE)) {
      if (b.ElseSeen()) a.diag.ReportError(eSyntaxError);
      b.ElseSeen() = 1;
      if (b.ifDepth == level) break;
    } else if (IsElseIf(lex)) {
      if (b.ElseSeen()) a.diag.ReportError(eSyntaxError);
      if (b.ifDepth == level) {
        lex.skipping = false;
        if (a.eval.EvalIntegerOrZero() != 0) break;
      }
    }
  }
  lex.skipping = false;
  if (a.lines.On()) a.lines.SkippedAfter(opener);
}

// ELSE, ELSEIF and ELIF met while a branch was assembled: the rest of the
// block is skipped up to its ENDIF.
static void SkipRestOfIf(Assembler& a, bool fromElse) {
  Blocks& b = a.stmts.blocks;
  Lexer& lex = a.lex;
  const int32_t level = b.ifDepth;
  const int32_t opener = lex.position.itemLine;
  lex.skipping = true;
  for (;;) {
    lex.skipping = true;
    lex.PeekItem();
    if (lex.Item() == I_Null) break;
    bool ends = false;
    if (IsKeyword(lex, tIF)) {
      OpenIfLevel(b);
    } else if (IsKeyword(lex, tENDIF)) {
      ends = b.ifDepth == level;
      --b.ifDepth;
    } else if (IsKeyword(lex, tELSE)) {
      if (b.ElseSeen()) a.diag.ReportError(eSyntaxError);
      b.ElseSeen() = 1;
      if (fromElse && b.ifDepth == level) {
        a.diag.ReportError(eSyntaxError);
        ends = true;
      }
    } else if (IsElseIf(lex)) {
      if (b.ElseSeen()) a.diag.ReportError(eSyntaxError);
      if (fromElse && b.ifDepth == level) {
        a.diag.ReportError(eSyntaxError);
        ends = true;
      }
    }
    lex.AcceptItem();
    if (ends) break;
  }
  lex.skipping = false;
  if (a.lines.On()) a.lines.SkippedAfter(opener);
}

// ELSE, ELSEIF or ELIF after a branch that was assembled.
static void AfterTakenBranch(Assembler& a, bool fromElse) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (b.ifDepth == 0) {
    a.diag.ReportError(eMissingIf);
    return;
  }
  if (b.ElseSeen()) a.diag.ReportError(eSyntaxError);
  SkipRestOfIf(a, fromElse);
}

void HandleElse(Assembler& a) { AfterTakenBranch(a, true); }
void HandleElseIf(Assembler& a) { AfterTakenBranch(a, false); }

void HandleEndIf(Assembler& a) {
  RefuseLabel(a);
  Blocks& b = a.stmts.blocks;
  if (b.ifDepth > 0) --b.ifDepth;
  else a.diag.ReportError(eMissingIf);
}

void HandleSwitch(Assembler& a) {
  Blocks& b = a.stmts.blocks;
  Lexer& lex = a.lex;
  ExprValue v;
  a.eval.EvalExpression(v);
  if (b.switchDepth >= Blocks::kMaxSwitch) {
    a.diag.ReportError(eOutOfResources);
    return;
  }
  if (b.switchDepth == 0) b.switchOpener = a.stmts.Here();
  ++b.switchDepth;
  b.switchKinds[b.switchDepth] = v.kind;
  const int32_t opener = lex.position.itemLine;
  int n = 1;
  while (NextSkipped(lex)) {
    if (SkipCommentAt(a)) continue;
    if (lex.Item() != I_Keyword) continue;
    if (IsKeyword(lex, tSWITCH)) {
      ++n;
    } else if (IsKeyword(lex, tENDSWITCH)) {
      if (--n == 0) {
        --b.switchDepth;
        break;
      }
    } else if (IsKeyword(lex, tCASE) && n == 1) {
      // The CASE line is the one its kind errors are reported against.
      a.diag.SetStatement(lex.position.itemLine, lex.position.activeSource);
      if (CaseMatches(a, v)) break;
    } else if (IsKeyword(lex, tDEFAULT) && n == 1) {
      break;
    }
  }
  lex.skipping = false;
  if (a.lines.On()) a.lines.SkippedAfter(opener);
}

void HandleCase(Assembler& a) {
  Blocks& b = a.stmts.blocks;
  if (b.switchDepth == 0) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  // Falling into the next case only checks the kind of its value.
  ExprValue probe;
  probe.kind = b.switchKinds[b.switchDepth];
  CaseMatches(a, probe);
}

void HandleDefault(Assembler& a) {
  if (a.stmts.blocks.switchDepth == 0) a.diag.ReportError(eSyntaxError);
}

void HandleEndCase(Assembler& a) {
  Blocks& b = a.stmts.blocks;
  if (b.switchDepth == 0) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  if (SkipToEndSwitch(a)) --b.switchDepth;
  else a.diag.ReportError(eSyntaxError);
}

void HandleEndSwitch(Assembler& a) {
  Blocks& b = a.stmts.blocks;
  if (b.switchDepth > 0) --b.switchDepth;
  else a.diag.ReportError(eSyntaxError);
}

void HandleBlockComment(Assembler& a) {
  if (a.lex.IsChar("(*")) SkipComment(a, "(*", "*)");
  else SkipComment(a, "/*", "*/");
}

}  // namespace krv
