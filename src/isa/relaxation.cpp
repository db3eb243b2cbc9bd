#include "isa/relaxation.h"

#include <algorithm>

#include "cpu/cpu.h"
#include "driver/pass_state.h"
#include "image/image.h"
#include "source/lexer.h"
#include "statements/data.h"
#include "symbols/symbols.h"
#include "statements/keyword_roles.h"

namespace krv {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Output requests only take effect from the final pass, which is always a
// full one: what they read in the passes before does not matter.
bool IsOutputRequest(TToken t) {
  switch (t) {
    case tOUTPUT_BIN: case tOUTPUT_INTEL: case tOUTPUT_SREC: case tOUTPUT_DB: case tOUTPUT_ELF:
    case tOUTPUT_LIST: case tOUTPUT_DEPS: case tEXPORT_SYM:
      return true;
    default:
      return false;
  }
}

bool IsDeviceChoice(TToken t) { return t == tSETCPU || t == tSETINSTSET || t == tSETIOOFFSET; }

}  // namespace

Relaxation::Relaxation(const Lexer& lex, SegmentCursor segment, const DataState& data, const Cpu& cpu,
                       const PassState& pass, BranchForms& branches)
    : lex_(lex), segment_(segment), data_(data), cpu_(cpu), pass_(pass), branches_(branches) {
  // The statements whose effect on the addresses is known: instructions
  // (whose sizes depend on their operands only, and those on values that are
  // watched), and directives that set the PC to a value, name constants or
  // registers, choose the device before any code, or test a condition.
  static constexpr TToken kDirectives[] = {tORG,   tEQU,  t_REG, tDS_IN,  tDS_OUT, tEND,
                                           tIF,    tELSE, tELIF, tELSEIF, tENDIF};
  for (int t = 0; t < kTokenCount; ++t) {
    const TToken token = static_cast<TToken>(t);
    role_[t] = IsOutputRequest(token) ? Role::Output
               : IsDeviceChoice(token) ? Role::Device
               : IsInstructionKeyword(token) ? Role::Plain
                                            : Role::Doubt;
  }
  for (TToken t : kDirectives) role_[t] = Role::Plain;
}

void Relaxation::FirstPassTarget(JumpKind kind, int32_t target) {
  if (hint_ || (kind != JumpKind::Conditional && kind != JumpKind::Auto)) return;
  const int64_t offset = int64_t{target} - (int64_t{segment_().StatementPC} + 2);
  hint_ = kind == JumpKind::Conditional ? offset < -128 || offset > 127 : offset < -4096 || offset > 4095;
}

void Relaxation::BeginPass(bool on) {
  recording_ = on && enabled && !lastPassNext_ && (pass_.number != 2 || hint_);
  lastPassNext_ = false;
  committed_ = 0;
  firstPass_ = pass_.number == 1;
  inSite_ = false;
  undefined_ = 0;
  opaque_ = ready_ = prepared_ = recorded_ = muted_ = false;
  steps_.clear();
  labels_.clear();
  labelStep_.clear();
  sites_.clear();
  reads_.clear();
  pinned_.clear();
  forms_.clear();
  formIndex_.clear();
  errors_ = 0;
}

void Relaxation::Push(const Step& s) {
  const TSegment& seg = segment_();
  if (lex_.scope.segment != 0 || seg.Disp != 0 || data_.inStruct) {
    Doubt();
    return;
  }
  if (steps_.empty()) {
    flashSize_ = cpu_.state.FlashSize;
    hasJmp_ = cpu_.Has(cfJMP);
    segStart_ = seg.Start;
    segLength_ = seg.Length;
  }
  steps_.push_back(s);
}

void Relaxation::OtherKeyword(TToken t) {
  const Role role = role_[t];
  if (role == Role::Doubt || (role == Role::Device && !steps_.empty())) {
    Doubt();
    return;
  }
  muted_ = role == Role::Output;
}

void Relaxation::LabelDefined(Symbol* sym) {
  if (sym->Mode != T_Addr) {
    Doubt();
    return;
  }
  Step s{Event::Label};
  s.pc = segment_().PC;
  s.value = static_cast<int32_t>(labels_.size());
  labelStep_.push_back(static_cast<int32_t>(steps_.size()));
  labels_.push_back(sym);
  Push(s);
}

