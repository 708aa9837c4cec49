// The price-volume box of the information panel: the day's volume per price level with the chart's
// price axis, split into active buys and the rest in compare mode, the cursor box, the open/close
// natures of futures and the average prices of both sides.
#include "chart/ChartText.h"
#include "chart/Dview.h"
#include "chart/Pricevolumesetting.h"
#include "foundation/Configure.h"
#include "foundation/TypedNumber.h"
#include "marketdata/DataAgent.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "views/FrameServices.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Adds in double and cuts the sum towards zero, so the counter stays a whole number after every
// tick: 10 plus 2.7 gives 12. The sum has to fit in int32_t, since the cast is undefined beyond
// it.
void AddTrunc(int32_t& counter, double amount) {
    counter = static_cast<int32_t>(counter + amount);
}

} // namespace

// The hover fraction goes back to -1 because it was measured on the old bar height; the cursor
// line stays away until the mouse moves again.
void TDrawView::SetPriceVolumeRatio(float ratio) {
    pvPriceRatio = ratio;
    pvHoverFraction = -1;
    PriceVolumePaint();
}

// Rebuilds every statistic from the full tick list instead of adding to the last result, so a
// changed filter applies to old ticks too. The maps are cleared before the checks, which leaves no
// bars to draw when there are no records. Map keys are raw prices, not yet divided by the divisor.
void TDrawView::AccumulatePriceVolume() {
    pvLongVolumes.clear();
    pvShortVolumes.clear();
    pvTotalVolumes.clear();
    const void* rec = nullptr;
    int n = 0;
    if (tickAgent == -1 || !CDataAgent::GetRecords(tickAgent, &rec, &n) || !rec || n <= 0) return;
    const TICK* t = static_cast<const TICK*>(rec);
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    const STKQUOTE* q = attr.stock.GetQuote();
    if (!info || !m) return;
    // Both maxima only grow inside the loop, so they must restart at 0 or bars would be scaled to
    // a peak of an earlier run.
    pvSideMax = pvTotalMax = 0;
    int32_t natures[12] = {};
    int32_t total = 0;
    double longSum = 0, shortSum = 0, longVol = 0, shortVol = 0;
    // The limit is set in display units while ticks carry raw volume: a limit of 5 with a unit of
    // 100 drops ticks below 500. A unit of 0 counts as 1.
    const double limit = (info->volumeUnit ? info->volumeUnit : 1) * static_cast<double>(pvVolumeLimit);
    const int fridayEx = m->GetFridayExValue();
    const bool night = m->HasNightSession();
    DATETIME calendar = m->marketTime.ExtendedToNormal(fridayEx);
    // Brings a tick's time onto the same extended scale as marketTime, because the comparisons
    // below only make sense when both sides use it. The year comes from the market's calendar
    // date.
    auto extendedTime = [&](TICKTIME tt) {
        DATETIME d{};
        d.FromTickTime(tt);
        d.year = calendar.year;
        return d.NormalToExtended(fridayEx, night, m->info.closeMinute);
    };
    DATETIME start{}, end{};
    if (pvTimeLimit == 1) {
        // The window of recent minutes ends at the last tick, not at the clock, so it still shows
        // trades after the market falls quiet. This relies on the ticks being in time order.
        start = extendedTime(t[n - 1].time);
        for (int i = 0; i < pvTimeParam1; ++i)
            start.PrevMinute();
    } else if (pvTimeLimit == 2) {
        // Date and remaining fields come from marketTime; only hour and minute are replaced.
        // Minutes of 1440 and more give hours past 23, such as 1530 giving 25:30, which is how the
        // settings express times after midnight.
        start = end = m->marketTime;
        start.hour = pvTimeParam1 / 60;
        start.minute = pvTimeParam1 % 60;
        end.hour = pvTimeParam2 / 60;
        end.minute = pvTimeParam2 % 60;
    }
    const bool futures = m->info.marketType == 1;
    for (int i = 0; i < n; ++i) {
        const TICK& k = t[i];
        // A tick dropped here or by the time window counts in neither the volumes nor the natures,
        // so the shares below refer to the filtered total.
        if (k.volume < limit) continue;
        if (pvTimeLimit == 1 || pvTimeLimit == 2) {
            const DATETIME tt = extendedTime(k.time);
            if (tt < start) continue;
            if (pvTimeLimit == 2 && tt > end) continue;
        }
        const double v = k.volume;
        const int32_t price = k.price;
        // Every side value other than 1 lands in the short map, so the two maps together hold all
        // counted volume.
        auto& side = k.side == 1 ? pvLongVolumes : pvShortVolumes;
        int32_t& cell = side[price];
        AddTrunc(cell, v);
        // One maximum serves both sides, which keeps the left and right bars comparable in length.
        pvSideMax = std::max(pvSideMax, cell);
        (k.side == 1 ? longSum : shortSum) += static_cast<double>(price) * v;
        (k.side == 1 ? longVol : shortVol) += v;
        int32_t& tot = pvTotalVolumes[price];
        AddTrunc(tot, v);
        pvTotalMax = std::max(pvTotalMax, tot);
        AddTrunc(total, v);
        if (!futures) continue;
        // The change in open interest is measured against the directly preceding record, even if
        // the filter dropped that one; otherwise the changes of skipped ticks would be charged to
        // this one. The first tick compares with the quote's previous open interest, or 0 without
        // a quote.
        const double prev =
            i > 0 ? static_cast<double>(t[i - 1].openInterest) : (q ? q->prevOpenInterest : 0);
        const double diff = static_cast<double>(k.openInterest) - prev;
        const bool buy = k.side == 1;
        // Each tick adds its whole volume to exactly one of the slots 0 to 7, depending on how
        // open interest moved: unchanged, up or down by the full volume, or something in between.
        // Slots 8 to 11 hold a part of slots 4 to 7 and must not be added to them.
        if (diff == 0) {
            AddTrunc(natures[buy ? 0 : 1], v);
        } else if (diff == v) {
            AddTrunc(natures[2], v);
        } else if (diff == -v) {
            AddTrunc(natures[3], v);
        } else if (diff > 0) {
            // The part is the volume not explained by the change: a buy of 10 with open interest
            // up 4 adds 10 to slot 4 and 6 to slot 8. A change larger than the volume would make
            // it negative, so it becomes 0.
            const double part = std::fabs(v) < std::fabs(diff) ? 0 : v - diff;
            AddTrunc(natures[buy ? 4 : 5], v);
            AddTrunc(natures[buy ? 8 : 10], part);
        } else {
            // The same with a falling open interest, where diff is negative: 10 traded with a
            // change of -4 again leaves a part of 6.
            const double part = std::fabs(v) < std::fabs(diff) ? 0 : v + diff;
            AddTrunc(natures[buy ? 7 : 6], v);
            AddTrunc(natures[buy ? 11 : 9], part);
        }
    }
    for (int i = 0; i < 12; ++i)
        pvNatureShares[i] = futures && total > 0 ? static_cast<float>(natures[i]) / total * 100 : 0.0f;
    // Averages are weighted by volume and leave here already divided by the divisor, unlike the
    // map keys. Buying 2 at 100 and 1 at 103 gives 303 / 3 = 101, or 10.1 with a divisor of 10.
    const double D = info->divisor ? info->divisor : 1;
    pvLongAverage = longVol != 0 ? longSum / longVol / D : 0;
    pvShortAverage = shortVol != 0 ? shortSum / shortVol / D : 0;
    pvLongVolume = longVol;
    pvShortVolume = shortVol;
}

