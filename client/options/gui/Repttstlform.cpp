// The T-quote board: construction, the rows from the chosen series, their order, live quotes and their
// change marks, the board's notifications and window messages, and its registration as a view.
#include "options/gui/Repttstlform.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "network/InfoDispatch.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "options/OptionsCalculator.h"
#include "platform/Paths.h"
#include "platform/QtText.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/ColumnLayout.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uintptr_t kTimer1 = 1;
// The frame's notice that the view property flags changed (sent to every pane).
constexpr uint32_t kViewPropertyChanged = plat::WM_USER + 1606;

} // namespace

// The one set of hooks is created on the first call and handed out by reference, so that what is
// installed through it is seen by later callers. An empty hook means that the service is not
// offered.
OptionBoardHooks& GetOptionBoardHooks() {
    static OptionBoardHooks hooks;
    return hooks;
}

// ---- construction and closing

TReportTStl::TReportTStl(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                         EArray<VIEW_ATTR_15>* hist, PaneNode* node)
    : TChildView(page, a, data, hist, node) {
    // The first build counts as a load: BuildTable then finds the series from the pane's option,
    // and ApplySort restores the scrolled column.
    model.requestCounter = 0;
    model.rebuildReason = REBUILD_LOAD;
    model.pending = StlSort{};
    model.pending.kind = STL_SORT_STRIKE;
    seriesExpiryDate = 0;
    if (a)
        attr = *a;
    else
        attr.Clear();
    // Set after the copy, because the attributes handed over may describe another kind of view.
    attr.viewType = VIEW_TYPE_TSTL;
    if (attr.zoom < 1 || attr.zoom > 10) attr.zoom = 1;
    model.changeTick = 0;
    model.committed.descending = false;

    // The controls must exist before the column layouts and the display settings, which work on
    // the grids.
    BuildControls();
    LoadColumnLayouts();
    auto& q = GetFrameQueries();
    drawGridLines = q.reportGridding && q.reportGridding();
    invertDisplay = ConfigureMgr::Instance()->GetInt(kInvertDisplay);
    loaded = false;
    HeaderHeight = kStlHeaderHeight;
    StrikeColumnWidth = 0;
    horzScrollPosition = 0;
    SelectedRow = -1;
    FocusFollowsSelection = true;
    BuildPopupMenu();
    // The timer fires every 100 milliseconds and drives the fading of the change marks through
    // Timer1Timer.
    plat::SetTimer(Handle(), kTimer1, 100);
    ApplyDisplaySettings();
    UpdateHotkeyCaptions();
}

TReportTStl::~TReportTStl() {
    FormClose();
}

// May run before the destructor or from it; closed_ makes the second call do nothing.
void TReportTStl::FormClose() {
    if (closed_) return;
    closed_ = true;
    plat::KillTimer(Handle(), kTimer1);
    // The flag is shared beyond this pane. Closing while the vertical bar is held would otherwise
    // leave it set and keep subscription requests from being sent.
    StockPagingActive = 0;
    NameFont = NumberFont = TitleFont = ZoomNumberFont = plat::Font();
    TChildView::FormClose();
}

// ---- rows

