// The frame's calls into subsystems that join the program later (trading, automatic orders, alarms,
// options, the indicator library, the keyboard search, the peer link, companion programs). Each entry is
// filled in by its subsystem; an empty entry is skipped, so the frame runs without them.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <functional>
#include <string>

struct FrameSeams {
    // ---- start-up and shut-down
    std::function<void()> initIndexLibrary;        // the indicator library loads
    std::function<void(int stage)> initTradePanel; // the trading panel's stages (0: libraries)
    std::function<bool()> traderLibraryBound;      // the trader library's TradeInitialize is bound
    std::function<void()> createKeyboardSearch;    // the keyboard search pop-up
    std::function<void()> deleteKeyboardSearch;
    std::function<void()> createAlarms; // the alarm manager (loads its file)
    std::function<void()> deleteAlarms; // alarm windows and manager (saves its file)
    std::function<bool()> alarmsExist;
    std::function<void()> stopPeerLink;
    std::function<std::string()> finalizeTrading; // investor id; the trading session ends
    std::function<void(const std::string& investor)> saveTradePanelPlacement;
    std::function<void()> saveColumnLayouts;  // the quote lists' and the option board's layouts
    std::function<void()> releaseCalculators; // the calculator registry

    // ---- the quote road
    std::function<void(const STKPTR& s, const STKQUOTE* q, const STKINFO* info)> checkAutoOrdersOnQuote;
    std::function<bool(const STKPTR& s)> isOrderPanelStock;
    std::function<void(const STKPTR& s, const STKQUOTE* q)> updateOrderPanelQuote;
    std::function<void(const STKPTR& s, const STKQUOTE* q)> checkAlarmQuote;
    std::function<void()> rearmAlarms; // midnight: every alarm fires again
    std::function<void()> alarmTimer;
    std::function<void()> tradeTimer;
    std::function<void(int marketIndex)> rebuildContractTable;
    std::function<void(int marketCode)> saveAlarmsForMarket;
    std::function<void(int marketCode)> loadAlarmsForMarket;
    std::function<bool(int marketCode)> isOptionMarket;
    std::function<void()> initOptionsData;
    std::function<void(const char* record)> tradeLog; // record 3072 texts, only while the log is open

    // ---- the subscription's other sources, in their order
    std::function<void(EArray<STKMS>* list)> addPeerPositions;
    std::function<void(EArray<STKMS>* list)> addAccountPositions;
    std::function<void(EArray<STKMS>* list)> addConditionOrders;
    std::function<void(EArray<STKMS>* list)> addAlarms;
    // The treasury-futures deliverable bond codes (slots 0 to 3), empty when none.
    std::function<std::string(int slot)> deliverableCode;

    // ---- messages handed on
    std::function<void(plat::WParam event, plat::LParam data)> onTradeEvent;
    std::function<void(plat::WParam w, plat::LParam l)> onPeerNotify;
    std::function<void()> showAlarms;
    // 1 the system messages, 2/3 the real-time pop-up, -1 the update notice after an upgrade, -2 the
    // welcome notice of a first run.
    std::function<void(int mode)> showWebMessages;
    std::function<void()> startOnlineService;

    // ---- the quote board and the status bar
    // The block dialog in its editing mode for user blocks, captioned 选择报价排板块: the block the user
    // confirmed, or -1 when none was chosen.
    std::function<int(int currentBlockId)> chooseQuoteBoardBlock;
    // An intraday pane shows its tick chart (true) or its minute trend (false).
    std::function<void(class TMultiViewChild* pane, bool tickChart)> setTrendTickMode;
};

FrameSeams& GetFrameSeams();
