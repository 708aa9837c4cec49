// The intraday chart in the main frame against the local info and push servers on loopback: a futures
// contract's minute trend, tick grid and header fill from the info server and the arriving quotes; a change
// of security starts afresh; the pane saves and restores with its page; past days come from the info
// server's history, several side by side or one alone picked in the calendar.
#include "../mainframe/FrameCoreFixture.h"

#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/market/DataSet.h"
#include "../../sim/pushserver/PushServer.h"
#include "../../sim/pushserver/SimStore.h"
#include "chart/ChartServices.h"
#include "chart/Datepicker.h"
#include "controls/Xpbutton.h"
#include "chart/Dynform.h"
#include "chart/Techfm.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/StockLookup.h"
#include "network/ESock.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Text.h"
#include "views/Cview.h"
#include "views/Mvpage.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

class TrendFrameTest : public FrameCoreFixture {
protected:
    void SetUp() override {
        FrameCoreFixture::SetUp();
        SetNetUserDataPath(pf.User());
        SetNetCommandLine({});
        ASSERT_TRUE(CreateSocketWindow());
        saved_ = Steps();
        Steps().versionCheck = [](TNormalClnt&, plat::WndHandle) { return 0; };
        Steps().downloadConfig = [](TNormalClnt&, plat::WndHandle) { return 0; };
        Steps().requestMarketStatus = [](TNormalClnt&) { return 0; };
        Steps().loadMarkets = [](plat::WndHandle) { return true; };

        // Both servers serve one simulated market on one clock, in its night session and running fast, so
        // trades arrive several times a second at any hour of the real day.
        registry_ = std::make_shared<sim::SessionRegistry>();
        sim::InfoDataConfig dc;
        dc.seed = 20240607;
        dc.clock = sim::SimClock::NightSession(20);
        auto data = std::make_shared<sim::InfoData>(dc);
        sim::PushServerConfig pc;
        pc.port = 0;
        pc.sessions = registry_;
        pc.seed = dc.seed;
        pc.clock = dc.clock;
        pc.market = std::shared_ptr<const sim::MarketModel>(data, &data->Model());
        pc.quotesPerSecond = 400;
        pc.serverTimeMs = 0;
        pc.tradeEvery = 2;
        push_ = std::make_unique<sim::PushServer>(pc);
        ASSERT_TRUE(push_->Start());
        ASSERT_TRUE(sim::InstallUniverseStore(push_->Model()));
        // The quotes the login's download gives: reference prices and the day so far.
        for (int m = 0; m < MarketTable.count; ++m) {
            TMarketData& md = *MarketTable.markets[m];
            md.status = 2;
            for (int i = 0; i < md.count; ++i) {
                sim::SimQuote q;
                if (data->Model().QuoteAt(md.marketCode, static_cast<uint16_t>(i), dc.clock.NowMs(), &q))
                    md.quotes[i] = q.quote;
            }
        }

        sim::InfoServerConfig ic;
        ic.port = 0;
        ic.sessions = registry_;
        ic.data = data;
        sim::InfoAccount a;
        a.name = "demo";
        a.password = "pw";
        for (int m = 0; m < MarketTable.count; ++m)
            a.classRights.push_back({static_cast<uint16_t>(MarketTable.markets[m]->marketCode), 0xFFFFFFFFu});
        ic.accounts = {a};
        info_ = std::make_unique<sim::InfoServer>(ic);
        ASSERT_TRUE(info_->Start());
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", info_->Port(), ".\\server.ini");
        plat::IniWriteInt("Server", "Port2", push_->Port(), ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        plat::IniWriteString("Server", "Password", "pw", NetUserServerIni());
        LoadDisplaySettings();
        CreateViewFonts();
        RegisterTrendView();
    }
    void TearDown() override {
        StopFrame();
        RegisterViewClass(VIEW_TYPE_TREND, nullptr);
        GetChartFrameHooks() = ChartFrameHooks();
        ReleaseAllAgents();
        DeleteInfoClient();
        DeletePushClient();
        push_.reset();
        info_.reset();
        Steps() = saved_;
        ClearAccountRights();
        DestroySocketWindow();
        FrameCoreFixture::TearDown();
    }
    void StartOnline() {
        FrameStartOptions o;
        o.title = "测试终端";
        o.unattended = true;
        o.runLogin = [](QWidget*, int, std::unique_ptr<TDataIO>*) {
            LoadCredentials();
            if (LoginInfoClient(0, false) != 0) return 0;
            return CreateDataClients(0, false) ? 1 : 0;
        };
        frame = std::make_unique<TMFrame>(o);
        frame->FormCreate();
        frame->setWindowState(Qt::WindowNoState);
        frame->setGeometry(0, 0, 1600, 900);
        frame->show();
        plat::ProcessPendingMessages();
    }
    bool Wait(const std::function<bool()>& cond, int ms = 20000) { return plat::RunUntil(cond, ms); }
    TRealDataClnt* Push() { return PushClient() ? PushClient()->Client() : nullptr; }
    // A domestic futures market that trades now on its own clock (the push server's quotes carry the wall
    // clock), else one whose day has begun; -1 when every one waits for its opening.
    int TradingMarket() const {
        int begun = -1;
        for (int m = 0; m < MarketTable.count; ++m) {
            const TMarketData& md = *MarketTable.markets[m];
            const int type = md.info.marketType;
            if (type != MARKET_TYPE_FUTURES || md.count < 2) continue;
            const int cls = md.stkInfo[0].classIndex;
            if (md.stkInfo[1].classIndex != cls || md.IsIndexClass(cls)) continue;
            if (md.IsInSession()) return m;
            if (begun < 0 && !md.IsBeforeClassOpen(cls)) begun = m;
        }
        return begun;
    }
    static bool MarketClocksSet() {
        for (int m = 0; m < MarketTable.count; ++m)
            if (MarketTable.markets[m]->marketTime.year < 2000) return false;
        return true;
    }
    STKPTR Contract(int market, int i) {
        return STKPTR(market, MarketTable.markets[market]->stkInfo[i].classIndex, i);
    }
    // The page's one pane becomes an intraday chart of the security.
    TRendForm* ShowTrend(STKPTR s) {
        TMultiViewMain* page = frame->PageContainer;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
        a.stock = s;
        auto* v = dynamic_cast<TRendForm*>(page->ReplaceView(page->panes.GetAt(0)->node, a, 0, 0, 0));
        if (v) Wait([v] { return v->ready != 0; }, 5000);
        return v;
    }
    int AgentCount(int agent) const {
        const void* rec = nullptr;
        int n = 0;
        return agent >= 0 && CDataAgent::GetRecords(agent, &rec, &n) ? n : 0;
    }
    static std::string Header(TRendForm& v, int id) {
        std::string text;
        int colour = 0;
        v.FormatDetailValue(&text, &colour, id);
        return text;
    }
    LoginSteps saved_;
    std::shared_ptr<sim::SessionRegistry> registry_;
    std::unique_ptr<sim::InfoServer> info_;
    std::unique_ptr<sim::PushServer> push_;
};

TEST_F(TrendFrameTest, IntradayPaneFillsWithLiveDataAndStartsAfreshForAnotherSecurity) {
    StartOnline();
    ASSERT_NE(Push(), nullptr);
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    // The market clocks follow the server's wall clock (market states at the login, then the quotes).
    Wait([&] { return MarketClocksSet(); }, 5000);
    const int market = TradingMarket();
    if (market < 0) GTEST_SKIP() << "no futures market of the simulation has begun its day at this hour";
    const STKPTR cu = Contract(market, 0), other = Contract(market, 1);
    std::printf("market %s, %s\n", MarketTable.markets[market]->ShortName().c_str(),
                MarketTable.markets[market]->IsInSession() ? "trading" : "after its trading");
    TRendForm* v = ShowTrend(cu);
    ASSERT_NE(v, nullptr);
    // The pane asks the frame to subscribe its security; quotes of it arrive.
    ASSERT_TRUE(Wait([&] {
        const EArray<STKMS>* sent = Push()->GetSubscription();
        if (!sent) return false;
        for (int i = 0; i < sent->GetCount(); ++i)
            if (sent->GetAt(i).market == cu.market && sent->GetAt(i).index == cu.index) return true;
        return false;
    }));
    // Trend and ticks come from the info server; the header from the quotes.
    ASSERT_TRUE(Wait([&] {
        return AgentCount(v->trendAgent) > 0 && v->trendSet.Last() &&
               v->trendSet.Last()->GetRecordCount() == AgentCount(v->trendAgent) && Header(*v, 0) != "---" &&
               v->StringGrid1->RowCount() > 2 && GetRequestQueueState().count == 0;
    })) << "trend "
        << AgentCount(v->trendAgent) << " grid rows " << v->StringGrid1->RowCount() << " status "
        << int(MarketTable.markets[cu.market]->status) << " minute "
        << MarketTable.markets[cu.market]->minuteOfDay << " before open "
        << MarketTable.markets[cu.market]->IsBeforeClassOpen(cu.GetInfo()->classIndex) << " in session "
        << MarketTable.markets[cu.market]->IsInSession() << " requests " << info_->Requests();
    const _TickData& day = *v->trendSet.Last();
    EXPECT_GT(day.GetRecordCount(), 0);
    // The points are the server's minutes: prices near the reference, volumes per minute.
    const double ref = GetRefPrice(cu.GetInfo());
    for (int k = 0; k < day.GetRecordCount(); ++k) {
        ASSERT_NEAR(day.GetRecords()[k].price, ref, ref * 0.2) << "minute " << k;
        ASSERT_GE(day.GetRecords()[k].volume, 0) << "minute " << k;
    }
    EXPECT_EQ(day.refPrice, static_cast<int32_t>(GetRefPrice(cu.GetInfo())));
    const TICK* newest = v->TickOfRow(v->StringGrid1->RowCount() - 1, nullptr);
    ASSERT_NE(newest, nullptr);
    EXPECT_NEAR(newest->price, static_cast<double>(cu.GetQuote()->last), cu.GetQuote()->last * 0.1);
    // While the market trades, quotes extend the ticks and the last minute; the screen follows.
    TMarketData& md = *MarketTable.markets[cu.market];
    auto newestDetail = [&] {
        const void* rec = nullptr;
        int n = 0;
        TICK t{};
        if (CDataAgent::GetRecords(v->detailAgent, &rec, &n) && n > 0)
            t = static_cast<const TICK*>(rec)[n - 1];
        return std::make_pair(n, t);
    };
    const auto before = newestDetail();
    if (md.IsInSession()) {
        EXPECT_TRUE(Wait([&] {
            const auto after = newestDetail();
            return after.first > before.first ||
                   std::memcmp(&after.second, &before.second, sizeof(TICK)) != 0;
        })) << "trades reach the tick details";
    }
    plat::RunUntil([] { return false; }, 600);
    EXPECT_EQ(v->trendSet.Last()->GetRecordCount(), AgentCount(v->trendAgent));
    QImage shot = frame->grab().toImage();
    shot.save(QString(XEMO_SHOT_DIR) + "/frame-trend-live.png");
    const QImage chart = v->ChartImage();
    ASSERT_FALSE(chart.isNull());
    const TrendPoint& last = day.GetPoints()[day.GetRecordCount() - 1];
    int lit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            lit += chart.pixel(last.x - v->chartRect.left + dx, last.y - v->chartRect.top + dy) ==
                   qRgb(plat::RedOf(DisplayColor(44)), plat::GreenOf(DisplayColor(44)),
                        plat::BlueOf(DisplayColor(44)));
    EXPECT_GT(lit, 0) << "the newest minute is drawn";

    // Another security: nothing of the first one stays.
    v->Notify(NOTIFY_SHOW_STOCK, other, 0, 0);
    EXPECT_EQ(v->attr.stock.index, other.index);
    EXPECT_STREQ(v->stockCode, other.GetInfo()->code);
    ASSERT_TRUE(Wait([&] {
        return AgentCount(v->trendAgent) > 0 &&
               v->trendSet.Last()->GetRecordCount() == AgentCount(v->trendAgent) &&
               v->StringGrid1->RowCount() > 2 && GetRequestQueueState().count == 0;
    }));
    const _TickData& next = *v->trendSet.Last();
    if (GetRefPrice(other.GetInfo()) != 0) {
        // The pane takes the quote's reference at its next layout (the security's static record may come
        // after its trend).
        EXPECT_TRUE(Wait([&] {
            return v->trendSet.Last()->refPrice == static_cast<int32_t>(GetRefPrice(other.GetInfo()));
        })) << v->trendSet.Last()->refPrice << ", the quote's " << GetRefPrice(other.GetInfo());
    }
    EXPECT_GT(next.refPrice, 0);
    EXPECT_LE(next.axisLow, next.refPrice);
    EXPECT_GE(next.axisHigh, next.refPrice);
    const TICK* first = v->TickOfRow(v->StringGrid1->RowCount() - 1, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->price, static_cast<double>(other.GetQuote()->last), other.GetQuote()->last * 0.1)
        << "the grid shows the new security's trades";
    EXPECT_EQ(v->trendSet.DayCount(), 1);

    // The page keeps the pane: written and read back, the chart shows the same security and panel.
    if (!v->Panel1->isVisible()) v->ToggleInfoPanelItem();
    ASSERT_TRUE(v->Panel1->isVisible());
    const std::string file = std::string(UserDataPath) + "qzpage9.qpg";
    std::string error;
    ASSERT_TRUE(WritePageFile(frame->PageContainer, file, "chart", &error)) << error;
    frame->PageContainer->LoadPage(file, 0);
    plat::ProcessPendingMessages();
    auto* back = dynamic_cast<TRendForm*>(frame->PageContainer->panes.GetAt(0));
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(Wait(
        [&] { return back->ready && back->trendSet.Last() && back->trendSet.Last()->GetRecordCount() > 0; }));
    EXPECT_EQ(back->attr.stock.index, other.index);
    EXPECT_TRUE(back->Panel1->isVisible());

    // The frame's chart commands reach the intraday pane itself, with no "not available" message:
    // 信息窗口 (Ctrl+L) hides the information panel and shows it again, 成交明细 (F1) turns to the ticks,
    // 加入自选 adds the security to a block.
    frame->PageContainer->activePane = back;
    boxes.clear();
    frame->ExecHotkeyCommand(HK_INFO_PANEL);
    plat::ProcessPendingMessages();
    EXPECT_FALSE(back->Panel1->isVisible());
    frame->ExecHotkeyCommand(HK_INFO_PANEL);
    plat::ProcessPendingMessages();
    EXPECT_TRUE(back->Panel1->isVisible());
    frame->ExecHotkeyCommand(HK_TICK_DETAIL);
    plat::ProcessPendingMessages();
    EXPECT_NE(back->attr.viewFlags & VIEW_FLAG_TICK_REPORT, 0u);
    // 加入自选 puts the chart's security into the user block picked.
    BLOCKINFO* mine = TBlockGroup::NewBlock();
    ASSERT_NE(mine, nullptr);
    const int id = mine->blockId;
    GetFrameSeams().chooseUserBlock = [id](const std::string&) { return id; };
    frame->ExecHotkeyCommand(HK_ADD_TO_MY_BLOCK);
    plat::ProcessPendingMessages();
    GetFrameSeams().chooseUserBlock = nullptr;
    bool member = false;
    for (int i = 0; i < mine->Count(); ++i)
        member = member || (mine->members[i].market == back->attr.stock.market &&
                            mine->members[i].index == back->attr.stock.index);
    EXPECT_TRUE(member);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes[0].text);
}

