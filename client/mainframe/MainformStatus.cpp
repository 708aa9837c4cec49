// The status bar's panels: index strip, news ticker, page name, connection indicator and clock; and the
// frame's resize handling of the windows that depend on its size.
#include "mainframe/Mainform.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataAgent.h"
#include "marketdata/DataCenter.h"
#include "marketdata/NewsIndex.h"
#include "platform/SysTime.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/PageBar.h"

#include <QMenu>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Width in pixels of one index slot. DrawIndexSlot's fixed offsets, up to the separator at 227,
// all lie inside it, and IndexStripWidth cuts the strip in steps of it, so a new width means new
// offsets too.
constexpr int kSlotWidth = 228;
constexpr plat::Color kStatusFace = plat::Rgb(236, 233, 216);

// The cast is unchecked, and callers test the result for null before using it.
SBStockDataCenter* StatusBarCenter() {
    return static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
}

// fmt must take exactly one double; text beyond 63 characters is cut off.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

// The width is measured with the font selected at that moment, so the caller selects its font
// first.
void RightAligned(plat::Canvas& dc, int right, int y, const std::string& text) {
    dc.TextOut(right - dc.GetTextExtent(text).cx, y, text);
}

void Line(plat::Canvas& dc, int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
}

// Shows a view of this type in the page: an existing pane of that type is activated and, when another
// pane is maximised, maximised in its place; otherwise the active pane's view is replaced.
TMultiViewChild* ShowViewOfType(TMultiViewMain* page, const VIEW_ATTR_15& a, bool* existing) {
    if (TMultiViewChild* p = page->FindView(a.viewType, 1)) {
        page->SetActivePane(p);
        // The maximise request is posted, not carried out here, so it is handled after the caller
        // has finished telling the pane what to show.
        if (page->maximizedPane && page->maximizedPane != p)
            plat::PostMessage(page->Handle(), WM_PAGE_MAXIMIZE_PANE, 0,
                              static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(p)));
        *existing = true;
        // The attributes in a are not applied to a pane that already existed. The existing flag
        // tells the caller that it must hand over the content itself.
        return p;
    }
    *existing = false;
    if (!page->activePane || !page->activePane->node) return nullptr;
    return page->ReplaceView(page->activePane->node, a, 1, 1, 1);
}

} // namespace

// A strip that fits keeps its width; otherwise it shrinks to whole slots, so that no index is cut
// in half. With a strip of 684 and room for 500, 500 / 228 gives 2 slots, hence 456. Negative room
// counts as 0 and gives 0.
int IndexStripWidth(int stripWidth, int room) {
    room = std::max(0, room);
    if (stripWidth <= room) return stripWidth;
    return room / kSlotWidth * kSlotWidth;
}

// sourceX is the panel's left edge within the status bar. Each panel copies its own stretch of the
// one bitmap, so the picture runs on across panel borders; without a bitmap a plain colour is
// used.
void TMFrame::CopyStatusBackground(plat::Canvas& dc, const plat::Rect& r, int sourceX) const {
    if (StatusBarBitmap.isNull()) {
        dc.FillRect(r, kStatusFace);
        return;
    }
    dc.BitBlt(r.left, r.top, r.Width(), r.Height(), StatusBarBitmap, sourceX, 0);
}

// ---- index strip

void TMFrame::Panel2Draw(plat::Canvas& dc, const plat::Rect& r) {
    CopyStatusBackground(dc, r, 0);
    for (int slot = 0; slot < 3; ++slot)
        DrawIndexSlot(slot, dc, r);
}

