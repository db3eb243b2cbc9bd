// Branch relaxation between passes. On programs with many branches near their
// reach, extended forms spread one wave per pass: each pass moves the labels
// after a branch that grew, which pushes further branches out of reach in the
// next. A full pass reads and assembles every line to learn that. This keeps,
// from one full pass, the few facts that decide the next passes (where each
// label is defined, where each jump or branch is and what it targets, where
// the PC is set), and replays the pass loop's own rule on them: each replayed
// pass gives exactly the label values and branch forms a full pass would.
//
// Only what a pass does with the moving addresses is replayed, so a pass is
// taken as a model only when nothing else in it depends on them: every
// statement is an instruction or one of a few plain directives, and every
// other reading of a label or of the PC is of one that keeps its value. At the
// first doubt the pass is not used, and full passes go on as before.
#pragma once
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "image/segments.h"
#include "isa/branches.h"
#include "keywords/tokens.h"

namespace krv {

class Cpu;
class DataState;
class Lexer;
struct PassState;
struct Symbol;

// How a jump or branch is encoded, for the words it takes at a distance.
enum class JumpKind : uint8_t {
  Relative,     // RJMP, RJP, RCALL
  Absolute,     // JMP, CALL
  Auto,         // JP, BRA, BSR
  Status,       // BBS, BBC
  Conditional,  // BEQ, BNE, ...
};

class Relaxation {
 public:
  // Watches the reading (`lex`) and the `segment` the sites stand in, tells
  // from `data`, `cpu` and `pass` whether a pass may be replayed, and keeps
  // the conditional branches' `branches` in step with a replayed pass.
  Relaxation(const Lexer& lex, SegmentCursor segment, const DataState& data, const Cpu& cpu,
             const PassState& pass, BranchForms& branches);

  bool enabled = true;

  // The pass about to run is recorded (when `on`) for replaying the passes
  // after it: the first, and from the third pass on; the second when the
  // first met a branch whose known target lay out of its short form's reach
  // (else the second pass is most often the last, and its record would be
  // wasted), which is also when the first pass's record is used.
  void BeginPass(bool on);
  void BeginRun() { hint_ = lastPassNext_ = false; }
  // The replay of the next pass showed that the loop ends with it: the full
  // pass that runs it is not recorded, since no replay would follow it.
  void LastPassNext() { lastPassNext_ = true; }
  // A jump or branch of the first pass whose target was known.
  void FirstPassTarget(JumpKind kind, int32_t target);
  void EndPass();
  // Whether the record of the last full pass is a model of the passes that
  // follow; the record is looked through only when they are wanted.
  bool Prepare();
  bool Recording() const { return recording_; }

  // What a pass being recorded meets.
  void Keyword(TToken t) {
    if (role_[t] != Role::Plain) OtherKeyword(t);
  }
  void EndKeyword() { muted_ = false; }
  void LabelDefined(Symbol* sym);
  void SymbolRead(const Symbol& sym);
  // A name without a value: only a site's target may be one (in the first pass).
  void UndefinedRead();
  void PcRead();
  void Org(int32_t before, int32_t after);
  void Doubt() { recording_ = false, opaque_ = true; }
  // A jump or branch: Begin before its target is read, End after it planted.
  void BeginSite();
  void SiteTarget();
  void EndSite(JumpKind kind, int32_t target);

  // One replayed pass after the last one (full or replayed): false when the
  // model cannot tell what the full pass would do. Its outcome stays pending
  // until Commit, so a pass that the loop would end with runs in full.
  struct Outcome {
    int32_t errors = 0;
    int32_t movedLabels = 0;
    bool branchChanged = false;
  };
  bool Replay(Outcome& out);
  // Makes the pending replayed pass the last pass.
  void Commit(int32_t passNumber);
  // After the last Commit: the labels take their values and the branch
  // table the forms of the last replayed pass.
  void Flush();

