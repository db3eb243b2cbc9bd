/*
 * Renders a byte range as assembler text: an org line, a blank line, then one db line per record,
 * with the address of its first byte in a trailing comment.
 */
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "output/writers.h"

namespace krv {

using writers_detail::AppendHex;
using writers_detail::kEol;

namespace {
constexpr std::string_view kIndent = "                        ";  // 24 blanks
}  // namespace

std::string DbListingText(std::span<const uint8_t> bytes, uint32_t start) {
  const auto length = static_cast<uint32_t>(bytes.size());
  std::string out;
  // Four characters per byte cover the "$", two digits and a comma. The figure only saves
  // reallocations; the string still grows if needed.
  out.reserve(40 + (length / 16 + 2) * 40 + 4 * length);
  out += kIndent;
  out += "org $";
  AppendHex(out, start, 6);
  out += kEol;
  out += kEol;
  writers_detail::ForEachRecord(start, length, [&](uint32_t offset, uint32_t count) {
    out += kIndent;
    out += "db ";
    for (uint32_t i = 0; i < count; ++i) {
      if (i != 0) out += ',';
      out += '$';
      AppendHex(out, bytes[offset + i], 2);
    }
    out += " ; ";
    AppendHex(out, start + offset, 6);
    out += kEol;
  });
  return out;
}

// Here code points at address 0, not at the range, so start is also the offset into it.
std::string DbListingText(const uint8_t* code, uint32_t start, uint32_t length) {
  return DbListingText(std::span<const uint8_t>(code + start, length), start);
}

}  // namespace krv
