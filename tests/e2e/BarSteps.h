// Steps of the end-to-end tests of the bars the program stores: the periods whose bars it keeps (day, 1, 5,
// 15 and 60 minutes), the server's bars of trading days, a contract's bar files read as the program wrote
// them, a period shown in the chart, the chart paged back to an older bar, and every bar of the chart and of
// the file compared with the server's (none missing, partial or doubled).
#pragma once

#include "ChartSteps.h"
#include "E2eHarness.h"

#include "../../sim/market/HistoryFiles.h"
#include "chart/Techfm.h"
#include "foundation/BaseLib.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace e2e::bars {

inline std::string TimeText(PACKTIME t) {
    char s[32];
    std::snprintf(s, sizeof s, "%02u-%02u %02u:%02u", (t >> 16) & 0xF, (t >> 11) & 0x1F, (t >> 6) & 0x1F,
                  t & 0x3F);
    return s;
}

struct Period {
    const char* button;
    uint8_t cycle;
    int minutes;      // 0: days
    const char* file; // the file that keeps the period's bars, or null (made from another period's)
    const char* ext;
};
inline constexpr Period kPeriods[] = {
    {"Cycle1", CYCLE_DAY, 0, "day/", ".da2"},       {"Cycle6", CYCLE_MIN1, 1, "min1/", ".m12"},
    {"Cycle8", CYCLE_MIN5, 5, "min5/", ".mi2"},     {"Cycle9", CYCLE_MIN15, 15, nullptr, nullptr},
    {"Cycle11", CYCLE_MIN60, 60, "min60/", ".hr2"},
};

// The server's bars of a period over the trading days given (oldest first).
inline std::vector<BAR> ServerBars(const std::vector<sim::DaySeries>& days, int minutes) {
    std::vector<BAR> out;
    for (const sim::DaySeries& d : days) {
        if (minutes == 0) {
            if (d.minuteBars.empty()) continue; // a day that has not begun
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
inline std::string Differences(const std::vector<BAR>& held, const std::vector<BAR>& want, bool days) {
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

// Whether a file of the folder is the contract's (the program names them in either case).
inline bool IsFileOf(const std::filesystem::path& file, const std::string& code) {
    std::string stem = file.stem().string(), want = code;
    for (char& c : stem)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : want)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return stem == want;
}

// The bars of the period's file of a contract of the Shanghai futures exchange, as the program wrote them.
inline std::vector<BAR> FileBars(const e2e::Session& s, const Period& p, const std::string& code) {
    namespace fs = std::filesystem;
    std::vector<BAR> bars;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.Path(std::string("user/data/SQS/") + p.file), ec)) {
        if (!IsFileOf(e.path(), code) || e.path().extension() != p.ext) continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bars.resize(data.size() / sizeof(BAR));
        if (!bars.empty()) std::memcpy(bars.data(), data.data(), bars.size() * sizeof(BAR));
    }
    return bars;
}

// No bar file of the contract: the charts viewed next fetch its bars from the server.
inline void RemoveBarFiles(const e2e::Session& s, const std::string& code) {
    namespace fs = std::filesystem;
    for (const Period& p : kPeriods) {
        if (!p.file) continue;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(s.Path(std::string("user/data/SQS/") + p.file), ec))
            if (IsFileOf(e.path(), code)) fs::remove(e.path(), ec);
    }
}

// Logged in as demo with the contract shown in the page's active pane: the main frame, or null (with a
// failure) when either step does not come.
inline TMFrame* LogInAndShow(e2e::Driver& d, const std::string& code) {
    d.Login("demo", "demo123");
    TMFrame* f = d.WaitForFrame();
    if (!f || !e2e::chart::ShowTypedCode(d, f, code.c_str())) {
        ADD_FAILURE() << "no main frame showing " << code;
        return nullptr;
    }
    return f;
}

// The chart of the period shown, ready, with bars; null when it does not come.
inline TTechForm* ShowPeriod(e2e::Driver& d, TMFrame* f, const Period& p) {
    e2e::chart::PressPeriod(d, f, p.button);
    TTechForm* v = nullptr;
    d.WaitFor("the chart of the period with bars", [&] {
        v = e2e::chart::TechPane(d);
        return v && v->ready && v->attr.period == p.cycle && v->barCount > 0;
    });
    return v;
}

using e2e::chart::Answered;

// Pages the chart back (Ctrl+Home, then Ctrl+Left past the oldest bar, as a trader does) until it holds
// the bar stamped first, each step waiting for the server's answer to the older bars it asked for.
inline void PageBackTo(e2e::Driver& d, TTechForm* v, uint32_t first) {
    for (int page = 0; page < 12; ++page) {
        ASSERT_TRUE(d.WaitFor("the server's answer to what was asked", [&] { return Answered(v); }));
        const uint32_t oldest = d.Ui([&] { return v->barCount > 0 ? v->bars[0].time : 0u; });
        if (oldest && oldest <= first) return;
        d.Key(v, Qt::Key_Home, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("the oldest bar first", [&] { return v->firstVisible == 0; }));
        d.Key(v, Qt::Key_Left, Qt::ControlModifier);
        ASSERT_TRUE(d.WaitFor("older bars from the server",
                              [&] { return v->barCount > 0 && v->bars[0].time < oldest && Answered(v); }))
            << "the oldest bar stays " << TimeText(oldest);
    }
    ADD_FAILURE() << "the chart does not reach " << TimeText(first);
}

// Every period of the contract shown in turn (paged back to the first of the days where the first view
// fetched only its newest bars): every bar of the server's trading days given (oldest first) is in the
// chart as the server's, and every bar of the first fileDays of them (the days that have closed: a day
// under way is the trend's, its bars in the files are asked again once it closes) in the period's file,
// none missing, partial or doubled. shots: the name the charts' pictures begin with.
inline void ExpectEveryBarTheServers(e2e::Driver& d, const e2e::Session& s, TMFrame* f,
                                     const std::string& code, const std::vector<sim::DaySeries>& days,
                                     size_t fileDays, const std::string& shots) {
    for (const Period& p : kPeriods) {
        SCOPED_TRACE(p.button);
        const std::vector<BAR> want = ServerBars(days, p.minutes);
        ASSERT_FALSE(want.empty());
        TTechForm* v = ShowPeriod(d, f, p);
        ASSERT_NE(v, nullptr);
        PageBackTo(d, v, want.front().time);
        std::string wrong = "no chart";
        EXPECT_TRUE(d.WaitFor(
            "every bar of the trading days in the chart as the server's",
            [&] {
                v = e2e::chart::TechPane(d);
                if (!v || !v->ready || v->attr.period != p.cycle) return false;
                wrong = Differences(std::vector<BAR>(v->bars.begin(), v->bars.begin() + v->barCount), want,
                                    p.minutes == 0);
                return wrong.empty();
            },
            30000))
            << wrong;
        d.SaveShot(f, shots + p.button);
        if (!p.file || fileDays == 0) continue;
        const std::vector<BAR> closed =
            ServerBars(std::vector<sim::DaySeries>(days.begin(), days.begin() + fileDays), p.minutes);
        EXPECT_TRUE(d.WaitFor(
            "every bar of the closed trading days in the file as the server's",
            [&] {
                wrong = Differences(FileBars(s, p, code), closed, p.minutes == 0);
                return wrong.empty();
            },
            30000))
            << wrong << " file bars " << FileBars(s, p, code).size() << " last "
            << TimeText(FileBars(s, p, code).empty() ? 0 : FileBars(s, p, code).back().time);
    }
}

} // namespace e2e::bars
