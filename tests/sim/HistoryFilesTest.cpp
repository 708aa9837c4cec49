// The simulated market's history files: every record read back equals what the generator made,
// in the record sizes of the file layouts.
#include "HistoryFiles.h"

#include "TempDir.h"
#include "marketdata/MarketFiles.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

// Compares the sizes first, so memcmp never reads past the shorter vector. The comparison covers
// the whole object representation: two doubles must agree bit for bit, not just compare equal.
template <typename T> bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// Gives -1 for a file that can't be read, so a missing file can't pass for one of the expected
// size, not even an expected size of 0.
int64_t SizeOf(const std::string& path) {
    std::string data;
    return plat::ReadWholeFile(path, &data) ? static_cast<int64_t>(data.size()) : -1;
}

TEST(HistoryFiles, ReadersLoadBackExactlyWhatTheGeneratorWrote) {
    TempDir dir;
    const int ymd = 20261214, days = 4;
    sim::Universe u = sim::Universe::Build(ymd);
    std::string error;
    ASSERT_TRUE(sim::WriteHistoryFiles(u, 7, dir.Path(), ymd, days, 1, &error)) << error;
    // The generator takes the same 7 that was passed to WriteHistoryFiles, and the day list comes
    // from the same ymd and days. The expected records are rebuilt from these, so changing one
    // side alone makes the comparisons fail.
    sim::PriceGenerator gen(7);
    std::vector<int> dayList = sim::TradingDays(ymd, days);
    int checkedNight = 0;
    for (const sim::MarketDef& m : u.Markets()) {
        if (m.instruments.empty()) continue;
        const sim::Instrument& in = m.instruments.front();
        std::string base = dir.Path() + "/data/" + m.shortName + "/";
        std::vector<BAR> min1, min5, min60, dayBars;
        std::vector<TRENDHEAD> heads;
        std::vector<HTRENDPOINT> hpoints;
        sim::DaySeries today;
        // The days are appended in the order of dayList, and the byte comparisons below require
        // the files to hold them in that same order.
        for (int d : dayList) {
            sim::DaySeries s = sim::MarketDay(m, in, gen, d);
            min1.insert(min1.end(), s.minuteBars.begin(), s.minuteBars.end());
            // Grouping is done on one day's minute bars at a time, so no 5-minute or 60-minute bar
            // joins the end of one day to the start of the next.
            for (const BAR& b : sim::GroupBars(s.minuteBars, 5))
                min5.push_back(b);
            for (const BAR& b : sim::GroupBars(s.minuteBars, 60))
                min60.push_back(b);
            dayBars.push_back(s.dayBar);
            // The last day is left out of the history trend: its points are expected in the .tr4
            // file checked further down. A list of four days therefore gives three heads.
            if (d != dayList.back()) {
                heads.push_back(s.trendHead);
                hpoints.insert(hpoints.end(), s.history.begin(), s.history.end());
            }
            // The move comes after everything needed from s has been copied. When the loop ends,
            // today holds the last day, which the tick and trend checks use.
            today = std::move(s);
        }
        // Adds 1 for a market with a night session and 0 otherwise. The check after the loop makes
        // sure at least one such market was among those compared.
        checkedNight += m.HasNightSession();
        struct BarFile {
            const char* rel;
            const std::vector<BAR>* want;
        };
        for (BarFile f : {BarFile{"min1/", &min1}, BarFile{"min5/", &min5}, BarFile{"min60/", &min60},
                          BarFile{"day/", &dayBars}}) {
            std::string ext = std::string(f.rel) == "min1/"    ? ".m12"
                              : std::string(f.rel) == "min5/"  ? ".mi2"
                              : std::string(f.rel) == "min60/" ? ".hr2"
                                                               : ".da2";
            std::string path = base + f.rel + in.code + ext;
            std::vector<BAR> got;
            FileCheck check;
            ASSERT_TRUE(ReadBarFile(path, got, &check)) << path;
            EXPECT_TRUE(check.text.empty()) << check.text;
            // A bar file is expected to be nothing but 48-byte records, with no head, so its size
            // is the number of bars times 48.
            EXPECT_EQ(SizeOf(path), static_cast<int64_t>(f.want->size() * 48)) << path;
            EXPECT_TRUE(SameBytes(got, *f.want)) << path;
        }
        uint32_t n = 0;
        std::vector<TRENDHEAD> gotHeads;
        std::vector<HTRENDPOINT> gotPoints;
        FileCheck check;
        std::string hpath = base + "htrend/" + in.code + ".ot4";
        ASSERT_TRUE(ReadHistoryTrendFile(hpath, &n, gotHeads, gotPoints, &check)) << hpath;
        EXPECT_TRUE(check.text.empty()) << check.text;
        EXPECT_EQ(n, today.history.size());
        // One point count n stands at the start for the whole file, so each day must have the same
        // number of points. For example, 3 days of 2 points make 4 + 3 * (49 + 52 * 2) = 463
        // bytes.
        EXPECT_EQ(SizeOf(hpath), static_cast<int64_t>(4 + heads.size() * (49 + 52 * n)));
        EXPECT_TRUE(SameBytes(gotHeads, heads)) << hpath;
        EXPECT_TRUE(SameBytes(gotPoints, hpoints)) << hpath;

        std::vector<TICK> ticks;
        TICKFILEHEAD th{};
        std::string tpath = base + "tick/" + in.code + ".tk1";
        ASSERT_TRUE(ReadTickFile(tpath, &th, ticks, &check)) << tpath;
        EXPECT_TRUE(check.text.empty()) << check.text;
        // A 28-byte head followed by 21 bytes for each tick.
        EXPECT_EQ(SizeOf(tpath), static_cast<int64_t>(28 + today.ticks.size() * 21));
        EXPECT_EQ(th.dayCount, today.ticks.size());
        EXPECT_TRUE(SameBytes(ticks, today.ticks)) << tpath;

        std::vector<TRENDPOINT> points;
        TRENDHEAD head{};
        std::string rpath = base + "trend/" + in.code + ".tr4";
        ASSERT_TRUE(ReadTrendFile(rpath, &head, points, &check)) << rpath;
        EXPECT_EQ(SizeOf(rpath), static_cast<int64_t>(49 + today.trend.size() * 56));
        // The stored head differs from the generator's in one field: its time is the clock of the
        // day's last quote. The copy is adjusted before the byte comparison, which needs the day
        // to have at least one quote.
        TRENDHEAD wantHead = today.trendHead;
        wantHead.time = today.quotes.back().clock;
        EXPECT_EQ(std::memcmp(&head, &wantHead, sizeof(head)), 0);
        std::string dpath = base + "tick/" + in.code + ".nt2";
        ASSERT_TRUE(ReadTickFile(dpath, &th, ticks, &check)) << dpath;
        // The .nt2 file brings the same ticks as the .tk1 file, but its head counts 0 for the day.
        // The vector is reused, so the reader must replace its old contents for the comparison to
        // hold.
        EXPECT_EQ(th.dayCount, 0u);
        EXPECT_TRUE(SameBytes(ticks, today.ticks)) << dpath;
        EXPECT_TRUE(SameBytes(points, today.trend)) << rpath;
    }
    EXPECT_GT(checkedNight, 0);
}

