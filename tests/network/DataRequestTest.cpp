// The queued data requests and the local files they consult: stale bar files trimmed, stale tick
// files deleted, requests the account's rights refuse never sent, the snapshot raised from a trend file.
#include "../marketdata/MarketFixture.h"
#include "marketdata/WorkdayMgr.h"
#include "network/InfoDispatch.h"
#include "network/InfoFiles.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

namespace {

class DataRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::SetClockSource(&clock_);
        SetMarketUserPath(stage_.Path() + "/user/");
        InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 900}}}})}, true);
        md_ = MarketTable.markets[0].get();
        md_->count = 1;
        md_->stkInfo[0] = MakeStock("cu2409", "copper");
        md_->stkInfo[0].securityIndex = 0;
        md_->stkInfo[0].marketIndex = 0;
        now_ = Dt(2024, 6, 7, 10, 0, 0);
        md_->SetMarketTime(&now_);
        md_->UpdateTradeDate();
        MARKETRIGHT all{2000, 0xFFFFFFFFu};
        SetAccountRights(&all, 1, nullptr);
        QueueClient = nullptr;
        ResetQueue();
    }
    void TearDown() override {
        ResetQueue();
        ClearAccountRights();
        ClearMarkets();
        plat::SetClockSource(nullptr);
    }
    std::string File(const char* folder, const char* suffix) {
        return stage_.Path() + "/user/data/SQS/" + folder + "/cu2409" + suffix;
    }
    void WriteFile(const char* folder, const char* suffix, const std::string& bytes, int64_t mtime) {
        MakePath((stage_.Path() + "/user/data/SQS/" + folder).c_str());
        std::string path = File(folder, suffix);
        ASSERT_TRUE(plat::WriteFileAtomic(path, bytes, false));
        SetFileMTime(path, mtime);
    }
    static std::string Bars(std::initializer_list<uint32_t> times) {
        std::string out;
        for (uint32_t t : times) {
            BARREC b{};
            b.time = t;
            out.append(reinterpret_cast<const char*>(&b), sizeof(b));
        }
        return out;
    }
    static int64_t Unix(int y, int m, int d, int h) {
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        return static_cast<int64_t>(timegm(&tm));
    }
    plat::ManualClock clock_{100000};
    StageDir stage_;
    TMarketData* md_ = nullptr;
    DATETIME now_{};
    TNormalClnt client_;
};

TEST_F(DataRequestTest, DayBarFileWrittenOnAnEarlierDayLosesItsLastFiveBars) {
    std::vector<uint32_t> days;
    for (int d = 20; d <= 31; ++d)
        days.push_back(MakePackedTime(2024, 5, d));
    std::string bytes;
    for (uint32_t t : days)
        bytes += Bars({t});
    WriteFile("day", ".da2", bytes, Unix(2024, 6, 3, 7));
    client_.RequestBars(0, 0, false, 8, 0, false, 9);
    std::string data = stage_.Read(File("day", ".da2"));
    EXPECT_EQ(data.size(), (days.size() - 5) * sizeof(BARREC));
    const INFOREQ* r = InFlightRequest(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, REQ_HISTORY_BARS);
    EXPECT_EQ(r->a, 8);
    EXPECT_EQ(static_cast<uint32_t>(r->c), MakePackedTime(2024, 5, 27)); // the day after the last bar kept
    EXPECT_EQ(r->d, 0);
}

