// The chart view base: the form and its panel, the pane operations, the chart operations, the window
// procedure, the form's crosshair, the drop target, the chart menu's commands and printing.
#include "chart/Dview.h"
#include "chart/ChartText.h"

#include "chart/ChartServices.h"
#include "controls/Xemotabset.h"
#include "foundation/CheckItems.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataAgent.h"
#include "marketdata/StockLookup.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "quotelist/StockDrop.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>

// One hover line is shared by all chart views; owner says whose header paints it.
HeaderHoverLineData HeaderHoverLine;

namespace {

// Gives the button numbers the Form and paint box handlers receive: 1 left, 2 right, 4 for any
// other.
int ButtonOf(Qt::MouseButton b) {
    return b == Qt::LeftButton ? 1 : b == Qt::RightButton ? 2 : 4;
}

} // namespace

// ---- paint box

TChartPaintBox::TChartPaintBox(QWidget* parent) : QWidget(parent) {
    // Qt does not clear an opaque widget before painting, so paintEvent has to cover the whole
    // area; hence the plain fill when no OnPaint is set.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves just while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

void TChartPaintBox::paintEvent(QPaintEvent* e) {
    controls::PaintFace(this, e, [this](plat::Canvas& c) {
        if (OnPaint)
            OnPaint(c);
        else
            c.FillRect({0, 0, width(), height()}, DisplayColor(1));
    });
}

void TChartPaintBox::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) OnMouseDown(ButtonOf(e->button()), controls::MouseX(e), controls::MouseY(e));
}

void TChartPaintBox::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove) OnMouseMove(controls::MouseX(e), controls::MouseY(e));
}

// Qt sends a double click in place of the second press. Without a handler it is passed on as a
// press, so that quick clicking loses none.
void TChartPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDblClick)
        OnDblClick(controls::MouseX(e), controls::MouseY(e));
    else
        mousePressEvent(e);
}

// ---- overlays

COverlappedStock::~COverlappedStock() {
    // Each overlay owns the rest of the chain through next, so deleting the first deletes them
    // all. Subscriptions are not given back here, as that takes the window handle: call
    // ReleaseData first.
    if (freeIndicators && indicators) freeIndicators(indicators);
    indicators = nullptr;
    delete next;
    next = nullptr;
}

// Gives back the subscriptions of the whole chain. -1 marks an agent as not subscribed, so a
// second call does nothing.
void COverlappedStock::ReleaseData(plat::WndHandle window) {
    if (next) next->ReleaseData(window);
    if (barAgent != -1) CDataAgent::Unsubscribe(barAgent, window, SUBSCRIBE_WINDOW);
    if (trendAgent != -1) CDataAgent::Unsubscribe(trendAgent, window, SUBSCRIBE_WINDOW);
    barAgent = trendAgent = -1;
}

// ---- shared helpers

int GetDetailItemGroup(int code) {
    // Sorts an item code into its group; codes in the gaps, such as 22 to 26, 32 to 36, 41 and 42,
    // get 0.
    if (code >= 27 && code <= 31) return 1;
    if (code >= 17 && code <= 21) return 2;
    if ((code >= 1 && code <= 16) || code == 37 || code == 38 || (code >= 43 && code <= 52)) return 3;
    if (code == 39 || code == 40) return 4;
    return 0;
}

// The right and bottom edges count as inside, unlike in the usual half-open rectangle.
bool PtInRectInclusive(int x, int y, const plat::Rect& r) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// ---- construction

TDrawView::TDrawView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                     EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    bigVolume = cfg->GetInt(kBVEnabled);
    // 0 stands for big-trade marking switched off; otherwise bigVolume holds the configured
    // volume.
    if (bigVolume != 0) bigVolume = cfg->GetInt(kBigVol);
    pvVolumeLimit = cfg->GetInt(CFG_DEFUI, "PVStatistic", "VolLimit", 0);
    pvTimeLimit = cfg->GetInt(CFG_DEFUI, "PVStatistic", "TimeLimit", 0);
    pvTimeParam1 = cfg->GetInt(CFG_DEFUI, "PVStatistic", "TimeParam1", 0);
    pvTimeParam2 = cfg->GetInt(CFG_DEFUI, "PVStatistic", "TimeParam2", 0);
    tickFilter.reserve(1024);
    tickFilterCapacity = 1024;
    setFocusPolicy(Qt::StrongFocus);
    // The form and then the menu must exist before the lines below, which use Panel1, the grids
    // and the menu's N5 item.
    BuildForm();
    BuildPopupMenu();
    Panel1->setVisible(paneData && paneData->infoPanelVisible);
    // The view itself is not on screen yet, so isVisible() would be false; isVisibleTo tells
    // whether the panel will show together with its view.
    Item("N5")->setChecked(Panel1->isVisibleTo(this));
    StringGrid1->SetRowCount(2);
    StringGrid1->SetFixedRows(0);
    StringGrid1->SetRowQuietly(1);
    StringGrid2->SetRowCount(2);
    StringGrid2->SetFixedRows(1);
    StringGrid2->SetRowQuietly(1);
    crossHairRect = {0, 0, width(), height()};
    if (a) {
        attr = *a;
        // The view keeps the source list in its own members, for SteppedSecurity to walk and
        // FormClose to release, and attr is left without one.
        sourceList = a->GetSourceList();
        sourceIndex = a->GetSourceIndex();
        attr.SetSource(0, 0);
    }
    attr.stock = STKPTR(attr.stock); // the class byte follows the market table
    attr.LoadPropertyFlags();
    LoadDetailItemsFor(attr.stock, attr.detailItems, false);
    LoadChartBook();
    BuildRelatedContracts();
    SetupInfoTabs(true);
    // The qualified call runs this class's version; a derived class is not constructed yet at this
    // point.
    TDrawView::ApplyDisplaySettings();
}

// FormClose returns at once if the view was closed before, so closing and then deleting is fine.
TDrawView::~TDrawView() {
    FormClose();
}

