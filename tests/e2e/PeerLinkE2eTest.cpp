// A peer trading program on this machine as the program meets it: the peer announces itself over the
// loopback interface, asks for quotes of a contract and receives them as the market moves, and its
// positions reach the chart book while the trading panel is not logged in; contracts are shown on either
// side at the other's request.
#include "../trading/LoopbackPeer.h"
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"
#include "platform/Socket.h"
#include "quotelist/QuoteSort.h"
#include "quotelist/Reptform.h"
#include "trading/connection/PeerLink.h"
#include "trading/connection/TradeBooks.h"
#include "views/Mvmain.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

using namespace e2e::trading;

constexpr uint32_t kLoopback = 0x0100007F;

// A free UDP port of the loopback interface (bound and released).
uint16_t FreeUdpPort() {
    plat::SocketHandle s = plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
    plat::SockBind(s, kLoopback, 0);
    const uint16_t port = plat::SockLocalPort(s);
    plat::SockClose(s);
    return port;
}

} // namespace

E2E_TEST(PeerLink, APeerGetsQuotesAsTheMarketMovesAndItsPositionsReachTheChartBook) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    s.EditFile("cfg/usersetting.ini", [&](std::string t) {
        return AddToSection(t, "Parameter", "Linkport=" + std::to_string(port) + "\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        LoopbackPeer peer;
        // The peer announces itself until the program answers (the link starts after the quote login).
        std::string acp;
        for (int i = 0; i < 60 && acp.empty(); ++i) {
            const uint32_t id = 777;
            std::string log("LOG|", 4);
            log.append(reinterpret_cast<const char*>(&id), 4);
            peer.Send(log, port);
            acp = peer.Receive("ACP|", 500);
        }
        ASSERT_EQ(acp.size(), 8u);
        // SSB|: the quote list of one contract; a snapshot comes at once, more as the market moves.
        PeerQuoteListEntry e{};
        std::strncpy(e.Contract, rb.c_str(), sizeof(e.Contract) - 1);
        std::string ssb("SSB|", 4);
        ssb.append(reinterpret_cast<const char*>(&e), sizeof(e));
        peer.Send(ssb, port);
        // Every quote update of a contract with a trading code goes to the peer as well: the snapshot is the
        // first datagram of the contract asked for.
        PeerQuoteDatagram q1{}, q2{};
        bool snapshot = false;
        for (int i = 0; i < 200 && !snapshot; ++i) {
            const std::string next = peer.Receive("QTE|", 1000);
            if (next.size() != sizeof(q1)) continue;
            std::memcpy(&q1, next.data(), sizeof(q1));
            snapshot = std::string(q1.Contract) == rb;
        }
        ASSERT_TRUE(snapshot) << "no quote of " << rb;
        EXPECT_EQ(q1.Trailer, -4096);
        bool moved = false;
        for (int i = 0; i < 200 && !moved; ++i) {
            const std::string next = peer.Receive("QTE|", 1000);
            if (next.size() != sizeof(q2)) continue;
            std::memcpy(&q2, next.data(), sizeof(q2));
            moved = std::string(q2.Contract) == rb &&
                    (q2.Last != q1.Last || q2.Volume != q1.Volume || q2.Bid[0][0] != q1.Bid[0][0]);
        }
        EXPECT_TRUE(moved) << "no later quote of " << rb;
        // POS|: a one-record series; the chart book of the contract holds it while trading is logged out.
        ChartBookPosition p{};
        SetSeries(&p, 1, 0);
        std::strncpy(p.contract, rb.c_str(), sizeof(p.contract) - 1);
        p.direction = '0';
        p.quantity = 3;
        p.openPrice1000 = 3500000;
        std::string pos("POS|", 4);
        pos.append(reinterpret_cast<const char*>(&p), sizeof(p));
        peer.Send(pos, port);
        ASSERT_TRUE(d.WaitFor("the peer's position in the chart book", [&] {
            ChartBookPosition got[4]{};
            ChartBookOrder orders[4]{};
            CollectBookForChart(rb, "", got, 4, orders, 4, STKPTR());
            return got[0].quantity == 3 && got[0].openPrice1000 == 3500000;
        }));
    });
}

