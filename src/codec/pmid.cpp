#include "codec/pmid.h"

#include <array>

namespace krv::codec {
namespace {

constexpr uint32_t kScramble = 0x5A3C96;  // XOR mask over the 24 data bits
constexpr uint32_t kLow24 = 0xFFFFFF;
constexpr std::string_view kAlphabet = "BCDFGHJKLMNPQRST";  // symbol of 0 to 15

// 8-bit check value of a 24-bit value.
constexpr uint32_t Check(uint32_t v) {
  return (v + (v >> 5) + ((v >> 11) ^ (v >> 17))) & 0xFF;
}

// Symbol value per byte, -1 for characters that are not symbols. Lower-case
// forms of the symbols are accepted too.
constexpr std::array<int8_t, 256> BuildDecodeMap() {
  std::array<int8_t, 256> map{};
  for (auto& m : map) m = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(kAlphabet[i]);
    map[c] = static_cast<int8_t>(i);
    map[c - 'A' + 'a'] = static_cast<int8_t>(i);
  }
  return map;
}
constexpr std::array<int8_t, 256> kDecode = BuildDecodeMap();

}  // namespace

std::string IntToPmid(int32_t n) {
  uint32_t v = (static_cast<uint32_t>(n) & kLow24) ^ kScramble;
  uint32_t w = (Check(v) << 24) | v;
  std::string out;
  out.reserve(9);
  for (int shift = 28; shift >= 0; shift -= 4) {
    out += kAlphabet[(w >> shift) & 0xF];
    if (shift == 16) out += '-';
  }
  return out;
}

bool PmidToInt(std::string_view text, int32_t& n) {
  std::string symbols;
  if (text.size() == 8) {
    symbols = text;
  } else if (text.size() == 9 && text[4] == '-') {
    symbols.append(text.substr(0, 4)).append(text.substr(5));
  } else {
    return false;
  }
  uint32_t w = 0;
  for (char c : symbols) {
    int8_t d = kDecode[static_cast<unsigned char>(c)];
    if (d < 0) return false;
    w = (w << 4) | static_cast<uint32_t>(d);
  }
  uint32_t v = w & kLow24;
  if ((w >> 24) != Check(v)) return false;
  n = static_cast<int32_t>(v ^ kScramble);
  return true;
}

}  // namespace krv::codec
