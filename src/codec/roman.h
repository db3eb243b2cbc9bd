// Roman numerals in both directions: the ROMAN function and print directive
// write them, the lexer reads Roman-numeral literals.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace krv::codec {

// Greedy Roman numeral for 1 to 100000 (4000 and up repeat "M"); fixed
// sentences for negative numbers, zero and numbers above 100000.
std::string IntToRoman(int32_t n);

// Reads I V X L C D M in either case, from right to left: a letter worth less
// than the one to its right is subtracted, otherwise added. Non-canonical forms
// are accepted (IIII is 4, IC is 99). The total wraps modulo 2^32.
// On a non-Roman character returns false, leaves value alone and sets *error
// (when given) to "Invalid character: X" for the first such character met
// scanning from the right.
bool RomanToInt(std::string_view text, int32_t& value, std::string* error = nullptr);

}  // namespace krv::codec