void TReportTStl::BuildTable() {
    // On a load the boxes are set from the pane's option; on other rebuilds the rows follow what
    // the boxes already show. Every early return leaves the model's present rows in place.
    const OptionsCalculator* calc = GetOptionsCalculator();
    bool seriesFound = false;
    if (model.rebuildReason == REBUILD_LOAD) {
        std::vector<STKPTR> options = calc->GetOptionsOf(attr.stock);
        if (!options.empty()) attr.stock = options.front();
        const std::string key = calc->GetSeriesKey(attr.stock);
        // The series key has the form name|month. The search starts at the second character, so a
        // bar in front does not count as the separator: ABC|2406 gives ABC and 2406.
        const size_t bar = key.size() > 1 ? key.find('|', 1) : std::string::npos;
        // The months belong to the underlying now chosen in XPComboBox2, so this must run after
        // that box has its index.
        auto fillMonths = [&] {
            XPComboBox1->clear();
            if (XPComboBox2->currentIndex() < 0) return;
            for (const std::string& m : calc->GetMonthsOf(plat::QStringToGbk(XPComboBox2->currentText())))
                XPComboBox1->addItem(QString::fromStdString(plat::GbkToUtf8(m)));
        };
        if (bar == std::string::npos) {
            XPComboBox2->setCurrentIndex(XPComboBox2->count() > 0 ? 0 : -1);
            fillMonths();
            XPComboBox1->setCurrentIndex(XPComboBox1->count() > 0 ? 0 : -1);
        } else {
            const QString name = QString::fromStdString(plat::GbkToUtf8(key.substr(0, bar)));
            const QString month = QString::fromStdString(plat::GbkToUtf8(key.substr(bar + 1)));
            const int u = XPComboBox2->findText(name, Qt::MatchFixedString);
            XPComboBox2->setCurrentIndex(u >= 0 ? u : (XPComboBox2->count() > 0 ? 0 : -1));
            fillMonths();
            // A month that is not in the list gives index -1, and the check below then ends the
            // build.
            XPComboBox1->setCurrentIndex(
                XPComboBox1->findText(month, Qt::MatchExactly | Qt::MatchCaseSensitive));
            seriesFound = true;
        }
    }
    if (XPComboBox2->currentIndex() < 0 || XPComboBox1->currentIndex() < 0) return;
    const std::string name = plat::QStringToGbk(XPComboBox2->currentText()),
                      month = plat::QStringToGbk(XPComboBox1->currentText());
    std::vector<STKPTR> options = calc->GetSeriesOptions(name, month);
    const STKINFO* underlying = calc->GetSeriesUnderlying(name, month);
    // Tested before the model is touched, so a series without its underlying does not leave the
    // model half changed.
    if (!underlying) return;
    std::memset(&model.underlying, 0, sizeof(model.underlying));
    model.underlying.market = underlying->marketIndex;
    model.underlying.cls = underlying->classIndex;
    model.underlying.index = underlying->securityIndex;
    // Remembers which entries the rows were built from. OnQuote accepts quotes for the underlying
    // once underlyingTag is 0 or more.
    underlyingTag = XPComboBox2->currentIndex();
    monthTag = XPComboBox1->currentIndex();
    model.BuildRows(options);
    // When the series came from the pane's own option, that option stays. Otherwise the pane moves
    // to the first row's call, or to its put where there is no call.
    if (!model.rowMap.empty() && !seriesFound) {
        const TStlStk& first = model.rowMap.begin()->second;
        attr.stock = first.callPresent ? first.call.Stock() : first.put.Stock();
    }
}

std::vector<int> TReportTStl::BoardColumns() const {
    return std::vector<int>(ColumnIds, ColumnIds + ColumnCount);
}

void TReportTStl::OrderRows() {
    std::vector<uint32_t> request;
    // The model either orders the rows itself or fills the request for the server. In the second
    // case ApplySort waits until WM_SORT_RESULT brings the answer.
    const auto result = model.OrderRows(QueueClient != nullptr, BoardColumns(), &request);
    if (result == TStlModel::OrderResult::Ordered) {
        ApplySort();
    } else if (result == TStlModel::OrderResult::Requested && QueueClient) {
        // The answer finds the pane by its window; the request counter pairs it with this run.
        QueueClient->RequestData(static_cast<uint32_t>(model.requestCounter), model.pending.columnId,
                                 static_cast<int>(request.size()), request.data(), Handle(), 0);
    }
}

void TReportTStl::ReadSortResult(const std::string& path) {
    // An answer that cannot be read leaves the committed order and the board as they were.
    if (model.ReadAnswer(path)) ApplySort();
}

