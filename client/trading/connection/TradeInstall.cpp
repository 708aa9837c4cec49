// Installs the trading connection into the frame's seams.
#include "trading/connection/TradeInstall.h"

#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "network/RequestQueue.h"
#include "platform/Window.h"
#include "trading/connection/Cfmmcform.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/PeerLink.h"
#include "trading/connection/Tojidlg.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeReplies.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "views/FrameServices.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <algorithm>
#include <cstring>
#include <memory>

static_assert(kTradeEventMessage == WM_TRADE_EVENT);

void InstallTradingConnection() {
    FrameSeams& s = GetFrameSeams();
    // Stage 0 of the trading panel binds the logger and the trader library and puts the panel with its
    // login page into the frame.
    s.initTradePanel = [](int stage) { InitTradePanelForm(stage); };
    s.traderLibraryBound = [] { return TraderLibraryBound(); };
    // A press on the main window outside the floating trading panel hides the panel when the account
    // says so (交易窗口自动隐藏).
    s.tradePanelOutsidePress = [](QWidget* pressed) {
        TradePanelForm* f = GetTradePanelForm();
        if (!f || !f->Floating() || !f->isVisible() || !TradeSettings.FloatUIAutoHide) return;
        if (pressed && (pressed == f || f->isAncestorOf(pressed))) return;
        f->Hide();
    };
    s.onTradeEvent = [](plat::WParam w, plat::LParam l) { OnTradeEvent(w, l); };
    InstallTradeReplies();
    InstallTradeLogin();
    InstallAccountWindows();
    s.saveTradePanelPlacement = [](const std::string& investor) { SaveTradePanelPlacement(investor); };
    s.moveTradePanel = [](bool floating, bool shown) {
        if (TradePanelForm* f = GetTradePanelForm()) f->FollowPlace(floating, shown);
    };
    s.tradeInvestorId = [] { return TradeInvestorId(); };
    s.tradePanelFloatsLoggedIn = [] { return TradeSettings.FloatUI != 0 && TradePanel().page > 10; };
    // The contracts of the positions stay subscribed.
    s.addAccountPositions = [](EArray<STKMS>* list) {
        for (int i = 0; i < Positions.GetCount(); ++i) {
            const STKPTR& security = Positions.GetData()[i].Security;
            const STKINFO* info = security.IsValid() ? security.GetInfo() : nullptr;
            if (!info || !HasMarketRight(security.market, info->classIndex)) continue;
            STKMS key(security);
            bool held = false;
            for (int k = 0; k < list->GetCount() && !held; ++k)
                held = list->GetAt(k) == key;
            if (!held) list->Add(key);
        }
    };
    s.tradeLog = [](const char* record) { TradeLog(TLOG_QUOTE_LINK, record); };
    s.stopAutoOrders = [] {
        if (auto& f = OrderEntry().disarmAutoOrders) f();
        if (auto& f = OrderEntry().clearConditionOrders) f();
    };
    s.freeContractTable = [] { FreeContractTable(); };
    s.finalizeTrading = [] {
        std::string investor = TradeInvestorId();
        if (TraderApi().TradeFinalize) TraderApi().TradeFinalize();
        return investor;
    };
    s.closeTradeLog = [] { CloseTradeLog(); };
    // The frame keeps a flag of whether a log is open; it follows the log.
    SetTradeLogStateListener([](bool open) {
        if (auto* frame = dynamic_cast<TMFrame*>(plat::GetWidget(TradeWindow()))) frame->TradeLogOpen = open;
    });
}

