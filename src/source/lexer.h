// The lexer: turns the lines of the active source into items, read through the
// look-ahead/accept pair, and substitutes macro arguments for parameter names.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "keywords/keywords.h"
#include "source/item_cache.h"
#include "source/lexpos.h"

namespace krv {

class Diagnostics;
class SourceTable;
class SymbolTable;
class TextPool;
struct ExprValue;
struct TSource;

// Evaluates the expression of a paste (`\expr` in a macro body) from the
// lexer's reading position while the paste's line is read. The evaluator reads
// its items from the lexer, so the lexer asks for it through this instead of
// holding the evaluator; the driver implements it.
class PasteEvaluator {
 public:
  virtual void EvaluatePaste(ExprValue& value) = 0;

 protected:
  ~PasteEvaluator() = default;
};

class Lexer {
 public:
  // Reads the lines of the active sources of `sources` and substitutes the
  // arguments of its macro-call stack; interns built item texts in `texts`,
  // hashes names and fetches their filter words ahead through `symbols`, and
  // reports malformed items to `diag`.
  Lexer(TextPool& texts, SourceTable& sources, SymbolTable& symbols, const KeywordTable& keywords,
        Diagnostics& diag, PasteEvaluator& paste);

  // Inline: the parser calls them for every item, mostly with the item
  // already pending.
  void PeekItem() {
    if (parenDepth >= 1) {
      PeekAcrossLines();
    } else if (!position.peeked) {
      ReadItemAfterBlanks();
      position.peeked = true;
    }
  }
  void AcceptItem() {
    if (!position.peeked) ReadItem();
    position.peeked = false;
  }
  void StartSource();
  // Passes over the rest of the current line, after an error in it.
  void SkipRestOfLine();

  void Save(SavedPlace& p) const {
    p.position = position;
    p.scope = scope;
  }
  // Returns to a saved place: its position, and its scope except the parts
  // `keep` names, which stay as they are.
  void Restore(const SavedPlace& p, ScopeKeep keep);
  // The position alone, for a jump that keeps the whole scope.
  void SavePosition(ReadingPosition& p) const { p = position; }
  void RestorePosition(const ReadingPosition& p) { position = p; }

