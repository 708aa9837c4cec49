// How the T-quote board paints itself: the option cells of the call and put grids with their moneyness,
// price, change and limit colours, the column titles, the strike grid, the area right of the call
// grid's last column and the header strip with the underlying's quote.
#include "options/gui/Repttstlform.h"

#include "foundation/UtilData.h"
#include "marketdata/QuoteColumnId.h"
#include "options/OptionsCalculator.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A figure as the quote list prints it: one that rounds to nothing shows without a minus sign.
std::string Fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, v);
    // For example -0.004 with two decimals prints as "-0.00", which is turned into "0.00" here.
    return WithoutNegativeZero(buf);
}

std::string DateText(PACKTIME t) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%04d%02d%02d", PackedYear(t), PackedMonth(t), PackedDay(t));
    return buf;
}

plat::Color C(int n) {
    return DisplayColor(n);
}

// The price colour of a raw quote price against the option's reference.
plat::Color PriceColour(uint32_t price, int32_t reference) {
    return GetPriceColor(static_cast<int32_t>(price), reference);
}

void GridLines(plat::Canvas& dc, const plat::Rect& r) {
    // Only the bottom and right edges are drawn; the left and upper neighbours supply the other
    // two, so no line is doubled.
    dc.MoveTo(r.left, r.bottom - 1);
    dc.LineTo(r.right - 1, r.bottom - 1);
    dc.LineTo(r.right - 1, r.top - 1);
}

// What one option cell is drawn from: the option, its quote and the column.
struct OptionCell {
    // A reference into the model's row, like md into the market table: the struct is made for one
    // cell's drawing and must not be kept past it.
    BLKSTKPTR& e;
    STKPTR s;
    const STKINFO* info;
    const STKQUOTE* q;
    TMarketData& md;
    const STKTRADECODE* tc;
    const OptionsCalculator* calc;
    int row;
    int id;
    // The printf format for prices, filled from the option's decimals after construction.
    char fmt[16];
    // The raw reference price the colours are judged by, in the same unit as the prices in the
    // quote.
    int32_t ref;
    // Turns raw prices into displayed ones. This and the volume unit are replaced by 1 when the
    // security gives 0, so dividing by them always works.
    double divisor;
    double unit;
    // The column's figure, meaningful only while has is true; without it most columns show dashes.
    double v;
    bool has;
};

// What a one-text cell shows.
struct OptionLook {
    std::string text;
    plat::Color colour;
    plat::Font font;
};

// The two halves of a bid/ask cell.
struct PairLook {
    std::string bidText, askText;
    plat::Color bidColour, askColour;
};

const char* const kNone = "---";

// The colour a price keeps while its change is lit: the rising, falling or flat highlight.
plat::Color ChangedPriceColour(plat::Color c) {
    // The kind of move is recognised by the colour itself, so the normal price colour has to be
    // set before this is called.
    return c == C(21) ? C(38) : c == C(19) ? C(36) : C(37);
}

