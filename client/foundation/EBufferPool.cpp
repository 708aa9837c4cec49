// The buffer pool. A chunk is one reservation: header room (a page, or a small header), then the
// buffers, each behind an 8-byte header of two 32-bit offsets within the chunk (back to the chunk's
// start, and the next free buffer), so a buffer finds its chunk without a search.
#include "EBufferPool.h"

#include "platform/VirtualMemory.h"

#include <cstddef>

struct EBufferPool::ChunkHeader {
    uint32_t buffersPerChunk;
    uint32_t freeCount;
    uint32_t freeHead; // offset of the first free buffer header from the chunk's start; 0 none
    uint32_t reserved;
    ChunkHeader* spareNext;
};

namespace {

constexpr uint32_t kBufferHeader = 8;
constexpr uint32_t kSmallHeaderRoom = 32; // holds the chunk header with 8-byte alignment after it

struct BufferHeader {
    uint32_t backToChunk; // bytes from this header back to the chunk's start
    uint32_t nextFree;    // offset of the next free buffer header from the chunk's start; 0 none
};
static_assert(sizeof(BufferHeader) == kBufferHeader);

} // namespace

EBufferPool::EBufferPool(uint32_t bufferSize, uint32_t buffersPerChunk, uint32_t chunkCount,
                         bool pageRounding) {
    pageSize_ = pageRounding ? static_cast<uint32_t>(plat::PageSize()) : 0;
    if (bufferSize == 0)
        bufferSize = pageRounding ? pageSize_ - kBufferHeader : 4096 - kBufferHeader;
    else if (pageRounding)
        bufferSize = (bufferSize + pageSize_ + kBufferHeader - 1) / pageSize_ * pageSize_ - kBufferHeader;
    bufferSize_ = bufferSize;
    buffersPerChunk_ = buffersPerChunk;
    headerRoom_ = pageSize_ ? pageSize_ : kSmallHeaderRoom;
    uint64_t bytes = headerRoom_ + static_cast<uint64_t>(bufferSize_ + kBufferHeader) * buffersPerChunk_;
    // Offsets inside a chunk are 32-bit; a chunk that cannot be addressed so is never made.
    chunkBytes_ = bytes <= UINT32_MAX && buffersPerChunk_ ? static_cast<size_t>(bytes) : 0;

    if (chunkCount == 0) chunkCount = static_cast<uint32_t>(plat::ProcessorCount()) + 2;
    if (chunkCount > 2) chunkCount = 2;
    for (uint32_t i = 0; i < chunkCount; ++i) {
        ChunkHeader* c = AllocChunk();
        if (!c) break;
        active_[i] = c;
        activeCount_ = i + 1;
    }
}

EBufferPool::~EBufferPool() {
    FreeAll();
}

uint8_t* EBufferPool::ChunkBase(ChunkHeader* chunk) const {
    return reinterpret_cast<uint8_t*>(chunk) + sizeof(ChunkHeader) - headerRoom_;
}

EBufferPool::ChunkHeader* EBufferPool::AllocChunk() {
    if (chunkBytes_ == 0) return nullptr;
    auto* base = static_cast<uint8_t*>(plat::ReserveAndCommitMemory(chunkBytes_));
    if (!base) return nullptr;
    auto* chunk = reinterpret_cast<ChunkHeader*>(base + headerRoom_ - sizeof(ChunkHeader));
    chunk->buffersPerChunk = buffersPerChunk_;
    chunk->freeCount = buffersPerChunk_;
    chunk->freeHead = 0;
    chunk->reserved = 0;
    chunk->spareNext = nullptr;
    // Pushed in address order, so the highest buffer is handed out first.
    uint32_t stride = bufferSize_ + kBufferHeader;
    for (uint32_t i = 0; i < buffersPerChunk_; ++i) {
        uint32_t off = headerRoom_ + i * stride;
        auto* h = reinterpret_cast<BufferHeader*>(base + off);
        h->backToChunk = off;
        h->nextFree = chunk->freeHead;
        chunk->freeHead = off;
    }
    if (chunks_.Add(chunk) < 0) {
        plat::ReleaseMemory(base, chunkBytes_);
        return nullptr;
    }
    return chunk;
}

void EBufferPool::FreeChunk(ChunkHeader* chunk) {
    uint8_t* base = ChunkBase(chunk);
    plat::DecommitMemory(base, chunkBytes_);
    plat::ReleaseMemory(base, chunkBytes_);
}

void EBufferPool::FreeAll() {
    for (int i = 0; i < chunks_.GetCount(); ++i)
        FreeChunk(chunks_.GetAt(i));
    chunks_.Clear();
    active_[0] = active_[1] = nullptr;
    spareHead_ = spareTail_ = nullptr;
    activeCount_ = 0;
}

bool EBufferPool::IsActive(const ChunkHeader* chunk) const {
    for (uint32_t i = 0; i < activeCount_; ++i)
        if (active_[i] == chunk) return true;
    return false;
}

void* EBufferPool::Get() {
    if (activeCount_ == 0) return nullptr;
    for (uint32_t tried = 0; tried < activeCount_; ++tried) {
        uint32_t slot = requestCounter_++ % activeCount_;
        ChunkHeader* chunk = active_[slot];
        if (!chunk || chunk->freeCount == 0) continue;
        uint8_t* base = ChunkBase(chunk);
        auto* h = reinterpret_cast<BufferHeader*>(base + chunk->freeHead);
        chunk->freeHead = h->nextFree;
        h->nextFree = 0;
        if (--chunk->freeCount == 0) {
            ChunkHeader* next = nullptr;
            if (spareHead_) {
                next = spareHead_;
                spareHead_ = next->spareNext;
                if (!spareHead_) spareTail_ = nullptr;
                next->spareNext = nullptr;
            } else {
                next = AllocChunk();
            }
            // Without a replacement the emptied chunk keeps its slot until a buffer comes back.
            if (next) active_[slot] = next;
        }
        return reinterpret_cast<uint8_t*>(h) + kBufferHeader;
    }
    return nullptr;
}

void EBufferPool::Put(void* buffer) {
    if (!buffer) return;
    auto* h = reinterpret_cast<BufferHeader*>(static_cast<uint8_t*>(buffer) - kBufferHeader);
    uint8_t* base = reinterpret_cast<uint8_t*>(h) - h->backToChunk;
    auto* chunk = reinterpret_cast<ChunkHeader*>(base + headerRoom_ - sizeof(ChunkHeader));
    h->nextFree = chunk->freeHead;
    chunk->freeHead = h->backToChunk;
    // An emptied chunk waits as a spare for the next slot that runs empty; one that stayed in its
    // slot (no replacement could be had) is still active and must not be handed out twice.
    if (chunk->freeCount == 0 && !IsActive(chunk)) {
        chunk->spareNext = nullptr;
        if (spareTail_)
            spareTail_->spareNext = chunk;
        else
            spareHead_ = chunk;
        spareTail_ = chunk;
    }
    ++chunk->freeCount;
}

const void* EBufferPool::ChunkOf(const void* buffer) const {
    if (!buffer) return nullptr;
    auto* h = reinterpret_cast<const BufferHeader*>(static_cast<const uint8_t*>(buffer) - kBufferHeader);
    return reinterpret_cast<const uint8_t*>(h) - h->backToChunk;
}