  // Shorthands for the current item.
  TItem Item() const { return position.item; }
  std::string_view ItemText() const { return position.itemText; }
  int32_t ItemNumber() const { return position.itemNumber; }
  TToken ItemToken() const { return position.itemToken; }
  // The name hash of the current item, an identifier (kept with the position,
  // so it stays right across a restore).
  uint32_t ItemHash() const { return position.itemHash; }
  // Compared by hand: operators have one or two characters, and a library
  // compare of such short texts costs more than the test itself.
  bool IsChar(std::string_view text) const {
    if (position.item != I_Char || position.itemText.size() != text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
      if (position.itemText[i] != text[i]) return false;
    return true;
  }
  bool IsToken(TToken t) const { return position.item == I_Keyword && position.itemToken == t; }

  ReadingPosition position;
  Scope scope;
  long double FloatValue = 0;  // value of the last float item
  int32_t TerminatorLine = 0, TerminatorColumn = 0, TerminatorSource = 0;  // last "," or ")" read
  bool skipping = false;
  int32_t parenDepth = 0;

 private:
  // Both take an item recorded at the reading position back when there is
  // one (the check is inline: most items in later passes are), else read it.
  void ReadItem() {
    if (!position.expectedRecord->Matches(position.column) || !ReplayItem<false>(*position.expectedRecord)) ReadItemImpl<false>();
  }
  // ReadItem from the first non-blank: the look-ahead's read.
  void ReadItemAfterBlanks() {
    if (!position.expectedRecord->Matches(position.column) || !ReplayItem<true>(*position.expectedRecord)) ReadItemImpl<true>();
  }
  template <bool kAfterBlanks>
  void ReadItemImpl();
  // A part of ReadItemImpl, inline in it: the end of a line.
  template <bool kAfterBlanks>
  void ReadLineEnd(int32_t pos);
  // Takes back a recorded item in place of reading it (see item_cache.h);
  // false when it may not be taken back here.
  template <bool kAfterBlanks>
  bool ReplayItem(const TLexItem& rec);
  // What taking back `rec` sets for every item.
  template <bool kAfterBlanks>
  [[gnu::always_inline]] void Took(const TLexItem& rec) {
    position.itemColumn = kAfterBlanks ? rec.At : position.column;
    position.itemLine = position.line;
    ++position.itemCount;
    position.column = rec.At + rec.Len;
    position.expectedRecord = &rec + 1;
  }
  // The taking back of a line's end: what ReadNextLine does, with the next
  // line and its length known.
  void ReplayLineEnd(const TLexItem& rec);
  // Records the item just read, which began at `at`, when it continues the
  // records of the line being recorded; `value` is its keyword code, number
  // or name hash.
  void Record(TLexItemKind kind, int32_t at, int32_t value) {
    if (recCursor_ == recWrite_) RecordItem(kind, at, value);
  }
  void RecordItem(TLexItemKind kind, int32_t at, int32_t value);
  // Writes a record into the line's next slot; returns the slot after it.
  const TLexItem* WriteRecord(const TLexItem& item);
  // The same for an item whose text was built: text and number are kept aside.
  void RecordPooledNumber(int32_t at);
  // Finds the records of line `index` (from 0) of the active source, the line
  // just entered, or starts recording it when it has none.
  void EnterLine(const TSource* src, int32_t index);
  // While a large symbol table takes new names, the first look-up of each
  // waits for memory at a random place of it. A label that starts the line
  // kHintAhead lines further has that memory fetched now, so that it has
  // arrived when the label is read.
  static constexpr int32_t kHintAhead = 12;
  [[gnu::noinline]] void HintLabelAhead(const TSource* src, int32_t index);
  // The labels the hints hashed, by the number of their line (mod 16): when
  // the lexer reads a name at the very characters a hint hashed, it takes
  // that hash instead of computing it again.
  struct HintedName {
    const char* text = nullptr;
    uint32_t hash = 0;
  };
  static constexpr size_t kHinted = 16;
  static_assert(kHinted > kHintAhead);
  std::array<HintedName, kHinted> hinted_{};
  // EnterLine for a line without records: reads the lines of its source
  // ahead when they are due to be (read_ahead.h), else records this one.
  [[gnu::noinline]] void FirstEntry(const TSource* src, int32_t index);
  void PeekAcrossLines();
  // Every item that does not start with a letter or "_", from column, which
  // is no blank.
  void ReadOther();
  // Goes to the next line that is not empty; `endAt` is where the line left
  // ended (its end-of-line item is recorded with it).
  bool ReadNextLine(int32_t endAt);
  void ReadNumber();
  bool ReadPrefixedNumber();
  void ReadDigitRun();
  void WarnLeadingZero(int32_t at, int32_t p);
  // The items of ReadOther with a reading of their own.
  void ReadDollarNumber();
  void ReadPercentNumber();
  void ReadTerminator();
  void ReadOneCharOperator(int32_t at);
  void ReadQuoted(char quote);
  void ReadPaste();
  bool TrySubstitute();
  // The item's text when it differs from the source characters (column - from of
  // them, from `from`): `prefix` and the digits from `digitsFrom` to
  // `digitsTo` in upper case, then `suffix` if not 0; interned.
  std::string_view BuiltText(std::string_view prefix, int32_t digitsFrom, int32_t digitsTo, char suffix);

  TextPool& texts_;
  SourceTable& sources_;
  SymbolTable& symbols_;
  const KeywordTable& keywords_;
  Diagnostics& diag_;
  PasteEvaluator& paste_;
  // Where the item being read was expected and where its read began; when
  // that is the line being recorded's next slot, the item is recorded.
  const TLexItem* recCursor_ = &kNoRecord;
  int32_t recFrom_ = 0;
  // The line being recorded: its cache and the slot of its next record (null
  // when no line is).
  ItemCache* recCache_ = nullptr;
  TLexItem* recWrite_ = nullptr;
};

}  // namespace krv
