// Warnings for expressions whose meaning in krv differs from C and the GNU
// assembler: krv binds & | ^ tighter than shifts and shifts tighter than
// * / % and + -, so `1<<CS01 | 1<<CS00` is 1 << (CS01 | 1) << CS00. The
// check reads the source text of the level of parentheses around the shift,
// and only when a shift is met while warnings print, so that the evaluator
// pays nothing for it otherwise.
#include "expr/precedence.h"

#include <memory>
#include <string>
#include <vector>

#include "diag/diagnostics.h"
#include "keywords/keywords.h"
#include "source/lexer.h"
#include "statements/keyword_roles.h"

namespace krv {

namespace {

enum class Op : uint8_t { None, Bit, Shift, Mul, Add, Other };

struct Node {
  std::string text;  // an operand as written, or the operator
  Op op = Op::None;
  std::unique_ptr<Node> left, right;
};

// Binding strength (higher binds tighter) of each kind in each language.
int Strength(Op op, int language) {
  static constexpr int kTable[3][6] = {
      // None, Bit, Shift, Mul, Add, Other
      {9, 4, 3, 2, 1, 0},  // krv
      {9, 1, 3, 5, 4, 0},  // C (& ^ | taken as one level: enough for the groupings shown)
      {9, 4, 5, 5, 3, 0},  // the GNU assembler: shifts with * / %, then & | ^, then + -
  };
  return kTable[language][static_cast<int>(op)];
}

bool NameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '%' || c == '.' || c == '\'';
}

struct Scanner {
  std::string_view s;
  size_t i = 0;
  void Blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // A word operator (all upper or all lower case) at i, or an empty view.
  std::string_view Word() const {
    size_t j = i;
    while (j < s.size() && ((s[j] >= 'A' && s[j] <= 'Z') || (s[j] >= 'a' && s[j] <= 'z') || s[j] == '_')) ++j;
    return s.substr(i, j - i);
  }
};

bool IsWord(std::string_view w, std::string_view upper) {
  if (w.size() != upper.size()) return false;
  bool up = true, low = true;
  for (size_t k = 0; k < w.size(); ++k) {
    up &= w[k] == upper[k];
    low &= w[k] == static_cast<char>(upper[k] - 'A' + 'a') || (upper[k] == '_' && w[k] == '_');
  }
  return up || low;
}

// One operand with its prefix operators; false when the text is not one
// this check understands (a prefix function that takes the rest).
bool ReadOperand(Scanner& sc, std::string& out) {
  sc.Blanks();
  const size_t from = sc.i;
  for (;;) {
    sc.Blanks();
    if (sc.i >= sc.s.size()) return false;
    const char c = sc.s[sc.i];
    if (c == '-' || c == '+' || c == '!' || c == '~') {
      ++sc.i;
      continue;
    }
    const std::string_view w = sc.Word();
    if (IsWord(w, "NOT") || IsWord(w, "INV")) {
      sc.i += w.size();
      continue;
    }
    if (IsWord(w, "LOW") || IsWord(w, "HIGH") || IsWord(w, "WORD")) return false;
    break;
  }
  const char c = sc.s[sc.i];
  if (c == '"') {
    for (++sc.i; sc.i < sc.s.size(); ++sc.i) {
      if (sc.s[sc.i] == '"' && !(sc.i + 1 < sc.s.size() && sc.s[sc.i + 1] == '"')) break;
      if (sc.s[sc.i] == '"') ++sc.i;
    }
    if (sc.i >= sc.s.size()) return false;
    ++sc.i;
  } else {
    while (sc.i < sc.s.size() && NameChar(sc.s[sc.i])) ++sc.i;
  }
  // A parenthesised group, or a function's argument list.
  sc.Blanks();
  if (sc.i < sc.s.size() && sc.s[sc.i] == '(') {
    int depth = 0;
    for (; sc.i < sc.s.size(); ++sc.i) {
      if (sc.s[sc.i] == '(') ++depth;
      if (sc.s[sc.i] == ')' && --depth == 0) break;
    }
    if (sc.i >= sc.s.size()) return false;
    ++sc.i;
  }
  out = std::string(sc.s.substr(from, sc.i - from));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  while (!out.empty() && (out.front() == ' ' || out.front() == '\t')) out.erase(0, 1);
  return !out.empty();
}

// The binary operator at the scanner, with its text; Op::None at the end.
Op ReadOperator(Scanner& sc, std::string& text) {
  sc.Blanks();
  if (sc.i >= sc.s.size()) return Op::None;
  const std::string_view rest = sc.s.substr(sc.i);
  struct Sym {
    std::string_view t;
    Op op;
  };
  static constexpr Sym kSyms[] = {{"<<", Op::Shift}, {">>", Op::Shift}, {"&", Op::Bit}, {"|", Op::Bit},
                                  {"^", Op::Bit},    {"+", Op::Add},    {"-", Op::Add}, {"*", Op::Mul},
                                  {"/", Op::Mul},    {"%", Op::Mul}};
  for (const Sym& y : kSyms) {
    if (rest.substr(0, y.t.size()) == y.t) {
      text = y.t;
      sc.i += y.t.size();
      return y.op;
    }
  }
  const std::string_view w = sc.Word();
  static constexpr Sym kWords[] = {{"SHL", Op::Shift}, {"SHR", Op::Shift}, {"AND", Op::Bit},
                                   {"OR", Op::Bit},    {"XOR", Op::Bit},   {"MOD", Op::Mul}};
  for (const Sym& y : kWords) {
    if (IsWord(w, y.t)) {
      text = std::string(w);
      sc.i += w.size();
      return y.op;
    }
  }
  text.clear();
  return Op::Other;  // something this check does not take apart
}

// Precedence climbing over operands[k..] and ops, left-associative.
std::unique_ptr<Node> Build(const std::vector<std::string>& operands, const std::vector<std::pair<Op, std::string>>& ops,
                            size_t& k, int minStrength, int language) {
  auto left = std::make_unique<Node>();
  left->text = operands[k];
  while (k < ops.size() && Strength(ops[k].first, language) >= minStrength) {
    const auto [op, text] = ops[k];
    const int s = Strength(op, language);
    ++k;
    auto right = Build(operands, ops, k, s + 1, language);
    auto parent = std::make_unique<Node>();
    parent->op = op;
    parent->text = text;
    parent->left = std::move(left);
    parent->right = std::move(right);
    left = std::move(parent);
  }
  return left;
}

std::string Show(const Node& n, int language) {
  if (n.op == Op::None) return n.text;
  auto side = [&](const Node& c, bool right) {
    std::string t = Show(c, language);
    // Every grouping of another level is shown, whichever way it binds: the
    // reader may assume either language's order.
    const bool paren = c.op != Op::None && (Strength(c.op, language) != Strength(n.op, language) || right);
    return paren ? "(" + t + ")" : t;
  };
  return side(*n.left, false) + " " + n.text + " " + side(*n.right, true);
}

std::string Grouped(const std::vector<std::string>& operands, const std::vector<std::pair<Op, std::string>>& ops,
                    int language) {
  size_t k = 0;
  auto tree = Build(operands, ops, k, 0, language);
  return Show(*tree, language);
}

// The extent of the level of parentheses around position `at` of `line`:
// from the "(" before it that is not closed, or from the start of the operand
// (after a ",", "#", a comparison, or the statement's keyword), to the ")"
// that closes the level or the end of the operand.
bool LevelAround(const KeywordTable& keywords, std::string_view line, size_t at, size_t& from, size_t& to) {
  std::vector<bool> quoted(line.size(), false);
  size_t end = line.size();
  char quote = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    if (quote) {
      quoted[k] = true;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      quoted[k] = true;
    } else if (c == ';' || (c == '/' && k + 1 < line.size() && line[k + 1] == '/')) {
      end = k;
      break;
    }
  }
  if (at >= end) return false;
  auto relation = [&](size_t k) {
    const char c = line[k];
    const char prev = k > 0 ? line[k - 1] : '\0', next = k + 1 < line.size() ? line[k + 1] : '\0';
    if (c == '=' ) return true;
    if ((c == '<' || c == '>') && prev != c && next != c) return true;
    return c == '!' && next == '=';
  };
  int depth = 0;
  from = 0;
  for (size_t k = at; k-- > 0;) {
    if (quoted[k]) continue;
    const char c = line[k];
    if (c == ')') ++depth;
    else if (c == '(' && depth-- == 0) { from = k + 1; break; }
    else if (depth == 0 && (c == ',' || c == '#' || c == ':' || relation(k))) { from = k + 1; break; }
    else if (depth == 0 && (c == ' ' || c == '\t')) {
      // The word before the blank: a statement keyword ends the operand.
      size_t w = k;
      while (w > 0 && (line[w - 1] == ' ' || line[w - 1] == '\t')) --w;
      size_t b = w;
      while (b > 0 && NameChar(line[b - 1])) --b;
      const TToken t = keywords.KeywordCode(line.substr(b, w - b));
      if (t != tNil) {
        const KeywordRoles r = RolesOf(t);
        if ((r.instruction || r.directive) && !r.op) { from = w; break; }
      }
    }
  }
  depth = 0;
  to = end;
  for (size_t k = at; k < end; ++k) {
    if (quoted[k]) continue;
    const char c = line[k];
    if (c == '(') ++depth;
    else if (c == ')' && depth-- == 0) { to = k; break; }
    else if (depth == 0 && (c == ',' || (c == ':' && !(k + 1 < end && line[k + 1] == '=')) || relation(k))) { to = k; break; }
  }
  return from < at && at < to;
}

}  // namespace