// The result has three stages: not shown when the slot has no security, name alone when there is
// no quote, and all figures once quoted is set. DrawIndexSlot relies on these two flags.
StatusIndexSlot TMFrame::IndexSlotContent(int slot) const {
    StatusIndexSlot s;
    SBStockDataCenter* sb = StatusBarCenter();
    const STKINFO* info = sb ? sb->GetStkInfo(slot) : nullptr;
    if (!info) return s;
    s.shown = true;
    s.name = sb->GetName(slot);
    const STKPTR p(info);
    // The market index is checked against the count before the table is read, and the quote is
    // fetched only if that market's entry exists.
    const STKQUOTE* q = info->marketIndex < GetMarketCount() && MarketTable.markets[info->marketIndex]
                            ? p.GetQuote()
                            : nullptr;
    if (!q) return s;
    s.quoted = true;
    // Prices are stored as scaled integers, and a divisor of 0 falls back to 1000. With 1000, a
    // last of 3250120 against a reference of 3245000 shows as 3250.12 and +5.12, in red.
    const double divisor = info->divisor ? info->divisor : 1000;
    const int32_t last = ValueOrZero(static_cast<int32_t>(q->last));
    const int32_t ref = ValueOrZero(static_cast<int32_t>(GetRefPrice(info)));
    // If either price is 0 the change stays 0, so a missing price does not appear as a huge move.
    const double change = last && ref ? (static_cast<double>(last) - ref) / divisor : 0.0;
    s.priceColor = last == ref  ? SkinColors.statusText
                   : last > ref ? SkinColors.statusTextRed
                                : SkinColors.statusTextGreen;
    s.last = Format("%.2f", last / divisor);
    s.change = Format("%+.2f", change);
    double v = q->amount;
    // The third figure is the amount unless the slot's column asks for volume or open interest; a
    // volume unit of 0 counts as 1.
    if (sb->GetColumn(slot) == COL_VOLUME)
        v = q->volume / (info->volumeUnit ? info->volumeUnit : 1);
    else if (sb->GetColumn(slot) == COL_OPEN_INT)
        v = q->openInterest;
    s.figure = ScaledFigure(v, "%.0f");
    return s;
}

