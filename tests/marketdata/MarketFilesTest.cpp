// Local market data files: staleness, counts, the history-trend index and merge, the bar loader,
// day-bar look-up, and readers that keep the sound part of damaged files.
#include "SeriesFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::vector<std::pair<int, int>> kDaySession = {{540, 615}, {630, 690}, {810, 900}}; // 225 minutes

// Gives the memory image of a record, which equals the file image only because the record types
// are laid out without padding; the size test below guards that.
template <typename T> std::string Bytes(const T& v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}
// The more specific overload wins for vectors. Without it the vector object itself, with its
// pointers, would be written in place of its elements.
template <typename T> std::string Bytes(const std::vector<T>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

TICKFILEHEAD TickHead(const DATETIME& t) {
    TICKFILEHEAD h{};
    h.created = t;
    return h;
}

// The two previous prices differ so that a test can tell which one was chosen as the reference.
TRENDHEAD DayHead(int y, int m, int d) {
    TRENDHEAD h{};
    h.time = Dt(y, m, d);
    h.prevClose = 100;
    h.prevSettle = 101;
    return h;
}

// The price rises by one with each point, so a price read back names its place: 705 in a day begun
// at 700 is point 5.
std::vector<HTRENDPOINT> DayPoints(int n, int price) {
    std::vector<HTRENDPOINT> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        p[i].price = price + i;
        p[i].volume = i;
        p[i].openInterest = 1000 + i;
    }
    return p;
}

// The market trades from 09:00 to 15:00. The one security added is index 0, the number passed to
// the readers below. It is made from the market and must therefore be declared after it.
class MarketFilesTest : public ::testing::Test {
protected:
    SeriesMarket mk{MARKET_TYPE_FUTURES, 540, 900, kDaySession};
    STKPTR cu = mk.AddStock("cu2701");
};

// The files are images of these records, so a changed size makes existing files unreadable.
TEST_F(MarketFilesTest, RecordSizesMatchTheFileLayouts) {
    EXPECT_EQ(sizeof(TICK), 21u);
    EXPECT_EQ(sizeof(TICKFILEHEAD), 28u);
    EXPECT_EQ(sizeof(TRENDHEAD), 49u);
    EXPECT_EQ(sizeof(TRENDPOINT), 56u);
    EXPECT_EQ(sizeof(HTRENDPOINT), 52u);
    EXPECT_EQ(sizeof(BAR), 48u);
    EXPECT_EQ(sizeof(WEIGHT), 36u);
    EXPECT_EQ(sizeof(NEWS_ENTRY), 92u);
}

TEST_F(MarketFilesTest, TickFileOfYesterdayIsDeletedAndCountsFromTheLength) {
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    std::vector<TICK> ticks(5);
    // The length is 28 + 5 * 21 + 3 = 136 bytes. Taking off the head and dividing by 21 gives 5
    // ticks, and the 3 bytes left over are ignored.
    mk.WriteRaw("tick/cu2701.tk1", Bytes(TickHead(Dt(2026, 12, 14, 9, 5))) + Bytes(ticks) + "xyz");
    EXPECT_EQ(CountTicks(mk.M(), 0), 5);
    TICK buf[8];
    // The count goes in as the room in the buffer and comes out as the number of ticks read.
    int n = 8;
    ASSERT_TRUE(ReadTicks(mk.M(), buf, 0, &n));
    EXPECT_EQ(n, 5);

    // Counting has a side effect: a file whose head carries an earlier date is deleted, not just
    // reported as empty.
    mk.WriteRaw("tick/cu2701.tk1", Bytes(TickHead(Dt(2026, 12, 13, 9, 5))) + Bytes(ticks));
    EXPECT_EQ(CountTicks(mk.M(), 0), 0);
    EXPECT_FALSE(plat::PathExists(mk.DataFile("tick/cu2701.tk1")));
}

TEST_F(MarketFilesTest, TickFileMadeBeforeTheOpenIsStaleOnceQuotesAreReady) {
    mk.SetClock(Dt(2026, 12, 14, 10, 0), 1);
    // The file is from today but was made at 08:30, before the 09:00 open. It counts while the
    // status is 1 and turns stale with status 2.
    mk.WriteRaw("tick/cu2701.tk1", Bytes(TickHead(Dt(2026, 12, 14, 8, 30))) + Bytes(std::vector<TICK>(2)));
    EXPECT_EQ(CountTicks(mk.M(), 0), 2); // initialising: kept
    mk.M().status = 2;
    EXPECT_EQ(CountTicks(mk.M(), 0), 0);
}