// The price columns: coloured against the option's reference. False when the column is not one.
bool PriceLook(const OptionCell& c, OptionLook& look) {
    const STKQUOTE* q = c.q;
    const int id = c.id;
    switch (id) {
    case COL_PRE_SETTLE:
        // A zero means no figure and shows as dashes. Otherwise the raw value is scaled: 1250 with
        // a divisor of 1000 and three decimals shows 1.250.
        look.text = q->prevSettle ? Fmt(c.fmt, VZ(q->prevSettle) / c.divisor) : kNone;
        return true;
    case COL_PRE_CLOSE:
        look.text = q->prevClose ? Fmt(c.fmt, VZ(q->prevClose) / c.divisor) : kNone;
        return true;
    case COL_OPEN:
    case COL_HIGH:
    case COL_LOW:
    case COL_LAST:
    case COL_BID:
    case COL_ASK:
    case COL_AVG_PRICE: {
        // The raw price is fetched only for the colour; the text comes from the column value,
        // which is already scaled.
        const uint32_t price = id == COL_OPEN   ? q->open
                               : id == COL_HIGH ? q->high
                               : id == COL_LOW  ? q->low
                               : id == COL_BID  ? q->bid[0].price
                               : id == COL_ASK  ? q->ask[0].price
                               : id == COL_LAST ? q->last
                                                : q->average;
        look.text = c.has && c.v != 0 ? Fmt(c.fmt, c.v) : kNone;
        // An option without this price keeps the default colour, as zero would otherwise be judged
        // as a price far below the reference.
        if (VZ(price) != 0) look.colour = PriceColour(price, c.ref);
        return true;
    }
    case COL_CHANGE:
        look.text = c.has ? Fmt(c.fmt, c.v) : kNone;
        // A change is coloured by where the last price stands against the reference, so these
        // columns match the colour of the last price.
        look.colour = PriceColour(q->last, c.ref);
        return true;
    case COL_CHANGE_PCT:
        look.text = c.has ? Fmt("%.2f", c.v) : kNone;
        look.colour = PriceColour(q->last, c.ref);
        return true;
    case COL_STRENGTH:
    case COL_ORDER_RATIO:
    case COL_SPEED:
        look.text = c.has ? Fmt("%+.2f", c.v) : kNone;
        // The sign is turned into a price comparison by shifting hundredths around 1000000: +0.25
        // gives 1000025 and looks like a rise, -0.25 gives 999975 and looks like a fall.
        if (c.has)
            look.colour = GetPriceColor(static_cast<int32_t>(std::trunc(c.v * 100 + 1000000)), 1000000);
        return true;
    case COL_LS_BALANCE:
    case COL_LONG_PROFIT:
    case COL_LONG_STOP:
    case COL_SHORT_COVER:
    case COL_SHORT_STOP:
        look.text = c.has ? Fmt(c.fmt, c.v) : kNone;
        if (c.has) look.colour = GetPriceColor(static_cast<int32_t>(std::trunc(c.v * 1000)), c.ref);
        return true;
    case COL_SETTLE:
        look.text = c.has ? Fmt(c.fmt, c.v) : kNone;
        // The settlement is measured against the previous settlement, not against the common
        // reference price.
        look.colour = GetPriceColor(static_cast<int32_t>(q->settle), static_cast<int32_t>(q->prevSettle));
        return true;
    case COL_PREV_TRADE1:
    case COL_PREV_TRADE2:
    case COL_PREV_TRADE3:
    case COL_PREV_TRADE4:
    case COL_PREV_TRADE5:
        look.text = c.has ? Fmt(c.fmt, c.v) : kNone;
        // The earlier trades may not be loaded, and then the default colour stays. The array index
        // is the distance from COL_PREV_TRADE1, so the five column ids must remain consecutive.
        if (c.md.prevQuotes)
            look.colour = PriceColour(
                static_cast<uint32_t>(c.md.prevQuotes[c.e.index].last[id - COL_PREV_TRADE1]), c.ref);
        return true;
    case COL_LIMIT_UP:
    case COL_LIMIT_DOWN:
        look.text = c.has ? Fmt(c.fmt, c.v) : kNone;
        look.colour = PriceColour(id == COL_LIMIT_UP ? q->limitUp : q->limitDown, c.ref);
        return true;
    default:
        return false;
    }
}

// The row's number, the names, the time, the volumes and the amounts. False when the column is not one.
bool CountLook(const OptionCell& c, OptionLook& look, plat::Font nameFont) {
    const int id = c.id;
    switch (id) {
    case COL_SEQ:
        look.text = Fmt("%.0f", c.row);
        look.colour = C(18);
        return true;
    case COL_NAME:
        // The name fills a fixed array that may have no terminator, so its length is limited to
        // the array; the codes below are treated the same way.
        look.text.assign(c.info->name, strnlen(c.info->name, sizeof(c.info->name)));
        look.colour = C(47);
        look.font = nameFont;
        return true;
    case COL_CODE:
        // The trade code takes precedence, and the code from the security's record stands in when
        // it is absent or empty.
        look.text = c.tc && c.tc->code[0]
                        ? std::string(c.tc->code, strnlen(c.tc->code, sizeof(c.tc->code)))
                        : std::string(c.info->code, strnlen(c.info->code, sizeof(c.info->code)));
        look.colour = C(47);
        return true;
    case COL_TIME:
        look.text = QuoteTimeText(c.e.market, c.q->time);
        look.colour = C(18);
        return true;
    case COL_VOLUME:
    case COL_LAST_VOL:
    case COL_BID_VOL:
    case COL_ASK_VOL:
    case COL_OPEN_INT:
    case COL_PRE_OPEN_INT:
        // Volumes are shown in units: 300 with a volume unit of 100 prints 3.
        look.text = c.has ? Fmt("%.0f", c.v / c.unit) : kNone;
        look.colour = id == COL_LAST_VOL                             ? C(50)
                      : id == COL_OPEN_INT || id == COL_PRE_OPEN_INT ? C(49)
                                                                     : C(48);
        return true;
    case COL_AMOUNT:
    case COL_OI_CHANGE: {
        // The market type decides the form of the amount: stock and Hong Kong stock markets get a
        // scaled figure, the others a whole number of units.
        const int type = c.md.info.marketType;
        look.text = !c.has                                                        ? kNone
                    : (type == MARKET_TYPE_STOCK || type == MARKET_TYPE_HK_STOCK) ? ScaledFigure(c.v, "%.2f")
                                                                                  : Fmt("%.0f", c.v / c.unit);
        look.colour = C(49);
        return true;
    }
    case COL_AMPLITUDE:
    case COL_VOLUME_RATIO:
        look.text = c.has ? Fmt("%.2f", c.v) : kNone;
        return true;
    default:
        return false;
    }
}

