// Every console message: numbered errors with their table texts, fatal errors,
// line-referenced warnings, warnings without a line, and the notes that explain
// them. Errors are counted in every pass but printed only in the final pass, at
// most one per source line.
//
// Adding a note: call Note directly after the ReportError, ReportErrorText,
// ReportFatal or ReportWarning that it explains, for example
//   a.diag.ReportError(eRangeError);
//   if (a.diag.NoteWanted()) a.diag.Note("value " + std::to_string(v) + ", allowed 0..255");
// The note is printed as one more line on the message's stream with the
// message's line reference, "file:line : note: text", and is not counted. It
// is dropped whenever its message was (before the final pass, a second error on
// one line), and any other console line in between, or the next statement,
// ends the chance to add one.
// NoteWanted says whether a note would be printed, so that a note which takes
// work to compose (a search for the nearest name) is composed only then. A
// message may have several notes; call Note once for each.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace krv {

class SourceTable;
class OutputRunAhead;
struct PassState;
struct ReadingPosition;
struct Scope;

// What the messages need from the reading of the program, which itself
// reports through them: an error passes over the rest of its line, a fatal
// error ends the pass. The driver implements it.
class DiagnosticsHost {
 public:
  virtual void SkipRestOfLine() = 0;
  virtual void EndPass() = 0;

 protected:
  ~DiagnosticsHost() = default;
};

enum TError : int {
  eSyntaxError = 201,
  eIntegerExpected = 202,
  eIllegalString = 203,
  eLabelRedefined = 204,
  eAddressError = 205,
  eRangeError = 206,
  eMissingBlockComment = 207,
  eMissingComma = 208,
  eMisuseOfVariable = 209,
  eNoBytesInStructure = 210,
  eNotImplementedSorry = 211,
  eOutOfResources = 212,
  eMissingLoop = 213,
  eMissingRepeat = 214,
  eMissingWhile = 215,
  eMissingIf = 216,
  eInternalError = 217,
  eDivideByZero = 218,
  eNestingError = 219,
  eSegmentFatal = 220,
  eTypeMismatch = 221,
  eLabelNotFound = 222,
  eParameterDuplicated = 223,
  eTooManyParameters = 224,
  eNotEnoughParameters = 225,
  eRecursiveMacro = 226,
  eMissingMacro = 227,
  eUserError = 228,
  eImmediateExpected = 229,
  eIllegalSkip = 230,
  eUnsupportedByCpu = 231,
  eAlignmentError = 232,
  eInvalidRegister = 233,
  eNotYetImplemented = 234,
  eCpuNotSupported = 235,
  eSwitchTypeMismatch = 236,
  eNotInputPort = 237,
  eNotOutputPort = 238,
  eBitMapping = 239,
  eMissingFor = 240,
  eUnclosedFor = 241,
  eUnclosedLoop = 242,
  eUnclosedRepeat = 243,
  eUnclosedWhile = 244,
  eFileNotFound = 245,
  eUnclosedIf = 246,
  eUnclosedSwitch = 247,
  eUnclosedMacro = 248,
  eUnclosedProc = 249,
  eUnclosedStruct = 250,
  eFileUnreadable = 251,
};

class Diagnostics {
 public:
  // Prints to `out` and `err`, counts errors in `pass`, and names the line of
  // a message by `position`, the file names of `sources` and, for a note in a
  // macro expansion, the call of `scope`'s active macro. An error ends the
  // output pass run in advance (`runAhead`).
  Diagnostics(std::ostream& out, std::ostream& err, PassState& pass, const SourceTable& sources,
              const ReadingPosition& position, const Scope& scope, DiagnosticsHost& host,
              OutputRunAhead& runAhead)
      : out_(out),
        err_(err),
        pass_(pass),
        sources_(sources),
        position_(position),
        scope_(scope),
        host_(host),
        runAhead_(runAhead) {}

  static std::string_view ErrorText(int n);

  void WriteOut(std::string_view text);
  void WriteErr(std::string_view text);
  std::string LineRef(int32_t line) const;
  // LineRef of a line of the current statement: with the statement's source.
  std::string StatementLineRef(int32_t line) const;

  void ReportError(int n) { ReportErrorText(n, {}); }
  // True when the error was counted; a second error on the line is dropped.
  bool ReportErrorText(int n, std::string_view text);
  void ReportFatal(int n);
  void ReportWarning(int32_t line, std::string_view text);
  // A warning of the statement's line that is printed once for the line even
  // when the line is assembled again (a loop body, a macro expanded twice).
  void ReportWarningOncePerLine(std::string_view text);
  // "Warning: text" without a line reference.
  void ReportWarningNoLine(std::string_view text);

  // Notes under the message just reported; see the top of this file.
  bool NoteWanted() const { return noteStream_ != NoteStream::None && noteStatement_ == statementLine; }
  void Note(std::string_view text);
  void ReportAssembling(std::string_view shortName);
  // Counts and prints like ReportError but leaves the reading position alone;
  // for the lexer, which has already consumed the rest of the line itself.
  void ReportErrorNoSkip(int n);
  // Counts and prints an error against a line of a source read earlier (a
  // block's opening line, at the end of a pass), whatever was reported last.
  void ReportErrorAt(int n, int32_t line, int32_t src);

  bool PrintCondition() const;

  // Console lines of a pass run ahead as the final one are held from
  // HoldLines on, then written in their order or dropped with the note
  // chance and the once-per-line warnings they took.
  void HoldLines() { holding_ = true; }
  void WriteHeldLines();
  void DropHeldLines();

  int32_t statementLine = 0;
  // The source the statement line belongs to, for the line reference: the
  // statement may be reading elsewhere when it reports (the text of a macro
  // argument is in the file of the call, the body in that of the macro).
  // -1: the active source.
  int32_t statementSource = -1;
  void SetStatement(int32_t line, int32_t src) {
    statementLine = line;
    statementSource = src;
  }
  int32_t lastErrorLine = -1;

 private:
  std::string SourceLineRef(int32_t line, int32_t src) const;
  enum class NoteStream : uint8_t { None, Out, Err };

  bool Count(int n, std::string_view text);
  // One console line to standard output (toOut) or standard error.
  void Emit(bool toOut, std::string_view text);
  void NoteTarget(NoteStream stream, std::string_view ref);
  // Under an error inside a macro expansion: the macro's name and the call,
  // or the place in the body when the error's line is the call's.
  void NoteExpansion(std::string_view ref);
  std::ostream& out_;
  std::ostream& err_;
  PassState& pass_;
  const SourceTable& sources_;
  const ReadingPosition& position_;
  const Scope& scope_;
  DiagnosticsHost& host_;
  OutputRunAhead& runAhead_;
  NoteStream noteStream_ = NoteStream::None;
  int32_t noteStatement_ = -1;  // the statement whose message a note may follow
  std::string noteRef_;  // the line reference of the message a note explains
  std::unordered_set<uint64_t> warnedLines_;  // source index and line of each warned line
  bool holding_ = false;
  struct HeldLine {
    bool out;  // standard output, else standard error
    std::string text;
  };
  std::vector<HeldLine> held_;
};

}  // namespace krv
