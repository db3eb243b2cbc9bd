#include "source/zero_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <utility>

namespace krv {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHugeFrom = size_t{8} << 20;
}

ZeroMemory& ZeroMemory::operator=(ZeroMemory&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

bool ZeroMemory::Reserve(size_t bytes) {
  Release();
  if (bytes == 0) bytes = 1;
  // Huge pages only for large reservations: each one touched counts whole,
  // which small ones (the records of a short include) would waste.
  const bool huge = bytes >= kHugeFrom;
  // One huge page more than needed, so that the start can be aligned to one.
  const size_t length = huge ? (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage : bytes;
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  base_ = p;
  mapped_ = length;
  if (!huge) {
    data_ = p;
    return true;
  }
  const uintptr_t at = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  data_ = reinterpret_cast<void*>(at);
#ifdef MADV_HUGEPAGE
  ::madvise(data_, length - (at - reinterpret_cast<uintptr_t>(p)), MADV_HUGEPAGE);
#endif
  return true;
}

void ZeroMemory::Release() {
  if (base_) ::munmap(base_, mapped_);
  base_ = data_ = nullptr;
  mapped_ = 0;
}

}  // namespace krv