// The option's own figures: values, dates, exercise style and ratio, leverage and volatilities.
void OptionFigureLook(const OptionCell& c, OptionLook& look) {
    const int id = c.id;
    switch (id) {
    case COL_INTRINSIC:
    case COL_TIME_VALUE:
    case COL_STRIKE:
        // Zero and negative values show dashes here, so an option without intrinsic value does not
        // print 0.
        look.text = c.has && c.v > 0 ? Fmt(c.fmt, c.v) : kNone;
        break;
    case COL_EXPIRY:
    case COL_EXERCISE_BEGIN:
    case COL_EXERCISE_END: {
        PACKTIME t = 0;
        const bool ok = id == COL_EXPIRY           ? c.calc->GetExpireDate(c.s, t)
                        : id == COL_EXERCISE_BEGIN ? c.calc->GetExerciseBeginDate(c.s, t)
                                                   : c.calc->GetExerciseEndDate(c.s, t);
        // The call can succeed and still leave the date at zero; the dashes already in the text
        // then stay.
        if (ok && t) look.text = DateText(t);
        break;
    }
    case COL_OPTION_TYPE: {
        // Starts outside the known range, and a style other than 0, 1 or 2 leaves the dashes in
        // place.
        int32_t style = -1;
        if (c.calc->GetExerciseStyle(c.s, style) && style >= 0 && style <= 2)
            look.text = G(style == 0 ? "欧式" : style == 1 ? "美式" : "百慕大式");
        break;
    }
    case COL_EXERCISE_RATIO: {
        int32_t ratio = 0;
        if (c.calc->GetExerciseRatio(c.s, ratio)) look.text = std::to_string(ratio);
        break;
    }
    case COL_LEVERAGE:
    case COL_PREMIUM:
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
    case COL_REAL_LEVERAGE:
        look.text = c.has ? Fmt("%.2f", c.v) : kNone;
        break;
    default:
        break;
    }
}

// The bid and ask halves of a bid/ask price or volume cell, each lit while it changes.
PairLook BidAskPairLook(const OptionCell& c, const TStlModel& model) {
    const bool price = c.id == COL_BID_ASK;
    double b = 0, a = 0;
    const bool hb = GetQuoteColumnValue(c.s, price ? COL_BID : COL_BID_VOL, &b);
    const bool ha = GetQuoteColumnValue(c.s, price ? COL_ASK : COL_ASK_VOL, &a);
    PairLook p;
    // A missing half shows a single dash, independently of the other half.
    p.bidText = !hb ? "-" : price ? Fmt(c.fmt, b) : Fmt("%.0f", b / c.unit);
    p.askText = !ha ? "-" : price ? Fmt(c.fmt, a) : Fmt("%.0f", a / c.unit);
    p.bidColour = price ? PriceColour(c.q->bid[0].price, c.ref) : C(48);
    p.askColour = price ? PriceColour(c.q->ask[0].price, c.ref) : C(48);
    auto changed = [&](plat::Color colour, int column) {
        // Each half is looked up under its own single column, not under the pair's, so the bid can
        // light up while the ask stays as it is.
        if (!model.IsCellChanged(column, c.e)) return colour;
        if (!price) return C(39);
        return ChangedPriceColour(colour);
    };
    p.bidColour = changed(p.bidColour, price ? COL_BID : COL_BID_VOL);
    p.askColour = changed(p.askColour, price ? COL_ASK : COL_ASK_VOL);
    return p;
}

