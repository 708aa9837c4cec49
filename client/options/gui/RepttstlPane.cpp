// The T-quote board's pane services: its controls, fonts and display settings, the zoom, the real-time
// subscription of the rows in view, the two scroll bars, printing, and the pop-up commands that switch
// the pane's view, link it, add its option to a user block or add a price alarm.
#include "options/gui/Repttstlform.h"

#include "controls/Controlpack.h"
#include "foundation/CheckItems.h"
#include "foundation/UtilData.h"
#include "marketdata/BlockGroup.h"
#include "network/PushRecords.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>
#include <set>
#include <strings.h>

namespace {

constexpr int kBarSize = 17;

// Calls back when the watched control loses the keyboard focus.
class FocusOutWatcher : public QObject {
public:
    FocusOutWatcher(QObject* parent, std::function<void()> onExit)
        : QObject(parent), onExit_(std::move(onExit)) {}

protected:
    // The event is only observed. The base filter returns false, so the control still handles its
    // own loss of focus.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::FocusOut && onExit_) onExit_();
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> onExit_;
};

// Takes face, colour and style from the display font entry, but the height comes from the caller,
// who has already worked the zoom into it.
plat::Font MakeBoardFont(const FontEntry& e, int height, const char* face) {
    plat::FontSpec s = DisplayFontSpec(e, 0, face);
    s.height = height;
    return plat::CreateFont(s);
}

} // namespace

// ---- controls

// One of the three grids: the calls (side 0), the puts (1) or the strikes between them (2).
TStlGrid* TReportTStl::BuildGrid(int side) {
    // The grid is a child of the pane and is wired here once. What differs by side is the drawing
    // handler, the column count, and that the strike grid has no column sizing or moving.
    auto* g = new TStlGrid(this);
    g->Options = side == 2 ? 0u : static_cast<uint32_t>(controls::goColSizing);
    g->SetDefaultColWidth(64);
    // Row 0 holds the titles, so a grid with one row is a board without options.
    g->SetRowCount(1);
    g->SetColCount(side == 2 ? 1 : 2);
    if (side == 2)
        g->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                               controls::TGridDrawState,
                               plat::Canvas& dc) { DrawMidGrid1DrawCell(c, r, rect, dc); };
    else
        g->OnDrawCell = [this, g](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                  controls::TGridDrawState,
                                  plat::Canvas& dc) { DrawGrid1DrawCell(g, c, r, rect, dc); };
    g->OnKeyDown2 = [this, g](controls::TMsgDrawGrid*, uint32_t key, bool* handled) {
        *handled = DrawGrid1KeyDown(g, key);
    };
    // A wheel turn goes through the same handler as the arrow keys, so selection and scrolling
    // follow one path. Only the sign of steps counts: one call moves as one key press does.
    g->OnWheel = [this, g](int steps) {
        DrawGrid1KeyDown(g, steps < 0 ? plat::VK_DOWN : plat::VK_UP);
        return true;
    };
    g->OnLButtonDown = [this, g](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        *handled = GridLButtonDown(g, x, y);
    };
    // Home, End and the page keys scroll the grid they reach; the other grids follow it, so that every
    // row shows its own strike's call and put.
    g->OnKeyScrolled = [this, g] {
        // The comparison needs a grid that has not scrolled yet: the strike grid when the calls
        // moved, the call grid when either of the others did.
        const TStlGrid* other = g == DrawGrid1 ? DrawMidGrid1 : DrawGrid1;
        const bool rowsMoved = g->TopRow() != other->TopRow();
        if (!rowsMoved && DrawGrid1->LeftCol() == DrawGrid2->LeftCol()) return; // the board moved them all
        SetTopRow(g->TopRow());
        // The strike grid has a single column, so its left column says nothing about where the
        // option grids should stand.
        if (g != DrawMidGrid1) SetFirstScrolledColumn(g->LeftCol());
        SyncHorzScrollBar();
        // The subscription depends on the rows in view, so a purely sideways move does not ask for
        // a new one.
        if (rowsMoved) RequestSubscriptionUpdate();
        Refresh();
    };
    g->OnDoubleClick = [this, side](int x, int y) { GridDblClick(side, x, y); };
    g->OnContextMenu = [this](int x, int y) { ShowPopup(x, y); };
    if (side != 2) {
        g->OnColumnMoved = [this](int from, int to) { MoveColumn(from, to); };
        g->OnColWidthsChanged = [this, g](controls::TMsgDrawGrid*) { DrawGrid1ColWidthsChanged(g); };
    }
    g->show();
    return g;
}

