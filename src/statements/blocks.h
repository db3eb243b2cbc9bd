// State of the blocks that select and repeat text within one pass: IF and
// SWITCH levels, and the four repetition stacks with their saved places.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "expr/evaluator.h"
#include "source/lexpos.h"

namespace krv {

struct Symbol;

struct TRepeatEntry {
  SavedPlace StartPos{};
};

struct TLoopEntry {
  SavedPlace StartPos{};
  int32_t Count = 0;
};

struct TForEntry {
  Symbol* variable = nullptr;
  SavedPlace StartPos{};
  bool isInteger = true;
  int32_t StepValueI = 0, FinalValueI = 0;
  long double StepValueF = 0, FinalValueF = 0;
};

// The N entries of one repetition stack, made when the stack is first used:
// most programs repeat nothing, and every entry holds a whole saved place.
template <class T, size_t N>
class RepetitionStack {
 public:
  T& operator[](int32_t i) {
    if (entries_.empty()) entries_.resize(N);
    return entries_[static_cast<size_t>(i)];
  }

 private:
  std::vector<T> entries_;
};

// Where a block was opened: its statement line and source, for the report
// when the pass ends with the block still open.
struct TOpener {
  int32_t Line = -1;
  int32_t Source = -1;
};

struct Blocks {
  static constexpr int kStack = 255;        // usable entries 1..255 of each stack
  static constexpr int kMaxSwitch = 255;
  static constexpr int32_t kMaxJumpsBack = 1000000;  // per pass, against endless repetition
  // Statements assembled per pass, against repetition that runs few times
  // over long bodies, or macros that call each other over and over: only
  // jumps back and macro calls make a pass read a line twice, so they test it.
  static constexpr int32_t kMaxStatements = 20000000;
  // Macro expansions per pass: each keeps a label prefix of its own.
  static constexpr int32_t kMaxExpansionsPerPass = 1000000;

  void ResetPass() {
    ifDepth = 0;
    switchDepth = 0;
    repeatDepth = whileDepth = loopDepth = forDepth = 0;
    jumpsBack = 0;
    ifOpener = switchOpener = procOpener = structOpener = TOpener{};
  }

  // IF levels: the ELSE flag of level d is elseSeenByDepth[d]; the table grows as
  // needed, so nesting has no fixed limit.
  int32_t ifDepth = 0;
  std::vector<uint8_t> elseSeenByDepth = std::vector<uint8_t>(257, 0);
  uint8_t& ElseSeen() {
    if (static_cast<size_t>(ifDepth) >= elseSeenByDepth.size())
      elseSeenByDepth.resize(static_cast<size_t>(ifDepth) * 2 + 1, 0);
    return elseSeenByDepth[ifDepth];
  }

  int32_t switchDepth = 0;
  std::array<ValueKind, kMaxSwitch + 1> switchKinds{};

  RepetitionStack<TRepeatEntry, kStack + 1> repeats;
  RepetitionStack<TRepeatEntry, kStack + 1> whiles;
  RepetitionStack<TLoopEntry, kStack + 1> loops;
  RepetitionStack<TForEntry, kStack + 1> fors;
  int32_t repeatDepth = 0, whileDepth = 0, loopDepth = 0, forDepth = 0;
  int32_t jumpsBack = 0;
  // The opening statements of the outermost open IF, SWITCH and STRUCT and of
  // the open procedure.
  TOpener ifOpener, switchOpener, procOpener, structOpener;
  // Jumps back allowed per pass before the run is stopped; a fuzzer lowers it
  // to keep each input quick.
  int32_t maxJumpsBack = kMaxJumpsBack;
  int32_t maxStatements = kMaxStatements;
  int32_t maxExpansions = kMaxExpansionsPerPass;
};

}  // namespace krv