// Creates the child controls and ties their events to the view's handlers. Positions come later
// from LayoutPanel. PriceVolume, PaintBox1, StringGrid2 and WatchPage start hidden.
void TDrawView::BuildForm() {
    Panel1 = new QWidget(this);
    // The panel paints its own background: the grids below the header keep to whole rows, and the strip
    // they leave above the tabs shows the panel's colour, not what was drawn there before.
    Panel1->setAutoFillBackground(true);
    MsgPage = new TChartPaintBox(Panel1);
    // The header is copied from the ready image msgImage_ and the hover line drawn over it, so
    // moving the line needs a repaint of the box but no new header image.
    MsgPage->OnPaint = [this](plat::Canvas& c) {
        if (msgImage_.isNull())
            c.FillRect({0, 0, MsgPage->width(), MsgPage->height()}, DisplayColor(1));
        else
            c.BitBlt(0, 0, MsgPage->width(), MsgPage->height(), msgImage_, 0, 0);
        if (HeaderHoverLine.shown && HeaderHoverLine.owner == this) {
            c.SetPen(DisplayColor(33));
            c.MoveTo(HeaderHoverLine.x1, HeaderHoverLine.y);
            c.LineTo(HeaderHoverLine.x2, HeaderHoverLine.y);
        }
    };
    MsgPage->OnMouseMove = [this](int x, int y) { MsgPageMouseMove(x, y); };
    MsgPage->OnMouseDown = [this](int b, int x, int y) { MsgPageMouseDown(b, x, y); };
    MsgPage->OnDblClick = [this](int, int) { MsgPageDblClick(); };
    PriceVolume = new TChartPaintBox(Panel1);
    PriceVolume->hide();
    PriceVolume->OnMouseMove = [this](int x, int y) { PriceVolumeMouseMove(x, y); };
    PriceVolume->OnMouseDown = [this](int b, int x, int y) { PriceVolumeMouseDown(b, x, y); };
    PaintBox1 = new TChartPaintBox(Panel1);
    PaintBox1->hide();
    StringGrid1 = new TChartGrid(Panel1);
    StringGrid1->SetColCount(2);
    StringGrid1->FixedCols = 0;
    StringGrid1->SetFixedCols(0);
    StringGrid1->Options = controls::goRowSelect;
    StringGrid1->SetScrollBars(controls::ssNone);
    StringGrid1->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                     controls::TGridDrawState,
                                     plat::Canvas& dc) { StringGrid1DrawCell(c, r, rect, dc); };
    StringGrid1->OnSelectCell = [this](controls::TGridBase*, int, int row, bool&) {
        StringGrid1SelectCell(row);
    };
    StringGrid1->OnTopLeftChanged = [this] { StringGrid1TopLeftChanged(); };
    StringGrid1->OnDblClick = [this](int, int) { StringGrid1DblClick(); };
    // A click in the first row's third column opens the big-trade extraction, except for an index.
    // The click is left unhandled so that the grid still does its own work with it.
    StringGrid1->OnLButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        *handled = false;
        Activate();
        int c = 0, r = 0;
        if (StringGrid1->MouseToCell(x, y, &c, &r) && r == 0 && c == 2 && !TickSourceIsIndex())
            dadantiquClick();
    };
    StringGrid1->OnRButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        Activate();
        QPoint g = StringGrid1->mapToGlobal(QPoint(x, y));
        ShowPopupMenu(g.x(), g.y());
        *handled = true;
    };
    StringGrid2 = new TChartGrid(Panel1);
    StringGrid2->hide();
    StringGrid2->SetColCount(4);
    StringGrid2->SetFixedCols(0);
    StringGrid2->Options = controls::goRowSelect;
    StringGrid2->SetScrollBars(controls::ssVertical);
    StringGrid2->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                     controls::TGridDrawState,
                                     plat::Canvas& dc) { StringGrid2DrawCell(c, r, rect, dc); };
    // Remembers how far the selected row lies below the top row, limited to the rows that fit. A
    // height of 100 with rows of 20 shows 5 rows; less one fixed row that is 4, so the offset is
    // at most 3.
    StringGrid2->OnSelectCell = [this](controls::TGridBase*, int, int row, bool&) {
        const int visible =
            std::min(std::max(1, StringGrid2->height() / std::max(1, StringGrid2->DefaultRowHeight())),
                     StringGrid2->RowCount()) -
            StringGrid2->FixedRows;
        grid2Tag_ = row - StringGrid2->TopRow();
        if (grid2Tag_ >= visible) grid2Tag_ = visible - 1;
        if (grid2Tag_ < 0) grid2Tag_ = 0;
    };
    // Keeps the selection at the same place on the screen while scrolling: with an offset of 3,
    // scrolling the top row from 5 to 10 moves the selection from row 8 to 13, but not past the
    // last row.
    StringGrid2->OnTopLeftChanged = [this] {
        StringGrid2->SetRowQuietly(std::min(StringGrid2->TopRow() + grid2Tag_, StringGrid2->RowCount() - 1));
    };
    StringGrid2->OnDblClick = [this](int x, int y) {
        int c = 0, r = 0;
        if (StringGrid2->MouseToCell(x, y, &c, &r)) StringGrid2DblClick(c, r);
    };
    StringGrid2->OnLButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        *handled = false;
        Activate();
        int c = 0, r = 0;
        if (StringGrid2->MouseToCell(x, y, &c, &r) && r == 0) {
            gridSelectionOn = false;
            StringGrid2->update();
        }
    };
    StringGrid2->OnRButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        Activate();
        QPoint g = StringGrid2->mapToGlobal(QPoint(x, y));
        ShowPopupMenu(g.x(), g.y());
        *handled = true;
    };
    TabChooser = new controls::TXemoTabSet(Panel1);
    TabChooser->OnDrawBackGround = [this](controls::TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r) {
        TabChooserDrawBackGround(dc, *r);
    };
    TabChooser->OnDrawItem = [this](controls::TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r,
                                    const std::string& caption, bool selected,
                                    bool hot) { TabChooserDrawItem(dc, *r, caption, selected, hot); };
    TabChooser->OnLButtonDown = [this](controls::TXemoTabSet*, int index, int) {
        Activate();
        // A click on the tab already chosen does not run TabChooserChange again.
        if (index != TabChooser->TabIndex()) {
            TabChooser->SetTabIndex(index);
            TabChooserChange(index);
        }
        return true;
    };
    WatchPage = new QWidget(this);
    WatchPage->hide();
}

// The market number is checked against the table's size before it indexes the table; a security
// without a record counts as no index.
bool TDrawView::TickSourceIsIndex() const {
    const STKINFO* info = attr.stock.GetInfo();
    return info && attr.stock.market < GetMarketCount() &&
           MarketTable.markets[attr.stock.market]->IsIndexClass(info->classIndex);
}