// The last step of both ways of sorting. It commits the order, then restores the columns and the
// selection according to the reason for the rebuild.
void TReportTStl::ApplySort() {
    model.CommitSort();
    if (ColumnLayoutTableData* block = ColumnBlock()) {
        // The count is limited to the array's size before it is used to search the ids.
        const int n = std::clamp(block->columnCount[0], 0, kStlMaxColumns);
        if (std::find(block->ids[0], block->ids[0] + n, SortColumnId()) != block->ids[0] + n)
            StorePackedWord();
    }
    const int reason = model.rebuildReason;
    if (reason == REBUILD_LOAD) {
        // The last columns fill the grid: the first scrolled column is not further right than needed.
        const int cols = DrawGrid1->ColCount(), w = DrawGrid1->width();
        // Adds widths from the last column leftwards. With 12 columns of 64 and a width of 400,
        // six columns take 384 and the seventh, column 5, does not fit, so m = 6.
        int m = 0, sum = 0;
        for (int c = cols - 1; c >= 0; --c) {
            sum += DrawGrid1->ColWidths(c);
            if (sum > w) {
                m = std::min(c + 1, cols - 1);
                break;
            }
        }
        m = std::max(m, DrawGrid1->FixedCols);
        FirstScrolledColumn = std::max(FirstScrolledColumn, FixedColumnCount);
        SetFirstScrolledColumn(std::min(m, FirstScrolledColumn));
        SyncHorzScrollBar();
    }
    if (model.RowCount() > 0) {
        // For a new series or a click on a title the selection starts over at the first row, on
        // the side that was sorted by, or on the other side if that option is missing.
        if (reason == REBUILD_SERIES || reason == REBUILD_HEADER) {
            const TStlStk* first = model.RowAt(1);
            TStlGrid* grid = SortKind() == STL_SORT_PUT ? (first->putPresent ? DrawGrid2 : DrawGrid1)
                                                        : (first->callPresent ? DrawGrid1 : DrawGrid2);
            SelectRow(1, grid, true);
        } else {
            // Otherwise the selection stays with the pane's option, whose row may have changed. If
            // it is not on the board, row 1 is taken.
            int found = 0;
            TStlGrid* grid = DrawGrid1;
            for (int r = 1; r <= model.RowCount() && !found; ++r) {
                const TStlStk* row = model.RowAt(r);
                if (row->callPresent && row->call.Is(attr.stock)) {
                    found = r;
                } else if (row->putPresent && row->put.Is(attr.stock)) {
                    found = r;
                    grid = DrawGrid2;
                }
            }
            // The selection is being restored and not made by the user, so both flags are down for
            // this one call and raised again right after it.
            FocusFollowsSelection = false;
            SelectionToOrderPanel = false;
            SelectRow(found ? found : 1, grid, reason == REBUILD_LOAD);
            FocusFollowsSelection = true;
            SelectionToOrderPanel = true;
        }
    }
    // A new order puts other securities in view even when the top row has not moved.
    RequestSubscriptionUpdate();
    Refresh();
}

// ---- live quotes and change marks

// A security's quotes (flags: every bit since the last; last: the bits of the last that carried any): its
// cells on the screen lit and redrawn, the underlying's row, and the expiry of the series.
void TReportTStl::OnQuote(STKPTR stock, uint32_t flags, uint32_t last) {
    const int top = DrawGrid1->TopRow(), rows = model.RowCount();
    int matched = 0, part = 0;
    // The search covers the rows in view and one cut off at the bottom, and ends at the first
    // match.
    for (int j = std::max(1, top); j <= top + DrawGrid1->VisibleRowCount() && j <= rows && !matched;
         ++j) {
        TStlStk* row = model.RowAt(j);
        BLKSTKPTR* e = nullptr;
        if (row->callPresent && row->call.Is(stock)) {
            e = &row->call;
        } else if (row->putPresent && row->put.Is(stock)) {
            e = &row->put;
            part = 1;
        } else {
            continue;
        }
        // The mark takes only the bits of the last quote, not those gathered since the previous
        // turn.
        model.MarkChange(*e, last);
        matched = j;
    }
    const bool isUnderlying = underlyingTag >= 0 && model.underlying.Is(stock);
    if (isUnderlying && flags) {
        model.MarkChange(model.underlying, last);
        // Refresh redraws the three grids and the header strip, so the single cells below need no
        // drawing of their own.
        if (flags & 0x01) {
            Refresh();
            return;
        }
    }
    if (flags & 0x10000) {
        PACKTIME expiry = 0;
        // The low 11 bits are masked off on both sides, so two expiry values that differ only
        // there count as the same.
        if (GetOptionsCalculator()->GetExpireDate(stock, expiry) && expiry != 0 &&
            (expiry & ~0x7FFu) != (seriesExpiryDate & ~0x7FFu))
            DrawRowCells(0, 2);
    }
    if (matched) DrawRowCells(matched, part);
    if (isUnderlying) DrawRowCells(0, 2);
}

void TReportTStl::NotifyQuotes(const QuoteTurn& turn) {
    for (const QuoteChange& c : turn)
        OnQuote(c.stock, c.flags, c.last);
}

