// The option T-quote board TReportTStl: one option series as a "T", one row per strike with the call
// on the left, the strike in the middle and the put on the right, under a header strip with the
// underlying's quote and the underlying and expiry selectors. Live quotes mark changed cells, the rows
// are ordered by strike, by code, by local figures or by the info server, and the chosen option goes
// to the order panels and to charts.
#pragma once

#include "controls/Xemoscrollbar.h"
#include "controls/Xpcombobox.h"
#include "options/TStlModel.h"
#include "options/gui/StlGrid.h"
#include "platform/Canvas.h"
#include "views/Cview.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPaintDevice;
class QPrinter;
struct ColumnLayoutTableData;

inline constexpr int kStlHeaderHeight = 40;
inline constexpr int kStlMaxColumns = 128;

// Registers the board with the page's view factory; the program does it once at start.
void RegisterOptionBoardViews();

// What the board asks of subsystems that join later. Empty entries leave their commands out.
struct OptionBoardHooks {
    // The print dialog; false when the user cancels. Unset: the platform's print dialog.
    std::function<bool(QPrinter& printer)> runPrintDialog;
    // The alarm condition dialog for a security; true when an alarm was added.
    std::function<bool(QWidget* owner, STKPTR stock)> addAlarm;
    // The display options dialog for the pane; true on OK.
    std::function<bool(QWidget* owner, STKPTR stock, int viewType)> showDisplayOptions;
};
OptionBoardHooks& GetOptionBoardHooks();

class TReportTStl : public TChildView {
public:
    TReportTStl(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
                PaneNode* node);
    ~TReportTStl() override;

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

    // ---- model and data
    void BuildTable();
    void OrderRows();
    void ReadSortResult(const std::string& path);
    void ApplySort();
    void Timer1Timer();
    bool IsCellChanged(int columnId, BLKSTKPTR& entry) { return model.IsCellChanged(columnId, entry); }
    // Redraws one side of one row (part 0 calls, 1 puts) or the header (part 2) at once.
    void DrawRowCells(int gridRow, int part);
    void Refresh();

    // ---- pane services
    void SetFirstScrolledColumn(int column);
    void SetTopRow(int gridRow);
    void SyncHorzScrollBar();
    void SyncVertScrollBar();
    // Scroll codes as the bar reports them.
    enum ScrollCode {
        SB_LINELEFT = 0,
        SB_LINERIGHT = 1,
        SB_PAGELEFT = 2,
        SB_PAGERIGHT = 3,
        SB_THUMBTRACK = 5
    };
    void ScrollBar1Scroll(int code, int& position);
    void ScrollBar2Scroll(int position);
    void AddStockToBlock(int blockId);
    void N8Click();
    // Prints the pane's image on a device; false when it could not be printed.
    bool PrintTo(QPaintDevice& device);

    // ---- layout and columns
    void LoadColumnLayouts();
    void SyncColumnLayout(bool toBoard);
    // The block's packed word from the committed sort and the first scrolled column.
    void StorePackedWord();
    // Writes the option column block to Setting.ini; nothing when no board was ever built.
    static void SaveColumnLayouts();
    // The block shared by every board (null before the first board).
    static ColumnLayoutTableData* ColumnBlock();
    // Forgets the block (the next board reads the settings again).
    static void FreeColumnBlock();
    void ApplyColumnWidths();
    void LayoutGrids();
    void ClampScroll();
    void MoveColumn(int from, int to);
    void DrawGrid1ColWidthsChanged(TStlGrid* grid);
    void N10Click();
    // The pixel width a column would have from its width units.
    int ColumnPixelWidth(int id, int units) const;

