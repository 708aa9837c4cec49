// TRealDataClnt: the push link (connection, login, heartbeat, subscription, frames) and the record
// handlers that update the market store, the quote ring and the main frame.
#include "TRealDataClnt.h"

#include "LatencyLog.h"
#include "NetConfig.h"
#include "PushServices.h"
#include "QuoteRing.h"
#include "TNormalClnt.h"
#include "TimeRecorder.h"
#include "ZlibBody.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/ClassDay.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/time.h>

namespace {

// Written by the link's reading thread, read by a link that reads on the UI thread.
std::atomic<int> g_decompressChoice{0};
int8_t g_latencySwitch[64]; // per record type: 0 not asked yet, 1 on, -1 off

constexpr uint32_t kSlowNoticeInterval = 2700000;
// Tells the socket window's thread (the UI thread) that frames of the link wait in its reading thread's
// queue.
void PostQueued(plat::WndHandle socketWindow, plat::SocketHandle s) {
    if (socketWindow)
        plat::PostMessage(socketWindow, WM_SOCKET_NOTIFY, static_cast<plat::WParam>(s),
                          plat::MakeLParam(static_cast<int>(ESOCK_QUEUED), 0));
}

template <class T> T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// A record's 21-byte code as a terminated string, whatever the record holds.
struct Code {
    char text[22];
    explicit Code(const char* field) {
        std::memcpy(text, field, 21);
        text[21] = 0;
    }
};

int64_t AsInteger(double v) {
    if (!(v > -9.2e18 && v < 9.2e18)) return 0; // NaN and out-of-range values count as 0
    return static_cast<int64_t>(v);
}

// A quote that holds nothing yet: no last price, no book and no volume.
bool QuoteIsEmpty(const STKQUOTE& q) {
    const bool noLast = q.last == 0 || q.last == 0xFFFFFFFFu;
    return noLast && q.bid[0].price == 0 && q.ask[0].price == 0 && AsInteger(q.volume) == 0;
}

bool CommandLineHasLatency() {
    for (const std::string& a : NetCommandLine())
        if (a.find("/latency") != std::string::npos) return true;
    return false;
}

bool LatencySwitchOn(uint8_t type) {
    int8_t& s = g_latencySwitch[type & 0x3F];
    if (s == 0) s = CommandLineHasLatency() ? 1 : -1;
    return s > 0;
}

// Shifts the last five trades by one and puts the quote's last, bid 1 and ask 1 in front.
void ShiftPrevQuote(STKPREVQUOTE* pq, const STKQUOTE& q) {
    if (!pq) return;
    std::memmove(&pq->last[1], &pq->last[0], 4 * sizeof(int32_t));
    std::memmove(&pq->bid1[1], &pq->bid1[0], 4 * sizeof(int32_t));
    std::memmove(&pq->ask1[1], &pq->ask1[0], 4 * sizeof(int32_t));
    pq->last[0] = static_cast<int32_t>(q.last);
    pq->bid1[0] = static_cast<int32_t>(q.bid[0].price ? q.bid[0].price : q.last);
    pq->ask1[0] = static_cast<int32_t>(q.ask[0].price ? q.ask[0].price : q.last);
}

// Side of a new trade from the reference book: QUOTE_CHG_BUY, QUOTE_CHG_SELL or 0.
uint32_t TradeSide(int32_t last, int32_t bid, int32_t ask) {
    if (ask > 0 && last >= ask) return QUOTE_CHG_BUY;
    if (bid > 0 && last <= bid) return QUOTE_CHG_SELL;
    if (ask == 0 && last != 0) return QUOTE_CHG_SELL;
    if (bid == 0 && last != 0) return QUOTE_CHG_BUY;
    if (ask != 0 && bid != 0)
        return last > (static_cast<int64_t>(ask) + bid) / 2 ? QUOTE_CHG_BUY : QUOTE_CHG_SELL;
    return 0;
}

// Offsets of a quote record's fields; with the settlement price (types 5 and 6) every field from the
// total volume on stands 4 bytes further.
template <bool WithSettle> struct QuoteLayout {
    static constexpr int kShift = WithSettle ? 4 : 0;
    static constexpr int kTime = 2, kHigh = 6, kLow = 10, kLast = 14, kSettle = 18;
    static constexpr int kVolume = 18 + kShift, kOpenInterest = 26 + kShift, kAmount = 30 + kShift;
    static constexpr int kLastVolume = 38 + kShift, kCode = 42 + kShift, kAverage = 63 + kShift;
    static constexpr int kBook = 67 + kShift;
};
static_assert(QuoteLayout<false>::kCode == offsetof(PUSHQUOTE, code));
static_assert(QuoteLayout<false>::kLastVolume == offsetof(PUSHQUOTE, lastVolume));
static_assert(QuoteLayout<false>::kBook == sizeof(PUSHQUOTE));
static_assert(QuoteLayout<true>::kSettle == offsetof(PUSHQUOTES, settle));
static_assert(QuoteLayout<true>::kAmount == offsetof(PUSHQUOTES, amount));
static_assert(QuoteLayout<true>::kCode == offsetof(PUSHQUOTES, code));
static_assert(QuoteLayout<true>::kAverage == offsetof(PUSHQUOTES, average));
static_assert(QuoteLayout<true>::kBook == sizeof(PUSHQUOTES));

// The time of the change: the record's own time (the time of the quote the server sends, also one of a
// trade long past, as the quotes of a login before the session), or the market clock when it has none.
void WriteChangeTime(STKQUOTE& q, const TMarketData& md, uint32_t hhmmss) {
    uint32_t hour = static_cast<uint32_t>(md.marketTime.hour), minute = static_cast<uint32_t>(md.marketTime.minute),
             second = static_cast<uint32_t>(md.marketTime.second);
    if (hhmmss != 0 && hhmmss / 10000 < 48 && hhmmss / 100 % 100 < 60 && hhmmss % 100 < 60) {
        hour = hhmmss / 10000;
        minute = hhmmss / 100 % 100;
        second = hhmmss % 100;
    }
    q.time = (q.time & ~(0x3FFFFu | kQuoteTimeRaised)) | (second & 0x3F) | ((minute & 0x3F) << 6) |
             ((hour & 0x3F) << 12);
}

// A time of the trading day in seconds, in the order of its sessions: the night (from 18:00, also in the
// extended form past 24:00) before the day.
int SessionSecond(int hour, int minute, int second) {
    if (hour < 18) hour += 24;
    return (hour * 60 + minute) * 60 + second;
}

// Whether a record is older than the stored quote, as a frame sent again is: a smaller day's volume, or
// the same volume traded at an earlier time. Such a record changes nothing and makes no trade. A stored
// volume with no time was brought by no record of the stream (it was raised from a file): it does not
// hold the security's timed records off for the rest of the day; nor does one raised from a reply hold
// off the record of its own trade.
bool OlderThanStored(const STKQUOTE& q, double volume, uint32_t hhmmss) {
    const int h = static_cast<int>(hhmmss / 10000), m = static_cast<int>(hhmmss / 100 % 100),
              s = static_cast<int>(hhmmss % 100);
    const bool timed = hhmmss != 0 && h < 48 && m < 60 && s < 60;
    if ((q.time & ~kQuoteTimeRaised) == 0) return !timed && volume + 0.5 < q.volume;
    if (volume + 0.5 < q.volume) return true;
    // A volume raised from a reply came with no time of its own: the record of the same volume is that
    // trade's, whatever the older time the quote still shows (the last trade of the day before, say).
    if (q.time & kQuoteTimeRaised) return false;
    if (AsInteger(volume) != AsInteger(q.volume) || AsInteger(volume) == 0 || !timed) return false;
    return SessionSecond(h, m, s) < SessionSecond(TickHour(q.time), TickMinute(q.time), TickSecond(q.time));
}

} // namespace

