#include "driver/process_memory.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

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
  // Every block comes from the heap, large ones too (a mapping of their own
  // would have small pages again), and the heap is never trimmed.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 3 << 29);
  // One allocation makes the heap grow now, by 1 GiB of address space where
  // the system grants it, else by 64 MiB; the huge-page advice then covers
  // the whole grown part (only whole 2 MiB pages can be huge). Untouched
  // pages cost no memory. Growth beyond it goes on in 64 MiB steps.
  void* probe = nullptr;
  for (const int pad : {1 << 30, kGrowth}) {
    mallopt(M_TOP_PAD, pad);
    probe = std::malloc(64 << 10);
    if (probe) break;
  }
  mallopt(M_TOP_PAD, kGrowth);
  if (!probe) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(probe) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(probe);
#endif
}

}  // namespace krv
