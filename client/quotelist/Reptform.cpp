// The quote list pane: construction, notifications, tabs, highlights, in-place redraws, scroll bars,
// cell and tab drawing, sorting, subscriptions, printing and the pane's menu.
#include "quotelist/Reptform.h"

#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "network/InfoDispatch.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Adjtitle.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/QuoteColumns.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

float CurrentRowZoom = 1.0f;

namespace {

constexpr uintptr_t kTimer1 = 1;
constexpr int kMaxTabs = 64;
constexpr int kHighlightWrap = 65000;

QString Q(const std::string& gbk) {
    return QString::fromUtf8(plat::GbkToUtf8(gbk).c_str());
}

std::string G(const char* utf8) {
    return plat::Utf8ToGbk(utf8);
}

std::string Fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, v);
    // A small negative value that rounds to nothing is no change: "0.00", never "-0.00".
    if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1)) return buf + 1;
    return buf;
}

BLOCKGROUP* GroupOf(const BLOCKINFO& b) {
    for (int i = 0; i < g_BlockGroupCount; ++i)
        if (g_BlockGroups[i].id == b.groupId) return &g_BlockGroups[i];
    return nullptr;
}

// The first id below or at the block's whose block is not of a drop-down group.
int BaseBlockId(int id) {
    while (id > 0) {
        BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b || b->kind != BLOCK_TYPED) break;
        --id;
    }
    return id;
}

plat::Font MakeFont(const FontEntry& e, int height, const char* face) {
    plat::FontSpec s;
    char name[16] = {};
    std::memcpy(name, e.face, sizeof(e.face));
    s.face = face ? face : plat::GbkToUtf8(name);
    s.height = height;
    s.weight = (e.style & 1) ? 700 : 400;
    s.italic = (e.style & 2) != 0;
    s.underline = (e.style & 4) != 0;
    s.strikeOut = (e.style & 8) != 0;
    return plat::CreateFont(s);
}

// Win32 scroll information (minimum, maximum, page, position) on a Qt scroll bar.
void SetScrollInfo(QScrollBar* bar, int minimum, int maximum, int page, int position) {
    page = std::max(page, 1);
    int top = std::max(minimum, maximum - page + 1);
    bar->setPageStep(page);
    bar->setRange(minimum, top);
    bar->setValue(std::clamp(position, minimum, top));
}

} // namespace

ReportFrameHooks& GetReportFrameHooks() {
    static ReportFrameHooks hooks;
    return hooks;
}

// ---- TReportGrid

void TReportGrid::Invalidate() {
    dirty_ = true;
    update();
}

int TReportGrid::RowTop(int row) const {
    if (row < 0 || row >= RowCount()) return -1;
    if (row >= FixedRows && row < TopRow()) return -1;
    int y = 0;
    for (int r = 0; r < FixedRows && r < row; ++r)
        y += RowAdvance(r);
    if (row >= FixedRows)
        for (int r = TopRow(); r < row; ++r) {
            y += RowAdvance(r);
            if (y >= ClientHeight()) return -1;
        }
    return y < ClientHeight() ? y : -1;
}

int TReportGrid::ColLeft(int col) const {
    if (col < 0 || col >= ColCount()) return -1;
    if (col >= FixedCols && col < LeftCol()) return -1;
    int x = 0;
    for (int c = 0; c < FixedCols && c < col; ++c)
        x += ColAdvance(c);
    if (col >= FixedCols)
        for (int c = LeftCol(); c < col; ++c)
            x += ColAdvance(c);
    return x < ClientWidth() ? x : -1;
}

int TReportGrid::VisibleColCount() const {
    int x = 0;
    for (int c = 0; c < FixedCols && c < ColCount(); ++c)
        x += ColAdvance(c);
    int n = 0;
    for (int c = LeftCol(); c < ColCount(); ++c) {
        x += ColAdvance(c);
        if (x > ClientWidth()) break;
        ++n;
    }
    return std::max(1, n);
}

controls::TGridDrawState TReportGrid::StateOf(int col, int row) const {
    controls::TGridDrawState st = 0;
    if (row < FixedRows || col < FixedCols) st |= controls::gdFixed;
    if (row == Row() && col >= FixedCols && row >= FixedRows) st |= controls::gdSelected;
    return st;
}

// Only the cells in view are painted: rows and columns are walked from the fixed bands and the
// top-left cell until the client area is full.
void TReportGrid::Paint(plat::Canvas& dc) {
    dc.FillRect(plat::Rect{0, 0, width(), height()}, background);
    const int w = ClientWidth(), h = ClientHeight();
    int y = 0;
    for (int r = 0; r < RowCount() && y < h; ++r) {
        if (r >= FixedRows && r < TopRow()) continue;
        int x = 0;
        for (int c = 0; c < ColCount() && x < w; ++c) {
            if (c >= FixedCols && c < LeftCol()) continue;
            plat::Rect rect{x, y, x + ColWidths(c), y + RowHeights(r)};
            DrawCell(dc, c, r, rect, StateOf(c, r));
            x += ColAdvance(c);
        }
        y += RowAdvance(r);
    }
}

void TReportGrid::DrawCellInPlace(int col, int row) {
    int x = ColLeft(col), y = RowTop(row);
    if (x < 0 || y < 0 || dirty_ || kept_.size() != size()) {
        Invalidate();
        return;
    }
    plat::Rect rect{x, y, x + ColWidths(col), y + RowHeights(row)};
    {
        plat::Canvas c(&kept_);
        plat::Rect clip{0, 0, ClientWidth(), ClientHeight()};
        c.SetClip(&clip);
        DrawCell(c, col, row, rect, StateOf(col, row));
    }
    QRect area(rect.left, rect.top, rect.Width() + 1, rect.Height());
    partial_ += area;
    update(area);
}

void TReportGrid::DrawRowInPlace(int row) {
    int y = RowTop(row);
    if (y < 0) return;
    if (dirty_ || kept_.size() != size()) {
        Invalidate();
        return;
    }
    {
        plat::Canvas c(&kept_);
        plat::Rect clip{0, 0, ClientWidth(), ClientHeight()};
        c.SetClip(&clip);
        int x = 0;
        for (int col = 0; col < ColCount() && x < ClientWidth(); ++col) {
            if (col >= FixedCols && col < LeftCol()) continue;
            plat::Rect rect{x, y, x + ColWidths(col), y + RowHeights(row)};
            DrawCell(c, col, row, rect, StateOf(col, row));
            x += ColAdvance(col);
        }
    }
    QRect area(0, y, width(), RowHeights(row));
    partial_ += area;
    update(area);
}

void TReportGrid::paintEvent(QPaintEvent* e) {
    if (width() <= 0 || height() <= 0) return;
    bool full = dirty_ || kept_.size() != size() || !e->region().subtracted(partial_).isEmpty();
    partial_ = QRegion();
    if (full) {
        plat::Bitmap face(width(), height());
        if (face.IsNull()) return;
        {
            plat::Canvas c(face.image.get());
            Paint(c);
        }
        kept_ = *face.image;
        dirty_ = false;
    }
    QPainter p(this);
    p.drawImage(e->rect(), kept_, e->rect());
    if (TopRow() != lastTop_ || LeftCol() != lastLeft_) {
        bool first = lastTop_ < 0;
        lastTop_ = TopRow();
        lastLeft_ = LeftCol();
        if (!first && OnTopLeftChanged) OnTopLeftChanged();
    }
}

void TReportGrid::contextMenuEvent(QContextMenuEvent* e) {
    if (OnContextMenu) OnContextMenu(e->globalPos().x(), e->globalPos().y());
}

void TReportGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDoubleClick) OnDoubleClick(controls::MouseX(e), controls::MouseY(e));
}

// ---- construction and closing

