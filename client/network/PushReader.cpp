// The push link's reading thread: receive, cut, open compressed bodies, queue for the UI thread.
#include "PushReader.h"

#include "FrameReader.h"
#include "TRealDataClnt.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Receives of up to this many bytes: several frames per call where the server has sent them.
constexpr int kReadSize = 64 * 1024;
static_assert(kReadSize >= kRecvBufferSize);
// The reader hands its frames over at the end of each receive, or after this many bytes of them.
constexpr size_t kFlushBytes = 64 * 1024;
// How often a reading thread that waits for bytes looks whether it is asked to stop, where no waker
// could be made (else the stop wakes it at once).
constexpr int kStopCheckMs = 50;
// Frames cut and opened in one step; the helper shares a step from this many compressed frames on.
constexpr int kStepFrames = 32;
constexpr int kSharedFrom = 4;
// How long the helper stays awake for the next step after one.
constexpr int kHelperSpinUs = 500;
// One frame's body slot when two threads open a step.
constexpr size_t kSlotSize = kDecompressCapacity + 16;

} // namespace

void PushReader::Items::Reserve(size_t bytes) {
    if (bytes <= capacity_) return;
    const size_t capacity = std::max(bytes, std::max<size_t>(capacity_ * 2, 64 * 1024));
    std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
    if (size_) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

PushReader::Item* PushReader::Items::Open(const PKGHEAD& head, int bodyRoom) {
    Reserve(size_ + sizeof(Item) + ((static_cast<size_t>(bodyRoom) + 7) & ~size_t{7}));
    auto* item = reinterpret_cast<Item*>(data_.get() + size_);
    item->head = head;
    item->length = 0;
    item->error = 0;
    item->reserved = 0;
    return item;
}

void PushReader::Items::Append(const Items& o) {
    Reserve(size_ + o.size_);
    std::memcpy(data_.get() + size_, o.data_.get(), o.size_);
    size_ += o.size_;
}

static std::atomic<bool> g_useHelper{std::thread::hardware_concurrency() >= 4};

// Helpers of a reader: one on four cores, two from six on (the UI thread and the reading thread beside them).
static int HelperCount() {
    return std::thread::hardware_concurrency() >= 6 ? 2 : 1;
}

void PushReader::UseHelper(bool on) {
    g_useHelper = on;
}

bool PushReader::UsesHelper() {
    return g_useHelper;
}

PushReader::PushReader() {
    step_.reserve(kStepFrames);
}

PushReader::~PushReader() {
    Stop(false);
    if (!helpers_.empty()) {
        {
            std::lock_guard<std::mutex> lock(helperMutex_);
            helperQuit_ = true;
        }
        helperWake_.notify_all();
        for (std::thread& t : helpers_)
            t.join();
    }
    plat::SockWakerClose(waker_);
}

void PushReader::HelperLoop() {
    BodyDecoders decoders;
    uint64_t seen = 0;
    for (;;) {
        // While frames stream in, the next step follows within microseconds: wait for it awake for a
        // while, so that the reading thread does not pay a wake-up per step.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kHelperSpinUs);
        for (int i = 0; stepNumber_.load(std::memory_order_acquire) == seen; ++i) {
            if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) break;
            std::this_thread::yield();
        }
        {
            std::unique_lock<std::mutex> lock(helperMutex_);
            ++helpersAsleep_;
            helperWake_.wait(lock, [&] { return helperQuit_ || stepNumber_.load() != seen; });
            --helpersAsleep_;
            if (helperQuit_) return;
            seen = stepNumber_.load();
        }
        // Enter a step only while it is open: the reading thread neither ends it nor starts the next while
        // a helper is inside, so the step seen open is the one whose frames are claimed.
        helpersIn_.fetch_add(1);
        if (stepOpen_.load()) OpenClaimed(stepBytes_.load(), decoders);
        helpersIn_.fetch_sub(1);
    }
}

void PushReader::OpenClaimed(const uint8_t* bytes, BodyDecoders& decoders) {
    const int n = static_cast<int>(step_.size());
    for (int i = nextClaim_.fetch_add(1); i < n; i = nextClaim_.fetch_add(1)) {
        Cutting& f = step_[static_cast<size_t>(i)];
        if (!(f.head.flags & kFlagCompressed)) continue;
        int length = 0;
        f.opened = OpenCompressedBody(decoders, stepChoice_, bytes + f.offset, f.head.bodyLength,
                                      slots_.get() + static_cast<size_t>(i) * kSlotSize, &length);
        f.length = length;
    }
}