void Relaxation::SymbolRead(const Symbol& sym) {
  if (muted_) return;
  if (sym.Mode == T_Addr || sym.Mode == T_Undef) {
    reads_.push_back(Read{&sym, sym.IntValue});
  } else if (sym.LastPass != pass_.number) {
    // A value left from the pass before: the passes replayed would not
    // have given it again.
    Doubt();
  }
}

void Relaxation::UndefinedRead() {
  if (!inSite_) {
    Doubt();
    return;
  }
  siteUndefined_ = true;
  ++undefined_;
}

void Relaxation::PcRead() {
  if (muted_) return;
  Push(Step{Event::PcRead});
}

void Relaxation::Org(int32_t before, int32_t after) {
  Step s{Event::Org};
  s.pc = before;
  s.words = after;
  Push(s);
}

void Relaxation::BeginSite() {
  const Lexer& lex = lex_;
  const TSegment& seg = segment_();
  siteReads_ = reads_.size();
  siteSteps_ = steps_.size();
  sitePc_ = seg.PC;
  siteSkip_ = seg.afterSkip;
  siteLine_ = lex.position.lineText;
  siteFrom_ = lex.position.peeked ? lex.position.itemColumn : lex.position.column;
  siteLast_ = false;
  siteErrors_ = pass_.errors;
  inSite_ = true;
  siteUndefined_ = false;
}

bool Relaxation::PlainTarget(std::string_view text, std::string_view& name, int64_t& offset) {
  size_t i = 0;
  const size_t n = text.size();
  auto blanks = [&] {
    while (i < n && IsBlank(text[i])) ++i;
  };
  blanks();
  if (i < n && text[i] == '$') {
    name = {};
    ++i;
  } else if (i < n && IsNameStart(text[i])) {
    const size_t from = i;
    while (i < n && IsNameChar(text[i])) ++i;
    name = text.substr(from, i - from);
  } else {
    return false;
  }
  blanks();
  offset = 0;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    const bool minus = text[i] == '-';
    ++i;
    blanks();
    const size_t from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9' && i - from < 9) offset = offset * 10 + (text[i++] - '0');
    if (i == from) return false;
    if (minus) offset = -offset;
    blanks();
  }
  if (i == n || text[i] == ';') return true;
  if (text[i] == '/' && i + 1 < n && text[i + 1] == '/') return true;
  return text[i] == ':' && (i + 1 == n || (text[i + 1] != ':' && text[i + 1] != '='));
}

void Relaxation::SiteTarget() {
  // The item after the target, looked at by the evaluator: an end of line
  // means that a range error's skip of the rest of the line skips nothing.
  const Lexer& lex = lex_;
  siteLast_ = lex.position.peeked && lex.position.item == I_EOL;
  siteErrors_ = pass_.errors;
  inSite_ = false;
}

void Relaxation::EndSite(JumpKind kind, int32_t target) {
  if (!recording_) return;
  if (firstPass_ && !hint_ && sites_.size() >= kFirstPassSites) {
    // No target out of reach so far: most likely the second pass is the
    // last, and the record would not be used.
    Doubt();
    return;
  }
  const TSegment& seg = segment_();
  Step s{Event::Site};
  s.jump = kind;
  s.skip = siteSkip_;
  s.last = siteLast_;
  s.erred = pass_.errors != siteErrors_;
  s.pc = seg.StatementPC;
  s.words = (seg.PC - sitePc_) / 2;
  s.value = target;
  // A range error counted and the rest of the line skipped: the replay
  // can tell that nothing was skipped only at the end of a line.
  if (pass_.errors > siteErrors_ + 1 || (s.erred && !s.last)) {
    Doubt();
    return;
  }
  errors_ += s.erred;
  if (kind == JumpKind::Conditional) {
    const int32_t index = branches_.branchIndex - 1;
    if (index < 0 || index + 1 >= BranchForms::kLastIndex) {
      Doubt();
      return;
    }
    s.form = static_cast<int32_t>(forms_.size());
    s.statement = pass_.StatementNumber();
    forms_.push_back(branches_.table[static_cast<size_t>(index)]);
    formIndex_.push_back(index);
  }
  // How the target was written is looked at only when the record is used.
  sites_.push_back(SiteText{siteLine_, siteFrom_, static_cast<uint32_t>(siteReads_),
                            static_cast<uint32_t>(reads_.size()), static_cast<uint32_t>(siteSteps_),
                            static_cast<uint32_t>(steps_.size()), siteUndefined_});
  Push(s);
}

