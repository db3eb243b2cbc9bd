// Morse code of 8-bit text, as produced by the MORSE expression function.
#pragma once
#include <string>
#include <string_view>

namespace krv::codec {

// The code of one character followed by one blank; a blank gives two blanks so
// words stay apart; a character without a code gives the empty text.
std::string MorseChar(unsigned char c);

// The codes of all characters of s, in order.
std::string MorseText(std::string_view s);

}  // namespace krv::codec
