// The link with one other trading program on this machine (the peer): UDP datagrams on the loopback
// interface. The peer announces itself ("LOG|"), sends its positions ("POS|") and working orders
// ("ODR|"), which the charts draw while the trading panel is not logged in, and a list of contracts it
// wants quotes for ("SSB|"), which the program answers with a snapshot of each quote as it moves ("QTE|");
// either side may ask the other to show a contract ("COD|"). A heartbeat ("CHK|") goes to a silent peer
// after 3 s, and after 15 s the peer is forgotten. One receive thread owns the socket and the tables.
//
// Only the loopback interface is listened on, and once a peer has announced itself only its port is
// heard; every copy into a fixed field is bounded and every series index checked.
#pragma once

#include "marketdata/BookRecords.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#pragma pack(push, 1)
// One contract of the peer's quote list: its trading code at offset 12.
struct PeerQuoteListEntry {
    char Head[12];
    char Contract[32];
};
// The contract request, both ways (the tag included).
struct PeerCodeDatagram {
    char Tag[4];
    char Pad[12];
    char Contract[32];
    char ShortCode[8];
    uint8_t Flag;
    uint8_t Second;
    double Price;
};
// The quote snapshot to the peer (the tag included).
struct PeerQuoteDatagram {
    char Tag[4];
    uint8_t Kind1; // 1
    uint8_t Kind2; // 3
    char Pad[2];
    char Contract[36];
    int32_t PrevClose, PrevSettle, Open, High, Low, Last, LimitUp, LimitDown, Average, Average2;
    int32_t Volume;
    uint32_t OpenInterest, PrevOpenInterest;
    double Amount;
    int32_t Bid[5][2];
    int32_t Ask[5][2];
    int32_t Trailer; // -4096
};
#pragma pack(pop)
static_assert(sizeof(PeerQuoteListEntry) == 44);
static_assert(sizeof(PeerCodeDatagram) == 66);
static_assert(sizeof(PeerQuoteDatagram) == 188);

inline constexpr int kPeerQuoteListMax = 64;
inline constexpr uint16_t kDefaultPeerPort = 13159;

// What the receive thread tells the main frame (WM_PEER_NOTIFY): 0 the book changed, 1 a contract
// request (body: the 62 bytes after the tag), 2 the quote list changed.
using PeerNotifier = std::function<void(int what, const std::string& body)>;

// The link state and its operations. One instance serves the program; tests make their own.
class PeerLink {
public:
    PeerLink();
    ~PeerLink();
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    void SetNotifier(PeerNotifier notifier) { notify_ = std::move(notifier); }
    // StartPeerLink: binds 127.0.0.1 at the port (0: any) and starts the receive thread; false when the
    // port could not be bound (the link stays off).
    bool Start(uint16_t port);
    // StopPeerLink: "ERR|" to the peer, the socket closed, the thread joined, the tables freed.
    void Stop();
    bool Running() const;
    uint16_t Port() const { return port_; }
    uint16_t PeerPort() const { return peerPort_; }

    // The senders (UI thread); nothing is sent without a peer.
    void SendCode(const char* tradeCode, const char* shortCode, uint8_t flag, uint8_t second, double price);
    // A quote snapshot of a security with a trading code; true when a datagram was sent.
    bool SendQuote(const STKPTR& security, const STKQUOTE& quote);
    static void BuildQuote(const char* tradeCode, const STKQUOTE& q, PeerQuoteDatagram* out);

    // Copies of the tables (UI thread).
    int QuoteList(PeerQuoteListEntry* out, int capacity);
    void Book(const char* tradeCode, const char* shortCode, ChartBookPosition* positions,
              int positionCapacity, ChartBookOrder* orders, int orderCapacity);
    int PositionCount();
    int OrderCount();

    // One received datagram (the thread's dispatch; tests feed it directly). now: the tick count.
    void HandleDatagram(const char* data, int len, uint32_t fromAddr, uint16_t fromPort, uint32_t now);
    // The thread's check after each datagram or time-out: forget a peer silent for 15 s, heartbeat after 3 s.
    void CheckSilence(uint32_t now);

private:
    void Run();
    void SendTo(const void* data, int len, uint32_t addr, uint16_t port);
    void Reset();
    void SeriesStep(const char* record, int size, std::vector<char>& table, int* count, bool orders);

    struct Impl;
    Impl* impl_;
    PeerNotifier notify_;
    uint16_t port_ = 0;
    uint32_t ownId_ = 0;
    uint32_t peerId_ = 0;
    std::atomic<uint16_t> peerPort_{0};
    uint32_t lastHeard_ = 0;
};

// The series count and index at the start of a peer's position or order record.
void SetSeries(void* record, uint16_t count, uint16_t index);

// TMFrame::CollectBookForChart: the chart book of a contract (trading code, short code): the peer's while
// the trading panel shows its login page, else the account's positions and working orders. The buffers
// are filled up to their capacities; the caller clears them beforehand.
void CollectBookForChart(const std::string& code, const std::string& code2, ChartBookPosition* positions,
                         int positionCapacity, ChartBookOrder* orders, int orderCapacity,
                         const STKPTR& security);

// StartPeerLink as the login calls it: the link started at the port; when the port cannot be had (another
// copy of the terminal on this machine holds it, most often) the user is told that this copy runs without
// the link to the trading program. True when the link runs.
bool StartPeerLinkOrTell(PeerLink& link, uint16_t port);
// What the user is told then (UTF-8).
std::string PeerPortTakenText(uint16_t port);

// The program's link (created on first use).
PeerLink& ThePeerLink();
// [Parameter] Linkport of the installation's usersetting.ini (the user's copy first), default 13159.
uint16_t PeerLinkPort();