void Relaxation::EndPass() {
  ready_ = prepared_ = recorded_ = false;
  if (!recording_) return;
  recording_ = false;
  const PassState& p = pass_;
  if (opaque_ || p.errors != errors_ || p.undefinedLabels != undefined_ || p.aborted) return;
  Step end{Event::End};
  end.pc = segment_().PC;
  Push(end);
  recorded_ = !opaque_;
}

void Relaxation::LabelIndex::Build(const std::vector<Symbol*>& labels) {
  unsigned bits = 4;
  while ((size_t{1} << bits) < 2 * labels.size()) ++bits;
  shift_ = 64 - bits;
  slots_.assign(size_t{1} << bits, {nullptr, -1});
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < labels.size(); ++i) {
    for (size_t k = Home(labels[i]);; k = (k + 1) & mask) {
      if (slots_[k].first == labels[i]) break;  // the first definition stays
      if (!slots_[k].first) {
        slots_[k] = {labels[i], static_cast<int32_t>(i)};
        break;
      }
    }
  }
}

int32_t Relaxation::LabelIndex::Find(const Symbol* sym) const {
  const size_t mask = slots_.size() - 1;
  for (size_t k = Home(sym);; k = (k + 1) & mask) {
    if (slots_[k].first == sym) return slots_[k].second;
    if (!slots_[k].first) return -1;
  }
}

bool Relaxation::TakeTarget(const SiteText& t, Step& s, const LabelIndex& index) {
  // The handler must have done what the replay would make it do; the first
  // pass takes every distance as 2.
  const int64_t distance = firstPass_ ? 2 : int64_t{s.value} - (int64_t{s.pc} + 2);
  const JumpFit fit = FitJump(s.jump, distance, s.value, flashSize_, hasJmp_, s.skip);
  if (fit.words != s.words || fit.error != s.erred) return false;
  if (s.form >= 0 && fit.recorded) {
    const BranchForms::TEntry& e = forms_[static_cast<size_t>(s.form)];
    if (e.extended != fit.extended || e.StatementNumber != s.statement) return false;
  }
  // A target of one label or "$" with a number added is followed; any other
  // is taken as it is, and the labels and PC it read are watched like every
  // other reading.
  // A name without a value must be a label placed further on.
  const bool plain = !t.undefined;
  const size_t reads = t.readsTo - t.readsFrom, pcReads = t.stepsTo - t.stepsFrom;
  if (reads + pcReads != 1 || t.from < 1 || static_cast<size_t>(t.from) > t.line.size() + 1) return plain;
  std::string_view name;
  int64_t offset = 0;
  if (!PlainTarget(t.line.substr(static_cast<size_t>(t.from - 1)), name, offset)) return plain;
  if (pcReads == 1 && name.empty() && s.value == int64_t{s.pc} + offset) {
    steps_[t.stepsFrom].kind = Event::None;
    s.target = Target::Pc;
    s.value = static_cast<int32_t>(offset);
    return plain;
  }
  // "$" with a number that did not give the value read, or a name where
  // only the PC was read: taken as it is.
  if (reads != 1 || name.empty()) return plain;
  Read& r = reads_[t.readsFrom];
  if (r.sym->Name() != name || s.value != int64_t{r.value} + offset) return plain;
  // A name not placed by a label definition keeps its value (its reading is
  // watched like any other): the target is taken as it is.
  const int32_t found = index.Find(r.sym);
  if (found < 0) return plain;
  // A label defined before the site has this pass's value there, one
  // defined after it the value of the pass before.
  s.target = static_cast<uint32_t>(labelStep_[static_cast<size_t>(found)]) < t.stepsTo ? Target::LabelBefore
                                                                                              : Target::LabelAfter;
  s.value = static_cast<int32_t>(offset);
  s.label = found;
  r.sym = nullptr;
  return true;
}