TReport::TReport(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
                 PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    resetPosition = 0;
    if (a)
        attr = *a;
    else
        SetDefaultViewAttr(VIEW_TYPE_REPORT, &attr);
    attr.viewType = VIEW_TYPE_REPORT;
    attr.LoadPropertyFlags();
    if (attr.zoom < 1 || attr.zoom > 10) attr.zoom = 1;

    // The pane data carries the tabs and columns the pane showed last.
    if (paneData->tabCount > 0) {
        attr.tabCount = std::min<uint32_t>(paneData->tabCount, kMaxTabs);
        std::memcpy(attr.tabBlockIds, paneData->tabBlockIds, sizeof(uint16_t) * attr.tabCount);
        attr.currentBlock = paneData->currentBlock;
    }
    if (paneData->columnCount > 0) {
        attr.columnCount = std::min<uint32_t>(paneData->columnCount, 128);
        std::memcpy(attr.columnIds, paneData->columnIds, attr.columnCount);
        attr.sortColumn = paneData->sortColumn;
        attr.fixedColumns = paneData->fixedColumns;
    }
    attr.tabCount = std::min<uint32_t>(attr.tabCount, kMaxTabs);
    bool inTabs = false;
    for (uint32_t i = 0; i < attr.tabCount; ++i)
        inTabs = inTabs || attr.tabBlockIds[i] == attr.currentBlock;
    if (!inTabs && attr.tabCount > 0) attr.currentBlock = attr.tabBlockIds[0];

    // The view's security stays visible: its block's tab, another tab that holds it, or a new tab.
    auto holds = [&](int id) {
        const BLOCKINFO* b = TBlockGroup::FindBlock(id);
        if (!b || !b->members) return false;
        for (int i = 0; i < b->Count(); ++i)
            if (b->members[i].market == attr.stock.market &&
                static_cast<uint16_t>(b->members[i].index) == attr.stock.index)
                return true;
        return false;
    };
    if (attr.stock.IsValid() && !holds(attr.currentBlock)) {
        bool found = false;
        for (uint32_t i = 0; i < attr.tabCount && !found; ++i)
            if (holds(attr.tabBlockIds[i])) {
                attr.currentBlock = attr.tabBlockIds[i];
                found = true;
            }
        int id = found ? -1 : TBlockGroup::FindBlockOfStock(attr.stock);
        if (!found && id >= 0) {
            uint32_t at = std::min<uint32_t>(attr.tabCount, kMaxTabs - 1);
            attr.tabBlockIds[at] = static_cast<uint16_t>(id);
            attr.tabCount = at + 1;
            attr.currentBlock = id;
        }
    }

    FallbackColumns fallback;
    fallback.columnCount = static_cast<int32_t>(paneData->columnCount);
    fallback.fixedColumns = static_cast<int32_t>(paneData->fixedColumns);
    fallback.ids = paneData->columnIds;
    LoadColumnLayouts(fallback);

    rows = static_cast<ReportRow*>(MemAlloc(sizeof(ReportRow) * kMaxReportRows));
    sortValues = static_cast<double*>(MemAlloc(sizeof(double) * kMaxReportRows));
    rowCapacity_ = rows && sortValues ? kMaxReportRows : 0;
    HighlightTick = 0;
    currentBlock = nullptr;
    rowCount = tabCount = currentTab = 0;

    auto& q = GetFrameQueries();
    gridLines = q.reportGridding && q.reportGridding() ? 1 : 0;
    invertDisplay = ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "InvertDisplay", 0);

    DrawGrid1 = new TReportGrid(this);
    DrawGrid1->show();
    DrawGrid1->SetScrollBars(controls::ssNone);
    DrawGrid1->Options = controls::goColSizing;
    DrawGrid1->SetDefaultColWidth(80);
    DrawGrid1->SetDefaultRowHeight(20);
    DrawGrid1->SetRowCount(2);
    DrawGrid1->SetColCount(2);
    DrawGrid1->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState st,
                                   plat::Canvas& dc) { DrawGrid1DrawCell(c, r, rect, st, dc); };
    DrawGrid1->OnTopLeftChanged = [this] { DrawGrid1TopLeftChanged(); };
    DrawGrid1->OnSelectCell = [this](controls::TGridBase*, int, int row, bool& can) {
        can = row >= 1 && row <= std::max(rowCount, 1);
    };
    DrawGrid1->OnLButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        int c = 0, r = 0;
        *handled = false;
        Activate();
        if (!DrawGrid1->MouseToCell(x, y, &c, &r) || r < 1 || r > rowCount) return;
        *handled = true;
        DrawGrid1->setFocus();
        SelectGridRow(r);
        SetSecurityFromSelection();
        if (active) SendStockToOrderPanel();
        DrawGrid1->Invalidate();
    };
    DrawGrid1->OnContextMenu = [this](int x, int y) {
        if (!PopupMenu1) return;
        Activate();
        PopupMenu1->popup(QPoint(x, y));
    };
    DrawGrid1->OnDoubleClick = [this](int x, int y) {
        int c = 0, r = 0;
        if (!DrawGrid1->MouseToCell(x, y, &c, &r) || r != 0 || c >= static_cast<int>(attr.columnCount))
            return;
        int id = attr.columnIds[c];
        // Columns that have no order of their own are not sorted.
        if (id == COL_TIME || id == COL_BID_ASK || id == COL_BID_ASK_VOL || id >= kQuoteColumnCount) return;
        resetPosition = 1;
        if (attr.sortColumn == id)
            sortDescending = !sortDescending;
        else
            attr.sortColumn = id;
        ++requestCounter;
        SortRows(true);
        DrawGrid1->Invalidate();
    };

    ToolPanel = new QWidget(this);
    ToolPanel->show();
    Tabs = new controls::TXemoTabSet(ToolPanel);
    Tabs->show();
    Tabs->OnChange = [this](controls::TXemoTabSet*, int t, bool& allow) { TabsChange(true, t, allow); };
    Tabs->OnDrawBackGround = [this](controls::TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r) {
        TabsDrawBackGround(dc, *r);
    };
    Tabs->OnDrawItem = [this](controls::TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r,
                              const std::string& caption, bool selected,
                              bool hot) { TabsDrawItem(dc, *r, caption, selected, hot); };
    Panel1 = new QWidget(ToolPanel);
    ScrollBar1 = new controls::TXemoScrollBar(Qt::Horizontal, Panel1);
    Panel2 = new QWidget(this);
    Panel3 = new QWidget(Panel2);
    Panel3->setAutoFillBackground(true);
    ScrollBar2 = new controls::TXemoScrollBar(Qt::Vertical, Panel2);
    ScrollBar1->setFocusPolicy(Qt::NoFocus);
    ScrollBar2->setFocusPolicy(Qt::NoFocus);
    QObject::connect(ScrollBar2, &QScrollBar::valueChanged, [this](int v) {
        if (!syncingBars_) ScrollRowsTo(v);
    });
    QObject::connect(ScrollBar1, &QScrollBar::valueChanged, [this](int v) {
        if (!syncingBars_) ScrollColumnsTo(v);
    });
    // Dragging the row bar holds the subscription back until the bar is let go.
    QObject::connect(ScrollBar2, &QScrollBar::sliderPressed, [] { StockPagingActive = 1; });
    QObject::connect(ScrollBar2, &QScrollBar::sliderReleased, [this] {
        StockPagingActive = 0;
        PostSubscriptionUpdate();
    });
    Panel3->show();
    ScrollBar1->show();
    ScrollBar2->show();
    Panel1->hide();
    Panel2->hide();
    if (CmdBox())
        if (QWidget* box = plat::GetWidget(CmdBox()->GetHandle())) box->raise();
    BuildPopupMenu();

    plat::SetTimer(Handle(), kTimer1, 100);
    ApplyDisplaySettings();
    sortDescending = 1;
    requestCounter = 0;
    UpdateHotkeyCaptions();
    FormResize();
}

TReport::~TReport() {
    FormClose();
}

void TReport::FormClose() {
    if (closed_) return;
    closed_ = true;
    plat::KillTimer(Handle(), kTimer1);
    StockPagingActive = 0;
    if (rows) MemFree(rows);
    if (sortValues) MemFree(sortValues);
    rows = nullptr;
    sortValues = nullptr;
    rowCapacity_ = 0;
    rowCount = 0;
    nameFont = numberFont = titleFont = selectedFont = plat::Font();
    TChildView::FormClose();
}

void TReport::BuildPopupMenu() {
    PopupMenu1 = std::make_unique<QMenu>();
    auto post = [this](uint32_t msg) {
        return [this, msg] {
            plat::PostMessage(PageHandle(), msg, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(this)));
        };
    };
    auto add = [](QMenu* m, const char* name, const char* caption, std::function<void()> f) {
        QAction* a = m->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromUtf8(name));
        QObject::connect(a, &QAction::triggered, std::move(f));
        return a;
    };
    QMenu* p1 = PopupMenu1->addMenu(QString::fromUtf8("变换画面(&P)"));
    add(p1, "RPToO1", "期权报价(&O)", post(WM_PAGE_SHOW_TQUOTE));
    add(p1, "T1", "闪电图(&T)", post(WM_PAGE_SHOW_TICK));
    add(p1, "M1", "分时图(&M)", post(WM_PAGE_SHOW_TREND));
    add(p1, "KK1", "K线图(&K)", post(WM_PAGE_SHOW_KLINE));
    p1->addSeparator();
    add(p1, "N6", "新闻资讯      F9", post(WM_PAGE_SHOW_NEWS));
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "N3", "关闭板块      Ctrl+C", [this] { N3Click(); });
    add(PopupMenu1.get(), "N12", "板块设置(&B)", [] {
        if (auto& f = GetReportFrameHooks().openBlockSettings) f();
    });
    PopupMenu1->addSeparator();
    add(PopupMenu1.get(), "N10", "编辑栏目(&E)", [this] { N10Click(); });
    add(PopupMenu1.get(), "N11", "打印(&P)", [this] { Print(); });
    add(PopupMenu1.get(), "O1", "属性(&O)", [this] {
        auto& show = GetFrameQueries().showDisplayOptions;
        if (!show || !show(this, attr.stock, VIEW_TYPE_REPORT)) return;
        if (plat::WndHandle frame = GetPaneFrameHooks().frame)
            plat::SendMessage(frame, plat::WM_USER + 1606, 0, 0); // the panes re-read their properties
        DrawGrid1->Invalidate();
        update();
    });
    QObject::connect(PopupMenu1.get(), &QMenu::aboutToShow, [this] {
        if (auto* n3 = PopupMenu1->findChild<QAction*>(QStringLiteral("N3"))) n3->setEnabled(tabCount > 1);
    });
}

// ---- layout of the form

void TReport::resizeEvent(QResizeEvent* e) {
    TChildView::resizeEvent(e);
    FormResize();
}

void TReport::FormResize() {
    const int w = width(), h = height(), toolH = 22, barW = 17;
    int gridW = Panel2->isVisibleTo(this) ? w - barW : w;
    ToolPanel->setGeometry(0, h - toolH, w, toolH);
    bool horz = Panel1->isVisibleTo(ToolPanel);
    Tabs->setGeometry(0, 0, horz ? w - 60 : w, toolH);
    Panel1->setGeometry(w - 60, 0, 60, toolH);
    ScrollBar1->setGeometry(0, 2, 60, toolH - 2);
    Panel2->setGeometry(w - barW, 0, barW, h - toolH);
    Panel3->setGeometry(0, 0, barW, 15);
    ScrollBar2->setGeometry(0, 15, barW, std::max(0, h - toolH - 15));
    DrawGrid1->setGeometry(0, 0, std::max(0, gridW), std::max(0, h - toolH));
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
}

void TReport::FormPaint(plat::Canvas& c) {
    c.FillRect({0, 0, width(), height()}, DisplayColor(17));
}

// ---- fonts and display settings

int TReport::DefaultRowHeight() const {
    return DrawGrid1->DefaultRowHeight();
}

int TReport::SelectedRowHeight() const {
    return static_cast<int>(DefaultRowHeight() * CurrentRowZoom);
}

