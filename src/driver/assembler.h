// One run of the assembler. Every piece of state of a run lives in this object
// and its subsystems, so a process may assemble any number of sources, from
// disk or from memory, one after another.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "codec/mt19937.h"
#include "driver/pass_state.h"
#include "diag/diagnostics.h"
#include "expr/evaluator.h"
#include "cpu/cpu.h"
#include "image/image.h"
#include "image/line_records.h"
#include "image/segments.h"
#include "isa/branches.h"
#include "isa/relaxation.h"
#include "isa/operands.h"
#include "output/requests.h"
#include "statements/data.h"
#include "keywords/keywords.h"
#include "source/files.h"
#include "source/lexer.h"
#include "source/sources.h"
#include "source/text_pool.h"
#include "driver/run_ahead.h"
#include "statements/statements.h"
#include "symbols/symbols.h"

namespace krv {

// The shortcuts of the hot paths. Each has a plain twin that gives the same
// results, byte for byte: krv_plain and the fuzzer run with all of them off
// and compare. They are set before a run and not changed during it.
struct FastPaths {
  // The items of each line recorded when it is first read and taken back in
  // later passes, instead of lexing the line again.
  bool itemReplay = true;
  // The symbol table's shortcuts: the entry after the last label tried first,
  // and in a large index the filter for new names, the entries waiting for
  // their slots and the filter words fetched ahead by the lexer.
  bool symbolShortcuts = true;
  // The evaluator's descent written out for a lone operand followed by no
  // operator, instead of one call per precedence level.
  bool evalShortcuts = true;
  // The image's one-test paths for a word at an even address inside its
  // segment, a byte or word stored in a ready code block, and the kept sums
  // of code blocks.
  bool imageShortcuts = true;
  // After a pass that changed branch forms, the passes that follow replayed
  // on the addresses of its labels and jumps, as long as they settle nothing
  // else; the last passes still run in full.
  bool relaxation = true;
  // A pass likely to be the last clean one run as the final pass, kept as
  // the final pass when it ends in the state it started from.
  bool outputRunAhead = true;
  // The lines of a source read into item records before the first pass
  // reaches them, in one loop over the text, so that the first pass takes
  // its items back like the later ones (with itemReplay only).
  bool readAhead = true;
  // A large source read ahead in parts on several threads.
  bool readThreads = true;
  // The end of a line followed at once by a recorded line goes on to it from
  // its own record, without the tables of line starts.
  bool lineEndShortcut = true;

  static FastPaths AllOff() { return FastPaths{false, false, false, false, false, false, false, false, false}; }
};

// Exit statuses of the command line.
enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,      // errors, moved or undefined labels, or an abort
  kExitNoSource = 2,    // no argument, or the source file does not exist
  kExitWriteFailed = 3, // assembled, but an output file could not be written
};

// The run implements what the messages and the lexer ask of the reading of the
// program (skipping a line, ending the pass, evaluating a paste), which their
// own headers describe.
class Assembler : private DiagnosticsHost, private PasteEvaluator {
 public:
  Assembler(std::ostream& out, std::ostream& err, const FileAccess& files);
  ~Assembler();

  // Sets every subsystem's shortcuts; before Assemble.
  void SetFastPaths(const FastPaths& fast);

  // The whole run for one first source file; returns the exit status.
  int Assemble(const std::string& fileName);
  bool RunPasses();
  void ReplayPasses();
  void ReportUndefinedLabels();

  // Clock inputs, fixed by tests that need repeatable output.
  void SetClock(std::string startTime, uint32_t seed) {
    fixedTime_ = std::move(startTime);
    fixedSeed_ = seed;
    clockFixed_ = true;
  }

  // The segment the reading position is in: where bytes are planted and
  // labels take their value.
  TSegment& CurrentSegment() { return segments.table[lex.scope.segment]; }
  const TSegment& CurrentSegment() const { return segments.table[lex.scope.segment]; }
  // The same for a subsystem to hold: it follows every change of the scope.
  SegmentCursor SegmentAtScope() { return SegmentCursor(segments, lex.scope.segment); }

  std::ostream& out;
  std::ostream& err;
  const FileAccess& files;

  PassState pass;
  TextPool texts;
  KeywordTable keywords;
  // Made before the subsystems that hold its reading position or scope by
  // reference; it only keeps references to the others until they are made.
  Lexer lex;
  Segments segments;
  Diagnostics diag;
  SymbolTable symbols;
  Cpu cpu;  // made before the image, which holds its device state
  SourceTable sources;
  Evaluator eval;
  Image image;
  LineRecords lines;  // which line planted which bytes, for the listing and ELF
  DataState data;
  Output output;
  codec::MT19937 random;
  Statements stmts;
  BranchForms branches;  // lives across passes
  Relaxation relax;
  OutputRunAhead runAhead;
  Isa isa;  // what the instruction handlers use

 private:
  void SkipRestOfLine() override;
  void EndPass() override;
  void EvaluatePaste(ExprValue& value) override;

  // Assemble without the handling of memory that runs out.
  int AssembleFile(const std::string& fileName);
  // Whether the next pass is run ahead as the final one.
  bool WorthRunningAhead() const;
  bool runAheadOn_ = true;
  bool clockFixed_ = false;
  std::string fixedTime_;
  uint32_t fixedSeed_ = 0;
};

// Formats a time as "hh:mm am/pm ddd d/mmm/yyyy" with English names.
std::string FormatStartTime(const struct tm& t);

// The command line: argument checks, then one run. Returns the exit status.
// `fast` chooses the shortcuts of the hot paths (the results are the same).
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, const FileAccess& files,
                   const FastPaths& fast = FastPaths{});

}  // namespace krv
