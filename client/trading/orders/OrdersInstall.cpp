// Installs the order entry into the frame's seams, the panes' hooks, the trading connection's services and
// the trading panel form.
#include "trading/orders/OrdersInstall.h"

#include "chart/ChartServices.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeListActions.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradeSettings.h"
#include "trading/connection/TraderApi.h"
#include "trading/orders/ArmConfirm.h"
#include "trading/orders/AutoStops.h"
#include "trading/orders/ConditionOrderPages.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/ListPanelFill.h"
#include "trading/orders/OptionDlg.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderPanelsForm.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/PanelCommands.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/QuickKeys.h"
#include "trading/orders/StopDialogModel.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrderDialog.h"
#include "trading/orders/StopOrders.h"
#include "trading/orders/StopRefusals.h"
#include "trading/orders/TradePanelKeys.h"
#include "views/Mvchild.h"

#include "platform/AppMessages.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>

namespace {

bool InTradePanel(const TradePanelForm* f, const QWidget* w) {
    return f && w && (w == f || f->isAncestorOf(w));
}

// The main window, or the trading panel's own window while it floats, has the focus.
bool InFrameWindows(const TradePanelForm* f, const QWidget* w) {
    if (!f || !w) return false;
    const QWidget* top = w->window();
    return top == f->window() || (f->Frame() && top == static_cast<const QWidget*>(f->Frame()));
}

// Keys and the wheel over the trading panel.
void InstallOrderKeys(FrameSeams& s) {
    // The trading panel's keys come first in the frame's key routing, docked or floating.
    s.tradePanelKey = [](QWidget* focus, uint32_t* vk, const FrameSeams::KeyState& k) {
        TradePanelKeyPress press;
        press.ctrl = k.ctrl;
        press.shift = k.shift;
        press.alt = k.alt;
        press.repeat = k.repeat;
        return TradePanelKeyDown(focus, vk, press);
    };
    // 屏蔽行情快捷键 keeps keys from the main window's views; other windows of the program keep theirs, and
    // an edit box of the main window keeps what is typed into it (its function keys do not reach the hot
    // keys either).
    s.quoteKeysBlocked = [](QWidget* focus, uint32_t vk) {
        TradePanelForm* f = GetTradePanelForm();
        if (!InFrameWindows(f, focus)) return false;
        if (plat::IsTextInput(focus) && !(vk >= plat::VK_F1 && vk <= plat::VK_F12)) return false;
        return QuoteKeysBlocked(vk, InTradePanel(f, focus));
    };
    // The wheel over a panel's price edit steps the price one tick (the wheel goes on to the edit).
    s.tradePanelWheel = [](QWidget* focus, bool forward) {
        const QString name = focus ? focus->objectName() : QString();
        const int panel = name == QLatin1String("XPEdit1002") ? 0 : name == QLatin1String("XPEdit2") ? 1 : -1;
        if (panel < 0 || !InTradePanel(GetTradePanelForm(), focus)) return false;
        PriceSpin(panel, forward ? 1 : -1);
        return true;
    };
}

// The order panel follows the quotes, the panes and the charts.
void InstallOrderPanelSeams(FrameSeams& s) {
    s.rebuildContractTable = [](int marketIndex) { RebuildContractTable(marketIndex); };
    s.tradeTimer = [] {
        OnTradeTimer();
        AutoReloginTick(plat::TickCount());
        // Idle too long, the trading panel locks itself; else the keypad may take the focus back.
        if (ApplyIdleLock(plat::TickCount(), plat::LastInputTick())) return;
        KeyboardFocusTick(GetTradePanelForm());
    };
    // The order panel's contract is subscribed with the positions'.
    s.addAccountPositions = [positions = s.addAccountPositions](EArray<STKMS>* list) {
        if (positions) positions(list);
        if (!OrderPanelStock.IsValid()) return;
        const STKMS key(OrderPanelStock);
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetAt(i) == key) return;
        list->Add(key);
    };
    s.isOrderPanelStock = [](const STKPTR& stock) { return IsOrderPanelStock(stock); };
    s.updateOrderPanelQuote = [](const STKPTR& stock, const STKQUOTE* q) { UpdateOrderPanelQuote(stock, q); };
    GetPaneFrameHooks().fillOrderPanelFromStock = [](const STKPTR& stock, int flag) {
        FillOrderPanelFromStock(stock, flag != 0);
    };
    // A price clicked in a chart's quote panel goes into the order panel with its contract.
    GetChartFrameHooks().fillOrderPanelWithPrice = [](STKPTR stock, double price, uint8_t flag) {
        return FillOrderPanelWithPrice(stock, price, static_cast<char>(flag));
    };
}

