// What the trading connection calls of the order entry that builds on it: the stop lists of the
// positions, the order tasks, the orders kept for the open, the condition orders, the order panels and
// the account windows. Each entry is filled by the part that provides it; an empty entry is skipped (the
// feature is not there), so the connection runs without them.
#pragma once

#include "trading/connection/TradeBooks.h"

#include <functional>
#include <string>

struct OrderEntryServices {
    // ---- stop lists of the position rows
    // An opening fill of v lots at p went to the row (the fill's automatic stops are attached; the open
    // stop dialog reloads its list).
    std::function<void(InvestorPosition_Lite& row, const Trade_Lite& fill, int v, double p)>
        stopsOnOpeningFill;
    // A closing fill left the row with lots: its stop list is trimmed and saved.
    std::function<void(InvestorPosition_Lite& row)> stopsOnClosingFill;
    // A closing fill emptied the row, which is about to be removed: its stop list is released and saved.
    std::function<void(InvestorPosition_Lite& row)> stopsOnRowEmptied;
    // A row was born of an opening fill (it shares the stop list of its contract, side and hedge).
    std::function<void(InvestorPosition_Lite& row, const Trade_Lite& fill)> stopsOnRowAdded;
    // Rows are about to move and have moved: the open stop dialog is bound to its row again.
    std::function<void()> beforePositionsMove;
    std::function<void()> afterPositionsMove;
    // The account's stop files are attached to the rows (trade date yyyymmdd); the stops are released.
    std::function<void(int tradeDate)> loadStopOrders;
    std::function<void()> freeStopOrders;

    // ---- order tasks
    std::function<void(const CXemoOrderField* order)> onTaskOrderStatus;
    // A refused cancel: true when a task took it (data: reference, then the text at byte 13).
    std::function<bool(const char* data)> onTaskCancelError;
    // An order the trading system refused after taking it (its reference; the text, GBK): true when a
    // task took it and told the user.
    std::function<bool(const char* orderRef, const char* text)> onTaskOrderRefused;
    std::function<void()> checkOrderTaskTimeouts;
    std::function<void()> clearOrderTasks;

    // ---- orders kept for the open, condition orders, arming after login
    std::function<void()> loadPendingOrders; // appends the open-trigger orders to the order book
    std::function<bool()> hasPendingOrders;
    std::function<void()> savePendingOrders; // writes the open-trigger orders of the book to Pending.dat
    std::function<void(int tradeDate)> loadConditionOrders;
    std::function<void()> clearConditionOrders;
    std::function<void()> refreshConditionOrderSecurities; // after the contract table was rebuilt
    std::function<void()> checkTimedConditionOrders;
    std::function<void()> loadAutoStops; // writes the automatic stops of every product to the trade log
    // The condition orders: one waits to be armed; a quote of their security tests the price-triggered ones.
    std::function<bool()> hasConditionOrdersArmed;
    std::function<void(const STKPTR& s, const STKQUOTE* q, const STKINFO* info)> conditionOrdersOnQuote;
    // The positions list's stop columns of the row's position.
    std::function<void(InvestorPosition_Lite& row)> updatePositionStopColumns;
    // The nearest stop and take-profit of a row with the lots set at each (0 lots: none).
    std::function<void(const InvestorPosition_Lite& row, double* stop, int* stopQty, double* profit,
                       int* profitQty)>
        nearestStops;
    std::function<bool()> hasArmedAutoOrders;
    // The stop dialog of the selected position (the positions menu's 止损止盈).
    std::function<void()> editPositionStops;
    std::function<void()> fillAutoOrderConfirmList;
    std::function<void()> armAutoOrders; // the confirmation page's 确认: arms and opens the trading pages
    std::function<void()> disarmAutoOrders; // logging out: no stop or condition order fires any more
    // The confirmation page: the item behind a row's code (group × 100000000 + index × 10000 + sub-index)
    // deleted, or every item; the list is filled again afterwards.
    std::function<void(int code)> deleteAutoOrder;
    std::function<void()> deleteAllAutoOrders;
    // A row of the confirmation list became selected (its code): its security is shown in the active pane.
    std::function<void(int code)> autoOrderRowSelected;
    std::function<void(const char* exchange)> sendPendingOrders;
    std::function<void(const char* exchange)> fireConditionOrdersAtOpen;

    // ---- order panels and lists
    std::function<void()> updateClosableLabel;
    std::function<void()> resetOrderPanels; // stage 1 of a login: the panels empty for the new account
    std::function<void()> queryOpenableVolume; // the open-sell quantity after the open-buy reply
    std::function<void()> queryOpenableAfterFill; // the quantities and funds again, from the open-buy one
    std::function<void()> updateQuickOrderLabels;

    // ---- the lists fill the order panels
    // A positions row became selected while the positions tab is chosen (its contract, direction and part
    // words); an orders or trades row became selected (its contract).
    std::function<void(const std::string& contract, const std::string& direction, const std::string& part)>
        positionRowSelected;
    std::function<void(const std::string& contract)> orderOrTradeRowSelected;
    // A double click on a position (its index in Positions) or an order (its index in the order book); a
    // left click into a position's stop columns.
    std::function<void(int index)> positionDoubleClicked;
    std::function<void(int index)> positionStopsClicked;
    std::function<void(int index)> orderDoubleClicked;

    // ---- account windows
    std::function<bool()> reportWindowOpen;
    // The statement reply goes to the report window (data: the file's path or the library's notice, as the
    // library gives them); a failed query with the library's text (UTF-8, empty when it gave none).
    std::function<void(const char* data)> reportTakeStatement;
    std::function<void(const std::string& text)> reportQueryFailed;
    std::function<void(const CXemoCfmmcField& field)> showCfmmcForm;
    // The navigation's trade parameters dialog and trade and account report window (modal, the page stays).
    std::function<void()> openTradeParameters;
    std::function<void()> openTradeReport;
};

OrderEntryServices& OrderEntry();
