// Handlers of the statements that the statement loop dispatches. Each takes the
// run; its keyword or operator is the current, accepted item.
#pragma once
#include <cstdint>
#include <string_view>

namespace krv {

class Assembler;

void HandleEnd(Assembler& a);

// Conditional assembly and block comments.
void HandleIf(Assembler& a);
void HandleElse(Assembler& a);
void HandleElseIf(Assembler& a);
void HandleEndIf(Assembler& a);
void HandleSwitch(Assembler& a);
void HandleCase(Assembler& a);
void HandleDefault(Assembler& a);
void HandleEndCase(Assembler& a);
void HandleEndSwitch(Assembler& a);

// Repetition blocks.
void HandleRepeat(Assembler& a);
void HandleUntil(Assembler& a);
void HandleWhile(Assembler& a);
void HandleWend(Assembler& a);
void HandleLoop(Assembler& a);
void HandleLend(Assembler& a);
void HandleFor(Assembler& a);
void HandleNext(Assembler& a);

// Macros and procedures.
void HandleMacro(Assembler& a);
void HandleMend(Assembler& a);
void HandleProc(Assembler& a);
void HandlePend(Assembler& a);
void HandleRetp(Assembler& a);

// Include and binary import.
void HandleInclude(Assembler& a);
void HandleIncludeBin(Assembler& a);
void HandleMacroCall(Assembler& a, std::string_view name);
void HandleBlockComment(Assembler& a);

// Assignments, register aliases and option declarations (statements/assign.cpp).
void HandleAssignment(Assembler& a);
void HandleEqu(Assembler& a);
void HandleReg(Assembler& a);
void HandleOptionBool(Assembler& a);
void HandleOptionInt(Assembler& a);
void HandleOptionFloat(Assembler& a);
void HandleOptionList(Assembler& a);
void HandleOptionSize(Assembler& a);
void HandleSeed(Assembler& a);
void HandleVariableDef(Assembler& a);
void HandleHighlight(Assembler& a);

// Program counter and segments (statements/segment_directives.cpp).
void HandleOrg(Assembler& a);
void HandleAlign(Assembler& a);
void HandleSegment(Assembler& a);
void HandleDisp(Assembler& a);
void HandleSpace(Assembler& a);
void HandleNoFlow(Assembler& a);
void HandleWatchArea(Assembler& a);

// Device selection (statements/device.cpp).
void HandleSetCpu(Assembler& a);
void HandleSetInstSet(Assembler& a);
void HandleSetIoOffset(Assembler& a);

// Data and storage (statements/data.cpp).
void HandleDb(Assembler& a);
void HandleDw(Assembler& a);
void HandleDl(Assembler& a);
void HandlePb(Assembler& a);
void HandlePw(Assembler& a);
void HandlePl(Assembler& a);
void HandleDbx(Assembler& a);
void HandleDbxo(Assembler& a);
void HandleDf(Assembler& a);
void HandleDg(Assembler& a);
void HandleDs(Assembler& a);
void HandleDv(Assembler& a);
void HandleDsIn(Assembler& a);
void HandleDsOut(Assembler& a);
void HandleStruct(Assembler& a);
void HandleSend(Assembler& a);

// Print and user error directives (statements/messages.cpp).
void HandlePrint(Assembler& a);
void HandleUserError(Assembler& a);

// Output requests (statements/output_directives.cpp).
void HandleOutput(Assembler& a);
void HandleExportSym(Assembler& a);
void HandleOutputFile(Assembler& a);

}  // namespace krv
