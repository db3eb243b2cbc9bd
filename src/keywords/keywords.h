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

#include "keywords/ascii.h"
#include "keywords/crc.h"
#include "keywords/tokens.h"

namespace krv {

class KeywordTable {
 public:
  constexpr KeywordTable() { heads_.fill(kNone); }

  // Packs a spelling of at most kPackedMax bytes: byte i in bits 8*(i%8) of
  // word i/8, the rest zero (no spelling holds a zero byte).
  static constexpr void Pack(std::string_view spelling, uint64_t& lo, uint64_t& hi) {
    lo = hi = 0;
    for (size_t i = 0; i < spelling.size(); ++i)
      (i < 8 ? lo : hi) |= static_cast<uint64_t>(static_cast<unsigned char>(spelling[i])) << (8 * (i & 7));
  }

  // Empties the table, then registers every keyword (592 spellings): the
  // table that AddEveryKeyword makes, which the compiler builds once.
  void Build();
  // Empties the table, then registers every keyword one by one.
  void AddEveryKeyword();

  // Registers the ASCII upper-case and lower-case forms of `spelling`. A form
  // that is already registered keeps its first code.
  constexpr void AddKeyword(std::string_view spelling, TToken code) {
    // Characters in a vector rather than a string: clang cannot evaluate
    // libstdc++'s strings in a constant expression.
    std::vector<char> form(spelling.begin(), spelling.end());
    for (char& c : form) c = AsciiUpper(c);
    AddSpelling(std::string_view(form.data(), form.size()), code);
    for (char& c : form) c = AsciiLower(c);
    AddSpelling(std::string_view(form.data(), form.size()), code);
  }

  // The code of an exact (case-sensitive) spelling, tNil when it is none.
  // Called for every identifier of every pass: one hash, no allocation.
  TToken KeywordCode(std::string_view spelling) const;
  // The same with the spelling's hash already computed.
  TToken KeywordCode(std::string_view spelling, uint32_t crc) const {
    if (spelling.size() > maxLen_) return tNil;
    const Entry* e = Find(spelling, crc);
    return e ? e->code : tNil;
  }

  // The lexer's look-up: the same code as KeywordCode, found by the spelling
  // packed into two words (see Pack) instead of by its hash. `lo` and `hi`
  // are only read when the spelling has at most kPackedMax bytes.
  static constexpr size_t kPackedMax = 16;
  TToken LexerCode(std::string_view spelling, uint64_t lo, uint64_t hi) const {
    if (spelling.size() > maxLen_) return tNil;
    if (unpacked_) return KeywordCode(spelling);  // never with the built-in keywords
    return PackedCode(lo, hi);
  }
  TToken PackedCode(uint64_t lo, uint64_t hi) const { return Packed().Code(lo, hi); }

 private:
  struct PackedKey {
    uint64_t lo, hi;
    TToken code;
  };
  // Open addressing with linear probing; 4096 slots keep the table under a
  // sixth full with every spelling registered, so that most look-ups, of
  // names as of keywords, end at the first slot.
  static constexpr uint32_t kPackedSlots = 4096;
  static constexpr uint32_t PackedSlot(uint64_t lo, uint64_t hi) {
    return static_cast<uint32_t>(((lo ^ (hi * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull) >> 52);
  }

 public:
  // The packed table's two arrays, for a loop that looks up many spellings
  // and stores between the look-ups: held in its own variables, they need
  // not be loaded through the table again after every store.
  class PackedView {
   public:
    PackedView(const uint16_t* slots, const PackedKey* keys) : slots_(slots), keys_(keys) {}
    TToken Code(uint64_t lo, uint64_t hi) const {
      TToken code = tNil;
      Find(lo, hi, code);
      return code;
    }
    // Whether the spelling is a keyword; then `code` is its code.
    bool Find(uint64_t lo, uint64_t hi, TToken& code) const {
      for (uint32_t slot = PackedSlot(lo, hi);; slot = (slot + 1) & (kPackedSlots - 1)) {
        const uint16_t k = slots_[slot];
        if (k == 0) return false;
        const PackedKey& e = keys_[k - 1];
        if (e.lo == lo && e.hi == hi) {
          code = e.code;
          return true;
        }
      }
    }

   private:
    const uint16_t* slots_;
    const PackedKey* keys_;
  };
  PackedView Packed() const { return PackedView(packedSlots_.data(), packedKeys_.data()); }
  // Whether every spelling is in the packed table, so that LexerCode is
  // PackedCode for every spelling of at most kPackedMax bytes.
  bool AllPacked() const { return !unpacked_; }

  constexpr void Clear() {
    heads_.fill(kNone);
    entries_.clear();
    text_.clear();
    maxLen_ = 0;
    packedSlots_.fill(0);
    packedKeys_.clear();
    unpacked_ = false;
  }
  size_t SpellingCount() const { return entries_.size(); }
  // Every registered spelling with its code, in registration order; for
  // messages that offer a keyword and for the editor keyword lists.
  template <class F>
  void ForEachSpelling(F f) const {
    for (const Entry& e : entries_) f(std::string_view(text_.data() + e.offset, e.len), e.code);
  }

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

  constexpr void AddSpelling(std::string_view spelling, TToken code) {
    const uint32_t crc = NameCRC(spelling);
    if (Find(spelling, crc)) return;
    int32_t& head = heads_[crc & 0xFF];
    entries_.push_back(Entry{crc, static_cast<uint32_t>(spelling.size()), static_cast<uint32_t>(text_.size()), head,
                             code});
    head = static_cast<int32_t>(entries_.size() - 1);
    text_.insert(text_.end(), spelling.begin(), spelling.end());
    if (spelling.size() > maxLen_) maxLen_ = spelling.size();
    AddPacked(spelling, code);
  }
  constexpr void AddPacked(std::string_view spelling, TToken code) {
    // The longest keyword has 15 characters; should one ever not fit, the
    // lexer falls back to the hash look-up.
    if (spelling.size() > kPackedMax || packedKeys_.size() >= kPackedSlots / 2) {
      unpacked_ = true;
      return;
    }
    uint64_t lo, hi;
    Pack(spelling, lo, hi);
    packedKeys_.push_back(PackedKey{lo, hi, code});
    uint32_t slot = PackedSlot(lo, hi);
    while (packedSlots_[slot] != 0) slot = (slot + 1) & (kPackedSlots - 1);
    packedSlots_[slot] = static_cast<uint16_t>(packedKeys_.size());
  }
  constexpr const Entry* Find(std::string_view spelling, uint32_t crc) const {
    // Hash first, then length, so most mismatches never compare text.
    for (int32_t i = heads_[crc & 0xFF]; i != kNone; i = entries_[i].next) {
      const Entry& e = entries_[i];
      if (e.crc == crc && e.len == spelling.size() && std::string_view(text_.data() + e.offset, e.len) == spelling)
        return &e;
    }
    return nullptr;
  }
  // The built table in arrays, made by the compiler (see Build).
  struct Image;
  static constexpr Image MakeImage();

  std::array<int32_t, 256> heads_{};  // bucket = low 8 bits of the hash
  std::vector<Entry> entries_;
  std::vector<char> text_;  // all spellings, back to back
  size_t maxLen_ = 0;  // no longer spelling can be a keyword
  std::array<uint16_t, kPackedSlots> packedSlots_{};  // index + 1 into packedKeys_, 0 = empty
  std::vector<PackedKey> packedKeys_;
  bool unpacked_ = false;  // a spelling did not go into the packed table
};

}  // namespace krv
