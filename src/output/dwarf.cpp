// DWARF line information for the ELF file: a version 2 line program (what the
// GNU assembler writes for the AVR, and what every reader of the GNU tool
// chain in use takes), one compile unit that points at it, and the address
// ranges the unit covers.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "output/elf.h"
#include "output/little_endian.h"

namespace krv {

namespace {

using namespace little_endian;

void PutUleb(std::string& out, uint64_t v) {
  do {
    uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    Put8(out, b);
  } while (v != 0);
}
void PutSleb(std::string& out, int64_t v) {
  for (;;) {
    const uint8_t b = v & 0x7F;
    v >>= 7;  // arithmetic: the sign stays
    const bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
    Put8(out, done ? b : b | 0x80);
    if (done) return;
  }
}

// Line program parameters: the usual ones. Code addresses advance by 1 so that
// data lines of odd sizes in the code need no special treatment.
constexpr uint8_t kMinInstLength = 1;
constexpr int kLineBase = -5;
constexpr int kLineRange = 14;
constexpr int kOpcodeBase = 10;  // the nine standard opcodes of version 2

enum : uint8_t {
  DW_LNS_copy = 1,
  DW_LNS_advance_pc = 2,
  DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4,
  DW_LNE_end_sequence = 1,
  DW_LNE_set_address = 2,
};

// One address run of one line after overlaps are settled.
struct Row {
  uint32_t address, end;
  uint32_t file;
  int32_t line;
};

// The rows inside the text range, each byte owned by the last row that
// covers it, adjacent pieces of one line joined.
std::vector<Row> SettledRows(const ElfContents& c) {
  const uint64_t lo = c.textAddress, hi = lo + c.text.size();
  std::vector<int32_t> owner(c.text.size(), -1);
  for (size_t i = 0; i < c.lines.size(); ++i) {
    const ElfLine& l = c.lines[i];
    if (l.line < 1 || l.file >= c.files.size()) continue;
    const uint64_t from = std::max<uint64_t>(l.address, lo), to = std::min<uint64_t>(uint64_t{l.address} + l.size, hi);
    for (uint64_t a = from; a < to; ++a) owner[a - lo] = static_cast<int32_t>(i);
  }
  std::vector<Row> rows;
  for (size_t k = 0; k < owner.size(); ++k) {
    if (owner[k] < 0) continue;
    const ElfLine& l = c.lines[static_cast<size_t>(owner[k])];
    const uint32_t address = static_cast<uint32_t>(lo + k);
    if (!rows.empty() && rows.back().end == address &&
        (owner[k - 1] == owner[k] || (rows.back().file == l.file && rows.back().line == l.line))) {
      ++rows.back().end;
    } else {
      rows.push_back({address, address + 1, l.file, l.line});
    }
  }
  return rows;
}

// The statements of the line program for the rows; each run of adjacent rows
// is one sequence.
std::string LineProgram(const std::vector<Row>& rows) {
  std::string out;
  size_t i = 0;
  while (i < rows.size()) {
    // A sequence starts with the registers at their initial values.
    uint32_t address = rows[i].address, file = 0;
    int64_t line = 1;
    Put8(out, 0);
    PutUleb(out, 5);
    Put8(out, DW_LNE_set_address);
    Put32(out, address);
    for (;; ++i) {
      const Row& r = rows[i];
      if (r.file != file) {
        Put8(out, DW_LNS_set_file);
        PutUleb(out, r.file + 1);
        file = r.file;
      }
      int64_t lineDelta = r.line - line;
      const uint32_t addressDelta = (r.address - address) / kMinInstLength;
      if (lineDelta < kLineBase || lineDelta >= kLineBase + kLineRange) {
        Put8(out, DW_LNS_advance_line);
        PutSleb(out, lineDelta);
        lineDelta = 0;
      }
      const uint64_t special = static_cast<uint64_t>(lineDelta - kLineBase) + uint64_t{kLineRange} * addressDelta + kOpcodeBase;
      if (special <= 255) {
        Put8(out, static_cast<uint32_t>(special));
      } else {
        if (addressDelta != 0) {
          Put8(out, DW_LNS_advance_pc);
          PutUleb(out, addressDelta);
        }
        if (lineDelta != 0) {
          Put8(out, DW_LNS_advance_line);
          PutSleb(out, lineDelta);
        }
        Put8(out, DW_LNS_copy);
      }
      address = r.address;
      line = r.line;
      if (i + 1 == rows.size() || rows[i + 1].address != r.end) break;
    }
    Put8(out, DW_LNS_advance_pc);
    PutUleb(out, (rows[i].end - address) / kMinInstLength);
    Put8(out, 0);
    PutUleb(out, 1);
    Put8(out, DW_LNE_end_sequence);
    ++i;
  }
  return out;
}

std::string LineSection(const ElfContents& c, const std::vector<Row>& rows) {
  std::string header;
  Put8(header, kMinInstLength);
  Put8(header, 1);  // default_is_stmt: every row starts a statement
  Put8(header, static_cast<uint8_t>(kLineBase));
  Put8(header, kLineRange);
  Put8(header, kOpcodeBase);
  for (uint8_t n : {0, 1, 1, 1, 1, 0, 0, 0, 1}) Put8(header, n);
  Put8(header, 0);  // no include directories: names are as krv opened them
  for (const std::string& name : c.files) {
    PutString(header, name);
    PutUleb(header, 0);  // directory: the compile unit's
    PutUleb(header, 0);  // modification time unknown
    PutUleb(header, 0);  // length unknown
  }
  Put8(header, 0);

  std::string out;
  Put32(out, 0);  // unit_length, set below
  Put16(out, 2);
  Put32(out, static_cast<uint32_t>(header.size()));
  out += header;
  out += LineProgram(rows);
  PutAt32(out, 0, static_cast<uint32_t>(out.size() - 4));
  return out;
}

enum : uint8_t {
  DW_TAG_compile_unit = 0x11,
  DW_AT_name = 0x03,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_language = 0x13,
  DW_AT_producer = 0x25,
  DW_FORM_addr = 0x01,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_string = 0x08,
};
constexpr uint32_t kLanguageAssembler = 0x8001;  // DW_LANG_Mips_Assembler, as the GNU assembler gives

std::string AbbrevSection() {
  std::string out;
  PutUleb(out, 1);
  PutUleb(out, DW_TAG_compile_unit);
  Put8(out, 0);  // no children
  for (auto [attribute, form] : {std::pair{DW_AT_stmt_list, DW_FORM_data4},
                                 {DW_AT_low_pc, DW_FORM_addr},
                                 {DW_AT_high_pc, DW_FORM_addr},
                                 {DW_AT_name, DW_FORM_string},
                                 {DW_AT_producer, DW_FORM_string},
                                 {DW_AT_language, DW_FORM_data2}}) {
    PutUleb(out, attribute);
    PutUleb(out, form);
  }
  Put8(out, 0);
  Put8(out, 0);
  Put8(out, 0);  // end of the abbreviations
  return out;
}

std::string InfoSection(const ElfContents& c, const std::vector<Row>& rows) {
  uint32_t low = rows.front().address, high = rows.front().end;
  for (const Row& r : rows) {
    low = std::min(low, r.address);
    high = std::max(high, r.end);
  }
  std::string out;
  Put32(out, 0);  // unit_length, set below
  Put16(out, 2);
  Put32(out, 0);  // the abbreviations at the start of .debug_abbrev
  Put8(out, 4);   // address size
  PutUleb(out, 1);
  Put32(out, 0);  // the line program at the start of .debug_line
  Put32(out, low);
  Put32(out, high);
  PutString(out, c.unitName);
  PutString(out, c.producer);
  Put16(out, kLanguageAssembler);
  PutAt32(out, 0, static_cast<uint32_t>(out.size() - 4));
  return out;
}

std::string ArangesSection(const std::vector<Row>& rows) {
  std::string out;
  Put32(out, 0);  // unit_length, set below
  Put16(out, 2);
  Put32(out, 0);  // the compile unit at the start of .debug_info
  Put8(out, 4);   // address size
  Put8(out, 0);   // no segment selector
  Put32(out, 0);  // the pairs start at a multiple of twice the address size
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1].address == rows[j].end) ++j;
    Put32(out, rows[i].address);
    Put32(out, rows[j].end - rows[i].address);
    i = j + 1;
  }
  Put32(out, 0);
  Put32(out, 0);
  PutAt32(out, 0, static_cast<uint32_t>(out.size() - 4));
  return out;
}

}  // namespace

DwarfSections DwarfLineSections(const ElfContents& contents) {
  const std::vector<Row> rows = SettledRows(contents);
  if (rows.empty()) return {};
  return {ArangesSection(rows), InfoSection(contents, rows), AbbrevSection(), LineSection(contents, rows)};
}

}  // namespace krv
