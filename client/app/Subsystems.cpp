// Installs what each subsystem gives the rest of the program. A subsystem joins the program by adding
// its installation here; the frame and the pages only see what has been installed.
#include "Subsystems.h"

#include "AlarmsInstall.h"
#include "ChartInstall.h"
#include "IndicatorDialogsInstall.h"
#include "InfoInstall.h"
#include "LinesInstall.h"
#include "OptionsInstall.h"
#include "QuoteListInstall.h"
#include "chart/ChartServices.h"
#include "chart/Dynform.h"
#include "formula/IndexLibrary.h"
#include "foundation/DamagedFiles.h"
#include "formula/Qzindex.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BondData.h"
#include "network/LoginThread.h"
#include "network/PushServices.h"
#include "network/TNormalClnt.h"
#include "options/OptionsCalculator.h"
#include "options/gui/Repttstlform.h"
#include "platform/MessageBox.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "trading/connection/PeerLink.h"
#include "trading/connection/TradeInstall.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "views/FrameServices.h"
#include "trading/orders/OrdersInstall.h"

#include <QApplication>
#include <QTimer>

#include <set>

namespace {

// What the push client asks of the info client (the option figures go to the options subsystem).
void InstallPushServices() {
    PushServices& p = GetPushServices();
    // A web-message record announces new real-time messages.
    p.requestRealtimeMessages = [] {
        if (TNormalClnt* info = InfoClient()) info->RequestRealtimeMessages(false);
    };
    p.requestSlowNetworkNotice = [] {
        if (TNormalClnt* info = InfoClient()) info->RequestSlowNetworkNotice();
    };
}

// The frame's calls into the market data store.
void InstallFrameSeams() {
    FrameSeams& s = GetFrameSeams();
    // The treasury-futures contracts the basis columns compare against stay subscribed.
    s.deliverableCode = [](int slot) { return std::string(GetTFContractCode(slot)); };
    // The indicator library: the system and the user library are read while the frame is created.
    s.initIndexLibrary = [] { IndexLibrary.Initialize(); };
}

// What the chart panels read of the options: the options of an underlying, their short labels, kinds and
// Greeks, from the option calculator.
void InstallChartOptionQueries() {
    OptionQueries& q = GetOptionQueries();
    q.optionsOf = [](STKPTR underlying) { return GetOptionsCalculator()->GetOptionsOf(underlying); };
    q.shortCode = [](STKPTR option) { return GetOptionsCalculator()->GetShortCode(option); };
    q.kind = [](STKPTR option, int* category, int* callPut) {
        const OptionsCalculator* calc = GetOptionsCalculator();
        const STKINFO* info = option.GetInfo();
        if (!info || !calc->IsOption(option) || option.market >= GetMarketCount()) return false;
        *category = MarketTable.markets[option.market]->ClassCode(info->classIndex);
        *callPut = calc->GetCallPut(option);
        return true;
    };
    q.greek = [](STKPTR option, int which, double* value) {
        const OptionsCalculator* calc = GetOptionsCalculator();
        switch (which) {
        case 0:
            return calc->GetGamma(option, *value);
        case 1:
            return calc->GetRho(option, *value);
        case 2:
            return calc->GetTheta(option, *value);
        case 3:
            return calc->GetVega(option, *value);
        default:
            return false;
        }
    };
}

// A damaged file of the user's is told once the step that read it has returned; the files found in one
// step are told in one box (a damage read again is not told again: the keeper of damaged files knows).
// One box at a time: what is found while a box is open is told in the next box, once that one is closed,
// never in a second box stacked over the first.
void InstallDamagedFileReporter() {
    struct Reports {
        std::string pending;
        bool scheduled = false;
    };
    static Reports reports;
    SetDamagedFileReporter([](const std::string& message) {
        if (!reports.scheduled) {
            reports.scheduled = true;
            QTimer::singleShot(0, qApp, [] {
                while (!reports.pending.empty()) {
                    const std::string text = reports.pending;
                    reports.pending.clear();
                    plat::MessageBox(0, text, plat::kTitleWarning,
                                     plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TOPMOST);
                }
                reports.scheduled = false;
            });
        }
        reports.pending += (reports.pending.empty() ? "" : "\n\n") + message;
    });
}

} // namespace

