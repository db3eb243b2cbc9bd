#include "driver/run_ahead.h"

#include <bit>

#include "driver/assembler.h"

namespace krv {

namespace {
constexpr uint8_t kReadOnly = 1, kInternal = 2, kConstant = 4, kRare = 8;
}  // namespace

bool OutputRunAhead::RunPass() {
  Save();
  PassState& p = a_.pass;
  p.finalPass = true;
  p.outputPass = true;
  a_.diag.HoldLines();
  active_ = true;
  a_.stmts.AssemblePass();
  // Clean and back where it started: the final pass would start from this
  // same state and do exactly what this pass did. (An error, an undefined
  // name, a moved label or an abort would have turned it plain already.)
  if (active_ && !p.aborted && p.Clean() && SameAsSaved()) {
    active_ = false;
    a_.diag.WriteHeldLines();
    return true;
  }
  Leave();
  return false;
}

void OutputRunAhead::TurnPlain() {
  active_ = false;
  a_.pass.finalPass = false;
  a_.pass.outputPass = false;
  a_.diag.DropHeldLines();
  // A plain pass plants nothing, records no lines and requests no output;
  // later statements of this pass may read the image (SUM_FLASH).
  a_.lines.BeginPass(false);
  a_.output.ResetRequests();
  a_.image.ClearImage();
  // The flow that only the output pass ended at an ORG runs on again.
  for (int32_t i = 0; i <= a_.segments.count; ++i) a_.segments.table[static_cast<size_t>(i)] = PlainSegment(i);
}

TSegment OutputRunAhead::PlainSegment(int32_t i) const {
  TSegment s = a_.segments.table[static_cast<size_t>(i)];
  if (s.flow == TSegment::kFlowEndedByOrg) s.flow = TSegment::kFlows;
  return s;
}

OutputRunAhead::SymbolState OutputRunAhead::StateOf(const Symbol& r) {
  const uint8_t flags = static_cast<uint8_t>((r.readOnly ? kReadOnly : 0) | (r.internal ? kInternal : 0) |
                                             (r.constant ? kConstant : 0) | (r.Rare.Held() ? kRare : 0));
  return SymbolState{r.IntValue, r.AddressSpace, r.definitionItem, static_cast<uint8_t>(r.Mode), flags};
}

OutputRunAhead::RareState OutputRunAhead::RareOf(uint32_t index, const Symbol& r) {
  RareState s{index, r.StrValue(), std::bit_cast<uint64_t>(r.FloatValue()), r.VarSize(), r.Macro(), -1, 0, 0, 0};
  // A definition met again at its own place reads the same parameters and
  // body; one met elsewhere is an error.
  if (const MacroDefinition* m = r.Macro()) {
    s.DefinitionSource = m->DefinitionSource;
    s.DefinitionLine = m->DefinitionLine;
    s.DefinitionColumn = m->DefinitionColumn;
    s.Params = m->MacroParams.size();
  }
  return s;
}

// Everything a pass reads from the passes before it: the symbols (values,
// kinds, flags, macro definitions), the named segments with their program
// counters, flags and tags, the device, whether line records are wanted and
// the DBX key. The rest is set afresh at the start of every pass (the default
// segment, the random generator, the blocks, the image, the requests), and
// the branch-form table only tells whether forms changed, which a clean pass
// does not need.
void OutputRunAhead::Save() {
  const SymbolTable& sy = a_.symbols;
  symbols_.resize(sy.Count());
  rare_.clear();
  for (size_t i = 0; i < sy.Count(); ++i) {
    const Symbol& r = sy.At(i);
    symbols_[i] = StateOf(r);
    if (r.Rare.Held()) rare_.push_back(RareOf(static_cast<uint32_t>(i), r));
  }
  segmentCount_ = a_.segments.count;
  segments_.clear();
  for (int32_t i = 1; i <= segmentCount_; ++i) segments_.push_back(PlainSegment(i));
  cpu_ = a_.cpu.state;
  linesWanted_ = a_.lines.Wanted();
  dbxKey_ = a_.data.DbxKey;
}

bool OutputRunAhead::SameAsSaved() {
  const SymbolTable& sy = a_.symbols;
  if (sy.Count() != symbols_.size() || a_.segments.count != segmentCount_) return false;
  size_t k = 0;
  for (size_t i = 0; i < sy.Count(); ++i) {
    const Symbol& r = sy.At(i);
    if (!(StateOf(r) == symbols_[i])) return false;
    if (!r.Rare.Held()) continue;
    if (k >= rare_.size() || !(RareOf(static_cast<uint32_t>(i), r) == rare_[k])) return false;
    ++k;
  }
  if (k != rare_.size()) return false;
  for (int32_t i = 0; i < segmentCount_; ++i)
    if (!(PlainSegment(i + 1) == segments_[static_cast<size_t>(i)])) return false;
  return a_.cpu.state == cpu_ && a_.lines.Wanted() == linesWanted_ && a_.data.DbxKey == dbxKey_;
}

}  // namespace krv
