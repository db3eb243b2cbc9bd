// libFuzzer entry: assembles the input as the first source file of a run that
// lives entirely in memory. Includes and imports see a small fixed set of files,
// and output files are written to memory, so the disk is never touched.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  krv::MemoryFiles files;
  files.files["main.asm"] = std::string(reinterpret_cast<const char*>(data), size);
  files.files["inc.asm"] = "        DB 1, 2\nlocal:  DW local\n";
  files.files["self.asm"] = "        INCLUDE \"self.asm\"\n";
  files.files["data.bin"] = std::string("\x01\x02\x03\x04", 4);
  std::ostringstream out, err;
  krv::Assembler a(out, err, files);
  a.SetClock("12:00 pm Mon 5/Jan/2026", 12345);
  // An endless loop is stopped after far fewer jumps back than on the command
  // line: the stop is what matters here, not how long it took to reach it.
  a.stmts.blocks.maxJumpsBack = 20000;
  a.Assemble("main.asm");
  return 0;
}