// A record's market code and code field, as the record holds them, to the security they named last time.
// An answer stands while no market's code hash was rebuilt and the security's code field in the table
// is as it was when the answer was found.
struct TRealDataClnt::CodeCacheEntry {
    uint64_t w[3];
    uint64_t table[3]; // the security's code field in the table then, whole
    uint32_t generation;
    int32_t stockIndex;
    uint16_t marketCode;
    uint8_t marketIndex;
    uint8_t used;
};

QuoteRing& GetQuoteRing() {
    static QuoteRing ring;
    return ring;
}

namespace {
QuoteReceiver g_quoteReceiver = nullptr;
QuoteReadEnd g_quoteReadEnd = nullptr;
void* g_quoteReceiverContext = nullptr;
} // namespace

// The quote receiver hears when the updates of a read are done, however the read ends.
struct TRealDataClnt::QuoteReadEnd {
    const uint64_t& updates;
    uint64_t before;
    explicit QuoteReadEnd(const uint64_t& u) : updates(u), before(u) {}
    ~QuoteReadEnd() {
        if (updates != before && g_quoteReceiver && g_quoteReadEnd) g_quoteReadEnd(g_quoteReceiverContext);
    }
};

void SetQuoteReceiver(QuoteReceiver receiver, QuoteReadEnd readEnd, void* context) {
    g_quoteReceiver = receiver;
    g_quoteReadEnd = readEnd;
    g_quoteReceiverContext = context;
}

PushServices& GetPushServices() {
    static PushServices services;
    return services;
}

int GetDecompressChoice() {
    return g_decompressChoice;
}

void SetDecompressChoice(int choice) {
    g_decompressChoice = choice;
}

void ForgetLatencySwitch() {
    std::memset(g_latencySwitch, 0, sizeof(g_latencySwitch));
}

// The reading side is made with the client: the reading thread, a thread that feeds it bytes and the UI
// thread that takes its frames all find it there, none of them makes it.
TRealDataClnt::TRealDataClnt() : reader_(std::make_unique<PushReader>()) {
    lastActivity_ = lastReceive_ = lastHeartbeat_ = lastSent_ = plat::TickCount();
    sessionId_ = InfoLogin().sessionId;
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    ConfigureMgr::CopyToBuffer(traceCode_, sizeof(traceCode_),
                               cfg->GetString(CFG_SETTING, "Log", "Code", ""));
    latencyMarket_ = static_cast<uint16_t>(cfg->GetInt(CFG_SETTING, "Log", "TestMarket", 7000));
    ConfigureMgr::CopyToBuffer(latencyCode_, sizeof(latencyCode_),
                               cfg->GetString(CFG_SETTING, "Log", "TestCode", "GOTZ"));
}

TRealDataClnt::~TRealDataClnt() {
    OnClose(0);
    reader_.reset();
    subscription_.reset();
    EnableSocketLock();
}

// ---- Link

bool TRealDataClnt::ConnectAndLogin(const char* account) {
    return Open(account) && StartReceiving();
}

bool TRealDataClnt::OpenLink(const std::string& address, uint16_t port) {
    TNormalClnt opener{TNormalClnt::LinkOpenerOnly{}};
    {
        std::lock_guard<std::mutex> lock(openingMutex_);
        if (cut_) return false;
        opening_ = &opener;
    }
    struct Opening {
        TRealDataClnt& c;
        ~Opening() {
            std::lock_guard<std::mutex> lock(c.openingMutex_);
            c.opening_ = nullptr;
        }
    } opening{*this};
    if (opener.Create() && opener.OpenLink(address.c_str(), port, nullptr) == LINK_OK && TakeSocket(opener))
        return true;
    // Closed quietly: the opener is no info link whose close the frame should hear of.
    opener.ESock::Close();
    return false;
}

void TRealDataClnt::Cut() {
    ESock::Cut();
    std::lock_guard<std::mutex> lock(openingMutex_);
    if (opening_) opening_->Cut();
}

bool TRealDataClnt::Open(const char* account) {
    errorText_[0] = 0;
    receiving_ = false;
    const std::string ini = NetServerIni();
    std::string address = plat::IniReadString("Server", "dsAddr", "", ini);
    if (address.size() > 63) address.resize(63);
    uint16_t port = static_cast<uint16_t>(plat::IniReadInt("Server", "Port2", kDefaultPushPort, ini));
    if (address.empty() || !OpenLink(address, port)) {
        plat::GbkCopy(errorText_, sizeof(errorText_), plat::Utf8ToGbk("连接服务器失败。"));
        ESock::Close();
        return false;
    }
    plat::SockSetLowLatency(GetSocket());
    pendingCount_ = 0;
    heartbeatAnswered_ = heartbeatSent_ = false;
    server_ = address + ":" + std::to_string(port);
    sessionId_ = InfoLogin().sessionId;
    uint8_t frame[kFrameHeadSize + sizeof(PUSHLOGIN)] = {};
    PKGHEAD h = MakeHead(PUSH_FRAME_LOGIN, sizeof(PUSHLOGIN), 0);
    PUSHLOGIN body{};
    body.version = 1;
    body.sessionId = sessionId_;
    if (account) std::memcpy(body.account, account, strnlen(account, sizeof(body.account)));
    std::memcpy(frame, &h, kFrameHeadSize);
    std::memcpy(frame + kFrameHeadSize, &body, sizeof(body));
    if (Send(frame, sizeof(frame)) < static_cast<int>(sizeof(frame))) {
        ESock::Close();
        return false;
    }
    return true;
}

