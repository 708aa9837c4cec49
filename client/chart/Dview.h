// TDrawView: the base of every chart pane (the intraday chart TRendForm and the K-line chart TTechForm).
//
// A chart view is a content view (TChildView) with an information panel on its side: the quote header
// (MsgPage), and below it, by the tab strip (TabChooser), the tick grid (笔), the price-volume box (价),
// the detail box of bonds and options (资) or the options of the security (权). It owns the chart context
// menu with the commands all charts share, the chart's own command box, the drop target for securities
// dragged onto it, the crosshair of the form, printing of the pane, and the data-agent ids of the tick,
// tick-detail and trend series its panel reads.
//
// A derived chart view:
//  - constructs with the page's factory arguments and may override the pane interface; it calls the base
//    versions of LoadView, ApplyDisplaySettings, FormClose, WndProc and AfterMarketReload from its own;
//  - overrides the seven chart operations it needs (ShowPopupMenu ... ExecCommand, in this order);
//  - paints its chart in FormPaint (the panel paints itself) and lays the chart out in FormResize after
//    calling the base version, which places the panel and the chart command box;
//  - receives the form's mouse and keys through FormMouseDown/Move/Up, FormDblClick, FormKeyDown/Up, which
//    are live only after LoadView wired them (eventsWired);
//  - after a change of security calls LoadSymbolParams, then ResetInfoPanel, then repaints the header
//    (MsgPagePaint) and the price-volume box (PriceVolumePaint).
#pragma once

#include "chart/ChartGrid.h"
#include "chart/ChartRecords.h"
#include "foundation/EArray.h"
#include "marketdata/DetailItems.h"
#include "marketdata/MarketFileRecords.h"
#include "platform/Canvas.h"
#include "views/Cview.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QPaintDevice;
class TMVCmdBox;
namespace controls {
class TXemoTabSet;
} // namespace controls

inline constexpr uint32_t WM_PANEL_RELAYOUT = plat::WM_USER + 1103;
inline constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
inline constexpr uint32_t WM_LINK_VIEWS_MSG = plat::WM_USER + 1527;
inline constexpr uint32_t WM_OVERLAY_FAILED_MSG = plat::WM_USER + 1532;
inline constexpr uint32_t WM_RELOAD_ACTIVE_CHART_MSG = plat::WM_USER + 1605;
inline constexpr uint32_t WM_VIEW_PROPERTY_CHANGED_MSG = plat::WM_USER + 1606;
inline constexpr uint32_t WM_DATA_NOTIFY_MSG = plat::WM_USER + 1002;
inline constexpr uint32_t WM_SETTINGS_CHANGED_MSG = plat::WM_USER + 1104;

// Hot-key commands the chart views execute (the command ids of the hot-key table).
enum HotkeyCommand : int {
    HK_TICK_CHART = 1,
    HK_TICK_DETAIL = 28,
    HK_TICK_DETAIL_2 = 29,
    HK_PRICE_VOLUME = 30,
    HK_PRICE_VOLUME_2 = 31,
    HK_SWITCH_CHART = 36,
    HK_NEWS = 44,
    HK_ADD_TO_MY_BLOCK = 65,
    HK_INFO_PANEL = 66,
    HK_OVERLAY = 67,
    HK_INDEX_UP = 77,
    HK_INDEX_UP_2 = 78,
    HK_INDEX_DOWN = 79,
    HK_INDEX_DOWN_2 = 80,
    HK_ALARM = 81,
};

// A paint box of a form: painted off-screen by its owner, reporting the mouse to it.
class TChartPaintBox : public QWidget {
public:
    explicit TChartPaintBox(QWidget* parent);
    std::function<void(plat::Canvas& dc)> OnPaint;
    // button: 1 left, 2 right, 4 middle.
    std::function<void(int button, int x, int y)> OnMouseDown;
    std::function<void(int x, int y)> OnMouseMove;
    std::function<void(int x, int y)> OnDblClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// One overlay security of a chart, kept in a singly linked list owned by its head.
struct COverlappedStock {
    COverlappedStock() = default;
    ~COverlappedStock();
    COverlappedStock(const COverlappedStock&) = delete;
    COverlappedStock& operator=(const COverlappedStock&) = delete;
    // Releases the series of the rest of the list first, then this overlay's.
    void ReleaseData(plat::WndHandle window);

