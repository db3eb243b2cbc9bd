/*
 * Keeps a constant table of devices and makes one row of it the current device. PassSetup defines
 * the fixed symbols and then selects the default device, so a pass starts from the same state
 * whatever the previous one selected. SelectDevice lower-cases the name, finds the row, copies it
 * into state and publishes the name, I/O base and flags as symbols. The feature masks are combined
 * at compile time from the bits in the header, and those same bits become the values of the
 * feature symbols.
 */
#include "cpu/cpu.h"

#include <string>

#include "driver/pass_state.h"
#include "keywords/ascii.h"
#include "symbols/symbols.h"

namespace krv {

namespace {

// The instruction sets, named by the GNU architecture whose devices share
// them. Each device names its own set; where devices of one architecture
// differ (BREAK on the ATmega88 but not the ATmega8), the device says so.
constexpr uint32_t kAllFeatures = 0xFFFF;
constexpr uint32_t kAvr1 = cfLPM;
// The common base of the sets below. Two lines grow from it: kAvr25 and kAvr35 without the
// multiply bits, and kAvr4 up to kAvr6 with them.
constexpr uint32_t kAvr2 = cfLPM | cfSRAM | cfLDD | cfIJMP | cfPUSH | cfADIW;
constexpr uint32_t kAvr25 = kAvr2 | cfLPMExtra | cfMOV16 | cfSPM | cfBREAK;
constexpr uint32_t kAvr35 = kAvr25 | cfJMP;
constexpr uint32_t kAvr4 = kAvr2 | cfLPMExtra | cfMOV16 | cfMUL | cfMULS | cfFMUL | cfSPM;
constexpr uint32_t kAvr4Break = kAvr4 | cfBREAK;
// From here each set adds one bit to the one before: 0xF5FB with cfJMP gives 0xF7FB, with cfELPM
// 0xF7FF, and with cf22BitPC 0xFFFF.
constexpr uint32_t kAvr5 = kAvr4Break | cfJMP;
constexpr uint32_t kAvr51 = kAvr5 | cfELPM;
constexpr uint32_t kAvr6 = kAvr51 | cf22BitPC;
// ATMEGA256 has no counterpart in the GNU tool chain to check it against: it
// keeps the set it always had, all but BREAK.
constexpr uint32_t kMega256 = kAllFeatures & ~cfBREAK;

// Programs can read these masks through CPU_FLAGS, so their values are part of the language.
// Renumbering a feature bit or changing what a set contains stops the build here until the
// expected values are changed too.
static_assert(kAvr2 == 0x9419 && kAvr25 == 0xF43B && kAvr35 == 0xF63B && kAvr4 == 0xD5FB &&
              kAvr4Break == 0xF5FB && kAvr5 == 0xF7FB && kAvr51 == 0xF7FF && kAvr6 == 0xFFFF &&
              kMega256 == 0xDFFF);

struct TDevice {
  std::string_view Name;         // as published in CPU_NAME
  std::string_view Accepted[3];  // lower case, the shortest first; unused slots empty
  uint32_t Flags;
  // Either 0 or 32 in this table; SelectDevice copies it to state and to AVR_IO_BASE.
  int32_t IoBase;
  // All three in bytes, with 0 where the device has no such memory, as for EEPROM and SRAM of the
  // ATTINY11.
  int32_t FlashSize, EepromSize, SramSize;
  int32_t ElfArch;  // the GNU architecture number: 1, 2, 25, 35, 4, 5, 51, 6
};

// Accepted names must be lower case and not used by two rows: FindDevice compares them with an
// already lower-cased name and returns the first match. The row order shows in the list made by
// DeviceNames. Flags and ElfArch are given separately, so a new row has to keep the two in step,
// such as kAvr25 with 25.
constexpr TDevice kDevices[] = {
    {"AT2333", {"2333", "at2333"}, kAvr2, 0, 2048, 128, 128, 2},
    {"AT4433", {"4433", "at4433"}, kAvr2, 0, 4096, 256, 128, 2},
    {"AT8515", {"8515", "at8515"}, kAvr2, 0, 8192, 512, 512, 2},
    {"AT8535", {"8535", "at8535"}, kAvr2, 0, 8192, 512, 512, 2},
    {"ATTINY11", {"t11", "tiny11", "attiny11"}, kAvr1, 0, 1024, 0, 0, 1},
    {"ATTINY12", {"t12", "tiny12", "attiny12"}, kAvr1, 0, 1024, 64, 0, 1},
    {"ATTINY13", {"t13", "tiny13", "attiny13"}, kAvr25, 0, 1024, 64, 64, 25},
    {"ATTINY15", {"t15", "tiny15", "attiny15"}, kAvr1, 0, 1024, 64, 0, 1},
    {"ATTINY24", {"t24", "tiny24", "attiny24"}, kAvr25, 0, 2048, 128, 128, 25},
    {"ATTINY25", {"t25", "tiny25", "attiny25"}, kAvr25, 0, 2048, 128, 128, 25},
    {"ATTINY26", {"t26", "tiny26", "attiny26"}, kAvr2, 0, 2048, 128, 128, 2},
    {"ATTINY44", {"t44", "tiny44", "attiny44"}, kAvr25, 0, 4096, 256, 256, 25},
    {"ATTINY45", {"t45", "tiny45", "attiny45"}, kAvr25, 0, 4096, 256, 256, 25},
    {"ATTINY84", {"t84", "tiny84", "attiny84"}, kAvr25, 0, 8192, 512, 512, 25},
    {"ATTINY85", {"t85", "tiny85", "attiny85"}, kAvr25, 0, 8192, 512, 512, 25},
    {"ATTINY2313", {"t2313", "tiny2313", "attiny2313"}, kAvr25, 0, 2048, 128, 128, 25},
    {"ATTINY4313", {"t4313", "tiny4313", "attiny4313"}, kAvr25, 0, 4096, 256, 256, 25},
    {"ATTINY861", {"t861", "tiny861", "attiny861"}, kAvr25, 0, 8192, 512, 512, 25},
    {"ATMEGA8515", {"m8515", "mega8515", "atmega8515"}, kAvr4, 0, 8192, 512, 512, 4},
    {"ATMEGA8535", {"m8535", "mega8535", "atmega8535"}, kAvr4, 0, 8192, 512, 512, 4},
    {"ATMEGA48", {"m48", "mega48", "atmega48"}, kAvr4Break, 32, 4096, 256, 512, 4},
    {"ATMEGA88", {"m88", "mega88", "atmega88"}, kAvr4Break, 32, 8192, 512, 1024, 4},
    {"ATMEGA8", {"m8", "mega8", "atmega8"}, kAvr4, 32, 8192, 512, 1024, 4},
    {"ATMEGA16", {"m16", "mega16", "atmega16"}, kAvr5, 32, 16384, 512, 1024, 5},
    {"ATMEGA168", {"m168", "mega168", "atmega168"}, kAvr5, 32, 16384, 512, 1024, 5},
    {"ATMEGA16U2", {"m16u2", "mega16u2", "atmega16u2"}, kAvr35, 32, 16384, 512, 512, 35},
    {"ATMEGA32", {"m32", "mega32", "atmega32"}, kAvr5, 32, 32768, 1024, 2048, 5},
    {"ATMEGA328", {"m328", "mega328", "atmega328"}, kAvr5, 32, 32768, 1024, 2048, 5},
    {"ATMEGA328P", {"m328p", "mega328p", "atmega328p"}, kAvr5, 32, 32768, 1024, 2048, 5},
    {"ATMEGA324P", {"m324p", "mega324p", "atmega324p"}, kAvr5, 32, 32768, 1024, 2048, 5},
    {"ATMEGA32U4", {"m32u4", "mega32u4", "atmega32u4"}, kAvr5, 32, 32768, 1024, 2560, 5},
    {"ATMEGA64", {"m64", "mega64", "atmega64"}, kAvr5, 32, 65536, 2048, 4096, 5},
    {"ATMEGA640", {"m640", "mega640", "atmega640"}, kAvr5, 32, 65536, 4096, 8192, 5},
    {"ATMEGA644P", {"m644p", "mega644p", "atmega644p"}, kAvr5, 32, 65536, 2048, 4096, 5},
    {"ATMEGA128", {"m128", "mega128", "atmega128"}, kAvr51, 32, 131072, 4096, 4096, 51},
    {"ATMEGA1280", {"m1280", "mega1280", "atmega1280"}, kAvr51, 32, 131072, 4096, 8192, 51},
    {"ATMEGA1281", {"m1281", "mega1281", "atmega1281"}, kAvr51, 32, 131072, 4096, 8192, 51},
    {"ATMEGA1284P", {"m1284p", "mega1284p", "atmega1284p"}, kAvr51, 32, 131072, 4096, 16384, 51},
    {"ATMEGA162", {"m162", "mega162", "atmega162"}, kAvr5, 32, 16384, 512, 1024, 5},
    {"ATMEGA256", {"m256", "mega256", "atmega256"}, kMega256, 32, 262144, 4096, 8192, 6},
    {"ATMEGA2560", {"m2560", "mega2560", "atmega2560"}, kAvr6, 32, 262144, 4096, 8192, 6},
    {"ATMEGA2561", {"m2561", "mega2561", "atmega2561"}, kAvr6, 32, 262144, 4096, 8192, 6},
    // A model, not a chip: the instruction set of the ATmega128.
    {"INTERNAL", {"programmer", "internal"}, kAvr51, 32, 65536, 4096, 8192, 51},
};

// The feature symbols, in the order they are defined.
struct TFeatureSymbol {
  std::string_view Name;
  uint32_t Mask;
};

// The values are bit masks, not yes-or-no answers, and do not depend on the device. CPU_HAS_MUL is
// 64 even on a device without MUL; a program has to test it against CPU_FLAGS to learn whether the
// feature is there.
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
  // Unused Accepted slots are empty views, so an empty name would otherwise match the first row
  // that has one, AT2333.
  if (lowerName.empty()) return nullptr;
  for (const TDevice& d : kDevices) {
    for (std::string_view accepted : d.Accepted) {
      if (accepted == lowerName) return &d;
    }
  }
  // The caller has to handle a null result; a non-null one points into the constant table and
  // stays valid for the whole run.
  return nullptr;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

}  // namespace

void Cpu::PassSetup() {
  SymbolTable& sy = symbols_;
  sy.DefineInternalInteger("true", 1);
  sy.DefineInternalInteger("TRUE", 1);
  sy.DefineInternalInteger("false", 0);
  sy.DefineInternalInteger("FALSE", 0);
  sy.DefineInternalInteger("KARVOAVR", 1);
  sy.DefineInternalInteger("KARVOVER", kKarvoVersion);
  // Taken once per run, so every pass publishes the same text.
  sy.DefineInternalString("TIMESTR", pass_.StartTime);
  for (const TFeatureSymbol& f : kFeatureSymbols) sy.DefineInternalInteger(f.Name, static_cast<int32_t>(f.Mask));
  state.Flags = 0;
  state.IoBase = 0;
  // Replaces whatever device an earlier pass left in force, and defines CPU_NAME, AVR_IO_BASE and
  // CPU_FLAGS for this pass.
  SelectDevice("generic");
}

bool Cpu::SelectDevice(std::string_view name) {
  SymbolTable& sy = symbols_;
  const std::string lower = LowerCase(name);
  bool found = true;
  if (lower == "generic") {
    // "generic" is an alias and not a table row. The call goes one level deep, because "atmega128"
    // is found in the table, and CPU_NAME then reads ATMEGA128. The inner call has already defined
    // CPU_FLAGS; the definition below repeats the same value.
    SelectDevice("ATMEGA128");
  } else if (const TDevice* d = FindDevice(lower)) {
    state.Name = std::string(d->Name);
    sy.DefineInternalString("CPU_NAME", state.Name);
    state.Flags = d->Flags;
    state.IoBase = d->IoBase;
    sy.DefineInternalInteger("AVR_IO_BASE", state.IoBase);
    state.FlashSize = d->FlashSize;
    state.EepromSize = d->EepromSize;
    state.SramSize = d->SramSize;
    state.ElfArch = d->ElfArch;
  } else {
    // Neither state nor the other device symbols have been touched at this point, so the previous
    // device remains complete.
    found = false;
  }
  // Taken from state and not from the table row, so it also gives the right value after a failed
  // lookup.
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

}  // namespace krv
