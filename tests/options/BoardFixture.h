// A page with one T-quote board over index options built by code: the CSI 300 and the SSE 50 in the
// stock exchange, and IO and HO series of the index-option market with calls and puts per strike.
// The frame is a receiver that keeps what the board asks of it; the colours tell the roles apart.
#pragma once

#include "../quotelist/ReportFixture.h"
#include "OptionsFixture.h"
#include "app/OptionsInstall.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "network/PushRecords.h"
#include "network/PushServices.h"
#include "options/gui/Repttstlform.h"
#include "platform/MessageBox.h"
#include "quotelist/ColumnLayout.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace board {

// One option series: its month code, the strikes and the option prices (raw, one decimal).
struct Series {
    std::string month;   // "IO2509"
    int firstStrike = 0; // 4300
    int step = 50;
    // With 4300, 50 and 9 the strikes run from 4300 to 4700.
    int strikes = 9;
    bool putsOnly = false; // the first strike has only a put
};

inline void SetBoardColours() {
    // Runs first, so that the board's own roles below have the last word. Role numbers count from
    // 1, the colour array from 0.
    qlt::SetListColours();
    const std::vector<std::pair<int, plat::Color>> roles = {{65, plat::Rgb(60, 0, 0)},
                                                            {66, plat::Rgb(0, 60, 0)},
                                                            {67, plat::Rgb(0, 0, 80)},
                                                            {68, plat::Rgb(30, 30, 30)}};
    for (auto [n, c] : roles)
        DisplaySettings.colors[n - 1] = c;
    FontEntry& e = DisplaySettings.fonts[16];
    // The entry is cleared before the face is written, because memcpy copies the six letters
    // without a terminator.
    e = FontEntry{};
    std::memcpy(e.face, "SimSun", 6);
    e.size = 14;
}

