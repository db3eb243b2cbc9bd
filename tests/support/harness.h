// A run over sources held in memory, for unit tests that drive the lexer,
// symbols or evaluator directly.
#pragma once
#include <sstream>
#include <string>

#include "driver/assembler.h"

namespace krv::test {

struct Harness {
  MemoryFiles files;
  std::ostringstream out, err;
  Assembler a{out, err, files};

  // Loads `text` as the first source and starts a pass numbered `pass`; the
  // current item is then the end of line before line 1.
  explicit Harness(const std::string& text, int pass = 1, bool finalPass = false) {
    files.files["t.asm"] = text;
    a.keywords.Build();
    a.symbols.ClearSymbols();
    a.sources.ClearSources();
    a.sources.OpenSource("t.asm");
    out.str("");
    a.pass.number = pass;
    a.pass.finalPass = finalPass;
    a.stmts.BeginPass();
  }

  // Assembles a whole source through the run, as the command line does.
  static int Run(const std::string& text, std::string* outText = nullptr, std::string* errText = nullptr,
                 int* passes = nullptr) {
    MemoryFiles files;
    files.files["t.asm"] = text;
    std::ostringstream out, err;
    Assembler a(out, err, files);
    int status = a.Assemble("t.asm");
    if (outText) *outText = out.str();
    if (errText) *errText = err.str();
    if (passes) *passes = a.pass.number;
    return status;
  }
};

}  // namespace krv::test
