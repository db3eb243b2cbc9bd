// The device table and the current device: feature bits, I/O base and the
// predefined symbols published at the start of every pass.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

struct PassState;
class SymbolTable;

// Feature bits of Flags; each is also published as the integer symbol named in
// its comment, with the mask as value.
enum TCpuFeature : uint32_t {
  cfLPM = 0x0001,       // CPU_HAS_LPM: LPM in every form
  cfLPMExtra = 0x0002,  // CPU_HAS_LPM_EXTRA: LPM Rd, Z and LPM Rd, Z+
  cfELPM = 0x0004,      // CPU_HAS_ELPM: ELPM in every form
  cfSRAM = 0x0008,      // CPU_HAS_SRAM: direct data-space loads and stores
  cfLDD = 0x0010,       // CPU_HAS_LDD: X and Y, post-increment, pre-decrement, displacement
  cfMOV16 = 0x0020,     // CPU_HAS_MOV16: MOVW and the one-word LDW
  cfMUL = 0x0040,       // CPU_HAS_MUL: MUL
  cfMULS = 0x0080,      // CPU_HAS_MULS: MULS, MULSU
  cfFMUL = 0x0100,      // CPU_HAS_FMUL: FMUL, FMULS, FMULSU
  cfJMP = 0x0200,       // CPU_HAS_JMP: JMP, CALL
  cfIJMP = 0x0400,      // CPU_HAS_IJMP: IJMP, ICALL
  cf22BitPC = 0x0800,   // CPU_HAS_22BIT_PC: EIJMP, EICALL
  cfPUSH = 0x1000,      // CPU_HAS_PUSH: PUSH, POP
  cfBREAK = 0x2000,     // CPU_HAS_BREAK: BREAK
  cfSPM = 0x4000,       // CPU_HAS_SPM: SPM
  cfADIW = 0x8000,      // CPU_HAS_ADIW: ADIW, SBIW, INC/DEC/TST of a register pair
};

struct TCpuState {
  std::string Name;     // published as CPU_NAME, upper case
  uint32_t Flags = 0;   // what the encoders accept; SETINSTSET may set any bits
  int32_t IoBase = 0;   // subtracted from port operands; published as AVR_IO_BASE
  int32_t FlashSize = 0;  // bytes
  int32_t EepromSize = 0;
  int32_t SramSize = 0;
  // The GNU architecture number of the device's instruction set (avr1 to
  // avr6, avr25, avr35, avr51), as ELF files and -mmcu=avrN name it.
  int32_t ElfArch = 0;
  bool operator==(const TCpuState&) const = default;
};

class Cpu {
 public:
  // Publishes the predefined names in `symbols`; TIMESTR is the pass's start time.
  Cpu(SymbolTable& symbols, const PassState& pass) : symbols_(symbols), pass_(pass) {}

  // Per-pass set-up: predefined symbols, then the default device.
  void PassSetup();

  // Selects a device by one of its accepted names, compared lower-cased; false
  // when no device has that name, leaving the device as it was. Either way
  // CPU_FLAGS is defined again with the flags in force.
  bool SelectDevice(std::string_view name);

  // The shortest accepted name of every device, in table order, for messages.
  static std::string DeviceNames();

  // True when the current instruction set has the feature bit(s) `mask`.
  bool Has(uint32_t mask) const { return (state.Flags & mask) != 0; }

  TCpuState state;

 private:
  SymbolTable& symbols_;
  const PassState& pass_;
};

}  // namespace krv
