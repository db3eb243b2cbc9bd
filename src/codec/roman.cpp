#include "codec/roman.h"

#include <array>

namespace krv::codec {
namespace {

struct RomanPair {
  int32_t value;
  std::string_view text;
};
constexpr std::array<RomanPair, 13> kPairs = {{
    {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
    {90, "XC"},  {50, "L"},   {40, "XL"}, {10, "X"},   {9, "IX"},
    {5, "V"},    {4, "IV"},   {1, "I"},
}};

constexpr int32_t kMaxRoman = 100000;

// Value of a Roman letter in either case; 0 for any other character.
uint32_t LetterValue(char c) {
  switch (c) {
    case 'I': case 'i': return 1;
    case 'V': case 'v': return 5;
    case 'X': case 'x': return 10;
    case 'L': case 'l': return 50;
    case 'C': case 'c': return 100;
    case 'D': case 'd': return 500;
    case 'M': case 'm': return 1000;
    default: return 0;
  }
}

}  // namespace

std::string IntToRoman(int32_t n) {
  if (n < 0) return "Ego operor non agnosco";
  if (n == 0) return "nihil";
  if (n > kMaxRoman) return "\"Romans they go houses?\"";
  std::string out;
  for (const RomanPair& p : kPairs) {
    while (n >= p.value) {
      out += p.text;
      n -= p.value;
    }
  }
  return out;
}

bool RomanToInt(std::string_view text, int32_t& value, std::string* error) {
  uint32_t total = 0;
  uint32_t right = 0;  // value of the character to the right of the current one
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    uint32_t v = LetterValue(*it);
    if (v == 0) {
      if (error) *error = std::string("Invalid character: ") + *it;
      return false;
    }
    if (v < right) {
      total -= v;
    } else {
      total += v;
    }
    right = v;
  }
  // Two's-complement reinterpretation; well defined since C++20.
  value = static_cast<int32_t>(total);
  return true;
}

}  // namespace krv::codec
