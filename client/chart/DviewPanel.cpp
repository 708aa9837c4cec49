// The panel under the quote header: the tab strip, the tick grid with the big-amount filter, the detail box
// of bonds and options, the related contracts, and the chart book of positions and working orders.
#include "chart/Bgamount.h"
#include "chart/ChartServices.h"
#include "chart/ChartText.h"
#include "chart/Dview.h"
#include "controls/Xemotabset.h"
#include "foundation/Configure.h"
#include "foundation/TypedNumber.h"
#include "foundation/UtilData.h"
#include "marketdata/BondCalc.h"
#include "marketdata/DataAgent.h"
#include "marketdata/ReferMgr.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "views/FrameServices.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The nature of a trade from its open-interest change, volume and side (1 buyer-initiated).
std::string NatureText(int64_t dOi, int64_t volume, int side, bool spot) {
    const char* t;
    // The tests run in order and the first match wins. No change in open interest is a swap, a
    // change equal to the whole volume means both sides opened, and its negative means both
    // closed. What is left is a partial change, where the side picks the word: +4 on a volume of
    // 10 with side 1 gives 多开, and -4 gives 空平. Any side other than 1 takes the second word of
    // each pair.
    if (dOi == 0)
        t = side == 1 ? "多换" : "空换";
    else if (dOi == volume)
        t = spot ? "双订" : "双开";
    else if (dOi == -volume)
        t = spot ? "双转" : "双平";
    else if (dOi < 0)
        t = side == 1 ? (spot ? "空转" : "空平") : (spot ? "多转" : "多平");
    else
        t = side == 1 ? (spot ? "多订" : "多开") : (spot ? "空订" : "空开");
    return G(t);
}

} // namespace

// ---- tabs

void TDrawView::SetupInfoTabs(bool offerPrice) {
    // The flag is kept so that ResetInfoPanel can rebuild the strip later with the same choice
    // about the price tab.
    infoTabsWithPrice = offerPrice ? 1 : 0;
    QStringList tabs;
    tabs << QString::fromUtf8("笔");
    if (attr.viewType == VIEW_TYPE_TREND && offerPrice) tabs << QString::fromUtf8("价");
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    // These two class tests are the ones PaintBox1Paint uses to choose between bond and option
    // details, so the tab is offered just where that box has something to draw. A class added in
    // one place has to be added in the other.
    if (info && m && (m->IsClass102Or202(info->classIndex) || m->IsClass110To112(info->classIndex)))
        tabs << QString::fromUtf8("资");
    // The strip reads relatedContracts as it stands, so BuildRelatedContracts has to run first.
    // Otherwise the tab reflects the contracts of the previous stock.
    if (!relatedContracts.empty()) tabs << QString::fromUtf8("权");
    TabChooser->SetTabs(tabs);
    TabChooser->SetTabIndex(0);
}

// Returns the caption in GBK, the encoding that the G() literals are compared in, or an empty
// string when no tab is selected. ResetInfoPanel remembers a tab by this text because its index
// moves as optional tabs come and go.
std::string TDrawView::CurrentTabCaption() const {
    const int i = TabChooser->TabIndex();
    if (i < 0 || i >= TabChooser->Tabs.size()) return "";
    return plat::Utf8ToGbk(TabChooser->Tabs[i].toUtf8().toStdString());
}

// Shows the page for a tab and hides the others. The caption decides, not the index: 权 can stand
// at position 1 on one contract and at position 2 or 3 on another. An index outside the strip
// changes nothing.
void TDrawView::TabChooserChange(int newIndex) {
    if (newIndex < 0 || newIndex >= TabChooser->Tabs.size()) return;
    const std::string c = plat::Utf8ToGbk(TabChooser->Tabs[newIndex].toUtf8().toStdString());
    gridSelectionOn = false;
    const bool price = c == G("价"), detail = c == G("资"), related = c == G("权");
    // Ticks are the fallback, so a caption that matches none of the three others shows the tick
    // grid instead of an empty panel.
    const bool ticks = !price && !detail && !related;
    PriceVolume->setVisible(price);
    MsgPage->setVisible(!price);
    StringGrid1->setVisible(ticks);
    PaintBox1->setVisible(detail);
    StringGrid2->setVisible(related);
    if (ticks) RefreshTickGrid(true);
    if (price) {
        PriceVolume->setGeometry(0, 0, Panel1->width(), Panel1->height() - TabChooser->height());
        // The price page works from the tick subscription, which may not exist yet. Asking again
        // is harmless because SubscribeTickAgent returns at once when it holds an agent.
        SubscribeTickAgent();
        pvHoverPrice = -1;
    }
    if (related) LayoutRelatedGrid();
    if (price)
        PriceVolumePaint();
    else
        DrawMsgPage();
}

void TDrawView::SubscribeTickAgent() {
    // The value -1 stands for no subscription. This test lets the price tab, the row selection and
    // the big-amount filter all call in without opening a second agent.
    if (tickAgent != -1) return;
    tickAgent = CDataAgent::Subscribe({attr.stock, AGENT_TICK, 0, Handle(), SUBSCRIBE_WINDOW});
}

void TDrawView::TabChooserDrawBackGround(plat::Canvas& dc, const plat::Rect& r) {
    dc.FillRect(r, Slot(0));
    dc.SetPen(Slot(13));
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
}

