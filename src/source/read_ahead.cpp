#include "source/read_ahead.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "source/scan.h"
#include "source/sources.h"
#include "source/text_pool.h"
#include "symbols/symbols.h"

namespace krv {

namespace {

// Parts of a large text read at once: each at least kPartSize bytes.
constexpr size_t kPartSize = size_t{128} << 10;
constexpr size_t kMostParts = 4;

using scan::ClassOf;
using scan::DigitValue;
using scan::IsHexDigit;

// A number whose item text is built (not the source characters): its record
// gets the pooled text's index once the texts are interned, on the thread that
// owns the pool. The text is `prefix` if not 0, the source characters
// from..to-1 in upper case with their blanks left out, and `suffix` if not 0;
// it is built only then, out of the source, which outlives the reading.
struct PendingText {
  TLexItem* rec;
  const char* from;
  const char* to;
  int32_t num;
  char prefix;
  char suffix;

  void Build(std::string& text) const {
    text.clear();
    if (prefix) text += prefix;
    for (const char* d = from; d < to; ++d)
      if (*d != ' ') text += AsciiUpper(*d);
    if (suffix) text += suffix;
  }
};

// The length of line `i` without its terminator (CR LF, LF or CR), as the
// lexer takes it.
int32_t LineLength(const uint32_t* starts, const char* text, int32_t i) {
  const uint32_t from = starts[i];
  uint32_t to = starts[i + 1];
  if (to > from && text[to - 1] == '\n') --to;
  if (to > from && text[to - 1] == '\r') --to;
  return static_cast<int32_t>(to - from);
}

// Writes a record whole: a word and a half instead of its six fields one by one.
inline void Put(TLexItem* out, int32_t at, int32_t value, uint32_t blanks, uint32_t len, TLexItemKind kind) {
  static_assert(sizeof(TLexItem) == 12 && offsetof(TLexItem, Value) == 4 && offsetof(TLexItem, Blanks) == 8 &&
                offsetof(TLexItem, Len) == 9 && offsetof(TLexItem, Kind) == 10 && offsetof(TLexItem, High) == 11);
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t head = static_cast<uint32_t>(at) | uint64_t{static_cast<uint32_t>(value)} << 32;
    const uint32_t tail = blanks | len << 8 | uint32_t{kind} << 16;
    std::memcpy(static_cast<void*>(out), &head, 8);
    std::memcpy(reinterpret_cast<char*>(out) + 8, &tail, 4);
  } else {
    *out = TLexItem{at, value, static_cast<uint8_t>(blanks), static_cast<uint8_t>(len), kind, 0};
  }
}

// What the reading does at a character that starts an item: one look-up
// instead of the tests one after the other.
enum Step : uint8_t {
  kStepOperator,    // an operator of one character
  kStepPair,        // an operator of one or two characters (IsOperatorPair)
  kStepBlank,       // " " or tab
  kStepName,        // a letter or "_": a keyword or a name
  kStepEnd,         // LF or CR: the line's terminator
  kStepZero,        // a zero byte: the padding after the last line when there, else an operator
  kStepComment,     // ";"
  kStepTerminator,  // "," or ")"
  kStepSlash,       // "/": "//" and "/*" too
  kStepDigit,       // 1 to 9
  kStepRare,        // quotes, "$", "%", "0": ReadRare
  kStepPaste,       // "\"
};

constexpr std::array<uint8_t, 256> MakeSteps() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t k = kStepOperator;
    if (scan::kClass[c] & scan::kBlank) k = kStepBlank;
    else if (scan::kClass[c] & scan::kIdentStart) k = kStepName;
    else if (c >= '1' && c <= '9') k = kStepDigit;
    for (char a : std::string_view("(*<>&!.=:|"))
      if (c == a) k = kStepPair;
    switch (c) {
      case '\n': case '\r': k = kStepEnd; break;
      case 0: k = kStepZero; break;
      case ';': k = kStepComment; break;
      case ',': case ')': k = kStepTerminator; break;
      case '/': k = kStepSlash; break;
      case '"': case '\'': case '$': case '%': case '0': k = kStepRare; break;
      case '\\': k = kStepPaste; break;
      default: break;
    }
    t[c] = k;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kSteps = MakeSteps();
inline uint8_t StepOf(char c) { return kSteps[static_cast<unsigned char>(c)]; }

// The masks of a word's first n bytes, n from 0 to 8.
constexpr std::array<uint64_t, 9> kLowBytes = {0,
                                               0xFF,
                                               0xFFFF,
                                               0xFFFFFF,
                                               0xFFFFFFFF,
                                               0xFFFFFFFFFF,
                                               0xFFFFFFFFFFFF,
                                               0xFFFFFFFFFFFFFF,
                                               0xFFFFFFFFFFFFFFFF};

// The records of one part of a source, lines [first, last).
class PartReader {
 public:
  PartReader(const TSource& src, ItemCache& cache, const KeywordTable& keywords, const SymbolTable& symbols)
      : src_(src), cache_(cache), keywords_(keywords), symbols_(symbols) {}

