// The one simulated market: which trading day a security shows at any time, its quote as the day's trades
// build it, the market clocks in the exchanges' forms, and days that follow on from each other.
#include "MarketModel.h"
#include "OptionModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

constexpr int kTuesday = 20261215, kMonday = 20261214, kFriday = 20261211, kSaturday = 20261212;

int64_t China(int ymd, int hhmmss) {
    return sim::FromZone(ymd, hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100, 8);
}

class MarketModelTest : public ::testing::Test {
protected:
    const sim::MarketModel model{sim::kMarketSeed, kMonday};
    const sim::MarketDef& Market(int16_t code) { return *model.Markets().FindMarket(code); }
    // The first instrument of a market's class.
    uint16_t FirstOfClass(const sim::MarketDef& m, int cls) {
        for (size_t i = 0; i < m.instruments.size(); ++i)
            if (m.instruments[i].classIndex == cls) return static_cast<uint16_t>(i);
        return 0;
    }
};

TEST(Calendar, DaysAndWeekdays) {
    EXPECT_EQ(sim::WeekdayOf(kMonday), 1);
    EXPECT_EQ(sim::WeekdayOf(kSaturday), 6);
    EXPECT_EQ(sim::AddDays(20261231, 1), 20270101);
    EXPECT_EQ(sim::AddDays(20240301, -1), 20240229);
    EXPECT_EQ(sim::NextWeekday(kFriday), kMonday);
    EXPECT_EQ(sim::YmdOfDayNumber(sim::DayNumber(19700101)), 19700101);
}

TEST(SimClockTest, OffsetFrozenAndFast) {
    const sim::SimClock frozen = sim::SimClock::At(kTuesday, 101500, 0.0);
    EXPECT_EQ(frozen.NowMs(), China(kTuesday, 101500));
    const sim::SimClock fast = sim::SimClock::At(kTuesday, 101500, 1000.0);
    const int64_t a = fast.NowMs();
    while (fast.NowMs() - a < 5000) {
    }
    EXPECT_GE(fast.NowMs() - a, 5000) << "five seconds of market time pass in a few milliseconds";
    EXPECT_EQ(sim::ToZone(China(kTuesday, 223000), 8).Hhmmss(), 223000);
    const sim::SimClock day = sim::SimClock::LatestWeekdayAt(100500);
    EXPECT_TRUE(sim::IsWeekday(sim::ToZone(day.NowMs(), 8).ymd));
}

// One clock for the servers of a test session: every clock opened on the file reads what its writer set,
// standing, then running at a speed until the time it stops at, and a jump; the servers' clock option
// names the file.
TEST(SimClockTest, ASharedClockStandsRunsAndStopsForEveryReader) {
    const std::string path = ::testing::TempDir() + "/shared.clock";
    sim::ClockRule standing;
    standing.simAtMs = standing.standAtMs = China(kTuesday, 205000);
    standing.speed = 0;
    const auto writer = sim::SharedClock::Open(path, true, standing);
    ASSERT_NE(writer, nullptr);
    std::string option = "--clock-file=" + path, other = "arg";
    char* argv[] = {other.data(), option.data()};
    std::vector<std::string> rest;
    const sim::SimClock reader = sim::ClockFromArguments(2, argv, &rest);
    EXPECT_EQ(rest, std::vector<std::string>{"arg"});
    EXPECT_EQ(reader.NowMs(), China(kTuesday, 205000));
    EXPECT_EQ(sim::SharedClock::Open(path, false)->NowMs(), China(kTuesday, 205000));

    // Ten minutes of market time in a few milliseconds, then it stands at 21:00:30.
    sim::ClockRule running = writer->Rule();
    running.realAtMs = reader.NowMs() - reader.OffsetMs();
    running.speed = 100000;
    running.standAtMs = China(kTuesday, 210030);
    writer->Set(running);
    EXPECT_GE(reader.NowMs(), China(kTuesday, 205000));
    while (reader.NowMs() < China(kTuesday, 210030)) {
    }
    EXPECT_EQ(reader.NowMs(), China(kTuesday, 210030));
    EXPECT_EQ(writer->NowMs(), China(kTuesday, 210030));
    // The rule itself: from where it stood at its start, at its speed, never past its stop.
    sim::ClockRule r;
    r.realAtMs = 1000;
    r.simAtMs = 50000;
    r.speed = 60;
    r.standAtMs = 56000;
    EXPECT_EQ(r.At(1000), 50000);
    EXPECT_EQ(r.At(1050), 53000);
    EXPECT_EQ(r.At(900), 50000);
    EXPECT_EQ(r.At(2000), 56000);
    // A jump, back or forth.
    writer->Set(standing);
    EXPECT_EQ(reader.NowMs(), China(kTuesday, 205000));
    // A file that is not there: the system clock moved by the offset given.
    std::string missing = "--clock-file=" + path + ".none", offset = "--clock-offset-ms=5000";
    char* argv2[] = {missing.data(), offset.data()};
    EXPECT_EQ(sim::ClockFromArguments(2, argv2, nullptr).OffsetMs(), 5000);
}