// A press in a grid: on a row it selects the row, on the titles it starts a column drag; below the call
// grid's last column it selects the row at that height. True when the grid need not see the press.
bool TReportTStl::GridLButtonDown(TStlGrid* g, int x, int y) {
    Activate();
    g->setFocus();
    int c = 0, r = 0;
    if (g->MouseToCell(x, y, &c, &r)) {
        // A press on the titles is left unhandled, because the grid itself must see it to begin
        // the column drag.
        if (r == 0) {
            g->setCursor(Qt::SplitHCursor);
            return false;
        }
        SelectRow(r, g, true);
        return true;
    }
    // From here on the press lies outside the cells. The title height is needed to tell the empty
    // area below the titles from the titles themselves.
    int fixedHeight = 0;
    for (int k = 0; k < g->FixedRows; ++k)
        fixedHeight += g->RowHeights(k);
    if (g != DrawGrid1 || x <= 0 || x > g->width() || y <= fixedHeight || y >= g->height()) return false;
    int top = fixedHeight;
    // Rows differ in height because the selected one can be taller, so the row is found by adding
    // heights rather than dividing. With titles of 20 and rows of 18, y = 50 passes the first row
    // (20 to 38) and lands in the second (38 to 56), which is TopRow() + 1.
    for (int k = g->TopRow(); k < g->RowCount(); ++k) {
        if (y < top + g->RowHeights(k)) {
            SelectRow(k, g, true);
            return true;
        }
        top += g->RowHeights(k);
    }
    return false;
}

// The grids come first, since the scroll bar handlers and the synchronising methods use them
// without checking for null.
void TReportTStl::BuildControls() {
    DrawGrid1 = BuildGrid(0);
    DrawGrid2 = BuildGrid(1);
    DrawMidGrid1 = BuildGrid(2);
    DrawGrid1->OnPaintedOn = [this](plat::Canvas& dc) { DrawGrid1Painted(dc); };

    XPComboBox2 = new controls::TXPComboBox(this);
    XPComboBox2->setGeometry(0, 0, 81, 20);
    XPComboBox1 = new controls::TXPComboBox(this);
    XPComboBox1->setGeometry(0, 0, 89, 20);
    for (controls::TXPComboBox* c : {XPComboBox2, XPComboBox1}) {
        c->setEditable(false);
        // The watcher is a child of its combo box and goes away with it. When the user leaves the
        // box, selecting a row may move the keyboard focus to the grid again.
        c->installEventFilter(new FocusOutWatcher(c, [this] { FocusFollowsSelection = true; }));
        c->show();
    }
    // The activated signal comes from a choice by the user, not from setCurrentIndex. BuildTable
    // can therefore fill and set both boxes without starting another rebuild through these
    // handlers.
    QObject::connect(XPComboBox2, QOverload<int>::of(&QComboBox::activated),
                     [this](int) { XPComboBox2Change(); });
    QObject::connect(XPComboBox1, QOverload<int>::of(&QComboBox::activated),
                     [this](int) { XPComboBox1Change(); });
    BuildScrollBars();
    // Children created later lie above earlier ones, so the command box has to be raised over the
    // new grids and bars.
    if (CmdBox())
        if (QWidget* box = plat::GetWidget(CmdBox()->GetHandle())) box->raise();
}

