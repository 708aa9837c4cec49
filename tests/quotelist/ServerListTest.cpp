// The quote list against the local servers on loopback: a server sort of a market block and of a
// list block through the info client and its result file, and live quotes from the push server
// highlighted in a futures list, with a screenshot.
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/market/DataSet.h"
#include "../../sim/pushserver/PushServer.h"
#include "../../sim/pushserver/SimStore.h"
#include "ReportFixture.h"
#include "TempDir.h"
#include "network/InfoDispatch.h"
#include "network/NetConfig.h"
#include "network/PushServices.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace qlt;

// The info server's data is built for this day and the sort test derives its expected prices from
// it as well, so both have to keep using the one constant.
constexpr int kServedDay = 20240607;

// Each test gets a logged-out client side and a running info server on loopback. Connect is a
// separate step so that a test can fill the market store first, or go without an attached client
// as the live test does.
class ServerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf.UseUserFolder();
        SetMarketUserPath(pf.User());
        SetNetUserDataPath(pf.User());
        SetNetCommandLine({});
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        sim::InfoDataConfig dc;
        dc.ymd = kServedDay;
        data = std::make_shared<sim::InfoData>(dc);
        sessions = std::make_shared<sim::SessionRegistry>();
        sim::InfoServerConfig config;
        // Port 0 lets the system choose a free port, so the real number is known only after Start;
        // that is why server.ini is written further down, from server->Port().
        config.port = 0;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "pw";
        // The account gets every market of the served data with all 32 right bits set, so no
        // security is held back for lack of rights.
        for (const auto& m : data->Market().Markets())
            a.classRights.push_back({static_cast<uint16_t>(m.code), 0xFFFFFFFFu});
        config.accounts = {a};
        config.data = data;
        // The registry is shared rather than owned by the server: the live test hands the same one
        // to its push server, which can then recognise a session issued here.
        config.sessions = sessions;
        server = std::make_unique<sim::InfoServer>(config);
        ASSERT_TRUE(server->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", server->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
        // Result files land in this test's own folder, where TmpFiles can count them.
        SetNetTempFolder(temp.Path() + "/");
    }
    // The client is detached before it is deleted, and it goes before the server it talks to. In a
    // test that never called Connect it is null and the reset does nothing.
    void TearDown() override {
        AttachInfoClient(nullptr);
        client.reset();
        ResetQueue();
        server.reset();
        DestroySocketWindow();
        SetNetTempFolder("");
        TBlockGroup::ClearAll(true);
        ClearMarkets();
        plat::IniFlushCache();
    }
    void Connect() {
        client = std::make_unique<TNormalClnt>();
        ASSERT_EQ(client->ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(client->GetErrorText());
        ASSERT_TRUE(client->StartAsync());
        AttachInfoClient(client.get());
    }
    // The first futures market of the served universe, as the store holds it.
    int FuturesMarket() const {
        // Eight securities are required because the sort test lists indexes up to 7. Without a
        // match the result is -1, which the callers assert against.
        for (int m = 0; m < GetMarketCount(); ++m)
            if (MarketTable.markets[m]->info.marketType == MARKET_TYPE_FUTURES &&
                MarketTable.markets[m]->count >= 8)
                return m;
        return -1;
    }
    int TmpFiles() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(temp.Path()))
            n += e.path().extension() == ".tmp";
        return n;
    }

    // Members are destroyed in reverse order, so the two folders declared first outlive the server
    // and the client that use them.
    ProgramFolder pf;
    TempDir temp;
    std::shared_ptr<sim::InfoData> data;
    std::shared_ptr<sim::SessionRegistry> sessions;
    std::unique_ptr<sim::InfoServer> server;
    std::unique_ptr<TNormalClnt> client;
};

TEST_F(ServerListTest, ServerSortOfABlockRoundTripsThroughTheResultFile) {
    ASSERT_TRUE(sim::InstallUniverseStore(data->Market()));
    Connect();
    const int m = FuturesMarket();
    ASSERT_GE(m, 0);
    // The served day's last prices, which the server sorts by.
    const auto& def = data->Market().Markets()[static_cast<size_t>(m)];
    // The store's index m also picks the server's market, and row.index later picks the quote in
    // snap, so the expected prices hold only while both sides keep the same order.
    std::vector<STKQUOTE> snap = sim::BuildSnapshot(data->Model(), def, sim::LastWeekday(kServedDay));
    const int marketBlock = TBlockGroup::AddMarketBlock("FUT", m);
    // The members are deliberately not in index order; this block is tab 1 of the page, after the
    // market block on tab 0.
    const int listBlock = QuoteListMarkets::ListBlock("LIST", {{m, 5}, {m, 1}, {m, 7}, {m, 3}});

    ReportPage p({marketBlock, listBlock});
    TReport& r = *p.report;
    ASSERT_EQ(r.rowCount, MarketTable.markets[m]->count);
    for (int tab : {0, 1}) {
        bool allow = true;
        r.TabsChange(true, tab, allow);
        r.sortDescending = 1;
        r.attr.sortColumn = COL_LAST;
        // The counter is raised and remembered before SortRows, so the wait below succeeds only
        // while no newer request has replaced this one.
        ++r.requestCounter;
        const int counter = r.requestCounter;
        r.SortRows(true);
        ASSERT_TRUE(plat::RunUntil(
            [&] {
                return GetRequestQueueState().count == 0 && r.sortValues[0] != 0 &&
                       r.requestCounter == counter;
            },
            10000));
        plat::ProcessPendingMessages();
        ASSERT_GT(r.rowCount, 1);
        for (int i = 0; i < r.rowCount; ++i) {
            const ReportRow& row = r.rows[i];
            // Rows have moved by now, so the security is found through row.index and not through
            // i. A raw last of 1234 with divisor 10 is expected as 123.4.
            double expected = snap[row.index].last /
                              static_cast<double>(MarketTable.markets[m]->stkInfo[row.index].divisor);
            EXPECT_NEAR(r.sortValues[i], expected, 1e-9) << "tab " << tab << " row " << i;
            if (i) {
                EXPECT_GE(r.sortValues[i - 1], r.sortValues[i]) << "descending, tab " << tab;
            }
        }
        EXPECT_EQ(TmpFiles(), 0) << "the result file is deleted after reading";
    }
    // The loop ends on tab 1, so these are the four members of the list block.
    EXPECT_EQ(r.rowCount, 4);
}

