// The OUTPUT_ELF request: the ELF file of a finished run, from the code
// range, the symbol table and the device.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "driver/assembler.h"
#include "output/elf.h"
#include "output/writers.h"

namespace krv {

namespace {

// The second area of the image, where EEPROM data is planted.
constexpr uint32_t kEepromArea = 0x100000, kEepromAreaSize = 0x10000;

// Labels become addresses of the code or the EEPROM where they lie there,
// other labels and the integer constants absolute values; predefined names
// stay out, as they do from the symbol file.
void AddSymbols(const Assembler& a, ElfContents& c) {
  const uint64_t textEnd = uint64_t{c.textAddress} + c.text.size();
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const TRec& r = a.symbols.At(i);
    if (r.bInternal) continue;
    ElfSymbol s;
    s.value = static_cast<uint32_t>(r.IntValue);
    if (r.Mode == T_Addr && !r.bConstant) {
      if (s.value >= c.textAddress && s.value <= textEnd) {
        s.place = ElfSymbol::kText;
      } else if (s.value - kEepromArea < kEepromAreaSize) {
        s.place = ElfSymbol::kEeprom;
        s.value = s.value - kEepromArea + kElfEepromBase;
      }
    } else if (r.Mode == T_Var) {
      s.object = true;
      s.size = static_cast<uint32_t>(r.VarSize());
    } else if (r.Mode != T_Integer && r.Mode != T_Addr) {
      continue;
    }
    s.name.assign(r.Name());
    c.symbols.push_back(std::move(s));
  }
}

std::string CurrentDirectory() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string() : here.string();
}

}  // namespace

bool WriteElf(const Assembler& a, const TFILE_Def& def, std::string& bytes) {
  ElfContents c;
  c.flags = static_cast<uint32_t>(a.cpu.state.ElfArch);
  const std::string_view range = RequestedBytes(a, def);
  c.textAddress = def.Start;
  c.text = {reinterpret_cast<const uint8_t*>(range.data()), range.size()};
  AddSymbols(a, c);
  c.unitName = a.sources.Slot(0).FileName;
  c.directory = CurrentDirectory();
  c.producer = "krv";
  bytes = ElfFileBytes(c);
  return true;
}

}  // namespace krv
