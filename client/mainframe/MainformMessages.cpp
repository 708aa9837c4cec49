// The frame's window procedure and the real-time dispatch: every message the rest of the program sends
// to the frame, the road of a pushed quote to the panes and the other receivers, and the market
// re-initialisation after a name table arrives.
#include "mainframe/Mainform.h"

#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/Startup.h"
#include "foundation/UtilData.h"
#include "mainframe/Aboutbox.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BondData.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataCenter.h"
#include "marketdata/NewsIndex.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "network/DayAnswers.h"
#include "network/LinkControl.h"
#include "network/LoginRecords.h"
#include "network/LoginThread.h"
#include "network/NetRecords.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "network/TimeRecorder.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The status-bar news ticker holds at most this many messages.
constexpr size_t kMaxTickerMessages = 20;

ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}

bool IsChartPane(const TMultiViewChild* p) {
    return p && IsChartView(p->attr.viewType);
}

// WM_DATA_NOTIFY kind the frame posts itself: the quotes of the turn go to the panes.
constexpr uint32_t kDataDeliverQuotes = 0x10007;

} // namespace

void TMFrame::NotifyAllViews(int code, STKPTR stock, int param, intptr_t extra) {
    if (code == NOTIFY_BLOCK_CHANGED && DrawGrid1->isVisible() && QuoteBoardBlockId >= 0 &&
        param == QuoteBoardBlockId) {
        RefillQuoteBoard();
        UpdateSubscription(true);
        DrawGrid1->update();
    }
    if (!PageContainer) return;
    // The pane count is taken once: a pane's handler must not change the page during the broadcast.
    const int n = PageContainer->panes.GetCount();
    for (int i = n - 1; i >= 0; --i) {
        if (i >= PageContainer->panes.GetCount()) continue;
        TMultiViewChild* p = PageContainer->panes.GetAt(i);
        if (!p || !p->ready || p->attr.viewType == VIEW_TYPE_NONE) continue;
        p->Notify(code, stock, param, extra);
    }
}

// ---- the window procedure

namespace {

// The window procedure's handlers of its longer messages.
void WMSysCommand(TMFrame& frame, plat::WParam wParam) {
    // The standard window commands of the frame's own caption buttons.
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
        frame.close();
        break;
    case SC_MINIMIZE:
        frame.showMinimized();
        break;
    case SC_MAXIMIZE:
        frame.showMaximized();
        break;
    case SC_RESTORE:
        frame.showNormal();
        break;
    default:
        break;
    }
}

void WMLinkViews(TMFrame& frame, plat::LParam lParam) {
    auto* src = reinterpret_cast<TMultiViewChild*>(lParam);
    if (!frame.PageContainer || !frame.PageContainer->HasPane(src) || !src->linked) return;
    frame.ForEachPane([&](TMultiViewChild* p) {
        if (p != src && p->linked && IsChartPane(p))
            p->Notify(NOTIFY_SHOW_STOCK, src->attr.stock, src->attr.currentBlock, 0);
    });
}

void WMPeerNotify(TMFrame& frame, plat::WParam wParam, plat::LParam lParam) {
    FrameSeams& s = GetFrameSeams();
    if (wParam == 0) {
        // A K-line pane reloads only its book; an intraday pane its view.
        frame.ForEachPane([](TMultiViewChild* p) {
            if (p->attr.viewType == VIEW_TYPE_TECH)
                plat::SendMessage(p->Handle(), WM_PEER_NOTIFY, 0, 0);
            else if (IsChartPane(p))
                p->LoadView();
        });
    } else if (s.onPeerNotify) {
        s.onPeerNotify(wParam, lParam);
        if (wParam == 2) frame.UpdateSubscription(true);
    }
}

void WMDownloadProgress(TMFrame& frame, plat::WParam wParam, plat::LParam lParam) {
    const int market = static_cast<int>(wParam >> 16);
    const int step = static_cast<int>(wParam & 0xFFFF);
    // The range record of step 1 (from the guarded heap) belongs to the frame, used or not.
    std::unique_ptr<NTBLHEAD, void (*)(NTBLHEAD*)> range(
        step == 1 ? reinterpret_cast<NTBLHEAD*>(lParam) : nullptr, [](NTBLHEAD* p) { MemFree(p); });
    TNormalClnt* info = InfoClient();
    if (!info || market >= GetMarketCount()) return;
    if (step == 1 && range) info->RequestNameTable(market, range.get());
    if (step == 2) info->RequestTradeCodes(market);
    if (step == 3) info->RequestBondValue(market);
}

