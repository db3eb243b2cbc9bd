// The file system as the assembler sees it: the real one, or a set of files held
// in memory (tests and fuzzing assemble without touching the disk).
#pragma once
#include <map>
#include <string>

namespace krv {

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  virtual bool FileExists(const std::string& path) const = 0;
  virtual bool ReadFile(const std::string& path, std::string& bytes) const = 0;
  // Directory of the running executable, with a trailing "/", or empty.
  virtual std::string ExecutableDir() const = 0;
};

class DiskFiles : public FileAccess {
 public:
  bool FileExists(const std::string& path) const override;
  bool ReadFile(const std::string& path, std::string& bytes) const override;
  std::string ExecutableDir() const override;
};

class MemoryFiles : public FileAccess {
 public:
  std::map<std::string, std::string> files;
  bool FileExists(const std::string& path) const override { return files.count(path) != 0; }
  bool ReadFile(const std::string& path, std::string& bytes) const override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    bytes = it->second;
    return true;
  }
  std::string ExecutableDir() const override { return {}; }
};

}  // namespace krv