  // Writes the records from `out` on, a barrier before each line's, up to
  // `limit`; returns the slot after the last record written.
  TLexItem* Read(int32_t first, int32_t last, TLexItem* out, TLexItem* limit) {
    // Not all packed: never with the built-in keywords.
    return keywords_.AllPacked() ? ReadLines<true>(first, last, out, limit) : ReadLines<false>(first, last, out, limit);
  }

  std::vector<PendingText>& Pending() { return pending_; }

 private:
  // kPacked: every keyword is in the packed table.
  template <bool kPacked>
  TLexItem* ReadLines(int32_t first, int32_t last, TLexItem* out, TLexItem* limit) {
    const uint32_t* const starts = src_.LineStart.data();
    const char* const text = src_.Text.data();
    const int32_t count = src_.LineCount();
    const KeywordTable::PackedView packed = keywords_.Packed();
    uint32_t* const lineFirst = cache_.LineFirstTable();
    const TLexItem* const slots = cache_.Slots();
    const bool nameLines = cache_.NamesLines();
    // Whether the slots hold the bound of every line (see ReadAhead), so that
    // no line needs to test for room.
    const bool roomy = first >= last || static_cast<size_t>(limit - out) >
                                            static_cast<size_t>(starts[last] - starts[first]) +
                                                2 * static_cast<size_t>(last - first);
    // The lines are read one after the other, each line's length found by
    // reading it: the end of the line before waits for that length (the next
    // line's, which it keeps), in `spare` when no end waits.
    TLexItem spare;
    TLexItem* waiting = &spare;
    // The line the lexer goes to from another: the next that is not empty
    // (empty lines are never entered and have no records).
    auto nonEmpty = [&](int32_t i) {
      for (; i < count; ++i) {
        const uint32_t at = starts[i];
        const char c = text[at];
        // A zero byte may begin a line; the padding after the text begins none.
        const uint8_t step = StepOf(c);
        if (step != kStepEnd && (step != kStepZero || starts[i + 1] != at)) break;
      }
      return i;
    };
    int32_t i = nonEmpty(first);
    while (i < last) {
      const char* const line = text + starts[i];
      const char* const stop = text + starts[i + 1];  // the next line's first byte, or the end of the text
      // Room for the barrier, an item per character, the end of the line and
      // a slot after them (compared as addresses: no division by the
      // record's size); the line's bytes bound its characters.
      auto room = [&](uintptr_t n) {
        return reinterpret_cast<uintptr_t>(limit) - reinterpret_cast<uintptr_t>(out) >= (n + 3) * sizeof(TLexItem);
      };
      if (!roomy && !room(static_cast<uintptr_t>(stop - line))) {
        const int32_t length = LineLength(starts, text, i);
        if (!room(static_cast<uintptr_t>(length))) {
          KeepNextLength(waiting, length);
          return out;
        }
      }
      TLexItem* const barrier = out;
      Put(out++, 0, 0, 0, 0, kBarrier);  // kNoRecord
      lineFirst[i] = static_cast<uint32_t>(out - slots + 1);  // the line table's entry
      const char* p = line;
      const char* from = line;
      // In a line of at most 255 bytes no item or gap is too long for its record.
      TLexItem* const end = stop - line <= 0xFF ? ReadItems<true, kPacked>(line, stop, out, p, from, packed)
                                                : ReadItems<false, kPacked>(line, stop, out, p, from, packed);
      const int32_t next = nonEmpty(i + 1);
      if (end) {
        if (nameLines) barrier->Value = i + 1;
        if (stop - line <= 0xFF)
          waiting->Len = static_cast<uint8_t>(p - line);  // as KeepNextLength does, High stays 0
        else
          KeepNextLength(waiting, static_cast<int32_t>(p - line));
        out = end;
        // The last line's end is the end of the source, which the lexer reads.
        if (next < count) {
          Put(out, static_cast<int32_t>(p - line) + 1, next, static_cast<uint32_t>(p - from), 0, kLineEnd);
          waiting = out++;
        } else {
          waiting = &spare;
        }
      } else {
        // The lexer records this line as it reads it. The room above holds
        // every record the line may have had.
        const int32_t length = LineLength(starts, text, i);
        KeepNextLength(waiting, length);
        waiting = &spare;
        out = barrier + 1;
        std::memset(static_cast<void*>(out), 0, static_cast<size_t>(length + 1) * sizeof(TLexItem));
        while (!pending_.empty() && pending_.back().rec >= out) pending_.pop_back();
        lineFirst[i] = 0;
        out = barrier;
      }
      i = next;
    }
    if (waiting != &spare) KeepNextLength(waiting, LineLength(starts, text, i));
    return out;
  }

