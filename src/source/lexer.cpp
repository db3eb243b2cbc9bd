#include "source/lexer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/roman.h"
#include "diag/diagnostics.h"
#include "expr/evaluator.h"
#include "keywords/ascii.h"
#include "source/read_ahead.h"
#include "source/scan.h"
#include "source/sources.h"
#include "source/text_pool.h"
#include "symbols/symbols.h"

namespace krv {

namespace {

using scan::ClassOf;
using scan::DigitValue;
using scan::IsDigit;
using scan::IsHexDigit;
using scan::IsOperatorPair;
using scan::kDigitChar;
using scan::kIdentChar;
using scan::kIdentStart;
using scan::kLowerHex;
using scan::PlainDecimal;

bool IsRomanLetter(char c) {
  switch (c | 0x20) {
    case 'c': case 'd': case 'i': case 'l': case 'm': case 'v': case 'x': return true;
    default: return false;
  }
}

}  // namespace

std::string_view Lexer::BuiltText(std::string_view prefix, int32_t digitsFrom, int32_t digitsTo, char suffix) {
  std::string t(prefix);
  for (int32_t k = digitsFrom; k < digitsTo; ++k) t += AsciiUpper(position.lineText[k - 1]);
  if (suffix) t += suffix;
  return texts_.Intern(t);
}

bool Lexer::ReadNextLine(int32_t endAt) {
  position.column = 1;
  position.lineLength = 0;
  const TSource* src = sources_.active[position.activeSource].source;
  if (!src) {
    position.lineText = {};
    return false;
  }
  const int32_t count = src->LineCount();
  const uint32_t* const starts = src->LineStart.data();
  const char* const text = src->Text.data();
  int32_t next = position.line;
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
      position.line = next;
      position.lineText = found;
      position.lineLength = static_cast<int32_t>(to - from);
      // The end of the line left is its last record, written before the next
      // line's records begin.
      if (recCursor_ == recWrite_ && endAt - recFrom_ <= 0xFF)
        WriteRecord(TLexItem::LineEnd(endAt, endAt - recFrom_, next - 1, to - from));
      if (symbols_.MakingNames()) HintLabelAhead(src, next - 1);
      EnterLine(src, next - 1);
      return true;
    }
  }
  position.line = next;
  position.lineText = found;
  return false;
}

Lexer::Lexer(TextPool& texts, SourceTable& sources, SymbolTable& symbols, const KeywordTable& keywords,
             Diagnostics& diag, PasteEvaluator& paste)
    : texts_(texts), sources_(sources), symbols_(symbols), keywords_(keywords), diag_(diag), paste_(paste) {}

void Lexer::PeekAcrossLines() {
  do {
    if (!position.peeked) {
      ReadItemAfterBlanks();
      position.peeked = true;
    }
    if (position.item == I_EOL) position.peeked = false;
  } while (position.item == I_EOL);
}

void Lexer::StartSource() {
  position.line = 0;
  position.column = 1;
  position.lineLength = 0;
  position.lineText = {};
  position.expectedRecord = &kNoRecord;
  position.peeked = false;
  skipping = false;
  // The texts hinted may belong to a run before, whose sources are gone.
  hinted_.fill(HintedName{});
  AcceptItem();
}

void Lexer::Restore(const SavedPlace& p, ScopeKeep keep) {
  const Scope before = scope;
  position = p.position;
  scope = p.scope;
  if (keep & kKeepSegment) scope.segment = before.segment;
  if (keep & kKeepArgumentDepth) scope.argumentDepth = before.argumentDepth;
}

void Lexer::HintLabelAhead(const TSource* src, int32_t index) {
  const int32_t ahead = index + kHintAhead;
  if (ahead >= src->LineCount()) return;
  // Every line ends in its terminator or, the last, in padding: the scans
  // stop there.
  const char* p = src->Text.data() + src->LineStart[static_cast<size_t>(ahead)];
  while (*p == ' ' || *p == '\t') ++p;
  if (!(ClassOf(*p) & kIdentStart)) return;
  const char* const q = scan::IdentifierEnd(p + 1);
  if (*q != ':') return;
  const uint32_t hash = symbols_.Hash(std::string_view(p, static_cast<size_t>(q - p)));
  // Read, that line's number is ahead + 1.
  hinted_[static_cast<size_t>(ahead + 1) % kHinted] = HintedName{p, hash};
  symbols_.PrefetchFilter(hash);
}