// Maps a raw price linearly to a pixel row: the top price to 36, the bottom price to the lower
// edge a. With a at 235, the middle price gives 199 * 0.5 + 36, cut to 135. Callers must make sure
// that top and bottom differ, as the span is the divisor.
int TDrawView::PriceVolumeY(int32_t p) const {
    const int a = static_cast<int>((Panel1->height() - 52) * pvPriceRatio + 35);
    const float span = static_cast<float>(pvTopPrice - pvBottomPrice);
    return static_cast<int>((a - 36) * (1 - (p - pvBottomPrice) / span) + 36);
}

// Turns a height in the bar area (0 at the top, 1 at the bottom) into the closest price that has
// volume. For a range of 900 to 1000, 0.25 aims at 975; with trades at 970 and 980 the lower one
// wins, as the map ascends and the test is strict. An empty map gives 0.
int32_t TDrawView::NearestPriceVolume(float fraction) const {
    const int32_t target = static_cast<int32_t>(pvTopPrice - (pvTopPrice - pvBottomPrice) * fraction);
    int32_t best = 0;
    int64_t bestDiff = -1;
    for (const auto& [price, volume] : pvTotalVolumes) {
        const int64_t d = std::llabs(static_cast<int64_t>(price) - target);
        if (bestDiff < 0 || d < bestDiff) {
            best = price;
            bestDiff = d;
        }
    }
    return best;
}

