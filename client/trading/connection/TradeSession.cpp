// The trading session: closing it, the panel's stages and the day's query steps.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeSession.h"

#include "foundation/SettingDefaults.h"
#include "foundation/Startup.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"

#include <cstdio>

namespace {

// The flag of the day's queries: 1 during the login sequence, 0 afterwards.
int QueryFlag() {
    return TradePanel().page <= 10 ? 1 : 0;
}

std::string WithCode(const char* format, int code) {
    char text[128];
    std::snprintf(text, sizeof(text), format, code);
    return text;
}

// A refused query step: on its login page the login ends with the reason; on its own list page nothing
// more; elsewhere a box and the focus to the order panel.
void RefusedStep(int loginPage, int listPage, const std::string& text) {
    TradePanelState& st = TradePanel();
    st.refreshing = 0;
    if (st.page == loginPage) {
        EndLoginWithText(text);
        return;
    }
    if (st.page == listPage) return;
    TradeMessage(text, plat::kTitleInfo, plat::MB_ICONERROR | plat::MB_TOPMOST);
    TradeView().FocusOrderPanel();
}

void EmptyPositions() {
    if (auto& f = OrderEntry().freeStopOrders) f();
    Positions.Clear();
    PositionsChanged();
    TradeView().RefillList(TradeList::Positions);
}

} // namespace

void CloseTradeSession(bool byUser) {
    TradePanelState& st = TradePanel();
    TradePanelView& view = TradeView();
    // The application's own title again, without the account's name.
    view.SetAppTitle(ApplicationTitle());
    // Nothing of the account stays on the panel: its name and id go with the session.
    view.SetText(TradeCtl::Label14, "");
    view.SetText(TradeCtl::Label28, "");
    if (auto& f = OrderEntry().disarmAutoOrders) f();
    st.autoRelogin = 0;
    // The user's close ends the link's story too: no notice of a lost link stays behind, and no automatic
    // re-login waits any more.
    if (byUser) {
        st.linkState = 0;
        CancelAutoRelogin();
    }
    if (auto& f = OrderEntry().clearConditionOrders) f();
    if (TraderApi().TradeFinalize) TraderApi().TradeFinalize();
    FreeContractTable();
    // No contract of the closed account stays in the order panels.
    for (TradeCtl c :
         {TradeCtl::ComboBox1, TradeCtl::ComboBox1001, TradeCtl::XPComboBoxF1, TradeCtl::XPComboBox8}) {
        view.ClearItems(c);
        view.SetText(c, "");
    }
    CloseTradeLog();
    view.DockAtSessionEnd();
    SetTradePage(0);
    PostPeerNotify();
}

void InitTradePanel(int stage) {
    if (stage == 0) {
        if (!LoadTradeLogger() || !LoadTraderApi()) return;
        TradePanel().page = 0;
        ResetLoginPage();
        TradeView().LayOut();
        return;
    }
    if (stage != 1) return;
    const TraderApiTable& api = TraderApi();
    int kind = api.GetShortNameOfTradeSystem ? api.GetShortNameOfTradeSystem(nullptr) : 0;
    LoadTradeSettings(AccountConsignIni(), InstallConsignIni(), kind);
    TradeFrameBooks& books = GetTradeBooks();
    books.OrderBook.Clear();
    books.TradeBook.Clear();
    FreeContractTable();
    EmptyPositions();
    TradePanelState& st = TradePanel();
    st.refreshing = st.ordersLost = st.tradesLost = st.positionsLost = 0;
    st.orderPanelCollapsed = TradeSettings.HideTradePanel;
    CurrentHedgeFlag = '1';
    // The orders filter: the quick-order layout lists the cancellable orders only, its 全部 hidden; the
    // others show 全部 and start from the account's OrderTag.
    TradePanelView& view = TradeView();
    const bool quick = OrderUiMode == 2;
    if (quick) TradeSettings.OrderTag = 10;
    view.SetVisible(TradeCtl::XPPushRadioButton4, !quick);
    view.SetChecked(quick || TradeSettings.OrderTag / 10 % 10 == 1 ? TradeCtl::XPPushRadioButton3
                                                                    : TradeCtl::XPPushRadioButton4,
                    true);
    // Nothing of the account before (its contract, its prices) stays in the order panels.
    if (auto& f = OrderEntry().resetOrderPanels) f();
}

void EndLoginWithText(const std::string& text) {
    const bool automatic = TradePanel().autoRelogin != 0;
    CloseTradeSession(false);
    InitTradePanel(0);
    // The fresh page's hint gives way to the refusal, in the refusals' red.
    TradeView().SetTone(TradeCtl::Label10, TradeTone::Red, 11);
    TradeView().SetText(TradeCtl::Label10, text);
    // A failed try of the automatic re-login is followed by another after a pause, until one succeeds or
    // the user logs out.
    if (automatic) ScheduleAutoRelogin(text);
}

void QueryDayOrders() {
    GetTradeBooks().OrderBook.Clear();
    TradeView().RefillList(TradeList::Orders);
    const TraderApiTable& api = TraderApi();
    int code = api.QueryOrder ? api.QueryOrder(QueryFlag()) : -1;
    if (code != 0) {
        RefusedStep(3, 13, WithCode("查询当日委托失败 (%i) ", code));
        return;
    }
    if (TradePanel().page == 3) TradeView().SetText(TradeCtl::Label10, "正在查询当日委托...");
}

void QueryDayFills() {
    GetTradeBooks().TradeBook.Clear();
    TradeView().RefillList(TradeList::Trades);
    const TraderApiTable& api = TraderApi();
    int code = api.QueryTrade ? api.QueryTrade(nullptr, nullptr, QueryFlag()) : -1;
    TradePanelView& view = TradeView();
    if (code != 0) {
        std::string text = WithCode("查询当日成交失败 (%i) ", code);
        TradePanelState& st = TradePanel();
        st.refreshing = 0;
        if (st.page == 4) {
            EndLoginWithText(text);
            return;
        }
        view.SetTone(TradeCtl::Label15, TradeTone::Red);
        view.SetText(TradeCtl::Label15, text);
        view.SetVisible(TradeCtl::Label15, true);
        if (st.page != 14) {
            TradeMessage(text, plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
            view.FocusOrderPanel();
        }
        return;
    }
    if (TradePanel().page == 4) {
        view.SetText(TradeCtl::Label10, "正在查询当日成交...");
    } else {
        view.SetTone(TradeCtl::Label15, TradeTone::Blue);
        view.SetText(TradeCtl::Label15, "正在查询当日成交...");
    }
}

void QueryDayPositions() {
    EmptyPositions();
    const TraderApiTable& api = TraderApi();
    int code = api.QueryInvestorPosition ? api.QueryInvestorPosition(QueryFlag()) : -1;
    if (code != 0) {
        RefusedStep(5, 15, WithCode("查询持仓失败 (%i) ", code));
        return;
    }
    if (TradePanel().page == 5) TradeView().SetText(TradeCtl::Label10, "正在查询持仓...");
}

void StartBankStage() {
    GetTradeBooks().BankList.Clear();
    TradeView().ClearItems(TradeCtl::XPComboBoxBank);
    // Without the library's bank entry the login goes on as if no bank had answered.
    if (!TraderApi().QueryBank || TraderApi().QueryBank() != 0) {
        PostTradeEventToSelf(TRADE_EVT_BANKS, TRADE_STATUS_NONE_LEFT);
        return;
    }
    TradeView().SetTone(TradeCtl::Label10, TradeTone::Blue);
    TradeView().SetText(TradeCtl::Label10, "正在查询转帐银行...");
}
