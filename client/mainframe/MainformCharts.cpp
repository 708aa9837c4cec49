// Chart and analysis commands of the frame (the 分析 and 特色功能 menus, the chart tool buttons, the
// drawing tools) and the test tools.
#include "mainframe/Mainform.h"

#include "mainframe/FrameCommands.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DateTime.h"
#include "network/PushRecords.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

using namespace framecmd;

// Finds the active pane, checks its type and hands its command target to run. VIEW_TYPE_TECH
// demands exactly a K-line pane, but any other viewType lets every chart pane through, so a caller
// that needs the trend view has to test for it itself. A wrong pane returns false silently. A null
// target or a run that returns false shows the caption message first, unless the caption is null
// or empty.
bool TMFrame::ChartCommand(int viewType, const char* captionUtf8,
                           const std::function<bool(FrameCommandTarget*)>& run) {
    TMultiViewChild* P = ActivePane(*this);
    const int type = TypeOf(P);
    if (!P || (viewType == VIEW_TYPE_TECH ? type != VIEW_TYPE_TECH : !IsChartView(type))) return false;
    FrameCommandTarget* t = Target(P);
    if (t && run(t)) return true;
    // The chart view of this build does not have the command: it says so instead of doing nothing.
    if (captionUtf8 && *captionUtf8) NotAvailable(captionUtf8);
    return false;
}

// ---- view switches

void TMFrame::ToolButton3Click() {
    TMultiViewChild* P = ActivePane(*this);
    const int type = TypeOf(P);
    if (!P || type == VIEW_TYPE_TECH) return;
    if (type != VIEW_TYPE_TREND && type != VIEW_TYPE_REPORT && type != VIEW_TYPE_F10 && type != VIEW_TYPE_TSTL) return;
    // The defaults go in first, because the stock and block taken from the active pane must
    // overwrite them. The new view thus opens on the same stock.
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_TECH, &a);
    a.viewType = VIEW_TYPE_TECH;
    a.stock = P->attr.stock;
    a.currentBlock = P->attr.currentBlock;
    AttachBrowseList(P, &a);
    ShowOrOpen(*this, VIEW_TYPE_TECH, a, true, false);
}

void TMFrame::CycleTrendClick() {
    TMultiViewChild* P = ActivePane(*this);
    const int type = TypeOf(P);
    if (!P) return;
    // On a trend pane the command opens nothing; it only turns a tick chart back into the normal
    // trend picture.
    if (type == VIEW_TYPE_TREND) {
        if (ShowsTickChart(P)) SetTickChart(P, false);
        return;
    }
    if (type != VIEW_TYPE_TECH && type != VIEW_TYPE_REPORT && type != VIEW_TYPE_F10 && type != VIEW_TYPE_TSTL) return;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
    a.viewType = VIEW_TYPE_TREND;
    a.stock = P->attr.stock;
    a.currentBlock = P->attr.currentBlock;
    AttachBrowseList(P, &a);
    TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_TREND, 0);
    if (v) {
        ShowIn(v, a);
        // When another pane is maximized, the request to maximize v is posted, so it is handled
        // only after this method has returned.
        if (PageContainer->maximizedPane && PageContainer->maximizedPane != v)
            plat::PostMessage(PageContainer->Handle(), WM_PAGE_MAXIMIZE_PANE, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(v)));
    } else {
        v = OpenInActive(*this, a);
    }
    // The shown pane follows 闪电图优先 in full, a new one as well.
    if (v && v->attr.viewType == VIEW_TYPE_TREND && ShowsTickChart(v) != T1->isChecked())
        SetTickChart(v, T1->isChecked());
}

// The tag must fit into 8 bits: 256 would arrive as 0.
void TMFrame::CycleClick(int tag) {
    SwitchChartCycle(static_cast<uint8_t>(tag));
}

void TMFrame::MenuItem119Click(int tag) {
    ChartCommand(VIEW_TYPE_TECH, "变换周期", [tag](FrameCommandTarget* t) {
        return t->ChangePeriod(static_cast<uint8_t>(tag));
    });
}

