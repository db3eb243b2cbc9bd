#include "isa/branches.h"

#include <string>

#include "cpu/cpu.h"
#include "diag/diagnostics.h"
#include "driver/pass_state.h"
#include "expr/evaluator.h"
#include "image/image.h"
#include "source/lexer.h"
#include "statements/data.h"
#include "symbols/symbols.h"
#include "isa/operands.h"
#include "isa/relaxation.h"

namespace krv {

namespace {

constexpr int32_t kRjmp = 0xC000, kRcall = 0xD000, kJmp = 0x940C, kCall = 0x940E;
constexpr int64_t kHighestAddress = 0x7FFFFF;  // 22-bit word address space, in bytes

// Bytes from the address after the instruction's first word to the target.
// The first pass takes every offset as 2: forward labels are not known yet,
// and the short form with no range error is the right first guess.
int64_t Offset(Isa& a, int32_t target) {
  if (a.pass.number == 1) return 2;
  return static_cast<int64_t>(target) - (static_cast<int64_t>(a.segment().StatementPC) + 2);
}

bool InRelativeJumpRange(int64_t offset) { return offset >= -4096 && offset <= 4095; }

// The target of a jump or branch, read as the recording of a pass for the
// relaxation wants it when that is on.
int32_t SiteTarget(Isa& a, JumpKind kind) {
  const bool recording = a.relax.Recording();
  if (recording) a.relax.BeginSite();
  const int32_t undefined = a.pass.undefinedLabels;
  const int32_t target = a.eval.EvalInteger();
  if (a.pass.number == 1 && a.pass.undefinedLabels == undefined) a.relax.FirstPassTarget(kind, target);
  if (recording && a.relax.Recording()) a.relax.SiteTarget();
  return target;
}

void EndSite(Isa& a, JumpKind kind, int32_t target) {
  if (a.relax.Recording()) a.relax.EndSite(kind, target);
}

// 206 for a target out of reach, with a note that gives the distance and the
// reach of the form (`what`), in bytes as the code addresses are.
void ReportOutOfReach(Isa& a, int64_t offset, const char* what, int32_t lo, int32_t hi, bool jumps = true) {
  a.diag.ReportError(eRangeError);
  if (!a.diag.NoteWanted()) return;
  std::string text = "the target is " + std::to_string(offset) + " bytes from the next instruction; " + what +
                     " reaches " + std::to_string(lo) + " to " + std::to_string(hi);
  if (offset & 1) text += ", even distances only";
  if (jumps && !(offset & 1) && a.cpu.Has(cfJMP)) text += "; JP, JMP and CALL reach the whole flash";
  a.diag.Note(text);
}

// On a device with at most 8 KiB of flash the program counter wraps at the
// end of the flash, so a relative jump or call reaches every address of it,
// the short way round: a boot loader at the top jumps to 0 with RJMP.
bool FlashWraps(const Isa& a) { return a.cpu.state.FlashSize > 0 && a.cpu.state.FlashSize <= 8192; }

// The offset of a relative jump or call on such a device, taken modulo the
// flash size, which brings every target of the flash into the reach of the
// 12-bit field; false after reporting 206 for a target outside the flash.
bool WrapOffset(Isa& a, int32_t target, int64_t& offset) {
  const int64_t flash = a.cpu.state.FlashSize;
  if (target < 0 || target >= flash) {
    a.diag.ReportError(eRangeError);
    return false;
  }
  // The shorter way round, from -flash/2 up, as avra takes it: a jump within
  // half the flash keeps its plain offset.
  offset = ((offset % flash) + flash) % flash;
  if (offset >= flash / 2) offset -= flash;
  return true;
}
bool InBranchRange(int64_t offset) { return offset >= -128 && offset <= 127; }

int32_t RelativeWord(int32_t base, int64_t offset) {
  return base | static_cast<int32_t>((offset / 2) & 0x0FFF);
}

// A conditional or status-bit branch: the word offset goes to bits 3 to 9.
int32_t BranchWord(int32_t base, int64_t offset) {
  return base | static_cast<int32_t>((offset * 4) & 0x3F8);
}

// The two words of JMP or CALL to an even target of at most 0x7FFFFF.
void PlantAbsolute(Isa& a, int32_t base, int32_t target) {
  const int32_t w = target / 2;
  a.image.PlantWord(base | ((w >> 16) & 1) | ((w >> 13) & 0x1F0));
  a.image.PlantWord(w & 0xFFFF);
}

// Checks an absolute target; false after reporting 206 or 232.
bool AbsoluteTargetOk(Isa& a, int32_t target) {
  if (target < 0 || target > kHighestAddress) {
    a.diag.ReportError(eRangeError);
    return false;
  }
  if (target & 1) {
    a.diag.ReportError(eAlignmentError);
    return false;
  }
  return true;
}

// The opcode of a conditional branch keyword: the low three bits name the
// status bit, 0xF000 branches when it is set and 0xF400 when it is clear.
int32_t ConditionalBase(TToken t) {
  switch (t) {
    case tBCS: return 0xF000;
    case tBEQ: return 0xF001;
    case tBMI: return 0xF002;
    case tBVS: return 0xF003;
    case tBLT: return 0xF004;
    case tBHS: return 0xF005;
    case tBTS: return 0xF006;
    case tBIE: return 0xF007;
    case tBCC: return 0xF400;
    case tBNE: return 0xF401;
    case tBPL: return 0xF402;
    case tBVC: return 0xF403;
    case tBGE: return 0xF404;
    case tBHC: return 0xF405;
    case tBTC: return 0xF406;
    default: return 0xF407;  // tBID
  }
}

}  // namespace

// The decisions of the handlers below, without their messages and words.
JumpFit FitJump(JumpKind kind, int64_t offset, int32_t target, int32_t flashSize, bool hasJmp, bool skip) {
  const bool wraps = flashSize > 0 && flashSize <= 8192;
  auto wrap = [&] {
    if (target < 0 || target >= flashSize) return false;
    offset = ((offset % flashSize) + flashSize) % flashSize;
    if (offset >= flashSize / 2) offset -= flashSize;
    return true;
  };
  const bool absoluteOk = target >= 0 && target <= kHighestAddress && !(target & 1);
  const JumpFit refused{0, true};
  switch (kind) {
    case JumpKind::Relative:
      if (wraps && !wrap()) return refused;
      return InRelativeJumpRange(offset) && !(offset & 1) ? JumpFit{1} : refused;
    case JumpKind::Absolute:
      return hasJmp && absoluteOk ? JumpFit{2} : refused;
    case JumpKind::Auto:
      if (!absoluteOk || (wraps && !wrap())) return refused;
      if (InRelativeJumpRange(offset)) return JumpFit{1};
      return hasJmp ? JumpFit{2} : refused;
    case JumpKind::Status:
      return InBranchRange(offset) && !(offset & 1) ? JumpFit{1} : refused;
    case JumpKind::Conditional:
      if (offset & 1) return refused;
      if (InBranchRange(offset)) return JumpFit{1, false, true, false};
      // Out of the jump's reach nothing is planted; after a skip both words are.
      if (!InRelativeJumpRange(offset - 2)) return JumpFit{0, true, true, true};
      return JumpFit{2, skip, true, true};
  }
  return refused;
}

bool BranchForms::Record(bool extended, int32_t statementNumber) {
  TEntry& e = table[branchIndex];
  const bool changed = e.extended != extended || e.StatementNumber != statementNumber;
  e.extended = extended;
  e.StatementNumber = statementNumber;
  return changed;
}

bool BranchForms::Advance() {
  const bool kept = branchIndex + 1 < kLastIndex;
  branchIndex = kept ? branchIndex + 1 : kLastIndex;
  // The entry at the index exists whenever Record may write it.
  if (static_cast<size_t>(branchIndex) >= table.size()) table.resize(static_cast<size_t>(branchIndex) + 1);
  return kept;
}

// RJMP, RJP, RCALL k: one word with a 12-bit word offset, which wraps around
// a flash of at most 8 KiB.
void HandleRelativeJump(Isa& a) {
  const bool call = a.lex.ItemToken() == tRCALL;
  const int32_t target = SiteTarget(a, JumpKind::Relative);
  int64_t offset = Offset(a, target);
  if (FlashWraps(a) && !WrapOffset(a, target, offset)) {
    a.segment().flow = call;
    return;
  }
  // An odd offset is a range error here: the field counts words.
  if (!InRelativeJumpRange(offset) || (offset & 1)) {
    ReportOutOfReach(a, offset, call ? "RCALL" : "RJMP", -4096, 4094);
  } else {
    a.image.PlantWord(RelativeWord(call ? kRcall : kRjmp, offset));
  }
  a.segment().flow = call;
  EndSite(a, JumpKind::Relative, target);
}

// JMP, CALL k: two words with the 22-bit word address; needs the JMP feature.
void HandleAbsoluteJump(Isa& a) {
  if (!a.cpu.Has(cfJMP)) {
    a.diag.ReportError(eUnsupportedByCpu);
    return;
  }
  const bool call = a.lex.ItemToken() == tCALL;
  const int32_t target = SiteTarget(a, JumpKind::Absolute);
  if (AbsoluteTargetOk(a, target)) PlantAbsolute(a, call ? kCall : kJmp, target);
  a.segment().flow = call;
  EndSite(a, JumpKind::Absolute, target);
}

// JP, BRA, BSR k: the relative form when the target is in its reach (on a
// flash of at most 8 KiB every target inside it is), else the absolute form. A device without JMP and CALL could not execute the absolute
// form, so there a target out of the relative reach is a range error. Flow
// stays set either way.
void HandleAutoJump(Isa& a) {
  const bool call = a.lex.ItemToken() == tBSR;
  const int32_t target = SiteTarget(a, JumpKind::Auto);
  if (!AbsoluteTargetOk(a, target)) return;
  int64_t offset = Offset(a, target);
  if (FlashWraps(a) && !WrapOffset(a, target, offset)) return;
  if (InRelativeJumpRange(offset)) {
    a.image.PlantWord(RelativeWord(call ? kRcall : kRjmp, offset));
  } else if (!a.cpu.Has(cfJMP)) {
    ReportOutOfReach(a, offset, call ? "RCALL, the only call of this device," : "RJMP, the only jump of this device,",
                     -4096, 4094);
  } else {
    PlantAbsolute(a, call ? kCall : kJmp, target);
  }
  EndSite(a, JumpKind::Auto, target);
}

// BBS, BBC #s, k: branch on status bit s set or clear; never extended.
void HandleStatusBranch(Isa& a) {
  const int32_t base = a.lex.ItemToken() == tBBS ? 0xF000 : 0xF400;
  const int32_t s = ReadBitNumber(a);
  ExpectComma(a);
  const int32_t target = SiteTarget(a, JumpKind::Status);
  const int64_t offset = Offset(a, target);
  if (!InBranchRange(offset)) {
    ReportOutOfReach(a, offset, "a branch on a status bit", -128, 126, false);
  } else if (offset & 1) {
    a.diag.ReportError(eAlignmentError);
  } else {
    a.image.PlantWord(BranchWord(base | (s & 7), offset));
  }
  EndSite(a, JumpKind::Status, target);
}

// A conditional branch k. Out of the branch's reach it becomes the opposite
// branch over one word followed by RJMP k. The form is recorded per branch so
// that a change between passes keeps the pass driver going.
void HandleConditionalBranch(Isa& a) {
  const int32_t base = ConditionalBase(a.lex.ItemToken());
  const int32_t target = SiteTarget(a, JumpKind::Conditional);
  const int64_t offset = Offset(a, target);
  BranchForms& forms = a.branches;
  if (offset & 1) {
    a.diag.ReportError(eAlignmentError);
  } else {
    const bool extended = !InBranchRange(offset);
    if (forms.Record(extended, a.pass.StatementNumber())) a.pass.branchChanged = true;
    if (!extended) {
      a.image.PlantWord(BranchWord(base, offset));
    } else if (!InRelativeJumpRange(offset - 2)) {
      // The jump of the extended form cannot reach either: refuse rather
      // than plant a jump to somewhere else.
      ReportOutOfReach(a, offset, "a branch extended with RJMP", -4094, 4096);
    } else {
      // A skip before it would pass over the inverted branch alone, and the
      // jump would then always run. The words are still planted, so that
      // the addresses after them stay as they are.
      if (a.segment().afterSkip) a.diag.ReportError(eIllegalSkip);
      a.image.PlantWord((base ^ 0x0400) | 0x0008);
      a.image.PlantWord(RelativeWord(kRjmp, offset - 2));
    }
  }
  if (!forms.Advance()) a.diag.ReportWarningNoLine("too many branches to keep track!");
  EndSite(a, JumpKind::Conditional, target);
}

}  // namespace krv
