// Operand readers of the instruction encoders, and the punctuation tests that
// directive handlers share with them. All work on the lexer's look-ahead/accept
// item stream; a reader that fails leaves the looked-at item pending, so the
// caller can try another reader on it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "image/segments.h"
#include "isa/instructions.h"
#include "source/lexer.h"

namespace krv {

class BranchForms;
class Cpu;
class DataState;
class Diagnostics;
class Evaluator;
class Image;
class Lexer;
class Relaxation;
class SymbolTable;
struct PassState;

// What the instruction handlers and the operand readers use: they read the
// operands through the lexer and the evaluator, plant at the current segment,
// check the device and report. The run holds one and hands it to them.
struct Isa {
  Lexer& lex;
  Evaluator& eval;
  Diagnostics& diag;
  Image& image;
  SegmentCursor segment;
  const Cpu& cpu;
  SymbolTable& symbols;   // register aliases as operands
  PassState& pass;        // the first pass; a branch that changed its form
  const DataState& data;  // the directions of the ports
  BranchForms& branches;
  Relaxation& relax;  // hears of the jump and branch sites while it records
};

// Punctuation tests. The Peek* tests consume nothing. The Expect* tests
// consume a wrong item too, except an end of line, which stays pending.
// The comma tests are inline: every operand list has commas.
inline bool PeekComma(Isa& a) {
  a.lex.PeekItem();
  return a.lex.IsChar(",");
}
// ExpectComma's wrong item: accepted unless it ends the line, and 201.
bool NoComma(Isa& a);
// Accepts the next item; 201 (false) unless it is ",".
inline bool ExpectComma(Isa& a) {
  if (!PeekComma(a)) return NoComma(a);
  a.lex.AcceptItem();
  return true;
}
// Accepts a "," and returns true, else false.
inline bool AcceptComma(Isa& a) {
  if (!PeekComma(a)) return false;
  a.lex.AcceptItem();
  return true;
}
bool PeekColon(Isa& a);
bool PeekHash(Isa& a);
bool PeekPlus(Isa& a);
bool PeekMinus(Isa& a);
bool PeekZ(Isa& a);           // the keyword Z
bool AtStatementEnd(Isa& a);  // end of line or the ":" statement separator

// Register readers: on success the item is accepted and the number stored in
// reg. A register of the wrong class reports 233 and stays pending; any other
// item returns false silently. An alias outside 0..31 always reports 233.
bool ReadRegister(Isa& a, int32_t& reg);        // r0..r31
bool ReadUpperRegister(Isa& a, int32_t& reg);   // r16..r31
bool ReadMiddleRegister(Isa& a, int32_t& reg);  // r16..r23
bool ReadPointer(Isa& a, int32_t& ptr);         // X=1, Y=2, Z=3 (keywords only)
bool ReadWordPair(Isa& a, int32_t& pair);       // r24=0, r26/X=1, r28/Y=2, r30/Z=3

// "high:low" as in r17:r16, or a word pair (low 24+2p, high 25+2p).
bool ReadRegisterPair(Isa& a, int32_t& high, int32_t& low);
// The even register of a MOVW operand: r1:r0, r0, or X/Y/Z (26/28/30).
bool ReadMovwOperand(Isa& a, int32_t& reg);

// Immediates, all behind "#": without it 229 and 0, the expression unread.
// The statement as written with "#" put before the pending item, from the
// first non-blank of its line to its end (a comment or a ":" before the next
// statement); empty when the item is not in the statement's own line, as in
// macro argument text.
std::string StatementWithHash(Isa& a);
// 233 for register r (a number, or a pointer X, Y, Z when pointer is true)
// where the operand takes `takes` ("r16 to r31"), with a note that says so.
void ReportInvalidRegister(Isa& a, int32_t r, std::string_view takes, bool pointer = false);

// 229 for an immediate written without "#", with a note that shows the
// statement with it. The reading position stays where the error left it.
void ReportMissingHash(Isa& a);

int32_t ReadBitNumber(Isa& a);    // 0..7, else 206 and 0
int32_t ReadImmediate6(Isa& a);   // 0..63, else 206 and 0
int32_t ReadImmediate16(Isa& a);  // -32768..65535, else 206 and 0

// A data-space address made an I/O port number (address minus IoBase); a
// port outside 0..63 reports 205 and returns false.
bool ReadPortAddress(Isa& a, int32_t& port);
// "ports are written by data-space address, 0x20 to 0x5F": the addresses of
// the first `ports` I/O registers on the current device, for notes.
std::string PortRangeText(Isa& a, int32_t ports);

// The skip-after-skip check: when the last planted instruction of the current
// segment is a skip instruction, warns that the AVR may not be able to skip
// this one correctly. Skip instructions call it before reading operands.
void CheckSkipAfterSkip(Isa& a);

}  // namespace krv