TEST_F(TrendFrameTest, PastDaysComeFromTheInfoServersHistory) {
    StartOnline();
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    Wait([&] { return MarketClocksSet(); }, 5000);
    const int market = TradingMarket();
    if (market < 0) GTEST_SKIP() << "no futures market of the simulation has begun its day at this hour";
    const STKPTR cu = Contract(market, 0);
    TRendForm* v = ShowTrend(cu);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(Wait([&] { return AgentCount(v->trendAgent) > 0 && GetRequestQueueState().count == 0; }));
    v->RecallHistory(3); // 最近4日: three past days beside today
    ASSERT_EQ(v->trendSet.DayCount(), 4);
    ASSERT_TRUE(Wait([&] {
        for (int i = 0; i < 3; ++i)
            if (v->trendSet.Day(i)->GetRecordCount() <= 0) return false;
        return true;
    })) << "the past days arrive from the server";
    const int daySlots = MarketTable.markets[cu.market]->ClassTotalMinutes(cu.GetInfo()->classIndex) + 1;
    for (int i = 0; i < 3; ++i) {
        const _TickData& d = *v->trendSet.Day(i);
        EXPECT_EQ(d.isHistory, 1) << i;
        EXPECT_EQ(d.GetRecordCount(), daySlots) << "a whole past day " << i;
        EXPECT_LT(v->trendSet.dayRects[i].right, v->trendSet.dayRects[i + 1].left + 2) << "side by side";
        if (i > 0) {
            EXPECT_TRUE(v->trendSet.Day(i - 1)->tradeDate < d.tradeDate);
        }
    }
    plat::RunUntil([] { return false; }, 400);
    QImage shot = v->grab().toImage();
    shot.save(QString(XEMO_SHOT_DIR) + "/frame-trend-4days.png");
    // One past day alone, picked in the calendar of 选择日期: the day before the newest past one.
    const DATETIME pick = v->trendSet.Day(1)->tradeDate;
    bool picked = false;
    QTimer::singleShot(300, [&] {
        auto* d = dynamic_cast<TDatePickerDlg*>(QApplication::activeModalWidget());
        if (!d) return;
        d->MonthCalendar1->setSelectedDate(QDate(pick.year, pick.month, pick.day));
        d->Button1->click();
        picked = true;
    });
    v->RecallHistory(10);
    ASSERT_TRUE(picked) << "the calendar came up";
    ASSERT_EQ(v->trendSet.DayCount(), 1);
    ASSERT_TRUE(Wait([&] { return v->trendSet.Last()->GetRecordCount() == daySlots; }));
    EXPECT_TRUE(v->trendSet.Last()->tradeDate.SameDate(pick));
    EXPECT_EQ(v->trendSet.Last()->isHistory, 1);
    plat::RunUntil([] { return false; }, 400);
    v->grab().toImage().save(QString(XEMO_SHOT_DIR) + "/frame-trend-pastday.png");
}