int TReportTStl::Notify(int code, STKPTR stock, int param, intptr_t extra) {
    switch (code) {
    case NOTIFY_QUOTE:
        // A single quote has nothing gathered before it, so both arguments get the same bits.
        OnQuote(stock, static_cast<uint32_t>(extra), static_cast<uint32_t>(extra));
        return 1;
    case NOTIFY_TIMER:
        if (param == TIMER_SORT) {
            // Sorts again by the order in force. The timer reason makes ApplySort keep the
            // scrolled columns and look up the selected option again.
            model.rebuildReason = REBUILD_TIMER;
            model.pending = model.committed;
            OrderRows();
        }
        return 1;
    case NOTIFY_BLOCK_CHANGED: {
        const int market = param & 0xFF;
        const TMarketData* md = market < GetMarketCount() ? MarketTable.markets[market].get() : nullptr;
        if (!md || md->info.marketType != MARKET_TYPE_FUTURES) return 1;
        // LoadView starts from attr.stock, so an option that has left the chosen series is
        // replaced first. One that is still listed stays.
        if (XPComboBox2->currentIndex() >= 0 && XPComboBox1->currentIndex() >= 0) {
            std::vector<STKPTR> options =
                GetOptionsCalculator()->GetSeriesOptions(plat::QStringToGbk(XPComboBox2->currentText()),
                                                         plat::QStringToGbk(XPComboBox1->currentText()));
            if (options.empty()) {
                attr.stock.market = 0xFF;
            } else if (std::none_of(options.begin(), options.end(), [&](const STKPTR& o) {
                           return SameStock(o, attr.stock);
                       })) {
                attr.stock = options.front();
            }
        }
        LoadView();
        return 1;
    }
    case NOTIFY_ZOOM: {
        const int old = attr.zoom;
        if (param > 0 && attr.zoom < 10) ++attr.zoom;
        if (param < 0 && attr.zoom > 1) --attr.zoom;
        // At either end of the range, 1 and 10, a further step changes nothing and costs no new
        // layout.
        if (attr.zoom == old) return 1;
        // The fonts come before the layout, since the grids are to be laid out for the new sizes.
        BuildFonts();
        LayoutGrids();
        Refresh();
        return 1;
    }
    default:
        return 1;
    }
}

// Advances the counter by which marks age, then redraws the marked cells that are no longer
// recent. A highlight thus goes out without waiting for another quote.
void TReportTStl::Timer1Timer() {
    model.TickChangeCounter();
    const int rows = model.RowCount();
    if (rows == 0) return;
    const int top = DrawGrid1->TopRow();
    const int last = std::min(top + DrawGrid1->VisibleRowCount() - 1, rows);
    for (int j = top; j <= last; ++j) {
        TStlStk* row = model.RowAt(j);
        if (row->callPresent && row->call.changeFlags && !model.IsChangeRecent(row->call)) DrawRowCells(j, 0);
        if (row->putPresent && row->put.changeFlags && !model.IsChangeRecent(row->put)) DrawRowCells(j, 1);
    }
}

// Part 0 is the calls, 1 the puts and 2 the header strip. The strip is painted by the pane and not
// by a grid, so its rectangle is updated instead of a row.
void TReportTStl::DrawRowCells(int gridRow, int part) {
    if (part == 2) {
        update(QRect(0, 0, width(), HeaderHeight));
        return;
    }
    SideGrid(part)->DrawRowInPlace(gridRow);
}

void TReportTStl::Refresh() {
    // The bars are set from the grids, under syncingBars_, so bringing them into line does not
    // scroll the board.
    SyncHorzScrollBar();
    SyncVertScrollBar();
    DrawGrid1->Invalidate();
    DrawGrid2->Invalidate();
    DrawMidGrid1->Invalidate();
    update(QRect(0, 0, width(), HeaderHeight));
}

// ---- window messages

plat::LResult TReportTStl::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case WM_SORT_RESULT: {
        // The name is the number alone, so the path stays inside the temporary folder.
        const std::string path = SortResultPath(static_cast<uint32_t>(wParam));
        // Only the answer to the latest request is used. An older one carries a counter that no
        // longer matches, and its file is removed unread.
        if (plat::FileExists(path) && static_cast<int32_t>(lParam) == model.requestCounter)
            ReadSortResult(path);
        std::remove(path.c_str());
        return 0;
    }
    // Only notes the column in the attributes; no sort is started here.
    case WM_SORT_BY_COLUMN:
        attr.sortColumn = static_cast<int32_t>(wParam);
        return 0;
    case WM_DROP_STOCK:
        Activate();
        return 0;
    case kViewPropertyChanged:
        ApplyViewSettings();
        return 0;
    case plat::WM_TIMER:
        // Other timer numbers fall through to the base class.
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

// ---- registration

void RegisterOptionBoardViews() {
    // The factory makes a new pane for each call and passes it to the caller as a bare pointer.
    RegisterViewClass(
        VIEW_TYPE_TSTL,
        [](TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* history,
           PaneNode* node) -> TMultiViewChild* { return new TReportTStl(page, a, data, history, node); });
}
