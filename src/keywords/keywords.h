// The keyword table: maps the exact spelling of a mnemonic, directive,
// register name, operator word or function name to its keyword code. Every
// keyword is registered all upper case and all lower case; mixed-case
// spellings (Ldi) are ordinary identifiers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keywords/tokens.h"

namespace krv {

class KeywordTable {
 public:
  KeywordTable() { heads_.fill(kNone); }

  // Empties the table, then registers every keyword (586 spellings).
  void Build();

  // Registers the ASCII upper-case and lower-case forms of `spelling`. A form
  // that is already registered keeps its first code.
  void AddKeyword(std::string_view spelling, TToken code);

  // The code of an exact (case-sensitive) spelling, tNil when it is none.
  // Called for every identifier of every pass: one hash, no allocation.
  TToken KeywordCode(std::string_view spelling) const;
  // The same with the spelling's hash already computed (the lexer reuses it
  // for the symbol look-up that usually follows).
  TToken KeywordCode(std::string_view spelling, uint32_t crc) const {
    if (spelling.size() > maxLen_) return tNil;
    const Entry* e = Find(spelling, crc);
    return e ? e->code : tNil;
  }

  void Clear();
  size_t SpellingCount() const { return entries_.size(); }

 private:
  static constexpr int32_t kNone = -1;

  // Entries chain through `next` within a bucket, newest first. The spelling
  // is text_[offset, offset + len).
  struct Entry {
    uint32_t crc;
    uint32_t len;
    uint32_t offset;
    int32_t next;
    TToken code;
  };

  void AddSpelling(std::string_view spelling, TToken code);
  const Entry* Find(std::string_view spelling, uint32_t crc) const;

  std::array<int32_t, 256> heads_;  // bucket = low 8 bits of the hash
  std::vector<Entry> entries_;
  std::string text_;  // all spellings, back to back
  size_t maxLen_ = 0;  // no longer spelling can be a keyword
};

}  // namespace krv
