/*
 * Serves a file's bytes from a private read-only mapping, or a string's from its own storage;
 * loading either first releases the previous content, so earlier pointers become invalid.
 */
#include "source/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace krv {

TMappedFile::~TMappedFile() { Release(); }

void TMappedFile::Release() {
  if (mapped_) ::munmap(const_cast<uint8_t*>(content_), static_cast<size_t>(size_));
  mapped_ = false;
  content_ = nullptr;
  size_ = 0;
  held_.clear();
}

bool TMappedFile::Create(const std::string& fileName) {
  Release();
  if (fileName.size() < 2) return false;
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A directory opens read-only without error, so only this test rejects it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  size_ = st.st_size;
  // mmap refuses a length of 0, so an empty file succeeds with null content.
  if (size_ > 0) {
    // Mapped in at once: the content is read through from start to end.
    void* p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
      size_ = 0;
    } else {
      content_ = static_cast<const uint8_t*>(p);
      mapped_ = true;
    }
  }
  ::close(fd);  // the mapping keeps the file
  return true;
}

void TMappedFile::Hold(std::string bytes) {
  Release();
  held_ = std::move(bytes);
  // Taken after the move, since a short string's bytes can lie inside held_ itself.
  content_ = reinterpret_cast<const uint8_t*>(held_.data());
  size_ = static_cast<int64_t>(held_.size());
}

}  // namespace krv
