// The peer link.
#include "trading/connection/PeerLink.h"

#include "foundation/Configure.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TraderApi.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Keeps a loopback UDP link to one peer program and supplies the charts with positions and orders.
// Start binds the socket and launches the thread in Run, which hands each datagram to
// HandleDatagram and then lets CheckSilence time the peer. Position and order records go through
// SeriesStep into tables guarded by impl_->lock, and the notifier says what changed; Book,
// QuoteList and the counters copy out under the same lock. The senders do nothing while peerPort_
// is 0, so that field decides whether a peer is linked. CollectBookForChart chooses between the
// peer's tables and the account's own records.
constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1 in network byte order
constexpr int kRecvMax = 4096;
constexpr uint32_t kHeartbeatMs = 3000;
constexpr uint32_t kForgetMs = 15000;
constexpr uint32_t kCheckGapMs = 500; // at most one "CHK|" in this time, however often the thread wakes

// A text field copied into a fixed one, always terminated.
template <size_t N> void PutText(char (&dst)[N], const char* src) {
    // The whole field is zeroed first, so a null source gives an empty text and no old bytes stay
    // behind a short one. A 32-byte field takes at most 31 bytes of text.
    std::memset(dst, 0, N);
    if (!src) return;
    std::memcpy(dst, src, strnlen(src, N - 1));
}

// Bounded by the field's size, so a field filled to its last byte without a terminator is still
// read correctly.
template <size_t N> std::string FieldText(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

// Truncates after adding 0.1, which lifts only values just under a whole number: 2.95 gives 3, but
// 2.5 gives 2. Going through int64_t keeps the conversion from double defined for values too large
// for 32 bits.
int32_t Rounded(double v) {
    return static_cast<int32_t>(static_cast<int64_t>(v + 0.1));
}

} // namespace

struct PeerLink::Impl {
    std::mutex lock; // the three tables
    // Raw bytes of consecutive records. The buffers may be larger than the data in use; only the
    // first positionCount or orderCount records are valid.
    std::vector<char> positions, orders;
    // Zero while a series is still arriving, so readers see either a finished series or nothing.
    int positionCount = 0, orderCount = 0;
    std::vector<PeerQuoteListEntry> quoteList; // at most kPeerQuoteListMax
    // Atomic because the senders read it on another thread than the one receiving; kInvalidSocket
    // means the link is off.
    std::atomic<plat::SocketHandle> socket{plat::kInvalidSocket};
    std::atomic<bool> stopping{false}; // set by Stop before it wakes the thread
    std::thread thread;
    uint32_t lastCheckSent = 0; // tick of the last "CHK|" (the receive thread's)
    // Marks that a check has gone out at all, since 0 in lastCheckSent could also be a real tick
    // value.
    bool checkSent = false;
};

PeerLink::PeerLink() : impl_(new Impl) {}

PeerLink::~PeerLink() {
    // The thread uses impl_, so it has to be joined before impl_ is deleted.
    Stop();
    delete impl_;
}

bool PeerLink::Running() const {
    return impl_->socket.load() != plat::kInvalidSocket;
}

bool PeerLink::Start(uint16_t port) {
    // A second Start ends the running link first; assigning to a thread that is still joinable
    // would terminate the program.
    Stop();
    // The process id names this side in the "ACP|" and "CHK|" datagrams.
    ownId_ = static_cast<uint32_t>(::getpid());
    peerId_ = 0;
    peerPort_ = 0;
    lastHeard_ = 0;
    plat::SocketHandle s = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
    if (s == plat::kInvalidSocket) return false;
    // The loopback interface only: no other machine can speak to the link.
    if (!plat::SockBind(s, kLoopback, port)) {
        plat::SockClose(s);
        return false;
    }
    // The receive time-out lets Run reach CheckSilence and notice stopping even when no datagram
    // arrives.
    plat::SockSetTimeouts(s, 500, 0);
    // Asked back from the socket, because port 0 lets the system choose one.
    port_ = plat::SockLocalPort(s);
    // Both stopping and socket must be set before the thread exists: Run tests the first at once
    // and loads the second a single time.
    impl_->stopping = false;
    impl_->socket = s;
    impl_->thread = std::thread([this] { Run(); });
    return true;
}

