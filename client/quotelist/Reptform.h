// The quote list pane TReport: the rows of one block at a time with the block tabs below, live
// highlights of changed cells, local and server sorts, the column layouts, printing and the pane
// operations the page and the frame drive.
#pragma once

#include "controls/Msgdrawgrid.h"
#include "controls/Xemoscrollbar.h"
#include "controls/Xemotabset.h"
#include "foundation/FoundationRecords.h"
#include "marketdata/BlockGroup.h"
#include "platform/Ini.h"
#include "quotelist/QuoteSort.h"
#include "views/Cview.h"

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QPaintDevice;
class QPrinter;
class QTimer;

// Posted to a quote list: sort by the column in wParam, descending.
inline constexpr uint32_t WM_SORT_BY_COLUMN = plat::WM_USER + 1508;
// Height factor of the selected row of every quote list (1 when off).
extern float CurrentRowZoom;
// defui.ini [UI] Property: Page Up and Page Down in a futures list step from product to product.
inline constexpr uint32_t PROP_WHEEL_NEXT_PRODUCT = 0x100;
// VIEW_ATTR_15::viewFlags of a quote list: the list is sorted ascending (kept with the page).
inline constexpr uint32_t REPORT_SORT_ASCENDING = 0x1;

// A hidden-codes list with one more code: unchanged when it holds the code already; unchanged and *full
// set when the list would no longer fit its 4096 bytes.
std::string AppendHiddenCode(const std::string& list, const std::string& code, bool* full);

// Registers the quote list with the page's view factory; the frame calls it once at start.
void RegisterQuoteListViews();

// A hot key as a menu caption shows it ("CTRL+M", "F9", "ENTER").
std::string HotkeyToText(const HotkeyEntry& entry);

// What the quote list asks of the frame beyond the pane hooks. Empty entries do nothing.
struct ReportFrameHooks {
    std::function<void()> pressReportButton; // 报价 down; trend, tick and period buttons up
    std::function<void()> openBlockSettings; // 板块设置(&B)
    // The print dialog; false when the user cancels. Unset: the platform's print dialog.
    std::function<bool(QPrinter& printer)> runPrintDialog;
    // The block chooser for a new tab (every block kind but the typed ones): its block id, or -1.
    std::function<int(QWidget* owner)> chooseBlock;
    // The user block chooser (Alt+Z): its block id, or -1.
    std::function<int(QWidget* owner)> chooseUserBlock;
    // The alarm condition dialog for a security; true when an alarm was added.
    std::function<bool(QWidget* owner, STKPTR stock)> addAlarm;
    std::function<void()> uncheckLinkMenu; // the frame's 联动(&S) loses its check
};
ReportFrameHooks& GetReportFrameHooks();

// What one cell of the list shows, as the cell drawing works it out before it paints: the grid
// repaints a cell in place only when its look changed.
struct CellLook {
    enum Content : uint8_t {
        NOTHING, // a scrolling column out of view: the cell is not painted at all
        BLANK,   // the background alone
        TITLE,   // the title row
        TEXT,    // one text, with an optional highlight fill
        PAIR,    // two texts joined by " / "
    };
    enum Border : uint8_t { NO_BORDER, FIRST_COLUMN, LAST_COLUMN, MIDDLE_COLUMN };
    enum FontRole : uint8_t { NUMBER_FONT, NAME_FONT, SELECTED_FONT };
    Content content = NOTHING;
    FontRole font = NUMBER_FONT;
    Border border = NO_BORDER;
    bool filled = false;
    bool gridLines = false;
    int column = 0; // the grid column (title cells)
    plat::Color back = 0, fill = 0, color = 0, color2 = 0, separator = 0, line = 0;
    std::string text, text2;
    bool operator==(const CellLook&) const = default;
};

// The list's grid: cells are painted into a kept image that every paint shows. A row or cell redrawn
// in place is painted into the kept image at the next paint, and only the cells whose look changed;
// rows and columns advance by their sizes alone (the list draws its own lines).
class TReportGrid : public controls::TMsgDrawGrid {
public:
    explicit TReportGrid(QWidget* parent) : TMsgDrawGrid(parent) {}

