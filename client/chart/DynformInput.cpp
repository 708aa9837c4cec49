// Keys, mouse and menus of the intraday chart: the crosshair by point and by tick, paging securities,
// zooming and paging the tick chart, adding and removing days, the divider and time-axis drags, the overlay
// menu, the cursor readouts; and the history recall with its date picker.
#include "chart/ChartServices.h"
#include "chart/ChartText.h"
#include "chart/Datepicker.h"
#include "chart/Dynform.h"
#include "controls/Xemotabset.h"
#include "marketdata/DataAgent.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvcmdbox.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The readout of a tick as the information window takes it: hour carries the packed time.
TrendPoint TickReadout(const TICK& t) {
    // The members not set below stay zero, so the screen position in the result means nothing;
    // callers pass x and y separately.
    TrendPoint p{};
    PACKTIME packed = 0;
    TICKTIME tt = t.time;
    TickTimeToPackTime(&packed, &tt);
    // TrackTickCursor turns this value back into a date and time with FromPackTime.
    // TrackTrendCursor reads hour and minute as plain numbers, so a readout made here must not be
    // handed to it.
    p.hour = static_cast<int32_t>(packed);
    p.rawPrice = t.price;
    p.price = static_cast<float>(t.price);
    p.volume = t.volume;
    p.openInterest = t.openInterest;
    return p;
}

} // namespace

// ---- keys

void TRendForm::FormKeyDown(uint32_t vk, Qt::KeyboardModifiers shift) {
    // At most one of tick and trend is true: tick needs the tick chart with no page over it, trend
    // needs no view flag at all. With a page or the tick report alone on show both are false, and
    // the keys that test them do nothing.
    const uint32_t flags = attr.viewFlags;
    const bool page = (flags & VIEW_FLAG_PAGES) != 0;
    const bool report = (flags & VIEW_FLAG_TICK_REPORT) != 0;
    const bool priceVolume = (flags & VIEW_FLAG_PRICE_VOLUME) != 0;
    const bool tick = (flags & VIEW_FLAG_TICK_CHART) && !page;
    const bool trend = flags == 0;
    const bool rowMode = gridSelectionOn;
    switch (vk) {
    case plat::VK_RETURN:
        if (!trend && !tick) return;
        // Without PROP_NO_ENTER_CYCLE Enter moves on through KeckfmClick; with it, Enter switches
        // the crosshair on and off.
        if (!(attr.propertyFlags & PROP_NO_ENTER_CYCLE)) {
            KeckfmClick();
            return;
        }
        ToggleKeyCrossHair(tick);
        return;
    case plat::VK_ESCAPE:
        EscapeKey();
        return;
    case plat::VK_PRIOR:
    case plat::VK_NEXT:
        // The tick report takes the paging keys before anything else; only when it is not shown do
        // they step to another security.
        if (report) {
            TickReportPage(vk == plat::VK_NEXT);
            return;
        }
        if (rowMode || priceVolume || page) return;
        StepSecurity(vk == plat::VK_NEXT);
        return;
    case plat::VK_HOME:
    case plat::VK_END:
        if (report) {
            // ownerDrawTag is the first tick row of the report, and -1 stands for the last page.
            // When one page holds all the ticks Home gives -1 as well: 4 blocks of 30 rows make
            // 120, so with 100 ticks both keys give -1.
            const int pageTicks = TickReportBlocks() * TickReportRowsPerBlock();
            ownerDrawTag = vk == plat::VK_END || pageTicks >= TickCount() ? -1 : 0;
            OwnerDrawPanel1->update();
            return;
        }
        if (rowMode || page) return;
        if (vk == plat::VK_HOME)
            CursorToFirstPoint();
        else
            CursorToLastPoint();
        return;
    case plat::VK_LEFT:
    case plat::VK_RIGHT: {
        if (page) return;
        const bool right = vk == plat::VK_RIGHT;
        if (trend) {
            StepCursorPoint(right);
        } else if (tick) {
            // Ctrl scrolls the ticks by a page and Shift by half a page, while the bare arrow
            // moves the crosshair by one tick. The minute trend ignores both modifiers.
            if (shift & Qt::ControlModifier)
                right ? ScrollTickPageForward() : ScrollTickPageBack();
            else if (shift & Qt::ShiftModifier)
                right ? ScrollTickHalfForward() : ScrollTickHalfBack();
            else
                StepCursorTick(right);
        }
        return;
    }
    case plat::VK_UP:
    case plat::VK_DOWN:
        if ((rowMode && Panel1->isVisibleTo(this)) || page) return;
        if (tick)
            ZoomTickChart(vk == plat::VK_UP);
        else if (trend)
            ChangeDayCount(vk == plat::VK_UP);
        return;
    default:
        return;
    }
}

// Enter without the cycle of pages: the keyboard crosshair comes on at the pointer's place, or goes.
void TRendForm::ToggleKeyCrossHair(bool tick) {
    // Coming on, this does by hand what a mouse move would do: it finds the tick or minute under
    // the pointer and sends it to the matching tracker with the crosshair flag already set.
    if (!crossHairOn) {
        // FormMouseMove drops the next move if it lands on mousePosChart, which is set to the
        // pointer's present place just below.
        ignoreMouseMove = true;
        crossHairOn = true;
        // Wherever crossHairOn is set in these handlers crossDrawnPos goes back to zero with it;
        // keep the two together.
        crossDrawnPos = {0, 0};
        const QPoint c = mapFromGlobal(QCursor::pos());
        mousePosChart = {c.x(), c.y()};
        if (tick) {
            const TICK* t = tickChart.SetCursorAtX(c.x());
            TrendPoint r{};
            if (t) r = TickReadout(*t);
            // With no tick under the pointer the readout is null, and the time label is then left
            // empty.
            TrackTickCursor(c.x(), c.y(), t ? &r : nullptr, false);
        } else {
            bool past = false;
            const TrendPoint* p = trendSet.PointAtX(c.x(), &past);
            TrackTrendCursor(c.x(), c.y(), p, past);
        }
    } else {
        // The cross is erased while crossHairOn is still set, and the flag is cleared last; the
        // other places that switch it off keep this order.
        EraseCrossHair();
        WatchPage->hide();
        crossHairOn = false;
    }
}