bool PushReader::OpenStep(const uint8_t* bytes) {
    int compressed = 0;
    for (const Cutting& f : step_)
        compressed += (f.head.flags & kFlagCompressed) != 0;
    int choice = GetDecompressChoice();
    const bool shared = g_useHelper && compressed >= kSharedFrom;
    if (shared) {
        // The helpers start with the first read of many compressed frames: a link of plain frames has none.
        if (helpers_.empty())
            for (int i = 0; i < HelperCount(); ++i)
                helpers_.emplace_back([this] { HelperLoop(); });
        if (!slots_) slots_.reset(new uint8_t[kStepFrames * kSlotSize]);
        stepChoice_ = choice;
        nextClaim_.store(0);
        stepBytes_.store(bytes);
        bool asleep = false;
        stepOpen_.store(true);
        {
            std::lock_guard<std::mutex> lock(helperMutex_);
            stepNumber_.fetch_add(1);
            asleep = helpersAsleep_ > 0;
        }
        if (asleep) helperWake_.notify_all();
        OpenClaimed(bytes, decoders_);
        stepOpen_.store(false);
        while (helpersIn_.load() != 0)
            std::this_thread::yield();
    }
    // In order: each body as it opens alone, after the frame before it (a slot opened with another
    // decoder first than the frame before left is opened again here).
    for (size_t i = 0; i < step_.size(); ++i) {
        const Cutting& f = step_[i];
        PKGHEAD head = f.head;
        const uint8_t* body = bytes + f.offset;
        if (!(head.flags & kFlagCompressed)) {
            Item* item = batch_.Open(head, head.bodyLength);
            std::memcpy(item + 1, body, head.bodyLength);
            batch_.Commit(item, head.bodyLength);
            continue;
        }
        head.flags = static_cast<uint8_t>(head.flags & ~kFlagCompressed);
        if (shared && choice == stepChoice_ && f.opened != BODY_UNREAD) {
            Item* item = batch_.Open(head, f.length);
            std::memcpy(item + 1, slots_.get() + i * kSlotSize, static_cast<size_t>(f.length));
            batch_.Commit(item, f.length);
            choice = f.opened;
            continue;
        }
        Item* item = batch_.Open(head, kDecompressCapacity + 2);
        int n = 0;
        const int used = OpenCompressedBody(decoders_, choice, body, head.bodyLength,
                                            reinterpret_cast<uint8_t*>(item + 1), &n);
        if (used == BODY_UNREAD) {
            SetDecompressChoice(choice);
            return false;
        }
        batch_.Commit(item, n);
        choice = used;
    }
    SetDecompressChoice(choice);
    return true;
}

bool PushReader::Start(plat::SocketHandle s, std::function<void()> ready) {
    std::lock_guard<std::mutex> control(control_);
    if (thread_.joinable() || s == plat::kInvalidSocket) return false;
    ready_ = std::move(ready);
    stop_ = false;
    partial_ = 0;
    lastReceive_ = plat::TickCount();
    socket_ = s;
    if (waker_ < 0) waker_ = plat::SockWakerOpen();
    thread_ = std::thread([this, s] { Run(s); });
    running_ = true;
    return true;
}

void PushReader::Stop(bool endReceiving) {
    std::lock_guard<std::mutex> control(control_);
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    plat::SockWakerSignal(waker_);
    if (endReceiving) plat::SockShutdownReceive(socket_);
    thread_.join();
    running_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.Clear();
    batch_.Clear();
    signalled_ = false;
    partial_ = 0;
    socket_ = plat::kInvalidSocket;
}

void PushReader::Run(plat::SocketHandle s) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReadSize]);
    int have = 0;
    while (!stop_) {
        const int waited = plat::SockWaitReadable(s, waker_ >= 0 ? -1 : kStopCheckMs, waker_);
        if (stop_) return;
        if (waited == 0 || waited == 2) continue;
        if (waited < 0) {
            End(plat::SockLastError());
            return;
        }
        // Everything the socket holds, frame by frame, until it would block.
        for (;;) {
            const int n = plat::SockRecv(s, buffer.get() + have, kReadSize - have);
            if (n == 0) {
                End(0);
                return;
            }
            if (n < 0) {
                if (plat::SockLastError() == plat::WSAEWOULDBLOCK) break;
                End(plat::SockLastError());
                return;
            }
            lastReceive_.store(plat::TickCount(), std::memory_order_relaxed);
            have += n;
            const int used = Cut(buffer.get(), have);
            if (used < 0) return; // the refusal is queued; the UI thread closes the link
            if (used > 0) {
                std::memmove(buffer.get(), buffer.get() + used, static_cast<size_t>(have - used));
                have -= used;
            }
            partial_.store(have, std::memory_order_relaxed);
            if (stop_) return;
        }
    }
}

int PushReader::Cut(const uint8_t* bytes, int count) {
    int pos = 0;
    for (;;) {
        // One step: the next whole frames, up to kStepFrames, and whether a wrong header ends them.
        step_.clear();
        bool badHeader = false;
        int end = pos;
        while (static_cast<int>(step_.size()) < kStepFrames && count - end >= kFrameHeadSize) {
            PKGHEAD head;
            std::memcpy(&head, bytes + end, kFrameHeadSize);
            if (!IsValidHead(head, true)) {
                badHeader = true;
                break;
            }
            if (count - end - kFrameHeadSize < head.bodyLength) break;
            step_.push_back({end + kFrameHeadSize, head, -1, 0});
            end += kFrameHeadSize + head.bodyLength;
        }
        if (!step_.empty() && !OpenStep(bytes)) {
            Finish(PUSH_END_BAD_BODY, 0);
            return -1;
        }
        if (badHeader) {
            Finish(PUSH_END_BAD_HEADER, 0);
            return -1;
        }
        pos = end;
        if (batch_.Size() >= kFlushBytes) Flush();
        if (static_cast<int>(step_.size()) < kStepFrames) break;
    }
    Flush();
    return pos;
}

void PushReader::End(int error) {
    Finish(PUSH_END_CLOSED, error);
}

void PushReader::Finish(int32_t reason, int error) {
    PKGHEAD none{};
    Item* item = batch_.Open(none, 0);
    item->error = error;
    batch_.Commit(item, reason);
    Flush();
}

void PushReader::Flush() {
    if (batch_.Size() == 0) return;
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [this] { return stop_ || queue_.Size() < kMaxQueuedBytes; });
        if (stop_) {
            batch_.Clear();
            return;
        }
        if (queue_.Size() == 0)
            queue_.Swap(batch_);
        else
            queue_.Append(batch_);
        batch_.Clear();
        wake = !signalled_;
        signalled_ = true;
    }
    if (wake && ready_) ready_();
}

bool PushReader::Take(Items& items) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
        if (queue_.Size() == 0) return false;
        items.Clear();
        items.Swap(queue_);
    }
    room_.notify_one();
    return true;
}