void TDrawView::TabChooserDrawItem(plat::Canvas& dc, const plat::Rect& r, const std::string& caption,
                                   bool selected, bool hot) {
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    dc.SetPen(Slot(13));
    if (selected) {
        // The selected tab hangs below the page, so the border along its top is first painted over
        // in the background colour and then the side and bottom are drawn. The overpainting runs
        // from L - 1 to R + 2 to cover the joints with the neighbouring tabs.
        dc.SetPen(Slot(0));
        dc.MoveTo(L - 1, T);
        dc.LineTo(R + 2, T);
        dc.SetPen(Slot(13));
        // A tab at the left edge of the strip has no neighbour to clear, so its bottom line starts
        // at x = 1. A tab at L = 80 starts its line at 82, leaving room for the corner pixel at
        // 81.
        const int k = L != 0 ? 1 : 0;
        dc.MoveTo(R, T + 2);
        dc.LineTo(R, B - 2);
        dc.MoveTo(L + 1 + k, B - 1);
        dc.LineTo(R - 1, B - 1);
        for (auto [x, y] : {std::pair{R + 1, T + 1}, std::pair{R - 1, B - 2}, std::pair{L + k, B - 2},
                            std::pair{L - 1, T + 1}})
            dc.SetPixel(x, y, Slot(13));
    } else {
        dc.MoveTo(R, T + 2);
        dc.LineTo(R, B - 2);
    }
    std::string text = caption.substr(0, 31);
    plat::Rect tr = r;
    // The text of a selected or hot tab sits 2 pixels down instead of 3, so it rises by one pixel
    // under the mouse.
    const int down = selected || hot ? 2 : 3;
    tr.top += down;
    tr.bottom += down;
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(C(30));
    dc.SelectFont(SharedViewFont4);
    dc.DrawText(text, &tr, plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_END_ELLIPSIS);
}

// ---- chart book

void TDrawView::LoadChartBook() {
    // Both tables are cleared before any test, so each early return below leaves an empty book and
    // not the entries of the contract shown before.
    std::memset(chartBookPositions, 0, sizeof(chartBookPositions));
    std::memset(chartBookOrders, 0, sizeof(chartBookOrders));
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m || !m->IsTradableClass(info->classIndex) || !m->tradeCodes) return;
    const STKTRADECODE* tc = attr.stock.GetTradeCode();
    if (!tc || !tc->code[0]) return;
    // The code field may be filled to its last byte without a terminator, so the length is bounded
    // by the size of the field.
    const std::string code(tc->code, strnlen(tc->code, sizeof(tc->code)));
    std::string second;
    // On these two markets a six-character code also gets a second spelling without its third
    // character, so AB1234 is looked up as AB234 too. In other cases the second code stays empty.
    if ((m->marketCode == 2200 || m->marketCode == 2201) && code.size() == 6)
        second = code.substr(0, 2) + code.substr(3);
    if (auto& collect = GetChartFrameHooks().collectBookForChart)
        collect(code, second, chartBookPositions, 4, chartBookOrders, 4, attr.stock);
}

// ---- detail box

void TDrawView::PaintBox1Paint() {
    if (!PaintBox1->isVisibleTo(this)) return;
    // Nothing is drawn here: the call installs the painter and asks for a repaint. The lambda
    // reads attr.stock when it runs, so it shows the contract current at that moment. It captures
    // this, so it must not outlive the view.
    PaintBox1->OnPaint = [this](plat::Canvas& dc) {
        const int W = PaintBox1->width();
        dc.FillRect({0, 0, W, PaintBox1->height()}, Slot(0));
        dc.SetBkMode(plat::BK_TRANSPARENT);
        const STKINFO* info = attr.stock.GetInfo();
        const TMarketData* m = MarketOf(attr.stock);
        if (!info || !m) return;
        if (m->IsClass102Or202(info->classIndex))
            DrawBondDetails(dc, W);
        else if (m->IsClass110To112(info->classIndex))
            DrawOptionDetails(dc, W);
    };
    PaintBox1->update();
}

// Draws one label and value and returns the bottom of the row, which the caller passes in as y for
// the next row. The rows therefore stack in the order of the calls, and skipping one closes the
// gap.
int TDrawView::DrawDetailRow(plat::Canvas& dc, int y, const std::string& label, const std::string& value,
                             bool valueFont, int W) {
    const int Hl = plat::TextExtent(SharedViewFont4, G("测")).cy;
    const int Hv = plat::TextExtent(SharedViewFont5, "0").cy;
    // The label height sets the row, pushed down by any extra height of the value font plus 4
    // pixels. With a label of 16 and a value of 20, a row at y = 0 spans 8 to 24 and the next one
    // starts from 24.
    const int top = y + std::max(Hv, Hl) - Hl + 4, bottom = top + Hl;
    dc.SetTextColor(Slot(30));
    dc.SelectFont(SharedViewFont4);
    plat::Rect lr{3, top, W / 2 - 3, bottom};
    dc.DrawText(label, &lr, plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS);
    if (!value.empty()) {
        dc.SelectFont(valueFont ? SharedViewFont5 : SharedViewFont4);
        // The two boxes overlap on purpose of width: at W = 180 the label may use 3 to 87 and the
        // right-aligned value 63 to 177. A long value can therefore reach under the end of a long
        // label.
        plat::Rect vr{W / 3 + 3, top, W - 3, bottom};
        dc.DrawText(value, &vr,
                    plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS);
    }
    return bottom;
}

