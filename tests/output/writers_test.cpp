/*
 * Compares the text of four output formats (Intel HEX, S-records, db listing, Pascal unit) with
 * literals that spell out each character, checksums and CR LF line ends included. One table of
 * address ranges feeds the first three formats: Ranges builds it, and each expected table lists
 * its results in the same order. The HEX and S-record tests pass through CheckFormat, while the
 * listing test walks the table itself. The Pascal tests use ranges of their own, and the longer
 * units are cut into lines so that just the lines that vary are compared.
 */
#include "output/writers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace krv {
namespace {

// 256 KiB, enough for the highest planted byte at 0x20007 and for addresses on both sides of
// 0x10000 and 0x20000.
constexpr uint32_t kCodeSize = 0x40000;

// A code area in which nothing was planted (every byte 0xFF) except `bytes`
// from `at` on.
std::vector<uint8_t> CodeArea(uint32_t at, std::initializer_list<uint8_t> bytes) {
  // The vector is indexed by absolute address, so the writers get a pointer to address 0 and add
  // the start themselves. There is no bounds check: `at` plus the number of bytes must stay within
  // kCodeSize.
  std::vector<uint8_t> code(kCodeSize, 0xFF);
  for (uint8_t b : bytes) code[at++] = b;
  return code;
}

// The ranges used across the formats.
struct Range {
  // Also the key that CheckFormat compares with the name in the expected table.
  const char* name;
  uint32_t start;
  uint32_t length;
  // A whole code area for each range, not just the bytes from `start` on.
  std::vector<uint8_t> code;
};

// The order is part of the contract: the expected tables are matched by position, so a range added
// or moved here needs the same change in the HEX, S-record and listing tests.
std::vector<Range> Ranges() {
  // 05..17, four unplanted bytes at 0x18, then 1C..2C.
  std::vector<uint8_t> gapped(kCodeSize, 0xFF);
  // Each planted byte equals its own address, so a shifted byte shows at once. The last one is 44
  // = 0x2C, which is also the end of the range: start 5 plus length 40 is 45.
  for (uint32_t a = 5; a < 45; ++a)
    if (a < 0x18 || a > 0x1B) gapped[a] = static_cast<uint8_t>(a);
  // The second range has eight bytes on each side of 0x20000. The two empty ranges have 0x0C
  // planted at their start, so a writer that emitted a byte for length 0 would print it.
  return {
      {"three bytes at 0", 0, 3, CodeArea(0, {0x0C, 0x94, 0x2A})},
      {"across 64 KiB", 0x1FFF8, 16,
       CodeArea(0x1FFF8, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                          0xFF})},
      {"unaligned start with a gap", 5, 40, gapped},
      {"empty at 0", 0, 0, CodeArea(0, {0x0C})},
      {"empty above 64 KiB", 0x20000, 0, CodeArea(0x20000, {0x0C})},
  };
}

// One expected result, paired with the range at the same position in Ranges().
struct Expected {
  const char* range;
  // A view without a copy; it may outlive the table because it refers to string literals.
  std::string_view text;
};

// The parameter type also picks the overload: SrecText has a form taking bytes and an address too,
// and passing its name here selects the one with pointer, start and length.
void CheckFormat(std::string (*writer)(const uint8_t*, uint32_t, uint32_t), std::initializer_list<Expected> expected) {
  const std::vector<Range> ranges = Ranges();
  // Must come before the loop, which advances `e` once per range without testing for the end of
  // the table.
  ASSERT_EQ(expected.size(), ranges.size());
  auto e = expected.begin();
  for (const Range& r : ranges) {
    // Stops at the first name that differs, since from there on each text would be compared with
    // the wrong range.
    ASSERT_STREQ(e->range, r.name);
    EXPECT_EQ(writer(r.code.data(), r.start, r.length), e->text) << r.name;
    ++e;
  }
}