// Escape: a page over the chart closes (over the tick chart back to it, else back to the minute trend
// without its overlays); else the crosshair goes; else the page goes back.
void TRendForm::EscapeKey() {
    const uint32_t flags = attr.viewFlags;
    const bool page = (flags & VIEW_FLAG_PAGES) != 0;
    if (page) {
        if (flags & VIEW_FLAG_TICK_CHART) {
            // Only the page bits go, so the tick chart bit survives and brings that chart back. A
            // firstVisible of -1 drops any fixed first tick before the redraw.
            attr.viewFlags &= ~VIEW_FLAG_PAGES;
            tickChart.firstVisible = -1;
        } else {
            // The form owns the overlay list: its data is released under this window's handle
            // first, then the list is deleted and the pointer cleared, because null is how the
            // other methods see that there are no overlays.
            if (overlayList) {
                overlayList->ReleaseData(Handle());
                delete overlayList;
                overlayList = nullptr;
            }
            overlaysOn = false;
            attr.viewFlags &= ~(VIEW_FLAG_PAGES | VIEW_FLAG_TICK_CHART);
        }
        Panel2->hide();
        Panel3->hide();
        RefreshChart(true);
        if (chartCmdBox) plat::ShowWindow(chartCmdBox->GetHandle(), plat::SW_SHOWNA);
        setFocus();
        return;
    }
    // Reached only with no page open, so one press of Escape closes one thing: a page, then the
    // crosshair, then the view itself.
    if (crossHairOn) {
        EraseCrossHair();
        WatchPage->hide();
        crossHairOn = false;
        return;
    }
    PostPageMessage(WM_PAGE_BACK);
}

// Up and Down over the tick chart: zoom in (up to five) and out (while there are ticks off the screen).
void TRendForm::ZoomTickChart(bool up) {
    // Above 1 the zoom moves in whole steps and below 1 it doubles or halves, so zooming out from
    // 3 gives 2, 1, 0.5, 0.25 and zooming in returns by the same values.
    float& z = tickChart.zoom;
    if (up) {
        if (z >= 5) return;
        // The minimum with 1 makes the doubling stop at exactly 1, from where the whole steps
        // begin: 0.5 goes to 1, then to 2.
        z = z >= 1 ? z + 1 : std::min(1.0f, z * 2);
    } else if (z > 1) {
        z -= 1;
    } else if (!(tickChart.firstVisible == 0 && tickChart.GetTickCount() == tickChart.endVisible)) {
        z *= 0.5f;
    } else {
        return;
    }
    // Zooming in gives up the fixed first tick, while zooming out keeps the one already set.
    if (up) tickChart.firstVisible = -1;
    RefreshChart(true);
}

// Up and Down over the minute trend: one day fewer or more (up to ten); a single past day steps to the
// trading day after or before it.
void TRendForm::ChangeDayCount(bool up) {
    const int n = trendSet.DayCount();
    // Day(0) is the earliest day on the chart. A single past day is stepped in place; a single
    // current day ignores Up and gets an earlier day beside it on Down.
    const bool onePast = n == 1 && trendSet.Day(0)->isHistory;
    if (up) {
        if (onePast)
            StepTradingDay(false);
        else if (n >= 2) {
            trendSet.DeleteFirst();
            RefreshChart(false);
        }
    } else {
        if (onePast)
            StepTradingDay(true);
        else if (n >= 1 && n < 10)
            AddEarlierDay();
    }
}

void TRendForm::FormKeyUp(uint32_t vk, Qt::KeyboardModifiers) {
    // StepSecurity sets StockPagingActive on each step while the key is held. The subscription
    // update is posted here once, at the release, however many securities were passed.
    if (vk != plat::VK_PRIOR && vk != plat::VK_NEXT) return;
    if (!StockPagingActive) return;
    StockPagingActive = 0;
    PostFrame(WM_UPDATE_SUBSCRIPTION, 0, 0);
}

void TRendForm::TickReportPage(bool forward) {
    const int G = TickReportBlocks(), R = TickReportRowsPerBlock(), n = TickCount();
    // The last page starts on a block boundary. With 250 ticks, 30 rows and 4 blocks there are 9
    // blocks of ticks, so it starts at (9 - 4) * 30 = 150; if all blocks fit it starts at 0.
    auto lastPageStart = [&] {
        const int c = (n + R - 1) / R;
        return c > G ? (c - G) * R : 0;
    };
    if (!forward) {
        // The -1 of the last page has to become a real row before a page is taken off: 150 - 120
        // gives 30, and the next step back stops at 0.
        if (ownerDrawTag == -1) ownerDrawTag = lastPageStart();
        ownerDrawTag = std::max(0, ownerDrawTag - G * R);
    } else {
        int from = ownerDrawTag == -1 ? lastPageStart() : ownerDrawTag;
        // A step that would reach or pass the end becomes -1, the last page. With 250 ticks and
        // pages of 120, 30 goes to 150, and from 150 the sum 270 gives -1.
        ownerDrawTag = from + G * R >= n ? -1 : from + G * R;
    }
    OwnerDrawPanel1->update();
}

void TRendForm::StepSecurity(bool next) {
    // The first visible tick is an index into the old security's ticks and would mean nothing for
    // the next one.
    tickChart.firstVisible = -1;
    StockPagingActive = 1;
    bool fromList = false;
    const STKPTR target = SteppedSecurity(next, &fromList);
    // The flag is raised before Notify, so it is already set while the change of security is being
    // handled.
    if (fromList) sourceStepping = true;
    Notify(NOTIFY_SHOW_STOCK, target, attr.currentBlock, 0);
    // Focus comes back to the chart after the change so that the next Page Up or Page Down arrives
    // here again.
    setFocus();
}