// With the limit style on, a high, low or last price standing at its limit fills the cell with the
// limit colour. True when it did.
bool LightLimitCell(plat::Canvas& dc, const plat::Rect& rect, const OptionCell& c, OptionLook& look) {
    const int id = c.id;
    // Bit 4 of SelectedRowParam is the limit style. A column without a value is left to the
    // ordinary drawing.
    if (!(SelectedRowParam & 4) || !c.has || !(id == COL_HIGH || id == COL_LOW || id == COL_LAST))
        return false;
    const STKQUOTE* q = c.q;
    const uint32_t price = id == COL_HIGH ? q->high : id == COL_LOW ? q->low : q->last;
    bool up = false, down = false;
    // A zero price means no trade and would otherwise match a limit that is zero as well.
    if (price != 0) {
        // The high is tested only against the upper limit and the low only against the lower one,
        // while the last price can stand at either. Should both limits be equal, the upper one
        // wins below.
        up = (id == COL_HIGH || id == COL_LAST) && price == q->limitUp;
        down = (id == COL_LOW || id == COL_LAST) && price == q->limitDown;
    }
    if (!up && !down) return false;
    const plat::Color lit = up ? C(21) : C(19);
    dc.FillRect(rect, lit);
    dc.SetBkColor(lit);
    look.colour = C(42);
    return true;
}

// A cell whose figure just changed: the last price and last volume (every cell when inverted) are
// filled, other prices and volumes take the highlight colour.
void LightChangedCell(plat::Canvas& dc, const plat::Rect& rect, int id, bool invert, OptionLook& look) {
    auto fill = [&] {
        dc.FillRect(rect, C(25));
        dc.SetBkColor(C(25));
        look.colour = C(42);
    };
    // The last price is filled, while bid and ask only change colour; with inverted display all of
    // them are filled.
    const bool priceCell = id == COL_LAST || id == COL_BID || id == COL_ASK;
    if (priceCell) {
        if (invert || id == COL_LAST)
            fill();
        else
            look.colour = ChangedPriceColour(look.colour);
    } else if (invert || id == COL_LAST_VOL) {
        fill();
    } else if (look.colour == C(48)) {
        // Volume cells are recognised here by their normal colour 48; a cell with another colour
        // shows no highlight unless the display is inverted.
        look.colour = C(39);
    }
}

// The yellow frame round the selected row: open on the side where the row goes on into the next grid.
void DrawSelectionFrame(plat::Canvas& dc, const plat::Rect& r, TStlGrid* grid, int col, bool calls) {
    dc.SetPen(plat::Rgb(255, 255, 0));
    // The first call column is the left end of the selected row, so the frame is closed on its
    // left. A fixed column in front of it would take that place, which is why this needs none.
    if (calls && col == 0 && grid->FixedCols == 0) {
        dc.MoveTo(r.right - 1, r.bottom - 1);
        dc.LineTo(r.left + 1, r.bottom - 1);
        dc.LineTo(r.left + 1, r.top);
        dc.LineTo(r.right - 1, r.top);
    } else if (!calls && col == grid->ColCount() - 1) {
        // The last put column is the right end of the row and closes the frame there.
        dc.MoveTo(r.left, r.bottom - 1);
        dc.LineTo(r.right - 2, r.bottom - 1);
        dc.LineTo(r.right - 2, r.top);
        dc.LineTo(r.left - 1, r.top);
    } else {
        // Cells in between get only the upper and lower lines. In the last call column these run
        // on to the grid's edge, across the free area, to meet the strike grid.
        const int right =
            calls && col == grid->ColCount() - 1 && r.right < grid->width() ? grid->width() : r.right;
        dc.MoveTo(r.left - 1, r.bottom - 1);
        dc.LineTo(right, r.bottom - 1);
        dc.MoveTo(right, r.top);
        dc.LineTo(r.left - 1, r.top);
    }
}

} // namespace

plat::Color TReportTStl::CellBackground(const BLKSTKPTR& e, int row, int col) const {
    // Bit 1 of SelectedRowParam asks for a selected background; the fixed columns keep their
    // moneyness colour.
    if (row == SelectedRow && col >= FixedColumnCount && (SelectedRowParam & 1)) {
        plat::Color c = C(64);
        if (e.Is(attr.stock)) {
            // The side that is the pane's security stands out from the other by 50 more blue, held
            // in bits 16 to 23. The mask keeps it within a byte by wrapping: 100 becomes 150, and
            // 230 becomes 24. Red and green are left alone.
            const uint32_t blue = ((c >> 16) + 50) & 0xFF;
            c = (c & 0x00FFFF) | (blue << 16);
        }
        return c;
    }
    int32_t state = 0;
    // An option whose moneyness cannot be told gets the plain board background instead of one of
    // the three state colours.
    if (!GetOptionsCalculator()->GetMoneynessState(e.Stock(), state)) return C(17);
    return state > 0 ? C(65) : state == 0 ? C(66) : C(67);
}