// ---- the drawing tools

void TMFrame::LineBtnClick() {
    // The tool box is made on first use and kept. Without a factory, or when the factory returns
    // null, LineToolBox stays null, so callers have to test it after this call.
    if (!LineToolBox) {
        auto& create = GetFrameSeams().createLineToolBox;
        if (create) LineToolBox = create(this);
        if (!LineToolBox) {
            NotAvailable("画线工具");
            return;
        }
        // Qt::Widget makes the box a child inside the frame instead of a window of its own.
        // setParent also hides it, so it stays invisible until show() below.
        LineToolBox->Widget()->setParent(this, Qt::Widget);
        PlaceLineToolBox();
    }
    QWidget* box = LineToolBox->Widget();
    FrameToolButton* button = ToolBar1->Find("LineBtn");
    // The button's state is the switch: over a pane that is no K-line chart the box is hidden while the
    // button stays down, and a click then puts the button up.
    const bool down = button ? !button->down : !box->isVisible();
    if (button) button->down = down;
    ToolBar1->update();
    TMultiViewChild* P = ActivePane(*this);
    FrameCommandTarget* t = TypeOf(P) == VIEW_TYPE_TECH ? Target(P) : nullptr;
    if (TypeOf(P) == VIEW_TYPE_TECH && down) {
        box->show();
        box->raise();
        if (t) t->SetLineToolChecked(true);
    } else {
        box->hide();
        LineToolBox->ReleaseButtons();
        if (t) t->SetLineToolChecked(false);
    }
}

void TMFrame::PlaceLineToolBox() {
    // 83 pixels wide, 204 pixels left of the frame's right edge, 52 from its top.
    if (QWidget* box = LineToolBox ? LineToolBox->Widget() : nullptr) {
        // In a frame 1000 pixels wide the box starts at x = 796 and ends at 879, which leaves 121
        // pixels free on its right.
        box->setGeometry(width() - 204, 52, 83, box->height());
        box->update(); // its buttons too, where the frame's resize left the old picture
    }
}

void TMFrame::MenuItem128Click() {
    // The item's data holds its button number in the tool box, so the check marks are read from
    // the buttons each time.
    if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TECH || !LineToolBox) return;
    for (QAction* a : LineItems)
        a->setChecked(LineToolBox->ButtonDown(a->data().toInt()));
}

void TMFrame::LineClick(int tag) {
    // The drawing items show which tool is selected, whatever the click did to the item's own check.
    struct ShowSelection {
        TMFrame& f;
        // Being a destructor, this runs on every way out of LineClick, the early returns included.
        // Line28 is left out because Line28Click sets its check from its own on/off state.
        ~ShowSelection() {
            for (QAction* a : f.LineItems)
                if (a != f.Line28)
                    a->setChecked(f.LineToolBox && f.LineToolBox->ButtonDown(a->data().toInt()));
        }
    } show{*this};
    if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TECH) return;
    LineBtnClick();
    if (!LineToolBox) return;
    // Only a positive LineToolSelection names a pressed button; -1 means none. The old button is
    // released before the new one goes down.
    if (LineToolSelection > 0) LineToolBox->SetButtonDown(LineToolSelection, false);
    if (LineToolSelection == tag) LineToolSelection = -1;
    // Tag 19 is a one-time action, not a tool: it asks first and returns before the tag would be
    // stored as the selection.
    if (tag == 19) {
        if (Ask("删除所有的自画线吗？  ", "确认", plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) ==
            plat::IDYES)
            ChartCommand(VIEW_TYPE_TECH, "全部删除", [](FrameCommandTarget* t) { return t->DeleteAllLines(); });
        return;
    }
    LineToolSelection = tag;
    LineToolBox->SetButtonDown(tag, true);
}

void TMFrame::Line28Click(bool on) {
    if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TECH) {
        Line28->setChecked(!on); // nothing changed
        return;
    }
    LineBtnClick();
    Line28->setChecked(on);
    // The box may be missing here, yet the chart still gets the marks command below.
    if (LineToolBox) LineToolBox->SetButtonDown(28, on);
    ChartCommand(VIEW_TYPE_TECH, "螺历", [on](FrameCommandTarget* t) { return t->SetTimeCycleMarks(on); });
}

