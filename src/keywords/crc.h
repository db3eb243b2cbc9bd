// The name hash shared by the keyword table and the symbol table.
#pragma once
#include <cstdint>
#include <string_view>

namespace krv {

// Table-driven CRC-32 (reflected polynomial 0xEDB88320) over one byte per
// character, with the register seeded by ~length and no final inversion.
// The low 8 bits select a hash bucket. "abc" -> 0xC89D0064, "" -> 0xFFFFFFFF.
uint32_t NameCRC(std::string_view name);

}  // namespace krv