void TDrawView::DrawBondDetails(plat::Canvas& dc, int W) {
    const STKBONDINFO* bond = BondInfoOf(attr.stock);
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!bond || !info || !q || !m) return;
    const double f = convertedDisplay ? priceFactor : 1.0;
    const int32_t last = VZ(q->last);
    // Without a trade the reference price stands in, so duration can still be worked out before
    // the first deal. A divisor of zero counts as 1 to keep the division defined.
    const double P =
        (last ? last : static_cast<double>(GetRefPrice(info))) / (info->divisor ? info->divisor : 1);
    const bool notional = m->ClassCode(info->classIndex) == 102;
    double duration = 0, convexity = 0;
    CalcBondDuration(*bond, P, notional, &duration, &convexity);
    // Dates are decimal yyyymmdd numbers: 20240315 splits into 2024, 03 and 15. Zero means no date
    // and leaves the value blank.
    auto date = [](uint32_t ymd) {
        if (!ymd) return std::string();
        char b[16];
        std::snprintf(b, sizeof(b), "%04u-%02u-%02u", ymd / 10000, ymd / 100 % 100, ymd % 100);
        return std::string(b);
    };
    // Zero and negative figures come out blank, so a missing duration or price is not shown as
    // 0.00.
    auto two = [](double v) { return v > 0 ? Fmt("%.2f", v) : std::string(); };
    int y = 0;
    y = DrawDetailRow(dc, y, G("修正久期"), two(duration), true, W);
    y = DrawDetailRow(dc, y, G("凸性"), two(convexity), true, W);
    y = DrawDetailRow(dc, y, G("发行日"), date(bond->rec.issueDate), true, W);
    y = DrawDetailRow(dc, y, G("起息日"), date(bond->rec.valueDate), true, W);
    y = DrawDetailRow(dc, y, G("到期日"), date(bond->rec.maturityDate), true, W);
    y = DrawDetailRow(dc, y, G("期限"), bond->rec.term > 0 ? Fmt("%.0f", bond->rec.term) + G("年") : "",
                      false, W);
    y = DrawDetailRow(dc, y, G("发行价"), two(bond->rec.issuePrice * f), true, W);
    y = DrawDetailRow(dc, y, G("面额"), two(bond->rec.face * f), true, W);
    y = DrawDetailRow(dc, y, G("票面利率"), two(bond->rec.coupon * f), true, W);
    // A payment type outside 0 to 2 leaves the text empty, and DrawDetailRow then draws the label
    // alone.
    std::string pay;
    if (bond->rec.payType == 0) pay = G("贴现");
    if (bond->rec.payType == 1) pay = G("到期还本付息");
    if (bond->rec.payType == 2) pay = G("每年付息 ") + std::to_string(bond->rec.paymentsPerYear) + G(" 次");
    y = DrawDetailRow(dc, y, G("付息方式"), pay, false, W);
    y = DrawDetailRow(dc, y, G("利息"), two(bond->accrued * f), true, W);
    // Zero is a real answer here, the day of maturity itself, so only negative counts are blanked.
    y = DrawDetailRow(dc, y, G("到期天数"),
                      bond->daysToMaturity >= 0 ? std::to_string(bond->daysToMaturity) : "", true, W);
    // Class 102 ends here, as does a market without a bond value table. The table is indexed by
    // the position of the stock in its market, so the null test must come before the lookup.
    if (notional || !m->bondValue) return;
    const STKBONDVALUE& v = m->bondValue[attr.stock.index];
    // The four rows are labelled TF03, TF06, TF09 and TF12. Factors are stored in millionths, so
    // 1023400 prints as 1.023400, and a factor of zero leaves the row blank.
    for (int i = 0; i < 4; ++i) {
        char label[16];
        std::snprintf(label, sizeof(label), G("TF%02d转换因子").c_str(), 3 * (i + 1));
        y = DrawDetailRow(dc, y, label, v.factor[i] > 0 ? Fmt("%f", v.factor[i] * 1e-6) : "", true, W);
    }
}

void TDrawView::DrawOptionDetails(plat::Canvas& dc, int W) {
    const OptionQueries& oq = GetOptionQueries();
    int category = 0, callPut = 0;
    // The option queries are hooks that may be unset. Without the kind of the option nothing is
    // drawn, while the later hooks are tested one by one and cost only their own row.
    if (!oq.kind || !oq.kind(attr.stock, &category, &callPut)) return;
    const STKINFO* info = attr.stock.GetInfo();
    if (!info) return;
    const double f = convertedDisplay ? priceFactor : 1.0;
    // A dash means that the query is not installed or gave no answer. A real zero still prints as
    // 0.00, so the two can be told apart.
    auto figure = [&](int column, const char* format) {
        double v = 0;
        return oq.figure && oq.figure(attr.stock, column, &v) ? Fmt(format, v) : std::string("-");
    };
    auto greek = [&](int which, const char* format) {
        double v = 0;
        return oq.greek && oq.greek(attr.stock, which, &v) ? Fmt(format, v) : std::string("-");
    };
    int y = 0;
    y = DrawDetailRow(dc, y, G("类型"),
                      category == 110   ? G("期货期权")
                      : category == 111 ? G("股票期权")
                      : category == 112 ? G("股指期权")
                                        : "",
                      false, W);
    // The style starts at -1, which matches none of the names, so a missing or silent hook gives a
    // blank value and not 欧式.
    int style = -1;
    if (oq.exerciseStyle) oq.exerciseStyle(attr.stock, &style);
    y = DrawDetailRow(dc, y, G("行权方式"),
                      style == 0   ? G("欧式")
                      : style == 1 ? G("美式")
                      : style == 2 ? G("百慕大式")
                                   : "",
                      false, W);
    // The sign carries the kind: negative is a call, positive is a put, and zero leaves the value
    // blank.
    y = DrawDetailRow(dc, y, G("期权种类"), callPut < 0 ? G("认购") : callPut > 0 ? G("认沽") : "", false, W);
    // The strike is a scaled integer like the other prices: 25000 with a divisor of 100 shows
    // 250.00 when the factor is 1. Zero counts as no strike.
    const uint32_t strike = oq.strikePrice ? oq.strikePrice(attr.stock) : 0;
    y = DrawDetailRow(dc, y, G("行权价格"),
                      strike >= 1 ? Fmt("%.2f", strike * f / (info->divisor ? info->divisor : 1)) : "", true,
                      W);
    PACKTIME expiry = 0;
    // One flag guards both the expiry row and the days left, so the day count is never taken from
    // an unusable date.
    const bool valid = oq.date && oq.date(attr.stock, 0, &expiry) && IsValidPackedDate(expiry);
    char d[16] = {};
    if (valid)
        std::snprintf(d, sizeof(d), "%04d-%02d-%02d", PackedYear(expiry), PackedMonth(expiry),
                      PackedDay(expiry));
    y = DrawDetailRow(dc, y, G("到期日"), d, true, W);
    std::string left;
    if (valid) {
        // Days are counted from today's local calendar date, not from the time of day. An option
        // expiring today shows 0, and one already past shows a blank.
        const std::time_t now = std::time(nullptr);
        std::tm lt{};
        localtime_r(&now, &lt);
        const int days = static_cast<int16_t>(
            DaysBetweenPacked(MakePackedTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday), expiry));
        if (days >= 0) left = std::to_string(days);
    }
    y = DrawDetailRow(dc, y, G("剩余天数"), left, true, W);
    y = DrawDetailRow(dc, y, G("内在价值"), figure(COL_INTRINSIC, "%.2f"), true, W);
    y = DrawDetailRow(dc, y, G("时间价值"), figure(COL_TIME_VALUE, "%.2f"), true, W);
    y = DrawDetailRow(dc, y, G("溢价率"), figure(COL_PREMIUM, "%.2f"), true, W);
    y = DrawDetailRow(dc, y, G("杠杆比率"), figure(COL_LEVERAGE, "%.2f"), true, W);
    int ratio = 0;
    y = DrawDetailRow(dc, y, G("行权比例"),
                      oq.exerciseRatio && oq.exerciseRatio(attr.stock, &ratio) ? std::to_string(ratio) : "-",
                      true, W);
    y = DrawDetailRow(dc, y, G("历史波动率"), figure(COL_HIST_VOL, "%.2f"), true, W);
    y = DrawDetailRow(dc, y, "Delta", figure(COL_MONEYNESS, "%.2f"), true, W);
    y = DrawDetailRow(dc, y, "Gamma", greek(0, "%.8f"), true, W);
    y = DrawDetailRow(dc, y, "Rho", greek(1, "%.2f"), true, W);
    y = DrawDetailRow(dc, y, "Theta", greek(2, "%.2f"), true, W);
    DrawDetailRow(dc, y, "Vega", greek(3, "%.2f"), true, W);
}

