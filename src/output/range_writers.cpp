// The request-level writers of the text formats: each renders the requested
// range of the code area with its text writer.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/writers.h"

namespace krv {

namespace {
std::span<const uint8_t> AsBytes(std::string_view range) {
  return {reinterpret_cast<const uint8_t*>(range.data()), range.size()};
}
}  // namespace

// The directives keep the range inside the code area; RequestedBytes clips it
// all the same.
bool WriteIntelHex(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  bytes = IntelHexText(AsBytes(RequestedBytes(a, def)), FileAddress(def));
  return true;
}

bool WriteSRecord(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  bytes = SrecText(AsBytes(RequestedBytes(a, def)), FileAddress(def));
  return true;
}

bool WriteDbListing(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  bytes = DbListingText(AsBytes(RequestedBytes(a, def)), def.Start);
  return true;
}

bool WriteUnit(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  const std::string_view range = RequestedBytes(a, def);
  const uint32_t size = static_cast<uint32_t>(range.size());
  bytes = PascalUnitText(a.image.Code(def.Start, size), def.Start, size, def.FileName, def.UnitName, def.UnitVarName,
                         def.Comment);
  return true;
}

}  // namespace krv
