// The data transfer instructions: the universal LD (register move, immediate,
// pointer modes, direct data space, and every store), LDW, MOVW, LPM, ELPM and
// the register lists of PUSH and POP.
//
// LD tests its feature bits in the middle of reading its operands and carries
// on after a 231: the error has skipped the rest of the line, so the forms
// whose operands were all read are still planted, the displacement and direct
// forms are planted with 0 for what could not be read, and the rest plant
// nothing. Every item taken after such a test is therefore taken only when it
// is still there, never blindly, so that the end of the line stays pending.
#include <cstdint>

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

// Takes the pending punctuation item c, if it is still there.
void TakeChar(Isa& a, const char* c) {
  a.lex.PeekItem();
  if (a.lex.IsChar(c)) a.lex.AcceptItem();
}

// 231 when the instruction set lacks the feature; the caller goes on.
void TestFeature(Isa& a, uint32_t mask) {
  if (!a.cpu.Has(mask)) a.diag.ReportError(eUnsupportedByCpu);
}

void Plant(Isa& a, int32_t word) { a.image.PlantWord(word & 0xFFFF); }

int32_t RegisterMoveWord(int32_t d, int32_t r) { return 0x2C00 | (d & 31) << 4 | (r & 15) | (r & 16) << 5; }

int32_t LoadImmediateWord(int32_t d, int32_t k) { return 0xE000 | (d & 15) << 4 | (k & 15) | (k & 0xF0) << 4; }

int32_t DisplacementWord(int32_t base, int32_t reg, int32_t q) {
  return base | (reg & 31) << 4 | (q & 7) | (q & 0x18) << 7 | (q & 0x20) << 8;
}

// Pointer-mode bases, indexed by pointer number (X = 1, Y = 2, Z = 3).
constexpr int32_t kLoadPlain[4] = {0, 0x900C, 0x8008, 0x8000};
constexpr int32_t kLoadPostInc[4] = {0, 0x900D, 0x9009, 0x9001};
constexpr int32_t kLoadPreDec[4] = {0, 0x900E, 0x900A, 0x9002};
constexpr int32_t kStorePlain[4] = {0, 0x920C, 0x8208, 0x8200};
constexpr int32_t kStorePostInc[4] = {0, 0x920D, 0x9209, 0x9201};
constexpr int32_t kStorePreDec[4] = {0, 0x920E, 0x920A, 0x9202};
constexpr int32_t kPointerX = 1, kPointerZ = 3;

// The source operand of LD Rd, ...
void LoadInto(Isa& a, int32_t d) {
  ExpectComma(a);
  int32_t r = 0, p = 0;
  if (ReadRegister(a, r)) {
    Plant(a, RegisterMoveWord(d, r));
  } else if (PeekHash(a)) {
    a.lex.AcceptItem();
    const int32_t k = a.eval.EvalByte();
    if (d >= 16) {
      Plant(a, LoadImmediateWord(d, k));
    } else {
      ReportInvalidRegister(a, d, "r16 to r31 with an immediate");
    }
  } else if (PeekMinus(a)) {
    TestFeature(a, cfLDD);
    TakeChar(a, "-");
    if (!ReadPointer(a, p)) return a.diag.ReportError(eSyntaxError);
    Plant(a, kLoadPreDec[p] | d << 4);
  } else if (ReadPointer(a, p)) {
    if (PeekPlus(a)) {
      a.lex.AcceptItem();
      if (AtStatementEnd(a)) {
        TestFeature(a, cfLDD);
        Plant(a, kLoadPostInc[p] | d << 4);
      } else {
        TestFeature(a, cfLDD);
        const int32_t q = a.eval.EvalUnsigned6();
        if (p == kPointerX) return a.diag.ReportError(eSyntaxError);
        Plant(a, DisplacementWord(kLoadPlain[p], d, q));
      }
    } else {
      // Plain Z exists on every device; X and Y need the pointer modes.
      if (p != kPointerZ) TestFeature(a, cfLDD);
      Plant(a, kLoadPlain[p] | d << 4);
    }
  } else {
    TestFeature(a, cfSRAM);
    a.eval.symbolSeen = false;
    const int32_t address = a.eval.EvalUnsignedWord();
    // A plain number here is more often a forgotten "#" than an address.
    if (!a.eval.symbolSeen) a.diag.ReportWarning(a.diag.statementLine, "- are you sure? This isn't a \"LDI\"");
    Plant(a, 0x9000 | d << 4);
    Plant(a, address);
  }
}

