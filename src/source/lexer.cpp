#include "source/lexer.h"

#include <cstdlib>
#include <string>

#include "codec/roman.h"
#include "keywords/crc.h"
#include "driver/assembler.h"

namespace krv {

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsRomanLetter(char c) {
  switch (c | 0x20) {
    case 'c': case 'd': case 'i': case 'l': case 'm': case 'v': case 'x': return true;
    default: return false;
  }
}
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
uint32_t DigitValue(char c) {
  c = Upper(c);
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

std::string_view Lexer::ItemText(int32_t from, std::string_view built) {
  std::string_view raw = S.lTxt.substr(from - 1, S.LPos - from);
  return raw == built ? raw : a_.texts.Intern(built);
}

bool Lexer::ReadNextLine() {
  S.lTxt = {};
  S.LPos = 1;
  S.LEnd = 0;
  const TSource* src = a_.sources.active[S.cSourceListPos].pSource;
  if (!src) return false;
  int32_t count = src->LineCount();
  while (S.LEnd == 0 && S.Line < count) {
    S.lTxt = src->LineAt(S.Line);
    S.LEnd = static_cast<int32_t>(S.lTxt.size());
    ++S.Line;
  }
  return S.LEnd > 0;
}

void Lexer::SkipBlanks() {
  S.ITxt = {};
  for (;;) {
    if (S.LPos > S.LEnd) {
      S.ITxt = {};
      S.Item = I_EOL;
      return;
    }
    char c = S.lTxt[S.LPos - 1];
    if (c != ' ' && c != '\t') return;
    ++S.LPos;
  }
}

void Lexer::PeekItem() {
  if (nParenDepth >= 1) {
    do {
      if (!S.SValid) {
        SkipBlanks();
        ReadItem();
        S.SValid = true;
      }
      if (S.Item == I_EOL) S.SValid = false;
    } while (S.Item == I_EOL);
  } else if (!S.SValid) {
    SkipBlanks();
    ReadItem();
    S.SValid = true;
  }
}

void Lexer::AcceptItem() {
  if (!S.SValid) ReadItem();
  S.SValid = false;
}

void Lexer::StartSource() {
  S.Line = 0;
  S.LPos = 1;
  S.LEnd = 0;
  S.lTxt = {};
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

void Lexer::ReadItem() {
  S.ILine = S.Line;
  ++S.cItem;
  S.ITxt = {};
  S.LastLPos = S.LPos;
  S.LastLine = S.Line;
  S.LastLTxt = S.lTxt;
  for (;;) {
    if (S.LPos > S.LEnd) {
      S.ITxt = {};
      if (ReadNextLine()) {
        S.Item = I_EOL;
      } else {
        S.Item = S.Item == I_EOL ? I_Null : I_EOL;
      }
      return;
    }
    const int32_t at = S.LPos;
    const char c = S.lTxt[at - 1];
    const char next = at < S.LEnd ? S.lTxt[at] : '\0';
    switch (c) {
      case ' ':
      case '\t':
        ++S.LPos;
        continue;
      case ';':
        S.LPos = S.LEnd + 1;
        S.Item = I_EOL;
        return;
      case '/':
        if (next == '/') {
          S.LPos = S.LEnd + 1;
          S.Item = I_EOL;
          return;
        }
        S.LPos += next == '*' ? 2 : 1;
        S.Item = I_Char;
        S.ITxt = S.lTxt.substr(at - 1, S.LPos - at);
        return;
      case '"':
      case '\'':
        ReadQuoted(c);
        return;
      case '$': {
        int32_t p = at + 1;
        while (p <= S.LEnd && IsHexDigit(S.lTxt[p - 1])) ++p;
        if (p == at + 1) {
          ++S.LPos;
          S.Item = I_Char;
          S.ITxt = S.lTxt.substr(at - 1, 1);
          return;
        }
        uint32_t v = 0;
        std::string t = "$";
        for (int32_t k = at + 1; k < p; ++k) {
          v = v * 16 + DigitValue(S.lTxt[k - 1]);
          t += Upper(S.lTxt[k - 1]);
        }
        S.LPos = p;
        S.Item = I_Integer;
        S.INumVal = static_cast<int32_t>(v);
        S.ITxt = ItemText(at, t);
        return;
      }
      case '%': {
        if (next != '0' && next != '1') {
          ++S.LPos;
          S.Item = I_Char;
          S.ITxt = S.lTxt.substr(at - 1, 1);
          return;
        }
        // Blanks may separate groups of digits.
        uint32_t v = 0;
        std::string t = "%";
        int32_t p = at + 1;
        while (p <= S.LEnd) {
          char d = S.lTxt[p - 1];
          if (d == '0' || d == '1') {
            v = v * 2 + static_cast<uint32_t>(d - '0');
            t += d;
          } else if (d != ' ') {
            break;
          }
          ++p;
        }
        S.LPos = p;
        S.Item = I_Integer;
        S.INumVal = static_cast<int32_t>(v);
        S.ITxt = ItemText(at, t);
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
    if (IsLetter(c) || c == '_') {
      ReadIdentifier();
      return;
    }
    S.LPos += IsOperatorPair(c, next) ? 2 : 1;
    S.Item = I_Char;
    S.ITxt = S.lTxt.substr(at - 1, S.LPos - at);
    return;
  }
}

void Lexer::ReadQuoted(char quote) {
  const int32_t at = S.LPos;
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
      return;
    }
    uint32_t v = 0;
    std::string t = "0";
    for (int32_t k = at + 2; k < p; ++k) {
      v = v * 16 + DigitValue(ch(k));
      t += Upper(ch(k));
    }
    S.LPos = p;
    S.INumVal = static_cast<int32_t>(v);
    S.ITxt = a_.texts.Intern(t);
    return;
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
    for (int32_t k = at + 2; k < p; ++k) t += Upper(ch(k));
    int32_t v = 0;
    codec::RomanToInt(t, v);
    S.Item = I_Integer;
    S.INumVal = v;
    S.ITxt = a_.texts.Intern(t);
    return;
  }

  int32_t p = at;
  while (p <= S.LEnd && IsHexDigit(ch(p))) ++p;
  std::string t;
  t.reserve(p - at + 1);
  for (int32_t k = at; k < p; ++k) t += Upper(ch(k));
  const char suffix = ch(p);

  // Value of T in a base; every invalid character counts as a zero digit.
  auto value = [&](std::string_view digits, uint32_t base, bool& valid) {
    uint32_t v = 0;
    valid = true;
    for (char d : digits) {
      uint32_t dv = DigitValue(d);
      if (dv >= base) {
        valid = false;
        dv = 0;
      }
      v = v * base + dv;
    }
    return static_cast<int32_t>(v);
  };
  bool valid = true;
  if (suffix == 'H' || suffix == 'h') {
    S.LPos = p + 1;
    S.INumVal = value(t, 16, valid);
    t += 'H';
  } else if (suffix == 'Q' || suffix == 'q' || suffix == 'O' || suffix == 'o') {
    S.LPos = p + 1;
    S.INumVal = value(t, 8, valid);
    t += Upper(suffix);
  } else if (t.back() == 'B') {
    S.LPos = p;
    S.INumVal = value(std::string_view(t).substr(0, t.size() - 1), 2, valid);
  } else if (t.size() >= 2 && t[0] == '0') {
    S.LPos = p;
    S.INumVal = value(t, 8, valid);
    if (static_cast<uint32_t>(S.INumVal) >= 8 && !bSkipping) {
      std::string first = "The leading-zero in \"" + t + "\" means it's an octal number...";
      std::string second = "To avoid this warning add an O (oh) or \"Q\" so I know it's deliberate -> " +
                           t.substr(1) + "Q for example";
      a_.diag.ReportWarning(a_.diag.nStatementLine, first);
      a_.diag.ReportWarning(0, second);
    }
  } else {
    S.LPos = p;
    S.INumVal = value(t, 10, valid);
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
  S.ITxt = ItemText(at, t);
}

void Lexer::ReadIdentifier() {
  const int32_t at = S.LPos;
  int32_t p = at + 1;
  while (p <= S.LEnd) {
    char d = S.lTxt[p - 1];
    if (!(IsLetter(d) || IsDigit(d) || d == '_' || d == '$' || d == '%')) break;
    ++p;
  }
  S.LPos = p;
  S.ITxt = S.lTxt.substr(at - 1, p - at);
  IdentCRC = NameCRC(S.ITxt);
  TToken code = a_.keywords.KeywordCode(S.ITxt, IdentCRC);
  if (code != tNil) {
    S.Item = I_TokenN;
    S.ITokVal = code;
    return;
  }
  S.Item = I_Ident;
  if (!bSkipping && S.pActiveMacro != 0) TrySubstitute();
}

bool Lexer::TrySubstitute() {
  const TMacroStackEntry& m = a_.sources.macroStack[S.pActiveMacro];
  const TMacroParam* found = nullptr;
  for (int32_t i = 0; i < m.nParams; ++i) {
    if (m.LocalParameterList[i].Name == S.ITxt) {
      found = &m.LocalParameterList[i];
      break;
    }
  }
  if (!found) return false;
  int32_t top = S.pParserParamStack + 1;
  if (top > SourceTable::kParamDepth) {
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
  a_.diag.nStatementLine = S.ILine;
  ++S.LPos;
  TExpRes r;
  a_.eval.EvalExpression(r);
  // The item that ended the expression is read again next.
  S.LPos = S.LastLPos;
  S.Line = S.LastLine;
  S.lTxt = S.LastLTxt;
  S.LEnd = static_cast<int32_t>(S.lTxt.size());
  S.SValid = false;
  TToken code = r.Sort == erString ? a_.keywords.KeywordCode(r.Str) : tNil;
  if (code != tNil) {
    S.Item = I_TokenN;
    S.ITokVal = code;
    S.ITxt = a_.texts.Intern(r.Str);
    return;
  }
  a_.diag.ReportError(eSyntaxError);
  S.Item = I_Null;
}

}  // namespace krv