// The order-task runner and the lists that fill the order panels.
void InstallOrderTaskServices(OrderEntryServices& o) {
    o.onTaskOrderStatus = [](const CXemoOrderField* order) { OnTaskOrderStatus(order); };
    o.onTaskCancelError = [](const char* record) { return OnTaskCancelError(record); };
    o.onTaskOrderRefused = [](const char* ref, const char* text) { return OnTaskOrderRefused(ref, text); };
    // A position left without its stop is told once the trade event that found it has been handled.
    SetUnprotectedPositionReporter([](const std::string& message) {
        QTimer::singleShot(0, qApp, [message] {
            TradeMessage(message, plat::kTitleWarning, plat::MB_ICONWARNING | plat::MB_TOPMOST);
        });
    });
    o.checkOrderTaskTimeouts = [] { CheckOrderTaskTimeouts(); };
    o.clearOrderTasks = [] { ClearOrderTasks(); };
    o.updateClosableLabel = [] { UpdateClosableLabel(); };
    o.resetOrderPanels = [] { ResetOrderPanelsForLogin(); };
    o.updateQuickOrderLabels = [] {
        if (TradePanelForm* f = GetTradePanelForm())
            AfterTradeLogin(f);
        else
            ApplyOrderPanelSettings(STKPTR());
    };
    o.autoOrderRowSelected = [](int code) {
        if (TradeSettings.SyncContract && LinkViewsToStock) {
            const STKPTR s = AutoOrderSecurity(code);
            if (s.IsValid()) LinkViewsToStock(s);
        }
    };
    // The lists fill the order panels.
    o.positionRowSelected = [](const std::string& contract, const std::string& direction,
                               const std::string& part) { PositionRowSelected(contract, direction, part); };
    o.orderOrTradeRowSelected = [](const std::string& contract) { OrderOrTradeRowSelected(contract); };
    o.positionDoubleClicked = [](int index) { PositionDoubleClicked(index); };
    o.positionStopsClicked = [](int index) { PositionStopsClicked(index); };
    o.orderDoubleClicked = [](int index) { OrderDoubleClicked(index); };
    // After the reply for buying, the quantity for selling.
    o.queryOpenableVolume = [] { QueryOpenableVolume(false, '1'); };
    o.queryOpenableAfterFill = [] { AskAccountLineAgain(); };
}

// Stops of the positions and their dialog.
void InstallStopServices(FrameSeams& s, OrderEntryServices& o) {
    s.checkAutoOrdersOnQuote = [](const STKPTR& stock, const STKQUOTE* q, const STKINFO* info) {
        CheckAutoOrdersOnQuote(stock, q, info);
    };
    // The open stop dialog follows the fills of its position.
    static auto tellDialog = [](const InvestorPosition_Lite& row, const StopOrder* added) {
        if (TSetStopOrderDlg* dlg = OpenStopOrderDialog()) dlg->OnFill(row, added);
    };
    o.stopsOnOpeningFill = [](InvestorPosition_Lite& row, const Trade_Lite& fill, int v, double p) {
        const StopOrder* last = nullptr;
        if (AttachFillStops(row, fill, v, p))
            for (last = row.Stops ? row.Stops->First : nullptr; last && last->Next;)
                last = last->Next;
        tellDialog(row, last);
        UpdatePositionStopColumns(row);
    };
    o.stopsOnRowAdded = [](InvestorPosition_Lite& row, const Trade_Lite& fill) {
        StopsOnRowAdded(row, fill);
        tellDialog(row, nullptr);
        UpdatePositionStopColumns(row);
    };
    o.stopsOnClosingFill = [](InvestorPosition_Lite& row) {
        StopsOnClosingFill(row);
        tellDialog(row, nullptr);
        UpdatePositionStopColumns(row);
    };
    // Rows move: the dialog's row is found again by its position and part.
    static InvestorPosition_Lite moving;
    o.beforePositionsMove = [] {
        StopDialogModel* m = OpenStopDialog();
        if (m && m->Row()) std::memcpy(static_cast<void*>(&moving), m->Row(), sizeof(moving));
    };
    o.afterPositionsMove = [] {
        StopDialogModel* m = OpenStopDialog();
        if (!m) return;
        InvestorPosition_Lite* found = nullptr;
        for (int i = 0; i < Positions.GetCount() && !found; ++i) {
            InvestorPosition_Lite& r = Positions.GetData()[i];
            if (r.Direction == moving.Direction && r.HedgeFlag == moving.HedgeFlag &&
                r.PositionPart == moving.PositionPart && SameContractCode(r.Contract, moving.Contract))
                found = &r;
        }
        m->Rebind(found);
        if (!found)
            if (TSetStopOrderDlg* dlg = OpenStopOrderDialog()) dlg->reject();
    };
    o.stopsOnRowEmptied = [](InvestorPosition_Lite& row) { StopsOnRowEmptied(row); };
    o.loadStopOrders = [](int tradeDate) {
        LoadStopOrders(tradeDate);
        for (int i = 0; i < Positions.GetCount(); ++i)
            UpdatePositionStopColumns(Positions.GetData()[i], i);
    };
    // The positions list shows each position's nearest stop and take-profit.
    o.nearestStops = [](const InvestorPosition_Lite& row, double* stop, int* stopQty, double* profit,
                        int* profitQty) { GetNearestStops(row, stop, stopQty, profit, profitQty); };
    o.updatePositionStopColumns = [](InvestorPosition_Lite& row) { UpdatePositionStopColumns(row); };
    // Only the stop lists: a refresh or a link coming back leaves the automatic orders armed.
    o.freeStopOrders = [] { FreeStopOrders(); };
    o.loadAutoStops = [] { LoadAutoStops(); };
    o.hasArmedAutoOrders = [] { return HasArmedAutoOrders(); };
    o.armAutoOrders = [] { ArmAutoOrders(); };
    o.disarmAutoOrders = [] { AutoOrdersArmed = false; };
    o.editPositionStops = [] { StopButtonClick(); };
}

