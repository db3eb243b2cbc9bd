// One run of the assembler. Every piece of state of a run lives in this object
// and its subsystems, so a process may assemble any number of sources, from
// disk or from memory, one after another.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "codec/mt19937.h"
#include "diag/diagnostics.h"
#include "expr/evaluator.h"
#include "cpu/cpu.h"
#include "image/image.h"
#include "image/line_records.h"
#include "image/segments.h"
#include "isa/branches.h"
#include "output/requests.h"
#include "statements/data.h"
#include "keywords/keywords.h"
#include "source/files.h"
#include "source/lexer.h"
#include "source/sources.h"
#include "source/text_pool.h"
#include "statements/statements.h"
#include "symbols/symbols.h"

namespace krv {

struct PassState {
  int32_t nPass = 0;
  int32_t nErrors = 0;
  int32_t nRedef = 0;
  int32_t nUndef = 0;
  int32_t nStatements = 0;
  int32_t nStatementsPrev = 0;
  int32_t nStablePasses = 0;
  bool bBranchChanged = false;
  bool bAbort = false;
  bool bFinalPass = false;
  bool bOutputPass = false;
  std::string StartTime;  // published as TIMESTR
  uint32_t RunSeed = 0;
};

// Exit statuses of the command line.
enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,      // errors, moved or undefined labels, or an abort
  kExitNoSource = 2,    // no argument, or the source file does not exist
  kExitWriteFailed = 3, // assembled, but an output file could not be written
};

class Assembler {
 public:
  Assembler(std::ostream& out, std::ostream& err, const FileAccess& files);
  ~Assembler();

  // The whole run for one first source file; returns the exit status.
  int Assemble(const std::string& fileName);
  bool RunPasses();
  void ReportUndefinedLabels();

  // Clock inputs, fixed by tests that need repeatable output.
  void SetClock(std::string startTime, uint32_t seed) {
    fixedTime_ = std::move(startTime);
    fixedSeed_ = seed;
    clockFixed_ = true;
  }

  // The segment the reading position is in: where bytes are planted and
  // labels take their value.
  TSegment& CurrentSegment() { return segments.table[lex.S.pCurrSegment]; }
  const TSegment& CurrentSegment() const { return segments.table[lex.S.pCurrSegment]; }

  std::ostream& out;
  std::ostream& err;
  const FileAccess& files;

  PassState pass;
  TextPool texts;
  Diagnostics diag;
  KeywordTable keywords;
  SymbolTable symbols;
  SourceTable sources;
  Lexer lex;
  Evaluator eval;
  Segments segments;
  Image image;
  LineRecords lines;  // which line planted which bytes, for the listing and ELF
  Cpu cpu;
  DataState data;
  Output output;
  codec::MT19937 random;
  Statements stmts;
  BranchForms branches;  // lives across passes

 private:
  bool clockFixed_ = false;
  std::string fixedTime_;
  uint32_t fixedSeed_ = 0;
};

// Formats a time as "hh:mm am/pm ddd d/mmm/yyyy" with English names.
std::string FormatStartTime(const struct tm& t);

// The command line: argument checks, then one run. Returns the exit status.
// `recordItems` off makes every pass lex its lines again instead of taking
// back the items recorded in the first (the results are the same).
int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, const FileAccess& files,
                   bool recordItems = true);

}  // namespace krv
