// krv_plain: the krv command line with every shortcut of the hot paths off:
// every pass lexes each line from its characters, the symbol table probes its
// index for every name, the evaluator descends through every level and the
// image plants byte by byte. tests/source/replay_check.py runs it beside krv:
// both must produce exactly the same results.
#include <iostream>

#include "driver/assembler.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  krv::DiskFiles files;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files, krv::FastPaths::AllOff());
}
