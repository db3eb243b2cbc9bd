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
    {tORG, kOwns, nullptr},
    {tEQU, kOwns, nullptr},
    {t_REG, kOwns, nullptr},
    {tMACRO, kOwns, nullptr},
    {tPROC, kOwns, nullptr},
    {tPEND, kOwns, nullptr},
    {tDV, kOwns, nullptr},
    {tOPTIONBOOL, kOwns, nullptr},
    {tOPTIONINT, kOwns, nullptr},
    {tOPTIONFLOAT, kOwns, nullptr},
    {tOPTIONLIST, kOwns, nullptr},

    // Data and storage.
    {tDB, kFirst, nullptr}, {tDEFB, kFirst, nullptr}, {tDW, kFirst, nullptr}, {tDEFW, kFirst, nullptr},
    {tDL, kFirst, nullptr}, {tDEFL, kFirst, nullptr}, {tDS, kFirst, nullptr}, {tDEFS, kFirst, nullptr},
    {tDBX, kFirst, nullptr}, {tDBXO, kFirst, nullptr}, {tDF, kFirst, nullptr}, {tDG, kFirst, nullptr},
    {tPB, kFirst, nullptr}, {tPW, kFirst, nullptr}, {tPL, kFirst, nullptr},
    {tDS_IN, kFirst, nullptr}, {tDS_OUT, kFirst, nullptr}, {tSTRUCT, kFirst, nullptr}, {tSEND, kFirst, nullptr},

    // Image and segments.
    {tALIGN, kFirst, nullptr}, {tNOFLOW, kFirst, nullptr}, {tSEGMENT, kFirst, nullptr},
    {tDISP, kFirst, nullptr}, {tSPACE, kFirst, nullptr}, {tWATCHAREA, kFirst, nullptr},

    // Conditional assembly.
    {tIF, kFirst, nullptr}, {tELSE, kFirst, nullptr}, {tELSEIF, kFirst, nullptr}, {tELIF, kFirst, nullptr},
    {tENDIF, kFirst, nullptr}, {tSWITCH, kFirst, nullptr}, {tCASE, kFirst, nullptr},
    {tDEFAULT, kFirst, nullptr}, {tENDCASE, kFirst, nullptr}, {tENDSWITCH, kFirst, nullptr},

    // Repetition blocks.
    {tLOOP, kFirst, nullptr}, {tLEND, kFirst, nullptr}, {tREPEAT, kFirst, nullptr}, {tUNTIL, kFirst, nullptr},
    {tWHILE, kFirst, nullptr}, {tWEND, kFirst, nullptr}, {tFOR, kFirst, nullptr}, {tFEND, kFirst, nullptr},
    {tNEXT, kFirst, nullptr},

    // Macros and procedures.
    {tMEND, kFirst, nullptr}, {tRETP, kFirst, nullptr},

    // Include, import and messages.
    {tINCLUDE, kFirst, nullptr}, {tINCLUDE_BIN, kFirst, nullptr}, {tIMPORT_BIN, kFirst, nullptr},
    {tDIZURIVAVI, kFirst, nullptr}, {tDIZURIVAVIHEX, kFirst, nullptr}, {tDIZURIVAVIROMAN, kFirst, nullptr},
    {tKARVOERROR, kFirst, nullptr}, {tKARVOERRORHEX, kFirst, nullptr},

    // Output requests.
    {tOUTPUT_BIN, kFirst, nullptr}, {tOUTPUT_INTEL, kFirst, nullptr}, {tOUTPUT_SREC, kFirst, nullptr},
    {tOUTPUT_UNIT, kFirst, nullptr}, {tOUTPUT_DB, kFirst, nullptr}, {tEXPORT_SYM, kFirst, nullptr},

    // Assignments and declarations.
    {tVARIABLE_DEF, kFirst, nullptr}, {tRAND, kFirst, nullptr}, {tHIGHLIGHT, kFirst, nullptr},
    {tOPTIONSIZE, kFirst, nullptr},

    // Device selection.
    {tSETCPU, kFirst, nullptr}, {tSETINSTSET, kFirst, nullptr}, {tSETIOOFFSET, kFirst, nullptr},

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
