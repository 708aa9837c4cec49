// Installs the order entry into the frame's seams, the panes' hooks, the trading connection's services and
// the trading panel form.
#include "trading/orders/OrdersInstall.h"

#include "mainframe/FrameSeams.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderPanelsForm.h"
#include "trading/orders/OrderTasks.h"
#include "views/Mvchild.h"

void InstallOrderEntry() {
    FrameSeams& s = GetFrameSeams();
    s.rebuildContractTable = [](int marketIndex) { RebuildContractTable(marketIndex); };
    s.tradeTimer = [] { OnTradeTimer(); };
    s.isOrderPanelStock = [](const STKPTR& stock) { return IsOrderPanelStock(stock); };
    s.updateOrderPanelQuote = [](const STKPTR& stock, const STKQUOTE* q) { UpdateOrderPanelQuote(stock, q); };
    GetPaneFrameHooks().fillOrderPanelFromStock = [](const STKPTR& stock, int flag) {
        FillOrderPanelFromStock(stock, flag != 0);
    };
    OrderEntryServices& o = OrderEntry();
    o.onTaskOrderStatus = [](const CXemoOrderField* order) { OnTaskOrderStatus(order); };
    o.onTaskCancelError = [](const char* record) { return OnTaskCancelError(record); };
    o.checkOrderTaskTimeouts = [] { CheckOrderTaskTimeouts(); };
    o.clearOrderTasks = [] { ClearOrderTasks(); };
    o.updateClosableLabel = [] { UpdateClosableLabel(); };
    // After the reply for buying, the quantity for selling.
    o.queryOpenableVolume = [] { QueryOpenableVolume(false, '1'); };
    TradePanelFormHooks& h = GetTradePanelFormHooks();
    h.built = [](TradePanelForm* form) { BuildOrderPanels(form); };
    h.laidOut = [](TradePanelForm* form) { LayOutOrderPanels(form); };
    h.taskButton = [] { AbortOrderTasks(); };
}
