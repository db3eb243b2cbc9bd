// The segment table and the program counters. Segment 0 is the code segment
// every pass starts in.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace krv {

struct TSegment {
  int32_t PC = 0;           // next address to plant at
  int32_t StatementPC = 0;  // PC at the start of the current statement ("$")
  int32_t ElementPC = 0;    // address of the current data element (".")
  uint32_t AddressSpace = 0;
};

class Segments {
 public:
  static constexpr int kSegments = 256;
  void ResetPass();
  void StatementStart(int32_t seg) {
    TSegment& s = table[seg];
    s.StatementPC = s.PC;
    s.ElementPC = s.PC;
  }
  std::array<TSegment, kSegments> table{};
  int32_t nSegments = 0;
};

}  // namespace krv