// ---- related contracts

int RelatedSortColumn = 0;
// The sort column and direction are globals, not members, so they outlive a change of contract and
// are shared between views. Another view takes up a new order when it next rebuilds its list.
bool RelatedSortAscending = true;

bool CompareRelatedContracts(const STKPTR& a, const STKPTR& b) {
    const STKINFO* ia = a.GetInfo();
    const STKINFO* ib = b.GetInfo();
    const STKQUOTE* qa = a.GetQuote();
    const STKQUOTE* qb = b.GetQuote();
    if (!ia || !ib || !qa || !qb) return false;
    const bool asc = RelatedSortAscending;
    switch (RelatedSortColumn) {
    case 0: {
        auto& sc = GetOptionQueries().shortCode;
        const std::string sa = sc ? sc(a) : ia->code, sb = sc ? sc(b) : ib->code;
        return asc ? sa < sb : sa > sb;
    }
    case 1: {
        // Contracts without a last price go to the end in both directions, which is why the zero
        // tests come before the look at asc. Against a price of 120, a zero on the left gives
        // false and a zero on the right gives true.
        const int32_t la = VZ(qa->last), lb = VZ(qb->last);
        if (!la) return false;
        if (!lb) return true;
        return asc ? la < lb : la > lb;
    }
    case 2:
    case 3: {
        const int32_t la = VZ(qa->last), lb = VZ(qb->last);
        const int32_t ra = static_cast<int32_t>(GetRefPrice(ia)), rb = static_cast<int32_t>(GetRefPrice(ib));
        if (!la || !ra) return false;
        if (!lb || !rb) return true;
        // Column 2 ranks by the plain price change and column 3 by the change relative to the
        // reference. The cast comes before the division, since 105 against 100 would give 0 in
        // integers instead of 0.05.
        const double va = RelatedSortColumn == 2 ? la - ra : static_cast<double>(la - ra) / ra;
        const double vb = RelatedSortColumn == 2 ? lb - rb : static_cast<double>(lb - rb) / rb;
        return asc ? va < vb : va > vb;
    }
    default:
        return false;
    }
}

// Rebuilds the list from the option hook and sorts it by the current column. The clear comes first
// so that an unset hook leaves no old contracts. The grid gets one row more than the list for the
// titles, so grid row r shows entry r - 1.
void TDrawView::BuildRelatedContracts() {
    relatedContracts.clear();
    if (auto& of = GetOptionQueries().optionsOf) relatedContracts = of(attr.stock);
    std::sort(relatedContracts.begin(), relatedContracts.end(), CompareRelatedContracts);
    StringGrid2->SetRowCount(static_cast<int>(relatedContracts.size()) + 1);
}

void TDrawView::LayoutRelatedGrid() {
    const int Wc = plat::TextExtent(SharedViewFont4, G("芝")).cx;
    const int w = Panel1->width();
    // The name column takes five characters and the other three share the rest less 15 pixels.
    // With a panel of 300 and a character of 14, that is 70 and then 71 each. A panel too narrow
    // for this gives width 0, not a negative one.
    StringGrid2->SetColWidths(0, 5 * Wc);
    for (int c = 1; c < 4; ++c)
        StringGrid2->SetColWidths(c, std::max(0, (w - 5 * Wc - 15) / 3));
    // The row height is borrowed from the tick grid, where RefreshTickGrid works it out from the
    // fonts. This keeps both grids aligned to the same area in Panel1Resize.
    StringGrid2->SetDefaultRowHeight(StringGrid1->DefaultRowHeight());
    if (StringGrid2->RowCount() > 1) {
        StringGrid2->SetFixedRows(1);
        StringGrid2->SetTopRowQuietly(1);
        StringGrid2->SetRowQuietly(1);
    }
    StringGrid2->SetScrollBars(controls::ssVertical);
    // The names stay in view: rows are selected whole, the grid never scrolls sideways.
    StringGrid2->SetLeftCol(0);
}