// Either side asks the other to show a contract: a row clicked in a quote list goes to the peer as COD|
// with its trading code, and a COD| of the peer shows its contract in the active pane.
E2E_TEST(PeerLink, ContractsGoBothWaysAsCodeRequests) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string rb = FirstContract(s, "rb");
    ASSERT_FALSE(rb.empty());
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    s.EditFile("cfg/usersetting.ini", [&](std::string t) {
        return AddToSection(t, "Parameter", "Linkport=" + std::to_string(port) + "\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        LoopbackPeer peer;
        std::string acp;
        for (int i = 0; i < 60 && acp.empty(); ++i) {
            const uint32_t id = 778;
            std::string log("LOG|", 4);
            log.append(reinterpret_cast<const char*>(&id), 4);
            peer.Send(log, port);
            acp = peer.Receive("ACP|", 500);
        }
        ASSERT_EQ(acp.size(), 8u);
        // A click on a futures row of a quote list: the peer is asked to show that contract.
        TReport* list = nullptr;
        QPoint at;
        std::string code;
        ASSERT_TRUE(d.WaitFor("a futures row in a quote list", [&] {
            for (TMultiViewChild* p : d.Panes()) {
                auto* r = dynamic_cast<TReport*>(p);
                if (!r || !r->isVisible()) continue;
                const int top = std::max(2, r->DrawGrid1->TopRow() + 1);
                for (int g = top; g < top + r->DrawGrid1->VisibleRowCount() && g <= r->rowCount; ++g) {
                    const STKPTR stock = RowStock(r->rows[g - 1]);
                    const STKTRADECODE* tc = stock.GetTradeCode();
                    if (!tc || !tc->code[0] || !FindTradeCodeSecurity(tc->code).IsValid()) continue;
                    list = r;
                    code = tc->code;
                    const plat::Rect c = r->DrawGrid1->CellRect(1, g);
                    at = QPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2);
                    return true;
                }
            }
            return false;
        }));
        d.Click(list->DrawGrid1, at);
        // The request of the clicked row comes (after any of the row selected before).
        bool asked = false;
        for (int i = 0; i < 20 && !asked; ++i) {
            const std::string cod = peer.Receive("COD|", 1000);
            if (cod.size() != sizeof(PeerCodeDatagram)) continue;
            PeerCodeDatagram got;
            std::memcpy(&got, cod.data(), sizeof(got));
            asked = std::string(got.Contract, strnlen(got.Contract, sizeof(got.Contract))) == code && got.Flag == 0;
        }
        EXPECT_TRUE(asked) << code;
        // The peer asks for rb: the active pane shows it.
        PeerCodeDatagram ask{};
        std::memcpy(ask.Tag, "COD|", 4);
        std::strncpy(ask.Contract, rb.c_str(), sizeof(ask.Contract) - 1);
        peer.Send(std::string(reinterpret_cast<const char*>(&ask), sizeof(ask)), port);
        const STKPTR want = d.Ui([&] { return FindTradeCodeSecurity(rb.c_str()); });
        ASSERT_TRUE(want.IsValid());
        EXPECT_TRUE(d.WaitFor("the peer's contract in the active pane", [&] {
            TMultiViewChild* active = frame->PageContainer ? frame->PageContainer->activePane : nullptr;
            return active && active->attr.stock.GetKey() == want.GetKey();
        }));
        d.SaveShot(frame, "peer_code_request");
    });
}

// A second copy of the terminal finds the link's port held (here by a socket of the test, as the first copy
// holds it): after the login it tells the user in a box, and runs on without the link once it is answered.
E2E_TEST(PeerLink, ASecondCopyThatFindsThePortTakenSaysSo) {
    e2e::Session s({.chinaTime = kDaySession});
    const plat::SocketHandle held =
        plat::SockCreate(plat::SOCK_AF_INET, plat::SOCK_TYPE_DGRAM, plat::SOCK_PROTO_UDP);
    ASSERT_TRUE(plat::SockBind(held, kLoopback, 0));
    const uint16_t port = plat::SockLocalPort(held);
    s.EditFile("cfg/usersetting.ini", [&](std::string t) {
        return AddToSection(t, "Parameter", "Linkport=" + std::to_string(port) + "\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        const std::string told = AnswerBox(d);
        EXPECT_NE(told.find(std::to_string(port) + " 已被占用"), std::string::npos) << told;
        EXPECT_EQ(told, PeerPortTakenText(port));
        ASSERT_TRUE(d.WaitForFrame());
        EXPECT_FALSE(d.Ui([] { return ThePeerLink().Running(); }));
    });
    plat::SockClose(held);
}

// A peer gone quiet is asked for a sign of life ("CHK|") at most every half second, however often other
// programs of the machine send to the link's port.
E2E_TEST(PeerLink, AQuietPeerIsAskedAtMostEveryHalfSecondWhateverElseArrives) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 120000});
    const uint16_t port = FreeUdpPort();
    ASSERT_NE(port, 0);
    s.EditFile("cfg/usersetting.ini", [&](std::string t) {
        return AddToSection(t, "Parameter", "Linkport=" + std::to_string(port) + "\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        LoopbackPeer peer;
        std::string acp;
        for (int i = 0; i < 60 && acp.empty(); ++i) {
            const uint32_t id = 778;
            std::string log("LOG|", 4);
            log.append(reinterpret_cast<const char*>(&id), 4);
            peer.Send(log, port);
            acp = peer.Receive("ACP|", 500);
        }
        ASSERT_FALSE(acp.empty());
        // Quiet: the link asks.
        ASSERT_FALSE(peer.Receive("CHK|", 15000).empty());
        // Another program sends a burst of datagrams to the link's port; the asks that reach the quiet
        // peer meanwhile keep their pace.
        LoopbackPeer other;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i)
            other.Send(std::string("XYZ|0000", 8), port);
        int asks = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000))
            if (!peer.Receive("CHK|", 100).empty()) ++asks;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_LE(asks, ms / 500 + 2) << asks << " asks in " << ms << " ms";
        EXPECT_GE(asks, 1) << "the quiet peer is still asked";
    });
}