void TReport::BuildFonts() {
    const FontEntry& f12 = DisplaySettings.fonts[11];
    const FontEntry& f13 = DisplaySettings.fonts[12];
    const FontEntry& f14 = DisplaySettings.fonts[13];
    const int z = attr.zoom;
    nameFont = MakeFont(f12, 1 - f12.size - z, nullptr);
    numberFont = MakeFont(f13, 1 - f13.size - z, nullptr);
    titleFont = MakeFont(f14, 1 - f14.size - z, nullptr);
    char face[16] = {};
    std::memcpy(face, f13.face, sizeof(f13.face));
    bool system = strcasecmp(face, "System") == 0 || strcasecmp(face, "Fixedsys") == 0;
    selectedFont =
        MakeFont(f13, 1 - f13.size - z - BSZoom2Value - (system ? 3 : 0), system ? "Arial" : nullptr);

    CurrentRowZoom = 1.0f;
    if (BSZoom2Value > 0) {
        plat::Canvas* dc = plat::GetDC(0);
        auto height = [&](const plat::Font& f, const char* text) {
            dc->SelectFont(f);
            return dc->GetTextExtent(G(text)).cy;
        };
        int others = std::max({height(nameFont, "字"), height(titleFont, "字"), height(numberFont, "8")});
        CurrentRowZoom = static_cast<float>(height(selectedFont, "8") + 8) / static_cast<float>(others + 6);
        plat::ReleaseDC(0, dc);
    }
}

void TReport::ApplyDisplaySettings() {
    BuildFonts();
    if (currentBlock) ApplyColumnLayout();
    UpdateHorzScrollBar();
    DrawGrid1->background = DisplayColor(17);
    QPalette pal = Panel3->palette();
    pal.setColor(QPalette::Window, controls::ToQColor(DisplayColor(17)));
    Panel3->setPalette(pal);
    if (DrawGrid1->Row() >= 1 && DrawGrid1->Row() < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(DrawGrid1->Row(), SelectedRowHeight());
    DrawGrid1->Invalidate();
    TChildView::ApplyDisplaySettings();
}

// ---- columns

void TReport::ApplyColumnLayout() {
    plat::Canvas* dc = plat::GetDC(0);
    auto extent = [&](const plat::Font& f, const char* text) {
        dc->SelectFont(f);
        return dc->GetTextExtent(G(text));
    };
    plat::Size t = extent(titleFont, "字"), n = extent(nameFont, "字"), d = extent(numberFont, "8"),
               s = extent(selectedFont, "8");
    plat::ReleaseDC(0, dc);
    if (!currentBlock || currentBlock->market >= GetMarketCount() || !ColumnLayoutTable) return;

    int k = GetColumnLayoutIndex(currentBlock);
    const ColumnLayoutTableData& L = *ColumnLayoutTable;
    int count = std::clamp(L.columnCount[k], 0, kMaxLayoutColumns);
    attr.columnCount = static_cast<uint32_t>(count);
    DrawGrid1->SetColCount(std::max(count, 1));
    const bool typeOrUser = currentBlock->kind == BLOCK_INI || currentBlock->kind == BLOCK_USER;
    for (int i = 0; i < count; ++i) {
        int id = L.ids[k][i];
        attr.columnIds[i] = static_cast<uint8_t>(id);
        std::string title = QuoteColumnTitle(id);
        if (k == 6 && typeOrUser && id == COL_PRE_SETTLE) title = G("昨收/昨结");
        if (k == 6 && typeOrUser && id == COL_AMOUNT) title = G("额/仓");
        if ((k == 12 || k == 13) && id == COL_PRE_SETTLE) title = G("昨收");
        if ((k == 12 || k == 13) && id == COL_AMOUNT) title = G("成交金额");
        if (k == 7 && id == COL_SETTLE) title = G("均价");
        if (k == 7 && id == COL_OI_CHANGE) title = G("订货差");
        if ((k == 1 || k == 4 || k == 10) && id == COL_PRE_SETTLE) title = G("昨收");
        int width = std::max(L.widths[k][i], 1);
        int digits = id == COL_NAME ? (width + 1) / 2 * n.cx
                     : (id == COL_BID || id == COL_ASK || id == COL_BID_VOL || id == COL_ASK_VOL)
                         ? width * s.cx
                         : width * d.cx;
        int titleWidth = (static_cast<int>(title.size()) + 3) / 2 * t.cx;
        DrawGrid1->SetColWidths(i, std::max(digits, titleWidth) + 6);
    }
    attr.sortColumn = L.sortColumn[k];
    attr.fixedColumns = static_cast<uint32_t>(std::clamp(L.fixedColumns[k], 0, std::max(count - 1, 0)));
    DrawGrid1->SetFixedCols(static_cast<int>(attr.fixedColumns));
    int rowHeight = std::max({t.cy, n.cy, d.cy}) + 6;
    int selected = DrawGrid1->Row();
    DrawGrid1->SetDefaultRowHeight(rowHeight);
    if (selected >= 1 && selected < DrawGrid1->RowCount())
        DrawGrid1->SetRowHeights(selected, SelectedRowHeight());
    DrawGrid1->Invalidate();
}

void TReport::DrawColumnTitle(plat::Canvas& dc, const plat::Rect& r, int col) {
    plat::Font old = dc.SelectFont(titleFont);
    int id = col < static_cast<int>(attr.columnCount) ? attr.columnIds[col] : 255;
    std::string text = QuoteColumnTitle(id);
    TMarketData* md = currentBlock && currentBlock->market < GetMarketCount()
                          ? MarketTable.markets[currentBlock->market].get()
                          : nullptr;
    if (md && md->info.marketType == MARKET_TYPE_SPOT) {
        if (id == COL_PRE_SETTLE) text = G("前均");
        if (id == COL_LAST) text = G("现价");
        if (id == COL_LAST_VOL) text = G("现量");
        if (id == COL_SETTLE) text = G("均价");
        if (id == COL_OI_CHANGE) text = G("订货差");
        if (id == COL_OPEN_INT) text = G("订货量");
    }
    if (id == attr.sortColumn) {
        dc.SetTextColor(DisplayColor(23));
        text += G(sortDescending ? "↓" : "↑");
    } else {
        dc.SetTextColor(DisplayColor(22));
    }
    char key[32];
    std::snprintf(key, sizeof(key), "%u_%d",
                  static_cast<unsigned>(md ? static_cast<uint16_t>(md->marketCode) : 0), id);
    char rename[126];
    plat::IniReadString("MARKET", key, "", rename, sizeof(rename), "..\\cfg\\usersetting.ini");
    if (rename[0]) text = rename;
    DrawCellText(dc, r, text, 2, 0);
    dc.SelectFont(old);
    if (gridLines) {
        dc.MoveTo(r.left, r.bottom - 1);
        dc.LineTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.right - 1, r.top - 1);
    }
}

// ---- notifications

int TReport::Notify(int code, STKPTR stock, int param, intptr_t extra) {
    switch (code) {
    case NOTIFY_QUOTE: {
        uint32_t flags = static_cast<uint32_t>(extra);
        auto& underlying = GetOptionQueries().underlyingOf;
        for (int i = 0; i < rowCount; ++i) {
            ReportRow& r = rows[i];
            if (r.market == stock.market && r.index == stock.index) {
                if (flags) {
                    r.flags = flags;
                    r.stamp = HighlightTick;
                }
                RedrawRow(i + 1, true);
                break;
            }
            if ((flags & 0x01) && underlying) {
                const STKINFO* u = underlying(RowStock(r));
                if (u && u->marketIndex == stock.market && u->securityIndex == stock.index)
                    RedrawRow(i + 1, true);
            }
        }
        return 1;
    }
    case NOTIFY_SHOW_STOCK:
        if (!OpenBlockTab(param)) {
            plat::MessageBox(Handle(), "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ",
                             plat::kTitleInfo, plat::MB_ICONINFORMATION);
            return 1;
        }
        attr.sortColumn = static_cast<int32_t>(extra);
        ++requestCounter;
        SortRows(true);
        if (extra == COL_SEQ || extra == COL_NAME || extra == COL_CODE) DrawGrid1->Invalidate();
        return 1;
    case NOTIFY_TIMER:
        if (param == TIMER_PAGE) {
            if (DrawGrid1->Row() < DrawGrid1->RowCount() - 1) {
                PageDown();
            } else {
                SelectGridRow(1);
                DrawGrid1->SetTopRow(1);
                SetSecurityFromSelection();
                DrawGrid1->Invalidate();
                PostSubscriptionUpdate();
            }
        } else if (param == TIMER_SORT) {
            if (PageHasOtherMaximized() || attr.sortColumn == COL_SEQ || attr.sortColumn == COL_NAME ||
                attr.sortColumn == COL_CODE || !QueueClient)
                return 1;
            ++requestCounter;
            SortRows(true);
        } else if (param == TIMER_REFRESH) {
            RequestSpeedRefresh();
        }
        return 1;
    case NOTIFY_BLOCK_CHANGED: {
        int remembered = -1;
        for (int i = 0; i < tabCount && i < Tabs->Tabs.size(); ++i) {
            std::string caption = controls::CaptionGbk(Tabs->Tabs[i]);
            if (!caption.empty() && caption[0] == '^') caption.erase(0, 1);
            if (tabBlockIds[i] == param) remembered = i;
            BLOCKINFO* b = TBlockGroup::FindBlock(tabBlockIds[i]);
            if (!b || caption != std::string(b->name, strnlen(b->name, sizeof(b->name)))) {
                b = TBlockGroup::FindBlockByName(caption.c_str());
                if (!b) {
                    b = &g_Blocks[0];
                    if (remembered >= 0) remembered = 0;
                }
            }
            tabBlockIds[i] = b->blockId;
            attr.tabBlockIds[i] = b->blockId;
            paneData->tabBlockIds[i] = b->blockId;
            Tabs->Tabs[i] = Q(std::string(b->name, strnlen(b->name, sizeof(b->name))));
        }
        Tabs->update();
        if (remembered >= 0 && remembered == Tabs->TabIndex()) {
            bool allow = true;
            TabsChange(true, remembered, allow);
        }
        return 1;
    }
    case NOTIFY_ZOOM: {
        int old = attr.zoom;
        if (param > 0 && attr.zoom < 10) ++attr.zoom;
        if (param < 0 && attr.zoom > 1) --attr.zoom;
        if (attr.zoom == old) return 1;
        BuildFonts();
        ApplyColumnLayout();
        if (DrawGrid1->Row() >= 1) DrawGrid1->SetRowHeights(DrawGrid1->Row(), SelectedRowHeight());
        UpdateVertScrollBar();
        UpdateHorzScrollBar();
        return 1;
    }
    default:
        return 1;
    }
}

