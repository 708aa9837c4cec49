// Counts the allocations of the program: operator new replaced, each allocation counted on the thread
// that makes it. Included by one file of a benchmark program.
#pragma once

#include <cstdlib>
#include <new>

// The allocations the calling thread has made so far.
inline thread_local long g_allocations = 0;

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