bool TRealDataClnt::StartReceiving() {
    if (!IsOpen()) return false;
    DisableSocketLock();
    silenceMs_ = ReadLinkSilenceMs();
    lastActivity_ = lastReceive_ = lastHeartbeat_ = lastSent_ = plat::TickCount();
    heartbeatSent_ = false;
    expectAnswers_ = AnsweredHeartbeatBefore(server_);
    pause_.Start(lastReceive_);
    receiving_ = true;
    // The reading thread receives and tells the socket window (on the UI thread, whichever thread starts
    // the link) when frames wait; the socket's own events are only that a send may go on. The socket is
    // the socket window's before the reading thread can first say that frames wait.
    const plat::WndHandle wnd = GetSocketWindowHandle();
    const plat::SocketHandle s = GetSocket();
    events_ = plat::FD_WRITE;
    if (!wnd || !AsyncSelect(events_) || !StartReadingThread([wnd, s] { PostQueued(wnd, s); })) {
        receiving_ = false;
        ESock::Close();
        return false;
    }
    return true;
}

bool TRealDataClnt::StartReadingThread(std::function<void()> ready) {
    if (!IsOpen()) return false;
    PushReader& reader = Reader();
    if (reader.Running()) return true;
    if (!plat::SockSetNonBlocking(GetSocket(), true)) return false;
    events_ = plat::FD_WRITE;
    return reader.Start(GetSocket(), std::move(ready));
}

PushReader& TRealDataClnt::Reader() {
    return *reader_;
}

uint32_t TRealDataClnt::LastReceive() const {
    return ReadingThreadRunning() ? reader_->LastReceive() : lastReceive_;
}

int TRealDataClnt::ReceivedCount() const {
    return ReadingThreadRunning() ? reader_->Partial() : 0;
}

int TRealDataClnt::TakeQueuedFrames() {
    // A receiver that runs a nested event loop while a frame is applied must not take the frames under
    // it: the call comes again once the frames in hand are applied.
    if (taking_) {
        takeAgain_ = true;
        return 0;
    }
    if (!reader_ || !reader_->Take(taken_)) return 0;
    struct Taking {
        TRealDataClnt& c;
        explicit Taking(TRealDataClnt& client) : c(client) { c.taking_ = true; }
        ~Taking() {
            c.taking_ = false;
            if (c.takeAgain_ && c.IsOpen()) PostQueued(GetSocketWindowHandle(), c.GetSocket());
            c.takeAgain_ = false;
        }
    } taking(*this);
    lastActivity_ = plat::TickCount();
    const uint32_t closes = closes_;
    QuoteReadEnd readEnd(stats_.updates);
    int frames = 0;
    for (size_t pos = 0; pos < taken_.Size() && closes == closes_;) {
        const PushReader::Item& item = taken_.At(pos);
        if (item.length < 0) {
            if (item.length == PushReader::PUSH_END_CLOSED)
                OnClose(item.error);
            else
                RefuseFrame(true);
            return -1;
        }
        if (!ApplyFrame(item.head, taken_.BodyAt(pos), item.length)) {
            RefuseFrame(false);
            return -1;
        }
        ++frames;
        pos = PushReader::Items::Next(item, pos);
    }
    return closes == closes_ ? frames : -1;
}

void TRealDataClnt::RefuseFrame(bool unreadable) {
    ++stats_.badFrames;
    if (unreadable)
        plat::GbkCopy(errorText_, sizeof(errorText_),
                      plat::Utf8ToGbk("收到无法解读的行情数据包，已断开行情连接。"));
    // The link is closed like any broken one: the indicator goes offline and the reconnection takes over.
    std::fprintf(stderr, "push link: %s frame refused, closed\n", unreadable ? "an unreadable" : "a wrong");
    OnClose(0);
}

int TRealDataClnt::SendPending(const void* data, int length) {
    if (!IsOpen()) return -1;
    if (pendingCount_ + length > kSendBufferSize) {
        OnClose(0);
        return -1;
    }
    std::memcpy(send_ + pendingCount_, data, static_cast<size_t>(length));
    pendingCount_ += length;
    OnWrite(0);
    return IsOpen() ? 0 : -1;
}

bool TRealDataClnt::QueueForTest(const void* data, int length) {
    if (pendingCount_ + length > kSendBufferSize) return false;
    std::memcpy(send_ + pendingCount_, data, static_cast<size_t>(length));
    pendingCount_ += length;
    return true;
}

void TRealDataClnt::OnWrite(int error) {
    if (pendingCount_ == 0 || !IsOpen()) return;
    int n = Send(send_, pendingCount_);
    lastActivity_ = plat::TickCount();
    if (n < 0) {
        if (GetSocketError() != plat::WSAEWOULDBLOCK) {
            OnClose(GetSocketError());
            return;
        }
    } else if (n > 0) {
        std::memmove(send_, send_ + n, static_cast<size_t>(pendingCount_ - n));
        pendingCount_ -= n;
        lastSent_ = lastActivity_;
    }
    AsyncSelect(events_);
}

bool TRealDataClnt::HeartbeatDue(uint32_t now) const {
    if (!receiving_ || !IsOpen()) return false;
    if (plat::TicksSince(now, lastActivity_) >= kHeartbeatSilenceMs) return true;
    if (plat::TicksSince(now, lastSent_) >= kKeepAliveMs) return true;
    const uint32_t interval = HeartbeatIntervalFor(silenceMs_);
    if (plat::TicksSince(now, lastHeartbeat_) < interval) return false;
    // The first one asks early whether this server answers, however busy the link.
    return !heartbeatSent_ || plat::TicksSince(now, LastReceive()) >= interval;
}

bool TRealDataClnt::Silent(uint32_t now) const {
    return receiving_ && IsOpen() && (heartbeatAnswered_ || expectAnswers_ || ReceivedCount() > 0) &&
           plat::TicksSince(now, LastReceive()) >= static_cast<uint32_t>(silenceMs_) &&
           !pause_.Answering(now, HeartbeatIntervalFor(silenceMs_));
}

bool TRealDataClnt::CatchUpAfterPause(uint32_t now) {
    if (!receiving_ || !IsOpen() || !pause_.Look(now, HeartbeatIntervalFor(silenceMs_))) return false;
    if (TakeQueuedFrames() < 0 || !IsOpen()) return false;
    return SendHeartbeat();
}

