// The built-in functions of the expression language, called by the operand
// level when it meets a function keyword. A function that fails leaves the
// operand as the integer 0 that the operand level started it with.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "codec/morse.h"
#include "codec/pmid.h"
#include "codec/roman.h"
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
#include "expr/numbers.h"
#include "expr/evaluator.h"
#include "expr/results.h"

namespace krv {

namespace {

// Every keyword that names a built-in function.
constexpr std::array kFunctionKeywords = {
    // mathematics and conversions
    tSIN, tCOS, tTAN, tASIN, tACOS, tATAN, tLOG, tLN, tEXP, tSQRT,
    tINT, tFRAC, tFLT, tROUND, tABS, tLENGTH,
    // prefix functions without parentheses
    tLOW, tHIGH, tWORD,
    // symbol queries
    tDEF, tENABLED, tREFERENCED,
    // random numbers, flash checksums, bitmaps, text encoders
    tRAND, tSUM_FLASH, tXOR_FLASH, tBITMAP, tINVBITMAP,
    tMORSE, tROMAN, tINTTOPMID, tPMIDTOINT,
};


void SetString(ExprValue& r, std::string v) {
  r.kind = kStringValue;
  r.Str = std::move(v);
}

// The one-argument mathematical functions and the float conversions. A result
// that is not a finite number is a floating-point fault.
long double Compute(TToken t, long double x) {
  switch (t) {
    case tSIN: return std::sin(x);
    case tCOS: return std::cos(x);
    case tTAN: return std::tan(x);
    case tASIN: return std::asin(x);
    case tACOS: return std::acos(x);
    case tATAN: return std::atan(x);
    case tLOG: return std::log10(x);
    case tLN: return std::log(x);
    case tEXP: return std::exp(x);
    case tSQRT: return std::sqrt(x);
    case tINT: return std::trunc(x);
    case tFRAC: return x - std::trunc(x);
    default: return x;  // FLT
  }
}

// Turns a row of pixel characters into bits, the first character the most
// significant; false for a length that is not a whole number of bytes up to 8,
// or for a character that is not a pixel.
bool MapBits(std::string_view pattern, int32_t colour, bool inverse, int32_t& out) {
  const size_t length = pattern.size();
  const bool lengthOk = length >= 8 && length <= 64 && length % 8 == 0;
  uint64_t bits = inverse ? ~uint64_t{0} : 0;
  bool valid = true;
  for (size_t i = 0; i < length; ++i) {
    const uint64_t bit = lengthOk ? uint64_t{1} << (length - 1 - i) : 0;
    const char c = AsciiUpper(pattern[i]);
    if (c == '.' || c == ' ') continue;
    if (c == 'L' || c == 'Z') {
      bits &= ~bit;
      continue;
    }
    if (c == 'H') {
      bits |= bit;
      continue;
    }
    int32_t value;
    if (c >= '0' && c <= '9') {
      value = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      value = c - 'A' + 10;
    } else {
      valid = false;
      continue;
    }
    if (value == colour) bits = inverse ? (bits & ~bit) : (bits | bit);
  }
  if (!lengthOk || !valid) return false;
  out = static_cast<int32_t>(static_cast<uint32_t>(bits));
  return true;
}

}  // namespace

bool Evaluator::IsFunctionKeyword(TToken t) {
  return std::find(kFunctionKeywords.begin(), kFunctionKeywords.end(), t) != kFunctionKeywords.end();
}

// ---- Argument lists ----
// The parentheses of a function call do not raise parenDepth: unlike a
// parenthesised expression, an argument list ends at the end of the line.

bool Evaluator::ExpectArgumentChar(std::string_view c) {
  Lexer& lex = lex_;
  lex.PeekItem();
  if (!lex.IsChar(c)) {
    Fail(eSyntaxError);
    return false;
  }
  lex.AcceptItem();
  return true;
}

bool Evaluator::EvalParenArgument(ExprValue& v) {
  if (!ExpectArgumentChar("(")) return false;
  EvalExpression(v);
  return !failed_ && ExpectArgumentChar(")");
}

bool Evaluator::EvalFloatArgument(ExprValue& v) {
  if (!EvalParenArgument(v)) return false;
  if (v.kind == kIntValue) SetFloat(v, v.Int);
  if (v.kind == kFloatValue) return true;
  Fail(eSyntaxError);
  return false;
}

// ---- The functions ----

void Evaluator::EvalFunction(ExprValue& r) {
  Lexer& lex = lex_;
  const TToken t = lex.ItemToken();
  if ((t == tLOW || t == tHIGH || t == tWORD) && diag_.PrintCondition())
    CheckPrefixFunction(lex_, diag_, keywords_);
  lex.AcceptItem();
  ExprValue v;
  switch (t) {
    case tSIN: case tCOS: case tTAN: case tASIN: case tACOS: case tATAN:
    case tLOG: case tLN: case tEXP: case tSQRT: case tINT: case tFRAC: case tFLT: {
      if (!EvalFloatArgument(v)) return;
      const long double y = Compute(t, v.Float);
      if (std::isfinite(y)) SetFloat(r, y);  // a fault leaves the integer 0, silently
      return;
    }
    case tROUND: {
      if (!EvalFloatArgument(v)) return;
      // A value outside the 64-bit range is a fault, inside it the low 32
      // bits are kept.
      int64_t rounded = 0;
      if (!RoundToInt64(v.Float, rounded)) return;
      SetInt(r, Wrap32(rounded));
      r.Float = r.Int;
      return;
    }
    case tABS:
      if (!EvalParenArgument(v)) return;
      if (v.kind == kIntValue) {
        // -2^31 has no positive counterpart and stays as it is.
        SetInt(r, v.Int < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v.Int)) : v.Int);
      } else if (v.kind == kFloatValue) {
        SetFloat(r, std::fabs(v.Float));
      } else {
        Fail(eSyntaxError);
      }
      return;
    case tLENGTH:
      if (!EvalParenArgument(v)) return;
      if (v.kind != kStringValue) return Fail(eSyntaxError);
      SetInt(r, static_cast<int32_t>(v.Str.size()));
      return;
    case tLOW: case tHIGH: case tWORD: {
      // Prefix functions: the whole rest of the expression is the argument.
      EvalExpression(v);
      if (failed_) return;
      if (v.kind != kIntValue) return Fail(eSyntaxError);
      const uint32_t x = static_cast<uint32_t>(v.Int);
      SetInt(r, static_cast<int32_t>(t == tLOW ? x & 0xFF : t == tHIGH ? (x >> 8) & 0xFF : x & 0xFFFF));
      return;
    }
    case tDEF: case tENABLED: case tREFERENCED:
      return EvalSymbolQuery(t, r);
    case tRAND: SetInt(r, static_cast<int32_t>(random_.Next())); return;
    case tSUM_FLASH: case tXOR_FLASH:
      return EvalFlashChecksum(t, r);
    case tBITMAP: case tINVBITMAP:
      return EvalBitmap(t, r);
    case tMORSE:
      if (!EvalParenArgument(v)) return;
      if (v.kind == kStringValue) SetString(r, codec::MorseText(v.Str));
      else if (v.kind == kIntValue) SetString(r, codec::MorseText(std::to_string(v.Int)));
      else Fail(eSyntaxError);
      LengthFits(r);
      return;
    case tROMAN: case tINTTOPMID:
      if (!EvalParenArgument(v)) return;
      if (v.kind != kIntValue) return Fail(eSyntaxError);
      SetString(r, t == tROMAN ? codec::IntToRoman(v.Int) : codec::IntToPmid(v.Int));
      return;
    case tPMIDTOINT: {
      if (!EvalParenArgument(v)) return;
      int32_t n = 0;
      if (v.kind != kStringValue || !codec::PmidToInt(v.Str, n)) return Fail(eSyntaxError);
      SetInt(r, n);
      return;
    }
    default:
      Fail(eSyntaxError);
      return;
  }
}