// One page down, the selection keeping its distance to the top row, as the Page Down key pages.
void TReport::PageDown() {
    const int visible = DrawGrid1->VisibleRowCount(), top = DrawGrid1->TopRow();
    const int distance = DrawGrid1->Row() - top;
    int newTop = rowCount > visible ? std::min(top + visible, rowCount - visible + 1) : 1;
    if (top + visible > rowCount) newTop = 1;
    SelectGridRow(std::min(newTop + distance, rowCount));
    DrawGrid1->SetTopRow(newTop);
    SetSecurityFromSelection();
    DrawGrid1->Invalidate();
    DrawGrid1TopLeftChanged();
}

bool TReport::PageHasOtherMaximized() const {
    return ownerPage && ownerPage->maximizedPane && ownerPage->maximizedPane != this;
}

void TReport::RequestSpeedRefresh() {
    if (Tabs->TabIndex() < 0 || !QueueClient || attr.sortColumn == COL_SPEED || PageHasOtherMaximized())
        return;
    bool hasSpeed = false;
    for (uint32_t i = 0; i < attr.columnCount; ++i)
        hasSpeed = hasSpeed || attr.columnIds[i] == COL_SPEED;
    if (!hasSpeed) return;
    std::vector<uint32_t> keys;
    int top = DrawGrid1->TopRow();
    for (int r = top; r < top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount && keys.size() < 256; ++r) {
        STKPTR s = RowStock(rows[r - 1]);
        if (HasMarketRight(s.market, s.cls)) keys.push_back(s.GetKey());
    }
    if (keys.empty()) return;
    QueueClient->RequestData(0, COL_SPEED, static_cast<int>(keys.size()), keys.data(), Handle(), 1);
}

// ---- window messages

plat::LResult TReport::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case WM_SORT_RESULT: {
        // The file's name is the number alone, so the path stays inside the temporary folder.
        const std::string path = SortResultPath(static_cast<uint32_t>(wParam));
        if (plat::FileExists(path) && static_cast<int32_t>(lParam) == requestCounter) ReadSortResult(path);
        std::remove(path.c_str());
        return 0;
    }
    case WM_SORT_BY_COLUMN:
        resetPosition = 1;
        sortDescending = 1;
        attr.sortColumn = static_cast<int32_t>(wParam);
        ++requestCounter;
        SortRows(true);
        return 0;
    case WM_DROP_STOCK:
        Activate();
        return 0;
    case plat::WM_TIMER:
        if (wParam == kTimer1) {
            Timer1Timer();
            return 0;
        }
        break;
    default:
        break;
    }
    return TChildView::WndProc(msg, wParam, lParam);
}

// ---- tabs

std::string TReport::TabCaption(const BLOCKINFO& b) const {
    std::string name(b.name, strnlen(b.name, sizeof(b.name)));
    const std::string market = G("市场");
    if (name.size() >= market.size() && name.compare(name.size() - market.size(), market.size(), market) == 0)
        name.resize(name.size() - market.size());
    if (b.kind == BLOCK_TYPED) name = "^" + name;
    if (name.size() > 31) name.resize(plat::GbkTruncateLength(name, 31));
    return name;
}

void TReport::SetTabStrings() {
    QStringList list;
    for (int i = 0; i < tabCount; ++i) {
        BLOCKINFO* b = TBlockGroup::FindBlock(tabBlockIds[i]);
        list << (b ? Q(TabCaption(*b)) : QString());
    }
    Tabs->SetTabs(list);
}

// Setting the strip's index runs the change handler first, as a tab set does.
void TReport::SetTabsIndex(int index) {
    if (index == Tabs->TabIndex()) return;
    bool allow = true;
    if (index >= 0) TabsChange(true, index, allow);
    if (allow) Tabs->SetTabIndex(index);
}

bool TReport::OpenBlockTab(int blockId) {
    int base = BaseBlockId(blockId);
    for (int i = 0; i < tabCount; ++i) {
        if (BaseBlockId(tabBlockIds[i]) != base) continue;
        if (blockId != base) {
            tabBlockIds[i] = attr.tabBlockIds[i] = static_cast<uint16_t>(blockId);
            if (BLOCKINFO* b = TBlockGroup::FindBlock(blockId))
                Tabs->Tabs[i] = Q("^" + std::string(b->name, strnlen(b->name, sizeof(b->name))));
            Tabs->SetTabIndex(-1);
        }
        SetTabsIndex(i);
        return true;
    }
    if (tabCount >= kMaxTabs) return false;
    BLOCKINFO* b = TBlockGroup::FindBlock(blockId);
    if (!b) return true;
    tabBlockIds[tabCount] = attr.tabBlockIds[tabCount] = static_cast<uint16_t>(blockId);
    ++tabCount;
    attr.tabCount = static_cast<uint32_t>(tabCount);
    QStringList list = Tabs->Tabs;
    list << Q(TabCaption(*b));
    Tabs->SetTabs(list);
    if (blockId != base) Tabs->SetTabIndex(-1);
    SetTabsIndex(tabCount - 1);
    return true;
}

void TReport::N3Click() {
    if (tabCount < 2) return;
    int i = 0;
    while (i < tabCount && tabBlockIds[i] != attr.currentBlock)
        ++i;
    if (i == tabCount) return;
    std::memmove(&tabBlockIds[i], &tabBlockIds[i + 1],
                 sizeof(uint16_t) * static_cast<size_t>(tabCount - i - 1));
    --tabCount;
    std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(tabBlockIds));
    attr.tabCount = static_cast<uint32_t>(tabCount);
    QStringList list = Tabs->Tabs;
    Tabs->SetTabIndex(-1);
    list.removeAt(i);
    Tabs->SetTabs(list);
    SetTabsIndex(i == 0 ? 0 : i - 1);
}

void TReport::OnBlockDeleted(int blockId) {
    if (currentBlock && currentBlock->blockId == blockId) {
        if (tabCount > 1) {
            N3Click();
            return;
        }
        char sys[512];
        ConfigureMgr::CopyToBuffer(sys, sizeof(sys),
                                   ConfigureMgr::Instance()->GetString(
                                       CFG_SETTING, "Parameter", "SysBlocks",
                                       G("上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所")));
        std::string first(sys);
        first = first.substr(0, first.find(' '));
        BLOCKINFO* b = TBlockGroup::FindBlockByName(first.c_str());
        int id = b ? b->blockId : 0;
        tabBlockIds[0] = attr.tabBlockIds[0] = static_cast<uint16_t>(id);
        tabCount = 1;
        attr.tabCount = 1;
        BLOCKINFO* shown = TBlockGroup::FindBlock(id);
        Tabs->SetTabs(QStringList{shown ? Q(TabCaption(*shown)) : QString()});
        if (Tabs->TabIndex() == 0) {
            bool allow = true;
            TabsChange(true, 0, allow);
        } else {
            SetTabsIndex(0);
        }
        return;
    }
    for (int i = 0; i < tabCount; ++i) {
        if (tabBlockIds[i] != blockId) continue;
        std::memmove(&tabBlockIds[i], &tabBlockIds[i + 1],
                     sizeof(uint16_t) * static_cast<size_t>(tabCount - i - 1));
        --tabCount;
        std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(tabBlockIds));
        attr.tabCount = static_cast<uint32_t>(tabCount);
        QStringList list = Tabs->Tabs;
        list.removeAt(i);
        int keep = Tabs->TabIndex();
        Tabs->SetTabs(list);
        if (keep > i) Tabs->SetTabIndex(keep - 1);
        return;
    }
}

void TReport::LoadRowsFromBlock(const BLOCKINFO& block) {
    rowCount = std::min(block.Count(), rowCapacity_);
    for (int i = 0; i < rowCount; ++i) {
        std::memcpy(&rows[i], &block.members[i], sizeof(ReportRow));
        rows[i].stamp = 0;
        rows[i].flags = 0;
    }
}

int TReport::HideCodes(const BLOCKINFO& block) {
    if (block.kind >= BLOCK_USER) return rowCount;
    char hidden[4096];
    std::string name(block.name, strnlen(block.name, sizeof(block.name)));
    plat::IniReadString("Hide", name.c_str(), "", hidden, sizeof(hidden),
                        std::string(UserDataPath) + "HideCode.ini");
    rowCount = RemoveHiddenRows(rows, rowCount, hidden);
    return rowCount;
}

int TReport::FindRowOf(const STKPTR& s) const {
    for (int i = 0; i < rowCount; ++i)
        if (rows[i].market == s.market && rows[i].index == s.index) return i;
    return -1;
}

