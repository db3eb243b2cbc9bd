// The device table through SelectDevice, checked against an independent list
// of every device: published symbols, the recorded sizes (which no source can
// see) and every accepted spelling; and the symbols of the per-pass set-up.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "support/harness.h"

namespace krv {
namespace {

// One expected device. The bits of flags are the CPU_HAS_* values listed in the pass set-up test:
// 0x0001 is CPU_HAS_LPM alone, and 0xF7FB is every listed bit except CPU_HAS_ELPM (4) and
// CPU_HAS_22BIT_PC (2048).
struct DeviceRow {
  const char* name;
  std::vector<const char*> spellings;
  uint32_t flags;
  int32_t ioBase, flash, eeprom, sram, elfArch;
};

// Row order matters: the last test compares it with the order of Cpu::DeviceNames(). ATMEGA128,
// which also answers to "generic", is the device that PassSetup selects.
const DeviceRow kDevices[] = {
    {"AT2333", {"2333", "at2333"}, 0x9419, 0, 2048, 128, 128, 2},
    {"AT4433", {"4433", "at4433"}, 0x9419, 0, 4096, 256, 128, 2},
    {"AT8515", {"8515", "at8515"}, 0x9419, 0, 8192, 512, 512, 2},
    {"AT8535", {"8535", "at8535"}, 0x9419, 0, 8192, 512, 512, 2},
    {"ATTINY11", {"t11", "tiny11", "attiny11"}, 0x0001, 0, 1024, 0, 0, 1},
    {"ATTINY12", {"t12", "tiny12", "attiny12"}, 0x0001, 0, 1024, 64, 0, 1},
    {"ATTINY13", {"t13", "tiny13", "attiny13"}, 0xF43B, 0, 1024, 64, 64, 25},
    {"ATTINY15", {"t15", "tiny15", "attiny15"}, 0x0001, 0, 1024, 64, 0, 1},
    {"ATTINY24", {"t24", "tiny24", "attiny24"}, 0xF43B, 0, 2048, 128, 128, 25},
    {"ATTINY25", {"t25", "tiny25", "attiny25"}, 0xF43B, 0, 2048, 128, 128, 25},
    {"ATTINY26", {"t26", "tiny26", "attiny26"}, 0x9419, 0, 2048, 128, 128, 2},
    {"ATTINY44", {"t44", "tiny44", "attiny44"}, 0xF43B, 0, 4096, 256, 256, 25},
    {"ATTINY45", {"t45", "tiny45", "attiny45"}, 0xF43B, 0, 4096, 256, 256, 25},
    {"ATTINY84", {"t84", "tiny84", "attiny84"}, 0xF43B, 0, 8192, 512, 512, 25},
    {"ATTINY85", {"t85", "tiny85", "attiny85"}, 0xF43B, 0, 8192, 512, 512, 25},
    {"ATTINY2313", {"t2313", "tiny2313", "attiny2313"}, 0xF43B, 0, 2048, 128, 128, 25},
    {"ATTINY4313", {"t4313", "tiny4313", "attiny4313"}, 0xF43B, 0, 4096, 256, 256, 25},
    {"ATTINY861", {"t861", "tiny861", "attiny861"}, 0xF43B, 0, 8192, 512, 512, 25},
    {"ATMEGA8515", {"m8515", "mega8515", "atmega8515"}, 0xD5FB, 0, 8192, 512, 512, 4},
    {"ATMEGA8535", {"m8535", "mega8535", "atmega8535"}, 0xD5FB, 0, 8192, 512, 512, 4},
    {"ATMEGA48", {"m48", "mega48", "atmega48"}, 0xF5FB, 32, 4096, 256, 512, 4},
    {"ATMEGA88", {"m88", "mega88", "atmega88"}, 0xF5FB, 32, 8192, 512, 1024, 4},
    {"ATMEGA8", {"m8", "mega8", "atmega8"}, 0xD5FB, 32, 8192, 512, 1024, 4},
    {"ATMEGA16", {"m16", "mega16", "atmega16"}, 0xF7FB, 32, 16384, 512, 1024, 5},
    {"ATMEGA168", {"m168", "mega168", "atmega168"}, 0xF7FB, 32, 16384, 512, 1024, 5},
    {"ATMEGA16U2", {"m16u2", "mega16u2", "atmega16u2"}, 0xF63B, 32, 16384, 512, 512, 35},
    {"ATMEGA32", {"m32", "mega32", "atmega32"}, 0xF7FB, 32, 32768, 1024, 2048, 5},
    {"ATMEGA328", {"m328", "mega328", "atmega328"}, 0xF7FB, 32, 32768, 1024, 2048, 5},
    {"ATMEGA328P", {"m328p", "mega328p", "atmega328p"}, 0xF7FB, 32, 32768, 1024, 2048, 5},
    {"ATMEGA324P", {"m324p", "mega324p", "atmega324p"}, 0xF7FB, 32, 32768, 1024, 2048, 5},
    {"ATMEGA32U4", {"m32u4", "mega32u4", "atmega32u4"}, 0xF7FB, 32, 32768, 1024, 2560, 5},
    {"ATMEGA64", {"m64", "mega64", "atmega64"}, 0xF7FB, 32, 65536, 2048, 4096, 5},
    {"ATMEGA640", {"m640", "mega640", "atmega640"}, 0xF7FB, 32, 65536, 4096, 8192, 5},
    {"ATMEGA644P", {"m644p", "mega644p", "atmega644p"}, 0xF7FB, 32, 65536, 2048, 4096, 5},
    {"ATMEGA128", {"m128", "mega128", "atmega128", "generic"}, 0xF7FF, 32, 131072, 4096, 4096, 51},
    {"ATMEGA1280", {"m1280", "mega1280", "atmega1280"}, 0xF7FF, 32, 131072, 4096, 8192, 51},
    {"ATMEGA1281", {"m1281", "mega1281", "atmega1281"}, 0xF7FF, 32, 131072, 4096, 8192, 51},
    {"ATMEGA1284P", {"m1284p", "mega1284p", "atmega1284p"}, 0xF7FF, 32, 131072, 4096, 16384, 51},
    {"ATMEGA162", {"m162", "mega162", "atmega162"}, 0xF7FB, 32, 16384, 512, 1024, 5},
    {"ATMEGA256", {"m256", "mega256", "atmega256"}, 0xDFFF, 32, 262144, 4096, 8192, 6},
    {"ATMEGA2560", {"m2560", "mega2560", "atmega2560"}, 0xFFFF, 32, 262144, 4096, 8192, 6},
    {"ATMEGA2561", {"m2561", "mega2561", "atmega2561"}, 0xFFFF, 32, 262144, 4096, 8192, 6},
    {"INTERNAL", {"programmer", "internal"}, 0xF7FF, 32, 65536, 4096, 8192, 51},
};

// Finds a row by its exact published name. An unknown name records a failure but still returns the
// first row, so the caller holds a valid reference and the test runs on.
const DeviceRow& Row(std::string_view name) {
  for (const DeviceRow& d : kDevices) {
    if (d.name == name) return d;
  }
  ADD_FAILURE() << name << " is not in the table";
  return kDevices[0];
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "tiny13" -> "Tiny13": one spelling that is neither all lower nor all upper case.
std::string Mixed(std::string s) {
  // Raises every second character from index 0, so "mega8" becomes "MeGa8". Digits stay as they
  // are, and for a name like "m8" the result equals that of Upper, which merely tests the same
  // spelling twice.
  for (size_t i = 0; i < s.size(); i += 2) s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  return s;
}

// The references bind to members of h, so h must be declared before them. Building the harness has
// to leave the predefined symbols in the table, since one test looks up KARVOVER before it calls
// PassSetup itself.
struct CpuTest : ::testing::Test {
  test::Harness h{""};
  Cpu& cpu = h.a.cpu;
  SymbolTable& sy = h.a.symbols;

  // Looks the symbol up afresh on each call. If it is absent, the failure is recorded and an empty
  // static symbol is returned, so that reading a field in the caller's expectation does not go
  // through a null pointer.
  const Symbol& Sym(const char* name) {
    static const Symbol kMissing{};
    const Symbol* r = sy.FindSymbol(name, false);
    EXPECT_NE(r, nullptr) << name;
    return r ? *r : kMissing;
  }
  // Compares the whole selection with a row: first the state held by the Cpu, then the three
  // symbols published from it. The sizes and ElfArch are checked in the state alone. The spelling
  // goes into the trace, so a failure tells which name led to it.
  void ExpectDevice(const DeviceRow& d, const std::string& spelling) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(cpu.state.Name, d.name);
    EXPECT_EQ(cpu.state.Flags, d.flags);
    EXPECT_EQ(cpu.state.IoBase, d.ioBase);
    EXPECT_EQ(cpu.state.FlashSize, d.flash);
    EXPECT_EQ(cpu.state.EepromSize, d.eeprom);
    EXPECT_EQ(cpu.state.SramSize, d.sram);
    EXPECT_EQ(cpu.state.ElfArch, d.elfArch);
    EXPECT_EQ(Sym("CPU_NAME").Mode, T_String);
    EXPECT_EQ(Sym("CPU_NAME").StrValue(), d.name);
    EXPECT_EQ(Sym("CPU_FLAGS").IntValue, static_cast<int32_t>(d.flags));
    EXPECT_EQ(Sym("AVR_IO_BASE").IntValue, d.ioBase);
  }
};

TEST_F(CpuTest, EveryDeviceByEverySpelling) {
  // Pins the number of rows, so that a device dropped from the list above cannot go unnoticed in a
  // loop that would simply run shorter.
  ASSERT_EQ(std::size(kDevices), 43u);
  for (const DeviceRow& d : kDevices) {
    std::vector<std::string> names(d.spellings.begin(), d.spellings.end());
    for (const char* s : d.spellings) {
      names.push_back(Upper(s));
      names.push_back(Mixed(s));
    }
    for (const std::string& n : names) {
      // Start from a device that differs in every published value.
      ASSERT_TRUE(cpu.SelectDevice(d.flags == 0xF43B ? "m2560" : "t13"));
      EXPECT_TRUE(cpu.SelectDevice(n)) << n;
      ExpectDevice(d, n);
    }
  }
  EXPECT_EQ(h.a.pass.errors, 0);
}

TEST_F(CpuTest, UnknownNamesChangeNothingButRepublishTheFlags) {
  // Near misses of accepted names: blanks or a tab at either end or inside, bare family prefixes,
  // extra or missing characters and a padded number. They show that a name must match in full,
  // with no trimming and no prefix match. "2313" fails although "2333" is a valid short form,
  // because that device needs at least the t.
  const char* kUnknown[] = {"",      "atmega8 ", " m8",   "m8\t",  "atmega",  "mega",    "tiny", "t",
                            "at",    "m",        "m8m8",  "m 8",   "2313",    "attiny2314", "generic ",
                            "atmega128a", "internal1", "programmer\n", "m-8", "m08"};
  const DeviceRow& m8 = Row("ATMEGA8");
  for (const char* n : kUnknown) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(cpu.SelectDevice("m8"));
    // Flags changed behind the selection, as SETINSTSET does.
    cpu.state.Flags = 0x12345;
    EXPECT_FALSE(cpu.SelectDevice(n));
    EXPECT_EQ(cpu.state.Flags, 0x12345u);
    // The failed selection still copies the current flags into the symbol, so CPU_FLAGS shows
    // 0x12345 and no longer the value published when m8 was selected.
    EXPECT_EQ(Sym("CPU_FLAGS").IntValue, 0x12345);
    cpu.state.Flags = m8.flags;
    // State and symbol are both put back by hand, since ExpectDevice compares both with the row.
    // What it then proves is that the name, I/O base, sizes and ElfArch survived the failed call.
    sy.DefineInternalInteger("CPU_FLAGS", static_cast<int32_t>(m8.flags));
    ExpectDevice(m8, n);
  }
}

TEST_F(CpuTest, PassSetUpDefinesThePredefinedSymbolsInOrder) {
  // Emptying the table makes Count and At show just what PassSetup defines. The flags and I/O base
  // set below are wrong on purpose: the expected 0xF7FF and 32 can then come from nothing but the
  // set-up.
  sy.ClearSymbols();
  h.a.pass.StartTime = "03:07 pm Tue 9/Jun/2015";
  cpu.state.Flags = 0;
  cpu.state.IoBase = 7;
  cpu.PassSetup();

  struct Expected {
    const char* name;
    int32_t value;
  };
  // Listed in order of definition, which the loop checks by index. The feature bits double from 1
  // to 32768; the device's own symbols come last. The zeros of TIMESTR and CPU_NAME are not
  // compared, as these two are strings.
  const Expected kIntegers[] = {
      {"true", 1},          {"TRUE", 1},
      {"false", 0},         {"FALSE", 0},
      {"KARVOAVR", 1},      {"KARVOVER", 9},
      {"TIMESTR", 0},       {"CPU_HAS_LPM", 1},
      {"CPU_HAS_LPM_EXTRA", 2},  {"CPU_HAS_ELPM", 4},
      {"CPU_HAS_SRAM", 8},  {"CPU_HAS_LDD", 16},
      {"CPU_HAS_MOV16", 32},  {"CPU_HAS_MUL", 64},
      {"CPU_HAS_MULS", 128},  {"CPU_HAS_FMUL", 256},
      {"CPU_HAS_JMP", 512},   {"CPU_HAS_IJMP", 1024},
      {"CPU_HAS_22BIT_PC", 2048}, {"CPU_HAS_PUSH", 4096},
      {"CPU_HAS_BREAK", 8192},    {"CPU_HAS_SPM", 16384},
      {"CPU_HAS_ADIW", 32768},    {"CPU_NAME", 0},
      {"AVR_IO_BASE", 32},        {"CPU_FLAGS", 0xF7FF},
  };
  // Must be an ASSERT: with fewer symbols than rows, the loop would call At beyond the end of the
  // table.
  ASSERT_EQ(sy.Count(), std::size(kIntegers));
  size_t k = 0;
  for (const Expected& e : kIntegers) {
    const Symbol* r = &sy.At(k++);
    EXPECT_EQ(r->Name(), e.name);
    EXPECT_TRUE(r->internal) << e.name;
    const std::string n = e.name;
    if (n == "TIMESTR" || n == "CPU_NAME") {
      EXPECT_EQ(r->Mode, T_String) << n;
      EXPECT_EQ(r->StrValue(), n == "TIMESTR" ? "03:07 pm Tue 9/Jun/2015" : "ATMEGA128");
    } else {
      EXPECT_EQ(r->Mode, T_Integer) << n;
      EXPECT_EQ(r->IntValue, e.value) << n;
    }
  }
  ExpectDevice(Row("ATMEGA128"), "pass set-up");
  EXPECT_EQ(h.a.pass.errors, 0);
}

TEST_F(CpuTest, PassSetUpStartsFromTheDefaultWhateverTheLastPassLeft) {
  ASSERT_TRUE(cpu.SelectDevice("t12"));
  cpu.state.Flags = 0xFFFFFFFF;
  cpu.state.IoBase = -5;
  cpu.PassSetup();
  ExpectDevice(Row("ATMEGA128"), "next pass");
}

TEST_F(CpuTest, APredefinedNameOfAnotherKindKeepsTheSourcesValue) {
  // Both pointers are read again after SelectDevice and PassSetup, so the test depends on symbols
  // keeping their address while others are defined.
  Symbol* label = sy.FindSymbol("KARVOVER", false);
  ASSERT_NE(label, nullptr);
  label->Mode = T_Addr;
  label->IntValue = 0x40;
  Symbol* name = sy.FindSymbol("CPU_NAME", false);
  ASSERT_NE(name, nullptr);
  name->Mode = T_Integer;
  name->IntValue = 3;
  h.a.pass.errors = 0;
  // A line counts one error at most, so the remembered line is reset; otherwise an earlier error
  // on the same line could swallow the one expected here.
  h.a.diag.lastErrorLine = -1;
  ASSERT_TRUE(cpu.SelectDevice("m8"));
  cpu.PassSetup();
  // One error counted (both conflicts are on the same line); every other step ran.
  EXPECT_EQ(h.a.pass.errors, 1);
  EXPECT_EQ(label->Mode, T_Addr);
  EXPECT_EQ(label->IntValue, 0x40);
  EXPECT_EQ(name->Mode, T_Integer);
  EXPECT_EQ(name->IntValue, 3);
  EXPECT_EQ(Sym("CPU_HAS_ADIW").IntValue, 32768);
  EXPECT_EQ(cpu.state.Name, "ATMEGA128");
  EXPECT_EQ(Sym("CPU_FLAGS").IntValue, 0xF7FF);
  EXPECT_EQ(Sym("AVR_IO_BASE").IntValue, 32);
}

TEST(CpuRun, TimeStampIsTheRunsClock) {
  MemoryFiles files;
  // The directive prints the value of TIMESTR to the error stream. The text must come out exactly
  // as given to SetClock, and once, although a run takes several passes.
  files.files["t.asm"] = " DIZURIVAVI TIMESTR\n";
  std::ostringstream out, err;
  Assembler a(out, err, files);
  a.SetClock("11:59 am Sun 31/Dec/2000", 1);
  EXPECT_EQ(a.Assemble("t.asm"), kExitOk);
  EXPECT_EQ(err.str(), "11:59 am Sun 31/Dec/2000\nnErrors = 0 nRedef = 0 nUndef = 0\n");
}

// The list in the note of "CPU not supported" names each device once, by a
// name that selects it.
TEST_F(CpuTest, DeviceNamesOfTheNoteSelectEveryDeviceOnce) {
  std::vector<std::string> selected;
  // The added separator ends the last name like the others, so the loop needs no special case: "A,
  // B" becomes "A, B, " and yields A and B.
  std::string list = Cpu::DeviceNames() + ", ";
  for (size_t at = 0, comma; (comma = list.find(", ", at)) != std::string::npos; at = comma + 2) {
    const std::string name = list.substr(at, comma - at);
    EXPECT_TRUE(cpu.SelectDevice(name)) << name;
    // Records the device now selected, not the name tried. A name that fails leaves the previous
    // device in place, which then appears twice and breaks the comparison below.
    selected.push_back(cpu.state.Name);
  }
  std::vector<std::string> expected;
  for (const DeviceRow& d : kDevices) expected.emplace_back(d.name);
  EXPECT_EQ(selected, expected);
}

}  // namespace
}  // namespace krv
