// Pool of fixed-size buffers carved from large chunks taken straight from virtual memory, for
// callers that need many short-lived work buffers of one size without going through the heap.
#pragma once

#include "EArray.h"

#include <cstdint>

class EBufferPool {
public:
    // bufferSize 0: a page less the buffer header with pageRounding, else 4088. With pageRounding a
    // buffer and its header fill whole pages. chunkCount is the number of active chunks: 0 means the
    // processor count + 2, and at most 2 are used.
    EBufferPool(uint32_t bufferSize, uint32_t buffersPerChunk, uint32_t chunkCount, bool pageRounding);
    virtual ~EBufferPool();
    EBufferPool(const EBufferPool&) = delete;
    EBufferPool& operator=(const EBufferPool&) = delete;

    // A free buffer (contents not cleared), taking the active chunks in turn; null only when no
    // chunk can be had.
    void* Get();
    // Returns a buffer of this pool's Get; null is ignored.
    void Put(void* buffer);

    uint32_t GetBufferSize() const { return bufferSize_; }
    uint32_t GetActiveCount() const { return activeCount_; }
    // Chunks allocated so far (they are only given back when the pool goes).
    int GetChunkCount() const { return chunks_.GetCount(); }
    // The chunk a buffer was carved from (an opaque address), for inspection.
    const void* ChunkOf(const void* buffer) const;

    struct ChunkHeader;

private:
    ChunkHeader* AllocChunk();
    void FreeChunk(ChunkHeader* chunk);
    void FreeAll();
    uint8_t* ChunkBase(ChunkHeader* chunk) const;
    bool IsActive(const ChunkHeader* chunk) const;

    uint32_t pageSize_ = 0;
    uint32_t bufferSize_ = 0;
    uint32_t buffersPerChunk_ = 0;
    uint32_t activeCount_ = 0;
    uint32_t requestCounter_ = 0;
    ChunkHeader* spareHead_ = nullptr;
    ChunkHeader* spareTail_ = nullptr;
    ChunkHeader* active_[2] = {nullptr, nullptr};
    EArray<ChunkHeader*> chunks_{16};
    uint32_t headerRoom_ = 0; // bytes before the first buffer
    size_t chunkBytes_ = 0;
};