    // The next paint repaints every cell.
    void Invalidate();
    // The cells of one grid row are brought up to date in the kept image at the next paint.
    void DrawRowInPlace(int row);
    // One cell is brought up to date in the kept image at the next paint.
    void DrawCellInPlace(int col, int row);
    // Top of a grid row in pixels, -1 when it is not shown.
    int RowTop(int row) const;
    // Left of a grid column in pixels, -1 when it is not shown.
    int ColLeft(int col) const;
    // Scrolling columns shown wholly from LeftCol.
    int VisibleColCount() const;
    // Renders every cell to an image of the grid's size (what the next paint shows).
    void PaintAll(plat::Canvas& dc) { Paint(dc); }
    // Repaints every cell of the kept image, as a paint after Invalidate does; the cells painted.
    int RepaintKept();
    // Full paints so far: what is read once per full paint is read again when this changes.
    int FullPaints() const { return fullPaints_; }
    // Cells painted into the kept image so far, by full paints and in place.
    int64_t CellsPainted() const { return cellsPainted_; }
    // The kept image: what every paint of the grid shows.
    const QImage& KeptImage() const { return kept_; }

    plat::Color background = 0;
    std::function<void()> OnTopLeftChanged;
    std::function<void(int x, int y)> OnContextMenu;
    std::function<void(int x, int y)> OnDoubleClick;
    // The look of a cell, and the painting of a look: together they are the cell drawing.
    std::function<void(int col, int row, const plat::Rect& rect, CellLook* look)> BuildLook;
    std::function<void(plat::Canvas& dc, const plat::Rect& rect, const CellLook& look)> PaintLook;
    // Moves with the left button held.
    std::function<void(int x, int y)> OnDragMove;
    Qt::KeyboardModifiers lastModifiers = Qt::NoModifier; // of the key being handled

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    int RowAdvance(int r) const override { return RowHeights(r); }
    int ColAdvance(int c) const override { return ColWidths(c); }
    void Paint(plat::Canvas& dc) override;
    void paintEvent(QPaintEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    struct Shown {
        int row = -1;
        plat::Rect rect;
        CellLook look;
    };
    controls::TGridDrawState StateOf(int col, int row) const;
    // Every cell in view, in painting order; with keep the looks are remembered for the kept image.
    int PaintCells(plat::Canvas& dc, bool keep);
    // The pending rows and cells, each cell only when its look changed.
    void PaintPending(plat::Canvas& dc);
    void PaintRowCells(plat::Canvas& dc, int row, int y, int onlyCol);
    Shown* ShownCell(int col, int row);
    QImage kept_;
    QRegion partial_;
    bool dirty_ = true;
    int lastTop_ = -1, lastLeft_ = -1;
    std::vector<int> pendingRows_;
    // Per grid row: the top at which it waits in pendingRows_ (and in partial_), -1 when it does not.
    std::vector<int> pendingTop_;
    void ClearPendingRows();
    std::vector<std::pair<int, int>> pendingCells_;
    std::vector<Shown> shown_; // by screen row slot and column
    int shownCols_ = 0;
    std::vector<CellLook> rowLooks_;
    std::vector<plat::Rect> rowRects_;
    std::vector<int> rowCols_;
    int fullPaints_ = 0;
    int64_t cellsPainted_ = 0;
    // While cells are painted the columns in view stay as they were when the painting began.
    int passVisibleCols_ = -1;
    int CountVisibleCols() const;
};

class TReport : public TChildView {
public:
    TReport(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
            PaneNode* node);
    ~TReport() override;

    // ---- pane interface
    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void NotifyQuotes(const QuoteTurn& turn) override;
    void Print() override;
    void LoadView() override;
    void ApplyDisplaySettings() override;
    void CollectSubscriptions(EArray<STKMS>* list) override;
    void UpdateHotkeyCaptions() override;
    void SendStockToOrderPanel() override;
    void SyncPeriodButtons() override;
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    // ---- rows, tabs and life cycle
    // keepSort: the tab shown again with its columns changed keeps the list's sort (ApplyColumnLayout).
    void TabsChange(bool withSender, int newTab, bool& allowChange, bool keepSort = false);
    // A left press on tab t, offsetFromRight pixels left of its right edge.
    bool TabsLButtonDown(int t, int offsetFromRight);
    void Timer1Timer();
    bool IsRowHighlighted(int gridRow);
    bool IsCellHighlighted(int columnId, int gridRow);
    void RedrawRow(int gridRow, bool onlyWhenVisible);
    void RedrawSpeedColumn();
    void UpdateVertScrollBar();
    void UpdateHorzScrollBar();
    void PlaceSelection();
    void FormClose();
    void ReloadViewProperty();

    // ---- columns
    // The current block's layout: its columns, their widths, its fixed columns and its sort column. With
    // keepSort (the same list laid out again: columns edited, zoom or display settings changed) a sort the
    // list has stays while its column is still shown.
    void ApplyColumnLayout(bool keepSort = false);
    void DrawColumnTitle(plat::Canvas& dc, const plat::Rect& r, int col);
    // Whether a double click on the column's title sorts by it.
    bool IsSortableByTitle(int columnId) const;
    // Whether the sort column's title shows the descending arrow: the order the rows stand in.
    bool TitleShowsDescending() const;

