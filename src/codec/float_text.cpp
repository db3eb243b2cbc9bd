/*
 * Turns a long double into text in two steps: snprintf rounds it to 15 significant digits in
 * scientific notation, then the digits and the exponent are picked out of that text and laid out
 * anew. Special values and zero return early, so the layout code sees finite, nonzero numbers.
 */
#include "codec/float_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace krv::codec {

namespace {
constexpr int kDigits = 15;
}  // namespace

std::string FloatText(long double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // Round to the significant digits first: the rounded value decides the form.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*Le", kDigits - 1, value);
  std::string text(buf);
  const bool negative = text[0] == '-';
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= kDigits || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    out += "0.";
    // 0.0012 arrives as digits "12" with exponent -3, so two zeros go between the point and the
    // digits.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    const size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      // Puts back zeros stripped above: 1500 has digits "15" and whole = 4, so two are added.
      out.append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  }
  return out;
}

}  // namespace krv::codec
