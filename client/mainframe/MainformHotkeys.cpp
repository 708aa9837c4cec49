// The frame's hot-key commands: the 83 commands carried out against the page and its active pane,
// the quote list that shows a block, the activation and non-client mouse forwarders, the captions
// and hints that show the hot keys, and the two hot-key dialogs.
#include "mainframe/Mainform.h"

#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameCommands.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Hotkey.h"
#include "mainframe/Sethotkey.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <array>
#include <cstring>
#include <functional>

namespace {

// The chart period of the period commands 1 to 15.
constexpr uint8_t kCycleOfCommand[16] = {0, 0, 1, 2, 4, 5, 6, 7, 13, 14, 8, 9, 10, 11, 3, 12};

// The security-class blocks of the exchange quote-list commands, in command order.
struct ClassBlock {
    int market;
    const char* name;
};
constexpr ClassBlock kClassBlocks[6] = {{1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
                                        {1001, "SZSE2"}, {1001, "SZSE3"},     {1001, "SZSE10"}};

int ClassBlockId(int i) {
    return TBlockGroup::GetClassBlockId(kClassBlocks[i].market, kClassBlocks[i].name);
}

} // namespace

// ---- shared steps of the commands

namespace framecmd {

TMultiViewChild* ActivePane(const TMFrame& f) {
    return f.PageContainer ? f.PageContainer->activePane : nullptr;
}

int TypeOf(const TMultiViewChild* p) {
    return p ? p->attr.viewType : VIEW_TYPE_NONE;
}

void BringForward(TMFrame& f, TMultiViewChild* v) {
    if (!f.PageContainer || !v) return;
    v->Activate();
    TMultiViewChild* m = f.PageContainer->maximizedPane;
    if (m && m != v)
        plat::PostMessage(f.PageContainer->Handle(), WM_PAGE_MAXIMIZE_PANE, 0,
                          static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(v)));
}

TMultiViewChild* OpenInActive(TMFrame& f, const VIEW_ATTR_15& a) {
    TMultiViewChild* p = ActivePane(f);
    if (!p) return nullptr;
    return f.PageContainer->ReplaceView(p->node, a, 1, 1, 1);
}

void ShowIn(TMultiViewChild* v, const VIEW_ATTR_15& a) {
    if (a.GetSourceList()) StkListAddRef(a.GetSourceList());
    VIEW_ATTR_15 copy = a;
    v->Notify(NOTIFY_SHOW_STOCK, a.stock, a.currentBlock, reinterpret_cast<intptr_t>(&copy));
}

bool ShowsTickChart(const TMultiViewChild* v) {
    return v && (v->attr.viewFlags & 0x08) != 0;
}

void SetTickChart(TMultiViewChild* v, bool tick) {
    if (!v || v->attr.viewType != VIEW_TYPE_TREND) return;
    if (auto& set = GetFrameSeams().setTrendTickMode) set(v, tick);
}

void SyncTickPreference(TMFrame& f, TMultiViewChild* v, bool created) {
    if (!v || v->attr.viewType != VIEW_TYPE_TREND) return;
    const bool preferTick = f.T1->isChecked();
    const bool tick = ShowsTickChart(v);
    if (created ? (!preferTick && tick) : (preferTick != tick)) SetTickChart(v, !tick);
}

uint32_t BrowseListOf(TMultiViewChild* p, int32_t* position) {
    *position = 0;
    if (auto* r = dynamic_cast<TReport*>(p)) {
        std::vector<STKPTR> items;
        items.reserve(static_cast<size_t>(std::max(0, r->rowCount)));
        // The rows are packed records: their fields are copied, never bound by reference.
        for (int i = 0; i < r->rowCount && r->rows; ++i)
            items.push_back(STKPTR(r->rows[i].market, r->rows[i].cls, r->rows[i].index));
        if (items.empty()) return 0;
        *position = r->DrawGrid1 ? std::max(0, r->DrawGrid1->Row() - 1) : 0;
        return StkListCreate(items);
    }
    if (auto* t = dynamic_cast<FrameCommandTarget*>(p)) return t->BuildBrowseList(position);
    return 0;
}

void AttachBrowseList(TMultiViewChild* from, VIEW_ATTR_15* a) {
    int32_t position = 0;
    if (uint32_t list = BrowseListOf(from, &position)) a->SetSource(list, position);
}

FrameCommandTarget* Target(TMultiViewChild* p) {
    return dynamic_cast<FrameCommandTarget*>(p);
}

// Shows a security or view attribute in a pane of the target type, or opens one in the active pane.
TMultiViewChild* ShowOrOpen(TMFrame& f, int type, const VIEW_ATTR_15& a, bool linkedOnly, bool activate) {
    TMultiViewChild* v = f.PageContainer->FindView(type, linkedOnly ? 0 : 1);
    if (v) {
        ShowIn(v, a);
        if (activate)
            BringForward(f, v);
        else if (f.PageContainer->maximizedPane && f.PageContainer->maximizedPane != v)
            plat::PostMessage(f.PageContainer->Handle(), WM_PAGE_MAXIMIZE_PANE, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(v)));
        if (type == VIEW_TYPE_TREND) SyncTickPreference(f, v, false);
        return v;
    }
    TMultiViewChild* n = OpenInActive(f, a);
    if (type == VIEW_TYPE_TREND) SyncTickPreference(f, n, true);
    return n;
}

} // namespace framecmd

