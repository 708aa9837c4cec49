// The seeded price generator: repeatable, on the tick grid, inside the price limits, and with
// minute bars and ticks covering every trading minute.
#include "PriceGen.h"
#include "platform/SysTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using sim::Instrument;
using sim::PriceGenerator;

// Returned by value, so a test can change its copy freely. The limit is a fraction of the previous
// close, 0.07 for 7%.
Instrument Copper() {
    Instrument in;
    in.code = "CU2603";
    in.tick = 10;
    in.divisor = 1;
    in.multiplier = 5;
    in.basePrice = 78000;
    in.limitPct = 0.07;
    in.volatility = 0.2;
    return in;
}

// Keeps copper's multiplier, limit and volatility; the finer tick exercises rounding on a grid
// that binary doubles cannot hold exactly.
Instrument Gold() {
    Instrument in = Copper();
    in.code = "AU2606";
    in.tick = 0.02;
    in.decimals = 2;
    in.divisor = 100;
    in.basePrice = 950;
    return in;
}

// Counts calendar days, weekends included, from 20260102: 0 gives that date itself, 30 gives
// 20260201. The factor turns days into milliseconds.
int DateAfter(int days) {
    plat::SystemTime st = plat::UnixToUtc((sim::DayNumber(20260102) + days) * 86400000LL);
    return st.wYear * 10000 + st.wMonth * 100 + st.wDay;
}

// Compares in ticks with a tolerance, because 0.02 has no exact binary form: 950.02 is about 47501
// ticks, while 950.03 lies half a tick off and fails.
bool OnGrid(double price, const Instrument& in) {
    double units = price / in.tick;
    return std::abs(units - std::round(units)) < 1e-6;
}

// 21:00-02:30 and the day session, in minutes of the trading day.
const std::vector<std::pair<int, int>> kSegments = {{1260, 1590}, {1980, 2055}, {2070, 2130}, {2250, 2340}};

TEST(PriceGen, SameSeedSameDataOtherSeedOtherData) {
    // Two separate generators share a seed, so equal results cannot come from state kept inside
    // one object.
    PriceGenerator a(7), b(7), c(8);
    Instrument cu = Copper();
    for (int ymd : {20261201, 20261214, 20270105}) {
        EXPECT_EQ(a.DayClose(cu, ymd), b.DayClose(cu, ymd));
        auto ta = a.Ticks(cu, ymd, 20261130, kSegments, 2), tb = b.Ticks(cu, ymd, 20261130, kSegments, 2);
        ASSERT_EQ(ta.size(), tb.size());
        for (size_t i = 0; i < ta.size(); ++i)
            ASSERT_EQ(ta[i].price, tb[i].price);
    }
    // Different seeds may still round to the same close now and then, so up to 4 of the 20 dates
    // may agree.
    int differ = 0;
    for (int d = 1; d <= 20; ++d)
        differ += a.DayClose(cu, 20261200 + d) != c.DayClose(cu, 20261200 + d);
    EXPECT_GT(differ, 15);
}

TEST(PriceGen, DaysTrendInsideLimitsOnTheTickGrid) {
    PriceGenerator gen(20260101);
    for (const Instrument& in : {Copper(), Gold()}) {
        double lo = 1e18, hi = 0;
        // Each pass hands its date on as the next one's previous day, so limits are measured from
        // the close of the bar just checked.
        int prev = 20260101;
        for (int i = 0; i < 200; ++i) {
            int date = DateAfter(i);
            sim::SimBar bar = gen.DayBar(in, date, prev);
            double prevClose = gen.DayClose(in, prev);
            EXPECT_TRUE(OnGrid(bar.open, in) && OnGrid(bar.high, in) && OnGrid(bar.low, in) &&
                        OnGrid(bar.close, in))
                << in.code << " " << date;
            // The limit itself is rounded to the tick before comparing: after a close of 78000,
            // copper may range from 72540 to 83460.
            EXPECT_LE(bar.high, PriceGenerator::Round(in, prevClose * (1 + in.limitPct)) + 1e-9) << date;
            EXPECT_GE(bar.low, PriceGenerator::Round(in, prevClose * (1 - in.limitPct)) - 1e-9) << date;
            EXPECT_GE(bar.high, std::max(bar.open, bar.close));
            EXPECT_LE(bar.low, std::min(bar.open, bar.close));
            EXPECT_GT(bar.volume, 0);
            lo = std::min(lo, bar.close);
            hi = std::max(hi, bar.close);
            prev = date;
        }
        EXPECT_GT(hi / lo, 1.03) << in.code << ": prices move";
        EXPECT_LT(hi / lo, 2.0) << in.code << ": and stay realistic";
    }
}

TEST(PriceGen, MinuteBarsAndTicksCoverEveryTradingMinute) {
    PriceGenerator gen(3);
    Instrument cu = Copper();
    sim::SimBar day = gen.DayBar(cu, 20261214, 20261211);
    auto bars = gen.MinuteBars(cu, 20261214, 20261211, kSegments);
    // Segment ends are exclusive: the night gives 330 minutes, the day 75 + 60 + 90 = 225. The
    // size must hold before the loop below indexes the bars.
    ASSERT_EQ(bars.size(), 330u + 225u);
    size_t k = 0;
    for (auto [s, e] : kSegments)
        for (int m = s; m < e; ++m, ++k)
            ASSERT_EQ(bars[k].minute, m);
    EXPECT_EQ(bars.front().open, day.open);
    EXPECT_EQ(bars.back().close, day.close);
    for (const auto& b : bars) {
        ASSERT_GE(b.high, std::max(b.open, b.close));
        ASSERT_LE(b.low, std::min(b.open, b.close));
        ASSERT_LE(b.high, day.high);
        ASSERT_GE(b.low, day.low);
        ASSERT_TRUE(OnGrid(b.close, cu));
    }
    auto ticks = gen.Ticks(cu, 20261214, 20261211, kSegments, 3);
    ASSERT_EQ(ticks.size(), bars.size() * 3);
    // Evenly spaced within the minute, at seconds of the security's own.
    const int phase = ticks.front().second;
    // Three ticks stand 20 seconds apart, so a phase below 20 keeps the last within its minute:
    // phase 7 gives 7, 27 and 47.
    ASSERT_LT(phase, 20);
    for (size_t i = 0; i < ticks.size(); ++i) {
        ASSERT_EQ(ticks[i].minute, bars[i / 3].minute);
        ASSERT_EQ(ticks[i].second, static_cast<int>(i % 3) * 20 + phase);
        ASSERT_LT(ticks[i].bid, ticks[i].ask);
    }
    EXPECT_TRUE(gen.MinuteBars(cu, 20261214, 20261211, {}).empty());
}

} // namespace