// May be called on a link that never started; then only the tables and fields are cleared. It must
// not be called from the notifier, which runs on the receive thread, because that thread would
// then join itself.
void PeerLink::Stop() {
    const plat::SocketHandle s = impl_->socket.load();
    if (s != plat::kInvalidSocket) {
        // The farewell has to go out before the shutdown and while peerPort_ still holds the
        // peer's port.
        if (peerPort_) {
            static const char err[4] = {'E', 'R', 'R', '|'};
            plat::SockSendTo(s, err, 4, kLoopback, peerPort_);
        }
        // The thread leaves its loop (the shutdown wakes a receive) and is joined before the socket is
        // closed: a number closed under a thread still in recvfrom or sendto could already name another
        // program's socket.
        impl_->stopping = true;
        plat::SockShutdown(s);
    }
    if (impl_->thread.joinable()) impl_->thread.join();
    if (s != plat::kInvalidSocket) {
        impl_->socket = plat::kInvalidSocket;
        plat::SockClose(s);
    }
    // Cleared after the join, so no late datagram can refill the tables. The lock is still needed
    // against a reader in Book or QuoteList.
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->positions.clear();
    impl_->positions.shrink_to_fit();
    impl_->orders.clear();
    impl_->orders.shrink_to_fit();
    impl_->positionCount = impl_->orderCount = 0;
    impl_->quoteList.clear();
    peerId_ = 0;
    peerPort_ = 0;
    lastHeard_ = 0;
    port_ = 0;
}

void PeerLink::Run() {
    // The largest quote list that is used, 4 + 64 * 44 = 2820 bytes, fits.
    char buffer[kRecvMax];
    const plat::SocketHandle s = impl_->socket.load();
    while (!impl_->stopping.load()) {
        uint32_t addr = 0;
        uint16_t from = 0;
        const int n = plat::SockRecvFrom(s, buffer, sizeof(buffer), &addr, &from);
        // Tested again after the receive, since the shutdown in Stop may be what ended it.
        if (impl_->stopping.load()) break;
        // A result under 4 is too short for a tag and is skipped, but the silence check below
        // still runs.
        if (n >= 4) HandleDatagram(buffer, n, addr, from, plat::TickCount());
        CheckSilence(plat::TickCount());
    }
}

// Does nothing without a socket or with port 0. HandleDatagram can therefore run on a link that
// was never started, and a peer forgotten between a sender's own test and this call does no harm.
void PeerLink::SendTo(const void* data, int len, uint32_t addr, uint16_t port) {
    const plat::SocketHandle s = impl_->socket.load();
    if (s != plat::kInvalidSocket && port) plat::SockSendTo(s, data, len, addr, port);
}

// Returns at once when no peer is linked, so the notifier hears of a lost peer once. Only the
// counts are zeroed; the buffers keep their memory and the quote list stays.
void PeerLink::Reset() {
    if (!peerPort_) return;
    peerId_ = 0;
    peerPort_ = 0;
    lastHeard_ = 0;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        impl_->positionCount = 0;
        impl_->orderCount = 0;
    }
    // Called after the lock is released, so the notifier may read the tables.
    if (notify_) notify_(0, std::string());
}

void PeerLink::CheckSilence(uint32_t now) {
    // The differences below are unsigned, so they stay right when the tick count wraps past zero.
    // With a peer last heard at tick 10000, checks start at 13000, repeat no sooner than every 500
    // ms, and the peer is dropped at 25000.
    if (!peerPort_) return;
    if (now - lastHeard_ >= kForgetMs) Reset();
    // peerPort_ is tested again because Reset may just have cleared it.
    if (peerPort_ && now - lastHeard_ >= kHeartbeatMs &&
        (!impl_->checkSent || now - impl_->lastCheckSent >= kCheckGapMs)) {
        impl_->checkSent = true;
        impl_->lastCheckSent = now;
        char chk[8] = {'C', 'H', 'K', '|'};
        std::memcpy(chk + 4, &ownId_, 4);
        SendTo(chk, 8, kLoopback, peerPort_);
    }
}