// Data records break at multiples of 16, so the range at 5 starts with 0x0B bytes up to 0x10. An
// address record with the upper 16 bits comes first, even for an empty range, and again when they
// change at 0x20000. The checksum is the two's complement of the byte sum: 03+00+00+00+0C+94+2A =
// CD gives 33.
TEST(IntelHexWriter, Ranges) {
  CheckFormat(IntelHexText, {
      {"three bytes at 0",
       ":020000040000FA\r\n"
       ":030000000C942A33\r\n"
       ":00000001FF\r\n"},
      {"across 64 KiB",
       ":020000040001F9\r\n"
       ":08FFF800001122334455667725\r\n"
       ":020000040002F8\r\n"
       ":080000008899AABBCCDDEEFFDC\r\n"
       ":00000001FF\r\n"},
      {"unaligned start with a gap",
       ":020000040000FA\r\n"
       ":0B00050005060708090A0B0C0D0E0F82\r\n"
       ":100010001011121314151617FFFFFFFF1C1D1E1FD2\r\n"
       ":0D002000202122232425262728292A2B2CE5\r\n"
       ":00000001FF\r\n"},
      {"empty at 0",
       ":020000040000FA\r\n"
       ":00000001FF\r\n"},
      {"empty above 64 KiB",
       ":020000040002F8\r\n"
       ":00000001FF\r\n"},
  });
}

// The count byte covers address, data and checksum: three data bytes with a 16-bit address give
// 2+3+1 = 06. The checksum is the ones' complement of the sum from the count on: 06+00+00+0C+94+2A
// = D0 gives 2F. S1 data closes with S9 and S2 data with S8, with address 0 in the closing record
// whatever the start.
TEST(SrecWriter, Ranges) {
  CheckFormat(SrecText, {
      {"three bytes at 0",
       "S00600004844521B\r\n"
       "S10600000C942A2F\r\n"
       "S9030000FC\r\n"},
      {"across 64 KiB",
       "S00600004844521B\r\n"
       "S20C01FFF800112233445566771F\r\n"
       "S20C0200008899AABBCCDDEEFFD5\r\n"
       "S804000000FB\r\n"},
      {"unaligned start with a gap",
       "S00600004844521B\r\n"
       "S10E000505060708090A0B0C0D0E0F7E\r\n"
       "S11300101011121314151617FFFFFFFF1C1D1E1FCE\r\n"
       "S1100020202122232425262728292A2B2CE1\r\n"
       "S9030000FC\r\n"},
      {"empty at 0",
       "S00600004844521B\r\n"
       "S9030000FC\r\n"},
      // The type follows the end address, which is above 0x10000.
      {"empty above 64 KiB",
       "S00600004844521B\r\n"
       "S804000000FB\r\n"},
  });
}

TEST(SrecWriter, RecordTypeFollowsEndAddress) {
  std::vector<uint8_t> code(kCodeSize, 0xFF);
  // Plants A0 to B0 at 0xFFF0 to 0x10000, so the 17th byte is the first one that needs more than
  // 16 address bits.
  for (uint32_t i = 0; i < 17; ++i) code[0xFFF0 + i] = static_cast<uint8_t>(0xA0 + i);
  // Ending exactly at 0x10000 still fits 16-bit addresses.
  EXPECT_EQ(SrecText(code.data(), 0xFFF0, 16),
            "S00600004844521B\r\n"
            "S113FFF0A0A1A2A3A4A5A6A7A8A9AAABACADAEAF85\r\n"
            "S9030000FC\r\n");
  // One byte more and every record, the first included, takes 24-bit addresses.
  EXPECT_EQ(SrecText(code.data(), 0xFFF0, 17),
            "S00600004844521B\r\n"
            "S21400FFF0A0A1A2A3A4A5A6A7A8A9AAABACADAEAF84\r\n"
            "S205010000B049\r\n"
            "S804000000FB\r\n");
  // An unplanted byte comes out as FF.
  EXPECT_EQ(SrecText(code.data(), 0x10000 + 1, 1),
            "S00600004844521B\r\n"
            "S205010001FFF9\r\n"
            "S804000000FB\r\n");
  // A separate area, because `code` holds B0 at 0x10000 and this case wants that address
  // unplanted.
  const std::vector<uint8_t> blank(kCodeSize, 0xFF);
  EXPECT_EQ(SrecText(blank.data(), 0x10000, 1),
            "S00600004844521B\r\n"
            "S205010000FFFA\r\n"
            "S804000000FB\r\n");
}

