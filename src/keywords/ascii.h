// ASCII case folding. Keywords, hex digits and number suffixes count in
// either case, and only the 26 letters a to z fold: the same on every machine,
// whatever its locale, and no byte above 127 changes.
#pragma once

namespace krv {

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace krv