// The market table is rebuilt with a contract listed before the others: every security of the market
// moves one index on. The intraday pane finds its contract again by its code and shows it, not the one
// that took its old index.
TEST_F(TrendFrameTest, RebuiltMarketTableLeavesThePaneOnItsOwnContract) {
    StartOnline();
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    Wait([&] { return MarketClocksSet(); }, 5000);
    const int market = TradingMarket();
    if (market < 0) GTEST_SKIP() << "no futures market of the simulation has begun its day at this hour";
    TMarketData& md = *MarketTable.markets[market];
    ASSERT_LT(md.count, md.capacity) << "room for one more contract";
    const STKPTR shown = Contract(market, 1);
    const std::string code = shown.GetInfo()->code;
    TRendForm* v = ShowTrend(shown);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(Wait([&] { return AgentCount(v->trendAgent) > 0; }));
    // The rebuilt table as the name-table reply leaves it: a new first record, the others one on.
    std::memmove(md.stkInfo + 1, md.stkInfo, sizeof(STKINFO) * md.count);
    STKINFO listed = md.stkInfo[0];
    std::snprintf(listed.code, sizeof listed.code, "%s", "zz0001");
    md.stkInfo[0] = listed;
    ++md.count;
    for (int i = 0; i < md.count; ++i)
        md.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
    plat::PostMessage(NetMainFrame(), WM_INFO_NOTIFY, 51u << 16, static_cast<plat::LParam>(market));
    ASSERT_TRUE(Wait([&] { return v->attr.stock.index == 2; }, 5000)) << "index " << v->attr.stock.index;
    EXPECT_EQ(std::string(v->attr.stock.GetInfo()->code), code);
    EXPECT_STREQ(v->stockCode, code.c_str());
    // Its series are subscribed afresh for the contract where it now stands (the local servers keep
    // their own table, so no minutes come for the moved index here).
    EXPECT_GE(v->trendAgent, 0);
    EXPECT_EQ(v->trendSet.DayCount(), 1) << "today alone";

    // A K-line pane in its place, on another contract, under a second rebuild of the same kind.
    RegisterTechView();
    TMultiViewMain* page = frame->PageContainer;
    const STKPTR other = Contract(market, 3);
    const std::string otherCode = other.GetInfo()->code;
    VIEW_ATTR_15 ka;
    SetDefaultViewAttr(VIEW_TYPE_TECH, &ka);
    ka.stock = other;
    auto* k = dynamic_cast<TTechForm*>(page->ReplaceView(page->panes.GetAt(0)->node, ka, 0, 0, 0));
    ASSERT_NE(k, nullptr);
    ASSERT_TRUE(Wait([&] { return k->ready != 0; }, 5000));
    ASSERT_LT(md.count, md.capacity);
    std::memmove(md.stkInfo + 1, md.stkInfo, sizeof(STKINFO) * md.count);
    std::snprintf(listed.code, sizeof listed.code, "%s", "zz0002");
    md.stkInfo[0] = listed;
    ++md.count;
    for (int i = 0; i < md.count; ++i)
        md.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
    plat::PostMessage(NetMainFrame(), WM_INFO_NOTIFY, 51u << 16, static_cast<plat::LParam>(market));
    EXPECT_TRUE(Wait([&] { return k->attr.stock.index == 4; }, 5000)) << "index " << k->attr.stock.index;
    EXPECT_EQ(std::string(k->attr.stock.GetInfo()->code), otherCode) << "the K-line pane on its own contract";
    RegisterViewClass(VIEW_TYPE_TECH, nullptr);
}


