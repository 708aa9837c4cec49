// Helpers of the formula engine tests: bar series built from price lists, an instrument record,
// compiling and calculating a formula, and reading a line's values and the compile error.
#pragma once

#include "formula/IndexFunctions.h"
#include "formula/IndexSeries.h"
#include "formula/Qzindex.h"
#include "foundation/BaseLib.h"
#include "platform/SysTime.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// A bar with the four prices in raw units (divisor 1 unless the instrument says otherwise).
inline KLineBar MakeKBar(uint32_t time, int32_t open, int32_t high, int32_t low, int32_t close,
                         double volume = 100, uint32_t openInterest = 0, float amount = 0,
                         int32_t settle = 0) {
    KLineBar b{};
    b.time = time;
    b.open = open;
    b.high = high;
    b.low = low;
    b.close = close;
    b.volume = volume;
    b.openInterest = openInterest;
    b.amount = amount;
    b.settle = settle;
    return b;
}

// Daily bars from 2020-01-01 on, one per calendar day, open = high = low = close unless given.
inline std::vector<KLineBar> BarsFromCloses(const std::vector<double>& closes, uint32_t divisor = 1) {
    std::vector<KLineBar> bars;
    uint32_t t = MakePackedTime(2020, 1, 1);
    for (double c : closes) {
        auto raw = static_cast<int32_t>(std::lround(c * divisor));
        bars.push_back(MakeKBar(t, raw, raw, raw, raw));
        t = PackedDateAddDay(t);
    }
    return bars;
}

// A deterministic random walk of n bars with realistic shapes (raw prices, divisor 100).
inline std::vector<KLineBar> GeneratedBars(uint32_t n, uint32_t seed = 12345) {
    std::vector<KLineBar> bars;
    bars.reserve(n);
    uint64_t s = seed;
    auto next = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(s >> 33);
    };
    int32_t price = 350000;
    uint32_t t = MakePackedTime(1990, 1, 1);
    for (uint32_t i = 0; i < n; ++i) {
        int32_t open = price;
        int32_t close = open + static_cast<int32_t>(next() % 2001) - 1000;
        if (close < 1000) close = 1000 + static_cast<int32_t>(next() % 500);
        int32_t high = std::max(open, close) + static_cast<int32_t>(next() % 400);
        int32_t low = std::min(open, close) - static_cast<int32_t>(next() % 400);
        bars.push_back(MakeKBar(t, open, high, low, close, 1000 + next() % 5000, 20000 + next() % 1000,
                                static_cast<float>(next() % 100000),
                                close + static_cast<int32_t>(next() % 50)));
        price = close;
        t = PackedDateAddDay(t);
    }
    return bars;
}

inline STKINFO TestInstrument(uint32_t divisor = 1, const char* code = "CU2701") {
    STKINFO s{};
    std::strncpy(s.code, code, sizeof(s.code) - 1);
    s.divisor = divisor;
    s.marketIndex = 200; // no market of the table
    return s;
}

// GBK compile message as UTF-8.
inline std::string ErrorOf(const CQzIndex& idx) {
    return plat::GbkToUtf8(idx.errorText);
}

// Compiles (asserting success) and calculates in full.
inline bool CompileAndCalc(CQzIndex& idx, const std::string& formula, const std::vector<KLineBar>& bars,
                           const STKINFO& info) {
    if (!idx.Compile(plat::Utf8ToGbk(formula).c_str(), true)) return false;
    return idx.Calculate(0, info.code, SERIES_DAY, 1, &info, bars.data(), static_cast<uint32_t>(bars.size()),
                         false, false);
}

inline std::vector<double> LineValues(const CQzIndex& idx, int line, uint32_t count) {
    std::vector<double> v;
    CQzIndexVariable* l = idx.GetVariable(line);
    for (uint32_t i = 0; l && i < count; ++i)
        v.push_back(l->GetValue(i));
    return v;
}

// The values of the first line of a formula over the bars.
inline std::vector<double> Values(const std::string& formula, const std::vector<KLineBar>& bars,
                                  uint32_t divisor = 1, int line = 0) {
    CQzIndex idx;
    STKINFO info = TestInstrument(divisor);
    EXPECT_TRUE(CompileAndCalc(idx, formula, bars, info)) << formula << ": " << ErrorOf(idx);
    return LineValues(idx, line, static_cast<uint32_t>(bars.size()));
}

inline void ExpectValues(const std::vector<double>& got, const std::vector<double>& want,
                         const std::string& what, double tolerance = 1e-9) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i])))
            << what << " at bar " << i;
}