void Lexer::EnterLine(const TSource* src, int32_t index) {
  ItemCache& cache = src->Items;
  position.expectedRecord = &kNoRecord;
  if (!cache.Enabled()) return;
  if (const TLexItem* first = cache.LineStart(index)) {
    position.expectedRecord = first;
    return;
  }
  FirstEntry(src, index);
}

void Lexer::FirstEntry(const TSource* src, int32_t index) {
  ItemCache& cache = src->Items;
  if (cache.ReadAheadDue()) {
    ReadAhead(*src, keywords_, symbols_, texts_, sources_.readThreads);
    if (const TLexItem* first = cache.LineStart(index)) {
      position.expectedRecord = first;
      return;
    }
  }
  // The first reading of this line: its items are recorded while the reading
  // goes on through them in order.
  if (TLexItem* slot = cache.StartLine(index)) {
    recCache_ = &cache;
    recWrite_ = slot;
    position.expectedRecord = slot;
  }
}

void Lexer::RecordItem(TLexItemKind kind, int32_t at, int32_t value) {
  const int32_t len = position.column - at, blanks = at - recFrom_;
  if ((len | blanks) > 0xFF) return;
  position.expectedRecord = WriteRecord(TLexItem{at, value, static_cast<uint8_t>(blanks), static_cast<uint8_t>(len), kind, 0});
}

const TLexItem* Lexer::WriteRecord(const TLexItem& item) {
  TLexItem* const slot = recWrite_;
  *slot = item;
  recWrite_ = recCache_->Written(slot + 1) ? slot + 1 : nullptr;
  return slot + 1;
}

void Lexer::RecordPooledNumber(int32_t at) {
  if (recCursor_ == recWrite_) RecordItem(kPooledNumber, at, recCache_->AddPooled(position.itemText, position.itemNumber));
}

void Lexer::ReplayLineEnd(const TLexItem& rec) {
  // What ReadNextLine does, with the next line found already.
  const int32_t next = rec.Value;
  const uint32_t length = rec.NextLineLength();
  position.itemLineText = position.lineText;
  position.itemText = {};
  const TSource* src = sources_.active[position.activeSource].source;
  position.line = next + 1;
  position.lineText = length ? std::string_view(src->Text.data() + src->LineStart[static_cast<size_t>(next)], length)
                             : src->LineAt(next);
  position.lineLength = static_cast<int32_t>(position.lineText.size());
  position.column = 1;
  if (symbols_.MakingNames()) HintLabelAhead(src, next);
  EnterLine(src, next);
  position.item = I_EOL;
}