// Which day a security shows: the night-session class of a night market moves to the next trading day at
// 21:00, a class without a night session only at its morning open, a day market at its open; between the
// sessions and over the weekend the last day stands closed.
TEST_F(MarketModelTest, TradingDayOfEachClassAtAnyTime) {
    const sim::MarketDef& shfe = Market(2000);
    const sim::MarketDef& dce = Market(2100);
    const sim::MarketDef& cffex = Market(2300);
    const sim::Instrument& copper = shfe.instruments[FirstOfClass(shfe, 0)]; // night session to 01:00
    const sim::Instrument& eggs = dce.instruments[FirstOfClass(dce, 1)];     // day session only
    const sim::Instrument& index = cffex.instruments[0];
    struct Case {
        int ymd, hhmmss;
        const sim::MarketDef* m;
        const sim::Instrument* in;
        int tradeYmd;
        bool closed;
    } cases[] = {
        {kTuesday, 100000, &shfe, &copper, kTuesday, false},
        {kTuesday, 170000, &shfe, &copper, kTuesday, true},
        {kTuesday, 220000, &shfe, &copper, 20261216, false},
        {kTuesday, 220000, &dce, &eggs, kTuesday, true},
        {20261216, 90500, &dce, &eggs, 20261216, false},
        {kFriday, 223000, &shfe, &copper, kMonday, false},
        {kSaturday, 100000, &shfe, &copper, kMonday, false}, // paused between its night and its day
        {kSaturday, 100000, &dce, &eggs, kFriday, true},
        {kMonday, 80000, &cffex, &index, kFriday, true},
        {kMonday, 93500, &cffex, &index, kMonday, false},
        {kMonday, 153000, &cffex, &index, kMonday, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ymd) + " " + std::to_string(c.hhmmss) + " " + c.in->code);
        sim::MarketModel::DayPosition d = model.DayAt(*c.m, *c.in, China(c.ymd, c.hhmmss));
        EXPECT_EQ(d.tradeYmd, c.tradeYmd);
        EXPECT_EQ(d.closed, c.closed);
    }
}

TEST_F(MarketModelTest, MarketClocksInTheExchangesForms) {
    const sim::MarketDef& shfe = Market(2000);
    const sim::MarketDef& cffex = Market(2300);
    struct Case {
        const sim::MarketDef* m;
        int ymd, hhmmss;
        uint32_t clockYmd, clockTime;
    } cases[] = {
        {&shfe, kTuesday, 100000, kMonday, 340000},   // the morning counts on from the evening before
        {&shfe, kTuesday, 170000, kMonday, 410000},   // after the close: still the day that just ended
        {&shfe, kTuesday, 220000, kTuesday, 220000},  // the evening that begins the next trading day
        {&shfe, kSaturday, 10000, kFriday, 250000},   // Friday's night session runs into Saturday
        {&shfe, kSaturday, 100000, kFriday, 263000},  // and the clock stands there over the weekend
        {&shfe, kMonday, 90000, kFriday, 330000},     // Monday's session belongs to Friday's evening
        {&cffex, kTuesday, 100000, kTuesday, 100000}, // a day market keeps its calendar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ymd) + " " + std::to_string(c.hhmmss));
        sim::MarketClock k = model.ClockAt(*c.m, China(c.ymd, c.hhmmss));
        EXPECT_EQ(k.ymd, c.clockYmd);
        EXPECT_EQ(k.hhmmss, c.clockTime);
    }
}

