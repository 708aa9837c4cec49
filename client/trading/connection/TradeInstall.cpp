// Installs the trading connection into the frame's seams.
#include "trading/connection/TradeInstall.h"

#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "platform/Window.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TraderApi.h"

static_assert(kTradeEventMessage == WM_TRADE_EVENT);

void InstallTradingConnection() {
    FrameSeams& s = GetFrameSeams();
    // Stage 0 of the trading panel binds the logger and the trader library; the login page joins it with
    // the panel.
    s.initTradePanel = [](int stage) {
        if (stage != 0) return;
        if (LoadTradeLogger()) LoadTraderApi();
    };
    s.traderLibraryBound = [] { return TraderLibraryBound(); };
    s.onTradeEvent = [](plat::WParam w, plat::LParam l) { OnTradeEvent(w, l); };
    s.tradeLog = [](const char* record) { TradeLog(TLOG_QUOTE_LINK, record); };
    s.finalizeTrading = [] {
        std::string investor = TradeInvestorId();
        if (TraderApi().TradeFinalize) TraderApi().TradeFinalize();
        CloseTradeLog();
        return investor;
    };
    // The frame keeps a flag of whether a log is open; it follows the log.
    SetTradeLogStateListener([](bool open) {
        if (auto* frame = dynamic_cast<TMFrame*>(plat::GetWidget(TradeWindow()))) frame->TradeLogOpen = open;
    });
}
