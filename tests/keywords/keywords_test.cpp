/*
 * Checks that the keyword table turns a spelling into its token code, and pins the numeric values
 * of the codes. Tests on the fixture begin with a freshly built table and look spellings up
 * through KeywordCode; some then add spellings of their own, clear the table or build it again.
 * The later tests cover equal hashes, repeated registration and the agreement between the built
 * table and one filled at run time.
 */
#include "keywords/keywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "keywords/crc.h"
#include "keywords/tokens.h"

namespace krv {
namespace {

// The text is a view, not a copy, so the characters behind it must outlive the entry.
struct Spelled {
  std::string_view text;
  TToken code;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 0x7F can have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Spot checks across the enumeration: an enumerator inserted or removed shifts the codes after it,
// and the next sampled one fails.
TEST(Tokens, Ordinals) {
  struct Case {
    TToken t;
    int code;
    std::string_view name;
  };
  const Case cases[] = {
      {tNil, 0, "tNil"},       {tORG, 1, "tORG"},          {tDC, 11, "tDC"},
      {tBCS, 60, "tBCS"},      {tBCC, 68, "tBCC"},         {t_REG, 105, "t_REG"},
      {tNC, 135, "tNC"},       {tNZ, 136, "tNZ"},          {tOUTPUT_BIN, 145, "tOUTPUT_BIN"},
      {tMEND, 166, "tMEND"},   {tEXP, 179, "tEXP"},        {tINT, 185, "tINT"},
      {tR0, 194, "tR0"},       {tR31, 225, "tR31"},        {tOUTPUT_SREC, 192, "tOUTPUT_SREC"},
      {tX, 226, "tX"},         {tZ, 228, "tZ"},            {tOUTPUT_DB, 255, "tOUTPUT_DB"},
      {tLDI, 258, "tLDI"},     {tBITMAP, 256, "tBITMAP"},  {tPMIDTOINT, 267, "tPMIDTOINT"},
      {tOUTPUT_LIST, 268, "tOUTPUT_LIST"}, {tOUTPUT_DEPS, 269, "tOUTPUT_DEPS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.t), c.code) << c.name;
    EXPECT_EQ(TokenName(c.t), c.name);
  }
  // One past the highest code, so with tNil at 0 the real codes run from 1 to 270 and loops can
  // use the count as their exclusive limit.
  EXPECT_EQ(kTokenCount, 271);
  // Codes pass 255 (tBITMAP is 256), so one byte would not hold them.
  static_assert(sizeof(TToken) == 2);
}

class Keywords : public ::testing::Test {
 protected:
  // GoogleTest creates a new fixture object for each test, so spellings added in one test cannot
  // reach another.
  void SetUp() override { table.Build(); }
  KeywordTable table;
};

// The 270 codes less the three without a spelling give 267 names; 29 further aliases, such as BRLO
// and ENDM, make 296, and upper and lower case double that to 592.
TEST_F(Keywords, SpellingCount) { EXPECT_EQ(table.SpellingCount(), 592u); }

TEST_F(Keywords, EveryCodeUnderItsOwnName) {
  for (int code = 1; code < kTokenCount; ++code) {
    const auto t = static_cast<TToken>(code);
    if (t == tDC || t == tNC || t == tNZ) continue;
    // Adding 1 skips the leading "t" of the enumerator name, so tLDI gives "LDI". t_REG would give
    // "_REG", which is no keyword, hence its own case.
    const std::string upper = t == t_REG ? "REG" : TokenName(t) + 1;
    EXPECT_EQ(table.KeywordCode(upper), t) << upper;
    EXPECT_EQ(table.KeywordCode(Lower(upper)), t) << Lower(upper);
  }
}

TEST_F(Keywords, ExplicitSpellings) {
  // Both cases are checked for each; written out rather than derived.
  const Spelled cases[] = {
      {"LDI", tLDI},   {"BCS", tBCS},   {"BLO", tBCS},   {"BRCS", tBCS},  {"BRLO", tBCS},
      {"BCC", tBCC},   {"BSH", tBCC},   {"BRCC", tBCC},  {"BRSH", tBCC},  {"BREQ", tBEQ},
      {"BRMI", tBMI},  {"BRVS", tBVS},  {"BRLT", tBLT},  {"BRHS", tBHS},  {"BRTS", tBTS},
      {"BRIE", tBIE},  {"BRNE", tBNE},  {"BRPL", tBPL},  {"BRVC", tBVC},  {"BRGE", tBGE},
      {"BRHC", tBHC},  {"BRTC", tBTC},  {"BRID", tBID},  {"BRBC", tBBC},  {"BRBS", tBBS},
      {"DF", tDF},     {"DEFF", tDF},   {"MEND", tMEND}, {"ENDM", tMEND}, {"ENDMACRO", tMEND},
      {"ENDP", tPEND}, {"ENDW", tWEND}, {"ENDL", tLEND}, {"REG", t_REG},  {"EXP", tEXP},
      {"INT", tINT},   {"X", tX},       {"Y", tY},       {"Z", tZ},       {"ORG", tORG},
      {"R0", tR0},     {"R9", tR9},     {"R10", tR10},   {"R16", tR16},   {"R31", tR31},
      {"DS_IN", tDS_IN},               {"INTTOPMID", tINTTOPMID},       {"PMIDTOINT", tPMIDTOINT},
      {"OUTPUT_BIN", tOUTPUT_BIN},     {"OUTPUT_SREC", tOUTPUT_SREC},
      {"OUTPUT_MOTOROLA", tOUTPUT_SREC},
  };
  for (const Spelled& c : cases) {
    EXPECT_EQ(table.KeywordCode(c.text), c.code) << c.text;
    EXPECT_EQ(table.KeywordCode(Lower(c.text)), c.code) << Lower(c.text);
  }
}

TEST_F(Keywords, RegistersR0ToR31) {
  for (int n = 0; n < 32; ++n) {
    // Relies on the register codes being consecutive: tR0 is 194, so n = 31 gives 225, which is
    // tR31.
    const auto t = static_cast<TToken>(tR0 + n);
    EXPECT_EQ(table.KeywordCode("R" + std::to_string(n)), t) << n;
    EXPECT_EQ(table.KeywordCode("r" + std::to_string(n)), t) << n;
  }
}

TEST_F(Keywords, NotKeywords) {
  // The last entry passes its length explicitly, so the NUL counts as a fourth character and the
  // text differs from "LDI".
  const std::string_view cases[] = {
      // Mixed case is an identifier.
      "Ldi", "lDI", "Exp", "Reg", "EndM", "Brlo", "oUTPUT_BIN",
      // Codes without a spelling, and the enumerator names themselves.
      "DC", "dc", "NC", "nc", "NZ", "nz", "NIL", "nil", "_REG", "_reg", "tLDI",
      // Near misses in length or content.
      "", "LD I", "LDI ", " LDI", "LDIX", "R32", "r32", "R01", "W", "BRLO_",
      std::string_view("LDI\0", 4),
  };
  for (std::string_view s : cases) EXPECT_EQ(table.KeywordCode(s), tNil) << '"' << s << '"';
}

TEST_F(Keywords, SameHashDifferentTextIsNoMatch) {
  // Two equal-length spellings with one hash: only the text tells them apart.
  ASSERT_EQ(NameCRC("NIDMOVH"), NameCRC("BUBANXN"));
  // Only one of the pair is registered at first, so a look-up that trusted the hash alone would
  // return tNOP for the other text too.
  table.AddKeyword("NIDMOVH", tNOP);
  EXPECT_EQ(table.KeywordCode("NIDMOVH"), tNOP);
  EXPECT_EQ(table.KeywordCode("BUBANXN"), tNil);
  // The second text must get an entry of its own and leave the first one reachable.
  table.AddKeyword("BUBANXN", tSWAP);
  EXPECT_EQ(table.KeywordCode("BUBANXN"), tSWAP);
  EXPECT_EQ(table.KeywordCode("NIDMOVH"), tNOP);
}

TEST_F(Keywords, FirstRegistrationWins) {
  const size_t built = table.SpellingCount();  // SpellingCount pins the number
  table.AddKeyword("int", tORG);  // INT and int exist already
  EXPECT_EQ(table.KeywordCode("INT"), tINT);
  EXPECT_EQ(table.KeywordCode("int"), tINT);
  EXPECT_EQ(table.SpellingCount(), built);

  table.AddKeyword("Frob", tNOP);  // registered as FROB and frob, not Frob
  // Adds nothing, as both cases are already taken by the previous call; the count therefore rises
  // by two, not four.
  table.AddKeyword("FROB", tSWAP);
  EXPECT_EQ(table.KeywordCode("FROB"), tNOP);
  EXPECT_EQ(table.KeywordCode("frob"), tNOP);
  EXPECT_EQ(table.KeywordCode("Frob"), tNil);
  EXPECT_EQ(table.SpellingCount(), built + 2);
}

TEST_F(Keywords, ClearAndRebuild) {
  const size_t built = table.SpellingCount();
  table.AddKeyword("FROB", tNOP);
  table.Build();  // starts from empty
  EXPECT_EQ(table.SpellingCount(), built);
  EXPECT_EQ(table.KeywordCode("FROB"), tNil);

  // A cleared table must still answer look-ups, with tNil, and accept another Build.
  table.Clear();
  EXPECT_EQ(table.SpellingCount(), 0u);
  EXPECT_EQ(table.KeywordCode("LDI"), tNil);
  EXPECT_EQ(table.KeywordCode("ldi"), tNil);

  table.Build();
  EXPECT_EQ(table.SpellingCount(), built);
  EXPECT_EQ(table.KeywordCode("ldi"), tLDI);
}

TEST_F(Keywords, TheCompilersTableIsTheOneBuiltSpellingBySpelling) {
  // Build copies what the compiler registered; AddEveryKeyword registers the
  // same spellings at run time. Every spelling, its order, its code and both
  // look-ups must agree, and so must names that are none.
  KeywordTable added;
  added.AddKeyword("FROB", tNOP);  // dropped: it starts from empty
  added.AddEveryKeyword();
  std::vector<Spelled> built, byHand;
  table.ForEachSpelling([&](std::string_view s, TToken t) { built.push_back({s, t}); });
  added.ForEachSpelling([&](std::string_view s, TToken t) { byHand.push_back({s, t}); });
  ASSERT_EQ(built.size(), byHand.size());
  EXPECT_EQ(added.AllPacked(), table.AllPacked());
  // Compared index by index, so the same spellings in another order would fail as well.
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(built[i].text, byHand[i].text) << i;
    EXPECT_EQ(built[i].code, byHand[i].code) << i;
  }
  std::vector<std::string> names;
  for (const Spelled& s : built) names.emplace_back(s.text);
  for (const char* other : {"FROB", "Ldi", "R32", "", "OUTPUT_MOTOROLA_", "x1", "BRLO_"}) names.emplace_back(other);
  for (const std::string& n : names) {
    EXPECT_EQ(table.KeywordCode(n), added.KeywordCode(n)) << n;
    uint64_t lo = 0, hi = 0;
    KeywordTable::Pack(n, lo, hi);
    // The packed look-up is compared only for names of at most kPackedMax characters; longer ones
    // are covered by KeywordCode alone.
    if (n.size() <= KeywordTable::kPackedMax) {
      EXPECT_EQ(table.LexerCode(n, lo, hi), added.LexerCode(n, lo, hi)) << n;
    }
  }
}

// Uses TEST without the fixture, whose SetUp would already have filled the table.
TEST(KeywordTable, EmptyUntilBuilt) {
  const KeywordTable table;
  EXPECT_EQ(table.SpellingCount(), 0u);
  EXPECT_EQ(table.KeywordCode("LDI"), tNil);
}

}  // namespace
}  // namespace krv