// A file written on an earlier day that holds nothing but that day (a night session's first view keeps its
// newest bars, all of one evening) is not emptied: it is asked for again from its last bar, so the bars
// fetched join the ones kept.
TEST_F(DataRequestTest, BarFileOfOneEarlierDayIsKeptAndAskedFromItsLastBar) {
    const int64_t written = Unix(2024, 6, 5, 6); // Wednesday 14:00 in China, before the close
    struct Case {
        const char* folder;
        const char* suffix;
        int period;
        std::initializer_list<uint32_t> bars;
    } cases[] = {
        {"min1", ".m12", 1, {MakePackedTime(2024, 6, 5, 13, 58), MakePackedTime(2024, 6, 5, 13, 59)}},
        {"min1", ".m12", 1, {MakePackedTime(2024, 6, 5, 13, 59)}},
        {"min5", ".mi2", 4, {MakePackedTime(2024, 6, 5, 13, 55), MakePackedTime(2024, 6, 5, 14, 0)}},
        {"min60", ".hr2", 7, {MakePackedTime(2024, 6, 5, 13, 0), MakePackedTime(2024, 6, 5, 14, 0)}},
    };
    for (const Case& c : cases) {
        ResetQueue();
        const std::string bytes = Bars(c.bars);
        WriteFile(c.folder, c.suffix, bytes, written);
        client_.RequestBars(0, 0, false, c.period, c.period == 4 ? 5 : 1, false, 9);
        EXPECT_EQ(stage_.Read(File(c.folder, c.suffix)), bytes) << c.folder << ": the file is kept whole";
        const INFOREQ* r = InFlightRequest(0);
        ASSERT_NE(r, nullptr) << c.folder;
        EXPECT_EQ(r->a, c.period);
        EXPECT_EQ(static_cast<uint32_t>(r->c), *(c.bars.end() - 1))
            << c.folder << ": asked from its last bar";
    }
}

// A bar under way stored in a day session on a day the holiday calendar has closed (the market traded
// anyway) is asked for again once that day's session has closed, as on any trading day.
TEST_F(DataRequestTest, ABarStoredOnADayTheCalendarHasClosedIsAskedAgainAfterItsClose) {
    WorkdayMgr().Load(XEMO_CFG_DIR "/holiday.ini", XEMO_CFG_DIR "/exwkday.ini", XEMO_CFG_DIR "/FridayEx.ini");
    const DATETIME holiday = Dt(2027, 1, 1, 0, 0, 0);
    ASSERT_FALSE(md_->IsTradingDay(holiday)) << "New Year's Day in the shipped calendar";
    now_ = Dt(2027, 1, 2, 19, 39, 0); // Saturday evening
    md_->SetMarketTime(&now_);
    md_->UpdateTradeDate();
    const uint32_t last = MakePackedTime(2027, 1, 1, 14, 42);
    WriteFile("min1", ".m12", Bars({MakePackedTime(2027, 1, 1, 14, 41), last}),
              Unix(2027, 1, 1, 6) + 41 * 60);
    client_.RequestBars(0, 0, false, 1, 1, false, 9);
    const INFOREQ* r = InFlightRequest(0);
    WorkdayMgr().Load("", "", "");
    ASSERT_NE(r, nullptr) << "the bar under way asked for again";
    EXPECT_EQ(static_cast<uint32_t>(r->c), last);
}

