// krv: a cross-assembler for AVR microcontrollers. One argument, the first
// source file; everything else is chosen by directives in the source.
#include <iostream>

#include "driver/assembler.h"
#include "driver/process_memory.h"

int main(int argc, char** argv) {
  krv::PrepareProcessHeap();
  std::ios::sync_with_stdio(false);
  // Errors come in bursts (one faulty include can give thousands of lines):
  // standard error keeps its buffer instead of a write per insertion. It is
  // tied to standard output, and the diagnostics flush it before writing to
  // standard output, so lines keep their order when both go to one place.
  std::cerr.unsetf(std::ios::unitbuf);
  krv::DiskFiles files;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files);
}
