// Items recorded the first time the lexer reads them from a line, so that later
// passes take them back instead of scanning the characters again. Only items
// whose reading depends on nothing but the line's characters are recorded, and
// a record is taken back only at a position it was read from.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "source/zero_memory.h"

namespace krv {

enum TLexItemKind : uint8_t {
  kFreeSlot = 0,   // not yet written: the next record goes here
  kBarrier,        // stands before each line's records; never taken back; Value is 1 + the line's index, or 0
  kKeyword,        // I_Keyword; Value is the keyword code
  kName,           // I_Ident; Value is the name hash
  kComment,        // I_EOL of a comment, which runs to the end of the line
  kTerminator,     // "," or ")" outside macro-argument text (sets the last-terminator place)
  kOperator,       // I_Char with its source characters as text
  kNumber,         // I_Integer with its source characters as text; Value is the number
  kCharConstant,   // I_Integer of 'c': the text is the quote and the character
  kString,         // I_String: the text is between the quotes
  kPooledNumber,   // I_Integer whose text was built; Value indexes the pooled texts
  kLineEnd,        // I_EOL at the end of the line; Value is the next line read, Len and High its length
};

// One recorded item, taken back when the reading position lies between the
// end of the item before it (Blanks before At) and its first character At:
// everything between is blanks. 12 bytes, so that a line of instructions
// costs little; longer items and wider gaps are simply not recorded.
struct TLexItem {
  int32_t At = 0;
  int32_t Value = 0;     // keyword code, number, name hash, pooled-text or line index
  uint8_t Blanks = 0;
  uint8_t Len = 0;       // characters of the item from At
  TLexItemKind Kind = kFreeSlot;
  uint8_t High = 0;      // a line end's: the next line's length over 255, in 256s

  // Whether reading at `pos` (from 1) gives this item; never for free slots
  // and barriers, whose At is 0.
  bool Matches(int32_t pos) const { return static_cast<uint32_t>(At - pos) <= Blanks; }

  // The end of a line at `at` after `blanks` that goes on to line `next` (from
  // 0) of `nextLength` characters: kept when it is below 65536, so that taking
  // the end back needs not look at the next line's characters.
  static TLexItem LineEnd(int32_t at, int32_t blanks, int32_t next, uint32_t nextLength) {
    const uint32_t kept = nextLength <= 0xFFFF ? nextLength : 0;
    return TLexItem{at, next, static_cast<uint8_t>(blanks), static_cast<uint8_t>(kept), kLineEnd,
                    static_cast<uint8_t>(kept >> 8)};
  }
  // The next line's length kept by LineEnd, 0 when it was not.
  uint32_t NextLineLength() const { return Len | uint32_t{High} << 8; }

  // Whether this is the barrier before the records of line `index` (from 0):
  // then the slot after it is where that line's records begin. A barrier names
  // its line only while the line's records start after it (see ItemCache).
  bool Opens(int32_t index) const {
    if constexpr (std::endian::native == std::endian::little) {
      // Value and the four bytes after it in one compare: a barrier's are 0.
      static_assert(sizeof(TLexItem) == 12 && offsetof(TLexItem, Value) == 4 && offsetof(TLexItem, Kind) == 10);
      uint64_t word;
      std::memcpy(&word, reinterpret_cast<const char*>(this) + 4, 8);
      return word == (static_cast<uint32_t>(index + 1) | uint64_t{kBarrier} << 48);
    } else {
      return Kind == kBarrier && Value == index + 1 && Blanks == 0 && Len == 0 && High == 0;
    }
  }
};

// Where a reading position points when its line has no usable record: like a
// barrier, it matches no position and takes no record.
inline constexpr TLexItem kNoRecord{0, 0, 0, 0, kBarrier, 0};

struct TPooledItem {
  std::string_view Txt;  // interned text
  int32_t Num = 0;
};

// The records of one source text. Every record but a line's barrier and its
// end covers at least one character, so the text's size plus two per line
// bound their number: the slots are reserved once, zero-filled (untouched pages cost no memory)
// and never move, so reading positions may point at them. The records of a
// line are contiguous and follow a barrier, so a position pointing just past
// its line's records meets a barrier, a free slot or its line's next record.
class ItemCache {
 public:
  // Sources above this size are lexed in every pass: their records would cost
  // more memory than the time they save is worth.
  static constexpr size_t kMaxText = size_t{8} << 20;

