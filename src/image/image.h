// The memory image and the emission operations through which every directive
// and instruction plants bytes. Bytes reach the image only in the output pass;
// every other pass only moves program counters.
#pragma once
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "image/segments.h"

namespace krv {

class DataState;
class Diagnostics;
class LineRecords;
struct PassState;
struct TCpuState;

class Image {
 public:
  static constexpr uint32_t kCodeSize = 0x40000;
  // A watched range that starts at the highest address holds none.
  static constexpr int32_t kNoWatch = std::numeric_limits<int32_t>::max();
  // The second area holds EEPROM data: a segment placed there plants its
  // bytes there, and the output directives write it from offset 0.
  static constexpr uint32_t kEepromBase = 0x100000, kEepromSize = 0x10000;

  // Plants at `segment` for the device `cpu`, stores bytes only in the output
  // pass, refuses them inside an open structure (`data`), tells `lines` of
  // every byte while it records, and reports to `diag`.
  Image(Diagnostics& diag, SegmentCursor segment, const TCpuState& cpu, const PassState& pass,
        const DataState& data, LineRecords& lines);

  void ClearImage();
  // A byte into the code area outside the watched range is stored at once;
  // everything else takes the full path.
  void StoreImageByte(uint32_t address, int32_t value) {
    if (shortcuts && address < kCodeSize && !recording_ &&
        !(static_cast<int64_t>(address) >= WatchLo && static_cast<int64_t>(address) < WatchHi)) {
      ReadyBlock(address >> kBlockShift);
      MarkStored(address);
      code_[address] = static_cast<uint8_t>(value);
      return;
    }
    StoreImageByteSlow(address, value);
  }
  // The address ranges [first, end) where StoreImageByte has an effect: the
  // four areas and the watched range. A byte stored anywhere else is dropped.
  struct AddressRange {
    uint64_t first, end;
  };
  std::array<AddressRange, 5> EffectiveRanges() const;
  // The addresses where PlantByte plants without an error: inside the
  // current segment, and within the device's flash or from the EEPROM area on.
  std::array<AddressRange, 2> PlantableRanges() const;
  void PlantByte(int32_t value);
  void PlantDataByte(int32_t value);
  void PlantDataWord(int32_t value);
  void PlantWord(int32_t opcode);
  void PlantWordNoFlow(int32_t opcode);
  void PlantFeatureWord(int32_t opcode, bool flow, uint32_t mask);
  bool InSegment(int32_t p) const;
  // Whether a byte may be planted at this address of a segment: below the
  // device's flash size, or in the areas from the EEPROM area on, which are
  // not code.
  bool FitsFlash(int32_t address) const;
  void WarnDataInFlow();
  void WarnAfterSkip();
  // The check every data or space directive runs before its operands.
  void FlowCheck();
  // The same for ORG in the output pass, which ends the flow for the
  // warnings after it only (see TSegment::flow).
  void OrgFlowCheck();

  // The code area; every byte not stored since it was cleared reads 0xFF.
  const uint8_t* Code() const { return Code(0, kCodeSize); }
  // The same, where only the bytes from start to start + length are read.
  const uint8_t* Code(uint32_t start, uint32_t length) const;
  // The sum and the exclusive or of the code bytes from start to start +
  // length, which lie inside the code area. Each block's figures are kept
  // until a byte is stored in it, so checksums in a loop stay cheap.
  void CodeSumXor(uint32_t start, uint32_t length, uint32_t& sum, uint32_t& bits) const;

  // The second area (kEepromSize bytes from kEepromBase); every byte not
  // stored since it was cleared reads 0xFF.
  const uint8_t* Eeprom() const;
  // Whether a byte was stored in the second area since the image was last
  // cleared, and the offsets of the lowest and the highest one stored.
  bool EepromUsed() const { return eepromHi_ >= eepromLo_; }
  uint32_t EepromLow() const { return eepromLo_; }
  uint32_t EepromHigh() const { return eepromHi_; }

  // While set, every byte stored takes the full path, which tells the line
  // records (only the output pass of a run with a listing sets it).
  void SetRecording(bool on) { recording_ = on; }

  // The one-test paths of PlantWord, StoreImageByte and StoreWordBytes and
  // the kept block sums; off, every byte takes the full path.
  bool shortcuts = true;

  // The watched range [WatchLo, WatchHi): planting there draws a warning.
  // Empty from the start of every pass and after a WATCHAREA without range.
  int32_t WatchLo = kNoWatch;
  int32_t WatchHi = 0;
  void ClearWatch() {
    WatchLo = kNoWatch;
    WatchHi = 0;
  }

 private:
  void StoreImageByteSlow(uint32_t address, int32_t value);
  void ReportBeyondFlash(int32_t address);
  // PlantWord for an odd PC, an open structure or an address outside the segment.
  void PlantWordSlow(int32_t opcode);
  // The two bytes of a word planted at address, low byte first.
  void StoreWordBytes(int32_t address, int32_t opcode);
  void StoreWordBytesSlow(int32_t address, int32_t opcode);

  // The code area is cleared a block at a time when it is first needed: a
  // program that stores little (or a pass that stores nothing) does not pay
  // for filling all of it.
  static constexpr uint32_t kBlockShift = 12;  // 4 KiB blocks, 64 of them
  void ReadyBlock(uint32_t block) const {
    if (!(codeReady_ >> block & 1)) FillBlock(block);
  }
  void FillBlock(uint32_t block) const;
  void MarkStored(uint32_t address) {
    stored_ = true;
    summed_ &= ~(uint64_t{1} << (address >> kBlockShift));
  }

  Diagnostics& diag_;
  SegmentCursor segment_;
  const TCpuState& cpu_;
  const PassState& pass_;
  const DataState& data_;
  LineRecords& lines_;
  std::unique_ptr<uint8_t[]> code_;  // 0x000000, 256 KiB, left unset until ready
  mutable uint64_t codeReady_ = 0;   // bit b: block b of the code area holds its bytes
  mutable uint64_t summed_ = 0;      // bit b: blockSum_[b] and blockXor_[b] are current
  mutable uint32_t blockSum_[64] = {};
  mutable uint8_t blockXor_[64] = {};
  mutable std::vector<uint8_t> second_;  // 0x100000, 64 KiB once a byte is stored there or it is read
  uint32_t eepromLo_ = 1, eepromHi_ = 0;  // no byte stored while Lo > Hi
  uint8_t third_[16] = {};       // 0x200000
  uint8_t fourth_[48] = {};      // 0x300000
  bool stored_ = false;          // a byte stored since the areas were last cleared
  bool recording_ = false;
};

}  // namespace krv