bool TRealDataClnt::SendHeartbeat() {
    if (!IsOpen()) return false;
    lastHeartbeat_ = plat::TickCount();
    heartbeatSent_ = true;
    PKGHEAD h = MakeHead(PUSH_FRAME_HEARTBEAT, 0, 0);
    return SendPending(&h, kFrameHeadSize) == 0;
}

void TRealDataClnt::ConvertMarketCodes(PUSHSUBENTRY* entries, int count) {
    for (int i = 0; i < count; ++i)
        entries[i].market = static_cast<uint16_t>(GetMarketCode(entries[i].market & 0xFF));
}

int TRealDataClnt::Subscribe(EArray<STKMS>* list, int newCount) {
    std::unique_ptr<EArray<STKMS>> owned(list);
    if (!IsOpen() ||
        pendingCount_ + kFrameHeadSize + static_cast<int>(sizeof(PUSHSUBSCRIBE)) > kSendBufferSize) {
        subscription_ = std::move(owned);
        OnClose(0);
        return -1;
    }
    uint8_t frame[kFrameHeadSize + sizeof(PUSHSUBSCRIBE)] = {};
    PUSHSUBSCRIBE body{};
    int count = owned ? std::min(owned->GetCount(), kMaxSubscription) : 0;
    if (count > 0) std::memcpy(body.entries, owned->GetData(), static_cast<size_t>(count) * 4);
    body.count = static_cast<uint16_t>(count);
    body.newCount = static_cast<uint16_t>(std::clamp(newCount, 0, count));
    ConvertMarketCodes(body.entries, count);
    subscription_ = std::move(owned);
    PKGHEAD h = MakeHead(PUSH_FRAME_SUBSCRIBE, sizeof(PUSHSUBSCRIBE), 0);
    std::memcpy(frame, &h, kFrameHeadSize);
    std::memcpy(frame + kFrameHeadSize, &body, sizeof(body));
    return SendPending(frame, sizeof(frame));
}

void TRealDataClnt::OnRead(int error) {
    // The reading thread alone receives.
    TakeQueuedFrames();
}

void TRealDataClnt::Close() {
    // A closed socket's number is soon another's: the reading thread must not wait on it or read it.
    if (reader_) reader_->Stop(true);
    ESock::Close();
}

void TRealDataClnt::OnClose(int error) {
    if (!IsOpen()) return;
    if (reader_) reader_->Stop(true);
    ESock::Close();
    ++closes_;
    pendingCount_ = 0;
    heartbeatAnswered_ = false;
    if (NetMainFrame()) plat::PostMessage(NetMainFrame(), WM_LINK_STATE, 0, 1);
}

// ---- Frames

bool TRealDataClnt::ProcessHeader(const PKGHEAD& head) {
    if (!IsValidHead(head, true)) return false;
    if (head.marker == kFrameMarker) {
        slowNetwork_ = 0;
        return true;
    }
    slowNetwork_ = 1;
    uint32_t now = plat::TickCount();
    if (now == 0) now = 1;
    if (slowNoticeTime_ != 0 && now - slowNoticeTime_ < kSlowNoticeInterval) return true;
    slowNoticeTime_ = now;
    int blocked = ConfigureMgr::Instance()->GetInt(kNetworkBlocked);
    time_t t = time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    int today = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
    if (blocked < today && GetPushServices().requestSlowNetworkNotice)
        GetPushServices().requestSlowNetworkNotice();
    return true;
}

int TRealDataClnt::Feed(const uint8_t* bytes, int count) {
    // The reader waits while its queue is full, and this thread takes it: at most kFeedFrames frames at a
    // time, whose opened bodies always fit the queue.
    constexpr int kFeedFrames = 128;
    static_assert(kFeedFrames * (kDecompressCapacity + 2 + sizeof(PushReader::Item) + 8) <
                  PushReader::kMaxQueuedBytes);
    int used = 0;
    for (;;) {
        // The end of the next whole frames, or of all the bytes at a wrong header (the reader refuses it).
        int end = used;
        for (int n = 0; n < kFeedFrames && count - end >= kFrameHeadSize; ++n) {
            PKGHEAD head;
            std::memcpy(&head, bytes + end, kFrameHeadSize);
            if (!IsValidHead(head, true)) {
                end = count;
                break;
            }
            if (count - end - kFrameHeadSize < head.bodyLength) break;
            end += kFrameHeadSize + head.bodyLength;
        }
        if (end == used) return used;
        const int cut = reader_->Cut(bytes + used, end - used);
        if (TakeQueuedFrames() < 0 || cut < 0) return -1;
        used += cut;
    }
}

bool TRealDataClnt::ApplyFrame(const PKGHEAD& head, const uint8_t* body, int length) {
    if (!ProcessHeader(head)) return false;
    if (head.type == PUSH_FRAME_HEARTBEAT && !heartbeatAnswered_) {
        heartbeatAnswered_ = true;
        NoteHeartbeatAnswered(server_);
    }
    return DispatchRecords(head.type, body, length) >= 0;
}

int TRealDataClnt::DispatchRecords(uint8_t frameType, const uint8_t* body, int length) {
    if (frameType == PUSH_FRAME_TAKEOVER) {
        if (length < 4 || Load<uint32_t>(body) != sessionId_) return 0;
        auto* block = static_cast<PUSHTAKEOVER*>(MemAlloc(sizeof(PUSHTAKEOVER)));
        if (block) {
            std::memcpy(block, body, static_cast<size_t>(std::min<int>(length, sizeof(PUSHTAKEOVER))));
            block->text[sizeof(block->text) - 1] = 0; // the receiver reads a terminated text
            if (!NetMainFrame() ||
                !plat::PostMessageOwned(NetMainFrame(), WM_LINK_STATE, LINK_STATE_TAKEOVER,
                                        reinterpret_cast<plat::LParam>(block), [block] { MemFree(block); }))
                MemFree(block);
        }
        return -1;
    }
    if (frameType != PUSH_FRAME_QUOTES && frameType != PUSH_FRAME_SUBSCRIBE) return length;
    if (length <= 0) return 0;
    int pos = 0;
    while (length - pos >= 2) {
        uint16_t head = Load<uint16_t>(body + pos);
        uint8_t type = PushRecType(head);
        int len = PushRecLength(head);
        if (length - pos - 2 < len) {
            ++stats_.truncated;
            break;
        }
        const uint8_t* rec = body + pos + 2;
        int want = PushRecordLength(type);
        if (want < 0) {
            ++stats_.unknownType;
        } else if (want > 0 && len != want) {
            ++(len < want ? stats_.shortRecords : stats_.badLength);
        } else {
            ++stats_.records;
            switch (type) {
            case PUSHREC_TRADE:
                OnTradeRecord(rec, len);
                break;
            case PUSHREC_STATIC:
                OnStaticRecord(rec, len);
                break;
            case PUSHREC_EXTENDED:
                OnExtendedRecord(rec, len);
                break;
            case PUSHREC_WEBMSG:
                OnWebMessageRecord(rec, len);
                break;
            case PUSHREC_SERVERTIME:
                OnServerTimeRecord(rec, len);
                break;
            case PUSHREC_MARKETSTATE:
                OnMarketStateRecord(rec, len);
                break;
            case PUSHREC_NOTICE:
                OnNoticeRecord(rec, len);
                break;
            default:
                OnQuoteRecord(rec, len, type);
                break;
            }
        }
        pos += 2 + len;
    }
    return length;
}

