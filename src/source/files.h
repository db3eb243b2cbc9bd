// The file system as the assembler sees it: the real one, or a set of files held
// in memory (tests and fuzzing assemble without touching the disk).
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "source/mapped_file.h"

namespace krv {

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  virtual bool FileExists(const std::string& path) const = 0;
  virtual bool ReadFile(const std::string& path, std::string& bytes) const = 0;
  // Directory of the running executable, with a trailing "/", or empty.
  virtual std::string ExecutableDir() const = 0;
  // Replaces the file at `path` ("/" separated) with `bytes`, creating missing
  // directories first. On failure returns false with the reason in `error`.
  virtual bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) const = 0;
  // Opens a whole file for the binary import; false when there is none.
  virtual bool MapFile(const std::string& path, TMappedFile& file) const = 0;
};

class DiskFiles : public FileAccess {
 public:
  bool FileExists(const std::string& path) const override;
  bool ReadFile(const std::string& path, std::string& bytes) const override;
  std::string ExecutableDir() const override;
  // Writes a temporary file beside the target and renames it over the target
  // only when complete, so a failure never leaves a truncated file behind.
  bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) const override;
  bool MapFile(const std::string& path, TMappedFile& file) const override { return file.Create(path); }
};

class MemoryFiles : public FileAccess {
 public:
  // Written files land here too, so a run in memory can read back its output.
  mutable std::map<std::string, std::string> files;
  bool FileExists(const std::string& path) const override { return files.count(path) != 0; }
  bool ReadFile(const std::string& path, std::string& bytes) const override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  std::string ExecutableDir() const override { return {}; }
  bool WriteFile(const std::string& path, std::string_view bytes, std::string&) const override {
    files[path] = std::string(bytes);
    return true;
  }
  bool MapFile(const std::string& path, TMappedFile& file) const override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    file.Hold(it->second);
    return true;
  }
};

}  // namespace krv
