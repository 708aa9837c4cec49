// A data agent fed the simulated market's quote stream of a day builds the same trend and bars as
// the files the simulated servers write for the same stream.
#include "../marketdata/SeriesFixture.h"

#include "HistoryFiles.h"

#include <gtest/gtest.h>

namespace {

struct StreamCase {
    const char* name;
    bool night;
    int nightEnd; // hhmm; after midnight from 2400
    int tradeYmd, eveningYmd, prevYmd;
};

sim::MarketDef MarketOf(bool night, int nightEnd) {
    sim::MarketDef m;
    m.code = 1100;
    m.shortName = "TST";
    m.openHhmm = night ? 2100 : 900;
    m.closeHhmm = night ? 3900 : 1500;
    sim::ClassDef c;
    c.code = 100;
    c.name = "C1";
    c.segments =
        night ? std::vector<std::pair<int, int>>{{2100, nightEnd}, {3300, 3415}, {3430, 3530}, {3730, 3900}}
              : std::vector<std::pair<int, int>>{{900, 1015}, {1030, 1130}, {1330, 1500}};
    m.classes.push_back(c);
    sim::Instrument in;
    in.code = "cu2701";
    in.divisor = 1;
    in.multiplier = 5;
    in.tick = 10;
    in.basePrice = 70000;
    in.volatility = 0.25;
    m.instruments.push_back(in);
    return m;
}

// cu2701 in the market with the day's reference, the market clock at the start of the hour of the day's
// first quote.
STKPTR AddStockBeforeTheDay(SeriesMarket& mk, const sim::Instrument& in, const sim::DaySeries& day) {
    STKPTR cu = mk.AddStock("cu2701", in.divisor, in.multiplier);
    STKQUOTE& q = *cu.GetQuote();
    q.prevClose = day.quotes.front().quote.prevClose;
    q.prevSettle = day.quotes.front().quote.prevSettle;
    q.prevOpenInterest = day.quotes.front().quote.prevOpenInterest;
    DATETIME start = day.quotes.front().clock;
    start.minute = 0;
    start.second = 0;
    mk.SetClock(start);
    return cu;
}

class AgentStreamTest : public ::testing::TestWithParam<StreamCase> {};

// The day's stream fed to a trend agent and the minute agents of several periods, then their series
// against the files. roundSeconds 0: the market clock stands at each quote's own time. Otherwise the
// quotes come in rounds of that many seconds as a server with a fast clock sends them: the market's clock
// at the round's end first, then the round's trades, each stamped with its own time.
void ExpectTheAgentSeriesEqualTheFiles(const StreamCase& sc, int roundSeconds) {
    sim::MarketDef def = MarketOf(sc.night, sc.nightEnd);
    const sim::Instrument& in = def.instruments.front();
    sim::PriceGenerator gen(11);
    sim::DaySeries day =
        sim::MakeDaySeries(def, in, gen, sc.tradeYmd, sc.prevYmd, sc.eveningYmd, sc.night ? 1590 : -1, 4);
    ASSERT_FALSE(day.quotes.empty());

    std::vector<std::pair<int, int>> seg;
    for (auto [s, e] : sim::SegmentMinutes(def.classes[0]))
        seg.emplace_back(s, e);
    SeriesMarket mk(MARKET_TYPE_FUTURES, seg.front().first, seg.back().second, seg);
    if (sc.night) mk.UseFridayEx();
    STKPTR cu = AddStockBeforeTheDay(mk, in, day);
    STKQUOTE& q = *cu.GetQuote();

    // The files the servers write for the stream, read back as the program reads them.
    std::string error;
    ASSERT_TRUE(WriteTrendFile(mk.DataFile("ref/trend.tr4"), day.trendHead, day.trend.data(),
                               static_cast<int>(day.trend.size()), &error))
        << error;
    ASSERT_TRUE(WriteBarFile(mk.DataFile("ref/min1.m12"), day.minuteBars.data(),
                             static_cast<int>(day.minuteBars.size()), &error))
        << error;
    std::vector<TRENDPOINT> fileTrend;
    std::vector<BAR> fileBars;
    ASSERT_TRUE(ReadTrendFile(mk.DataFile("ref/trend.tr4"), nullptr, fileTrend, nullptr));
    ASSERT_TRUE(ReadBarFile(mk.DataFile("ref/min1.m12"), fileBars, nullptr));

    const plat::WndHandle chart = 77;
    int trend = CDataAgent::Subscribe({cu, AGENT_TREND, 0, chart, SUBSCRIBE_WINDOW});
    const std::vector<int> periods = {1, 5, 15, 30, 60, 7};
    std::vector<int> klines;
    for (int n : periods)
        klines.push_back(
            CDataAgent::Subscribe({cu, AGENT_MINUTE, static_cast<uint32_t>(n), chart, SUBSCRIBE_WINDOW}));
    auto secondOf = [](const DATETIME& t) { return (t.hour * 60 + t.minute) * 60 + t.second; };
    for (size_t i = 0; i < day.quotes.size(); ++i) {
        const sim::QuoteEvent& e = day.quotes[i];
        if (roundSeconds == 0) {
            mk.SetClock(e.clock);
        } else if (i == 0 || secondOf(e.clock) / roundSeconds != secondOf(day.quotes[i - 1].clock) / roundSeconds) {
            size_t last = i;
            while (last + 1 < day.quotes.size() &&
                   secondOf(day.quotes[last + 1].clock) / roundSeconds == secondOf(e.clock) / roundSeconds)
                ++last;
            mk.SetClock(day.quotes[last].clock);
        }
        q = e.quote;
        CDataAgent::DispatchQuote(cu, &q, e.flags);
    }

    const void* rec = nullptr;
    int n = 0;
    ASSERT_TRUE(CDataAgent::GetRecords(trend, &rec, &n));
    ASSERT_EQ(n, static_cast<int>(fileTrend.size()));
    const TRENDPOINT* p = static_cast<const TRENDPOINT*>(rec);
    for (int i = 0; i < n; ++i) {
        const TRENDPOINT& f = fileTrend[i];
        ASSERT_EQ(p[i].price, f.price) << "point " << i;
        ASSERT_EQ(p[i].open, f.open) << "point " << i;
        ASSERT_EQ(p[i].high, f.high) << "point " << i;
        ASSERT_EQ(p[i].low, f.low) << "point " << i;
        ASSERT_EQ(p[i].volume, f.volume) << "point " << i;
        ASSERT_EQ(p[i].amount, f.amount) << "point " << i;
        ASSERT_EQ(p[i].openInterest, f.openInterest) << "point " << i;
        ASSERT_EQ(p[i].average, f.average) << "point " << i;
    }
    for (size_t k = 0; k < periods.size(); ++k) {
        std::vector<BAR> want = sim::GroupBars(fileBars, periods[k]);
        ASSERT_TRUE(CDataAgent::GetRecords(klines[k], &rec, &n));
        ASSERT_EQ(n, static_cast<int>(want.size())) << periods[k] << " minutes";
        const BAR* b = static_cast<const BAR*>(rec);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(b[i].time, want[i].time) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].open, want[i].open) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].high, want[i].high) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].low, want[i].low) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].close, want[i].close) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].volume, want[i].volume) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].openInterest, want[i].openInterest) << periods[k] << " minutes, bar " << i;
            ASSERT_FLOAT_EQ(b[i].amount, want[i].amount) << periods[k] << " minutes, bar " << i;
        }
    }
}

