// Statements that give a name a value other than an address (EQU, "=" and
// ":=", REG, the option declarations) and the small statements that only
// evaluate their operands (the seed statement, VARIABLE_DEF, HIGHLIGHT,
// OPTIONSIZE). The naming statements take the pending label over and clear it,
// whatever happens; an error leaves the name as it was.
#include "driver/assembler.h"
#include "isa/operands.h"
#include "statements/handlers.h"

namespace krv {

namespace {

// Takes the pending label for a naming statement; without one the statement
// is a syntax error.
Symbol* TakePendingLabel(Assembler& a) {
  Symbol* sym = a.stmts.pendingLabel;
  a.stmts.pendingLabel = nullptr;
  if (!sym) a.diag.ReportError(eSyntaxError);
  return sym;
}

// An integer constant takes the label rules, and is marked as a value rather
// than a place.
void DefineConstant(Assembler& a, Symbol* sym, int32_t value) {
  a.symbols.DefineLabel(sym, value);
  if (sym->Mode == T_Addr) sym->constant = true;
}

// The register a REG names: a register keyword R0 to R31 or an existing alias,
// whose value is taken as it is (an alias may hold any number). Anything else
// stays pending.
bool ReadAliasTarget(Assembler& a, int32_t& reg) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.Item() == I_Keyword && lex.ItemToken() >= tR0 && lex.ItemToken() <= tR31) {
    reg = static_cast<int32_t>(lex.ItemToken()) - static_cast<int32_t>(tR0);
  } else if (lex.Item() == I_Ident) {
    const Symbol* alias = a.symbols.FindSymbol(lex.ItemText(), true);
    if (!alias || alias->Mode != T_Register) return false;
    if (a.relax.Recording()) a.relax.SymbolRead(*alias);
    reg = alias->IntValue;
  } else {
    return false;
  }
  lex.AcceptItem();
  return true;
}

enum class OptionKind { Bool, Int, Float, List };

// name OPTIONxxx i, i, caption, value: the two integers and the caption only
// describe the option for a front end; they are evaluated for their errors.
void DeclareOption(Assembler& a, OptionKind kind) {
  Symbol* sym = TakePendingLabel(a);
  if (!sym) return;
  Evaluator& eval = a.eval;
  bool complete = false;
  int32_t intValue = 0;
  long double floatValue = 0;
  eval.EvalInteger();
  if (AcceptComma(a.isa)) {
    eval.EvalInteger();
    if (AcceptComma(a.isa)) {
      eval.EvalString();
      if (kind == OptionKind::List) {
        // One entry at least; the name gets the index of the first one.
        while (AcceptComma(a.isa)) {
          eval.EvalString();
          complete = true;
        }
      } else if (AcceptComma(a.isa)) {
        complete = true;
        if (kind == OptionKind::Float) floatValue = eval.EvalFloat();
        else intValue = eval.EvalInteger();
      }
    }
  }
  if (!complete) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  if (kind == OptionKind::Float) a.symbols.SetFloatSymbol(sym, static_cast<double>(floatValue));
  else DefineConstant(a, sym, intValue);
}

}  // namespace

// name EQU expr: an integer is a constant with the label rules (it may move
// between passes); a string or float is a read-only constant. A value that
// uses an undefined name defines nothing, so the next pass tries again.
void HandleEqu(Assembler& a) {
  Symbol* sym = TakePendingLabel(a);
  if (!sym) return;
  a.eval.undefinedSeen = false;
  ExprValue r;
  a.eval.EvalExpression(r);
  if (a.eval.undefinedSeen) return;
  if (r.kind == kIntValue) DefineConstant(a, sym, r.Int);
  else a.symbols.AssignResult(sym, r, true);
}

// name = expr and name := expr: a variable of the result's kind. A value that
// uses an undefined name makes the name undefined, so that an unfinished value
// does not survive as one.
void HandleAssignment(Assembler& a) {
  Symbol* sym = TakePendingLabel(a);
  if (!sym) return;
  a.eval.undefinedSeen = false;
  ExprValue r;
  bool appended = false;
  a.eval.EvalAssigned(sym, r, appended);
  if (a.eval.undefinedSeen) {
    sym->Mode = T_Undef;
    return;
  }
  if (appended) a.symbols.AppendString(sym, r.Str);
  else a.symbols.AssignResult(sym, r, false);
}

// name REG register-or-expr: a register alias. An integer expression is taken
// as it is, without a range check; redefinition is free.
void HandleReg(Assembler& a) {
  Symbol* sym = TakePendingLabel(a);
  if (!sym) return;
  int32_t reg = 0;
  if (!ReadAliasTarget(a, reg)) {
    a.eval.undefinedSeen = false;
    ExprValue r;
    a.eval.EvalExpression(r);
    if (a.eval.undefinedSeen || r.kind != kIntValue) {
      a.diag.ReportError(eSyntaxError);
      return;
    }
    reg = r.Int;
  }
  a.symbols.SetRegisterSymbol(sym, reg);
}

void HandleOptionBool(Assembler& a) { DeclareOption(a, OptionKind::Bool); }
void HandleOptionInt(Assembler& a) { DeclareOption(a, OptionKind::Int); }
void HandleOptionFloat(Assembler& a) { DeclareOption(a, OptionKind::Float); }
void HandleOptionList(Assembler& a) { DeclareOption(a, OptionKind::List); }

void HandleOptionSize(Assembler& a) { a.eval.EvalInteger(); }

// RAND at the start of a statement reseeds the generator from here on; every
// pass starts from the run seed, so each pass draws the same numbers.
void HandleSeed(Assembler& a) { a.random.Seed(static_cast<uint32_t>(a.eval.EvalInteger())); }

void HandleVariableDef(Assembler& a) { a.eval.EvalString(); }

// HIGHLIGHT = expr, or HIGHLIGHT text {, text}: read and discarded.
void HandleHighlight(Assembler& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.IsChar("=")) {
    lex.AcceptItem();
    a.eval.EvalInteger();
    return;
  }
  a.eval.EvalString();
  while (AcceptComma(a.isa)) a.eval.EvalString();
}

}  // namespace krv