// Moves the crosshair to the next minute that lies on another pixel column, then shows it through
// TrackTrendCursor and brings the mouse pointer after it.
void TRendForm::StepCursorPoint(bool right) {
    if (trendSet.DayCount() == 0) return;
    const _TickData& first = *trendSet.Day(0);
    int y = mousePosChart.y;
    const int top = first.priceRect.top + 2 * trendSet.topMargin, bottom = first.priceRect.bottom;
    // The height of the last cursor is kept while it lies in the price area; otherwise the cross
    // goes to the middle of that area, so the arrows still give a price when the pointer was
    // elsewhere.
    if (y < top || y >= bottom) y = (top + bottom) / 2 + 1;
    int x = 0;
    const TrendPoint* p = nullptr;
    // With many days on the chart several minutes can share one x, and a single step would then
    // seem to do nothing. The loop goes on until x changes or the cursor is at the very first or
    // last point; the guard bounds it at eleven days of points.
    for (int guard = 0; guard < kDayPoints * 11; ++guard) {
        p = right ? trendSet.CursorNext(&x) : trendSet.CursorPrev(&x);
        if (!p || p->x != mousePosChart.x) break;
        const bool atEnd =
            right ? (trendSet.cursorDay == trendSet.DayCount() - 1 &&
                     trendSet.cursorPoint >= trendSet.Day(trendSet.cursorDay)->GetRecordCount() - 1)
                  : (trendSet.cursorDay == 0 && trendSet.cursorPoint == 0);
        if (atEnd) break;
    }
    if (!crossHairOn) {
        crossHairOn = true;
        crossDrawnPos = {0, 0};
    }
    const RECT plot = trendSet.GetPlotRect();
    // A point missing or left of the plot puts the cross one pixel inside the left edge with no
    // readout, since the labels need x greater than plot.left.
    const bool none = !p || p->x < plot.left;
    x = none ? plot.left + 1 : p->x;
    bool past = false;
    // PointAtX is called here only for its flag that tells whether x lies past the day's data; the
    // point itself is already known.
    if (!none) trendSet.PointAtX(x, &past);
    ignoreMouseMove = true;
    cursorByKey = true;
    // mousePosChart must be set before PointerToKeyCursor, which moves the pointer to it, and
    // FormMouseMove compares the resulting move with it.
    mousePosChart = {x, y};
    TrackTrendCursor(x, y, none ? nullptr : p, past);
    PointerToKeyCursor();
}

void TRendForm::StepCursorTick(bool right) {
    _Tick& t = tickChart;
    // At the left edge the chart first scrolls by one tick and is refreshed, so that CursorPrev
    // then works on the new range and finds a tick to the left.
    if (!right && t.firstVisible == t.cursorIndex && t.firstVisible > 0) {
        t.firstVisible = std::max(0, t.firstVisible - 1);
        RefreshChart(false);
    }
    if (right && t.cursorIndex == t.endVisible - 1) {
        // When the last tick is already on the screen there is nothing to scroll to and
        // firstVisible goes to -1; otherwise the window moves one tick to the right.
        t.firstVisible = t.endVisible >= t.GetTickCount() ? -1 : t.firstVisible + 1;
        RefreshChart(false);
    }
    int x = 0, y = 0;
    const TICK* tick = right ? t.CursorNext(&x, &y) : t.CursorPrev(&x, &y);
    mousePosChart = {x, y};
    ignoreMouseMove = true;
    // cursorByKey makes RefreshCursorReadout hold on to this tick instead of reading the one under
    // the pointer, until a mouse move of the user clears it.
    cursorByKey = true;
    if (!crossHairOn) {
        crossHairOn = true;
        crossDrawnPos = {0, 0};
    }
    TrendPoint r{};
    if (tick) r = TickReadout(*tick);
    TrackTickCursor(x, y, tick ? &r : nullptr, true);
    PointerToKeyCursor();
}

void TRendForm::PointerToKeyCursor() {
    // The pointer over the chart goes with the keys' cursor; the move that brings it there is the keys'
    // (ignoreMouseMove), so the cursor stays on their point.
    plat::MovePointerOver(Handle(), mousePosChart);
}

void TRendForm::ScrollTickPageBack() {
    // A firstVisible of -1 counts as 0 in the sum. From 350 with 200 ticks to a page this gives
    // 150, and the next press stops at 0.
    tickChart.firstVisible = std::max(0, std::max(tickChart.firstVisible, 0) - tickChart.pageTicks);
    RefreshChart(false);
}

void TRendForm::ScrollTickPageForward() {
    int f = std::max(tickChart.firstVisible, 0) + tickChart.pageTicks;
    // The scroll stops with the last tick as the first one visible: 350 + 200 out of 500 ticks
    // gives 499. With no ticks this is -1, which the next line turns into 0.
    if (f >= tickChart.GetTickCount()) f = tickChart.GetTickCount() - 1;
    tickChart.firstVisible = std::max(0, f);
    RefreshChart(false);
}

void TRendForm::ScrollTickHalfBack() {
    tickChart.firstVisible = std::max(0, std::max(tickChart.firstVisible, 0) - tickChart.pageTicks / 2);
    RefreshChart(false);
}

void TRendForm::ScrollTickHalfForward() {
    // The half page is a whole-number division, so a page of 201 ticks moves by 100.
    int f = std::max(tickChart.firstVisible, 0) + tickChart.pageTicks / 2;
    if (f >= tickChart.GetTickCount()) f = tickChart.GetTickCount() - 1;
    tickChart.firstVisible = std::max(0, f);
    RefreshChart(false);
}

// Home stays within what is in view: the first visible tick of the tick chart, or the first minute
// of the day that holds the cursor, which need not be the earliest day shown.
void TRendForm::CursorToFirstPoint() {
    if (!crossHairOn) {
        crossHairOn = true;
        crossDrawnPos = {0, 0};
    }
    if (attr.viewFlags) {
        const TrendPoint* p = tickChart.GetPricePoints();
        const TICK* t = tickChart.GetTicks();
        if (!p || !t || tickChart.GetVisibleCount() <= 0) return;
        mousePosChart = {p[0].x, p[0].y};
        ignoreMouseMove = true;
        cursorByKey = true;
        // The price points are counted from the left of the screen and the ticks from the start of
        // the tick array, so p[0] belongs to t[firstVisible].
        const TrendPoint r = TickReadout(t[tickChart.firstVisible]);
        TrackTickCursor(p[0].x, p[0].y, &r, true);
        // TrackTickCursor does not move the chart's own cursor, so it is set here; the next Left
        // or Right steps from this index.
        tickChart.cursorIndex = tickChart.firstVisible;
        PointerToKeyCursor();
        return;
    }
    const int d = trendSet.cursorDay;
    if (d < 0 || d >= trendSet.DayCount() || !trendSet.Day(d)->GetPoints()) return;
    const _TickData& day = *trendSet.Day(d);
    const TrendPoint* p = day.GetPoints();
    mousePosChart = {p[0].x, p[0].y};
    ignoreMouseMove = true;
    cursorByKey = true;
    TrackTrendCursor(p[0].x, p[0].y, p, day.isHistory != 0);
    trendSet.cursorPoint = 0;
    PointerToKeyCursor();
}