// Refreshes the data and asks for a repaint, but only while its tab is the current one. Without a
// tick agent it just subscribes, and the statistics have to wait for a later call.
void TDrawView::PriceVolumePaint() {
    if (CurrentTabCaption() != G("价")) return;
    if (tickAgent == -1) {
        SubscribeTickAgent();
        return;
    }
    AccumulatePriceVolume();
    // The handler is installed once and reads the members each time it runs, so later calls need
    // only accumulate and update.
    if (!PriceVolume->OnPaint) {
        PriceVolume->OnPaint = [this](plat::Canvas& dc) {
            const int W = PriceVolume->width();
            const int l = Panel1->height() - 52;
            // Same formula as in PriceVolumeY; the two must change together or the bars would run
            // past the separator line.
            const int a = static_cast<int>(l * pvPriceRatio + 35);
            dc.FillRect({0, 0, W, PriceVolume->height()}, C(1));
            dc.SelectFont(SharedViewFont4);
            dc.SetTextColor(C(31));
            dc.SetBkMode(plat::BK_TRANSPARENT);
            const STKINFO* info = attr.stock.GetInfo();
            const TMarketData* m = MarketOf(attr.stock);
            const bool index = info && m && m->IsIndexClass(info->classIndex);
            // An index has no split by side, so the mode is ignored for it while the stored
            // setting stays as it is.
            const bool compare = pvCompareMode && !index;
            const uint32_t flags = plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_END_ELLIPSIS;
            if (!index) {
                plat::Rect r{30, 2, 150, 17};
                dc.DrawText(G("对比模式"), &r, flags);
                dc.FrameRect({15, 3, 27, 15}, C(31));
                if (pvCompareMode) {
                    dc.SetPen(C(31));
                    // Each of the two strokes of the tick mark is drawn three times, shifted by
                    // one pixel vertically, to make it thicker.
                    static const int kCheck[6][4] = {{19, 11, 25, 5}, {19, 12, 25, 6},  {19, 10, 25, 4},
                                                     {17, 9, 19, 11}, {17, 10, 19, 12}, {17, 8, 19, 10}};
                    for (const auto& s : kCheck) {
                        dc.MoveTo(s[0], s[1]);
                        dc.LineTo(s[2], s[3]);
                    }
                }
            }
            const std::string setText = G("设置统计范围");
            plat::Rect sr{W / 2, 2, W / 2 + 100, 17};
            dc.DrawText(setText, &sr, flags);
            dc.SetPen(C(31));
            dc.MoveTo(W / 2, 15);
            dc.LineTo(W / 2 + dc.GetTextExtent(setText).cx, 15);
            dc.SetPen(C(14));
            dc.MoveTo(0, 18);
            dc.LineTo(W, 18);
            if (compare) {
                dc.MoveTo(W / 2, 18);
                dc.LineTo(W / 2, a);
            }
            dc.MoveTo(0, a + 1);
            dc.LineTo(W, a + 1);
            if (attr.chartPaneCount != 1) {
                dc.MoveTo(0, a);
                dc.LineTo(W, a);
            }
            const int32_t maximum = compare ? pvSideMax : pvTotalMax;
            // Both conditions prevent a division by zero: equal prices in PriceVolumeY, a zero
            // maximum in the bar lengths.
            if (pvTopPrice != pvBottomPrice && maximum != 0) {
                if (compare) {
                    dc.SetPen(C(19));
                    for (const auto& [price, volume] : pvShortVolumes) {
                        const int y = PriceVolumeY(price);
                        // Multiplying in double avoids integer overflow with large volumes. In a
                        // box 204 wide, half the maximum gives 98 * 0.5 = 49 pixels.
                        const int len =
                            static_cast<int>((W / 2 - 4) * static_cast<double>(volume) / pvSideMax);
                        dc.MoveTo(W / 2 + 1, y);
                        dc.LineTo(W / 2 + len + 1, y);
                    }
                    dc.SetPen(C(21));
                    for (const auto& [price, volume] : pvLongVolumes) {
                        const int y = PriceVolumeY(price);
                        const int len =
                            static_cast<int>((W / 2 - 4) * static_cast<double>(volume) / pvSideMax);
                        // Active buys grow leftwards from the centre line, the others rightwards.
                        dc.MoveTo(W / 2 - len, y);
                        dc.LineTo(W / 2, y);
                    }
                } else {
                    dc.SetPen(C(33));
                    for (const auto& [price, volume] : pvTotalVolumes) {
                        const int y = PriceVolumeY(price);
                        const int len = static_cast<int>((W - 4) * static_cast<double>(volume) / pvTotalMax);
                        dc.MoveTo(0, y);
                        dc.LineTo(len, y);
                    }
                }
            }
            // Cleared first, then set again by the cursor drawing only if the mouse points
            // somewhere; PriceVolumeMouseMove compares against it.
            pvHoverPrice = -1;
            // Must follow the bars, because the cursor line inverts whatever is already drawn
            // beneath it.
            DrawPriceVolumeCursor(&dc);
            // y0 is the running lower edge: the nature rows push it down, and in other markets the
            // average prices move up into their place.
            int y0 = a + 57;
            if (m && m->info.marketType == 1) DrawOpenCloseNature(dc, &y0);
            DrawAveragePrices(dc, y0);
        };
    }
    PriceVolume->update();
}

