// libFuzzer entry: assembles the input as the first source file of a run that
// lives entirely in memory. Includes and imports see a small fixed set of files,
// and output files are written to memory, so the disk is never touched.
// Every input is assembled twice, with the shortcuts of the hot paths (item
// replay, the symbol table's, the evaluator's, the image's) and without: the
// two runs must agree in every output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "driver/assembler.h"

namespace {

struct RunResult {
  int status = 0;
  std::string out, err;
  std::map<std::string, std::string> files;
};

RunResult AssembleOnce(const uint8_t* data, size_t size, const krv::FastPaths& fast) {
  krv::MemoryFiles files;
  files.files["main.asm"] = std::string(reinterpret_cast<const char*>(data), size);
  files.files["inc.asm"] = "        DB 1, 2\nlocal:  DW local\n";
  files.files["self.asm"] = "        INCLUDE \"self.asm\"\n";
  files.files["data.bin"] = std::string("\x01\x02\x03\x04", 4);
  std::ostringstream out, err;
  krv::Assembler a(out, err, files);
  a.SetClock("12:00 pm Mon 5/Jan/2026", 12345);
  a.SetFastPaths(fast);
  // An endless loop or expansion is stopped far sooner than on the command
  // line: the stop is what matters here, not how long it took to reach it.
  a.stmts.blocks.maxJumpsBack = 5000;
  a.stmts.blocks.maxStatements = 200000;
  a.stmts.blocks.maxExpansions = 5000;
  a.sources.maxSubstitutions = 50000;
  RunResult r;
  r.status = a.Assemble("main.asm");
  r.out = out.str();
  r.err = err.str();
  r.files = files.files;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const RunResult fast = AssembleOnce(data, size, krv::FastPaths{});
  const RunResult plain = AssembleOnce(data, size, krv::FastPaths::AllOff());
  if (fast.status != plain.status || fast.out != plain.out || fast.err != plain.err || fast.files != plain.files)
    std::abort();  // a shortcut changed a result
  return 0;
}