void CheckShiftPrecedence(const Lexer& lex, Diagnostics& diag, const KeywordTable& keywords) {
  if (!diag.PrintCondition() || lex.scope.argumentDepth > 0) return;
  const std::string_view line = lex.position.lineText;
  const size_t at = static_cast<size_t>(lex.position.itemColumn - 1);
  size_t from = 0, to = 0;
  if (at >= line.size() || !LevelAround(keywords, line, at, from, to)) return;
  Scanner sc{line.substr(from, to - from)};
  std::vector<std::string> operands;
  std::vector<std::pair<Op, std::string>> ops;
  bool shift = false, other = false;
  for (;;) {
    std::string operand;
    if (!ReadOperand(sc, operand)) return;
    operands.push_back(std::move(operand));
    std::string text;
    const Op op = ReadOperator(sc, text);
    if (op == Op::None) break;
    if (op == Op::Other) return;
    shift |= op == Op::Shift;
    other |= op == Op::Bit || op == Op::Add;
    ops.emplace_back(op, text);
  }
  if (!shift || !other) return;
  const std::string krv = Grouped(operands, ops, 0), c = Grouped(operands, ops, 1), gas = Grouped(operands, ops, 2);
  if (krv == c) return;
  std::string written(sc.s);
  while (!written.empty() && (written.back() == ' ' || written.back() == '\t')) written.pop_back();
  while (!written.empty() && (written.front() == ' ' || written.front() == '\t')) written.erase(0, 1);
  std::string text = "\"" + written + "\" is " + krv +
                     " in krv, where & | ^ bind tighter than shifts and shifts tighter than * / + -; ";
  if (gas == c) {
    text += "C and the GNU assembler read " + c;
  } else if (gas == krv) {
    text += "C reads " + c + " (the GNU assembler as krv does)";
  } else {
    text += "C reads " + c + ", the GNU assembler " + gas;
  }
  diag.ReportWarningOncePerLine(text + ": write the parentheses");
}

