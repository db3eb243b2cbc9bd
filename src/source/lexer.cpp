#include "source/lexer.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/roman.h"
#include "keywords/ascii.h"
#include "driver/assembler.h"

namespace krv {

namespace {

// Character classes, one table look-up per character.
enum : uint8_t {
  kIdentChar = 1,  // continues an identifier: letter, digit, "_", "$", "%"
  kHexChar = 2,    // 0-9, A-F, a-f
  kLowerHex = 4,   // a-f: a digit whose item text differs from the source
  kDigitChar = 8,  // 0-9
  kIdentStart = 16,  // starts an identifier: letter, "_"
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
    t[c] = k;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kClass = MakeClasses();

uint8_t ClassOf(char c) { return kClass[static_cast<unsigned char>(c)]; }
bool IsHexDigit(char c) { return ClassOf(c) & kHexChar; }
bool IsDigit(char c) { return ClassOf(c) & kDigitChar; }
bool IsRomanLetter(char c) {
  switch (c | 0x20) {
    case 'c': case 'd': case 'i': case 'l': case 'm': case 'v': case 'x': return true;
    default: return false;
  }
}
// The digits of line from position `at` (1-based, up to `last`) as a plain
// decimal number: their value and the position after them. False when a hex
// digit, a base suffix or "." after them makes them another form of number.
bool PlainDecimal(const char* line, int32_t at, int32_t last, uint32_t& value, int32_t& after) {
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
uint32_t DigitValue(char c) {
  c = AsciiUpper(c);
  return c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>(c - 'A' + 10);
}

// Two-character operators; "/*" comes from the "/" rule.
bool IsOperatorPair(char a, char b) {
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

}  // namespace

std::string_view Lexer::BuiltText(std::string_view prefix, int32_t digitsFrom, int32_t digitsTo, char suffix) {
  std::string t(prefix);
  for (int32_t k = digitsFrom; k < digitsTo; ++k) t += AsciiUpper(S.lTxt[k - 1]);
  if (suffix) t += suffix;
  return a_.texts.Intern(t);
}

bool Lexer::ReadNextLine(int32_t endAt) {
  S.LPos = 1;
  S.LEnd = 0;
  const TSource* src = a_.sources.active[S.cSourceListPos].pSource;
  if (!src) {
    S.lTxt = {};
    return false;
  }
  const int32_t count = src->LineCount();
  const uint32_t* const starts = src->LineStart.data();
  const char* const text = src->Text.data();
  int32_t next = S.Line;
  std::string_view found;
  while (next < count) {
    // The line without its terminator: CR LF, LF or CR.
    const uint32_t from = starts[next];
    uint32_t to = starts[next + 1];
    ++next;
    if (to > from && text[to - 1] == '\n') --to;
    if (to > from && text[to - 1] == '\r') --to;
    found = std::string_view(text + from, to - from);
    if (to > from) {
      S.Line = next;
      S.lTxt = found;
      S.LEnd = static_cast<int32_t>(to - from);
      // The end of the line left is its last record, written before the next
      // line's records begin.
      if (recCursor_ == recWrite_ && endAt - recFrom_ <= 0xFF)
        WriteRecord(TLexItem{endAt, next - 1, static_cast<uint8_t>(endAt - recFrom_), 0, kLineEnd, 0});
      if (a_.symbols.MakingNames()) HintLabelAhead(src, next - 1);
      EnterLine(src, next - 1);
      return true;
    }
  }
  S.Line = next;
  S.lTxt = found;
  return false;
}

Lexer::Lexer(Assembler& a) : a_(a), keywords_(a.keywords) {}

void Lexer::PeekAcrossLines() {
  do {
    if (!S.SValid) {
      ReadItemAfterBlanks();
      S.SValid = true;
    }
    if (S.Item == I_EOL) S.SValid = false;
  } while (S.Item == I_EOL);
}

void Lexer::StartSource() {
  S.Line = 0;
  S.LPos = 1;
  S.LEnd = 0;
  S.lTxt = {};
  S.pCached = &kNoRecord;
  S.SValid = false;
  bSkipping = false;
  AcceptItem();
}

void Lexer::RestorePos(const TLexPos& p, bool withParamStack) {
  int32_t depth = S.pParserParamStack;
  S = p;
  if (!withParamStack) S.pParserParamStack = depth;
}

void Lexer::RestorePosKeepSegment(const TLexPos& p) {
  int32_t seg = S.pCurrSegment, depth = S.pParserParamStack;
  S = p;
  S.pCurrSegment = seg;
  S.pParserParamStack = depth;
}

void Lexer::RestorePosKeepScope(const TLexPos& p) {
  std::string_view prefix = S.ProcPrefix;
  int32_t seg = S.pCurrSegment, depth = S.pParserParamStack;
  S = p;
  S.ProcPrefix = prefix;
  S.pCurrSegment = seg;
  S.pParserParamStack = depth;
}


void Lexer::HintLabelAhead(const TSource* src, int32_t index) {
  const int32_t ahead = index + kHintAhead;
  if (ahead >= src->LineCount()) return;
  // Every line ends in its terminator or, the last, in padding: the scans
  // stop there.
  const char* p = src->Text.data() + src->LineStart[static_cast<size_t>(ahead)];
  while (*p == ' ' || *p == '\t') ++p;
  if (!(ClassOf(*p) & kIdentStart)) return;
  const char* q = p + 1;
  while (ClassOf(*q) & kIdentChar) ++q;
  if (*q == ':') a_.symbols.PrefetchFilter(a_.symbols.Hash(std::string_view(p, static_cast<size_t>(q - p))));
}

void Lexer::EnterLine(const TSource* src, int32_t index) {
  ItemCache& cache = src->Items;
  S.pCached = &kNoRecord;
  if (!cache.Enabled()) return;
  if (const TLexItem* first = cache.LineStart(index)) {
    S.pCached = first;
    return;
  }
  // The first reading of this line: its items are recorded while the reading
  // goes on through them in order.
  if (TLexItem* slot = cache.StartLine(index)) {
    recCache_ = &cache;
    recWrite_ = slot;
    S.pCached = slot;
  }
}

void Lexer::RecordItem(TLexItemKind kind, int32_t at, int32_t value) {
  const int32_t len = S.LPos - at, blanks = at - recFrom_;
  if ((len | blanks) > 0xFF) return;
  S.pCached = WriteRecord(TLexItem{at, value, static_cast<uint8_t>(blanks), static_cast<uint8_t>(len), kind, 0});
}

const TLexItem* Lexer::WriteRecord(const TLexItem& item) {
  TLexItem* const slot = recWrite_;
  *slot = item;
  recWrite_ = recCache_->Written(slot + 1) ? slot + 1 : nullptr;
  return slot + 1;
}

void Lexer::RecordPooledNumber(int32_t at) {
  if (recCursor_ == recWrite_) RecordItem(kPooledNumber, at, recCache_->AddPooled(S.ITxt, S.INumVal));
}

template <bool kAfterBlanks>
bool Lexer::ReplayItem(const TLexItem& rec) {
  // The same fields as the reading below sets, and only those.
  if (rec.Kind == kTerminator && S.pParserParamStack > 0) return false;  // may end an argument
  S.LastLPos = kAfterBlanks ? rec.At : S.LPos;
  S.ILine = S.Line;
  ++S.cItem;
  S.LPos = rec.At + rec.Len;
  S.pCached = &rec + 1;
  const char* const start = S.lTxt.data() + rec.At - 1;
  switch (rec.Kind) {
    case kKeyword:
      S.ITxt = std::string_view(start, rec.Len);
      S.Item = I_TokenN;
      S.ITokVal = static_cast<TToken>(rec.Value);
      return true;
    case kName:
      S.ITxt = std::string_view(start, rec.Len);
      S.ICRC = static_cast<uint32_t>(rec.Value);
      S.Item = I_Ident;
      if (!bSkipping && S.pActiveMacro != 0) TrySubstitute();
      return true;
    case kComment:
      S.LastLTxt = S.lTxt;
      S.ITxt = {};
      S.Item = I_EOL;
      return true;
    case kTerminator:
      S.ITxt = std::string_view(start, rec.Len);
      S.Item = I_Char;
      TermLine = S.Line;
      TermPos = S.LPos;
      TermSrc = S.cSourceListPos;
      return true;
    case kOperator:
      S.ITxt = std::string_view(start, rec.Len);
      S.Item = I_Char;
      return true;
    case kNumber:
      S.ITxt = std::string_view(start, rec.Len);
      S.Item = I_Integer;
      S.INumVal = rec.Value;
      return true;
    case kCharConstant:
      S.ITxt = std::string_view(start, 2);
      S.Item = I_Integer;
      S.INumVal = rec.Value;
      return true;
    case kString:
      S.ITxt = std::string_view(start + 1, rec.Len - 2u);
      S.Item = I_String;
      return true;
    case kPooledNumber: {
      const TPooledItem& p = a_.sources.active[S.cSourceListPos].pSource->Items.Pooled(rec.Value);
      S.ITxt = p.Txt;
      S.Item = I_Integer;
      S.INumVal = p.Num;
      return true;
    }
    case kLineEnd: {
      // What ReadNextLine does, with the next line found already.
      S.LastLTxt = S.lTxt;
      const TSource* src = a_.sources.active[S.cSourceListPos].pSource;
      S.ITxt = {};
      S.Line = rec.Value + 1;
      S.lTxt = src->LineAt(rec.Value);
      S.LEnd = static_cast<int32_t>(S.lTxt.size());
      S.LPos = 1;
      EnterLine(src, rec.Value);
      S.Item = I_EOL;
      return true;
    }
    case kFreeSlot:
    case kBarrier:
      break;
  }
  return true;
}

template bool Lexer::ReplayItem<false>(const TLexItem&);
template bool Lexer::ReplayItem<true>(const TLexItem&);

template <bool kAfterBlanks>
void Lexer::ReadItemImpl() {
  // No record was taken back here: this item is read from the characters and
  // recorded if it can be.
  recCursor_ = S.pCached;
  recFrom_ = S.LPos;
  S.pCached = &kNoRecord;
  const char* const line = S.lTxt.data();
  const int32_t end = S.LEnd;
  int32_t pos = S.LPos;
  // The look-ahead's read starts after the blanks (its item begins there);
  // the other starts where the last item ended and skips them itself.
  // The byte after a line's last is its terminator or, after the last line,
  // padding: neither a blank nor part of a name, so the scans below stop
  // there without testing the end. (An empty line has no bytes at all.)
  if constexpr (kAfterBlanks) {
    if (pos <= end)
      while (line[pos - 1] == ' ' || line[pos - 1] == '\t') ++pos;
    S.LastLPos = pos;
  } else {
    S.LastLPos = S.LPos;
  }
  S.ILine = S.Line;
  ++S.cItem;
  // The item's text is cleared only on the paths that set none: the names,
  // numbers and marks that make most items set their own.
  if constexpr (!kAfterBlanks) {
    if (pos <= end)
      while (line[pos - 1] == ' ' || line[pos - 1] == '\t') ++pos;
  }
  if (pos > end) {
    S.ITxt = {};
    S.LastLTxt = S.lTxt;
    S.LPos = pos;
    if (ReadNextLine(pos)) {
      S.Item = I_EOL;
    } else if constexpr (kAfterBlanks) {
      // Blanks to the end of the last line count as its end of line.
      S.Item = I_Null;
    } else {
      S.Item = S.Item == I_EOL ? I_Null : I_EOL;
    }
    return;
  }
  const char first = line[pos - 1];
  if (!(ClassOf(first) & kIdentStart)) {
    if (first == ';') {  // a comment: the line ends here
      S.LastLTxt = S.lTxt;
      S.LPos = end + 1;
      S.Item = I_EOL;
      S.ITxt = {};
      Record(kComment, pos, 0);
      return;
    }
    // The commonest items after names, read here as ReadOther would: the
    // colon after a label, a comma with no argument text being substituted,
    // and a plain decimal number (see ReadNumber).
    if (first == ':' && !IsOperatorPair(':', pos < end ? line[pos] : '\0')) {
      S.LPos = pos + 1;
      S.Item = I_Char;
      S.ITxt = std::string_view(line + pos - 1, 1);
      Record(kOperator, pos, 0);
      return;
    }
    if (first == ',' && S.pParserParamStack <= 0) {
      S.LPos = pos + 1;
      S.Item = I_Char;
      S.ITxt = std::string_view(line + pos - 1, 1);
      TermLine = S.Line;
      TermPos = S.LPos;
      TermSrc = S.cSourceListPos;
      Record(kTerminator, pos, 0);
      return;
    }
    uint32_t v = 0;
    int32_t p = 0;
    if ((ClassOf(first) & kDigitChar) && first != '0' && PlainDecimal(line, pos, end, v, p)) {
      S.LPos = p;
      S.Item = I_Integer;
      S.INumVal = static_cast<int32_t>(v);
      S.ITxt = std::string_view(line + pos - 1, static_cast<size_t>(p - pos));
      Record(kNumber, pos, S.INumVal);
      return;
    }
    S.LPos = pos;
    S.ITxt = {};
    ReadOther();
    return;
  }
  // A name or keyword, most items: read here, without further calls.
  const char* const start = line + pos - 1;
  const char* q = start + 1;
  while (ClassOf(*q) & kIdentChar) ++q;
  const size_t len = static_cast<size_t>(q - start);
  S.LPos = pos + static_cast<int32_t>(len);
  S.ITxt = std::string_view(start, len);
  TToken code;
  if (len <= KeywordTable::kPackedMax) {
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
    code = keywords_.LexerCode(S.ITxt, lo, hi);
  } else {
    code = keywords_.LexerCode(S.ITxt, 0, 0);  // only a keyword that long if one were registered
  }
  if (code != tNil) {
    S.Item = I_TokenN;
    S.ITokVal = code;
    Record(kKeyword, pos, code);
    return;
  }
  // Only names need the hash: the symbol look-up that follows uses it.
  S.ICRC = a_.symbols.Hash(S.ITxt);
  S.Item = I_Ident;
  Record(kName, pos, static_cast<int32_t>(S.ICRC));
  if (!bSkipping && S.pActiveMacro != 0) TrySubstitute();
}

void Lexer::ReadOther() {
  const int32_t at = S.LPos;
  const char c = S.lTxt[at - 1];
  const char next = at < S.LEnd ? S.lTxt[at] : '\0';
  switch (c) {
    case ';':
      S.LastLTxt = S.lTxt;
      S.LPos = S.LEnd + 1;
      S.Item = I_EOL;
      Record(kComment, at, 0);
      return;
    case '/':
      if (next == '/') {
        S.LastLTxt = S.lTxt;
        S.LPos = S.LEnd + 1;
        S.Item = I_EOL;
        Record(kComment, at, 0);
        return;
      }
      S.LPos += next == '*' ? 2 : 1;
      S.Item = I_Char;
      S.ITxt = S.lTxt.substr(at - 1, S.LPos - at);
      Record(kOperator, at, 0);
      return;
    case '"':
    case '\'':
      ReadQuoted(c);
      return;
    case '$': {
      int32_t p = at + 1;
      uint8_t seen = 0;
      while (p <= S.LEnd && IsHexDigit(S.lTxt[p - 1])) seen |= ClassOf(S.lTxt[p++ - 1]);
      if (p == at + 1) {
        ++S.LPos;
        S.Item = I_Char;
        S.ITxt = S.lTxt.substr(at - 1, 1);
        Record(kOperator, at, 0);
        return;
      }
      uint32_t v = 0;
      for (int32_t k = at + 1; k < p; ++k) v = v * 16 + DigitValue(S.lTxt[k - 1]);
      S.LPos = p;
      S.Item = I_Integer;
      S.INumVal = static_cast<int32_t>(v);
      // The text is "$" and the digits in upper case.
      if (seen & kLowerHex) {
        S.ITxt = BuiltText("$", at + 1, p, 0);
        RecordPooledNumber(at);
      } else {
        S.ITxt = S.lTxt.substr(at - 1, p - at);
        Record(kNumber, at, S.INumVal);
      }
      return;
    }
    case '%': {
      if (next != '0' && next != '1') {
        ++S.LPos;
        S.Item = I_Char;
        S.ITxt = S.lTxt.substr(at - 1, 1);
        Record(kOperator, at, 0);
        return;
      }
      // Blanks may separate groups of digits; the text holds the digits only.
      uint32_t v = 0;
      bool blank = false;
      int32_t p = at + 1;
      while (p <= S.LEnd) {
        char d = S.lTxt[p - 1];
        if (d == '0' || d == '1') {
          v = v * 2 + static_cast<uint32_t>(d - '0');
        } else if (d == ' ') {
          blank = true;
        } else {
          break;
        }
        ++p;
      }
      S.LPos = p;
      S.Item = I_Integer;
      S.INumVal = static_cast<int32_t>(v);
      if (!blank) {
        S.ITxt = S.lTxt.substr(at - 1, p - at);
        Record(kNumber, at, S.INumVal);
      } else {
        std::string t = "%";
        for (int32_t k = at + 1; k < p; ++k)
          if (S.lTxt[k - 1] != ' ') t += S.lTxt[k - 1];
        S.ITxt = a_.texts.Intern(t);
        RecordPooledNumber(at);
      }
      return;
    }
    case '\\':
      if (bSkipping || S.pActiveMacro == 0) {
        ++S.LPos;
        S.Item = I_Char;
        S.ITxt = S.lTxt.substr(at - 1, 1);
        return;
      }
      ReadPaste();
      return;
    case ',':
    case ')': {
      ++S.LPos;
      S.Item = I_Char;
      S.ITxt = S.lTxt.substr(at - 1, 1);
      TermLine = S.Line;
      TermPos = S.LPos;
      TermSrc = S.cSourceListPos;
      int32_t top = S.pParserParamStack;
      if (top <= 0) Record(kTerminator, at, 0);
      if (top > 0) {
        const TParserParamPtr& e = a_.sources.paramStack[top];
        if (e.LexTermLine == TermLine && e.LexTermPos == TermPos && e.LexTermSrc == TermSrc) {
          // The argument text has ended: continue in the macro body after the parameter name.
          TLexPos back = e.ReturnPos;
          RestorePosKeepSegment(back);
          S.pParserParamStack = top - 1;
          AcceptItem();
        }
      }
      return;
    }
    default:
      break;
  }
  if (IsDigit(c)) {
    ReadNumber();
    return;
  }
  S.LPos += IsOperatorPair(c, next) ? 2 : 1;
  S.Item = I_Char;
  S.ITxt = S.lTxt.substr(at - 1, S.LPos - at);
  Record(kOperator, at, 0);
}

void Lexer::ReadQuoted(char quote) {
  const int32_t at = S.LPos;
  // Most constants hold no doubled quote: their text is the source characters.
  int32_t close = at + 1;
  while (close <= S.LEnd && S.lTxt[close - 1] != quote) ++close;
  if (close <= S.LEnd && (close == S.LEnd || S.lTxt[close] != quote)) {
    const std::string_view text = S.lTxt.substr(at, close - at - 1);
    if (quote == '\'' && text.size() != 1) {
      S.LastLTxt = S.lTxt;
      S.LPos = S.LEnd + 1;
      S.Item = I_EOL;
      if (!bSkipping) a_.diag.ReportErrorNoSkip(eIllegalString);
      return;
    }
    S.LPos = close + 1;
    if (quote == '\'') {
      S.Item = I_Integer;
      S.INumVal = static_cast<unsigned char>(text[0]);
      S.ITxt = S.lTxt.substr(at - 1, 2);
      Record(kCharConstant, at, S.INumVal);
    } else {
      S.Item = I_String;
      S.ITxt = text;
      Record(kString, at, 0);
    }
    return;
  }
  std::string text;
  int32_t p = at + 1;
  bool closed = false;
  while (p <= S.LEnd) {
    char ch = S.lTxt[p - 1];
    if (ch == quote) {
      if (p < S.LEnd && S.lTxt[p] == quote) {
        text += quote;
        p += 2;
        continue;
      }
      closed = true;
      ++p;
      break;
    }
    text += ch;
    ++p;
  }
  if (!closed || (quote == '\'' && text.size() != 1)) {
    // Unterminated, or a character constant of other than one character: the
    // rest of the line is consumed and the line ends here.
    S.LastLTxt = S.lTxt;
    S.LPos = S.LEnd + 1;
    S.Item = I_EOL;
    if (!bSkipping) a_.diag.ReportErrorNoSkip(eIllegalString);
    return;
  }
  S.LPos = p;
  if (quote == '\'') {
    S.Item = I_Integer;
    S.INumVal = static_cast<unsigned char>(text[0]);
    // The opening quote and the character: the first two source characters.
    S.ITxt = S.lTxt.substr(at - 1, 2);
    return;
  }
  S.Item = I_String;
  std::string_view raw = S.lTxt.substr(at, p - at - 2);
  S.ITxt = raw == text ? raw : a_.texts.Intern(text);
}

void Lexer::ReadNumber() {
  const int32_t at = S.LPos;
  const std::string_view line = S.lTxt;
  auto ch = [&](int32_t pos) { return pos <= S.LEnd ? line[pos - 1] : '\0'; };
  const char c = ch(at);
  const char next = ch(at + 1);

  if (c == '0' && (next == 'x' || next == 'X')) {
    int32_t p = at + 2;
    while (p <= S.LEnd && IsHexDigit(ch(p))) ++p;
    S.Item = I_Integer;
    if (p == at + 2) {  // "0x" alone: the number 0, then the "x" is read again
      S.LPos = at + 1;
      S.INumVal = 0;
      S.ITxt = line.substr(at - 1, 1);
      Record(kNumber, at, 0);
      return;
    }
    uint32_t v = 0;
    for (int32_t k = at + 2; k < p; ++k) v = v * 16 + DigitValue(ch(k));
    S.LPos = p;
    S.INumVal = static_cast<int32_t>(v);
    S.ITxt = BuiltText("0", at + 2, p, 0);  // the "x" is not kept
    RecordPooledNumber(at);
    return;
  }
  if (c == '0' && (next == 'b' || next == 'B')) {
    // 0b101 as in C: only where the text is no number otherwise, so that
    // "0b" (binary 0), "0bh" and "0b1Fh" (hexadecimal) keep their meaning.
    int32_t p = at + 2;
    while (p <= S.LEnd && (ch(p) == '0' || ch(p) == '1')) ++p;
    const char after = ch(p);
    if (p > at + 2 && !IsHexDigit(after) && after != 'h' && after != 'H' && after != 'q' && after != 'Q' &&
        after != 'o' && after != 'O') {
      uint32_t v = 0;
      for (int32_t k = at + 2; k < p; ++k) v = v * 2 + DigitValue(ch(k));
      S.LPos = p;
      S.Item = I_Integer;
      S.INumVal = static_cast<int32_t>(v);
      S.ITxt = BuiltText({}, at + 2, p, 'B');  // as the suffix form 101B
      RecordPooledNumber(at);
      return;
    }
  }
  if (c == '0' && (next == 'r' || next == 'R')) {
    int32_t p = at + 2;
    while (p <= S.LEnd && IsRomanLetter(ch(p))) ++p;
    S.LPos = p;
    if (p == at + 2) {  // no Roman letter: an operator item with no text
      S.Item = I_Char;
      S.ITxt = {};
      return;
    }
    std::string t;
    for (int32_t k = at + 2; k < p; ++k) t += AsciiUpper(ch(k));
    int32_t v = 0;
    codec::RomanToInt(t, v);
    S.Item = I_Integer;
    S.INumVal = v;
    S.ITxt = a_.texts.Intern(t);
    return;
  }

  {
    // A plain decimal number, the usual case: digits that no letter, "." or
    // leading zero makes anything else. Its text is the source characters.
    int32_t p = 0;
    uint32_t v = 0;
    if (PlainDecimal(line.data(), at, S.LEnd, v, p) && (p - at == 1 || c != '0')) {
      S.LPos = p;
      S.Item = I_Integer;
      S.INumVal = static_cast<int32_t>(v);
      S.ITxt = line.substr(at - 1, p - at);
      Record(kNumber, at, S.INumVal);
      return;
    }
  }

  // The run of digits and letters A to F; its text is the run in upper case.
  int32_t p = at;
  uint8_t seen = 0;
  while (p <= S.LEnd && IsHexDigit(line[p - 1])) seen |= ClassOf(line[p++ - 1]);
  const bool lower = seen & kLowerHex;
  const char suffix = ch(p);

  // Value of the digits from..to-1 in a base; every invalid character counts as a zero digit.
  auto value = [&](int32_t from, int32_t to, uint32_t base, bool& valid) {
    uint32_t v = 0;
    valid = true;
    for (int32_t k = from; k < to; ++k) {
      uint32_t dv = DigitValue(line[k - 1]);
      if (dv >= base) {
        valid = false;
        dv = 0;
      }
      v = v * base + dv;
    }
    return static_cast<int32_t>(v);
  };
  bool valid = true;
  bool octal = false;  // a leading zero: its warning depends on more than the characters
  bool same = !lower;  // the item text is the source characters
  char appended = 0;   // suffix letter of the item text
  const char last = AsciiUpper(line[p - 2]);
  if (suffix == 'H' || suffix == 'h') {
    S.LPos = p + 1;
    S.INumVal = value(at, p, 16, valid);
    appended = 'H';
    same = same && suffix == 'H';
  } else if (suffix == 'Q' || suffix == 'q' || suffix == 'O' || suffix == 'o') {
    S.LPos = p + 1;
    S.INumVal = value(at, p, 8, valid);
    appended = AsciiUpper(suffix);
    same = same && suffix == appended;
  } else if (last == 'B') {
    S.LPos = p;
    S.INumVal = value(at, p - 1, 2, valid);
  } else if (p - at >= 2 && c == '0') {
    S.LPos = p;
    S.INumVal = value(at, p, 8, valid);
    octal = true;
    if (static_cast<uint32_t>(S.INumVal) >= 8 && !bSkipping) {
      std::string t;
      for (int32_t k = at; k < p; ++k) t += AsciiUpper(line[k - 1]);
      std::string first = "The leading-zero in \"" + t + "\" means it's an octal number...";
      std::string second = "To avoid this warning add an O (oh) or \"Q\" so I know it's deliberate -> " +
                           t.substr(1) + "Q for example";
      a_.diag.ReportWarning(a_.diag.nStatementLine, first);
      a_.diag.ReportWarning(0, second);
    }
  } else {
    S.LPos = p;
    S.INumVal = value(at, p, 10, valid);
    if (valid && suffix == '.' && ch(p + 1) != '.') {
      int32_t q = p + 1;
      while (q <= S.LEnd && IsDigit(ch(q))) ++q;
      S.LPos = q;
      S.Item = I_Float;
      S.ITxt = line.substr(at - 1, q - at);
      FloatValue = std::strtold(std::string(S.ITxt).c_str(), nullptr);
      return;
    }
  }
  S.Item = valid ? I_Integer : I_Unknown;
  S.ITxt = same ? line.substr(at - 1, S.LPos - at) : BuiltText({}, at, p, appended);
  if (valid && !octal) {
    if (same) Record(kNumber, at, S.INumVal);
    else RecordPooledNumber(at);
  }
}

bool Lexer::TrySubstitute() {
  const TMacroStackEntry& m = a_.sources.macroStack[S.pActiveMacro];
  const TMacroParam* found = nullptr;
  if (m.nParams > 8 && m.Defn) {
    // Many parameters: found through the definition's index (names are unique).
    const auto it = m.Defn->ParamIndex.find(std::string(S.ITxt));
    if (it != m.Defn->ParamIndex.end() && it->second < m.nParams) found = &m.LocalParameterList[it->second];
  } else {
    for (int32_t i = 0; i < m.nParams; ++i) {
      if (m.LocalParameterList[i].Name == S.ITxt) {
        found = &m.LocalParameterList[i];
        break;
      }
    }
  }
  if (!found) return false;
  int32_t top = S.pParserParamStack + 1;
  if (top > SourceTable::kParamDepth || ++a_.sources.nSubstitutions > a_.sources.maxSubstitutions) {
    a_.diag.ReportFatal(eOutOfResources);
    return false;
  }
  TParserParamPtr& e = a_.sources.paramStack[top];
  SavePos(e.ReturnPos);
  e.LexTermLine = found->LexTermLine;
  e.LexTermPos = found->LexTermPos;
  e.LexTermSrc = found->LexTermSrc;
  const TLexPos argStart = found->Pos;
  RestorePosKeepSegment(argStart);
  S.pParserParamStack = top;
  S.SValid = false;
  PeekItem();
  return true;
}

void Lexer::ReadPaste() {
  // A paste is read before its statement starts: its errors belong to its own line.
  a_.diag.SetStatement(S.ILine, S.cSourceListPos);
  ++S.LPos;
  TExpRes r;
  a_.eval.EvalExpression(r);
  // The item that ended the expression is read again next.
  S.LPos = S.LastLPos;
  S.Line = S.ILine;
  // Only an end of line can have left the line it began on.
  if (S.Item == I_EOL || S.Item == I_Null) S.lTxt = S.LastLTxt;
  S.LEnd = static_cast<int32_t>(S.lTxt.size());
  S.SValid = false;
  S.pCached = &kNoRecord;  // records are found again from the next line
  TToken code = r.Sort == erString ? a_.keywords.KeywordCode(r.Str) : tNil;
  if (code != tNil) {
    S.Item = I_TokenN;
    S.ITokVal = code;
    S.ITxt = a_.texts.Intern(r.Str);
    return;
  }
  // No keyword: the rest of the line is passed over like a comment, and
  // reading goes on with the next line (the end of the source stays the end).
  a_.diag.ReportErrorNoSkip(eSyntaxError);
  if (S.Item == I_Null) return;
  S.LastLTxt = S.lTxt;
  S.LPos = S.LEnd + 1;
  S.Item = I_EOL;
}

template void Lexer::ReadItemImpl<false>();
template void Lexer::ReadItemImpl<true>();

}  // namespace krv