template <bool kAfterBlanks>
bool Lexer::ReplayItem(const TLexItem& rec) {
  // The same fields as the reading below sets, and only those. Each kind sets
  // its own first and the fields of every item after the switch, so that a
  // terminator that is not taken back leaves everything as it was; the kinds
  // that go on to other work set them before it.
  const char* const start = position.lineText.data() + rec.At - 1;
  switch (rec.Kind) {
    case kKeyword:
      position.itemText = std::string_view(start, rec.Len);
      position.item = I_Keyword;
      position.itemToken = static_cast<TToken>(rec.Value);
      break;
    case kName:
      position.itemText = std::string_view(start, rec.Len);
      position.itemHash = static_cast<uint32_t>(rec.Value);
      position.item = I_Ident;
      if (!skipping && scope.activeMacro != 0) {
        Took<kAfterBlanks>(rec);
        TrySubstitute();
        return true;
      }
      break;
    case kComment:
      position.itemLineText = position.lineText;
      position.itemText = {};
      position.item = I_EOL;
      break;
    case kTerminator:
      if (scope.argumentDepth > 0) return false;  // may end an argument
      position.itemText = std::string_view(start, rec.Len);
      position.item = I_Char;
      TerminatorLine = position.line;
      TerminatorColumn = rec.At + rec.Len;
      TerminatorSource = position.activeSource;
      break;
    case kOperator:
      position.itemText = std::string_view(start, rec.Len);
      position.item = I_Char;
      break;
    case kNumber:
      position.itemText = std::string_view(start, rec.Len);
      position.item = I_Integer;
      position.itemNumber = rec.Value;
      break;
    case kCharConstant:
      position.itemText = std::string_view(start, 2);
      position.item = I_Integer;
      position.itemNumber = rec.Value;
      break;
    case kString:
      position.itemText = std::string_view(start + 1, rec.Len - 2u);
      position.item = I_String;
      break;
    case kPooledNumber: {
      const TPooledItem& p = sources_.active[position.activeSource].source->Items.Pooled(rec.Value);
      position.itemText = p.Txt;
      position.item = I_Integer;
      position.itemNumber = p.Num;
      break;
    }
    case kLineEnd: {
      // The column and the expected record are the next line's.
      position.itemColumn = kAfterBlanks ? rec.At : position.column;
      position.itemLine = position.line;
      ++position.itemCount;
      // Most lines end in a line feed and go on to the line after it, whose
      // records follow its barrier right after this record: its text and
      // records are found from here, without the tables of line starts.
      const int32_t next = rec.Value;
      const uint32_t length = rec.NextLineLength();
      const char* const text = position.lineText.data();
      const int32_t was = position.lineLength;
      if (next == position.line && length != 0 && text[was] == '\n' && (&rec)[1].Opens(next) &&
          !symbols_.MakingNames()) [[likely]] {
        position.itemLineText = position.lineText;
        position.itemText = {};
        position.line = next + 1;
        position.lineText = std::string_view(text + was + 1, length);
        position.lineLength = static_cast<int32_t>(length);
        position.column = 1;
        position.expectedRecord = &rec + 2;
        position.item = I_EOL;
        return true;
      }
      ReplayLineEnd(rec);
      return true;
    }
    case kFreeSlot:  // neither matches a position
    case kBarrier:
      return false;
    default:  // every record holds one of the kinds above: the switch needs no range test
      __builtin_unreachable();
  }
  Took<kAfterBlanks>(rec);
  return true;
}

template bool Lexer::ReplayItem<false>(const TLexItem&);
template bool Lexer::ReplayItem<true>(const TLexItem&);

// Blanks, or nothing, to the end of the line from `pos`: the line's end of
// line, and the reading moves to the next line.
template <bool kAfterBlanks>
[[gnu::always_inline]] inline void Lexer::ReadLineEnd(int32_t pos) {
  position.itemText = {};
  position.itemLineText = position.lineText;
  position.column = pos;
  if (ReadNextLine(pos)) {
    position.item = I_EOL;
  } else if constexpr (kAfterBlanks) {
    // Blanks to the end of the last line count as its end of line.
    position.item = I_Null;
  } else {
    position.item = position.item == I_EOL ? I_Null : I_EOL;
  }
}