void TReport::TabsChange(bool withSender, int t, bool& allow) {
    allow = true;
    if (t < 0) return;
    BLOCKINFO* block = t < tabCount ? TBlockGroup::FindBlock(tabBlockIds[t]) : nullptr;
    if (!block || !block->members) {
        allow = false;
        return;
    }
    BLOCKGROUP* group = GroupOf(*block);
    if (withSender && group && group->kind == GROUP_TYPED &&
        (Tabs->TabIndex() >= 0 || block->kind == BLOCK_INI)) {
        std::vector<std::pair<int, std::string>> choices;
        for (int i = 0; i < group->count; ++i) {
            BLOCKINFO* b = TBlockGroup::FindBlock(group->blockIds[i]);
            if (b && b->kind == BLOCK_TYPED)
                choices.emplace_back(b->blockId, std::string(b->name, strnlen(b->name, sizeof(b->name))));
        }
        plat::Rect tab{};
        Tabs->GetItemRect(t, &tab);
        QPoint at = Tabs->mapToGlobal(QPoint(tab.left, tab.top));
        int chosen = -1;
        if (auto& choose = GetReportFrameHooks().chooseTypedBlock) {
            chosen = choose(choices, attr.currentBlock, at.x(), at.y());
        } else {
            QMenu menu;
            for (size_t i = 0; i < choices.size(); ++i) {
                QAction* a = menu.addAction(Q(choices[i].second));
                a->setData(choices[i].first);
                a->setCheckable(true);
                a->setChecked(choices[i].first == attr.currentBlock);
            }
            if (QAction* a = menu.exec(at)) chosen = a->data().toInt();
        }
        if (chosen < 0) {
            allow = false;
            return;
        }
        tabBlockIds[t] = attr.tabBlockIds[t] = static_cast<uint16_t>(chosen);
        attr.currentBlock = chosen;
        block = TBlockGroup::FindBlock(chosen);
        if (block) {
            Tabs->Tabs[t] = Q("^" + std::string(block->name, strnlen(block->name, sizeof(block->name))));
        } else {
            block = &g_Blocks[0];
        }
    } else {
        attr.currentBlock = tabBlockIds[t];
    }
    ++requestCounter;
    currentTab = t;
    currentBlock = block;
    ApplyColumnLayout();
    if (block->members) LoadRowsFromBlock(*block);
    HideCodes(*block);
    int p = std::max(FindRowOf(attr.stock), 0);
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    DrawGrid1->SetLeftCol(DrawGrid1->FixedCols);
    SelectGridRow(1 + p);
    int visible = DrawGrid1->VisibleRowCount(), top = 1;
    if (visible < rowCount) {
        top = std::max(DrawGrid1->Row() - visible / 3, 1);
        if (top + visible > rowCount) top = std::max(1 + rowCount - visible, 1);
    }
    DrawGrid1->SetTopRow(top);
    DrawGrid1->setFocus();
    SetSecurityFromSelection();
    if (active && withSender) ClearOrderPanels();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    if (ready) {
        SortRows(withSender);
        PostSubscriptionUpdate();
    }
    DrawGrid1->Invalidate();
}

// ---- selection

void TReport::SelectGridRow(int gridRow) {
    int old = DrawGrid1->Row();
    int left = DrawGrid1->LeftCol(), top = DrawGrid1->TopRow();
    if (old >= 1 && old < DrawGrid1->RowCount()) DrawGrid1->SetRowHeights(old, DefaultRowHeight());
    gridRow = std::clamp(gridRow, 1, std::max(DrawGrid1->RowCount() - 1, 1));
    auto keep = std::move(DrawGrid1->OnSelectCell);
    DrawGrid1->FocusCell(std::max(DrawGrid1->FixedCols, std::min(left, DrawGrid1->ColCount() - 1)), gridRow);
    DrawGrid1->OnSelectCell = std::move(keep);
    DrawGrid1->SetLeftCol(left);
    DrawGrid1->SetTopRow(top);
    DrawGrid1->SetRowHeights(gridRow, SelectedRowHeight());
}

void TReport::SetSecurityFromSelection() {
    int r = DrawGrid1->Row();
    if (r >= 1 && r <= rowCount) attr.stock = RowStock(rows[r - 1]);
}

void TReport::ClearOrderPanels() {
    if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(STKPTR(), 1);
}

void TReport::PostSubscriptionUpdate() {
    if (plat::WndHandle frame = GetPaneFrameHooks().frame)
        plat::PostMessage(frame, WM_UPDATE_SUBSCRIPTION, 0, 0);
}

void TReport::PlaceSelection() {
    const int visible = DrawGrid1->VisibleRowCount();
    if (resetPosition) {
        SelectGridRow(1);
        DrawGrid1->SetTopRow(1);
        resetPosition = 0;
    } else {
        int i = FindRowOf(attr.stock);
        if (i >= 0) {
            int lower = std::max(i + 1 - visible, 1), top = 1;
            if (visible < rowCount)
                top = std::clamp(i + 1 - visible / 3, 1, std::max(rowCount - visible + 1, 1));
            int preferred = attr.topRowOrDays;
            if (lower <= preferred && preferred <= top) top = preferred;
            SelectGridRow(i + 1);
            DrawGrid1->SetTopRow(top);
        } else {
            SelectGridRow(1);
            DrawGrid1->SetTopRow(1);
        }
    }
    SetSecurityFromSelection();
}

// ---- highlight and in-place redraw

void TReport::Timer1Timer() {
    if (++HighlightTick >= kHighlightWrap) HighlightTick = 0;
    int top = DrawGrid1->TopRow();
    for (int r = top; r <= top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount; ++r)
        if (rows[r - 1].flags && !IsRowHighlighted(r)) RedrawRow(r, false);
}

bool TReport::IsRowHighlighted(int gridRow) {
    if (gridRow < 1 || gridRow > rowCount) return false;
    ReportRow& r = rows[gridRow - 1];
    int s = r.stamp, c = HighlightTick;
    int elapsed = s <= c ? c - s : c + kHighlightWrap - s;
    if (elapsed <= 15) return true;
    r.flags = 0;
    return false;
}

bool TReport::IsCellHighlighted(int id, int gridRow) {
    uint32_t bit = id == COL_LAST       ? 0x01
                   : id == COL_VOLUME   ? 0x80
                   : id == COL_LAST_VOL ? 0x02
                   : id == COL_BID      ? 0x08
                   : id == COL_ASK      ? 0x10
                   : id == COL_BID_VOL  ? 0x20
                   : id == COL_ASK_VOL  ? 0x40
                                        : 0;
    if (!bit || gridRow < 1 || gridRow > rowCount || !(rows[gridRow - 1].flags & bit)) return false;
    return IsRowHighlighted(gridRow);
}

void TReport::RedrawRow(int gridRow, bool onlyWhenVisible) {
    int top = DrawGrid1->TopRow();
    if (onlyWhenVisible && (gridRow < top || gridRow - top > DrawGrid1->VisibleRowCount())) return;
    DrawGrid1->DrawRowInPlace(gridRow);
}

void TReport::RedrawSpeedColumn() {
    int col = -1;
    for (uint32_t i = 0; i < attr.columnCount && col < 0; ++i)
        if (attr.columnIds[i] == COL_SPEED) col = static_cast<int>(i);
    if (col < 0) return;
    int top = DrawGrid1->TopRow();
    for (int r = top; r <= top + DrawGrid1->VisibleRowCount() && r < DrawGrid1->RowCount(); ++r)
        DrawGrid1->DrawCellInPlace(col, r);
}

// ---- scroll bars

void TReport::UpdateVertScrollBar() {
    if (!DrawGrid1) return;
    const int H = DefaultRowHeight(), fixed = DrawGrid1->FixedRows;
    auto visibleHeight = [&] {
        int v = DrawGrid1->VisibleRowCount() * H;
        int sel = DrawGrid1->Row(), top = DrawGrid1->TopRow();
        if (sel >= top && sel < top + DrawGrid1->VisibleRowCount())
            v += static_cast<int>(H * (CurrentRowZoom - 1));
        return v;
    };
    int freeHeight = DrawGrid1->height() - visibleHeight() - fixed * H;
    if (DrawGrid1->TopRow() > fixed && freeHeight >= H)
        DrawGrid1->SetTopRow(std::max(fixed, DrawGrid1->TopRow() - freeHeight / H));
    const int available = DrawGrid1->height() - fixed * H;
    const bool allVisible =
        DrawGrid1->TopRow() == fixed && DrawGrid1->VisibleRowCount() >= DrawGrid1->RowCount() - fixed;
    bool wasVisible = Panel2->isVisibleTo(this);
    if (!allVisible && available > 0 && H > 0) {
        double total = H * (CurrentRowZoom - 1) + static_cast<double>(DrawGrid1->RowCount() - fixed) * H;
        int d = static_cast<int>(total);
        if (available < d) d = available / H * H;
        int extra = d != 0 ? available - d : available - H;
        syncingBars_ = true;
        SetScrollInfo(ScrollBar2, 0, static_cast<int>(total) + extra - 1, available,
                      (DrawGrid1->TopRow() - fixed) * H);
        ScrollBar2->setSingleStep(H);
        syncingBars_ = false;
        Panel2->show();
    } else {
        Panel2->hide();
    }
    if (wasVisible != Panel2->isVisibleTo(this)) FormResize();
}

void TReport::UpdateHorzScrollBar() {
    if (!DrawGrid1) return;
    const int fixed = DrawGrid1->FixedCols, n = DrawGrid1->ColCount(), width = DrawGrid1->width();
    int fixedWidth = 0;
    for (int c = 0; c < fixed; ++c)
        fixedWidth += DrawGrid1->ColWidths(c);
    auto visibleWidth = [&] {
        int w = 0;
        for (int c = DrawGrid1->LeftCol(); c < DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount() && c < n;
             ++c)
            w += DrawGrid1->ColWidths(c);
        return w;
    };
    while (DrawGrid1->LeftCol() > fixed &&
           visibleWidth() + fixedWidth + DrawGrid1->ColWidths(DrawGrid1->LeftCol() - 1) <= width)
        DrawGrid1->SetLeftCol(DrawGrid1->LeftCol() - 1);
    const int available = width - fixedWidth;
    const bool allVisible = DrawGrid1->LeftCol() == fixed && fixedWidth + visibleWidth() >= [&] {
        int all = fixedWidth;
        for (int c = fixed; c < n; ++c)
            all += DrawGrid1->ColWidths(c);
        return all;
    }();
    bool wasVisible = Panel1->isVisibleTo(ToolPanel);
    if (!allVisible && available > 0) {
        int s = 0;
        for (int c = n - 1; c >= fixed && s + DrawGrid1->ColWidths(c) <= available; --c)
            s += DrawGrid1->ColWidths(c);
        int extra = s != 0 ? available - s : available - DrawGrid1->ColWidths(n - 1);
        int all = 0, left = 0;
        for (int c = fixed; c < n; ++c) {
            all += DrawGrid1->ColWidths(c);
            if (c < DrawGrid1->LeftCol()) left += DrawGrid1->ColWidths(c);
        }
        syncingBars_ = true;
        SetScrollInfo(ScrollBar1, 0, extra + all - 1, available, left);
        syncingBars_ = false;
        Panel1->show();
    } else {
        Panel1->hide();
    }
    if (wasVisible != Panel1->isVisibleTo(ToolPanel)) FormResize();
}

