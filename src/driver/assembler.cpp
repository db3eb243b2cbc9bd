#include "driver/assembler.h"

#include <memory>
#include <new>

#include <chrono>
#include <ctime>
#include <ostream>

namespace krv {

namespace {

// A source whose labels never settle (each pass moves one) ends after this
// many passes with the moved labels counted, instead of running on.
constexpr int32_t kMaxPasses = 200;
// Passes in a row that change nothing (the same statement count, no branch
// form changed, no fewer moved or undefined labels) after which the labels
// will not settle either.
constexpr int32_t kMaxStablePasses = 20;

// The pass loop's rule after a pass that started with `u0` undefined and
// `r0` moved labels: whether the loop ends (the final pass follows).
bool PassEnds(PassState& pass, int32_t u0, int32_t r0) {
  bool done = pass.Clean();
  if (pass.number > kMaxPasses) done = true;
  const bool stable = pass.statements == pass.previousStatements && !pass.branchChanged && pass.movedLabels >= r0 &&
                      pass.undefinedLabels >= u0;
  if (stable) {
    ++pass.stablePasses;
    if (pass.stablePasses > kMaxStablePasses || pass.errors > 0) done = true;
  } else {
    pass.stablePasses = 0;
  }
  pass.previousStatements = pass.statements;
  return done;
}

}  // namespace

Assembler::Assembler(std::ostream& o, std::ostream& e, const FileAccess& f)
    : out(o),
      err(e),
      files(f),
      lex(texts, sources, symbols, keywords, diag, *this),
      diag(o, e, pass, sources, lex.position, lex.scope, *this, runAhead),
      symbols(pass, diag, lex.position, SegmentAtScope(), runAhead),
      cpu(symbols, pass),
      sources(f, diag, lex.position, lex.scope, runAhead),
      eval(lex, diag, symbols, pass, sources, random, image, SegmentAtScope(), keywords, relax, runAhead),
      image(diag, SegmentAtScope(), cpu.state, pass, data, lines),
      lines(image, sources, lex.position, lex.scope, segments),
      output(files, diag, image, symbols, sources, lines, segments, cpu, pass),
      stmts(*this),
      relax(lex, SegmentAtScope(), data, cpu, pass, branches),
      runAhead(*this),
      isa{lex, eval, diag, image, SegmentAtScope(), cpu, symbols, pass, data, branches, relax} {}

Assembler::~Assembler() = default;

void Assembler::SkipRestOfLine() { lex.SkipRestOfLine(); }
void Assembler::EndPass() { stmts.endOfText = true; }
void Assembler::EvaluatePaste(ExprValue& value) { eval.EvalExpression(value); }

void Assembler::SetFastPaths(const FastPaths& fast) {
  sources.recordItems = fast.itemReplay;
  sources.readAhead = fast.readAhead;
  sources.readThreads = fast.readThreads;
  sources.lineEndShortcut = fast.lineEndShortcut;
  symbols.SetShortcuts(fast.symbolShortcuts);
  eval.shortcuts = fast.evalShortcuts;
  image.shortcuts = fast.imageShortcuts;
  relax.enabled = fast.relaxation;
  runAheadOn_ = fast.outputRunAhead;
}

// From the second pass on, after a pass without errors: most programs are
// clean and settled in their second pass, and a pass that is not turns plain
// at its first error, undefined name or moved label, so that a wrong guess
// costs only the output work done up to there.
bool Assembler::WorthRunningAhead() const { return runAheadOn_ && pass.errors == 0; }

std::string FormatStartTime(const struct tm& t) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int hour = t.tm_hour % 12;
  if (hour == 0) hour = 12;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d:%02d %s %s %d/%s/%04d", hour, t.tm_min, t.tm_hour < 12 ? "am" : "pm",
                kDays[t.tm_wday % 7], t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900);
  return buf;
}

bool Assembler::RunPasses() {
  symbols.ClearSymbols();
  segments.count = 0;
  pass.finalPass = false;
  if (clockFixed_) {
    pass.StartTime = fixedTime_;
    pass.RunSeed = fixedSeed_;
  } else {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    pass.StartTime = FormatStartTime(local);
    pass.RunSeed = static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
  }

  relax.BeginRun();
  pass.number = 1;
  pass.outputPass = false;
  pass.previousStatements = 0;
  relax.BeginPass(true);
  stmts.AssemblePass();
  relax.EndPass();
  pass.stablePasses = 0;
  ReplayPasses();

  bool done = false, finalPassDone = false;
  while (!done) {
    const int32_t u0 = pass.undefinedLabels, r0 = pass.movedLabels;
    const bool ahead = WorthRunningAhead();
    ++pass.number;
    relax.BeginPass(!pass.aborted);
    if (!pass.aborted) {
      if (ahead) {
        finalPassDone = runAhead.RunPass();
      } else {
        stmts.AssemblePass();
      }
    }
    relax.EndPass();
    done = PassEnds(pass, u0, r0);
    if (!done) ReplayPasses();
  }

  pass.finalPass = true;
  if (pass.aborted) {
    diag.WriteErr("ABORTED!");
  } else {
    pass.outputPass = pass.Clean();
    ++pass.number;
    // A kept pass ended clean, so the loop has ended after it and this pass
    // would start from the state it started from and do what it did.
    if (!finalPassDone) stmts.AssemblePass();
    diag.WriteErr("nErrors = " + std::to_string(pass.errors) + " nRedef = " + std::to_string(pass.movedLabels) +
                  " nUndef = " + std::to_string(pass.undefinedLabels));
    if (pass.errors == 0 && pass.undefinedLabels > 0) ReportUndefinedLabels();
  }
  lex.scope.labelPrefix = {};
  stmts.blocks.ResetPass();
  sources.ResetReading();
  return !pass.aborted && pass.Clean() && pass.outputPass;
}

