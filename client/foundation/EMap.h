// Chained hash map of pointer-sized keys to pointer-sized values, with nodes carved from blocks
// that are freed only all together.
#pragma once

#include "BaseLib.h"

#include <cstdint>
#include <cstring>

// Maps keys to values through a bucket array whose chains hold nodes cut from larger blocks. A
// lookup hashes the key's bytes and walks one chain; an insertion takes a node from the free list,
// adding a block when the list is empty, and a removal puts the node back. The bucket count does
// not grow with the content, and a node keeps its address until it is removed. Removing the last
// entry frees the blocks and the bucket array, and the next insertion makes them anew.
template <typename K, typename V>
class EMap {
    static_assert(sizeof(K) <= sizeof(void*) && sizeof(V) <= sizeof(void*), "pointer-sized keys and values");

public:
    struct Assoc {
        Assoc* next;
        uint32_t bucket;
        K key;
        V value;
    };

    explicit EMap(int blockSize = 10) : blockSize_(blockSize > 0 ? blockSize : 10) {}
    virtual ~EMap() { RemoveAll(); }
    EMap(const EMap&) = delete;
    EMap& operator=(const EMap&) = delete;

    int GetCount() const { return count_; }
    int GetBucketCount() const { return bucketCount_; }
    bool HasBucketArray() const { return buckets_ != nullptr; }
    int GetBlockCount() const {
        int n = 0;
        for (Block* b = blocks_; b; b = b->link) ++n;
        return n;
    }

    // Meant for an empty map: the old array goes without its nodes being released or the count
    // reset. The count must not be 0, since BucketOf divides by it.
    void InitHashTable(int count, bool allocNow = true) {
        if (buckets_) {
            MemFree(buckets_);
            buckets_ = nullptr;
        }
        if (allocNow) buckets_ = static_cast<Assoc**>(MemAlloc(sizeof(Assoc*) * static_cast<size_t>(count)));
        bucketCount_ = count;
    }

    // Dividing by 16 drops the low four bits, which are commonly zero in heap pointers. Key 0x1230
    // is 4656, so 291 % 17 puts it in bucket 2, while the integers 0 to 15 share bucket 0.
    uint32_t BucketOf(K key) const {
        uintptr_t w = 0;
        std::memcpy(&w, &key, sizeof(K));
        return (static_cast<uint32_t>(w) / 16) % static_cast<uint32_t>(bucketCount_);
    }

    Assoc* GetAssocAt(K key, uint32_t& bucket) const {
        // Set even when there is no array yet, because operator[] uses it after creating one of
        // the same size.
        bucket = BucketOf(key);
        if (!buckets_) return nullptr;
        for (Assoc* a = buckets_[bucket]; a; a = a->next)
            if (CompareElements(a->key, key)) return a;
        return nullptr;
    }

    bool Lookup(K key, V& value) const {
        uint32_t bucket;
        Assoc* a = GetAssocAt(key, bucket);
        if (!a) return false;
        value = a->value;
        return true;
    }

    // Inserts the key with a zero value when absent. Returns null-referenced storage only when the
    // heap cannot supply a bucket array or node: then a scratch word is returned and nothing stored.
    V& operator[](K key) {
        uint32_t bucket;
        if (Assoc* a = GetAssocAt(key, bucket)) return a->value;
        if (!buckets_) InitHashTable(bucketCount_, true);
        Assoc* a = buckets_ ? NewAssoc() : nullptr;
        if (!a) {
            scratch_ = V{};
            return scratch_;
        }
        a->bucket = bucket;
        a->key = key;
        a->next = buckets_[bucket];
        buckets_[bucket] = a;
        return a->value;
    }

    bool RemoveKey(K key) {
        if (!buckets_) return false;
        Assoc** link = &buckets_[BucketOf(key)];
        for (Assoc* a = *link; a; link = &a->next, a = a->next) {
            if (CompareElements(a->key, key)) {
                *link = a->next;
                // This may free the block that holds the node and the bucket array too, so neither
                // a nor link may be used afterwards.
                FreeAssoc(a);
                return true;
            }
        }
        return false;
    }

    void RemoveAll() {
        if (buckets_) {
            MemFree(buckets_);
            buckets_ = nullptr;
        }
        count_ = 0;
        freeList_ = nullptr;
        FreeNodeBlocks(blocks_);
        blocks_ = nullptr;
    }

private:
    struct Block {
        Block* link;
        // followed by blockSize_ nodes
        Assoc* Nodes() { return reinterpret_cast<Assoc*>(this + 1); }
    };

    static bool CompareElements(const K& a, const K& b) { return std::memcmp(&a, &b, sizeof(K)) == 0; }

    static Block* AllocNodeBlock(Block*& chain, int count, size_t size) {
        auto* b = static_cast<Block*>(MemAlloc(sizeof(Block) + size * static_cast<size_t>(count)));
        if (!b) return nullptr;
        b->link = chain;
        chain = b;
        return b;
    }
    static void FreeNodeBlocks(Block* first) {
        while (first) {
            Block* next = first->link;
            MemFree(first);
            first = next;
        }
    }

    Assoc* NewAssoc() {
        if (!freeList_) {
            Block* b = AllocNodeBlock(blocks_, blockSize_, sizeof(Assoc));
            if (!b) return nullptr;
            Assoc* nodes = b->Nodes();
            // Threading from the last node back makes the block hand out its nodes in ascending
            // order.
            for (int i = blockSize_ - 1; i >= 0; --i) {
                nodes[i].next = freeList_;
                freeList_ = &nodes[i];
            }
        }
        Assoc* a = freeList_;
        freeList_ = a->next;
        ++count_;
        // A reused node still holds its former key and value.
        std::memset(static_cast<void*>(&a->key), 0, sizeof(K));
        std::memset(static_cast<void*>(&a->value), 0, sizeof(V));
        return a;
    }

    void FreeAssoc(Assoc* a) {
        a->next = freeList_;
        freeList_ = a;
        // Emptying the map this way gives back its memory as well, so pointers to nodes on the
        // free list do not outlive the last entry.
        if (--count_ == 0) RemoveAll();
    }

    Assoc** buckets_ = nullptr;
    int bucketCount_ = 17;
    int count_ = 0;
    Assoc* freeList_ = nullptr;
    Block* blocks_ = nullptr;
    int blockSize_;
    V scratch_{};

public:
    // The node handed out next (for tests of the allocator's order).
    const Assoc* PeekFreeNode() const { return freeList_; }
    const void* FirstNodeOfNewestBlock() const { return blocks_ ? const_cast<Block*>(blocks_)->Nodes() : nullptr; }
};
