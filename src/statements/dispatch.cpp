// The keyword dispatch table: for every keyword, how it treats a pending label
// and which handler assembles it. A keyword whose handler is not built yet is
// listed with none and reports "Syntax Error".
#include <algorithm>
#include <iterator>

#include "driver/assembler.h"
#include "expr/evaluator.h"
#include "isa/branches.h"
#include "statements/handlers.h"
#include "statements/keyword_roles.h"

namespace krv {

namespace {

struct KeywordRow {
  TToken token;
  LabelUse label;
  KeywordHandler handler;
};

constexpr LabelUse kFirst = LabelUse::DefineFirst;
constexpr LabelUse kOwns = LabelUse::OwnsLabel;

constexpr KeywordRow kRows[] = {
    // Keywords that take the pending label over.
    {tORG, kOwns, HandleOrg},
    {tEQU, kOwns, HandleEqu},
    {t_REG, kOwns, HandleReg},
    {tMACRO, kOwns, HandleMacro},
    {tPROC, kOwns, HandleProc},
    {tPEND, kOwns, HandlePend},
    {tDV, kOwns, HandleDv},
    {tOPTIONBOOL, kOwns, HandleOptionBool},
    {tOPTIONINT, kOwns, HandleOptionInt},
    {tOPTIONFLOAT, kOwns, HandleOptionFloat},
    {tOPTIONLIST, kOwns, HandleOptionList},

    // Data and storage.
    {tDB, kFirst, HandleDb}, {tDEFB, kFirst, HandleDb}, {tDW, kFirst, HandleDw}, {tDEFW, kFirst, HandleDw},
    {tDL, kFirst, HandleDl}, {tDEFL, kFirst, HandleDl}, {tDS, kFirst, HandleDs}, {tDEFS, kFirst, HandleDs},
    {tDBX, kFirst, HandleDbx}, {tDBXO, kFirst, HandleDbxo}, {tDF, kFirst, HandleDf}, {tDG, kFirst, HandleDg},
    {tPB, kFirst, HandlePb}, {tPW, kFirst, HandlePw}, {tPL, kFirst, HandlePl},
    {tDS_IN, kFirst, HandleDsIn}, {tDS_OUT, kFirst, HandleDsOut}, {tSTRUCT, kFirst, HandleStruct},
    {tSEND, kFirst, HandleSend},

    // Image and segments.
    {tALIGN, kFirst, HandleAlign}, {tNOFLOW, kFirst, HandleNoFlow}, {tSEGMENT, kFirst, HandleSegment},
    {tDISP, kFirst, HandleDisp}, {tSPACE, kFirst, HandleSpace}, {tWATCHAREA, kFirst, HandleWatchArea},

    // Conditional assembly.
    {tIF, kFirst, HandleIf}, {tELSE, kFirst, HandleElse}, {tELSEIF, kFirst, HandleElseIf},
    {tELIF, kFirst, HandleElseIf}, {tENDIF, kFirst, HandleEndIf}, {tSWITCH, kFirst, HandleSwitch},
    {tCASE, kFirst, HandleCase}, {tDEFAULT, kFirst, HandleDefault}, {tENDCASE, kFirst, HandleEndCase},
    {tENDSWITCH, kFirst, HandleEndSwitch},

    // Repetition blocks.
    {tLOOP, kFirst, HandleLoop}, {tLEND, kFirst, HandleLend}, {tREPEAT, kFirst, HandleRepeat},
    {tUNTIL, kFirst, HandleUntil}, {tWHILE, kFirst, HandleWhile}, {tWEND, kFirst, HandleWend},
    {tFOR, kFirst, HandleFor}, {tFEND, kFirst, HandleNext}, {tNEXT, kFirst, HandleNext},

    // Macros and procedures.
    {tMEND, kFirst, HandleMend}, {tRETP, kFirst, HandleRetp},

    // Include, import and messages.
    {tINCLUDE, kFirst, HandleInclude}, {tINCLUDE_BIN, kFirst, HandleIncludeBin},
    {tIMPORT_BIN, kFirst, HandleIncludeBin},
    {tDIZURIVAVI, kFirst, HandlePrint}, {tDIZURIVAVIHEX, kFirst, HandlePrint},
    {tDIZURIVAVIROMAN, kFirst, HandlePrint},
    {tKARVOERROR, kFirst, HandleUserError}, {tKARVOERRORHEX, kFirst, HandleUserError},

    // Output requests.
    {tOUTPUT_BIN, kFirst, HandleOutput}, {tOUTPUT_INTEL, kFirst, HandleOutput},
    {tOUTPUT_SREC, kFirst, HandleOutput}, {tOUTPUT_UNIT, kFirst, HandleOutput},
    {tOUTPUT_DB, kFirst, HandleOutput}, {tEXPORT_SYM, kFirst, HandleExportSym},
    {tOUTPUT_LIST, kFirst, HandleOutputFile}, {tOUTPUT_DEPS, kFirst, HandleOutputFile},
    {tOUTPUT_ELF, kFirst, HandleOutput},

    // Assignments and declarations.
    {tVARIABLE_DEF, kFirst, HandleVariableDef}, {tRAND, kFirst, HandleSeed},
    {tHIGHLIGHT, kFirst, HandleHighlight}, {tOPTIONSIZE, kFirst, HandleOptionSize},

    // Device selection.
    {tSETCPU, kFirst, HandleSetCpu}, {tSETINSTSET, kFirst, HandleSetInstSet},
    {tSETIOOFFSET, kFirst, HandleSetIoOffset},

    {tEND, kFirst, HandleEnd},

    // Jumps and branches.
    {tRJMP, kFirst, HandleRelativeJump}, {tRJP, kFirst, HandleRelativeJump},
    {tRCALL, kFirst, HandleRelativeJump}, {tJMP, kFirst, HandleAbsoluteJump},
    {tCALL, kFirst, HandleAbsoluteJump}, {tJP, kFirst, HandleAutoJump}, {tBRA, kFirst, HandleAutoJump},
    {tBSR, kFirst, HandleAutoJump}, {tBBS, kFirst, HandleStatusBranch}, {tBBC, kFirst, HandleStatusBranch},
    {tBCS, kFirst, HandleConditionalBranch}, {tBEQ, kFirst, HandleConditionalBranch},
    {tBMI, kFirst, HandleConditionalBranch}, {tBVS, kFirst, HandleConditionalBranch},
    {tBLT, kFirst, HandleConditionalBranch}, {tBHS, kFirst, HandleConditionalBranch},
    {tBTS, kFirst, HandleConditionalBranch}, {tBIE, kFirst, HandleConditionalBranch},
    {tBCC, kFirst, HandleConditionalBranch}, {tBNE, kFirst, HandleConditionalBranch},
    {tBPL, kFirst, HandleConditionalBranch}, {tBVC, kFirst, HandleConditionalBranch},
    {tBGE, kFirst, HandleConditionalBranch}, {tBHC, kFirst, HandleConditionalBranch},
    {tBTC, kFirst, HandleConditionalBranch}, {tBID, kFirst, HandleConditionalBranch},

    // Data transfer.
    {tLD, kFirst, HandleLd}, {tLDW, kFirst, HandleLdw}, {tMOVW, kFirst, HandleMovw}, {tLPM, kFirst, HandleLpm},
    {tELPM, kFirst, HandleElpm}, {tPUSH, kFirst, HandlePush}, {tPOP, kFirst, HandlePop},

    // Every other instruction.
    {tNOP, kFirst, HandleInstruction}, {tCLC, kFirst, HandleInstruction}, {tCLH, kFirst, HandleInstruction},
    {tCLI, kFirst, HandleInstruction}, {tCLN, kFirst, HandleInstruction}, {tCLS, kFirst, HandleInstruction},
    {tCLT, kFirst, HandleInstruction}, {tCLV, kFirst, HandleInstruction}, {tCLZ, kFirst, HandleInstruction},
    {tSEC, kFirst, HandleInstruction}, {tSEH, kFirst, HandleInstruction}, {tSEI, kFirst, HandleInstruction},
    {tSEN, kFirst, HandleInstruction}, {tSES, kFirst, HandleInstruction}, {tSET, kFirst, HandleInstruction},
    {tSEV, kFirst, HandleInstruction}, {tSEZ, kFirst, HandleInstruction}, {tRET, kFirst, HandleInstruction},
    {tRETI, kFirst, HandleInstruction}, {tIJMP, kFirst, HandleInstruction},
    {tICALL, kFirst, HandleInstruction}, {tEIJMP, kFirst, HandleInstruction},
    {tEICALL, kFirst, HandleInstruction}, {tBREAK, kFirst, HandleInstruction},
    {tSPM, kFirst, HandleInstruction}, {tSLEEP, kFirst, HandleInstruction}, {tWDR, kFirst, HandleInstruction},
    {tADIW, kFirst, HandleInstruction}, {tSBIW, kFirst, HandleInstruction},
    {tBCLR, kFirst, HandleInstruction}, {tBSET, kFirst, HandleInstruction}, {tCPC, kFirst, HandleInstruction},
    {tCPSE, kFirst, HandleInstruction}, {tMOV, kFirst, HandleInstruction}, {tMUL, kFirst, HandleInstruction},
    {tSBIC, kFirst, HandleInstruction}, {tSBIS, kFirst, HandleInstruction},
    {tSBRC, kFirst, HandleInstruction}, {tSBRS, kFirst, HandleInstruction}, {tSBR, kFirst, HandleInstruction},
    {tCBR, kFirst, HandleInstruction}, {tTST, kFirst, HandleInstruction}, {tBLD, kFirst, HandleInstruction},
    {tBST, kFirst, HandleInstruction}, {tCBI, kFirst, HandleInstruction}, {tSBI, kFirst, HandleInstruction},
    {tFMUL, kFirst, HandleInstruction}, {tFMULS, kFirst, HandleInstruction},
    {tFMULSU, kFirst, HandleInstruction}, {tMULS, kFirst, HandleInstruction},
    {tMULSU, kFirst, HandleInstruction}, {tIN, kFirst, HandleInstruction}, {tOUT, kFirst, HandleInstruction},
    {tCOM, kFirst, HandleInstruction}, {tNEG, kFirst, HandleInstruction}, {tSWAP, kFirst, HandleInstruction},
    {tASR, kFirst, HandleInstruction}, {tLSR, kFirst, HandleInstruction}, {tROR, kFirst, HandleInstruction},
    {tSER, kFirst, HandleInstruction}, {tLSL, kFirst, HandleInstruction}, {tROL, kFirst, HandleInstruction},
    {tCLR, kFirst, HandleInstruction}, {tADC, kFirst, HandleInstruction}, {tADD, kFirst, HandleInstruction},
    {tCP, kFirst, HandleInstruction}, {tDEC, kFirst, HandleInstruction}, {tINC, kFirst, HandleInstruction},
    {tSBC, kFirst, HandleInstruction}, {tSUB, kFirst, HandleInstruction}, {tEOR, kFirst, HandleInstruction},
    {tAND, kFirst, HandleInstruction}, {tOR, kFirst, HandleInstruction}, {tXOR, kFirst, HandleInstruction},
    {tLDI, kFirst, HandleInstruction}, {tSIPC, kFirst, HandleInstruction}, {tSIPS, kFirst, HandleInstruction},
    {tSOPC, kFirst, HandleInstruction}, {tSOPS, kFirst, HandleInstruction},
};

}  // namespace

void Statements::BuildDispatch() {
  actions_.fill(KeywordAction{});
  for (const KeywordRow& row : kRows) {
    const KeywordHandler handler = row.handler == HandleInstruction ? InstructionHandler(row.token) : row.handler;
    actions_[row.token] = KeywordAction{row.label, handler};
  }
}

KeywordRoles RolesOf(TToken t) {
  static constexpr KeywordHandler kInstructionHandlers[] = {
      HandleInstruction,     HandleRelativeJump, HandleAbsoluteJump, HandleAutoJump, HandleStatusBranch,
      HandleConditionalBranch, HandleLd,         HandleLdw,          HandleMovw,     HandleLpm,
      HandleElpm,            HandlePush,         HandlePop};
  KeywordRoles r;
  for (const KeywordRow& row : kRows) {
    if (row.token != t || !row.handler) continue;
    const bool instruction =
        std::find(std::begin(kInstructionHandlers), std::end(kInstructionHandlers), row.handler) !=
        std::end(kInstructionHandlers);
    (instruction ? r.instruction : r.directive) = true;
  }
  r.reg = (t >= tR0 && t <= tR31) || t == tX || t == tY || t == tZ;
  r.function = Evaluator::IsFunctionKeyword(t);
  r.op = t == tAND || t == tOR || t == tXOR || t == tNOT || t == tMOD || t == tSHL || t == tSHR;
  return r;
}

}  // namespace krv