void TDrawView::StringGrid2DrawCell(int c, int r, const plat::Rect& rect, plat::Canvas& dc) {
    plat::Rect cell = rect;
    cell.right += 1;
    dc.FillRect(cell, Slot(0));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    if (Panel1->height() - headerHeight <= 0) return;
    if (r == 0) {
        static const char* const kTitles[4] = {"名称", "价格", "涨跌", "幅度"};
        std::string t = G(kTitles[c]);
        if (c == RelatedSortColumn) t += G(RelatedSortAscending ? "↑" : "↓");
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(Slot(c == RelatedSortColumn ? 22 : 21));
        DrawGridCellText(dc, rect, t, c == 0 ? 1 : 2);
        return;
    }
    if (r - 1 >= static_cast<int>(relatedContracts.size())) return;
    const STKPTR& o = relatedContracts[r - 1];
    const STKINFO* info = o.GetInfo();
    const STKQUOTE* q = o.GetQuote();
    if (!info || !q) return;
    const int d = convertedDisplay ? unitDecimals : info->decimals;
    const double f = convertedDisplay ? priceFactor : 1.0;
    const double D = info->divisor ? info->divisor : 1;
    char pf[16];
    // Builds the number format from the decimals, so d = 2 gives %.2f. The converted display uses
    // its own count of decimals.
    std::snprintf(pf, sizeof(pf), "%%.%df", d);
    const int32_t last = VZ(q->last), R = static_cast<int32_t>(GetRefPrice(info));
    std::string t = "---";
    if (c == 0) {
        auto& sc = GetOptionQueries().shortCode;
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(Slot(30));
        DrawGridCellText(dc, rect, sc ? sc(o) : std::string(info->code), 1);
    } else {
        // The dashes stay unless the figures needed are there: a last price for column 1, and a
        // reference as well for columns 2 and 3. This also keeps a zero reference out of the
        // division.
        if (c == 1 && last) t = Fmt(pf, last * f / D);
        if (c == 2 && last && R) t = Fmt(pf, (last - R) * f / D);
        // The percentage leaves out the price factor and the divisor because they cancel: 1050
        // against 1000 is 5.00 in either display.
        if (c == 3 && last && R) t = Fmt("%.2f", (last - R) * 100.0 / R);
        dc.SelectFont(SharedViewFont5);
        dc.SetTextColor(GetPriceColor(last, R));
        DrawGridCellText(dc, rect, t, 2);
    }
    if (gridSelectionOn && StringGrid2->RowCount() > 1 && r == StringGrid2->Row())
        DrawSelectionFrame(dc, rect, c, 3);
}

// Each cell draws its own part of a frame around the whole row. The top and bottom lines are drawn
// in each cell, the left edge just in column 0 and the right edge just in lastCol, so the caller
// must pass the true last column.
void TDrawView::DrawSelectionFrame(plat::Canvas& dc, const plat::Rect& r, int c, int lastCol) {
    dc.SetPen(Slot(32));
    const int left = c == 0 ? r.left + 1 : r.left;
    if (c == 0)
        for (int x : {r.left + 1, r.left + 2}) {
            dc.MoveTo(x, r.top);
            dc.LineTo(x, r.bottom);
        }
    for (int y : {r.top, r.top + 1, r.bottom - 1, r.bottom - 2}) {
        dc.MoveTo(left, y);
        dc.LineTo(r.right, y);
    }
    if (c == lastCol)
        for (int x : {r.right - 1, r.right - 2}) {
            dc.MoveTo(x, r.top);
            dc.LineTo(x, r.bottom);
        }
}

void TDrawView::StringGrid2DblClick(int col, int row) {
    // A double click on a title sorts by that column. The same column again flips the direction,
    // and a new column starts ascending. The list is then fetched and sorted afresh.
    if (row == 0) {
        if (col == RelatedSortColumn) {
            RelatedSortAscending = !RelatedSortAscending;
        } else {
            RelatedSortColumn = col;
            RelatedSortAscending = true;
        }
        BuildRelatedContracts();
        StringGrid2->update();
        return;
    }
    // The first double click on a contract only turns the selection frame on. The next one opens
    // the row that is selected.
    if (!gridSelectionOn) {
        gridSelectionOn = true;
        StringGrid2->update();
        return;
    }
    const int current = StringGrid2->Row();
    if (current < 1 || current - 1 >= static_cast<int>(relatedContracts.size())) return;
    // The address of this object goes out in a posted message, so it has to outlive this call. A
    // plain local would be gone by the time the message is handled.
    static VIEW_ATTR_15 open;
    auto& trendPreferred = GetFrameQueries().trendPreferred;
    SetDefaultViewAttr(!trendPreferred || trendPreferred() ? VIEW_TYPE_TREND : VIEW_TYPE_TECH, &open);
    open.stock = relatedContracts[current - 1];
    PostFrame(WM_DATA_NOTIFY_MSG, 0, reinterpret_cast<plat::LParam>(&open));
}

// ---- tick grid

