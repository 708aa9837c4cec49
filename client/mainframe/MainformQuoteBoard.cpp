// The quote board: one card per member of a chosen block at the right edge of the frame, with its
// measuring, layout, drawing and the handlers of its menu and mouse.
#include "mainframe/Mainform.h"

#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/DataAgent.h"
#include "marketdata/ReferMgr.h"
#include "network/PushRecords.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/Cview.h"
#include "views/FrameServices.h"

#include <QMenu>

#include <algorithm>
#include <cstdio>

namespace {

// Font numbers count from 1, so DisplayFont(1) reads fonts[0]. There is no range check, and 0
// would read before the array.
plat::Font DisplayFont(int n) {
    return plat::CreateFont(DisplayFontSpec(DisplaySettings.fonts[n - 1]));
}

// A height written as text height x 1.4: that, plus 0.5, truncated.
int Scaled(int height) {
    // A text height of 12 gives 16.8 + 0.5 = 17.3, so 17.
    return static_cast<int>(height * 1.4 + 0.5);
}

// The fonts of a card and the heights of its bands.
struct CardMetrics {
    // These font numbers and the sample texts below are the ones MeasureQuoteBoard uses to size
    // the grid's cells. Change both places together, or the bands no longer fit the row.
    plat::Font name = DisplayFont(1), time = DisplayFont(8), head = DisplayFont(9), tail = DisplayFont(11),
               band = DisplayFont(15);
    int nameBand = 0, timeBand = 0, priceBand = 0, lowHighBand = 0;

