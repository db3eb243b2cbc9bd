// Interned texts that outlive any reading position: item texts that differ from
// the source characters (upper-cased digits, collapsed quotes) and prefixes.
// The pool only grows during a run; its texts never move.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

namespace krv {

class TextPool {
 public:
  std::string_view Intern(std::string_view text) {
    // The same short texts come back again and again (0x1F in every pass):
    // a small direct-mapped cache in front of the set answers them.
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
    auto it = set_.find(text);
    if (it == set_.end()) it = set_.emplace(text).first;
    if (slot) *slot = Recent{lo, hi, *it};
    return *it;
  }
  void Clear() {
    set_.clear();
    recent_.fill(Recent{});
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Recent {
    uint64_t lo = 0, hi = 0;  // the text's bytes, zero-padded
    std::string_view text;    // the interned text, or empty with no data
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> set_;
  std::array<Recent, 256> recent_{};
};

}  // namespace krv