class BoardFixture : public OptionsFixture {
protected:
    void SetUp() override {
        // The base fixture comes first: stage_, which it provides, supplies the path and takes the
        // settings file below.
        OptionsFixture::SetUp();
        std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", stage_.Path().c_str());
        std::string setting;
        plat::ReadWholeFile(RepoCfg("Setting.ini"), &setting);
        stage_.WriteCfg("Setting.ini", setting);
        // Both caches must go, or the board could read settings left from an earlier test and not
        // the file just written.
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        SetBoardColours();
        SelectedRowParam = 1;
        BSZoom2Value = 0;
        CurrentRowZoom = 1.0f;
        // The column block is shared by the boards and outlives them. It is freed here, in
        // TearDown and after a change of the user's columns, so that the next board reads its
        // columns afresh.
        TReportTStl::FreeColumnBlock();
        InstallOptions();
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_UPDATE_SUBSCRIPTION) ++subscriptionUpdates;
            if (msg == WM_DATA_NOTIFY && w == DATA_OPEN_VIEW) {
                const auto* a = reinterpret_cast<const VIEW_ATTR_15*>(l);
                // The attributes and the source list are copied while the message is handled,
                // because l points at data of the sender.
                opened.push_back(*a);
                if (const std::vector<STKPTR>* items = StkListItems(a->GetSourceList()))
                    openedLists.push_back(*items);
            }
            return plat::LResult(0);
        });
        GetPaneFrameHooks().frame = frame_;
        GetPaneFrameHooks().fillOrderPanelFromStock = [this](const STKPTR& s, int flag) {
            orderPanel.push_back(s);
            orderPanelFlags.push_back(flag);
        };
        // Records the text and answers OK at once, so a test does not stop at a box.
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return plat::IDOK;
        });
    }
    void TearDown() override {
        // The page goes first, while the frame and the hooks that its panes may still call exist.
        // From here on board no longer points at a live view.
        page.reset();
        plat::SetMessageBoxHook({});
        // The hooks set in SetUp capture this, so they are replaced with empty ones before the
        // fixture dies.
        GetPaneFrameHooks() = PaneFrameHooks();
        GetFrameQueries() = FrameQueries();
        GetOptionBoardHooks() = OptionBoardHooks();
        plat::DestroyWindow(frame_);
        TReportTStl::FreeColumnBlock();
        RegisterViewClass(VIEW_TYPE_TSTL, {});
        TBlockGroup::ClearAll(true);
        GetPushServices() = PushServices();
        GetFrameSeams() = FrameSeams();
        GetOptionQueries() = OptionQueries();
        UserDataPath[0] = '\0';
        ConfigureMgr::Instance()->ClearCaches();
        // Last, in the reverse order of SetUp, because the steps above still work on what the base
        // fixture set up.
        OptionsFixture::TearDown();
    }

    // The stock exchange with both indexes and the index-option market with the series, in this order.
    void InstallSeries(const std::vector<Series>& series, uint32_t csi300 = 460000) {
        std::vector<TestMarket> m;
        // Prices are raw with two decimals: 460000 is 4600.00, the level around which the option
        // prices below are built.
        m.push_back({MakeMarketInfo(1000, MARKET_TYPE_STOCK, "SH", 8, 570, 900, {{10, "SHIDX", {}}}, 32),
                     {{"000300", "", "沪深300", 0, 100, csi300, 459000},
                      {"000016", "", "上证50", 0, 100, 300000, 300000}}});
        TestMarket options{
            MakeMarketInfo(2301, MARKET_TYPE_FUTURES, "ZJSO", 8, 570, 900, {{112, "IDXOPT", {}}}, 512), {}};
        for (const Series& s : series)
            for (int k = 0; k < s.strikes; ++k) {
                const int strike = s.firstStrike + k * s.step;
                for (bool call : {true, false}) {
                    // Leaves the first strike with a put alone, so the calls and puts of such a
                    // series do not pair up by position.
                    if (call && s.putsOnly && k == 0) continue;
                    const std::string code = s.month + (call ? "-C-" : "-P-") + std::to_string(strike);
                    // The name drops the year: IO2509 becomes IO09, followed by the call or put
                    // sign and the strike.
                    const std::string name = s.month.substr(0, 2) + s.month.substr(4) + (call ? "购" : "沽") +
                                             std::to_string(strike);
                    // A plain price ladder: calls dearer below the index, puts above.
                    const int raw = 100 + std::abs(4600 - strike) / 2 + (call == (strike < 4600) ? 500 : 0);
                    // At 4300 the call gets 100 + 150 + 500 = 750, shown as 75.0, and the put 250.
                    // At 4700 the call gets 150 and the put 650. At 4600 itself the put has the
                    // extra 500, since the test is strike < 4600.
                    options.securities.push_back(
                        {code, code, name, 0, 10, static_cast<uint32_t>(raw), static_cast<uint32_t>(raw)});
                }
            }
        // Added after the stock exchange, so the options are market 1, which the code below relies
        // on.
        m.push_back(options);
        Install(m);
        for (int i = 0; i < MarketTable.markets[0]->count; ++i)
            MarketTable.markets[0]->stkInfo[i].decimals = 2;
        TMarketData& om = *MarketTable.markets[1];
        for (int i = 0; i < om.count; ++i) {
            om.stkInfo[i].decimals = 1;
            // Volume and open interest grow with the index, so a figure on the board can be traced
            // to one option. The third one has 102 and 1020.
            om.quotes[i].volume = 100 + i;
            om.quotes[i].openInterest = 1000 + 10 * i;
            // The lowest raw price of the ladder is 100, so taking 2 off does not wrap the
            // unsigned value.
            om.quotes[i].bid[0] = {om.quotes[i].last - 2, 5};
            om.quotes[i].ask[0] = {om.quotes[i].last + 2, 7};
        }
        for (int mi = 0; mi < MarketTable.count; ++mi)
            MarketTable.markets[mi]->status = 2;
        // Comes after the quotes, decimals and status are filled in, so the data centre starts on
        // complete tables.
        DataCenter::Instance()->Init(0);
    }

    // Builds the code the same way as InstallSeries: IO2509, call and 4300 give IO2509-C-4300. The
    // two must change together.
    static STKPTR Option(const std::string& month, bool call, int strike) {
        return Stock(2301, (month + (call ? "-C-" : "-P-") + std::to_string(strike)).c_str());
    }

    // A page whose pane shows the board on the given security.
    TReportTStl& Open(const STKPTR& on, int width = 1100, int height = 420) {
        // A second call replaces the page and destroys the old one with its board, so a reference
        // from an earlier call must not be used again.
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(width, height);
        page->show();
        page->activateWindow();
        QApplication::setActiveWindow(page.get());
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        a.Clear();
        a.viewType = VIEW_TYPE_TSTL;
        a.stock = on;
        a.zoom = 1;
        TMultiViewChild* first = page->panes.GetAt(0);
        board = dynamic_cast<TReportTStl*>(page->ReplaceView(first->node, a, 0, 0, 0));
        EXPECT_NE(board, nullptr);
        // The board becomes ready and loaded through messages, so they are pumped until both flags
        // are set or 4000 ms have passed.
        plat::RunUntil([this] { return board && board->ready && board->loaded; }, 4000);
        plat::ProcessPendingMessages();
        QApplication::processEvents();
        return *board;
    }

    // The user's Setting.ini [OpCTableDef] holds exactly these keys; the next board reads them.
    void UserColumns(const std::vector<std::pair<const char*, const char*>>& keys) {
        const std::string path = ConfigureMgr::GetUserPath(CFG_TABLEDEF);
        // A null key removes the whole section, so keys of an earlier call do not survive beside
        // the new ones.
        plat::IniWriteString("OpCTableDef", nullptr, nullptr, path);
        for (auto [k, v] : keys)
            plat::IniWriteString("OpCTableDef", k, v, path);
        // What was written passes through three stores: the ini cache, the configuration cache and
        // the shared column block. A stale one would hide the new columns. A board that is already
        // open is not rebuilt, so call this before Open.
        plat::IniFlushCache();
        ConfigureMgr::Instance()->ClearCaches();
        TReportTStl::FreeColumnBlock();
    }
    static std::string UserColumn(const char* key) {
        // Flushed first, so the value comes from the file and not from a cached copy.
        plat::IniFlushCache();
        return ConfigureMgr::ReadString("OpCTableDef", key, "", ConfigureMgr::GetUserPath(CFG_TABLEDEF));
    }

    QImage Shot() const {
        // Redrawn before the grab, so the image shows the current data. The fixed pixel format
        // lets tests compare pixels with Px.
        board->Refresh();
        return board->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // The centre of a cell of a grid in the board's coordinates.
    QPoint CellCentre(TStlGrid* grid, int col, int row) const {
        // CellRect is in the grid's own coordinates. mapTo moves the centre into those of the
        // board, which Shot uses as well.
        const plat::Rect r = grid->CellRect(col, row);
        return grid->mapTo(board, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    // Gives the position of a column id in the current layout, or -1 if the layout does not have
    // it.
    int ColumnOf(int id) const {
        for (int i = 0; i < board->ColumnCount; ++i)
            if (board->ColumnIds[i] == id) return i;
        return -1;
    }

    // The grid row that shows the strike.
    int RowOfStrike(double strike) const {
        // Strike rows count from 1 up to and including RowCount. The comparison is exact, which
        // suits whole strikes such as 4300.
        for (int r = 1; r <= board->model.RowCount(); ++r)
            if (board->model.StrikeAt(r) == strike) return r;
        return -1;
    }

    std::unique_ptr<TMultiViewMain> page;
    // Points into page, which owns the view. It is valid until the page is replaced or reset.
    TReportTStl* board = nullptr;
    int subscriptionUpdates = 0;
    std::vector<VIEW_ATTR_15> opened;
    // Gets an entry only when the opened view names a list that is found, so its indexes need not
    // match those of opened.
    std::vector<std::vector<STKPTR>> openedLists;
    std::vector<STKPTR> orderPanel;
    // Filled together with orderPanel, so equal indexes belong to the same call.
    std::vector<int> orderPanelFlags;
    std::vector<std::string> boxes;
    plat::WndHandle frame_ = 0;
};

inline QRgb Px(plat::Color c) {
    return qlt::Px(c);
}

} // namespace board