TEST(SrecWriter, ThirtyTwoBitAddresses) {
  // The code area ends far below 0x1000000, so the 32-bit form is reachable
  // only through the span form with an address of its own.
  std::vector<uint8_t> bytes;
  // Gives 00, 11, 22 up to FF, as 0x11 * 15 = 0xFF.
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(0x11 * i));
  // The end is exactly 0x1000000, which still gets 24-bit records, just as an end of 0x10000 still
  // gets 16-bit ones.
  EXPECT_EQ(SrecText(bytes, 0xFFFFF0),
            "S00600004844521B\r\n"
            "S214FFFFF000112233445566778899AABBCCDDEEFF05\r\n"
            "S804000000FB\r\n");
  // Eight bytes higher the end is 0x1000008, so both records are S3, including the one that lies
  // wholly below 0x1000000, and S7 closes the text. The count 0D is four address bytes, eight data
  // bytes and the checksum.
  EXPECT_EQ(SrecText(bytes, 0xFFFFF8),
            "S00600004844521B\r\n"
            "S30D00FFFFF8001122334455667720\r\n"
            "S30D010000008899AABBCCDDEEFFD5\r\n"
            "S70500000000FA\r\n");
}

// Rows break at multiples of 16 like the HEX records, and the comment after each row is the
// address of its first byte. An empty range still yields the org line and the empty line after it.
TEST(DbListingWriter, Ranges) {
  const std::string pad(24, ' ');
  const std::vector<Range> ranges = Ranges();
  const std::string expected[] = {
      pad + "org $000000\r\n\r\n" + pad + "db $0C,$94,$2A ; 000000\r\n",
      pad + "org $01FFF8\r\n\r\n" +
          pad + "db $00,$11,$22,$33,$44,$55,$66,$77 ; 01FFF8\r\n" +
          pad + "db $88,$99,$AA,$BB,$CC,$DD,$EE,$FF ; 020000\r\n",
      pad + "org $000005\r\n\r\n" +
          pad + "db $05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F ; 000005\r\n" +
          pad + "db $10,$11,$12,$13,$14,$15,$16,$17,$FF,$FF,$FF,$FF,$1C,$1D,$1E,$1F ; 000010\r\n" +
          pad + "db $20,$21,$22,$23,$24,$25,$26,$27,$28,$29,$2A,$2B,$2C ; 000020\r\n",
      pad + "org $000000\r\n\r\n",
      pad + "org $020000\r\n\r\n",
  };
  // Keeps the index below within both tables.
  ASSERT_EQ(std::size(expected), ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i)
    EXPECT_EQ(DbListingText(ranges[i].code.data(), ranges[i].start, ranges[i].length), expected[i]) << ranges[i].name;
}

// Addresses are padded to six digits but not cut: 0x100 prints as 000100, while 0x1234567 keeps
// its seven digits.
TEST(DbListingWriter, WidthsAreMinimums) {
  const std::string pad(24, ' ');
  const std::vector<uint8_t> code = CodeArea(0x100, {0x0C, 0x94, 0x2A});
  EXPECT_EQ(DbListingText(code.data(), 0x100, 3), pad + "org $000100\r\n\r\n" + pad + "db $0C,$94,$2A ; 000100\r\n");
  // The form taking bytes and an address uses the address just as a label, so one byte is enough
  // to test an address far beyond the code area.
  const uint8_t one[] = {0x5A};
  EXPECT_EQ(DbListingText(one, 0x1234567), pad + "org $1234567\r\n\r\n" + pad + "db $5A ; 1234567\r\n");
}

