// Keyword codes. Each keyword the lexer recognises carries one of these; the
// ordinal is the code, so the order below is fixed (comments give the ordinal
// of the first entry on each line).
#pragma once
#include <cstdint>

namespace krv {

// The list takes the name of another macro as X and applies it to each entry, so the enumerators
// and their name strings come from one source and stay in step. An entry put in the middle moves
// the code of each one after it: tR0 is 194 and tR31 is 225, and one more entry before them would
// make these 195 and 226. The ordinals stand in block comments because a line comment would run on
// through the backslashes and swallow the rest of the list.
#define KRV_TOKEN_LIST(X) \
  /*   0 */ X(tNil) X(tORG) X(tEQU) X(tDEFB) X(tDEFW) X(tDEFL) X(tDEFS) \
  /*   7 */ X(tDB) X(tDW) X(tDL) X(tDS) X(tDC) X(tAND) X(tOR) X(tXOR) \
  /*  15 */ X(tNOT) X(tDEF) X(tCLC) X(tCLH) X(tCLI) X(tCLN) X(tCLS) X(tCLT) \
  /*  23 */ X(tCLV) X(tCLZ) X(tRET) X(tRETI) X(tSEC) X(tSEH) X(tSEI) X(tSEN) \
  /*  31 */ X(tSES) X(tSET) X(tSEV) X(tSEZ) X(tSLEEP) X(tWDR) X(tIJMP) \
  /*  38 */ X(tICALL) X(tBREAK) X(tADIW) X(tSBIW) X(tBCLR) X(tBSET) X(tCPC) \
  /*  45 */ X(tCPSE) X(tMOV) X(tMUL) X(tSBIC) X(tSBIS) X(tSBRC) X(tSBRS) \
  /*  52 */ X(tSETINSTSET) X(tSETIOOFFSET) X(tRJMP) X(tRJP) X(tRCALL) X(tJP) \
  /*  58 */ X(tJMP) X(tCALL) X(tBCS) X(tBEQ) X(tBMI) X(tBVS) X(tBLT) X(tBHS) \
  /*  66 */ X(tBTS) X(tBIE) X(tBCC) X(tBNE) X(tBPL) X(tBVC) X(tBGE) X(tBHC) \
  /*  74 */ X(tBTC) X(tBID) X(tSBR) X(tCBR) X(tTST) X(tBBC) X(tBBS) X(tDBX) \
  /*  82 */ X(tDBXO) X(tDF) X(tBLD) X(tBST) X(tCBI) X(tSBI) X(tEICALL) \
  /*  89 */ X(tEIJMP) X(tFMUL) X(tFMULS) X(tFMULSU) X(tMULS) X(tMULSU) \
  /*  95 */ X(tLPM) X(tELPM) X(tSPM) X(tIN) X(tOUT) X(tMOVW) X(tLD) X(tLDW) \
  /* 103 */ X(tDV) X(tSPACE) X(t_REG) X(tINCLUDE_BIN) X(tLOW) X(tHIGH) \
  /* 109 */ X(tWORD) X(tWATCHAREA) X(tSETCPU) X(tSUM_FLASH) X(tXOR_FLASH) \
  /* 114 */ X(tRAND) X(tDG) X(tCOM) X(tNEG) X(tSWAP) X(tASR) X(tLSR) X(tROR) \
  /* 122 */ X(tSER) X(tLSL) X(tROL) X(tCLR) X(tADC) X(tADD) X(tALIGN) X(tCP) \
  /* 130 */ X(tDEC) X(tDISP) X(tINC) X(tINV) X(tNOP) X(tNC) X(tNZ) X(tOPT) \
  /* 138 */ X(tPUSH) X(tPOP) X(tSBC) X(tSHL) X(tSHR) X(tSUB) X(tEOR) \
  /* 145 */ X(tOUTPUT_BIN) X(tDIZURIVAVI) X(tDIZURIVAVIHEX) X(tIF) X(tELSE) \
  /* 150 */ X(tELSEIF) X(tELIF) X(tENDIF) X(tLOOP) X(tLEND) X(tSTRUCT) \
  /* 156 */ X(tSEND) X(tREPEAT) X(tUNTIL) X(tWHILE) X(tWEND) X(tIMPORT_BIN) \
  /* 162 */ X(tEND) X(tINCLUDE) X(tEXPORT_SYM) X(tMACRO) X(tMEND) X(tPROC) \
  /* 168 */ X(tPEND) X(tRETP) X(tNOFLOW) X(tSEGMENT) X(tMOD) X(tROUND) \
  /* 174 */ X(tFLT) X(tSIN) X(tCOS) X(tTAN) X(tLOG) X(tEXP) X(tLN) X(tASIN) \
  /* 182 */ X(tACOS) X(tATAN) X(tABS) X(tINT) X(tFRAC) X(tSQRT) X(tLENGTH) \
  /* 189 */ X(tKARVOERROR) X(tKARVOERRORHEX) X(tOUTPUT_INTEL) \
  /* 192 */ X(tOUTPUT_SREC) X(tDIZURIVAVIROMAN) X(tR0) X(tR1) X(tR2) X(tR3) \
  /* 198 */ X(tR4) X(tR5) X(tR6) X(tR7) X(tR8) X(tR9) X(tR10) X(tR11) \
  /* 206 */ X(tR12) X(tR13) X(tR14) X(tR15) X(tR16) X(tR17) X(tR18) X(tR19) \
  /* 214 */ X(tR20) X(tR21) X(tR22) X(tR23) X(tR24) X(tR25) X(tR26) X(tR27) \
  /* 222 */ X(tR28) X(tR29) X(tR30) X(tR31) X(tX) X(tY) X(tZ) \
  /* 229 */ X(tVARIABLE_DEF) X(tOPTIONBOOL) X(tOPTIONLIST) X(tOPTIONINT) \
  /* 233 */ X(tOPTIONFLOAT) X(tOPTIONSIZE) X(tDEFAULT) X(tSWITCH) X(tCASE) \
  /* 238 */ X(tENDCASE) X(tENDSWITCH) X(tREFERENCED) X(tDS_IN) X(tDS_OUT) \
  /* 243 */ X(tSIPC) X(tSIPS) X(tSOPC) X(tSOPS) X(tBRA) X(tBSR) \
  /* 249 */ X(tOUTPUT_UNIT) X(tHIGHLIGHT) X(tPB) X(tPW) X(tPL) X(tENABLED) \
  /* 255 */ X(tOUTPUT_DB) X(tBITMAP) X(tINVBITMAP) X(tLDI) X(tFOR) X(tTO) \
  /* 261 */ X(tSTEP) X(tFEND) X(tNEXT) X(tMORSE) X(tROMAN) X(tINTTOPMID) \
  /* 267 */ X(tPMIDTOINT) \
  /* 268 */ X(tOUTPUT_LIST) X(tOUTPUT_DEPS) X(tOUTPUT_ELF)

// Sixteen bits are needed, as the highest code, 270, does not fit in a byte. The enumeration is
// unscoped, so a token converts to an integer by itself when it is compared with kTokenCount or
// used as an array index.
enum TToken : uint16_t {
#define KRV_TOKEN_ENUMERATOR(name) name,
  // No entry gets an explicit value, so the compiler counts up from tNil = 0 and position in the
  // list alone decides the code.
  KRV_TOKEN_LIST(KRV_TOKEN_ENUMERATOR)
#undef KRV_TOKEN_ENUMERATOR
};

// One more than the highest code. It sizes the name table and bounds the lookup in TokenName, so
// it has to change with the list.
constexpr int kTokenCount = 271;
// Ties the count to the last entry: 270 + 1 == 271. Adding or removing a single entry before
// tOUTPUT_ELF stops the build until the count follows, but two swapped entries pass, since only
// the last ordinal is checked. A new last entry must be named here in its place.
static_assert(tOUTPUT_ELF + 1 == kTokenCount);

namespace token_detail {
// Indexed by code: the # operator turns each entry into its own spelling, in list order.
inline constexpr const char* kTokenNames[kTokenCount] = {
#define KRV_TOKEN_NAME(name) #name,
    KRV_TOKEN_LIST(KRV_TOKEN_NAME)
#undef KRV_TOKEN_NAME
};
}  // namespace token_detail

// The enumerator's own name ("tLDI"), for diagnostics and tests; "?" for a
// value outside the enumeration. A constant expression, so that the keyword
// table can be built by the compiler.
constexpr const char* TokenName(TToken t) { return t < kTokenCount ? token_detail::kTokenNames[t] : "?"; }

}  // namespace krv
