// Gaps in the push stream: the push server sends each contract's latest trade only, the trades since its
// last turn folded into it, as a loaded server does, while the clock runs fast. The one-minute chart of a
// contract open through them ends with every minute of the day the server's, none partial: the program
// notices each jump and the minutes it cut come again from the server, also when the jump comes while the
// trend is being asked for or right after an answer.
#include "BarSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "../../sim/market/DataSet.h"
#include "../../sim/market/MarketModel.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"

#include <string>
#include <vector>

namespace {

using namespace e2e::chart;
using namespace e2e::bars;

} // namespace

E2E_TEST(PushGap, TheMinutesAGapCutAreTheServersOnTheOneMinuteChart) {
    const int day = sim::ToZone(sim::SimClock::LatestWeekdayAt(120000).NowMs(), 8).ymd;
    constexpr int kFrom = 100000, kTo = 102000;
    e2e::Session s({.chinaTime = kFrom, .chinaDate = day, .scriptTimeoutMs = 240000, .sharedClock = true});
    const sim::MarketModel model(sim::kMarketSeed, day);
    const sim::MarketDef& shfe = *model.Markets().FindMarket(2000);
    const sim::Instrument& copper = shfe.instruments.front();
    const std::string code = copper.code;
    // A server short of time: a few hundred records a second over every subscribed security, each
    // contract's trades since its last turn folded into the latest.
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return e2e::SetIniValue(e2e::SetIniValue(t, "Push", "TradesPerRound", "0"), "Push", "QuotesPerSecond",
                                "400");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInAndShow(d, code);
        ASSERT_NE(f, nullptr);
        TTechForm* v = ShowPeriod(d, f, kPeriods[1]);
        ASSERT_NE(v, nullptr);
        const STKPTR stock = d.Ui([&] { return v->attr.stock; });
        // Twenty minutes of the morning in a few seconds: a gap in nearly every turn of the contract, the
        // next one often within a second of the answer to the last.
        s.RunClockTo(day, kTo, 480);
        ASSERT_TRUE(d.WaitForClock(day, kTo));
        const int64_t now = s.ClockNowMs();
        sim::SimQuote q;
        ASSERT_TRUE(model.QuoteAt(shfe.code, 0, now, &q));
        ASSERT_TRUE(d.WaitFor("the contract's last trade as the server has it", [&] {
            const STKQUOTE* p = stock.GetQuote();
            return p && p->volume == q.quote.volume && p->last == q.quote.last;
        }));
        // The server's minutes of the day, every one of them whole by now.
        std::vector<BAR> want = model.DayOf(shfe, copper, now).minuteBars;
        const uint32_t whole =
            MakePackedTime(day / 10000, day / 100 % 100, day % 100, kTo / 10000, kTo / 100 % 100);
        while (!want.empty() && want.back().time > whole)
            want.pop_back();
        ASSERT_GT(want.size(), 30u);
        std::string wrong = "no chart";
        EXPECT_TRUE(d.WaitFor(
            "every minute of the day on the chart as the server's",
            [&] {
                v = TechPane(d);
                if (!v || !v->ready || v->attr.period != CYCLE_MIN1) return false;
                wrong = Differences(std::vector<BAR>(v->bars.begin(), v->bars.begin() + v->barCount), want,
                                    false);
                return wrong.empty();
            },
            30000))
            << wrong;
        d.SaveShot(f, "push_gap_one_minute");
    });
}