TEST_F(MarketFilesTest, TrendFileOf48BytesReadsNoPoints) {
    mk.SetClock(Dt(2026, 12, 14, 10, 0));
    TRENDHEAD h{};
    h.time = Dt(2026, 12, 14, 9, 30);
    // One byte less than the 49 of the head. The read still succeeds, with the count set to zero.
    mk.WriteRaw("trend/cu2701.tr4", Bytes(h).substr(0, 48));
    TRENDPOINT p[4];
    int n = 4;
    EXPECT_TRUE(ReadTrend(mk.M(), p, 0, &n, nullptr));
    EXPECT_EQ(n, 0);
}

TEST_F(MarketFilesTest, HistoryTrendWithOtherPointsPerDayIsTruncated) {
    uint32_t n = 241; // the class has 225 minutes, so a day holds 226 points
    mk.WriteRaw("htrend/cu2701.ot4", Bytes(n) + Bytes(DayHead(2026, 12, 10)) + Bytes(DayPoints(241, 50)));
    int got = 0;
    // The points and the outputs that are not wanted may be null. The call fails on the wrong day
    // size and also empties the file, as the length check below shows.
    EXPECT_FALSE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 10), nullptr, &got, nullptr, nullptr));
    std::string data;
    plat::ReadWholeFile(mk.DataFile("htrend/cu2701.ot4"), &data);
    EXPECT_EQ(data.size(), 0u);
}

TEST_F(MarketFilesTest, MergeInsertsEarlierDaysAndReplacesExistingOnes) {
    const int N = 226;
    // Writes a file for a single day, named by the code followed by the packed date. It has no
    // leading point count, unlike the merged file.
    auto day = [&](int d, int price) {
        mk.WriteRaw("htrend/cu2701" + std::to_string(MakePackedTime(2026, 12, d)) + ".ot4",
                    Bytes(DayHead(2026, 12, d)) + Bytes(DayPoints(N, price)));
    };
    day(11, 500);
    ASSERT_TRUE(MergeHistoryTrend(mk.M(), 0, MakePackedTime(2026, 12, 11)));
    // The 9th is merged after the 11th and must be placed in front of it, because days are kept in
    // date order.
    day(9, 300);
    ASSERT_TRUE(MergeHistoryTrend(mk.M(), 0, MakePackedTime(2026, 12, 9)));
    std::string before;
    plat::ReadWholeFile(mk.DataFile("htrend/cu2701.ot4"), &before);
    // Four bytes of point count, then two days of 49 + 52 * 226 = 11801 bytes each, 23606 in all.
    EXPECT_EQ(before.size(), 4u + 2 * (49 + 52 * N));
    // Merging a date that is already stored replaces that day, so the size stays the same and the
    // new prices are read back.
    day(11, 700);
    ASSERT_TRUE(MergeHistoryTrend(mk.M(), 0, MakePackedTime(2026, 12, 11)));
    std::string after;
    plat::ReadWholeFile(mk.DataFile("htrend/cu2701.ot4"), &after);
    EXPECT_EQ(after.size(), before.size());

    HTRENDPOINT pts[N];
    int n = 0;
    uint32_t ref = 0;
    TRENDHEAD h{};
    ASSERT_TRUE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 9), pts, &n, &ref, &h));
    EXPECT_EQ(n, N);
    EXPECT_EQ(pts[0].price, 300);
    EXPECT_EQ(ref, 101u); // settlement class: previous settlement
    ASSERT_TRUE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 11), pts, &n, &ref, &h));
    EXPECT_EQ(pts[5].price, 705);
    // A date between two stored days is not found; the look-up does not settle for a neighbour.
    EXPECT_FALSE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 10), pts, &n, &ref, &h));
}

TEST_F(MarketFilesTest, MergeFillsMissingAndEmptyPointsFromTheirNeighbours) {
    std::vector<HTRENDPOINT> p = DayPoints(100, 10); // fewer than the 226 of a day
    // Empty points at the start have nothing before them and take the first price that follows, 12
    // at index 2. Later gaps take the price before them: point 50 gets 59 from point 49, and
    // points 100 to 225 get 109 from point 99, with no volume.
    p[0].price = p[1].price = 0;
    p[50].price = 0;
    mk.WriteRaw("htrend/cu2701" + std::to_string(MakePackedTime(2026, 12, 9)) + ".ot4",
                Bytes(DayHead(2026, 12, 9)) + Bytes(p));
    ASSERT_TRUE(MergeHistoryTrend(mk.M(), 0, MakePackedTime(2026, 12, 9)));
    HTRENDPOINT pts[226];
    int n = 0;
    ASSERT_TRUE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 9), pts, &n, nullptr, nullptr));
    EXPECT_EQ(pts[0].price, 12);
    EXPECT_EQ(pts[1].price, 12);
    EXPECT_EQ(pts[50].price, 59);
    EXPECT_EQ(pts[225].price, 109);
    EXPECT_EQ(pts[225].volume, 0);
}

