#include "cpu/cpu.h"

#include <string>

#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

namespace {

// A profile gives the instruction groups and the I/O base of a device family.
struct TProfile {
  uint32_t Flags;
  int32_t IoBase;
};

constexpr uint32_t kAllFeatures = 0xFFFF;

constexpr TProfile kCore{0, 0};
constexpr TProfile kClassic{cfLPM | cfSRAM | cfLDD | cfIJMP | cfPUSH | cfADIW, 0};
constexpr TProfile kTiny{cfLPM | cfLPMExtra | cfSRAM | cfLDD | cfMOV16 | cfIJMP | cfPUSH | cfSPM | cfADIW, 0};
constexpr TProfile kMega8{kAllFeatures & ~(cf22BitPC | cfBREAK), 32};
constexpr TProfile kMega{kAllFeatures & ~cf22BitPC, 32};
constexpr TProfile kMega22{kAllFeatures & ~cfBREAK, 32};

static_assert(kClassic.Flags == 0x9419 && kTiny.Flags == 0xD43B && kMega8.Flags == 0xD7FF &&
              kMega.Flags == 0xF7FF && kMega22.Flags == 0xDFFF);

// ATTINY13 is a core device that adds these bits on top of its profile.
constexpr uint32_t kTiny13Extra =
    cfLPM | cfLPMExtra | cfSRAM | cfLDD | cfMOV16 | cfIJMP | cfPUSH | cfBREAK | cfSPM | cfADIW;
static_assert(kTiny13Extra == 0xF43B);

struct TDevice {
  std::string_view Name;         // as published in CPU_NAME
  std::string_view Accepted[3];  // lower case; unused slots empty
  const TProfile* Profile;
  uint32_t ExtraFlags;
  int32_t FlashSize, EepromSize, SramSize;
};

constexpr TDevice kDevices[] = {
    {"AT2333", {"2333", "at2333"}, &kClassic, 0, 2048, 128, 128},
    {"AT4433", {"4433", "at4433"}, &kClassic, 0, 2048, 256, 128},
    {"AT8515", {"8515", "at8515"}, &kClassic, 0, 8192, 512, 512},
    {"AT8535", {"8535", "at8535"}, &kClassic, 0, 8192, 512, 512},
    {"ATTINY11", {"t11", "tiny11", "attiny11"}, &kCore, 0, 1024, 0, 0},
    {"ATTINY12", {"t12", "tiny12", "attiny12"}, &kCore, 0, 1024, 64, 0},
    {"ATTINY13", {"t13", "tiny13", "attiny13"}, &kCore, kTiny13Extra, 1024, 64, 64},
    {"ATTINY15", {"t15", "tiny15", "attiny15"}, &kCore, 0, 1024, 64, 0},
    {"ATTINY24", {"t24", "tiny24", "attiny24"}, &kTiny, 0, 2048, 128, 128},
    {"ATTINY25", {"t25", "tiny25", "attiny25"}, &kTiny, 0, 2048, 128, 128},
    {"ATTINY26", {"t26", "tiny26", "attiny26"}, &kClassic, 0, 2048, 128, 128},
    {"ATTINY44", {"t44", "tiny44", "attiny44"}, &kTiny, 0, 4096, 256, 256},
    {"ATTINY45", {"t45", "tiny45", "attiny45"}, &kTiny, 0, 4096, 256, 256},
    {"ATTINY84", {"t84", "tiny84", "attiny84"}, &kTiny, 0, 8192, 512, 512},
    {"ATTINY85", {"t85", "tiny85", "attiny85"}, &kTiny, 0, 8192, 512, 512},
    {"ATMEGA8515", {"m8515", "mega8515", "atmega8515"}, &kClassic, 0, 8192, 512, 512},
    {"ATMEGA8535", {"m8535", "mega8535", "atmega8535"}, &kClassic, 0, 8192, 512, 512},
    {"ATMEGA88", {"m88", "mega88", "atmega88"}, &kMega8, 0, 8192, 512, 1024},
    {"ATMEGA8", {"m8", "mega8", "atmega8"}, &kMega8, 0, 8192, 512, 1024},
    {"ATMEGA16", {"m16", "mega16", "atmega16"}, &kMega, 0, 16384, 512, 1024},
    {"ATMEGA32", {"m32", "mega32", "atmega32"}, &kMega, 0, 32768, 1024, 2048},
    {"ATMEGA64", {"m64", "mega64", "atmega64"}, &kMega, 0, 65536, 2048, 4096},
    {"ATMEGA640", {"m640", "mega640", "atmega640"}, &kMega22, 0, 65536, 4096, 8192},
    {"ATMEGA128", {"m128", "mega128", "atmega128"}, &kMega, 0, 131072, 4096, 4096},
    {"ATMEGA1280", {"m1280", "mega1280", "atmega1280"}, &kMega22, 0, 131072, 4096, 8192},
    {"ATMEGA1281", {"m1281", "mega1281", "atmega1281"}, &kMega22, 0, 131072, 4096, 8192},
    {"ATMEGA162", {"m162", "mega162", "atmega162"}, &kMega, 0, 16384, 512, 1024},
    {"ATMEGA256", {"m256", "mega256", "atmega256"}, &kMega22, 0, 262144, 4096, 8192},
    {"ATMEGA2560", {"m2560", "mega2560", "atmega2560"}, &kMega22, 0, 262144, 4096, 8192},
    {"ATMEGA2561", {"m2561", "mega2561", "atmega2561"}, &kMega22, 0, 262144, 4096, 8192},
    {"INTERNAL", {"programmer", "internal"}, &kMega, 0, 65536, 4096, 8192},
};

// The feature symbols, in the order they are defined.
struct TFeatureSymbol {
  std::string_view Name;
  uint32_t Mask;
};

constexpr TFeatureSymbol kFeatureSymbols[] = {
    {"CPU_HAS_LPM", cfLPM},       {"CPU_HAS_LPM_EXTRA", cfLPMExtra}, {"CPU_HAS_ELPM", cfELPM},
    {"CPU_HAS_SRAM", cfSRAM},     {"CPU_HAS_LDD", cfLDD},            {"CPU_HAS_MOV16", cfMOV16},
    {"CPU_HAS_MUL", cfMUL},       {"CPU_HAS_MULS", cfMULS},          {"CPU_HAS_FMUL", cfFMUL},
    {"CPU_HAS_JMP", cfJMP},       {"CPU_HAS_IJMP", cfIJMP},          {"CPU_HAS_22BIT_PC", cf22BitPC},
    {"CPU_HAS_PUSH", cfPUSH},     {"CPU_HAS_BREAK", cfBREAK},        {"CPU_HAS_SPM", cfSPM},
    {"CPU_HAS_ADIW", cfADIW},
};

constexpr int32_t kKarvoVersion = 9;

const TDevice* FindDevice(std::string_view lowerName) {
  if (lowerName.empty()) return nullptr;
  for (const TDevice& d : kDevices) {
    for (std::string_view accepted : d.Accepted) {
      if (accepted == lowerName) return &d;
    }
  }
  return nullptr;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

}  // namespace

void Cpu::PassSetup() {
  SymbolTable& sy = a_.symbols;
  sy.DefineInternalInteger("true", 1);
  sy.DefineInternalInteger("TRUE", 1);
  sy.DefineInternalInteger("false", 0);
  sy.DefineInternalInteger("FALSE", 0);
  sy.DefineInternalInteger("KARVOAVR", 1);
  sy.DefineInternalInteger("KARVOVER", kKarvoVersion);
  // Taken once per run, so every pass publishes the same text.
  sy.DefineInternalString("TIMESTR", a_.pass.StartTime);
  for (const TFeatureSymbol& f : kFeatureSymbols) sy.DefineInternalInteger(f.Name, static_cast<int32_t>(f.Mask));
  state.Flags = 0;
  state.IoBase = 0;
  SelectDevice("generic");
}

bool Cpu::SelectDevice(std::string_view name) {
  SymbolTable& sy = a_.symbols;
  const std::string lower = LowerCase(name);
  bool found = true;
  if (lower == "generic") {
    SelectDevice("ATMEGA128");
  } else if (const TDevice* d = FindDevice(lower)) {
    state.Name = std::string(d->Name);
    sy.DefineInternalString("CPU_NAME", state.Name);
    state.Flags = d->Profile->Flags;
    state.IoBase = d->Profile->IoBase;
    sy.DefineInternalInteger("AVR_IO_BASE", state.IoBase);
    state.FlashSize = d->FlashSize;
    state.EepromSize = d->EepromSize;
    state.SramSize = d->SramSize;
    state.Flags |= d->ExtraFlags;
  } else {
    found = false;
  }
  sy.DefineInternalInteger("CPU_FLAGS", static_cast<int32_t>(state.Flags));
  return found;
}

std::string Cpu::DeviceNames() {
  std::string list;
  for (const TDevice& d : kDevices) {
    if (!list.empty()) list += ", ";
    list += d.Accepted[0];
  }
  return list;
}

// SETCPU "name": the operand must be a string; EvalString reports anything
// else as a syntax error and yields the empty name, which no device has.
void HandleSetCpu(Assembler& a) {
  const std::string name = a.eval.EvalString();
  if (a.cpu.SelectDevice(name)) return;
  a.diag.ReportError(eCpuNotSupported);
  if (!a.diag.NoteWanted()) return;
  a.diag.Note("no device is named \"" + name + "\"; the devices are " + Cpu::DeviceNames());
  a.diag.Note("each device also takes its longer names, such as tiny13 or attiny13 for t13, in upper or lower case");
}

// SETINSTSET n: the encoders use n as the feature set from here on; CPU_FLAGS
// keeps showing the selected device's flags.
void HandleSetInstSet(Assembler& a) { a.cpu.state.Flags = static_cast<uint32_t>(a.eval.EvalInteger()); }

// SETIOOFFSET n: a new I/O base for port operands, published as AVR_IO_BASE.
void HandleSetIoOffset(Assembler& a) {
  a.cpu.state.IoBase = a.eval.EvalInteger();
  a.symbols.DefineInternalInteger("AVR_IO_BASE", a.cpu.state.IoBase);
}

}  // namespace krv