// The quote at any instant holds exactly the day's trades up to it, as the day's files hold them; it
// stands still between the sessions; and each day begins where the last one ended.
TEST_F(MarketModelTest, QuotesFollowTheDaysTradesAndDaysFollowOnFromEachOther) {
    const sim::MarketDef& shfe = Market(2000);
    const uint16_t i = FirstOfClass(shfe, 0);
    const sim::Instrument& in = shfe.instruments[i];
    sim::SimQuote q;
    double volume = 0;
    uint32_t trades = 0;
    for (int t : {213000, 223000, 235900}) { // the night session of Tuesday's trading day
        ASSERT_TRUE(model.QuoteAt(2000, i, China(kMonday, t), &q));
        EXPECT_EQ(q.tradeYmd, kTuesday);
        EXPECT_GT(q.quote.volume, volume);
        EXPECT_GT(q.trades, trades);
        volume = q.quote.volume;
        trades = q.trades;
        // The files of the day as the info server serves them then end with this very trade.
        const sim::DaySeries day = model.DayOf(shfe, in, China(kMonday, t));
        ASSERT_EQ(day.quotes.size(), q.trades);
        EXPECT_EQ(day.quotes.back().quote.volume, q.quote.volume);
        EXPECT_EQ(day.quotes.back().quote.last, q.quote.last);
        EXPECT_EQ(day.ticks.size(), q.trades);
        EXPECT_EQ(day.quotes.back().quote.openInterest, q.quote.openInterest);
    }
    EXPECT_EQ(q.quote.settle, 0u) << "no settlement during the day";
    // Closed: the same quote at 15:30, 17:00 and 20:59, with its settlement.
    sim::SimQuote close;
    ASSERT_TRUE(model.QuoteAt(2000, i, China(kTuesday, 153000), &close));
    EXPECT_TRUE(close.closed);
    EXPECT_EQ(close.quote.settle, close.quote.average) << "the day's volume-weighted average";
    for (int t : {170000, 205959}) {
        ASSERT_TRUE(model.QuoteAt(2000, i, China(kTuesday, t), &q));
        EXPECT_EQ(q.quote.volume, close.quote.volume);
        EXPECT_EQ(q.quote.last, close.quote.last);
    }
    EXPECT_EQ(close.hhmmss / 100, 3859u) << "the last trade in the minute before 15:00, in the extended form";
    // Wednesday's day starts from Tuesday's close.
    ASSERT_TRUE(model.QuoteAt(2000, i, China(kTuesday, 210500), &q));
    EXPECT_EQ(q.tradeYmd, 20261216);
    EXPECT_EQ(q.quote.prevClose, close.quote.last);
    EXPECT_EQ(q.quote.prevSettle, close.quote.settle);
    EXPECT_EQ(q.quote.prevOpenInterest, close.quote.openInterest);
    EXPECT_GT(q.quote.limitUp, q.quote.prevSettle);
    EXPECT_LT(q.quote.limitDown, q.quote.prevSettle);
    EXPECT_NE(q.quote.bid[0].price, 0u);
    EXPECT_LT(q.quote.bid[0].price, q.quote.ask[0].price);
    // Unknown securities have no quote.
    EXPECT_FALSE(model.QuoteAt(2000, 60000, China(kTuesday, 100000), &q));
    EXPECT_FALSE(model.QuoteAt(9999, 0, China(kTuesday, 100000), &q));
}

// Securities do not all trade at the same second, and every one trades four times a minute.
TEST_F(MarketModelTest, SecuritiesTradeAtSecondsOfTheirOwn) {
    const sim::MarketDef& shfe = Market(2000);
    std::set<uint32_t> seconds;
    for (uint16_t i = 0; i < 12; ++i) {
        sim::SimQuote a, b;
        ASSERT_TRUE(model.QuoteAt(2000, i, China(kMonday, 220000), &a));
        ASSERT_TRUE(model.QuoteAt(2000, i, China(kMonday, 220100), &b));
        EXPECT_EQ(b.trades - a.trades, static_cast<uint32_t>(sim::kTicksPerMinute))
            << shfe.instruments[i].code;
        seconds.insert(b.hhmmss % 100);
    }
    EXPECT_GT(seconds.size(), 3u);
}

} // namespace