// Finds a menu item by its object name, in submenus too; null if there is none. Several callers
// use the result unchecked, so the names given in BuildPopupMenu must stay as they are.
QAction* TDrawView::Item(const char* name) const {
    return PopupMenu1 ? PopupMenu1->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// Builds the chart menu once. Item finds its entries later by object name, and PopupMenu1Popup
// brings checks, visibility and the block list up to date at each opening.
void TDrawView::BuildPopupMenu() {
    PopupMenu1 = std::make_unique<QMenu>();
    QMenu* m = PopupMenu1.get();
    auto add = [m](QMenu* in, const char* name, const char* caption, std::function<void()> f) {
        QAction* a = in->addAction(Q(caption));
        a->setObjectName(QString::fromLatin1(name));
        // Items of submenus are also made children of the top menu, which then owns them all.
        a->setParent(m);
        QObject::connect(a, &QAction::triggered, [f] { f(); });
        return a;
    };
    add(m, "Back", "后退          ESC", [this] { BackClick(); });
    QMenu* change = m->addMenu(Q("变换画面(&G)"));
    change->menuAction()->setObjectName(QStringLiteral("Changeform"));
    add(change, "Repfm", "报价画面(&P)", [this] { RepfmClick(true); });
    add(change, "TstlReptfm1", "期权报价(&O)", [this] { TstlReptfmClick(); });
    add(change, "Tickfm", "闪电图        0", [this] { TickfmPost(); });
    QAction* minfm = add(change, "Minfm", "分时图(&M)", [this] { MinfmPost(); });
    minfm->setData(1);
    add(change, "Keckfm", "K线图         F5", [this] { KeckfmClick(); });
    add(change, "Newsfm", "新闻资讯      F9", [this] { NewsfmClick(); });
    m->addSeparator();
    add(m, "Detailfm", "成交报表      F1", [this] { ExecCommand(HK_TICK_DETAIL); });
    add(m, "Barfm", "价量分布      F2", [this] { ExecCommand(HK_PRICE_VOLUME); });
    add(m, "N2", "变更商品(&T)", [this] { N2Click(); });
    AddBkMenu = m->addMenu(Q("加入自选      Ctrl+Z"));
    AddBkMenu->menuAction()->setObjectName(QStringLiteral("AddBk"));
    add(m, "A2", "加入预警(&A)", [this] { A2Click(); });
    m->addSeparator();
    QMenu* analy = m->addMenu(Q("技术分析(&R)"));
    analy->menuAction()->setObjectName(QStringLiteral("Nanaly"));
    add(analy, "N3", "变更参数(&P)", [] {})->setEnabled(false);
    QMenu* combo = m->addMenu(Q("视图组合(&N)"));
    combo->menuAction()->setObjectName(QStringLiteral("N6"));
    int tag = 1;
    for (auto [name, caption] : {std::pair{"N7", "一图组合(&1)"}, std::pair{"N8", "二图组合(&2)"},
                                 std::pair{"N9", "三图组合(&3)"}, std::pair{"N10", "四图组合(&4)"}}) {
        // The four layout items have no command here; each carries its number, 1 to 4, as data.
        QAction* a = add(combo, name, caption, [] {});
        OnCheckItem(a, false, this, nullptr);
        a->setData(tag++);
    }
    Item("N9")->setChecked(true);
    m->addSeparator();
    // The checkable items' commands get their new check (foundation/CheckItems.h).
    QAction* n5 = m->addAction(Q("信息窗口      Ctrl+L"));
    n5->setObjectName(QStringLiteral("N5"));
    OnCheckItem(n5, false, this, [this](bool on) { N5Click(on); });
    add(m, "dadantiqu", "大单提取(&F)", [this] { dadantiquClick(); });
    m->addSeparator();
    QAction* sync = m->addAction(Q("联动(&S)"));
    sync->setObjectName(QStringLiteral("NSync"));
    OnCheckItem(sync, false, this, [this](bool on) { NSyncClick(on); });
    add(m, "prt", "打印(&P)", [this] { Print(); })->setVisible(false);
    add(m, "NProperty", "属性(&O)", [] {});
    QObject::connect(m, &QMenu::aboutToShow, [this] { PopupMenu1Popup(); });
    WatchChartMenu(m);
}

// ---- pane operations

void TDrawView::LoadView() {
    // May run more than once: the drop target and the command box are set up the first time, while
    // colours, place and picture are renewed at each call.
    if (!dropTarget) {
        setAcceptDrops(true);
        dropTarget = true;
    }
    if (!chartCmdBox) {
        // A K-line view gets two more buttons than the others, for the period and the gap.
        if (attr.viewType == VIEW_TYPE_TECH) {
            const int32_t codes[5] = {MVCMD_PERIOD, MVCMD_GAP, MVCMD_STEP_BACK, MVCMD_STEP_FORWARD,
                                      MVCMD_INFO};
            chartCmdBox = std::make_unique<TMVCmdBox>(this, codes, 5);
        } else {
            const int32_t codes[3] = {MVCMD_STEP_BACK, MVCMD_STEP_FORWARD, MVCMD_INFO};
            chartCmdBox = std::make_unique<TMVCmdBox>(this, codes, 3);
        }
    }
    chartCmdBox->UpdateColors();
    PlaceChartCmdBox();
    chartCmdBox->Redraw();
    // Until this is set, paintEvent fills the background and resizeEvent places the panel, without
    // calling FormPaint or FormResize.
    paintWired = true;
    StringGrid1->update();
    StringGrid2->update();
}

// Puts the box left of an information panel on the right side, or else left of the pane's own box.
// With a panel at x 600 and a box 90 wide it stands at 509; in a view 800 wide without a panel,
// beside a pane box of 60, at 647.
void TDrawView::PlaceChartCmdBox() {
    if (!chartCmdBox) return;
    int left;
    if (Panel1->isVisibleTo(this) && !PanelLeft())
        left = Panel1->x() - chartCmdBox->BoxWidth() - 1;
    else
        left = width() - (CmdBox() ? CmdBox()->BoxWidth() : 0) - chartCmdBox->BoxWidth() - 3;
    chartCmdBox->MoveTo(left, 1);
}

// Tells how far a title may reach to the right: up to the leftmost visible box that begins above y
// 18, or the full width if none does.
int TDrawView::TitleRowRight() const {
    int right = width();
    for (const EWnd* box : {static_cast<const EWnd*>(chartCmdBox.get()), static_cast<const EWnd*>(CmdBox())}) {
        const QWidget* w = box ? plat::GetWidget(box->GetHandle()) : nullptr;
        if (w && w->isVisibleTo(this) && w->y() < 18) right = std::min(right, w->x());
    }
    return right;
}

bool TDrawView::PanelLeft() const {
    return (attr.propertyFlags & PROP_PANEL_LEFT) != 0;
}

int TDrawView::VisiblePanelWidth() const {
    return Panel1->isVisibleTo(this) ? Panel1->width() : 0;
}

// The panel keeps its width and takes the view's full height. The tabs fill its lowest 16 pixels;
// PriceVolume takes everything above them and so lies over the header and the grids when shown.
void TDrawView::LayoutPanel() {
    const int w = Panel1->width();
    Panel1->setGeometry(PanelLeft() ? 0 : width() - w, 0, w, height());
    TabChooser->setGeometry(0, Panel1->height() - 16, w, 16);
    MsgPage->setGeometry(0, 0, w, std::max(headerHeight, 1));
    PriceVolume->setGeometry(0, 0, w, Panel1->height() - TabChooser->height());
}

// Applies fonts and colours anew. The panel's width comes first because LayoutPanel and the grid
// layouts build on it.
void TDrawView::ApplyDisplaySettings() {
    const int a = plat::TextExtent(SharedViewFont5, "0").cx;
    const int b = plat::TextExtent(SharedViewFont4, plat::Utf8ToGbk("芝")).cx;
    // Makes room for the columns in digits (a) or Chinese characters (b), whichever is wider. With
    // a = 8 and b = 16 the sum is 48 + 8 + 72 + 8 + 96 + 32 + 8 + 2 = 274 pixels.
    const int w = std::max(5 * a, 3 * b) + a + std::max(9 * a, 2 * b) + a + 2 * (std::max(5 * a, 2 * b) + a) +
                  2 * b + a + 2;
    Panel1->resize(w, height());
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, controls::ToQColor(DisplayColor(1)));
    Panel1->setPalette(pal);
    StringGrid1->background = DisplayColor(1);
    StringGrid2->background = DisplayColor(1);
    LayoutPanel();
    RefreshTickGrid(true);
    StringGrid1->update();
    StringGrid2->update();
    LayoutRelatedGrid();
    DrawMsgPage();
    PriceVolumePaint();
    TabChooser->update();
    if (chartCmdBox) {
        chartCmdBox->UpdateColors();
        chartCmdBox->Redraw();
    }
    if (CmdBox()) {
        CmdBox()->UpdateColors();
        CmdBox()->Redraw();
    }
    update();
}