// LD P..., Rr: the stores through a pointer, P already read.
void StoreThrough(Isa& a, int32_t p) {
  int32_t r = 0;
  if (PeekPlus(a)) {
    a.lex.AcceptItem();
    if (PeekComma(a)) {
      TestFeature(a, cfLDD);
      TakeChar(a, ",");
      if (!ReadRegister(a, r)) return a.diag.ReportError(eSyntaxError);
      Plant(a, kStorePostInc[p] | r << 4);
    } else {
      TestFeature(a, cfLDD);
      const int32_t q = a.eval.EvalUnsigned6();
      if (!PeekComma(a)) return a.diag.ReportError(eSyntaxError);
      a.lex.AcceptItem();
      if (!ReadRegister(a, r)) return a.diag.ReportError(eSyntaxError);
      if (p == kPointerX) return a.diag.ReportError(eSyntaxError);
      Plant(a, DisplacementWord(kStorePlain[p], r, q));
    }
  } else if (PeekComma(a)) {
    a.lex.AcceptItem();
    if (!ReadRegister(a, r)) return a.diag.ReportError(eSyntaxError);
    if (p != kPointerZ) TestFeature(a, cfLDD);
    Plant(a, kStorePlain[p] | r << 4);
  } else {
    a.diag.ReportError(eSyntaxError);
  }
}

// LDI Rd, K as the LDW immediate form plants it.
void PlantLoadImmediate(Isa& a, int32_t d, int32_t k) { Plant(a, LoadImmediateWord(d, k & 0xFF)); }

// The implied, Rd, Z and Rd, Z+ forms of LPM and ELPM.
void ProgramLoad(Isa& a, uint32_t basic, uint32_t operandForm, int32_t implied, int32_t plain,
                 int32_t postInc) {
  if (!a.cpu.Has(basic)) return a.diag.ReportError(eUnsupportedByCpu);
  int32_t d = 0;
  // Without the operand forms any operands are left to the statement loop.
  if (!a.cpu.Has(operandForm) || !ReadRegister(a, d)) return Plant(a, implied);
  if (!PeekComma(a)) return a.diag.ReportError(eSyntaxError);
  ExpectComma(a);
  if (!PeekZ(a)) return a.diag.ReportError(eSyntaxError);
  a.lex.AcceptItem();
  if (PeekPlus(a)) {
    a.lex.AcceptItem();
    Plant(a, postInc | d << 4);
  } else {
    Plant(a, plain | d << 4);
  }
}

// A list of registers and pairs (X, Y, Z; r24 and up read as registers). A
// pair is pushed high byte first and popped low byte first.
void RegisterList(Isa& a, int32_t base, bool push) {
  if (!a.cpu.Has(cfPUSH)) return a.diag.ReportError(eUnsupportedByCpu);
  const bool afterSkip = a.segment().afterSkip;
  int32_t words = 0;
  bool commaPending = false;
  for (;;) {
    int32_t r = 0, p = 0;
    if (ReadRegister(a, r)) {
      Plant(a, base | r << 4);
      words += 1;
    } else if (ReadWordPair(a, p)) {
      const int32_t low = 24 + 2 * p, high = 25 + 2 * p;
      Plant(a, base | (push ? high : low) << 4);
      Plant(a, base | (push ? low : high) << 4);
      words += 2;
    } else {
      break;
    }
    commaPending = AcceptComma(a);
    if (!commaPending) break;
  }
  if (commaPending || words == 0) return a.diag.ReportError(eSyntaxError);
  if (afterSkip && words > 1) a.diag.ReportError(eIllegalSkip);
}

}  // namespace

