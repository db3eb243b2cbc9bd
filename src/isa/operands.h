// Operand readers of the instruction encoders, and the punctuation tests that
// directive handlers share with them. All work on the lexer's look-ahead/accept
// item stream; a reader that fails leaves the looked-at item pending, so the
// caller can try another reader on it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

class Assembler;

// Punctuation tests. The Peek* tests consume nothing. The Expect* tests
// consume a wrong item too, except an end of line, which stays pending.
bool PeekComma(Assembler& a);
bool ExpectComma(Assembler& a);   // accepts the next item; 201 (false) unless it is ","
bool AcceptComma(Assembler& a);   // accepts a "," and returns true, else false
bool PeekColon(Assembler& a);
bool PeekHash(Assembler& a);
bool PeekPlus(Assembler& a);
bool PeekMinus(Assembler& a);
bool PeekZ(Assembler& a);         // the keyword Z
bool AtStatementEnd(Assembler& a);  // end of line or the ":" statement separator

// Register readers: on success the item is accepted and the number stored in
// reg. A register of the wrong class reports 233 and stays pending; any other
// item returns false silently. An alias outside 0..31 always reports 233.
bool ReadRegister(Assembler& a, int32_t& reg);        // r0..r31
bool ReadUpperRegister(Assembler& a, int32_t& reg);   // r16..r31
bool ReadMiddleRegister(Assembler& a, int32_t& reg);  // r16..r23
bool ReadPointer(Assembler& a, int32_t& ptr);         // X=1, Y=2, Z=3 (keywords only)
bool ReadWordPair(Assembler& a, int32_t& pair);       // r24=0, r26/X=1, r28/Y=2, r30/Z=3

// "high:low" as in r17:r16, or a word pair (low 24+2p, high 25+2p).
bool ReadRegisterPair(Assembler& a, int32_t& high, int32_t& low);
// The even register of a MOVW operand: r1:r0, r0, or X/Y/Z (26/28/30).
bool ReadMovwOperand(Assembler& a, int32_t& reg);

// Immediates, all behind "#": without it 229 and 0, the expression unread.
// The statement as written with "#" put before the pending item, from the
// first non-blank of its line to its end (a comment or a ":" before the next
// statement); empty when the item is not in the statement's own line, as in
// macro argument text.
std::string StatementWithHash(Assembler& a);
// 233 for register r (a number, or a pointer X, Y, Z when pointer is true)
// where the operand takes `takes` ("r16 to r31"), with a note that says so.
void ReportInvalidRegister(Assembler& a, int32_t r, std::string_view takes, bool pointer = false);

// 229 for an immediate written without "#", with a note that shows the
// statement with it. The reading position stays where the error left it.
void ReportMissingHash(Assembler& a);

int32_t ReadBitNumber(Assembler& a);    // 0..7, else 206 and 0
int32_t ReadImmediate6(Assembler& a);   // 0..63, else 206 and 0
int32_t ReadImmediate16(Assembler& a);  // -32768..65535, else 206 and 0

// A data-space address made an I/O port number (address minus IoBase); a
// port outside 0..63 reports 205 and returns false.
bool ReadPortAddress(Assembler& a, int32_t& port);
// "ports are written by data-space address, 0x20 to 0x5F": the addresses of
// the first `ports` I/O registers on the current device, for notes.
std::string PortRangeText(Assembler& a, int32_t ports);

// The skip-after-skip check: when the last planted instruction of the current
// segment is a skip instruction, warns that the AVR may not be able to skip
// this one correctly. Skip instructions call it before reading operands.
void CheckSkipAfterSkip(Assembler& a);

}  // namespace krv