void TMFrame::DrawIndexSlot(int slot, plat::Canvas& dc, const plat::Rect& r) {
    const StatusIndexSlot s = IndexSlotContent(slot);
    if (!s.shown) return;
    const int x0 = r.left + slot * kSlotWidth;
    dc.SaveDC();
    dc.SelectFont(plat::CreateFont({"宋体", 12, 700}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    // An empty name is measured as a space, so the line still has a height to be centred by.
    const int nameHeight = dc.GetTextExtent(s.name.empty() ? std::string(" ") : s.name).cy;
    const int y = r.top + (r.Height() - nameHeight) / 2;
    dc.SetTextColor(SkinColors.statusText);
    dc.TextOut(x0 + 9, y, s.name);
    if (s.quoted) {
        dc.SetTextColor(s.priceColor);
        RightAligned(dc, x0 + 86, y, s.last);
        RightAligned(dc, x0 + 149, y, s.change);
        dc.SetTextColor(SkinColors.statusTextYellow);
        RightAligned(dc, x0 + 219, y, s.figure);
        dc.SetPen(SkinColors.statusCol);
        Line(dc, x0 + 227, y + 1, x0 + 227, y + nameHeight - 1);
    }
    dc.RestoreDC();
}

void TMFrame::Panel2DblClick(int x) {
    // The limits are literals, not derived from kSlotWidth, so they must be adjusted together with
    // it. An x of 300 gives slot 1; everything from 448 on gives slot 2.
    const int slot = x < 220 ? 0 : x >= 448 ? 2 : 1;
    SBStockDataCenter* sb = StatusBarCenter();
    const STKINFO* info = sb ? sb->GetStkInfo(slot) : nullptr;
    if (info) ShowStockTrend(STKPTR(info));
}

void TMFrame::ShowStockTrend(const STKPTR& stock) {
    if (!stock.GetInfo() || !PageContainer) return;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_TREND, &a);
    a.stock = stock;
    a.currentBlock = TBlockGroup::FindBlockOfStock(a.stock);
    // Read before any pane is touched, so the chart gets the mode in force when the call came.
    const bool tick = T1->isChecked();
    FrameSeams& seams = GetFrameSeams();
    PageContainer->ShowInLinkedViews(a, PageContainer->maximizedPane != nullptr);
    bool existing = false;
    TMultiViewChild* p = ShowViewOfType(PageContainer, a, &existing);
    if (!p) return;
    if (existing) {
        // A linked pane has just been shown the index; one that is not linked is told here.
        if (!p->linked) p->Notify(NOTIFY_SHOW_STOCK, a.stock, a.currentBlock, 0);
        if (seams.setTrendTickMode) seams.setTrendTickMode(p, tick);
    } else if (!tick && seams.setTrendTickMode) {
        // A newly created view is told the mode only when tick mode is off, whereas an existing
        // pane is told either way.
        seams.setTrendTickMode(p, false);
    }
}

// ---- news ticker

void TMFrame::Panel1Draw(plat::Canvas& dc, const plat::Rect& r) {
    CopyStatusBackground(dc, r, Panel2->width());
    if (TickerMessages.empty()) return;
    // The panel paints into its own memory bitmap, so the 30 ms scroll does not flicker.
    dc.SaveDC();
    dc.SelectFont(plat::CreateFont({"宋体", 12, 400}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(SkinColors.statusText);
    const int y = r.top + (r.Height() - dc.GetTextExtent("\xBB\xA6").cy) / 2; // 沪
    // At offset 0 the first message starts at the right edge, and each step moves it one pixel
    // left. Timer2Timer drops the front message once it has left the panel and sets the offset to
    // the width less 30, which puts the next one at x = 30, where it already stood.
    int x = r.left + r.Width() - TickerOffset;
    for (auto it = TickerMessages.begin(); it != TickerMessages.end() && x < r.right; ++it) {
        dc.TextOut(x, y, it->text);
        x += it->width + 30;
    }
    dc.RestoreDC();
}

void TMFrame::Panel1DblClick(int x) {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    if (cfg->GetInt(kWebNews) == 1 &&
        cfg->GetString(kNewsUrl).empty())
        return;
    if (!PageContainer) return;
    const TickerNode* hit = nullptr;
    // Inverts the drawing position: at is the distance from the first message's left edge. With a
    // width of 600 and an offset of 100, a click at 520 gives 20.
    int at = x + TickerOffset - Panel1->width();
    if (at > -16) {
        for (const TickerNode& n : TickerMessages) {
            // The 30-pixel gap is shared between its neighbours, 15 each. With widths 100 and 80,
            // at = 120 misses the first (115), becomes -10 and hits the second. The 30 must match
            // the gap in Panel1Draw.
            if (n.width + 15 > at) {
                hit = &n;
                break;
            }
            at -= n.width + 30;
        }
    }
    if (!hit) {
        if (FrameToolButton* news = ToolBar1->Find("ToolButton5"); news && news->onClick) news->onClick();
        return;
    }
    // Copied because hit points into the ticker list, which may change while the view is being
    // opened.
    const std::string text = hit->text;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_NEWS, &a);
    bool existing = false;
    TMultiViewChild* p = ShowViewOfType(PageContainer, a, &existing);
    if (!p) return;
    NEWS_ENTRY e{};
    if (NewsIndex.FindByTitle(0, text.c_str(), &e))
        plat::PostMessage(p->Handle(), WM_NEWS_SHOW_ITEM, static_cast<plat::WParam>(e.type >> 1),
                          static_cast<plat::LParam>(e.sortKey));
}

// ---- page name

void TMFrame::Panel3Draw(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, DisplayColor(54));
    dc.SaveDC();
    dc.SelectFont(plat::CreateFont({"Tahoma", 14, 700}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(DisplayColor(52));
    // Centred in the panel's height: the page name's characters are whole in the status bar.
    const int textHeight = dc.GetTextHeight();
    // The lower bound of 0 keeps text taller than the panel from starting above its top edge.
    dc.TextOut(r.left + 2, r.top + std::max(0, (r.bottom - r.top - textHeight) / 2), PageNameText);
    dc.RestoreDC();
}

void TMFrame::Panel3Click() {
    if (PopupMenu2) PopupMenu2->popup(Panel3->mapToGlobal(QPoint(Panel3->width() + 1, -1)));
}

// ---- connection indicator

void TMFrame::Panel5Draw(plat::Canvas& dc, const plat::Rect& r) {
    const int sw = StatusBar->width();
    CopyStatusBackground(dc, r, sw - Panel6->width() - Panel5->width());
    const bool congested = Panel5Tag < 0;
    // Panel5Tag holds two things: its sign is the congestion state and its size the lit byte,
    // counted from 1. A tag of -3 means congested with byte 2 lit; 0 means offline and lights
    // nothing.
    const int lit = std::abs(Panel5Tag) - 1; // byte index of the lit character, -1 none
    dc.SaveDC();
    dc.SelectFont(plat::CreateFont({"Tahoma", 16, 700}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    int x = r.left + 11;
    // The light walks over the title's bytes; a two-byte character is lit as a whole.
    for (size_t i = 0; i < BrandText.size();) {
        // A lead byte at the very end counts as a single byte, so a cut-off character cannot run
        // past the text.
        const size_t n =
            plat::IsGbkLeadByte(static_cast<uint8_t>(BrandText[i])) && i + 1 < BrandText.size() ? 2 : 1;
        const std::string ch = BrandText.substr(i, n);
        const plat::Size s = dc.GetTextExtent(ch);
        // A two-byte character at i = 2 is lit for both 2 and 3, so it stays lit for two steps of
        // the light.
        const bool on = lit >= static_cast<int>(i) && lit < static_cast<int>(i + n);
        dc.SetTextColor(on ? SkinColors.statusTextRed : SkinColors.statusText);
        dc.TextOut(x, r.top + (r.Height() - s.cy) / 2, ch);
        x += s.cx;
        i += n;
    }
    // The antenna: a two-line bar, a two-pixel mast and slanted strokes under the bar.
    const plat::Color ink = congested ? SkinColors.statusTextRed : SkinColors.statusText;
    const int ax = x + 5, base = r.top + r.Height() / 2 + 6;
    dc.SetPen(ink);
    Line(dc, ax, base - 11, ax + 10, base - 11);
    Line(dc, ax, base - 10, ax + 10, base - 10);
    Line(dc, ax + 4, base - 9, ax + 4, base - 2);
    Line(dc, ax + 5, base - 9, ax + 5, base - 2);
    Line(dc, ax + 1, base - 9, ax + 4, base - 6);
    Line(dc, ax + 9, base - 9, ax + 6, base - 6);
    // The state: a cross offline, two bars congested, four bars normal.
    const int mx = ax + 13;
    if (Panel5Tag == 0) {
        // Each diagonal is drawn twice, one pixel apart, to make the cross two pixels thick.
        for (int d = 0; d < 2; ++d) {
            Line(dc, mx + d, base - 9, mx + d + 7, base - 2);
            Line(dc, mx + 6 + d, base - 9, mx - 1 + d, base - 2);
        }
    } else {
        // Bars stand on base, 5 pixels apart and 2 wide, with heights 2, 5, 8 and 11.
        const int bars = congested ? 2 : 4;
        for (int i = 0; i < bars; ++i)
            dc.FillRect(plat::Rect{mx + 5 * i, base - (2 + 3 * i), mx + 5 * i + 2, base}, ink);
    }
    dc.RestoreDC();
}

// ---- clock

void TMFrame::Panel6Draw(plat::Canvas& dc, const plat::Rect& r) {
    CopyStatusBackground(dc, r, StatusBar->width() - Panel6->width());
    const plat::SystemTime t = plat::GetLocalTime();
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d", t.wHour, t.wMinute);
    dc.SaveDC();
    dc.SelectFont(plat::CreateFont({"Arial", 16, 400}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(SkinColors.statusText);
    // Height is taken from a fixed digit, so the text's vertical position does not depend on the
    // time shown.
    dc.TextOut(r.left + 1, r.top + (r.Height() - dc.GetTextExtent("8").cy) / 2, text);
    dc.RestoreDC();
}

// ---- frame resize

void TMFrame::FormResize() {
    // The line tool box follows the frame's right edge.
    if (LineToolBox) PlaceLineToolBox();
    if (DrawGrid1->isVisible()) {
        // At least 1, as it is used as a divisor below.
        const int colWidth = std::max(1, QuoteBoardColWidth);
        // 150 pixels of the frame are kept back from the board. At a width of 1000 with five
        // columns of 200, 850 is too little for 1000, so 850 / 200 leaves 4 columns; one column
        // always remains.
        if (width() - 150 < colWidth * QuoteBoardColumns()) {
            DrawGrid1->SetColCount(std::max(1, (width() - 150) / colWidth));
            LayoutQuoteBoard(true);
        }
        RefillQuoteBoard();
        // Must follow the column change, since UpdateSubscription takes as many of the block's
        // members as the grid has cells. The incremental form sends nothing when the list is
        // unchanged, which suits the many calls of a resize.
        UpdateSubscription(true);
        DrawGrid1->update();
    } else {
        UpdateSubscription(true);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(PageLeftPanel),
          static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Panel3),
          static_cast<QWidget*>(Panel5), static_cast<QWidget*>(Panel6), static_cast<QWidget*>(PageBar)})
        w->update();
    if (MenuBar && MenuBar->GetHandle()) plat::InvalidateRect(MenuBar->GetHandle(), nullptr, false);
}