    // ---- sorting
    void SortRows(bool orderPanel);
    void ReadSortResult(const std::string& path);
    // After the quote links came back: a list ordered by a column other than the sequence, name, code,
    // 增仓 or time sorts again with a fresh request (which subscribes its rows); false when it has no
    // such order.
    bool SortAgainAfterReconnect();
    // A list restored sorted by a figure holds its rows back (titles over an empty body) until their order
    // is known: the server's result, a figure in every row, or a time-out for a server that never answers.
    // Only then are the rows ordered, the saved top row placed and the body painted.
    bool RowsHeld() const { return rowsHeld_; }
    void HoldRowsUntilOrdered();
    void ReleaseRows(bool sortByFigures);
    // Releases held rows once their order is known: a figure in every row, or the server's order with the
    // figures of the rows on screen (so that the first rows shown are shown whole).
    void ReleaseRowsIfOrdered();
    bool EveryRowHasFigure() const;
    bool ShownRowsHaveFigures() const;
    // The rows in the order of the figures their cells show (rows without one last).
    void SortRowsByFigures();

    // ---- drawing
    void DrawGrid1DrawCell(int ACol, int ARow, const plat::Rect& Rect, uint32_t State, plat::Canvas& dc);
    // The two halves of the cell drawing: what the cell shows, and painting it.
    void BuildCellLook(int ACol, int ARow, const plat::Rect& Rect, CellLook* look);
    void PaintCellLook(plat::Canvas& dc, const plat::Rect& Rect, const CellLook& look);
    void TabsDrawBackGround(plat::Canvas& dc, const plat::Rect& r);
    void TabsDrawItem(plat::Canvas& dc, const plat::Rect& r, const std::string& caption, bool selected,
                      bool hot);
    int TabsMeasureTab(int index) const;
    void DrawGrid1TopLeftChanged();

    // ---- block tabs (what the built parts need of them)
    bool OpenBlockTab(int blockId);
    // Tells the user that the strip holds its 64 tabs and a tab must be closed before another block opens.
    void ShowTabsFullMessage();
    void N3Click();
    void OnBlockDeleted(int blockId);
    // The caption of a tab holding the block: its name without a closing 市场, "^" before a drop-down
    // group's block; every tab caption is made here.
    static std::string TabCaption(const BLOCKINFO& block);
    // Around a reload of the block tables, which numbers the blocks anew: meanwhile the tabs are held by
    // their blocks' names, as a page file holds them, and each tab takes its block again afterwards.
    void BlocksReloading();
    void BlocksReloaded();
    void N1Click();
    void LocateStock(STKPTR s);
    void AddSelectedToBlock(int blockId);
    void AddToUserBlock(int blockId);
    void N9Click();
    void H1Click();
    void W1Click();

    // ---- keyboard, mouse and menus
    void DrawGrid1KeyDown(uint32_t vk, bool* handled);
    void DrawGrid1KeyDown2(uint32_t vk, bool* handled);
    void DrawGrid1KeyUp2(uint32_t vk, bool* handled);
    void DrawGrid1LButtonDown(int x, int y, bool* handled);
    void DrawGrid1LButtonUp(int x, int y, bool* handled);
    void DrawGrid1RButtonDown(int x, int y, bool* handled);
    void DrawGrid1DataDblClick();
    void DrawGrid1MouseMove(int x, int y);
    void RepaintRows(int newRow, int oldRow);
    void PopupMenu1Popup();
    void N8Click();
    void O1Click();
    QAction* MenuItem(const char* name) const;
    // Drag and drop: the drop of a hand-off file n at a screen point; 0 when a user block took it.
    int DropStockIntoList(uint32_t n, int x, int y);

    // ---- pane operations
    void N10Click();
    // Prints the pane's image on a device (a printer or an image); false when it could not be printed.
    bool PrintTo(QPaintDevice& device);

    // ---- state (the form's fields)
    uint16_t HighlightTick = 0;
    uint8_t sortDescending = 1;
    uint8_t resetPosition = 0;
    // The top row a page brought back with the list (0: none), kept through the list's sorts until the
    // user moves on (a key, a click, the scroll bar, the tab strip) or another security is shown in it,
    // and the security it had selected then.
    int32_t restoreTopRow = 0;
    STKPTR restoreStock;
    int32_t tabCount = 0;
    uint16_t tabBlockIds[64] = {};
    uint8_t gridLines = 0;
    int32_t currentTab = 0;
    int32_t rowCount = 0;
    ReportRow* rows = nullptr;
    double* sortValues = nullptr;
    BLOCKINFO* currentBlock = nullptr;
    int32_t invertDisplay = 0;
    plat::Font nameFont, numberFont, titleFont, selectedFont;
    int32_t requestCounter = 0;
    // Set by the frame while the mouse wheel pages the list: key releases post no subscription update.
    uint8_t deferredSubscription = 0;