    // ---- drawing
    void DrawGrid1DrawCell(TStlGrid* grid, int col, int row, const plat::Rect& rect, plat::Canvas& dc);
    // The text or the bid/ask pair of one option's cell; false when the option has no quote yet or the
    // column is past the layout (the cell then keeps its bare background).
    bool DrawOptionCell(plat::Canvas& dc, const plat::Rect& rect, TStlGrid* grid, int col, int row,
                        BLKSTKPTR& e);
    void DrawMidGrid1DrawCell(int col, int row, const plat::Rect& rect, plat::Canvas& dc);
    void DrawTitleCell(plat::Canvas& dc, const plat::Rect& rect, int col, TStlGrid* grid);
    void DrawGrid1Painted(plat::Canvas& dc);
    void DrawHeader(plat::Canvas& dc);

    // ---- selection, keys and commands
    void FillUnderlyingCombo();
    void XPComboBox2Change();
    void XPComboBox1Change();
    void SelectRow(int gridRow, TStlGrid* source, bool scroll);
    void PickRowSecurity(TStlGrid* grid, int gridRow);
    void RedrawRow(int gridRow);
    bool DrawGrid1KeyDown(TStlGrid* grid, uint32_t key);
    void GridDblClick(int side, int x, int y);
    void OpenChartOf(STKPTR stock);
    // The board's options in row order (each strike's call, then its put) as a paging list, and the
    // position of the pane's security in it; 0 when there are no options.
    uint32_t BuildBrowseList(int* index) const;
    void RequestSubscriptionUpdate();
    void ApplyViewSettings();
    void FormClose();

    // ---- state
    TStlModel model;
    int32_t underlyingTag = -1, monthTag = -1; // the committed series (the selectors' tags)
    bool loaded = false;
    PACKTIME seriesExpiryDate = 0;
    int32_t invertDisplay = 0;
    bool drawGridLines = false;
    int32_t horzScrollPosition = 0;

    int HeaderHeight = kStlHeaderHeight;
    int StrikeColumnWidth = 0;
    int ColumnCount = 0;
    int ColumnIds[kStlMaxColumns] = {};
    int ColumnWidthUnits[kStlMaxColumns] = {};
    int FixedColumnCount = 0;
    int FirstScrolledColumn = 0;
    int SelectedRow = -1;
    bool FocusFollowsSelection = true;
    // False while the board selects its own security again after re-ordering or reloading its rows: the
    // order panel keeps what the user put in it (only a row the user chooses goes there).
    bool SelectionToOrderPanel = true;
    plat::Font NameFont, NumberFont, TitleFont, ZoomNumberFont;
    // The committed sort lives in the model; these read it.
    int SortColumnId() const { return model.committed.columnId; }
    int SortKind() const { return model.committed.kind; }
    bool SortDescending() const { return model.committed.descending; }

    TStlGrid* DrawGrid1 = nullptr;                // calls
    TStlGrid* DrawGrid2 = nullptr;                // puts
    TStlGrid* DrawMidGrid1 = nullptr;             // strikes
    controls::TXPComboBox* XPComboBox2 = nullptr; // underlyings
    controls::TXPComboBox* XPComboBox1 = nullptr; // expiry series
    controls::TXemoScrollBar* ScrollBar1 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    controls::TXemoScrollBar* ScrollBar2 = nullptr;
    std::unique_ptr<QMenu> PopupMenu1;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FormPaint(plat::Canvas& c) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void OnQuote(STKPTR stock, uint32_t flags, uint32_t last);
    void BuildControls();
    TStlGrid* BuildGrid(int side);
    bool GridLButtonDown(TStlGrid* g, int x, int y);
    void BuildScrollBars();
    void BuildPopupMenu();
    void PopupMenu1Popup();
    void BuildFonts();
    void PlaceScrollBars(bool horizontal, bool vertical);
    bool PageHasOtherMaximized() const;
    int DefaultRowHeight() const;
    int SelectedRowHeight() const;
    std::vector<int> BoardColumns() const;
    TStlGrid* SideGrid(int part) const { return part == 0 ? DrawGrid1 : DrawGrid2; }
    // The background of an option's cell; fills the selected and moneyness colours.
    plat::Color CellBackground(const BLKSTKPTR& e, int row, int col) const;
    void ShowPopup(int globalX, int globalY);
    void PostToPage(uint32_t msg);

    bool closed_ = false;
    bool syncingBars_ = false;
};