template <bool kAfterBlanks>
void Lexer::ReadItemImpl() {
  // No record was taken back here: this item is read from the characters and
  // recorded if it can be.
  recCursor_ = position.expectedRecord;
  recFrom_ = position.column;
  position.expectedRecord = &kNoRecord;
  const char* const line = position.lineText.data();
  const int32_t end = position.lineLength;
  int32_t pos = position.column;
  // The look-ahead's read starts after the blanks (its item begins there);
  // the other starts where the last item ended and skips them itself.
  // The byte after a line's last is its terminator or, after the last line,
  // padding: neither a blank nor part of a name, so the scans below stop
  // there without testing the end. (An empty line has no bytes at all.)
  if constexpr (kAfterBlanks) {
    if (pos <= end)
      while (line[pos - 1] == ' ' || line[pos - 1] == '\t') ++pos;
    position.itemColumn = pos;
  } else {
    position.itemColumn = position.column;
  }
  position.itemLine = position.line;
  ++position.itemCount;
  // The item's text is cleared only on the paths that set none: the names,
  // numbers and marks that make most items set their own.
  if constexpr (!kAfterBlanks) {
    if (pos <= end)
      while (line[pos - 1] == ' ' || line[pos - 1] == '\t') ++pos;
  }
  if (pos > end) return ReadLineEnd<kAfterBlanks>(pos);
  const char first = line[pos - 1];
  if (!(ClassOf(first) & kIdentStart)) {
    if (first == ';') {  // a comment: the line ends here
      position.itemLineText = position.lineText;
      position.column = end + 1;
      position.item = I_EOL;
      position.itemText = {};
      Record(kComment, pos, 0);
      return;
    }
    // The commonest items after names, read here as ReadOther would: the
    // colon after a label, a comma with no argument text being substituted,
    // and a plain decimal number (see ReadNumber).
    if (first == ':' && !IsOperatorPair(':', pos < end ? line[pos] : '\0')) {
      position.column = pos + 1;
      position.item = I_Char;
      position.itemText = std::string_view(line + pos - 1, 1);
      Record(kOperator, pos, 0);
      return;
    }
    if (first == ',' && scope.argumentDepth <= 0) {
      position.column = pos + 1;
      position.item = I_Char;
      position.itemText = std::string_view(line + pos - 1, 1);
      TerminatorLine = position.line;
      TerminatorColumn = position.column;
      TerminatorSource = position.activeSource;
      Record(kTerminator, pos, 0);
      return;
    }
    uint32_t v = 0;
    int32_t p = 0;
    if ((ClassOf(first) & kDigitChar) && first != '0' && PlainDecimal(line, pos, end, v, p)) {
      position.column = p;
      position.item = I_Integer;
      position.itemNumber = static_cast<int32_t>(v);
      position.itemText = std::string_view(line + pos - 1, static_cast<size_t>(p - pos));
      Record(kNumber, pos, position.itemNumber);
      return;
    }
    position.column = pos;
    position.itemText = {};
    ReadOther();
    return;
  }
  // A name or keyword, most items: read here, without further calls.
  const char* const start = line + pos - 1;
  const char* q = start + 1;
  while (ClassOf(*q) & kIdentChar) ++q;
  const size_t len = static_cast<size_t>(q - start);
  position.column = pos + static_cast<int32_t>(len);
  position.itemText = std::string_view(start, len);
  const TToken code = scan::KeywordOf(keywords_, start, len);
  if (code != tNil) {
    position.item = I_Keyword;
    position.itemToken = code;
    Record(kKeyword, pos, code);
    return;
  }
  // Only names need the hash: the symbol look-up that follows uses it.
  const HintedName& hinted = hinted_[static_cast<uint32_t>(position.line) % kHinted];
  position.itemHash = hinted.text == start ? hinted.hash : symbols_.Hash(position.itemText);
  position.item = I_Ident;
  Record(kName, pos, static_cast<int32_t>(position.itemHash));
  if (!skipping && scope.activeMacro != 0) TrySubstitute();
}

void Lexer::ReadOther() {
  const int32_t at = position.column;
  const char c = position.lineText[at - 1];
  const char next = at < position.lineLength ? position.lineText[at] : '\0';
  switch (c) {
    case ';':
      position.itemLineText = position.lineText;
      position.column = position.lineLength + 1;
      position.item = I_EOL;
      Record(kComment, at, 0);
      return;
    case '/':
      if (next == '/') {
        position.itemLineText = position.lineText;
        position.column = position.lineLength + 1;
        position.item = I_EOL;
        Record(kComment, at, 0);
        return;
      }
      position.column += next == '*' ? 2 : 1;
      position.item = I_Char;
      position.itemText = position.lineText.substr(at - 1, position.column - at);
      Record(kOperator, at, 0);
      return;
    case '"':
    case '\'':
      ReadQuoted(c);
      return;
    case '$':
      ReadDollarNumber();
      return;
    case '%':
      ReadPercentNumber();
      return;
    case '\\':
      if (skipping || scope.activeMacro == 0) {
        ++position.column;
        position.item = I_Char;
        position.itemText = position.lineText.substr(at - 1, 1);
        return;
      }
      ReadPaste();
      return;
    case ',':
    case ')':
      ReadTerminator();
      return;
    default:
      break;
  }
  if (IsDigit(c)) {
    ReadNumber();
    return;
  }
  position.column += IsOperatorPair(c, next) ? 2 : 1;
  position.item = I_Char;
  position.itemText = position.lineText.substr(at - 1, position.column - at);
  Record(kOperator, at, 0);
}