bool Relaxation::Prepare() {
  if (!recorded_ || prepared_) return ready_;
  if (firstPass_ && !hint_) return false;
  prepared_ = true;
  LabelIndex index;
  index.Build(labels_);
  current_.resize(labels_.size());
  for (size_t i = 0; i < labels_.size(); ++i) current_[i] = labels_[i]->IntValue;
  for (const SiteText& t : sites_) {
    if (!TakeTarget(t, steps_[t.stepsTo], index)) return false;
  }
  // A label read anywhere but as a target must not move: not in this pass
  // (the reading before its definition saw the value of the pass before),
  // nor in those replayed.
  std::vector<uint8_t> seen(labels_.size(), 0);
  for (const Read& r : reads_) {
    if (!r.sym) continue;
    if (r.sym->IntValue != r.value) return false;
    const int32_t found = index.Find(r.sym);
    if (found < 0 || seen[static_cast<size_t>(found)]) continue;
    seen[static_cast<size_t>(found)] = 1;
    pinned_.push_back(found);
  }
  next_ = current_;
  // The readings of the PC that became site targets leave no step behind.
  steps_.erase(std::remove_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.kind == Event::None; }),
               steps_.end());
  // The first site reading each label as defined after it, where a replay
  // that follows a move of the label must start again.
  reader_.assign(labels_.size(), SIZE_MAX);
  const bool wraps = flashSize_ > 0 && flashSize_ <= 8192;
  for (size_t i = 0; i < steps_.size(); ++i) {
    Step& s = steps_[i];
    if (s.kind == Event::Site && s.target == Target::LabelAfter) {
      size_t& r = reader_[static_cast<size_t>(s.label)];
      r = std::min(r, i);
    }
    s.op = OpOf(s, wraps);
  }
  checkpoints_.assign(steps_.size() / kCheckpointSteps + 1, Checkpoint{});
  resume_ = 0;
  ready_ = true;
  return true;
}

Relaxation::Op Relaxation::OpOf(const Step& s, bool wraps) {
  switch (s.kind) {
    case Event::Label: return Op::Label;
    case Event::PcRead: return Op::PcRead;
    case Event::Org:
    case Event::End: return Op::Region;
    case Event::None: break;
    case Event::Site:
      switch (s.jump) {
        case JumpKind::Conditional: return Op::Conditional;
        case JumpKind::Status: return Op::Status;
        case JumpKind::Relative: return wraps ? Op::Slow : Op::Relative;
        case JumpKind::Auto: return wraps ? Op::Slow : Op::Auto;
        case JumpKind::Absolute: return Op::Absolute;
      }
      break;
  }
  return Op::Slow;
}

bool Relaxation::RegionFits(int64_t start, int64_t end) const {
  if (end <= start) return true;
  const int64_t lo = start, hi = end - 1;
  const int64_t segEnd = static_cast<uint32_t>(segStart_ + segLength_);
  auto inside = [&](int64_t x) { return x >= 0 && x >= segStart_ && x < segEnd && x <= INT32_MAX; };
  return inside(lo) && inside(hi) && (hi < flashSize_ || lo >= Image::kEepromBase);
}

namespace {

// Whether lo <= v <= hi, in one comparison.
inline bool Within(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<uint64_t>(v - lo) <= static_cast<uint64_t>(hi - lo);
}

}  // namespace