    char code[21] = {};
    const STKINFO* info = nullptr;
    STKPTR stock;
    void* indicators = nullptr; // the K-line view's indicator chain
    void (*freeIndicators)(void*) = nullptr; // set by the view that owns the chain; frees it with the overlay
    uint8_t mode = 1;
    int32_t klineState[5] = {};
    uint8_t klineBytes[16] = {};
    int32_t barAgent = -1;
    int32_t trendAgent = -1;
    // Where the chart's caption line wrote this overlay (a click there selects its indicator).
    plat::Rect captionRect{};
    COverlappedStock* next = nullptr;
};

// Header items: the group of a header item code (1 ask rows, 2 bid rows, 3 field items, 4 average bid and
// ask, 0 any other).
int GetDetailItemGroup(int code);
// Related contracts: true when option a goes before option b in the current sort.
bool CompareRelatedContracts(const STKPTR& a, const STKPTR& b);
extern int RelatedSortColumn;
extern bool RelatedSortAscending;
// Whether (x, y) lies in r, edges included.
bool PtInRectInclusive(int x, int y, const plat::Rect& r);

class QAction;
class QMenu;

// The overlay menu of the charts: a check item for each security offered, on while it is overlaid, then
// the commands that pick another security and that take the overlays off.
class OverlayMenuItems {
public:
    OverlayMenuItems(QMenu& menu, std::function<bool(STKPTR)> overlaid, size_t limit = SIZE_MAX)
        : menu_(menu), overlaid_(std::move(overlaid)), limit_(limit) {}
    // A security without its information, or past the limit, gets no item.
    void Add(STKPTR s);
    // The CSI 300 index, then the contracts of class 0 of the stock-index futures markets.
    void AddIndexFamily();
    // The two commands; the second is live while overlays are shown.
    void AddCommands(bool overlaysShown);
    // The security of a chosen item and whether it is to be overlaid (the item's new check: Qt has turned
    // it over, foundation/CheckItems.h); false for the commands and anything else.
    bool Picked(const QAction* chosen, STKPTR* s, bool* on) const;
    size_t Count() const { return items_.size(); }
    QAction* pick = nullptr;
    QAction* cancel = nullptr;

private:
    QMenu& menu_;
    std::function<bool(STKPTR)> overlaid_;
    size_t limit_;
    std::vector<STKPTR> items_;
};

class TDrawView : public TChildView {
public:
    TDrawView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
              PaneNode* node);
    ~TDrawView() override;

    // ---- pane interface
    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    // Hands Notify the quotes that concern the chart: of its security, its underlying, its related
    // contracts; the related contracts are put in order once for the turn.
    void NotifyQuotes(const QuoteTurn& turn) override;
    void Print() override;
    void LoadView() override;
    void ApplyDisplaySettings() override;
    void CollectSubscriptions(EArray<STKMS>* list) override;
    void UpdateHotkeyCaptions() override;
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    // ---- the chart operations, in their order
    virtual void ShowPopupMenu(int screenX, int screenY);
    virtual void BeforeMarketReload();
    virtual void AfterMarketReload();
    virtual void DrawCrossHair(int x, int y, bool noErase);
    virtual void InfoPanelToggled();
    virtual void RefreshData();
    virtual void ExecCommand(int command);

    // ---- form and menu (Part of every chart)
    void FormClose();
    virtual void FormResize();
    // 信息窗口: the information panel shown as the item's new check says (foundation/CheckItems.h); asked
    // for another way (the pane's command box, Ctrl+L, the K-line menu) the item fires.
    void N5Click(bool on);
    void ToggleInfoPanelItem();
    void RepfmClick(bool fromMenu); // 报价画面
    void KeckfmClick();             // K线图
    void TickfmPost();              // 闪电图 (the page switches)
    void MinfmPost();               // 分时图
    void NewsfmClick();
    void TstlReptfmClick();
    void BackClick();
    // The frame's security picker (kind 0 a security for the view, 3 an overlay); false when there is none
    // (the user is told), it was cancelled or the pick is no security.
    bool PickSecurity(int kind, STKPTR* picked);
    // The picker in its K-line overlay form: the security and whether it overlays in relative scale.
    bool PickOverlay(STKPTR* picked, bool* relative);
    void N2Click();    // 变更商品
    void NSyncClick(bool on); // 联动
    void A2Click();    // 加入预警
    void AddBkClick(); // 加入自选 (asks for the block)
    void AddToBlock(int blockSlot);
    virtual void PopupMenu1Popup();
    // Renders the pane in print look and prints it on a device; false when it could not be printed.
    // False when the picture could not be made; documentRefused is set when the device would not take the
    // document at all.
    bool PrintTo(QPaintDevice& device, bool* documentRefused = nullptr);

    // ---- crosshair of the form
    void HideCrossHair();