void TReportTStl::DrawGrid1DrawCell(TStlGrid* grid, int col, int row, const plat::Rect& rect,
                                    plat::Canvas& dc) {
    // Columns scrolled out of view are skipped, apart from the fixed ones. The count of visible
    // columns is added in full so that one more, partly visible column is still painted.
    if (col >= grid->FixedCols && (col < grid->LeftCol() || col > grid->LeftCol() + grid->VisibleColCount()))
        return;
    const bool calls = grid == DrawGrid1;
    BLKSTKPTR* e = nullptr;
    if (row >= 1) {
        TStlStk* r = model.RowAt(row);
        if (!r) return;
        e = calls ? (r->callPresent ? &r->call : nullptr) : (r->putPresent ? &r->put : nullptr);
        // A strike may have an option on one side only; the empty side is blanked and gets neither
        // lines nor frame. Past this point the pointer is null only in the title row.
        if (!e) {
            dc.FillRect(rect, C(17));
            return;
        }
    }
    const plat::Color back = row == 0 ? C(34) : CellBackground(*e, row, col);
    plat::Rect fill = rect;
    // The last call column also fills the free area to its right, so that no strip of another
    // colour is left there.
    if (calls && col == grid->ColCount() - 1 && fill.right < grid->width()) fill.right = grid->width();
    dc.FillRect(fill, back);
    dc.SetBkColor(back);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetPen(C(26));
    const bool selected = row == SelectedRow && row >= 1;
    // A cell cut off by the grid's right edge gets its background, lines and frame but no text.
    if (rect.right <= grid->width()) {
        if (row == 0) {
            DrawTitleCell(dc, rect, col, grid);
            return;
        }
        // Without the option's record or quote, the cell stays a bare background.
        if (!DrawOptionCell(dc, rect, grid, col, row, *e)) return;
    }
    // The lines and the frame come after the content, because a lit cell fills its whole rectangle
    // and would cover them.
    if (drawGridLines) {
        dc.SetPen(C(26));
        GridLines(dc, rect);
    }
    if ((SelectedRowParam & 2) && selected && col >= grid->FixedCols)
        DrawSelectionFrame(dc, rect, grid, col, calls);
}

bool TReportTStl::DrawOptionCell(plat::Canvas& dc, const plat::Rect& rect, TStlGrid* grid, int col, int row,
                                 BLKSTKPTR& e) {
    const STKPTR s = e.Stock();
    const STKINFO* info = s.GetInfo();
    const STKQUOTE* q = s.GetQuote();
    // The column test comes before ColumnIds is read, as the grid can ask for a column beyond the
    // configured ones.
    if (!info || !q || col >= ColumnCount) return false;
    // The values are given in the order in which OptionCell declares its fields, so a field added
    // or moved there has to be changed here too.
    OptionCell c{e,
                 s,
                 info,
                 q,
                 *MarketTable.markets[e.market],
                 s.GetTradeCode(),
                 GetOptionsCalculator(),
                 row,
                 ColumnIds[col],
                 {},
                 static_cast<int32_t>(GetRefPrice(info)),
                 info->divisor ? info->divisor : 1.0,
                 info->volumeUnit ? info->volumeUnit : 1.0,
                 0,
                 false};
    // The doubled percent sign survives the first formatting: 3 decimals produce "%.3f". This has
    // to be ready before any of the look functions runs.
    std::snprintf(c.fmt, sizeof(c.fmt), "%%.%df", info->decimals);
    c.has = GetQuoteColumnValue(s, c.id, &c.v);

    // The paired columns hold two texts with a colour each, so they bypass the single-text look,
    // the limit fill and the enlarged font.
    if (c.id == COL_BID_ASK || c.id == COL_BID_ASK_VOL) {
        const PairLook p = BidAskPairLook(c, model);
        plat::Font old = dc.SelectFont(NumberFont);
        DrawCellTextPair(dc, rect, p.bidColour, p.askColour, p.bidText, p.askText, 2, 0);
        dc.SelectFont(old);
        return true;
    }

    // Dashes in the default colour are the starting point, and they remain for a column that none
    // of the look functions knows.
    OptionLook look{kNone, C(20), NumberFont};
    // The groups are tried in turn: a function that does not know the column returns false without
    // touching the look, and the option figures come last.
    if (!PriceLook(c, look) && !CountLook(c, look, NameFont)) OptionFigureLook(c, look);
    // The limit fill comes first, so a price at its limit keeps the limit colour even while its
    // change would be lit.
    if (!LightLimitCell(dc, rect, c, look) && IsCellChanged(c.id, e))
        LightChangedCell(dc, rect, c.id, invertDisplay, look);
    const int id = c.id;
    const bool selected = row == SelectedRow;
    // The enlarged font is for the four best bid and ask columns of the selected row and needs a
    // zoom setting of at least 1.
    if ((id == COL_BID || id == COL_ASK || id == COL_BID_VOL || id == COL_ASK_VOL) && selected &&
        col >= grid->FixedCols && BSZoom2Value >= 1)
        look.font = ZoomNumberFont;
    plat::Font old = dc.SelectFont(look.font);
    dc.SetTextColor(look.colour);
    DrawCellText(dc, rect, look.text, 2, 0);
    dc.SelectFont(old);
    return true;
}