// ---- Look-ups and notifications

bool TRealDataClnt::FindMarketIndex(uint16_t marketCode, int* marketIndex) {
    // Records of one market come in runs: the last market found is tried first.
    const int last = lastMarketIndex_;
    if (last < MarketTable.count && MarketTable.markets[last] &&
        static_cast<uint16_t>(MarketTable.markets[last]->marketCode) == marketCode) {
        *marketIndex = last;
        return true;
    }
    int m = GetMarketIndex(static_cast<int16_t>(marketCode));
    if (m >= MarketTable.count || !MarketTable.markets[m]) return false;
    lastMarketIndex_ = m;
    *marketIndex = m;
    return true;
}

namespace {

// A 21-byte code field as three words: bytes 0-7, 8-15 and 16-20.
struct CodeWords {
    uint64_t w[3];
    explicit CodeWords(const char* field) {
        std::memcpy(&w[0], field, 8);
        std::memcpy(&w[1], field + 8, 8);
        std::memcpy(&w[2], field + 13, 8);
        w[2] >>= 24;
    }
    bool operator==(const CodeWords& o) const { return w[0] == o.w[0] && w[1] == o.w[1] && w[2] == o.w[2]; }
};
static_assert(sizeof(STKINFO::code) == 21);

} // namespace

namespace {

uint64_t CodeHash(const uint64_t w[3], uint16_t marketCode) {
    return (w[0] * 0x9E3779B97F4A7C15ull) ^ (w[1] * 0xC2B2AE3D27D4EB4Full) ^
           ((w[2] + marketCode) * 0x165667B19E3779F9ull);
}

// A code's two places in the cache: the top bits of the hash, and bits further down. A code whose first
// place another holds is found in its second, so that two codes sharing a place do not push each other
// out on every record (with the securities quoted in turn, a fifth of them would).
constexpr int kCodeCacheBits = 10;
int FirstPlace(uint64_t h) {
    return static_cast<int>(h >> (64 - kCodeCacheBits));
}
int SecondPlace(uint64_t h) {
    return static_cast<int>((h >> 32) & ((1u << kCodeCacheBits) - 1));
}

} // namespace

bool TRealDataClnt::FindStock(uint16_t marketCode, const char* code21, int* marketIndex, int* stockIndex) {
    const CodeWords words(code21);
    const uint64_t h = CodeHash(words.w, marketCode);
    if (!codeCache_) codeCache_.reset(new (std::nothrow) CodeCacheEntry[kCodeCacheSize]());
    static_assert(kCodeCacheSize == 1 << kCodeCacheBits);
    const uint32_t generation = CodeIndex::Generation();
    // An entry answers for this code while the table still holds that code where it did.
    auto answers = [&](const CodeCacheEntry& e) {
        if (!e.used || e.marketCode != marketCode || e.generation != generation || e.w[0] != words.w[0] ||
            e.w[1] != words.w[1] || e.w[2] != words.w[2] || e.marketIndex >= MarketTable.count)
            return false;
        const TMarketData* md = MarketTable.markets[e.marketIndex].get();
        if (!md || !md->stkInfo || !md->quotes || e.stockIndex >= md->count ||
            static_cast<uint16_t>(md->marketCode) != marketCode)
            return false;
        const CodeWords table(md->stkInfo[e.stockIndex].code);
        return table.w[0] == e.table[0] && table.w[1] == e.table[1] && table.w[2] == e.table[2];
    };
    if (codeCache_) {
        for (int place : {FirstPlace(h), SecondPlace(h)}) {
            const CodeCacheEntry& e = codeCache_[place];
            if (answers(e)) {
                *marketIndex = e.marketIndex;
                *stockIndex = e.stockIndex;
                return true;
            }
        }
    }
    if (!FindStockByHash(marketCode, code21, marketIndex, stockIndex)) return false;
    if (!codeCache_) return true;
    const TMarketData* md = MarketTable.markets[*marketIndex].get();
    auto free = [&](const CodeCacheEntry& e) { return !e.used || e.generation != generation; };
    // The first place if free; else the second if free; else the first, its holder moved to its own other
    // place when that is free; else the second.
    CodeCacheEntry* e = &codeCache_[FirstPlace(h)];
    if (!free(*e)) {
        CodeCacheEntry* second = &codeCache_[SecondPlace(h)];
        if (free(*second)) {
            e = second;
        } else {
            const uint64_t held = CodeHash(e->w, e->marketCode);
            const int other = FirstPlace(held) == FirstPlace(h) ? SecondPlace(held) : FirstPlace(held);
            if (&codeCache_[other] != e && free(codeCache_[other]))
                codeCache_[other] = *e;
            else
                e = second;
        }
    }
    const CodeWords table(md->stkInfo[*stockIndex].code);
    *e = CodeCacheEntry{{words.w[0], words.w[1], words.w[2]},
                        {table.w[0], table.w[1], table.w[2]},
                        generation,
                        *stockIndex,
                        marketCode,
                        static_cast<uint8_t>(*marketIndex),
                        1};
    return true;
}

bool TRealDataClnt::FindStockByHash(uint16_t marketCode, const char* code21, int* marketIndex,
                                    int* stockIndex) {
    int m;
    if (!FindMarketIndex(marketCode, &m)) return false;
    TMarketData* md = MarketTable.markets[m].get();
    if (!md->stkInfo || !md->quotes) return false;
    int index = md->codeIndex.FindField(md->stkInfo, md->count, code21);
    if (index < 0) {
        index = md->FindCodeIndex(code21, strnlen(code21, 21));
        if (index < 0 || index >= md->count) return false;
        // The table changed without a rebuild of its hash: rebuild it once here.
        md->IndexCodes();
    }
    *marketIndex = m;
    *stockIndex = index;
    return true;
}

