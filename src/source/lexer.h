// The lexer: turns the lines of the active source into items, read through the
// look-ahead/accept pair, and substitutes macro arguments for parameter names.
#pragma once
#include <cstdint>
#include <string_view>

#include "keywords/keywords.h"
#include "source/lexpos.h"

namespace krv {

class Assembler;

class Lexer {
 public:
  explicit Lexer(Assembler& a);

  // Inline: the parser calls them for every item, mostly with the item
  // already pending.
  void PeekItem() {
    if (nParenDepth >= 1) {
      PeekAcrossLines();
    } else if (!S.SValid) {
      ReadItemAfterBlanks();
      S.SValid = true;
    }
  }
  void AcceptItem() {
    if (!S.SValid) ReadItem();
    S.SValid = false;
  }
  void StartSource();

  void SavePos(TLexPos& p) const { p = S; }
  void RestorePos(const TLexPos& p, bool withParamStack);
  void RestorePosKeepSegment(const TLexPos& p);
  void RestorePosKeepScope(const TLexPos& p);

  // Shorthands for the current item.
  TItem Item() const { return S.Item; }
  std::string_view ITxt() const { return S.ITxt; }
  int32_t INumVal() const { return S.INumVal; }
  TToken ITokVal() const { return S.ITokVal; }
  // The name hash of the current item, an identifier (kept with the position,
  // so it stays right across a restore).
  uint32_t IdentCRC() const { return S.ICRC; }
  // Compared by hand: operators have one or two characters, and a library
  // compare of such short texts costs more than the test itself.
  bool IsChar(std::string_view text) const {
    if (S.Item != I_Char || S.ITxt.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (S.ITxt[i] != text[i]) return false;
    return true;
  }
  bool IsToken(TToken t) const { return S.Item == I_TokenN && S.ITokVal == t; }

  TLexPos S;                  // the lexer state
  long double FloatValue = 0;  // value of the last float item
  int32_t TermLine = 0, TermPos = 0, TermSrc = 0;  // last "," or ")" read
  bool bSkipping = false;
  int32_t nParenDepth = 0;

 private:
  void ReadItem();
  // ReadItem from the first non-blank: the look-ahead's read.
  void ReadItemAfterBlanks();
  template <bool kAfterBlanks>
  void ReadItemImpl();
  void PeekAcrossLines();
  // Every item that does not start with a letter or "_", from LPos, which
  // is no blank.
  void ReadOther();
  bool ReadNextLine();
  void ReadNumber();
  void ReadQuoted(char quote);
  void ReadPaste();
  bool TrySubstitute();
  // The item's text when it differs from the source characters (LPos - from of
  // them, from `from`): `prefix` and the digits from `digitsFrom` to
  // `digitsTo` in upper case, then `suffix` if not 0; interned.
  std::string_view BuiltText(std::string_view prefix, int32_t digitsFrom, int32_t digitsTo, char suffix);

  Assembler& a_;
  const KeywordTable& keywords_;
};

}  // namespace krv