bool Relaxation::Replay(Outcome& out) {
  if (!ready_) return false;
  int64_t delta = 0, start = 0, top = 0;
  int32_t redef = 0, errors = 0;
  bool changed = false;
  nextForms_ = forms_;
  // The steps before the first site that reads a label moved in the last
  // pass as it stood there (a label defined after the site) do what they
  // did in the last replayed pass: the replay resumes at the checkpoint
  // before that site with the state the last one had there. No label before
  // it moves, no form changes, and the errors are the same.
  size_t first = 0;
  const size_t resume = steps_.empty() ? 0 : std::min(resume_, steps_.size() - 1);
  if (resume >= kCheckpointSteps) {
    // Every checkpoint before the last step was written by this replay's
    // predecessors, and still holds: what lies before it has not changed.
    const Checkpoint& c = checkpoints_[resume / kCheckpointSteps];
    first = resume / kCheckpointSteps * kCheckpointSteps;
    delta = c.delta;
    start = c.start;
    top = c.top;
    errors = c.errors;
  }
  size_t earliest = SIZE_MAX;  // the first site of the next pass that may differ
  // Locals, so that the stores into the arrays do not reload their places.
  const Step* const steps = steps_.data();
  const size_t count = steps_.size();
  int32_t* const next = next_.data();
  const int32_t* const current = current_.data();
  BranchForms::TEntry* const forms = nextForms_.data();
  const size_t* const reader = reader_.data();
  Checkpoint* const checkpoints = checkpoints_.data();
  // Blocks of kCheckpointSteps, each opened by its checkpoint.
  for (size_t block = first; block < count; block += kCheckpointSteps) {
    checkpoints[block / kCheckpointSteps] = Checkpoint{delta, start, top, errors};
    const size_t blockEnd = std::min(count, block + kCheckpointSteps);
    for (size_t i = block; i < blockEnd; ++i) {
      const Step& s = steps[i];
      if (s.op == Op::Label) {
        const int64_t v = s.pc + delta;
        if (!Within(v, INT32_MIN, INT32_MAX)) return false;
        next[s.value] = static_cast<int32_t>(v);
        if (v != current[s.value]) {
          ++redef;
          earliest = std::min(earliest, reader[s.value]);
        }
        continue;
      }
      if (s.op == Op::PcRead) {
        if (delta != 0) return false;
        continue;
      }
      if (s.op == Op::Region) {
        if (top > 0 && !RegionFits(start, std::max(top, s.pc + delta))) return false;
        delta = top = 0;
        start = s.words;
        continue;
      }
      // A site. The outcomes most sites have are decided here without a
      // call: a branch or jump in its plain reach, a conditional branch
      // extended over a jump in reach, an automatic jump made absolute, an
      // absolute jump to a valid address. FitJump decides every case alike.
      const int64_t pc = s.pc + delta;
      int64_t target = s.value;
      if (s.target == Target::Pc) {
        target = pc + s.value;
      } else if (s.target == Target::LabelBefore) {
        target = int64_t{next[s.label]} + s.value;
      } else if (s.target == Target::LabelAfter) {
        target = int64_t{current[s.label]} + s.value;
      }
      if (!Within(target, INT32_MIN, INT32_MAX)) return false;
      const int64_t distance = target - (pc + 2);
      const bool even = !(distance & 1);
      JumpFit fit;
      bool quick = false;
      switch (s.op) {
        case Op::Conditional:
          if (even && Within(distance, -128, 127)) {
            fit = JumpFit{1, false, true, false};
            quick = true;
          } else if (even && Within(distance - 2, -4096, 4095)) {
            fit = JumpFit{2, s.skip, true, true};
            quick = true;
          }
          break;
        case Op::Status:
          quick = even && Within(distance, -128, 127);
          fit = JumpFit{1};
          break;
        case Op::Relative:
          quick = even && Within(distance, -4096, 4095);
          fit = JumpFit{1};
          break;
        case Op::Auto:
          if (Within(target, 0, 0x7FFFFF) && !(target & 1)) {
            quick = Within(distance, -4096, 4095) || hasJmp_;
            fit = JumpFit{Within(distance, -4096, 4095) ? 1 : 2};
          }
          break;
        case Op::Absolute:
          quick = hasJmp_ && Within(target, 0, 0x7FFFFF) && !(target & 1);
          fit = JumpFit{2};
          break;
        default:
          break;
      }
      if (!quick) fit = FitJump(s.jump, distance, static_cast<int32_t>(target), flashSize_, hasJmp_, s.skip);
      if (fit.error) {
        // Counted, with the rest of the line skipped: only where that is nothing.
        if (!s.last) return false;
        ++errors;
      }
      if (fit.recorded) {
        BranchForms::TEntry& e = forms[s.form];
        if (e.extended != fit.extended || e.StatementNumber != s.statement) {
          changed = true;
          e = BranchForms::TEntry{fit.extended, s.statement};
        }
      }
      const int32_t words = fit.words;
      top = std::max(top, pc + 2 * words);
      delta += 2 * (words - s.words);
    }
  }
  for (int32_t l : pinned_) {
    if (next[l] != current[l]) return false;
  }
  out.errors = errors;
  out.movedLabels = redef;
  out.branchChanged = changed;
  pendingResume_ = earliest;
  return true;
}

void Relaxation::Commit(int32_t passNumber) {
  // A copy, not a swap: a replay that resumes keeps the values before it.
  current_ = next_;
  forms_.swap(nextForms_);
  committed_ = passNumber;
  resume_ = pendingResume_;
}

void Relaxation::Flush() {
  if (committed_ == 0) return;
  for (size_t i = 0; i < labels_.size(); ++i) {
    labels_[i]->IntValue = current_[i];
    labels_[i]->LastPass = static_cast<int16_t>(committed_);
  }
  for (size_t f = 0; f < forms_.size(); ++f) branches_.table[static_cast<size_t>(formIndex_[f])] = forms_[f];
  committed_ = 0;
}

}  // namespace krv
