// The keyword dispatch table: for every keyword, how it treats a pending label
// and which handler assembles it. A keyword whose handler is not built yet is
// listed with none and reports "Syntax Error".
#include <array>
#include <utility>

#include "driver/assembler.h"
#include "expr/evaluator.h"
#include "isa/branches.h"
#include "isa/instructions.h"
#include "isa/operands.h"
#include "statements/handlers.h"
#include "statements/keyword_roles.h"

namespace krv {

namespace {

// The instruction handlers take an Isa rather than the run. The statement loop
// calls every handler alike, with the run, so each instruction handler is
// reached through one of these; a call through two kinds of handler would
// cost the loop more than the jump they add.
template <IsaHandler kHandler>
void OnIsa(Assembler& a) {
  // The target is a template argument, so it is fixed when the wrapper is compiled.
  // OnIsa<HandleLd>, for example, can only end in HandleLd, and it hands over the run's own `isa`
  // member.
  kHandler(a.isa);
}
// The family number is part of the function's type arguments, so each family gets a function of
// its own with the plain KeywordHandler signature. That lets BuildDispatch settle the family once,
// when it fills the table, and the number need not be passed or looked up again when a statement
// is assembled.
template <int kFamily>
void OnFamily(Assembler& a) {
  kFamilyHandlers[kFamily](a.isa);
}
// Turns the numbers 0 to n-1 into an array of function pointers in which entry i is OnFamily<i>; a
// sequence of 0, 1, 2 gives OnFamily<0>, OnFamily<1>, OnFamily<2>. The parameter has no name
// because only its type matters: the compiler deduces the numbers from it.
template <int... kFamily>
constexpr std::array<KeywordHandler, sizeof...(kFamily)> FamilyEntries(
    std::integer_sequence<int, kFamily...>) {
  return {OnFamily<kFamily>...};
}
// Holds kInstructionFamilies entries, numbered from 0. BuildDispatch indexes it with the result of
// InstructionFamily without an upper check, so that function must return either a negative number
// or one below kInstructionFamilies.
constexpr auto kOnFamily = FamilyEntries(std::make_integer_sequence<int, kInstructionFamilies>());

// An instruction handler and its entry for the statement loop.
struct IsaEntry {
  // Kept beside the entry because the wrapper hides which handler it calls; BuildDispatch needs
  // the original pointer to recognise HandleInstruction.
  IsaHandler handler;
  KeywordHandler entry;
};
// Both members come from the one template argument, so a row cannot pair a handler with the
// wrapper of another. kIsa<HandleLd> is the pair HandleLd and OnIsa<HandleLd>.
template <IsaHandler kHandler>
constexpr IsaEntry kIsa{kHandler, OnIsa<kHandler>};

// One line of kRows. The type of the third value picks the constructor, so directive rows and
// instruction rows can be written alike in the same table.
struct KeywordRow {
  // For a handler that takes the run itself: `instruction` stays null and `isa` false, so
  // BuildDispatch never exchanges the handler of such a row.
  constexpr KeywordRow(TToken t, LabelUse l, KeywordHandler h) : token(t), label(l), handler(h) {}
  // For a kIsa pair: the wrapper becomes the callable handler, and the wrapped function is stored
  // only for identification.
  constexpr KeywordRow(TToken t, LabelUse l, IsaEntry i)
      : token(t), label(l), handler(i.entry), instruction(i.handler), isa(true) {}
  // Used directly as an index into both actions_ and kRowKinds, so it must be below kTokenCount.
  TToken token;
  LabelUse label;
  KeywordHandler handler = nullptr;
  // Never called through this pointer; BuildDispatch only compares it with HandleInstruction.
  IsaHandler instruction = nullptr;
  bool isa = false;  // made from an instruction handler, so `instruction` is set
};

// The IF family is listed with this value too, although its handlers refuse a label on their line:
// they test labelOnLine for that, not the pending label.
constexpr LabelUse kFirst = LabelUse::DefineFirst;
// The handler deals with the pending label itself. HandleDv shows the pattern: it reads
// pendingLabel, reports an error when there is none, defines the symbol and then clears the field.
constexpr LabelUse kOwns = LabelUse::OwnsLabel;

// Several keywords may share a handler, as tDB and tDEFB do. The order of rows carries no meaning
// as long as each token is listed once; with a repeated token the later row would win in
// BuildDispatch. A new keyword needs a row here and a handler that is not null, because kRowKinds
// counts the row itself as proof of a handler.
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
    {tRJMP, kFirst, kIsa<HandleRelativeJump>}, {tRJP, kFirst, kIsa<HandleRelativeJump>},
    {tRCALL, kFirst, kIsa<HandleRelativeJump>}, {tJMP, kFirst, kIsa<HandleAbsoluteJump>},
    {tCALL, kFirst, kIsa<HandleAbsoluteJump>}, {tJP, kFirst, kIsa<HandleAutoJump>},
    {tBRA, kFirst, kIsa<HandleAutoJump>}, {tBSR, kFirst, kIsa<HandleAutoJump>},
    {tBBS, kFirst, kIsa<HandleStatusBranch>}, {tBBC, kFirst, kIsa<HandleStatusBranch>},
    {tBCS, kFirst, kIsa<HandleConditionalBranch>}, {tBEQ, kFirst, kIsa<HandleConditionalBranch>},
    {tBMI, kFirst, kIsa<HandleConditionalBranch>}, {tBVS, kFirst, kIsa<HandleConditionalBranch>},
    {tBLT, kFirst, kIsa<HandleConditionalBranch>}, {tBHS, kFirst, kIsa<HandleConditionalBranch>},
    {tBTS, kFirst, kIsa<HandleConditionalBranch>}, {tBIE, kFirst, kIsa<HandleConditionalBranch>},
    {tBCC, kFirst, kIsa<HandleConditionalBranch>}, {tBNE, kFirst, kIsa<HandleConditionalBranch>},
    {tBPL, kFirst, kIsa<HandleConditionalBranch>}, {tBVC, kFirst, kIsa<HandleConditionalBranch>},
    {tBGE, kFirst, kIsa<HandleConditionalBranch>}, {tBHC, kFirst, kIsa<HandleConditionalBranch>},
    {tBTC, kFirst, kIsa<HandleConditionalBranch>}, {tBID, kFirst, kIsa<HandleConditionalBranch>},