void Evaluator::EvalSymbolQuery(TToken t, ExprValue& r) {
  Lexer& lex = lex_;
  lex.PeekItem();
  if (lex.Item() != I_Ident) return Fail(eSyntaxError);
  const std::string name(lex.ItemText());
  lex.AcceptItem();
  // As written, without the procedure prefix; an unknown name is neither
  // entered nor counted as undefined.
  symbolSeen = true;
  const Symbol* sym = symbols_.FindSymbol(name, true);
  if (relax_.Recording()) {
    // In the first pass a name may be defined further on: the answer of the
    // passes after it can differ.
    if (pass_.number == 1) relax_.Doubt();
    else if (sym && t == tENABLED) relax_.SymbolRead(*sym);
  }
  bool yes;
  if (t == tDEF) yes = sym && sym->Mode != T_Undef;
  else if (t == tENABLED) yes = sym && (sym->Mode == T_Addr || sym->Mode == T_Integer) && sym->IntValue != 0;
  else yes = sym != nullptr;
  SetInt(r, yes ? 1 : 0);
}

void Evaluator::EvalFlashChecksum(TToken t, ExprValue& r) {
  if (!ExpectArgumentChar("(")) return;
  const int32_t start = EvalInteger();
  if (failed_ || !ExpectArgumentChar(",")) return;
  const int32_t count = EvalInteger();
  if (failed_ || !ExpectArgumentChar(")")) return;
  if (count <= 0) return;
  if (start < 0 || int64_t{start} + count > int64_t{Image::kCodeSize}) return Fail(eRangeError);
  uint32_t sum, bits;
  runAhead_.Leave();  // the image holds bytes only in the output pass
  image_.CodeSumXor(static_cast<uint32_t>(start), static_cast<uint32_t>(count), sum, bits);
  SetInt(r, static_cast<int32_t>(t == tSUM_FLASH ? sum : bits));
}

void Evaluator::EvalBitmap(TToken t, ExprValue& r) {
  if (!ExpectArgumentChar("(")) return;
  const std::string pattern = EvalString();
  if (failed_ || !ExpectArgumentChar(",")) return;
  const int32_t colour = EvalInteger();
  if (failed_ || !ExpectArgumentChar(")")) return;
  const bool inverse = t == tINVBITMAP;
  int32_t bits = 0;
  if (!MapBits(pattern, colour, inverse, bits)) return Fail(inverse ? eRangeError : eBitMapping);
  SetInt(r, bits);
}

}  // namespace krv