// Takes one record of a numbered series and publishes the table when the last one arrives. The
// caller holds impl_->lock, also while notify_ runs here, so the notifier must not call Book or
// the counters directly: std::mutex is not recursive.
void PeerLink::SeriesStep(const char* record, int size, std::vector<char>& table, int* count, bool orders) {
    uint16_t c = 0, i = 0;
    // The record starts with two 16-bit numbers, the series count and its own index, as SetSeries
    // writes them. They are copied out because the record may be unaligned.
    std::memcpy(&c, record, 2);
    std::memcpy(&i, record + 2, 2);
    // A count of 0 is how the peer says that its table is empty.
    if (c == 0) {
        *count = 0;
        if (notify_) notify_(0, std::string());
        return;
    }
    // An index outside its series is dropped.
    if (i >= c) return;
    // Index 0 opens a new series and hides the old table until the new one is finished.
    if (i == 0) {
        *count = 0;
        // Room is rounded up to a multiple of 64 records, so small changes in the count need no
        // new buffer: 3 records get room for 64, and 65 get room for 128.
        const size_t need = static_cast<size_t>((c + 63) / 64 * 64) * size;
        if (table.size() < need) table.assign(need, 0);
        // Wiping the slots means that a record lost on the way reads as zeros and not as one from
        // the previous series.
        std::fill(table.begin(), table.begin() + static_cast<size_t>(c) * size, 0);
    }
    // A record of a series whose start was lost may not fit the table of a smaller one.
    if (static_cast<size_t>(i + 1) * size > table.size()) return;
    std::memcpy(table.data() + static_cast<size_t>(i) * size, record, size);
    // The last index publishes the table. A series of one record is opened and finished by the
    // same datagram.
    if (i != c - 1) return;
    if (static_cast<size_t>(c) * size > table.size()) return;
    if (orders) {
        auto* first = reinterpret_cast<ChartBookOrder*>(table.data());
        // Orders may arrive in any order of orderRef; the stable sort keeps records with equal
        // references as the peer numbered them.
        std::stable_sort(first, first + c, [](const ChartBookOrder& a, const ChartBookOrder& b) {
            return a.orderRef < b.orderRef;
        });
    }
    *count = c;
    if (notify_) notify_(0, std::string());
}

// Runs on the receive thread. "LOG|" sets or confirms the peer, and the other tags count only when
// they come from its port. An unknown tag is ignored and does not refresh lastHeard_.
void PeerLink::HandleDatagram(const char* data, int len, uint32_t fromAddr, uint16_t fromPort, uint32_t now) {
    if (len < 4) return;
    // Only this machine's programs speak to the link.
    if (fromAddr != kLoopback) return;
    const std::string tag(data, 4);
    if (tag == "LOG|") {
        if (len < 8) return;
        uint32_t id = 0;
        std::memcpy(&id, data + 4, 4);
        // A linked peer keeps its place: another port or id gets "ERR|" until the first one leaves
        // or falls silent. The same port and id may announce themselves again, which just renews
        // the link.
        if (peerPort_ && (fromPort != peerPort_ || id != peerId_)) {
            SendTo("ERR|", 4, fromAddr, fromPort);
            return;
        }
        lastHeard_ = now;
        peerPort_ = fromPort;
        peerId_ = id;
        char acp[8] = {'A', 'C', 'P', '|'};
        std::memcpy(acp + 4, &ownId_, 4);
        SendTo(acp, 8, fromAddr, fromPort);
        return;
    }
    // Everything else comes from the linked peer's port, or is not heard.
    if (!peerPort_ || fromPort != peerPort_) return;
    if (tag == "ASR|") {
        // Carries nothing that is used; it only shows that the peer is alive.
        lastHeard_ = now;
    } else if (tag == "POS|") {
        lastHeard_ = now;
        // A record cut short is dropped, though the peer still counts as heard.
        if (len < 4 + static_cast<int>(sizeof(ChartBookPosition))) return;
        std::lock_guard<std::mutex> g(impl_->lock);
        SeriesStep(data + 4, sizeof(ChartBookPosition), impl_->positions, &impl_->positionCount, false);
    } else if (tag == "ODR|") {
        lastHeard_ = now;
        if (len < 4 + static_cast<int>(sizeof(ChartBookOrder))) return;
        std::lock_guard<std::mutex> g(impl_->lock);
        SeriesStep(data + 4, sizeof(ChartBookOrder), impl_->orders, &impl_->orderCount, true);
    } else if (tag == "SSB|") {
        lastHeard_ = now;
        // Whole entries only: 92 bytes give (92 - 4) / 44 = 2. With no whole entry the list
        // becomes empty.
        const int n = std::min((len - 4) / static_cast<int>(sizeof(PeerQuoteListEntry)), kPeerQuoteListMax);
        {
            std::lock_guard<std::mutex> g(impl_->lock);
            impl_->quoteList.assign(n, PeerQuoteListEntry{});
            if (n > 0) std::memcpy(impl_->quoteList.data(), data + 4, n * sizeof(PeerQuoteListEntry));
            for (PeerQuoteListEntry& e : impl_->quoteList)
                e.Contract[sizeof(e.Contract) - 1] = 0;
        }
        if (notify_) notify_(2, std::string());
    } else if (tag == "ERR|") {
        Reset();
    } else if (tag == "COD|") {
        lastHeard_ = now;
        if (len < static_cast<int>(sizeof(PeerCodeDatagram))) return;
        // The body is 62 bytes: 12 of padding, the contract at 12 to 43, the short code at 44 to
        // 51, then the two flags and the price. Byte 43 is the contract's last. The short code is
        // passed on as received, so its reader has to bound it.
        std::string body(data + 4, sizeof(PeerCodeDatagram) - 4);
        body[12 + 31] = 0; // the code stays within its field
        if (notify_) notify_(1, body);
    }
}