    // Data transfer.
    {tLD, kFirst, kIsa<HandleLd>}, {tLDW, kFirst, kIsa<HandleLdw>}, {tMOVW, kFirst, kIsa<HandleMovw>},
    {tLPM, kFirst, kIsa<HandleLpm>}, {tELPM, kFirst, kIsa<HandleElpm>}, {tPUSH, kFirst, kIsa<HandlePush>},
    {tPOP, kFirst, kIsa<HandlePop>},

    // Every other instruction.
    {tNOP, kFirst, kIsa<HandleInstruction>}, {tCLC, kFirst, kIsa<HandleInstruction>},
    {tCLH, kFirst, kIsa<HandleInstruction>}, {tCLI, kFirst, kIsa<HandleInstruction>},
    {tCLN, kFirst, kIsa<HandleInstruction>}, {tCLS, kFirst, kIsa<HandleInstruction>},
    {tCLT, kFirst, kIsa<HandleInstruction>}, {tCLV, kFirst, kIsa<HandleInstruction>},
    {tCLZ, kFirst, kIsa<HandleInstruction>}, {tSEC, kFirst, kIsa<HandleInstruction>},
    {tSEH, kFirst, kIsa<HandleInstruction>}, {tSEI, kFirst, kIsa<HandleInstruction>},
    {tSEN, kFirst, kIsa<HandleInstruction>}, {tSES, kFirst, kIsa<HandleInstruction>},
    {tSET, kFirst, kIsa<HandleInstruction>}, {tSEV, kFirst, kIsa<HandleInstruction>},
    {tSEZ, kFirst, kIsa<HandleInstruction>}, {tRET, kFirst, kIsa<HandleInstruction>},
    {tRETI, kFirst, kIsa<HandleInstruction>}, {tIJMP, kFirst, kIsa<HandleInstruction>},
    {tICALL, kFirst, kIsa<HandleInstruction>}, {tEIJMP, kFirst, kIsa<HandleInstruction>},
    {tEICALL, kFirst, kIsa<HandleInstruction>}, {tBREAK, kFirst, kIsa<HandleInstruction>},
    {tSPM, kFirst, kIsa<HandleInstruction>}, {tSLEEP, kFirst, kIsa<HandleInstruction>},
    {tWDR, kFirst, kIsa<HandleInstruction>}, {tADIW, kFirst, kIsa<HandleInstruction>},
    {tSBIW, kFirst, kIsa<HandleInstruction>}, {tBCLR, kFirst, kIsa<HandleInstruction>},
    {tBSET, kFirst, kIsa<HandleInstruction>}, {tCPC, kFirst, kIsa<HandleInstruction>},
    {tCPSE, kFirst, kIsa<HandleInstruction>}, {tMOV, kFirst, kIsa<HandleInstruction>},
    {tMUL, kFirst, kIsa<HandleInstruction>}, {tSBIC, kFirst, kIsa<HandleInstruction>},
    {tSBIS, kFirst, kIsa<HandleInstruction>}, {tSBRC, kFirst, kIsa<HandleInstruction>},
    {tSBRS, kFirst, kIsa<HandleInstruction>}, {tSBR, kFirst, kIsa<HandleInstruction>},
    {tCBR, kFirst, kIsa<HandleInstruction>}, {tTST, kFirst, kIsa<HandleInstruction>},
    {tBLD, kFirst, kIsa<HandleInstruction>}, {tBST, kFirst, kIsa<HandleInstruction>},
    {tCBI, kFirst, kIsa<HandleInstruction>}, {tSBI, kFirst, kIsa<HandleInstruction>},
    {tFMUL, kFirst, kIsa<HandleInstruction>}, {tFMULS, kFirst, kIsa<HandleInstruction>},
    {tFMULSU, kFirst, kIsa<HandleInstruction>}, {tMULS, kFirst, kIsa<HandleInstruction>},
    {tMULSU, kFirst, kIsa<HandleInstruction>}, {tIN, kFirst, kIsa<HandleInstruction>},
    {tOUT, kFirst, kIsa<HandleInstruction>}, {tCOM, kFirst, kIsa<HandleInstruction>},
    {tNEG, kFirst, kIsa<HandleInstruction>}, {tSWAP, kFirst, kIsa<HandleInstruction>},
    {tASR, kFirst, kIsa<HandleInstruction>}, {tLSR, kFirst, kIsa<HandleInstruction>},
    {tROR, kFirst, kIsa<HandleInstruction>}, {tSER, kFirst, kIsa<HandleInstruction>},
    {tLSL, kFirst, kIsa<HandleInstruction>}, {tROL, kFirst, kIsa<HandleInstruction>},
    {tCLR, kFirst, kIsa<HandleInstruction>}, {tADC, kFirst, kIsa<HandleInstruction>},
    {tADD, kFirst, kIsa<HandleInstruction>}, {tCP, kFirst, kIsa<HandleInstruction>},
    {tDEC, kFirst, kIsa<HandleInstruction>}, {tINC, kFirst, kIsa<HandleInstruction>},
    {tSBC, kFirst, kIsa<HandleInstruction>}, {tSUB, kFirst, kIsa<HandleInstruction>},
    {tEOR, kFirst, kIsa<HandleInstruction>}, {tAND, kFirst, kIsa<HandleInstruction>},
    {tOR, kFirst, kIsa<HandleInstruction>}, {tXOR, kFirst, kIsa<HandleInstruction>},
    {tLDI, kFirst, kIsa<HandleInstruction>}, {tSIPC, kFirst, kIsa<HandleInstruction>},
    {tSIPS, kFirst, kIsa<HandleInstruction>}, {tSOPC, kFirst, kIsa<HandleInstruction>},
    {tSOPS, kFirst, kIsa<HandleInstruction>},
};

}  // namespace

