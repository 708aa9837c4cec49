// What the main frame shares with the content views: the process-wide paging flag, a few settings the frame
// reads at start-up, and the registry through which each view subsystem makes its views known to the
// page's view factory. The views library sits below the frame, so the frame fills these in.
#pragma once

#include "foundation/EArray.h"
#include "platform/Canvas.h"
#include "views/ViewRecords.h"

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
class TMultiViewChild;
class TMultiViewMain;
struct PaneNode;

// Set while a paging key is held or a quote list's scroll bar is dragged: views post no subscription
// update until it clears.
extern uint8_t StockPagingActive;

// defui.ini [UI] SelectedRowParam (selected-row style bits of the quote lists) and BSZoom2.
extern int32_t SelectedRowParam;
extern int32_t BSZoom2Value;

// Tab-strip colours of the quote lists, from the skin's [Color] section.
struct SkinTabColorSet {
    plat::Color tabSet = 0, tabSetLight = 0xFFFFFF, tabSetCaption = 0xFFFFFF, tabSetCol = 0xFFFFFF;
    plat::Color tabSetHot = 0xFFFFFF, tabSetHotLight = 0, tabSetHotCaption = 0;
};
extern SkinTabColorSet SkinTabColors;

// What a view asks of the frame's menus and dialogs. Unset entries answer with the frame's defaults.
struct FrameQueries {
    std::function<bool()> reportGridding; // 报价网格(&G) checked
    // 自动保存页面(&A) checked: a page is saved over its own file before another replaces it.
    std::function<bool()> autoSavePage;
    // The page bar and page menus after a new page was saved (its list position + 1).
    std::function<void(int value)> rebuildPageMenus;
    // 走势图优先(&M) checked: charts open as the intraday view rather than the K-line view.
    std::function<bool()> trendPreferred;
    // Tells every ready pane (and the quote board) what NotifyAllViews tells them.
    std::function<void(int code, STKPTR stock, int param, intptr_t extra)> notifyAllViews;
    // The user-block menus after the user blocks changed.
    std::function<void()> buildUserBlockMenu;
    // One of the frame's view buttons down (CycleReport, CycleTrend or CycleTick), the others and the
    // period buttons up.
    std::function<void(const char* button)> pressViewButton;
    // 属性(&O) of a pane: the display options on the page of its view type, for its security; true
    // after OK.
    std::function<bool(QWidget* owner, STKPTR stock, int viewType)> showDisplayOptions;
    // The address of a web page for a pane (asked modally); false when the user cancels.
    std::function<bool(std::string* address)> askWebAddress;
    // A chart's tip (UTF-8) in the frame's one tip window, 21 pixels below the screen point and kept
    // inside the frame; an empty text hides it.
    std::function<void(const std::string& textUtf8, int screenX, int screenY)> showChartTip;
};
FrameQueries& GetFrameQueries();

// A content view for one view type; the page's factory calls it for panes of that type.
using ViewCreator =
    std::function<TMultiViewChild*(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                                   EArray<VIEW_ATTR_15>* history, PaneNode* node)>;
void RegisterViewClass(int viewType, ViewCreator creator);
// The registered creator, or an empty function.
const ViewCreator& FindViewClass(int viewType);

// What the frame's menus, tool buttons and hot keys ask of a content view beyond the pane interface.
// A view subsystem derives its view from this class as well and overrides the operations its view has;
// the frame finds them on a pane with dynamic_cast. An operation a view does not have answers false
// (queries: the neutral value), and the frame then tells the user that the command is not available.
class FrameCommandTarget {
public:
    virtual ~FrameCommandTarget() = default;

    // ---- every view that hands securities on to a chart or F10 view (charts, F10, T-quote board)
    // The security list a new chart or F10 view pages through and the position in it; 0 when there is
    // none. A list made for the call has reference count 0 (the receiver adds its reference).
    virtual uint32_t BuildBrowseList(int32_t* position) {
        (void)position;
        return 0;
    }

    // ---- the composite ranking: the security of the selected row of its current box
    virtual bool SelectedStock(STKPTR* stock) const {
        (void)stock;
        return false;
    }

    // ---- the news view: from an article back to the news list
    virtual bool BackToNewsList() { return false; }

    // ---- chart views (intraday and K-line)
    virtual bool ExecCommand(int command) { // hot-key commands 28-31 (tick list, price-volume), 77-80
        (void)command;
        return false;
    }
    virtual bool RefreshData() { return false; }
    // Around a rebuild of the market tables: before it the chart remembers its quote list's blocks by
    // name; after it the chart finds its security again by code, those blocks by name, and reloads.
    virtual bool MarketTablesReloading() { return false; }
    virtual bool MarketTablesReloaded() { return false; }
    virtual bool RedrawInfoPanel() { return false; } // the information panel's quote box, price-volume box
    virtual bool AddToBlock(int32_t blockId) {
        (void)blockId;
        return false;
    }
    virtual bool ToggleInfoPanel() { return false; } // 信息窗口
    virtual bool ToggleOverlay() { return false; }   // 商品叠加
    virtual bool ShowPriceVolume() { return false; } // 价量分布
    virtual bool TickListBrowsing() const { return false; }

    // ---- the intraday chart
    virtual bool HistoryRecall(int tag) { // 0 today, 1-9 the last 2-10 trading days, 10 a chosen date
        (void)tag;
        return false;
    }

    // ---- the K-line chart
    virtual bool ChangePeriod(uint8_t cycle) {
        (void)cycle;
        return false;
    }
    virtual bool AddIndicator(const std::string& name) { // GBK
        (void)name;
        return false;
    }
    virtual bool Arbitrage() { return false; }          // 套利分析
    virtual bool ToggleLineTool() { return false; }     // 画线工具 of the chart's own menu
    virtual bool IndexManager() { return false; }       // 指标管理
    virtual bool ToggleFlipAxis() { return false; }     // 坐标反转 启用
    virtual bool ToggleSubChartFlip() { return false; } // 反转副图
    virtual bool IndexParameters() { return false; }    // 指标参数
    virtual bool ReferenceLines() { return false; }     // 参考线
    virtual bool ZoneStatistics() { return false; }     // 区间统计
    virtual bool SetOverlayScale(int tag) {             // 0 relative, 1 absolute
        (void)tag;
        return false;
    }
    virtual bool SetAxisMode(int tag) { // 0 value, 1 percentage, 2 logarithmic
        (void)tag;
        return false;
    }
    virtual bool SetAdjustMode(int tag) { // 0 none, 1 forward, 2 backward ex-rights adjustment
        (void)tag;
        return false;
    }
    virtual bool DeleteAllLines() { return false; }
    virtual bool SetTimeCycleMarks(bool on) { // 螺历
        (void)on;
        return false;
    }
    virtual bool SetLineToolChecked(bool on) {
        (void)on;
        return false;
    }
    // State the frame's menus follow.
    virtual int AdjustMode() const { return 0; }
    virtual int AxisMode() const { return 0; } // 主图坐标: 0 value, 1 percentage, 2 logarithmic
    virtual bool FlipAxisChecked() const { return false; }
    virtual bool SubChartFlipChecked() const { return false; }
    // -1 when the chart has no overlay record; else the number of overlays and their scale.
    virtual int OverlayCount(bool* relative) const {
        (void)relative;
        return -1;
    }
};