void WMBlockDeleted(TMFrame& frame, plat::WParam wParam) {
    if (frame.DrawGrid1->isVisible() && frame.QuoteBoardBlockId >= 0 &&
        static_cast<int>(wParam) == frame.QuoteBoardBlockId) {
        frame.QuoteBoardBlockId = -1;
        frame.QuoteBoardBlock = nullptr;
        frame.RefillQuoteBoard();
        frame.UpdateSubscription(true);
        frame.DrawGrid1->update();
    }
    frame.ForEachPane([&](TMultiViewChild* p) {
        if (auto* r = dynamic_cast<TReport*>(p)) r->OnBlockDeleted(static_cast<int>(wParam));
    });
}

} // namespace

plat::LResult TMFrame::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    FrameSeams& s = GetFrameSeams();
    switch (msg) {
    case plat::WM_TIMER:
        if (wParam == 1) Timer1Timer();
        if (wParam == 2) Timer2Timer();
        if (wParam == 3) Timer3Timer();
        return 0;
    case plat::WM_CLOSE:
        close();
        return 0;
    case WM_DATA_NOTIFY:
        OnDataNotify(wParam, lParam);
        return 0;
    case WM_INDEX_CHANGED:
    case WM_INDEX_PARAM_CHANGED:
        ForEachPane([&](TMultiViewChild* p) {
            if (p->attr.viewType == VIEW_TYPE_TECH) plat::SendMessage(p->Handle(), msg, wParam, lParam);
        });
        return 0;
    case WM_SETTINGS_CHANGED:
        OnSettingsChanged(lParam);
        return 0;
    case WM_OPEN_TRADING:
        if (s.traderLibraryBound && s.traderLibraryBound()) ToolButton17Click();
        return 0;
    case WM_SYSCOMMAND:
        WMSysCommand(*this, wParam);
        return 0;
    case WM_START_INFO_CLIENT:
        if (TNormalClnt* info = InfoClient()) {
            info->RequestSystemMessages();
            info->RequestRealtimeMessages(true);
        }
        return 0;
    case WM_LINK_STATE:
        OnLinkState(wParam, lParam);
        return 0;
    case WM_SHOW_ALARMS:
        if (s.showAlarms) s.showAlarms();
        return 0;
    case WM_START_SERVICE:
        if (wParam == 0)
            N64Click();
        else if (wParam == 1)
            ToolButton17Click();
        return 0;
    case WM_INFO_MESSAGE:
        if (TNormalClnt* info = InfoClient())
            ShowMessage(plat::GbkToUtf8(info->GetErrorText()), "提示",
                        plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return 0;
    case WM_SCROLL_MESSAGE:
        if (lParam) OnScrollMessage(reinterpret_cast<const void*>(lParam));
        return 0;
    case WM_LINK_VIEWS:
        WMLinkViews(*this, lParam);
        return 0;
    case WM_OVERLAY_FAILED:
        ShowMessage("叠加品种后时间轴大于1天，无法完成叠加。", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
        return 0;
    case WM_PEER_NOTIFY:
        WMPeerNotify(*this, wParam, lParam);
        return 0;
    case WM_TRADE_EVENT:
        if (s.onTradeEvent) s.onTradeEvent(wParam, lParam);
        return 0;
    case WM_INFO_NOTIFY:
        OnInfoNotify(wParam, lParam);
        return 0;
    case WM_DOWNLOAD_PROGRESS:
        WMDownloadProgress(*this, wParam, lParam);
        return 0;
    case WM_UPDATE_SUBSCRIPTION:
        UpdateSubscription(wParam == 0);
        return 0;
    case WM_BLOCK_DELETED:
        WMBlockDeleted(*this, wParam);
        return 0;
    case WM_RELOAD_ACTIVE_CHART:
        if (PageContainer && IsChartPane(PageContainer->activePane)) PageContainer->activePane->LoadView();
        return 0;
    case WM_VIEW_PROPERTY_CHANGED:
        // Each view re-reads its own property flags; views of later subsystems take the message.
        ForEachPane([&](TMultiViewChild* p) {
            if (auto* r = dynamic_cast<TReport*>(p))
                r->ReloadViewProperty();
            else
                plat::SendMessage(p->Handle(), msg, 0, 0);
        });
        return 0;
    case WM_RELOGIN_DONE:
        plat::KillTimer(hwnd_, 3);
        Timer3Enabled = false;
        Link->OnReloginDone();
        return 0;
    default:
        return plat::DefaultWindowProc(hwnd_, msg, wParam, lParam);
    }
}

// ---- the real-time dispatch

void TMFrame::OnDataNotify(plat::WParam wParam, plat::LParam lParam) {
    const uint32_t kind = static_cast<uint32_t>(wParam);
    switch (kind) {
    case DATA_OPEN_VIEW: {
        auto* a = reinterpret_cast<const VIEW_ATTR_15*>(lParam);
        if (!PageContainer || !a) return;
        if (PageContainer->ShowInLinkedViews(*a, PageContainer->maximizedPane != nullptr)) return;
        if (!PageContainer->activePane) return;
        TMultiViewChild* view = PageContainer->ReplaceView(PageContainer->activePane->node, *a, 1, 1, 1);
        // An intraday chart opens as the tick chart exactly when 闪电图优先 is on.
        if (view && a->viewType == VIEW_TYPE_TREND && GetFrameSeams().setTrendTickMode)
            GetFrameSeams().setTrendTickMode(view, T1->isChecked());
        return;
    }
    case DATA_SERVER_TIME: {
        ServerTimeMinutes = static_cast<int>(TakeServerTime(lParam));
        Panel6->update();
        PrevServerTimeMinutes = ServerTimeMinutes;
        return;
    }
    case DATA_MARKET_STATE:
        OnMarketState(lParam);
        return;
    case DATA_QUOTE:
    case DATA_STATIC:
        OnDataQuote(kind, lParam);
        return;
    case kDataDeliverQuotes:
        deliveryPosted_ = false;
        DeliverQuotes();
        return;
    default:
        if ((kind >> 16) == (DATA_NOTICE >> 16) && (kind & 0xFFFF) == NOTICE_FORCED_RESTART) {
            plat::MessageBox(hwnd_, "因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。", "提示",
                             plat::MB_OK | plat::MB_ICONINFORMATION);
            // The notice may come while a pane's dialog or a question runs its loop: the program ends as
            // a desktop's end ends it, every loop first, so nothing running in one finds its window gone.
            RestartRequested = true;
            EndWithoutQuestions();
        }
        return;
    }
}

void TMFrame::OnMarketState(plat::LParam lParam) {
    DeliverQuotes(); // the panes hear of what came before the reset
    const int newState = static_cast<int>(lParam & 0xFF);
    const int market = static_cast<int>((lParam >> 8) & 0xFF);
    // A market the table does not hold is ignored rather than read as market 0.
    if (market >= GetMarketCount() || !MarketTable.markets[market]) return;
    TMarketData* md = MarketTable.markets[market].get();
    // A class of the market took its new day by itself (its day begins after the market's): the day's
    // ticks and trends start afresh; the market stays in its day.
    if ((lParam >> 24) & 0xFF) {
        ResetMarketQuotes(static_cast<uint8_t>(market));
        return;
    }
    if (newState != 2 && !md->newDay) return;
    const bool newDay = md->newDay != 0;
    md->newDay = 0;
    Panel2->update();
    ResetMarketQuotes(static_cast<uint8_t>(market));
    // The market's trading day moved on: its alarms that fired in the day before fire again. A night
    // session that runs past midnight is still the same trading day, so the calendar's midnight arms none.
    if (newDay && GetFrameSeams().rearmAlarms) GetFrameSeams().rearmAlarms(market);
    const uint8_t type = md->info.marketType;
    if (type == 0 || type == 1 || type == 5)
        md->reinitDue = 1;
    else
        UpdateSubscription(false);
}

void TMFrame::ResetMarketQuotes(uint8_t market) {
    if (market >= GetMarketCount() || !MarketTable.markets[market]) return;
    DeliverQuotes();
    TMarketData* md = MarketTable.markets[market].get();
    // The quotes took the new day's reference where the push link met the new day, in the order of its
    // records, and the panes heard of each security then; clearing them here would wipe what the server
    // sent of the new day since. The day's ticks and trends start afresh.
    md->DeleteTickFolders(true);
    ForgetDayAnswers(market);
    for (int c = 0; c < md->info.classCount; ++c)
        CDataAgent::ReloadMarket(market, c);
    ForEachPane([&](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_REPORT) p->update();
        // A chart of the market finds its security again and starts the new day afresh.
        if ((p->attr.viewType == VIEW_TYPE_TREND || p->attr.viewType == VIEW_TYPE_TECH) &&
            p->attr.stock.market == market)
            if (auto* t = dynamic_cast<FrameCommandTarget*>(p)) t->MarketTablesReloaded();
    });
}