bool TDrawView::TickSource(const TICK** ticks, int* count) const {
    const void* rec = nullptr;
    int n = 0;
    *ticks = nullptr;
    *count = 0;
    // The view's own tick agent is preferred, and the detail agent fills in when there is none or
    // it has no records yet. The outputs were zeroed above, so callers that ignore the result,
    // such as RefreshTickGrid, see an empty list.
    if (tickAgent != -1 && CDataAgent::GetRecords(tickAgent, &rec, &n)) {
    } else if (detailAgent != -1 && CDataAgent::GetRecords(detailAgent, &rec, &n)) {
    } else {
        return false;
    }
    *ticks = static_cast<const TICK*>(rec);
    *count = rec ? n : 0;
    return rec != nullptr;
}

const TICK* TDrawView::TickOfRow(int row, int* listIndex) const {
    const TICK* t = nullptr;
    int n = 0;
    if (row < 1 || !TickSource(&t, &n)) return nullptr;
    const int rows = StringGrid1->RowCount();
    // Turns a grid row into a list position. With four ticks and the title there are 5 rows: row 1
    // is position 0 normally, but 5 - 1 - 1 = 3, the last tick, when the order runs bottom up.
    const int i = (attr.propertyFlags & PROP_TICKS_BOTTOM_UP) ? rows - row - 1 : row - 1;
    int k = i;
    // With the filter on, the position counts within tickFilter, which holds indexes into the full
    // list. The limit of 2 must match RefreshTickGrid, which fills tickFilter only from that value
    // up.
    if (bigVolume >= 2) {
        if (i < 0 || i >= static_cast<int>(tickFilter.size())) return nullptr;
        k = tickFilter[static_cast<size_t>(i)];
    }
    // The records are fetched anew on each call and may no longer match the row count set earlier,
    // so the index is checked against the current list.
    if (k < 0 || k >= n) return nullptr;
    if (listIndex) *listIndex = k;
    return t + k;
}

void TDrawView::RefreshTickGrid(bool reposition) {
    const plat::Size d = plat::TextExtent(SharedViewFont5, "0");
    const plat::Size c = plat::TextExtent(SharedViewFont4, G("芝"));
    const int rowH = std::max(d.cy, c.cy) + 6;
    // Panel1Resize cuts the grids to a whole number of rows, so a new row height after a font
    // change needs the layout done again.
    if (rowH != StringGrid1->DefaultRowHeight()) {
        StringGrid1->SetDefaultRowHeight(rowH);
        Panel1Resize();
    }
    StringGrid1->Options |= controls::goRowSelect;
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    const int type = m ? m->info.marketType : 0;
    const bool index = info && m && m->IsIndexClass(info->classIndex);
    const int Wd = d.cx, Wc = c.cx, w = Panel1->width();
    const int col0 = std::max(3 * Wc, 5 * Wd) + Wd;
    if (index || (type != 1 && type != 5)) {
        StringGrid1->SetColCount(3);
        StringGrid1->SetColWidths(0, col0);
        StringGrid1->SetColWidths(1, (w - col0 - 2) / 2);
        StringGrid1->SetColWidths(2, (w - col0 - 2) / 2);
    } else {
        StringGrid1->SetColCount(5);
        const int col2 = std::max(2 * Wc, 5 * Wd) + Wd;
        StringGrid1->SetColWidths(0, col0);
        StringGrid1->SetColWidths(1, std::max(2 * Wc, 9 * Wd) + Wd + 1);
        StringGrid1->SetColWidths(2, col2);
        // For market type 5 the change column gets width 0 instead of being removed, so the nature
        // column keeps index 4 and the drawing code needs no second numbering.
        StringGrid1->SetColWidths(3, type == 5 ? 0 : col2);
        StringGrid1->SetColWidths(4, 2 * Wc + Wd);
    }
    const TICK* t = nullptr;
    int n = 0;
    TickSource(&t, &n);
    int rows;
    if (bigVolume < 2) {
        rows = n + 1;
    } else {
        // The filter is entered in displayed units while ticks hold raw volume. A setting of 50
        // with a volume unit of 100 keeps ticks of 5000 and more.
        const double threshold =
            (info && info->volumeUnit ? info->volumeUnit : 1) * static_cast<double>(bigVolume);
        tickFilter.clear();
        for (int k = 0; k < n; ++k) {
            if (t[k].volume < threshold) continue;
            if (tickFilter.size() >= tickFilterCapacity) {
                // The list doubles; when that cannot be had it stops at what it holds.
                try {
                    tickFilter.reserve(std::max<size_t>(tickFilterCapacity * 2, 1024));
                    tickFilterCapacity = static_cast<uint32_t>(tickFilter.capacity());
                } catch (const std::bad_alloc&) {
                    break;
                }
            }
            // The index is stored and not the tick, because drawing a row also needs the tick
            // before it in the full list.
            tickFilter.push_back(k);
        }
        rows = static_cast<int>(tickFilter.size()) + 1;
    }
    const bool bottomUp = (attr.propertyFlags & PROP_TICKS_BOTTOM_UP) != 0;
    StringGrid1->SetRowCount(rows);
    StringGrid1->SetFixedRows(rows > 1 ? 1 : 0);
    // While the user has a row selected, new ticks must not move the grid under it. Callers that
    // need the jump pass reposition as true.
    if (gridSelectionOn && !reposition) {
        StringGrid1->update();
        return;
    }
    if (bottomUp) {
        StringGrid1->SetTopRowQuietly(StringGrid1->FixedRows);
        StringGrid1->SetRowQuietly(StringGrid1->FixedRows);
    } else {
        // Counts the tick rows that fit, without the title. With 101 rows and room for 10 it is 9,
        // so the top row becomes 92 and rows 92 to 100 fill the view down to the last tick.
        const int visible =
            std::min(rows, std::max(1, StringGrid1->height() / std::max(1, rowH))) - (rows > 1 ? 1 : 0);
        StringGrid1->SetTopRowQuietly(rows - visible);
        StringGrid1->SetRowQuietly(rows - 1);
    }
    StringGrid1->update();
}

