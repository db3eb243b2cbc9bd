// Warnings for expressions that krv reads otherwise than C and the GNU
// assembler; called by the evaluator at the operators concerned, and quiet
// unless warnings print (the final pass).
#pragma once

namespace krv {

class Assembler;

// With a shift operator pending: warns when its level of parentheses mixes
// the shift with & | ^ or + - so that C would group it otherwise.
void CheckShiftPrecedence(Assembler& a);

// With LOW, HIGH or WORD pending: warns when the function is written with
// parentheses that more operators follow (HIGH(x)+1 is HIGH of x+1).
void CheckPrefixFunction(Assembler& a);

}  // namespace krv
