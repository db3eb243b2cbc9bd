// Large zero-filled memory reserved once and touched as it is used. Where the
// system offers huge pages it asks for them: on some machines every 4 KiB
// page touched for the first time costs more than the work done on it.
#pragma once
#include <cstddef>

namespace krv {

class ZeroMemory {
 public:
  ZeroMemory() = default;
  ZeroMemory(const ZeroMemory&) = delete;
  ZeroMemory& operator=(const ZeroMemory&) = delete;
  ZeroMemory(ZeroMemory&& other) noexcept { *this = static_cast<ZeroMemory&&>(other); }
  ZeroMemory& operator=(ZeroMemory&& other) noexcept;
  ~ZeroMemory() { Release(); }

  // Replaces the memory with `bytes` zero bytes; false when none is left.
  bool Reserve(size_t bytes);
  void Release();
  void* Data() const { return data_; }

 private:
  void* base_ = nullptr;  // what was mapped
  size_t mapped_ = 0;
  void* data_ = nullptr;  // the aligned start handed out
};

}  // namespace krv
