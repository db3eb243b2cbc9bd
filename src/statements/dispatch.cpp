// The keyword dispatch table: for every keyword, how it treats a pending label
// and which handler assembles it. A keyword whose handler is not built yet is
// listed with none and reports "Syntax Error".
#include "driver/assembler.h"
#include "statements/handlers.h"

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

    // Assignments and declarations.
    {tVARIABLE_DEF, kFirst, HandleVariableDef}, {tRAND, kFirst, HandleSeed},
    {tHIGHLIGHT, kFirst, HandleHighlight}, {tOPTIONSIZE, kFirst, HandleOptionSize},

    // Device selection.
    {tSETCPU, kFirst, HandleSetCpu}, {tSETINSTSET, kFirst, HandleSetInstSet},
    {tSETIOOFFSET, kFirst, HandleSetIoOffset},

    {tEND, kFirst, HandleEnd},

    // Jumps and branches.
    {tRJMP, kFirst, nullptr}, {tRJP, kFirst, nullptr}, {tRCALL, kFirst, nullptr}, {tJMP, kFirst, nullptr},
    {tCALL, kFirst, nullptr}, {tJP, kFirst, nullptr}, {tBRA, kFirst, nullptr}, {tBSR, kFirst, nullptr},
    {tBBS, kFirst, nullptr}, {tBBC, kFirst, nullptr},
    {tBCS, kFirst, nullptr}, {tBEQ, kFirst, nullptr}, {tBMI, kFirst, nullptr}, {tBVS, kFirst, nullptr},
    {tBLT, kFirst, nullptr}, {tBHS, kFirst, nullptr}, {tBTS, kFirst, nullptr}, {tBIE, kFirst, nullptr},
    {tBCC, kFirst, nullptr}, {tBNE, kFirst, nullptr}, {tBPL, kFirst, nullptr}, {tBVC, kFirst, nullptr},
    {tBGE, kFirst, nullptr}, {tBHC, kFirst, nullptr}, {tBTC, kFirst, nullptr}, {tBID, kFirst, nullptr},

    // Data transfer.
    {tLD, kFirst, nullptr}, {tLDW, kFirst, nullptr}, {tMOVW, kFirst, nullptr}, {tLPM, kFirst, nullptr},
    {tELPM, kFirst, nullptr}, {tPUSH, kFirst, nullptr}, {tPOP, kFirst, nullptr},

    // Every other instruction.
    {tNOP, kFirst, nullptr}, {tCLC, kFirst, nullptr}, {tCLH, kFirst, nullptr}, {tCLI, kFirst, nullptr},
    {tCLN, kFirst, nullptr}, {tCLS, kFirst, nullptr}, {tCLT, kFirst, nullptr}, {tCLV, kFirst, nullptr},
    {tCLZ, kFirst, nullptr}, {tSEC, kFirst, nullptr}, {tSEH, kFirst, nullptr}, {tSEI, kFirst, nullptr},
    {tSEN, kFirst, nullptr}, {tSES, kFirst, nullptr}, {tSET, kFirst, nullptr}, {tSEV, kFirst, nullptr},
    {tSEZ, kFirst, nullptr}, {tRET, kFirst, nullptr}, {tRETI, kFirst, nullptr}, {tIJMP, kFirst, nullptr},
    {tICALL, kFirst, nullptr}, {tEIJMP, kFirst, nullptr}, {tEICALL, kFirst, nullptr},
    {tBREAK, kFirst, nullptr}, {tSPM, kFirst, nullptr}, {tSLEEP, kFirst, nullptr}, {tWDR, kFirst, nullptr},
    {tADIW, kFirst, nullptr}, {tSBIW, kFirst, nullptr}, {tBCLR, kFirst, nullptr}, {tBSET, kFirst, nullptr},
    {tCPC, kFirst, nullptr}, {tCPSE, kFirst, nullptr}, {tMOV, kFirst, nullptr}, {tMUL, kFirst, nullptr},
    {tSBIC, kFirst, nullptr}, {tSBIS, kFirst, nullptr}, {tSBRC, kFirst, nullptr}, {tSBRS, kFirst, nullptr},
    {tSBR, kFirst, nullptr}, {tCBR, kFirst, nullptr}, {tTST, kFirst, nullptr}, {tBLD, kFirst, nullptr},
    {tBST, kFirst, nullptr}, {tCBI, kFirst, nullptr}, {tSBI, kFirst, nullptr}, {tFMUL, kFirst, nullptr},
    {tFMULS, kFirst, nullptr}, {tFMULSU, kFirst, nullptr}, {tMULS, kFirst, nullptr},
    {tMULSU, kFirst, nullptr}, {tIN, kFirst, nullptr}, {tOUT, kFirst, nullptr}, {tCOM, kFirst, nullptr},
    {tNEG, kFirst, nullptr}, {tSWAP, kFirst, nullptr}, {tASR, kFirst, nullptr}, {tLSR, kFirst, nullptr},
    {tROR, kFirst, nullptr}, {tSER, kFirst, nullptr}, {tLSL, kFirst, nullptr}, {tROL, kFirst, nullptr},
    {tCLR, kFirst, nullptr}, {tADC, kFirst, nullptr}, {tADD, kFirst, nullptr}, {tCP, kFirst, nullptr},
    {tDEC, kFirst, nullptr}, {tINC, kFirst, nullptr}, {tSBC, kFirst, nullptr}, {tSUB, kFirst, nullptr},
    {tEOR, kFirst, nullptr}, {tAND, kFirst, nullptr}, {tOR, kFirst, nullptr}, {tXOR, kFirst, nullptr},
    {tLDI, kFirst, nullptr}, {tSIPC, kFirst, nullptr}, {tSIPS, kFirst, nullptr}, {tSOPC, kFirst, nullptr},
    {tSOPS, kFirst, nullptr},
};

}  // namespace

void Statements::BuildDispatch() {
  actions_.fill(KeywordAction{});
  for (const KeywordRow& row : kRows) actions_[row.token] = KeywordAction{row.label, row.handler};
}

}  // namespace krv