// The character at `at` as an operator on its own.
void Lexer::ReadOneCharOperator(int32_t at) {
  ++position.column;
  position.item = I_Char;
  position.itemText = position.lineText.substr(at - 1, 1);
  Record(kOperator, at, 0);
}

// "$" and hexadecimal digits; "$" alone is an operator (the program counter).
void Lexer::ReadDollarNumber() {
  const int32_t at = position.column;
  int32_t p = at + 1;
  uint8_t seen = 0;
  while (p <= position.lineLength && IsHexDigit(position.lineText[p - 1])) seen |= ClassOf(position.lineText[p++ - 1]);
  if (p == at + 1) {
    return ReadOneCharOperator(at);
  }
  uint32_t v = 0;
  for (int32_t k = at + 1; k < p; ++k) v = v * 16 + DigitValue(position.lineText[k - 1]);
  position.column = p;
  position.item = I_Integer;
  position.itemNumber = static_cast<int32_t>(v);
  // The text is "$" and the digits in upper case.
  if (seen & kLowerHex) {
    position.itemText = BuiltText("$", at + 1, p, 0);
    RecordPooledNumber(at);
  } else {
    position.itemText = position.lineText.substr(at - 1, p - at);
    Record(kNumber, at, position.itemNumber);
  }
}

// "%" and binary digits; "%" not followed by one is an operator.
void Lexer::ReadPercentNumber() {
  const int32_t at = position.column;
  const char next = at < position.lineLength ? position.lineText[at] : '\0';
  if (next != '0' && next != '1') {
    return ReadOneCharOperator(at);
  }
  // Blanks may separate groups of digits; the text holds the digits only.
  uint32_t v = 0;
  bool blank = false;
  int32_t p = at + 1;
  while (p <= position.lineLength) {
    char d = position.lineText[p - 1];
    if (d == '0' || d == '1') {
      v = v * 2 + static_cast<uint32_t>(d - '0');
    } else if (d == ' ') {
      blank = true;
    } else {
      break;
    }
    ++p;
  }
  position.column = p;
  position.item = I_Integer;
  position.itemNumber = static_cast<int32_t>(v);
  if (!blank) {
    position.itemText = position.lineText.substr(at - 1, p - at);
    Record(kNumber, at, position.itemNumber);
  } else {
    std::string t = "%";
    for (int32_t k = at + 1; k < p; ++k)
      if (position.lineText[k - 1] != ' ') t += position.lineText[k - 1];
    position.itemText = texts_.Intern(t);
    RecordPooledNumber(at);
  }
}

// "," or ")": it ends an argument list, and the argument text being
// substituted when it is the terminator that text was cut at.
void Lexer::ReadTerminator() {
  const int32_t at = position.column;
  ++position.column;
  position.item = I_Char;
  position.itemText = position.lineText.substr(at - 1, 1);
  TerminatorLine = position.line;
  TerminatorColumn = position.column;
  TerminatorSource = position.activeSource;
  int32_t top = scope.argumentDepth;
  if (top <= 0) Record(kTerminator, at, 0);
  if (top > 0) {
    const ArgumentReturn& e = sources_.argumentStack[top];
    if (e.ArgumentEndLine == TerminatorLine && e.ArgumentEndColumn == TerminatorColumn && e.ArgumentEndSource == TerminatorSource) {
      // The argument text has ended: continue in the macro body after the parameter name.
      const SavedPlace back = e.ReturnPos;
      Restore(back, kKeepSegment);
      scope.argumentDepth = top - 1;
      AcceptItem();
    }
  }
}

