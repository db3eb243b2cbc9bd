// Make dependencies (OUTPUT_DEPS): a makefile fragment that names every other
// output file of the run as a target and every file the run read as a
// prerequisite, with an empty rule for each included file (so that make does
// not stop when one is deleted), as "gcc -MD -MP" writes them.
#include <string>
#include <string_view>
#include <vector>

#include "output/writers.h"

namespace krv {

namespace {

// A file name as make reads it in a rule: blanks and "#" behind a backslash,
// "$" doubled.
std::string MakeName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// The name a request's file is written under.
std::string WrittenName(std::string_view name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

bool WriteDependencies(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  std::vector<std::string> targets;
  for (int i = 1; i < a.output.count; ++i) {
    const OutputRequest& r = a.output.requests[i];
    if (r.kind == kNoOutput || WriterFor(r.kind) == nullptr || r.FileName.empty() || &r == &def) continue;
    targets.push_back(WrittenName(r.FileName));
  }
  // A run that writes nothing else makes the fragment its own target.
  if (targets.empty()) targets.push_back(WrittenName(def.FileName));

  std::vector<std::string> prerequisites;
  auto add = [&](std::string_view name) {
    for (const std::string& p : prerequisites)
      if (p == name) return;
    prerequisites.emplace_back(name);
  };
  for (int i = 0; i < SourceTable::kSlots; ++i) {
    const TSource& s = a.sources.Slot(i);
    if (s.loaded && !s.missing) add(s.FileName);
  }
  for (const std::string& name : a.output.binaryReads) add(name);

  // Line ends are LF: make takes a CR for part of a name.
  bytes.clear();
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i > 0) bytes += ' ';
    bytes += MakeName(targets[i]);
  }
  bytes += ':';
  for (const std::string& p : prerequisites) {
    bytes += " \\\n ";
    bytes += MakeName(p);
  }
  bytes += '\n';
  for (size_t i = 1; i < prerequisites.size(); ++i) {
    bytes += '\n';
    bytes += MakeName(prerequisites[i]);
    bytes += ":\n";
  }
  return true;
}

}  // namespace krv
