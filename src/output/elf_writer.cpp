// The OUTPUT_ELF request: the ELF file of a finished run, from the code
// range, the EEPROM data, the symbol table, the device and the line records
// of the output pass.
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/elf.h"
#include "output/writers.h"

namespace krv {

namespace {

// Labels become addresses of the code or the EEPROM where they lie there,
// other labels and the integer constants absolute values; predefined names
// stay out, as they do from the symbol file. A label is a code address only
// when it was defined in a segment that planted code (a RAM segment may use
// the same numbers).
void AddSymbols(const WriterInputs& a, ElfContents& c) {
  std::bitset<Segments::kSegments> codeSegments;
  for (const LineRecord& r : a.lines.Records()) {
    if (r.ByteCount > 0 && r.Address < Image::kCodeSize) codeSegments.set(r.Segment);
  }
  std::unordered_map<const Symbol*, int32_t> segmentOf;
  for (const LineRecords::LabelPlace& l : a.lines.Labels()) segmentOf[l.label] = l.segment;

  const uint64_t textEnd = uint64_t{c.textAddress} + c.text.size();
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol& r = a.symbols.At(i);
    if (r.internal) continue;
    ElfSymbol s;
    s.value = static_cast<uint32_t>(r.IntValue);
    if (r.Mode == T_Addr && !r.constant) {
      const auto where = segmentOf.find(&r);
      const bool inCode = where == segmentOf.end() || codeSegments.test(static_cast<size_t>(where->second));
      if (inCode && s.value >= c.textAddress && s.value <= textEnd) {
        s.place = ElfSymbol::kText;
      } else if (s.value - Image::kEepromBase < Image::kEepromSize) {
        s.place = ElfSymbol::kEeprom;
        s.value = s.value - Image::kEepromBase + kElfEepromBase;
      }
    } else if (r.Mode == T_Var) {
      // DV variables; loop variables have no size.
      s.size = static_cast<uint32_t>(r.VarSize());
      s.object = s.size > 0;
    } else if (r.Mode != T_Integer && r.Mode != T_Addr) {
      continue;
    }
    s.name.assign(r.Name());
    c.symbols.push_back(std::move(s));
  }
}

// One row per piece of code a statement planted in the code area, with the
// file and line the records give it (a macro body line: where the body is
// written). The file table holds the files that planted code, in the order
// of their first row.
void AddLines(const WriterInputs& a, ElfContents& c) {
  std::vector<int32_t> fileOfSlot(SourceTable::kSlots, -1);
  for (const LineRecord& r : a.lines.Records()) {
    if ((r.Flags & LineRecord::kSkipped) || r.ByteCount == 0 || r.Address >= Image::kCodeSize) continue;
    if (r.Source < 0 || r.Source >= SourceTable::kSlots) continue;
    int32_t& file = fileOfSlot[static_cast<size_t>(r.Source)];
    if (file < 0) {
      file = static_cast<int32_t>(c.files.size());
      c.files.push_back(a.sources.Slot(r.Source).FileName);
    }
    c.lines.push_back({r.Address, r.ByteCount, static_cast<uint32_t>(file), r.Line});
  }
}

}  // namespace

bool WriteElf(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  ElfContents c;
  c.flags = static_cast<uint32_t>(a.cpu.state.ElfArch);
  const std::string_view range = RequestedBytes(a, def);
  c.textAddress = def.Start;
  c.text = {reinterpret_cast<const uint8_t*>(range.data()), range.size()};
  if (a.image.EepromUsed()) {
    c.eepromOffset = a.image.EepromLow();
    c.eeprom = {a.image.Eeprom() + c.eepromOffset, a.image.EepromHigh() - c.eepromOffset + 1};
  }
  AddSymbols(a, c);
  AddLines(a, c);
  c.unitName = a.sources.Slot(0).FileName;
  c.producer = "krv";
  bytes = ElfFileBytes(c);
  return true;
}

}  // namespace krv