void TReportTStl::DrawTitleCell(plat::Canvas& dc, const plat::Rect& rect, int col, TStlGrid* grid) {
    // A column past the configured ones has no id and gets an empty title.
    const int id = col < ColumnCount ? ColumnIds[col] : -1;
    std::string text = id >= 0 ? QuoteColumnTitle(id) : "";
    const int side = grid == DrawGrid1 ? STL_SORT_CALL : STL_SORT_PUT;
    // Calls and puts share their column ids, so the side is compared as well, or the arrow would
    // appear in both grids.
    if (id >= 0 && id == SortColumnId() && SortKind() == side) {
        dc.SetTextColor(C(23));
        text += G(SortDescending() ? "↓" : "↑");
    } else {
        dc.SetTextColor(C(22));
    }
    plat::Font old = dc.SelectFont(TitleFont);
    DrawCellText(dc, rect, text, 2, 0);
    dc.SelectFont(old);
    if (drawGridLines) {
        dc.SetPen(C(26));
        GridLines(dc, rect);
    }
}

void TReportTStl::DrawMidGrid1DrawCell(int, int row, const plat::Rect& rect, plat::Canvas& dc) {
    const bool selected = row == SelectedRow && row >= 1;
    const plat::Color back = selected && (SelectedRowParam & 1) ? C(64) : C(34);
    // The fill reaches one pixel past the cell on the right.
    dc.FillRect(plat::Rect{rect.left, rect.top, rect.right + 1, rect.bottom}, back);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    plat::Font old = dc.SelectFont(TitleFont);
    const uint32_t centred = plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE;
    if (row == 0) {
        std::string text = G("购<行权价格>沽");
        // The arrow follows the pending sort, which GridDblClick sets before it invalidates this
        // grid.
        if (model.pending.kind == STL_SORT_STRIKE) {
            dc.SetTextColor(C(23));
            text += G(model.pending.descending ? "↓" : "↑");
        } else {
            dc.SetTextColor(C(22));
        }
        plat::Rect r = rect;
        dc.DrawText(text, &r, centred);
        dc.SelectFont(old);
        if (drawGridLines) {
            dc.SetPen(C(26));
            GridLines(dc, rect);
        }
        return;
    }
    // Rows beyond the model keep only their background. Each early return has to put the old font
    // back first.
    if (row > model.RowCount()) {
        dc.SelectFont(old);
        return;
    }
    const STKINFO* u = model.underlying.Stock().GetInfo();
    if (!u) {
        dc.SelectFont(old);
        return;
    }
    char fmt[16];
    std::snprintf(fmt, sizeof(fmt), "%%.%df", u->decimals);
    // The strike is kept as a price already (the option's own unit), shown with the underlying's
    // decimals.
    plat::Rect r = rect;
    dc.SetTextColor(C(22));
    dc.DrawText(Fmt(fmt, model.StrikeAt(row)), &r, centred);
    dc.SelectFont(old);
    if (drawGridLines) {
        dc.SetPen(C(26));
        GridLines(dc, rect);
    }
    if ((SelectedRowParam & 2) && selected) {
        // Only the upper and lower lines are drawn: the frame's left end lies in the call grid and
        // its right end in the put grid.
        dc.SetPen(plat::Rgb(255, 255, 0));
        dc.MoveTo(rect.left - 1, rect.bottom - 1);
        dc.LineTo(rect.right, rect.bottom - 1);
        dc.MoveTo(rect.right, rect.top);
        dc.LineTo(rect.left - 1, rect.top);
    }
}

