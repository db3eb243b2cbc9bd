#include "isa/operands.h"

#include <cstdio>
#include <string>

#include "cpu/cpu.h"
#include "diag/diagnostics.h"
#include "driver/pass_state.h"
#include "expr/evaluator.h"
#include "image/image.h"
#include "isa/relaxation.h"
#include "source/lexer.h"
#include "statements/data.h"
#include "symbols/symbols.h"

namespace krv {

namespace {

bool PeekChar(Isa& a, std::string_view sign) {
  a.lex.PeekItem();
  return a.lex.IsChar(sign);
}

bool PeekToken(Isa& a, TToken t) {
  a.lex.PeekItem();
  return a.lex.IsToken(t);
}

// Accepts the next item, which must be `sign`, else 201. An end of line stays
// pending so that no later reader of the statement runs into the next line.
bool ExpectChar(Isa& a, std::string_view sign) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.IsChar(sign)) {
    lex.AcceptItem();
    return true;
  }
  if (lex.Item() != I_EOL && lex.Item() != I_Null) lex.AcceptItem();
  a.diag.ReportError(eSyntaxError);
  return false;
}

// What the next item says about registers.
enum class RegKind { None, Keyword, Pointer, Alias };

struct RegItem {
  RegKind kind = RegKind::None;
  int32_t value = 0;  // register number, pointer number (X=1) or alias value
};

RegItem LookAtRegister(Isa& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  RegItem r;
  if (lex.Item() == I_Keyword) {
    const TToken t = lex.ItemToken();
    if (t >= tR0 && t <= tR31) {
      r.kind = RegKind::Keyword;
      r.value = static_cast<int32_t>(t) - static_cast<int32_t>(tR0);
    } else if (t == tX || t == tY || t == tZ) {
      r.kind = RegKind::Pointer;
      r.value = static_cast<int32_t>(t) - static_cast<int32_t>(tX) + 1;
    }
  } else if (lex.Item() == I_Ident) {
    const Symbol* alias = a.symbols.FindSymbol(lex.ItemText(), lex.ItemHash(), true);
    if (alias && alias->Mode == T_Register) {
      if (a.relax.Recording()) a.relax.SymbolRead(*alias);
      r.kind = RegKind::Alias;
      r.value = alias->IntValue;
    }
  }
  return r;
}

// An alias whose value is no register number is never read as a register.
bool AliasOutOfRange(const RegItem& r) { return r.kind == RegKind::Alias && (r.value < 0 || r.value > 31); }

// Register readers limited to lo..hi: accepted with the number, or 233 with
// the item left pending, or false silently for anything that is no register.
bool ReadRegisterIn(Isa& a, int32_t& reg, int32_t lo, int32_t hi) {
  // A register keyword in range is taken at once, as ReadRegister takes it.
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.Item() == I_Keyword) {
    const int32_t t = static_cast<int32_t>(lex.ItemToken());
    if (t >= tR0 + lo && t <= tR0 + hi) {
      reg = t - tR0;
      lex.AcceptItem();
      return true;
    }
  }
  const RegItem r = LookAtRegister(a);
  if (r.kind == RegKind::None) return false;
  if (r.kind == RegKind::Pointer || r.value < lo || r.value > hi) {
    ReportInvalidRegister(a, r.value, "r" + std::to_string(lo) + " to r" + std::to_string(hi),
                          r.kind == RegKind::Pointer);
    return false;
  }
  reg = r.value;
  a.lex.AcceptItem();
  return true;
}

// "#" expression, read as a signed byte and taken as unsigned below `bound`.
int32_t ReadSmallImmediate(Isa& a, int32_t bound) {
  if (!PeekHash(a)) {
    ReportMissingHash(a);
    return 0;
  }
  a.lex.AcceptItem();
  const int32_t given = a.eval.EvalSignedByte();
  const int32_t v = given & 0xFF;
  if (v >= bound) {
    a.diag.ReportError(eRangeError);
    a.diag.Note("value " + std::to_string(given) + ", allowed 0.." + std::to_string(bound - 1));
    return 0;
  }
  return v;
}

}  // namespace

bool NoComma(Isa& a) { return ExpectChar(a, ","); }

