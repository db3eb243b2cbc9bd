// The device table and the current device: feature bits, I/O base and the
// predefined symbols published at the start of every pass.
#pragma once
#include <cstdint>
#include <string>

namespace krv {

class Assembler;

struct TCpuState {
  std::string Name;
  uint32_t Flags = 0;
  int32_t IoBase = 0;
};

class Cpu {
 public:
  explicit Cpu(Assembler& a) : a_(a) {}
  // Per-pass set-up: predefined symbols, then the default device.
  void PassSetup();
  TCpuState state;

 private:
  Assembler& a_;
};

}  // namespace krv