  // The first character after the blanks from `p` on: spaces are skipped
  // eight at a time (the bytes after a line are readable, see kLinePadding).
  static const char* BlanksEnd(const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
      for (;;) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t other = w ^ 0x2020202020202020ull;  // zero bytes for the spaces
        if (other == 0) {
          p += 8;
          continue;
        }
        p += std::countr_zero(other) >> 3;
        if (*p != '\t') return p;
        ++p;
      }
    } else {
      while (ClassOf(*p) & scan::kBlank) ++p;
      return p;
    }
  }

  // What TLexItem::LineEnd keeps of the next line's length.
  static void KeepNextLength(TLexItem* end, int32_t length) {
    const uint32_t kept = length <= 0xFFFF ? static_cast<uint32_t>(length) : 0;
    end->Len = static_cast<uint8_t>(kept);
    end->High = static_cast<uint8_t>(kept >> 8);
  }

  // The end of the characters of the line at `line` whose bytes end at
  // `stop`: before its terminator (CR LF, LF or CR), as LineLength finds it.
  static const char* CharactersEnd(const char* line, const char* stop) {
    if (stop > line && stop[-1] == '\n') --stop;
    if (stop > line && stop[-1] == '\r') --stop;
    return stop;
  }

  // Writes the records of the items of the line at `line`, whose bytes end
  // at `stop`, from `out` on, up to its end, which `p` is left at and `from`
  // at the end of the last item; returns the slot after them, or null when
  // the line holds an item that the lexer does not record or may read
  // differently at another time (its records would stop there). The byte
  // after the line's characters is its terminator or the padding after the
  // text: a step of kStepEnd or kStepZero, which no item takes in. kShort: the line has
  // at most 255 bytes, so no item or gap is too long for its record.
  template <bool kShort, bool kPacked>
  [[gnu::always_inline]] inline TLexItem* ReadItems(const char* line, const char* stop, TLexItem* out, const char*& p,
                                                    const char*& from, KeywordTable::PackedView packed) {
    // The address of the line's column 0: an item's column is its address
    // less this.
    const uintptr_t column0 = reinterpret_cast<uintptr_t>(line) - 1;
    for (;;) {
      uint8_t step = StepOf(*p);
      if (step == kStepBlank) {
        ++p;
        step = StepOf(*p);
        if (step == kStepBlank) {  // more than one: the indent of a line, a gap lined up
          p = BlanksEnd(p);
          step = StepOf(*p);
        }
      }
      const char* after = p + 1;
      int32_t value = 0;
      TLexItemKind kind = kOperator;
      // Names and keywords, about half the items, before the other steps.
      if (step == kStepName) {
        const char* q = p + 1;
        while (ClassOf(*q) & scan::kIdentChar) ++q;
        after = q;
        const size_t len = static_cast<size_t>(q - p);
        TToken code;
        bool keyword;
        if (kPacked && len <= 8) {
          // Most names and keywords: one word, the bytes past the name
          // masked off (see KeywordOf).
          uint64_t lo;
          std::memcpy(&lo, p, 8);
          keyword = packed.Find(lo & kLowBytes[len], 0, code);
        } else {
          code = scan::KeywordOf(keywords_, p, len);
          keyword = code != tNil;
        }
        if (keyword) {
          kind = kKeyword;
          value = code;
        } else {
          kind = kName;
          value = static_cast<int32_t>(symbols_.Hash(std::string_view(p, len)));
        }
      } else {
        switch (step) {
          case kStepOperator:
            break;
          case kStepTerminator:
            kind = kTerminator;
            break;
          case kStepPair:
            // The byte after the line pairs with no operator.
            if (scan::IsOperatorPair(*p, p[1])) after = p + 2;
            break;
          case kStepZero:
            // A zero byte before the line's end is an operator.
            if (p < stop) break;
            [[fallthrough]];  // the padding after the last line
          case kStepEnd:
            if (!kShort && p - from > 0xFF) return nullptr;
            return out;
          case kStepComment:
            kind = kComment;
            after = CharactersEnd(line, stop);
            break;
          case kStepSlash:
            if (p[1] == '/') {
              kind = kComment;
              after = CharactersEnd(line, stop);
            } else if (p[1] == '*') {
              after = p + 2;
            }
            break;
          case kStepDigit: {
            // The usual number: plain decimal digits (see ReadNumber). Bounded
            // by the line's bytes: a terminator is no digit, nor what makes
            // digits another form.
            uint32_t v = 0;
            int32_t to = 0;
            const int32_t at = static_cast<int32_t>(p - line) + 1;
            if (scan::PlainDecimal(line, at, static_cast<int32_t>(stop - line), v, to)) {
              after = line + to - 1;
              value = static_cast<int32_t>(v);
              kind = kNumber;
              break;
            }
            // A suffix, hex digits or "." make it another form: read as below.
            [[fallthrough]];
          }
          case kStepRare: {
            const Rare r = ReadRare(line, static_cast<int32_t>(CharactersEnd(line, stop) - line), p, out);
            if (!r.after) return nullptr;
            after = r.after;
            value = r.value;
            kind = r.kind;
            break;
          }
          case kStepPaste:
            return nullptr;  // a paste where a macro is expanded, else an operator never recorded
          default:
            __builtin_unreachable();  // kStepBlank and kStepName, taken above
        }
      }
      const int32_t blanks = static_cast<int32_t>(p - from);
      const int32_t len = static_cast<int32_t>(after - p);
      if (!kShort && (blanks | len) > 0xFF) return nullptr;
      Put(out++, static_cast<int32_t>(reinterpret_cast<uintptr_t>(p) - column0), value, static_cast<uint32_t>(blanks),
          static_cast<uint32_t>(len), kind);
      from = p = after;
    }
  }

  // An item of the rarer kinds: a string or character constant, a number.
  struct Rare {
    const char* after;  // null when the lexer reads the line itself
    int32_t value;
    TLexItemKind kind;
  };
  [[gnu::noinline]] Rare ReadRare(const char* line, int32_t end, const char* p, TLexItem* out) {
    const char* const last = line + end;
    const char c = *p;
    const char next = p + 1 < last ? p[1] : '\0';
    switch (c) {
      case '"':
      case '\'': {
        // Only a constant without a doubled quote; a character constant
        // holds exactly one character.
        const char* close = p + 1;
        while (close < last && *close != c) ++close;
        if (close >= last || (close + 1 < last && close[1] == c)) return Rare{nullptr, 0, kOperator};
        if (c == '"') return Rare{close + 1, 0, kString};
        if (close - p != 2) return Rare{nullptr, 0, kOperator};
        return Rare{close + 1, static_cast<unsigned char>(p[1]), kCharConstant};
      }
      case '$': {
        const char* q = p + 1;
        uint8_t seen = 0;
        while (q < last && IsHexDigit(*q)) seen |= ClassOf(*q++);
        if (q == p + 1) return Rare{p + 1, 0, kOperator};  // "$" alone
        uint32_t v = 0;
        for (const char* d = p + 1; d < q; ++d) v = v * 16 + DigitValue(*d);
        const int32_t value = static_cast<int32_t>(v);
        return Rare{q, value, seen & scan::kLowerHex ? Pool(out, '$', p + 1, q, 0, value) : kNumber};
      }
      case '%': {
        if (next != '0' && next != '1') return Rare{p + 1, 0, kOperator};  // "%" alone
        // Blanks may separate groups of digits; the text holds the digits only.
        uint32_t v = 0;
        bool blank = false;
        const char* q = p + 1;
        for (; q < last; ++q) {
          if (*q == '0' || *q == '1') {
            v = v * 2 + static_cast<uint32_t>(*q - '0');
          } else if (*q == ' ') {
            blank = true;
          } else {
            break;
          }
        }
        const int32_t value = static_cast<int32_t>(v);
        if (!blank) return Rare{q, value, kNumber};
        return Rare{q, value, Pool(out, '%', p + 1, q, 0, value)};  // the digits only
      }
      default: {
        Rare r{p + 1, 0, kNumber};
        if (!ReadNumber(line, end, p, next, out, r.after, r.value, r.kind)) r.after = nullptr;
        return r;
      }
    }
  }

  // The forms of number the lexer records: plain decimal, 0x hexadecimal,
  // C's 0b binary and the suffix forms (see DigitRun); false for the others
  // (leading zeros, Roman, floats, invalid digits), which the lexer reads
  // itself. `p` is the first digit.
  bool ReadNumber(const char* line, int32_t end, const char* p, char next, TLexItem* out, const char*& after,
                  int32_t& value, TLexItemKind& kind) {
    const char* const last = line + end;
    kind = kNumber;
    if (*p == '0' && (next == 'x' || next == 'X')) {
      const char* q = p + 2;
      while (q < last && IsHexDigit(*q)) ++q;
      if (q == p + 2) {  // "0x" alone: the number 0, then the "x" is read again
        after = p + 1;
        value = 0;
        return true;
      }
      uint32_t v = 0;
      for (const char* d = p + 2; d < q; ++d) v = v * 16 + DigitValue(*d);
      after = q;
      value = static_cast<int32_t>(v);
      kind = Pool(out, '0', p + 2, q, 0, value);  // the "x" is not kept
      return true;
    }
    if (*p == '0' && (next == 'b' || next == 'B')) {
      const char* q = p + 2;
      while (q < last && (*q == '0' || *q == '1')) ++q;
      const char a = q < last ? *q : '\0';
      if (q == p + 2 || IsHexDigit(a) || a == 'h' || a == 'H' || a == 'q' || a == 'Q' || a == 'o' || a == 'O')
        return DigitRun(line, end, p, out, after, value, kind);  // "0b", "0bh", "0b1Fh": no C binary
      uint32_t v = 0;
      for (const char* d = p + 2; d < q; ++d) v = v * 2 + DigitValue(*d);
      after = q;
      value = static_cast<int32_t>(v);
      kind = Pool(out, 0, p + 2, q, 'B', value);  // as the suffix form 101B
      return true;
    }
    if (*p == '0' && (next == 'r' || next == 'R')) return false;
    uint32_t v = 0;
    int32_t to = 0;
    const int32_t at = static_cast<int32_t>(p - line) + 1;
    if (!scan::PlainDecimal(line, at, end, v, to) || (to - at != 1 && *p == '0'))
      return DigitRun(line, end, p, out, after, value, kind);
    after = line + to - 1;
    value = static_cast<int32_t>(v);
    return true;
  }

  // A run of digits and letters A to F from `p` with its suffix, as the
  // lexer reads it where no shorter form took it: hexadecimal with H,
  // octal with Q or O, binary with a final B. The item text is the source
  // characters unless a letter is lower case; then it is the run in upper
  // case and the suffix letter (the lexer builds the same text). False for
  // what the lexer does not record: a leading zero (octal, which may warn),
  // a float, a digit invalid in the base.
  bool DigitRun(const char* line, int32_t end, const char* p, TLexItem* out, const char*& after, int32_t& value,
                TLexItemKind& kind) {
    const char* const last = line + end;
    const char* q = p;
    uint8_t seen = 0;
    while (q < last && IsHexDigit(*q)) seen |= ClassOf(*q++);
    const char suffix = q < last ? *q : '\0';
    const char* digitsEnd = q;
    uint32_t base = 10;
    char appended = 0;  // the suffix letter of a built text
    bool same = !(seen & scan::kLowerHex);
    after = q;
    if (suffix == 'H' || suffix == 'h') {
      base = 16;
      appended = 'H';
      same = same && suffix == 'H';
      after = q + 1;
    } else if (suffix == 'Q' || suffix == 'q' || suffix == 'O' || suffix == 'o') {
      base = 8;
      appended = AsciiUpper(suffix);
      same = same && suffix == appended;
      after = q + 1;
    } else if (AsciiUpper(q[-1]) == 'B') {
      base = 2;
      digitsEnd = q - 1;
    } else if (q - p >= 2 && *p == '0') {
      return false;
    } else if (suffix == '.' && !(q + 1 < last && q[1] == '.')) {
      return false;
    }
    uint32_t v = 0;
    for (const char* d = p; d < digitsEnd; ++d) {
      const uint32_t digit = DigitValue(*d);
      if (digit >= base) return false;
      v = v * base + digit;
    }
    value = static_cast<int32_t>(v);
    kind = same ? kNumber : Pool(out, 0, p, q, appended, value);
    return true;
  }

  // Notes the built text of the number recorded at `rec` (see PendingText).
  TLexItemKind Pool(TLexItem* rec, char prefix, const char* from, const char* to, char suffix, int32_t num) {
    pending_.push_back(PendingText{rec, from, to, num, prefix, suffix});
    return kPooledNumber;
  }

  const TSource& src_;
  ItemCache& cache_;
  const KeywordTable& keywords_;
  const SymbolTable& symbols_;
  std::vector<PendingText> pending_;
};

}  // namespace

