// The peer link: a table of datagrams from a peer (each message kind, a sender other than the linked
// peer, short and malformed datagrams, series out of order and out of range) and what the link does with
// them; the real loopback socket with a peer of the test; the quote snapshot's fields.
#include "trading/connection/PeerLink.h"

#include "LoopbackPeer.h"
#include "platform/MessageBox.h"
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kLoopback = 0x0100007F;
// Both ports are used at the same address, so the cases with kOther show that the link tells
// programs on one machine apart by port.
constexpr uint16_t kPeer = 40001, kOther = 40002;

// A datagram is four tag bytes followed directly by the raw body. The tag must have at least four
// characters, since exactly four are read; without a body the result is the bare tag.
std::string Datagram(const char* tag, const void* body = nullptr, size_t n = 0) {
    std::string d(tag, 4);
    if (body) d.append(static_cast<const char*>(body), n);
    return d;
}
// Four tag bytes and a four-byte id make the length of 8 that the later tests pass along with it.
std::string Log(uint32_t id) {
    return Datagram("LOG|", &id, 4);
}
// The record is one of a series: count is the number of records and index the zero-based place of
// this one. The zeroed struct and the copy of one byte less than the field keep the contract
// terminated.
std::string Pos(uint16_t count, uint16_t index, const char* contract, int qty) {
    ChartBookPosition p{};
    SetSeries(&p, count, index);
    std::strncpy(p.contract, contract, sizeof(p.contract) - 1);
    p.direction = '0';
    p.quantity = qty;
    return Datagram("POS|", &p, sizeof(p));
}
// The contract is the same in each order, so a book asked for cu2501 returns them all and their
// sequence depends on the reference alone.
std::string Odr(uint16_t count, uint16_t index, int32_t ref) {
    ChartBookOrder o{};
    SetSeries(&o, count, index);
    std::strcpy(o.contract, "cu2501");
    o.orderRef = ref;
    return Datagram("ODR|", &o, sizeof(o));
}
// No count is sent, so the receiver has to work out the number of entries from the length. With n
// = 0 only the tag remains, which is the empty list.
std::string Ssb(int n) {
    std::string d = "SSB|";
    for (int i = 0; i < n; ++i) {
        PeerQuoteListEntry e{};
        std::snprintf(e.Contract, sizeof(e.Contract), "rb25%02d", i);
        d.append(reinterpret_cast<const char*>(&e), sizeof(e));
    }
    return d;
}
// The tag is a member of this struct, so the bytes are sent as they are and not through Datagram,
// which would put a second tag in front.
std::string Cod(const char* contract, bool terminated = true) {
    PeerCodeDatagram c{};
    std::memcpy(c.Tag, "COD|", 4);
    if (terminated)
        std::strncpy(c.Contract, contract, sizeof(c.Contract) - 1);
    else
        std::memset(c.Contract, 'x', sizeof(c.Contract));
    return std::string(reinterpret_cast<const char*>(&c), sizeof(c));
}

// The defaults are the linked peer's own address and port, so a row names them only where the
// sender differs.
struct Step {
    std::string data;
    uint16_t from = kPeer;
    uint32_t addr = kLoopback;
};
struct Expect {
    uint16_t peerPort;
    int positions;
    int orders;
    int quotes;
    // The notices in order of arrival: 0 when positions or orders changed, 1 for a contract
    // request and 2 for a quote list. Linking a peer gives none.
    std::vector<int> notices;
};
struct Case {
    const char* name;
    std::vector<Step> steps;
    Expect expect;
};

