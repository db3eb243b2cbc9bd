// The character tests of item reading, shared by the lexer and by the reading
// ahead of a source's lines (read_ahead.h), which must split a line into the
// very items the lexer would.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keywords/ascii.h"
#include "keywords/keywords.h"
#include "source/sources.h"

namespace krv::scan {

// Character classes, one table look-up per character.
enum : uint8_t {
  kIdentChar = 1,  // continues an identifier: letter, digit, "_", "$", "%"
  kHexChar = 2,    // 0-9, A-F, a-f
  kLowerHex = 4,   // a-f: a digit whose item text differs from the source
  kDigitChar = 8,  // 0-9
  kIdentStart = 16,  // starts an identifier: letter, "_"
  kBlank = 32,     // " " or tab, between items
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    uint8_t k = 0;
    if (digit || upper || lower || c == '_' || c == '$' || c == '%') k |= kIdentChar;
    if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) k |= kHexChar;
    if (c >= 'a' && c <= 'f') k |= kLowerHex;
    if (digit) k |= kDigitChar;
    if (upper || lower || c == '_') k |= kIdentStart;
    if (c == ' ' || c == '\t') k |= kBlank;
    t[c] = k;
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline uint8_t ClassOf(char c) { return kClass[static_cast<unsigned char>(c)]; }
inline bool IsHexDigit(char c) { return ClassOf(c) & kHexChar; }
inline bool IsDigit(char c) { return ClassOf(c) & kDigitChar; }

// The digits of line from position `at` (1-based, up to `last`) as a plain
// decimal number: their value and the position after them. False when a hex
// digit, a base suffix or "." after them makes them another form of number.
inline bool PlainDecimal(const char* line, int32_t at, int32_t last, uint32_t& value, int32_t& after) {
  int32_t p = at;
  uint32_t v = 0;
  while (p <= last && IsDigit(line[p - 1])) v = v * 10 + static_cast<uint32_t>(line[p++ - 1] - '0');
  const char next = p <= last ? line[p - 1] : '\0';
  if ((ClassOf(next) & kHexChar) || next == 'H' || next == 'h' || next == 'Q' || next == 'q' || next == 'O' ||
      next == 'o' || next == '.')
    return false;
  value = v;
  after = p;
  return true;
}
inline uint32_t DigitValue(char c) {
  c = AsciiUpper(c);
  return c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10);
}

// The end of the identifier whose first character is at `p`: the first
// character after it that does not continue an identifier. Reads sixteen bytes
// at a time where it can, so it needs kLinePadding readable bytes after the
// source text; the bytes it tests are the ones ClassOf tests.
inline const char* IdentifierEnd(const char* p) {
#if defined(__SSE2__)
  static_assert(kLinePadding >= 16);
  for (;;) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes of 0x80 and more are negative here and fail every range.
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
    const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('_')), _mm_cmpeq_epi8(c, _mm_set1_epi8('$'))),
                                       _mm_cmpeq_epi8(c, _mm_set1_epi8('%')));
    const unsigned ident = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(digit, letter), other)));
    if (ident != 0xFFFF) return p + __builtin_ctz(~ident);
    p += 16;
  }
#else
  while (ClassOf(*p) & kIdentChar) ++p;
  return p;
#endif
}

// Two-character operators; "/*" comes from the "/" rule.
inline bool IsOperatorPair(char a, char b) {
  switch (a) {
    case '(': return b == '*';
    case '*': return b == ')' || b == '/';
    case '<': return b == '=' || b == '>' || b == '<';
    case '>': return b == '=' || b == '>';
    case '&': return b == '&';
    case '!': return b == '=';
    case '.': return b == '.';
    case '=': return b == '=';
    case ':': return b == '=' || b == ':';
    case '|': return b == '|';
    default: return false;
  }
}

// The keyword code of the name of `len` characters at `start` in a source
// line, tNil for an identifier.
inline TToken KeywordOf(const KeywordTable& keywords, const char* start, size_t len) {
  const std::string_view name(start, len);
  if (len > KeywordTable::kPackedMax)
    return keywords.LexerCode(name, 0, 0);  // only a keyword that long if one were registered
  // Source lines are followed by at least kLinePadding readable bytes, so
  // both words may be loaded whole and the bytes past the name masked off.
  static_assert(kLinePadding >= KeywordTable::kPackedMax);
  uint64_t lo, hi;
  std::memcpy(&lo, start, 8);
  std::memcpy(&hi, start + 8, 8);
  if (len < 8) {
    lo &= (uint64_t{1} << (8 * len)) - 1;
    hi = 0;
  } else if (len == 8) {
    hi = 0;
  } else if (len < 16) {
    hi &= (uint64_t{1} << (8 * (len - 8))) - 1;
  }
  return keywords.LexerCode(name, lo, hi);
}

}  // namespace krv::scan