void TRendForm::CursorToLastPoint() {
    if (!crossHairOn) {
        crossHairOn = true;
        crossDrawnPos = {0, 0};
    }
    if (attr.viewFlags) {
        const TrendPoint* p = tickChart.GetPricePoints();
        const TICK* t = tickChart.GetTicks();
        if (!p || !t || tickChart.GetVisibleCount() <= 0) return;
        // endVisible is exclusive: with firstVisible 300 and endVisible 500 the last point is
        // p[199], and its tick is t[499].
        const int k = tickChart.endVisible - tickChart.firstVisible - 1;
        mousePosChart = {p[k].x, p[k].y};
        ignoreMouseMove = true;
        cursorByKey = true;
        const TrendPoint r = TickReadout(t[tickChart.endVisible - 1]);
        TrackTickCursor(p[k].x, p[k].y, &r, true);
        tickChart.cursorIndex = tickChart.endVisible - 1;
        PointerToKeyCursor();
        return;
    }
    const int d = trendSet.cursorDay;
    if (d < 0 || d >= trendSet.DayCount()) return;
    const _TickData& day = *trendSet.Day(d);
    // The record count is capped at kDayPoints so that the last point stays inside one day's
    // points, and a day without records leaves the cursor where it was.
    const int count = std::min(day.GetRecordCount(), kDayPoints);
    if (!day.GetPoints() || count < 1) return;
    const TrendPoint* p = day.GetPoints() + count - 1;
    mousePosChart = {p->x, p->y};
    ignoreMouseMove = true;
    cursorByKey = true;
    TrackTrendCursor(p->x, p->y, p, day.isHistory != 0);
    trendSet.cursorPoint = count - 1;
    PointerToKeyCursor();
}

// ---- the cursor readouts

std::string TRendForm::CursorTimeText(int hour, int minute, const _TickData* day, bool crossOn) const {
    const TMarketData* m = MarketOf(attr.stock);
    if (!m) return "";
    // The points may belong to a night session, so the trade date is first turned into the date of
    // its night. Without a day the market's current date is used.
    DATETIME dt = day ? m->TradeDayToNight(day->tradeDate) : m->tradeDate;
    // For a day stored with shifted hours the hour can fall below zero here, 22 becoming -2. It
    // therefore passes through ExtendedToNormal before it is converted to the reference time and
    // printed.
    if (day && day->hoursShifted == -1) hour -= 24;
    dt.hour = hour;
    dt.minute = minute;
    dt.second = 0;
    const DATETIME refer =
        ReferMgr().ExchangeToRefer(attr.stock.market, dt.ExtendedToNormal(m->GetFridayExValue()));
    char b[32];
    // The date is written with a dash for the crosshair and with a slash for the plain cursor
    // labels.
    std::snprintf(b, sizeof(b), crossOn ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d", refer.month,
                  refer.day, refer.hour, refer.minute);
    return b;
}

