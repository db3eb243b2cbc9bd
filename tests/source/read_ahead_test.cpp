#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/assembler.h"
#include "source/read_ahead.h"

namespace krv {
namespace {

// Lines of every kind of item, each followed by what the reading ahead must
// do with it: record it (as the lexer would) or leave it to the lexer.
struct Line {
  std::string_view text;
  bool readAhead;
};
using namespace std::string_view_literals;
const Line kLines[] = {
    {"        LDI     r16, 0x1f ; a comment", true},
    {"label:  RJMP    label", true},
    {"\tBRNE\tlabel\t// the other comment", true},
    {"x = (3 << 2) | $1F & $ab ^ %1010 + %10 01", true},
    {"  DB \"text\", \"\", 'c', 12, 0, 0x, 0b101", true},
    {"  y := a <= b && c >= d || e != f == g <> h >> 1", true},
    {"  z = (* a *) / b /* c :: d .. e %x $ %", true},
    {"  DB ',', ')', '\"'", true},
    {"trailing:   ", true},
    {"   ", true},
    {"", true},
    {"  \t  \t   NOP     \t  ;  blanks of both kinds, in runs", true},
    {"  DB 1,\0 2"sv, true},   // a zero byte: an operator
    {"\0  DB 1"sv, true},      // even as the first character
    {"  DB 1Fh, 0FEFFh, 0a5h, 07h, 4q, 17Q, 23o, 17O, 101b, 101B", true},  // suffix forms
    {"  DB 0b, 0B, 0b1Fh, 0B3h, 1B, 0bH, 1..5, 0AH+1", true},  // no C binary; ".." after digits
    {"  DB 19q", false},         // a digit too large for the base
    {"  DB 12b", false},
    {"  DB 12A", false},
    {"  DB 017", false},         // a leading zero: octal, with a warning
    {"  DB 0rXIV", false},       // Roman
    {"  DB 1.5", false},         // float
    {"  DB 0b12", false},        // 0b that is no binary number
    {"  DB \"a\"\"b\"", false},  // a doubled quote
    {"  DB 'ab'", false},        // not one character
    {"  DB \"open", false},      // no closing quote
    {"  a\\b", false},           // a paste
};

std::string Text(int repeats, const char* end) {
  std::string text;
  for (int r = 0; r < repeats; ++r)
    for (const Line& l : kLines) text += std::string(l.text) + end;
  // Lines the lexer cannot record whole: items or blanks of 256 characters
  // and more, and a last line without an end.
  text += "  DB \"" + std::string(300, 's') + "\"" + end;
  text += std::string(300, ' ') + "NOP" + end;
  text += "  ; " + std::string(300, 'c') + end;
  text += "last: NOP";
  return text;
}

struct Reading {
  MemoryFiles files;
  std::ostringstream out, err;
  Assembler a{out, err, files};

  Reading(const std::string& text, bool readAhead) {
    FastPaths fast;
    fast.readAhead = readAhead;
    a.SetFastPaths(fast);
    files.files["t.asm"] = text;
    a.keywords.Build();
    a.symbols.ClearSymbols();
    a.sources.ClearSources();
    a.sources.OpenSource("t.asm");
  }
  const TSource& Source() const { return a.sources.Slot(0); }

  // Reads every item of the text, as a pass would, recording lines.
  void ReadAll() {
    a.pass.number = 1;
    a.stmts.BeginPass();
    for (int guard = 0; guard < 1000000 && a.lex.Item() != I_Null; ++guard) a.lex.AcceptItem();
  }