// The horizontal bar under the option grids and the vertical one in its own panel beside them.
void TReportTStl::BuildScrollBars() {
    ScrollBar1 = new controls::TXemoScrollBar(Qt::Horizontal, this);
    ScrollBar1->setFocusPolicy(Qt::NoFocus);
    ScrollBar1->hide();
    // Qt emits actionTriggered after it has moved the slider position but before the value
    // follows. The handler can therefore still replace the position with one that falls on a
    // column edge.
    QObject::connect(ScrollBar1, &QScrollBar::actionTriggered, [this](int action) {
        if (syncingBars_) return;
        // Dragging, and every other action not listed below, is treated as a thumb move to the
        // position given.
        int code = SB_THUMBTRACK;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            code = SB_LINELEFT;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = SB_LINERIGHT;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = SB_PAGELEFT;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = SB_PAGERIGHT;
            break;
        default:
            break;
        }
        // The position is passed by reference: ScrollBar1Scroll reads the wanted pixel offset and
        // leaves the one it settled on, which is then written back to the bar.
        int position = ScrollBar1->sliderPosition();
        ScrollBar1Scroll(code, position);
        syncingBars_ = true;
        ScrollBar1->setSliderPosition(position);
        syncingBars_ = false;
    });
    Panel1 = new QWidget(this);
    Panel1->setAutoFillBackground(true);
    Panel2 = new QWidget(Panel1);
    Panel2->setAutoFillBackground(true);
    ScrollBar2 = new controls::TXemoScrollBar(Qt::Vertical, Panel1);
    ScrollBar2->setFocusPolicy(Qt::NoFocus);
    // The flag separates a move by the user from the setValue in SyncVertScrollBar, which would
    // otherwise scroll the board a second time.
    QObject::connect(ScrollBar2, &QScrollBar::valueChanged, [this](int v) {
        if (!syncingBars_) ScrollBar2Scroll(v);
    });
    // While the bar is held (its arrows, its track or its thumb) the subscription waits; it follows the
    // rows in view once, when the button is let go.
    ScrollBar2->OnGestureStart = [] { StockPagingActive = 1; };
    ScrollBar2->OnGestureEnd = [this] {
        // The flag must be cleared before the request, because RequestSubscriptionUpdate returns
        // at once while it is set.
        StockPagingActive = 0;
        RequestSubscriptionUpdate();
    };
    // Both children are marked as shown while their panel is hidden, so showing Panel1 later
    // brings them up with it.
    Panel2->show();
    ScrollBar2->show();
    Panel1->hide();
}