// Stamps the record's arrival for the time recorder and finds its security; unknown ones are counted.
bool TRealDataClnt::LocateRecordStock(uint16_t marketCode, const char* code21, int* marketIndex,
                                      int* stockIndex) {
    TimeRecorder* rec = TimeRecorder::Instance();
    rec->Stamp(0, true, 0);
    if (!FindStock(marketCode, code21, marketIndex, stockIndex)) {
        ++stats_.unknownStock;
        return false;
    }
    rec->SetItemStock(0, &MarketTable.markets[*marketIndex]->stkInfo[*stockIndex]);
    return true;
}

void TRealDataClnt::Notify(int marketIndex, uint8_t classIndex, int stockIndex, uint32_t flags,
                           uint32_t kind) {
    ++stats_.updates;
    QZMSGPKG* slot = GetQuoteRing().Put(marketIndex, classIndex, stockIndex, flags);
    if (g_quoteReceiver)
        g_quoteReceiver(g_quoteReceiverContext, kind, slot);
    else if (NetMainFrame())
        plat::SendMessage(NetMainFrame(), WM_DATA_NOTIFY, kind, reinterpret_cast<plat::LParam>(slot));
}

void TRealDataClnt::PostData(uint32_t wParam, intptr_t lParam) {
    if (NetMainFrame()) plat::PostMessage(NetMainFrame(), WM_DATA_NOTIFY, wParam, lParam);
}

namespace {
// The server's time (UTC minutes of the day) the frame has not taken yet, -1 when none waits: one
// message tells the frame of it however many server-time records came before the frame took it, so
// that a stream of them (a flood of frames sent again, each moving the clock) leaves no backlog of
// messages behind.
std::atomic<intptr_t> g_serverTimeWaiting{-1};
} // namespace

void TRealDataClnt::PostServerTime(intptr_t minutes) {
    if (g_serverTimeWaiting.exchange(minutes) >= 0) return;
    // A message dropped undelivered (the frame's window went) leaves none waiting.
    if (!NetMainFrame() || !plat::PostMessageOwned(NetMainFrame(), WM_DATA_NOTIFY, DATA_SERVER_TIME, minutes,
                                                   [] { g_serverTimeWaiting.store(-1); }))
        g_serverTimeWaiting.store(-1);
}

intptr_t TakeServerTime(intptr_t posted) {
    const intptr_t newest = g_serverTimeWaiting.exchange(-1);
    return newest >= 0 ? newest : posted;
}

bool TRealDataClnt::IsLatencyStock(int marketIndex, const char* code) const {
    return static_cast<uint16_t>(GetMarketCode(marketIndex)) == latencyMarket_ &&
           std::strncmp(code, latencyCode_, sizeof(latencyCode_)) == 0;
}

void TRealDataClnt::TraceQuote(const char* code, uint32_t last, double volume) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[64];
    std::snprintf(name, sizeof(name), ".\\%s-%04u%02u%02u.txt", traceCode_, tm.tm_year + 1900u,
                  tm.tm_mon + 1u, static_cast<unsigned>(tm.tm_mday));
    // The trace code comes from the settings: it names a file in the program folder and nothing else.
    if (std::strpbrk(traceCode_, "\\/:") || std::strstr(traceCode_, "..")) return;
    std::FILE* f = std::fopen(plat::ResolvePath(name).c_str(), "ab");
    if (!f) return;
    std::fprintf(f, "<%02u:%02u:%02u:%03u> %i %.0f %u\r\n", static_cast<unsigned>(tm.tm_hour),
                 static_cast<unsigned>(tm.tm_min), static_cast<unsigned>(tm.tm_sec),
                 static_cast<unsigned>(tv.tv_usec / 1000), static_cast<int>(last), volume, plat::TickCount());
    std::fclose(f);
}

// ---- Record handlers

int TRealDataClnt::OnQuoteRecord(const uint8_t* body, int length, uint8_t type) {
    const int levels = PushQuoteLevels(type);
    const bool withSettle = type == PUSHREC_QUOTE1S || type == PUSHREC_QUOTE5S;
    const int fixed = withSettle ? sizeof(PUSHQUOTES) : sizeof(PUSHQUOTE);
    if (levels == 0 || length < fixed + 16 * levels) return -2;
    switch (type) {
    case PUSHREC_QUOTE1:
        return ApplyQuote<1, false>(body, length, type);
    case PUSHREC_QUOTE5:
        return ApplyQuote<5, false>(body, length, type);
    case PUSHREC_QUOTE10:
        return ApplyQuote<10, false>(body, length, type);
    case PUSHREC_QUOTE3:
        return ApplyQuote<3, false>(body, length, type);
    case PUSHREC_QUOTE1S:
        return ApplyQuote<1, true>(body, length, type);
    default:
        return ApplyQuote<5, true>(body, length, type);
    }
}

