// krv_plain: the krv command line with every shortcut of the hot paths off:
// every pass lexes each line from its characters (none is read ahead), the
// symbol table probes its index for every name, the evaluator descends
// through every level, the
// image plants byte by byte, every pass runs in full and every pass before
// the final one is plain.
// tests/source/replay_check.py runs it beside krv: both must produce exactly
// the same results.
//
// KRV_PLAIN_OFF, a comma-separated list of FastPaths names, turns off only
// those settings instead (tests/differential.py compares one at a time).
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "driver/assembler.h"

namespace {

bool TurnOff(krv::FastPaths& fast, std::string_view name) {
  if (name == "itemReplay") fast.itemReplay = false;
  else if (name == "symbolShortcuts") fast.symbolShortcuts = false;
  else if (name == "evalShortcuts") fast.evalShortcuts = false;
  else if (name == "imageShortcuts") fast.imageShortcuts = false;
  else if (name == "relaxation") fast.relaxation = false;
  else if (name == "outputRunAhead") fast.outputRunAhead = false;
  else if (name == "readAhead") fast.readAhead = false;
  else if (name == "readThreads") fast.readThreads = false;
  else if (name == "lineEndShortcut") fast.lineEndShortcut = false;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  krv::FastPaths fast = krv::FastPaths::AllOff();
  const char* off = std::getenv("KRV_PLAIN_OFF");
  if (off && *off && std::string_view(off) != "all") {
    fast = krv::FastPaths{};
    std::string_view names(off);
    while (!names.empty()) {
      const size_t comma = names.find(',');
      const std::string_view name = names.substr(0, comma);
      if (!TurnOff(fast, name)) {
        std::cerr << "krv_plain: no setting named \"" << name << "\" in KRV_PLAIN_OFF\n";
        return 2;
      }
      names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
  }
  krv::DiskFiles files;
  return krv::RunCommandLine(argc, argv, std::cout, std::cerr, files, fast);
}
