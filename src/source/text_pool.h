// Interned texts that outlive any reading position: item texts that differ from
// the source characters (upper-cased digits, collapsed quotes) and prefixes.
// The pool only grows during a run; its texts never move.
#pragma once
#include <string>
#include <string_view>
#include <unordered_set>

namespace krv {

class TextPool {
 public:
  std::string_view Intern(std::string_view text) {
    auto it = set_.find(text);
    if (it == set_.end()) it = set_.emplace(text).first;
    return *it;
  }
  void Clear() { set_.clear(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> set_;
};

}  // namespace krv