void PeerLink::SendCode(const char* tradeCode, const char* shortCode, uint8_t flag, uint8_t second,
                        double price) {
    if (!peerPort_) return;
    // Zeroed, so the padding goes out as zeros.
    PeerCodeDatagram d{};
    std::memcpy(d.Tag, "COD|", 4);
    PutText(d.Contract, tradeCode);
    PutText(d.ShortCode, shortCode);
    d.Flag = flag;
    d.Second = second;
    d.Price = price;
    SendTo(&d, sizeof(d), kLoopback, peerPort_);
}

// Must write each field, padding included, because SendQuote passes a structure that is not
// initialised. Prices are truncated toward zero.
void PeerLink::BuildQuote(const char* tradeCode, const STKQUOTE& q, PeerQuoteDatagram* d) {
    std::memcpy(d->Tag, "QTE|", 4);
    d->Kind1 = 1;
    d->Kind2 = 3;
    d->Pad[0] = d->Pad[1] = 0;
    PutText(d->Contract, tradeCode);
    d->PrevClose = static_cast<int32_t>(q.prevClose);
    d->PrevSettle = static_cast<int32_t>(q.prevSettle);
    d->Open = static_cast<int32_t>(q.open);
    d->High = static_cast<int32_t>(q.high);
    d->Low = static_cast<int32_t>(q.low);
    d->Last = static_cast<int32_t>(q.last);
    d->LimitUp = static_cast<int32_t>(q.limitUp);
    d->LimitDown = static_cast<int32_t>(q.limitDown);
    d->Average = d->Average2 = static_cast<int32_t>(q.average);
    d->Volume = Rounded(q.volume);
    d->OpenInterest = q.openInterest;
    d->PrevOpenInterest = q.prevOpenInterest;
    // The amount keeps its whole value (a double carries it exactly well past 2^32).
    d->Amount = static_cast<double>(static_cast<int64_t>(q.amount + 0.1));
    for (int k = 0; k < 5; ++k) {
        d->Bid[k][0] = static_cast<int32_t>(q.bid[k].price);
        d->Bid[k][1] = static_cast<int32_t>(q.bid[k].volume);
        d->Ask[k][0] = static_cast<int32_t>(q.ask[k].price);
        d->Ask[k][1] = static_cast<int32_t>(q.ask[k].volume);
    }
    d->Trailer = -4096;
}

bool PeerLink::SendQuote(const STKPTR& security, const STKQUOTE& quote) {
    if (!peerPort_) return false;
    const STKTRADECODE* code = security.GetTradeCode();
    if (!code || !code->code[0]) return false;
    // One byte longer than the code's field, so a code that fills it completely still ends in a
    // zero.
    char text[sizeof(code->code) + 1] = {};
    std::memcpy(text, code->code, sizeof(code->code));
    PeerQuoteDatagram d;
    BuildQuote(text, quote, &d);
    SendTo(&d, sizeof(d), kLoopback, peerPort_);
    // True means that the datagram was handed to SendTo, not that the peer received it.
    return true;
}

int PeerLink::QuoteList(PeerQuoteListEntry* out, int capacity) {
    std::lock_guard<std::mutex> g(impl_->lock);
    const int n = std::min(capacity, static_cast<int>(impl_->quoteList.size()));
    if (n > 0) std::memcpy(out, impl_->quoteList.data(), n * sizeof(PeerQuoteListEntry));
    return n;
}

void PeerLink::Book(const char* tradeCode, const char* shortCode, ChartBookPosition* positions,
                    int positionCapacity, ChartBookOrder* orders, int orderCapacity) {
    const std::string code = tradeCode ? tradeCode : "";
    const std::string shortText = shortCode ? shortCode : "";
    auto matches = [&](const char(&field)[32]) {
        const std::string c = FieldText(field);
        // The short code is compared only when there is one; otherwise a record with a blank
        // contract would match an empty short code.
        return plat::GbkEqualNoCase(c, code) || (!shortText.empty() && plat::GbkEqualNoCase(c, shortText));
    };
    // Held to the end, since a new series may reallocate the buffers that p and o point into.
    std::lock_guard<std::mutex> g(impl_->lock);
    int n = 0;
    const auto* p = reinterpret_cast<const ChartBookPosition*>(impl_->positions.data());
    for (int i = 0; i < impl_->positionCount && n < positionCapacity; ++i)
        if (matches(p[i].contract)) positions[n++] = p[i];
    n = 0;
    const auto* o = reinterpret_cast<const ChartBookOrder*>(impl_->orders.data());
    for (int i = 0; i < impl_->orderCount && n < orderCapacity; ++i)
        if (matches(o[i].contract)) orders[n++] = o[i];
}

