// The typed expression evaluator: 32-bit integers, 8-bit strings and extended
// floats, a recursive descent with one function per precedence level over the
// lexer's items.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/segments.h"
#include "keywords/tokens.h"
#include "source/lexer.h"

namespace krv {

class Diagnostics;
class Image;
class KeywordTable;
class Lexer;
class Relaxation;
class OutputRunAhead;
class SourceTable;
class SymbolTable;
struct PassState;
namespace codec {
class MT19937;
}
struct Symbol;

enum ValueKind : uint8_t { kErrorValue = 0, kIntValue = 1, kStringValue = 2, kFloatValue = 3 };

struct ExprValue {
  ValueKind kind = kErrorValue;
  std::string Str;
  int32_t Int = 0;
  long double Float = 0;
};

class Evaluator {
 public:
  // Reads the items of `lex` and the names of `symbols`, counts undefined
  // names in `pass` and reports to `diag`. Inside a macro expansion
  // (`sources`) a keyword may be read as text; `random`, `image` and
  // `segment` serve the functions RND, CHECKSUM and the program counters, and
  // `keywords` the warnings about operator precedence; `relax` hears of every
  // name and program counter read while it records a pass; an undefined name
  // or a checksum ends the output pass run in advance (`runAhead`).
  Evaluator(Lexer& lex, Diagnostics& diag, SymbolTable& symbols, PassState& pass, const SourceTable& sources,
            codec::MT19937& random, const Image& image, SegmentCursor segment, const KeywordTable& keywords,
            Relaxation& relax, OutputRunAhead& runAhead)
      : lex_(lex),
        diag_(diag),
        symbols_(symbols),
        pass_(pass),
        sources_(sources),
        random_(random),
        image_(image),
        segment_(segment),
        keywords_(keywords),
        relax_(relax),
        runAhead_(runAhead) {}

  void EvalExpression(ExprValue& r);
  // The expression of "target = ...". When it is the target's own string
  // followed only by appended strings, the target is not copied: `appended`
  // is set and r.Str holds the text to append to it (a string that grows in
  // a loop would otherwise be copied whole each time).
  void EvalAssigned(const Symbol* target, ExprValue& r, bool& appended);
  // Inline: nearly every operand of an instruction comes here, most of them
  // a lone number or name.
  int32_t EvalInteger();
  // EvalInteger, but 0 when the expression reported an error: for the
  // conditions, counts and addresses that must not act on a partial value.
  int32_t EvalIntegerOrZero();
  // The last outermost expression reported an error (counted or dropped as a
  // second error on its line).
  bool Erred() const { return erred_; }
  // EvalInteger within a range, else 206 (with a note of the value) and 0.
  // The test is inline: nearly every operand is in range, and two calls
  // deep it would cost more than the test.
  int32_t EvalByte() { return EvalRanged(-128, 255); }
  int32_t EvalSignedByte() { return EvalRanged(-128, 127); }
  int32_t EvalUnsignedByte() { return EvalRanged(0, 255); }
  int32_t EvalUnsigned6() { return EvalRanged(0, 63); }
  int32_t EvalWord() { return EvalRanged(-32768, 65535); }
  int32_t EvalUnsignedWord() { return EvalRanged(0, 65535); }
  std::string EvalString();
  long double EvalFloat();

  static bool CharValue(std::string_view text, int32_t& code);

  // Longer strings are fatal error 212: a string doubled a few dozen times
  // would otherwise take all the memory there is.
  static constexpr size_t kMaxString = size_t{64} << 20;

  bool undefinedSeen = false;
  bool symbolSeen = false;
  // The descent written out for a lone operand (EvalInteger's outermost
  // expression, OperandThenOperator); off, every level calls the next.
  bool shortcuts = true;

  // True for the keywords that name a built-in function.
  static bool IsFunctionKeyword(TToken t);

 private:
  // Parentheses and prefixes nested deeper than this are error 212.
  static constexpr int32_t kMaxNesting = 1000;

  // The precedence levels, loosest first.
  void EvalRelation(ExprValue& r);
  void EvalSum(ExprValue& r);
  void EvalTerm(ExprValue& r);
  void EvalShift(ExprValue& r);
  void EvalBits(ExprValue& r);
  void EvalPrefix(ExprValue& r);
  void EvalIndex(ExprValue& r);
  void EvalPrimary(ExprValue& r);
  // The operator loops of the binary levels, on a left operand already read.
  void RelationTail(ExprValue& r);
  void SumTail(ExprValue& r);
  void TermTail(ExprValue& r);
  void ShiftTail(ExprValue& r);
  void BitsTail(ExprValue& r);
  // EvalPrefix, then whether the next item may be a binary operator (false
  // once the expression has failed).
  bool OperandThenOperator(ExprValue& r);
  // Whether the next item may be a binary operator (peeks at it).
  bool OperatorNext();
  // The tails of every binary level from EvalBits up, as EvalRelation runs
  // them after its operand.
  void Tails(ExprValue& r);
  // EvalIndex after its primary, a string: an optional "[first..last]".
  void IndexTail(ExprValue& r);
  // EvalInteger's outermost expression from its first item, peeked at depth 2,
  // when that is no number.
  int32_t OutermostOperand();
  // OutermostOperand for a name, and for a name that is not one as written
  // with an integer value (`asWritten` tells whether it was looked up as
  // written, `sym` what that found).
  int32_t NameOperand();
  int32_t OtherNameOperand(std::string_view name, uint32_t crc, std::string_view prefix, bool asWritten, Symbol* sym);
  // EvalInteger's other parts: an expression inside another, and the
  // operators after a first number.
  int32_t NestedInteger();
  int32_t NumberThenTails(int32_t v);
  // The integer value of an expression's result, as EvalInteger delivers it.
  int32_t IntegerOf(const ExprValue& r);

