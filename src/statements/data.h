// State of the data and storage directives that lives for one pass.
#pragma once
#include <array>
#include <cstdint>

namespace krv {

class Assembler;

// The segment fields a STRUCT saves and SEND restores.
struct TStructSave {
  int32_t PC = 0;
  uint32_t AddressSpace = 0;
  int32_t StatementPC = 0;
  int32_t ElementPC = 0;
  uint8_t flow = 0;  // as TSegment keeps it
  bool afterSkip = false;
};

class DataState {
 public:
  static constexpr int kStructLevels = 257;

  void ResetPass() {
    inStruct = false;
    structDepth = 0;
    IoDirection.fill(0);
    DbxStep = 0;
  }
  bool inStruct = false;
  int32_t structDepth = 0;
  std::array<uint8_t, 64> IoDirection{};
  uint8_t DbxStep = 0;
  uint8_t DbxKey = 0;
  std::array<TStructSave, kStructLevels> StructStack{};
};

}  // namespace krv