// ---- menus that update when they open

void TMFrame::MenuItem117Click() {
    TMultiViewChild* P = ActivePane(*this);
    FrameCommandTarget* t = TypeOf(P) == VIEW_TYPE_TECH ? Target(P) : nullptr;
    N39->menuAction()->setVisible(false);
    if (TypeOf(P) == VIEW_TYPE_TECH) {
        const STKINFO* info = P->attr.stock.GetInfo();
        // The market number is checked against the count before it indexes the table, and the slot
        // itself may be empty, so md can be null.
        TMarketData* md = info && P->attr.stock.market < GetMarketCount() ? MarketTable.markets[P->attr.stock.market].get()
                                                                        : nullptr;
        N39->menuAction()->setVisible(md && md->info.marketType == 0);
        const int mode = t ? t->AdjustMode() : 0;
        (mode == 1 ? N42 : mode == 2 ? N43 : N40)->setChecked(true);
    }
    bool relative = true;
    // The count of -1 stands for no command target. With -1, D1 is hidden and P1 shown; with 0
    // both are hidden; with 2 both are shown, and relative picks R1 or R2.
    const int overlays = t ? t->OverlayCount(&relative) : -1;
    D1->menuAction()->setVisible(overlays > 0);
    if (overlays > 0) (relative ? R1 : R2)->setChecked(true);
    P1->setVisible(overlays != 0);
    BuildIndexList(I1);
}

void TMFrame::N70Click() {
    BuildIndexList(N82);
}

void TMFrame::BuildIndexList(QMenu* list) {
    // The list is rebuilt on each call, so the old entries must go first or they would appear
    // twice.
    list->clear();
    auto& library = GetFrameSeams().indexLibrary;
    if (!library) {
        QAction* a = list->addAction(QString::fromUtf8("指标库在本版本中尚未提供"));
        a->setEnabled(false);
        return;
    }
    for (const IndexGroupInfo& g : library()) {
        QMenu* sub = list->addMenu(QString::fromStdString(plat::GbkToUtf8(g.name)));
        for (const auto& [name, description] : g.indicators) {
            std::string caption = name;
            // Padding counts GBK bytes, before the conversion to UTF-8. A name of two Chinese
            // characters takes 4 bytes and gets 12 spaces; a name of 16 bytes or more gets none.
            if (caption.size() < 16) caption.append(16 - caption.size(), ' ');
            caption += description.substr(0, 111);
            QAction* a = sub->addAction(QString::fromStdString(plat::GbkToUtf8(caption)));
            // RefreshIndex receives the whole padded GBK caption, not the bare name, so a change
            // to the padding or the cut above reaches it too.
            QObject::connect(a, &QAction::triggered, list, [this, caption] { RefreshIndex(caption); });
        }
    }
}

void TMFrame::N81Click() {
    auto& dialog = GetFrameSeams().indexManagerDialog;
    if (!dialog) {
        NotAvailable("指标管理");
        return;
    }
    dialog();
}

// ---- analysis commands

void TMFrame::HistoryRecall(int tag) {
    // The pane type is tested again inside, because the user may have switched panes before the
    // delayed call, and ChartCommand alone would accept a K-line chart here. In that case the
    // recall is dropped without a message.
    auto recall = [this, tag] {
        if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TREND) return;
        ChartCommand(VIEW_TYPE_TREND, "历史回忆", [tag](FrameCommandTarget* t) { return t->HistoryRecall(tag); });
    };
    if (TypeOf(ActivePane(*this)) == VIEW_TYPE_TREND) {
        recall();
        return;
    }
    CycleTrendClick();
    // The trend view comes up through page messages; the recall follows once they are handled,
    // without a nested message loop and without holding on to the pane meanwhile.
    QTimer::singleShot(500, this, recall);
}

