// The program quit and started again at points drawn from a seed over the servers' clock, from the night
// session of 2026-12-30 to the morning of 2027-01-05: the night, the sessions of Thursday 12-31, its close,
// New Year's Day (a holiday of the shipped holiday.ini; the local servers trade through it as on any
// weekday, and the program keeps what they send), the weekend, Monday's sessions and close and the next
// night. At every point the charts of cu2701 are viewed (day, 1, 5, 15 and 60 minutes), so its bars are
// stored as they stand then, some under way; what each chart shows from its oldest bar on is the server's.
// At the end (Tuesday 08:35, before the morning opens) every bar since the first night is the server's in
// the charts, and every bar of the days that have closed in the files: none missing, partial or doubled.
// The tick chart is viewed at every point too, so the day's ticks are stored as they stand; at the end the
// tick file holds the server's ticks of the day under way (its night), each once.
//
// The seed is drawn at each run of the test and told with a failure; XEMO_E2E_SEED=<seed> draws the same
// points again.
#include "BarSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "../../sim/market/HistoryFiles.h"
#include "../../sim/market/MarketModel.h"
#include "chart/Dynform.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using namespace e2e::chart;
using namespace e2e::bars;

constexpr const char* kSeedVariable = "XEMO_E2E_SEED";
constexpr const char* kCode = "CU2701";

struct Point {
    int ymd;
    int hhmmss;
};

// Where a point may fall: inside the sessions of cu (night 21:00-01:00; 09:00-10:15, 10:30-11:30,
// 13:30-15:00) and between them, a window of China time on one day each.
struct Window {
    int ymd, from, to; // hhmmss
};
constexpr Window kWindows[] = {
    {20261230, 210500, 235500}, // the night of Thursday's trading day
    {20261231, 1000, 5500},     // the same night after midnight
    {20261231, 13000, 83000},   // between the night and the morning
    {20261231, 91000, 111500},  // Thursday's morning
    {20261231, 134000, 145500}, // Thursday's afternoon
    {20261231, 151000, 205000}, // after the close, before the holiday
    {20270101, 90000, 200000},  // New Year's Day
    {20270102, 90000, 200000},  // Saturday
    {20270103, 90000, 200000},  // Sunday
    {20270104, 91000, 111500},  // Monday's morning
    {20270104, 134000, 145500}, // Monday's afternoon
    {20270104, 151000, 205000}, // after Monday's close
    {20270104, 210500, 235500}, // the next night
};
// The end: the next morning before its open, every series compared.
constexpr Point kEnd = {20270105, 83500};
// The first trading day viewed (its night begins at the first window).
constexpr int kFirstDay = 20261231;

int Seconds(int hhmmss) {
    return hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100;
}

// Three to five points in different windows, in the clock's order, then the end.
std::vector<Point> DrawPoints(uint64_t seed) {
    std::mt19937_64 draw(seed);
    constexpr int windows = static_cast<int>(std::size(kWindows));
    std::vector<int> order(windows);
    for (int i = 0; i < windows; ++i)
        order[i] = i;
    for (int i = windows - 1; i > 0; --i)
        std::swap(order[i], order[draw() % static_cast<uint64_t>(i + 1)]);
    const int count = 3 + static_cast<int>(draw() % 3);
    order.resize(count);
    std::sort(order.begin(), order.end());
    std::vector<Point> points;
    for (int i : order) {
        const Window& w = kWindows[i];
        const int minutes = (Seconds(w.to) - Seconds(w.from)) / 60;
        const int at = Seconds(w.from) + static_cast<int>(draw() % static_cast<uint64_t>(minutes + 1)) * 60 +
                       static_cast<int>(draw() % 60);
        points.push_back({w.ymd, at / 3600 * 10000 + at / 60 % 60 * 100 + at % 60});
    }
    points.push_back(kEnd);
    return points;
}

uint64_t Seed() {
    const char* given = std::getenv(kSeedVariable);
    return given && *given ? std::strtoull(given, nullptr, 10) : 0;
}

std::string PointsText(const std::vector<Point>& points) {
    std::string out;
    for (const Point& p : points) {
        char s[32];
        std::snprintf(s, sizeof s, "%s%d %06d", out.empty() ? "" : ", ", p.ymd, p.hhmmss);
        out += s;
    }
    return out;
}

const sim::Instrument* Copper(const sim::MarketDef& shfe) {
    for (const sim::Instrument& in : shfe.instruments)
        if (strcasecmp(in.code.c_str(), kCode) == 0) return &in;
    return nullptr;
}

// 闪电图 of the tool bar: the contract's tick chart, which asks for the day's ticks (kept in its tick file).
void ShowTheTickChart(e2e::Driver& d, TMFrame* f) {
    d.Click(f->ToolBar1, d.Ui([&] { return f->ToolBar1->Find("CycleTick")->rect.center(); }));
    EXPECT_TRUE(d.WaitFor("the contract's tick chart", [&] {
        for (TMultiViewChild* p : d.Panes())
            if (auto* t = dynamic_cast<TRendForm*>(p);
                t && t->isVisible() && Shows(p, kCode) && t->TickChartShown())
                return true;
        return false;
    }));
}