void TMFrame::ReceiveQuote(void* frame, uint32_t kind, const QZMSGPKG* slot) {
    auto* f = static_cast<TMFrame*>(frame);
    f->readOpen_ = true;
    f->OnDataQuote(kind, reinterpret_cast<plat::LParam>(slot));
}

void TMFrame::QuotesReadEnd(void* frame) {
    auto* f = static_cast<TMFrame*>(frame);
    f->readOpen_ = false;
    f->DeliverQuotes();
}

// Each update reaches the engines that must see every quote (orders, alarms, data agents) at once; the
// panes, which only show the newest figures, hear of each changed security once per turn.
void TMFrame::OnDataQuote(plat::WParam kind, plat::LParam record) {
    const auto* slot = reinterpret_cast<const QZMSGPKG*>(record);
    if (!slot) return;
    TimeRecorder* rec = TimeRecorder::Instance();
    rec->Stamp(0, false, 1);
    STKPTR stock = slot->stock; // the copy recomputes the class byte
    const uint32_t flags = slot->flags;
    NoteQuoteForPanes(stock, flags);
    rec->Stamp(0, false, 2);
    const STKINFO* info = stock.GetInfo();
    STKQUOTE* quote = stock.GetQuote();
    if (!info || !quote) return;
    FrameSeams& s = GetFrameSeams();
    if (kind == DATA_QUOTE && s.checkAutoOrdersOnQuote) s.checkAutoOrdersOnQuote(stock, quote, info);
    rec->Stamp(0, false, 3);
    if (s.isOrderPanelStock && s.isOrderPanelStock(stock) && s.updateOrderPanelQuote)
        s.updateOrderPanelQuote(stock, quote);
    rec->Stamp(0, false, 4);
    if (O1->isChecked() && s.alarmsExist && s.alarmsExist() && s.checkAlarmQuote)
        s.checkAlarmQuote(stock, quote);
    rec->Stamp(0, false, 5);
    CDataAgent::DispatchQuote(stock, quote, flags);
    rec->Stamp(0, false, 6);
    if (auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR))) {
        for (uint32_t i = 0; i < sb->SlotCount(); ++i)
            if (sb->GetStkInfo(static_cast<int>(i)) == info) {
                Panel2->update();
                break;
            }
    }
    if (DrawGrid1->isVisible())
        RedrawQuoteBoardStock(stock.market | (static_cast<uint32_t>(stock.index) << 16));
    rec->Stamp(0, false, 7);
}