void TMFrame::N65Click() {
    // Passing the pane's own type lets the command run on whichever chart view is active.
    const int type = TypeOf(ActivePane(*this));
    if (!IsChartView(type)) return;
    ChartCommand(type, "商品叠加", [](FrameCommandTarget* t) { return t->ToggleOverlay(); });
}

void TMFrame::A1Click() {
    ChartCommand(VIEW_TYPE_TECH, "套利分析", [](FrameCommandTarget* t) { return t->Arbitrage(); });
}

void TMFrame::N75Click() {
    if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TREND) CycleTrendClick();
    // The type is read afresh, since the switch above may not have made a trend pane active; then
    // nothing happens.
    if (TypeOf(ActivePane(*this)) == VIEW_TYPE_TREND)
        ChartCommand(VIEW_TYPE_TREND, "价量分布", [](FrameCommandTarget* t) { return t->ShowPriceVolume(); });
}

void TMFrame::N76Click() {
    // A chart that is already active is kept, trend or K-line; only other panes are switched to
    // the K-line view.
    if (!IsChartView(TypeOf(ActivePane(*this)))) ToolButton3Click();
    N65Click();
}

void TMFrame::N77Click() {
    if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TECH) ToolButton3Click();
    A1Click();
}

void TMFrame::N78Click() {
    // The switch is only a side step: N81Click does not look at the pane and runs even if no
    // K-line view came up.
    if (TypeOf(ActivePane(*this)) != VIEW_TYPE_TECH) ToolButton3Click();
    N81Click();
}

// ---- test tools

void TMFrame::O3Click() {
    auto& choose = GetFrameSeams().chooseMarket;
    if (!choose) {
        NotAvailable("模拟市场开盘");
        return;
    }
    const int m = choose();
    // A negative or too large choice, or an empty market slot, ends the command with nothing
    // changed.
    if (m < 0 || m >= GetMarketCount() || !MarketTable.markets[m]) return;
    MarketTable.markets[m]->status = 2;
    // The market sits in the second byte and the status in the lowest: market 3 gives 0x10302. The
    // status is stored before posting, so the handler finds it already set.
    plat::PostMessage(hwnd_, WM_DATA_NOTIFY, 3, 0x10000 + m * 256 + 2);
    SimulatedOpen = true;
}

void TMFrame::N111Click() {
    auto& choose = GetFrameSeams().chooseMarket;
    if (!choose) {
        NotAvailable("市场时间-1");
        return;
    }
    const int m = choose();
    if (m < 0 || m >= GetMarketCount() || !MarketTable.markets[m]) return;
    // Works on a copy, which is moved back one day and then handed over through SetMarketTime.
    DATETIME t = MarketTable.markets[m]->marketTime;
    t.PrevDay();
    MarketTable.markets[m]->SetMarketTime(&t);
    SimulatedOpen = true;
}

// The three mode items are greyed out but keep their checks, so the chosen mode is still passed
// along and is there again when the switch goes off.
void TMFrame::N84Click(bool on) {
    for (QAction* a : {N86, N87, N88})
        a->setEnabled(!on);
    ApplyAvgCalcMode();
}

// With N84 off, exactly the clicked item ends up checked, even if it was checked before. Clicking
// N87 clears N86 and N88, and mode 2 is applied.
void TMFrame::OnAvgCalcModeClick(QAction* item) {
    // While 服务端优先 is checked the modes stay as they were (the clicked one turned back).
    for (QAction* a : {N86, N87, N88})
        a->setChecked(N84->isChecked() ? (a == item ? !a->isChecked() : a->isChecked()) : a == item);
    ApplyAvgCalcMode();
}

// N86 gives mode 1 and N87 mode 2; anything else gives 0, so N88 is not read. Without the seam the
// call does nothing.
void TMFrame::ApplyAvgCalcMode() {
    auto& apply = GetFrameSeams().setAvgCalcMode;
    if (apply) apply(N84->isChecked(), N86->isChecked() ? 1 : N87->isChecked() ? 2 : 0);
}

void TMFrame::KH1Click(bool on) {
    KlineHalfCount = on;
}

void TMFrame::T2Click(bool on) {
    KlineHistoryOnly = on;
}