void TDrawView::FormResize() {
    if (!crossHairRectLocked) crossHairRect = {0, 0, width(), height()};
    const bool wanted = Item("N5")->isChecked();
    // The check of N5 holds the user's wish, and the panel shows when there is also room for it. A
    // panel 274 wide is hidden at a view width of 374 and comes back at 375, its check unchanged.
    if (wanted && !Panel1->isVisibleTo(this) && width() > Panel1->width() + 100)
        Panel1->show();
    else if (width() <= Panel1->width() + 100 && Panel1->isVisibleTo(this))
        Panel1->hide();
    LayoutPanel();
    Panel1Resize();
    PlaceChartCmdBox();
    if (Panel1->height() < headerHeight) MsgPagePaint();
}

// Triggering the item flips its check and runs N5Click with the new state, just as a click in the
// menu does.
void TDrawView::ToggleInfoPanelItem() {
    Item("N5")->trigger();
}

// Shows or hides the information panel and notes the choice in the pane's data, from which the
// constructor restores it. The command box is placed after the panel because its position depends
// on whether the panel is visible.
void TDrawView::N5Click(bool on) {
    Item("N5")->setChecked(on);
    Panel1->setVisible(on);
    if (paneData) paneData->infoPanelVisible = on ? 1 : 0;
    LayoutPanel();
    if (Panel1->isVisibleTo(this)) {
        Panel1Resize();
        DrawMsgPage();
    }
    PlaceChartCmdBox();
    InfoPanelToggled();
    update();
}

// Handles quotes and leaves other codes alone, always answering 1. An option's view repaints
// PaintBox1 for its own quote when bit 0x10000 is set, and for its underlying's when bit 0x1 is.
int TDrawView::Notify(int code, STKPTR stock, int, intptr_t extra) {
    if (code != NOTIFY_QUOTE) return 1;
    const uint32_t flags = static_cast<uint32_t>(extra);
    const OptionQueries& oq = GetOptionQueries();
    const bool isOption = oq.hasOptionsData && oq.underlyingOf && oq.underlyingOf(stock) != nullptr;
    const bool same = stock.market == attr.stock.market && stock.index == attr.stock.index;
    if (isOption && same && (flags & 0x10000)) {
        PaintBox1Paint();
    } else if (oq.underlyingOf && (flags & 0x1)) {
        const STKINFO* u = oq.underlyingOf(attr.stock);
        if (u && u->marketIndex == stock.market && u->securityIndex == stock.index) PaintBox1Paint();
    }
    if (StringGrid2->isVisibleTo(this) && !relatedContracts.empty()) {
        // The contracts are put in order at each quote, but the grid is redrawn just for a listed
        // contract whose flags meet 0x801.
        std::sort(relatedContracts.begin(), relatedContracts.end(), CompareRelatedContracts);
        if (flags & 0x801) {
            for (const STKPTR& r : relatedContracts)
                if (r.market == stock.market && r.index == stock.index) {
                    StringGrid2->update();
                    break;
                }
        }
    }
    return 1;
}

// Takes a whole turn of quotes and passes on to Notify those that can matter here: the view's own
// security, its option underlying, and the listed contracts whose flags meet 0x801.
void TDrawView::NotifyQuotes(const QuoteTurn& turn) {
    if (turn.Count() <= 0) return;
    const OptionQueries& oq = GetOptionQueries();
    const bool grid = StringGrid2->isVisibleTo(this) && !relatedContracts.empty();
    // Notify sorts the contracts even for a quote that is none of theirs. Such quotes are left out
    // below, so the sort is done here once for the turn.
    if (grid) std::sort(relatedContracts.begin(), relatedContracts.end(), CompareRelatedContracts);
    // In the order of the turn, as the base would hand them over.
    const QuoteChange* concerns[2] = {turn.Find(attr.stock.market, attr.stock.index), nullptr};
    if (const STKINFO* u = oq.underlyingOf ? oq.underlyingOf(attr.stock) : nullptr)
        if (const QuoteChange* c = turn.Find(u->marketIndex, u->securityIndex); c != concerns[0]) concerns[1] = c;
    std::vector<const QuoteChange*> related;
    if (grid)
        for (const STKPTR& r : relatedContracts)
            if (const QuoteChange* c = turn.Find(r.market, r.index); c && (c->flags & 0x801) && c != concerns[0] &&
                                                                     c != concerns[1])
                related.push_back(c);
    for (const QuoteChange* c : concerns)
        if (c) related.push_back(c);
    // Sorting the pointers restores the turn's order, and unique then drops a change found twice,
    // so each reaches Notify once.
    std::sort(related.begin(), related.end());
    related.erase(std::unique(related.begin(), related.end()), related.end());
    for (const QuoteChange* c : related)
        Notify(NOTIFY_QUOTE, c->stock, 0, static_cast<intptr_t>(c->flags));
}

// Adds the related contracts and the option's underlying to the list, leaving out invalid entries
// and those already in it. A list that holds 256 entries on arrival is left as it is.
void TDrawView::CollectSubscriptions(EArray<STKMS>* list) {
    if (!list || list->GetCount() >= 256) return;
    auto addUnique = [list](const STKPTR& s) {
        if (!s.IsValid()) return;
        const STKMS k(s);
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetAt(i) == k) return;
        list->Add(k);
    };
    for (const STKPTR& s : relatedContracts)
        addUnique(s);
    if (auto& underlying = GetOptionQueries().underlyingOf) {
        if (const STKINFO* u = underlying(attr.stock)) addUnique(STKPTR(u));
    }
}

// Notes the names of the block tabs of the latest report page in the history, because block ids
// may differ after the reload; AfterMarketReload turns the names back into ids.
void TDrawView::BeforeMarketReload() {
    if (!history) return;
    const VIEW_ATTR_15* entry = nullptr;
    for (int i = history->GetCount() - 1; i >= 0 && !entry; --i)
        if (history->GetData()[i].viewType == VIEW_TYPE_REPORT) entry = &history->GetData()[i];
    if (!entry) return;
    savedTabNames.clear();
    for (uint32_t i = 0; i < entry->tabCount && i < 64; ++i) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(entry->tabBlockIds[i]);
        if (!b) continue;
        // The name is a fixed-size field that may lack a closing zero, hence the bounded length.
        std::string name(b->name, strnlen(b->name, sizeof(b->name)));
        savedTabNames.push_back(name);
        if (static_cast<int32_t>(entry->tabBlockIds[i]) == entry->currentBlock) savedCurrentTabName = name;
    }
}

// Looks up the saved names and writes the new ids to the history entry, attr and the pane's data
// alike, so the three agree. Blocks that are gone drop out and the rest close up: of A, B and C
// without B, A and C remain with a count of 2.
void TDrawView::AfterMarketReload() {
    if (!history) return;
    VIEW_ATTR_15* entry = nullptr;
    for (int i = history->GetCount() - 1; i >= 0 && !entry; --i)
        if (history->GetData()[i].viewType == VIEW_TYPE_REPORT) entry = &history->GetData()[i];
    if (!entry) return;
    uint32_t j = 0;
    for (const std::string& name : savedTabNames) {
        const BLOCKINFO* b = TBlockGroup::FindBlockByName(name.c_str());
        if (!b || std::string(b->name, strnlen(b->name, sizeof(b->name))) != name || j >= 64) continue;
        const uint16_t id = static_cast<uint16_t>(b->blockId);
        entry->tabBlockIds[j] = attr.tabBlockIds[j] = id;
        if (paneData) paneData->tabBlockIds[j] = id;
        if (name == savedCurrentTabName) {
            entry->currentBlock = attr.currentBlock = b->blockId;
            if (paneData) paneData->currentBlock = b->blockId;
        }
        ++j;
    }
    // If no name was found, the old tabs and their count stay rather than leaving the page without
    // tabs.
    if (j > 0) {
        entry->tabCount = attr.tabCount = j;
        if (paneData) paneData->tabCount = j;
    }
}

