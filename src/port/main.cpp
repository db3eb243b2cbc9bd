// krv-port IN.asm [OUT.asm]: converts a program written for the Atmel
// assembler, and the files it includes, into krv's language.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "port/converter.h"

namespace {

void Usage() {
  std::cerr << "Usage: krv-port [-I DIR]... [-K DIR]... IN.asm [OUT.asm]\n"
               "  -I DIR  a directory of Atmel device files (m8def.inc, ...)\n"
               "  -K DIR  a directory of krv device files (m8.inc, ...)\n";
}

// The directory of the running executable, or empty.
std::string ExecutableDir() {
  std::error_code ec;
  // This link exists only where /proc does, as on Linux; if it cannot be read, main adds no krv
  // system directories.
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.parent_path().string();
}

}  // namespace

// Exits with 0 when everything was converted, 1 when statements were not, 2 for bad arguments or
// unreadable input and 3 when a file could not be written, which outranks 1.
int main(int argc, char** argv) {
  krv::port::Options opt;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Both "-I DIR" and "-IDIR" are accepted. A lone "-I" at the end matches neither form and ends
    // in the usage text.
    if ((a == "-I" || a == "-K") && i + 1 < argc) {
      (a == "-I" ? opt.atmelIncludeDirs : opt.krvIncludeDirs).push_back(argv[++i]);
    } else if (a.size() > 2 && (a.rfind("-I", 0) == 0 || a.rfind("-K", 0) == 0)) {
      (a[1] == 'I' ? opt.atmelIncludeDirs : opt.krvIncludeDirs).push_back(a.substr(2));
    } else if (!a.empty() && a[0] == '-') {
      Usage();
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty() || files.size() > 2) {
    Usage();
    return 2;
  }
  opt.input = files[0];
  if (files.size() == 2) opt.output = files[1];
  // krv's device files beside the executable and where it is installed;
  // Atmel's where avra keeps them
  const std::string exe = ExecutableDir();
  if (!exe.empty()) {
    opt.krvSystemDirs.push_back(exe);
    opt.krvSystemDirs.push_back(exe + "/../share/krv");
  }
  // Added after the loop, so it stands behind the directories given with -I.
  opt.atmelIncludeDirs.push_back("/usr/share/avra");

  krv::port::Converter conv(opt);
  if (!conv.Run()) {
    std::cerr << "krv-port: cannot read \"" << opt.input << "\"\n";
    return 2;
  }
  bool writeError = false;
  for (const krv::port::ConvertedFile& f : conv.Files()) {
    std::error_code ec;
    const auto dir = std::filesystem::path(f.output).parent_path();
    // `ec` is not looked at: without its directory the file cannot be opened, and that is reported
    // below.
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::ofstream out(f.output, std::ios::binary);
    out << f.text;
    if (!out) {
      std::cerr << "krv-port: cannot write \"" << f.output << "\"\n";
      // One failed file does not stop the others or the notes; it only decides the exit code.
      writeError = true;
      continue;
    }
    std::cout << "Converted: " << f.source << " -> " << f.output << "\n";
  }
  // The notes go to stderr, so the lines above are pushed out first to keep the order when both
  // streams share a terminal.
  std::cout.flush();
  int failed = 0, notes = 0;
  for (const krv::port::Note& n : conv.Notes()) {
    char num[16];
    std::snprintf(num, sizeof num, "%5d", n.line);
    std::cerr << n.file << ":" << num << "  : " << (n.failed ? "error: " : "note: ") << n.text << "\n";
    (n.failed ? failed : notes)++;
  }
  std::cerr << "krv-port: " << notes << " note" << (notes == 1 ? "" : "s") << ", " << failed
            << " statement" << (failed == 1 ? "" : "s") << " not converted\n";
  if (writeError) return 3;
  return failed ? 1 : 0;
}
