// Bars stored during a night session and the program started again at the next night's open: the last
// stored bar of each series was under way when it was fetched (the day bar of the night's trading day, a
// five- or sixty-minute bar in the middle of its slot); after the restart it is asked for again and the
// server's bar replaces it. Every bar of the day, 1, 5, 15 and 60 minutes of the two trading days that have
// closed since, in the charts and in the files, is the server's: none missing, partial or doubled. The
// night's first view of a period fetches its newest bars only, fewer one-minute bars than a trading day
// holds: after the restart the trader pages the one-minute chart back to the first of those days, and the
// older bars fetched then join the ones kept.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "../../sim/market/DataSet.h"
#include "../../sim/market/HistoryFiles.h"
#include "../../sim/market/MarketModel.h"
#include "chart/Techfm.h"
#include "foundation/BaseLib.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace e2e::chart;

std::string TimeText(PACKTIME t) {
    char s[32];
    std::snprintf(s, sizeof s, "%02u-%02u %02u:%02u", (t >> 16) & 0xF, (t >> 11) & 0x1F, (t >> 6) & 0x1F,
                  t & 0x3F);
    return s;
}

// The latest weekday (its trading day closes at 15:00) and the weekday before it.
int LatestWeekday() {
    return sim::ToZone(sim::SimClock::LatestWeekdayAt(120000).NowMs(), 8).ymd;
}

struct Period {
    const char* button;
    uint8_t cycle;
    int minutes;      // 0: days
    const char* file; // the file that keeps the period's bars, or null (made from another period's)
    const char* ext;
};
const Period kPeriods[] = {
    {"Cycle1", CYCLE_DAY, 0, "day/", ".da2"},       {"Cycle6", CYCLE_MIN1, 1, "min1/", ".m12"},
    {"Cycle8", CYCLE_MIN5, 5, "min5/", ".mi2"},     {"Cycle9", CYCLE_MIN15, 15, nullptr, nullptr},
    {"Cycle11", CYCLE_MIN60, 60, "min60/", ".hr2"},
};

// The server's bars of a period over the trading days given (oldest first).
std::vector<BAR> ServerBars(const std::vector<sim::DaySeries>& days, int minutes) {
    std::vector<BAR> out;
    for (const sim::DaySeries& d : days) {
        if (minutes == 0) {
            BAR b = d.dayBar;
            b.time &= ~0x7FFu;
            out.push_back(b);
            continue;
        }
        for (const BAR& b : sim::GroupBars(d.minuteBars, minutes))
            out.push_back(b);
    }
    return out;
}

// What held lacks or holds otherwise of the server's bars want (between want's first and last bar): empty
// when every bar is there once with the server's prices and volume.
std::string Differences(const std::vector<BAR>& held, const std::vector<BAR>& want, bool days) {
    std::string out;
    auto key = [days](uint32_t t) { return days ? t & ~0x7FFu : t; };
    size_t i = 0;
    while (i < held.size() && key(held[i].time) < key(want.front().time))
        ++i;
    for (const BAR& w : want) {
        for (; i < held.size() && key(held[i].time) < key(w.time); ++i)
            out += TimeText(held[i].time) + " is not the server's; ";
        if (i == held.size() || key(held[i].time) != key(w.time)) {
            out += TimeText(w.time) + " missing; ";
        } else {
            const BAR& h = held[i++];
            if (h.open != w.open || h.high != w.high || h.low != w.low || h.close != w.close ||
                std::fabs(h.volume - w.volume) > 0.5)
                out += TimeText(w.time) + " O" + std::to_string(h.open) + " H" + std::to_string(h.high) +
                       " L" + std::to_string(h.low) + " C" + std::to_string(h.close) + " V" +
                       std::to_string(static_cast<int64_t>(h.volume)) + ", the server's C" +
                       std::to_string(w.close) + " V" + std::to_string(static_cast<int64_t>(w.volume)) + "; ";
        }
        if (out.size() > 400) break;
    }
    return out;
}

