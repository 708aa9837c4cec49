// Local market data files of any content (bars, ticks, today's trend, the history trend and a day of
// it): the checked readers keep only whole records, what they keep writes and reads back the same, and
// the chart loaders read within their buffers.
#include "../tests/marketdata/MarketFixture.h"
#include "FuzzSupport.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketFiles.h"

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Turns one fuzz input into one market data file and reads it back through the code that uses it.
// The first byte picks the case and the remaining bytes become the file's content. Cases 0 to 3
// work on two scratch files by path; the others put the bytes where the loaders look for the
// security cu2409. All inputs share one installed market, built on the first call, so the data
// folder is emptied before each input.
struct World {
    std::string root = FuzzFolder() + "/files";
    World() {
        std::filesystem::create_directories(root + "/user/data/SQS");
        SetMarketUserPath(root + "/user/");
        InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 690}, {810, 900}}}})},
                       true);
        TMarketData& md = *MarketTable.markets[0];
        // Slot 0 is the one security in use: the cases reach it both by index 0 and by the code
        // cu2409, so the two must stay in step.
        md.count = 1;
        md.stkInfo[0] = MakeStock("cu2409", "copper");
        md.stkInfo[0].securityIndex = 0;
        md.stkInfo[0].marketIndex = 0;
        // The market stands at 7 June, so the 5 June that the history cases ask for is a past day.
        md.marketTime = Dt(2024, 6, 7, 10, 30);
    }
};

// Compares raw bytes, so a NaN price matches itself, which a comparison by value would deny. The
// empty test keeps null pointers from memcmp.
template <class T> bool SameRecords(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void PutFile(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty()) return;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FuzzWriteFile(path, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static World* world = new World();
    // Without this, a file left by an earlier input could change the result, and a failing input
    // would not reproduce alone.
    FuzzEmptyFolder(world->root + "/user/data/SQS");
    const TMarketData& m = *MarketTable.markets[0];
    const std::string plain = world->root + "/plain.dat", again = world->root + "/again.dat";
    // Gives 0 to 8; 7 and 8 both fall to the default case. A first byte of 16 gives 7, day bars,
    // and 17 gives 8, one-minute bars.
    const uint8_t kind = data[0] % 9;
    ++data;
    --size;
    FileCheck check;
    std::string error;
    switch (kind) {
    case 0: {
        PutFile(plain, data, size);
        std::vector<BAR> bars, back;
        // Bars must read successfully whatever the bytes, whereas the tick and trend readers below
        // may refuse a file, which ends their case.
        FUZZ_CHECK(ReadBarFile(plain, bars, &check));
        FUZZ_CHECK(check.kept == static_cast<int>(bars.size()));
        if (WriteBarFile(again, bars.data(), static_cast<int>(bars.size()), &error)) {
            FUZZ_CHECK(ReadBarFile(again, back, nullptr) && SameRecords(bars, back));
        }
        // The extra element keeps the buffer non-empty when no bar was kept.
        std::vector<BAR> out(bars.size() + 1);
        bool complete = false;
        int n = AggregateBars(&m, bars.data(), static_cast<int>(bars.size()), out.data(), 9, 1, &complete);
        FUZZ_CHECK(n >= 0 && n <= static_cast<int>(bars.size()));
        break;
    }
    case 1: {
        PutFile(plain, data, size);
        TICKFILEHEAD h{};
        std::vector<TICK> ticks, back;
        if (!ReadTickFile(plain, &h, ticks, &check)) break;
        if (WriteTickFile(again, h, ticks.data(), static_cast<int>(ticks.size()), &error)) {
            TICKFILEHEAD h2{};
            // Only the records are compared; the header read back into h2 is not.
            FUZZ_CHECK(ReadTickFile(again, &h2, back, nullptr) && SameRecords(ticks, back));
        }
        break;
    }
    case 2: {
        PutFile(plain, data, size);
        TRENDHEAD h{};
        std::vector<TRENDPOINT> points, back;
        if (!ReadTrendFile(plain, &h, points, &check)) break;
        if (WriteTrendFile(again, h, points.data(), static_cast<int>(points.size()), &error)) {
            TRENDHEAD h2{};
            FUZZ_CHECK(ReadTrendFile(again, &h2, back, nullptr) && SameRecords(points, back));
        }
        break;
    }
    case 3: {
        PutFile(plain, data, size);
        uint32_t perDay = 0;
        std::vector<TRENDHEAD> days;
        std::vector<HTRENDPOINT> points;
        if (ReadHistoryTrendFile(plain, &perDay, days, points, &check))
            FUZZ_CHECK(points.size() == static_cast<size_t>(perDay) * days.size());
        break;
    }
    case 4: { // the history-trend file of the security, read for a day
        PutFile(HistoryTrendPath(m, "cu2409"), data, size);
        std::vector<HTRENDPOINT> points(static_cast<size_t>(m.ClassTotalMinutes(0) + 1));
        int n = 0;
        uint32_t ref = 0;
        TRENDHEAD h{};
        if (LoadHistoryTrend(m, 0, Dt(2024, 6, 5), points.data(), &n, &ref, &h))
            FUZZ_CHECK(n == static_cast<int>(points.size()));
        break;
    }
    case 5: { // a downloaded day merged into the history-trend file
        PACKTIME day = Dt(2024, 6, 5).ToPackTime();
        PutFile(HistoryDayPath(m, "cu2409", day), data, size);
        MergeHistoryTrend(m, 0, day);
        std::vector<HTRENDPOINT> points(static_cast<size_t>(m.ClassTotalMinutes(0) + 1));
        int n = 0;
        // The result goes unchecked: a refused load is acceptable here.
        LoadHistoryTrend(m, 0, Dt(2024, 6, 5), points.data(), &n, nullptr, nullptr);
        break;
    }
    case 6: { // today's trend and ticks as the charts read them
        PutFile(TrendFilePath(m, "cu2409"), data, size);
        PutFile(TickFilePath(m, "cu2409"), data, size);
        int want = CountTrendPoints(m, 0);
        // A negative count is raised to 0 before the cast, which would otherwise make it a huge
        // size; -1 gives one element.
        std::vector<TRENDPOINT> points(static_cast<size_t>(std::max(want, 0)) + 1);
        int n = want;
        TRENDHEAD h{};
        if (ReadTrend(m, points.data(), 0, &n, &h)) FUZZ_CHECK(n >= 0 && n <= want);
        int ticks = CountTicks(m, 0);
        std::vector<TICK> buffer(static_cast<size_t>(std::max(ticks, 0)) + 1);
        n = ticks;
        if (ReadTicks(m, buffer.data(), 0, &n)) FUZZ_CHECK(n >= 0 && n <= ticks);
        break;
    }
    default: { // bars as the K-line loader reads them
        const int period = kind == 7 ? BAR_FILE_DAY : BAR_FILE_MIN1;
        PutFile(BarFilePath(m, "cu2409", period), data, size);
        BAR* buffer = nullptr;
        int n = 0;
        if (LoadBars(m, &buffer, "cu2409", &n, period, 500)) FUZZ_CHECK(n >= 0 && n <= 500);
        // Runs whether or not the load succeeded, so the buffer starts as null.
        MemFree(buffer);
        BAR two[2];
        ReadDayBars(m, "cu2409", Dt(2024, 6, 5).ToPackTime(), two);
        break;
    }
    }
    return 0;
}
