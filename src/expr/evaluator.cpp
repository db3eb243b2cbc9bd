#include "expr/evaluator.h"
#include "expr/numbers.h"
#include "expr/results.h"

#include <cmath>
#include <string>

#include "codec/mt19937.h"
#include "diag/diagnostics.h"
#include "driver/pass_state.h"
#include "driver/run_ahead.h"
#include "image/image.h"
#include "isa/relaxation.h"
#include "source/lexer.h"
#include "source/sources.h"
#include "symbols/symbols.h"
#include "expr/precedence.h"
#include "keywords/ascii.h"

namespace krv {

namespace {

// Integer arithmetic wraps modulo 2^32; it is done in uint32_t so that no
// operand pair can overflow a signed type.
int32_t Add(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, int32_t b) { return Wrap32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// The one quotient that does not fit, -2^31 / -1, wraps to -2^31 with remainder 0.
int32_t Quot(int32_t a, int32_t b) { return b == -1 ? Sub(0, a) : a / b; }
int32_t Rem(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }

bool IsCharacter(const ExprValue& r) { return r.kind == kStringValue && r.Str.size() == 1; }
int32_t CodeOf(const ExprValue& r) { return static_cast<unsigned char>(r.Str[0]); }


// Compares two strings with the ASCII letters a to z taken as upper case.
int CompareText(const std::string& a, const std::string& b) {
  auto up = [](char c) { return static_cast<unsigned char>(AsciiUpper(c)); };
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int d = up(a[i]) - up(b[i]);
    if (d != 0) return d < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

enum class Rel { Eq, Ne, Gt, Lt, Ge, Le };

template <class T>
bool Relate(Rel op, const T& x, const T& y) {
  switch (op) {
    case Rel::Eq: return x == y;
    case Rel::Ne: return !(x == y);
    case Rel::Gt: return x > y;
    case Rel::Lt: return x < y;
    case Rel::Ge: return x >= y;
    case Rel::Le: return x <= y;
  }
  return false;
}

// The combination functions return 0 or the error the operator meets; on an
// error the left operand keeps its value.

int Compare(ExprValue& a, const ExprValue& b, Rel op) {
  bool result;
  if (a.kind == kIntValue && b.kind == kIntValue) {
    result = Relate(op, a.Int, b.Int);
  } else if (a.kind == kIntValue && b.kind == kFloatValue) {
    int64_t y = 0;
    RoundToInt64(b.Float, y);
    result = Relate(op, static_cast<int64_t>(a.Int), y);
  } else if (a.kind == kFloatValue && b.kind == kIntValue) {
    int64_t x = 0;
    RoundToInt64(a.Float, x);
    result = Relate(op, x, static_cast<int64_t>(b.Int));
  } else if (a.kind == kFloatValue && b.kind == kFloatValue) {
    result = Relate(op, a.Float, b.Float);
  } else if (a.kind == kStringValue && b.kind == kStringValue) {
    result = Relate(op, CompareText(a.Str, b.Str), 0);
  } else {
    return eTypeMismatch;
  }
  SetInt(a, result ? 1 : 0);
  return 0;
}

int AddSub(ExprValue& a, const ExprValue& b, bool plus) {
  auto num = [plus](long double x, long double y) { return plus ? x + y : x - y; };
  auto integer = [plus](int32_t x, int32_t y) { return plus ? Add(x, y) : Sub(x, y); };
  switch (a.kind) {
    case kIntValue:
      if (b.kind == kIntValue) SetInt(a, integer(a.Int, b.Int));
      else if (IsCharacter(b)) SetInt(a, integer(a.Int, CodeOf(b)));
      else if (b.kind == kFloatValue) SetFloat(a, num(a.Int, b.Float));
      else return eTypeMismatch;
      return 0;
    case kStringValue:
      if (b.kind == kStringValue) {
        if (plus) {
          if (a.Str.size() + b.Str.size() > Evaluator::kMaxString) return eOutOfResources;
          a.Str += b.Str;
        } else {
          if (!IsCharacter(a) || !IsCharacter(b)) return eSyntaxError;
          SetInt(a, CodeOf(a) - CodeOf(b));
        }
        return 0;
      }
      if (!IsCharacter(a)) return eTypeMismatch;
      if (b.kind == kIntValue) SetInt(a, integer(CodeOf(a), b.Int));
      else if (b.kind == kFloatValue) SetFloat(a, num(CodeOf(a), b.Float));
      else return eTypeMismatch;
      return 0;
    case kFloatValue:
      if (b.kind == kIntValue) SetFloat(a, num(a.Float, b.Int));
      else if (IsCharacter(b)) SetFloat(a, num(a.Float, CodeOf(b)));
      else if (b.kind == kFloatValue) SetFloat(a, num(a.Float, b.Float));
      else return eTypeMismatch;
      return 0;
    default:
      return eTypeMismatch;
  }
}

enum class TermOp { Mul, Div, Mod };

// Whether the term level takes the operator after a left operand of this kind.
bool TermApplies(const ExprValue& a, TermOp op) {
  switch (a.kind) {
    case kIntValue: return true;
    case kStringValue: return op == TermOp::Mul;
    case kFloatValue: return op != TermOp::Mod;
    default: return false;
  }
}

int MulDiv(ExprValue& a, const ExprValue& b, TermOp op) {
  switch (a.kind) {
    case kIntValue:
      if (b.kind == kIntValue || IsCharacter(b)) {
        const int32_t y = b.kind == kIntValue ? b.Int : CodeOf(b);
        if (op == TermOp::Mul) {
          SetInt(a, Mul(a.Int, y));
        } else {
          if (y == 0) return eDivideByZero;
          SetInt(a, op == TermOp::Div ? Quot(a.Int, y) : Rem(a.Int, y));
        }
      } else if (b.kind == kFloatValue) {
        if (op == TermOp::Mod) return eTypeMismatch;
        if (op == TermOp::Div && b.Float == 0) return eDivideByZero;
        const long double x = a.Int;
        SetFloat(a, op == TermOp::Mul ? x * b.Float : x / b.Float);
      } else {
        return eTypeMismatch;
      }
      return 0;
    case kStringValue:  // only "*" gets here
      if (!IsCharacter(a)) return eTypeMismatch;
      if (b.kind == kIntValue) SetInt(a, Mul(CodeOf(a), b.Int));
      else if (b.kind == kFloatValue) SetFloat(a, CodeOf(a) * b.Float);
      else return eTypeMismatch;
      return 0;
    case kFloatValue: {  // "*" and "/"
      long double y;
      if (b.kind == kIntValue) y = b.Int;
      else if (IsCharacter(b)) y = CodeOf(b);
      else if (b.kind == kFloatValue) y = b.Float;
      else return eTypeMismatch;
      if (op == TermOp::Div && y == 0) return eDivideByZero;
      SetFloat(a, op == TermOp::Mul ? a.Float * y : a.Float / y);
      return 0;
    }
    default:
      return eTypeMismatch;
  }
}

}  // namespace

void Evaluator::Fail(int error) { FailText(error, {}); }

void Evaluator::Exhausted() {
  if (failed_) return;
  erred_ = failed_ = true;
  diag_.ReportFatal(eOutOfResources);
}

bool Evaluator::LengthFits(const ExprValue& r) {
  if (r.kind != kStringValue || r.Str.size() <= kMaxString) return true;
  Exhausted();
  return false;
}

void Evaluator::Materialize(ExprValue& r) {
  if (deferred_ != &r) return;
  std::string text;
  text.reserve(deferredText_->size() + r.Str.size() - 2);
  text = *deferredText_;
  text.append(r.Str, 2);
  r.Str = std::move(text);
  deferred_ = nullptr;
}

void Evaluator::EvalAssigned(const Symbol* target, ExprValue& r, bool& appended) {
  appended = false;
  // Only a string of two characters or more: a shorter one is a character
  // to the operators, which the placeholders are not.
  lex_.PeekItem();
  if (target && target->Mode == T_String && !target->readOnly && target->StrValue().size() >= 2 &&
      lex_.Item() == I_Ident)
    appendTarget_ = target;
  EvalExpression(r);
  appendTarget_ = nullptr;
  if (deferred_ != &r) return;  // the expression does not start with the target
  if (failed_ || r.kind != kStringValue) {
    Materialize(r);
    return;
  }
  deferred_ = nullptr;
  if (deferredText_->size() + r.Str.size() - 2 > kMaxString) return Exhausted();
  r.Str.erase(0, 2);
  appended = true;
}

void Evaluator::FailText(int error, std::string_view text) {
  if (failed_) return;
  erred_ = true;
  failed_ = diag_.ReportErrorText(error, text);
}

bool Evaluator::CharValue(std::string_view text, int32_t& code) {
  if (text.size() != 1) return false;
  code = static_cast<unsigned char>(text[0]);
  return true;
}

// ---- Entry points ----

void Evaluator::EvalExpression(ExprValue& r) {
  // An error anywhere in the outermost expression ends every level of it.
  if (depth_ == 0) failed_ = erred_ = false;
  if (depth_ >= kMaxNesting) {  // the recursion is bounded, not the stack
    Fail(eOutOfResources);
    return;
  }
  ++depth_;
  EvalRelation(r);
  --depth_;
}

[[gnu::noinline]] int32_t Evaluator::NestedInteger() {
  ExprValue r;
  EvalExpression(r);
  return IntegerOf(r);
}

[[gnu::noinline]] int32_t Evaluator::NumberThenTails(int32_t v) {
  ExprValue r;
  r.kind = kIntValue;
  r.Int = v;
  Tails(r);
  depth_ = 0;
  return IntegerOf(r);
}

int32_t Evaluator::EvalIntegerOrZero() {
  const int32_t v = EvalInteger();
  return erred_ ? 0 : v;
}

int32_t Evaluator::OutermostOperand() {
  if (lex_.Item() == I_Ident) return NameOperand();
  ExprValue r;
  depth_ = 1;
  if (OperandThenOperator(r)) Tails(r);
  depth_ = 0;
  return IntegerOf(r);
}

[[gnu::always_inline]] inline Evaluator::NameRead Evaluator::ReadName() {
  Lexer& lex = lex_;
  // Item texts stay valid for the run (views into loaded lines or the text
  // pool), so a plain name needs no copy.
  NameRead n;
  n.name = lex.ItemText();
  n.crc = lex.ItemHash();
  // The scope of the name is the one it was read in: when it is a macro
  // argument, the look-ahead below may end the argument text and bring
  // back the expansion's own prefix.
  n.prefix = lex.scope.labelPrefix;
  lex.AcceptItem();
  lex.PeekItem();
  n.asWritten = n.prefix.empty() && !appendTarget_ && !lex.IsChar(".");
  return n;
}

// EvalPrimary's start, then EvalSymbol and what EvalIndex does after it. A
// name as written with an integer value, the most common operand after a
// number, is taken without a value object.
int32_t Evaluator::NameOperand() {
  const NameRead n = ReadName();
  Symbol* sym = n.asWritten ? symbols_.FindSymbol(n.name, n.crc, true) : nullptr;
  if (!sym || (sym->Mode != T_Addr && sym->Mode != T_Var && sym->Mode != T_Integer))
    return OtherNameOperand(n.name, n.crc, n.prefix, n.asWritten, sym);
  // TakeSymbolValue's steps for an integer.
  symbolSeen = true;
  if (relax_.Recording()) relax_.SymbolRead(*sym);
  const int32_t v = sym->IntValue;
  depth_ = 1;
  if (failed_ || !OperatorNext()) {
    depth_ = 0;
    return v;
  }
  return NumberThenTails(v);
}

[[gnu::noinline]] int32_t Evaluator::OtherNameOperand(std::string_view name, uint32_t crc, std::string_view prefix,
                                                      bool asWritten, Symbol* sym) {
  ExprValue r;
  r.kind = kIntValue;
  if (!asWritten) {
    EvalScopedSymbol(r, name, crc, prefix);
  } else if (sym) {
    TakeSymbolValue(*sym, name, r);
  } else {
    UndefinedName(name, crc);
  }
  if (!failed_ && r.kind == kStringValue) IndexTail(r);
  depth_ = 1;
  if (!failed_ && OperatorNext()) Tails(r);
  depth_ = 0;
  return IntegerOf(r);
}

int32_t Evaluator::IntegerOf(const ExprValue& r) {
  switch (r.kind) {
    case kIntValue:
      return r.Int;
    case kFloatValue:
      return FloatToInt32(r.Float);
    case kStringValue: {
      int32_t code = 0;
      if (CharValue(r.Str, code)) return code;
      Fail(eSyntaxError);
      return 0;
    }
    default:
      Fail(eIntegerExpected);
      return 0;
  }
}

[[gnu::noinline]] int32_t Evaluator::OutOfRange(int32_t v, int32_t lo, int32_t hi) {
  const bool first = !failed_;  // a second error of the expression prints nothing
  Fail(eRangeError);
  if (first && diag_.NoteWanted()) {
    diag_.Note("value " + std::to_string(v) + ", allowed " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return 0;
}

std::string Evaluator::EvalString() {
  ExprValue r;
  EvalExpression(r);
  if (r.kind == kStringValue) return r.Str;
  Fail(eSyntaxError);
  return {};
}

long double Evaluator::EvalFloat() {
  ExprValue r;
  EvalExpression(r);
  if (r.kind == kFloatValue) return r.Float;
  Fail(eSyntaxError);
  return 0;
}

// ---- Precedence levels ----
// Each binary level peeks at the next item and takes it only when it is one of
// its operators that applies to the left operand's kind; anything else is left
// pending for the enclosing level or the caller.

// A binary level is its next tighter level followed by its tail, the loop
// over its operators. EvalTerm, EvalSum and EvalRelation are written out as
// the operand and every tail from EvalBits up: after an operand each of them
// looks at the next item at once (EvalTerm's tail always does), so when that
// item is no binary operator at all none of the tails has anything to do.
void Evaluator::EvalRelation(ExprValue& r) {
  if (!shortcuts) {
    EvalSum(r);
    RelationTail(r);
    return;
  }
  if (OperandThenOperator(r)) Tails(r);
}

void Evaluator::Tails(ExprValue& r) {
  BitsTail(r);
  ShiftTail(r);
  TermTail(r);
  SumTail(r);
  RelationTail(r);
}

void Evaluator::EvalSum(ExprValue& r) {
  if (!shortcuts) {
    EvalTerm(r);
    SumTail(r);
    return;
  }
  if (!OperandThenOperator(r)) return;
  BitsTail(r);
  ShiftTail(r);
  TermTail(r);
  SumTail(r);
}

void Evaluator::EvalTerm(ExprValue& r) {
  if (!shortcuts) {
    EvalShift(r);
    TermTail(r);
    return;
  }
  if (!OperandThenOperator(r)) return;
  BitsTail(r);
  ShiftTail(r);
  TermTail(r);
}

void Evaluator::EvalShift(ExprValue& r) {
  EvalBits(r);
  ShiftTail(r);
}

void Evaluator::EvalBits(ExprValue& r) {
  EvalPrefix(r);
  BitsTail(r);
}

bool Evaluator::OperandThenOperator(ExprValue& r) {
  Lexer& lex = lex_;
  if (depth_ < kMaxNesting) {
    // What EvalPrefix does with an item that is no prefix, without its calls:
    // the item is read at the depth EvalPrefix gives it (a paste evaluates
    // there), a plain number is taken here and any other operand by EvalIndex.
    ++depth_;
    lex.PeekItem();
    if (lex.Item() == I_Integer) {
      r.kind = kIntValue;
      r.Int = lex.ItemNumber();
      r.Float = 0;
      r.Str.clear();
      lex.AcceptItem();
    } else if (lex.Item() != I_Char && lex.Item() != I_Keyword) {
      EvalIndex(r);
    } else {
      --depth_;
      EvalPrefix(r);
      ++depth_;
    }
    --depth_;
  } else {
    EvalPrefix(r);
  }
  if (failed_) return false;
  return OperatorNext();
}

void Evaluator::RelationTail(ExprValue& r) {
  Lexer& lex = lex_;
  while (!failed_) {
    lex.PeekItem();
    if (lex.Item() != I_Char) return;
    const std::string_view t = lex.ItemText();
    Rel op;
    if (t == "=" || t == "==") op = Rel::Eq;
    else if (t == "<>" || t == "!=") op = Rel::Ne;
    else if (t == ">") op = Rel::Gt;
    else if (t == "<") op = Rel::Lt;
    else if (t == ">=") op = Rel::Ge;
    else if (t == "<=") op = Rel::Le;
    else return;
    lex.AcceptItem();
    ExprValue b;
    EvalSum(b);
    if (failed_) return;
    Materialize(r);
    if (int e = Compare(r, b, op)) return Fail(e);
  }
}

void Evaluator::SumTail(ExprValue& r) {
  Lexer& lex = lex_;
  while (!failed_) {
    lex.PeekItem();
    const bool plus = lex.IsChar("+");
    if (!plus && !lex.IsChar("-")) return;
    lex.AcceptItem();
    ExprValue b;
    EvalTerm(b);
    if (failed_) return;
    if (int e = AddSub(r, b, plus)) return e == eOutOfResources ? Exhausted() : Fail(e);
  }
}

void Evaluator::TermTail(ExprValue& r) {
  Lexer& lex = lex_;
  while (!failed_) {
    lex.PeekItem();
    TermOp op;
    if (lex.IsChar("*")) op = TermOp::Mul;
    else if (lex.IsChar("/")) op = TermOp::Div;
    else if (lex.IsChar("%") || lex.IsToken(tMOD)) op = TermOp::Mod;
    else return;
    if (!TermApplies(r, op)) return;
    lex.AcceptItem();
    ExprValue b;
    EvalShift(b);
    if (failed_) return;
    if (int e = MulDiv(r, b, op)) return Fail(e);
  }
}

void Evaluator::ShiftTail(ExprValue& r) {
  Lexer& lex = lex_;
  while (!failed_ && r.kind == kIntValue) {
    lex.PeekItem();
    const bool left = lex.IsChar("<<") || lex.IsToken(tSHL);
    if (!left && !lex.IsChar(">>") && !lex.IsToken(tSHR)) return;
    if (diag_.PrintCondition()) CheckShiftPrecedence(lex_, diag_, keywords_);
    lex.AcceptItem();
    ExprValue b;
    EvalBits(b);
    if (failed_) return;
    int32_t count;
    if (b.kind == kIntValue) count = b.Int;
    else if (IsCharacter(b)) count = CodeOf(b);
    else if (b.kind == kFloatValue) count = FloatToInt32(b.Float);
    else return Fail(eTypeMismatch);
    const unsigned n = static_cast<unsigned>(count) & 31u;
    const uint32_t v = static_cast<uint32_t>(r.Int);
    SetInt(r, Wrap32(left ? v << n : v >> n));
  }
}

void Evaluator::BitsTail(ExprValue& r) {
  Lexer& lex = lex_;
  while (!failed_ && (r.kind == kIntValue || IsCharacter(r))) {
    lex.PeekItem();
    char op;
    if (lex.IsChar("&") || lex.IsToken(tAND)) op = '&';
    else if (lex.IsChar("|") || lex.IsToken(tOR)) op = '|';
    else if (lex.IsChar("^") || lex.IsToken(tXOR)) op = '^';
    else return;
    lex.AcceptItem();
    if (r.kind != kIntValue) SetInt(r, CodeOf(r));
    ExprValue b;
    EvalPrefix(b);
    if (failed_) return;
    int32_t y;
    if (b.kind == kIntValue) y = b.Int;
    else if (IsCharacter(b)) y = CodeOf(b);
    else return Fail(eTypeMismatch);
    SetInt(r, op == '&' ? (r.Int & y) : op == '|' ? (r.Int | y) : (r.Int ^ y));
  }
}

void Evaluator::EvalPrefix(ExprValue& r) {
  Lexer& lex = lex_;
  // A chain of prefixes recurses too; it counts against the same bound.
  struct Nest {
    int32_t& d;
    explicit Nest(int32_t& depth) : d(++depth) {}
    ~Nest() { --d; }
  } nest(depth_);
  if (depth_ > kMaxNesting) {
    Fail(eOutOfResources);
    return;
  }
  lex.PeekItem();
  // Only punctuation and keywords can be prefixes.
  if (lex.Item() != I_Char && lex.Item() != I_Keyword) return EvalIndex(r);
  if (lex.IsChar("-")) {
    lex.AcceptItem();
    EvalPrefix(r);
    if (failed_) return;
    if (r.kind == kIntValue) SetInt(r, Sub(0, r.Int));
    else if (r.kind == kFloatValue) r.Float = -r.Float;
    else if (IsCharacter(r)) SetInt(r, -CodeOf(r));
    else Fail(eTypeMismatch);
  } else if (lex.IsChar("+")) {
    lex.AcceptItem();
    EvalPrefix(r);
    if (failed_) return;
    if (IsCharacter(r)) SetInt(r, CodeOf(r));
    else if (r.kind != kIntValue && r.kind != kFloatValue) Fail(eTypeMismatch);
  } else if (lex.IsToken(tINV)) {
    lex.AcceptItem();
    EvalPrefix(r);
    if (failed_) return;
    if (r.kind == kIntValue) SetInt(r, ~r.Int);
    else Fail(eTypeMismatch);
  } else if (lex.IsChar("!") || lex.IsToken(tNOT)) {
    lex.AcceptItem();
    EvalPrefix(r);
    if (failed_) return;
    if (r.kind == kIntValue) SetInt(r, r.Int == 0 ? 1 : 0);
    else if (r.kind == kFloatValue) SetInt(r, r.Float == 0 ? 1 : 0);
    else Fail(eTypeMismatch);
  } else {
    EvalIndex(r);
  }
}

void Evaluator::EvalIndex(ExprValue& r) {
  EvalPrimary(r);
  if (failed_ || r.kind != kStringValue) return;
  IndexTail(r);
}

void Evaluator::IndexTail(ExprValue& r) {
  Lexer& lex = lex_;
  lex.PeekItem();
  if (!lex.IsChar("[")) return;
  lex.AcceptItem();
  Materialize(r);
  const int32_t first = EvalInteger();
  if (failed_) return;
  int32_t last = first;
  lex.PeekItem();
  if (lex.IsChar("..")) {
    lex.AcceptItem();
    last = EvalInteger();
    if (failed_) return;
    lex.PeekItem();
  }
  if (!lex.IsChar("]")) return Fail(eSyntaxError);
  lex.AcceptItem();
  // Positions count from 1; a start below 1 keeps the length, the end is cut
  // at the end of the string.
  const int64_t length = static_cast<int64_t>(last) - first + 1;
  const int64_t start = first < 1 ? 1 : first;
  const int64_t size = static_cast<int64_t>(r.Str.size());
  if (start > size || length <= 0) {
    r.Str.clear();
    return;
  }
  const int64_t count = length < size - start + 1 ? length : size - start + 1;
  r.Str = r.Str.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

// ---- Operands ----

void Evaluator::EvalPrimary(ExprValue& r) {
  Lexer& lex = lex_;
  r.kind = kIntValue;
  r.Int = 0;
  r.Float = 0;
  r.Str.clear();
  lex.PeekItem();
  switch (lex.Item()) {
    case I_Integer:
      r.Int = lex.ItemNumber();
      lex.AcceptItem();
      return;
    case I_Float:
      lex.AcceptItem();
      r.kind = kFloatValue;
      r.Float = lex.FloatValue;
      return;
    case I_String:
      r.kind = kStringValue;
      r.Str = std::string(lex.ItemText());
      lex.AcceptItem();
      LengthFits(r);
      return;
    case I_Ident:
      EvalSymbol(r);
      return;
    case I_Keyword:
      if (IsFunctionKeyword(lex.ItemToken())) {
        EvalFunction(r);
      } else if (sources_.macroDepth > 0) {
        // Inside a macro expansion a keyword is text, so that arguments can
        // carry register names and mnemonics.
        r.kind = kStringValue;
        r.Str = std::string(lex.ItemText());
        lex.AcceptItem();
      } else {
        Fail(eSyntaxError);
      }
      return;
    case I_Char:
      break;
    default:
      return Fail(eSyntaxError);
  }
  const TSegment& seg = segment_();
  if (lex.IsChar("(")) {
    // Only a parenthesised expression may continue over line ends.
    ++lex.parenDepth;
    lex.AcceptItem();
    EvalExpression(r);
    --lex.parenDepth;
    if (failed_) return;
    lex.PeekItem();
    if (!lex.IsChar(")")) return Fail(eSyntaxError);
    lex.AcceptItem();
  } else if (lex.IsChar("$")) {
    lex.AcceptItem();
    r.Int = seg.StatementPC;
    if (relax_.Recording()) relax_.PcRead();
  } else if (lex.IsChar(".") || lex.IsChar("*")) {
    lex.AcceptItem();
    r.Int = seg.ElementPC;
    if (relax_.Recording()) relax_.PcRead();
  } else if (lex.IsChar("::")) {
    lex.AcceptItem();
    EvalGlobal(r);
  } else {
    Fail(eSyntaxError);
  }
}

void Evaluator::EvalGlobal(ExprValue& r) {
  Lexer& lex = lex_;
  lex.PeekItem();
  if (lex.Item() != I_Ident) return Fail(eSyntaxError);
  const std::string name(lex.ItemText());
  lex.AcceptItem();
  // As written only; an unknown name is not entered.
  const Symbol* sym = symbols_.FindSymbol(name, true);
  if (!sym) return Undefined(name);
  TakeSymbolValue(*sym, name, r);
}

void Evaluator::EvalSymbol(ExprValue& r) {
  const NameRead n = ReadName();
  // A name as written, the most common operand, needs none of the rest.
  if (!n.asWritten) return EvalScopedSymbol(r, n.name, n.crc, n.prefix);
  if (Symbol* sym = symbols_.FindSymbol(n.name, n.crc, true)) return TakeSymbolValue(*sym, n.name, r);
  UndefinedName(n.name, n.crc);
}

// EvalSymbol for a name with a dot after it, read under a procedure
// prefix, or the first name of an assignment's expression; the name is
// accepted and the item after it pending.
[[gnu::noinline]] void Evaluator::EvalScopedSymbol(ExprValue& r, std::string_view name, uint32_t crc,
                                                   std::string_view prefix) {
  Lexer& lex = lex_;
  bool dotted = false;
  std::string dottedName;
  if (lex.IsChar(".")) {
    lex.AcceptItem();
    lex.PeekItem();
    if (lex.Item() != I_Ident) return Fail(eSyntaxError);
    dottedName = name;
    dottedName += '.';
    dottedName += lex.ItemText();
    name = dottedName;
    lex.AcceptItem();
    dotted = true;
  }
  // Local names first: a dotted name as written, then under the procedure
  // prefix, then as written.
  SymbolTable& table = symbols_;
  Symbol* sym = dotted ? table.FindSymbol(name, true) : nullptr;
  if (!sym && !prefix.empty()) {
    std::string local(prefix);
    local += name;
    sym = table.FindSymbol(local, true);
  }
  if (!sym && !dotted) sym = table.FindSymbol(name, crc, true);
  if (appendTarget_) [[unlikely]] {
    // The first name of an assignment's expression: the target's string is
    // not copied, only what is appended to it is gathered.
    const Symbol* target = appendTarget_;
    appendTarget_ = nullptr;
    if (sym == target && sym->Mode == T_String && sym->StrValue().size() >= 2) {
      symbolSeen = true;
      r.kind = kStringValue;
      r.Str.assign(2, '\0');
      deferred_ = &r;
      deferredText_ = &sym->StrValue();
      return;
    }
  }
  if (sym) return TakeSymbolValue(*sym, name, r);
  if (!dotted) return UndefinedName(name, crc);
  // Entered so that the undefined-label report can list it.
  const Symbol* entered = table.EnterSymbol(name);
  if (relax_.Recording() && entered) relax_.SymbolRead(*entered);
  Undefined(name);
}

// A name as written that is not in the table: entered so that the
// undefined-label report can list it.
[[gnu::noinline]] void Evaluator::UndefinedName(std::string_view name, uint32_t crc) {
  const Symbol* entered = symbols_.EnterSymbol(name, crc);
  if (relax_.Recording() && entered) relax_.SymbolRead(*entered);
  Undefined(name);
}

void Evaluator::TakeSymbolValue(const Symbol& sym, std::string_view name, ExprValue& r) {
  symbolSeen = true;
  if (relax_.Recording()) relax_.SymbolRead(sym);
  switch (sym.Mode) {
    case T_Addr:
    case T_Var:
    case T_Integer:
      r.Int = sym.IntValue;
      return;
    case T_String:
      r.kind = kStringValue;
      r.Str = sym.StrValue();
      return;
    case T_Float:
      r.kind = kFloatValue;
      r.Float = sym.FloatValue();
      return;
    case T_Undef:
      return Undefined(name);
    default:  // macros, segments and registers have no value
      return Fail(eSyntaxError);
  }
}

// A name without a value is the integer 0. Forward references are normal in
// the first two passes; from the third on the name is an error.
void Evaluator::Undefined(std::string_view name) {
  runAhead_.Leave();
  undefinedSeen = true;
  if (relax_.Recording()) relax_.UndefinedRead();
  if (pass_.number > 2) {
    std::string text = " : \"";
    text += name;
    text += '"';
    FailText(eLabelNotFound, text);
  }
  ++pass_.undefinedLabels;
}

}  // namespace krv