std::vector<BAR> FileBars(const e2e::Session& s, const Period& p, const std::string& code) {
    namespace fs = std::filesystem;
    std::vector<BAR> bars;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.Path(std::string("user/data/SQS/") + p.file), ec)) {
        std::string stem = e.path().stem().string(), want = code;
        for (char& c : stem)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : want)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (stem != want || e.path().extension() != p.ext) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bars.resize(data.size() / sizeof(BAR));
        if (!bars.empty()) std::memcpy(bars.data(), data.data(), bars.size() * sizeof(BAR));
    }
    return bars;
}

// The chart of the period shown, ready, with bars; null when it does not come.
TTechForm* ShowPeriod(e2e::Driver& d, TMFrame* f, const Period& p) {
    PressPeriod(d, f, p.button);
    TTechForm* v = nullptr;
    d.WaitFor("the chart of the period with bars", [&] {
        v = TechPane(d);
        return v && v->ready && v->attr.period == p.cycle && v->barCount > 0;
    });
    return v;
}

// Pages the chart back (Ctrl+Home, then Ctrl+Left past the oldest bar, as a trader does) until it holds
// the bar stamped first, each step waiting for the server's answer to the older bars it asked for.
void PageBackTo(e2e::Driver& d, TTechForm* v, uint32_t first) {
    auto answered = [&] { return v->mainAgent >= 0 && !g_DataAgents.GetData()[v->mainAgent].historyWanted; };
    for (int page = 0; page < 12; ++page) {
        ASSERT_TRUE(d.WaitFor("the server's answer to what was asked", answered));
        const uint32_t oldest = d.Ui([&] { return v->barCount > 0 ? v->bars[0].time : 0u; });
        if (oldest && oldest <= first) return;
        d.Key(v, Qt::Key_Home, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("the oldest bar first", [&] { return v->firstVisible == 0; }));
        d.Key(v, Qt::Key_Left, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("older bars from the server",
                              [&] { return v->barCount > 0 && v->bars[0].time < oldest && answered(); }))
            << "the oldest bar stays " << TimeText(oldest);
    }
    ADD_FAILURE() << "the chart does not reach " << TimeText(first);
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
    if (night) {
        // No bar files of the contract yet: the night's charts fetch its bars, the last ones under way.
        namespace fs = std::filesystem;
        for (const Period& p : kPeriods) {
            if (!p.file) continue;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(s.Path(std::string("user/data/SQS/") + p.file), ec)) {
                std::string stem = e.path().stem().string(), want = code;
                for (char& c : stem)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (char& c : want)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (stem == want) fs::remove(e.path(), ec);
            }
        }
    }
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_NE(ShowTypedCode(d, f, code.c_str()), nullptr);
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
        for (const Period& p : kPeriods) {
            SCOPED_TRACE(p.button);
            const std::vector<BAR> want = ServerBars(closed, p.minutes);
            ASSERT_FALSE(want.empty());
            TTechForm* v = ShowPeriod(d, f, p);
            ASSERT_NE(v, nullptr);
            if (p.minutes == 1) PageBackTo(d, v, want.front().time);
            std::string wrong = "no chart";
            EXPECT_TRUE(d.WaitFor(
                "every bar of the two closed trading days in the chart as the server's",
                [&] {
                    v = TechPane(d);
                    if (!v || !v->ready || v->attr.period != p.cycle) return false;
                    wrong = Differences(std::vector<BAR>(v->bars.begin(), v->bars.begin() + v->barCount),
                                        want, p.minutes == 0);
                    return wrong.empty();
                },
                30000))
                << wrong;
            d.SaveShot(f, std::string("bars_after_restart_") + p.button);
            if (!p.file) continue;
            EXPECT_TRUE(d.WaitFor(
                "every bar of the two closed trading days in the file as the server's",
                [&] {
                    wrong = Differences(FileBars(s, p, code), want, p.minutes == 0);
                    return wrong.empty();
                },
                30000))
                << wrong << " file bars " << FileBars(s, p, code).size() << " last "
                << TimeText(FileBars(s, p, code).empty() ? 0 : FileBars(s, p, code).back().time);
        }
    });
}