// These do nothing here and leave the work to derived views; the menu's trade detail and
// price-volume commands, for instance, end in ExecCommand.
void TDrawView::InfoPanelToggled() {}
void TDrawView::RefreshData() {}
void TDrawView::ExecCommand(int) {}

void TDrawView::ShowPopupMenu(int screenX, int screenY) {
    PopupMenu1->popup(QPoint(screenX, screenY));
}

// ---- window procedure

plat::LResult TDrawView::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_SIZE:
        // After a change of size the crosshair stays off until it is armed again.
        crossHairArmed = false;
        break;
    case WM_PANEL_RELAYOUT: {
        if (!Panel1->isVisibleTo(this) || StringGrid1->height() < 1) return 0;
        const int rowH = std::max(1, StringGrid1->DefaultRowHeight());
        const int visible = std::min(std::max(1, StringGrid1->height() / rowH), StringGrid1->RowCount());
        const int d = visible - StringGrid1->FixedRows;
        // Without a row selection the grid jumps to the newest trades. With 10 visible rows, 50 in
        // all and no fixed row, the top row becomes 40 and the selected one 49; with
        // PROP_TICKS_BOTTOM_UP it goes to the first row instead. A selection being made by the
        // user is not disturbed.
        if (!gridSelectionOn) {
            if (attr.propertyFlags & PROP_TICKS_BOTTOM_UP) {
                StringGrid1->SetTopRowQuietly(StringGrid1->FixedRows);
                StringGrid1->SetRowQuietly(StringGrid1->FixedRows);
            } else {
                StringGrid1->SetTopRowQuietly(StringGrid1->RowCount() - d);
                StringGrid1->SetRowQuietly(StringGrid1->RowCount() - 1);
            }
        }
        StringGrid2->SetTopRowQuietly(StringGrid2->FixedRows);
        StringGrid2->SetRowQuietly(StringGrid2->FixedRows);
        return 0;
    }
    case WM_NCMOUSEMOVE:
        HideCrossHair();
        return 0;
    case WM_DROP_STOCK:
        DropStockFile(static_cast<uint32_t>(wParam));
        return 0;
    case plat::WM_KEYDOWN:
        // A key posted to the view (page cycling, the frame's zoom buttons, 后退) goes where a typed one does.
        if (eventsWired && wParam) FormKeyDown(static_cast<uint32_t>(wParam), Qt::NoModifier);
        return 0;
    case plat::WM_KEYUP:
        if (eventsWired && wParam) FormKeyUp(static_cast<uint32_t>(wParam), Qt::NoModifier);
        return 0;
    default:
        break;
    }
    return TChildView::WndProc(msg, wParam, lParam);
}

// The receiving half of dropEvent: n names the file holding the market's short name, a zero byte,
// the code and a zero byte. At most 260 bytes are used, and an unknown market or code changes
// nothing.
void TDrawView::DropStockFile(uint32_t n) {
    Activate();
    const std::string path = StockDropFile(n);
    std::string data;
    if (plat::ReadWholeFile(path, &data)) {
        if (data.size() > 260) data.resize(260);
        const size_t nul = data.find('\0');
        if (nul != std::string::npos) {
            const std::string market = data.substr(0, nul);
            const std::string rest = data.substr(nul + 1);
            const std::string code = rest.substr(0, rest.find('\0'));
            if (TMarketData* m = FindMarketDataByName(market.c_str())) {
                if (const STKINFO* s = m->FindStock(code.c_str()))
                    Notify(NOTIFY_SHOW_STOCK, STKPTR(s), s->marketIndex, 0);
            }
        }
    }
    // The file is removed whatever it held, since nothing else reads it after this message.
    std::remove(path.c_str());
}

// ---- closing

void TDrawView::FormClose() {
    // Closing runs once, whether it is called directly or from the destructor.
    if (closed_) return;
    closed_ = true;
    setAcceptDrops(false);
    dropTarget = false;
    TMultiViewChild::FormClose();
    if (sourceList) StkListRelease(sourceList);
    sourceList = 0;
    // The window handle is taken here because the subscriptions were made for it and must be given
    // back with it; -1 then marks each agent as free.
    const plat::WndHandle w = Handle();
    for (int32_t* agent : {&trendAgent, &detailAgent, &tickAgent}) {
        if (*agent != -1) CDataAgent::Unsubscribe(*agent, w, SUBSCRIBE_WINDOW);
        *agent = -1;
    }
    tickFilter.clear();
    tickFilter.shrink_to_fit();
    tickFilterCapacity = 0;
    chartCmdBox.reset();
    convertedDisplay = false;
    // The shared hover line must not keep pointing to a view that is going away.
    if (HeaderHoverLine.owner == this) HeaderHoverLine = HeaderHoverLineData();
}

// Finds the next or previous security. A source list comes first and wraps round: with 5 entries,
// going back from 0 gives 4. This moves sourceIndex, so the caller should show the security it
// gets. fromList reports which way it was found.
STKPTR TDrawView::SteppedSecurity(bool next, bool* fromList) {
    if (fromList) *fromList = false;
    const std::vector<STKPTR>* items = sourceList ? StkListItems(sourceList) : nullptr;
    if (items && !items->empty()) {
        const int count = static_cast<int>(items->size());
        sourceIndex = next ? (sourceIndex + 1) % count : (sourceIndex + count - 1) % count;
        if (fromList) *fromList = true;
        return (*items)[static_cast<size_t>(sourceIndex)];
    }
    STKPTR target = next ? NextStockInBlock(attr.currentBlock, attr.stock)
                         : PrevStockInBlock(attr.currentBlock, attr.stock);
    // If the block yields no other security, the step goes through the whole market instead.
    if (SameStock(target, attr.stock))
        if (const TMarketData* m = MarketOf(attr.stock))
            target = next ? m->NextStock(attr.stock) : m->PrevStock(attr.stock);
    return target;
}

void TDrawView::DrawLoadBar(plat::Canvas& dc, const plat::Rect& chart, int height, int percent,
                            plat::Color bar, plat::Color text, const plat::Font& font) {
    const int w = chart.right - chart.left;
    // The bar's length is the percentage of the chart's width: 25 percent of 400 pixels fills 100.
    dc.FillRect({chart.left, chart.top, chart.left + w * percent / 100, chart.top + height}, bar);
    dc.SelectFont(font);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(text);
    dc.TextOut(chart.left + 2, chart.top + 3, std::to_string(percent) + "%");
}

// ---- the overlay menu

