// EMap: bucket choice, node blocks and their reuse, freeing everything with the last key.
#include "foundation/EMap.h"

#include <gtest/gtest.h>

namespace {
// Checks the hash map using integers cast to pointers as keys, so each test can choose the bucket
// its keys land in. Nodes come from blocks of ten; a removed node is handed out again before
// another block is allocated. Removing the last key releases the blocks and the bucket array but
// keeps the bucket count, and the next insertion allocates again.
void* K(uintptr_t v) { return reinterpret_cast<void*>(v); }
} // namespace

TEST(EMap, BucketIsKeyDividedBySixteenModuloTheBucketCount) {
    EMap<void*, void*> map(10);
    EXPECT_EQ(map.GetBucketCount(), 17);
    struct {
        // Dividing by 16 drops the low four bits: 16 * 18 + 3 gives 18, and 18 modulo 17 is bucket
        // 1.
        uintptr_t key;
        uint32_t bucket;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {16 * 17, 0}, {16 * 18 + 3, 1}, {0x12345670, (0x12345670u / 16) % 17}};
    for (auto c : cases) EXPECT_EQ(map.BucketOf(K(c.key)), c.bucket) << c.key;
    map.InitHashTable(131, false);
    // 16 * 131 + 32 divided by 16 is 133, which modulo 131 is 2.
    EXPECT_EQ(map.BucketOf(K(16 * 131 + 32)), 2u);
}

TEST(EMap, KeyInsertedTwiceOccupiesOneNode) {
    EMap<void*, void*> map(10);
    map[K(0x100)] = K(1);
    void*& v = map[K(0x100)];
    EXPECT_EQ(v, K(1));
    EXPECT_EQ(map.GetCount(), 1);
}

TEST(EMap, KeysDifferingOnlyInTheirLowBitsShareABucketAndStayApart) {
    EMap<void*, void*> map(10);
    // All sixteen keys divide to 256 and so share bucket 1 of 17. They can be told apart only by
    // comparing the whole key along the chain, and removing 0x1007 must leave the rest of that
    // chain linked.
    for (uintptr_t k = 0x1000; k < 0x1010; ++k) map[K(k)] = K(k * 2);
    EXPECT_EQ(map.GetCount(), 16);
    for (uintptr_t k = 0x1000; k < 0x1010; ++k) {
        void* v = nullptr;
        ASSERT_TRUE(map.Lookup(K(k), v));
        EXPECT_EQ(v, K(k * 2));
    }
    EXPECT_TRUE(map.RemoveKey(K(0x1007)));
    void* v = nullptr;
    EXPECT_FALSE(map.Lookup(K(0x1007), v));
    EXPECT_TRUE(map.Lookup(K(0x1008), v));
}

TEST(EMap, RemovingTheLastKeyFreesEverythingAndKeepsTheBucketCount) {
    EMap<void*, void*> map(10);
    map.InitHashTable(131, true);
    map[K(0x20)] = K(5);
    EXPECT_TRUE(map.RemoveKey(K(0x20)));
    EXPECT_FALSE(map.HasBucketArray());
    EXPECT_EQ(map.GetBlockCount(), 0);
    EXPECT_EQ(map.GetBucketCount(), 131);
    map[K(0x30)] = K(6);
    EXPECT_TRUE(map.HasBucketArray());
    EXPECT_EQ(map.GetBucketCount(), 131);
}

TEST(EMap, EleventhNodeTakesASecondBlockWhoseFirstNodeComesFirst) {
    EMap<void*, void*> map(10);
    for (uintptr_t k = 1; k <= 10; ++k) map[K(k * 16)] = K(k);
    EXPECT_EQ(map.GetBlockCount(), 1);
    // Ten keys use up the first block exactly, so the free list is empty and the next insertion
    // has to allocate.
    EXPECT_EQ(map.PeekFreeNode(), nullptr);
    map[K(11 * 16)] = K(11);
    EXPECT_EQ(map.GetBlockCount(), 2);
    uint32_t bucket;
    EXPECT_EQ(static_cast<const void*>(map.GetAssocAt(K(11 * 16), bucket)), map.FirstNodeOfNewestBlock());
}

TEST(EMap, RemovedNodesAreReusedBeforeNewBlocks) {
    EMap<void*, void*> map(10);
    for (uintptr_t k = 1; k <= 10; ++k) map[K(k * 16)] = K(k);
    // The freed node serves key 99 * 16, which is why the block count stays at 1.
    map.RemoveKey(K(3 * 16));
    map[K(99 * 16)] = K(99);
    EXPECT_EQ(map.GetBlockCount(), 1);
    EXPECT_EQ(map.GetCount(), 10);
}

TEST(EMap, EmptyMapReportsAbsence) {
    EMap<void*, void*> map(10);
    void* v = K(7);
    EXPECT_FALSE(map.Lookup(K(1), v));
    // A failed Lookup leaves the caller's variable untouched.
    EXPECT_EQ(v, K(7));
    EXPECT_FALSE(map.RemoveKey(K(1)));
    uint32_t bucket = 99;
    EXPECT_EQ(map.GetAssocAt(K(32), bucket), nullptr);
    // The bucket is reported even when no node is found: 32 / 16 is 2.
    EXPECT_EQ(bucket, 2u);
}