void TMFrame::NoteQuoteForPanes(const STKPTR& stock, uint32_t flags) {
    if (!PageContainer) return; // before the page exists only the other receivers hear of quotes
    if (stock.market >= turnMarks_.size()) turnMarks_.resize(stock.market + 1u);
    std::vector<QuoteTurn::Mark>& marks = turnMarks_[stock.market];
    if (stock.index >= marks.size()) marks.resize(std::max<size_t>(stock.index + 1u, marks.size() * 2));
    QuoteTurn::Mark& mark = marks[stock.index];
    if (mark.turn == turn_ && mark.slot < turnQuotes_.size()) {
        QuoteChange& c = turnQuotes_[mark.slot];
        c.flags |= flags;
        if (flags) c.last = flags;
        return;
    }
    mark = {turn_, static_cast<uint32_t>(turnQuotes_.size())};
    turnQuotes_.push_back({stock, flags, flags});
    // Quotes sent as messages are handed on when the turn ends.
    if (!readOpen_ && !deliveryPosted_)
        deliveryPosted_ = plat::PostMessage(hwnd_, WM_DATA_NOTIFY, kDataDeliverQuotes, 0);
}

void TMFrame::DeliverQuotes() {
    if (turnQuotes_.empty()) return;
    // The next quote opens a new turn, also one that comes while a pane's handler lets the event loop
    // run (it marks its securities for that turn: a pane after it hears of them with that turn).
    std::vector<QuoteChange> changes;
    changes.swap(turnQuotes_);
    const QuoteTurn turn(changes.data(), static_cast<int>(changes.size()), &turnMarks_, turn_);
    if (++turn_ == 0) turn_ = 1;
    if (PageContainer) {
        // The pane count is taken once: a pane's handler must not change the page during the delivery.
        const int n = PageContainer->panes.GetCount();
        for (int i = n - 1; i >= 0; --i) {
            if (i >= PageContainer->panes.GetCount()) continue;
            TMultiViewChild* p = PageContainer->panes.GetAt(i);
            if (!p || !p->ready || p->attr.viewType == VIEW_TYPE_NONE) continue;
            p->NotifyQuotes(turn);
        }
    }
    // The buffer serves the next turn.
    if (turnQuotes_.empty() && turnQuotes_.capacity() < changes.capacity()) {
        changes.clear();
        turnQuotes_.swap(changes);
    }
}