bool PeekColon(Isa& a) { return PeekChar(a, ":"); }
bool PeekHash(Isa& a) { return PeekChar(a, "#"); }
bool PeekPlus(Isa& a) { return PeekChar(a, "+"); }
bool PeekMinus(Isa& a) { return PeekChar(a, "-"); }
bool PeekZ(Isa& a) { return PeekToken(a, tZ); }

bool AtStatementEnd(Isa& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  return lex.Item() == I_EOL || lex.Item() == I_Null || lex.IsChar(":");
}

namespace {

// ReadRegister for a name, which may be a REG alias.
[[gnu::noinline]] bool ReadAliasRegister(Isa& a, int32_t& reg) {
  const RegItem r = LookAtRegister(a);
  if (r.kind != RegKind::Alias) return false;
  if (AliasOutOfRange(r)) {
    const std::string alias(a.lex.ItemText());
    a.diag.ReportError(eInvalidRegister);
    a.diag.Note("the REG alias '" + alias + "' stands for " + std::to_string(r.value) +
                ", which is no register: REG names r0 to r31");
    return false;
  }
  reg = r.value;
  a.lex.AcceptItem();
  return true;
}

}  // namespace

// A register keyword is taken here and a name handed on: most register
// operands are keywords, and the alias path's look-up and reports would make
// every call save and restore registers.
bool ReadRegister(Isa& a, int32_t& reg) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.Item() == I_Keyword) {
    const TToken t = lex.ItemToken();
    if (t < tR0 || t > tR31) return false;
    reg = static_cast<int32_t>(t) - static_cast<int32_t>(tR0);
    lex.AcceptItem();
    return true;
  }
  return lex.Item() == I_Ident && ReadAliasRegister(a, reg);
}

bool ReadUpperRegister(Isa& a, int32_t& reg) { return ReadRegisterIn(a, reg, 16, 31); }
bool ReadMiddleRegister(Isa& a, int32_t& reg) { return ReadRegisterIn(a, reg, 16, 23); }

bool ReadPointer(Isa& a, int32_t& ptr) {
  // Only the keywords X, Y and Z are pointers; a name is still looked up,
  // which counts a reference to it and tells the relaxation of an alias.
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.Item() != I_Keyword) {
    if (lex.Item() == I_Ident) LookAtRegister(a);
    return false;
  }
  const TToken t = lex.ItemToken();
  if (t != tX && t != tY && t != tZ) return false;
  ptr = static_cast<int32_t>(t) - static_cast<int32_t>(tX) + 1;
  lex.AcceptItem();
  return true;
}

bool ReadWordPair(Isa& a, int32_t& pair) {
  const RegItem r = LookAtRegister(a);
  switch (r.kind) {
    case RegKind::None:
      return false;
    case RegKind::Pointer:
      pair = r.value;
      break;
    case RegKind::Keyword:
    case RegKind::Alias: {
      const bool isPair = r.value >= 24 && r.value <= 30 && (r.value & 1) == 0;
      if (!isPair) {
        // A register keyword or a non-register alias value is an error; an
        // alias of an ordinary register is just not a pair.
        if (r.kind == RegKind::Keyword || AliasOutOfRange(r)) {
          ReportInvalidRegister(a, r.value, "the pairs r24, r26 (X), r28 (Y) and r30 (Z)");
        }
        return false;
      }
      pair = (r.value - 24) / 2;
      break;
    }
  }
  a.lex.AcceptItem();
  return true;
}

bool ReadRegisterPair(Isa& a, int32_t& high, int32_t& low) {
  if (ReadRegister(a, high)) {
    if (!PeekColon(a)) return false;
    a.lex.AcceptItem();
    return ReadRegister(a, low);
  }
  int32_t p = 0;
  if (!ReadWordPair(a, p)) return false;
  low = 24 + 2 * p;
  high = 25 + 2 * p;
  return true;
}