void TReportTStl::BuildPopupMenu() {
    PopupMenu1 = std::make_unique<QMenu>();
    // The object name matters as much as the caption: PopupMenu1Popup finds the entries it updates
    // by these names.
    auto add = [](QMenu* m, const char* name, const char* caption, std::function<void()> f) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        QObject::connect(a, &QAction::triggered, std::move(f));
        return a;
    };
    // The command is posted, so the page acts on it after the menu's handler has returned and not
    // from inside it.
    auto post = [this](uint32_t msg) { return [this, msg] { PostToPage(msg); }; };
    QMenu* p1 = PopupMenu1->addMenu(QString::fromUtf8("变换画面(&P)"));
    p1->setObjectName(QStringLiteral("P1"));
    add(p1, "TROToP", "报价画面(&P)", post(WM_PAGE_SHOW_REPORT));
    add(p1, "T1", "闪电图(&T)", post(WM_PAGE_SHOW_TICK));
    add(p1, "M1", "分时图(&M)", post(WM_PAGE_SHOW_TREND));
    add(p1, "KK1", "K线图(&K)", post(WM_PAGE_SHOW_KLINE));
    p1->addSeparator();
    add(p1, "N6", "新闻资讯      F9", post(WM_PAGE_SHOW_NEWS));
    PopupMenu1->addSeparator();
    QMenu* a1 = PopupMenu1->addMenu(QString::fromUtf8("加入自选      Ctrl+Z"));
    a1->setObjectName(QStringLiteral("A1"));
    // The submenu and its action can share a name, because findChild also looks at the type asked
    // for.
    a1->menuAction()->setObjectName(QStringLiteral("A1"));
    add(PopupMenu1.get(), "N8", "加入预警(&A)", [this] { N8Click(); })->setVisible(false);
    for (const char* hidden : {"N9", "H1", "W1"})
        add(PopupMenu1.get(), hidden,
            std::strcmp(hidden, "N9") == 0   ? "删除(&D)"
            : std::strcmp(hidden, "H1") == 0 ? "隐藏(&H)"
                                             : "取消隐藏(&W)",
            [] {})
            ->setVisible(false);
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "N10", "编辑栏目(&E)", [this] { N10Click(); });
    // 联动 takes the item's new check (foundation/CheckItems.h).
    QAction* sync = PopupMenu1->addAction(QString::fromUtf8("联动(&S)"));
    sync->setObjectName(QStringLiteral("NSync"));
    // The link state lives both in the pane and in its paneData, and the two are changed together
    // here.
    OnCheckItem(sync, false, this, [this](bool on) {
        linked = on;
        paneData->linked = linked;
        if (!on)
            if (auto& f = GetReportFrameHooks().uncheckLinkMenu) f();
    });
    sync->setVisible(false);
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "N11", "打印(&P)", [this] { Print(); });
    add(PopupMenu1.get(), "O1", "属性(&O)", [this] {
        auto& show = GetOptionBoardHooks().showDisplayOptions;
        if (!show) return;
        const bool ok = show(this, attr.stock, VIEW_TYPE_TSTL);
        // WndProc takes the same message number as the notice to reload the view property flags,
        // so accepted settings reach the panes by way of the frame.
        if (ok && GetPaneFrameHooks().frame)
            plat::SendMessage(GetPaneFrameHooks().frame, plat::WM_USER + 1606, 0, 0);
        update();
    });
    QObject::connect(PopupMenu1.get(), &QMenu::aboutToShow, [this] { PopupMenu1Popup(); });
}

// Runs just before the menu opens, so that the list of user blocks, the link check and the entries
// that depend on a hook match the present state.
void TReportTStl::PopupMenu1Popup() {
    QMenu* a1 = PopupMenu1->findChild<QMenu*>(QStringLiteral("A1"));
    if (a1) {
        // Clearing deletes the entries that belong to the submenu, so blocks removed or renamed
        // since the last opening leave nothing behind.
        a1->clear();
        for (int i = 0; i < g_BlockCount; ++i) {
            const BLOCKINFO& b = g_Blocks[i];
            if (!b.inUse || b.kind != BLOCK_USER) continue;
            // The entry keeps the block's id and not its slot or a pointer. AddStockToBlock looks
            // the block up again when the entry is chosen.
            const int id = b.blockId;
            // The name may fill its array with no terminating zero, so its length is bounded by
            // strnlen before the GBK text is converted.
            QAction* item = a1->addAction(QString::fromUtf8(
                plat::GbkToUtf8(std::string(b.name, strnlen(b.name, sizeof(b.name)))).c_str()));
            item->setData(id);
            QObject::connect(item, &QAction::triggered, [this, id] { AddStockToBlock(id); });
        }
    }
    if (auto* sync = PopupMenu1->findChild<QAction*>(QStringLiteral("NSync"))) sync->setChecked(linked != 0);
    const OptionBoardHooks& h = GetOptionBoardHooks();
    if (auto* n8 = PopupMenu1->findChild<QAction*>(QStringLiteral("N8"))) n8->setVisible(bool(h.addAlarm));
    if (auto* o1 = PopupMenu1->findChild<QAction*>(QStringLiteral("O1")))
        o1->setVisible(bool(h.showDisplayOptions));
}

void TReportTStl::ShowPopup(int globalX, int globalY) {
    // The grids and their context handlers exist before the constructor builds the menu.
    if (!PopupMenu1) return;
    Activate();
    PopupMenu1->popup(QPoint(globalX, globalY));
}

// Serves requests made on the pane itself, such as on the header strip; the grids bring theirs
// through OnContextMenu.
void TReportTStl::contextMenuEvent(QContextMenuEvent* e) {
    ShowPopup(e->globalPos().x(), e->globalPos().y());
}

