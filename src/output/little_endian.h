// Appending little-endian fields to a byte string, for the binary formats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace krv::little_endian {

inline void Put8(std::string& out, uint32_t v) { out += static_cast<char>(v & 0xFF); }
inline void Put16(std::string& out, uint32_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
inline void Put32(std::string& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
// Overwrites the four bytes at `at`: a length known only once what follows is written.
inline void PutAt32(std::string& out, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// A string with its terminating zero byte.
inline void PutString(std::string& out, const std::string& s) {
  out += s;
  out += '\0';
}

}  // namespace krv::little_endian