void InstallAccountWindows() {
    OrderEntryServices& o = OrderEntry();
    // 交易统计 runs the report window over the frame; while it is open the settlement replies are its, and
    // the frame's keys stay away from it.
    o.openTradeReport = [] { RunTradeReportDialog(plat::GetWidget(TradeWindow())); };
    o.showCfmmcForm = [](const CXemoCfmmcField& field) {
        RunCfmmcForm(plat::GetWidget(TradeWindow()), field);
    };
    o.reportWindowOpen = [] { return TTongJiDlg::Current() != nullptr; };
    o.reportTakeStatement = [](const char* data) {
        if (TTongJiDlg* dlg = TTongJiDlg::Current()) dlg->OnStatementFile(data ? data : "");
    };
    o.reportQueryFailed = [](const std::string& text) {
        if (TTongJiDlg* dlg = TTongJiDlg::Current())
            QMetaObject::invokeMethod(
                dlg, [dlg, text] { dlg->OnQueryFailed(text); }, Qt::QueuedConnection);
    };
}

STKPTR PeerCodeSecurity(const std::string& body) {
    if (body.size() < 12) return STKPTR();
    const char* field = body.data() + 12;
    std::string code(field, strnlen(field, std::min<size_t>(32, body.size() - 12)));
    if (code.empty()) return STKPTR();
    STKPTR s = FindTradeCodeSecurity(code.c_str());
    if (!s.IsValid() && code.size() == 5) s = FindTradeCodeSecurity(code.insert(2, "1").c_str());
    return s;
}

void InstallPeerLink() {
    FrameSeams& s = GetFrameSeams();
    PeerLink& link = ThePeerLink();
    link.SetNotifier([](int what, const std::string& body) {
        const plat::WndHandle frame = TradeWindow();
        if (what != 1) {
            plat::PostMessage(frame, WM_PEER_NOTIFY, static_cast<plat::WParam>(what), 0);
            return;
        }
        // The request's own copy travels with the notice.
        auto* copy = new std::string(body);
        plat::PostMessageOwned(frame, WM_PEER_NOTIFY, 1, reinterpret_cast<plat::LParam>(copy),
                               [copy] { delete copy; });
    });
    s.startPeerLink = [] { StartPeerLinkOrTell(ThePeerLink(), PeerLinkPort()); };
    s.stopPeerLink = [] { ThePeerLink().Stop(); };
    // The peer asks to show a contract: its trading code is looked up over the futures markets (a
    // five-character code not found is tried again with "1" as its third character) and the contract is
    // shown in the active pane.
    s.onPeerNotify = [](plat::WParam w, plat::LParam l) {
        if (w != 1) return;
        std::unique_ptr<std::string> body(reinterpret_cast<std::string*>(l));
        const STKPTR security = PeerCodeSecurity(body ? *body : std::string());
        auto* frame = dynamic_cast<TMFrame*>(plat::GetWidget(TradeWindow()));
        if (!security.IsValid() || !frame || !frame->PageContainer) return;
        KeyboardSearchResult r;
        r.kind = KeyboardSearchResult::STOCK;
        r.stock = security;
        TMultiViewChild* active = frame->PageContainer->activePane;
        frame->ApplySearchResult(r, active ? active->attr.viewType : 0);
    };
    // The peer's quote list joins the subscription; each of its contracts gets a snapshot at once.
    s.addPeerPositions = [](EArray<STKMS>* list) {
        PeerQuoteListEntry entries[kPeerQuoteListMax];
        const int n = ThePeerLink().QuoteList(entries, kPeerQuoteListMax);
        for (int i = 0; i < n; ++i) {
            const STKPTR security = FindTradeCodeSecurity(entries[i].Contract);
            if (!security.IsValid()) continue;
            STKMS key(security);
            bool held = false;
            for (int k = 0; k < list->GetCount() && !held; ++k)
                held = list->GetAt(k) == key;
            if (!held) list->Add(key);
            if (const STKQUOTE* q = security.GetQuote()) ThePeerLink().SendQuote(security, *q);
        }
    };
    auto check = s.checkAutoOrdersOnQuote;
    s.checkAutoOrdersOnQuote = [check](const STKPTR& sec, const STKQUOTE* q, const STKINFO* info) {
        if (check) check(sec, q, info);
        if (q) ThePeerLink().SendQuote(sec, *q);
    };
}
