#include "output/requests.h"

#include <algorithm>

#include "driver/assembler.h"
#include "output/writers.h"

namespace krv {

void Output::ResetRequests() {
  for (TFILE_Def& r : requests) {
    r.Sort = ftNull;
    r.FileName.clear();
  }
  count = 1;
  binaryReads.clear();
}

int Output::FindOrAddRequest(std::string_view name) {
  // A second request for a name replaces the first in its slot, whatever its kind.
  for (int i = 1; i < count; ++i) {
    if (requests[i].FileName == name || requests[i].Sort == ftNull) return i;
  }
  if (count > kLastSlot) return -1;
  return count++;
}

FileWriter WriterFor(TFileKind kind) {
  switch (kind) {
    case ftBinary: return WriteBinary;
    case ftIntelHex: return WriteIntelHex;
    case ftSrecHex: return WriteSRecord;
    case ftHexDB: return WriteDbListing;
    case ftDelphiUnit: return WriteUnit;
    case ftSYM: return WriteSymbolFile;
    case ftListing: return WriteListing;
    case ftDependencies: return WriteDependencies;
    case ftElf: return WriteElf;
    case ftNull:  // an empty slot
      break;
  }
  return nullptr;
}

bool InEepromArea(const TFILE_Def& def) { return def.Start >= Image::kEepromBase; }

std::string_view RequestedBytes(const Assembler& a, const TFILE_Def& def) {
  if (InEepromArea(def)) {
    const uint32_t start = std::min(def.Start - Image::kEepromBase, Image::kEepromSize);
    const uint32_t length = std::min(def.Length, Image::kEepromSize - start);
    return {reinterpret_cast<const char*>(a.image.Eeprom()) + start, length};
  }
  const uint32_t start = std::min(def.Start, Image::kCodeSize);
  const uint32_t length = std::min(def.Length, Image::kCodeSize - start);
  return {reinterpret_cast<const char*>(a.image.Code(start, length)) + start, length};
}

bool Output::WriteRequests() {
  bool allWritten = true;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const TFILE_Def& def = requests[i];
    const FileWriter writer = WriterFor(def.Sort);
    if (!writer || !writer(a_, def, bytes)) continue;
    // Names may use "\" as a directory separator.
    std::string path = def.FileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string reason;
    if (!a_.files.WriteFile(path, bytes, reason)) {
      a_.diag.WriteErr("Cannot write \"" + def.FileName + "\": " + reason);
      allWritten = false;
    }
  }
  ResetRequests();
  return allWritten;
}

}  // namespace krv