class LiveListTest : public ServerListTest {};

TEST_F(LiveListTest, LiveQuotesOfAFuturesListAreHighlightedForSixteenTicks) {
    sim::PushServerConfig pc;
    pc.port = 0;
    pc.sessions = sessions;
    pc.quotesPerSecond = 200;
    pc.serverTimeMs = 0;
    pc.clock = sim::SimClock::NightSession(120); // trades several times a second
    sim::PushServer push(pc);
    ASSERT_TRUE(push.Start());
    // The store is filled from the push server's own model, so the securities subscribed to are
    // those it quotes.
    ASSERT_TRUE(sim::InstallUniverseStore(push.Model()));
    plat::IniWriteInt("Server", "Port2", push.Port(), ".\\server.ini");
    { // the info login issues the session the push login carries
        TNormalClnt info;
        ASSERT_EQ(info.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(info.GetErrorText());
    }
    const int m = FuturesMarket();
    ASSERT_GE(m, 0);
    const int block = TBlockGroup::AddMarketBlock("FUT", m);
    ReportPage p({block}, 720, 360);
    TReport& r = *p.report;

    // The frame's part of the quote road: every quote reaches the pane with its change flags.
    int quotes = 0;
    plat::WndHandle frame =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_DATA_NOTIFY && w == DATA_QUOTE) {
                const auto* slot = reinterpret_cast<const QZMSGPKG*>(l);
                r.Notify(NOTIFY_QUOTE, slot->stock, 0, static_cast<intptr_t>(slot->flags));
                ++quotes;
            }
            return plat::LResult(0);
        });
    SetNetMainFrame(frame);
    TRealDataClnt c;
    ASSERT_TRUE(c.ConnectAndLogin("demo"));
    auto* list = new EArray<STKMS>(64);
    r.CollectSubscriptions(list);
    ASSERT_GT(list->GetCount(), 0);
    ASSERT_EQ(c.Subscribe(list, list->GetCount()), 0);

    // Run until a visible last price is highlighted, ticking the list's timer as the clock would.
    int row = -1;
    ASSERT_TRUE(plat::RunUntil(
        [&] {
            // Grid row 0 holds the titles, so grid row g shows r.rows[g - 1]. The variable row
            // keeps its value between polls: the highlight and the twentieth-odd quote need not
            // arrive in the same one.
            for (int g = 1; g <= r.rowCount && g < r.DrawGrid1->TopRow() + r.DrawGrid1->VisibleRowCount();
                 ++g)
                if (r.IsCellHighlighted(COL_LAST, g)) row = g;
            return row > 0 && quotes > 20;
        },
        10000));
    // With the frame unhooked, later quotes no longer reach the pane and cannot renew the
    // highlight while its age is measured.
    SetNetMainFrame(0);
    const int lastCol = p.ColumnOf(COL_LAST);
    ASSERT_GE(lastCol, 0);
    QImage shot = p.Shot();
    shot.save(QStringLiteral(XEMO_SHOT_DIR "/quotelist.png"));
    EXPECT_EQ(shot.pixel(p.CellPoint(lastCol, row)), Px(Colour(25))) << "highlighted last price";
    EXPECT_EQ(shot.pixel(2, 2), Px(Colour(34))) << "title row";

    const uint16_t stamp = r.rows[row - 1].stamp;
    // The cast keeps the age right when the 16-bit tick wraps: stamp 65530 and tick 4 give 10. The
    // loop stops at age 15, the last highlighted one, and the single tick after it makes 16.
    while (static_cast<uint16_t>(r.HighlightTick - stamp) < 15)
        r.Timer1Timer();
    EXPECT_TRUE(r.IsCellHighlighted(COL_LAST, row));
    r.Timer1Timer();
    EXPECT_FALSE(r.IsCellHighlighted(COL_LAST, row));
    EXPECT_NE(p.Shot().pixel(p.CellPoint(lastCol, row)), Px(Colour(25)));
    c.Close();
    // The receiver refers to r and quotes by reference, so it has to go before they do.
    plat::DestroyWindow(frame);
}

} // namespace
