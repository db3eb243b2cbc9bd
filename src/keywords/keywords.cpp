#include "keywords/keywords.h"

namespace krv {
namespace {

// Codes that exist but that no spelling produces.
constexpr TToken kUnspelled[] = {tNil, tDC, tNC, tNZ};

// Codes whose keyword is not the enumerator name without its leading "t".
struct Spelling {
  std::string_view text;
  TToken code;
};
constexpr Spelling kRenamed[] = {{"REG", t_REG}};

// Alternative spellings: the usual AVR branch names, and long forms of some
// block ends.
constexpr Spelling kExtraSpellings[] = {
    {"BLO", tBCS},  {"BRCS", tBCS}, {"BRLO", tBCS}, {"BSH", tBCC},  {"BRCC", tBCC},
    {"BRSH", tBCC}, {"BREQ", tBEQ}, {"BRMI", tBMI}, {"BRVS", tBVS}, {"BRLT", tBLT},
    {"BRHS", tBHS}, {"BRTS", tBTS}, {"BRIE", tBIE}, {"BRNE", tBNE}, {"BRPL", tBPL},
    {"BRVC", tBVC}, {"BRGE", tBGE}, {"BRHC", tBHC}, {"BRTC", tBTC}, {"BRID", tBID},
    {"BRBC", tBBC}, {"BRBS", tBBS}, {"DEFF", tDF},  {"ENDM", tMEND}, {"ENDP", tPEND},
    {"ENDW", tWEND}, {"ENDL", tLEND}, {"ENDMACRO", tMEND}, {"OUTPUT_MOTOROLA", tOUTPUT_SREC},
};

constexpr size_t kSpellingsAfterBuild = 592;

constexpr std::string_view BaseSpelling(TToken t) {
  for (TToken u : kUnspelled)
    if (u == t) return {};
  for (const Spelling& r : kRenamed)
    if (r.code == t) return r.text;
  return TokenName(t) + 1;  // drop the "t"
}

// Every keyword in the order of the codes, then the other spellings.
constexpr void AddAll(KeywordTable& table) {
  table.Clear();
  for (int code = 1; code < kTokenCount; ++code) {
    const auto t = static_cast<TToken>(code);
    std::string_view spelling = BaseSpelling(t);
    if (!spelling.empty()) table.AddKeyword(spelling, t);
  }
  for (const Spelling& s : kExtraSpellings) table.AddKeyword(s.text, s.code);
}

constexpr size_t kImageText = 8192;

}  // namespace

struct KeywordTable::Image {
  std::array<int32_t, 256> heads{};
  std::array<Entry, kSpellingsAfterBuild> entries{};
  size_t entryCount = 0;
  std::array<char, kImageText> text{};
  size_t textSize = 0;
  size_t maxLen = 0;
  std::array<uint16_t, kPackedSlots> slots{};
  std::array<PackedKey, kSpellingsAfterBuild> keys{};
  size_t keyCount = 0;
  bool unpacked = false;
};

// An entry beyond an array's end stops the compiler: the arrays are exactly
// as large as the table needs to be.
constexpr KeywordTable::Image KeywordTable::MakeImage() {
  KeywordTable table;
  AddAll(table);
  Image image;
  image.heads = table.heads_;
  image.entryCount = table.entries_.size();
  for (size_t i = 0; i < image.entryCount; ++i) image.entries.at(i) = table.entries_[i];
  image.textSize = table.text_.size();
  for (size_t i = 0; i < image.textSize; ++i) image.text.at(i) = table.text_[i];
  image.maxLen = table.maxLen_;
  image.slots = table.packedSlots_;
  image.keyCount = table.packedKeys_.size();
  for (size_t i = 0; i < image.keyCount; ++i) image.keys.at(i) = table.packedKeys_[i];
  image.unpacked = table.unpacked_;
  return image;
}

void KeywordTable::Build() {
  // Registering the 592 spellings one by one was most of a small run's
  // start-up; the compiler does it once, and a run copies its result.
  static constexpr Image kImage = MakeImage();
  heads_ = kImage.heads;
  entries_.assign(kImage.entries.begin(), kImage.entries.begin() + static_cast<std::ptrdiff_t>(kImage.entryCount));
  text_.assign(kImage.text.data(), kImage.text.data() + kImage.textSize);
  maxLen_ = kImage.maxLen;
  packedSlots_ = kImage.slots;
  packedKeys_.assign(kImage.keys.begin(), kImage.keys.begin() + static_cast<std::ptrdiff_t>(kImage.keyCount));
  unpacked_ = kImage.unpacked;
}

void KeywordTable::AddEveryKeyword() { AddAll(*this); }

TToken KeywordTable::KeywordCode(std::string_view spelling) const {
  const Entry* e = Find(spelling, NameCRC(spelling));
  return e ? e->code : tNil;
}

}  // namespace krv