    TReportGrid* DrawGrid1 = nullptr;
    QWidget* ToolPanel = nullptr;
    controls::TXemoTabSet* Tabs = nullptr;
    QWidget* Panel1 = nullptr;
    controls::TXemoScrollBar* ScrollBar1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    controls::TXemoScrollBar* ScrollBar2 = nullptr;
    std::unique_ptr<QMenu> PopupMenu1;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FormPaint(plat::Canvas& c) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    std::unique_ptr<VIEW_ATTR_FILE_VERSION_15> tabsByName_; // the tabs while the block tables reload
    // Steps of construction.
    void RestoreTabsAndColumns();
    void KeepStockInTabs();
    void CreateGrid();
    void CreateTabsAndScrollBars();
    void DrawGrid1DoubleClick(int x, int y);
    void FormResize();
    void PageDown();
    void MoveSelection(int gridRow, int topRow);
    int TopRowShowing(int gridRow) const;
    bool ByProduct() const;
    int NextProductRow(int from, bool down) const;
    void RevertTabHighlight();
    void SetTabsIndexPublic(int t);
    void OpenChartOfSelection();
    void AddSelectedToChosenBlock();
    void SelectStockRow(const STKPTR& s);
    void InstallInputHandlers();
    void BuildFonts();
    void BuildPopupMenu();
    void SelectGridRow(int gridRow);
    void SetSecurityFromSelection();
    void ClearOrderPanels();
    void PostSubscriptionUpdate();
    void SetTabsIndex(int index);
    void SetTabStrings();
    void LoadRowsFromBlock(const BLOCKINFO& block);
    int HideCodes(const BLOCKINFO& block);
    void ScrollRowsTo(int position);
    void ScrollColumnsTo(int position);
    // A line or page step of a scroll bar (QAbstractSlider actions) moves by rows or columns; the bar
    // then stands on the new top row or left column. Jumps to either end are ignored.
    void ScrollBar1Scroll(int action);
    // A column title dragged from position from to position to: the list and its column layout follow.
    void DrawGrid1ColumnMoved(int from, int to);
    void ScrollBar2Scroll(int action);
    bool PageHasOtherMaximized() const;
    int DefaultRowHeight() const;
    int SelectedRowHeight() const;
    void RequestSpeedRefresh();
    int FindRowOf(const STKPTR& s) const;
    // The first row of a security, through an index of the rows that every change of the rows drops.
    int FirstRowOf(int market, int index) {
        if (rowIndexValid_ && static_cast<size_t>(market) < rowOf_.size()) {
            const std::vector<int32_t>& m = rowOf_[static_cast<size_t>(market)];
            if (static_cast<size_t>(index) >= m.size()) return -1;
            const int i = m[static_cast<size_t>(index)];
            if (i < 0) return -1;
            if (i < rowCount && rows[i].market == market && rows[i].index == index) return i;
        }
        return FirstRowOfAfterRebuild(market, index);
    }
    int FirstRowOfAfterRebuild(int market, int index);
    void RowsChanged() { rowIndexValid_ = false; }
    // Row i (an index into rows) lit by a quote whose change bits are last.
    void LightRow(int i, uint32_t last);
    // The rows on the screen: data rows from, to (indexes into rows, to excluded).
    void RowsOnScreen(int* from, int* to) const;

    int rowCapacity_ = 0;
    // The first row of each security: per market index, per security index (-1: none).
    std::vector<std::vector<int32_t>> rowOf_;
    // Renamed column titles (usersetting.ini [MARKET]), read once per full paint of the grid.
    const plat::IniSnapshot& TitleRenames();
    plat::IniSnapshot titleRenames_;
    int titleRenamesPaint_ = -1;
    bool rowIndexValid_ = false;
    bool syncingBars_ = false;
    bool closed_ = false;
    bool rowsHeld_ = false;
    bool heldOrderKnown_ = false; // held rows stand in the server's order
    int keyTab_ = -1;   // the tab the keyboard moved the strip to, -1 none
    int dragState_ = 0; // 1 armed by a press on a data row, 0 none, -1 a press outside the cells
};
