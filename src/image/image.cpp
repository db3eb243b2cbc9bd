#include "image/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cpu/cpu.h"
#include "diag/diagnostics.h"
#include "driver/pass_state.h"
#include "expr/numbers.h"
#include "image/line_records.h"
#include "statements/data.h"

namespace krv {

namespace {

// First addresses and sizes of the three areas above the code area.
constexpr uint32_t kSecondBase = Image::kEepromBase, kSecondSize = Image::kEepromSize;
constexpr uint32_t kThirdBase = 0x200000, kThirdSize = 16;
constexpr uint32_t kFourthBase = 0x300000, kFourthSize = 48;

}  // namespace

static_assert(Image::kCodeSize >> 12 == 64, "one ready bit per code block");

Image::Image(Diagnostics& diag, SegmentCursor segment, const TCpuState& cpu, const PassState& pass,
             const DataState& data, LineRecords& lines)
    : diag_(diag),
      segment_(segment),
      cpu_(cpu),
      pass_(pass),
      data_(data),
      lines_(lines),
      code_(new uint8_t[kCodeSize]) {}

[[gnu::noinline]] void Image::FillBlock(uint32_t block) const {
  std::fill_n(code_.get() + (static_cast<size_t>(block) << kBlockShift), size_t{1} << kBlockShift, uint8_t{0xFF});
  codeReady_ |= uint64_t{1} << block;
  blockSum_[block] = 0xFF << kBlockShift;
  blockXor_[block] = 0;
  summed_ |= uint64_t{1} << block;
}

const uint8_t* Image::Code(uint32_t start, uint32_t length) const {
  if (length > 0 && start < kCodeSize) {
    const uint32_t last = (length > kCodeSize - start ? kCodeSize : start + length) - 1;
    for (uint32_t b = start >> kBlockShift; b <= last >> kBlockShift; ++b) ReadyBlock(b);
  }
  return code_.get();
}

void Image::CodeSumXor(uint32_t start, uint32_t length, uint32_t& sum, uint32_t& bits) const {
  constexpr uint32_t kBlock = uint32_t{1} << kBlockShift;
  sum = 0;
  bits = 0;
  const uint32_t end = start + length;
  while (start < end) {
    const uint32_t block = start >> kBlockShift;
    const uint32_t stop = std::min(end, (block + 1) << kBlockShift);
    const uint32_t n = stop - start;
    if (!(codeReady_ >> block & 1)) {
      // A block not yet filled reads 0xFF throughout.
      sum += 0xFF * n;
      bits ^= n & 1 ? 0xFF : 0;
    } else if (shortcuts && n == kBlock && (summed_ >> block & 1)) {
      sum += blockSum_[block];
      bits ^= blockXor_[block];
    } else {
      uint32_t s = 0;
      uint8_t x = 0;
      for (const uint8_t* p = code_.get() + start; p != code_.get() + stop; ++p) {
        s += *p;
        x ^= *p;
      }
      if (n == kBlock) {
        blockSum_[block] = s;
        blockXor_[block] = x;
        summed_ |= uint64_t{1} << block;
      }
      sum += s;
      bits ^= x;
    }
    start = stop;
  }
}

const uint8_t* Image::Eeprom() const {
  if (second_.empty()) second_.assign(kSecondSize, 0xFF);
  return second_.data();
}

void Image::ClearImage() {
  // The areas are still clear when nothing was stored since (most passes store
  // nothing: only the output pass and addressed binary includes do).
  if (!stored_) return;
  stored_ = false;
  codeReady_ = 0;
  std::fill(second_.begin(), second_.end(), 0xFF);
  eepromLo_ = 1;
  eepromHi_ = 0;
  std::fill(std::begin(third_), std::end(third_), 0);
  std::fill(std::begin(fourth_), std::end(fourth_), 0);
}

[[gnu::noinline]] void Image::StoreImageByteSlow(uint32_t address, int32_t value) {
  const int64_t at = address;
  if (at >= WatchLo && at < WatchHi) {
    char text[40];
    std::snprintf(text, sizeof text, "plants code at %06X", static_cast<unsigned>(address));
    diag_.ReportWarning(diag_.statementLine, text);
  }
  const uint8_t b = static_cast<uint8_t>(value);
  stored_ = true;  // the other areas count too
  if (recording_) lines_.Planted(address, b);
  if (address < kCodeSize) {
    ReadyBlock(address >> kBlockShift);
    MarkStored(address);
    code_[address] = b;
  } else if (address - kSecondBase < kSecondSize) {
    if (second_.empty()) second_.assign(kSecondSize, 0xFF);
    const uint32_t offset = address - kSecondBase;
    second_[offset] = b;
    if (!EepromUsed()) eepromLo_ = eepromHi_ = offset;
    eepromLo_ = std::min(eepromLo_, offset);
    eepromHi_ = std::max(eepromHi_, offset);
  } else if (address - kThirdBase < kThirdSize) {
    third_[address - kThirdBase] = b;
  } else if (address - kFourthBase < kFourthSize) {
    fourth_[address - kFourthBase] = b;
  }
  // Any other address is outside every area and is dropped.
}

bool Image::FitsFlash(int32_t address) const {
  return address < cpu_.FlashSize || address >= static_cast<int32_t>(kEepromBase);
}

// Code beyond the device's flash could never run on the chip: 205, with the
// device and its last flash address as a note.
[[gnu::noinline]] void Image::ReportBeyondFlash(int32_t address) {
  diag_.ReportError(eAddressError);
  if (!diag_.NoteWanted()) return;
  char text[160];
  std::snprintf(text, sizeof text, "0x%X is beyond the flash of the %s, whose last byte is at 0x%X",
                static_cast<unsigned>(address), cpu_.Name.c_str(), static_cast<unsigned>(cpu_.FlashSize - 1));
  diag_.Note(text);
}

std::array<Image::AddressRange, 5> Image::EffectiveRanges() const {
  // The watch test compares the unsigned address with the signed bounds.
  const uint64_t watchLo = WatchLo < 0 ? 0 : static_cast<uint64_t>(WatchLo);
  const uint64_t watchHi = WatchHi < 0 ? 0 : static_cast<uint64_t>(WatchHi);
  return {{{0, kCodeSize},
           {kSecondBase, kSecondBase + kSecondSize},
           {kThirdBase, kThirdBase + kThirdSize},
           {kFourthBase, kFourthBase + kFourthSize},
           {watchLo, std::max(watchLo, watchHi)}}};
}

std::array<Image::AddressRange, 2> Image::PlantableRanges() const {
  const TSegment& s = segment_();
  // InSegment: from the start to the end, below 0x80000000.
  const uint64_t lo = s.Start;
  const uint64_t hi = std::min<uint64_t>(static_cast<uint32_t>(s.Start + s.Length), uint64_t{1} << 31);
  const uint64_t flash = static_cast<uint64_t>(std::max(cpu_.FlashSize, 0));
  return {{{lo, std::max(lo, std::min(hi, flash))},
           {std::max(lo, uint64_t{kEepromBase}), std::max(hi, std::max(lo, uint64_t{kEepromBase}))}}};
}

bool Image::InSegment(int32_t p) const {
  const TSegment& s = segment_();
  const int64_t end = static_cast<uint32_t>(s.Start + s.Length);
  return p >= 0 && static_cast<int64_t>(p) >= s.Start && static_cast<int64_t>(p) < end;
}

void Image::PlantByte(int32_t value) {
  if (data_.inStruct) {
    diag_.ReportError(eNoBytesInStructure);
    return;
  }
  TSegment& s = segment_();
  const int32_t address = Wrap32(int64_t{s.PC} + s.Disp);
  const bool inside = InSegment(address);
  const bool fits = !inside || FitsFlash(address);
  if (inside && fits && pass_.outputPass) StoreImageByte(static_cast<uint32_t>(address), value & 0xFF);
  if (!inside) diag_.ReportError(eAddressError);
  if (!fits) ReportBeyondFlash(address);
  s.PC = Wrap32(int64_t{s.PC} + 1);
  s.flow = true;
}

void Image::PlantDataByte(int32_t value) {
  PlantByte(value);
  segment_().flow = false;
}

void Image::PlantDataWord(int32_t value) {
  PlantByte(value);
  PlantByte(value >> 8);
  segment_().flow = false;
}

void Image::PlantWord(int32_t opcode) {
  TSegment& seg = segment_();
  // The usual case at once: an even PC, both bytes inside the segment, no
  // structure open. The same steps as the two PlantByte calls below.
  if (shortcuts && !(seg.PC & 1) && !data_.inStruct) {
    const int32_t address = Wrap32(int64_t{seg.PC} + seg.Disp);
    // InSegment(address) && InSegment(address + 1, wrapped) in one test: from an
    // address >= 0 the next one is address + 1 unless that wraps negative,
    // and it lies inside whenever address + 1 is below the segment's end.
    const int64_t end = static_cast<uint32_t>(seg.Start + seg.Length);
    if (address >= 0 && address != INT32_MAX && static_cast<int64_t>(address) >= seg.Start &&
        static_cast<int64_t>(address) + 1 < end && FitsFlash(address + 1)) {
      // The segment moves on before the bytes are stored, which reads none
      // of it: the store is the last step, and nothing is kept across it.
      seg.PC = Wrap32(int64_t{seg.PC} + 2);
      seg.afterSkip = false;
      seg.flow = true;
      if (pass_.outputPass) StoreWordBytes(address, opcode);
      return;
    }
  }
  PlantWordSlow(opcode);
}

// Out of line, like PlantWordSlow: the fast path of PlantWord then makes
// no call and saves no registers.
[[gnu::noinline]] void Image::StoreWordBytes(int32_t address, int32_t opcode) {
  // Both bytes in one ready block of the code area and outside the watched
  // range: one test. Anything else takes the byte-wise path.
  const int64_t at = address;
  if (!recording_ && at >= 0 && at + 1 < kCodeSize && (at + 1 < WatchLo || at >= WatchHi) &&
      (codeReady_ >> (static_cast<uint32_t>(at) >> kBlockShift) & 1) && (~at & ((1 << kBlockShift) - 1)) != 0) {
    MarkStored(static_cast<uint32_t>(at));
    // Through a local pointer: a byte stored through code_ could be code_
    // itself as far as the compiler knows, which would be loaded again.
    uint8_t* const bytes = code_.get() + at;
    bytes[0] = static_cast<uint8_t>(opcode);
    bytes[1] = static_cast<uint8_t>(opcode >> 8);
    return;
  }
  StoreWordBytesSlow(address, opcode);
}

[[gnu::noinline]] void Image::StoreWordBytesSlow(int32_t address, int32_t opcode) {
  StoreImageByte(static_cast<uint32_t>(address), opcode & 0xFF);
  StoreImageByte(static_cast<uint32_t>(Wrap32(int64_t{address} + 1)), (opcode >> 8) & 0xFF);
}

[[gnu::noinline]] void Image::PlantWordSlow(int32_t opcode) {
  if (segment_().PC & 1) {
    diag_.ReportError(eAlignmentError);
    PlantByte(0xFF);
  }
  PlantByte(opcode & 0xFF);
  PlantByte((opcode >> 8) & 0xFF);
  TSegment& s = segment_();
  s.afterSkip = false;
  s.flow = true;
}

void Image::PlantWordNoFlow(int32_t opcode) {
  PlantWord(opcode);
  segment_().flow = false;
}

void Image::PlantFeatureWord(int32_t opcode, bool flow, uint32_t mask) {
  if (mask & cpu_.Flags) {
    PlantWord(opcode);
  } else {
    diag_.ReportError(eUnsupportedByCpu);
  }
  segment_().flow = flow;
}

void Image::WarnDataInFlow() {
  diag_.ReportWarning(diag_.statementLine,
                      " - this creates data or space that could be executed. (Use noflow?)");
}

void Image::WarnAfterSkip() {
  diag_.ReportWarning(diag_.statementLine, " - this is potentially skipped and that could cause problems");
}

void Image::OrgFlowCheck() {
  TSegment& s = segment_();
  if (s.afterSkip) WarnAfterSkip();
  if (!s.Flows()) return;
  WarnDataInFlow();
  s.flow = TSegment::kFlowEndedByOrg;
}

void Image::FlowCheck() {
  TSegment& s = segment_();
  if (s.afterSkip) WarnAfterSkip();
  if (s.Flows()) WarnDataInFlow();
  s.flow = false;
}

}  // namespace krv