void Lexer::ReadQuoted(char quote) {
  const int32_t at = position.column;
  // Most constants hold no doubled quote: their text is the source characters.
  int32_t close = at + 1;
  while (close <= position.lineLength && position.lineText[close - 1] != quote) ++close;
  if (close <= position.lineLength && (close == position.lineLength || position.lineText[close] != quote)) {
    const std::string_view text = position.lineText.substr(at, close - at - 1);
    if (quote == '\'' && text.size() != 1) {
      position.itemLineText = position.lineText;
      position.column = position.lineLength + 1;
      position.item = I_EOL;
      if (!skipping) diag_.ReportErrorNoSkip(eIllegalString);
      return;
    }
    position.column = close + 1;
    if (quote == '\'') {
      position.item = I_Integer;
      position.itemNumber = static_cast<unsigned char>(text[0]);
      position.itemText = position.lineText.substr(at - 1, 2);
      Record(kCharConstant, at, position.itemNumber);
    } else {
      position.item = I_String;
      position.itemText = text;
      Record(kString, at, 0);
    }
    return;
  }
  std::string text;
  int32_t p = at + 1;
  bool closed = false;
  while (p <= position.lineLength) {
    char ch = position.lineText[p - 1];
    if (ch == quote) {
      if (p < position.lineLength && position.lineText[p] == quote) {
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
    position.itemLineText = position.lineText;
    position.column = position.lineLength + 1;
    position.item = I_EOL;
    if (!skipping) diag_.ReportErrorNoSkip(eIllegalString);
    return;
  }
  position.column = p;
  if (quote == '\'') {
    position.item = I_Integer;
    position.itemNumber = static_cast<unsigned char>(text[0]);
    // The opening quote and the character: the first two source characters.
    position.itemText = position.lineText.substr(at - 1, 2);
    return;
  }
  position.item = I_String;
  std::string_view raw = position.lineText.substr(at, p - at - 2);
  position.itemText = raw == text ? raw : texts_.Intern(text);
}

void Lexer::ReadNumber() {
  const int32_t at = position.column;
  const std::string_view line = position.lineText;
  const char c = line[at - 1];
  if (c == '0' && ReadPrefixedNumber()) return;
  // A plain decimal number, the usual case: digits that no letter, "." or
  // leading zero makes anything else. Its text is the source characters.
  int32_t p = 0;
  uint32_t v = 0;
  if (PlainDecimal(line.data(), at, position.lineLength, v, p) && (p - at == 1 || c != '0')) {
    position.column = p;
    position.item = I_Integer;
    position.itemNumber = static_cast<int32_t>(v);
    position.itemText = line.substr(at - 1, p - at);
    Record(kNumber, at, position.itemNumber);
    return;
  }
  ReadDigitRun();
}

// The forms with a letter after a leading zero: 0x1F, 0b101, 0rXIV; false
// when the characters are none of them (reading goes on as for digits).
bool Lexer::ReadPrefixedNumber() {
  const int32_t at = position.column;
  const std::string_view line = position.lineText;
  auto ch = [&](int32_t pos) { return pos <= position.lineLength ? line[pos - 1] : '\0'; };
  const char c = ch(at);
  const char next = ch(at + 1);

  if (c == '0' && (next == 'x' || next == 'X')) {
    int32_t p = at + 2;
    while (p <= position.lineLength && IsHexDigit(ch(p))) ++p;
    position.item = I_Integer;
    if (p == at + 2) {  // "0x" alone: the number 0, then the "x" is read again
      position.column = at + 1;
      position.itemNumber = 0;
      position.itemText = line.substr(at - 1, 1);
      Record(kNumber, at, 0);
      return true;
    }
    uint32_t v = 0;
    for (int32_t k = at + 2; k < p; ++k) v = v * 16 + DigitValue(ch(k));
    position.column = p;
    position.itemNumber = static_cast<int32_t>(v);
    position.itemText = BuiltText("0", at + 2, p, 0);  // the "x" is not kept
    RecordPooledNumber(at);
    return true;
  }
  if (c == '0' && (next == 'b' || next == 'B')) {
    // 0b101 as in C: only where the text is no number otherwise, so that
    // "0b" (binary 0), "0bh" and "0b1Fh" (hexadecimal) keep their meaning.
    int32_t p = at + 2;
    while (p <= position.lineLength && (ch(p) == '0' || ch(p) == '1')) ++p;
    const char after = ch(p);
    if (p > at + 2 && !IsHexDigit(after) && after != 'h' && after != 'H' && after != 'q' && after != 'Q' &&
        after != 'o' && after != 'O') {
      uint32_t v = 0;
      for (int32_t k = at + 2; k < p; ++k) v = v * 2 + DigitValue(ch(k));
      position.column = p;
      position.item = I_Integer;
      position.itemNumber = static_cast<int32_t>(v);
      position.itemText = BuiltText({}, at + 2, p, 'B');  // as the suffix form 101B
      RecordPooledNumber(at);
      return true;
    }
  }
  if (c == '0' && (next == 'r' || next == 'R')) {
    int32_t p = at + 2;
    while (p <= position.lineLength && IsRomanLetter(ch(p))) ++p;
    position.column = p;
    if (p == at + 2) {  // no Roman letter: an operator item with no text
      position.item = I_Char;
      position.itemText = {};
      return true;
    }
    std::string t;
    for (int32_t k = at + 2; k < p; ++k) t += AsciiUpper(ch(k));
    int32_t v = 0;
    codec::RomanToInt(t, v);
    position.item = I_Integer;
    position.itemNumber = v;
    position.itemText = texts_.Intern(t);
    return true;
  }

  return false;
}

// A number that starts with a digit, up to its end, where no earlier form
// took it: digits and letters A to F with a suffix (H, Q or O, a final B),
// octal with a leading zero, decimal, or a float with a fraction.
namespace {

// Value of the digits from..to-1 (from 1) of a line in a base; every invalid
// character counts as a zero digit.
int32_t DigitsValue(std::string_view line, int32_t from, int32_t to, uint32_t base, bool& valid) {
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
}

}  // namespace

void Lexer::ReadDigitRun() {
  const int32_t at = position.column;
  const std::string_view line = position.lineText;
  auto ch = [&](int32_t pos) { return pos <= position.lineLength ? line[pos - 1] : '\0'; };
  const char c = ch(at);

  // The run of digits and letters A to F; its text is the run in upper case.
  int32_t p = at;
  uint8_t seen = 0;
  while (p <= position.lineLength && IsHexDigit(line[p - 1])) seen |= ClassOf(line[p++ - 1]);
  const bool lower = seen & kLowerHex;
  const char suffix = ch(p);

  bool valid = true;
  bool octal = false;  // a leading zero: its warning depends on more than the characters
  bool same = !lower;  // the item text is the source characters
  char appended = 0;   // suffix letter of the item text
  const char last = AsciiUpper(line[p - 2]);
  if (suffix == 'H' || suffix == 'h') {
    position.column = p + 1;
    position.itemNumber = DigitsValue(line, at, p, 16, valid);
    appended = 'H';
    same = same && suffix == 'H';
  } else if (suffix == 'Q' || suffix == 'q' || suffix == 'O' || suffix == 'o') {
    position.column = p + 1;
    position.itemNumber = DigitsValue(line, at, p, 8, valid);
    appended = AsciiUpper(suffix);
    same = same && suffix == appended;
  } else if (last == 'B') {
    position.column = p;
    position.itemNumber = DigitsValue(line, at, p - 1, 2, valid);
  } else if (p - at >= 2 && c == '0') {
    position.column = p;
    position.itemNumber = DigitsValue(line, at, p, 8, valid);
    octal = true;
    if (static_cast<uint32_t>(position.itemNumber) >= 8 && !skipping) WarnLeadingZero(at, p);
  } else {
    position.column = p;
    position.itemNumber = DigitsValue(line, at, p, 10, valid);
    if (valid && suffix == '.' && ch(p + 1) != '.') {
      int32_t q = p + 1;
      while (q <= position.lineLength && IsDigit(ch(q))) ++q;
      position.column = q;
      position.item = I_Float;
      position.itemText = line.substr(at - 1, q - at);
      FloatValue = std::strtold(std::string(position.itemText).c_str(), nullptr);
      return;
    }
  }
  position.item = valid ? I_Integer : I_Unknown;
  position.itemText = same ? line.substr(at - 1, position.column - at) : BuiltText({}, at, p, appended);
  if (valid && !octal) {
    if (same) Record(kNumber, at, position.itemNumber);
    else RecordPooledNumber(at);
  }
}

// The warning for a leading zero that makes the digits from `at` to `p` - 1
// octal where they would mean more as decimal.
void Lexer::WarnLeadingZero(int32_t at, int32_t p) {
  const std::string_view line = position.lineText;
  std::string t;
  for (int32_t k = at; k < p; ++k) t += AsciiUpper(line[k - 1]);
  std::string first = "The leading-zero in \"" + t + "\" means it's an octal number...";
  std::string second = "To avoid this warning add an O (oh) or \"Q\" so I know it's deliberate -> " +
                       t.substr(1) + "Q for example";
  diag_.ReportWarning(diag_.statementLine, first);
  diag_.ReportWarning(0, second);
}

bool Lexer::TrySubstitute() {
  const MacroExpansion& m = sources_.macroStack[scope.activeMacro];
  const MacroParameter* found = nullptr;
  if (m.paramCount > 8 && m.Definition) {
    // Many parameters: found through the definition's index (names are unique).
    const auto it = m.Definition->ParamIndex.find(std::string(position.itemText));
    if (it != m.Definition->ParamIndex.end() && it->second < m.paramCount) found = &m.Arguments[it->second];
  } else {
    for (int32_t i = 0; i < m.paramCount; ++i) {
      if (m.Arguments[i].Name == position.itemText) {
        found = &m.Arguments[i];
        break;
      }
    }
  }
  if (!found) return false;
  int32_t top = scope.argumentDepth + 1;
  if (top > SourceTable::kArgumentDepth || ++sources_.substitutions > sources_.maxSubstitutions) {
    diag_.ReportFatal(eOutOfResources);
    return false;
  }
  ArgumentReturn& e = sources_.argumentStack[top];
  sources_.argumentHigh = std::max(sources_.argumentHigh, top);
  Save(e.ReturnPos);
  e.ArgumentEndLine = found->ArgumentEndLine;
  e.ArgumentEndColumn = found->ArgumentEndColumn;
  e.ArgumentEndSource = found->ArgumentEndSource;
  const SavedPlace argStart = found->Pos;
  Restore(argStart, kKeepSegment);
  scope.argumentDepth = top;
  position.peeked = false;
  PeekItem();
  return true;
}

void Lexer::ReadPaste() {
  // A paste is read before its statement starts: its errors belong to its own line.
  diag_.SetStatement(position.itemLine, position.activeSource);
  ++position.column;
  ExprValue r;
  paste_.EvaluatePaste(r);
  // The item that ended the expression is read again next.
  position.column = position.itemColumn;
  position.line = position.itemLine;
  // Only an end of line can have left the line it began on.
  if (position.item == I_EOL || position.item == I_Null) position.lineText = position.itemLineText;
  position.lineLength = static_cast<int32_t>(position.lineText.size());
  position.peeked = false;
  position.expectedRecord = &kNoRecord;  // records are found again from the next line
  TToken code = r.kind == kStringValue ? keywords_.KeywordCode(r.Str) : tNil;
  if (code != tNil) {
    position.item = I_Keyword;
    position.itemToken = code;
    position.itemText = texts_.Intern(r.Str);
    return;
  }
  // No keyword: the rest of the line is passed over like a comment, and
  // reading goes on with the next line (the end of the source stays the end).
  diag_.ReportErrorNoSkip(eSyntaxError);
  if (position.item == I_Null) return;
  position.itemLineText = position.lineText;
  position.column = position.lineLength + 1;
  position.item = I_EOL;
}

template void Lexer::ReadItemImpl<false>();
template void Lexer::ReadItemImpl<true>();

void Lexer::SkipRestOfLine() {
  // Stops at the first end of line even inside parentheses: the look-ahead's
  // reading across line ends does not apply to the skip.
  // The rest is passed over in skip mode, so no paste or parameter in it is
  // expanded: recovering from one error must not start new work.
  const int32_t depth = parenDepth;
  const bool wasSkipping = skipping;
  parenDepth = 0;
  skipping = true;
  while (Item() != I_EOL && Item() != I_Null) {
    PeekItem();
    if (Item() != I_EOL && Item() != I_Null) AcceptItem();
  }
  parenDepth = depth;
  skipping = wasSkipping;
}

}  // namespace krv
