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

#include <cstring>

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

// ---- the dispatcher

void TMFrame::ExecHotkeyCommand(int8_t command) {
    if (command <= 0 || command > kHotkeyCount) return;
    TMultiViewChild* P = ActivePane(*this);
    const int type = TypeOf(P);
    const int c = command;
    if (c <= 15) {
        SwitchChartCycle(kCycleOfCommand[c]);
        return;
    }
    if (c <= 27) {
        const int block = ClassBlockId((c - 16) % 6);
        if (block < 0) return;
        TMultiViewChild* pane = OpenBlockInQuoteList(block);
        if (c >= 22 && pane)
            plat::PostMessage(pane->Handle(), WM_SORT_BY_COLUMN, 11 /* COL_CHANGE_PCT */, 0);
        return;
    }
    switch (c) {
    case 28:
    case 29:
    case 30:
    case 31:
        if (IsChartView(type)) ChartCommand(type, "", [c](FrameCommandTarget* t) { return t->ExecCommand(c); });
        return;
    case 32:
    case 33:
    case 34:
    case 35: {
        const bool sh = c <= 33;
        const int market = GetMarketIndex(sh ? 1000 : 1001);
        const STKINFO* info = market < GetMarketCount() ? FindStkInfo(sh ? "000001" : "399001", market) : nullptr;
        if (!info || !PageContainer) return;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
        a.stock = STKPTR(info);
        a.currentBlock = TBlockGroup::FindBlockOfStock(a.stock);
        PageContainer->ShowInLinkedViews(a, PageContainer->maximizedPane != nullptr);
        if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_TREND, 0)) {
            BringForward(*this, v);
            SyncTickPreference(*this, v, false);
        } else {
            SyncTickPreference(*this, OpenInActive(*this, a), true);
        }
        return;
    }
    case 36:
    case 37: {
        if (!P) return;
        int target;
        if (type == VIEW_TYPE_TECH || type == VIEW_TYPE_F10 || type == VIEW_TYPE_REPORT)
            target = VIEW_TYPE_TREND;
        else if (type == VIEW_TYPE_TREND)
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
        ShowOrOpen(*this, target, a, true, true);
        return;
    }
    case 38:
    case 39: {
        int id = -1;
        for (int i = 0; i < g_BlockCount; ++i)
            if (g_Blocks[i].inUse && g_Blocks[i].kind == BLOCK_USER) {
                id = g_Blocks[i].blockId;
                break;
            }
        if (id < 0 && g_BlockCount < kMaxBlocks) {
            BLOCKGROUP* group = TBlockGroup::GetUserGroup();
            BLOCKINFO* b = group ? TBlockGroup::NewBlock() : nullptr;
            if (b) {
                plat::GbkCopy(b->name, sizeof b->name, plat::Utf8ToGbk("我的板块"));
                b->kind = BLOCK_USER;
                b->memberCount = 0;
                b->groupId = group->id;
                b->position = static_cast<int16_t>(group->count);
                if (group->count < kMaxBlocks) group->blockIds[group->count++] = b->blockId;
                if (!TBlockGroup::SaveUserBlocks())
                    ShowMessage("无法保存自选板块。  ", "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
                BuildUserBlockMenu();
                id = b->blockId;
            }
        }
        OpenBlockInQuoteList(id);
        return;
    }
    case 40:
    case 41:
        N54Click();
        return;
    case 42:
    case 43:
    case 74: {
        if (!IsChartView(type)) return;
        LoadCycleOrder();
        bool any = false;
        for (int i = 0; i < kPeriodCount; ++i)
            any |= PeriodVisible[i] && PeriodOrder[i] < kPeriodCount;
        if (!any) {
            ShowMessage("请先设定周期循环次序。  ", "提示", plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
            Y1Click();
            return;
        }
        uint8_t chosen = 0;
        if (type == VIEW_TYPE_TREND && !ShowsTickChart(P)) {
            for (int i = 0; i < kPeriodCount; ++i)
                if (PeriodVisible[i] && PeriodOrder[i] < kPeriodCount) {
                    chosen = PeriodOrder[i];
                    break;
                }
        } else {
            const uint8_t current = type == VIEW_TYPE_TREND ? 0 : P->attr.period;
            int i = kPeriodCount;
            for (int k = 0; k < kPeriodCount; ++k)
                if (PeriodOrder[k] == current) {
                    i = k;
                    break;
                }
            for (int n = 0; n < kPeriodCount; ++n) {
                i = c == 74 ? (i + 14) % kPeriodCount : (i + 1) % kPeriodCount;
                if (PeriodVisible[i] && PeriodOrder[i] < kPeriodCount) break;
            }
            chosen = PeriodOrder[i];
        }
        SwitchChartCycle(chosen);
        return;
    }
    case 44:
    case 45: {
        if (!PageContainer) return;
        if (type != VIEW_TYPE_NEWS) {
            if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_NEWS, 1)) {
                BringForward(*this, v);
            } else if (P) {
                VIEW_ATTR_15 a;
                SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
                a.currentBlock = P->attr.currentBlock;
                OpenInActive(*this, a);
            }
        }
        if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_NEWS, 1))
            if (FrameCommandTarget* t = Target(v)) t->BackToNewsList();
        return;
    }
    case 46:
    case 47: {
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
            // The market's company documents are files of the user's own choosing, opened by the desktop.
            std::string path = plat::IniReadString(
                "F10PATH", std::string(info->code, strnlen(info->code, sizeof info->code)), "",
                plat::ResolvePath("..\\cfg\\CustomColumn.ini"));
            path = path.substr(0, 127);
            if (path.empty() || !plat::OpenLocalDocument(plat::ResolvePath(path)))
                ShowMessage("无可显示内容。", "提示", plat::MB_ICONWARNING | plat::MB_TOPMOST);
            return;
        }
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_F10, &a);
        a.stock = s;
        AttachBrowseList(P, &a);
        if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_F10, 0)) {
            ShowIn(v, a);
            BringForward(*this, v);
        } else {
            OpenInActive(*this, a);
        }
        return;
    }
    case 48:
        N37Click();
        // The keyboard order buttons take the focus directly: no pointer is moved and nothing is
        // clicked, so a later key can never land on an order button by accident.
        if (N37->isChecked())
            if (auto& focus = GetFrameSeams().focusOrderButtons) focus();
        return;
    case 49:
        if (P) P->Notify(NOTIFY_INFO_MINE, STKPTR(), 0, 0);
        return;
    case 50:
    case 51:
        ShowExchangeInfo(c == 50 ? 0 : 2);
        return;
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57: {
        const int block = ClassBlockId(c - 52);
        if (block < 0 || !PageContainer) return;
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_INTESORT, &a);
        a.tabCount = 1;
        a.tabBlockIds[0] = static_cast<uint16_t>(block);
        a.currentBlock = block;
        if (TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_INTESORT, 0)) {
            v->Notify(NOTIFY_SHOW_STOCK, a.stock, block, 0);
            BringForward(*this, v);
        } else {
            OpenInActive(*this, a);
        }
        return;
    }
    case 58:
        N55Click();
        return;
    case 59:
        MenuItem95Click();
        return;
    case 60:
        if (P) PostToActivePane(WM_PAGE_CLOSE_PANE);
        return;
    case 61:
    case 75:
        ToolButton23Click(QApplication::keyboardModifiers() & Qt::ShiftModifier);
        return;
    case 62:
        N22Click();
        return;
    case 63:
    case 64:
        if (auto* r = dynamic_cast<TReport*>(P)) {
            if (c == 63)
                r->N1Click();
            else
                r->N3Click();
        }
        return;
    case 65: {
        if (type != VIEW_TYPE_REPORT && !IsChartView(type)) return;
        auto& choose = GetFrameSeams().chooseUserBlock;
        if (!choose) {
            NotAvailable("加入自选");
            return;
        }
        const int block = choose("加入自选板块");
        if (block < 0) return;
        // The pane may have gone while the dialog was up.
        P = ActivePane(*this);
        if (auto* r = dynamic_cast<TReport*>(P))
            r->AddSelectedToBlock(block);
        else if (IsChartView(TypeOf(P)))
            ChartCommand(TypeOf(P), "加入自选", [block](FrameCommandTarget* t) { return t->AddToBlock(block); });
        return;
    }
    case 66:
        if (IsChartView(type))
            ChartCommand(type, "信息窗口", [](FrameCommandTarget* t) { return t->ToggleInfoPanel(); });
        return;
    case 67:
        N65Click();
        return;
    case 68:
        if (type == VIEW_TYPE_TECH)
            ChartCommand(type, "套利分析", [](FrameCommandTarget* t) { return t->Arbitrage(); });
        return;
    case 69:
        if (type == VIEW_TYPE_TECH)
            ChartCommand(type, "画线工具", [](FrameCommandTarget* t) { return t->ToggleLineTool(); });
        return;
    case 72:
        if (type == VIEW_TYPE_TECH)
            ChartCommand(type, "指标管理", [](FrameCommandTarget* t) { return t->IndexManager(); });
        return;
    case 73:
        if (type == VIEW_TYPE_TECH)
            ChartCommand(type, "坐标反转", [](FrameCommandTarget* t) { return t->ToggleFlipAxis(); });
        return;
    case 70:
    case 71:
        if (type == VIEW_TYPE_TECH)
            ChartCommand(type, c == 70 ? "前复权" : "后复权", [c](FrameCommandTarget* t) {
                const int mode = c == 70 ? 1 : 2;
                return t->SetAdjustMode(t->AdjustMode() == mode ? 0 : mode);
            });
        return;
    case 76:
        MenuItem109Click();
        return;
    case 77:
    case 78:
    case 79:
    case 80:
        if (type == VIEW_TYPE_TECH) ChartCommand(type, "", [c](FrameCommandTarget* t) { return t->ExecCommand(c); });
        return;
    case 81:
        S1Click();
        return;
    case 82:
        if (!P) return;
        if (type == VIEW_TYPE_TREND) {
            if (ShowsTickChart(P)) SetTickChart(P, false);
            return;
        }
        if (P->history)
            for (int i = P->history->GetCount() - 1; i >= 0; --i)
                if (P->history->GetData()[i].viewType == VIEW_TYPE_TREND) {
                    P->history->GetData()[i].viewFlags = 0;
                    break;
                }
        PostToActivePane(WM_PAGE_SHOW_TREND);
        return;
    case 83:
        MenuItem142Click(GetFrameSeams().traderLibraryBound && GetFrameSeams().traderLibraryBound() ? 1 : 2);
        return;
    default:
        return;
    }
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