// A day file that holds the last trading day before a holiday, written after that day's close: the calendar
// has nothing traded until the next trading day, but a market that held its session over the holiday
// anyway has the bar of it. Once that session has opened the file is asked for the days after its last
// bar until an answer has come in a run of the program (an answer with nothing after the bar leaves the
// file as it was; a request lost unanswered is made again); written in that session, or asked before it
// opened, it is not; nor is the file of a class whose own session (in the morning) has not opened yet.
TEST_F(DataRequestTest, DayFileWrittenBeforeASessionOverAHolidayIsAskedForItsDay) {
    struct ShippedCalendar {
        ShippedCalendar() {
            WorkdayMgr().Load(XEMO_CFG_DIR "/holiday.ini", XEMO_CFG_DIR "/exwkday.ini",
                              XEMO_CFG_DIR "/FridayEx.ini");
        }
        ~ShippedCalendar() { WorkdayMgr().Load("", "", ""); }
    } calendar;
    ClearMarkets();
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340,
                                   {{100, "A", {{1260, 1500}, {1980, 2055}, {2070, 2130}, {2250, 2340}}},
                                    {101, "B", {{1980, 2055}, {2070, 2130}, {2250, 2340}}}})},
                   true);
    md_ = MarketTable.markets[0].get();
    md_->count = 2;
    md_->stkInfo[0] = MakeStock("cu2409", "copper");
    md_->stkInfo[1] = MakeStock("ap2409", "apple");
    for (int i = 0; i < 2; ++i) {
        md_->stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        md_->stkInfo[i].marketIndex = 0;
        md_->stkInfo[i].classIndex = static_cast<uint8_t>(i);
    }
    ASSERT_FALSE(md_->IsTradingDay(Dt(2027, 1, 1))) << "New Year's Day in the shipped calendar";
    const uint32_t lastBar = MakePackedTime(2026, 12, 31);
    struct Case {
        const char* what;
        int security;
        int64_t written;    // UTC
        DATETIME clock;     // the market's clock, as the server sets it (hours after midnight from 24)
        uint32_t askedFrom; // 0: no request
    } cases[] = {
        {"in the session over the holiday", 0, Unix(2026, 12, 31, 11) + 58 * 60, Dt(2026, 12, 31, 34, 14),
         MakePackedTime(2027, 1, 1)},
        {"after that session's close", 0, Unix(2026, 12, 31, 11) + 58 * 60, Dt(2026, 12, 31, 39, 52),
         MakePackedTime(2027, 1, 1)},
        {"written in that session", 0, Unix(2026, 12, 31, 13) + 30 * 60, Dt(2026, 12, 31, 39, 52), 0},
        {"before the session opened", 0, Unix(2026, 12, 31, 11) + 58 * 60, Dt(2026, 12, 30, 44, 30), 0},
        {"a class without a night session, in the evening", 1, Unix(2026, 12, 31, 9),
         Dt(2026, 12, 31, 22, 30), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TNormalClnt client; // a run of the program
        ResetQueue();
        now_ = c.clock;
        md_->SetMarketTime(&now_);
        md_->UpdateTradeDate();
        const std::string folder = stage_.Path() + "/user/data/SQS/day";
        MakePath(folder.c_str());
        const std::string path = folder + "/" + md_->stkInfo[c.security].code + ".da2";
        ASSERT_TRUE(plat::WriteFileAtomic(path, Bars({MakePackedTime(2026, 12, 30), lastBar}), false));
        SetFileMTime(path, c.written);
        client.RequestBars(0, c.security, false, 8, 0, false, 9);
        const INFOREQ* r = InFlightRequest(0);
        if (!c.askedFrom) {
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->a, 8);
        EXPECT_EQ(static_cast<uint32_t>(r->c), c.askedFrom);
        EXPECT_EQ(r->d, 0);
        // The request lost (expired, the link gone): the next look asks again.
        ResetQueue();
        client.RequestBars(0, c.security, false, 8, 0, false, 9);
        ASSERT_NE(InFlightRequest(0), nullptr) << "a lost request is made again";
        // The answer holds nothing after the file's last bar: the next look asks nothing.
        std::string answer(28, '\0');
        answer[0] = 8;
        const uint16_t market = 2000;
        std::memcpy(answer.data() + 1, &market, 2);
        std::memcpy(answer.data() + 3, md_->stkInfo[c.security].code, 6);
        PKGHEAD head{};
        head.marker = '&';
        head.type = 12;
        head.packetCount = 1;
        ASSERT_EQ(client.DispatchReply(head, reinterpret_cast<const uint8_t*>(answer.data()),
                                       static_cast<int>(answer.size())),
                  0);
        ResetQueue();
        client.RequestBars(0, c.security, false, 8, 0, false, 9);
        EXPECT_EQ(InFlightRequest(0), nullptr) << "asked again after the answer in the same run";
    }
}

TEST_F(DataRequestTest, MinuteBarFileHoldingTodaysBarsIsNotAskedAgain) {
    WriteFile("min1", ".m12", Bars({MakePackedTime(2024, 6, 7, 9, 0), MakePackedTime(2024, 6, 7, 9, 1)}),
              Unix(2024, 6, 7, 1));
    client_.RequestBars(0, 0, false, 1, 1, false, 9);
    EXPECT_EQ(GetRequestQueueState().count, 0);
    EXPECT_EQ(stage_.Read(File("min1", ".m12")).size(), 2 * sizeof(BARREC));
}