TEST_F(MarketFilesTest, LoadBarsKeepsRoomForTodayAndReadsTheNewest) {
    std::vector<BAR> bars;
    for (int d = 1; d <= 20; ++d)
        bars.push_back(MakeBar(MakePackedTime(2026, 11, d), 10, 12, 9, 11));
    mk.WriteRaw("day/cu2701.da2", Bytes(bars));
    // The class has 225 minutes, so 241 places are held back for today's bars. A request for
    // exactly 241 leaves no room for history and 246 leaves room for five, the newest: 16 to 20
    // November.
    const int M = mk.M().maxClassMinutes;
    BAR* buf = nullptr;
    // Starting from -1 shows that the loader itself sets the count to zero.
    int n = -1;
    ASSERT_TRUE(LoadBars(mk.M(), &buf, "cu2701", &n, BAR_FILE_DAY, M + 16));
    EXPECT_EQ(n, 0);
    EXPECT_GE(MemSize(buf), static_cast<size_t>(M + 16) * sizeof(BAR));
    // The loader allocates the buffer and the caller frees it. The pointer is set back to null
    // before each new call.
    MemFree(buf);
    buf = nullptr;
    ASSERT_TRUE(LoadBars(mk.M(), &buf, "cu2701", &n, BAR_FILE_DAY, M + 16 + 5));
    ASSERT_EQ(n, 5);
    EXPECT_EQ(buf[0].time, MakePackedTime(2026, 11, 16));
    MemFree(buf);
    buf = nullptr;
    EXPECT_FALSE(LoadBars(mk.M(), &buf, "cu2701", &n, 3, 0));
}

// A five-minute file may begin inside a day (its newest bars were fetched first): the longer periods made
// of it count each day's groups from the day's first minute, as the server does, and leave out the bars of
// a group begun before the file's first bar.
TEST_F(MarketFilesTest, MinutePeriodsOfAFileBegunInsideADayLieOnTheDaysSlots) {
    // Groups are counted from 09:00. With the first bar at 09:10 the 15-minute group ending 09:15
    // lacks its 09:05 bar and is left out, so 09:30 comes first; begun at 09:05 it is complete and
    // kept. With 30 minutes the group ending 09:30 is left out, and the unfinished one after it is
    // stamped 09:45, the time of its last bar.
    struct Case {
        int cycle;
        int firstMinute; // of the file's first bar (its end), on 12-14
        std::vector<uint32_t> stamps;
    } cases[] = {
        {CYCLE_MIN15,
         9 * 60 + 10,
         {MakePackedTime(2026, 12, 14, 9, 30), MakePackedTime(2026, 12, 14, 9, 45),
          MakePackedTime(2026, 12, 15, 9, 15)}},
        {CYCLE_MIN15,
         9 * 60 + 5,
         {MakePackedTime(2026, 12, 14, 9, 15), MakePackedTime(2026, 12, 14, 9, 30),
          MakePackedTime(2026, 12, 14, 9, 45), MakePackedTime(2026, 12, 15, 9, 15)}},
        {CYCLE_MIN30,
         9 * 60 + 10,
         {MakePackedTime(2026, 12, 14, 9, 45), MakePackedTime(2026, 12, 15, 9, 15)}},
    };
    for (const Case& c : cases) {
        std::vector<BAR> bars;
        for (int m = c.firstMinute; m <= 9 * 60 + 45; m += 5)
            bars.push_back(MakeBar(MakePackedTime(2026, 12, 14, m / 60, m % 60), 10, 12, 9, 11, 1));
        // The second day starts at its first bar, so its group appears in each case and shows that
        // the count begins anew.
        for (int m = 9 * 60 + 5; m <= 9 * 60 + 15; m += 5)
            bars.push_back(MakeBar(MakePackedTime(2026, 12, 15, m / 60, m % 60), 10, 12, 9, 11, 1));
        mk.WriteRaw("min5/cu2701.mi2", Bytes(bars));
        BAR* out = nullptr;
        int n = 0;
        ASSERT_TRUE(
            LoadCycleBars(&out, 0, "cu2701", &n, c.cycle, 1, mk.M().maxClassMinutes + 100, 0, 0, nullptr, 0));
        std::vector<uint32_t> stamps;
        for (int i = 0; i < n; ++i)
            stamps.push_back(out[i].time);
        EXPECT_EQ(stamps, c.stamps) << c.cycle << " from " << c.firstMinute;
        MemFree(out);
    }
}

