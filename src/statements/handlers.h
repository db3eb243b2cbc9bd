// Handlers of the statements that the statement loop dispatches. Each takes the
// run; its keyword or operator is the current, accepted item.
#pragma once
#include <string_view>

namespace krv {

class Assembler;

void HandleEnd(Assembler& a);
void HandleMacroCall(Assembler& a, std::string_view name);
void HandleAssignment(Assembler& a);
void HandleBlockComment(Assembler& a);

}  // namespace krv
