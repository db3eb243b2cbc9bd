#include "source/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace krv {

bool DiskFiles::FileExists(const std::string& path) const {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

constexpr const char* kTooLarge = "File too large (more than 1 GiB)";

// The reason a file of this kind is not read as a source or a binary file,
// or empty for a regular file within the size limit.
std::string Refusal(const struct stat& st, bool limited) {
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "Not a regular file";
  if (limited && st.st_size > kMaxSourceBytes) return kTooLarge;
  return {};
}

// Opens a regular file without waiting (a pipe put in its place meanwhile
// would block an ordinary open) and checks it; -1 with the reason otherwise,
// and `missing` set when there is no such file at all.
int OpenRegular(const std::string& path, bool limited, struct stat& st, std::string& reason, bool& missing) {
  missing = false;
  // Looked at before it is opened: opening a device may do something.
  if (::stat(path.c_str(), &st) != 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    reason = std::strerror(errno);
    return -1;
  }
  reason = Refusal(st, limited);
  if (!reason.empty()) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
  } else {
    reason = Refusal(st, limited);
  }
  if (!reason.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads up to `count` bytes from `offset`; the bytes read, or -1 on an error.
ssize_t ReadAt(int fd, int64_t offset, size_t count, char* dest) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd, dest + got, count - got, static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

class DiskBinaryFile : public BinaryFile {
 public:
  DiskBinaryFile(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~DiskBinaryFile() override { ::close(fd_); }
  int64_t Size() const override { return size_; }
  bool Read(int64_t offset, size_t count, uint8_t* dest) const override {
    return ReadAt(fd_, offset, count, reinterpret_cast<char*>(dest)) == static_cast<ssize_t>(count);
  }

 private:
  int fd_;
  int64_t size_;
};

class MemoryBinaryFile : public BinaryFile {
 public:
  explicit MemoryBinaryFile(const std::string& bytes) : bytes_(bytes) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  bool Read(int64_t offset, size_t count, uint8_t* dest) const override {
    if (offset < 0 || static_cast<uint64_t>(offset) + count > bytes_.size()) return false;
    std::memcpy(dest, bytes_.data() + offset, count);
    return true;
  }

 private:
  const std::string& bytes_;
};

}  // namespace

ReadStatus DiskFiles::ReadFile(const std::string& path, TextBuffer& bytes, std::string& reason) const {
  bytes.clear();
  struct stat st;
  bool missing;
  const int fd = OpenRegular(path, true, st, reason, missing);
  if (fd < 0) return missing ? ReadStatus::kMissing : ReadStatus::kUnreadable;
  // Read into memory, not mapped: a file truncated while it is assembled
  // must not take the process down. The slack spares the caller a copy when
  // it appends the padding after the text.
  const size_t size = static_cast<size_t>(st.st_size);
  bytes.reserve(size + 64);
  bytes.resize(size);
  ssize_t got = ReadAt(fd, 0, size, bytes.data());
  if (got >= 0) {
    bytes.resize(static_cast<size_t>(got));  // a file that shrank meanwhile: what was there
    // A file that grew meanwhile: what it holds now, within the limit.
    char buf[1 << 16];
    while (got >= 0 && bytes.size() <= static_cast<size_t>(kMaxSourceBytes)) {
      got = ReadAt(fd, static_cast<int64_t>(bytes.size()), sizeof buf, buf);
      if (got <= 0) break;
      bytes.append(buf, static_cast<size_t>(got));
    }
  }
  const int saved = errno;
  ::close(fd);
  if (got < 0) {
    reason = std::strerror(saved);
    bytes.clear();
    return ReadStatus::kUnreadable;
  }
  if (bytes.size() > static_cast<size_t>(kMaxSourceBytes)) {
    reason = kTooLarge;
    bytes.clear();
    return ReadStatus::kUnreadable;
  }
  return ReadStatus::kRead;
}

std::unique_ptr<BinaryFile> DiskFiles::OpenBinary(const std::string& path) const {
  struct stat st;
  std::string reason;
  bool missing;
  const int fd = OpenRegular(path, false, st, reason, missing);
  if (fd < 0) return nullptr;
  return std::make_unique<DiskBinaryFile>(fd, static_cast<int64_t>(st.st_size));
}

ReadStatus MemoryFiles::ReadFile(const std::string& path, TextBuffer& bytes, std::string& reason) const {
  auto it = files.find(path);
  if (it == files.end()) {
    bytes.clear();
    reason = std::strerror(ENOENT);
    return ReadStatus::kMissing;
  }
  if (it->second.size() > static_cast<size_t>(kMaxSourceBytes)) {
    bytes.clear();
    reason = kTooLarge;
    return ReadStatus::kUnreadable;
  }
  bytes.reserve(it->second.size() + 64);
  bytes.assign(it->second.data(), it->second.size());
  return ReadStatus::kRead;
}

std::unique_ptr<BinaryFile> MemoryFiles::OpenBinary(const std::string& path) const {
  auto it = files.find(path);
  if (it == files.end()) return nullptr;
  return std::make_unique<MemoryBinaryFile>(it->second);
}

std::string DiskFiles::ExecutableDir() const {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

namespace {

// Creates every missing directory of the directory part of `path`; false with
// the system's reason when one cannot be made.
bool CreateDirectoryChain(const std::string& path, std::string& error) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) {
      error = std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name reaches through its symbolic links (the last part of the
// name; links among the directories are followed by the system anyway). A
// link is kept and the file it names is written.
std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return at;
    link.resize(static_cast<size_t>(n));
    at = link[0] == '/' ? link : DirectoryOf(at) + link;
  }
  return at;  // a loop of links: its own open reports it
}

// A name beside `target` for the file written before the rename: the same
// directory keeps the rename in one file system, and the name stays within
// the system's limit for one part of a path.
std::string TempName(const std::string& target, int attempt) {
  constexpr size_t kNameMax = 255;
  const std::string dir = DirectoryOf(target);
  std::string base = target.substr(dir.size());
  const std::string suffix = ".krv-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
  if (base.size() + suffix.size() > kNameMax) base.resize(kNameMax > suffix.size() ? kNameMax - suffix.size() : 0);
  return dir + base + suffix;
}

// Holds off the signals that end a process from the terminal or a job
// control while it lives: the temporary file is renamed or removed before
// a signal that came meanwhile ends the process.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~HoldSignals() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t saved_;
};

// Writes into a file that is not replaced: a character device or a pipe.
bool WriteInPlace(const std::string& target, std::string_view bytes, std::string& error) {
  // Without waiting: a pipe nobody reads is an error, not a hang.
  const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  bool ok = WriteAll(fd, bytes);
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) error = std::strerror(saved);
  return ok;
}

}  // namespace

bool DiskFiles::WriteFile(const std::string& path, std::string_view bytes, std::string& error) const {
  const std::string target = FollowLinks(path);
  if (!CreateDirectoryChain(target, error)) return false;
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = std::strerror(EISDIR);
    return false;
  }
  // A device or a pipe is written as it is: replacing it by a regular file
  // would take it from every other user. A block device is a disk.
  if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return WriteInPlace(target, bytes, error);
  if (exists && !S_ISREG(st.st_mode)) {
    error = "Not a regular file";
    return false;
  }
  // A file that a plain write could not change is not replaced either.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  HoldSignals held;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = TempName(target, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The new file keeps the permissions of the one it replaces.
  bool ok = !exists || ::fchmod(fd, st.st_mode & 07777) == 0;
  ok = ok && WriteAll(fd, bytes);
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    error = std::strerror(saved);
  }
  return ok;
}

bool DiskFiles::Identify(const std::string& path, FileId& id) const {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool MemoryFiles::Identify(const std::string& path, FileId& id) const {
  if (!files.count(path)) return false;
  id = FileId{0, std::hash<std::string>{}(path)};
  return true;
}

}  // namespace krv