namespace {

int IndexOf(const sim::MarketDef& m, const std::string& code) {
    for (size_t i = 0; i < m.instruments.size(); ++i)
        if (m.instruments[i].code == code) return static_cast<int>(i);
    return -1;
}

// A contract settles at the day's volume-weighted average price, not at its last price; the next day's
// previous settlement and the day bar's settlement are that price.
TEST_F(MarketModelTest, AContractSettlesAtTheDaysVolumeWeightedAverage) {
    const sim::MarketDef& shfe = Market(2000);
    int differ = 0;
    for (uint16_t i = 0; i < 6; ++i) {
        const sim::Instrument& in = shfe.instruments[i];
        SCOPED_TRACE(in.code);
        sim::SimQuote monday, tuesday;
        ASSERT_TRUE(model.QuoteAt(2000, i, China(kMonday, 153000), &monday, false));
        ASSERT_TRUE(monday.closed);
        EXPECT_EQ(monday.quote.settle, monday.quote.average);
        EXPECT_EQ(model.Settlement(shfe, in, kMonday), monday.quote.settle / static_cast<double>(in.divisor));
        EXPECT_EQ(model.DayOf(shfe, in, China(kMonday, 153000)).dayBar.settle,
                  static_cast<int32_t>(monday.quote.settle));
        ASSERT_TRUE(model.QuoteAt(2000, i, China(kTuesday, 100000), &tuesday, false));
        EXPECT_EQ(tuesday.quote.prevSettle, monday.quote.settle);
        differ += monday.quote.settle != monday.quote.last;
    }
    EXPECT_GT(differ, 0) << "the average is not the last price";
}

// An index future trades at its index and a basis that shrinks to nothing on its last trading day, so its
// delivery price (the index's mean over the last two hours) is no jump from where it traded.
TEST(DeliveryDay, AnIndexFutureConvergesOnItsIndex) {
    constexpr int kDelivery = 20261218;
    const sim::MarketModel model{sim::kMarketSeed, 20261016};
    const sim::MarketDef& cffex = *model.Markets().FindMarket(2300);
    const sim::MarketDef& sh = *model.Markets().FindMarket(1000);
    struct Pair {
        const char* future;
        const char* index;
    };
    for (const Pair& p : {Pair{"040112", "000300"}, Pair{"040412", "000905"}}) {
        SCOPED_TRACE(p.future);
        const int f = IndexOf(cffex, p.future), x = IndexOf(sh, p.index);
        ASSERT_GE(f, 0);
        ASSERT_GE(x, 0);
        const sim::Instrument& future = cffex.instruments[static_cast<size_t>(f)];
        auto gap = [&](int ymd, int hhmmss) {
            sim::SimQuote a, b;
            EXPECT_TRUE(model.QuoteAt(2300, static_cast<uint16_t>(f), China(ymd, hhmmss), &a, false));
            EXPECT_TRUE(model.QuoteAt(1000, static_cast<uint16_t>(x), China(ymd, hhmmss), &b, false));
            return std::abs(a.quote.last / 1000.0 - b.quote.last / 100.0);
        };
        const double index = [&] {
            sim::SimQuote b;
            model.QuoteAt(1000, static_cast<uint16_t>(x), China(kDelivery, 153000), &b, false);
            return b.quote.last / 100.0;
        }();
        // Two months ahead the basis is at most the annual 3 % for the days left; on the day it is gone.
        EXPECT_LE(gap(20261016, 140000), index * 0.03 * 63 / 365 + 1);
        EXPECT_LE(gap(kDelivery, 110000), future.tick);
        EXPECT_LE(gap(kDelivery, 150000), future.tick);
        sim::SimQuote last;
        ASSERT_TRUE(model.QuoteAt(2300, static_cast<uint16_t>(f), China(kDelivery, 153000), &last, false));
        EXPECT_LT(std::abs(static_cast<double>(last.quote.settle) - last.quote.last) / last.quote.last, 0.01);
    }
}

// An option ends at its intrinsic value: half a day of time is left on its last trading day, none after.
TEST(DeliveryDay, AnOptionHasNoTimeValueAfterItsLastTradingDay) {
    EXPECT_DOUBLE_EQ(sim::YearsToExpiry(20261217, 20261218), 1 / 365.0);
    EXPECT_DOUBLE_EQ(sim::YearsToExpiry(20261218, 20261218), 0.5 / 365.0);
    EXPECT_DOUBLE_EQ(sim::YearsToExpiry(20261221, 20261218), 0.0);
    const sim::MarketModel model{sim::kMarketSeed, kFriday};
    const sim::MarketDef& io = *model.Markets().FindMarket(2301);
    for (const sim::Instrument& o : io.instruments) {
        if (o.lastTradingYmd != 20261218 || o.tradeCode.rfind("IO", 0) != 0) continue;
        SCOPED_TRACE(o.code);
        const double settle = model.Settlement(io, o, 20261218);
        const double delivery = model.Settlement(*model.Markets().FindMarket(2300),
                                                 model.Markets().FindMarket(2300)->instruments[0], 20261218);
        EXPECT_NEAR(settle, std::max(0.0, o.call ? delivery - o.strike : o.strike - delivery), 1e-6);
    }
}

// Over a weekend the market's clock stands where Friday's night session ended: the day a chart or a day
// file is built from holds nothing of Monday's sessions before they happen, whatever the hour.
TEST_F(MarketModelTest, OnAWeekendTheDayStandsWhereFridaysNightEnded) {
    const sim::MarketDef& shfe = Market(2000);
    const sim::Instrument& cu = shfe.instruments[0];
    const sim::DaySeries atEnd = model.DayOf(shfe, cu, China(kSaturday, 23000));
    for (int64_t at : {China(kSaturday, 100000), China(20261213, 140000)}) {
        const sim::DaySeries later = model.DayOf(shfe, cu, at);
        EXPECT_EQ(later.minuteBars.size(), atEnd.minuteBars.size());
        EXPECT_EQ(later.quotes.size(), atEnd.quotes.size());
        EXPECT_EQ(later.dayBar.close, atEnd.dayBar.close);
        sim::SimQuote q;
        ASSERT_TRUE(model.QuoteAt(2000, 0, at, &q, false));
        EXPECT_EQ(static_cast<int32_t>(q.quote.last), later.dayBar.close) << "the list tells the same day";
    }
}

} // namespace

