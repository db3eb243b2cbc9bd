// Which source line planted which bytes: one record per statement of the
// output pass, plus one per line passed over by conditional assembly. The
// source listing and the ELF line table are written from these records.
//
// Records are kept only in the output pass and only when a directive that
// needs them (OUTPUT_LIST, OUTPUT_ELF) has been met in an earlier pass; every
// other run pays one test of a flag per statement. The directive's handler
// calls Want() in every pass, since requests themselves are recorded only in
// the output pass, too late to switch the recording on for it.
//
// What a record says:
//  - Source: the slot of the file in the run's source table;
//    a.sources.Slot(Source).FileName is the name as krv opened it. A line of
//    a macro body names the file and line where the body is written (the
//    definition), not the line of the call; MacroDepth tells how many
//    expansions were open around it (0 outside any macro).
//  - Line: the line number in that file, from 1, of the statement's first item.
//  - Flags: kSkipped for a line passed over by IF/ELSE/SWITCH or a loop that
//    runs no time (no address, no bytes); kContinued for a further piece of
//    the same statement, made when it plants bytes that do not follow the
//    ones before (another address or another segment).
//  - Segment, AddressSpace: the segment the statement began in (0 is the
//    default one) and its SPACE tag (0 unless changed).
//  - PC: the segment's program counter when the statement began ("$"), the
//    value a label on the line takes.
//  - Address: the image address of the first planted byte, which is the PC
//    plus the DISP displacement (bytes stored elsewhere, as by INCLUDE_BIN
//    with an address, start a further piece whose PC is their address less
//    the displacement). Code-area
//    addresses are byte addresses below 0x40000; EEPROM data planted in the
//    second area lies from 0x100000.
//  - Bytes(rec): the bytes the statement planted at Address onwards, in order.
// The records are in the order the statements were assembled: a macro's body
// lines follow its call, an included file's lines its INCLUDE, and every run
// of a repetition block repeats its lines.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace krv {

class Image;
class Segments;
class SourceTable;
struct ReadingPosition;
struct Scope;
struct Symbol;

struct LineRecord {
  static constexpr uint8_t kSkipped = 1;
  static constexpr uint8_t kContinued = 2;

  int32_t Source = 0;
  int32_t Line = 0;
  uint16_t MacroDepth = 0;
  uint8_t Flags = 0;
  uint8_t Segment = 0;
  uint32_t AddressSpace = 0;
  int32_t PC = 0;
  uint32_t Address = 0;
  uint32_t BytesFrom = 0;  // offset into the shared byte store
  uint32_t ByteCount = 0;
};

class LineRecords {
 public:
  // Records the statements read at `position` (a statement in a macro
  // argument belongs to the body line the sources' argument stack names), at
  // the program counter of the segment of `scope`, and switches the recording
  // of `image` on and off with the records.
  LineRecords(Image& image, const SourceTable& sources, const ReadingPosition& position, const Scope& scope,
              const Segments& segments)
      : image_(image), sources_(sources), position_(position), scope_(scope), segments_(segments) {}

  // A directive that needs the records was met: the next output pass keeps them.
  void Want() { wanted_ = true; }
  bool Wanted() const { return wanted_; }
  // Called at the start of every pass: clears the records, and keeps them in
  // this pass when it is the output pass and they are wanted.
  void BeginPass(bool outputPass);
  // Whether this pass keeps records (tested before every call below).
  bool On() const { return on_; }

  // A statement starts: a record for it, at the lexer's current position (the
  // record of the statement before when that was on the same line and planted
  // nothing).
  void BeginStatement();
  // A byte was stored at `address` of the image for the current statement.
  void Planted(uint32_t address, uint8_t value);
  // Conditional assembly passed over the lines after line `opener` of the
  // active source (where the skip began) up to the line of the current item,
  // which ends the skip, or to the end of the source when it ended there.
  void SkippedAfter(int32_t opener);
  // A label took the program counter of `segment`. Which segment a label
  // was defined in tells a code address from one in a RAM segment that
  // shares the numbers; the symbol itself does not keep it.
  void Labelled(const Symbol* label, int32_t segment) { labels_.push_back({label, segment}); }
  struct LabelPlace {
    const Symbol* label;
    int32_t segment;
  };
  const std::vector<LabelPlace>& Labels() const { return labels_; }

  const std::vector<LineRecord>& Records() const { return records_; }
  std::span<const uint8_t> Bytes(const LineRecord& r) const {
    return {bytes_.data() + r.BytesFrom, r.ByteCount};
  }
  // Forgets the records and the request (the end of a run).
  void Clear();

 private:
  // The source slot, line and depth of the statement starting now.
  void Where(LineRecord& r) const;
  // The segment, PC and address of the current segment, with no bytes yet.
  void AtPC(LineRecord& r) const;

  Image& image_;
  const SourceTable& sources_;
  const ReadingPosition& position_;
  const Scope& scope_;
  const Segments& segments_;
  bool wanted_ = false;
  bool on_ = false;
  std::vector<LineRecord> records_;
  std::vector<uint8_t> bytes_;
  std::vector<LabelPlace> labels_;
};

}  // namespace krv
