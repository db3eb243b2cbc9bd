// krv: a cross-assembler for AVR microcontrollers. One argument, the first
// source file; everything else is chosen by directives in the source.
#include <unistd.h>

#include <iostream>

#include "driver/assembler.h"
#include "driver/process_memory.h"

int main(int argc, char** argv) {
  krv::PrepareProcessHeap();
  std::ios::sync_with_stdio(false);
  // Errors come in bursts (one faulty include can give thousands of lines):
  // standard error keeps its buffer instead of a write per insertion. Before
  // a line goes to one stream the diagnostics flush the other, so lines keep
  // their order when both go to one place.
  std::cerr.unsetf(std::ios::unitbuf);
  // On a terminal standard error stays tied to standard output, which is
  // then written a line at a time. Into a file or a pipe standard output
  // keeps its buffer too: a run with many warnings makes a few writes
  // instead of one per line.
  if (!isatty(STDOUT_FILENO)) std::cerr.tie(nullptr);
  krv::DiskFiles files;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files);
}