  // `lines` is the number of lines of the text; with `readAhead` its lines
  // are to be read ahead before the lexer first enters one (read_ahead.h);
  // with `nameLines` each line's barrier names its line, so that the end of
  // the line before finds the records without the table of line starts.
  void Prepare(size_t textSize, size_t lines, bool readAhead, bool nameLines) {
    // Reading a source takes at most five times its size plus 64 MiB: the
    // text, its two tables of lines and the records, which may take four
    // times the text plus 48 MiB. Past that room lines are lexed again in
    // every pass (a line of a thousand one-character items takes twelve
    // bytes a character).
    const size_t room = 4 * textSize + (size_t{48} << 20);
    const size_t tables = 2 * sizeof(uint32_t) * lines;
    const size_t most = room > tables ? (room - tables) / sizeof(TLexItem) : 0;
    const size_t capacity = std::min(textSize + 2 * lines + 2, most);
    slots_ = nullptr;
    readAheadDue_ = false;
    nameLines_ = nameLines;
    if (!memory_.Reserve(capacity * sizeof(TLexItem))) return;
    slots_ = static_cast<TLexItem*>(memory_.Data());
    free_ = slots_;
    limit_ = slots_ + capacity;
    lineFirst_.assign(lines, 0);
    pooled_.clear();
    readAheadDue_ = readAhead;
  }
  bool Enabled() const { return slots_ != nullptr; }

  // Where reading line `index` (from 0) finds its first record, or null when
  // the line has never been read: then StartLine begins its records.
  const TLexItem* LineStart(int32_t index) const {
    const uint32_t k = lineFirst_[static_cast<size_t>(index)];
    return k ? slots_ + (k - 1) : nullptr;
  }
  // Puts a barrier into the free slot and makes the slot after it line
  // `index`'s first; returns that slot, where the line's records go, or null
  // when too few slots are left.
  TLexItem* StartLine(int32_t index) {
    if (limit_ - free_ < 3) return nullptr;
    *free_ = TLexItem{0, nameLines_ ? index + 1 : 0, 0, 0, kBarrier, 0};
    ++free_;
    lineFirst_[static_cast<size_t>(index)] = static_cast<uint32_t>(free_ - slots_ + 1);
    return free_;
  }
  // The records of a line are written by the lexer straight into the slots
  // from StartLine on; this notes each one, and says whether one more fits
  // after it with a free slot still left.
  bool Written(TLexItem* end) {
    free_ = end;
    return limit_ - end >= 2;
  }
  int32_t AddPooled(std::string_view txt, int32_t num) {
    pooled_.push_back(TPooledItem{txt, num});
    return static_cast<int32_t>(pooled_.size() - 1);
  }
  const TPooledItem& Pooled(int32_t index) const { return pooled_[static_cast<size_t>(index)]; }

  // The reading ahead writes the records of many lines at once, each line a
  // barrier and its records, in slots of its choosing (several readers may
  // fill parts of the slots at the same time); then the lexer's records go
  // after the last of them.
  bool ReadAheadDue() const { return readAheadDue_; }
  void ReadAheadDone() { readAheadDue_ = false; }
  TLexItem* Slots() const { return slots_; }
  size_t Capacity() const { return static_cast<size_t>(limit_ - slots_); }
  void ClearLineStart(int32_t index) {
    uint32_t& k = lineFirst_[static_cast<size_t>(index)];
    if (k) slots_[k - 2].Value = 0;
    k = 0;
  }
  // The table of where each line's records start, for the reading-ahead loop,
  // which keeps it at hand and writes it itself: entry `index` is the slot's
  // number from Slots() plus one, the slot after the line's barrier. When
  // NamesLines, the loop names the line (index + 1) in that barrier's Value.
  uint32_t* LineFirstTable() { return lineFirst_.data(); }
  bool NamesLines() const { return nameLines_; }
  void SetFree(TLexItem* next) { free_ = next; }

 private:
  ZeroMemory memory_;
  TLexItem* slots_ = nullptr;
  TLexItem* free_ = nullptr;   // the next record goes here
  TLexItem* limit_ = nullptr;  // the end of the slots
  std::vector<uint32_t> lineFirst_;  // 1 + index of each line's first record, 0 for none
  std::vector<TPooledItem> pooled_;
  bool readAheadDue_ = false;
  bool nameLines_ = false;
};

}  // namespace krv