// ---- information-client notices

void TMFrame::OnInfoNotify(plat::WParam wParam, plat::LParam lParam) {
    const uint32_t kind = static_cast<uint32_t>(wParam >> 16);
    const uint32_t low = static_cast<uint32_t>(wParam & 0xFFFF);
    auto stockOf = [lParam] { return STKPTR(static_cast<uint32_t>(lParam)); };
    switch (kind) {
    case 10:
        CDataAgent::DispatchHistory(stockOf(), AGENT_TREND, 0, static_cast<int32_t>(low), 0);
        return;
    case 11:
        CDataAgent::DispatchHistory(stockOf(), AGENT_DETAIL, 0, static_cast<int32_t>(low), 0);
        return;
    case 12: {
        const uint8_t cycle = low & 0xFF;
        const int32_t progress = static_cast<int32_t>(low >> 8);
        uint8_t agent = AGENT_DAY;
        uint32_t period = 1;
        if (cycle == CYCLE_MIN1) agent = AGENT_MINUTE, period = 1;
        if (cycle == CYCLE_MIN5) agent = AGENT_MINUTE, period = 5;
        if (cycle == CYCLE_MIN60) agent = AGENT_MINUTE, period = 60;
        CDataAgent::DispatchHistory(stockOf(), agent, period, progress, 0);
        return;
    }
    case 18:
        ForEachPane([&](TMultiViewChild* p) {
            if (p->attr.viewType == VIEW_TYPE_TECH) p->Notify(NOTIFY_HISTORY_UPDATED, stockOf(), 0, 0);
        });
        return;
    case 20:
        CDataAgent::DispatchHistory(stockOf(), AGENT_TICK, 0, static_cast<int32_t>(low & 0xFF),
                                    static_cast<uint8_t>((low >> 8) != 0));
        return;
    case 31: {
        // Sent by the info client: the record lives on its stack for this call.
        const auto* rec = reinterpret_cast<const uint8_t*>(lParam);
        if (!rec) return;
        uint32_t key;
        PACKTIME packed;
        std::memcpy(&key, rec, 4);
        std::memcpy(&packed, rec + 4, sizeof(packed));
        ForEachPane([&](TMultiViewChild* p) {
            if (p->attr.viewType == VIEW_TYPE_TREND)
                p->Notify(NOTIFY_TREND_UPDATED, STKPTR(key), static_cast<int>(packed), 0);
        });
        return;
    }
    case 51: {
        const int market = static_cast<int>(lParam & 0xFF);
        ReinitStatusBarQuotes(market);
        OnMarketReinit(market);
        if (GetFrameSeams().rebuildContractTable) GetFrameSeams().rebuildContractTable(market);
        return;
    }
    case 120:
        if (low == 1) {
            OnVersionNotice();
        } else if (low == 2 || low == 3) {
            if (low == 2) TakeNewsFlashes();
            if (GetFrameSeams().showWebMessages) GetFrameSeams().showWebMessages(static_cast<int>(low));
        }
        return;
    default:
        return;
    }
}

