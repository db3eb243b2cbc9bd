/*
 * Translates 8-bit text to Morse code through a 256-entry table built at compile time from the
 * letter, digit and punctuation lists. MorseChar and MorseText both go through AppendMorse, so a
 * text gives exactly the joined results of its characters.
 */
#include "codec/morse.h"

#include <array>
#include <string_view>

namespace krv::codec {
namespace {

// International Morse code for the letters and digits.
constexpr std::array<std::string_view, 26> kLetters = {
    ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
    ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
    "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
constexpr std::array<std::string_view, 10> kDigits = {
    "-----", ".----", "..---", "...--", "....-",
    ".....", "-....", "--...", "---..", "----."};

struct Punct {
  char c;
  std::string_view code;
};
constexpr std::array<Punct, 18> kPunctuation = {{
    {'!', "-.-.--"}, {'"', ".-..-."}, {'$', "...-..-"}, {'&', ".-..."},
    {'\'', ".----."}, {'(', "-.--."}, {')', "-.--.-"}, {'+', ".-.-."},
    {',', "--..--"}, {'-', "-....-"}, {'.', ".-.-.-"}, {'/', "-..-."},
    {':', "---..."}, {';', "-.-.-."}, {'=', "-...-"}, {'?', "..--.."},
    {'@', ".--.-."}, {'_', "..--.-"},
}};

// Code per byte without the trailing blank; empty for bytes without a code.
constexpr std::array<std::string_view, 256> BuildTable() {
  std::array<std::string_view, 256> t{};
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = kLetters[i];
    t['a' + i] = kLetters[i];
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = kDigits[i];
  // The cast keeps the index from going negative where char is signed.
  for (const Punct& p : kPunctuation) t[static_cast<unsigned char>(p.c)] = p.code;
  return t;
}
constexpr std::array<std::string_view, 256> kTable = BuildTable();

void AppendMorse(std::string& out, unsigned char c) {
  if (c == ' ') {
    // The code before it already ended in a blank, so "E T" gives a dot, three blanks, a dash and
    // a final blank.
    out += "  ";
    return;
  }
  std::string_view code = kTable[c];
  // Leaves before the separator is added, so a character without a code adds no stray blank.
  if (code.empty()) return;
  out += code;
  out += ' ';
}

}  // namespace

std::string MorseChar(unsigned char c) {
  std::string out;
  AppendMorse(out, c);
  return out;
}

std::string MorseText(std::string_view s) {
  std::string out;
  for (char c : s) AppendMorse(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace krv::codec
