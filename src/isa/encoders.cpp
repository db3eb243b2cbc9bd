// The encoders of the arithmetic, logic, bit and I/O instructions. Every
// mnemonic has one row: its family, base opcode(s), the feature bit it needs
// and what it does to the segment's flow and skip flags. One encoder per
// family reads the operands and plants the word.
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "cpu/cpu.h"
#include "diag/diagnostics.h"
#include "driver/pass_state.h"
#include "expr/evaluator.h"
#include "image/image.h"
#include "source/lexer.h"
#include "statements/data.h"
#include "symbols/symbols.h"
#include "isa/operands.h"
#include "isa/instructions.h"

namespace krv {

namespace {

enum class Family : uint8_t {
  Implied,          // no operands
  Guarded,          // no operands, planted only with the feature
  OneReg,           // Rd
  OneRegOrPair,     // Rd, or a pair X/Y/Z with the ADIW feature
  DoubledOrPair,    // Rd as the doubled-register word, or a pair
  Doubled,          // Rd, planted as Rd,Rd
  Upper,            // Rd with d in 16..31
  TwoReg,           // Rd, Rr
  RegOrImm,         // Rd, Rr or Rd, #K
  LoadImm,          // Rd, K or Rd, #K
  MaskSet,          // Rd, #K
  MaskClear,        // Rd, #K, planted with the complement of K
  SignedMul,        // Rd, Rr both 16..31
  MiddleMul,        // Rd, Rr both 16..23
  WordImm,          // pair, #K
  StatusBit,        // #s
  RegBit,           // Rd, #b; as skip instructions (SBRC, SBRS) Rr, #b
  PortIn,           // Rd, A
  PortOut,          // A, Rr
  PortBit,          // A, #b with A below 32
  PortBitInput,     // as PortBit, A declared an input port
  PortBitOutput,    // as PortBit, A declared an output port
};

// What the instruction does to flow beyond the word's own planting.
enum class Flow : uint8_t { Runs, Stops };

struct InstructionRow {
  TToken token;
  Family family;
  uint16_t base;   // the opcode, or the register form's
  uint16_t base2;  // the immediate or pair form's
  uint32_t feature;  // needed feature bit; 0 for none (pair forms: ADIW)
  Flow flow;
  bool skip;  // a skip instruction: checked after a skip, and sets afterSkip
};

constexpr Flow kRuns = Flow::Runs;
constexpr Flow kStops = Flow::Stops;

constexpr InstructionRow kInstructions[] = {
    {tNOP, Family::Implied, 0x0000, 0, 0, kRuns, false},
    {tSEC, Family::Implied, 0x9408, 0, 0, kRuns, false},
    {tCLC, Family::Implied, 0x9488, 0, 0, kRuns, false},
    {tSEZ, Family::Implied, 0x9418, 0, 0, kRuns, false},
    {tCLZ, Family::Implied, 0x9498, 0, 0, kRuns, false},
    {tSEN, Family::Implied, 0x9428, 0, 0, kRuns, false},
    {tCLN, Family::Implied, 0x94A8, 0, 0, kRuns, false},
    {tSEV, Family::Implied, 0x9438, 0, 0, kRuns, false},
    {tCLV, Family::Implied, 0x94B8, 0, 0, kRuns, false},
    {tSES, Family::Implied, 0x9448, 0, 0, kRuns, false},
    {tCLS, Family::Implied, 0x94C8, 0, 0, kRuns, false},
    {tSEH, Family::Implied, 0x9458, 0, 0, kRuns, false},
    {tCLH, Family::Implied, 0x94D8, 0, 0, kRuns, false},
    {tSET, Family::Implied, 0x9468, 0, 0, kRuns, false},
    {tCLT, Family::Implied, 0x94E8, 0, 0, kRuns, false},
    {tSEI, Family::Implied, 0x9478, 0, 0, kRuns, false},
    {tCLI, Family::Implied, 0x94F8, 0, 0, kRuns, false},
    {tSLEEP, Family::Implied, 0x9588, 0, 0, kRuns, false},
    {tWDR, Family::Implied, 0x95A8, 0, 0, kRuns, false},
    {tRET, Family::Implied, kRetOpcode, 0, 0, kStops, false},
    {tRETI, Family::Implied, 0x9518, 0, 0, kStops, false},
    {tIJMP, Family::Guarded, 0x9409, 0, cfIJMP, kStops, false},
    {tICALL, Family::Guarded, 0x9509, 0, cfIJMP, kRuns, false},
    {tEIJMP, Family::Guarded, 0x9419, 0, cf22BitPC, kStops, false},
    {tEICALL, Family::Guarded, 0x9519, 0, cf22BitPC, kRuns, false},
    {tBREAK, Family::Guarded, 0x9598, 0, cfBREAK, kRuns, false},
    {tSPM, Family::Guarded, 0x95E8, 0, cfSPM, kRuns, false},
    {tCOM, Family::OneReg, 0x9400, 0, 0, kRuns, false},
    {tNEG, Family::OneReg, 0x9401, 0, 0, kRuns, false},
    {tSWAP, Family::OneReg, 0x9402, 0, 0, kRuns, false},
    {tASR, Family::OneReg, 0x9405, 0, 0, kRuns, false},
    {tLSR, Family::OneReg, 0x9406, 0, 0, kRuns, false},
    {tROR, Family::OneReg, 0x9407, 0, 0, kRuns, false},
    {tINC, Family::OneRegOrPair, 0x9403, 0x9601, cfADIW, kRuns, false},
    {tDEC, Family::OneRegOrPair, 0x940A, 0x9701, cfADIW, kRuns, false},
    {tTST, Family::DoubledOrPair, 0x2000, 0x9700, cfADIW, kRuns, false},
    {tCLR, Family::Doubled, 0x2400, 0, 0, kRuns, false},
    {tLSL, Family::Doubled, 0x0C00, 0, 0, kRuns, false},
    {tROL, Family::Doubled, 0x1C00, 0, 0, kRuns, false},
    {tSER, Family::Upper, 0xEF0F, 0, 0, kRuns, false},
    {tADD, Family::TwoReg, 0x0C00, 0, 0, kRuns, false},
    {tADC, Family::TwoReg, 0x1C00, 0, 0, kRuns, false},
    {tEOR, Family::TwoReg, 0x2400, 0, 0, kRuns, false},
    {tXOR, Family::TwoReg, 0x2400, 0, 0, kRuns, false},
    {tCPC, Family::TwoReg, 0x0400, 0, 0, kRuns, false},
    {tCPSE, Family::TwoReg, 0x1000, 0, 0, kRuns, true},
    {tMUL, Family::TwoReg, 0x9C00, 0, cfMUL, kRuns, false},
    {tAND, Family::RegOrImm, 0x2000, 0x7000, 0, kRuns, false},
    {tOR, Family::RegOrImm, 0x2800, 0x6000, 0, kRuns, false},
    {tMOV, Family::RegOrImm, 0x2C00, 0xE000, 0, kRuns, false},
    {tCP, Family::RegOrImm, 0x1400, 0x3000, 0, kRuns, false},
    {tSBC, Family::RegOrImm, 0x0800, 0x4000, 0, kRuns, false},
    {tSUB, Family::RegOrImm, 0x1800, 0x5000, 0, kRuns, false},
    {tLDI, Family::LoadImm, 0xE000, 0, 0, kRuns, false},
    {tCBR, Family::MaskClear, 0x7000, 0, 0, kRuns, false},
    {tSBR, Family::MaskSet, 0x6000, 0, 0, kRuns, false},
    {tMULS, Family::SignedMul, 0x0200, 0, cfMULS, kRuns, false},
    {tMULSU, Family::MiddleMul, 0x0300, 0, cfMULS, kRuns, false},
    {tFMUL, Family::MiddleMul, 0x0308, 0, cfFMUL, kRuns, false},
    {tFMULS, Family::MiddleMul, 0x0380, 0, cfFMUL, kRuns, false},
    {tFMULSU, Family::MiddleMul, 0x0388, 0, cfFMUL, kRuns, false},
    {tADIW, Family::WordImm, 0x9600, 0, cfADIW, kRuns, false},
    {tSBIW, Family::WordImm, 0x9700, 0, cfADIW, kRuns, false},
    {tBSET, Family::StatusBit, 0x9408, 0, 0, kRuns, false},
    {tBCLR, Family::StatusBit, 0x9488, 0, 0, kRuns, false},
    {tBLD, Family::RegBit, 0xF800, 0, 0, kRuns, false},
    {tBST, Family::RegBit, 0xFA00, 0, 0, kRuns, false},
    {tSBRC, Family::RegBit, 0xFC00, 0, 0, kRuns, true},
    {tSBRS, Family::RegBit, 0xFE00, 0, 0, kRuns, true},
    {tIN, Family::PortIn, 0xB000, 0, 0, kRuns, false},
    {tOUT, Family::PortOut, 0xB800, 0, 0, kRuns, false},
    {tCBI, Family::PortBit, 0x9800, 0, 0, kRuns, false},
    {tSBI, Family::PortBit, 0x9A00, 0, 0, kRuns, false},
    {tSBIC, Family::PortBit, 0x9900, 0, 0, kRuns, true},
    {tSBIS, Family::PortBit, 0x9B00, 0, 0, kRuns, true},
    {tSIPC, Family::PortBitInput, 0x9900, 0, 0, kRuns, true},
    {tSIPS, Family::PortBitInput, 0x9B00, 0, 0, kRuns, true},
    {tSOPC, Family::PortBitOutput, 0x9900, 0, 0, kRuns, true},
    {tSOPS, Family::PortBitOutput, 0x9B00, 0, 0, kRuns, true},
};

// The row of each keyword, or null; built by the compiler, so that the
// look-up of every instruction needs no test that it was built.
constexpr std::array<const InstructionRow*, kTokenCount> kRowIndex = [] {
  std::array<const InstructionRow*, kTokenCount> t{};
  for (const InstructionRow& row : kInstructions) t[row.token] = &row;
  return t;
}();

// base | d << 4 | (r & 15) | (r & 16) << 5
int32_t TwoRegWord(int32_t base, int32_t d, int32_t r) {
  return base | (d & 31) << 4 | (r & 15) | (r & 16) << 5;
}

// base | (d & 15) << 4 | K low nibble | K high nibble << 8
int32_t RegImmWord(int32_t base, int32_t d, int32_t k) {
  return base | (d & 15) << 4 | (k & 15) | (k & 0xF0) << 4;
}

// base | (A & 31) << 3 | b
int32_t PortBitWord(int32_t base, int32_t port, int32_t b) { return base | (port & 31) << 3 | (b & 7); }

// Plants one instruction word; a skip instruction then marks the segment, so
// that what follows it can be checked.
void Plant(Isa& a, const InstructionRow& row, int32_t word) {
  a.image.PlantWord(word);
  if (row.skip) a.segment().afterSkip = true;
}

bool FeatureOk(Isa& a, uint32_t feature) {
  if (feature == 0 || a.cpu.Has(feature)) return true;
  a.diag.ReportError(eUnsupportedByCpu);
  return false;
}

void SyntaxError(Isa& a) { a.diag.ReportError(eSyntaxError); }

// An operand that starts like a value where "#" and a value belong: a number,
// a name, a parenthesis, a sign or the program counter. Keywords (X, a
// directive) and a missing operand stay syntax errors.
bool ValueWithoutHash(Isa& a) {
  Lexer& lex = a.lex;
  lex.PeekItem();
  switch (lex.Item()) {
    case I_Integer:
    case I_Ident:
      return true;
    case I_Char:
      return lex.IsChar("(") || lex.IsChar("-") || lex.IsChar("$") || lex.IsChar("~");
    default:
      return false;
  }
}

// Rd "," with the comma required: false (201 reported) when either is missing.
bool ReadRegisterComma(Isa& a, int32_t& d) {
  if (!ReadRegister(a, d) || !PeekComma(a)) {
    SyntaxError(a);
    return false;
  }
  ExpectComma(a);
  return true;
}

// Implied: base.
void EncodeImplied(Isa& a, const InstructionRow& row) {
  if (row.flow == kStops) {
    a.image.PlantWordNoFlow(row.base);
  } else {
    a.image.PlantWord(row.base);
  }
}

// Rd: base | d << 4.
void EncodeOneReg(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (!ReadRegister(a, d)) return SyntaxError(a);
  a.image.PlantWord(row.base | d << 4);
}

// Rd: the register form; pair: base2 | p << 4 (only X, Y, Z get here, as
// r24 to r31 read as registers first).
void EncodeRegOrPair(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (ReadRegister(a, d)) {
    a.image.PlantWord(row.family == Family::DoubledOrPair ? TwoRegWord(row.base, d, d) : row.base | d << 4);
    return;
  }
  int32_t p = 0;
  if (!ReadWordPair(a, p)) return SyntaxError(a);
  if (!FeatureOk(a, row.feature)) return;
  a.image.PlantWord(row.base2 | p << 4);
}

// Rd: the two-register word with r = d.
void EncodeDoubled(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (!ReadRegister(a, d)) return SyntaxError(a);
  a.image.PlantWord(TwoRegWord(row.base, d, d));
}

// Rd (16..31): 0xEF0F | (d & 15) << 4.
void EncodeUpper(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (!ReadUpperRegister(a, d)) return SyntaxError(a);
  a.image.PlantWord(row.base | (d & 15) << 4);
}

// Rd, Rr: base | d << 4 | (r & 15) | (r & 16) << 5.
void EncodeTwoReg(Isa& a, const InstructionRow& row) {
  if (!FeatureOk(a, row.feature)) return;
  int32_t d = 0, r = 0;
  if (!ReadRegisterComma(a, d)) return;
  if (!ReadRegister(a, r)) return SyntaxError(a);
  Plant(a, row, TwoRegWord(row.base, d, r));
}

// Rd, Rr: the two-register word with base; Rd, #K (d 16..31): the
// register-immediate word with base2.
void EncodeRegOrImm(Isa& a, const InstructionRow& row) {
  int32_t d = 0, r = 0;
  if (!ReadRegisterComma(a, d)) return;
  if (ReadRegister(a, r)) {
    a.image.PlantWord(TwoRegWord(row.base, d, r));
    return;
  }
  if (!PeekHash(a)) return ValueWithoutHash(a) ? ReportMissingHash(a) : SyntaxError(a);
  a.lex.AcceptItem();
  const int32_t k = a.eval.EvalByte();
  if (d < 16) return ReportInvalidRegister(a, d, "r16 to r31 with an immediate");
  a.image.PlantWord(RegImmWord(row.base2, d, k));
}

// Rd, K with an optional "#" (d 16..31): the register-immediate word.
void EncodeLoadImm(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (!ReadRegister(a, d)) return SyntaxError(a);
  ExpectComma(a);
  if (PeekHash(a)) a.lex.AcceptItem();
  const int32_t k = a.eval.EvalByte();
  if (d < 16) return ReportInvalidRegister(a, d, "r16 to r31 with an immediate");
  a.image.PlantWord(RegImmWord(row.base, d, k));
}

// Rd, #K (d 16..31): the register-immediate word with K, or 255 - K for CBR.
void EncodeMask(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (!ReadRegisterComma(a, d)) return;
  if (!PeekHash(a)) return ValueWithoutHash(a) ? ReportMissingHash(a) : SyntaxError(a);
  a.lex.AcceptItem();
  const int32_t k = a.eval.EvalUnsignedByte();
  // A mask below 8 looks like a bit number was meant.
  if (k < 8) {
    const bool set = row.family == Family::MaskSet;
    const std::string reg = "r" + std::to_string(d);
    const std::string bit = std::to_string(k);
    a.diag.ReportWarningOncePerLine(std::string(set ? "SBR sets" : "CBR clears") +
                                    " the bits of a mask, not a bit number: for bit " + bit + " write " +
                                    (set ? "SBR " : "CBR ") + reg + ", #1<<" + bit);
  }
  if (d < 16) return ReportInvalidRegister(a, d, "r16 to r31 with an immediate");
  a.image.PlantWord(RegImmWord(row.base, d, row.family == Family::MaskClear ? 255 - k : k));
}

// Rd, Rr both 16..31: base | (d & 15) << 4 | (r & 15); both 16..23:
// base | (d & 7) << 4 | (r & 7).
void EncodeMultiply(Isa& a, const InstructionRow& row) {
  if (!FeatureOk(a, row.feature)) return;
  const bool middle = row.family == Family::MiddleMul;
  auto read = middle ? ReadMiddleRegister : ReadUpperRegister;
  int32_t d = 0, r = 0;
  if (!read(a, d) || !PeekComma(a)) return SyntaxError(a);
  ExpectComma(a);
  if (!read(a, r)) return SyntaxError(a);
  const int32_t mask = middle ? 7 : 15;
  a.image.PlantWord(row.base | (d & mask) << 4 | (r & mask));
}

// pair, #K: base | p << 4 | (K & 15) | (K & 0x30) << 2.
void EncodeWordImm(Isa& a, const InstructionRow& row) {
  if (!FeatureOk(a, row.feature)) return;
  int32_t p = 0;
  if (!ReadWordPair(a, p) || !AcceptComma(a)) return SyntaxError(a);
  const int32_t k = ReadImmediate6(a);
  a.image.PlantWord(row.base | p << 4 | (k & 15) | (k & 0x30) << 2);
}

// #s: base | s << 4.
void EncodeStatusBit(Isa& a, const InstructionRow& row) {
  const int32_t s = ReadBitNumber(a);
  a.image.PlantWord(row.base | s << 4);
}

// Rd, #b: base | (d & 31) << 4 | b. The skip forms need the comma present.
void EncodeRegBit(Isa& a, const InstructionRow& row) {
  int32_t d = 0;
  if (row.skip) {
    if (!ReadRegisterComma(a, d)) return;
  } else {
    if (!ReadRegister(a, d)) return SyntaxError(a);
    ExpectComma(a);
  }
  const int32_t b = ReadBitNumber(a);
  Plant(a, row, row.base | (d & 31) << 4 | (b & 7));
}

// Rd, A: 0xB000 | d << 4 | (A & 15) | (A & 0x30) << 5.
void EncodePortIn(Isa& a, const InstructionRow& row) {
  int32_t d = 0, port = 0;
  if (!ReadRegisterComma(a, d)) return;
  if (!ReadPortAddress(a, port)) return;
  a.image.PlantWord(row.base | (d & 31) << 4 | (port & 15) | (port & 0x30) << 5);
}

// A, Rr: 0xB800 | r << 4 | (A & 15) | (A & 0x30) << 5.
void EncodePortOut(Isa& a, const InstructionRow& row) {
  int32_t port = 0, r = 0;
  if (!ReadPortAddress(a, port)) return;
  if (!PeekComma(a)) return SyntaxError(a);
  ExpectComma(a);
  if (!ReadRegister(a, r)) return SyntaxError(a);
  a.image.PlantWord(row.base | (r & 31) << 4 | (port & 15) | (port & 0x30) << 5);
}

// A, #b with A below 32: base | A << 3 | b. The direction forms also need
// the port declared as input (DS_IN) or output (DS_OUT).
void EncodePortBit(Isa& a, const InstructionRow& row) {
  int32_t port = 0;
  if (!ReadPortAddress(a, port)) return;
  if (port >= 32) {
    a.diag.ReportError(eRangeError);
    return a.diag.Note("the bit instructions reach the first 32 I/O registers only: " + PortRangeText(a, 32));
  }
  if (row.family == Family::PortBitInput && a.data.IoDirection[port] != 1) {
    return a.diag.ReportError(eNotInputPort);
  }
  if (row.family == Family::PortBitOutput && a.data.IoDirection[port] != 2) {
    return a.diag.ReportError(eNotOutputPort);
  }
  if (!PeekComma(a)) return SyntaxError(a);
  ExpectComma(a);
  const int32_t b = ReadBitNumber(a);
  Plant(a, row, PortBitWord(row.base, port, b));
}

// Encodes `row` as a member of `family`, its family.
[[gnu::always_inline]] inline void Encode(Isa& a, const InstructionRow& row, Family family) {
  switch (family) {
    case Family::Implied: return EncodeImplied(a, row);
    case Family::Guarded: return a.image.PlantFeatureWord(row.base, row.flow == kRuns, row.feature);
    case Family::OneReg: return EncodeOneReg(a, row);
    case Family::OneRegOrPair:
    case Family::DoubledOrPair: return EncodeRegOrPair(a, row);
    case Family::Doubled: return EncodeDoubled(a, row);
    case Family::Upper: return EncodeUpper(a, row);
    case Family::TwoReg: return EncodeTwoReg(a, row);
    case Family::RegOrImm: return EncodeRegOrImm(a, row);
    case Family::LoadImm: return EncodeLoadImm(a, row);
    case Family::MaskSet:
    case Family::MaskClear: return EncodeMask(a, row);
    case Family::SignedMul:
    case Family::MiddleMul: return EncodeMultiply(a, row);
    case Family::WordImm: return EncodeWordImm(a, row);
    case Family::StatusBit: return EncodeStatusBit(a, row);
    case Family::RegBit: return EncodeRegBit(a, row);
    case Family::PortIn: return EncodePortIn(a, row);
    case Family::PortOut: return EncodePortOut(a, row);
    case Family::PortBit:
    case Family::PortBitInput:
    case Family::PortBitOutput: return EncodePortBit(a, row);
  }
}

// One handler per family: the statement loop calls the keyword's own, and
// the encoder is chosen when the table is built instead of per statement.
// The current item may have changed since the dispatch (an error reported
// for the pending label skips the line): then HandleInstruction decides.
template <Family kFamily>
void HandleFamily(Isa& a) {
  const InstructionRow* row = kRowIndex[a.lex.ItemToken()];
  if (!row || row->family != kFamily) return HandleInstruction(a);
  if (row->skip) CheckSkipAfterSkip(a);
  Encode(a, *row, kFamily);
}

template <size_t... kFamilies>
constexpr std::array<IsaHandler, sizeof...(kFamilies)> FamilyHandlers(std::index_sequence<kFamilies...>) {
  return {HandleFamily<static_cast<Family>(kFamilies)>...};
}

static_assert(static_cast<int>(Family::PortBitOutput) + 1 == kInstructionFamilies);

}  // namespace

constinit const std::array<IsaHandler, kInstructionFamilies> kFamilyHandlers =
    FamilyHandlers(std::make_index_sequence<kInstructionFamilies>());

void HandleInstruction(Isa& a) {
  const InstructionRow* row = kRowIndex[a.lex.ItemToken()];
  if (!row) return a.diag.ReportError(eSyntaxError);
  if (row->skip) CheckSkipAfterSkip(a);
  Encode(a, *row, row->family);
}

int InstructionFamily(int32_t token) {
  const InstructionRow* row = kRowIndex[static_cast<size_t>(token)];
  return row ? static_cast<int>(row->family) : -1;
}

}  // namespace krv