void TMFrame::ReinitStatusBarQuotes(int market) {
    if (market >= GetMarketCount()) return;
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    if (!sb) return;
    for (uint32_t i = 0; i < sb->SlotCount(); ++i) {
        const STKINFO* info = sb->GetStkInfo(static_cast<int>(i));
        if (info && STKPTR(info).market == market) {
            sb->Init(0);
            return;
        }
    }
}

void TMFrame::OnMarketReinit(int market) {
    if (market >= GetMarketCount() || !MarketTable.markets[market]) return;
    DeliverQuotes(); // before the securities move in the reloaded tables
    TMarketData* md = MarketTable.markets[market].get();
    FrameSeams& s = GetFrameSeams();
    // The board's block is found again by its name after the block tables are reloaded; a shown board
    // keeps that name in the settings meanwhile.
    const bool board = DrawGrid1->isVisible();
    std::string boardBlock =
        QuoteBoardBlock ? std::string(QuoteBoardBlock->name, strnlen(QuoteBoardBlock->name, 16)) : "";
    if (board) Cfg()->SetString(CFG_SETTING, "Parameter", "QuoteBlock", boardBlock);
    if (md->marketCode == 2000 && s.saveAlarmsForMarket) s.saveAlarmsForMarket(md->marketCode);
    md->ResetQuotesAndTrend();
    ForgetDayAnswers(market);
    LoadBondsInfo();
    LoadBondValue();
    if (s.isOptionMarket && s.isOptionMarket(md->marketCode) && s.initOptionsData) s.initOptionsData();
    ForEachPane([](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_TREND || p->attr.viewType == VIEW_TYPE_TECH)
            if (auto* t = dynamic_cast<FrameCommandTarget*>(p)) t->MarketTablesReloading();
    });
    ForEachPane([](TMultiViewChild* p) {
        if (auto* r = dynamic_cast<TReport*>(p)) r->BlocksReloading();
    });
    TBlockGroup::Reload();
    ForEachPane([](TMultiViewChild* p) {
        if (auto* r = dynamic_cast<TReport*>(p)) r->BlocksReloaded();
    });
    // An open security picker lists the blocks anew, keeping what the user chose in it.
    if (TSelStockDlg* picker = OpenStockPicker()) picker->ListAgain();
    for (int c = 0; c < md->info.classCount; ++c)
        CDataAgent::ReloadMarket(market, c);
    ForEachPane([&](TMultiViewChild* p) {
        switch (p->attr.viewType) {
        case VIEW_TYPE_REPORT:
            p->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), p->attr.currentBlock, 0);
            p->update();
            break;
        case VIEW_TYPE_TREND:
        case VIEW_TYPE_TECH:
            if (auto* t = dynamic_cast<FrameCommandTarget*>(p)) t->MarketTablesReloaded();
            break;
        case VIEW_TYPE_TSTL:
            p->Notify(NOTIFY_BLOCK_CHANGED, STKPTR(), market, 0);
            break;
        default:
            break;
        }
    });
    if (board) boardBlock = Cfg()->GetString(kQuoteBlock);
    QuoteBoardBlock = boardBlock.empty() ? nullptr : TBlockGroup::FindBlockByName(boardBlock.c_str());
    QuoteBoardBlockId = QuoteBoardBlock ? QuoteBoardBlock->blockId : -1;
    if (board) {
        RefillQuoteBoard();
        DrawGrid1->update();
    }
    if (md->marketCode == 2000 && s.loadAlarmsForMarket) s.loadAlarmsForMarket(md->marketCode);
    UpdateSubscription(false);
}