void ReadAhead(const TSource& src, const KeywordTable& keywords, const SymbolTable& symbols, TextPool& texts,
               bool threads) {
  ItemCache& cache = src.Items;
  cache.ReadAheadDone();
  if (!cache.Enabled()) return;
  const int32_t count = src.LineCount();
  const size_t size = src.Text.size();
  TLexItem* const slots = cache.Slots();
  // One slot stays free after the last record.
  TLexItem* const limit = slots + cache.Capacity() - 1;
  // A large text is read in parts at once. Each part writes from the slot
  // where the bound of every line before it (its characters and two) ends,
  // so the parts never meet; that needs the bound's room for all lines.
  size_t parts = 1;
  if (threads && size >= 2 * kPartSize && cache.Capacity() >= size + 2 * static_cast<size_t>(count) + 2) {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    parts = std::min({kMostParts, cores, size / kPartSize});
  }
  std::vector<int32_t> first(parts + 1, count);
  first[0] = 0;
  const uint32_t* const starts = src.LineStart.data();
  for (size_t k = 1; k < parts; ++k) {
    const uint32_t at = static_cast<uint32_t>(size * k / parts);
    first[k] = static_cast<int32_t>(std::lower_bound(starts, starts + count, at) - starts);
  }
  auto region = [&](size_t k) {
    return k == 0 ? slots : slots + starts[first[k]] + 2 * static_cast<size_t>(first[k]);
  };
  std::vector<PartReader> readers(parts, PartReader(src, cache, keywords, symbols));
  std::vector<TLexItem*> ends(parts, nullptr);
  std::vector<char> failed(parts, 0);
  auto readPart = [&](size_t k) {
    try {
      ends[k] = readers[k].Read(first[k], first[k + 1], region(k), k + 1 < parts ? region(k + 1) : limit);
    } catch (...) {  // out of memory for the built texts: the lexer records these lines
      failed[k] = 1;
    }
  };
  std::vector<std::thread> helpers;
  for (size_t k = 1; k < parts; ++k) {
    try {
      helpers.emplace_back(readPart, k);
    } catch (const std::system_error&) {
      break;  // no more threads: this one reads the rest
    }
  }
  readPart(0);
  for (size_t k = helpers.size() + 1; k < parts; ++k) readPart(k);
  for (std::thread& t : helpers) t.join();
  TLexItem* free = slots;
  std::string text;  // a built text, before it is interned
  for (size_t k = 0; k < parts; ++k) {
    if (failed[k]) {
      for (int32_t i = first[k]; i < first[k + 1]; ++i) cache.ClearLineStart(i);
      TLexItem* const end = k + 1 < parts ? region(k + 1) : limit;
      std::memset(static_cast<void*>(region(k)), 0, static_cast<size_t>(end - region(k)) * sizeof(TLexItem));
      if (k + 1 == parts) free = region(k);
      continue;
    }
    for (const PendingText& p : readers[k].Pending()) {
      p.Build(text);
      p.rec->Value = cache.AddPooled(texts.Intern(text), p.num);
    }
    free = ends[k];
  }
  cache.SetFree(free);
}

}  // namespace krv
