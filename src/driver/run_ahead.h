// The output pass run in advance. Most programs settle in their second pass:
// the final pass then assembles the same text from the same state once more,
// only to plant the bytes and print. A pass that is likely to be the last
// clean one is therefore run as the final pass straight away (bytes planted,
// output requested, console lines held back) and kept as the final pass when
// it leaves behind exactly the state it started from, which is the state the
// final pass would start from.
//
// Until it is kept, such a pass is also the plain pass it replaces: every
// place where the final pass would count, read or change something that a
// plain pass does not calls Leave() first, and from there the pass goes on as
// a plain pass, its held lines and planted output dropped. So whether kept or
// not, the run goes on exactly as it would have without running ahead.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "image/segments.h"

namespace krv {

class Assembler;
struct MacroDefinition;
struct Symbol;

class OutputRunAhead {
 public:
  explicit OutputRunAhead(Assembler& a) : a_(a) {}

  // Runs the pass as the final one; true when it is kept as the final pass
  // (its lines are written by then), false when it stands as a plain pass.
  bool RunPass();

  // The pass goes on as a plain pass from here (no effect in any other pass).
  void Leave() {
    if (active_) TurnPlain();
  }

 private:
  // What a symbol holds that a later pass reads.
  struct SymbolState {
    int32_t IntValue;
    uint32_t AddressSpace;
    int32_t DefinitionItem;
    uint8_t Mode;
    uint8_t Flags;  // read-only, internal, constant; and whether it has rare values
    bool operator==(const SymbolState&) const = default;
  };
  // The values few symbols have.
  struct RareState {
    uint32_t Index;
    std::string Str;
    uint64_t FloatBits;
    int32_t VarSize;
    const MacroDefinition* Macro;
    int32_t DefinitionSource, DefinitionLine, DefinitionColumn;
    size_t Params;
    bool operator==(const RareState&) const = default;
  };

  void TurnPlain();
  // Segment i as a plain pass leaves it.
  TSegment PlainSegment(int32_t i) const;
  // The state a pass starts from, taken into `symbols`/`rare` and the fields below.
  void Save();
  bool SameAsSaved();
  static SymbolState StateOf(const Symbol& r);
  static RareState RareOf(uint32_t index, const Symbol& r);

  Assembler& a_;
  bool active_ = false;
  std::vector<SymbolState> symbols_;
  std::vector<RareState> rare_;
  int32_t segmentCount_ = 0;
  std::vector<TSegment> segments_;
  TCpuState cpu_;
  bool linesWanted_ = false;
  uint8_t dbxKey_ = 0;
};

}  // namespace krv