namespace {

// The notice of a first run or of an upgrade to version that the update window shows (.\update.txt,
// GBK): its link line, the welcome or the upgrade's notes, where the history is, and the date.
void WriteUpdateNotice(uint32_t version, bool upgraded) {
    char number[48];
    std::snprintf(number, sizeof(number), "%u.%u.%u", version / 10000000, version % 10000000 / 10000,
                  version % 10000);
    const std::string title = ApplicationTitle();
    const std::string v = std::to_string(version);
    std::string text = "URL:" + Trighrbox::UpdateLogAddress() + "#v" + v + "\r\n";
    if (upgraded) {
        text += "软件更新提示\r\n\r\n" + title + "期货行情交易终端已升级到 " + number +
                " 版。本次更新的内容请点击“查看”阅读更新日志（#v" + v + "）。\r\n\r\n";
    } else {
        text += "欢迎使用\r\n\r\n欢迎使用" + title + "期货行情交易终端 " + number + " 版。\r\n\r\n";
        text +=
            "登录行情服务器后，报价、走势、K线、资讯与预警即随行情实时更新；选择“脱机浏览”可以查看本机保存的"
            "行情数据。\r\n"
            "页面由多个窗格组成，可在“页面”菜单中新建、保存和切换；在报价列表上直接键入代码、名称或拼音首字母"
            "即可查找品种。\r\n"
            "按 F12 打开交易面板，登录期货公司的交易服务器后即可下单、设置止损止盈和条件单。\r\n"
            "全部快捷键见“帮助 → 快捷键”，使用前请阅读“帮助 → 免责条款”。\r\n\r\n"
            "市场有风险，投资需谨慎。\r\n\r\n";
    }
    text += "以后可随时在“帮助 → 关于”中点击版本号，查看本软件的全部更新历史。\r\n\r\n";
    const plat::SystemTime now = plat::GetLocalTime();
    char date[32];
    std::snprintf(date, sizeof(date), "%u-%02u-%02u\r\n", unsigned(now.wYear), unsigned(now.wMonth),
                  unsigned(now.wDay));
    text += date;
    plat::WriteFileAtomic(plat::ResolvePath(".\\update.txt"), plat::Utf8ToGbk(text));
}

} // namespace

void TMFrame::OnVersionNotice() {
    const std::string versionIni = plat::ResolvePath("..\\cfg\\Version.ini");
    const uint32_t recorded = static_cast<uint32_t>(plat::IniReadInt("General", "AppVersion", 0, versionIni));
    const uint32_t mine = ProgramVersionNumber;
    if (recorded != 0 && recorded >= mine) {
        if (GetFrameSeams().showWebMessages) GetFrameSeams().showWebMessages(1);
        return;
    }
    char v[16];
    std::snprintf(v, sizeof(v), "%u", mine);
    plat::IniWriteString("General", "AppVersion", v, versionIni);
    WriteUpdateNotice(mine, recorded != 0);
    if (GetFrameSeams().showWebMessages) GetFrameSeams().showWebMessages(recorded ? -1 : -2);
}


// ---- link state, settings and the ticker

void TMFrame::OnLinkState(plat::WParam wParam, plat::LParam lParam) {
    if (wParam == 0) {
        Link->OnLinkClosed(lParam == 1 ? LinkControl::kPushLink : LinkControl::kInfoLink);
        return;
    }
    if (wParam == 1) {
        ShowLinkOffline();
        if (Ask("网络故障，与服务器的连接已断开。是否重新连接？  ", "错误",
                plat::MB_YESNO | plat::MB_ICONERROR | plat::MB_TOPMOST) == plat::IDYES)
            C1Click();
        return;
    }
    if (wParam != LINK_STATE_TAKEOVER) return;
    // The record belongs to the frame from here on, whatever happens below.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> record(reinterpret_cast<uint8_t*>(lParam), [](uint8_t* p) {
        if (p) MemFree(p);
    });
    CutClientSockets();
    if (TradeLogOpen && GetFrameSeams().tradeLog) GetFrameSeams().tradeLog("1|0|");
    DeleteInfoClient();
    DeletePushClient();
    Link->SetCountdown(-1);
    ShowLinkOffline();
    std::string text = "由于其他同名用户登录，您已被行情服务器断开。  ";
    if (record)
        text = plat::GbkToUtf8(std::string(reinterpret_cast<const char*>(record.get()) + 20,
                                           strnlen(reinterpret_cast<const char*>(record.get()) + 20, 128)));
    ShowMessage(text, "提示", plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

void TMFrame::C1Click() {
    Link->C1Click();
}

void TMFrame::OnSettingsChanged(plat::LParam what) {
    if (what == 0 || what == 1) {
        LoadColorScheme(LastTheme);
        LoadFontScheme(LastTheme);
        CreateViewFonts();
        ForEachPane([](TMultiViewChild* p) { p->ApplyDisplaySettings(); });
        Panel3->update();
        if (PageContainer) PageContainer->update();
        MeasureQuoteBoard();
        LayoutQuoteBoard(true);
        RefillQuoteBoard();
        UpdateSubscription(true);
        DrawGrid1->update();
        return;
    }
    if (what == 3 || what == 5) {
        // The zoom of the matching chart kind is re-read by those panes.
        const int kind = what == 3 ? VIEW_TYPE_TECH : VIEW_TYPE_TREND;
        const int zoom = what == 3 ? Cfg()->GetInt(kZoomLevel)
                                   : Cfg()->GetInt(kTickZoomLevel);
        ForEachPane([&](TMultiViewChild* p) {
            if (p->attr.viewType == kind) plat::SendMessage(p->Handle(), WM_SETTINGS_CHANGED, zoom, what);
        });
        return;
    }
    ForEachPane([](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_TECH) p->ApplyDisplaySettings();
    });
}

