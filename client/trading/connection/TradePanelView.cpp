// The trading panel's state and the surface the engines write to.
#include "trading/connection/TradePanelView.h"

namespace {
TradePanelView* g_view = nullptr;
}

TradePanelState& TradePanel() {
    static TradePanelState state;
    return state;
}

TradePanelView& TradeView() {
    static TradePanelView none;
    return g_view ? *g_view : none;
}

void SetTradePanelView(TradePanelView* view) {
    g_view = view;
}

void SetTradePage(int page) {
    TradePanel().page = page;
    TradeView().LayOut();
}
