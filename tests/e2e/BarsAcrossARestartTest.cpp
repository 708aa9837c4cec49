// Bars stored during a night session and the program started again at the next night's open: the last
// stored bar of each series was under way when it was fetched (the day bar of the night's trading day, a
// five- or sixty-minute bar in the middle of its slot); after the restart it is asked for again and the
// server's bar replaces it. Every bar of the day, 1, 5, 15 and 60 minutes of the two trading days that have
// closed since, in the charts and in the files, is the server's: none missing, partial or doubled. The
// night's first view of a period fetches its newest bars only, fewer one-minute bars than a trading day
// holds: after the restart the trader pages the one-minute chart back to the first of those days, and the
// older bars fetched then join the ones kept.
#include "BarSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "../../sim/market/DataSet.h"
#include "../../sim/market/HistoryFiles.h"
#include "../../sim/market/MarketModel.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"

#include <string>
#include <vector>

namespace {

using namespace e2e::chart;
using namespace e2e::bars;

// The latest weekday (its trading day closes at 15:00) and the weekday before it.
int LatestWeekday() {
    return sim::ToZone(sim::SimClock::LatestWeekdayAt(120000).NowMs(), 8).ymd;
}

} // namespace

// Run 0: the night session of the latest weekday's trading day, the charts viewed. Run 1: the latest
// weekday at 20:55, before the next night's open: that trading day has closed.
E2E_TEST_RUNS(BarsAcrossARestart, BarsStoredInANightSessionAreTheServersAfterAStartAtTheNextNightsOpen, 2) {
    const int latest = LatestWeekday();
    const bool night = e2e::RunNumber() == 0;
    e2e::Session s({.chinaTime = night ? 231000 : 205500,
                    .chinaDate = night ? sim::PrevWeekday(latest) : latest,
                    .scriptTimeoutMs = 240000});
    const sim::MarketModel model(sim::kMarketSeed, latest);
    const sim::MarketDef& shfe = *model.Markets().FindMarket(2000);
    const sim::Instrument& copper = shfe.instruments.front();
    const std::string code = copper.code;
    // No bar files of the contract yet: the night's charts fetch its bars, the last ones under way.
    if (night) RemoveBarFiles(s, code);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = LogInAndShow(d, code);
        ASSERT_NE(f, nullptr);
        if (night) {
            // Each period viewed until its file holds the night's bars so far.
            for (const Period& p : kPeriods) {
                SCOPED_TRACE(p.button);
                ASSERT_NE(ShowPeriod(d, f, p), nullptr);
                if (!p.file) continue;
                EXPECT_TRUE(d.WaitFor("the file with the night's bars", [&] {
                    const std::vector<BAR> bars = FileBars(s, p, code);
                    if (bars.empty()) return false;
                    const uint32_t last = bars.back().time, hour = (last >> 6) & 0x1F;
                    const uint32_t day =
                        MakePackedTime(latest / 10000, latest / 100 % 100, latest % 100, 0, 0);
                    return p.minutes == 0 ? (last & ~0x7FFu) == day : hour >= 21 || hour < 3;
                }));
            }
            return;
        }
        const std::vector<sim::DaySeries> closed = {
            sim::MarketDay(shfe, copper, model.Generator(), sim::PrevWeekday(latest)),
            sim::MarketDay(shfe, copper, model.Generator(), latest)};
        ExpectEveryBarTheServers(d, s, f, code, closed, closed.size(), "bars_after_restart_");
    });
}