TEST(HistoryFiles, NightBarsRunFromTheEveningAcrossMidnightAndFridayNightToMonday) {
    sim::Universe u = sim::Universe::Build(20261214);
    const sim::MarketDef* shfe = nullptr;
    for (const sim::MarketDef& m : u.Markets())
        if (m.HasNightSession() && !m.instruments.empty() && !shfe) shfe = &m;
    ASSERT_NE(shfe, nullptr);
    sim::PriceGenerator gen(3);
    // Monday 14 December: the night of Friday 11th, then Monday's morning.
    sim::DaySeries s = sim::MarketDay(*shfe, shfe->instruments.front(), gen, 20261214);
    ASSERT_FALSE(s.minuteBars.empty());
    EXPECT_EQ(s.minuteBars.front().time, MakePackedTime(2026, 12, 11, 21, 1));
    EXPECT_EQ(s.minuteBars.back().time, MakePackedTime(2026, 12, 14, 15, 0));
    for (size_t i = 1; i < s.minuteBars.size(); ++i)
        ASSERT_GT(s.minuteBars[i].time, s.minuteBars[i - 1].time) << i;
    double volume = 0;
    for (const BAR& b : s.minuteBars)
        volume += b.volume;
    // Compared without a tolerance, so adding up the minute volumes in order must give exactly the
    // day's figure.
    EXPECT_EQ(volume, s.dayBar.volume);
    // The trend holds one point more than there are minute bars.
    EXPECT_EQ(s.trend.size(), s.minuteBars.size() + 1);
}

// The day bar a past day is answered with, worked out without the day's quotes and minutes, is
// MarketDay's own, for every kind of security (an option's trades follow its underlying's).
TEST(HistoryFiles, TheDayBarAloneIsTheDaysBarFromItsTrades) {
    sim::Universe u = sim::Universe::Build(20261214);
    sim::PriceGenerator gen(7);
    std::set<sim::InstrumentKind> kinds;
    int compared = 0;
    for (const sim::MarketDef& m : u.Markets()) {
        std::map<sim::InstrumentKind, int> taken; // the first two of each kind in each market
        for (const sim::Instrument& in : m.instruments) {
            // A kind not met before in this market starts at 0, so the first and second
            // instruments count 1 and 2 and the third is skipped.
            if (++taken[in.kind] > 2) continue;
            kinds.insert(in.kind);
            for (int ymd : {20261214, 20261211, 20260615, 20250102}) {
                SCOPED_TRACE(in.code + " " + std::to_string(ymd));
                const BAR a = sim::MarketDayBar(m, in, gen, ymd), b = sim::MarketDay(m, in, gen, ymd).dayBar;
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0);
                ++compared;
            }
        }
    }
    EXPECT_EQ(kinds.size(), 5u) << "indexes, shares, funds, futures and options";
    // Each instrument taken adds four comparisons, one for each date, so passing 100 needs at
    // least 26 instruments (26 * 4 = 104).
    EXPECT_GT(compared, 100);
}

} // namespace