// The first output is the bar before the requested day and the second is the day itself. On the
// first day of the file nothing precedes it, so the day's open, 10, stands in as previous close
// and settlement.
TEST_F(MarketFilesTest, ReadDayBarsGivesThePreviousBarOrTheOpenOnTheFirstDay) {
    std::vector<BAR> bars = {MakeBar(MakePackedTime(2026, 11, 2), 10, 12, 9, 11),
                             MakeBar(MakePackedTime(2026, 11, 3), 11, 14, 10, 13)};
    mk.WriteRaw("day/cu2701.da2", Bytes(bars));
    BAR out[2];
    ASSERT_TRUE(ReadDayBars(mk.M(), "cu2701", MakePackedTime(2026, 11, 3), out));
    EXPECT_EQ(out[0].close, 11);
    EXPECT_EQ(out[1].close, 13);
    ASSERT_TRUE(ReadDayBars(mk.M(), "cu2701", MakePackedTime(2026, 11, 2), out));
    EXPECT_EQ(out[0].close, 10);
    EXPECT_EQ(out[0].settle, 10);
    // A day that is not in the file is a failure, even when it follows the last stored bar.
    EXPECT_FALSE(ReadDayBars(mk.M(), "cu2701", MakePackedTime(2026, 11, 4), out));
}

// The code becomes part of a file name, so one that is empty, holds a slash or backslash, or is
// two dots gives an empty path.
TEST_F(MarketFilesTest, CodesThatLeaveTheDataFolderGiveNoPath) {
    for (const char* code : {"../x", "a\\b", "a/b", "..", ""})
        EXPECT_TRUE(BarFilePath(mk.M(), code, BAR_FILE_DAY).empty()) << code;
    EXPECT_FALSE(BarFilePath(mk.M(), "IF2701", BAR_FILE_DAY).empty());
}

// ---- Damaged files: what is sound is kept and the reader says what it dropped.

struct DamageCase {
    const char* name;
    std::vector<PACKTIME> times; // bar times in file order
    // Bytes put behind the last bar, fewer than the 48 of a whole one, so they are reported as
    // extra and not as a dropped bar.
    size_t extraBytes;
    int kept;
    int dropped;
};

// A bar is kept only if its date is valid and its time is later than that of the last bar kept. In
// the order a, c, b the bar b is dropped because c is already in; a repeated time falls to the
// same rule.
TEST_F(MarketFilesTest, DamagedBarFilesKeepTheSoundBars) {
    const PACKTIME a = MakePackedTime(2026, 12, 14, 9, 1), b = MakePackedTime(2026, 12, 14, 9, 2),
                   c = MakePackedTime(2026, 12, 14, 9, 3);
    const std::vector<DamageCase> cases = {
        {"sound", {a, b, c}, 0, 3, 0},
        {"truncated last bar", {a, b, c}, 47, 3, 0},
        {"time going back", {a, c, b}, 0, 2, 1},
        {"repeated time", {a, a, b}, 0, 2, 1},
        {"invalid date", {a, MakePackedTime(2026, 13, 1), c}, 0, 2, 1},
        {"empty", {}, 0, 0, 0},
        {"only a fragment", {}, 20, 0, 0},
    };
    for (const DamageCase& dc : cases) {
        std::string bytes;
        for (PACKTIME t : dc.times)
            bytes += Bytes(MakeBar(t, 1, 2, 1, 2));
        bytes += std::string(dc.extraBytes, '\x7f');
        mk.WriteRaw("min1/cu2701.m12", bytes);
        std::vector<BAR> bars;
        FileCheck check;
        ASSERT_TRUE(ReadBarFile(mk.DataFile("min1/cu2701.m12"), bars, &check)) << dc.name;
        EXPECT_EQ(check.kept, dc.kept) << dc.name;
        EXPECT_EQ(static_cast<int>(bars.size()), dc.kept) << dc.name;
        EXPECT_EQ(check.dropped, dc.dropped) << dc.name;
        EXPECT_EQ(check.extraBytes, dc.extraBytes) << dc.name;
        // The message is empty exactly when nothing was dropped and no bytes were left over.
        EXPECT_EQ(check.text.empty(), dc.dropped == 0 && dc.extraBytes == 0) << dc.name;
        for (size_t i = 1; i < bars.size(); ++i)
            EXPECT_GT(bars[i].time, bars[i - 1].time) << dc.name;
    }
}