void OverlayMenuItems::Add(STKPTR s) {
    const STKINFO* info = s.GetInfo();
    // A security without a record, or one beyond the menu's limit, is left out silently.
    if (!info || items_.size() >= limit_) return;
    QAction* a = menu_.addAction(QString::fromStdString(
        plat::GbkToUtf8(std::string(info->name, strnlen(info->name, sizeof info->name)))));
    OnCheckItem(a, overlaid_(s), &menu_, nullptr);
    // The item carries its index in items_, which Picked uses to find the security; it is read
    // before push_back, when the size equals the new index.
    a->setData(static_cast<int>(items_.size()));
    items_.push_back(s);
}

void OverlayMenuItems::AddIndexFamily() {
    if (const STKINFO* index = FindCsi300Index()) Add(STKPTR(index));
    // The outer loop runs over the market codes, so the class 0 securities of 21004 are listed
    // before those of 2300, whatever the order of the market table.
    for (int code : {21004, 2300})
        for (int k = 0; k < GetMarketCount(); ++k) {
            const TMarketData* m = MarketTable.markets[k].get();
            if (!m || m->marketCode != code) continue;
            for (int i = 0; i < m->count; ++i) {
                const STKPTR s(k, 0, i);
                if (s.cls == 0) Add(s);
            }
        }
}

void OverlayMenuItems::AddCommands(bool overlaysShown) {
    pick = menu_.addAction(QString::fromUtf8("选择商品 (&S)"));
    cancel = menu_.addAction(QString::fromUtf8("取消叠加 (&C)"));
    cancel->setEnabled(overlaysShown);
}

// Translates the chosen item into its security and its new check: on to overlay it, off to remove
// it. It answers false for a dismissed menu or a command.
bool OverlayMenuItems::Picked(const QAction* chosen, STKPTR* s, bool* on) const {
    // The two commands carry no data, and toInt() would read that as 0, the first security; they
    // must be ruled out beforehand.
    if (!chosen || chosen == pick || chosen == cancel) return false;
    const int k = chosen->data().toInt();
    if (k < 0 || k >= static_cast<int>(items_.size())) return false;
    *s = items_[static_cast<size_t>(k)];
    *on = chosen->isChecked();
    return true;
}

// ---- Qt events

void TDrawView::FormPaint(plat::Canvas& c) {
    HideCrossHair();
    c.FillRect({0, 0, width(), height()}, DisplayColor(1));
}

void TDrawView::paintEvent(QPaintEvent* e) {
    controls::PaintFace(this, e, [this](plat::Canvas& c) {
        if (paintWired)
            FormPaint(c);
        else
            c.FillRect({0, 0, width(), height()}, DisplayColor(1));
    });
    // Comes after the face because the exclusive-or pen needs the finished picture beneath it.
    if (crossHairShown) {
        QPainter p(this);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(controls::ToQColor(DisplayColor(16)), 1));
        const plat::Rect& r = crossHairRect;
        p.drawLine(r.left, crossHairPos.y, r.right, crossHairPos.y);
        p.drawLine(crossHairPos.x, r.top, crossHairPos.x, r.bottom);
    }
}

void TDrawView::resizeEvent(QResizeEvent*) {
    // Passes through WndProc as a size message first, which disarms the crosshair before anything
    // is laid out.
    WndProc(plat::WM_SIZE, 0, plat::MakeLParam(width(), height()));
    if (paintWired)
        FormResize();
    else
        LayoutPanel();
    update();
}

void TDrawView::mousePressEvent(QMouseEvent* e) {
    setFocus();
    // Each press starts afresh; a handler that uses the right button itself sets this so that
    // contextMenuEvent shows no menu for it.
    contextMenuTaken = false;
    // The pane base hears of a left press before the chart's handler acts on it, even while the
    // view's own events are not wired.
    if (e->button() == Qt::LeftButton)
        TMultiViewChild::WndProc(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON,
                                 plat::MakeLParam(controls::MouseX(e), controls::MouseY(e)));
    if (eventsWired)
        FormMouseDown(ButtonOf(e->button()), e->modifiers(), controls::MouseX(e), controls::MouseY(e));
}

void TDrawView::mouseMoveEvent(QMouseEvent* e) {
    TMultiViewChild::WndProc(plat::WM_MOUSEMOVE, 0,
                             plat::MakeLParam(controls::MouseX(e), controls::MouseY(e)));
    // Moves are passed on without asking eventsWired, so mousePos is kept up to date in any case.
    FormMouseMove(e->modifiers(), controls::MouseX(e), controls::MouseY(e));
}

void TDrawView::mouseReleaseEvent(QMouseEvent* e) {
    if (eventsWired)
        FormMouseUp(ButtonOf(e->button()), e->modifiers(), controls::MouseX(e), controls::MouseY(e));
}

void TDrawView::mouseDoubleClickEvent(QMouseEvent* e) {
    // Anything but a wired left double click is treated as another press.
    if (eventsWired && e->button() == Qt::LeftButton)
        FormDblClick(controls::MouseX(e), controls::MouseY(e));
    else
        mousePressEvent(e);
}

void TDrawView::keyPressEvent(QKeyEvent* e) {
    if (!eventsWired) return;
    const uint32_t vk = plat::KeyEventVirtualKey(e);
    if (vk) FormKeyDown(vk, e->modifiers());
}

void TDrawView::keyReleaseEvent(QKeyEvent* e) {
    if (!eventsWired) return;
    const uint32_t vk = plat::KeyEventVirtualKey(e);
    // Qt sends a release for each repeat of a held key; these are skipped so that FormKeyUp runs
    // once, when the key is really let go.
    if (vk && !e->isAutoRepeat()) FormKeyUp(vk, e->modifiers());
}

void TDrawView::contextMenuEvent(QContextMenuEvent* e) {
    e->accept();
    // Swallows one menu asked for by the mouse when the right button was already used for
    // something else. The keyboard's menu key is not held back.
    if (contextMenuTaken && e->reason() == QContextMenuEvent::Mouse) {
        contextMenuTaken = false;
        return;
    }
    contextMenuTaken = false;
    ShowPopupMenu(e->globalPos().x(), e->globalPos().y());
}

// The event is not looked at, and must not be: WatchChartMenu calls this with a null pointer.
void TDrawView::leaveEvent(QEvent*) {
    TMultiViewChild::WndProc(plat::WM_MOUSELEAVE, 0, 0);
    WndProc(plat::WM_MOUSELEAVE, 0, 0);
}

void TDrawView::WatchChartMenu(QMenu* menu) {
    // While a menu is up it has the mouse: the chart hears nothing of the pointer leaving it. Once the menu
    // has gone (its command run), a pointer off the chart is let go as when it leaves the chart.
    QObject::connect(menu, &QMenu::aboutToHide, this, [this] {
        // aboutToHide comes while the menu is still closing, so the check waits for the event
        // loop. With the view as context the timer is dropped if the view is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !rect().contains(mapFromGlobal(QCursor::pos()))) leaveEvent(nullptr);
        });
    });
}

// Empty handlers for a plain view; derived charts supply the behaviour.
void TDrawView::FormMouseDown(int, Qt::KeyboardModifiers, int, int) {}
void TDrawView::FormMouseUp(int, Qt::KeyboardModifiers, int, int) {}
void TDrawView::FormDblClick(int, int) {}
void TDrawView::FormKeyDown(uint32_t, Qt::KeyboardModifiers) {}
void TDrawView::FormKeyUp(uint32_t, Qt::KeyboardModifiers) {}