void TReportTStl::DrawGrid1Painted(plat::Canvas& dc) {
    TStlGrid* g = DrawGrid1;
    // The grid has one row more than the model, for the titles. While the two disagree, row
    // numbers would point at the wrong options, so nothing is painted.
    if (g->RowCount() != model.RowCount() + 1 || model.RowCount() == 0) return;
    int x = 0;
    // Adds up where the columns end: the fixed ones, then those from the first scrolled column on.
    // With one fixed column, a left column of 3, six columns and widths of 60, that is 60 + 180 =
    // 240, and in a grid 300 wide the strip from 240 to 300 is painted.
    for (int c = 0; c < g->FixedCols; ++c)
        x += g->ColWidths(c);
    for (int c = g->LeftCol(); c < g->ColCount(); ++c)
        x += g->ColWidths(c);
    const int right = g->width(), bottom = g->height();
    if (x >= right) return;
    const int titleH = g->RowHeights(0);
    dc.FillRect(plat::Rect{x, 0, right, titleH}, C(34));
    int top = titleH;
    for (int r = g->TopRow(); r < g->RowCount() && top < bottom; ++r) {
        const int h = g->RowHeights(r);
        const TStlStk* row = model.RowAt(r);
        if (row && row->callPresent) {
            // ColumnCount as the column lies past the fixed ones, so the strip gets the same
            // selected or moneyness background as the row's ordinary cells.
            dc.FillRect(plat::Rect{x, top, right, std::min(top + h, bottom)},
                        CellBackground(row->call, r, ColumnCount));
            if ((SelectedRowParam & 2) && r == SelectedRow) {
                dc.SetPen(plat::Rgb(255, 255, 0));
                // Carries the frame's upper and lower lines over the strip just filled, starting
                // one pixel inside the last column.
                dc.MoveTo(x - 1, top + h - 1);
                dc.LineTo(right, top + h - 1);
                dc.MoveTo(right, top);
                dc.LineTo(x - 1, top);
            }
        }
        // Rows without a call are not filled here but still take their height, so the rows below
        // stay in step with the grid.
        top += h;
    }
}