  // The records of line `i`, "" when it has none; pooled texts shown as
  // text and number (their index depends on the order lines were recorded),
  // names as their text.
  std::string Records(int32_t i) const {
    const ItemCache& cache = Source().Items;
    const TLexItem* rec = cache.LineStart(i);
    if (!rec) return "";
    std::string s;
    for (; rec->Kind != kBarrier && rec->Kind != kFreeSlot; ++rec) {
      s += std::to_string(rec->At) + "+" + std::to_string(rec->Blanks) + "/" + std::to_string(rec->Len) + "k" +
           std::to_string(rec->Kind) + "h" + std::to_string(rec->High) + "=";
      if (rec->Kind == kPooledNumber) {
        const TPooledItem& p = cache.Pooled(rec->Value);
        s += std::string(p.Txt) + ":" + std::to_string(p.Num);
      } else if (rec->Kind == kName) {
        // Each run draws its own name hash.
        const std::string_view name = Source().LineAt(i).substr(static_cast<size_t>(rec->At - 1), rec->Len);
        s += std::string(name) + (static_cast<uint32_t>(rec->Value) == a.symbols.Hash(name) ? "" : " (wrong hash)");
      } else {
        s += std::to_string(rec->Value);
      }
      s += " ";
      if (rec->Kind == kLineEnd) break;
    }
    return s;
  }
};

// A barrier that names a line stands right before that line's records, and
// the records of every line follow a barrier that names it: the end of the
// line before goes on to them by that name alone.
void ExpectBarriersNameTheirLines(const Reading& r) {
  const ItemCache& cache = r.Source().Items;
  const TLexItem* const slots = cache.Slots();
  for (size_t k = 0; k + 1 < cache.Capacity(); ++k) {
    if (slots[k].Kind == kBarrier && slots[k].Value != 0) {
      ASSERT_EQ(cache.LineStart(slots[k].Value - 1), slots + k + 1) << "barrier in slot " << k;
    }
  }
  for (int32_t i = 0; i < r.Source().LineCount(); ++i) {
    if (const TLexItem* first = cache.LineStart(i)) {
      ASSERT_TRUE(first[-1].Opens(i)) << "line " << i + 1;
    }
  }
}

void ExpectLikeTheLexer(const std::string& text) {
  Reading lexer(text, false);
  lexer.ReadAll();
  Reading ahead(text, true);
  const TSource& src = ahead.Source();
  ReadAhead(src, ahead.a.keywords, ahead.a.symbols, ahead.a.texts, false);
  const int32_t count = src.LineCount();
  const int32_t table = static_cast<int32_t>(std::size(kLines));
  int32_t recorded = 0;
  for (int32_t i = 0; i < count; ++i) {
    const std::string mine = ahead.Records(i);
    const std::string theirs = lexer.Records(i);
    // What the reading ahead records is what the lexer records; it leaves
    // only the lines of the kinds above to the lexer, and the empty ones.
    if (!mine.empty()) {
      EXPECT_EQ(mine, theirs) << "line " << i + 1;
      if (i < count - 4) {
        EXPECT_TRUE(kLines[i % table].readAhead) << "line " << i + 1 << " read ahead";
      }
      ++recorded;
    } else if (i < count - 4) {
      const Line& l = kLines[i % table];
      EXPECT_TRUE(!l.readAhead || l.text.empty()) << "line " << i + 1 << " not read ahead: " << l.text;
    }
  }
  int32_t expected = 1;  // the last line
  for (const Line& l : kLines) expected += l.readAhead && !l.text.empty();
  EXPECT_EQ(recorded, expected);
  // The lines left to the lexer are recorded by it as it reads them, after
  // those read ahead, with the same records as without the reading ahead.
  ExpectBarriersNameTheirLines(ahead);
  ahead.ReadAll();
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(ahead.Records(i), lexer.Records(i)) << "line " << i + 1;
  ExpectBarriersNameTheirLines(ahead);
  ExpectBarriersNameTheirLines(lexer);
}

TEST(ReadAhead, RecordsWhatTheLexerRecords) {
  ExpectLikeTheLexer(Text(1, "\n"));
  ExpectLikeTheLexer(Text(1, "\r\n"));
  ExpectLikeTheLexer(Text(1, "\r"));
}

TEST(ReadAhead, PartsOnThreadsReadAsOneDoes) {
  // Large enough to be read in parts: each part starts at a line of its own,
  // and the end of each part's last line leads to the next part's first.
  const std::string text = Text(1500, "\n");
  ASSERT_GT(text.size(), size_t{512} << 10);
  Reading one(text, true), parts(text, true);
  ReadAhead(one.Source(), one.a.keywords, one.a.symbols, one.a.texts, false);
  ReadAhead(parts.Source(), parts.a.keywords, parts.a.symbols, parts.a.texts, true);
  const int32_t count = one.Source().LineCount();
  for (int32_t i = 0; i < count; ++i) ASSERT_EQ(parts.Records(i), one.Records(i)) << "line " << i + 1;
  // Both go on alike when the lexer records the lines left to it.
  one.ReadAll();
  parts.ReadAll();
  for (int32_t i = 0; i < count; ++i) ASSERT_EQ(parts.Records(i), one.Records(i)) << "line " << i + 1;
  ExpectBarriersNameTheirLines(parts);
}

}  // namespace
}  // namespace krv