void TMFrame::TakeNewsFlashes() {
    // .\RTMSG.TMP now holds the messages that have just come; those with a headline are news flashes:
    // they join the news index and scroll in the ticker.
    std::string data;
    if (!plat::ReadWholeFile(plat::ResolvePath(".\\RTMSG.TMP"), &data) || data.size() % sizeof(WEBMSG_ITEM))
        return;
    for (size_t at = 0; at + sizeof(WEBMSG_ITEM) <= data.size(); at += sizeof(WEBMSG_ITEM)) {
        WEBMSG_ITEM m;
        std::memcpy(&m, data.data() + at, sizeof(m));
        const int type = m.newsType >> 1;
        const size_t length = strnlen(m.title, sizeof(m.title));
        if (type < 1 || type > 128 || length == 0) continue;
        NEWS_ENTRY e{};
        e.type = m.newsType;
        e.dateTime = m.newsTime;
        e.sortKey = m.id;
        std::memcpy(e.title, m.title, std::min(length, sizeof(e.title) - 1));
        const int pos = TNewsIndex::FindInsertPos(NewsIndex.Entries(), NewsIndex.Count(), e);
        if (pos < NewsIndex.Count() && NewsIndex.Entries()[pos].sortKey == e.sortKey) continue; // known
        if (!NewsIndex.Insert(e)) continue;
        uint8_t record[12 + sizeof(e.title)] = {};
        std::memcpy(record, &e.type, 4);
        std::memcpy(record + 4, &e.dateTime, 4);
        std::memcpy(record + 8, &e.sortKey, 4);
        std::memcpy(record + 12, e.title, sizeof(e.title));
        OnScrollMessage(record);
    }
}

void TMFrame::OnScrollMessage(const void* record) {
    const auto* rec = static_cast<const uint8_t*>(record);
    uint32_t type2, time, id;
    std::memcpy(&type2, rec, 4);
    std::memcpy(&time, rec + 4, 4);
    std::memcpy(&id, rec + 8, 4);
    std::string text(reinterpret_cast<const char*>(rec + 12),
                     strnlen(reinterpret_cast<const char*>(rec + 12), 1024));
    // The ticker shows one message about every half minute: a busy feed would leave it ever further
    // behind, so it keeps the message on screen and the newest ones, the oldest waiting one making room.
    if (TickerMessages.size() >= kMaxTickerMessages) TickerMessages.erase(std::next(TickerMessages.begin()));
    TickerMessages.push_back({plat::TextExtent(plat::CreateFont({"宋体", 12, 400}), text).cx, text});
    // News panes put the line at the top of their list; each pane applies its own news-type filter.
    const uint32_t type = type2 >> 1;
    PACKTIME t = ((time >> 20) % 100) | (((time >> 20) / 100) << 6) | (((time & 0xFFFFF) % 100) << 11) |
                 (((time & 0xFFFFF) / 100) << 16);
    PACKTIME local = ReferMgr().UtcToRefer(t);
    char line[1200];
    std::snprintf(line, sizeof(line), "  %2u/%02u %2u:%02u %s", (local >> 16) & 0xF, (local >> 11) & 0x1F,
                  (local >> 6) & 0x1F, local & 0x3F, text.c_str());
    ForEachPane([&](TMultiViewChild* p) {
        if (p->attr.viewType == VIEW_TYPE_NEWS)
            plat::SendMessage(p->Handle(), WM_SCROLL_MESSAGE, (static_cast<plat::WParam>(id) << 16) | type,
                              reinterpret_cast<plat::LParam>(line));
    });
}