void TReport::ScrollRowsTo(int position) {
    const int h = std::max(DefaultRowHeight(), 1);
    int row = std::min((position + h / 2) / h + DrawGrid1->FixedRows, DrawGrid1->RowCount() - 1);
    DrawGrid1->SetTopRow(row);
    DrawGrid1->Invalidate();
    Activate();
}

void TReport::ScrollColumnsTo(int position) {
    int x = 0, c = DrawGrid1->FixedCols;
    for (; c < DrawGrid1->ColCount() - 1; ++c) {
        if (x + DrawGrid1->ColWidths(c) / 2 >= position) break;
        x += DrawGrid1->ColWidths(c);
    }
    DrawGrid1->SetLeftCol(c);
    DrawGrid1->Invalidate();
    Activate();
}

void TReport::DrawGrid1TopLeftChanged() {
    const int h = DefaultRowHeight(), fixed = DrawGrid1->FixedRows;
    const int a = DrawGrid1->height() - fixed * h;
    syncingBars_ = true;
    if (DrawGrid1->RowCount() - fixed > DrawGrid1->VisibleRowCount() && a > 0 && h > 0) {
        int b = (DrawGrid1->RowCount() - fixed) * h;
        int c = a >= b ? b : h * (a / h);
        int d = c != 0 ? a - c : a - h;
        SetScrollInfo(ScrollBar2, 0, static_cast<int>(h * (CurrentRowZoom - 1) + b + d) - 1, a,
                      (DrawGrid1->TopRow() - fixed) * h);
        Panel2->show();
    }
    syncingBars_ = false;
    UpdateHorzScrollBar();
    if (!StockPagingActive) PostSubscriptionUpdate();
}

// ---- drawing

void TReport::DrawGrid1DrawCell(int ACol, int ARow, const plat::Rect& Rect, uint32_t State,
                                plat::Canvas& dc) {
    (void)State;
    const int fixedCols = DrawGrid1->FixedCols;
    if (ACol >= fixedCols &&
        (ACol < DrawGrid1->LeftCol() || ACol > DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount()))
        return;
    const bool selected = ARow == DrawGrid1->Row() && ARow >= 1;
    plat::Color back = selected && ACol >= fixedCols
                           ? ((SelectedRowParam & 1) ? DisplayColor(64) : DisplayColor(17))
                       : ARow == 0     ? DisplayColor(34)
                       : ARow % 2 == 0 ? DisplayColor(63)
                                       : DisplayColor(17);
    dc.SetBkColor(back);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.FillRect(plat::Rect{Rect.left, Rect.top, Rect.right + 1, Rect.bottom}, back);
    dc.SetTextColor(DisplayColor(20));
    dc.SetPen(DisplayColor(26));
    if (ARow == 0) {
        DrawColumnTitle(dc, Rect, ACol);
        return;
    }
    if (rowCount == 0 || ARow > rowCount || ACol >= static_cast<int>(attr.columnCount)) return;

    const ReportRow& row = rows[ARow - 1];
    const STKPTR s = RowStock(row);
    const STKINFO* info = s.GetInfo();
    const STKQUOTE* q = s.GetQuote();
    if (!info || !q) return;
    TMarketData& md = *MarketTable.markets[row.market];
    const STKTRADECODE* tc = s.GetTradeCode();
    char priceFormat[16];
    std::snprintf(priceFormat, sizeof(priceFormat), "%%.%df", info->decimals);
    const int32_t ref = static_cast<int32_t>(GetRefPrice(info));
    const double unit = info->volumeUnit ? info->volumeUnit : 1;
    const int id = attr.columnIds[ACol];
    const OptionQueries& oq = GetOptionQueries();
    auto priceColor = [&](uint32_t field) { return GetPriceColor(static_cast<int32_t>(field), ref); };
    auto settleText = [&](double v) {
        bool special = (md.marketCode == 2300 || md.marketCode == 2310 || md.marketCode == 21004) &&
                       std::strncmp(info->code, "0401", 4) == 0 && VZ(q->settle) % 100 != 0;
        return Fmt(special ? "%.2f" : priceFormat, v);
    };

    std::string text = "---";
    plat::Color color = DisplayColor(20);
    plat::Font font = numberFont;
    double v = 0;
    const bool has = id < kQuoteColumnCount && GetQuoteColumnValue(s, id, &v);
    const std::string none = "---";

    switch (id) {
    case COL_SEQ:
        text = Fmt("%.0f", ARow);
        color = DisplayColor(18);
        break;
    case COL_NAME:
        text.assign(info->name, strnlen(info->name, sizeof(info->name)));
        color = DisplayColor(47);
        font = nameFont;
        break;
    case COL_CODE:
        text = tc && tc->code[0] ? std::string(tc->code, strnlen(tc->code, sizeof(tc->code)))
                                 : std::string(info->code, strnlen(info->code, sizeof(info->code)));
        color = DisplayColor(47);
        break;
    case COL_PRE_SETTLE:
    case COL_PRE_CLOSE:
        text = has ? Fmt(priceFormat, v) : none;
        break;
    case COL_OPEN:
    case COL_HIGH:
    case COL_LOW:
    case COL_LAST:
    case COL_CHANGE:
    case COL_BID:
    case COL_ASK:
    case COL_AVG_PRICE: {
        uint32_t field = id == COL_OPEN        ? q->open
                         : id == COL_HIGH      ? q->high
                         : id == COL_LOW       ? q->low
                         : id == COL_BID       ? q->bid[0].price
                         : id == COL_ASK       ? q->ask[0].price
                         : id == COL_AVG_PRICE ? q->average
                                               : q->last;
        text = has ? Fmt(priceFormat, v) : none;
        color = priceColor(field);
        break;
    }
    case COL_CHANGE_PCT:
        text = has ? Fmt("%.2f", v) : none;
        color = priceColor(q->last);
        break;
    case COL_VOLUME:
    case COL_BID_VOL:
    case COL_ASK_VOL:
    case COL_LAST_VOL:
    case COL_OPEN_INT:
    case COL_PRE_OPEN_INT:
        text = has ? Fmt("%.0f", v / unit) : none;
        color = id == COL_LAST_VOL                             ? DisplayColor(50)
                : id == COL_OPEN_INT || id == COL_PRE_OPEN_INT ? DisplayColor(49)
                                                               : DisplayColor(48);
        break;
    case COL_AMOUNT:
    case COL_OI_CHANGE:
    case COL_NET_PROFIT:
    case COL_TOTAL_SHARES:
    case COL_FLOAT_SHARES:
    case COL_TOTAL_ASSETS:
    case COL_TOTAL_LIAB:
    case COL_FLOAT_CAP:
    case COL_TOTAL_CAP: {
        int type = md.info.marketType;
        text = !has                                                          ? none
               : (type == MARKET_TYPE_STOCK || type == MARKET_TYPE_HK_STOCK) ? ScaledFigure(v, "%.2f")
                                                                             : Fmt("%.0f", v / unit);
        color = DisplayColor(49);
        break;
    }
    case COL_STRENGTH:
    case COL_ORDER_RATIO:
    case COL_SPEED:
        text = has ? Fmt("%+.2f", v) : none;
        if (has) color = GetPriceColor(static_cast<int32_t>(std::trunc(v * 100 + 1000000)), 1000000);
        break;
    case COL_SETTLE:
        text = has ? settleText(v) : none;
        color = GetPriceColor(static_cast<int32_t>(q->settle), static_cast<int32_t>(q->prevSettle));
        break;
    case COL_TIME:
        text = QuoteTimeText(row.market, q->time);
        color = DisplayColor(18);
        break;
    case COL_PREV_TRADE1:
    case COL_PREV_TRADE2:
    case COL_PREV_TRADE3:
    case COL_PREV_TRADE4:
    case COL_PREV_TRADE5:
        text = has ? Fmt(priceFormat, v) : none;
        if (md.prevQuotes)
            color = priceColor(static_cast<uint32_t>(md.prevQuotes[row.index].last[id - COL_PREV_TRADE1]));
        break;
    case COL_LIMIT_UP:
    case COL_LIMIT_DOWN:
        text = has ? Fmt(priceFormat, v) : none;
        color = priceColor(id == COL_LIMIT_UP ? q->limitUp : q->limitDown);
        break;
    case COL_EPS:
    case COL_EST_EPS:
    case COL_RATE:
        text = has ? Fmt("%.4f", v) : none;
        break;
    case COL_INTRINSIC:
    case COL_TIME_VALUE:
    case COL_STRIKE:
        text = has && v > 0 ? Fmt(priceFormat, v) : none;
        break;
    case COL_EXPIRY:
    case COL_EXERCISE_BEGIN:
    case COL_EXERCISE_END: {
        PACKTIME t = 0;
        if (oq.date && oq.date(s, id - COL_EXPIRY, &t) && t) {
            char buf[16];
            std::snprintf(buf, sizeof(buf), "%04u%02u%02u", (t >> 20) & 0xFFF, (t >> 16) & 0xF,
                          (t >> 11) & 0x1F);
            text = buf;
        }
        break;
    }
    case COL_OPTION_TYPE: {
        int style = -1;
        if (oq.exerciseStyle && oq.exerciseStyle(s, &style) && style >= 0 && style <= 2)
            text = G(style == 0 ? "欧式" : style == 1 ? "美式" : "百慕大式");
        break;
    }
    case COL_EXERCISE_RATIO: {
        int ratio = 0;
        if (oq.exerciseRatio && oq.exerciseRatio(s, &ratio)) text = std::to_string(ratio);
        break;
    }
    case COL_AMPLITUDE:
    case COL_VOLUME_RATIO:
    case COL_TURNOVER:
    case COL_PE:
    case COL_NET_ASSETS:
    case COL_PRICE_BOOK:
    case COL_WEIGHT:
    case COL_CONTRIB:
    case COL_INTEREST:
    case COL_FULL_PRICE:
    case COL_LEVERAGE:
    case COL_PREMIUM:
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
    case COL_REAL_LEVERAGE:
        text = has ? Fmt("%.2f", v) : none;
        if (id == COL_CONTRIB && has) color = v >= 0 ? DisplayColor(21) : DisplayColor(19);
        break;
    case COL_LAST_TAX:
    case COL_AVG_TAX: {
        double base = 0;
        bool ok = GetQuoteColumnValue(s, id == COL_LAST_TAX ? COL_LAST : COL_SETTLE, &base);
        const char* key = tc && tc->code[0] ? tc->code : info->code;
        double value = base * GetTaxRate(key);
        text = !ok ? none : id == COL_LAST_TAX ? Fmt(priceFormat, value) : settleText(value);
        color = id == COL_LAST_TAX
                    ? priceColor(q->last)
                    : GetPriceColor(static_cast<int32_t>(q->settle), static_cast<int32_t>(q->prevSettle));
        break;
    }
    case COL_BID_ASK:
    case COL_BID_ASK_VOL: {
        bool price = id == COL_BID_ASK;
        double b = 0, a = 0;
        bool hb = GetQuoteColumnValue(s, price ? COL_BID : COL_BID_VOL, &b);
        bool ha = GetQuoteColumnValue(s, price ? COL_ASK : COL_ASK_VOL, &a);
        std::string tb = !hb ? "-" : price ? Fmt(priceFormat, b) : Fmt("%.0f", b / unit);
        std::string ta = !ha ? "-" : price ? Fmt(priceFormat, a) : Fmt("%.0f", a / unit);
        plat::Color cb = price ? priceColor(q->bid[0].price) : DisplayColor(48);
        plat::Color ca = price ? priceColor(q->ask[0].price) : DisplayColor(48);
        auto changed = [&](plat::Color c, int col) {
            if (!IsCellHighlighted(col, ARow)) return c;
            if (!price) return DisplayColor(39);
            return c == DisplayColor(21)   ? DisplayColor(38)
                   : c == DisplayColor(19) ? DisplayColor(36)
                                           : DisplayColor(37);
        };
        cb = changed(cb, price ? COL_BID : COL_BID_VOL);
        ca = changed(ca, price ? COL_ASK : COL_ASK_VOL);
        plat::Font old = dc.SelectFont(numberFont);
        DrawCellTextPair(dc, Rect, cb, ca, tb, ta, 2, 0);
        dc.SelectFont(old);
        text.clear();
        break;
    }
    default:
        // Basis points, treasury basis and yield: signed, coloured by their sign.
        if ((id == COL_BP || IsTreasuryBasisColumn(id)) && has) {
            text = Fmt(v != 0 ? "%+.3f" : "%.3f", v);
            color = v > 0 ? DisplayColor(21) : v < 0 ? DisplayColor(19) : DisplayColor(20);
        }
        break;
    }

    if (id != COL_BID_ASK && id != COL_BID_ASK_VOL) {
        bool limitLit = false;
        if (SelectedRowParam & 4) {
            uint32_t compared = 0;
            if ((id == COL_LAST || id == COL_LAST_TAX) && q->last &&
                (q->last == q->limitUp || q->last == q->limitDown))
                compared = q->last;
            if (id == COL_HIGH && q->high && q->high == q->limitUp) compared = q->high;
            if (id == COL_LOW && q->low && q->low == q->limitDown) compared = q->low;
            if (compared) {
                plat::Color fill = compared == q->limitUp ? DisplayColor(21) : DisplayColor(19);
                dc.FillRect(plat::Rect{Rect.left, Rect.top, Rect.right + 1, Rect.bottom}, fill);
                dc.SetBkColor(fill);
                color = DisplayColor(42);
                limitLit = true;
            }
        }
        int bitColumn = id == COL_LAST_TAX ? COL_LAST : id;
        if (!limitLit && IsCellHighlighted(bitColumn, ARow)) {
            bool filled = id == COL_LAST || id == COL_LAST_TAX || id == COL_LAST_VOL || invertDisplay;
            if (filled) {
                dc.FillRect(plat::Rect{Rect.left, Rect.top, Rect.right + 1, Rect.bottom}, DisplayColor(25));
                dc.SetBkColor(DisplayColor(25));
                color = DisplayColor(42);
            } else if (color == DisplayColor(48)) {
                color = DisplayColor(39);
            } else {
                color = color == DisplayColor(21)   ? DisplayColor(38)
                        : color == DisplayColor(19) ? DisplayColor(36)
                                                    : DisplayColor(37);
            }
        }
        if ((id == COL_BID || id == COL_ASK || id == COL_BID_VOL || id == COL_ASK_VOL) && selected &&
            ACol >= fixedCols && BSZoom2Value > 0)
            font = selectedFont;
        plat::Font old = dc.SelectFont(font);
        dc.SetTextColor(color);
        DrawCellText(dc, Rect, text, 2, 0);
        dc.SelectFont(old);
    }

    if (gridLines) {
        dc.SetPen(DisplayColor(26));
        dc.MoveTo(Rect.left, Rect.bottom - 1);
        dc.LineTo(Rect.right - 1, Rect.bottom - 1);
        dc.LineTo(Rect.right - 1, Rect.top - 1);
    }
    if ((SelectedRowParam & 2) && selected && ACol >= fixedCols) {
        const plat::Rect& r = Rect;
        dc.SetPen(plat::Rgb(255, 255, 0));
        if (ACol == 0) {
            dc.MoveTo(r.right, r.bottom - 1);
            dc.LineTo(r.left + 1, r.bottom - 1);
            dc.LineTo(r.left + 1, r.top);
            dc.LineTo(r.right, r.top);
        } else if (ACol == DrawGrid1->ColCount() - 1) {
            dc.MoveTo(r.left, r.bottom - 1);
            dc.LineTo(r.right - 1, r.bottom - 1);
            dc.LineTo(r.right - 1, r.top);
            dc.LineTo(r.left - 1, r.top);
        } else {
            dc.MoveTo(r.left - 1, r.bottom - 1);
            dc.LineTo(r.right + 1, r.bottom - 1);
            dc.LineTo(r.right + 1, r.top);
            dc.LineTo(r.left - 1, r.top);
        }
    }
}