// The passes after a full one replayed on its record while the loop would go
// on after them. The pass the loop would end with, and any the record cannot
// answer for, runs in full.
void Assembler::ReplayPasses() {
  if (!relax.Prepare()) return;
  for (;;) {
    Relaxation::Outcome o;
    if (!relax.Replay(o)) break;
    PassState next = pass;
    ++next.number;
    next.errors = o.errors;
    next.undefinedLabels = 0;
    next.movedLabels = o.movedLabels;
    next.branchChanged = o.branchChanged;
    if (PassEnds(next, pass.undefinedLabels, pass.movedLabels)) {
      relax.LastPassNext();
      break;
    }
    relax.Commit(next.number);
    pass = std::move(next);
  }
  relax.Flush();
}

void Assembler::ReportUndefinedLabels() {
  for (size_t i = 0; i < symbols.Count(); ++i) {
    const Symbol* r = &symbols.At(i);
    if (r->Mode != T_Undef) continue;
    std::string line = diag.LineRef(r->Line);
    line += " : Label ";
    line += r->Name();
    line += " is undefined";
    diag.WriteErr(line);
  }
}

int Assembler::Assemble(const std::string& fileName) {
  try {
    return AssembleFile(fileName);
  } catch (const std::bad_alloc&) {
    // Memory ran out somewhere in the run: what it holds is given back, and
    // the run ends as a fatal error does, without output files.
    runAhead.Leave();
    lines.Clear();
    keywords.Clear();
    sources.ClearSources();
    symbols.ClearSymbols();
    output.ResetRequests();
    diag.WriteErr("Out of memory");
    diag.WriteErr("ABORTED!");
    return kExitFailed;
  }
}

int Assembler::AssembleFile(const std::string& fileName) {
  sources.ClearSources();
  sources.OpenSource(fileName);
  if (const TSource& first = sources.Slot(0); first.missing || first.unreadable) {
    // Nothing is assembled from a file that cannot be read, rather than an
    // empty text reported as a success.
    diag.WriteErr(" Source file \"" + fileName + "\" cannot be read: " + first.ReadError);
    sources.ClearSources();
    return kExitNoSource;
  }
  symbols.ClearSymbols();
  keywords.Build();
  const bool ok = RunPasses();
  if (ok) diag.WriteOut("Assembled: " + fileName);
  // A failed assembly writes nothing, so no broken image lands beside it.
  const bool written = ok && output.WriteRequests();
  lines.Clear();
  keywords.Clear();
  sources.ClearSources();
  symbols.ClearSymbols();
  if (!ok) return kExitFailed;
  return written ? kExitOk : kExitWriteFailed;
}

int RunCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err, const FileAccess& files,
                   const FastPaths& fast) {
  static constexpr const char* kVersionLine = "Karvo (command line) assembler... Version 5.5 30 Jun 2015\n";
  static constexpr const char* kUsageLines =
      "Usage: Karvo expects only one parameter - the first source file\n"
      "e.g. \"KRV test.asm\"\n";
  if (argc < 2) {
    out << kVersionLine << kUsageLines;
    out.flush();  // its lines come first where both streams reach one file
    err << "No file specified\n";
    return kExitNoSource;
  }
  const std::string name = argv[1];
  if (name == "--version") {
    out << kVersionLine;
    return kExitOk;
  }
  if (name == "--help") {
    out << kVersionLine << kUsageLines
        << "The manual: man krv, or docs/language.md beside krv's sources\n";
    return kExitOk;
  }
  if (!files.FileExists(name)) {
    err << " Source file \"" << name << "\" not found\n";
    return kExitNoSource;
  }
  // On the heap: the run object is large, and its pages are cheaper there.
  auto a = std::make_unique<Assembler>(out, err, files);
  a->SetFastPaths(fast);
  const int status = a->Assemble(name);
  // Console lines that could not be written (a full disk behind a
  // redirection) are a failure like an output file that could not be.
  out.flush();
  err.flush();
  if (status == kExitOk && (!out || !err)) return kExitWriteFailed;
  return status;
}

}  // namespace krv