// One quote record read in place: its fields are loaded from the record where they are needed.
template <int Levels, bool WithSettle>
int TRealDataClnt::ApplyQuote(const uint8_t* body, int length, uint8_t type) {
    using L = QuoteLayout<WithSettle>;
    const char* code = reinterpret_cast<const char*>(body + L::kCode);
    int m, idx;
    if (!LocateRecordStock(Load<uint16_t>(body), code, &m, &idx)) return -2;
    TMarketData& md = *MarketTable.markets[m];
    const STKINFO& info = md.stkInfo[idx];
    const uint32_t last = Load<uint32_t>(body + L::kLast);
    const double volume = Load<double>(body + L::kVolume);
    const uint8_t* const bids = body + L::kBook;
    const uint8_t* const asks = bids + 8 * Levels;
    BOOKLEVEL bid[Levels], ask[Levels];
    std::memcpy(bid, bids, sizeof(bid));
    std::memcpy(ask, asks, sizeof(ask));
    if (traceCode_[0]) {
        Code terminated(code);
        if (std::strcmp(traceCode_, terminated.text) == 0) TraceQuote(terminated.text, last, volume);
    }
    if (IsLatencyStock(m, code) && LatencySwitchOn(type)) {
        if (WithSettle)
            AddLatencySample(ask[0].price, ask[0].volume, bid[0].price, bid[0].volume);
        else
            AppendLatencyLine(ask[0].price, ask[0].volume, bid[0].price, bid[0].volume);
    }

    STKQUOTE& q = md.quotes[idx];
    if (OlderThanStored(q, volume, Load<uint32_t>(body + L::kTime))) return length;
    const uint32_t high = Load<uint32_t>(body + L::kHigh), low = Load<uint32_t>(body + L::kLow);
    const float lastVolume = Load<float>(body + L::kLastVolume);
    uint32_t flags = QuoteIsEmpty(q) ? uint32_t{QUOTE_FIRST_VALUE} : 0u;
    if (last != q.last) flags |= QUOTE_CHG_LAST;
    int64_t storedCur = AsInteger(q.lastVolume);
    if (AsInteger(lastVolume) != storedCur && storedCur != 0) flags |= QUOTE_CHG_CURVOL;
    int64_t storedVol = AsInteger(q.volume);
    if (AsInteger(volume) != storedVol && storedVol != 0) flags |= QUOTE_CHG_VOLUME;
    if (WithSettle && Load<uint32_t>(body + L::kSettle) != q.settle) flags |= QUOTE_CHG_STATIC;
    const int classCode = md.ClassCode(info.classIndex);
    if (!TMarketData::IsIndexClassCode(classCode)) {
        if (bid[0].price != q.bid[0].price) flags |= QUOTE_CHG_BID1;
        if (ask[0].price != q.ask[0].price) flags |= QUOTE_CHG_ASK1;
        if (bid[0].volume != q.bid[0].volume && q.bid[0].volume != 0) flags |= QUOTE_CHG_BIDVOL1;
        if (ask[0].volume != q.ask[0].volume && q.ask[0].volume != 0) flags |= QUOTE_CHG_ASKVOL1;
        for (int i = 1; i < Levels; ++i) {
            if (bid[i].price != q.bid[i].price) flags |= QUOTE_CHG_BIDN;
            if (ask[i].price != q.ask[i].price) flags |= QUOTE_CHG_ASKN;
            if (bid[i].volume != q.bid[i].volume && q.bid[i].volume != 0) flags |= QUOTE_CHG_BIDVOLN;
            if (ask[i].volume != q.ask[i].volume && q.ask[i].volume != 0) flags |= QUOTE_CHG_ASKVOLN;
        }
    }
    if (volume > q.volume || ((flags & QUOTE_CHG_LAST) && TMarketData::IsPriceTickClassCode(classCode))) {
        ShiftPrevQuote(md.prevQuotes ? &md.prevQuotes[idx] : nullptr, q);
        flags |= QUOTE_CHG_TRADE;
        bool storedBook = q.bid[0].price != 0 || q.ask[0].price != 0;
        int32_t refBid = static_cast<int32_t>(storedBook ? q.bid[0].price : bid[0].price);
        int32_t refAsk = static_cast<int32_t>(storedBook ? q.ask[0].price : ask[0].price);
        flags |= TradeSide(static_cast<int32_t>(last), refBid, refAsk);
    }
    std::memcpy(q.bid, bid, sizeof(bid));
    std::memcpy(q.ask, ask, sizeof(ask));
    if (q.high != high || q.low != low || q.last != last || flags || (q.time & kQuoteTimeRaised)) {
        const uint32_t time = Load<uint32_t>(body + L::kTime);
        md.UpdateMarketTime(time);
        WriteChangeTime(q, md, time);
    }
    q.high = high;
    q.low = low;
    q.last = last;
    q.volume = volume;
    q.openInterest = Load<uint32_t>(body + L::kOpenInterest);
    q.amount = Load<double>(body + L::kAmount);
    q.lastVolume = lastVolume;
    if (WithSettle) q.settle = Load<uint32_t>(body + L::kSettle);
    q.average = Load<uint32_t>(body + L::kAverage);
    Notify(m, info.classIndex, idx, flags, DATA_QUOTE);
    return length;
}

int TRealDataClnt::OnTradeRecord(const uint8_t* body, int length) {
    if (length < static_cast<int>(sizeof(PUSHTRADE))) return -2;
    PUSHTRADE r;
    std::memcpy(&r, body, sizeof(r));
    int m, idx;
    if (!LocateRecordStock(r.market, r.code, &m, &idx)) return -2;
    TMarketData& md = *MarketTable.markets[m];
    const STKINFO& info = md.stkInfo[idx];
    STKQUOTE& q = md.quotes[idx];
    if (OlderThanStored(q, r.volume, r.time)) return length;
    // A trade at the price before is a trade of its own time as well: the clock and the quote's time
    // follow it, so that it counts in its own minute.
    if (q.high != r.high || q.low != r.low || q.last != r.last || r.volume > q.volume ||
        (q.time & kQuoteTimeRaised)) {
        md.UpdateMarketTime(r.time);
        WriteChangeTime(q, md, r.time);
    }
    uint32_t flags = QuoteIsEmpty(q) ? uint32_t{QUOTE_FIRST_VALUE} : 0u;
    if (r.last != q.last) flags |= QUOTE_CHG_LAST;
    int64_t storedVol = AsInteger(q.volume);
    if (AsInteger(r.volume) != storedVol && storedVol != 0) flags |= QUOTE_CHG_VOLUME;
    if (r.volume > q.volume || ((flags & QUOTE_CHG_LAST) && md.IsPriceTickClass(info.classIndex))) {
        ShiftPrevQuote(md.prevQuotes ? &md.prevQuotes[idx] : nullptr, q);
        flags |= QUOTE_CHG_TRADE;
    }
    double tradeVolume = r.volume - q.volume;
    if (tradeVolume < -0.000001 || q.volume == 0 || std::isnan(tradeVolume)) tradeVolume = 0;
    int64_t storedCur = AsInteger(q.lastVolume);
    if ((flags & QUOTE_CHG_TRADE) && AsInteger(tradeVolume) != storedCur && storedCur != 0)
        flags |= QUOTE_CHG_CURVOL;
    q.high = r.high;
    q.low = r.low;
    q.last = r.last;
    q.volume = r.volume;
    if ((flags & QUOTE_CHG_TRADE) && static_cast<float>(tradeVolume) != q.lastVolume)
        q.lastVolume = static_cast<float>(tradeVolume);
    q.amount = r.amount;
    std::memcpy(q.tradeExtra, r.extra, sizeof(q.tradeExtra));
    Notify(m, info.classIndex, idx, flags, DATA_QUOTE);
    return length;
}

int TRealDataClnt::OnStaticRecord(const uint8_t* body, int length) {
    if (length < static_cast<int>(sizeof(PUSHSTATIC))) return -2;
    PUSHSTATIC r;
    std::memcpy(&r, body, sizeof(r));
    int m, idx;
    if (!LocateRecordStock(r.market, r.code, &m, &idx)) return -2;
    TMarketData& md = *MarketTable.markets[m];
    const STKINFO& info = md.stkInfo[idx];
    STKQUOTE& q = md.quotes[idx];
    std::memcpy(&q, r.quoteHead, sizeof(r.quoteHead));
    if (q.prevSettle == 0) q.prevSettle = q.prevClose;
    q.avgVolume = r.avgVolume;
    Notify(m, info.classIndex, idx, QUOTE_CHG_STATIC, DATA_STATIC);
    return length;
}