// The pane's address travels in lParam, which tells the page which of its panes the command came
// from.
void TReportTStl::PostToPage(uint32_t msg) {
    plat::PostMessage(PageHandle(), msg, 0, static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
}

// ---- fonts and display settings

void TReportTStl::BuildFonts() {
    const FontEntry& f12 = DisplaySettings.fonts[11];
    const FontEntry& f13 = DisplaySettings.fonts[12];
    const FontEntry& f17 = DisplaySettings.fonts[16];
    const int z = attr.zoom;
    // Zoom 1 keeps the configured size and each step adds one unit: size 14 at zoom 3 gives a
    // height of -16.
    NameFont = MakeBoardFont(f12, -(f12.size + z - 1), nullptr);
    NumberFont = MakeBoardFont(f13, -(f13.size + z - 1), nullptr);
    TitleFont = MakeBoardFont(f17, -(f17.size + z - 1), nullptr);
    // The copy stops one byte short of the buffer, so the name is terminated even when the setting
    // fills its whole field.
    char face[16] = {};
    std::memcpy(face, f13.face, std::min(sizeof(f13.face), sizeof(face) - 1));
    // These two faces are replaced by Arial for the enlarged numbers, which are then made 3 units
    // taller. Size 14 at zoom 1 with BSZoom2Value 4 gives -18, and -21 after the replacement.
    const bool system = strcasecmp(face, "System") == 0 || strcasecmp(face, "Fixedsys") == 0;
    ZoomNumberFont =
        MakeBoardFont(f13, -(f13.size + z + BSZoom2Value - 1) - (system ? 3 : 0), system ? "Arial" : nullptr);
    CurrentRowZoom = 1.0f;
    if (BSZoom2Value > 0) {
        // TextExtent is given GBK text, so the sample character is converted first. The tallest of
        // the three normal fonts sets the height to compare with.
        const std::string cjk = plat::Utf8ToGbk("字");
        const int m = std::max({plat::TextExtent(NameFont, cjk).cy, plat::TextExtent(TitleFont, cjk).cy,
                                plat::TextExtent(NumberFont, "8").cy});
        // The factor is the padded height of the enlarged digits over the padded normal height,
        // and it is held at 1 or more so the row cannot shrink. Digits 24 high against a normal 16
        // give 32 / 22, about 1.45.
        CurrentRowZoom = std::max(1.0f, static_cast<float>(plat::TextExtent(ZoomNumberFont, "8").cy + 8) /
                                            static_cast<float>(m + 6));
    }
}

// The fonts are rebuilt first, because the row height and the layout that follow are to match the
// new sizes.
void TReportTStl::ApplyDisplaySettings() {
    BuildFonts();
    for (TStlGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
        g->background = DisplayColor(17);
        // SelectedRow is -1 until a row is chosen, as it is when the constructor calls this, and
        // row 0 holds the titles.
        if (SelectedRow >= 1 && SelectedRow < g->RowCount())
            g->SetRowHeights(SelectedRow, SelectedRowHeight());
    }
    // The panels fill their own background from the palette, so the board's colour has to be set
    // there.
    for (QWidget* p : {Panel1, Panel2}) {
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, controls::ToQColor(DisplayColor(17)));
        p->setPalette(pal);
    }
    TChildView::ApplyDisplaySettings(); // the command box's colours
    LayoutGrids();
    Refresh();
}

void TReportTStl::ApplyViewSettings() {
    attr.LoadPropertyFlags();
}

// ---- subscriptions

bool TReportTStl::PageHasOtherMaximized() const {
    return ownerPage && ownerPage->maximizedPane && ownerPage->maximizedPane != this;
}

