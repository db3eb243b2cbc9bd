/*
 * Keeps the list of requested output files and, at the end, turns each entry into a file.
 * Directives obtain a slot by path and fill it in. WriteRequests later picks a writer by kind,
 * lets it build the whole content in memory, checks that the target may be overwritten, and stores
 * it. Range writers take their bytes from RequestedBytes, which clips to the code or EEPROM area.
 */
#include "output/requests.h"

#include <algorithm>
#include <vector>

#include "diag/diagnostics.h"
#include "output/writers.h"

namespace krv {

void Output::ResetRequests() {
  // Only kind and name are cleared, so whoever fills a slot again must set every other field its
  // kind uses.
  for (OutputRequest& r : requests) {
    r.kind = kNoOutput;
    r.FileName.clear();
  }
  count = 1;
  binaryReads.clear();
}

std::string Output::PathOf(std::string_view name) {
  // "\" separates directories like "/"; "./" and a repeated "/" change nothing.
  std::string path;
  path.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] == '\\' ? '/' : name[i];
    const bool partStarts = path.empty() || path.back() == '/';
    if (c == '/' && !path.empty() && path.back() == '/') continue;
    // Only a "." that is a whole path part goes: ".\a//b/./c" becomes "a/b/c", while "../x" stays
    // as it is.
    if (c == '.' && partStarts && i + 1 < name.size() && (name[i + 1] == '/' || name[i + 1] == '\\')) {
      ++i;  // "./": the separator after it goes too
      continue;
    }
    path += c;
  }
  return path;
}

int Output::FindOrAddRequest(std::string_view name) {
  // A second request for a file replaces the first in its slot, whatever its
  // kind; names that differ only in spelling of one path are one file.
  const std::string path = PathOf(name);
  // The slot comes back unfilled. Until the caller sets its kind, the next call can return the
  // same one.
  for (int i = 1; i < count; ++i) {
    if (requests[i].kind == kNoOutput || PathOf(requests[i].FileName) == path) return i;
  }
  if (count > kLastSlot) return -1;
  return count++;
}

FileWriter WriterFor(OutputKind kind) {
  switch (kind) {
    case kBinaryOutput: return WriteBinary;
    case kIntelHexOutput: return WriteIntelHex;
    case kSRecordOutput: return WriteSRecord;
    case kDbListingOutput: return WriteDbListing;
    case kPascalUnit: return WriteUnit;
    case kSymbolOutput: return WriteSymbolFile;
    case kListingOutput: return WriteListing;
    case kDependencyOutput: return WriteDependencies;
    case kElfOutput: return WriteElf;
    case kNoOutput:  // an empty slot
      break;
  }
  return nullptr;
}

bool InEepromArea(const OutputRequest& def) { return def.Start >= Image::kEepromBase; }

std::string_view RequestedBytes(const WriterInputs& a, const OutputRequest& def) {
  if (InEepromArea(def)) {
    // Start is clamped before the subtraction below, which therefore cannot wrap; a start past the
    // end gives an empty range.
    const uint32_t start = std::min(def.Start - Image::kEepromBase, Image::kEepromSize);
    const uint32_t length = std::min(def.Length, Image::kEepromSize - start);
    return {reinterpret_cast<const char*>(a.image.Eeprom()) + start, length};
  }
  const uint32_t start = std::min(def.Start, Image::kCodeSize);
  const uint32_t length = std::min(def.Length, Image::kCodeSize - start);
  return {reinterpret_cast<const char*>(a.image.Code(start, length)) + start, length};
}

std::string Output::Refusal(const std::string& path, std::span<const Written> written) const {
  FileId id;
  // Without an identity there is nothing to compare, so the decision is left to WriteFile.
  if (!files_.Identify(path, id)) return {};
  // Compared by identity, not by name: a link or another spelling reaches
  // the same file.
  for (int i = 0; i < SourceTable::kSlots; ++i) {
    const TSource& s = program_.sources.Slot(i);
    if (s.loaded && s.identified && s.Id == id) return "it is a source file of this assembly";
  }
  for (const Written& w : written)
    if (w.id == id) return "it is the same file as \"" + w.name + "\"";
  return {};
}

bool Output::WriteRequests() {
  bool allWritten = true;
  std::string bytes;
  std::vector<Written> written;
  for (int i = 0; i < count; ++i) {
    const OutputRequest& def = requests[i];
    const FileWriter writer = WriterFor(def.kind);
    // An empty slot or a writer returning false is passed over without a message and does not
    // count as a failure.
    if (!writer || !writer(program_, def, bytes)) continue;
    // Names may use "\" as a directory separator.
    std::string path = def.FileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string reason = Refusal(path, written);
    // The refusal comes first because writing would already have destroyed the source.
    if (reason.empty() && files_.WriteFile(path, bytes, reason)) {
      FileId id;
      // Identified after writing, when the file exists, so that later requests can be compared
      // with it.
      if (files_.Identify(path, id)) written.push_back(Written{def.FileName, id});
    } else {
      diag_.WriteErr("Cannot write \"" + def.FileName + "\": " + reason);
      allWritten = false;
    }
  }
  // Must follow the loop, since writers can reach the requests and binaryReads through program_.
  ResetRequests();
  return allWritten;
}

}  // namespace krv