 private:
  enum class Event : uint8_t { Label, Site, PcRead, Org, End, None };
  enum class Target : uint8_t { Fixed, LabelBefore, LabelAfter, Pc };
  // What a replay does at a step, set when the record is prepared: one
  // dispatch tells a label from each kind of site and from the rare steps.
  // A site of a kind whose quick outcomes do not hold on the device (a jump
  // that wraps around a small flash) is Slow, decided by FitJump alone.
  enum class Op : uint8_t { Label, Conditional, Status, Relative, Auto, Absolute, Slow, PcRead, Region };
  struct Step {
    Event kind;
    JumpKind jump = JumpKind::Relative;
    Target target = Target::Fixed;
    bool skip = false;     // a skip instruction stands before the branch
    bool last = false;     // the last statement of its line: an error there skips nothing
    bool erred = false;    // reported its range error in the recorded pass
    Op op = Op::Slow;
    int32_t pc = 0;        // statement PC in the recorded pass (for Org: the PC left)
    int32_t words = 0;     // words the recorded pass planted (for Org: the PC set)
    int32_t value = 0;     // fixed target, or offset from the PC or label; for Label steps the index
    int32_t label = -1;    // sites with a label target: its index
    int32_t form = -1;     // conditional branches: index into forms_
    int32_t statement = 0; // conditional branches: the statement number
  };
  struct Read {
    const Symbol* sym;  // null once taken as a site's target
    int32_t value;
  };
  // Where a site's target was written and what reading it did: reads_ and
  // steps_ (readings of the PC) from ...From to ...To; the site is step stepsTo.
  struct SiteText {
    std::string_view line;
    int32_t from;
    uint32_t readsFrom, readsTo, stepsFrom, stepsTo;
    bool undefined;  // the target was a name without a value yet
  };
  // Sets the site's target from how it was written; false when the handler
  // did not do what the replay would make it do.
  // The index of each recorded label by its symbol: open addressing on the
  // pointer, built once a record is used (a node per label cost more).
  class LabelIndex {
   public:
    void Build(const std::vector<Symbol*>& labels);
    int32_t Find(const Symbol* sym) const;  // -1 for a symbol not recorded
   private:
    size_t Home(const Symbol* sym) const {
      return static_cast<size_t>((reinterpret_cast<uintptr_t>(sym) >> 3) * 0x9E3779B97F4A7C15ull >> shift_);
    }
    std::vector<std::pair<const Symbol*, int32_t>> slots_;
    unsigned shift_ = 63;
  };
  bool TakeTarget(const SiteText& t, Step& s, const LabelIndex& index);
  // Whether a jump target written as `text` is one name or "$", with at
  // most "+" or "-" and a decimal number after it, up to the end of the
  // statement; `name` is set to the name (empty for "$"), `offset` to the number.
  static bool PlainTarget(std::string_view text, std::string_view& name, int64_t& offset);
  // Whether code from `start` up to `end` (replayed) may be planted: false
  // where a full pass would report an address beyond the segment or flash.
  bool RegionFits(int64_t start, int64_t end) const;
  // The step's operation in a replay, on a device whose flash `wraps`.
  static Op OpOf(const Step& s, bool wraps);

  // What a statement keyword means for the record.
  enum class Role : uint8_t {
    Doubt,   // anything the record does not follow
    Plain,   // an instruction or directive whose readings are followed
    Output,  // an output request: its readings matter from the final pass only
    Device,  // the device, chosen before any code
  };
  void OtherKeyword(TToken t);

  // The first pass stops its record after this many sites without a target
  // out of reach (the second pass is recorded instead when one comes later).
  static constexpr size_t kFirstPassSites = 512;

  const Lexer& lex_;
  SegmentCursor segment_;
  const DataState& data_;
  const Cpu& cpu_;
  const PassState& pass_;
  BranchForms& branches_;
  bool recording_ = false, opaque_ = false, ready_ = false, muted_ = false;
  bool recorded_ = false, prepared_ = false;
  bool hint_ = false;  // the first pass met a target out of reach
  bool lastPassNext_ = false;
  bool inSite_ = false, siteUndefined_ = false;
  int32_t undefined_ = 0;  // names without a value read at sites of the recorded pass
  bool firstPass_ = false;  // the record is of the first pass
  int32_t committed_ = 0;   // the last replayed pass kept, until Flush
  // Where the next replay may start, and the state of the last one every
  // kCheckpointSteps steps.
  static constexpr size_t kCheckpointSteps = 256;
  struct Checkpoint {
    int64_t delta = 0, start = 0, top = 0;
    int32_t errors = 0;
  };
  std::vector<Checkpoint> checkpoints_;
  std::vector<size_t> reader_;  // per label: the first site that reads it from before its definition
  size_t resume_ = 0, pendingResume_ = 0;
  Role role_[kTokenCount] = {};
  std::vector<Step> steps_;
  std::vector<Symbol*> labels_;    // labels defined at the PC, in order
  std::vector<int32_t> current_;   // their values after the last pass
  std::vector<int32_t> next_;      // in the pass being replayed
  std::vector<int32_t> labelStep_; // the step that defines each
  std::vector<Read> reads_;        // labels read other than as targets
  std::vector<int32_t> pinned_;    // label indices that must keep their values
  std::vector<SiteText> sites_;
  // The conditional branches' entries in the branch table, after the last
  // pass and in the one being replayed, and their indices there.
  std::vector<BranchForms::TEntry> forms_, nextForms_;
  std::vector<int32_t> formIndex_;
  // The site being read.
  size_t siteReads_ = 0, siteSteps_ = 0;
  int32_t sitePc_ = 0, siteFrom_ = 0, siteErrors_ = 0;
  bool siteSkip_ = false, siteLast_ = false;
  int32_t errors_ = 0;  // errors of the recorded pass at its sites
  std::string_view siteLine_;
  // The device and segment the steps were recorded in (fixed from the first).
  int32_t flashSize_ = 0;
  uint32_t segStart_ = 0, segLength_ = 0;
  bool hasJmp_ = false;
  void Push(const Step& s);
};

// What a jump or branch does at `offset` bytes from the word after its first
// to `target`, as its handler decides: the words it plants, whether it
// reports an error, and for a conditional branch whether it records a form
// and which.
struct JumpFit {
  int32_t words = 0;
  bool error = false;
  bool recorded = false;
  bool extended = false;
};
JumpFit FitJump(JumpKind kind, int64_t offset, int32_t target, int32_t flashSize, bool hasJmp, bool skip);

}  // namespace krv
