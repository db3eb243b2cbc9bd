// The segment table and the program counters. Segment 0 is the default
// segment every pass starts in; 1 to 255 are named segments.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace krv {

struct TSegment {
  static constexpr uint8_t kFlowStops = 0, kFlows = 1, kFlowEndedByOrg = 2;
  uint32_t Start = 0;
  uint32_t Length = 0x300030;  // covers all four areas of the image
  int32_t PC = 0;              // next address to plant at
  int32_t StatementPC = 0;     // PC at the start of the current statement ("$")
  int32_t ElementPC = 0;       // address of the current data element (".")
  int32_t Disp = 0;            // a byte planted at PC goes to PC + Disp
  // Whether execution runs on into the next address (kFlows). The output
  // pass ends the flow at an ORG for its own warnings only (kFlowEndedByOrg):
  // every other pass lets it run on there, and what a segment carries into
  // the next pass is theirs, so that the output pass can be run ahead.
  uint8_t flow = kFlowStops;
  bool afterSkip = false;      // the last instruction may skip what follows
  uint32_t AddressSpace = 0;
  bool operator==(const TSegment&) const = default;

  // Whether the flow runs on here, as the warnings of the pass see it.
  bool Flows() const { return flow == kFlows; }
};

class Segments {
 public:
  static constexpr int kSegments = 256;
  void ResetPass() { table[0] = TSegment{}; }
  void StatementStart(int32_t seg) {
    TSegment& s = table[seg];
    s.StatementPC = s.PC;
    s.ElementPC = s.PC;
  }
  std::array<TSegment, kSegments> table{};
  int32_t count = 0;
};

// The segment the reading position is in: where bytes are planted and labels
// take their value. The table is the segments'; the index belongs to the
// reading state (a block saves and restores it with the position), so the
// cursor holds both by reference and follows every change of either.
class SegmentCursor {
 public:
  SegmentCursor(Segments& segments, const int32_t& index) : segments_(segments), index_(index) {}
  TSegment& operator()() const { return segments_.table[index_]; }

 private:
  Segments& segments_;
  const int32_t& index_;
};

}  // namespace krv
