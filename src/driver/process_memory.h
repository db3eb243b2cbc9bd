// Heap set-up for the command line process, done once before the run.
#pragma once

namespace krv {

// A run touches megabytes of fresh memory, and on some machines every 4 KiB
// page touched for the first time costs tens of microseconds. With the C
// library's allocator this takes every block from the heap, reserves the
// heap's address space in one large step, keeps it from shrinking, and asks
// the system for huge pages behind it, so that a run meets a few page faults
// instead of thousands, whatever the size of its source. Elsewhere it does
// nothing.
// Only the executable calls it: it changes the allocator of the whole process.
void PrepareProcessHeap();

}  // namespace krv
