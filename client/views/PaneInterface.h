// The contract between a page, its panes and the content views: view types, notification codes and the
// window messages that panes, command boxes and pages exchange.
#pragma once

#include "platform/Messages.h"

#include <cstdint>

enum ViewType : int16_t {
    VIEW_TYPE_NONE = 0,
    VIEW_TYPE_TREND = 0x1001,
    VIEW_TYPE_TECH = 0x1002,
    VIEW_TYPE_INTESORT = 0x2000,
    VIEW_TYPE_REPORT = 0x2001,
    VIEW_TYPE_NEWS = 0x2003,
    VIEW_TYPE_F10 = 0x2004,
    VIEW_TYPE_EXINFO = 0x2005,
    VIEW_TYPE_TSTL = 0x2006,
};

inline bool IsChartView(int t) {
    return t == VIEW_TYPE_TREND || t == VIEW_TYPE_TECH;
}
inline bool IsListView(int t) {
    return t == VIEW_TYPE_REPORT || t == VIEW_TYPE_TSTL;
}

enum NotifyCode : int32_t {
    NOTIFY_QUOTE = 0,
    NOTIFY_SHOW_STOCK = 1,
    NOTIFY_TIMER = 8,
    NOTIFY_BLOCK_CHANGED = 10,
    NOTIFY_REDRAW_STOCK = 14, // reserved: no sender
    NOTIFY_ZOOM = 15,
    NOTIFY_HISTORY_UPDATED = 17,
    NOTIFY_TREND_UPDATED = 18,
    NOTIFY_INFO_MINE = 19, // reserved: no view acts on it
};

enum TimerSubCode : int32_t { TIMER_PAGE = 0, TIMER_SORT = 1, TIMER_REFRESH = 2, TIMER_INDEX = 3 };

// Buttons of a pane's command box.
enum MvCmdButton : int32_t {
    MVCMD_GAP = -1,
    MVCMD_CLOSE = 0,
    MVCMD_MAXIMIZE = 1,
    MVCMD_RESTORE = 2,
    MVCMD_SPLIT_H = 3,
    MVCMD_SPLIT_V = 4,
    MVCMD_STEP_BACK = 5,
    MVCMD_STEP_FORWARD = 6,
    MVCMD_INFO = 7,
    MVCMD_PERIOD = 8,
};

enum : uint32_t {
    // Posted to the page with lParam = the pane concerned.
    WM_PAGE_MAXIMIZE_PANE = plat::WM_USER + 1510,
    WM_PAGE_RESTORE_PANE = plat::WM_USER + 1511,
    WM_PAGE_SPLIT_H = plat::WM_USER + 1512,
    WM_PAGE_SPLIT_V = plat::WM_USER + 1513,
    WM_PAGE_CLOSE_PANE = plat::WM_USER + 1514,
    WM_PAGE_SHOW_REPORT = plat::WM_USER + 1515,
    WM_PAGE_SHOW_TICK = plat::WM_USER + 1516,
    WM_PAGE_SHOW_TREND = plat::WM_USER + 1517,
    WM_PAGE_SHOW_KLINE = plat::WM_USER + 1518,
    WM_PAGE_SHOW_F10 = plat::WM_USER + 1519,
    WM_PAGE_SHOW_NEWS = plat::WM_USER + 1520,
    WM_PAGE_SHOW_WEB = plat::WM_USER + 1521,
    WM_PAGE_BACK = plat::WM_USER + 1522,
    WM_PAGE_STEP_BACK = plat::WM_USER + 1525,
    WM_PAGE_STEP_FORWARD = plat::WM_USER + 1526,
    WM_PAGE_SHOW_TQUOTE = plat::WM_USER + 1825,
    // Posted to a pane.
    WM_PANE_READY = plat::WM_USER + 1523,
    WM_DROP_STOCK = plat::WM_USER + 1528,
    WM_PANE_TOGGLE_INFO = plat::WM_USER + 1529,
    WM_PANE_PERIOD_MENU = plat::WM_USER + 1530,
    WM_FRAME_ACTIVATED = 0xB000,
    WM_FRAME_DEACTIVATED = 0xB001,
    // Posted to the frame.
    WM_UPDATE_SUBSCRIPTION = plat::WM_USER + 1602,
};