// The ticks of the contract's tick file, as the program wrote them.
std::vector<TICK> FileTicks(const e2e::Session& s, const std::string& code) {
    namespace fs = std::filesystem;
    std::vector<TICK> ticks;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.Path("user/data/SQS/tick"), ec)) {
        if (!IsFileOf(e.path(), code) || e.path().extension() != ".tk1") continue;
        TICKFILEHEAD head{};
        FileCheck check;
        if (!ReadTickFile(e.path().string(), &head, ticks, &check)) ticks.clear();
    }
    return ticks;
}

void Body();

} // namespace

// Every run of the test draws its own seed (or takes XEMO_E2E_SEED) before the program's starts, which all
// read it, one start per point drawn.
TEST(BarsOverAHoliday, EveryStoredSeriesIsTheServersAfterQuitsAndStartsDrawnFromASeed) {
    if (e2e::InChild()) {
        Body();
        return;
    }
    uint64_t seed = Seed();
    if (!seed) seed = (static_cast<uint64_t>(std::random_device()()) << 32 | std::random_device()()) | 1u;
    setenv(kSeedVariable, std::to_string(seed).c_str(), 1);
    const std::vector<Point> points = DrawPoints(seed);
    std::printf("seed %llu: the program runs at %s\n", static_cast<unsigned long long>(seed),
                PointsText(points).c_str());
    e2e::RunChild(static_cast<int>(points.size()));
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << "points drawn from seed " << seed << " (" << PointsText(points) << "); "
                      << kSeedVariable << "=" << seed << " draws them again";
}

namespace {

void Body() {
    const uint64_t seed = Seed();
    ASSERT_NE(seed, 0u) << "no seed given to the program's start";
    const std::vector<Point> points = DrawPoints(seed);
    const int run = e2e::RunNumber();
    ASSERT_LT(run, static_cast<int>(points.size()));
    const Point at = points[static_cast<size_t>(run)];
    const bool end = run + 1 == static_cast<int>(points.size());
    SCOPED_TRACE("seed " + std::to_string(seed) + ", run at " + PointsText({at}));
    e2e::Session s({.chinaTime = at.hhmmss, .chinaDate = at.ymd, .scriptTimeoutMs = 220000});
    const sim::MarketModel model(sim::kMarketSeed, at.ymd);
    const sim::MarketDef& shfe = *model.Markets().FindMarket(2000);
    const sim::Instrument* copper = Copper(shfe);
    ASSERT_NE(copper, nullptr);
    // Nothing of the contract stored before the first point.
    if (run == 0) RemoveBarFiles(s, kCode);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(ShowTypedCode(d, f, kCode), nullptr);
        // The server's trading days since the first night: the closed ones whole, the one under way as it
        // stands at the start of the run.
        std::vector<sim::DaySeries> days;
        const sim::MarketModel::DayPosition now = model.DayAt(shfe, *copper, s.ClockNowMs());
        for (int ymd = kFirstDay; ymd < now.tradeYmd; ymd = sim::NextWeekday(ymd))
            days.push_back(sim::MarketDay(shfe, *copper, model.Generator(), ymd));
        days.push_back(model.DayOf(shfe, *copper, s.ClockNowMs()));
        if (!end) {
            // Each period viewed until its chart holds the server's bars up to now, as a trader lets the
            // chart fill before turning to the next; what it shows from its oldest bar on is the server's
            // (the bar under way aside: it moves on with the trades).
            for (const Period& p : kPeriods) {
                SCOPED_TRACE(p.button);
                ASSERT_NE(ShowPeriod(d, f, p), nullptr);
                std::vector<BAR> want = ServerBars(days, p.minutes);
                const uint32_t newest = want.back().time;
                want.pop_back();
                uint32_t last = 0;
                std::string wrong;
                EXPECT_TRUE(d.WaitFor(
                    "the chart up to the server's newest bar, every bar the server's",
                    [&] {
                        const TTechForm* v = TechPane(d);
                        if (!v || v->attr.period != p.cycle || v->barCount <= 0 || !Answered(v)) return false;
                        last = v->bars[v->barCount - 1].time;
                        if ((p.minutes ? last : last & ~0x7FFu) < newest) return false;
                        std::vector<BAR> shown(v->bars.begin(), v->bars.begin() + v->barCount);
                        std::vector<BAR> from;
                        for (const BAR& b : want)
                            if (b.time >= shown.front().time) from.push_back(b);
                        wrong = from.empty() ? std::string() : Differences(shown, from, p.minutes == 0);
                        return wrong.empty();
                    }))
                    << "the server's newest bar " << TimeText(newest) << ", the chart's " << TimeText(last)
                    << "; " << wrong;
            }
            ShowTheTickChart(d, f);
            return;
        }
        ExpectEveryBarTheServers(d, s, f, kCode, days, days.size() - 1, "bars_over_a_holiday_");
        // The day under way has traded its night: the tick file holds the server's ticks, each once.
        ShowTheTickChart(d, f);
        const std::vector<TICK>& want = days.back().ticks;
        ASSERT_FALSE(want.empty()) << "the night before the end traded";
        std::vector<TICK> held;
        EXPECT_TRUE(d.WaitFor("the day's ticks stored",
                              [&] {
                                  held = FileTicks(s, kCode);
                                  return held.size() >= want.size();
                              }))
            << held.size() << " of the server's " << want.size() << " ticks";
        ASSERT_EQ(held.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(std::memcmp(&held[i], &want[i], sizeof(TICK)), 0)
                << "tick " << i << " at " << held[i].time << ", the server's at " << want[i].time;
    });
}

} // namespace
