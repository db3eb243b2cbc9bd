// krv: a cross-assembler for AVR microcontrollers. One argument, the first
// source file; everything else is chosen by directives in the source.
#include <iostream>

#include "driver/assembler.h"
#include "driver/process_memory.h"

int main(int argc, char** argv) {
  krv::PrepareProcessHeap();
  std::ios::sync_with_stdio(false);
  krv::DiskFiles files;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files);
}