bool ReadMovwOperand(Isa& a, int32_t& reg) {
  int32_t r = 0;
  if (ReadRegister(a, r)) {
    if (PeekColon(a)) {
      a.lex.AcceptItem();
      int32_t l = 0;
      if (!ReadRegister(a, l)) {
        a.diag.ReportError(eSyntaxError);
        return false;
      }
      if ((l & 1) != 0 || r != l + 1) return false;
      reg = l;
      return true;
    }
    if ((r & 1) != 0) return false;
    reg = r;
    return true;
  }
  int32_t p = 0;
  if (!ReadPointer(a, p)) return false;
  reg = 24 + 2 * p;
  return true;
}

std::string StatementWithHash(Isa& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  if (lex.scope.argumentDepth > 0 || lex.Item() == I_EOL || lex.Item() == I_Null) return {};
  const std::string_view line = lex.position.lineText;
  const size_t at = static_cast<size_t>(lex.position.itemColumn - 1);
  if (at > line.size()) return {};
  size_t from = 0;
  while (from < at && (line[from] == ' ' || line[from] == '\t')) ++from;
  // The statement ends at a comment or at a ":" that separates statements.
  size_t end = at;
  char quote = 0;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    const char next = end + 1 < line.size() ? line[end + 1] : '\0';
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';' || (c == '/' && (next == '/' || next == '*')) || (c == '(' && next == '*') ||
               (c == ':' && next != '=' && next != ':')) {
      break;
    }
  }
  while (end > at && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  std::string text(line.substr(from, at - from));
  text += '#';
  text += line.substr(at, end - at);
  return text;
}

void ReportInvalidRegister(Isa& a, int32_t r, std::string_view takes, bool pointer) {
  a.diag.ReportError(eInvalidRegister);
  if (!a.diag.NoteWanted()) return;
  static constexpr const char* kPointers[] = {"", "X", "Y", "Z"};
  const std::string given = pointer && r >= 1 && r <= 3 ? kPointers[r] : "r" + std::to_string(r);
  a.diag.Note("this operand takes " + std::string(takes) + ", not " + given);
}

void ReportMissingHash(Isa& a) {
  // Composed before the error, which skips the rest of the line.
  const std::string fixed = a.diag.PrintCondition() ? StatementWithHash(a) : std::string();
  a.diag.ReportError(eImmediateExpected);
  a.diag.Note(fixed.empty() ? "an immediate value is written with \"#\" before it"
                            : "an immediate value is written with \"#\" before it: " + fixed);
}

int32_t ReadBitNumber(Isa& a) { return ReadSmallImmediate(a, 8); }
int32_t ReadImmediate6(Isa& a) { return ReadSmallImmediate(a, 64); }

int32_t ReadImmediate16(Isa& a) {
  if (!PeekHash(a)) {
    ReportMissingHash(a);
    return 0;
  }
  a.lex.AcceptItem();
  return a.eval.EvalWord();
}

namespace {
std::string Hex(int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, v < 0 ? "-0x%02llX" : "0x%02llX", static_cast<unsigned long long>(v < 0 ? -v : v));
  return text;
}
}  // namespace

std::string PortRangeText(Isa& a, int32_t ports) {
  const int32_t base = a.cpu.state.IoBase;
  return "ports are written by " + std::string(base != 0 ? "data-space address, " : "I/O address, ") + Hex(base) +
         " to " + Hex(base + ports - 1);
}

bool ReadPortAddress(Isa& a, int32_t& port) {
  const int32_t given = a.eval.EvalInteger();
  const int64_t diff = static_cast<int64_t>(given) - a.cpu.state.IoBase;
  port = static_cast<int32_t>(diff);
  if (diff >= 0 && diff <= 63) return true;
  a.diag.ReportError(eAddressError);
  if (!a.diag.NoteWanted()) return false;
  std::string text = Hex(given) + " is no port on this device: " + PortRangeText(a, 64);
  // An I/O address written where the data-space address belongs.
  const int32_t base = a.cpu.state.IoBase;
  if (base != 0 && given >= 0 && given < 64) text += "; did you mean " + Hex(given + base) + "?";
  a.diag.Note(text);
  return false;
}

void CheckSkipAfterSkip(Isa& a) {
  if (a.segment().afterSkip) {
    a.diag.ReportWarning(a.diag.statementLine, "AVR may not be able to skip this correctly");
  }
}

}  // namespace krv
