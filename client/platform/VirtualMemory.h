// Virtual memory straight from the system: reserving address space, committing and decommitting
// pages of it, and releasing it, for allocators that carve their own blocks out of large regions.
#pragma once

#include <cstddef>

namespace plat {

// The system's page size in bytes.
size_t PageSize();
// Processors available to this process (at least 1).
int ProcessorCount();

// Reserves size bytes of address space (rounded up to whole pages) that cannot be touched until
// committed; null when the system refuses.
void* ReserveMemory(size_t size);
// Commits the pages covering [p, p + size) of a reservation for reading and writing; committed
// pages read as zero the first time. False when the system refuses.
bool CommitMemory(void* p, size_t size);
// Gives the pages covering [p, p + size) back to the system; the range stays reserved and reads as
// zero once committed again.
bool DecommitMemory(void* p, size_t size);
// Releases a whole reservation made by ReserveMemory with the same size.
bool ReleaseMemory(void* p, size_t size);

// Reserve and commit in one step; null when either step fails (nothing stays reserved then).
void* ReserveAndCommitMemory(size_t size);

// Freed heap blocks of up to 32 MB stay with the process for the next allocation instead of going back
// to the system at each free (up to 16 MB kept free at the heap's top): a pane's pixel buffers of several
// MB each are then not faulted in page by page every time a window opens. Called once at start.
void KeepLargeBlocksForReuse();

// Test hook: while it returns true for a size, ReserveMemory fails.
using VirtualMemoryFailHook = bool (*)(size_t size);
void SetVirtualMemoryFailHook(VirtualMemoryFailHook hook);

} // namespace plat