void TDrawView::FormMouseMove(Qt::KeyboardModifiers, int x, int y) {
    mousePos = {x, y};
    if (!crossHairEnabled || !crossHairArmed) return;
    // A move event without a change of position needs no repaint.
    if (x == crossHairPos.x && y == crossHairPos.y) return;
    if (crossHairShown) {
        DrawCrossHair(x, y, false);
    } else {
        DrawCrossHair(x, y, true);
        crossHairShown = true;
    }
}

// ---- the form's crosshair: drawn exclusive-or over the face; drawing it again removes it

void TDrawView::DrawCrossHair(int x, int y, bool) {
    // A locked rectangle is read from its source again at each drawing, so the crosshair follows a
    // chart area that has moved. A point outside the rectangle switches the crosshair off.
    if (crossHairRectLocked && crossHairRectSource) crossHairRect = *crossHairRectSource;
    crossHairPos = {x, y};
    crossHairShown = PtInRectInclusive(x, y, crossHairRect);
    update();
}

void TDrawView::HideCrossHair() {
    if (!crossHairShown) return;
    crossHairShown = false;
    update();
}

// ---- drop target

void TDrawView::dragEnterEvent(QDragEnterEvent* e) {
    if (dropTarget && e->mimeData()->hasText()) e->acceptProposedAction();
}

// Writes the dropped security to a numbered file and posts WM_DROP_STOCK with the number;
// DropStockFile then changes the security from the message queue, after this event has returned.
void TDrawView::dropEvent(QDropEvent* e) {
    if (!dropTarget || !e->mimeData()->hasText()) return;
    // The quote list's drag text: market short name, comma, code (GBK in the original's clipboard).
    std::string text = plat::Utf8ToGbk(e->mimeData()->text().toUtf8().toStdString());
    const size_t len = text.size() + 1;
    // The text with its closing zero may take 84 bytes in GBK; a longer one, or one without a
    // comma, is ignored.
    if (len > 84) return;
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return;
    // The comma becomes a zero byte and another is put at the end, the two-string form
    // DropStockFile takes apart.
    text[comma] = '\0';
    std::string payload(text.data(), text.size());
    payload.push_back('\0');
    // The event's address merely gives a starting number. Mode "x" refuses a file that exists, so
    // a number in use leads to the next one; any other error ends the drop.
    for (uint32_t n = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e) & 0x7FFFFFFF);; ++n) {
        const std::string path = StockDropFile(n);
        std::FILE* f = std::fopen(path.c_str(), "wbx");
        if (!f) {
            if (errno == EEXIST) continue;
            return;
        }
        const bool whole = std::fwrite(payload.data(), 1, payload.size(), f) == payload.size();
        std::fclose(f);
        if (!whole) return;
        const QPoint p = e->position().toPoint();
        plat::PostMessage(Handle(), WM_DROP_STOCK, n, plat::MakeLParam(p.x(), p.y()));
        e->acceptProposedAction();
        return;
    }
}

// ---- page and frame messages

void TDrawView::PostPageMessage(uint32_t msg, plat::WParam wParam) {
    // lParam carries the view's pointer, which tells the page which of its panes is asking.
    plat::PostMessage(PageHandle(), msg, wParam,
                      static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
}

void TDrawView::PostFrame(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    // Without a frame the message is dropped. Posting returns at once, whereas SendFrame waits
    // until the frame has handled the message.
    if (plat::WndHandle f = GetPaneFrameHooks().frame) plat::PostMessage(f, msg, wParam, lParam);
}

void TDrawView::SendFrame(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    if (plat::WndHandle f = GetPaneFrameHooks().frame) plat::SendMessage(f, msg, wParam, lParam);
}

void TDrawView::ShowModalMessage(const char* text, const char* title, uint32_t style) {
    plat::MessageBox(Handle(), text, title, style);
}

// ---- menu commands

void TDrawView::BackClick() {
    // Escape goes to the child of this view that has the focus, or else to the view itself, whose
    // WndProc hands it to FormKeyDown.
    QWidget* target = focusWidget() && isAncestorOf(focusWidget()) ? focusWidget() : this;
    plat::WndHandle h = plat::WindowFromWidget(target);
    if (!h) h = Handle();
    plat::PostMessage(h, plat::WM_KEYDOWN, plat::VK_ESCAPE, 0);
    if (h == Handle()) return;
}

void TDrawView::RepfmClick(bool fromMenu) {
    const OptionQueries& oq = GetOptionQueries();
    const bool option = oq.underlyingOf && oq.underlyingOf(attr.stock);
    // The menu item leads to the quote list in every case. Called another way, an option's view
    // goes to the option board unless PROP_NO_OPTION_BOARD is set.
    if (!fromMenu && !(attr.propertyFlags & PROP_NO_OPTION_BOARD) && option)
        PostPageMessage(WM_PAGE_SHOW_TQUOTE);
    else
        PostPageMessage(WM_PAGE_SHOW_REPORT);
}

void TDrawView::TstlReptfmClick() {
    PostPageMessage(WM_PAGE_SHOW_TQUOTE);
}
void TDrawView::TickfmPost() {
    PostPageMessage(WM_PAGE_SHOW_TICK);
}
void TDrawView::MinfmPost() {
    PostPageMessage(WM_PAGE_SHOW_TREND);
}
void TDrawView::KeckfmClick() {
    PostPageMessage(WM_PAGE_SHOW_KLINE);
}
void TDrawView::NewsfmClick() {
    PostPageMessage(WM_PAGE_SHOW_NEWS);
}

void TDrawView::UpdateHotkeyCaptions() {
    // Commands count from 1 and the hotkey table from 0, so command 1 reads entry 0.
    auto key = [](int command) { return HotkeyToText(DisplaySettings.hotkeys[command - 1]); };
    auto set = [this](const char* name, const std::string& text) {
        if (QAction* a = Item(name)) a->setText(Q(text));
    };
    set("Tickfm", "闪电图        " + key(HK_TICK_CHART));
    set("Keckfm", "K线图         " + key(HK_SWITCH_CHART));
    set("Newsfm", "新闻资讯      " + key(HK_NEWS));
    set("Detailfm", "成交报表      " + key(HK_TICK_DETAIL));
    set("Barfm", "价量分布      " + key(HK_PRICE_VOLUME));
    AddBkMenu->setTitle(Q("加入自选      " + key(HK_ADD_TO_MY_BLOCK)));
    // Without a hotkey the alarm item keeps its menu letter A instead of ending in blanks.
    const std::string alarm = key(HK_ALARM);
    set("A2", alarm.empty() ? "加入预警(&A)" : "加入预警      " + alarm);
    set("N5", "信息窗口      " + key(HK_INFO_PANEL));
    TChildView::UpdateHotkeyCaptions();
}

// Runs before each opening. The block submenu is emptied and filled again, so it shows the user
// blocks that exist now.
void TDrawView::PopupMenu1Popup() {
    Item("NSync")->setChecked(linked != 0);
    Item("Minfm")->setVisible(true);
    const bool index = TickSourceIsIndex();
    Item("Tickfm")->setVisible(!index);
    Item("dadantiqu")->setVisible(!index);
    AddBkMenu->clear();
    for (int slot = 0; slot < kMaxBlocks; ++slot) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(slot);
        // Unused slots and blocks of a kind below BLOCK_USER are not offered.
        if (!b || !b->inUse || b->kind < BLOCK_USER) continue;
        QAction* a = AddBkMenu->addAction(Q(plat::GbkToUtf8(std::string(b->name, strnlen(b->name, 16)))));
        a->setData(slot);
        QObject::connect(a, &QAction::triggered, [this, slot] { AddToBlock(slot); });
    }
}

