// Interned texts that outlive any reading position: item texts that differ from
// the source characters (upper-cased digits, collapsed quotes) and prefixes.
// The pool only grows during a run; its texts never move.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace krv {

class TextPool {
 public:
  std::string_view Intern(std::string_view text) {
    // The same short texts come back again and again (0x1F in every pass):
    // a small direct-mapped cache in front of the table answers them.
    Recent* slot = nullptr;
    uint64_t lo = 0, hi = 0;
    if (text.size() <= 16) {
      char buf[16] = {};
      std::memcpy(buf, text.data(), text.size());
      std::memcpy(&lo, buf, 8);
      std::memcpy(&hi, buf + 8, 8);
      slot = &recent_[((lo ^ (hi * 0x9E3779B97F4A7C15ull) ^ text.size()) * 0xBF58476D1CE4E5B9ull) >> 56];
      if (slot->text.data() && slot->lo == lo && slot->hi == hi && slot->text.size() == text.size())
        return slot->text;
    }
    const std::string_view pooled = Find(text);
    if (slot) *slot = Recent{lo, hi, pooled};
    return pooled;
  }
  void Clear() {
    slots_.clear();
    used_ = 0;
    blocks_.clear();
    free_ = end_ = nullptr;
    recent_.fill(Recent{});
  }

 private:
  struct Recent {
    uint64_t lo = 0, hi = 0;  // the text's bytes, zero-padded
    std::string_view text;    // the interned text, or empty with no data
  };
  struct Slot {
    const char* data = nullptr;  // null: empty
    uint32_t size = 0;
    uint32_t hash = 0;
  };

  static uint32_t Hash(std::string_view s) {
    uint64_t h = s.size() * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    uint64_t w = 0;
    if (i < s.size()) std::memcpy(&w, s.data() + i, s.size() - i);
    h = (h ^ w) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(h >> 32);
  }

  // The pooled copy of `text`, made on its first request. Open addressing
  // on the hash, the table at most half full; the copies lie in blocks
  // that are never moved or freed before Clear.
  std::string_view Find(std::string_view text) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const uint32_t hash = Hash(text);
    const size_t mask = slots_.size() - 1;
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
      Slot& s = slots_[k];
      if (!s.data) {
        s = Slot{Copy(text), static_cast<uint32_t>(text.size()), hash};
        ++used_;
        return std::string_view(s.data, s.size);
      }
      if (s.hash == hash && s.size == text.size() &&
          (text.empty() || std::memcmp(s.data, text.data(), text.size()) == 0))
        return std::string_view(s.data, s.size);
    }
  }
  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 256 : 2 * slots_.size());
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.data) continue;
      size_t k = s.hash & mask;
      while (slots_[k].data) k = (k + 1) & mask;
      slots_[k] = s;
    }
  }
  // A copy of the text with a zero byte after it, as a string has.
  const char* Copy(std::string_view text) {
    const size_t need = text.size() + 1;
    if (static_cast<size_t>(end_ - free_) < need) {
      const size_t size = need > kBlock / 4 ? need : kBlock;
      blocks_.push_back(std::make_unique<char[]>(size));
      char* block = blocks_.back().get();
      if (size != kBlock) {                            // a text of its own: the current block stays in use
        std::memcpy(block, text.data(), text.size());  // never empty here
        block[text.size()] = '\0';
        return block;
      }
      free_ = block;
      end_ = block + size;
    }
    char* at = free_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    free_ += need;
    return at;
  }

  static constexpr size_t kBlock = 64 << 10;
  std::vector<Slot> slots_;
  size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  char* end_ = nullptr;
  std::array<Recent, 256> recent_{};
};

}  // namespace krv