// Splits a file into its lines, checking that each ends with CR LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t eol = text.find("\r\n", at);
    if (eol == std::string::npos) {
      ADD_FAILURE() << "text after the last CR LF: " << text.substr(at);
      // Needed to end the loop properly: with eol at npos, eol + 2 would wrap round to 1 and the
      // text would be scanned again.
      break;
    }
    // The search above finds the pair alone, so a lone CR or LF stays inside the piece: "a\nb\r\n"
    // would come out as one line "a\nb".
    EXPECT_EQ(text.substr(at, eol - at).find_first_of("\r\n"), std::string::npos) << "bare CR or LF";
    lines.push_back(text.substr(at, eol - at));
    // Steps over both characters; two pairs in a row therefore give an empty line, which the
    // callers count.
    at = eol + 2;
  }
  return lines;
}

// The directive repeated in the header shows start and length in decimal, and the array's upper
// bound is the length minus one, here 2.
TEST(PascalUnitWriter, WholeFile) {
  const std::vector<uint8_t> code = CodeArea(0, {0x0C, 0x94, 0x2A});
  EXPECT_EQ(PascalUnitText(code.data(), 0, 3, "out\\boot.pas", "Boot", "Data", "{ boot loader }"),
            "unit Boot; // This file was automatically generated by KarvoAVR\r\n"
            "\r\n"
            "{ boot loader }\r\n"
            "\r\n"
            "// This data was generated automatically by KarvoAVR (see https://example.org/krv) using an output_unit "
            "command.\r\n"
            "// eg:\r\n"
            "// output_unit \"out\\boot.pas\",\"Boot\",\"Data\",\"{ boot loader }\",0,3\r\n"
            "\r\n"
            "interface\r\n"
            "\r\n"
            "const Data :array[0..2] of byte = (\r\n"
            "  $0C,$94,$2A); //00 .. 02\r\n"
            "\r\n"
            "implementation\r\n"
            "\r\n"
            "end.\r\n"
            "\r\n");
}

TEST(PascalUnitWriter, InvalidRangeAndEmptyComment) {
  // No comment: its line and the empty line after it are left out, and the
  // repeated directive shows an empty string. No array for these ranges.
  const std::vector<uint8_t> code(kCodeSize, 0xFF);
  struct Case {
    uint32_t start, length;
    // Start and length as the repeated directive prints them: unsigned decimal, even for a start
    // with the top bit set.
    const char* request;
  };
  // The first two fail on the length, the third on the start alone. Its start lies far outside
  // `code`, so the case relies on the range being refused before a byte is read.
  const Case cases[] = {
      {0, 0, "0,0"},
      {0x100, 0, "256,0"},
      {0x80000000u, 4, "2147483648,4"},  // negative as a signed number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PascalUnitText(code.data(), c.start, c.length, "u.pas", "U", "Bytes", ""),
              std::string("unit U; // This file was automatically generated by KarvoAVR\r\n"
                          "\r\n"
                          "// This data was generated automatically by KarvoAVR (see https://example.org/krv) using "
                          "an output_unit command.\r\n"
                          "// eg:\r\n"
                          "// output_unit \"u.pas\",\"U\",\"Bytes\",\"\",") +
                  c.request +
                  "\r\n"
                  "\r\n"
                  "interface\r\n"
                  "\r\n"
                  "// The base address or count values in Karvo were invalid. No code generated...\r\n"
                  "\r\n"
                  "implementation\r\n"
                  "\r\n"
                  "end.\r\n"
                  "\r\n")
        << c.request;
  }
}

