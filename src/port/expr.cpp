/*
 * Turns the text of one statement into tokens, a range of tokens into an expression tree, and a
 * tree into krv text. Tokenize picks a reader by the first character of each token; SplitOperands
 * cuts the result into ranges that ParseExpression can take one at a time. The tree is built with
 * C's precedence and printed with krv's, so between the two, grouping lives only in the shape of
 * the tree and PrintKrv puts parentheses where krv would group differently. The Make functions
 * build nodes for rewriting a tree before it is printed. Failures come back as false or null with
 * a reason in `error`.
 */
#include "port/expr.h"

#include <cctype>
#include <cstdio>

namespace krv::port {

namespace {

// The cast matters for bytes above 127: where char is signed they would be negative, which the
// ctype functions do not accept.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One character of a string or character constant, with the C escapes the
// Atmel assembler accepts; false for a malformed escape.
bool ReadChar(const std::string& s, size_t& i, char& out) {
  // The caller must have checked that s[i] exists. On success `i` has moved by one character, or
  // by two for an escape.
  if (s[i] != '\\') {
    out = s[i++];
    return true;
  }
  if (i + 1 >= s.size()) return false;
  const char e = s[i + 1];
  i += 2;
  switch (e) {
    case 'n': out = '\n'; return true;
    case 'r': out = '\r'; return true;
    case 't': out = '\t'; return true;
    case '0': out = '\0'; return true;
    case '\\': out = '\\'; return true;
    case '"': out = '"'; return true;
    case '\'': out = '\''; return true;
    default: return false;
  }
}

// The readers of Tokenize, each from the first character of its token at
// s[i]: they fill `t`, move `i` past the token and give false with `error`
// set for a malformed one.

// $1F, 0x1F, 0b101, decimal (a leading zero does not make it octal).
bool ReadNumberToken(const std::string& s, size_t& i, Token& t, std::string& error) {
  const char c = s[i];
  int base = 10;
  size_t j = i;
  std::string digits;
  if (c == '$') {
    base = 16;
    j = i + 1;
  } else if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    // The digit after 0b is required, so a bare "0b" stays decimal and is refused below because b
    // is no decimal digit.
    j = i + 2;
  } else if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'b' || s[i + 1] == 'B') && i + 2 < s.size() &&
             (s[i + 2] == '0' || s[i + 2] == '1')) {
    base = 2;
    j = i + 2;
  }
  // the Atmel assembler allows _ between the digits of a binary number
  while (j < s.size() && (std::isxdigit(static_cast<unsigned char>(s[j])) || (base == 2 && s[j] == '_')))
    if (s[j++] != '_') digits += s[j - 1];
  // Hex digits were gathered whatever the base, so "12xy" stops at x and is refused here as one
  // bad number instead of being split into a number and a name. The message includes the character
  // that stopped it.
  if (j < s.size() && IsNameChar(s[j])) {
    error = "the number \"" + s.substr(i, j + 1 - i) + "\" is malformed";
    return false;
  }
  int64_t v = 0;
  for (char d : digits) {
    // A digit too large for its base is found here: "1F" without a prefix is decimal, and F counts
    // 15, which is not below 10.
    const int dv = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10;
    if (dv >= base || digits.empty()) {
      error = "the number \"" + s.substr(i, j - i) + "\" is malformed";
      return false;
    }
    v = v * base + dv;
  }
  // Reached when a prefix has nothing behind it, as in "0x" before a space.
  if (digits.empty()) {
    error = "the number \"" + s.substr(i, j - i) + "\" is malformed";
    return false;
  }
  t.kind = Token::kNumber;
  t.value = v;
  // The text is what is printed later, so it must be krv's spelling: hex stays as written, while
  // 0b1010_0101 becomes %10100101.
  if (base == 16)
    t.text = s.substr(i, j - i);
  else if (base == 2)
    t.text = "%" + digits;
  else {
    // Leading zeros are dropped but the last digit stays, so 007 gives 7 and 000 gives 0.
    size_t k = 0;
    while (k + 1 < digits.size() && digits[k] == '0') ++k;
    t.text = digits.substr(k);
  }
  i = j;
  return true;
}

// An escaped quote does not end the string, because ReadChar consumes the backslash and the quote
// together. The token keeps both forms: `bytes` with the escapes resolved, `text` as written with
// its quotes.
bool ReadStringToken(const std::string& s, size_t& i, Token& t, std::string& error) {
  size_t j = i + 1;
  std::string bytes;
  while (j < s.size() && s[j] != '"') {
    char ch;
    if (!ReadChar(s, j, ch)) {
      error = "a string has an escape that is not known";
      return false;
    }
    bytes += ch;
  }
  if (j >= s.size()) {
    error = "a string is not closed";
    return false;
  }
  t.kind = Token::kString;
  t.bytes = bytes;
  t.text = s.substr(i, j + 1 - i);
  i = j + 1;
  return true;
}