// The datagrams are handed straight to the link, without a socket, so sender and time can be
// chosen freely. Each case has a link of its own and nothing carries over between rows.
TEST(PeerLinkDatagrams, EachMessageKindAndTheSenderRules) {
    const std::vector<Case> cases = {
        {"a peer announces itself", {{Log(7)}}, {kPeer, 0, 0, 0, {}}},
        {"a second program is refused and the first stays",
         {{Log(7)}, {Log(8), kOther}},
         {kPeer, 0, 0, 0, {}}},
        {"a sender on another machine is not heard", {{Log(7), kPeer, 0x0A00000A}}, {0, 0, 0, 0, {}}},
        {"nothing but LOG| before a peer", {{Pos(1, 0, "cu2501", 3)}, {Ssb(2)}}, {0, 0, 0, 0, {}}},
        {"a one-record position series", {{Log(7)}, {Pos(1, 0, "cu2501", 3)}}, {kPeer, 1, 0, 0, {0}}},
        {"positions from another port are not taken",
         {{Log(7)}, {Pos(1, 0, "cu2501", 3), kOther}},
         {kPeer, 0, 0, 0, {}}},
        {"a series shows only once complete",
         {{Log(7)}, {Pos(3, 0, "a", 1)}, {Pos(3, 1, "b", 1)}},
         {kPeer, 0, 0, 0, {}}},
        {"a series of count 0 empties the table",
         {{Log(7)}, {Pos(1, 0, "a", 1)}, {Pos(0, 0, "", 0)}},
         {kPeer, 0, 0, 0, {0, 0}}},
        {"an index beyond its series is dropped", {{Log(7)}, {Pos(2, 5, "a", 1)}}, {kPeer, 0, 0, 0, {}}},
        {"an index beyond a smaller series' table is dropped",
         {{Log(7)}, {Pos(1, 0, "a", 1)}, {Pos(200, 150, "b", 1)}},
         {kPeer, 1, 0, 0, {0}}},
        {"a short POS| is dropped", {{Log(7)}, {Pos(1, 0, "a", 1).substr(0, 30)}}, {kPeer, 0, 0, 0, {}}},
        {"orders sorted by reference once complete",
         {{Log(7)}, {Odr(3, 0, 30)}, {Odr(3, 1, 10)}, {Odr(3, 2, 20)}},
         {kPeer, 0, 3, 0, {0}}},
        {"a quote list", {{Log(7)}, {Ssb(3)}}, {kPeer, 0, 0, 3, {2}}},
        {"an empty quote list", {{Log(7)}, {Ssb(3)}, {Ssb(0)}}, {kPeer, 0, 0, 0, {2, 2}}},
        {"more than 64 quotes keep 64", {{Log(7)}, {Ssb(70)}}, {kPeer, 0, 0, 64, {2}}},
        {"a contract request", {{Log(7)}, {Cod("cu2501")}}, {kPeer, 0, 0, 0, {1}}},
        {"a short contract request is dropped",
         {{Log(7)}, {Cod("cu2501").substr(0, 40)}},
         {kPeer, 0, 0, 0, {}}},
        {"ERR| from the peer forgets it and its book",
         {{Log(7)}, {Pos(1, 0, "a", 1)}, {Datagram("ERR|")}},
         {0, 0, 0, 0, {0, 0}}},
        {"ERR| from another port changes nothing",
         {{Log(7)}, {Datagram("ERR|"), kOther}},
         {kPeer, 0, 0, 0, {}}},
        {"an unknown tag and a short datagram are ignored",
         {{Log(7)}, {Datagram("XYZ|")}, {std::string("LO")}},
         {kPeer, 0, 0, 0, {}}},
        {"a LOG| without its id is ignored", {{Datagram("LOG|")}}, {0, 0, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerLink link;
        std::vector<int> notices;
        link.SetNotifier([&](int what, const std::string&) { notices.push_back(what); });
        // The steps share tick 1000, so silence plays no part in the outcome.
        for (const Step& s : c.steps)
            link.HandleDatagram(s.data.data(), static_cast<int>(s.data.size()), s.addr, s.from, 1000);
        // Port 0 stands for no linked peer.
        EXPECT_EQ(link.PeerPort(), c.expect.peerPort);
        EXPECT_EQ(link.PositionCount(), c.expect.positions);
        EXPECT_EQ(link.OrderCount(), c.expect.orders);
        // Room for the link's full maximum, so the count returned is limited by the link and not
        // by this buffer.
        PeerQuoteListEntry list[kPeerQuoteListMax];
        EXPECT_EQ(link.QuoteList(list, kPeerQuoteListMax), c.expect.quotes);
        // Comparing the whole list also catches an extra notice, such as one for a dropped
        // datagram.
        EXPECT_EQ(notices, c.expect.notices);
    }
}

// Orders sent as 30, 10, 20 must come back as 10, 20, 30. Positions match by full code or by short
// code, and an empty short code matches no position here.
TEST(PeerLinkDatagrams, BookSortedAndMatchedByCode) {
    PeerLink link;
    link.HandleDatagram(Log(7).data(), 8, kLoopback, kPeer, 0);
    for (const std::string& d : {Odr(3, 0, 30), Odr(3, 1, 10), Odr(3, 2, 20)})
        link.HandleDatagram(d.data(), static_cast<int>(d.size()), kLoopback, kPeer, 0);
    for (const std::string& d : {Pos(2, 0, "CU2501", 4), Pos(2, 1, "cu", 2)})
        link.HandleDatagram(d.data(), static_cast<int>(d.size()), kLoopback, kPeer, 0);
    ChartBookPosition p[4]{};
    ChartBookOrder o[4]{};
    // Without a short code the position under "cu" stays out, so the second entry is empty.
    link.Book("cu2501", "", p, 4, o, 4);
    EXPECT_EQ(p[0].quantity, 4); // the code ignoring case
    EXPECT_EQ(p[1].contract[0], 0);
    EXPECT_EQ(o[0].orderRef, 10);
    EXPECT_EQ(o[1].orderRef, 20);
    EXPECT_EQ(o[2].orderRef, 30);
    ChartBookPosition q[4]{};
    // With "cu" as the short code both positions are returned. The room of 0 for orders asks for
    // positions alone.
    link.Book("cu2501", "cu", q, 4, o, 0);
    EXPECT_EQ(q[1].quantity, 2); // the short code too
}

// A peer is forgotten once 15 seconds have passed since its last datagram. The ASR| at 10000
// restarts the count: 24999 is 14999 ms later and keeps the peer, 25000 makes 15000 and drops it.
TEST(PeerLinkDatagrams, SilenceBringsHeartbeatsThenForgetting) {
    PeerLink link;
    std::vector<int> notices;
    link.SetNotifier([&](int what, const std::string&) { notices.push_back(what); });
    link.HandleDatagram(Log(7).data(), 8, kLoopback, kPeer, 1000);
    link.CheckSilence(3999);
    EXPECT_EQ(link.PeerPort(), kPeer);
    link.HandleDatagram("ASR|", 4, kLoopback, kPeer, 10000); // a sign of life
    link.CheckSilence(24999);
    EXPECT_EQ(link.PeerPort(), kPeer);
    link.CheckSilence(25000);
    EXPECT_EQ(link.PeerPort(), 0);
    // Forgetting gives one notice 0, even though the peer had sent no book.
    EXPECT_EQ(notices, std::vector<int>({0}));
    // The tick counter's wrap does not forget a peer heard just before it.
    link.HandleDatagram(Log(7).data(), 8, kLoopback, kPeer, 0xFFFFFF00u);
    // From 0xFFFFFF00 to 0x100 is 512 ms when subtracted as unsigned numbers; a signed or wider
    // difference would go wrong here.
    link.CheckSilence(0x00000100u);
    EXPECT_EQ(link.PeerPort(), kPeer);
}

// Amount must stay a floating-point value: 6.0e12 is far above the 4.29e9 or so that 32 bits can
// hold. The first bid and the fifth ask are set so that both ends of the depth are checked, with
// price at index 0 and quantity at index 1.
TEST(PeerLinkDatagrams, TheQuoteSnapshotKeepsTheWholeAmount) {
    STKQUOTE q{};
    q.prevClose = 70000;
    q.last = 70100;
    q.volume = 12345.0;
    q.amount = 6.0e12; // beyond 32 bits
    q.bid[0] = {70090, 5};
    q.ask[4] = {70150, 9};
    PeerQuoteDatagram d;
    PeerLink::BuildQuote("cu2501", q, &d);
    EXPECT_EQ(std::string(d.Tag, 4), "QTE|");
    EXPECT_EQ(d.Kind1, 1);
    EXPECT_EQ(d.Kind2, 3);
    EXPECT_STREQ(d.Contract, "cu2501");
    EXPECT_EQ(d.Last, 70100);
    EXPECT_EQ(d.Volume, 12345);
    EXPECT_EQ(d.Amount, 6.0e12);
    EXPECT_EQ(d.Bid[0][0], 70090);
    EXPECT_EQ(d.Ask[4][1], 9);
    EXPECT_EQ(d.Trailer, -4096);
}

// Here the exchange runs over a real socket. The first peer has to be linked before the stranger
// sends, or the stranger would be the one accepted; waiting for ACP| ensures that. The heartbeat
// is given 8000 ms to arrive, well beyond the 3 seconds of silence that bring it on.
TEST(PeerLinkSocket, APeerLinksGetsHeartbeatsAndIsToldOfTheStop) {
    PeerLink link;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one; Port()
    // then tells which it was.
    ASSERT_TRUE(link.Start(0));
    ASSERT_NE(link.Port(), 0);
    LoopbackPeer peer, stranger;
    peer.Send(Log(4242), link.Port());
    const std::string acp = peer.Receive("ACP|");
    ASSERT_EQ(acp.size(), 8u);
    stranger.Send(Log(5), link.Port());
    EXPECT_EQ(stranger.Receive("ERR|").size(), 4u);
    // Silent for 3 s: heartbeats come.
    EXPECT_EQ(peer.Receive("CHK|", 8000).size(), 8u);
    // Stopping sends the linked peer a bare ERR|, the same message that refused the stranger.
    link.Stop();
    EXPECT_EQ(peer.Receive("ERR|").size(), 4u);
    EXPECT_FALSE(link.Running());
}

// A second copy of the terminal finds the port its first copy holds: its link stays off and the user is
// told so, once; a free port starts the link without a word.
TEST(PeerLinkSocket, APortAnotherCopyHoldsIsToldToTheUser) {
    std::vector<std::string> told;
    // The hook takes the place of the real message box, which would otherwise wait for a user, and
    // answers as if OK had been pressed.
    plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t) {
        told.push_back(title + "|" + text);
        return static_cast<int>(plat::IDOK);
    });
    PeerLink first, second;
    ASSERT_TRUE(StartPeerLinkOrTell(first, 0));
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(StartPeerLinkOrTell(second, first.Port()));
    EXPECT_FALSE(second.Running());
    EXPECT_TRUE(first.Running());
    // The run must end here if nothing was told, as the next lines read the first entry.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::string("提示|") + PeerPortTakenText(first.Port()));
    // Looks for the number and the words themselves, since the comparison before it takes its text
    // from PeerPortTakenText and would accept whatever that returns.
    EXPECT_NE(told[0].find(std::to_string(first.Port()) + " 已被占用"), std::string::npos) << told[0];
    first.Stop();
    // The hook refers to the local list, so it has to be removed before the list goes out of
    // scope.
    plat::SetMessageBoxHook({});
}

} // namespace