TEST(PascalUnitWriter, ValueLinesAndAddressWidth) {
  std::vector<uint8_t> code(kCodeSize, 0xFF);
  // Neighbours differ by 7 and the pattern repeats after 256 addresses, so a row read from a
  // slightly wrong address cannot match. At 0x25 the value is 37 * 7 + 1 = 260, stored as 04.
  for (uint32_t a = 0; a < 0x20000; ++a) code[a] = static_cast<uint8_t>(a * 7 + 1);
  struct Case {
    uint32_t start, length;
    const char* declaration;
    // The length divided by 16, rounded up: 17 bytes take 2 lines, 0xFF bytes take 16.
    size_t valueLines;
    const char* firstLine;
    // The same text as `firstLine` when the values fit on one line, because that line then also
    // carries the closing bracket.
    const char* lastLine;
  };
  const Case cases[] = {
      // Lines are counted from the start, not aligned to addresses.
      {0x20, 17, "const A :array[0..16] of byte = (", 2,
       "  $E1,$E8,$EF,$F6,$FD,$04,$0B,$12,$19,$20,$27,$2E,$35,$3C,$43,$4A,  //20 .. 2F", "  $51); //30 .. 30"},
      {0x25, 17, "const A :array[0..16] of byte = (", 2,
       "  $04,$0B,$12,$19,$20,$27,$2E,$35,$3C,$43,$4A,$51,$58,$5F,$66,$6D,  //25 .. 34", "  $74); //35 .. 35"},
      // The width follows the length: two digits below 0x100 ...
      {0, 0xFF, "const A :array[0..254] of byte = (", 16,
       "  $01,$08,$0F,$16,$1D,$24,$2B,$32,$39,$40,$47,$4E,$55,$5C,$63,$6A,  //00 .. 0F",
       "  $91,$98,$9F,$A6,$AD,$B4,$BB,$C2,$C9,$D0,$D7,$DE,$E5,$EC,$F3); //F0 .. FE"},
      // ... four from 0x100 ...
      {0, 0x100, "const A :array[0..255] of byte = (", 16,
       "  $01,$08,$0F,$16,$1D,$24,$2B,$32,$39,$40,$47,$4E,$55,$5C,$63,$6A,  //0000 .. 000F",
       "  $91,$98,$9F,$A6,$AD,$B4,$BB,$C2,$C9,$D0,$D7,$DE,$E5,$EC,$F3,$FA); //00F0 .. 00FF"},
      // ... six from 0x10000.
      {0, 0x10000, "const A :array[0..65535] of byte = (", 4096,
       "  $01,$08,$0F,$16,$1D,$24,$2B,$32,$39,$40,$47,$4E,$55,$5C,$63,$6A,  //000000 .. 00000F",
       "  $91,$98,$9F,$A6,$AD,$B4,$BB,$C2,$C9,$D0,$D7,$DE,$E5,$EC,$F3,$FA); //00FFF0 .. 00FFFF"},
      // Widths are minimums: wider addresses are written in full.
      {0x1FFF8, 3, "const A :array[0..2] of byte = (", 1, "  $C9,$D0,$D7); //1FFF8 .. 1FFFA",
       "  $C9,$D0,$D7); //1FFF8 .. 1FFFA"},
  };
  for (const Case& c : cases) {
    // The unit comment "x" must not be empty: without one, two header lines vanish and the fixed
    // indices below are off.
    const std::vector<std::string> lines = Lines(PascalUnitText(code.data(), c.start, c.length, "a.pas", "A", "A", "x"));
    // Ten header lines, the declaration, the values, then five closing lines.
    ASSERT_EQ(lines.size(), 10 + 1 + c.valueLines + 5) << c.declaration;
    EXPECT_EQ(lines[8], "interface");
    EXPECT_EQ(lines[10], c.declaration);
    EXPECT_EQ(lines[11], c.firstLine);
    // Values start at index 11, so the last is at 10 + valueLines: for two lines that is 12,
    // followed by the empty line at 13 and "implementation" at 14.
    EXPECT_EQ(lines[10 + c.valueLines], c.lastLine);
    EXPECT_EQ(lines[11 + c.valueLines], "");
    EXPECT_EQ(lines[12 + c.valueLines], "implementation");
    // Every full line but the last ends with the continuation form.
    for (size_t i = 11; i < 10 + c.valueLines; ++i) EXPECT_NE(lines[i].find(",  //"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace krv
