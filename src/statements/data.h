// State of the data and storage directives that lives for one pass.
#pragma once
#include <array>
#include <cstdint>

namespace krv {

class Assembler;

class DataState {
 public:
  void ResetPass() {
    bInStruct = false;
    nStructDepth = 0;
    IoDirection.fill(0);
    DbxStep = 0;
  }
  bool bInStruct = false;
  int32_t nStructDepth = 0;
  std::array<uint8_t, 64> IoDirection{};
  uint8_t DbxStep = 0;
  uint8_t DbxKey = 0;
};

}  // namespace krv