void InstallSubsystems() {
    // Files of the user's found damaged are told in a box.
    InstallDamagedFileReporter();
    // Content views of the page's view factory.
    RegisterQuoteListViews();
    InstallFrameSeams();
    InstallPushServices();
    // Options analytics: data centre, frame seams, push figures, option columns.
    InstallOptions();
    // Information views: the news pane and the message windows.
    InstallInformationViews();
    // The trader library, its events and the trade log.
    InstallTradingConnection();
    // Price alarms: the manager, its windows and the frame's alarm seams.
    InstallAlarms();
    // The keyboard search, the security picker and the block dialogs (after the alarms: the alarm list
    // takes the real picker).
    InstallQuoteListDialogs();
    // What the indicator calculation cannot get past reaches the user in a message box.
    SetIndexErrorReporter(
        [](const char* text, const char* title, uint32_t style) { plat::MessageBox(0, text, title, style); });
    // The intraday chart: its view class, and what its panels read of the options and of the frame.
    RegisterChartViews();
    InstallChartOptionQueries();
    // The K-line chart and the library lookups of the pages and the frame's indicator menus.
    InstallTechnicalChart();
    // A chart that adds its security to a user block has the frame rebuild its block menus.
    GetChartFrameHooks().userBlocksChanged = [] {
        if (auto& rebuild = GetFrameQueries().buildUserBlockMenu) rebuild();
    };
    // 属性(&O) of the charts and of the T-quote board: the frame's display options dialog.
    GetChartFrameHooks().showDisplayOptions = [](QWidget* owner, STKPTR stock, int viewType) {
        auto& show = GetFrameQueries().showDisplayOptions;
        return show && show(owner, stock, viewType);
    };
    GetOptionBoardHooks().showDisplayOptions = [](QWidget* owner, STKPTR stock, int viewType) {
        auto& show = GetFrameQueries().showDisplayOptions;
        return show && show(owner, stock, viewType);
    };
    // An intraday pane switches between its tick chart and its minute trend itself.
    GetFrameSeams().setTrendTickMode = [](TMultiViewChild* pane, bool tickChart) {
        if (auto* trend = dynamic_cast<TRendForm*>(pane)) trend->SetTickMode(tickChart);
    };
    // The contract table's rebuild and the trading timer of the order entry.
    InstallOrderEntry();
    // Drawn lines: the line tool box behind 画线工具 and the label text dialog.
    InstallLines();
    // The peer link: started after the quote login, its quotes sent after the order entry's quote check.
    InstallPeerLink();
    // The charts draw the account's book, or the peer's while the trading panel is not logged in.
    if (!GetChartFrameHooks().collectBookForChart)
        GetChartFrameHooks().collectBookForChart =
            [](const std::string& code, const std::string& code2, ChartBookPosition* positions,
               int positionCapacity, ChartBookOrder* orders, int orderCapacity, STKPTR stock) {
                CollectBookForChart(code, code2, positions, positionCapacity, orders, orderCapacity, stock);
            };
    // The indicator manager and the formula editor, and their change notices to the charts.
    InstallIndicatorDialogs();
    // 网上交易 (command 48) after the trading panel is shown: the keyboard order panel's keypad takes the
    // focus, while that panel is the one shown and not collapsed.
    if (!GetFrameSeams().focusOrderButtons)
        GetFrameSeams().focusOrderButtons = [] {
            if (OrderUiMode != 1 || TradePanel().orderPanelCollapsed) return;
            auto* form = dynamic_cast<TradePanelForm*>(&TradeView());
            QWidget* keypad = form ? form->Control(TradeCtl::OwnerDrawPanel1) : nullptr;
            if (keypad && keypad->isVisible()) keypad->setFocus(Qt::ShortcutFocusReason);
        };
}