using namespace framecmd;

// ---- the commands, one handler each

namespace {

// What a command acts on: the frame, the command's number, the page's active pane and its view type
// as they were when the command came.
struct HotkeyCall {
    TMFrame& f;
    int command;
    TMultiViewChild* pane;
    int type;
};

// 1 to 15: the chart periods.
void SwitchPeriod(const HotkeyCall& k) {
    k.f.SwitchChartCycle(kCycleOfCommand[k.command]);
}

// 16 to 27: a quote list shows an exchange's security class; the second six also sort it by change.
void OpenClassQuoteList(const HotkeyCall& k) {
    const int block = ClassBlockId((k.command - 16) % 6);
    if (block < 0) return;
    TMultiViewChild* pane = k.f.OpenBlockInQuoteList(block);
    if (k.command >= 22 && pane)
        plat::PostMessage(pane->Handle(), WM_SORT_BY_COLUMN, 11 /* COL_CHANGE_PCT */, 0);
}

// 28 to 31: commands the intraday and K-line charts carry out themselves.
void PassToChart(const HotkeyCall& k) {
    if (!IsChartView(k.type)) return;
    const int c = k.command;
    k.f.ChartCommand(k.type, "", [c](FrameCommandTarget* t) { return t->ExecCommand(c); });
}

// A command only the K-line chart carries out, under its caption.
void OnTechChart(const HotkeyCall& k, const char* caption,
                 const std::function<bool(FrameCommandTarget*)>& run) {
    if (k.type == VIEW_TYPE_TECH) k.f.ChartCommand(k.type, caption, run);
}

// 77 to 80: commands only the K-line chart carries out.
void PassToTechChart(const HotkeyCall& k) {
    const int c = k.command;
    OnTechChart(k, "", [c](FrameCommandTarget* t) { return t->ExecCommand(c); });
}

// 32 to 35: the intraday chart of the Shanghai (32, 33) or Shenzhen (34, 35) index.
void ShowIndexTrend(const HotkeyCall& k) {
    TMFrame& f = k.f;
    const bool sh = k.command <= 33;
    const int market = GetMarketIndex(sh ? 1000 : 1001);
    const STKINFO* info = market < GetMarketCount() ? FindStkInfo(sh ? "000001" : "399001", market) : nullptr;
    if (!info || !f.PageContainer) return;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
    a.stock = STKPTR(info);
    a.currentBlock = TBlockGroup::FindBlockOfStock(a.stock);
    f.PageContainer->ShowInLinkedViews(a, f.PageContainer->maximizedPane != nullptr);
    if (TMultiViewChild* v = f.PageContainer->FindView(VIEW_TYPE_TREND, 0)) {
        BringForward(f, v);
        SyncTickPreference(f, v, false);
    } else {
        SyncTickPreference(f, OpenInActive(f, a), true);
    }
}

// 36, 37: between the intraday and the K-line chart of the pane's security, in the view the pane
// last showed of that kind.
void ToggleTrendAndTech(const HotkeyCall& k) {
    TMultiViewChild* P = k.pane;
    if (!P) return;
    int target;
    if (k.type == VIEW_TYPE_TECH || k.type == VIEW_TYPE_F10 || k.type == VIEW_TYPE_REPORT)
        target = VIEW_TYPE_TREND;
    else if (k.type == VIEW_TYPE_TREND)
        target = VIEW_TYPE_TECH;
    else
        return;
    VIEW_ATTR_15 a;
    bool fromHistory = false;
    if (P->history)
        for (int i = P->history->GetCount() - 1; i >= 0 && !fromHistory; --i)
            if (P->history->GetData()[i].viewType == target) {
                a = P->history->GetData()[i];
                fromHistory = true;
            }
    if (!fromHistory) SetDefaultViewAttr(target, &a);
    a.viewType = static_cast<int16_t>(target);
    a.stock = P->attr.stock;
    a.currentBlock = P->attr.currentBlock;
    a.SetSource(0, 0);
    AttachBrowseList(P, &a);
    ShowOrOpen(k.f, target, a, true, true);
}

// The first user block in use; without one a new empty 我的板块 is made and saved. -1: none.
int FirstUserBlockOrNew(TMFrame& f) {
    for (int i = 0; i < g_BlockCount; ++i)
        if (g_Blocks[i].inUse && g_Blocks[i].kind == BLOCK_USER) return g_Blocks[i].blockId;
    if (g_BlockCount >= kMaxBlocks) return -1;
    BLOCKGROUP* group = TBlockGroup::GetUserGroup();
    BLOCKINFO* b = group ? TBlockGroup::NewBlock() : nullptr;
    if (!b) return -1;
    plat::GbkCopy(b->name, sizeof b->name, plat::Utf8ToGbk("我的板块"));
    b->kind = BLOCK_USER;
    b->memberCount = 0;
    b->groupId = group->id;
    b->position = static_cast<int16_t>(group->count);
    if (group->count < kMaxBlocks) group->blockIds[group->count++] = b->blockId;
    if (!TBlockGroup::SaveUserBlocks())
        f.ShowMessage("无法保存自选板块。  ", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
    f.BuildUserBlockMenu();
    return b->blockId;
}

// 38, 39: a quote list shows the user's own block.
void OpenUserBlock(const HotkeyCall& k) {
    k.f.OpenBlockInQuoteList(FirstUserBlockOrNew(k.f));
}

// 40, 41: 窗口放大还原.
void ToggleMaximizedPane(const HotkeyCall& k) {
    k.f.N54Click();
}

// The position in the period cycle after (or, backwards, before) the chart's current period.
int NextCyclePosition(uint8_t current, bool backwards) {
    int i = kPeriodCount;
    for (int k = 0; k < kPeriodCount; ++k)
        if (PeriodOrder[k] == current) {
            i = k;
            break;
        }
    for (int n = 0; n < kPeriodCount; ++n) {
        i = backwards ? (i + 14) % kPeriodCount : (i + 1) % kPeriodCount;
        if (PeriodVisible[i] && PeriodOrder[i] < kPeriodCount) break;
    }
    return i;
}

// 42, 43 forwards and 74 backwards: the chart steps through the user's period cycle; the intraday
// chart starts it at its first period.
void CyclePeriod(const HotkeyCall& k) {
    if (!IsChartView(k.type)) return;
    LoadCycleOrder();
    bool any = false;
    for (int i = 0; i < kPeriodCount; ++i)
        any |= PeriodVisible[i] && PeriodOrder[i] < kPeriodCount;
    if (!any) {
        k.f.ShowMessage("请先设定周期循环次序。  ", "提示", plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        k.f.Y1Click();
        return;
    }
    uint8_t chosen = 0;
    if (k.type == VIEW_TYPE_TREND && !ShowsTickChart(k.pane)) {
        for (int i = 0; i < kPeriodCount; ++i)
            if (PeriodVisible[i] && PeriodOrder[i] < kPeriodCount) {
                chosen = PeriodOrder[i];
                break;
            }
    } else {
        const uint8_t current = k.type == VIEW_TYPE_TREND ? 0 : k.pane->attr.period;
        chosen = PeriodOrder[NextCyclePosition(current, k.command == 74)];
    }
    k.f.SwitchChartCycle(chosen);
}

// 44, 45: the news pane, brought forward or opened in the active pane, goes back to its list.
void ShowNewsList(const HotkeyCall& k) {
    TMFrame& f = k.f;
    if (!f.PageContainer) return;
    if (k.type != VIEW_TYPE_NEWS) {
        if (TMultiViewChild* v = f.PageContainer->FindView(VIEW_TYPE_NEWS, 1)) {
            BringForward(f, v);
        } else if (k.pane) {
            VIEW_ATTR_15 a;
            SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
            a.currentBlock = k.pane->attr.currentBlock;
            OpenInActive(f, a);
        }
    }
    if (TMultiViewChild* v = f.PageContainer->FindView(VIEW_TYPE_NEWS, 1))
        if (FrameCommandTarget* t = Target(v)) t->BackToNewsList();
}

// The market's company documents are files of the user's own choosing, opened by the desktop.
void OpenCustomCompanyDocument(TMFrame& f, const STKINFO* info) {
    std::string path =
        plat::IniReadString("F10PATH", std::string(info->code, strnlen(info->code, sizeof info->code)), "",
                            plat::ResolvePath("..\\cfg\\CustomColumn.ini"));
    path = path.substr(0, 127);
    if (path.empty() || !plat::OpenLocalDocument(plat::ResolvePath(path)))
        f.ShowMessage("无可显示内容。", "提示", plat::MB_ICONWARNING | plat::MB_TOPMOST);
}

// 46, 47: the company information (F10) of the pane's security, or of the one chosen in a ranking.
void ShowCompanyInfo(const HotkeyCall& k) {
    TMFrame& f = k.f;
    TMultiViewChild* P = k.pane;
    const int type = k.type;
    if (!P || type == VIEW_TYPE_F10) return;
    if (!IsChartView(type) && type != VIEW_TYPE_REPORT && type != VIEW_TYPE_INTESORT &&
        type != VIEW_TYPE_TSTL)
        return;
    STKPTR s = P->attr.stock;
    if (type == VIEW_TYPE_INTESORT) {
        FrameCommandTarget* t = Target(P);
        if (!t || !t->SelectedStock(&s)) return;
    }
    const STKINFO* info = s.GetInfo();
    const int marketCode = info ? GetMarketCode(s.market) : -1;
    if (info && ConfigureMgr::Instance()->IntListContains(CFG_USERSETTING, "MktID", "MarketId", "",
                                                          marketCode, ",")) {
        OpenCustomCompanyDocument(f, info);
        return;
    }
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_F10, &a);
    a.stock = s;
    AttachBrowseList(P, &a);
    if (TMultiViewChild* v = f.PageContainer->FindView(VIEW_TYPE_F10, 0)) {
        ShowIn(v, a);
        BringForward(f, v);
    } else {
        OpenInActive(f, a);
    }
}

// 48: the trade panel.
void ToggleTradePanel(const HotkeyCall& k) {
    k.f.ToolButton17Click();
    // The keyboard order buttons take the focus directly: no pointer is moved and nothing is
    // clicked, so a later key can never land on an order button by accident.
    if (k.f.N37->isChecked())
        if (auto& focus = GetFrameSeams().focusOrderButtons) focus();
}

// 49: 信息地雷.
void ShowInfoMine(const HotkeyCall& k) {
    if (k.pane) k.pane->Notify(NOTIFY_INFO_MINE, STKPTR(), 0, 0);
}

// 50: 上证信息, 51: 深证信息.
void ShowExchangeNews(const HotkeyCall& k) {
    k.f.ShowExchangeInfo(k.command == 50 ? 0 : 2);
}

// 52 to 57: the ranking pane shows an exchange's security class.
void OpenClassRanking(const HotkeyCall& k) {
    TMFrame& f = k.f;
    const int block = ClassBlockId(k.command - 52);
    if (block < 0 || !f.PageContainer) return;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_INTESORT, &a);
    a.tabCount = 1;
    a.tabBlockIds[0] = static_cast<uint16_t>(block);
    a.currentBlock = block;
    if (TMultiViewChild* v = f.PageContainer->FindView(VIEW_TYPE_INTESORT, 0)) {
        v->Notify(NOTIFY_SHOW_STOCK, a.stock, block, 0);
        BringForward(f, v);
    } else {
        OpenInActive(f, a);
    }
}

// 58: 循环报价.
void CycleQuotes(const HotkeyCall& k) {
    k.f.N55Click();
}

// 59: 全屏显示.
void ToggleFullScreen(const HotkeyCall& k) {
    k.f.MenuItem95->trigger();
}

// 60: 关闭窗口.
void CloseActivePane(const HotkeyCall& k) {
    if (k.pane) k.f.PostToActivePane(WM_PAGE_CLOSE_PANE);
}

// 61, 75: the next page of the cycle (backwards with Shift held).
void CyclePages(const HotkeyCall& k) {
    k.f.ToolButton23Click(QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

// 62: 数据刷新.
void RefreshData(const HotkeyCall& k) {
    k.f.N22Click();
}

// 63, 64: the quote list's own two commands.
void QuoteListCommand(const HotkeyCall& k) {
    auto* r = dynamic_cast<TReport*>(k.pane);
    if (!r) return;
    if (k.command == 63)
        r->N1Click();
    else
        r->N3Click();
}

// 65: 加入自选, into the block the user chooses.
void AddToUserBlock(const HotkeyCall& k) {
    TMFrame& f = k.f;
    if (k.type != VIEW_TYPE_REPORT && !IsChartView(k.type)) return;
    auto& choose = GetFrameSeams().chooseUserBlock;
    if (!choose) {
        f.NotAvailable("加入自选");
        return;
    }
    const int block = choose("加入自选板块");
    if (block < 0) return;
    // The pane may have gone while the dialog was up.
    TMultiViewChild* P = ActivePane(f);
    if (auto* r = dynamic_cast<TReport*>(P))
        r->AddSelectedToBlock(block);
    else if (IsChartView(TypeOf(P)))
        f.ChartCommand(TypeOf(P), "加入自选",
                       [block](FrameCommandTarget* t) { return t->AddToBlock(block); });
}

// 66: 信息窗口 of a chart.
void ToggleInfoPanel(const HotkeyCall& k) {
    if (IsChartView(k.type))
        k.f.ChartCommand(k.type, "信息窗口", [](FrameCommandTarget* t) { return t->ToggleInfoPanel(); });
}

// 67: 商品叠加.
void OverlaySecurity(const HotkeyCall& k) {
    k.f.N65Click();
}

// 68: 套利分析 of the K-line chart.
void Arbitrage(const HotkeyCall& k) {
    OnTechChart(k, "套利分析", [](FrameCommandTarget* t) { return t->Arbitrage(); });
}

// 69: 画线工具 of the K-line chart.
void ToggleLineTool(const HotkeyCall& k) {
    OnTechChart(k, "画线工具", [](FrameCommandTarget* t) { return t->ToggleLineTool(); });
}

// 70: 前复权, 71: 后复权; the same command again turns the adjustment off.
void ToggleAdjustment(const HotkeyCall& k) {
    const int c = k.command;
    OnTechChart(k, c == 70 ? "前复权" : "后复权", [c](FrameCommandTarget* t) {
        const int mode = c == 70 ? 1 : 2;
        return t->SetAdjustMode(t->AdjustMode() == mode ? 0 : mode);
    });
}

// 72: 指标管理 of the K-line chart.
void ManageIndicators(const HotkeyCall& k) {
    OnTechChart(k, "指标管理", [](FrameCommandTarget* t) { return t->IndexManager(); });
}

// 73: 坐标反转 of the K-line chart.
void ToggleFlipAxis(const HotkeyCall& k) {
    OnTechChart(k, "坐标反转", [](FrameCommandTarget* t) { return t->ToggleFlipAxis(); });
}

// 76: 退出系统.
void ExitProgram(const HotkeyCall& k) {
    k.f.MenuItem109Click();
}

// 81: 预警设置.
void SetAlarms(const HotkeyCall& k) {
    k.f.S1Click();
}

// 82: the intraday chart, away from the tick chart: in the pane itself, or the next intraday view the
// pane opens.
void ShowPlainTrend(const HotkeyCall& k) {
    TMultiViewChild* P = k.pane;
    if (!P) return;
    if (k.type == VIEW_TYPE_TREND) {
        if (ShowsTickChart(P)) SetTickChart(P, false);
        return;
    }
    if (P->history)
        for (int i = P->history->GetCount() - 1; i >= 0; --i)
            if (P->history->GetData()[i].viewType == VIEW_TYPE_TREND) {
                P->history->GetData()[i].viewFlags = 0;
                break;
            }
    k.f.PostToActivePane(WM_PAGE_SHOW_TREND);
}

// 83: the external order program, the bound trader library's or the other one.
void StartOrderProgram(const HotkeyCall& k) {
    auto& bound = GetFrameSeams().traderLibraryBound;
    k.f.MenuItem142Click(bound && bound() ? 1 : 2);
}

using HotkeyHandler = void (*)(const HotkeyCall&);

// The commands first to last that one handler carries out.
struct HotkeyRoute {
    int first;
    int last;
    HotkeyHandler run;
};

constexpr HotkeyRoute kHotkeyRoutes[] = {
    {1, 15, SwitchPeriod},         {16, 27, OpenClassQuoteList}, {28, 31, PassToChart},
    {32, 35, ShowIndexTrend},      {36, 37, ToggleTrendAndTech}, {38, 39, OpenUserBlock},
    {40, 41, ToggleMaximizedPane}, {42, 43, CyclePeriod},        {44, 45, ShowNewsList},
    {46, 47, ShowCompanyInfo},     {48, 48, ToggleTradePanel},   {49, 49, ShowInfoMine},
    {50, 51, ShowExchangeNews},    {52, 57, OpenClassRanking},   {58, 58, CycleQuotes},
    {59, 59, ToggleFullScreen},    {60, 60, CloseActivePane},    {61, 61, CyclePages},
    {62, 62, RefreshData},         {63, 64, QuoteListCommand},   {65, 65, AddToUserBlock},
    {66, 66, ToggleInfoPanel},     {67, 67, OverlaySecurity},    {68, 68, Arbitrage},
    {69, 69, ToggleLineTool},      {70, 71, ToggleAdjustment},   {72, 72, ManageIndicators},
    {73, 73, ToggleFlipAxis},      {74, 74, CyclePeriod},        {75, 75, CyclePages},
    {76, 76, ExitProgram},         {77, 80, PassToTechChart},    {81, 81, SetAlarms},
    {82, 82, ShowPlainTrend},      {83, 83, StartOrderProgram},
};

// The handler of each command number (0 unused).
constexpr std::array<HotkeyHandler, kHotkeyCount + 1> kHotkeyHandlers = [] {
    std::array<HotkeyHandler, kHotkeyCount + 1> table{};
    for (const HotkeyRoute& r : kHotkeyRoutes)
        for (int c = r.first; c <= r.last; ++c)
            table[c] = r.run;
    return table;
}();
static_assert(
    [] {
        for (int c = 1; c <= kHotkeyCount; ++c)
            if (!kHotkeyHandlers[c]) return false;
        return true;
    }(),
    "every hot-key command has a handler");

} // namespace

// ---- the dispatcher

void TMFrame::ExecHotkeyCommand(int8_t command) {
    if (command <= 0 || command > kHotkeyCount) return;
    TMultiViewChild* P = ActivePane(*this);
    if (HotkeyHandler run = kHotkeyHandlers[command]) run(HotkeyCall{*this, command, P, TypeOf(P)});
}

TMultiViewChild* TMFrame::OpenBlockInQuoteList(int block) {
    if (!PageContainer) return nullptr;
    TMultiViewChild* P = ActivePane(*this);
    TMultiViewChild* pane = nullptr;
    if (TypeOf(P) == VIEW_TYPE_REPORT) {
        pane = P;
    } else if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_REPORT, 1)) {
        BringForward(*this, v);
        pane = v;
    } else {
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
        if (block != -1) {
            bool present = false;
            for (uint32_t i = 0; i < a.tabCount && i < 64; ++i)
                present |= a.tabBlockIds[i] == block;
            if (!present) {
                if (a.tabCount >= 64) a.tabCount = 63;
                a.tabBlockIds[a.tabCount++] = static_cast<uint16_t>(block);
            }
            a.currentBlock = block;
        }
        pane = OpenInActive(*this, a);
    }
    if (block != -1)
        if (auto* r = dynamic_cast<TReport*>(pane)) r->OpenBlockTab(block);
    return pane;
}