TEST_P(AgentStreamTest, AgentSeriesEqualTheFilesOfTheSameStream) {
    ExpectTheAgentSeriesEqualTheFiles(GetParam(), 0);
}

// A trade of a minute the market's clock has already left goes into its own minute: no finished bar is
// left flat at the close before it while its trades open the next one.
TEST_P(AgentStreamTest, TradesSentAfterTheClockOfALaterMinuteStayInTheirOwnMinute) {
    ExpectTheAgentSeriesEqualTheFiles(GetParam(), 150);
}

// A night session under way: the files hold the trading day before and the first minutes of today as a
// server's reply had them (its last bar unfinished); today's trades stream in. Every period's series is
// the day before, whole, joined with today's bars made from the day's trend: no day missing, no bar twice,
// today's first bars finished by the trades that came after the reply.
TEST(AgentStreamJoin, HistoryOfTheDaysBeforeJoinsTodaysBarsInEveryPeriod) {
    sim::MarketDef def = MarketOf(true, 2630);
    const sim::Instrument& in = def.instruments.front();
    sim::PriceGenerator gen(11);
    // Trading day 12-16 begins on the evening of 12-15; the day before is 12-15 (evening 12-14).
    const sim::DaySeries before = sim::MakeDaySeries(def, in, gen, 20261215, 20261214, 20261214, 1590, 4);
    const int replied = (21 * 60 + 4) * 60 + 30, now = (21 * 60 + 29) * 60 + 30; // 21:04:30, 21:29:30
    const sim::DaySeries atReply = sim::MakeDaySeries(def, in, gen, 20261216, 20261215, 20261215, 1590, 4, replied);
    const sim::DaySeries today = sim::MakeDaySeries(def, in, gen, 20261216, 20261215, 20261215, 1590, 4, now);
    ASSERT_FALSE(before.minuteBars.empty());
    ASSERT_GT(today.minuteBars.size(), atReply.minuteBars.size());

    std::vector<std::pair<int, int>> seg = sim::SegmentMinutes(def.classes[0]);
    SeriesMarket mk(MARKET_TYPE_FUTURES, seg.front().first, seg.back().second, seg);
    mk.UseFridayEx();
    STKPTR cu = AddStockBeforeTheDay(mk, in, today);
    STKQUOTE& q = *cu.GetQuote();
    std::string error;
    for (const auto& [kind, step] : {std::pair{BAR_FILE_MIN1, 1}, {BAR_FILE_MIN5, 5}, {BAR_FILE_MIN60, 60}}) {
        std::vector<BAR> file = sim::GroupBars(before.minuteBars, step);
        for (const BAR& b : sim::GroupBars(atReply.minuteBars, step))
            file.push_back(b);
        ASSERT_TRUE(WriteBarFile(BarFilePath(mk.M(), "cu2701", kind), file.data(), static_cast<int>(file.size()),
                                 &error))
            << error;
    }

    const plat::WndHandle chart = 77;
    const std::vector<int> periods = {1, 5, 15, 30, 60, 7};
    std::vector<int> klines;
    for (int n : periods)
        klines.push_back(
            CDataAgent::Subscribe({cu, AGENT_MINUTE, static_cast<uint32_t>(n), chart, SUBSCRIBE_WINDOW}));
    for (const sim::QuoteEvent& e : today.quotes) {
        mk.SetClock(e.clock);
        q = e.quote;
        CDataAgent::DispatchQuote(cu, &q, e.flags);
    }

    for (size_t k = 0; k < periods.size(); ++k) {
        std::vector<BAR> want = sim::GroupBars(before.minuteBars, periods[k]);
        for (const BAR& b : sim::GroupBars(today.minuteBars, periods[k]))
            want.push_back(b);
        const void* rec = nullptr;
        int n = 0;
        ASSERT_TRUE(CDataAgent::GetRecords(klines[k], &rec, &n));
        const BAR* b = static_cast<const BAR*>(rec);
        ASSERT_EQ(n, static_cast<int>(want.size())) << periods[k] << " minutes";
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(b[i].time, want[i].time) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].close, want[i].close) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].high, want[i].high) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].low, want[i].low) << periods[k] << " minutes, bar " << i;
            ASSERT_EQ(b[i].volume, want[i].volume) << periods[k] << " minutes, bar " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Days, AgentStreamTest,
    ::testing::Values(StreamCase{"day market", false, 0, 20261215, 20261215, 20261214},
                      StreamCase{"Friday night past midnight to Monday", true, 2630, 20261214, 20261211,
                                 20261211},
                      StreamCase{"midweek night past midnight", true, 2630, 20261216, 20261215, 20261215},
                      StreamCase{"midweek night to 23:00", true, 2300, 20261217, 20261216, 20261216}),
    [](const ::testing::TestParamInfo<StreamCase>& i) { return "S" + std::to_string(i.index); });

} // namespace