void HandleLd(Isa& a) {
  int32_t d = 0, p = 0;
  if (ReadRegister(a, d)) return LoadInto(a, d);
  if (ReadPointer(a, p)) return StoreThrough(a, p);
  int32_t r = 0;
  if (PeekMinus(a)) {
    TestFeature(a, cfLDD);
    TakeChar(a, "-");
    if (!ReadPointer(a, p)) return a.diag.ReportError(eSyntaxError);
    ExpectComma(a);
    if (!ReadRegister(a, r)) return a.diag.ReportError(eSyntaxError);
    return Plant(a, kStorePreDec[p] | r << 4);
  }
  TestFeature(a, cfSRAM);
  const int32_t address = a.eval.EvalUnsignedWord();
  if (!PeekComma(a)) return a.diag.ReportError(eSyntaxError);
  a.lex.AcceptItem();
  if (!ReadRegister(a, r)) return a.diag.ReportError(eSyntaxError);
  Plant(a, 0x9200 | r << 4);
  Plant(a, address);
}

void HandleLdw(Isa& a) {
  int32_t dh = 0, dl = 0, sh = 0, sl = 0;
  if (!ReadRegisterPair(a, dh, dl)) return a.diag.ReportError(eSyntaxError);
  if (!AcceptComma(a)) return a.diag.ReportError(eSyntaxError);
  const bool afterSkip = a.segment().afterSkip;
  if (PeekHash(a)) {
    const int32_t k = ReadImmediate16(a);
    if (dl < 16 || dh < 16) return ReportInvalidRegister(a, dl < 16 ? dl : dh, "r16 to r31 with an immediate");
    if (afterSkip) return a.diag.ReportError(eIllegalSkip);
    PlantLoadImmediate(a, dl, k);
    PlantLoadImmediate(a, dh, k >> 8);
    return;
  }
  if (!ReadRegisterPair(a, sh, sl)) return a.diag.ReportError(eSyntaxError);
  if (a.cpu.Has(cfMOV16) && dl + 1 == dh && sl + 1 == sh && (dh & 1) && (sh & 1)) {
    return Plant(a, 0x0100 | (dl / 2) << 4 | (sl / 2));
  }
  if (afterSkip) return a.diag.ReportError(eIllegalSkip);
  Plant(a, RegisterMoveWord(dl, sl));
  Plant(a, RegisterMoveWord(dh, sh));
}

void HandleMovw(Isa& a) {
  if (!a.cpu.Has(cfMOV16)) return a.diag.ReportError(eUnsupportedByCpu);
  int32_t d = 0, s = 0;
  const bool dOk = ReadMovwOperand(a, d);
  ExpectComma(a);
  const bool sOk = ReadMovwOperand(a, s);
  if (!dOk || !sOk) {
    a.diag.ReportError(eSyntaxError);
    if (a.diag.NoteWanted())
      a.diag.Note("MOVW moves register pairs: it takes even registers (r0, r2, ... r30), pairs written r1:r0, or X, Y, Z");
    return;
  }
  Plant(a, 0x0100 | (d / 2) << 4 | (s / 2));
}

void HandleLpm(Isa& a) { ProgramLoad(a, cfLPM, cfLPMExtra, 0x95C8, 0x9004, 0x9005); }
void HandleElpm(Isa& a) { ProgramLoad(a, cfELPM, cfELPM, 0x95D8, 0x9006, 0x9007); }
void HandlePush(Isa& a) { RegisterList(a, 0x920F, true); }
void HandlePop(Isa& a) { RegisterList(a, 0x900F, false); }

}  // namespace krv