// Draws the inverted line only while a hover position is set, but fills the box below the bars in
// either case, so it also shows values when the mouse has not been there.
void TDrawView::DrawPriceVolumeCursor(plat::Canvas* dc) {
    if (pvTopPrice == pvBottomPrice || !dc) return;
    const int W = PriceVolume->width();
    // Without a hover position, -1 aims one whole range above the top, at 1100 for 900 to 1000.
    // That selects the highest traded price, provided none lies beyond the target.
    const int32_t P = NearestPriceVolume(pvHoverFraction < 0 ? -1.0f : pvHoverFraction);
    if (pvHoverFraction > -1) {
        // The old raster mode is restored at once, or the box and its separators would be drawn
        // inverted as well.
        const int old = dc->SetRop2(plat::R2_NOT);
        const int y = PriceVolumeY(P);
        dc->MoveTo(0, y);
        dc->LineTo(W, y);
        dc->SetRop2(old);
        pvHoverPrice = P;
    }
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    const int b = static_cast<int>((Panel1->height() - 52) * pvPriceRatio);
    const int h = plat::TextExtent(SharedViewFont4, "0").cy;
    dc->SetPen(C(14));
    dc->SetBrush(C(1));
    dc->Rectangle({-1, b + 36, W + 1, b + 66 + 2 * h});
    const bool index = m->IsIndexClass(info->classIndex);
    const double D = info->divisor ? info->divisor : 1;
    const int decimals = convertedDisplay ? unitDecimals : info->decimals;
    const double factor = convertedDisplay ? priceFactor : 1.0;
    char pf[16];
    // Builds the number format at run time: 2 decimals give "%.2f".
    std::snprintf(pf, sizeof(pf), "%%.%df", decimals);
    const int32_t middle = (pvTopPrice + pvBottomPrice) / 2;
    // Coloured by its place on the visible axis, above or below the middle, not by comparison with
    // an earlier price.
    const plat::Color priceColor = P > middle ? C(21) : P < middle ? C(19) : C(33);
    auto row = [&](int top, int left, int right, const std::string& label, const std::string& value,
                   plat::Color valueColor) {
        dc->SelectFont(SharedViewFont4);
        dc->SetTextColor(C(31));
        plat::Rect r{left, top, right, top + h};
        dc->DrawText(label, &r, plat::DT_SINGLELINE | plat::DT_VCENTER);
        dc->SelectFont(SharedViewFont5);
        dc->SetTextColor(valueColor);
        dc->DrawText(value, &r, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
    };
    const int top1 = b + 47;
    row(top1, 3, W / 2 - 3, G("价格"), Fmt(pf, P / D * factor), priceColor);
    const int unit = info->volumeUnit ? info->volumeUnit : 1;
    // Looks up with find, so a price traded on one side only yields 0 for the other. The division
    // drops a remainder: 250 with a unit of 100 shows 2.
    auto volumeAt = [&](const std::map<int32_t, int32_t>& map) {
        auto it = map.find(P);
        return it == map.end() ? 0 : it->second / unit;
    };
    const int top2 = top1 + h + 10;
    // The short map holds an index's whole volume only as long as none of its ticks has side 1.
    if (index) {
        row(top2, 3, W / 2 - 3, G("成交"), std::to_string(volumeAt(pvShortVolumes)), C(33));
    } else {
        row(top2, 3, W / 2 - 3, G("多方成交"), std::to_string(volumeAt(pvLongVolumes)), C(21));
        row(top2, W / 2 + 3, W - 3, G("空方成交"), std::to_string(volumeAt(pvShortVolumes)), C(19));
    }
}

// Draws four rows, each pairing a left and a right nature. The tables translate a row into the
// slots that AccumulatePriceVolume fills, so a changed slot order there must be repeated here.
void TDrawView::DrawOpenCloseNature(plat::Canvas& dc, int* y0) {
    const int W = PriceVolume->width();
    const int h = plat::TextExtent(SharedViewFont4, "0").cy;
    static const char* const kLeft[4] = {"多换", "双开", "多开", "空平"};
    static const int kLeftShare[4] = {0, 2, 4, 7};
    static const char* const kRight[4] = {"空换", "双平", "空开", "多平"};
    static const int kRightShare[4] = {1, 3, 5, 6};
    // Partial shares (indexes 8 to 11: 多开, 多平, 空开, 空平) of rows 3 and 4.
    static const int kLeftPart[4] = {-1, -1, 8, 11};
    static const int kRightPart[4] = {-1, -1, 10, 9};
    // The largest of the eight full shares sets the scale for all rows; the parts are left out
    // because they are contained in them.
    float m = 0;
    for (int i = 0; i < 8; ++i)
        m = std::max(m, pvNatureShares[i]);
    // With no shares at all, a huge divisor makes every bar length 0 instead of dividing by zero.
    if (m == 0) m = 100000000.0f;
    // Limits each bar to a sixth of the width, so the bars stay in the middle third and the texts
    // keep the outer ones.
    const int L = W / 6 - 1;
    auto len = [&](float s) { return static_cast<int>(L * s / m); };
    int y = *y0 + 10;
    for (int r = 0; r < 4; ++r) {
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(C(31));
        plat::Rect lr{3, y, W / 3, y + h};
        dc.DrawText(G(kLeft[r]), &lr, plat::DT_SINGLELINE | plat::DT_VCENTER);
        plat::Rect rr{2 * W / 3, y, W - 3, y + h};
        dc.DrawText(G(kRight[r]), &rr, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
        dc.SelectFont(SharedViewFont5);
        dc.SetTextColor(C(33));
        // Label and percentage share one rectangle with opposite alignment, so the percentage sits
        // at the side facing the bars.
        dc.DrawText(Fmt("%2.1f%%", pvNatureShares[kLeftShare[r]]), &lr,
                    plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
        dc.DrawText(Fmt("%2.1f%%", pvNatureShares[kRightShare[r]]), &rr,
                    plat::DT_SINGLELINE | plat::DT_VCENTER);
        const int ll = len(pvNatureShares[kLeftShare[r]]), rl = len(pvNatureShares[kRightShare[r]]);
        if (r == 0) {
            dc.FillRect({W / 2 - ll, y, W / 2 - 1, y + h}, C(21));
            dc.FillRect({W / 2 + 1, y, W / 2 + rl, y + h}, C(19));
        } else if (r == 1) {
            dc.FillRect({W / 2 - ll, y, W / 2 - 1, y + h}, C(48));
            dc.FillRect({W / 2 + 1, y, W / 2 + rl, y + h}, C(48));
        } else {
            // The part is drawn next to the centre and the rest of the share continues outwards in
            // another colour. With a full length of 50 and a part of 30, 30 pixels are followed by
            // 20.
            const int lp = len(pvNatureShares[kLeftPart[r]]), rp = len(pvNatureShares[kRightPart[r]]);
            dc.FillRect({W / 2 - lp, y, W / 2 - 1, y + h}, C(21));
            if (ll - lp >= 0) dc.FillRect({W / 2 - ll, y, W / 2 - lp, y + h}, C(48));
            dc.FillRect({W / 2 + 1, y, W / 2 + rp, y + h}, C(19));
            if (rl - rp >= 0) dc.FillRect({W / 2 + rp, y, W / 2 + rl, y + h}, C(48));
        }
        // The gap after the last row is taken back when y0 is handed on, since DrawAveragePrices
        // adds its own.
        y += h + 10;
    }
    *y0 = y - 10;
}

// Shows the average price of each side and, beneath, how the counted volume divides between them.
// It uses the results of the last accumulation and computes nothing from ticks.
void TDrawView::DrawAveragePrices(plat::Canvas& dc, int y0) {
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !m) return;
    const int W = PriceVolume->width();
    const int h = plat::TextExtent(SharedViewFont4, "0").cy;
    const bool index = m->IsIndexClass(info->classIndex);
    const double D = info->divisor ? info->divisor : 1;
    const int decimals = convertedDisplay ? unitDecimals : info->decimals;
    const double factor = convertedDisplay ? priceFactor : 1.0;
    char pf[16];
    std::snprintf(pf, sizeof(pf), "%%.%df", decimals);
    const double middle = (pvTopPrice + pvBottomPrice) / 2;
    auto colour = [&](double average) {
        // The average was already divided by the divisor, while the axis prices are raw, so it is
        // scaled back before the comparison.
        const double p = average * D;
        return p > middle ? C(21) : p < middle ? C(19) : C(33);
    };
    auto row = [&](int y, int left, int right, const std::string& label, double value) {
        dc.SelectFont(SharedViewFont4);
        dc.SetTextColor(C(31));
        plat::Rect r{left, y, right, y + h};
        dc.DrawText(label, &r, plat::DT_SINGLELINE | plat::DT_VCENTER);
        dc.SelectFont(SharedViewFont5);
        dc.SetTextColor(colour(value));
        dc.DrawText(Fmt(pf, value * factor), &r, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
    };
    int y = y0 + 10;
    // An index gets the single average of the short side and no division of volume.
    if (index) {
        row(y, 3, W / 2 - 3, G("均价"), pvShortAverage);
        return;
    }
    row(y, 3, W / 2 - 3, G("多方均价"), pvLongAverage);
    row(y, W / 2 + 3, W - 3, G("空方均价"), pvShortAverage);
    y += h + 10;
    const double sum = pvLongVolume + pvShortVolume;
    // With no counted volume both shares are 0 and no division takes place.
    const double ls = sum > 0 ? pvLongVolume / sum : 0, ss = sum > 0 ? pvShortVolume / sum : 0;
    dc.SelectFont(SharedViewFont4);
    dc.SetTextColor(C(31));
    plat::Rect lr{3, y, W / 3, y + h}, rr{2 * W / 3, y, W - 3, y + h};
    dc.DrawText(G("多"), &lr, plat::DT_SINGLELINE | plat::DT_VCENTER);
    dc.DrawText(G("空"), &rr, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
    dc.SelectFont(SharedViewFont5);
    dc.SetTextColor(C(33));
    dc.DrawText(Fmt("%.1f%%", ls * 100), &lr, plat::DT_RIGHT | plat::DT_SINGLELINE | plat::DT_VCENTER);
    dc.DrawText(Fmt("%.1f%%", ss * 100), &rr, plat::DT_SINGLELINE | plat::DT_VCENTER);
    const double larger = std::max(ls, ss);
    // Scales the bars so that the larger side fills the full length: shares of 75% and 25% give
    // factors 1 and 1/3. The printed percentages stay unscaled.
    const double lf = larger > 0 ? ls / larger : 0, sf = larger > 0 ? ss / larger : 0;
    const int L = W / 6 - 1;
    dc.FillRect({static_cast<int>(W / 2 - L * lf), y, W / 2 - 1, y + h}, C(21));
    dc.FillRect({W / 2 + 1, y, static_cast<int>(W / 2 + L * sf), y + h}, C(19));
}

// Only stores the position and requests a repaint; the paint handler draws the line. Movement
// above row 36, where the bars begin, leaves the last position in place.
void TDrawView::PriceVolumeMouseMove(int, int y) {
    if (y < 36) return;
    const int area = static_cast<int>((Panel1->height() - 52) * pvPriceRatio);
    // An empty bar area (a tiny panel or no ratio yet) puts the cursor nowhere rather than dividing by 0.
    if (area <= 0) return;
    // With an area of 200, y = 86 gives 0.25. Positions below the bars are held at 1, the bottom
    // price.
    pvHoverFraction = std::clamp(static_cast<float>(y - 36) / area, 0.0f, 1.0f);
    // Many pixels lead to the same traded price, so a repaint is requested only when the price
    // found differs from the one last drawn.
    if (NearestPriceVolume(pvHoverFraction) != pvHoverPrice) PriceVolume->update();
}

void TDrawView::PriceVolumeMouseDown(int button, int x, int y) {
    if (button != 1) return;
    const int W = PriceVolume->width();
    // These bounds cover the check box and its caption, and follow the fixed coordinates used in
    // the paint handler.
    if (x >= 15 && x <= 72 && y >= 2 && y <= 17) {
        pvCompareMode = !pvCompareMode;
        // A repaint is enough, as the accumulation fills the maps and maxima of both modes each
        // time.
        PriceVolume->update();
        return;
    }
    if (x >= W / 2 && x <= W / 2 + 78 && y >= 2 && y <= 17) OpenPriceVolumeSettings();
}

// Fills the dialog from the current filter, and takes the values back only if it is accepted.
void TDrawView::OpenPriceVolumeSettings() {
    TPriceVolumeSettingDialog dialog(plat::DialogOwner(this), attr.stock);
    dialog.VolumeUpDown->setValue(pvVolumeLimit);
    dialog.VolumeLimit->setText(QString::number(pvVolumeLimit));
    const TMarketData* m = MarketOf(attr.stock);
    if (pvTimeLimit == 0) {
        dialog.All->setChecked(true);
    } else if (pvTimeLimit == 1) {
        dialog.Near->setChecked(true);
        dialog.TimeUpDown->setValue(pvTimeParam1);
        dialog.TimeLimit->setText(QString::number(pvTimeParam1));
    } else {
        dialog.Range->setChecked(true);
        // Undoes the shift for times after midnight, since QTime accepts only hours 0 to 23: 1530
        // becomes 90 and is shown as 01:30.
        auto toTime = [](int minute) {
            if (minute > 1439) minute -= 1440;
            return QTime(minute / 60 % 24, minute % 60);
        };
        dialog.StartTime->setTime(toTime(pvTimeParam1));
        dialog.EndTime->setTime(toTime(pvTimeParam2));
    }
    const int result = dialog.exec();
    if (result == 1) {
        // The text field is what counts here, not the value of the spin box next to it.
        pvVolumeLimit = LimitedNumber(dialog.VolumeLimit->text().toStdString(), 0, 32767);
        if (dialog.All->isChecked()) {
            pvTimeLimit = 0;
            pvTimeParam1 = pvTimeParam2 = 0;
        } else if (dialog.Near->isChecked()) {
            pvTimeLimit = 1;
            pvTimeParam1 = LimitedNumber(dialog.TimeLimit->text().toStdString(), 0, INT_MAX);
            pvTimeParam2 = 0;
        } else {
            pvTimeLimit = 2;
            pvTimeParam1 = dialog.StartTime->time().hour() * 60 + dialog.StartTime->time().minute();
            pvTimeParam2 = dialog.EndTime->time().hour() * 60 + dialog.EndTime->time().minute();
            // A night session runs over midnight, so times before the opening minute belong to its
            // later part and move up a day. With an opening at 1260 (21:00), 21:30 stays 1290 and
            // 01:30 becomes 1530.
            if (m && m->HasNightSession()) {
                if (pvTimeParam1 < m->info.openMinute) pvTimeParam1 += 1440;
                if (pvTimeParam2 < m->info.openMinute) pvTimeParam2 += 1440;
                // Moves an end that still precedes the start: 01:30 to 22:00 has become 1530 and
                // 1320, and the end turns into 2760.
                if (pvTimeParam2 < pvTimeParam1 && pvTimeParam2 < 1440) pvTimeParam2 += 1440;
            }
        }
        // The filter applies to this view in any case; only with this box ticked is it also
        // written to the configuration.
        if (dialog.Default->isChecked()) {
            ConfigureMgr* cfg = ConfigureMgr::Instance();
            cfg->SetInt(CFG_DEFUI, "PVStatistic", "VolLimit", pvVolumeLimit);
            cfg->SetInt(CFG_DEFUI, "PVStatistic", "TimeLimit", pvTimeLimit);
            cfg->SetInt(CFG_DEFUI, "PVStatistic", "TimeParam1", pvTimeParam1);
            cfg->SetInt(CFG_DEFUI, "PVStatistic", "TimeParam2", pvTimeParam2);
        }
    }
    // A full pass rather than a mere update, because the new limits take effect only when the
    // ticks are accumulated again. It runs after a cancelled dialog too.
    PriceVolumePaint();
}
