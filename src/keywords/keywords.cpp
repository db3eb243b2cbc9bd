#include "keywords/keywords.h"

#include "keywords/ascii.h"
#include "keywords/crc.h"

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

std::string_view BaseSpelling(TToken t) {
  for (TToken u : kUnspelled)
    if (u == t) return {};
  for (const Spelling& r : kRenamed)
    if (r.code == t) return r.text;
  return TokenName(t) + 1;  // drop the "t"
}

}  // namespace

void KeywordTable::Build() {
  Clear();
  entries_.reserve(kSpellingsAfterBuild);
  for (int code = 1; code < kTokenCount; ++code) {
    const auto t = static_cast<TToken>(code);
    std::string_view spelling = BaseSpelling(t);
    if (!spelling.empty()) AddKeyword(spelling, t);
  }
  for (const Spelling& s : kExtraSpellings) AddKeyword(s.text, s.code);
}

void KeywordTable::AddKeyword(std::string_view spelling, TToken code) {
  std::string form(spelling);
  for (char& c : form) c = AsciiUpper(c);
  AddSpelling(form, code);
  for (char& c : form) c = AsciiLower(c);
  AddSpelling(form, code);
}

void KeywordTable::AddSpelling(std::string_view spelling, TToken code) {
  const uint32_t crc = NameCRC(spelling);
  if (Find(spelling, crc)) return;
  int32_t& head = heads_[crc & 0xFF];
  entries_.push_back(Entry{crc, static_cast<uint32_t>(spelling.size()),
                           static_cast<uint32_t>(text_.size()), head, code});
  head = static_cast<int32_t>(entries_.size() - 1);
  text_.append(spelling);
  if (spelling.size() > maxLen_) maxLen_ = spelling.size();
  AddPacked(spelling, code);
}

void KeywordTable::AddPacked(std::string_view spelling, TToken code) {
  // The longest keyword has 15 characters; should one ever not fit, the lexer
  // falls back to the hash look-up.
  if (spelling.size() > kPackedMax || packedKeys_.size() >= kPackedSlots / 2) {
    unpacked_ = true;
    return;
  }
  uint64_t lo, hi;
  Pack(spelling, lo, hi);
  packedKeys_.push_back(PackedKey{lo, hi, code});
  uint32_t slot = PackedSlot(lo, hi);
  while (packedSlots_[slot] != 0) slot = (slot + 1) & (kPackedSlots - 1);
  packedSlots_[slot] = static_cast<uint16_t>(packedKeys_.size());
}

const KeywordTable::Entry* KeywordTable::Find(std::string_view spelling, uint32_t crc) const {
  // Hash first, then length, so most mismatches never compare text.
  for (int32_t i = heads_[crc & 0xFF]; i != kNone; i = entries_[i].next) {
    const Entry& e = entries_[i];
    if (e.crc == crc && e.len == spelling.size() &&
        std::string_view(text_.data() + e.offset, e.len) == spelling)
      return &e;
  }
  return nullptr;
}

TToken KeywordTable::KeywordCode(std::string_view spelling) const {
  const Entry* e = Find(spelling, NameCRC(spelling));
  return e ? e->code : tNil;
}

void KeywordTable::Clear() {
  heads_.fill(kNone);
  entries_.clear();
  text_.clear();
  maxLen_ = 0;
  packedSlots_.fill(0);
  packedKeys_.clear();
  unpacked_ = false;
}

}  // namespace krv
