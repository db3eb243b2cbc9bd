#include <cstdint>
#include <span>
#include <string>

#include "output/writers.h"

namespace krv {

using writers_detail::AppendHex;
using writers_detail::kEol;

std::string SrecText(std::span<const uint8_t> bytes, uint32_t start) {
  const auto length = static_cast<uint32_t>(bytes.size());
  // The record type follows the end address: a range ending exactly at
  // 0x10000 still fits the 16-bit form.
  const uint64_t end = uint64_t{start} + length;
  const int addressBytes = end <= 0x10000 ? 2 : end <= 0x1000000 ? 3 : 4;
  const char dataType = static_cast<char>('1' + (addressBytes - 2));

  std::string out;
  out.reserve(40 + (length / 16 + 2) * (10 + 2 * addressBytes) + 2 * length);
  // S0 header: count 06, address 0000, the text "HDR", checksum.
  out += "S00600004844521B";
  out += kEol;

  writers_detail::ForEachRecord(start, length, [&](uint32_t offset, uint32_t count) {
    const uint32_t cursor = start + offset;
    const uint32_t recordCount = count + static_cast<uint32_t>(addressBytes) + 1;
    uint32_t sum = recordCount;
    for (int i = 0; i < addressBytes; ++i) sum += (cursor >> (8 * i)) & 0xFF;
    out += 'S';
    out += dataType;
    AppendHex(out, recordCount, 2);
    AppendHex(out, addressBytes == 4 ? cursor : cursor & ((1u << (8 * addressBytes)) - 1), 2 * addressBytes);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t b = bytes[offset + i];
      sum += b;
      AppendHex(out, b, 2);
    }
    AppendHex(out, ~sum & 0xFF, 2);
    out += kEol;
  });

  // Terminator with start address 0, matching the data record type.
  out += addressBytes == 2 ? "S9030000FC" : addressBytes == 3 ? "S804000000FB" : "S70500000000FA";
  out += kEol;
  return out;
}

std::string SrecText(const uint8_t* code, uint32_t start, uint32_t length) {
  return SrecText(std::span<const uint8_t>(code + start, length), start);
}

}  // namespace krv
