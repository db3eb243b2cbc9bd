#include "source/read_ahead.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <string>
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
// owns the pool.
struct PendingText {
  TLexItem* rec;
  std::string text;
  int32_t num;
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

// The records of one part of a source, lines [first, last).
class PartReader {
 public:
  PartReader(const TSource& src, ItemCache& cache, const KeywordTable& keywords, const SymbolTable& symbols)
      : src_(src), cache_(cache), keywords_(keywords), symbols_(symbols) {}

  // Writes the records from `out` on, a barrier before each line's, up to
  // `limit`; returns the slot after the last record written.
  TLexItem* Read(int32_t first, int32_t last, TLexItem* out, TLexItem* limit) {
    const uint32_t* const starts = src_.LineStart.data();
    const char* const text = src_.Text.data();
    const int32_t count = src_.LineCount();
    int32_t i = first;
    int32_t length = i < count ? LineLength(starts, text, i) : 0;
    while (i < last) {
      // The line the lexer goes to from this one: the next that is not empty
      // (empty lines are never entered and have no records).
      int32_t next = i + 1, nextLength = 0;
      while (next < count && (nextLength = LineLength(starts, text, next)) == 0) ++next;
      if (length > 0) {
        // Room for the barrier, an item per character, the end of the line
        // and a slot after them.
        if (limit - out < length + 3) return out;
        TLexItem* const barrier = out;
        *out++ = kNoRecord;
        const size_t pending = pending_.size();
        if (TLexItem* const end = ReadLine(text + starts[i], length, next < count ? next : -1, nextLength, out)) {
          cache_.SetLineStart(i, out);
          out = end;
        } else {
          // The lexer records this line as it reads it. The room above holds
          // every record the line may have had.
          std::memset(static_cast<void*>(out), 0, static_cast<size_t>(length + 1) * sizeof(TLexItem));
          pending_.resize(pending);
          out = barrier;
        }
      }
      i = next;
      length = nextLength;
    }
    return out;
  }

  std::vector<PendingText>& Pending() { return pending_; }

 private:
  // Writes the records of one line of `end` characters at `line` from `out`
  // on; returns the slot after them, or null when the line holds an item that
  // the lexer does not record or may read differently at another time (its
  // records would stop there).
  TLexItem* ReadLine(const char* line, int32_t end, int32_t nextLine, int32_t nextLength, TLexItem* out) {
    const char* const last = line + end;  // the byte after the line: its terminator or padding
    const char* from = line;              // where the item before ended
    const char* p = line;
    for (;;) {
      if (ClassOf(*p) & scan::kBlank) {
        do ++p;
        while (ClassOf(*p) & scan::kBlank);
      }
      if (p >= last) {
        // The last line's end is the end of the source, which the lexer reads.
        const int32_t blanks = static_cast<int32_t>(p - from);
        if (blanks > 0xFF) return nullptr;
        if (nextLine >= 0)
          *out++ = TLexItem::LineEnd(static_cast<int32_t>(p - line) + 1, blanks, nextLine,
                                     static_cast<uint32_t>(nextLength));
        return out;
      }
      const char c = *p;
      const char* after = p + 1;
      int32_t value = 0;
      TLexItemKind kind = kOperator;
      if (ClassOf(c) & scan::kIdentStart) {
        const char* q = p + 1;
        while (ClassOf(*q) & scan::kIdentChar) ++q;
        after = q;
        const size_t len = static_cast<size_t>(q - p);
        const TToken code = scan::KeywordOf(keywords_, p, len);
        if (code != tNil) {
          kind = kKeyword;
          value = code;
        } else {
          kind = kName;
          value = static_cast<int32_t>(symbols_.Hash(std::string_view(p, len)));
        }
      } else {
        const char next = p + 1 < last ? p[1] : '\0';
        switch (c) {
          case ';':
            kind = kComment;
            after = last;
            break;
          case ',':
          case ')':
            kind = kTerminator;
            break;
          case '/':
            if (next == '/') {
              kind = kComment;
              after = last;
            } else if (next == '*') {
              after = p + 2;
            }
            break;
          case '\\':
            return nullptr;  // a paste where a macro is expanded, else an operator never recorded
          case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            // The usual number: plain decimal digits (see ReadNumber).
            uint32_t v = 0;
            int32_t to = 0;
            const int32_t at = static_cast<int32_t>(p - line) + 1;
            if (scan::PlainDecimal(line, at, end, v, to)) {
              after = line + to - 1;
              value = static_cast<int32_t>(v);
              kind = kNumber;
              break;
            }
            // A suffix, hex digits or "." make it another form: read as below.
            [[fallthrough]];
          }
          case '"':
          case '\'':
          case '$':
          case '%':
          case '0': {
            const Rare r = ReadRare(line, end, p, out);
            if (!r.after) return nullptr;
            after = r.after;
            value = r.value;
            kind = r.kind;
            break;
          }
          default:
            if (scan::IsOperatorPair(c, next)) after = p + 2;
            break;
        }
      }
      const int32_t blanks = static_cast<int32_t>(p - from);
      const int32_t len = static_cast<int32_t>(after - p);
      if ((blanks | len) > 0xFF) return nullptr;
      Put(out++, static_cast<int32_t>(p - line) + 1, value, static_cast<uint32_t>(blanks), static_cast<uint32_t>(len),
          kind);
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
        return Rare{q, value, seen & scan::kLowerHex ? Pool(out, "$", p + 1, q, 0, value) : kNumber};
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
        std::string t = "%";
        for (const char* d = p + 1; d < q; ++d)
          if (*d != ' ') t += *d;
        pending_.push_back(PendingText{out, std::move(t), value});
        return Rare{q, value, kPooledNumber};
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
      kind = Pool(out, "0", p + 2, q, 0, value);  // the "x" is not kept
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
      kind = Pool(out, {}, p + 2, q, 'B', value);  // as the suffix form 101B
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
    kind = same ? kNumber : Pool(out, {}, p, q, appended, value);
    return true;
  }

  // Notes the built text of the number recorded at `rec`: `prefix`, the
  // characters from..to-1 in upper case and `suffix` if not 0.
  TLexItemKind Pool(TLexItem* rec, std::string_view prefix, const char* from, const char* to, char suffix,
                    int32_t num) {
    std::string t(prefix);
    for (const char* d = from; d < to; ++d) t += AsciiUpper(*d);
    if (suffix) t += suffix;
    pending_.push_back(PendingText{rec, std::move(t), num});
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
  for (size_t k = 0; k < parts; ++k) {
    if (failed[k]) {
      for (int32_t i = first[k]; i < first[k + 1]; ++i) cache.ClearLineStart(i);
      TLexItem* const end = k + 1 < parts ? region(k + 1) : limit;
      std::memset(static_cast<void*>(region(k)), 0, static_cast<size_t>(end - region(k)) * sizeof(TLexItem));
      if (k + 1 == parts) free = region(k);
      continue;
    }
    for (PendingText& p : readers[k].Pending()) p.rec->Value = cache.AddPooled(texts.Intern(p.text), p.num);
    free = ends[k];
  }
  cache.SetFree(free);
}

}  // namespace krv
