// Lines and expressions of the Atmel syntax, and expressions printed in krv's
// language with the parentheses its precedence needs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace krv::port {

struct Token {
  enum Kind { kName, kNumber, kString, kChar, kOp, kDirective, kParam, kHash } kind;
  std::string text;   // the spelling (a directive or # word lower-cased, without its mark)
  int64_t value = 0;  // numbers, characters and parameters
  std::string bytes;  // strings, with their escapes resolved
};

// Splits the statement part of a line (no comment) into tokens; false with
// `error` set when the text holds something that is no token.
bool Tokenize(const std::string& text, std::vector<Token>& out, std::string& error);

// An expression of the Atmel syntax, parsed with C's precedence.
struct Node {
  enum Kind {
    kNum,     // text: the krv spelling of the literal
    kName,    // text: the name as written
    kParam,   // value: the macro parameter number
    kPc,      // PC
    kDollar,  // krv's $ (made by the conversion)
    kString,  // bytes
    kUnary,   // op: "-", "+", "!", "~"
    kBinary,  // op: the C operator
    kCall,    // text: the function, lower case; kids: the arguments
    kKrvPrefix,  // krv's LOW, HIGH, WORD, DEF, INV and ABS (made by the conversion)
  } kind;
  std::string text;
  std::string op;
  int64_t value = 0;
  std::string bytes;
  std::vector<std::shared_ptr<Node>> kids;
};
using NodeP = std::shared_ptr<Node>;

NodeP MakeNum(int64_t v);
NodeP MakeName(const std::string& name);
NodeP MakeBinary(const std::string& op, NodeP l, NodeP r);
NodeP MakeUnary(const std::string& op, NodeP x);
NodeP MakePrefix(const std::string& word, NodeP x);

// Parses tokens [begin, end) as one expression; null with `error` set when
// they are not one.
NodeP ParseExpression(const std::vector<Token>& t, size_t begin, size_t end, std::string& error);

// The value of a literal number node, if it is one.
bool LiteralValue(const Node& n, int64_t& v);

// Prints a converted expression in krv's syntax. Operators are those of krv
// (the conversion has already replaced &&, ||, ~ and the functions).
std::string PrintKrv(const Node& n);

// Splits tokens [begin, end) at the commas outside parentheses.
std::vector<std::pair<size_t, size_t>> SplitOperands(const std::vector<Token>& t, size_t begin, size_t end);

}  // namespace krv::port