    // Measuring selects fonts into the canvas and leaves the last one there, so drawing code must
    // select its own font before each text and restore the canvas afterwards.
    explicit CardMetrics(plat::Canvas& dc) {
        auto height = [&](const plat::Font& f, const char* sample) {
            dc.SelectFont(f);
            return dc.GetTextExtent(sample).cy;
        };
        nameBand = Scaled(height(name, "\xC5\xB7\xD4\xAA\xC3\xC0\xD4\xAA")); // 欧元美元
        timeBand = Scaled(height(time, "00:00:00"));
        priceBand = Scaled(std::max(height(head, "0000"), height(tail, "0.0")));
        lowHighBand = Scaled(height(band, "L:00.0000 "));
    }
};

std::string PriceText(const char* prefix, int32_t value, const STKINFO* info) {
    char fmt[16], text[64];
    // The format is built in two steps: prefix "L:" with 4 decimals becomes "L:%.4f", and a value
    // of 108523 with divisor 10000 then prints "L:10.8523". The prefix becomes part of a format
    // string, so it must not contain a percent sign.
    std::snprintf(fmt, sizeof(fmt), "%s%%.%df", prefix, info->decimals);
    std::snprintf(text, sizeof(text), fmt,
                  ValueOrZero(value) / static_cast<double>(info->divisor ? info->divisor : 1));
    return text;
}

STKPTR MemberStock(const BLOCKMEMBER& m) {
    // The index is narrowed to 16 bits here, the same width RedrawQuoteBoardStock compares.
    return STKPTR(m.market, m.cls, static_cast<uint16_t>(m.index));
}

void FillBand(plat::Canvas& dc, const plat::Rect& band, plat::Color fill, const plat::Font& font,
              plat::Color ink, const std::string& text) {
    dc.FillRect(band, fill);
    dc.SelectFont(font);
    dc.SetTextColor(ink);
    // DrawText takes a pointer to a modifiable rectangle, so it works on a copy and the caller's
    // band stays as it was.
    plat::Rect r = band;
    dc.DrawText(text, &r, plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
}

} // namespace

// ---- measuring and layout

void TMFrame::MeasureQuoteBoard() {
    auto extent = [](int font, const char* sample) { return plat::TextExtent(DisplayFont(font), sample); };
    const plat::Size N = extent(1, "\xC5\xB7\xD4\xAA\xC3\xC0\xD4\xAA"); // 欧元美元
    const plat::Size T = extent(8, "00:00:00");
    const plat::Size H = extent(9, "0000");
    const plat::Size P = extent(11, "0.0");
    const plat::Size L = extent(15, "L:00.0000 ");
    // The name, time, price and low/high texts are stacked, so their heights add up; head and tail
    // of the price stand side by side, so only the taller one counts.
    QuoteBoardRowHeight = Scaled(N.cy + T.cy + std::max(P.cy, H.cy) + L.cy);
    // The widest row decides: head plus tail, the name, the time, or two low/high texts next to
    // each other. The row height is in the list too, so a card is never narrower than it is tall.
    QuoteBoardColWidth = std::max({H.cx + P.cx, N.cx, T.cx, 2 * L.cx, QuoteBoardRowHeight});
    DrawGrid1->SetDefaultRowHeight(QuoteBoardRowHeight);
    DrawGrid1->SetDefaultColWidth(QuoteBoardColWidth);
}

// With fitWidth the column count is fixed and the grid's width follows it; without it the width is
// given and the column count follows.
void TMFrame::LayoutQuoteBoard(bool fitWidth) {
    // The width is a divisor below, and this floor keeps it from being zero before the board has
    // been measured.
    const int colWidth = std::max(1, QuoteBoardColWidth);
    if (fitWidth) {
        DrawGrid1->resize(colWidth * QuoteBoardColumns(), DrawGrid1->height());
    } else {
        // The user moved the splitter: as many whole columns as fit, at most three; never less than one.
        const int columns = std::min(DrawGrid1->width() / colWidth, 3);
        DrawGrid1->SetColCount(std::max(columns, 1));
        // With cards 100 wide, a grid of 250 gets 2 columns and one of 450 gets 3. One of 60 fits
        // none, so it is set to one column and widened to 100.
        if (columns < 1) DrawGrid1->resize(colWidth, DrawGrid1->height());
    }
    LayoutChildren();
    // This comes last because the row count depends on the column count and on the grid height
    // left by LayoutChildren.
    RefillQuoteBoard();
}

void TMFrame::RefillQuoteBoard() {
    QPalette pal = DrawGrid1->palette();
    pal.setColor(QPalette::Base, controls::ToQColor(DisplayColor(17)));
    DrawGrid1->setPalette(pal);
    int rows = 1;
    if (QuoteBoardBlock) {
        const int columns = std::max(1, QuoteBoardColumns());
        // The division rounds up so a part-filled last row counts: 7 members in 3 columns need (7
        // + 2) / 3 = 3 rows. The next line caps this at what the grid's height holds, and members
        // beyond that are not shown.
        const int needed = (QuoteBoardBlock->Count() + columns - 1) / columns;
        rows = std::min(needed, DrawGrid1->height() / std::max(1, QuoteBoardRowHeight));
    }
    // One row stays even with no block or an empty one, because the first cell carries the hint
    // text drawn by DrawGrid1DrawCell.
    DrawGrid1->SetRowCount(std::max(rows, 1));
    DrawGrid1->update();
}

int TMFrame::QuoteBoardColumns() const {
    return DrawGrid1->ColCount();
}

// ---- drawing

bool TMFrame::QuoteBoardCard(int index, QuoteCard* card) const {
    const BLOCKINFO* block = QuoteBoardBlock;
    // A false return leaves the card without usable content. That covers no block, a cell past the
    // last member, and a stock whose info or quote is absent.
    if (!block || index < 0 || index >= block->Count()) return false;
    const STKPTR s = MemberStock(block->members[index]);
    const STKINFO* info = s.GetInfo();
    const STKQUOTE* q = s.GetQuote();
    if (!info || !q) return false;
    card->stock = s;
    card->name.assign(info->name, strnlen(info->name, sizeof(info->name)));
    // the time of the last quote in the selected reference zone
    const uint32_t hms = ReferMgr().ExchangeToReferHms(s.market, q->time);
    char time[16];
    std::snprintf(time, sizeof(time), "%02d:%02d:%02d", TickHour(hms), TickMinute(hms), TickSecond(hms));
    card->time = time;
    // the last digits are enlarged: the point and one decimal with them, or the last two digits
    const std::string price = PriceText("", static_cast<int32_t>(q->last), info);
    // With 4 decimals "1.2345" splits into "1.23" and "45"; with 1 decimal "123.4" splits into
    // "12" and "3.4". A text under 3 characters goes wholly into the tail, which also keeps the
    // subtraction below from wrapping.
    const size_t tail = price.size() < 3 ? price.size() : info->decimals == 1 ? 3 : 2;
    card->head = price.substr(0, price.size() - tail);
    card->tail = price.substr(price.size() - tail);
    // The colour comes from the last price against the previous settlement, and only the enlarged
    // tail wears it; the head is drawn in a fixed colour.
    card->tailColor = GetPriceColor(static_cast<int32_t>(q->last), static_cast<int32_t>(q->prevSettle));
    card->low = PriceText("L:", static_cast<int32_t>(q->low), info);
    card->high = PriceText("H:", static_cast<int32_t>(q->high), info);
    return true;
}

void TMFrame::DrawGrid1DrawCell(int col, int row, const plat::Rect& R, plat::Canvas& dc) {
    // Cells are numbered row by row: with 3 columns, row 1 and column 2 is member 5.
    const int i = row * std::max(1, QuoteBoardColumns()) + col;
    QuoteCard card;
    dc.SaveDC();
    dc.SetBkMode(plat::BK_TRANSPARENT);
    if (!QuoteBoardCard(i, &card)) {
        const BLOCKINFO* block = QuoteBoardBlock;
        // The hint appears in the first cell alone, and only if no block is chosen or the block is
        // empty. A member that merely lacks its info or quote leaves the cell blank instead.
        if (col == 0 && row == 0 && !(block && i < block->Count())) {
            dc.SelectFont(plat::CreateFont({"宋体", -12, 400}));
            dc.SetTextColor(DisplayColor(24));
            plat::Rect r{R.left + 4, R.top + 4, R.right - 4, R.bottom - 4};
            dc.DrawText(plat::Utf8ToGbk(block ? "请向报价排板块中添加品种。"
                                              : "点击鼠标右键，在弹出的菜单中指定窗口内容。"),
                        &r, plat::DT_WORDBREAK | plat::DT_NOPREFIX);
        }
        dc.RestoreDC();
        return;
    }
    CardMetrics m(dc);
    int y = R.top;
    // Each call hands out the next strip below the previous one, so the order of the calls is the
    // order of the bands on the card.
    auto band = [&](int height) {
        plat::Rect b{R.left, y, R.right, y + height};
        y += height;
        return b;
    };
    FillBand(dc, band(m.nameBand), DisplayColor(56), m.name, DisplayColor(24), card.name);
    FillBand(dc, band(m.timeBand), DisplayColor(62), m.time, DisplayColor(18), card.time);
    // price: head and tail share a bottom line, the pair centred in the band
    const plat::Rect pb = band(m.priceBand);
    dc.FillRect(pb, DisplayColor(56));
    dc.SelectFont(m.head);
    const plat::Size headSize = dc.GetTextExtent(card.head);
    dc.SelectFont(m.tail);
    const plat::Size tailSize = dc.GetTextExtent(card.tail);
    // In a band from 0 to 100 with a head 40 wide and a tail 30 wide, split is 15 + 40 = 55. The
    // head is right-aligned to end there and the tail starts there, so the pair fills 15 to 85.
    const int split = pb.left + (pb.Width() - tailSize.cx - headSize.cx) / 2 + headSize.cx;
    // The tail is centred vertically and its lower edge becomes the shared bottom: a tail 20 high
    // in a band of 30 ends 5 above the band's edge.
    const int bottom = pb.bottom - (pb.Height() - tailSize.cy) / 2;
    const uint32_t flags = plat::DT_BOTTOM | plat::DT_SINGLELINE | plat::DT_NOPREFIX;
    plat::Rect hr{pb.left, pb.top, split, bottom}, tr{split, pb.top, pb.right, bottom};
    dc.SelectFont(m.head);
    dc.SetTextColor(DisplayColor(48));
    dc.DrawText(card.head, &hr, flags | plat::DT_RIGHT);
    dc.SelectFont(m.tail);
    dc.SetTextColor(card.tailColor);
    dc.DrawText(card.tail, &tr, flags | plat::DT_LEFT);
    // low and high, each centred in its half
    const plat::Rect lb = band(m.lowHighBand);
    // For an odd width the right half gets the extra pixel, so the two fills meet without a gap.
    const int half = lb.left + lb.Width() / 2;
    FillBand(dc, plat::Rect{lb.left, lb.top, half, lb.bottom}, DisplayColor(62), m.band, DisplayColor(18),
             card.low);
    FillBand(dc, plat::Rect{half, lb.top, lb.right, lb.bottom}, DisplayColor(62), m.band, DisplayColor(18),
             card.high);
    // Neighbouring cards share their frame lines: the frame reaches one pixel into the card to the left
    // and the one above.
    dc.FrameRect(plat::Rect{R.left - (col > 0 ? 1 : 0), R.top - (row > 0 ? 1 : 0), R.right, R.bottom},
                 DisplayColor(32));
    dc.RestoreDC();
}

void TMFrame::RedrawQuoteBoardStock(uint32_t key) {
    if (!QuoteBoardBlock) return;
    const int columns = std::max(1, QuoteBoardColumns());
    // Members that did not fit into the grid have no cell to repaint, so the search stops at the
    // last cell.
    const int shown = std::min(QuoteBoardBlock->Count(), columns * DrawGrid1->RowCount());
    // The key holds the market in its low byte and the index in its upper 16 bits; bits 8 to 15
    // are not looked at. Key 0x00120003 is market 3, index 18.
    const uint8_t market = static_cast<uint8_t>(key & 0xFF);
    const uint16_t index = static_cast<uint16_t>(key >> 16);
    for (int i = 0; i < shown; ++i) {
        const BLOCKMEMBER& m = QuoteBoardBlock->members[i];
        if (m.market != market || static_cast<uint16_t>(m.index) != index) continue;
        const int colWidth = QuoteBoardColWidth, rowHeight = QuoteBoardRowHeight;
        // The cell is found by undoing the row-by-row numbering: member 4 in 3 columns is column
        // 1, row 1. repaint draws at once, where update would wait for the event loop.
        DrawGrid1->repaint(QRect((i % columns) * colWidth, (i / columns) * rowHeight, colWidth, rowHeight));
        return;
    }
}

// ---- handlers

void TMFrame::DrawGrid1Click() {
    const int i = DrawGrid1->Row() * std::max(1, QuoteBoardColumns()) + DrawGrid1->Col();
    // The grid can have more cells than the block has members, so a click on an empty cell fills
    // nothing.
    if (QuoteBoardBlock && i < QuoteBoardBlock->Count()) {
        if (auto& fill = GetPaneFrameHooks().fillOrderPanelFromStock)
            fill(MemberStock(QuoteBoardBlock->members[i]), 1);
    }
    // The click has moved the focus to the board; it goes back to the active pane even when the
    // cell was empty.
    if (PageContainer && PageContainer->activePane) PageContainer->activePane->setFocus();
}

void TMFrame::DrawGrid1DblClick() {
    const int i = DrawGrid1->Row() * std::max(1, QuoteBoardColumns()) + DrawGrid1->Col();
    if (!QuoteBoardBlock || i >= QuoteBoardBlock->Count()) return;
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(MenuItem94->isChecked() ? VIEW_TYPE_TREND : VIEW_TYPE_TECH, &a);
    // The whole block goes into the list in member order, not just the clicked stock, so i is also
    // the stock's position in the list given to SetSource.
    std::vector<STKPTR> members;
    for (int k = 0; k < QuoteBoardBlock->Count(); ++k)
        members.push_back(MemberStock(QuoteBoardBlock->members[k]));
    a.stock = members[i];
    a.currentBlock = QuoteBoardBlock->blockId;
    const uint32_t list = StkListCreate(members);
    if (list) {
        a.SetSource(list, i);
        // The message carries the address of a local variable, so it must be sent and not posted:
        // a would be gone by the time a posted message was handled.
        plat::SendMessage(hwnd_, WM_DATA_NOTIFY, 0, reinterpret_cast<plat::LParam>(&a));
    }
    if (PageContainer && PageContainer->activePane) PageContainer->activePane->setFocus();
}

void TMFrame::N34Click() {
    FrameSeams& s = GetFrameSeams();
    if (!s.chooseQuoteBoardBlock) {
        // The security picker is not built yet: the item says so instead of doing nothing.
        ShowMessage("选择商品在本版本中尚未提供。  ", "提示", plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return;
    }
    const int id = s.chooseQuoteBoardBlock(QuoteBoardBlockId);
    BLOCKINFO* chosen = id >= 0 ? TBlockGroup::FindBlock(id) : nullptr;
    // A negative id, an unknown block and the block already shown all leave the board untouched.
    if (!chosen || chosen == QuoteBoardBlock) return;
    QuoteBoardBlock = chosen;
    QuoteBoardBlockId = chosen->blockId;
    LayoutQuoteBoard(true);
    UpdateSubscription(true);
    DrawGrid1->update();
}

void TMFrame::N110Click(int columns) {
    // A column count is refused unless more than 30 pixels of the frame remain beside the board: 3
    // columns of 100 need a frame wider than 330.
    if (columns * QuoteBoardColWidth >= width() - 30) return;
    DrawGrid1->SetColCount(columns);
    LayoutQuoteBoard(true);
    UpdateSubscription(true);
    DrawGrid1->update();
}

void TMFrame::Q1Click(bool on) {
    Q1->setChecked(on);
    DrawGrid1->setVisible(on);
    Splitter1->setVisible(on);
    // Visibility is set first, so the layout and the subscription update work with the board's new
    // state.
    LayoutQuoteBoard(true);
    UpdateSubscription(true);
}

void TMFrame::N41Click() {
    Q1->setChecked(false);
    DrawGrid1->hide();
    Splitter1->hide();
    // Hiding needs only the frame's children laid out again; the board's columns and rows are
    // worked out afresh when Q1Click shows it.
    LayoutChildren();
    UpdateSubscription(true);
}

void TMFrame::Splitter1Moved() {
    // Passing false keeps the width the user dragged to and derives the columns from it; true
    // would snap the grid back to its old column count.
    LayoutQuoteBoard(false);
    UpdateSubscription(true);
    DrawGrid1->update();
}