TEST_F(MarketFilesTest, DamagedTickAndTrendFilesKeepTheSoundRecords) {
    std::vector<TICK> ticks(4);
    for (int i = 0; i < 4; ++i)
        ticks[i].time = MakeTickTime(12, 14, 9, i, 0);
    // The minutes now run 0, 1, 3, 2. The last tick goes back in time and is dropped, which leaves
    // three.
    std::swap(ticks[2].time, ticks[3].time);
    mk.WriteRaw("tick/cu2701.tk1", Bytes(TickHead(Dt(2026, 12, 14, 9, 0))) + Bytes(ticks) + "abc");
    std::vector<TICK> got;
    FileCheck check;
    ASSERT_TRUE(ReadTickFile(mk.DataFile("tick/cu2701.tk1"), nullptr, got, &check));
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(check.dropped, 1);
    EXPECT_EQ(check.extraBytes, 3u);
    EXPECT_FALSE(check.text.empty());

    mk.WriteRaw("tick/short.tk1", "0123456789");
    // Ten bytes cannot hold the 28-byte head, so the read fails, and it also clears the ticks left
    // in the vector by the read before.
    EXPECT_FALSE(ReadTickFile(mk.DataFile("tick/short.tk1"), nullptr, got, &check));
    EXPECT_TRUE(got.empty());

    // Three all-zero points are kept, so trend points need no rising time as ticks and bars do.
    mk.WriteRaw("trend/cu2701.tr4", Bytes(TRENDHEAD{}) + Bytes(std::vector<TRENDPOINT>(3)) + "12345");
    std::vector<TRENDPOINT> pts;
    ASSERT_TRUE(ReadTrendFile(mk.DataFile("trend/cu2701.tr4"), nullptr, pts, &check));
    EXPECT_EQ(pts.size(), 3u);
    EXPECT_EQ(check.extraBytes, 5u);
}

// The stored days are 9, 8, 10 and a cut 11. The 8th goes back in time and is dropped whole,
// together with its points, while the 10th after it is kept. The cut day counts as extra bytes,
// its 49-byte head included, and not as a dropped day.
TEST_F(MarketFilesTest, HistoryTrendWhoseLengthDisagreesWithItsDayCountKeepsWholeDays) {
    const uint32_t N = 226;
    std::string bytes = Bytes(N) + Bytes(DayHead(2026, 12, 9)) + Bytes(DayPoints(N, 1)) +
                        Bytes(DayHead(2026, 12, 8)) + Bytes(DayPoints(N, 2)) + // out of date order
                        Bytes(DayHead(2026, 12, 10)) + Bytes(DayPoints(N, 3)) + Bytes(DayHead(2026, 12, 11)) +
                        Bytes(DayPoints(N, 4)).substr(0, 1000); // cut
    mk.WriteRaw("htrend/cu2701.ot4", bytes);
    uint32_t n = 0;
    std::vector<TRENDHEAD> days;
    std::vector<HTRENDPOINT> pts;
    FileCheck check;
    ASSERT_TRUE(ReadHistoryTrendFile(mk.DataFile("htrend/cu2701.ot4"), &n, days, pts, &check));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[1].time.day, 10);
    EXPECT_EQ(pts.size(), 2u * N);
    EXPECT_EQ(check.dropped, 1);
    EXPECT_EQ(check.extraBytes, 49u + 1000u);

    // The day index still finds the days stored in order.
    HTRENDPOINT buf[N];
    int got = 0;
    // The look-up works on the damaged file as it lies on disk, without a repair first, and does
    // not offer the day that was cut.
    EXPECT_TRUE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 9), buf, &got, nullptr, nullptr));
    EXPECT_FALSE(LoadHistoryTrend(mk.M(), 0, Dt(2026, 12, 11), buf, &got, nullptr, nullptr));
}

TEST_F(MarketFilesTest, WritersRoundTripEveryRecordByteForByte) {
    std::vector<WEIGHT> w(3);
    for (int i = 0; i < 3; ++i) {
        w[i].date = 20260101 + i;
        // Each record is filled with a letter of its own, so records that are swapped or shifted
        // show up in the comparison.
        std::memset(w[i].data, 'a' + i, sizeof(w[i].data));
    }
    std::string err;
    ASSERT_TRUE(WriteWeightFile(WeightFilePath(mk.M(), "cu2701"), w.data(), 3, &err)) << err;
    std::string data;
    ASSERT_TRUE(plat::ReadWholeFile(mk.DataFile("weight/cu2701.wgt"), &data));
    // The file is the records alone, 3 * 36 = 108 bytes with no head.
    EXPECT_EQ(data, Bytes(w));
}

} // namespace
