// krv-port: converts programs written for the Atmel assembler's syntax (the
// one avra also reads) into krv's language, one output file per source file.
// The conversion keeps the bytes: code labels and PC are word addresses there
// and byte addresses here, I/O registers are I/O numbers there and go through
// krv's I/O base here, names there ignore case, and the expression operators
// bind differently. What cannot be converted is reported, never guessed.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "keywords/keywords.h"

namespace krv::port {

// One line of the report: a note about a change, or a statement that could
// not be converted (which makes the run fail).
struct Note {
  std::string file;  // as the converter names the source file
  int line = 0;      // 0 when the note is about the whole run
  bool failed = false;
  std::string text;
};

struct Options {
  std::string input;               // the main source file
  std::string output;              // its converted file; empty: beside the input
  std::vector<std::string> atmelIncludeDirs;  // where Atmel device files are looked for
  std::vector<std::string> krvIncludeDirs;    // where krv's own device files are looked for
  // Looked in last: where krv itself finds its device files (beside the
  // executables, the installed data directory), so that INCLUDE needs no path.
  std::vector<std::string> krvSystemDirs;
};

struct ConvertedFile {
  std::string source;  // path of the Atmel file
  std::string output;  // path of the converted file
  std::string text;    // its converted text
};

class Converter {
 public:
  explicit Converter(Options options);
  ~Converter();

  // Reads the program and every file it includes and converts them; false
  // when a file could not be read. The results are in Files() and Notes().
  bool Run();
  const std::vector<ConvertedFile>& Files() const;
  const std::vector<Note>& Notes() const;
  bool Failed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace krv::port