// Switches the whole-range evaluation on or off for a scope.
struct SeriesMode {
    explicit SeriesMode(bool on) : old(IndexSeriesEvaluation) { IndexSeriesEvaluation = on; }
    ~SeriesMode() { IndexSeriesEvaluation = old; }
    bool old;
};

#include "TempDir.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"

// A market table built by code in a user folder of its own; emptied again at the end.
class TestMarkets {
public:
    TestMarkets() { SetMarketUserPath(dir_.Path() + "/"); }
    ~TestMarkets() {
        ReleaseAllAgents();
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 0;
        SetMarketUserPath("");
    }
    TestMarkets(const TestMarkets&) = delete;
    TestMarkets& operator=(const TestMarkets&) = delete;

    // A market of the given type whose classes have the given class codes; returns its index.
    int AddMarket(int code, int type, const char* shortName, std::initializer_list<int> classCodes,
                  int capacity = 32) {
        int i = MarketTable.count;
        MKINFO m{};
        m.marketCode = static_cast<int16_t>(code);
        m.marketType = static_cast<uint8_t>(type);
        std::strncpy(m.name, shortName, sizeof(m.name) - 1);
        std::memcpy(m.shortName, shortName, std::min(std::strlen(shortName), sizeof(m.shortName)));
        std::memcpy(m.ext, "qz", 2);
        m.capacity = static_cast<uint16_t>(capacity);
        m.openMinute = 540;
        m.closeMinute = 900;
        for (int c : classCodes) {
            STKCLASS& k = m.classes[m.classCount++];
            k.classCode = static_cast<uint8_t>(c);
            k.segmentCount = 1;
            k.segmentStart[0] = 540;
            k.segmentEnd[0] = 900;
        }
        MarketTable.info[i] = m;
        MarketTable.count = static_cast<uint8_t>(i + 1);
        MarketTable.markets[i] = std::make_unique<TMarketData>(i, &MarketTable.info[i]);
        return i;
    }
    STKINFO* AddStock(int market, const char* code, int classIndex = 0, uint32_t divisor = 1,
                      const char* tradeCode = nullptr) {
        TMarketData& md = *MarketTable.markets[market];
        int n = md.count;
        STKINFO& s = md.stkInfo[n];
        s = STKINFO{};
        std::strncpy(s.code, code, sizeof(s.code) - 1);
        std::strncpy(s.name, code, sizeof(s.name) - 1);
        s.classIndex = static_cast<uint8_t>(classIndex);
        s.divisor = divisor;
        s.multiplier = 1;
        s.volumeUnit = 1;
        s.marketIndex = static_cast<uint8_t>(market);
        s.securityIndex = static_cast<uint16_t>(n);
        if (tradeCode && md.tradeCodes)
            std::strncpy(md.tradeCodes[n].code, tradeCode, sizeof(md.tradeCodes[n].code) - 1);
        md.count = static_cast<uint16_t>(n + 1);
        return &s;
    }
    const std::string& Path() const { return dir_.Path(); }

private:
    TempDir dir_;
};

// Calculates a one-line formula for an instrument with the given series kind and returns its values.
inline std::vector<double> ValuesFor(const std::string& formula, const std::vector<KLineBar>& bars,
                                     const STKINFO& info, uint8_t seriesKind = SERIES_DAY,
                                     int32_t seriesParam = 1, const char* code = nullptr) {
    CQzIndex idx;
    EXPECT_TRUE(idx.Compile(plat::Utf8ToGbk(formula).c_str(), true)) << formula << ": " << ErrorOf(idx);
    EXPECT_TRUE(idx.Calculate(0, code ? code : info.code, seriesKind, seriesParam, &info, bars.data(),
                              static_cast<uint32_t>(bars.size()), false, false));
    return LineValues(idx, 0, static_cast<uint32_t>(bars.size()));
}

// The local wall clock set to a moment for a scope.
struct WallClockAt {
    WallClockAt(int y, int m, int d, int h = 0, int mi = 0, int sec = 0) {
        plat::SystemTime want{};
        want.wYear = static_cast<uint16_t>(y);
        want.wMonth = static_cast<uint16_t>(m);
        want.wDay = static_cast<uint16_t>(d);
        want.wHour = static_cast<uint16_t>(h);
        want.wMinute = static_cast<uint16_t>(mi);
        want.wSecond = static_cast<uint16_t>(sec);
        plat::SetWallClockOffsetMs(0);
        plat::SetWallClockOffsetMs(plat::LocalToUnix(want) - plat::UnixTimeMs());
    }
    ~WallClockAt() { plat::SetWallClockOffsetMs(0); }
};
