// The lexer: turns the lines of the active source into items, read through the
// look-ahead/accept pair, and substitutes macro arguments for parameter names.
#pragma once
#include <cstdint>
#include <string_view>

#include "source/lexpos.h"

namespace krv {

class Assembler;

class Lexer {
 public:
  explicit Lexer(Assembler& a) : a_(a) {}

  void PeekItem();
  void AcceptItem();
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
  bool IsChar(std::string_view text) const { return S.Item == I_Char && S.ITxt == text; }
  bool IsToken(TToken t) const { return S.Item == I_TokenN && S.ITokVal == t; }

  TLexPos S;                  // the lexer state
  long double FloatValue = 0;  // value of the last float item
  int32_t TermLine = 0, TermPos = 0, TermSrc = 0;  // last "," or ")" read
  bool bSkipping = false;
  uint32_t IdentCRC = 0;  // hash of the last identifier or keyword read
  int32_t nParenDepth = 0;

 private:
  void ReadItem();
  void SkipBlanks();
  bool ReadNextLine();
  void ReadNumber();
  void ReadQuoted(char quote);
  void ReadIdentifier();
  void ReadPaste();
  bool TrySubstitute();
  // A view of the item's text: the source characters when they match, else interned.
  std::string_view ItemText(int32_t from, std::string_view built);

  Assembler& a_;
};

}  // namespace krv