void TReportTStl::DrawHeader(plat::Canvas& dc) {
    const STKPTR us = model.underlying.Stock();
    const STKINFO* u = underlyingTag >= 0 ? us.GetInfo() : nullptr;
    const STKQUOTE* q = u ? us.GetQuote() : nullptr;
    // Without a chosen series, an underlying or its quote, the strip is left with the background
    // from FormPaint, and the selectors stay where they are.
    if (XPComboBox1->currentIndex() < 0 || !u || !q) return;
    plat::Font oldFont = dc.SelectFont(TitleFont);
    dc.SetBkMode(plat::BK_TRANSPARENT);
    // Half the width of a Chinese character is the width of one GBK byte, so the size of a text
    // times h gives its width. Figures are measured by the width of the digit 0 instead.
    const int h = dc.GetTextExtent(G("测")).cx / 2;
    const plat::Size zero = dc.GetTextExtent("0");
    const int d0 = zero.cx;
    const int y = XPComboBox1->y() + (XPComboBox1->height() - zero.cy) / 2;
    dc.FillRect(plat::Rect{0, 0, width(), HeaderHeight}, C(68));

    // The underlying with code 000300 shows its amount in place of volume and open interest.
    const bool csi300 = std::strncmp(u->code, "000300", sizeof(u->code)) == 0;
    std::vector<int> items =
        csi300 ? std::vector<int>{COL_EXPIRY, COL_CODE, COL_LAST, COL_CHANGE, COL_CHANGE_PCT, COL_AMOUNT}
               : std::vector<int>{COL_EXPIRY,     COL_CODE,   COL_LAST,    COL_CHANGE,
                                  COL_CHANGE_PCT, COL_VOLUME, COL_OPEN_INT};
    // Before the first trade there is no last price, so its place is taken by the previous
    // settlement for settlement classes and by the previous close for the rest.
    if (VZ(q->last) == 0) {
        const TMarketData* md = MarketTable.markets[u->marketIndex].get();
        const bool bond = md && IsSettlementClass(md->ClassCode(u->classIndex));
        std::replace(items.begin(), items.end(), static_cast<int>(COL_LAST),
                     static_cast<int>(bond ? COL_PRE_SETTLE : COL_PRE_CLOSE));
    }
    int x = 5 * h;
    const std::string nameLabel = G("标的名称: ");
    dc.SetTextColor(C(22));
    dc.TextOut(x, y, nameLabel);
    // The label is 10 bytes long in GBK, so with h at 8 and x at 40 the selector belongs at 120.
    // It is moved only when it stands elsewhere, because moving it on each paint would cause
    // further painting.
    const int comboLeft = x + static_cast<int>(nameLabel.size()) * h;
    if (XPComboBox2->x() != comboLeft) XPComboBox2->move(comboLeft, XPComboBox2->y());
    x += static_cast<int>(nameLabel.size()) * h + XPComboBox2->width() + h;
    if (XPComboBox1->x() != x) XPComboBox1->move(x, XPComboBox1->y());
    x += 2 * h + XPComboBox1->width();

    char fmt[16];
    std::snprintf(fmt, sizeof(fmt), "%%.%df", u->decimals);
    const int32_t ref = static_cast<int32_t>(GetRefPrice(u));
    // Judged once from the last price and shared by the price and change items.
    const plat::Color priceColour = GetPriceColor(static_cast<int32_t>(q->last), ref);
    for (int id : items) {
        const std::string label = (id == COL_EXPIRY ? G("到期日") : std::string(QuoteColumnTitle(id))) + ": ";
        double v = 0;
        // The expiry and the code are no quote figures and are fetched in their own cases below.
        const bool has = id != COL_EXPIRY && id != COL_CODE && GetQuoteColumnValue(us, id, &v);
        std::string value = "---";
        plat::Color colour = C(49);
        switch (id) {
        case COL_PRE_SETTLE:
        case COL_LAST:
        case COL_CHANGE:
        case COL_PRE_CLOSE:
            if (has) value = Fmt(fmt, v);
            colour = priceColour;
            break;
        case COL_CHANGE_PCT:
            if (has) value = Fmt("%.2f", v);
            colour = priceColour;
            break;
        case COL_VOLUME:
        case COL_OPEN_INT:
            if (has) value = Fmt("%.0f", v);
            break;
        case COL_AMOUNT:
            if (has) value = ScaledFigure(v, "%.2f");
            break;
        case COL_CODE: {
            const STKTRADECODE* tc = us.GetTradeCode();
            value = tc && tc->code[0] ? std::string(tc->code, strnlen(tc->code, sizeof(tc->code)))
                                      : std::string(u->code, strnlen(u->code, sizeof(u->code)));
            break;
        }
        case COL_EXPIRY: {
            PACKTIME date = 0;
            // The tags are positions in the two selectors, which may have been refilled with fewer
            // entries since, so both are checked against the current counts before their texts are
            // read.
            if (underlyingTag < XPComboBox2->count() && monthTag >= 0 && monthTag < XPComboBox1->count() &&
                GetOptionsCalculator()->GetSeriesExpireDate(
                    plat::Utf8ToGbk(XPComboBox2->itemText(underlyingTag).toUtf8().toStdString()),
                    plat::Utf8ToGbk(XPComboBox1->itemText(monthTag).toUtf8().toStdString()), date) &&
                date != 0) {
                value = DateText(date);
                // Painting also records the expiry date of the series; when no date is found, the
                // earlier one stays.
                seriesExpiryDate = date;
            }
            break;
        }
        default:
            break;
        }
        dc.SetTextColor(C(22));
        dc.TextOut(x, y, label);
        const int labelWidth = static_cast<int>(label.size()) * h;
        dc.SetTextColor(colour);
        dc.TextOut(x + labelWidth, y, value);
        // Two extra characters leave a gap before the next item: "1.250" takes seven digit widths.
        // Amounts and codes are measured in h, not in digit widths.
        const int valueWidth = static_cast<int>(value.size()) + 2;
        x += labelWidth + (id == COL_AMOUNT || id == COL_CODE ? valueWidth * h : valueWidth * d0);
    }
    dc.SelectFont(oldFont);
}

void TReportTStl::FormPaint(plat::Canvas& c) {
    // The whole pane is filled first, since DrawHeader paints its strip over this and may return
    // without painting anything.
    c.FillRect({0, 0, width(), height()}, C(17));
    DrawHeader(c);
}