// Copies kRows into actions_, indexed by token, so that finding a keyword's action takes one array
// access instead of a search through the rows.
void Statements::BuildDispatch() {
  // Gives tokens without a row the default action, and clears whatever an earlier call left
  // behind.
  actions_.fill(KeywordAction{});
  for (const KeywordRow& row : kRows) {
    // Starts from the row's own handler and changes it only for HandleInstruction rows. A negative
    // family leaves OnIsa<HandleInstruction> in place. Rows with a handler of their own, such as
    // tLD with HandleLd, are not touched, whatever family their token might have.
    KeywordHandler handler = row.handler;
    // A keyword of the encoder table goes to its family's handler at once.
    if (row.instruction == HandleInstruction && InstructionFamily(row.token) >= 0)
      handler = kOnFamily[static_cast<size_t>(InstructionFamily(row.token))];
    // The label use is taken from the row in either case; choosing a family handler changes only
    // the function called.
    actions_[row.token] = KeywordAction{row.label, handler};
  }
}

namespace {
// Whether a keyword has an instruction row and whether it has a row at all
// (every row has a handler), worked out from the rows once, by the compiler.
constexpr uint8_t kInstructionRow = 1, kHandlerRow = 2;
// Built apart from actions_, so IsInstructionKeyword and RolesOf give right answers even before
// BuildDispatch has run.
constexpr auto kRowKinds = [] {
  // Starts at zero, which remains the value of a token without a row.
  std::array<uint8_t, kTokenCount> kinds{};
  // The conditional is evaluated before the |=, so an instruction row sets both bits and a
  // directive row only the second: tLD gets 3, tDB gets 2.
  for (const KeywordRow& row : kRows) kinds[row.token] |= row.isa ? kInstructionRow | kHandlerRow : kHandlerRow;
  return kinds;
}();
}  // namespace

// The token is not range-checked; it must be below kTokenCount.
bool IsInstructionKeyword(TToken t) { return kRowKinds[t] & kInstructionRow; }

// The roles do not exclude one another. tAND, for example, has an instruction row and is also an
// operator, so a caller must not stop at the first role that is set.
KeywordRoles RolesOf(TToken t) {
  KeywordRoles r;
  r.instruction = kRowKinds[t] & kInstructionRow;
  // Set for every keyword that has a row, instructions included, because an instruction row
  // carries both bits. To find keywords that are directives only, test that `instruction` is not
  // set as well.
  r.directive = kRowKinds[t] & kHandlerRow;
  // The range test relies on tR0 to tR31 being consecutive in TToken; a token inserted between
  // them would be taken for a register. tX, tY and tZ are compared singly and may stand anywhere.
  r.reg = (t >= tR0 && t <= tR31) || t == tX || t == tY || t == tZ;
  r.function = Evaluator::IsFunctionKeyword(t);
  // tAND, tOR and tXOR are also instructions in kRows, while tNOT, tMOD, tSHL and tSHR have no row
  // there and so get neither of the first two roles.
  r.op = t == tAND || t == tOR || t == tXOR || t == tNOT || t == tMOD || t == tSHL || t == tSHR;
  return r;
}

}  // namespace krv