int PeerLink::PositionCount() {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->positionCount;
}

int PeerLink::OrderCount() {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->orderCount;
}

PeerLink& ThePeerLink() {
    // Destroyed at program exit, when its destructor stops the thread.
    static PeerLink link;
    return link;
}

std::string PeerPortTakenText(uint16_t port) {
    return "与交易程序联动的端口 " + std::to_string(port) +
           " 已被占用（可能已有一个终端在运行），本终端将不与交易程序联动。  ";
}

bool StartPeerLinkOrTell(PeerLink& link, uint16_t port) {
    if (link.Start(port)) return true;
    plat::MessageBox(TradeWindow(), PeerPortTakenText(port), plat::kTitleInfo,
                     plat::MB_OK | plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
    return false;
}

uint16_t PeerLinkPort() {
    const int port =
        ConfigureMgr::Instance()->GetInt(CFG_USERSETTING, "Parameter", "Linkport", kDefaultPeerPort);
    // A setting outside 1 to 65535 falls back to the default, so 0, which Start would take as any
    // free port, never comes from the settings.
    return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : kDefaultPeerPort;
}

// Writes the four leading bytes that SeriesStep reads, in the machine's own byte order.
void SetSeries(void* record, uint16_t count, uint16_t index) {
    std::memcpy(record, &count, 2);
    std::memcpy(static_cast<char*>(record) + 2, &index, 2);
}

void CollectBookForChart(const std::string& code, const std::string& code2, ChartBookPosition* positions,
                         int positionCapacity, ChartBookOrder* orders, int orderCapacity,
                         const STKPTR& security) {
    if (TradePanel().page <= 0) {
        ThePeerLink().Book(code.c_str(), code2.c_str(), positions, positionCapacity, orders, orderCapacity);
        return;
    }
    const CContractInfo* entry = FindContract(code.c_str());
    if (!entry && !code2.empty()) entry = FindContract(code2.c_str());
    // The name must lead to the very security the chart shows; otherwise the caller's buffers stay
    // untouched.
    if (!entry || entry->Security.market != security.market || entry->Security.index != security.index)
        return;
    int n = 0;
    for (int i = 0; i < Positions.GetCount() && n < positionCapacity; ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        // Positions are matched by security, the orders below by contract text.
        if (p.Security.market != security.market || p.Security.index != security.index) continue;
        ChartBookPosition& b = positions[n++];
        std::memset(&b, 0, sizeof(b));
        PutText(b.contract, p.Contract);
        // Only '2' becomes '0'; each other direction becomes '1'.
        b.direction = p.Direction == '2' ? '0' : '1';
        b.flag = static_cast<char>(p.PositionPart);
        b.quantity = p.Quantity;
        // Kept in thousandths: 3512.4 becomes 3512400. The added 0.1 stops a product that falls a
        // hair short from losing a unit to truncation.
        b.openPrice1000 = static_cast<int32_t>(p.OpenAvgPrice * 1000 + 0.1);
        b.volumeMultiple = entry->VolumeMultiple;
    }
    n = 0;
    const EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
    for (int i = 0; i < book.GetCount() && n < orderCapacity; ++i) {
        const CXemoOrderField& o = book.GetData()[i];
        // Only orders that can still be cancelled belong in the chart book.
        if (!IsOrderCancellable(o)) continue;
        const std::string c = FieldText(o.Contract);
        if (!plat::GbkEqualNoCase(c, code) && !(code2.size() && plat::GbkEqualNoCase(c, code2))) continue;
        ChartBookOrder& b = orders[n++];
        std::memset(&b, 0, sizeof(b));
        PutText(b.exchange, o.ExchangeId);
        PutText(b.contract, o.Contract);
        b.orderRef = std::atoi(FieldText(o.OrderRef).c_str());
        b.direction = o.Direction;
        b.offset = o.OffsetFlag;
        b.volume = o.Volume;
        b.traded = o.VolumeTraded;
        b.price1000 = static_cast<int32_t>(o.LimitPrice * 1000 + 0.1);
    }
}