void TDrawView::StringGrid1DrawCell(int col, int row, const plat::Rect& rect, plat::Canvas& dc) {
    plat::Rect cell = rect;
    cell.right += 1;
    dc.FillRect(cell, Slot(0));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    if (Panel1->height() - headerHeight <= 0) return;
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    const int type = m->info.marketType;
    const bool index = m->IsIndexClass(info->classIndex);
    const int lastCol = StringGrid1->ColCount() - 1;
    if (row == 0) {
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(Slot(54));
        std::string t;
        switch (col) {
        case 0: {
            // The title of the time column names the clock in use. When that is the exchange's
            // own, the general word is replaced by the name of this contract's exchange.
            t = ReferMgr().GetName(ReferMgr().GetCurrent());
            if (t == G("交易所")) {
                char buf[64] = {};
                ReferMgr().GetExchangeName(attr.stock.market, buf, sizeof(buf));
                t = buf;
            }
            DrawGridCellText(dc, rect, t, 1);
            return;
        }
        case 1:
            t = G("价格");
            break;
        case 2:
            if (index) return;
            // The check mark in the title tells the user that the filter is on and that smaller
            // trades are left out.
            t = bigVolume >= 2 ? G("√大单") : G(type == 5 ? "现量" : "现手");
            break;
        case 3:
            t = type == 1 ? G("仓差") : type == 5 ? G("订差") : "";
            break;
        case 4:
            t = G("性质");
            break;
        default:
            return;
        }
        DrawGridCellText(dc, rect, t, 2);
        return;
    }
    int k = 0;
    const TICK* tick = TickOfRow(row, &k);
    if (!tick) return;
    const TICK* all = nullptr;
    int n = 0;
    TickSource(&all, &n);
    const int d = convertedDisplay ? unitDecimals : info->decimals;
    const double f = convertedDisplay ? priceFactor : 1.0;
    const double D = info->divisor ? info->divisor : 1;
    const double u = info->volumeUnit ? info->volumeUnit : 1;
    const int32_t R = static_cast<int32_t>(GetRefPrice(info));
    const plat::Color sideColor = tick->side == 1 ? Slot(20) : tick->side == 2 ? Slot(18) : Slot(19);
    // The change is taken against the previous tick of the full list, not the previous row shown,
    // so it stays right under the filter and in either order. The first tick is compared with the
    // quote's previous open interest. Signed 64-bit values let a fall come out negative: 1180
    // after 1200 is -20.
    const int64_t prevOi =
        k > 0 ? static_cast<int64_t>(all[k - 1].openInterest)
              : static_cast<int64_t>(attr.stock.GetQuote() ? attr.stock.GetQuote()->prevOpenInterest : 0);
    const int64_t dOi = static_cast<int64_t>(tick->openInterest) - prevOi;
    dc.SelectFont(SharedViewFont5);
    switch (col) {
    case 0: {
        char t[16];
        const int hour = ReferMgr().ExchangeToReferHour(attr.stock.market, TickHour(tick->time) % 24);
        std::snprintf(t, sizeof(t), "%02d:%02d", hour, TickMinute(tick->time));
        dc.SetTextColor(Slot(30));
        DrawGridCellText(dc, rect, t, 1);
        break;
    }
    case 1: {
        char pf[16];
        std::snprintf(pf, sizeof(pf), "%%.%df", d);
        dc.SetTextColor(GetPriceColor(tick->price, R));
        DrawGridCellText(dc, rect, Fmt(pf, tick->price * f / D), 2);
        break;
    }
    case 2:
        if (index) break;
        dc.SetTextColor(sideColor);
        DrawGridCellText(dc, rect, Fmt("%.0f", tick->volume / u), 2);
        break;
    case 3:
        if (type != 1 && type != 5) break;
        dc.SetTextColor(Slot(32));
        DrawGridCellText(dc, rect, Fmt("%+.0f", static_cast<double>(dOi)), 2);
        break;
    case 4:
        if (type != 1 && type != 5) break;
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(sideColor);
        // NatureText tests the change for equality with the volume, so the volume goes in divided
        // by the unit, as displayed, and not raw.
        DrawGridCellText(dc, rect,
                         NatureText(dOi, static_cast<int64_t>(tick->volume / u), tick->side, type == 5), 2);
        break;
    default:
        break;
    }
    if (gridSelectionOn && StringGrid1->RowCount() > 1 && row == StringGrid1->Row())
        DrawSelectionFrame(dc, rect, col, lastCol);
}

void TDrawView::StringGrid1SelectCell(int row) {
    const int rowH = std::max(1, StringGrid1->DefaultRowHeight());
    const int visible =
        std::min(std::max(1, StringGrid1->height() / rowH), StringGrid1->RowCount()) - StringGrid1->FixedRows;
    // Remembers how far the selected row lies below the top row, for StringGrid1TopLeftChanged.
    // With top row 10, row 14 gives 4. A row beyond the view is held at the last visible place,
    // and one above it at 0.
    int tag = row - StringGrid1->TopRow();
    if (row >= StringGrid1->TopRow() + visible) tag = visible - 1;
    gridTag_ = std::max(0, tag);
}

void TDrawView::StringGrid1TopLeftChanged() {
    if (!gridSelectionOn) return;
    // Keeps the selection at the same height on the screen while the list scrolls: an offset of 4
    // and a new top row of 30 select row 34. Near the end it stops at the last row.
    StringGrid1->SetRowQuietly(std::min(StringGrid1->TopRow() + gridTag_, StringGrid1->RowCount() - 1));
}