  void EvalSymbol(ExprValue& r);
  // A name read: accepted, with the item after it pending. It is looked up
  // as written alone when no dot follows it, no procedure prefix applies and
  // no assignment's target may stand for it.
  struct NameRead {
    std::string_view name;
    uint32_t crc = 0;
    std::string_view prefix;
    bool asWritten = false;
  };
  NameRead ReadName();
  // EvalSymbol for the names not read as written alone: with a dot after
  // them, under a procedure prefix, or as an assignment's first name.
  void EvalScopedSymbol(ExprValue& r, std::string_view name, uint32_t crc, std::string_view prefix);
  // An undefined name as written: entered, and reported as undefined.
  void UndefinedName(std::string_view name, uint32_t crc);
  void EvalGlobal(ExprValue& r);
  void TakeSymbolValue(const Symbol& sym, std::string_view name, ExprValue& r);
  void Undefined(std::string_view name);
  // Always inline: with EvalInteger's inline part in it the compiler would
  // keep it a call at some of the immediate readers.
  [[gnu::always_inline]] int32_t EvalRanged(int32_t lo, int32_t hi) {
    const int32_t v = EvalInteger();
    return v >= lo && v <= hi ? v : OutOfRange(v, lo, hi);
  }
  int32_t OutOfRange(int32_t v, int32_t lo, int32_t hi);

  // Built-in functions (functions.cpp). EvalFunction is called with the
  // function keyword pending.
  void EvalFunction(ExprValue& r);
  // Takes the punctuation c of an argument list, or fails with a syntax error.
  bool ExpectArgumentChar(std::string_view c);
  // "(" expr ")" into v; false once the expression has failed.
  bool EvalParenArgument(ExprValue& v);
  // The same, for an integer or float argument, delivered as a float.
  bool EvalFloatArgument(ExprValue& v);
  // The functions with more than one argument or one that is not an
  // expression, from just after the keyword `t`: DEF, ENABLED and REFERENCED
  // of a name; SUM_FLASH and XOR_FLASH of an address range; BITMAP and
  // INVBITMAP of a pixel row and a colour.
  void EvalSymbolQuery(TToken t, ExprValue& r);
  void EvalFlashChecksum(TToken t, ExprValue& r);
  void EvalBitmap(TToken t, ExprValue& r);

  // Reports an error unless this expression already has one. When the
  // report was counted it has skipped the rest of the line, and the
  // expression is marked as failed so that every level stops reading; a
  // report dropped as a second error on the line skips nothing, and the
  // expression goes on from where it stands.
  void Fail(int error);
  void FailText(int error, std::string_view text);
  // A string beyond kMaxString: fatal 212, and the expression stops.
  void Exhausted();
  // Fails with Exhausted when a string result is too long; true when it is not.
  bool LengthFits(const ExprValue& r);
  // The first operand of an assignment's expression that is the target's
  // string stands for it, held as two placeholder characters and the text
  // appended after them: the placeholders keep the operand from counting as
  // a character. Reading its text (a comparison, an index) puts the real
  // string in its place.
  void Materialize(ExprValue& r);

  Lexer& lex_;
  Diagnostics& diag_;
  SymbolTable& symbols_;
  PassState& pass_;
  const SourceTable& sources_;
  codec::MT19937& random_;
  const Image& image_;
  SegmentCursor segment_;
  const KeywordTable& keywords_;
  Relaxation& relax_;
  OutputRunAhead& runAhead_;
  const Symbol* appendTarget_ = nullptr;    // the first name read may stand for its string
  ExprValue* deferred_ = nullptr;           // the result that stands for it
  const std::string* deferredText_ = nullptr;
  int32_t depth_ = 0;    // nesting of EvalExpression calls
  bool failed_ = false;  // the outermost expression has counted an error
  bool erred_ = false;   // it has reported one, counted or not
};

inline int32_t Evaluator::EvalInteger() {
  Lexer& lex = lex_;
  if (depth_ != 0 || lex.parenDepth != 0 || !shortcuts) return NestedInteger();
  // The outermost expression: EvalExpression, EvalRelation and
  // OperandThenOperator written out, so that a lone number or name followed
  // by no operator (most operands) skips the descent. Every item is read at
  // the depth the descent reads it (a paste evaluates there).
  failed_ = erred_ = false;
  depth_ = 2;
  lex.PeekItem();
  if (lex.Item() != I_Integer) return OutermostOperand();
  const int32_t v = lex.ItemNumber();
  lex.AcceptItem();
  depth_ = 1;
  if (failed_ || !OperatorNext()) {
    depth_ = 0;
    return v;
  }
  return NumberThenTails(v);
}

inline bool Evaluator::OperatorNext() {
  Lexer& lex = lex_;
  lex.PeekItem();
  if (lex.Item() == I_Char) {
    if (lex.ItemText().empty()) return false;
    switch (lex.ItemText()[0]) {
      case '=': case '<': case '>': case '!': case '+': case '-':
      case '*': case '/': case '%': case '&': case '|': case '^':
        return true;
      default:
        return false;
    }
  }
  if (lex.Item() == I_Keyword) {
    switch (lex.ItemToken()) {
      case tMOD: case tSHL: case tSHR: case tAND: case tOR: case tXOR:
        return true;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace krv
