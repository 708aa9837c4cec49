// The frame's calls into subsystems that join the program later (trading, automatic orders, alarms,
// options, the indicator library, the keyboard search, the peer link, companion programs). Each entry is
// filled by the subsystem named beside it, from client/app/Subsystems.cpp InstallSubsystems() (or the
// installation it calls); an empty entry is skipped, so the frame runs without it.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;

// What the keyboard search pop-up is opened with and what the user chose in it.
struct KeyboardSearchRequest {
    uint32_t character = 0;  // the typed character, the pop-up's edit starts with it
    plat::LParam lParam = 0; // of the typed character's message
    int viewType = 0;        // of the active pane, 0 without one
    QPoint bottomRight;      // screen point the pop-up's bottom-right corner goes to
};
struct KeyboardSearchResult {
    enum Kind { NONE = 0, STOCK = 1, INDICATOR = 2, PAGE = 3, HOTKEY = 4 };
    int kind = NONE;
    STKPTR stock;
    std::string indicator; // GBK
    int pageTag = 0;       // the page's list position + 1
    int hotkeyRow = -1;    // the chosen hot-key table row
};

// The drawing-tool palette of the K-line chart, held by the frame.
class LineToolPalette {
public:
    virtual ~LineToolPalette() = default;
    virtual QWidget* Widget() = 0;
    virtual bool ButtonDown(int kind) const = 0; // line kinds 1 to 29
    virtual void SetButtonDown(int kind, bool down) = 0;
    virtual void ReleaseButtons() = 0;
};

// One group of the indicator library: its name and its indicators' names and descriptions (GBK).
struct IndexGroupInfo {
    std::string name;
    std::vector<std::pair<std::string, std::string>> indicators;
};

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
    std::function<void()> stopPeerLink;  // trading connection (11): the peer link
    std::function<void()> startPeerLink; // once the quote login has succeeded
    // At the program's close: no stop or condition order fires any more, and the list of active condition
    // orders is emptied (its file stays as it is).
    std::function<void()> stopAutoOrders;
    // The end of the trading session at the program's close (the investor id); the trade log stays open
    // for the frame's last records until closeTradeLog.
    std::function<std::string()> finalizeTrading;
    // The contract table of the ended session is freed.
    std::function<void()> freeContractTable;
    std::function<void()> closeTradeLog;
    std::function<void(const std::string& investor)> saveTradePanelPlacement;
    // The trading panel's own window follows the place the frame decided (TMFrame::PlaceTradePanel):
    // into the docked place, or a window of its own that is shown or hidden.
    std::function<void(bool floating, bool shown)> moveTradePanel;
    std::function<std::string()> tradeInvestorId; // the account logged in to trading, or empty
    // The trading panel floats (its setting) and shows a page of a logged-in account: it opens at the next
    // start as it does when its menu item is checked.
    std::function<bool()> tradePanelFloatsLoggedIn;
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
    std::function<void(int market)> rearmAlarms; // a market's new trading day: its alarms fire again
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

    // ---- the quote board and the status bar
    // Quote list and security selection (7), the user block editors: the block dialog in its editing
    // mode for user blocks, captioned 选择报价排板块: the block the user confirmed, or -1 when none.
    std::function<int(int currentBlockId)> chooseQuoteBoardBlock;
    // Intraday chart (8): an intraday pane shows its tick chart (true) or its minute trend (false).
    std::function<void(class TMultiViewChild* pane, bool tickChart)> setTrendTickMode;
    // Intraday chart (8): the average line of the intraday series follows 均价计算模式 of the test tools:
    // the market's own setting while 服务端优先 is checked, else mode 1 采用金额, 2 累计金额, 0 累计笔数.
    std::function<void(bool serverFirst, int mode)> setAvgCalcMode;
    // Quote list (7), after the quote links came back: the list sorts again with a fresh request; false
    // when its order asks nothing of the server.
    std::function<bool(class TMultiViewChild* pane)> sortListAgainAfterReconnect;

    // ---- options analytics
    // The option screening dialog, made on first use with the frame as owner, shown and brought forward.
    std::function<void(class QWidget* owner)> showOptionFilter;

    // ---- dialogs and windows of other subsystems that the frame's commands open
    // The keyboard search pop-up, shown modally; false when nothing was chosen.
    std::function<bool(const KeyboardSearchRequest& request, KeyboardSearchResult* result)> keyboardSearch;
    // The user block list for picking one block (caption given): its id, or -1.
    std::function<int(const std::string& captionUtf8)> chooseUserBlock;
    std::function<void()> editUserBlocks;     // the user block list in its editing mode
    std::function<void()> periodOrderDialog;  // the period cycle-order dialog
    std::function<void()> indexManagerDialog; // the indicator manager (under the library's lock)
    std::function<std::vector<IndexGroupInfo>()> indexLibrary;
    // Where an indicator (GBK name, case-insensitive) draws: 0 sub chart, 1 main-chart overlay, 2 main
    // chart; -1 when the library has none of that name.
    std::function<int(const std::string& nameGbk)> findIndexPlacement;
    std::function<void()> showAlarmList;       // the alarm settings list
    std::function<void()> showTriggeredAlarms; // the window of triggered alarms
    // The system message window of a kind ('a' web system message, 'c' disclaimer): false when it
    // has nothing to show.
    std::function<bool(char kind, const std::string& captionUtf8)> showSystemMessage;
    std::function<int()> chooseMarket; // the market chooser: a market index, or -1
    // The security picker (modal): true with the chosen security.
    std::function<bool(STKPTR* chosen)> chooseSecurity;
    // The open security picker (null when none): a character typed into it opens the keyboard search for
    // it, and a security chosen there goes to it (true when one took it, closing with OK).
    std::function<QWidget*()> openPicker;
    std::function<bool(const STKPTR& stock)> pickerTakeStock;
    std::function<std::unique_ptr<LineToolPalette>(QWidget* frame)> createLineToolBox;

    // ---- the trading panel's keyboard (its tree, its order panels, its quick order panel and its login
    // page)
    // The key goes to the trading panel first, docked or floating: true when it took the key (then *vk is
    // 0); a key it leaves goes on through the frame's routing.
    struct KeyState {
        bool ctrl = false, shift = false, alt = false;
        bool repeat = false; // a held key's repeat
    };
    std::function<bool(QWidget* focus, uint32_t* vk, const KeyState& state)> tradePanelKey;
    // True while the quick-order panel's 屏蔽行情快捷键 keeps keys from the quote hot keys.
    std::function<bool(QWidget* focus, uint32_t vk)> quoteKeysBlocked;
    // The wheel over a price edit of an order panel: true when it moved the price (focus there).
    std::function<bool(QWidget* focus, bool forward)> tradePanelWheel;
    // Hot-key command 网上交易 after showing the panel: the keyboard order panel's buttons take the focus
    // (in the keyboard order mode, when the panel is not hidden).
    std::function<void()> focusOrderButtons;
    // A press outside the floating trading panel hides it when the trading settings say so.
    std::function<void(QWidget* pressed)> tradePanelOutsidePress;
};

FrameSeams& GetFrameSeams();