    // ---- quote header (MsgPage)
    void DrawMsgPage();
    void MsgPagePaint();
    void FormatDetailValue(std::string* text, int* colorSlot, int id);
    std::string GetDetailLabel(int id);
    void LoadSymbolParams();
    void MsgPageMouseMove(int x, int y);
    void MsgPageMouseDown(int button, int x, int y);
    void MsgPageDblClick();
    void FillOrderPanelFromHeader();
    void DrawGridCellText(plat::Canvas& dc, const plat::Rect& cell, const std::string& text, int align);

    // ---- tabs
    void SetupInfoTabs(bool offerPrice);
    void TabChooserChange(int newIndex);
    std::string CurrentTabCaption() const;

    // ---- detail box, related contracts and the chart book
    void LoadChartBook();
    void PaintBox1Paint();
    void BuildRelatedContracts();
    void LayoutRelatedGrid();
    void StringGrid2DblClick(int col, int row);

    // ---- tick grid and big-amount filter
    void RefreshTickGrid(bool reposition);
    void ResetInfoPanel();
    void MoveTickGridRow(int vk);
    void Panel1Resize();
    void StringGrid1DblClick();
    void dadantiquClick();
    // The tick source of the grid: the tick series, else the tick-detail series.
    bool TickSource(const TICK** ticks, int* count) const;
    // The tick of a grid data row (row 1 up), null when the row shows none.
    const TICK* TickOfRow(int row, int* listIndex) const;

    // ---- price-volume box
    void PriceVolumePaint();
    void SetPriceVolumeRatio(float ratio);
    void AccumulatePriceVolume();
    void PriceVolumeMouseMove(int x, int y);
    void PriceVolumeMouseDown(int button, int x, int y);

    // ---- controls (the form's names)
    QWidget* Panel1 = nullptr;
    TChartPaintBox* MsgPage = nullptr;
    TChartPaintBox* PriceVolume = nullptr;
    TChartPaintBox* PaintBox1 = nullptr;
    TChartGrid* StringGrid1 = nullptr;
    TChartGrid* StringGrid2 = nullptr;
    controls::TXemoTabSet* TabChooser = nullptr;
    QWidget* WatchPage = nullptr;
    std::unique_ptr<QMenu> PopupMenu1;
    QMenu* AddBkMenu = nullptr;
    // Menu items by the form's names (Back, Repfm, Tickfm, Minfm, Keckfm, N5, NSync, prt, ...).
    QAction* Item(const char* name) const;

    // ---- fields
    plat::Rect crossHairRect{};
    std::vector<int32_t> tickFilter;
    uint32_t tickFilterCapacity = 0;
    double priceFactor = 1.0;
    int32_t unitDecimals = 0;
    char nativeUnit[32] = {};
    char convertedUnit[32] = {};
    ChartBookPosition chartBookPositions[4] = {};
    ChartBookOrder chartBookOrders[4] = {};
    std::unique_ptr<TMVCmdBox> chartCmdBox;
    bool dropTarget = false;
    int32_t tickAgent = -1;
    int32_t detailAgent = -1;
    int32_t trendAgent = -1;
    std::map<int32_t, int32_t> pvLongVolumes, pvShortVolumes, pvTotalVolumes;
    int32_t pvSideMax = 0, pvTotalMax = 0;
    bool pvCompareMode = true;
    float pvHoverFraction = -1;
    int32_t pvHoverPrice = -1;
    float pvNatureShares[12] = {};
    double pvLongAverage = 0, pvShortAverage = 0, pvLongVolume = 0, pvShortVolume = 0;
    int32_t pvVolumeLimit = 0, pvTimeLimit = 0, pvTimeParam1 = 0, pvTimeParam2 = 0;
    float pvPriceRatio = 0;
    int32_t pvTopPrice = 0, pvBottomPrice = 0;
    int32_t renderFlags = 0;
    plat::Rect headerHitRects[18] = {};
    int32_t infoTabsWithPrice = 1;
    std::vector<STKPTR> relatedContracts;
    uint32_t sourceList = 0; // a security-list handle (StkListCreate)
    int32_t sourceIndex = 0;
    bool sourceStepping = false;
    std::vector<std::string> savedTabNames;
    std::string savedCurrentTabName;
    bool gridSelectionOn = false;
    int32_t bigVolume = 0;
    bool convertedDisplay = false;
    plat::Point crossHairPos{};
    plat::Point mousePos{5, 5};
    int32_t headerHeight = 0;
    bool crossHairEnabled = false, crossHairShown = false, crossHairArmed = false,
         crossHairRectLocked = false;
    const plat::Rect* crossHairRectSource = nullptr;
    // LoadView wired the form's events: until then no mouse or key reaches the chart.
    bool eventsWired = false;
    bool paintWired = false;
    // The form's crosshair lines, drawn exclusive-or into this layer over the chart.
    QImage* crossHairLayer = nullptr;