// Adds the view's security to the block unless it is a member already; the blocks are saved and
// the frame's menu rebuilt just when a member was really added.
void TDrawView::AddToBlock(int blockSlot) {
    BLOCKINFO* b = TBlockGroup::FindBlock(blockSlot);
    const STKINFO* info = attr.stock.GetInfo();
    if (!b || !info) return;
    bool present = false;
    for (int i = 0; i < b->Count() && b->members; ++i)
        if (b->members[i].market == attr.stock.market && b->members[i].index == attr.stock.index)
            present = true;
    if (!present && TBlockGroup::AddMember(*b, *info)) {
        TBlockGroup::SaveUserBlocks();
        if (auto& f = GetChartFrameHooks().userBlocksChanged) f();
    }
    // Every pane of every page, and the quote board, hears of it, changed or not.
    if (auto& notify = GetFrameQueries().notifyAllViews)
        notify(NOTIFY_BLOCK_CHANGED, attr.stock, b->blockId, 0);
}

void TDrawView::AddBkClick() {
    auto& choose = GetChartFrameHooks().chooseUserBlock;
    if (!choose) return;
    const int id = choose(this);
    // A negative id means that no block was chosen.
    if (id >= 0) AddToBlock(id);
}

bool TDrawView::PickSecurity(int kind, STKPTR* picked) {
    auto& pick = GetChartFrameHooks().pickSecurity;
    if (!pick) {
        ShowModalMessage("选择商品的窗口不可用。  ", plat::kTitleInfo,
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return false;
    }
    const bool ok = pick(this, attr.currentBlock, attr.stock, kind, picked);
    // Confirming is not enough: the picked security must have a record, so callers can use it
    // without checking again.
    return ok && picked->GetInfo();
}

bool TDrawView::PickOverlay(STKPTR* picked, bool* relative) {
    auto& pick = GetChartFrameHooks().pickOverlay;
    // Without the overlay form of the picker the plain one is used with kind 3, and the scale is
    // the relative one.
    if (!pick) {
        *relative = true;
        return PickSecurity(3, picked);
    }
    const bool ok = pick(this, attr.currentBlock, attr.stock, picked, relative);
    return ok && picked->GetInfo();
}

void TDrawView::N2Click() {
    STKPTR picked;
    if (PickSecurity(0, &picked)) Notify(NOTIFY_SHOW_STOCK, picked, picked.market, 0);
}

void TDrawView::NSyncClick(bool on) {
    Item("NSync")->setChecked(on);
    linked = on ? 1 : 0;
    // Unlinking one chart also clears the frame's link item; linking it does not set that item.
    if (!on)
        if (auto& f = GetChartFrameHooks().uncheckLinkMenu) f();
}

void TDrawView::A2Click() {
    auto& add = GetChartFrameHooks().addAlarm;
    if (!add || !attr.stock.GetInfo()) return;
    const bool added = add(this, attr.stock);
    // The frame is told just when an alarm was really added.
    if (added) PostFrame(WM_UPDATE_SUBSCRIPTION, 0, 0);
}

// ---- printing

void TDrawView::Print() {
    QPrinter printer(QPrinter::HighResolution);
    bool go = false;
    if (auto& run = GetChartFrameHooks().runPrintDialog) {
        go = run(printer);
    } else {
        QPrintDialog dialog(&printer, plat::DialogOwner(this));
        go = dialog.exec() == QDialog::Accepted;
    }
    if (!go) return;
    // A printer that does not take the document, or a step that throws, is an error of the preparation;
    // a picture that cannot be made is one of the system's resources.
    bool refused = false, printed = false, thrown = false;
    try {
        printed = PrintTo(printer, &refused);
    } catch (const std::exception&) {
        thrown = true;
    }
    // PrintTo resets this itself, but not if it throws between its two assignments, so it is set
    // again here.
    renderFlags = 2;
    if (thrown || refused)
        plat::MessageBox(Handle(), "准备打印时出现错误。  ", plat::kTitleError, plat::MB_ICONERROR | plat::MB_TOPMOST);
    else if (!printed)
        plat::MessageBox(Handle(), "系统资源不足，打印失败。  ", plat::kTitleError,
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
    update();
}

// Takes a picture of the view and prints it under the security's name and code. False without
// documentRefused means that there was no picture to print, for example because the view has no
// size.
bool TDrawView::PrintTo(QPaintDevice& device, bool* documentRefused) {
    if (documentRefused) *documentRefused = false;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return false;
    // The value 3 applies while grab() has the view paint itself; 2 is put back straight after,
    // before any return.
    renderFlags = 3;
    // RGB32 pixels read with full alpha, as QColor::rgb() gives it, so they compare directly with
    // the colours in the set below.
    QImage screen = grab().toImage().convertToFormat(QImage::Format_RGB32);
    renderFlags = 2;
    if (screen.isNull()) return false;
    const QRgb face = QColor(controls::ToQColor(controls::ColorToRGB(controls::clBtnFace))).rgb();
    // Pixels that match one of these colours exactly count as background for the printout.
    std::set<QRgb> white = {face};
    // The intraday chart's shade of past days (61) prints white like the background, or it would print as a
    // black block that hides those days' lines.
    for (int n : {1, 17, 34, 61, 63, 64})
        white.insert(QColor(controls::ToQColor(DisplayColor(n))).rgb());
    std::string caption;
    if (const STKINFO* info = attr.stock.GetInfo())
        caption = plat::GbkToUtf8(std::string(info->name, strnlen(info->name, sizeof(info->name)))) + " (" +
                  plat::GbkToUtf8(std::string(info->code, strnlen(info->code, sizeof(info->code)))) + ")";
    return PrintPaneImage(
        device, screen, [&](QRgb px, bool) { return white.count(px) != 0; }, caption, documentRefused);
}

// ---- the shared draw helper of the grids

void TDrawView::DrawGridCellText(plat::Canvas& dc, const plat::Rect& cell, const std::string& text,
                                 int align) {
    // Draws text centred for 0, right-aligned for 2 and otherwise 5 pixels from the left.
    const plat::Size sz = dc.GetTextExtent(text);
    int x;
    if (align == 0)
        x = (cell.Width() - sz.cx) / 2;
    else if (align == 2)
        x = cell.Width() - sz.cx - 2;
    else
        x = 5;
    const int y = cell.top + (cell.Height() - sz.cy) / 2;
    // Text too wide for its cell shows as asterisks rather than as a cut number: 50 pixels
    // right-aligned in a cell of 40 gives x = -12. Left-aligned text starts at 5 whatever its
    // width, so it is drawn in full.
    if (x < 0) {
        dc.TextOut(cell.left, y, "***");
        return;
    }
    dc.TextOut(cell.left + x, y, text);
}
