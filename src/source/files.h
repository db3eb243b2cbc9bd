// The file system as the assembler sees it: the real one, or a set of files held
// in memory (tests and fuzzing assemble without touching the disk).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "source/buffer.h"

namespace krv {

// The largest source file that is read: every offset and column of a line
// fits the lexer's 32-bit fields with room to spare, and reading it stays
// within five times its size in memory.
inline constexpr int64_t kMaxSourceBytes = int64_t{1} << 30;

// How reading a file as a source went.
enum class ReadStatus : uint8_t {
  kRead,        // the bytes are the file's
  kMissing,     // no file of that name
  kUnreadable,  // it exists but cannot be read (the reason says why)
};

// What tells files apart whatever their names: device and inode on disk.
struct FileId {
  uint64_t device = 0, inode = 0;
  bool operator==(const FileId&) const = default;
};

// A regular file opened for reading parts of it (the binary import reads only
// the bytes it takes, however large the file is).
class BinaryFile {
 public:
  virtual ~BinaryFile() = default;
  virtual int64_t Size() const = 0;
  // Reads `count` bytes from `offset` into `dest`; false when they cannot all
  // be read (an I/O error, or a file that shrank meanwhile).
  virtual bool Read(int64_t offset, size_t count, uint8_t* dest) const = 0;
};

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // Whether `path` names a regular file (following links).
  virtual bool FileExists(const std::string& path) const = 0;
  // Reads a whole regular file of at most kMaxSourceBytes. Anything else (a
  // directory, a pipe, a device, a larger file) is never read: it is
  // kUnreadable with the reason in `reason`, as is a failed open or read.
  virtual ReadStatus ReadFile(const std::string& path, TextBuffer& bytes, std::string& reason) const = 0;
  // Directory of the running executable, with a trailing "/", or empty.
  virtual std::string ExecutableDir() const = 0;
  // Replaces the file at `path` ("/" separated) with `bytes`, creating missing
  // directories first. On failure returns false with the reason in `error`.
  virtual bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) const = 0;
  // Opens a regular file for the binary import; null when there is none.
  virtual std::unique_ptr<BinaryFile> OpenBinary(const std::string& path) const = 0;
  // The identity of the file `path` reaches (following links); false when
  // there is none.
  virtual bool Identify(const std::string& path, FileId& id) const = 0;
};

class DiskFiles : public FileAccess {
 public:
  bool FileExists(const std::string& path) const override;
  ReadStatus ReadFile(const std::string& path, TextBuffer& bytes, std::string& reason) const override;
  std::string ExecutableDir() const override;
  // Writes a temporary file beside the target and renames it over the target
  // only when complete, so a failure never leaves a truncated file behind.
  // A symbolic link stays: the file it names is replaced. The new file keeps
  // the old one's permissions, and a file that may not be written is not
  // replaced. A character device or a pipe is written in place.
  bool WriteFile(const std::string& path, std::string_view bytes, std::string& error) const override;
  std::unique_ptr<BinaryFile> OpenBinary(const std::string& path) const override;
  bool Identify(const std::string& path, FileId& id) const override;
};

class MemoryFiles : public FileAccess {
 public:
  // Written files land here too, so a run in memory can read back its output.
  mutable std::map<std::string, std::string> files;
  bool FileExists(const std::string& path) const override { return files.count(path) != 0; }
  ReadStatus ReadFile(const std::string& path, TextBuffer& bytes, std::string& reason) const override;
  std::string ExecutableDir() const override { return {}; }
  bool WriteFile(const std::string& path, std::string_view bytes, std::string&) const override {
    files[path] = std::string(bytes);
    return true;
  }
  std::unique_ptr<BinaryFile> OpenBinary(const std::string& path) const override;
  // Names stand for files: one name, one file.
  bool Identify(const std::string& path, FileId& id) const override;
};

}  // namespace krv
