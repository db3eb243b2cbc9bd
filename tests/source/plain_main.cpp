// krv_plain: the krv command line with item recording off, so that every pass
// lexes each line from its characters. tests/source/replay_check.py runs it
// beside krv: both must produce exactly the same results.
#include <iostream>

#include "driver/assembler.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  krv::DiskFiles files;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files, false);
}
