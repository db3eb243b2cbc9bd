// Statements whose directive families are added later: until then they are
// not accepted.
#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

void HandleMacroCall(Assembler& a, std::string_view) { a.diag.ReportError(eSyntaxError); }
void HandleAssignment(Assembler& a) { a.diag.ReportError(eSyntaxError); }
void HandleBlockComment(Assembler& a) { a.diag.ReportError(eSyntaxError); }

}  // namespace krv