// The underlying comes first and nothing goes past the push client's limit; rows lower down are the
// first left out.
void TReportTStl::CollectSubscriptions(EArray<STKMS>* list) {
    if (!list || model.RowCount() == 0 || PageHasOtherMaximized()) return;
    // The grid must hold one row per model row plus the titles. While the two disagree, TopRow may
    // not match the model, so nothing is collected.
    if (DrawGrid1->RowCount() != model.RowCount() + 1) return;
    auto add = [list](const BLKSTKPTR& e) {
        if (list->GetCount() >= kMaxSubscription) return;
        const STKMS key(e.market, e.index);
        // The list may already hold entries, from this pane or from elsewhere, and a security is
        // added once whichever came first.
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetAt(i) == key) return;
        list->Add(key);
    };
    add(model.underlying);
    const int top = DrawGrid1->TopRow();
    // The range goes one row past the full ones to take in a row cut off at the bottom. TopRow 5
    // with 10 visible rows covers rows 5 to 15.
    for (int j = std::max(1, top); j < top + DrawGrid1->VisibleRowCount() + 1 && j <= model.RowCount(); ++j) {
        if (list->GetCount() >= kMaxSubscription) break;
        const TStlStk* row = model.RowAt(j);
        if (row->callPresent) add(row->call);
        if (row->putPresent) add(row->put);
    }
}

void TReportTStl::RequestSubscriptionUpdate() {
    if (StockPagingActive) return;
    if (plat::WndHandle frame = GetPaneFrameHooks().frame)
        plat::PostMessage(frame, WM_UPDATE_SUBSCRIPTION, 0, 0);
}

// ---- scrolling

void TReportTStl::SetFirstScrolledColumn(int a) {
    // Both option grids are tested, since a key may have scrolled one of them already. Returning
    // here also avoids storing the layout when nothing has changed.
    if ((a == DrawGrid1->LeftCol() && a == DrawGrid2->LeftCol()) || a >= DrawGrid1->ColCount()) return;
    DrawGrid1->SetLeftCol(a);
    DrawGrid2->SetLeftCol(a);
    DrawGrid1->Invalidate();
    DrawGrid2->Invalidate();
    FirstScrolledColumn = a;
    StorePackedWord();
}

// Keeps the three grids on the same row. A row out of range moves none of them, but the bar is
// still set back to where the grids stand.
void TReportTStl::SetTopRow(int r) {
    if (r > 0 && r < DrawGrid1->RowCount()) {
        for (TStlGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
            g->SetTopRow(r);
            g->Invalidate();
        }
    }
    SyncVertScrollBar();
}

void TReportTStl::SyncVertScrollBar() {
    int pos = 0;
    // Row heights are added one by one because the selected row can be taller. With rows of 18, a
    // selected row 2 of 26 and TopRow 4, the position is 18 + 26 + 18 = 62.
    for (int r = DrawGrid1->FixedRows; r < DrawGrid1->TopRow(); ++r)
        pos += DrawGrid1->RowHeights(r);
    syncingBars_ = true;
    ScrollBar2->setValue(pos);
    syncingBars_ = false;
}

void TReportTStl::SyncHorzScrollBar() {
    int pos = 0;
    for (int c = DrawGrid1->FixedCols; c < DrawGrid1->LeftCol(); ++c)
        pos += DrawGrid1->ColWidths(c);
    syncingBars_ = true;
    ScrollBar1->setValue(pos);
    syncingBars_ = false;
    // Read back from the bar, because setValue limits the position to the bar's range.
    horzScrollPosition = ScrollBar1->value();
}