bool ReadCharToken(const std::string& s, size_t& i, Token& t, std::string& error) {
  size_t j = i + 1;
  char ch = 0;
  // Exactly one character must stand between the quotes. The bounds are tested again after
  // ReadChar, which may have moved `j` to the end of the line.
  if (j >= s.size() || !ReadChar(s, j, ch) || j >= s.size() || s[j] != '\'') {
    error = "a character constant is malformed";
    return false;
  }
  t.kind = Token::kChar;
  // Going through unsigned char gives 128 to 255 for the high bytes rather than negative values.
  t.value = static_cast<unsigned char>(ch);
  t.text = s.substr(i, j + 1 - i);
  i = j + 1;
  return true;
}

// An operator of one or two characters.
bool ReadOperatorToken(const std::string& s, size_t& i, Token& t, std::string& error) {
  const char c = s[i];
  static const char* const kTwo[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
  t.kind = Token::kOp;
  t.text = std::string(1, c);
  // A pair wins over its first character, so "<<" is one token. At the last character compare()
  // sees only that one, which equals no pair.
  for (const char* two : kTwo)
    if (s.compare(i, 2, two) == 0) t.text = two;
  // The set is wider than what the parser takes: = and ? become tokens here, and an expression
  // that holds them fails in the parser instead.
  if (t.text.size() == 1 && std::string("+-*/%()<>=!~&|^,:?[]").find(c) == std::string::npos) {
    error = std::string("the character '") + c + "' is not understood";
    return false;
  }
  i += t.text.size();
  return true;
}

}  // namespace

// Tokens are appended to `out`, which is not cleared first; after a failure it still holds those
// read before the bad one.
bool Tokenize(const std::string& s, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f') {
      ++i;
      continue;
    }
    Token t{Token::kOp, "", 0, ""};
    if (IsNameStart(c)) {
      size_t j = i;
      while (j < s.size() && IsNameChar(s[j])) ++j;
      t.kind = Token::kName;
      t.text = s.substr(i, j - i);
      i = j;
    } else if ((c == '.' || c == '#') && i + 1 < s.size() && IsNameStart(s[i + 1])) {
      size_t j = i + 1;
      while (j < s.size() && IsNameChar(s[j])) ++j;
      t.kind = c == '.' ? Token::kDirective : Token::kHash;
      t.text = Lower(s.substr(i + 1, j - i - 1));
      i = j;
    } else if (c == '@' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      t.kind = Token::kParam;
      // A macro parameter is a single digit, @0 to @9.
      t.value = s[i + 1] - '0';
      t.text = s.substr(i, 2);
      i += 2;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '$' && i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])))) {
      if (!ReadNumberToken(s, i, t, error)) return false;
    } else if (c == '"') {
      if (!ReadStringToken(s, i, t, error)) return false;
    } else if (c == '\'') {
      if (!ReadCharToken(s, i, t, error)) return false;
    } else {
      if (!ReadOperatorToken(s, i, t, error)) return false;
    }
    out.push_back(std::move(t));
  }
  return true;
}

NodeP MakeNum(int64_t v) {
  auto n = std::make_shared<Node>();
  n->kind = Node::kNum;
  n->value = v;
  // Values of one byte are written in decimal and the rest in hex with the sign in front: 255
  // stays 255, 300 becomes 0x12C and -1 becomes -0x1.
  if (v >= 0 && v < 256) {
    n->text = std::to_string(v);
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, v < 0 ? "-0x%llX" : "0x%llX",
                  static_cast<unsigned long long>(v < 0 ? -v : v));
    n->text = buf;
  }
  return n;
}

NodeP MakeName(const std::string& name) {
  auto n = std::make_shared<Node>();
  n->kind = Node::kName;
  n->text = name;
  return n;
}

NodeP MakeBinary(const std::string& op, NodeP l, NodeP r) {
  auto n = std::make_shared<Node>();
  n->kind = Node::kBinary;
  n->op = op;
  n->kids = {std::move(l), std::move(r)};
  return n;
}

NodeP MakeUnary(const std::string& op, NodeP x) {
  auto n = std::make_shared<Node>();
  n->kind = Node::kUnary;
  n->op = op;
  n->kids = {std::move(x)};
  return n;
}

// The word goes into `text`, not `op`; KrvLevel and PrintKrv look for it there.
NodeP MakePrefix(const std::string& word, NodeP x) {
  auto n = std::make_shared<Node>();
  n->kind = Node::kKrvPrefix;
  n->text = word;
  n->kids = {std::move(x)};
  return n;
}

