// The push link's reading side on a thread of its own: it receives from the link, cuts the frames, opens
// their compressed bodies and queues each frame with its plain body. The UI thread takes the queue whole
// and applies the records in the order the server sent them, so that decoding never holds the UI thread.
// Where one receive brings many compressed frames, helper threads (one on four cores, two from six on,
// started with the first such receive) open some of them beside the reading thread, each frame claimed by
// one thread; the frames are queued in their order all the same, each opened as it would have been alone
// (the decoder tried first is that of the frame before). A helper stays awake a moment after a step for
// the next one, so that a stream of compressed frames does not pay a thread wake-up per step.
#pragma once

#include "BodyDecoders.h"
#include "NetRecords.h"
#include "platform/Socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PushReader {
public:
    // A queued frame: its header as received and the length of its opened body, which follows (padded to
    // 8 bytes). A negative length ends the queue: the link has ended or a frame was refused (PUSH_END_),
    // with the socket error in error.
    struct Item {
        PKGHEAD head;
        int32_t length;
        int32_t error;
        uint32_t reserved;
    };
    static_assert(sizeof(Item) % 8 == 0);
    enum : int32_t {
        PUSH_END_CLOSED = -1,     // the server ended the stream, or a receive failed (error)
        PUSH_END_BAD_HEADER = -2, // a header with a wrong marker, an oversized body or a wrong packet index
        PUSH_END_BAD_BODY = -3,   // a compressed body that neither decoder opens
    };
    // Decoded frames the queue holds at most before the reader waits for the UI thread (the socket's
    // own buffers then hold the rest, and the server is slowed by TCP).
    static constexpr size_t kMaxQueuedBytes = 4u << 20;

    PushReader();
    ~PushReader();
    // Whether readers share reads of many compressed frames with helper threads (on machines of four cores
    // or more by default).
    static void UseHelper(bool on);
    static bool UsesHelper();
    PushReader(const PushReader&) = delete;
    PushReader& operator=(const PushReader&) = delete;

    // Runs the thread on a connected non-blocking socket; ready() is called on that thread whenever the
    // queue turns from empty to holding something (at most once until the next Take).
    bool Start(plat::SocketHandle s, std::function<void()> ready);
    // The call when frames wait, for frames fed by Cut from memory on a thread of the caller's.
    void SetReady(std::function<void()> ready) { ready_ = std::move(ready); }
    // Stops the thread and waits for it; the socket stays open. What was queued and not taken is dropped.
    // endReceiving: the link is being closed, so its receiving half is ended first (the thread wakes at
    // once). Start and Stop may be called on different threads (a link started by the reconnection's
    // thread is closed on the UI thread).
    void Stop(bool endReceiving);
    bool Running() const { return running_.load(); }

    // Cuts the complete frames at the front of bytes, opens their bodies and queues them: the bytes used,
    // or -1 after a refused frame, whose end item is queued after the frames before it. Waits while the
    // queue is full. The reading thread's own step; also for feeding bytes from memory.
    int Cut(const uint8_t* bytes, int count);
    // Queues the end of the stream (PUSH_END_CLOSED with the socket's error).
    void End(int error);
    // Items in a growing buffer that is never cleared byte by byte (the three buffers of the reader, the
    // queue and the taker are swapped, each keeping its room up to kKeptRoom: a buffer that a burst of
    // frames grew past it gives its room back once emptied, so that a flood leaves no memory behind).
    static constexpr size_t kKeptRoom = 1u << 20;
    class Items {
    public:
        size_t Size() const { return size_; }
        const Item& At(size_t pos) const { return *reinterpret_cast<const Item*>(data_.get() + pos); }
        const uint8_t* BodyAt(size_t pos) const { return data_.get() + pos + sizeof(Item); }
        static size_t Next(const Item& item, size_t pos) {
            return pos + sizeof(Item) +
                   (item.length > 0 ? (static_cast<size_t>(item.length) + 7) & ~size_t{7} : 0);
        }
        void Clear() {
            size_ = 0;
            if (capacity_ > kKeptRoom) {
                data_.reset();
                capacity_ = 0;
            }
        }
        void Swap(Items& o) {
            std::swap(data_, o.data_);
            std::swap(size_, o.size_);
            std::swap(capacity_, o.capacity_);
        }
        // Room for an item with a body of up to bodyRoom bytes at the end; Commit sets its length.
        Item* Open(const PKGHEAD& head, int bodyRoom);
        void Commit(Item* item, int32_t length) {
            item->length = length;
            size_ = Next(*item, size_);
        }
        void Append(const Items& o);

    private:
        void Reserve(size_t bytes);
        std::unique_ptr<uint8_t[]> data_;
        size_t size_ = 0, capacity_ = 0;
    };

    // Swaps the queued items into items (what it held is dropped): false when there were none.
    bool Take(Items& items);
    // Bytes received that do not make a whole frame yet, and the tick of the last bytes received.
    int Partial() const { return partial_.load(std::memory_order_relaxed); }
    uint32_t LastReceive() const { return lastReceive_.load(std::memory_order_relaxed); }

private:
    // A whole frame of the bytes being cut, and what opening its body on a helper's turn gave.
    struct Cutting {
        int offset; // of the body in the bytes
        PKGHEAD head;
        int opened; // BODY_ LZW, ZLIB or UNREAD with the decoder tried first the step's; -1: not yet
        int length;
    };
    void Run(plat::SocketHandle s);
    void Flush();
    void Finish(int32_t reason, int error);
    // Opens and queues the frames of one step; false at a body no decoder opens (those before it queued).
    bool OpenStep(const uint8_t* bytes);
    // Opens the bodies of the step's frames still unclaimed into their slots (reading or helper thread).
    void OpenClaimed(const uint8_t* bytes, BodyDecoders& decoders);
    void HelperLoop();

    BodyDecoders decoders_;
    // The step's frames and the slots their bodies open into when threads share them.
    std::vector<Cutting> step_;
    std::unique_ptr<uint8_t[]> slots_;
    int stepChoice_ = 0;
    std::atomic<int> nextClaim_{0};
    std::atomic<bool> stepOpen_{false};
    std::atomic<int> helpersIn_{0};
    std::atomic<const uint8_t*> stepBytes_{nullptr};
    // The helper threads: woken for a shared step (unless still awake after the last), ended with the reader.
    std::mutex helperMutex_;
    std::condition_variable helperWake_;
    std::atomic<uint64_t> stepNumber_{0}; // changed under helperMutex_
    int helpersAsleep_ = 0;               // under helperMutex_
    bool helperQuit_ = false;             // under helperMutex_
    std::vector<std::thread> helpers_;    // started by the reading thread, ended with the reader
    Items batch_;                         // frames decoded since the last flush (the reading thread's own)
    std::mutex mutex_;
    std::condition_variable room_;
    Items queue_;            // under mutex_
    bool signalled_ = false; // under mutex_: ready() was called and nothing was taken since
    std::atomic<bool> stop_{false};
    std::atomic<int> partial_{0};
    std::atomic<uint32_t> lastReceive_{0};
    std::function<void()> ready_;
    std::mutex control_; // Start and Stop, one at a time
    std::atomic<bool> running_{false};
    plat::SocketHandle socket_ = plat::kInvalidSocket; // under control_
    int waker_ = -1;     // under control_: wakes the reading thread waiting for bytes at a stop
    std::thread thread_; // under control_
};
