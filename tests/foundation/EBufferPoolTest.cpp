// The buffer pool: buffer sizes with and without page rounding, active slots taken in turn, chunks
// replaced when they run empty (by a spare first), and exhaustion reported as null.
#include "foundation/EBufferPool.h"
#include "platform/VirtualMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// Makes every virtual-memory reservation fail while alive.
struct NoVirtualMemory {
    NoVirtualMemory() {
        plat::SetVirtualMemoryFailHook([](size_t) { return true; });
    }
    ~NoVirtualMemory() { plat::SetVirtualMemoryFailHook(nullptr); }
};

TEST(EBufferPool, BufferSizesFollowTheRoundingRule) {
    EBufferPool plain(0, 4, 1, false);
    EXPECT_EQ(plain.GetBufferSize(), 4088u);
    uint32_t page = static_cast<uint32_t>(plat::PageSize());
    EBufferPool paged(0, 4, 1, true);
    EXPECT_EQ(paged.GetBufferSize(), page - 8);
    EBufferPool rounded(5000, 4, 1, true);
    EXPECT_EQ(rounded.GetBufferSize(), (5000 + page + 7) / page * page - 8);
    if (page == 4096) {
        EXPECT_EQ(paged.GetBufferSize(), 4088u);
        EXPECT_EQ(rounded.GetBufferSize(), 8184u);
    }
    EBufferPool exact(48, 4, 1, false);
    EXPECT_EQ(exact.GetBufferSize(), 48u);
}

TEST(EBufferPool, ChunkCountZeroOrAboveTwoGivesTwoActiveSlots) {
    EXPECT_EQ(EBufferPool(64, 4, 0, false).GetActiveCount(), 2u);
    EXPECT_EQ(EBufferPool(64, 4, 5, false).GetActiveCount(), 2u);
    EXPECT_EQ(EBufferPool(64, 4, 1, false).GetActiveCount(), 1u);
}

TEST(EBufferPool, TwoActiveSlotsAlternate) {
    EBufferPool pool(64, 8, 2, false);
    ASSERT_EQ(pool.GetChunkCount(), 2);
    void* a = pool.Get();
    void* b = pool.Get();
    void* c = pool.Get();
    EXPECT_NE(pool.ChunkOf(a), pool.ChunkOf(b));
    EXPECT_EQ(pool.ChunkOf(a), pool.ChunkOf(c));
    // Highest buffer first, then downwards within a chunk.
    EXPECT_GT(a, c);
}

TEST(EBufferPool, BuffersAreUsableDistinctAndAligned) {
    EBufferPool pool(48, 16, 1, false);
    std::set<void*> seen;
    std::vector<void*> held;
    for (int i = 0; i < 40; ++i) {
        void* p = pool.Get();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_TRUE(seen.insert(p).second);
        std::memset(p, i, 48);
        held.push_back(p);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(held[i])[47], static_cast<unsigned char>(i));
    for (void* p : held)
        pool.Put(p);
}

TEST(EBufferPool, EmptiedChunkIsReplacedAndAReturnedBufferMakesItTheNextSpare) {
    EBufferPool pool(64, 4, 1, false);
    std::vector<void*> first;
    for (int i = 0; i < 3; ++i)
        first.push_back(pool.Get());
    EXPECT_EQ(pool.GetChunkCount(), 1);
    // Handing out the last buffer of the chunk brings in a new one at once.
    first.push_back(pool.Get());
    EXPECT_EQ(pool.GetChunkCount(), 2);
    const void* chunk1 = pool.ChunkOf(first[0]);
    for (void* p : first)
        EXPECT_EQ(pool.ChunkOf(p), chunk1);

    void* p = pool.Get();
    EXPECT_NE(pool.ChunkOf(p), chunk1);
    pool.Put(first[2]); // chunk 1 becomes a spare
    std::vector<void*> second;
    second.push_back(p);
    for (int i = 0; i < 3; ++i)
        second.push_back(pool.Get()); // empties chunk 2: the spare takes its place
    EXPECT_EQ(pool.GetChunkCount(), 2);
    void* again = pool.Get();
    EXPECT_EQ(again, first[2]);
    EXPECT_EQ(pool.ChunkOf(again), chunk1);
}

TEST(EBufferPool, PutNullIsIgnored) {
    EBufferPool pool(64, 2, 1, false);
    pool.Put(nullptr);
    EXPECT_NE(pool.Get(), nullptr);
}

TEST(EBufferPool, WithoutVirtualMemoryEveryGetIsNull) {
    NoVirtualMemory off;
    EBufferPool pool(64, 2, 2, false);
    EXPECT_EQ(pool.GetActiveCount(), 0u);
    EXPECT_EQ(pool.Get(), nullptr);
}

TEST(EBufferPool, ExhaustionKeepsTheEmptiedChunkInItsSlotAndItServesAgainAfterAPut) {
    EBufferPool pool(64, 2, 1, false);
    void* a = pool.Get();
    void* b = nullptr;
    {
        NoVirtualMemory off;
        b = pool.Get(); // the chunk runs empty and cannot be replaced
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pool.Get(), nullptr);
        EXPECT_EQ(pool.GetChunkCount(), 1);
        pool.Put(a);
        // The chunk is still active: it serves again and is not also queued as a spare.
        EXPECT_EQ(pool.Get(), a);
        EXPECT_EQ(pool.Get(), nullptr);
    }
    pool.Put(b);
    pool.Put(a);
    EXPECT_NE(pool.Get(), nullptr);
    EXPECT_NE(pool.Get(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2); // a fresh chunk once memory is back
}

} // namespace