// Nothing is folded: -5 is a unary node over 5 and gives false, with `v` untouched. A character
// constant counts as a number, since the parser makes it a kNum node.
bool LiteralValue(const Node& n, int64_t& v) {
  if (n.kind == Node::kNum) {
    v = n.value;
    return true;
  }
  return false;
}

namespace {

// C's binary operators from the loosest to the tightest.
const std::vector<std::vector<std::string>> kLevels = {
    {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<", "<=", ">", ">="}, {"<<", ">>"}, {"+", "-"},
    {"*", "/", "%"}};

// A recursive descent parser for one expression. It keeps a reference to the tokens, so they must
// outlive it, and `i_` only moves forward, so an object serves for one Parse. A null node means
// failure and is passed straight up.
class Parser {
 public:
  Parser(const std::vector<Token>& t, size_t b, size_t e) : t_(t), i_(b), end_(e) {}

  NodeP Parse(std::string& error) {
    NodeP n = Binary(0);
    // A complete expression followed by more tokens is an error: in "1 2" the tree for 1 is
    // dropped and "2" is reported.
    if (n && i_ != end_) fail_ = "\"" + t_[i_].text + "\" is not expected here";
    if (!fail_.empty()) {
      error = fail_;
      return nullptr;
    }
    return n;
  }

 private:
  bool IsOp(const char* op) const { return i_ < end_ && t_[i_].kind == Token::kOp && t_[i_].text == op; }

  // `level` indexes kLevels. Each operand is read one level tighter, so in 1 + 2 * 3 the sum's
  // right side takes the whole product. The loop hangs what it has so far on the left, which makes
  // 8 - 4 - 2 mean (8 - 4) - 2.
  NodeP Binary(size_t level) {
    if (level == kLevels.size()) return Unary();
    NodeP l = Binary(level + 1);
    while (l && i_ < end_ && t_[i_].kind == Token::kOp) {
      const std::string& op = t_[i_].text;
      bool match = false;
      for (const std::string& o : kLevels[level]) match = match || o == op;
      // An operator of another level is left in place for a caller further up.
      if (!match) break;
      ++i_;
      NodeP r = Binary(level + 1);
      if (!r) return nullptr;
      l = MakeBinary(op, l, r);
    }
    return l;
  }

  NodeP Unary() {
    if (IsOp("-") || IsOp("+") || IsOp("!") || IsOp("~")) {
      const std::string op = t_[i_++].text;
      NodeP x = Unary();
      return x ? MakeUnary(op, x) : nullptr;
    }
    return Primary();
  }

  NodeP Primary() {
    if (i_ >= end_) return Fail("an operand is missing");
    const Token& t = t_[i_];
    auto n = std::make_shared<Node>();
    switch (t.kind) {
      case Token::kNumber:
      case Token::kChar:
        n->kind = Node::kNum;
        n->value = t.value;
        // Control characters, bytes above 126 and the apostrophe are written as their code, so
        // '\n' prints as 10 and '\'' as 39.
        n->text = t.kind == Token::kChar && (t.value < 32 || t.value > 126 || t.value == '\'')
                      ? std::to_string(t.value)
                      : t.text;
        ++i_;
        return n;
      case Token::kString:
        n->kind = Node::kString;
        n->bytes = t.bytes;
        ++i_;
        return n;
      case Token::kParam:
        n->kind = Node::kParam;
        // Only the number is set. PrintKrv prints a parameter's `text`, so the conversion must
        // fill that in first.
        n->value = t.value;
        ++i_;
        return n;
      case Token::kName: {
        ++i_;
        // Any name before a parenthesis is a call, known function or not, and this is tested
        // before PC. Empty parentheses give a call without kids, but a comma must be followed by
        // another argument.
        if (IsOp("(")) {
          ++i_;
          n->kind = Node::kCall;
          n->text = Lower(t.text);
          if (!IsOp(")")) {
            for (;;) {
              NodeP a = Binary(0);
              if (!a) return nullptr;
              n->kids.push_back(a);
              if (!IsOp(",")) break;
              ++i_;
            }
          }
          if (!IsOp(")")) return Fail("a \")\" is missing");
          ++i_;
          return n;
        }
        if (Lower(t.text) == "pc") {
          n->kind = Node::kPc;
          return n;
        }
        n->kind = Node::kName;
        n->text = t.text;
        return n;
      }
      case Token::kOp:
        if (t.text == "(") {
          ++i_;
          // No node records the parentheses; the subtree itself keeps the grouping.
          NodeP x = Binary(0);
          if (!x) return nullptr;
          if (!IsOp(")")) return Fail("a \")\" is missing");
          ++i_;
          return x;
        }
        return Fail("\"" + t.text + "\" is not expected here");
      default:
        return Fail("\"" + t.text + "\" is not expected here");
    }
  }

  // Keeps the first reason, which is the one nearest the cause, and returns null so that callers
  // can return its result directly.
  NodeP Fail(const std::string& why) {
    if (fail_.empty()) fail_ = why;
    return nullptr;
  }

  const std::vector<Token>& t_;
  size_t i_, end_;
  std::string fail_;
};

// krv's binding levels: 0 an operand, 2 prefix operators, 3 the bit
// operators, 4 shifts, 5 products, 6 sums, 7 comparisons; 8 is the prefix
// functions, which take the whole rest of the expression and so always need
// parentheses inside another expression.
int KrvLevel(const Node& n) {
  switch (n.kind) {
    case Node::kUnary: return 2;
    case Node::kKrvPrefix: return n.text == "INV" || n.text == "ABS" ? 2 : 8;
    case Node::kParam: return 8;  // its argument may be any expression
    case Node::kBinary: {
      const std::string& o = n.op;
      if (o == "&" || o == "|" || o == "^") return 3;
      if (o == "<<" || o == ">>") return 4;
      // The remainder is known here only by krv's word, so % must have become MOD before printing.
      if (o == "*" || o == "/" || o == "MOD") return 5;
      if (o == "+" || o == "-") return 6;
      return 7;
    }
    default: return 0;
  }
}

std::string Wrap(const Node& n, bool wrap) {
  const std::string s = PrintKrv(n);
  return wrap ? "(" + s + ")" : s;
}

}  // namespace

NodeP ParseExpression(const std::vector<Token>& t, size_t begin, size_t end, std::string& error) {
  if (begin >= end) {
    error = "an operand is missing";
    return nullptr;
  }
  Parser p(t, begin, end);
  return p.Parse(error);
}

// Calls itself through Wrap for operands. Since krv's bit operators bind tighter than its shifts,
// C's a | b << 2 prints as a | (b << 2), while (a | b) << 2 needs no parentheses.
std::string PrintKrv(const Node& n) {
  switch (n.kind) {
    case Node::kNum: return n.text;
    case Node::kName: return n.text;
    case Node::kParam: return n.text;
    case Node::kDollar: return "$";
    case Node::kPc: return "$";
    case Node::kString: {
      std::string s = "\"";
      // A quote inside a string is doubled, so the bytes a"b print as "a""b".
      for (char c : n.bytes) s += c == '"' ? std::string("\"\"") : std::string(1, c);
      return s + "\"";
    }
    case Node::kUnary: {
      const Node& x = *n.kids[0];
      return n.op + Wrap(x, KrvLevel(x) > 2);
    }
    case Node::kKrvPrefix: {
      const Node& x = *n.kids[0];
      if (n.text == "ABS") return "ABS(" + PrintKrv(x) + ")";
      const int own = KrvLevel(n);
      // INV parenthesizes a looser operand. The level 8 words take all that follows, so LOW a + b
      // already covers the sum, and it is the enclosing node that writes (LOW a) + 1.
      return n.text + " " + Wrap(x, own == 2 ? KrvLevel(x) > 2 : false);
    }
    case Node::kBinary: {
      const int own = KrvLevel(n);
      const Node& l = *n.kids[0];
      const Node& r = *n.kids[1];
      const std::string op = n.op == "MOD" ? " MOD " : " " + n.op + " ";
      // Operators of one level group from the left, so an equal level needs parentheses only on
      // the right: (a - b) - c prints as a - b - c, but a - (b - c) keeps them.
      return Wrap(l, KrvLevel(l) > own) + op + Wrap(r, KrvLevel(r) >= own && KrvLevel(r) > 0);
    }
    case Node::kCall: {
      std::string s = n.text + "(";
      for (size_t i = 0; i < n.kids.size(); ++i) s += (i ? ", " : "") + PrintKrv(*n.kids[i]);
      return s + ")";
    }
  }
  return "";
}

std::vector<std::pair<size_t, size_t>> SplitOperands(const std::vector<Token>& t, size_t begin, size_t end) {
  std::vector<std::pair<size_t, size_t>> out;
  int depth = 0;
  size_t start = begin;
  for (size_t i = begin; i < end; ++i) {
    if (t[i].kind != Token::kOp) continue;
    if (t[i].text == "(") ++depth;
    if (t[i].text == ")") --depth;
    if (t[i].text == "," && depth == 0) {
      out.emplace_back(start, i);
      start = i + 1;
    }
  }
  // An empty range gives no operands, but a trailing comma gives an empty last one, which
  // ParseExpression reports as missing.
  if (start < end || !out.empty()) out.emplace_back(start, end);
  return out;
}

}  // namespace krv::port