void TMFrame::WMActivate(bool active) {
    TMultiViewChild* P = ActivePane(*this);
    if (P) plat::PostMessage(P->Handle(), active ? WM_FRAME_ACTIVATED : WM_FRAME_DEACTIVATED, 0, 0);
}

void TMFrame::WMNCMouseMove() {
    if (TMultiViewChild* P = ActivePane(*this)) plat::PostMessage(P->Handle(), plat::WM_NCMOUSEMOVE, 0, 0);
}

// ---- captions with hot keys

std::string TMFrame::HotkeyText(int command) {
    if (command < 1 || command > kHotkeyCount) return {};
    return HotkeyToText(DisplaySettings.hotkeys[command - 1]);
}

void TMFrame::UpdateMenuHotkeys() {
    struct Caption {
        int command;
        const char* name; // the control's designer name
        const char* format;
    };
    static const Caption kCaptions[] = {
        {59, "MenuItem95", "全屏显示      %s"}, {59, "N4", "全屏显示      %s"},
        {76, "MenuItem109", "退出系统      %s"}, {60, "N57", "关闭窗口      %s"},
        {67, "N65", "商品叠加      %s"},     {68, "A1", "套利分析      %s"},
        {73, "CtrlR1", "启用          %s"},   {10, "MenuItem119", "日线      %s"},
        {11, "MenuItem120", "周线      %s"}, {12, "MenuItem121", "月线      %s"},
        {13, "N23", "季线      %s"},         {15, "N27", "任意天    %s"},
        {2, "N28", "1分钟     %s"},          {3, "N31", "3分钟     %s"},
        {4, "MenuItem122", "5分钟     %s"},  {5, "MenuItem123", "15分钟    %s"},
        {6, "MenuItem124", "30分钟    %s"},  {7, "MenuItem125", "60分钟    %s"},
        {8, "N1201", "120分钟   %s"},        {9, "N241", "240分钟   %s"},
        {14, "N29", "任意分    %s"},         {70, "N42", "前复权      %s"},
        {71, "N43", "后复权      %s"},       {69, "MenuItem128", "画线工具      %s"},
        {72, "N81", "指标管理      %s"},     {44, "N26", "即时新闻      %s"},
        {46, "F101", "背景资料      %s"},    {49, "N161", "信息地雷      %s"},
        {50, "N44", "上证信息      %s"},     {51, "N45", "深证信息      %s"},
        {48, "N37", "檀舟智析交易  %s"},     {58, "N55", "循环报价      %s"},
        {44, "ToolButton5", "新闻 %s"},      {46, "ToolButton14", "背景资料 %s"},
        {62, "ToolButton9", "数据刷新 %s"},  {62, "N22", "数据刷新      %s"},
        {61, "ToolButton23", "页面循环 %s"}, {69, "LineBtn", "画线工具 %s"},
        {48, "ToolButton17", "交易 %s"},     {81, "ToolButton19", "预警设置 %s"},
        {81, "S1", "预警设置    %s"},
    };
    for (const Caption& c : kCaptions) {
        std::string text = c.format;
        const size_t at = text.find("%s");
        text.replace(at, 2, HotkeyText(c.command));
        if (FrameToolButton* b = ToolBar1 ? ToolBar1->Find(c.name) : nullptr) {
            b->hint = text;
            continue;
        }
        for (QObject* root : {static_cast<QObject*>(mainMenu_.get()), static_cast<QObject*>(PopupMenu1.get())}) {
            if (!root) continue;
            if (auto* a = root->findChild<QAction*>(QString::fromLatin1(c.name))) a->setText(QString::fromStdString(text));
            if (auto* m = root->findChild<QMenu*>(QString::fromLatin1(c.name)))
                m->menuAction()->setText(QString::fromStdString(text));
        }
    }
    if (ToolBar1) ToolBar1->update();
    ForEachPane([](TMultiViewChild* p) { p->UpdateHotkeyCaptions(); });
}

void TMFrame::N1Click() {
    C1->setText(QString::fromUtf8(InfoClient() && PushClient() ? "断开连接(&D)" : "连接主站(&C)"));
    const bool zoomed = PageContainer && PageContainer->maximizedPane;
    std::string text = zoomed ? "窗口还原      " : "窗口放大      ";
    N54->setText(QString::fromStdString(text + HotkeyText(40)));
}

// ---- the hot-key dialogs

void TMFrame::N35Click() {
    TSetHotkeyDlg dialog(this);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) UpdateMenuHotkeys();
}

void TMFrame::N47Click() {
    if (HotkeyHelp && HotkeyHelp->isVisible()) {
        HotkeyHelp->close();
        delete HotkeyHelp;
        HotkeyHelp = nullptr;
        return;
    }
    if (!HotkeyHelp) {
        HotkeyHelp = new Thotkeydlg(this);
        HotkeyHelp->OnCustomize = [this] { N35Click(); };
    }
    HotkeyHelp->show();
    HotkeyHelp->raise();
}
