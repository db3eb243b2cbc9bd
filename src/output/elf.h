// The ELF file for debuggers, simulators and programmers: an executable for
// the AVR as the GNU linker would leave it, with the code range as .text, the
// EEPROM data as .eeprom, a symbol table and DWARF line information. The
// encoder below touches no file system and no assembler state; WriteElf
// gathers its input from a finished run.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace krv {

// Where the GNU tools place the EEPROM in the address space of an AVR ELF file.
inline constexpr uint32_t kElfEepromBase = 0x810000;

struct ElfSymbol {
  enum Place : uint8_t { kText, kEeprom, kAbsolute };
  std::string name;
  uint32_t value = 0;  // the address (the EEPROM's with kElfEepromBase) or the constant
  uint32_t size = 0;
  Place place = kAbsolute;
  bool object = false;  // a data object (STT_OBJECT) rather than a bare name
};

// Code of one source line: `size` bytes from `address` came from line `line`
// of file `file` (an index into ElfContents::files).
struct ElfLine {
  uint32_t address = 0;
  uint32_t size = 0;
  uint32_t file = 0;
  int32_t line = 0;
};

struct ElfContents {
  uint32_t flags = 0;  // e_flags: the architecture number avr-gcc gives the device
  uint32_t textAddress = 0;
  std::span<const uint8_t> text;
  // The EEPROM bytes, at kElfEepromBase + eepromOffset; no section when empty.
  uint32_t eepromOffset = 0;
  std::span<const uint8_t> eeprom;
  std::vector<ElfSymbol> symbols;
  // The line information; no debugging sections when `lines` is empty. Rows
  // may come in any order and overlap; where they do, the later row holds the
  // address (it planted the bytes that stayed).
  std::vector<std::string> files;
  std::vector<ElfLine> lines;
  // The compile unit: the first source file. No directory is recorded, so
  // that the file does not depend on where krv ran: relative names are
  // found from the debugger's current directory.
  std::string unitName;
  std::string producer;
};

// The complete file.
std::string ElfFileBytes(const ElfContents& contents);

// The debugging sections of the line information.
struct DwarfSections {
  std::string aranges, info, abbrev, line;
};
DwarfSections DwarfLineSections(const ElfContents& contents);

}  // namespace krv