// A file written today (copied in, or filled with older bars) may still end before the day that closed
// last: the bars it lacks are asked for from its last bar on; a file that holds that day whole is not
// asked again.
TEST_F(DataRequestTest, BarFileWrittenTodayIsAskedForTheTradingDaysItLacks) {
    const int64_t today = Unix(2024, 6, 7, 1); // Friday 09:00 in China
    struct Case {
        const char* folder;
        const char* suffix;
        int period;
        uint32_t lastBar;
        uint32_t askedFrom; // 0: no request
    } cases[] = {
        {"min1", ".m12", 1, MakePackedTime(2024, 6, 5, 15, 0), MakePackedTime(2024, 6, 5, 15, 1)},
        {"min5", ".mi2", 4, MakePackedTime(2024, 6, 5, 11, 30), MakePackedTime(2024, 6, 5, 11, 31)},
        {"min60", ".hr2", 7, MakePackedTime(2024, 6, 4, 15, 0), MakePackedTime(2024, 6, 4, 15, 1)},
        {"day", ".da2", 8, MakePackedTime(2024, 6, 5), MakePackedTime(2024, 6, 6)},
        {"min1", ".m12", 1, MakePackedTime(2024, 6, 6, 15, 0), 0},
        {"day", ".da2", 8, MakePackedTime(2024, 6, 6), 0},
    };
    for (const Case& c : cases) {
        ResetQueue();
        WriteFile(c.folder, c.suffix, Bars({c.lastBar - 1, c.lastBar}), today);
        client_.RequestBars(0, 0, false, c.period, c.period == 4 ? 5 : 1, false, 9);
        const INFOREQ* r = InFlightRequest(0);
        if (!c.askedFrom) {
            EXPECT_EQ(r, nullptr) << c.folder << " " << c.lastBar;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.folder << " " << c.lastBar;
        EXPECT_EQ(r->kind, REQ_HISTORY_BARS);
        EXPECT_EQ(r->a, c.period);
        EXPECT_EQ(static_cast<uint32_t>(r->c), c.askedFrom) << c.folder;
        EXPECT_EQ(r->d, 0);
        EXPECT_EQ(stage_.Read(File(c.folder, c.suffix)).size(), 2 * sizeof(BARREC)) << "the file is kept";
    }
}

TEST_F(DataRequestTest, TickFileOfYesterdayIsDeletedAndTicksAskedFromTheStart) {
    std::string bytes(28 + 10 * 21, '\0');
    DATETIME yesterday = Dt(2024, 6, 6, 15, 0, 0);
    std::memcpy(bytes.data(), &yesterday, sizeof(yesterday));
    WriteFile("tick", ".tk1", bytes, Unix(2024, 6, 6, 7));
    client_.RequestTicks(0, 0, 4);
    EXPECT_FALSE(plat::PathExists(File("tick", ".tk1")));
    const INFOREQ* r = InFlightRequest(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, REQ_TICKS);
    EXPECT_EQ(r->c, 0);
}

TEST_F(DataRequestTest, SecurityOfAClassTheAccountMayNotSeeIsNeverAskedFor) {
    MARKETRIGHT none{2000, 0x7FFFFFFFu}; // every class but class 0
    SetAccountRights(&none, 1, nullptr);
    client_.RequestTrend(0, 0, 1);
    client_.RequestTicks(0, 0, 1);
    client_.RequestDetail(0, 0, 50, 1);
    client_.RequestBars(0, 0, false, 8, 0, false, 1);
    client_.RequestHistoryTrend(0, 0, MakePackedTime(2024, 6, 6), 1);
    client_.RequestWeight(0, 0, 1);
    client_.RequestTrend(0, 5, 1);   // a security index beyond the market
    client_.RequestTrend(300, 0, 1); // a market index beyond the table
    EXPECT_EQ(GetRequestQueueState().count, 0);
}

TEST_F(DataRequestTest, TrendFileShowingMoreVolumeRaisesTheSnapshot) {
    std::string bytes(49 + 2 * 56, '\0');
    std::memcpy(bytes.data(), &now_, sizeof(now_));
    uint32_t price = 4321;
    double volume = 500;
    std::memcpy(bytes.data() + 49 + 56, &price, 4);
    std::memcpy(bytes.data() + 49 + 56 + 4, &volume, 8);
    WriteFile("trend", ".tr4", bytes, Unix(2024, 6, 7, 2));
    md_->quotes[0].volume = 100;
    client_.RequestTrend(0, 0, 1);
    EXPECT_EQ(md_->quotes[0].volume, 500.0);
    EXPECT_EQ(md_->quotes[0].last, 4321u);
    const INFOREQ* r = InFlightRequest(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, REQ_TREND);
    EXPECT_EQ(r->h, 1); // the index of the last point held
}

// After a gap in the push stream the day's trend is asked again: an answer of the last second does not stand
// for it (it was made before the trades the gap cut), as it does for a plain repeat; one still queued does;
// while one is out nothing is asked and the caller is told to ask once it is in.
TEST_F(DataRequestTest, TrendAskedAgainAfterAGapIsNotTakenForTheAnswerBeforeIt) {
    PKGHEAD answer{};
    answer.marker = '&';
    answer.type = 10;
    answer.packetCount = 1;
    client_.RequestTrend(0, 0, 1);
    ASSERT_EQ(GetRequestQueueState().inFlight, 1);
    EXPECT_FALSE(client_.RequestTrendAfterGap(0, 0, 1)) << "asked while one is out";
    EXPECT_EQ(GetRequestQueueState().count, 1);

    CompleteRequest(answer);
    clock_.Advance(200);
    client_.RequestTrend(0, 0, 1);
    EXPECT_EQ(GetRequestQueueState().count, 0) << "a plain repeat right after the answer is dropped";
    EXPECT_TRUE(client_.RequestTrendAfterGap(0, 0, 1));
    ASSERT_EQ(GetRequestQueueState().inFlight, 1);
    EXPECT_EQ(InFlightRequest(0)->kind, REQ_TREND);

    // Queued behind fifteen others: its answer comes after the gap, so it stands for the new one.
    CompleteRequest(answer);
    for (int i = 0; GetRequestQueueState().inFlight < kMaxInFlight; ++i) {
        INFOREQ r{};
        r.kind = REQ_WEIGHT;
        std::snprintf(r.code, sizeof r.code, "F%d", i);
        EnqueueRequest(r);
    }
    clock_.Advance(2000);
    client_.RequestTrend(0, 0, 1);
    ASSERT_EQ(GetRequestQueueState().queued, 1);
    EXPECT_TRUE(client_.RequestTrendAfterGap(0, 0, 1));
    EXPECT_EQ(GetRequestQueueState().queued, 1);

    // One waiting behind a long answer that is still coming is out, however long it has waited.
    ResetQueue();
    INFOREQ ticks{};
    ticks.kind = REQ_TICKS;
    std::snprintf(ticks.code, sizeof ticks.code, "al2409");
    EnqueueRequest(ticks);
    client_.RequestTrend(0, 0, 1);
    ASSERT_EQ(GetRequestQueueState().inFlight, 2);
    PKGHEAD part{};
    part.marker = '&';
    part.type = 20;
    part.packetCount = 3;
    clock_.Advance(kRequestExpiryMs - 1000);
    NoteReplyProgress(part);
    clock_.Advance(5000);
    EXPECT_FALSE(client_.RequestTrendAfterGap(0, 0, 1)) << "the trend request waits behind the ticks' answer";
    EXPECT_EQ(GetRequestQueueState().inFlight, 2);

    // One out whose answer never came, past the expiry: it stands for nothing.
    ResetQueue();
    client_.RequestTrend(0, 0, 1);
    ASSERT_EQ(GetRequestQueueState().inFlight, 1);
    clock_.Advance(kRequestExpiryMs + 1);
    EXPECT_TRUE(client_.RequestTrendAfterGap(0, 0, 1));
    EXPECT_EQ(GetRequestQueueState().inFlight, 1);
    EXPECT_EQ(InFlightRequest(0)->tick, plat::TickCount()) << "a new request, sent now";
}

} // namespace