void TReport::TabsDrawBackGround(plat::Canvas& dc, const plat::Rect& r) {
    const plat::Color light = SkinTabColors.tabSetLight, dark = SkinTabColors.tabSet;
    const int h = std::max(r.Height() - 1, 1);
    for (int y = r.top; y < r.bottom; ++y) {
        double f = static_cast<double>(y - r.top) / h;
        auto ch = [&](int l, int d) { return l - static_cast<int>((l - d) * f); };
        dc.SetPen(plat::Rgb(ch(plat::RedOf(light), plat::RedOf(dark)),
                            ch(plat::GreenOf(light), plat::GreenOf(dark)),
                            ch(plat::BlueOf(light), plat::BlueOf(dark))));
        dc.MoveTo(r.left, y);
        dc.LineTo(r.right, y);
    }
}

void TReport::TabsDrawItem(plat::Canvas& dc, const plat::Rect& rect, const std::string& captionIn,
                           bool selected, bool hot) {
    std::string caption = captionIn.substr(0, 31);
    plat::Rect r = rect;
    const bool arrow = caption == "<" || caption == ">";
    plat::Color text = SkinTabColors.tabSetCaption;
    if (selected || hot) {
        const plat::Color light = SkinTabColors.tabSetHotLight, dark = SkinTabColors.tabSetHot;
        const int span = std::max(r.bottom - r.top - 3, 1);
        for (int y = r.top; y < r.bottom - 2; ++y) {
            double f = static_cast<double>(y - r.top) / span;
            auto ch = [&](int l, int d) { return l - static_cast<int>((l - d) * f); };
            dc.SetPen(plat::Rgb(ch(plat::RedOf(light), plat::RedOf(dark)),
                                ch(plat::GreenOf(light), plat::GreenOf(dark)),
                                ch(plat::BlueOf(light), plat::BlueOf(dark))));
            dc.MoveTo(arrow ? r.left : r.left - 1, y);
            dc.LineTo(r.right, y);
        }
        text = SkinTabColors.tabSetHotCaption;
    } else if (!arrow) {
        dc.SetPen(SkinTabColors.tabSetCol);
        dc.MoveTo(r.right - 1, r.top + 6);
        dc.LineTo(r.right - 1, r.bottom - 6);
    }
    dc.SetTextColor(text);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
    if (!caption.empty() && caption[0] == '^') {
        r.right -= 6;
        plat::Rect t = r;
        dc.DrawText(caption.substr(1), &t,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
        dc.SetPixel(r.right - 6, r.top + 9, text);
        for (int x = r.right - 7; x <= r.right - 5; ++x)
            dc.SetPixel(x, r.top + 10, text);
        for (int x = r.right - 8; x <= r.right - 4; ++x)
            dc.SetPixel(x, r.top + 11, text);
    } else if (arrow) {
        int dir = caption == "<" ? 1 : -1;
        for (int k = 0; k < 4; ++k)
            for (int y = cy - k; y <= cy + k; ++y)
                dc.SetPixel(cx + dir * (k - 2), y, text);
    } else {
        plat::Rect t = r;
        dc.DrawText(caption, &t,
                    plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
    }
}

int TReport::TabsMeasureTab(int index) const {
    return Tabs->TabWidth(index);
}

// ---- sorting

void TReport::SortRows(bool orderPanel) {
    const int c = attr.sortColumn;
    const bool local = c == COL_SEQ || c == COL_NAME || c == COL_CODE || IsLocalValueColumn(c);
    if (local) {
        if (c == COL_SEQ)
            SortRowsByKey(rows, rowCount, sortDescending != 0);
        else if (c == COL_NAME || c == COL_CODE)
            SortRowsByCode(rows, rowCount, sortDescending != 0);
        else
            SortRowsByColumn(rows, rowCount, sortDescending != 0, c);
        PlaceSelection();
        if (active && orderPanel) ClearOrderPanels();
        PostSubscriptionUpdate();
        DrawGrid1->Invalidate();
        return;
    }
    if (!QueueClient || !currentBlock || !currentBlock->members || currentBlock->Count() == 0) return;
    const int column = ServerSortColumn(c);
    if (currentBlock->kind < BLOCK_TYPED || currentBlock->kind > BLOCK_USER) {
        QueueClient->RequestData(static_cast<uint32_t>(requestCounter), column, currentBlock->blockId,
                                 nullptr, Handle(), 0);
        return;
    }
    // The server takes at most 320 listed members; the rest sort last.
    const int n = std::min(currentBlock->Count(), 320);
    std::vector<uint32_t> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const BLOCKMEMBER& m = currentBlock->members[i];
        keys[static_cast<size_t>(i)] = STKPTR(m.market, m.cls, m.index).GetKey();
    }
    QueueClient->RequestData(static_cast<uint32_t>(requestCounter), column, n, keys.data(), Handle(), 0);
}

void TReport::ReadSortResult(const std::string& path) {
    if (!currentBlock || !currentBlock->members || currentBlock->Count() == 0 || !rows) return;
    const STKPTR before = attr.stock;
    const int n = std::min(currentBlock->Count(), rowCapacity_);
    if (!ReadSortResultFile(path, attr.sortColumn, sortDescending != 0,
                            reinterpret_cast<const ReportRow*>(currentBlock->members), n, rows, sortValues))
        return;
    rowCount = n;
    HideCodes(*currentBlock);
    DrawGrid1->SetRowCount(std::max(rowCount + 1, 2));
    PlaceSelection();
    if (active && (before.market != attr.stock.market || before.index != attr.stock.index))
        ClearOrderPanels();
    DrawGrid1->Invalidate();
    PostSubscriptionUpdate();
}

// ---- pane operations

void TReport::LoadView() {
    // Tabs from the attribute: blocks that no longer exist leave the list.
    tabCount = 0;
    uint32_t n = std::min<uint32_t>(attr.tabCount, kMaxTabs);
    for (uint32_t i = 0; i < n; ++i)
        if (TBlockGroup::FindBlock(attr.tabBlockIds[i])) tabBlockIds[tabCount++] = attr.tabBlockIds[i];
    std::memset(attr.tabBlockIds, 0, sizeof(attr.tabBlockIds));
    std::memcpy(attr.tabBlockIds, tabBlockIds, sizeof(uint16_t) * static_cast<size_t>(tabCount));
    attr.tabCount = static_cast<uint32_t>(tabCount);
    SetTabStrings();
    const int32_t savedSort = attr.sortColumn;
    DrawGrid1->SetColCount(std::max<int>(static_cast<int>(attr.columnCount), 1));
    DrawGrid1->SetFixedCols(static_cast<int>(attr.fixedColumns));
    int select = tabCount > 0 ? 0 : -1;
    for (int i = 0; i < tabCount; ++i)
        if (tabBlockIds[i] == attr.currentBlock) {
            select = i;
            break;
        }
    if (select >= 0) {
        Tabs->SetTabIndex(-1);
        SetTabsIndex(select);
    }
    ApplyColumnLayout();
    bool kept = false;
    for (uint32_t i = 0; i < attr.columnCount; ++i)
        kept = kept || attr.columnIds[i] == savedSort;
    if (savedSort != 0 && kept) attr.sortColumn = savedSort;
    PlaceSelection();
    if (active) SendStockToOrderPanel();
    ++requestCounter;
    SortRows(false);
    DrawGrid1->Invalidate();
    PostSubscriptionUpdate();
}

void TReport::ReloadViewProperty() {
    attr.LoadPropertyFlags();
}

void TReport::CollectSubscriptions(EArray<STKMS>* list) {
    if (!list || PageHasOtherMaximized()) return;
    auto add = [&](const STKPTR& s) {
        if (!HasMarketRight(s.market, s.cls)) return;
        STKMS key(s);
        for (int i = list->GetCount() - 1; i >= 0; --i)
            if (list->GetAt(i) == key) return;
        list->Add(key);
    };
    int top = DrawGrid1->TopRow();
    for (int r = top; r <= top + DrawGrid1->VisibleRowCount() && r - 1 < rowCount && list->GetCount() < 256;
         ++r)
        add(RowStock(rows[r - 1]));
    auto& underlyingOf = GetOptionQueries().underlyingOf;
    if (!underlyingOf) return;
    std::set<uint32_t> underlyings;
    for (int i = 0; i < rowCount; ++i) {
        STKPTR s = RowStock(rows[i]);
        TMarketData* md = s.market < GetMarketCount() ? MarketTable.markets[s.market].get() : nullptr;
        if (!md || !md->IsClass110To112(s.cls)) continue;
        if (const STKINFO* u = underlyingOf(s))
            underlyings.insert(static_cast<uint32_t>(u->marketIndex) << 24 |
                               static_cast<uint32_t>(u->classIndex) << 16 | u->securityIndex);
    }
    for (uint32_t k : underlyings)
        add(STKPTR(static_cast<int>(k >> 24), 0, static_cast<int>(k & 0xFFFF)));
}

void TReport::UpdateHotkeyCaptions() {
    TChildView::UpdateHotkeyCaptions();
    if (!PopupMenu1) return;
    if (auto* n6 = PopupMenu1->findChild<QAction*>(QStringLiteral("N6")))
        n6->setText(
            QString::fromUtf8(("新闻资讯      " + HotkeyToText(DisplaySettings.hotkeys[43])).c_str()));
    if (auto* n3 = PopupMenu1->findChild<QAction*>(QStringLiteral("N3")))
        n3->setText(
            QString::fromUtf8(("关闭板块      " + HotkeyToText(DisplaySettings.hotkeys[63])).c_str()));
}

void TReport::SendStockToOrderPanel() {
    if (auto& f = GetPaneFrameHooks().fillOrderPanelFromStock) f(attr.stock, 1);
}

void TReport::SyncPeriodButtons() {
    TChildView::SyncPeriodButtons();
    if (auto& f = GetReportFrameHooks().pressReportButton) f();
}

void TReport::N10Click() {
    if (!currentBlock) return;
    ModalDialogOpen = 1;
    HotkeysSuspended = 1;
    TAdjTitle dialog(this);
    dialog.Setup(GetColumnLayoutIndex(currentBlock), 0);
    int result = dialog.exec();
    ModalDialogOpen = 0;
    HotkeysSuspended = 0;
    if (result == 1) {
        bool allow = true;
        TabsChange(false, currentTab, allow);
    }
}

std::string HotkeyToText(const HotkeyEntry& e) {
    enum : uint32_t { CTRL = 1, SHIFT = 2, ALT = 4, ENTER = 8 };
    const uint32_t f = e.keyFlags;
    auto all = [&](uint32_t bits) { return (f & bits) == bits; };
    if (all(CTRL | SHIFT | ALT | ENTER)) return "CTRL+ALT+SHIFT";
    if (all(CTRL | ALT | ENTER)) return "CTRL+ALT";
    if (all(CTRL | SHIFT | ENTER)) return "CTRL+SHIFT";
    if (all(SHIFT | ALT | ENTER)) return "ALT+SHIFT";
    if (all(CTRL | ENTER)) return "CTRL";
    std::string text;
    if (f & CTRL) text += "CTRL+";
    if (all(ALT | ENTER)) return text + "ALT";
    if (f & ALT) text += "ALT+";
    if (all(SHIFT | ENTER)) return text + "SHIFT";
    if (f & SHIFT) text += "SHIFT+";
    static const char* const kNamed[] = {
        "TAB",  "BACKSPACE", "INSERT", "DELETE", "HOME", "END", "PAGEUP", "PAGEDOWN", "UP",
        "LEFT", "DOWN",      "RIGHT",  "SPACE",  "F1",   "F2",  "F3",     "F4",       "F5",
        "F6",   "F7",        "F8",     "F9",     "F10",  "F11", "F12",    "ESC"};
    for (int i = 0; i < 26; ++i)
        if (f & (0x10u << i)) return text + kNamed[i];
    text.append(e.key, strnlen(e.key, sizeof(e.key)));
    if ((f & ENTER) && text.empty()) text = "ENTER";
    return text;
}

// ---- printing

void TReport::Print() {
    QPrinter printer(QPrinter::HighResolution);
    ModalDialogOpen = 1;
    bool go = false;
    if (auto& run = GetReportFrameHooks().runPrintDialog) {
        go = run(printer);
    } else {
        QPrintDialog dialog(&printer, this);
        go = dialog.exec() == QDialog::Accepted;
    }
    ModalDialogOpen = 0;
    if (!go) return;
    if (!PrintTo(printer))
        plat::MessageBox(Handle(), "资源不足，无法打印。  ", plat::kTitleInfo,
                         plat::MB_TOPMOST | plat::MB_ICONERROR);
}

bool TReport::PrintTo(QPaintDevice& device) {
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return false;
    DrawGrid1->Invalidate();
    QImage screen = grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.isNull()) return false;
    // The screen's backgrounds print white, everything drawn on them black.
    const std::set<QRgb> white = {QColor(controls::ToQColor(DisplayColor(17))).rgb(),
                                  QColor(controls::ToQColor(DisplayColor(34))).rgb(),
                                  QColor(controls::ToQColor(DisplayColor(63))).rgb(),
                                  QColor(controls::ToQColor(DisplayColor(64))).rgb()};
    const QRgb face = QColor(controls::ToQColor(controls::ColorToRGB(controls::clBtnFace))).rgb();
    return PrintPaneImage(
        device, screen, [&](QRgb px, bool turned) { return white.count(px) || (turned && px == face); }, "");
}

// ---- registration

void RegisterQuoteListViews() {
    RegisterViewClass(
        VIEW_TYPE_REPORT,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TReport(page, a, data, history, node); });
    RiseSpeedRefreshHook() = [](plat::WndHandle caller) {
        if (auto* report = dynamic_cast<TReport*>(plat::GetWidget(caller))) report->RedrawSpeedColumn();
    };
}
