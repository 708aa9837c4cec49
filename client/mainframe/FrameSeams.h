// The frame's calls into subsystems that join the program later (trading, automatic orders, alarms,
// options, the indicator library, the keyboard search, the peer link, companion programs). Each entry is
// filled by the subsystem named beside it, from client/app/Subsystems.cpp InstallSubsystems() (or the
// installation it calls); an empty entry is skipped, so the frame runs without it.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <functional>
#include <string>

struct FrameSeams {
    // ---- start-up and shut-down
    std::function<void()> initIndexLibrary; // the indicator library loads (formula engine, 9)
    // Trading connection (11): the trading panel's stages (0: libraries), the trader library's
    // TradeInitialize bound, the end of the trading session (investor id), the panel's placement.
    std::function<void(int stage)> initTradePanel;
    std::function<bool()> traderLibraryBound;
    // Quote list and security selection (7): the keyboard search pop-up.
    std::function<void()> createKeyboardSearch;
    std::function<void()> deleteKeyboardSearch;
    // Information views and alarms (14): the alarm manager (loads and saves its file) and its windows.
    std::function<void()> createAlarms;
    std::function<void()> deleteAlarms;
    std::function<bool()> alarmsExist;
    std::function<void()> stopPeerLink; // trading connection (11): the peer link
    std::function<std::string()> finalizeTrading;
    std::function<void(const std::string& investor)> saveTradePanelPlacement;
    // Options analytics (13): the option board's column layouts (the quote lists' are saved by the
    // frame itself) and the calculator registry.
    std::function<void()> saveColumnLayouts;
    std::function<void()> releaseCalculators;

    // ---- the quote road
    // Order entry and automatic orders (12): stop and condition orders, the order panels' quotes, the
    // contract table of a re-initialised market.
    std::function<void(const STKPTR& s, const STKQUOTE* q, const STKINFO* info)> checkAutoOrdersOnQuote;
    std::function<bool(const STKPTR& s)> isOrderPanelStock;
    std::function<void(const STKPTR& s, const STKQUOTE* q)> updateOrderPanelQuote;
    std::function<void(int marketIndex)> rebuildContractTable;
    // Information views and alarms (14): the price alarms.
    std::function<void(const STKPTR& s, const STKQUOTE* q)> checkAlarmQuote;
    std::function<void()> rearmAlarms; // midnight: every alarm fires again
    std::function<void()> alarmTimer;
    std::function<void(int marketCode)> saveAlarmsForMarket;
    std::function<void(int marketCode)> loadAlarmsForMarket;
    // Trading connection (11): the trading timer and the trade log (record 3072 texts, only while the
    // log is open).
    std::function<void()> tradeTimer;
    std::function<void(const char* record)> tradeLog;
    // Options analytics (13).
    std::function<bool(int marketCode)> isOptionMarket;
    std::function<void()> initOptionsData;

    // ---- the subscription's other sources, in their order
    std::function<void(EArray<STKMS>* list)> addPeerPositions;    // trading connection (11)
    std::function<void(EArray<STKMS>* list)> addAccountPositions; // order entry (12)
    std::function<void(EArray<STKMS>* list)> addConditionOrders;  // order entry (12)
    std::function<void(EArray<STKMS>* list)> addAlarms;           // alarms (14)
    // The treasury-futures contract codes the basis columns compare against (slots 0 to 3), empty when
    // none: the market data store's (2), filled.
    std::function<std::string(int slot)> deliverableCode;

    // ---- messages handed on
    std::function<void(plat::WParam event, plat::LParam data)> onTradeEvent; // trading connection (11)
    std::function<void(plat::WParam w, plat::LParam l)> onPeerNotify;        // trading connection (11)
    std::function<void()> showAlarms;                                        // alarms (14)
    // Information views (14), message dialogs: 1 the system messages, 2/3 the real-time pop-up, -1 the
    // update notice after an upgrade, -2 the welcome notice of a first run.
    std::function<void(int mode)> showWebMessages;
    // The online-service companion client, started by the frame (6) once companion programs are built.
    std::function<void()> startOnlineService;

    // ---- the quote board and the status bar
    // Quote list and security selection (7), the user block editors: the block dialog in its editing
    // mode for user blocks, captioned 选择报价排板块: the block the user confirmed, or -1 when none.
    std::function<int(int currentBlockId)> chooseQuoteBoardBlock;
    // Intraday chart (8): an intraday pane shows its tick chart (true) or its minute trend (false).
    std::function<void(class TMultiViewChild* pane, bool tickChart)> setTrendTickMode;

    // ---- options analytics
    // The option screening dialog, made on first use with the frame as owner, shown and brought forward.
    std::function<void(class QWidget* owner)> showOptionFilter;
};

FrameSeams& GetFrameSeams();
