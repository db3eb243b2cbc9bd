// The ELF container: header, program headers for the loadable sections (the
// programmers and simulators load by them), the sections, and the symbol and
// string tables.
#include "output/elf.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/little_endian.h"

namespace krv {

namespace {

using namespace little_endian;

constexpr uint32_t kHeaderSize = 52, kProgramHeaderSize = 32, kSectionHeaderSize = 40, kSymbolSize = 16;
constexpr uint32_t EM_AVR = 83;

enum : uint32_t {
  ET_EXEC = 2,
  PT_LOAD = 1,
  PF_X = 1,
  PF_W = 2,
  PF_R = 4,
  SHT_PROGBITS = 1,
  SHT_SYMTAB = 2,
  SHT_STRTAB = 3,
  SHF_WRITE = 1,
  SHF_ALLOC = 2,
  SHF_EXECINSTR = 4,
  SHN_ABS = 0xFFF1,
  STB_GLOBAL = 1,
  STT_NOTYPE = 0,
  STT_OBJECT = 1,
};

struct Section {
  std::string_view name;
  uint32_t type = SHT_PROGBITS;
  uint32_t flags = 0;
  uint32_t address = 0;
  std::string_view data;
  uint32_t align = 1;
  uint32_t link = 0, info = 0, entrySize = 0;
  uint32_t nameOffset = 0, offset = 0;  // set while laying out the file
};

// A string table: the empty name first, then each name once.
class StringTable {
 public:
  StringTable() : text_(1, '\0') {}
  uint32_t Add(std::string_view name) {
    if (name.empty()) return 0;
    const uint32_t at = static_cast<uint32_t>(text_.size());
    text_ += name;
    text_ += '\0';
    return at;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

void Align(std::string& out, uint32_t align) {
  while (out.size() % align != 0) out += '\0';
}

std::string_view View(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The symbols, sorted by place and value so that equal runs give equal files.
std::vector<const ElfSymbol*> SortedSymbols(const ElfContents& c) {
  std::vector<const ElfSymbol*> symbols;
  symbols.reserve(c.symbols.size());
  for (const ElfSymbol& s : c.symbols) symbols.push_back(&s);
  std::stable_sort(symbols.begin(), symbols.end(), [](const ElfSymbol* x, const ElfSymbol* y) {
    if (x->place != y->place) return x->place < y->place;
    if (x->value != y->value) return x->value < y->value;
    return x->name < y->name;
  });
  return symbols;
}

// The .symtab bytes: the null symbol, then every symbol, its name added to
// `names`; `text` and `eeprom` are the indexes of those sections (0: none).
std::string SymbolTableBytes(const ElfContents& c, StringTable& names, uint32_t text, uint32_t eeprom) {
  std::string symtab(kSymbolSize, '\0');  // the null symbol
  for (const ElfSymbol* s : SortedSymbols(c)) {
    Put32(symtab, names.Add(s->name));
    Put32(symtab, s->value);
    Put32(symtab, s->size);
    Put8(symtab, STB_GLOBAL << 4 | (s->object ? STT_OBJECT : STT_NOTYPE));
    Put8(symtab, 0);
    Put16(symtab, s->place == ElfSymbol::kText     ? text
                  : s->place == ElfSymbol::kEeprom && eeprom ? eeprom
                                                             : SHN_ABS);
  }
  return symtab;
}

void PutSectionHeader(std::string& out, const Section& s) {
  Put32(out, s.nameOffset);
  Put32(out, s.type);
  Put32(out, s.flags);
  Put32(out, s.address);
  Put32(out, s.offset);
  Put32(out, static_cast<uint32_t>(s.data.size()));
  Put32(out, s.link);
  Put32(out, s.info);
  Put32(out, s.align);
  Put32(out, s.entrySize);
}

// The file header and the program headers, one per loadable section.
std::string FileHead(const ElfContents& c, const std::vector<Section>& sections,
                     const std::vector<uint32_t>& loaded, uint32_t sectionHeaders) {
  std::string head;
  head += "\x7F" "ELF";
  Put8(head, 1);  // 32-bit
  Put8(head, 1);  // little-endian
  Put8(head, 1);  // version
  head.append(9, '\0');
  Put16(head, ET_EXEC);
  Put16(head, EM_AVR);
  Put32(head, 1);
  Put32(head, c.textAddress);  // entry: the start of the code, as the linker sets it
  Put32(head, kHeaderSize);
  Put32(head, sectionHeaders);
  Put32(head, c.flags);
  Put16(head, kHeaderSize);
  Put16(head, kProgramHeaderSize);
  Put16(head, static_cast<uint32_t>(loaded.size()));
  Put16(head, kSectionHeaderSize);
  Put16(head, static_cast<uint32_t>(sections.size()));
  Put16(head, static_cast<uint32_t>(sections.size() - 1));
  for (uint32_t i : loaded) {
    const Section& s = sections[i];
    const uint32_t size = static_cast<uint32_t>(s.data.size());
    Put32(head, PT_LOAD);
    Put32(head, s.offset);
    Put32(head, s.address);
    Put32(head, s.address);
    Put32(head, size);
    Put32(head, size);
    Put32(head, (s.flags & SHF_EXECINSTR) ? PF_R | PF_X : PF_R | PF_W);
    Put32(head, s.align);
  }
  return head;
}

}  // namespace

std::string ElfFileBytes(const ElfContents& c) {
  const DwarfSections dwarf = DwarfLineSections(c);

  std::vector<Section> sections(1);  // the null section
  sections[0].type = 0;
  sections[0].align = 0;
  const uint32_t text = static_cast<uint32_t>(sections.size());
  sections.push_back({".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, c.textAddress, View(c.text), 2});
  uint32_t eeprom = 0;
  if (!c.eeprom.empty()) {
    eeprom = static_cast<uint32_t>(sections.size());
    sections.push_back(
        {".eeprom", SHT_PROGBITS, SHF_WRITE | SHF_ALLOC, kElfEepromBase + c.eepromOffset, View(c.eeprom)});
  }
  if (!dwarf.line.empty()) {
    sections.push_back({".debug_aranges", SHT_PROGBITS, 0, 0, dwarf.aranges});
    sections.push_back({".debug_info", SHT_PROGBITS, 0, 0, dwarf.info});
    sections.push_back({".debug_abbrev", SHT_PROGBITS, 0, 0, dwarf.abbrev});
    sections.push_back({".debug_line", SHT_PROGBITS, 0, 0, dwarf.line});
  }

  StringTable names;
  const std::string symtab = SymbolTableBytes(c, names, text, eeprom);
  const uint32_t symtabIndex = static_cast<uint32_t>(sections.size());
  // Every symbol is global: the locals, none but the null one, come first.
  sections.push_back({".symtab", SHT_SYMTAB, 0, 0, symtab, 4, symtabIndex + 1, 1, kSymbolSize});
  sections.push_back({".strtab", SHT_STRTAB, 0, 0, names.Text()});
  StringTable sectionNames;
  for (Section& s : sections) s.nameOffset = sectionNames.Add(s.name);
  const uint32_t shstrtabName = sectionNames.Add(".shstrtab");
  const std::string shstrtab = sectionNames.Text();
  sections.push_back({".shstrtab", SHT_STRTAB, 0, 0, shstrtab});
  sections.back().nameOffset = shstrtabName;

  // The loadable sections, each in a segment of its own at its own address.
  std::vector<uint32_t> loaded{text};
  if (eeprom) loaded.push_back(eeprom);

  std::string out(kHeaderSize + kProgramHeaderSize * loaded.size(), '\0');
  for (size_t i = 1; i < sections.size(); ++i) {
    Align(out, sections[i].align);
    sections[i].offset = static_cast<uint32_t>(out.size());
    out += sections[i].data;
  }
  Align(out, 4);
  const uint32_t sectionHeaders = static_cast<uint32_t>(out.size());
  for (const Section& s : sections) PutSectionHeader(out, s);
  const std::string head = FileHead(c, sections, loaded, sectionHeaders);
  out.replace(0, head.size(), head);
  return out;
}

}  // namespace krv
