// krv_norelax: the krv command line with every pass of a branch cascade run
// in full, the relaxation of branch forms off and every other shortcut on.
// tests/isa/relax_check.py runs it beside krv: both must produce exactly the
// same results.
#include <iostream>

#include "driver/assembler.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  krv::DiskFiles files;
  krv::FastPaths fast;
  fast.relaxation = false;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files, fast);
}
