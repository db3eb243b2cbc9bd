// Warnings for expressions that krv reads otherwise than C and the GNU
// assembler; called by the evaluator at the operators concerned, and quiet
// unless warnings print (the final pass).
#pragma once

namespace krv {

class Diagnostics;
class KeywordTable;
class Lexer;

// With a shift operator pending: warns when its level of parentheses mixes
// the shift with & | ^ or + - so that C would group it otherwise.
void CheckShiftPrecedence(const Lexer& lex, Diagnostics& diag, const KeywordTable& keywords);

// With LOW, HIGH or WORD pending: warns when the function is written with
// parentheses that more operators follow (HIGH(x)+1 is HIGH of x+1).
void CheckPrefixFunction(const Lexer& lex, Diagnostics& diag, const KeywordTable& keywords);

}  // namespace krv