int TRealDataClnt::OnExtendedRecord(const uint8_t* body, int length) {
    if (length < static_cast<int>(sizeof(PUSHEXTHEAD))) return -2;
    PUSHEXTHEAD r;
    std::memcpy(&r, body, sizeof(r));
    int m, idx;
    if (!FindStock(r.market, r.code, &m, &idx)) {
        ++stats_.unknownStock;
        return -2;
    }
    const STKINFO& info = MarketTable.markets[m]->stkInfo[idx];
    STKPTR stock(m, info.classIndex, idx);
    const PushServices& svc = GetPushServices();
    int items = (length - static_cast<int>(sizeof(PUSHEXTHEAD))) / static_cast<int>(sizeof(PUSHEXTITEM));
    for (int i = 0; i < items; ++i) {
        PUSHEXTITEM item;
        std::memcpy(&item, body + sizeof(PUSHEXTHEAD) + i * sizeof(PUSHEXTITEM), sizeof(item));
        switch (item.field) {
        case OPTFIELD_EXERCISE_STYLE: {
            int32_t style = static_cast<int32_t>(AsInteger(item.value));
            if (svc.setOptionsField) svc.setOptionsField(stock, &style, item.field, 4);
            break;
        }
        case OPTFIELD_EXPIRY: {
            int64_t ymd = AsInteger(item.value);
            DATETIME d{};
            d.SetDate(static_cast<int>(ymd / 10000), static_cast<int>(ymd / 100 % 100),
                      static_cast<int>(ymd % 100));
            if (svc.setExpireDate) svc.setExpireDate(stock, d.ToPackTime());
            break;
        }
        case OPTFIELD_HIST_VOLATILITY:
        case OPTFIELD_IMPLIED_VOLATILITY:
        case OPTFIELD_DELTA:
        case OPTFIELD_GAMMA:
        case OPTFIELD_RHO:
        case OPTFIELD_THETA:
        case OPTFIELD_VEGA:
            if (svc.setOptionsField) svc.setOptionsField(stock, &item.value, item.field, 8);
            break;
        default:
            break;
        }
    }
    Notify(m, info.classIndex, idx, QUOTE_CHG_OPTIONS, DATA_QUOTE);
    return length;
}

int TRealDataClnt::OnWebMessageRecord(const uint8_t* body, int length) {
    if (GetPushServices().requestRealtimeMessages) GetPushServices().requestRealtimeMessages();
    return length;
}

void TRealDataClnt::ApplyServerTime(int m, uint32_t ymd, uint32_t hms) {
    TMarketData& md = *MarketTable.markets[m];
    DATETIME dt{};
    dt.FromYmdHms(ymd, hms);
    if (dt.day == md.marketTime.day && dt.hour == md.marketTime.hour && dt.minute == md.marketTime.minute &&
        dt.second == md.marketTime.second)
        return;
    const DATETIME tradeDate = md.tradeDate;
    md.SetMarketTime(&dt);
    md.UpdateTradeDate();
    // A class that stood in the day before while its market's new one had begun (its own day begins
    // later) takes its new day once its first segment opens: its panes hear of each security, and its
    // day's ticks and trends start afresh.
    for (int c : TurnClassesDue(md, tradeDate < md.tradeDate)) {
        for (int i = 0; md.quotes && md.stkInfo && i < md.count; ++i) {
            const STKQUOTE& q = md.quotes[i];
            if (md.stkInfo[i].classIndex == c && (q.prevClose || q.prevSettle || q.prevOpenInterest))
                Notify(m, c, i, QUOTE_CHG_STATIC | QUOTE_CHG_LAST, DATA_STATIC);
        }
        PostData(DATA_MARKET_STATE, 2 | (m << 8) | (md.status << 16) | ((c + 1) << 24));
    }
    if (tradeDate < md.tradeDate) {
        // A new trading day: the quotes take its reference here, before any later record of the stream
        // (the server's reference records of the new day follow and stand over it).
        md.BeginTradingDay();
        for (int i = 0; md.quotes && md.stkInfo && i < md.count; ++i) {
            const STKQUOTE& q = md.quotes[i];
            if (q.prevClose || q.prevSettle || q.prevOpenInterest)
                Notify(m, md.stkInfo[i].classIndex, i, QUOTE_CHG_STATIC | QUOTE_CHG_LAST, DATA_STATIC);
        }
        md.newDay = 1;
        uint8_t old = md.status;
        md.status = 2;
        PostData(DATA_MARKET_STATE, 2 | (m << 8) | (old << 16));
    }
    DATETIME normal = dt.ExtendedToNormal(md.GetFridayExValue());
    PACKTIME utc = ReferMgr().ExchangeToUtc(m, normal.ToPackTime());
    CurrentDateTime = utc;
    uint32_t minute = utc & 0x3F, hour = (utc >> 6) & 0x1F;
    PostServerTime(static_cast<intptr_t>(hour * 60 + minute));
}

int TRealDataClnt::OnServerTimeRecord(const uint8_t* body, int length) {
    if (length < static_cast<int>(sizeof(PUSHSERVERTIME))) return -2;
    PUSHSERVERTIME r;
    std::memcpy(&r, body, sizeof(r));
    int m;
    if (!FindMarketIndex(r.market, &m)) {
        ++stats_.unknownStock;
        return -2;
    }
    ApplyServerTime(m, r.date, r.time);
    return length;
}

int TRealDataClnt::OnMarketStateRecord(const uint8_t* body, int length) {
    if (length < static_cast<int>(sizeof(PUSHMARKETSTATE))) return -2;
    PUSHMARKETSTATE r;
    std::memcpy(&r, body, sizeof(r));
    int m;
    if (!FindMarketIndex(r.market, &m)) {
        ++stats_.unknownStock;
        return -2;
    }
    TMarketData& md = *MarketTable.markets[m];
    if (r.status != md.status) {
        uint8_t old = md.status;
        md.status = r.status;
        PostData(DATA_MARKET_STATE, r.status | (m << 8) | (old << 16));
    }
    if (r.status == 2) ApplyServerTime(m, r.date, r.time);
    return length;
}

int TRealDataClnt::OnNoticeRecord(const uint8_t* body, int length) {
    if (length < 2) return -2;
    uint16_t code = Load<uint16_t>(body);
    if (code != NOTICE_FORCED_RESTART) return length;
    // The frame asks the user before it restarts; one question per link is enough.
    if (restartNoticePosted_) return length;
    restartNoticePosted_ = true;
    PostData(DATA_NOTICE | NOTICE_FORCED_RESTART, 0);
    return length;
}