void TDrawView::StringGrid1DblClick() {
    gridSelectionOn = !gridSelectionOn;
    // Turning the selection off sends the grid back to its resting place, the first rows when the
    // order is bottom up and the last rows otherwise, since scrolling was held while it was on.
    if (!gridSelectionOn) {
        const int rows = StringGrid1->RowCount();
        if (attr.propertyFlags & PROP_TICKS_BOTTOM_UP) {
            StringGrid1->SetTopRowQuietly(StringGrid1->FixedRows);
            StringGrid1->SetRowQuietly(StringGrid1->FixedRows);
        } else {
            const int rowH = std::max(1, StringGrid1->DefaultRowHeight());
            // Gives the same top row as RefreshTickGrid: 101 rows, one fixed and room for 10 make
            // 101 + 1 - 10 = 92.
            StringGrid1->SetTopRowQuietly(rows + StringGrid1->FixedRows -
                                          std::min(rows, std::max(1, StringGrid1->height() / rowH)));
            StringGrid1->SetRowQuietly(rows - 1);
        }
    } else if (tickAgent == -1) {
        // Selecting rows needs the tick subscription. The refresh passes true because the
        // selection is already on and would otherwise stop the repositioning.
        SubscribeTickAgent();
        RefreshTickGrid(true);
    }
    StringGrid1->update();
}

void TDrawView::MoveTickGridRow(int vk) {
    const int rows = StringGrid1->RowCount(), r = StringGrid1->Row();
    // Moving needs at least two ticks, hence more than 2 rows with the title. The limits keep the
    // selection off the title and within the last row.
    if (vk == plat::VK_UP && rows > 2 && r > StringGrid1->FixedRows)
        StringGrid1->FocusCell(StringGrid1->Col(), r - 1);
    if (vk == plat::VK_DOWN && rows > 2 && r < rows - 1) StringGrid1->FocusCell(StringGrid1->Col(), r + 1);
}

void TDrawView::dadantiquClick() {
    if (!Panel1->isVisibleTo(this)) return;
    TBigAmount dialog(plat::DialogOwner(this));
    dialog.Edit1->setText(QString::number(bigVolume));
    dialog.UpDown1->setValue(std::clamp(bigVolume, 0, 32767));
    const int result = dialog.exec();
    // Any other result leaves the filter and the saved settings as they were.
    if (result == 1) {
        // Ten digits are past the range (32767), never 0.
        bigVolume = LimitedNumber(dialog.Edit1->text().toStdString(), 0, 32767);
        ConfigureMgr* cfg = ConfigureMgr::Instance();
        cfg->SetInt(CFG_DEFUI, "UI", "BigVol", bigVolume);
        cfg->SetInt(CFG_DEFUI, "UI", "BVEnabled", dialog.XPCheckBox1->isChecked() ? 1 : 0);
        // From 2 up the filter is active and wants the tick subscription. The refresh below runs
        // in either case, because going back to 0 or 1 has to bring the hidden ticks back.
        if (bigVolume > 1) SubscribeTickAgent();
        RefreshTickGrid(true);
    }
}

void TDrawView::ResetInfoPanel() {
    gridSelectionOn = false;
    const int rows = StringGrid1->RowCount();
    if (attr.propertyFlags & PROP_TICKS_BOTTOM_UP) {
        StringGrid1->SetTopRowQuietly(StringGrid1->FixedRows);
        StringGrid1->SetRowQuietly(StringGrid1->FixedRows);
    } else {
        const int rowH = std::max(1, StringGrid1->DefaultRowHeight());
        const int visible =
            std::min(std::max(1, StringGrid1->height() / rowH), rows) - StringGrid1->FixedRows;
        StringGrid1->SetTopRowQuietly(rows - visible);
        StringGrid1->SetRowQuietly(rows - 1);
    }
    // The contracts are rebuilt before the tabs, since SetupInfoTabs looks at this list to decide
    // on the 权 tab.
    BuildRelatedContracts();
    if (!relatedContracts.empty()) {
        StringGrid2->SetTopRowQuietly(1);
        StringGrid2->SetRowQuietly(1);
        LayoutRelatedGrid();
    }
    // The caption is read before the strip is replaced. If the new contract has the same tab it is
    // selected again, wherever it now stands; if not, the first tab is taken.
    const std::string current = CurrentTabCaption();
    SetupInfoTabs(infoTabsWithPrice != 0);
    int select = 0;
    for (int i = 0; i < TabChooser->Tabs.size(); ++i)
        if (plat::Utf8ToGbk(TabChooser->Tabs[i].toUtf8().toStdString()) == current) {
            select = i;
            break;
        }
    TabChooser->SetTabIndex(select);
    // The page is switched explicitly, because visibility and contents must follow the new
    // contract even when the index is the same as before.
    TabChooserChange(select);
}

void TDrawView::Panel1Resize() {
    const int rowH = std::max(1, StringGrid1->DefaultRowHeight());
    const int tabs = TabChooser->isVisibleTo(Panel1) ? TabChooser->height() : 0;
    const int top = MsgPage->height();
    // The area is rounded down to whole rows so that no row is cut in half. With a panel of 300, a
    // message page of 20, tabs of 22 and rows of 20, 258 becomes 240.
    const int area = std::max(0, (Panel1->height() - top - tabs) / rowH * rowH);
    StringGrid1->setGeometry(0, top, Panel1->width() + 10, area);
    StringGrid2->setGeometry(0, top, Panel1->width(), area);
    PaintBox1->setGeometry(0, top, Panel1->width(), area);
    // The related columns are shares of the panel width, so they are worked out again after each
    // resize.
    LayoutRelatedGrid();
    plat::PostMessage(Handle(), WM_PANEL_RELAYOUT, 0, 0);
}
