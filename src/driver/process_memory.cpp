#include "driver/process_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace krv {

void PrepareProcessHeap() {
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  constexpr int kGrowth = 64 << 20;
  // Blocks up to 32 MiB come from the heap, which grows by 64 MiB at a time
  // and is never trimmed; larger blocks are mapped on their own, as usual.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, kGrowth);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // One allocation makes the heap grow now; the huge-page advice then covers
  // the whole grown part (only whole 2 MiB pages can be huge).
  void* probe = std::malloc(64 << 10);
  if (!probe) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(probe) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(probe);
#endif
}

}  // namespace krv