// Turns a bar action into a first column and moves both option grids there. P comes in as a pixel
// offset and goes out as the offset of the column chosen, at most the bar's maximum.
void TReportTStl::ScrollBar1Scroll(int code, int& P) {
    P = std::min(P, ScrollBar1->maximum());
    if (P == horzScrollPosition && code == SB_THUMBTRACK) return;
    const int L = DrawGrid1->LeftCol(), F = DrawGrid1->FixedCols, C = DrawGrid1->ColCount();
    const int W = DrawGrid1->width();
    int a = L;
    switch (code) {
    case SB_LINELEFT:
        a = std::max(L - 1, F);
        break;
    case SB_LINERIGHT:
        a = std::min(L + 1, C - 1);
        break;
    // Walks left until the columns passed no longer fit the grid's width. With L = 6, columns of
    // 64 and a width of 200, columns 5, 4 and 3 take 192 and column 2 does not fit, so a = 3.
    case SB_PAGELEFT: {
        a = F;
        int sum = 0;
        for (int k = L - 1; k >= F; --k) {
            sum += DrawGrid1->ColWidths(k);
            if (sum > W) {
                a = k + 1;
                break;
            }
        }
        break;
    }
    // The first column that did not fit whole becomes the new first one. In the same grid, columns
    // 6 to 8 take 192, so a = 9. When all the rest fit, the last column is taken.
    case SB_PAGERIGHT: {
        a = C - 1;
        int sum = 0;
        for (int k = L; k < C; ++k) {
            sum += DrawGrid1->ColWidths(k);
            if (sum > W) {
                a = k;
                break;
            }
        }
        break;
    }
    // Picks the first column whose left edge is at or past the thumb. With columns of 64 and P =
    // 100 the edges are 0, 64 and 128, so the third scrolling column is chosen.
    default: {
        a = C - 1;
        int sum = 0;
        for (int k = F; k < C; ++k) {
            if (sum >= P) {
                a = k;
                break;
            }
            sum += DrawGrid1->ColWidths(k);
        }
        // The thumb has not reached another column, so it is put back to the last settled position
        // and nothing is redrawn.
        if (a == L) {
            P = horzScrollPosition;
            return;
        }
        break;
    }
    }
    const int limit = ScrollBar1->maximum();
    P = 0;
    // Converts the column back into pixels and stops where the bar ends. With a maximum of 150,
    // FixedCols 0, columns of 64 and a = 5, the offset reaches 192 after three columns, so P
    // becomes 150 and a becomes 3.
    for (int k = F; k < a; ++k) {
        if (P > limit) {
            P = limit;
            a = k;
            break;
        }
        P += DrawGrid1->ColWidths(k);
    }
    P = std::min(P, limit);
    horzScrollPosition = P;
    SetFirstScrolledColumn(a);
    Refresh();
}

// Takes the first row whose offset is at or past P, and at most the last row. With rows of 18 and
// P = 40 the sum passes 18 and 36 and stops at 54, giving row 4; SetTopRow then moves the bar to
// that row's edge.
void TReportTStl::ScrollBar2Scroll(int P) {
    P = std::min(P, ScrollBar2->maximum());
    int sum = 0, r = DrawGrid1->FixedRows;
    while (r < DrawGrid1->RowCount() - 1 && sum < P) {
        sum += DrawGrid1->RowHeights(r);
        ++r;
    }
    const int before = DrawGrid1->TopRow();
    SetTopRow(r);
    if (DrawGrid1->TopRow() != before) RequestSubscriptionUpdate();
}

// ---- user blocks and alarms

void TReportTStl::AddStockToBlock(int blockId) {
    BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
    if (!b || !b->members) return;
    const int n = b->Count();
    // A member is recognised by market and index. The block keeps the index as a signed 16-bit
    // number, so it is cast back before comparing: 40000 is stored as -25536 and reads as 40000
    // again.
    bool member = false;
    for (int i = 0; i < n && !member; ++i)
        member = b->members[i].market == attr.stock.market &&
                 static_cast<uint16_t>(b->members[i].index) == attr.stock.index;
    if (!member && n < kMaxBlockMembers && attr.stock.IsValid()) {
        // The new entry goes behind the last one. It is zeroed and filled in before the count is
        // raised to include it.
        BLOCKMEMBER& m = b->members[n];
        std::memset(&m, 0, sizeof(m));
        m.market = attr.stock.market;
        m.cls = attr.stock.cls;
        m.index = static_cast<int16_t>(attr.stock.index);
        m.position = static_cast<uint16_t>(n);
        b->memberCount = static_cast<int16_t>(n + 1);
        TBlockGroup::SaveUserBlocks();
    }
    if (auto& notify = GetFrameQueries().notifyAllViews) notify(NOTIFY_BLOCK_CHANGED, attr.stock, blockId, 0);
}

