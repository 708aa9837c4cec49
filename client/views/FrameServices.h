// What the main frame shares with the content views: the process-wide flags, a few settings the frame
// reads at start-up, and the registry through which each view subsystem makes its views known to the
// page's view factory. The views library sits below the frame, so the frame fills these in.
#pragma once

#include "foundation/EArray.h"
#include "platform/Canvas.h"
#include "views/ViewRecords.h"

#include <cstdint>
#include <functional>
#include <string>

class TMultiViewChild;
class TMultiViewMain;
struct PaneNode;

// Set while the keyboard search pop-up or a modal dialog of the frame is shown: the frame's message hook
// passes keys on untouched.
extern uint8_t KeyRoutingPaused;
// Set while a modal dialog of the frame or of a view is shown.
extern uint8_t ModalDialogOpen;
// Set while a view's dialog with typed input is shown: no hot key of the frame runs.
extern uint8_t HotkeysSuspended;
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
};
FrameQueries& GetFrameQueries();

// A content view for one view type; the page's factory calls it for panes of that type.
using ViewCreator =
    std::function<TMultiViewChild*(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data,
                                   EArray<VIEW_ATTR_15>* history, PaneNode* node)>;
void RegisterViewClass(int viewType, ViewCreator creator);
// The registered creator, or an empty function.
const ViewCreator& FindViewClass(int viewType);
