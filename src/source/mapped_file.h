// A file opened read-only and mapped into memory as a whole, for the binary
// import. An empty file has no content.
#pragma once
#include <cstdint>
#include <string>

namespace krv {

class TMappedFile {
 public:
  TMappedFile() = default;
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  // Maps the file; false when it cannot be opened, is a directory, or its
  // name has fewer than 2 characters.
  bool Create(const std::string& fileName);
  // Holds a copy of bytes instead (files that live in memory).
  void Hold(std::string bytes);

  const uint8_t* Content() const { return content_; }
  int64_t Size() const { return size_; }
  // Whether the content is a mapping of the file (not a held copy).
  bool IsMapped() const { return mapped_; }

 private:
  void Release();
  const uint8_t* content_ = nullptr;
  int64_t size_ = 0;
  bool mapped_ = false;
  std::string held_;
};

}  // namespace krv