void TReportTStl::N8Click() {
    auto& add = GetOptionBoardHooks().addAlarm;
    if (!add || !attr.stock.GetInfo()) return;
    const bool added = add(this, attr.stock);
    if (added) RequestSubscriptionUpdate();
}

// ---- printing

void TReportTStl::Print() {
    QPrinter printer(QPrinter::HighResolution);
    bool go = false;
    // A hook, when set, takes the place of the print dialog and decides whether printing goes
    // ahead.
    if (auto& run = GetOptionBoardHooks().runPrintDialog) {
        go = run(printer);
    } else {
        QPrintDialog dialog(&printer, plat::DialogOwner(this));
        go = dialog.exec() == QDialog::Accepted;
    }
    if (!go) return;
    if (!PrintTo(printer))
        plat::MessageBox(Handle(), "资源不足，无法打印。  ", plat::kTitleInfo,
                         plat::MB_TOPMOST | plat::MB_ICONERROR);
}

// Prints a picture of the pane, reduced to black and white, as large as the margins allow and
// turned a quarter when that suits the paper better. False means that nothing usable was drawn.
bool TReportTStl::PrintTo(QPaintDevice& device) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return false;
    Refresh();
    QImage screen = grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.isNull()) return false;
    QPainter p;
    if (!p.begin(&device)) return false;
    const int PW = device.width(), PH = device.height();
    // The margins are a twentieth of the device on each side: 2000 by 3000 leaves an area of 1800
    // by 2700.
    const int mx = PW / 20, my = PH / 20, pw = PW - 2 * mx, ph = PH - 2 * my;
    // The picture is turned when one of board and area is wide and the other tall; a square on
    // either side is left as it is. A board of 1200 by 800 on 1800 by 2700 is turned, with s =
    // 2.25, ow = 1799 and oh = 2699.
    const bool turn = pw != ph && w != h && ((pw > ph) != (w > h));
    const float s = turn ? std::min(static_cast<float>(ph) / w, static_cast<float>(pw) / h)
                         : std::min(static_cast<float>(pw) / w, static_cast<float>(ph) / h);
    const int ow = turn ? static_cast<int>(h * s) - 1 : static_cast<int>(w * s) - 1;
    const int oh = turn ? static_cast<int>(w * s) - 1 : static_cast<int>(h * s) - 1;
    // The board's backgrounds print white, everything drawn on them black: the grids', the titles', the
    // selected row's (the current option's tint too), the moneyness colours and the header strip's.
    std::set<QRgb> white;
    for (int n : {17, 34, 63, 64, 65, 66, 67, 68})
        white.insert(QColor(controls::ToQColor(DisplayColor(n))).rgb());
    const plat::Color selected = DisplayColor(64);
    // The tint adds 50 to the colour's third byte, modulo 256, so 240 becomes 34. Pixels are
    // matched exactly, so a background that differs by one step from its entry here prints black.
    white.insert(QColor(controls::ToQColor((selected & 0x00FFFF) | ((((selected >> 16) + 50) & 0xFF) << 16))).rgb());
    const QRgb face = QColor(controls::ToQColor(controls::ColorToRGB(controls::clBtnFace))).rgb();
    QImage mono(turn ? h : w, turn ? w : h, QImage::Format_RGB32);
    if (mono.isNull() || ow <= 0 || oh <= 0) {
        p.end();
        return false;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The set holds opaque values, so the pixel's top byte is filled in before the lookup.
            const QRgb px = screen.pixel(x, y) | 0xFF000000u;
            const bool isWhite = white.count(px) || (turn && px == face);
            const QRgb out = isWhite ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            // A quarter turn clockwise: with h = 800 the top left pixel (0, 0) goes to (799, 0),
            // the top right corner.
            if (turn)
                mono.setPixel(h - 1 - y, x, out);
            else
                mono.setPixel(x, y, out);
        }
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(mx - 1, my - 1, ow + 3, oh + 3);
    // Fast scaling repeats or drops whole pixels, so no greys appear between black and white.
    p.drawImage(QRect(mx, my, ow, oh), mono.scaled(ow, oh, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return p.end();
}