// Orders kept for the open and condition orders.
void InstallPendingAndConditionOrders(FrameSeams& s, OrderEntryServices& o) {
    o.loadPendingOrders = [] { LoadPendingOrders(); };
    o.hasPendingOrders = [] { return HasPendingOrders(); };
    o.savePendingOrders = [] { SavePendingOrders(); };
    o.sendPendingOrders = [](const char* exchange) { SendPendingOrders(exchange); };
    o.loadConditionOrders = [](int tradeDate) { LoadConditionOrders(tradeDate); };
    o.clearConditionOrders = [] { ClearConditionOrders(); };
    o.refreshConditionOrderSecurities = [] { RefreshConditionOrderSecurities(); };
    o.checkTimedConditionOrders = [] { CheckTimedConditionOrders(); };
    o.hasConditionOrdersArmed = [] { return HasConditionOrdersArmed(); };
    o.conditionOrdersOnQuote = [](const STKPTR& st, const STKQUOTE* q, const STKINFO* info) {
        ConditionOrdersOnQuote(st, q, info);
    };
    o.fireConditionOrdersAtOpen = [](const char* exchange) { FireConditionOrdersAtOpen(exchange); };
    o.fillAutoOrderConfirmList = [] { FillAutoOrderConfirmList(); };
    o.deleteAutoOrder = [](int code) { DeleteAutoOrder(code); };
    o.deleteAllAutoOrders = [] { DeleteAllAutoOrders(); };
    s.addConditionOrders = [](EArray<STKMS>* list) { AddConditionOrderSecurities(list); };
    InstallConditionOrderPages();
}

// The trading panel's hooks, the lists' quick orders and the modify.
void InstallPanelHooks() {
    SetCloseAllHandler([] { CloseAllPositions(); });
    GetChartFrameHooks().pressOrderPanelButton = [] { PressOrderPanelButton(); };
    TradePanelFormHooks& h = GetTradePanelFormHooks();
    h.built = [](TradePanelForm* form) { BuildOrderPanels(form); };
    h.laidOut = [](TradePanelForm* form) { LayOutOrderPanels(form); };
    h.taskButton = [] { AbortOrderTasks(); };
    OrderEntry().openTradeParameters = [] { RunTradeParametersDialog(); };
    // The lists' quick close, reverse and lock go through the order-task runner.
    SetQuickTaskRunner([](const std::vector<QuickOrderTask>& tasks) { RunQuickOrderTasks(tasks); });
    // A modify hands the order to the order panel once its cancel is through.
    SetOrderPanelLoader(
        [](const CXemoOrderField& order, int volumeLeft) { LoadOrderIntoPanel(order, volumeLeft); });
}

} // namespace

void InstallOrderEntry() {
    FrameSeams& s = GetFrameSeams();
    InstallOrderKeys(s);
    InstallOrderPanelSeams(s);
    OrderEntryServices& o = OrderEntry();
    InstallOrderTaskServices(o);
    InstallStopServices(s, o);
    InstallPendingAndConditionOrders(s, o);
    InstallPanelHooks();
}