// The blocks are read again with the market table, and their ids follow their order in the files. An
// intraday pane opened from a quote list keeps that list's tabs in its history: after the reload each tab
// names the same block as before (found by its name), the current one too; a block that is gone drops
// out and the others keep their order.
TEST_F(TrendFrameTest, ReloadedBlocksKeepTheListTabsOfAChartPaneOnTheirBlocksByName) {
    StartOnline();
    ASSERT_TRUE(Wait([&] { return push_->Logins() == 1; }));
    Wait([&] { return MarketClocksSet(); }, 5000);
    const int market = TradingMarket();
    if (market < 0) GTEST_SKIP() << "no futures market of the simulation has begun its day at this hour";
    const std::string a = plat::Utf8ToGbk("甲组"), b = plat::Utf8ToGbk("乙组"), c = plat::Utf8ToGbk("丙组");
    auto writeBlocks = [](const std::vector<std::string>& names) {
        std::string text = "[FileInfo]\r\nVersion=1\r\n";
        for (const std::string& n : names)
            text += "\r\n[" + n + "]\r\n";
        std::FILE* f = std::fopen(plat::ToNativePath(UserBlocksIniPath()).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    auto idOf = [](const std::string& name) {
        const BLOCKINFO* blk = TBlockGroup::FindBlockByName(name.c_str());
        return blk ? static_cast<int>(blk->blockId) : -1;
    };
    writeBlocks({a, b, c});
    TBlockGroup::Reload();
    ASSERT_GE(idOf(a), 0);
    ASSERT_GE(idOf(b), 0);
    ASSERT_GE(idOf(c), 0);

    // A quote list with the tabs 乙组 and 丙组, 丙组 current; then the pane shows an intraday chart.
    TMultiViewMain* page = frame->PageContainer;
    VIEW_ATTR_15 la;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &la);
    la.tabCount = 2;
    la.tabBlockIds[0] = static_cast<uint16_t>(idOf(b));
    la.tabBlockIds[1] = static_cast<uint16_t>(idOf(c));
    la.currentBlock = idOf(c);
    ASSERT_NE(page->ReplaceView(page->panes.GetAt(0)->node, la, 0, 0, 0), nullptr);
    TRendForm* v = ShowTrend(Contract(market, 0));
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->history, nullptr);
    auto listEntry = [v]() -> const VIEW_ATTR_15* {
        for (int i = v->history->GetCount() - 1; i >= 0; --i)
            if (v->history->GetData()[i].viewType == VIEW_TYPE_REPORT) return &v->history->GetData()[i];
        return nullptr;
    };
    ASSERT_NE(listEntry(), nullptr) << "the list is in the pane's history";

    // The files now list the blocks in another order and without 甲组: every id moves.
    writeBlocks({c, b});
    plat::PostMessage(NetMainFrame(), WM_INFO_NOTIFY, 51u << 16, static_cast<plat::LParam>(market));
    ASSERT_TRUE(Wait([&] { return idOf(a) < 0; }, 5000)) << "the blocks read again";
    ASSERT_TRUE(Wait([&] { return listEntry()->tabBlockIds[0] == idOf(b); }, 5000));
    const VIEW_ATTR_15* e = listEntry();
    EXPECT_EQ(e->tabCount, 2u);
    EXPECT_EQ(e->tabBlockIds[0], idOf(b)) << "乙组 first, as before";
    EXPECT_EQ(e->tabBlockIds[1], idOf(c));
    EXPECT_EQ(e->currentBlock, idOf(c)) << "丙组 still the current tab";
    EXPECT_EQ(v->attr.tabCount, 2u);
    EXPECT_EQ(v->attr.currentBlock, idOf(c));
    ASSERT_NE(v->paneData, nullptr);
    EXPECT_EQ(v->paneData->tabBlockIds[0], idOf(b));
    EXPECT_EQ(v->paneData->currentBlock, idOf(c));

    // 乙组 is deleted: the tab list keeps 丙组 alone.
    writeBlocks({a, c});
    plat::PostMessage(NetMainFrame(), WM_INFO_NOTIFY, 51u << 16, static_cast<plat::LParam>(market));
    ASSERT_TRUE(Wait([&] { return idOf(b) < 0 && listEntry()->tabCount == 1; }, 5000));
    EXPECT_EQ(listEntry()->tabBlockIds[0], idOf(c));
    EXPECT_EQ(listEntry()->currentBlock, idOf(c));
    EXPECT_EQ(std::string(v->attr.stock.GetInfo()->code), std::string(Contract(market, 0).GetInfo()->code));
}

} // namespace
