// The identifier code of INTTOPMID / PMIDTOINT: a 24-bit number, scrambled and
// protected by an 8-bit check value, written as "XXXX-XXXX" in a 16-symbol
// alphabet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace krv::codec {

// Code of the low 24 bits of n; always nine characters with "-" in the middle.
std::string IntToPmid(int32_t n);

// Decodes eight symbols, optionally with "-" as the fifth character; symbols
// are accepted in either case. On success n becomes a value from 0 to
// 16777215; on failure (wrong length, unknown symbol, check mismatch) returns
// false and leaves n alone.
bool PmidToInt(std::string_view text, int32_t& n);

}  // namespace krv::codec