    // Where text of the title row must end: the left edge of the command boxes shown at the top right
    // (the chart's and the pane's), else the client width.
    int TitleRowRight() const;

protected:
    // The form's face (the chart); the base fills it with the background colour.
    void FormPaint(plat::Canvas& c) override;
    virtual void FormMouseDown(int button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void FormMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    virtual void FormMouseUp(int button, Qt::KeyboardModifiers shift, int x, int y);
    virtual void FormDblClick(int x, int y);
    virtual void FormKeyDown(uint32_t vk, Qt::KeyboardModifiers shift);
    virtual void FormKeyUp(uint32_t vk, Qt::KeyboardModifiers shift);
    // The chart command box's place: left of the panel, or at the right edge.
    void PlaceChartCmdBox();
    // The security before or after the shown one: in the list the pane came from (its place there steps
    // round), else in the current block, else in the market; fromList tells whether the list gave it.
    STKPTR SteppedSecurity(bool next, bool* fromList = nullptr);
    // While a series loads, a bar over the title row of the chart grows with the percentage read, the
    // percentage written on it.
    static void DrawLoadBar(plat::Canvas& dc, const plat::Rect& chart, int height, int percent,
                            plat::Color bar, plat::Color text, const plat::Font& font);
    // The pane's page (for page messages); posts msg with lParam = this pane.
    void PostPageMessage(uint32_t msg, plat::WParam wParam = 0);
    void PostFrame(uint32_t msg, plat::WParam wParam = 0, plat::LParam lParam = 0);
    void SendFrame(uint32_t msg, plat::WParam wParam = 0, plat::LParam lParam = 0);
    void ShowModalMessage(const char* text, const char* title, uint32_t style);
    // The width the information panel takes of the client area (0 when hidden).
    int VisiblePanelWidth() const;
    bool PanelLeft() const;
    void LayoutPanel();
    void DropStockFile(uint32_t n);

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void leaveEvent(QEvent*) override;
    // A menu of the chart that has closed with the pointer off the chart lets the pointer go, as its
    // leaving the chart does (the crosshair's labels and the hover).
    void WatchChartMenu(QMenu* menu);
    // Set by a right button press that opened a menu of its own (a drawn line's): the context-menu event
    // that follows that press opens no chart menu.
    bool contextMenuTaken = false;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void BuildForm();
    void BuildPopupMenu();
    void StringGrid1DrawCell(int col, int row, const plat::Rect& r, plat::Canvas& dc);
    void StringGrid2DrawCell(int col, int row, const plat::Rect& r, plat::Canvas& dc);
    void DrawSelectionFrame(plat::Canvas& dc, const plat::Rect& r, int col, int lastCol);
    void StringGrid1SelectCell(int row);
    void StringGrid1TopLeftChanged();
    void TabChooserDrawBackGround(plat::Canvas& dc, const plat::Rect& r);
    void TabChooserDrawItem(plat::Canvas& dc, const plat::Rect& r, const std::string& caption, bool selected,
                            bool hot);
    void DrawBondDetails(plat::Canvas& dc, int width);
    void DrawOptionDetails(plat::Canvas& dc, int width);
    int DrawDetailRow(plat::Canvas& dc, int y, const std::string& label, const std::string& value,
                      bool valueFont, int width);
    void DrawPriceVolumeCursor(plat::Canvas* dc);
    void DrawOpenCloseNature(plat::Canvas& dc, int* y);
    void DrawAveragePrices(plat::Canvas& dc, int y);
    int PriceVolumeY(int32_t price) const;
    int32_t NearestPriceVolume(float fraction) const;
    void OpenPriceVolumeSettings();
    bool TickSourceIsIndex() const;
    void SubscribeTickAgent();
    bool closed_ = false;
    int gridTag_ = 0;
    int grid2Tag_ = 0;
    QImage msgImage_;
    plat::Point msgMouse_{};
};

// The process-wide underline under a hovered header price of any chart view.
struct HeaderHoverLineData {
    int x1 = 0, y = 0, x2 = 0, y2 = 0;
    bool shown = false;
    TDrawView* owner = nullptr; // the view whose header shows it
};
extern HeaderHoverLineData HeaderHoverLine;
