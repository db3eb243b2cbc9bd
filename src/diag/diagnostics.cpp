/*
 * Formats errors, warnings and notes and writes them to two streams: errors go to the error
 * stream, warnings and progress lines to the output stream. While lines are held, WriteOut and
 * WriteErr queue them, and WriteHeldLines or DropHeldLines later settles their fate. Errors are
 * counted in any pass, but ordinary errors and warnings are printed only when PrintCondition
 * holds. A printed message leaves a note target behind, which Note uses to add lines under the
 * same file and line; writing an unrelated line closes that chance.
 */
#include "diag/diagnostics.h"

#include <cstdio>
#include <ostream>

#include "driver/pass_state.h"
#include "driver/run_ahead.h"
#include "source/lexpos.h"
#include "source/sources.h"

namespace krv {

std::string_view Diagnostics::ErrorText(int n) {
  static constexpr std::string_view kTexts[] = {
      "Syntax Error",                                                       // 201
      "Integer Expected",                                                   // 202
      "Illegal String",                                                     // 203
      "Label Redefined",                                                    // 204
      "Address Error",                                                      // 205
      "Range Error",                                                        // 206
      "Missing Block Comment",                                              // 207
      "Missing Comma",                                                      // 208
      "Misuse Of Variable",                                                 // 209
      "Not allowed to plant bytes in structure",                            // 210
      "I haven't implemented this yet, sorry :(",                           // 211
      "Ran out of resources - endless loop?",                               // 212
      "Missing Loop",                                                       // 213
      "Missing Repeat",                                                     // 214
      "Missing While",                                                      // 215
      "Missing If",                                                         // 216
      "Internal Error! Karvo has screwed up :(",                            // 217
      "Divide By Zero",                                                     // 218
      "Nesting Error - can't nest procedure or macro definitions, sorry",  // 219
      "Fatal error in segment statement, can't continue",                  // 220
      "Type Mismatch",                                                      // 221
      "Label Not Found",                                                    // 222
      "Parameter Duplicated",                                               // 223
      "Too Many Parameters",                                                // 224
      "Not Enough Parameters",                                              // 225
      "Recursive Macro Expansion",                                          // 226
      "Missing Macro Definition",                                           // 227
      "",                                                                   // 228: the user's text follows
      "Immediate Expected (#val)",                                          // 229
      "Illegal Skip (Can't correctly skip this line)",                      // 230
      "Instruction not supported by this CPU",                              // 231
      "Alignment Error",                                                    // 232
      "Invalid Register",                                                   // 233
      "Not Yet Implemented",                                                // 234
      "CPU not supported",                                                  // 235
      "Switch_Type_Mismatch",                                               // 236
      "Address isn't an input port",                                        // 237
      "Address isn't an output port",                                       // 238
      "Bit mapping error",                                                  // 239
      "Missing For",                                                        // 240
      "Unclosed For Loop",                                                  // 241
      "Unclosed Loop",                                                      // 242
      "Unclosed Repeat",                                                    // 243
      "Unclosed While",                                                     // 244
      "File not found",                                                     // 245
      "Unclosed If",                                                        // 246
      "Unclosed Switch",                                                    // 247
      "Unclosed Macro",                                                     // 248
      "Unclosed Procedure",                                                 // 249
      "Unclosed Structure",                                                 // 250
      "File cannot be read",                                                // 251
  };
  // The bounds belong to the table: the index is n - 201, so 218 picks entry 17, "Divide By Zero".
  // A new text at the end needs the upper bound raised with it.
  if (n < 201 || n > 251) return {};
  return kTexts[n - 201];
}

void Diagnostics::WriteOut(std::string_view text) {
  // An ordinary line ends the chance for notes on the message before it. Callers that want notes
  // therefore call NoteTarget after writing, not before.
  noteStream_ = NoteStream::None;
  if (holding_) {
    // Lines for both streams share one queue, with a flag for the stream, so their order relative
    // to each other survives the delay.
    held_.push_back({true, std::string(text)});
    return;
  }
  Emit(true, text);
}
void Diagnostics::WriteErr(std::string_view text) {
  noteStream_ = NoteStream::None;
  if (holding_) {
    held_.push_back({false, std::string(text)});
    return;
  }
  Emit(false, text);
}

void Diagnostics::Emit(bool toOut, std::string_view text) {
  // Both streams keep their buffers; the lines written to the other one
  // before this line go out first, so that the lines keep their order where
  // both streams reach one file.
  (toOut ? err_ : out_).flush();
  (toOut ? out_ : err_) << text << '\n';
}

void Diagnostics::WriteHeldLines() {
  holding_ = false;
  // Uses Emit directly, because WriteOut and WriteErr would reset noteStream_ and so cut off a
  // note to the last message.
  for (const HeldLine& line : held_) Emit(line.out, line.text);
  held_.clear();
}

void Diagnostics::DropHeldLines() {
  holding_ = false;
  held_.clear();
  // A plain pass prints nothing, so it never leaves a note chance open nor
  // marks a line as warned.
  noteStream_ = NoteStream::None;
  // The lines behind these entries were thrown away, so the same places must be free to warn
  // again.
  warnedLines_.clear();
}

void Diagnostics::NoteTarget(NoteStream stream, std::string_view ref) {
  noteStream_ = stream;
  noteStatement_ = statementLine;
  // Copies the text, since callers pass a view into a local string.
  noteRef_.assign(ref);
}

void Diagnostics::Note(std::string_view text) {
  if (!NoteWanted()) return;
  // Saved because the write below resets noteStream_ to None; it is put back at the end.
  const NoteStream stream = noteStream_;
  std::string line = noteRef_;
  line += " : note: ";
  line += text;
  if (stream == NoteStream::Err) {
    WriteErr(line);
  } else {
    WriteOut(line);
  }
  noteStream_ = stream;  // the next note of the same message follows this one
}

std::string Diagnostics::LineRef(int32_t line) const { return SourceLineRef(line, position_.activeSource); }

// For the current statement the recorded source is used, since the reading position may stand in a
// different source by then. Other lines, or a statement without a recorded source, fall back to
// the active one.
std::string Diagnostics::StatementLineRef(int32_t line) const {
  return SourceLineRef(
      line, line == statementLine && statementSource >= 0 ? statementSource : position_.activeSource);
}

std::string Diagnostics::SourceLineRef(int32_t line, int32_t src) const {
  std::string_view name = (src >= 0 && src < SourceTable::kActive) ? sources_.active[src].RefName : "";
  char num[16];
  std::snprintf(num, sizeof num, "%5d ", line);
  std::string ref(name);
  ref += ':';
  ref += num;
  return ref;
}

// The first pass never prints ordinary errors or warnings, even when it is marked final.
bool Diagnostics::PrintCondition() const { return pass_.finalPass && pass_.number > 1; }

bool Diagnostics::Count(int n, std::string_view text) {
  runAhead_.Leave();  // a pass with an error is not the final one
  // Follow-up errors on the line that last had one are neither counted nor printed. The false
  // result also keeps ReportErrorText from skipping the rest of the line a second time.
  if (statementLine == lastErrorLine) {
    noteStream_ = NoteStream::None;
    return false;
  }
  lastErrorLine = statementLine;
  // Counted even when nothing is printed, so pass_.errors also reflects silent passes.
  ++pass_.errors;
  if (PrintCondition()) {
    std::string line = StatementLineRef(statementLine);
    // Marks where the reference ends, before " : error: " is added, so that notes start with
    // exactly the same text.
    const size_t refLength = line.size();
    line += " : error: ";
    line += ErrorText(n);
    line += text;
    WriteErr(line);
    // Has to come after WriteErr, which clears the note target, and before NoteExpansion, whose
    // notes need it.
    NoteTarget(NoteStream::Err, std::string_view(line).substr(0, refLength));
    NoteExpansion(std::string_view(line).substr(0, refLength));
  } else {
    noteStream_ = NoteStream::None;
  }
  return true;
}

namespace {
// "file:line" from a line reference "file:   12 ".
std::string Place(std::string ref) {
  // Searches from the right because a file name may itself hold a colon, such as a drive letter.
  // "main.asm:   12 " becomes "main.asm:12".
  const size_t colon = ref.rfind(':');
  if (colon == std::string::npos) return ref;
  std::string place = ref.substr(0, colon + 1);
  for (size_t k = colon + 1; k < ref.size(); ++k)
    if (ref[k] != ' ') place += ref[k];
  return place;
}
}  // namespace

// Adds a note when the error arose inside a macro expansion. The innermost macro is looked up by
// scope_.activeMacro, where 0 or less means none, and the wording depends on whether the error's
// own reference already names the line of the call.
void Diagnostics::NoteExpansion(std::string_view ref) {
  const SourceTable& src = sources_;
  const int32_t m = scope_.activeMacro;
  if (m <= 0 || m > src.macroDepth) return;
  const MacroExpansion& e = src.macroStack[m];
  // The place reading returns to after the expansion, which serves as the place of the call.
  const std::string call = SourceLineRef(e.ReturnPos.position.itemLine, e.ReturnPos.position.activeSource);
  const std::string name(e.Name);
  if (call != ref) {
    Note("in the expansion of the macro '" + name + "' called at " + Place(call));
  } else if (scope_.argumentDepth > 0) {
    // The error is reported at the call itself while an argument is being read. Reading returns
    // from the argument into the macro body, so that position tells where the body uses it.
    const ReadingPosition& body = src.argumentStack[scope_.argumentDepth].ReturnPos.position;
    const std::string place = SourceLineRef(body.itemLine, body.activeSource);
    Note("in an argument of the macro '" + name + "', used at " + Place(place) + " in its body");
  } else {
    // The message already shows the line of the call, so repeating it would add nothing.
    Note("in the expansion of the macro '" + name + "'");
  }
}

bool Diagnostics::ReportErrorText(int n, std::string_view text) {
  if (!Count(n, text)) return false;
  // Reached for a newly counted error only; a repeated one leaves the reading position alone.
  host_.SkipRestOfLine();
  return true;
}

void Diagnostics::ReportErrorNoSkip(int n) { Count(n, {}); }

// Reports an error at a place other than the current statement by making that place the statement
// for the length of the call, then restoring the old one.
void Diagnostics::ReportErrorAt(int n, int32_t line, int32_t src) {
  const int32_t keepLine = statementLine, keepSrc = statementSource;
  SetStatement(line, src);
  // Lets the error through even if the given line equals the one that last had an error.
  lastErrorLine = -1;
  Count(n, {});
  SetStatement(keepLine, keepSrc);
  noteStatement_ = keepLine;  // a note may still follow the message
}

void Diagnostics::ReportFatal(int n) {
  // Printed at once in any pass, after the lines held so far are dropped.
  runAhead_.Leave();
  // Fatal errors do not go through Count, so neither PrintCondition nor an earlier error on the
  // same line can suppress them.
  lastErrorLine = statementLine;
  ++pass_.errors;
  pass_.finalPass = true;
  std::string line = StatementLineRef(statementLine);
  const size_t refLength = line.size();
  line += " : error: ";
  line += ErrorText(n);
  WriteErr(line);
  NoteTarget(NoteStream::Err, std::string_view(line).substr(0, refLength));
  // The error count and both pass flags are already set when the host is told to end the pass.
  pass_.aborted = true;
  host_.EndPass();
}

// Warnings leave the error count and lastErrorLine alone, so a warning never hides an error on the
// same line. The line is passed in and may differ from the current statement's.
void Diagnostics::ReportWarning(int32_t line, std::string_view text) {
  if (!PrintCondition()) {
    noteStream_ = NoteStream::None;
    return;
  }
  std::string msg = StatementLineRef(line);
  const size_t refLength = msg.size();
  msg += " : warning: ";
  msg += text;
  WriteOut(msg);
  NoteTarget(NoteStream::Out, std::string_view(msg).substr(0, refLength));
}

void Diagnostics::ReportWarningOncePerLine(std::string_view text) {
  const uint64_t key = static_cast<uint64_t>(static_cast<uint32_t>(position_.activeSource)) << 32 |
                       static_cast<uint32_t>(statementLine);
  // The order of the test matters: a line is recorded only in a pass that prints, so silent passes
  // do not use up its one warning.
  if (PrintCondition() && !warnedLines_.insert(key).second) {
    noteStream_ = NoteStream::None;
    return;
  }
  ReportWarning(statementLine, text);
}

void Diagnostics::ReportWarningNoLine(std::string_view text) {
  // Cleared before the early return too, so that a later note cannot attach to an older message.
  // Without a line reference this warning offers no target of its own.
  noteStream_ = NoteStream::None;
  if (!PrintCondition()) return;
  std::string msg = "Warning: ";
  msg += text;
  WriteOut(msg);
}

// Does not ask PrintCondition, so it is written or held in whatever pass it is called.
void Diagnostics::ReportAssembling(std::string_view shortName) {
  std::string msg = "Assembling: ";
  msg += shortName;
  WriteOut(msg);
}

}  // namespace krv
