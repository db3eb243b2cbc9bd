#include <cstdint>
#include <span>
#include <string>

#include "output/writers.h"

namespace krv {

using writers_detail::AppendHex;
using writers_detail::kEol;

namespace {

// Type 04 record giving the upper 16 bits of the addresses that follow.
void AppendExtendedLinear(std::string& out, uint32_t upper) {
  const uint32_t sum = 0x02 + 0x04 + (upper >> 8) + (upper & 0xFF);
  out += ":02000004";
  AppendHex(out, upper, 4);
  AppendHex(out, (0x100 - (sum & 0xFF)) & 0xFF, 2);
  out += kEol;
}

}  // namespace

std::string IntelHexText(std::span<const uint8_t> bytes, uint32_t start) {
  const auto length = static_cast<uint32_t>(bytes.size());
  std::string out;
  // 11 characters of framing plus 2 per byte for each record of up to 16.
  out.reserve(24 + (length / 16 + 2) * 13 + 2 * length);

  uint32_t lastUpper = start >> 16;
  AppendExtendedLinear(out, lastUpper);
  writers_detail::ForEachRecord(start, length, [&](uint32_t offset, uint32_t count) {
    const uint32_t cursor = start + offset;
    // Records never cross a 16-byte boundary, so a change of the upper half
    // can only happen at the start of a record.
    if ((cursor >> 16) != lastUpper) {
      lastUpper = cursor >> 16;
      AppendExtendedLinear(out, lastUpper);
    }
    const uint32_t low = cursor & 0xFFFF;
    uint32_t sum = count + (low >> 8) + (low & 0xFF);
    out += ':';
    AppendHex(out, count, 2);
    AppendHex(out, low, 4);
    out += "00";
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = bytes[offset + i];
      sum += b;
      AppendHex(out, b, 2);
    }
    AppendHex(out, (0x100 - (sum & 0xFF)) & 0xFF, 2);
    out += kEol;
  });
  out += ":00000001FF";
  out += kEol;
  return out;
}

std::string IntelHexText(const uint8_t* code, uint32_t start, uint32_t length) {
  return IntelHexText(std::span<const uint8_t>(code + start, length), start);
}

}  // namespace krv