// Called for each cursor move over the minute trend, by mouse or by key. It updates the watch
// window, then the price or volume and time labels, then the header, and last the divider drag and
// the pointer's shape. A null point leaves the time empty but still gives the price at y.
void TRendForm::TrackTrendCursor(int x, int y, const TrendPoint* point, bool pastDay) {
    if (crossHairOn) {
        WatchPage->show();
        WatchPage->raise();
        UpdateWatchPage(x, point, true, pastDay);
    } else {
        WatchPage->hide();
    }
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    const RECT plot = trendSet.GetPlotRect();
    if (trendSet.DayCount() > 0 && info && m && x > plot.left && x <= plot.right && y >= plot.top &&
        y <= plot.bottom) {
        std::string value;
        const int sep = trendSet.GetSeparatorY();
        // A negative separator means there is no volume part, and the whole plot is then read as
        // price.
        if (sep < 0 || y <= sep) {
            double p = trendSet.PriceAtY(y);
            if (p < 0) p = 0;
            const int decimals = convertedDisplay ? unitDecimals : info->decimals;
            char f[16];
            // The number format is itself built from the decimals: 2 gives %6.2f.
            std::snprintf(f, sizeof(f), "%%6.%df", decimals);
            char b[48];
            const double factor = convertedDisplay ? priceFactor : 1.0;
            // The chart's price is a raw number that the divisor brings to its real scale: 35210
            // with divisor 10 and both factors 1 is shown as 3521. A zero divisor counts as 1.
            std::snprintf(b, sizeof(b), f,
                          p * std::max(1, PriceUnitFactor(attr)) * factor /
                              (info->divisor ? info->divisor : 1));
            value = b;
        } else {
            const double v = trendSet.VolumeAtY(y);
            if (v >= 0) {
                double shown = v;
                // The crosshair shows volume in the security's own unit, while the plain labels
                // divide by 100 for the two market types and the index classes named below and
                // otherwise leave it as it is. The cast cuts the fraction: 12345 by 100 shows 123.
                if (crossHairOn)
                    shown = v / (info->volumeUnit ? info->volumeUnit : 1);
                else if (m->info.marketType == 0 || m->info.marketType == 3 ||
                         m->IsIndexClass(info->classIndex))
                    shown = v / 100;
                value = std::to_string(static_cast<unsigned>(shown));
            }
        }
        std::string time;
        if (point) {
            const _TickData* day = nullptr;
            // The day is looked up by x because the point carries only hour and minute. Both edges
            // count, so on a border shared by two days the earlier one wins.
            for (size_t i = 0; i < trendSet.dayRects.size() && !day; ++i)
                if (trendSet.dayRects[i].left <= x && x <= trendSet.dayRects[i].right)
                    day = trendSet.Day(static_cast<int>(i));
            time = CursorTimeText(point->hour, point->minute, day, crossHairOn);
        }
        if (crossHairOn)
            DrawCrossHairAt(x, y, value, time, chartRect.right, chartRect.bottom - 16);
        else
            DrawCursorLabels(x, y, value, time, chartRect.right, chartRect.bottom - 16);
    }
    // The overlay figures in the header depend on the cursor, so they are redrawn with each move
    // while the crosshair is on.
    if (crossHairOn && OverlaysShown()) {
        if (Panel1->isVisibleTo(this))
            DrawOverlaySpreads(nullptr, headerOrigin.x, headerOrigin.y);
        else
            DrawHeaderLine(headerOrigin.x, nullptr);
    }
    const int sep = trendSet.GetSeparatorY();
    // The divider can be seized within four pixels either side. During a drag the distance no
    // longer matters, so a quick move does not lose it.
    if (trendSet.IsDividerDrag() || (sep > 0 && std::abs(y - sep) < 5)) {
        // This cursorIndex belongs to the form and picks the pointer's shape; it is not the tick
        // index of the same name in tickChart.
        cursorIndex = 1;
        if (trendSet.IsDividerDrag()) {
            auto lines = [&](int ly) {
                if (crossHairOn)
                    DrawDragLines(chartRect.left, ly, chartRect.left + trendSet.leftMargin, ly,
                                  chartRect.right - trendSet.rightMargin, ly, chartRect.right, ly);
                else
                    DrawDragLines(chartRect.left, ly, chartRect.right, ly, 0, 0, 0, 0);
            };
            // The line at the last height is passed again before the new one. A dividerDragY of 0
            // means this drag has no line yet, which is why FormMouseUp puts it back to 0.
            if (dividerDragY) lines(dividerDragY);
            lines(y);
            dividerDragY = y;
            dividerDragged = 1;
        }
    } else {
        cursorIndex = 0;
    }
    setCursor(cursorIndex == 1 ? Qt::SizeVerCursor : cursorIndex == 2 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// The tick chart's counterpart of TrackTrendCursor. The readout must come from TickReadout, with
// the packed time in hour, and byKey tells that y is the tick's own point and not a free pointer
// position.
void TRendForm::TrackTickCursor(int x, int y, const TrendPoint* readout, bool byKey) {
    if (crossHairOn) {
        WatchPage->show();
        WatchPage->raise();
        UpdateWatchPage(x, readout, false, false);
    } else {
        WatchPage->hide();
    }
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    const RECT plot = tickChart.GetPlotRect();
    if (info && m && x > plot.left && x <= plot.right && y >= plot.top && y <= plot.bottom) {
        std::string value;
        if (tickChart.separatorY < 0 || y <= tickChart.separatorY) {
            double p = byKey ? tickChart.PriceAtY(y, true) : tickChart.PriceAtY(y, false);
            if (p < 0) p = 0;
            const int decimals = convertedDisplay ? unitDecimals : info->decimals;
            char f[16];
            std::snprintf(f, sizeof(f), "%%6.%df", decimals);
            char b[48];
            const double factor = convertedDisplay ? priceFactor : 1.0;
            // For a key cursor the price unit factor is left out, and PriceAtY is told of the case
            // as well; the two choices go together.
            const int unit = byKey ? 1 : std::max(1, PriceUnitFactor(attr));
            std::snprintf(b, sizeof(b), f, p * unit * factor / (info->divisor ? info->divisor : 1));
            value = b;
        } else {
            const double v = tickChart.VolumeAtY(y);
            if (v >= 0) value = std::to_string(static_cast<unsigned>(v));
        }
        std::string time;
        if (readout) {
            DATETIME dt{};
            dt.FromPackTime(static_cast<PACKTIME>(readout->hour));
            // The year of the unpacked time is replaced by the market's before the conversion,
            // which can carry the time over into another day.
            dt.year = m->marketTime.year;
            const DATETIME refer = ReferMgr().ExchangeToRefer(attr.stock.market, dt);
            char b[32];
            std::snprintf(b, sizeof(b), crossHairOn ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d",
                          refer.month, refer.day, refer.hour, refer.minute);
            time = b;
        }
        if (crossHairOn)
            DrawCrossHairAt(x, y, value, time, chartRect.right, chartRect.bottom - 16);
        else
            DrawCursorLabels(x, y, value, time, chartRect.right, chartRect.bottom - 16);
    }
    if (tickDividerDrag || (tickChart.separatorY > 0 && std::abs(y - tickChart.separatorY) < 5)) {
        cursorIndex = 1;
        if (tickDividerDrag) {
            if (dividerDragY)
                DrawDragLines(chartRect.left, dividerDragY, chartRect.right, dividerDragY, 0, 0, 0, 0);
            DrawDragLines(chartRect.left, y, chartRect.right, y, 0, 0, 0, 0);
            dividerDragY = y;
            dividerDragged = 1;
        }
    } else {
        const RECT axis = tickChart.GetTimeAxisRect();
        const bool inAxis = x > axis.left && x < axis.right && y > axis.top && y < axis.bottom;
        // The horizontal shape stays for the whole drag, even when the pointer leaves the time
        // axis.
        cursorIndex = inAxis || timeAxisDrag ? 2 : 0;
        if (timeAxisDrag && tickChart.zoom > 0) {
            // The zoom is the width of a tick in pixels: a drag of 30 pixels to the left moves 15
            // ticks forward at zoom 2 and 60 at zoom 0.5. A drag to the right gives a negative
            // count.
            const int d = static_cast<int>((tickChart.panStartX - x) / tickChart.zoom);
            if (d != 0) {
                int f = std::max(tickChart.firstVisible, 0) + d;
                if (f < 0) f = 0;
                if (f >= tickChart.GetTickCount()) f = std::max(0, tickChart.GetTickCount() - 1);
                tickChart.firstVisible = f;
                // The start moves only when at least one whole tick was crossed, so small moves
                // add up: at zoom 5, moves of 2 pixels give 0, 0 and then 1 tick.
                tickChart.panStartX = x;
                RefreshChart(false);
            }
        }
    }
    setCursor(cursorIndex == 1 ? Qt::SizeVerCursor : cursorIndex == 2 ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

// ---- mouse

void TRendForm::FormMouseDown(int button, Qt::KeyboardModifiers, int x, int y) {
    Activate();
    // The two buttons are tested before the divider and the axis, so a click on them never starts
    // a drag. A rectangle without width means the button is not there, and the inclusive test
    // alone would still hit its corner.
    if (button == 1 && PtInRectInclusive(x, y, overlayButtonRect) &&
        overlayButtonRect.right > overlayButtonRect.left) {
        OverlayMenu();
        return;
    }
    if (button == 1 && PtInRectInclusive(x, y, optionButtonRect) &&
        optionButtonRect.right > optionButtonRect.left) {
        PostPageMessage(WM_PAGE_SHOW_TQUOTE);
        return;
    }
    const bool tick = (attr.viewFlags & VIEW_FLAG_TICK_CHART) && !(attr.viewFlags & VIEW_FLAG_PAGES);
    const bool trend = attr.viewFlags == 0;
    if (button == 1 && trend && std::abs(y - trendSet.GetSeparatorY()) < 5) {
        // The press only marks the drag; TrackTrendCursor draws its line on the moves that follow,
        // and FormMouseUp applies the new ratio.
        trendSet.SetDividerDrag(1);
        return;
    }
    if (button == 1 && tick && tickChart.separatorY > 0 && std::abs(y - tickChart.separatorY) < 5) {
        tickDividerDrag = true;
        return;
    }
    const RECT axis = tickChart.GetTimeAxisRect();
    if (tick && x > axis.left && x < axis.right && y > axis.top && y < axis.bottom) {
        timeAxisDrag = true;
        tickChart.panning = 1;
        tickChart.panStartX = x;
    }
}

void TRendForm::FormMouseMove(Qt::KeyboardModifiers, int x, int y) {
    // The raw position is recorded even when the handler leaves early below.
    mousePos = {x, y};
    if (!eventsWired) return;
    mouseTracked = true;
    if (ignoreMouseMove) {
        ignoreMouseMove = false;
        // Only the echo of the keys' own cursor (the pointer moved to the very point they put it on) is
        // skipped; any other move is the user's and the cursor follows it.
        if (x == mousePosChart.x && y == mousePosChart.y) return;
    }
    // A move by the user ends the keys' hold on the cursor, and RefreshCursorReadout follows the
    // pointer again.
    cursorByKey = false;
    TrackCursorAt(x, y);
}

// Repeats the readout at an unchanged place, for when the data or the layout under the cursor has
// changed.
void TRendForm::RefreshCursorReadout() {
    if (!eventsWired) return;
    if (!cursorByKey) {
        const QPoint c = mapFromGlobal(QCursor::pos());
        // A pointer outside the form is left alone, so the last readout stays.
        if (rect().contains(c)) FormMouseMove(Qt::NoModifier, c.x(), c.y());
        return;
    }
    // On the tick chart the keys' cursor keeps its tick while the ticks scroll and zoom under it.
    const _Tick& t = tickChart;
    const int k = t.cursorIndex, first = t.firstVisible;
    if ((attr.viewFlags & VIEW_FLAG_TICK_CHART) && !(attr.viewFlags & VIEW_FLAG_PAGES) && t.GetPricePoints() &&
        t.GetTicks() && first >= 0 && k >= first && k < t.endVisible) {
        // The same tick is found again by its index and its new x and y are taken from the fresh
        // points, so the cross moves with the tick.
        const TrendPoint& p = t.GetPricePoints()[k - first];
        mousePosChart = {p.x, p.y};
        const TrendPoint r = TickReadout(t.GetTicks()[k]);
        TrackTickCursor(p.x, p.y, &r, true);
        return;
    }
    // The minute trend, and a tick that has left the screen, fall back to whatever now lies at the
    // old position.
    TrackCursorAt(mousePosChart.x, mousePosChart.y);
}

void TRendForm::TrackCursorAt(int x, int y) {
    if (attr.viewFlags & VIEW_FLAG_PAGES) return;
    if (attr.viewFlags == 0) {
        bool past = false;
        const TrendPoint* p = trendSet.PointAtX(x, &past);
        // The trend's own cursor is set along with the readout, so that the arrow keys go on from
        // the place of the pointer.
        trendSet.SetCursorAtX(x);
        TrackTrendCursor(x, y, p, past);
    } else {
        const TICK* t = tickChart.SetCursorAtX(x);
        TrendPoint r{};
        if (t) r = TickReadout(*t);
        TrackTickCursor(x, y, t ? &r : nullptr, false);
    }
    mousePosChart = {x, y};
    // The two buttons are redrawn after the cursor's lines and labels.
    DrawOverlayButton(nullptr);
    DrawOptionButton(nullptr);
}

void TRendForm::FormMouseUp(int, Qt::KeyboardModifiers, int, int y) {
    auto finish = [this](bool redraw) {
        Panel1->update();
        // The mark is read before it is cleared. The chart is refreshed with a reload only if the
        // divider moved; a mere click on it refreshes without one.
        const bool reload = dividerDragged != 0;
        dividerDragged = 0;
        if (redraw) RefreshChart(reload);
        dividerDragY = 0;
    };
    if (attr.viewFlags == 0 && trendSet.IsDividerDrag()) {
        const RECT plot = trendSet.GetPlotRect();
        const float ratio =
            std::clamp(static_cast<float>(y - plot.top) / std::max(1, plot.bottom - plot.top), 0.1f, 0.9f);
        trendSet.SetPriceRatio(ratio);
        SetPriceVolumeRatio(ratio);
        KeepDividerRatio(ratio);
        trendSet.SetDividerDrag(0);
        finish(true);
    } else if (tickDividerDrag) {
        const RECT plot = tickChart.GetPlotRect();
        tickChart.priceRatio =
            std::clamp(static_cast<float>(y - plot.top) / std::max(1, plot.bottom - plot.top), 0.1f, 0.9f);
        tickDividerDrag = false;
        finish(true);
    }
    // Every drag ends at any release, including the pan along the time axis, which was already
    // applied during the moves and needs no further step.
    trendSet.SetDividerDrag(0);
    tickDividerDrag = false;
    timeAxisDrag = false;
    tickChart.panning = 0;
}

void TRendForm::FormDblClick(int, int) {
    if (attr.viewFlags & VIEW_FLAG_PAGES) return;
    if (crossHairOn) {
        EraseCrossHair();
        WatchPage->hide();
        crossHairOn = false;
    } else {
        // Nothing is drawn here; the cross appears with the next tracked move.
        crossHairOn = true;
        crossDrawnPos = {0, 0};
    }
}

// ---- menus

void TRendForm::PopupMenu1Popup() {
    // The base class prepares the menu first, and the visibility set below then overrides it.
    TDrawView::PopupMenu1Popup();
    if (QAction* h1 = PopupMenu1->findChild<QAction*>(QStringLiteral("H1")))
        h1->setVisible(attr.viewFlags == 0);
    const bool page = (attr.viewFlags & VIEW_FLAG_PAGES) != 0;
    if (page) {
        // Over a page both charts are offered as ways back, though an index has no tick chart.
        // Otherwise the chart already in view is hidden from the menu.
        Item("Minfm")->setVisible(true);
        Item("Tickfm")->setVisible(!IsIndexSecurity(attr.stock));
    } else if (TickChartShown()) {
        Item("Tickfm")->setVisible(false);
    } else {
        Item("Minfm")->setVisible(false);
    }
}

void TRendForm::N7Click(int tag) {
    ApplyGraphCount(tag == 1 ? 1 : 2);
    if (paneData) {
        paneData->trendPaneCount = attr.chartPaneCount;
        paneData->paneHeights[0] = paneData->paneHeights[1] = 0; // the graph count's share again
    }
    chartRect = {};
    FormResize();
    RefreshChart(false);
}

void TRendForm::N16Click(int target) {
    if (IsIndexSecurity(attr.stock)) return;
    // The tick chart and the return to the minute trend both start from a single day, so the added
    // days are dropped in either case.
    trendSet.DeleteAllButLast();
    // A negative target switches to the other chart; 1 asks for the minute trend and any other
    // value for the tick chart.
    if (target < 0) target = TickChartShown() ? 1 : 0;
    if (target == 1) {
        SetupInfoTabs(true);
        attr.viewFlags &= ~(VIEW_FLAG_PAGES | VIEW_FLAG_TICK_CHART);
        if (_TickData* d = trendSet.Last()) {
            // The remaining day may be a past one, so it is set back to the current trading day.
            d->tradeDate = CurrentTradingDay();
            d->isHistory = 0;
        }
    } else {
        SetupInfoTabs(false);
        // A tickAgent of -1 means no subscription yet. It is made at the first visit to the tick
        // chart and not repeated at later ones.
        if (tickAgent == -1) {
            tickAgent = CDataAgent::Subscribe({attr.stock, AGENT_TICK, 0, Handle(), SUBSCRIBE_WINDOW});
            RefreshTickPanels(true);
        }
        attr.viewFlags = (attr.viewFlags & ~VIEW_FLAG_PAGES) | VIEW_FLAG_TICK_CHART;
        tickChart.firstVisible = -1;
    }
    TabChooser->SetTabIndex(0);
    TabChooserChange(0);
    // Overlays do not survive the switch in either direction.
    if (overlayList) {
        overlayList->ReleaseData(Handle());
        delete overlayList;
        overlayList = nullptr;
    }
    overlaysOn = false;
    if (crossHairOn) EraseCrossHair();
    crossHairOn = false;
    WatchPage->hide();
    Panel2->hide();
    Panel3->hide();
    RefreshChart(true);
    // The buttons and the two overlay commands are set last because they depend on the view flags
    // changed above.
    SyncPeriodButtons();
    const bool minutes = !TickChartShown();
    for (const char* n : {"N13", "N15"})
        if (QAction* a = Item(n)) a->setVisible(minutes);
}

void TRendForm::N13Click() {
    // Overlays are the minute trend's: the tick chart's menu has no 商品叠加, and its hot key does nothing.
    if (TickChartShown()) return;
    STKPTR picked;
    if (PickSecurity(3, &picked)) AddOverlay(picked, true);
}

void TRendForm::OverlayMenu() {
    QMenu menu;
    auto isOverlay = [this](STKPTR s) {
        for (COverlappedStock* o = overlayList; o; o = o->next)
            if (o->stock.market == s.market && o->stock.index == s.index) return true;
        return false;
    };
    OverlayMenuItems items(menu, isOverlay, 20);
    const TMarketData* m = MarketOf(attr.stock);
    const STKINFO* info = attr.stock.GetInfo();
    // These securities get the fixed index family in the menu; the others get a list of the
    // overlays they already have.
    const bool indexFuture = m && (m->marketCode == 2300 || m->marketCode == 21004) && attr.stock.cls == 0;
    const bool isHs300 = info && info == FindCsi300Index();
    if (indexFuture || isHs300) {
        items.AddIndexFamily();
        menu.addSeparator();
    } else {
        for (COverlappedStock* o = overlayList; o; o = o->next)
            items.Add(o->stock);
        if (overlayList) menu.addSeparator();
    }
    items.AddCommands(OverlaysShown());
    setCursor(Qt::ArrowCursor);
    // exec returns only when the menu has closed, with null if nothing was chosen. It opens at the
    // lower left corner of the overlay button.
    QAction* chosen = menu.exec(mapToGlobal(QPoint(overlayButtonRect.left, overlayButtonRect.bottom)));
    if (!chosen) return;
    if (chosen == items.pick) {
        N13Click();
        return;
    }
    if (chosen == items.cancel) {
        N15Click();
        return;
    }
    STKPTR s;
    bool on = false;
    // An entry whose new state equals the present one changes nothing, so an overlay is not added
    // twice.
    if (!items.Picked(chosen, &s, &on) || on == isOverlay(s)) return;
    if (on) {
        AddOverlay(s, true);
        return;
    }
    // The walk holds the address of the link and not the node, so the first overlay is taken out
    // in the same way as a later one.
    COverlappedStock** link = &overlayList;
    while (*link && !((*link)->stock.market == s.market && (*link)->stock.index == s.index))
        link = &(*link)->next;
    if (!*link) return;
    COverlappedStock* gone = *link;
    *link = gone->next;
    // Cut from the list before it is released and deleted, so that neither step can reach the
    // overlays that stay.
    gone->next = nullptr;
    gone->ReleaseData(Handle());
    delete gone;
    if (!overlayList) overlaysOn = false;
    SubscribeSeries(0);
    RefreshChart(true);
    PostFrame(WM_UPDATE_SUBSCRIPTION, 0, 0);
}

// ---- trading days and the history recall

DATETIME TRendForm::CurrentTradingDay() const {
    const TMarketData* m = MarketOf(attr.stock);
    if (!m) return {};
    // A night session counts towards a later trading day, so the market's date is converted.
    // Without a market the result is an empty date.
    return m->NightToTradeDay(m->tradeDate);
}

bool TRendForm::IsTradingDayOfView(const DATETIME& d) const {
    const TMarketData* m = MarketOf(attr.stock);
    if (!m) return false;
    const DATETIME night = m->TradeDayToNight(d);
    // Both tests are needed: a trading day whose night falls on a weekend night is not a day this
    // view can show.
    return m->IsTradingDay(d) && !m->IsWeekendNight(&night);
}

bool TRendForm::NextTradingDayBack(DATETIME* d) const {
    // At least one day is always taken off, so the date passed in is never the result. The limit
    // ends the search when the calendar has no trading day, and the date is then 400 days earlier.
    for (int i = 0; i < 400; ++i) {
        d->PrevDay();
        if (IsTradingDayOfView(*d)) return true;
    }
    return false;
}

void TRendForm::StepTradingDay(bool forward) {
    _TickData* s = trendSet.Day(0);
    if (!s) return;
    DATETIME d = s->tradeDate;
    for (int i = 0; i < 400; ++i) {
        if (forward)
            d.NextDay();
        else
            d.PrevDay();
        if (IsTradingDayOfView(d)) break;
    }
    const DATETIME today = CurrentTradingDay();
    s->tradeDate = d;
    s->tradeDate.ClearTime();
    // Stepping forward onto the current day turns the past day back into the live one, read
    // through the loaders for today. Any other step loads history.
    if (!forward || !d.SameDate(today)) {
        s->isHistory = 1;
        // The last argument is false where a day on the chart is replaced, as here, and true for a
        // day newly added beside the others.
        LoadDayAndOverlays(s, requestTag, false);
    } else {
        s->isHistory = 0;
        LoadTodayTrend();
        LoadTodayOverlays();
    }
    RefreshChart(false);
}

void TRendForm::AddEarlierDay() {
    _TickData* oldest = trendSet.Day(0);
    if (!oldest) return;
    // Date and overlays are copied out first, because after AddHistoryDay the added day is Day(0)
    // and the old first day has moved on.
    const DATETIME from = oldest->tradeDate;
    const uint8_t hasOverlays = oldest->hasOverlays;
    const int32_t count = oldest->overlayCount;
    STKPTR stocks[kMaxOverlays];
    std::copy(std::begin(oldest->overlayStocks), std::end(oldest->overlayStocks), std::begin(stocks));
    if (!trendSet.AddHistoryDay(nullptr, 0, attr)) return;
    _TickData* d = trendSet.Day(0);
    d->tradeDate = from;
    // The new day still carries the date of the old first day, and one step back from it gives the
    // trading day before.
    NextTradingDayBack(&d->tradeDate);
    d->tradeDate.ClearTime();
    d->hasOverlays = hasOverlays;
    d->overlayCount = count;
    std::copy(std::begin(stocks), std::end(stocks), std::begin(d->overlayStocks));
    LoadDayAndOverlays(d, requestTag, true);
    RefreshChart(false);
}

void TRendForm::RecallHistory(int tag) {
    if (attr.viewFlags != 0) return;
    // Tag 10 opens the date picker, while 0 to 9 ask for 1 to 10 days on the chart.
    if (tag == 10) {
        TDatePickerDlg dialog(plat::DialogOwner(this));
        const int result = dialog.exec();
        if (result == 1) {
            const QDate q = dialog.MonthCalendar1->selectedDate();
            DATETIME d{};
            d.SetDate(q.year(), q.month(), q.day());
            ShowHistoryDay(d);
        }
        return;
    }
    if (tag < 0 || tag > 9) return;
    const int wanted = tag + 1;
    int n = trendSet.DayCount();
    const DATETIME today = CurrentTradingDay();
    auto backToToday = [&](bool redraw) {
        _TickData* s = trendSet.Day(0);
        s->tradeDate = today;
        s->isHistory = 0;
        LoadTodayTrend();
        if (redraw) RefreshChart(false);
    };
    if (wanted == 1 && n == 1) {
        // The current day alone is already what was asked for, so nothing is loaded again.
        if (!trendSet.Day(0)->isHistory && trendSet.Day(0)->tradeDate.SameDate(today)) return;
        backToToday(true);
        return;
    }
    if (n == 0 || n == wanted) return;
    if (n > wanted) {
        while (trendSet.DayCount() > wanted)
            trendSet.DeleteFirst();
        RefreshChart(false);
        return;
    }
    // A single past day gives way to the current one first, so that the days added below run back
    // from today.
    if (n == 1 && trendSet.Day(0)->isHistory) backToToday(false);
    DATETIME date = trendSet.Day(0)->tradeDate;
    const uint8_t hasOverlays = trendSet.Day(0)->hasOverlays;
    const int32_t count = trendSet.Day(0)->overlayCount;
    STKPTR stocks[kMaxOverlays];
    std::copy(std::begin(trendSet.Day(0)->overlayStocks), std::end(trendSet.Day(0)->overlayStocks),
              std::begin(stocks));
    int added = 0;
    // The loop ends early if a day cannot be added, and the chart then shows as many as there was
    // room for.
    while (trendSet.DayCount() < wanted && trendSet.AddHistoryDay(nullptr, 0, attr))
        ++added;
    if (added == 0) return;
    // The added days lie at the front, oldest first, so they are filled from the back while the
    // date walks into the past. Going from 2 days to 5, Day(2) gets the day just before the old
    // first one and Day(0) the earliest.
    for (int i = added - 1; i >= 0; --i) {
        _TickData* d = trendSet.Day(i);
        NextTradingDayBack(&date);
        d->tradeDate = date;
        d->tradeDate.ClearTime();
        d->isHistory = 1;
        d->hasOverlays = hasOverlays;
        d->overlayCount = count;
        std::copy(std::begin(stocks), std::end(stocks), std::begin(d->overlayStocks));
        LoadDayAndOverlays(d, requestTag, true);
    }
    RefreshChart(false);
}

void TRendForm::ShowHistoryDay(const DATETIME& date) {
    const DATETIME today = CurrentTradingDay();
    DATETIME d = date;
    d.ClearTime();
    // A date without trading moves back to the last trading day before it, so a Sunday normally
    // gives the Friday.
    for (int i = 0; i < 400 && !IsTradingDayOfView(d); ++i)
        d.PrevDay();
    // A later date than the current trading day shows the current one.
    if (d > today) d = today;
    bool force = false;
    if (trendSet.DayCount() == 0) {
        // An empty chart is given one day without data to hold the request; if there is still
        // none, the message is shown and nothing is loaded.
        trendSet.SetTrend(nullptr, 0, attr);
        if (trendSet.DayCount() == 0) {
            ShowModalMessage("内存不足，图形无法显示。", plat::kTitleError,
                             plat::MB_ICONERROR | plat::MB_TOPMOST);
            return;
        }
        if (OverlaysShown()) {
            int i = 0;
            // Each overlay gets its numbered slot in the new day, up to kMaxOverlays.
            for (COverlappedStock* o = overlayList; o && i < kMaxOverlays; o = o->next, ++i)
                trendSet.Last()->SetOverlayTrend(nullptr, 0, o->stock, i);
        }
    } else if (trendSet.DayCount() > 1) {
        trendSet.DeleteAllButLast();
        // After days were dropped the chart must be redrawn even if the one left already has the
        // wanted date.
        force = true;
    }
    _TickData* s = trendSet.Last();
    // Nothing is loaded when the day on show has this date and its history flag agrees with it.
    if (s->tradeDate.SameDate(d) && !force && (s->isHistory != 0) == !d.SameDate(today)) return;
    s->tradeDate = d;
    s->isHistory = d.SameDate(today) ? 0 : 1;
    if (s->isHistory) {
        s->stock = attr.stock;
        if (!s->HasOverlayBuffer(0)) {
            // The date is saved and the flag set again around SetRawTrend, so that the load below
            // asks for the chosen day whatever that call does to them.
            const DATETIME keep = s->tradeDate;
            s->SetRawTrend(nullptr, 0, attr);
            s->tradeDate = keep;
            s->isHistory = 1;
        }
        LoadDayAndOverlays(s, requestTag, false);
    } else {
        LoadTodayTrend();
        LoadTodayOverlays();
    }
    RefreshChart(false);
}