void CheckPrefixFunction(const Lexer& lex, Diagnostics& diag, const KeywordTable& keywords) {
  if (!diag.PrintCondition() || lex.scope.argumentDepth > 0) return;
  const std::string_view line = lex.position.lineText;
  size_t k = static_cast<size_t>(lex.position.itemColumn - 1);
  if (k >= line.size()) return;
  const size_t nameAt = k;
  while (k < line.size() && NameChar(line[k])) ++k;
  const std::string name(line.substr(nameAt, k - nameAt));
  while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
  if (k >= line.size() || line[k] != '(') return;
  const size_t open = k;
  int depth = 0;
  for (; k < line.size(); ++k) {
    if (line[k] == '(') ++depth;
    if (line[k] == ')' && --depth == 0) break;
  }
  if (k >= line.size()) return;
  const size_t close = k;
  Scanner sc{line, close + 1};
  std::string op;
  const Op kind = ReadOperator(sc, op);
  if (kind == Op::None || kind == Op::Other) return;
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  size_t from = 0, to = 0;
  if (!LevelAround(keywords, line, close + 1, from, to)) return;
  std::string rest(line.substr(close + 1, to - close - 1));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  const std::string call(line.substr(nameAt, close + 1 - nameAt));
  const std::string arg(line.substr(open, close - open + 1));
  diag.ReportWarningOncePerLine(upper + " applies to the whole rest of the expression: " + call + rest +
                                " is " + upper + " of " + arg + rest + "; write (" + call + ")" + rest +
                                " if " + upper + " of " + arg + " was meant");
}

}  // namespace krv
