// Virtual memory on POSIX: a reservation is an inaccessible anonymous mapping; committing opens
// pages for reading and writing, decommitting drops their contents and closes them again.
#include "VirtualMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace plat {

namespace {

std::atomic<VirtualMemoryFailHook> failHook{nullptr};

size_t RoundToPages(size_t size) {
    size_t page = PageSize();
    return (size + page - 1) / page * page;
}

// The page-aligned range that covers [p, p + size).
void PageRange(void* p, size_t size, void** begin, size_t* length) {
    size_t page = PageSize();
    uintptr_t a = reinterpret_cast<uintptr_t>(p) / page * page;
    uintptr_t e = (reinterpret_cast<uintptr_t>(p) + size + page - 1) / page * page;
    *begin = reinterpret_cast<void*>(a);
    *length = e - a;
}

} // namespace

size_t PageSize() {
    static const size_t page = [] {
        long v = ::sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<size_t>(v) : size_t{4096};
    }();
    return page;
}

int ProcessorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

void* ReserveMemory(size_t size) {
    if (size == 0) return nullptr;
    VirtualMemoryFailHook hook = failHook.load();
    if (hook && hook(size)) return nullptr;
    void* p =
        ::mmap(nullptr, RoundToPages(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool CommitMemory(void* p, size_t size) {
    if (!p || size == 0) return false;
    void* begin;
    size_t length;
    PageRange(p, size, &begin, &length);
    return ::mprotect(begin, length, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitMemory(void* p, size_t size) {
    if (!p || size == 0) return false;
    void* begin;
    size_t length;
    PageRange(p, size, &begin, &length);
    // A fresh inaccessible mapping over the range drops the pages at once.
    void* q =
        ::mmap(begin, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return q != MAP_FAILED;
}

bool ReleaseMemory(void* p, size_t size) {
    if (!p || size == 0) return false;
    return ::munmap(p, RoundToPages(size)) == 0;
}

void* ReserveAndCommitMemory(size_t size) {
    void* p = ReserveMemory(size);
    if (!p) return nullptr;
    if (!CommitMemory(p, size)) {
        ReleaseMemory(p, size);
        return nullptr;
    }
    return p;
}

void SetVirtualMemoryFailHook(VirtualMemoryFailHook hook) {
    failHook.store(hook);
}

void KeepLargeBlocksForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

} // namespace plat