// The day's average is the amount per security traded: at the prices of the day for every kind of
// security, a bond (ten to a lot) and a share (a hundred to a lot) as much as a futures contract.
TEST_F(MarketModelTest, TheAverageLiesAmongTheDaysPrices) {
    for (int16_t code : {int16_t(1000), int16_t(2000), int16_t(2300)}) {
        const sim::MarketDef& m = Market(code);
        for (size_t i = 0; i < m.instruments.size(); ++i) {
            sim::SimQuote q;
            ASSERT_TRUE(model.QuoteAt(code, static_cast<uint16_t>(i), China(kMonday, 140000), &q, false));
            if (q.quote.volume == 0) continue;
            SCOPED_TRACE(m.instruments[i].code);
            EXPECT_GE(q.quote.average, q.quote.low);
            EXPECT_LE(q.quote.average, q.quote.high);
        }
    }
}

// An index future's delivery day is the third Friday of its month: the contract is still listed, and from
// 13:00 its settlement is the mean of its index's prices since then, in the index's hundredths; before
// 13:00, and on other days, it has none while it trades.
TEST(DeliveryDay, AnIndexFutureSettlesAtTheMeanOfItsIndex) {
    constexpr int kDelivery = 20261218; // the third Friday of December 2026
    const sim::MarketModel model{sim::kMarketSeed, kDelivery};
    const sim::MarketDef& cffex = *model.Markets().FindMarket(2300);
    const sim::MarketDef& sh = *model.Markets().FindMarket(1000);
    const int contract = IndexOf(cffex, "040112"), index = IndexOf(sh, "000300");
    ASSERT_GE(contract, 0) << "the December contract is listed on its delivery day";
    ASSERT_GE(index, 0);
    sim::SimQuote morning, afternoon;
    ASSERT_TRUE(model.QuoteAt(2300, static_cast<uint16_t>(contract), China(kDelivery, 110000), &morning));
    EXPECT_EQ(morning.quote.settle, 0u);
    const int64_t at = China(kDelivery, 143000);
    ASSERT_TRUE(model.QuoteAt(2300, static_cast<uint16_t>(contract), at, &afternoon));
    const sim::Instrument& hs300 = sh.instruments[static_cast<size_t>(index)];
    const sim::DaySeries day = model.DayOf(sh, hs300, at);
    double sum = 0;
    int n = 0;
    for (const sim::QuoteEvent& e : day.quotes)
        if (e.clock.hour * 3600 + e.clock.minute * 60 + e.clock.second >= 13 * 3600) {
            sum += static_cast<double>(e.quote.last) / hs300.divisor;
            ++n;
        }
    ASSERT_GT(n, 0);
    const double mean = std::round(sum / n * 100) / 100;
    EXPECT_EQ(afternoon.quote.settle, static_cast<uint32_t>(std::llround(mean * 1000)));
    // The day before it settles at no estimate while it trades.
    const sim::MarketModel before{sim::kMarketSeed, 20261217};
    const int listed = IndexOf(*before.Markets().FindMarket(2300), "040112");
    ASSERT_GE(listed, 0);
    sim::SimQuote thursday;
    ASSERT_TRUE(before.QuoteAt(2300, static_cast<uint16_t>(listed), China(20261217, 143000), &thursday));
    EXPECT_EQ(thursday.quote.settle, 0u);
}
