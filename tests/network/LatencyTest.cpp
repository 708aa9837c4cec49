// The quote latency log (the /latency switch, direct lines and the saved in-memory log), the latency
// recorder's stamps and CSV files, and the duration text.
#include "PushFixture.h"
#include "network/LatencyLog.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"
#include "network/Time2.h"
#include "network/TimeRecorder.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Stands in for the receive time: 150 ms after the 09:30:15.250 carried by the quote, so the two
// times can't be mistaken for each other. The date gives the day file its name, Lt20261214.csv.
LatencyClock FixedClock() {
    return {2026, 12, 14, 9, 30, 15, 400};
}

class LatencyTest : public ::testing::Test {
protected:
    // The switch, the clock and the log outlive a single test, so they are reset here and again in
    // TearDown. The current directory moves to the store's folder, where DayFile looks for the
    // file.
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        ASSERT_TRUE(plat::SetCurrentDirectory(store_.Path()));
        SetLatencyClock(FixedClock);
        ForgetLatencySwitch();
        ClearLatencyLog();
        SetNetMainFrame(0);
    }
    void TearDown() override {
        SetNetCommandLine({});
        ForgetLatencySwitch();
        ClearLatencyLog();
        SetLatencyClock(nullptr);
        plat::SetCurrentDirectory(oldDir_);
    }
    // A quote of the latency security (code GOTZ) whose ask 1 carries 09:30:15.250.
    void FeedLatencyQuote(uint8_t type, int16_t market = PushStore::kFutures) {
        QuoteSpec q;
        q.type = type;
        q.market = market;
        q.code = "GOTZ";
        q.last = 100;
        q.bid = {{100, 5}};
        // The ask pair carries a time instead of a real offer: 93015 is read as 09, 30, 15 and 250
        // as the milliseconds.
        q.ask = {{93015, 250}};
        std::vector<uint8_t> frame = sim::PushFrame(PUSH_FRAME_QUOTES, Stream({{type, QuoteBody(q)}}));
        ASSERT_EQ(client_.Feed(frame.data(), static_cast<int>(frame.size())),
                  static_cast<int>(frame.size()));
    }
    std::string DayFile() const {
        std::string data;
        plat::ReadWholeFile(store_.Path() + "/Lt20261214.csv", &data);
        return data;
    }

    PushStore store_;
    std::string oldDir_;
    TRealDataClnt client_;
};

TEST_F(LatencyTest, WithoutTheSwitchNothingIsWritten) {
    FeedLatencyQuote(PUSHREC_QUOTE5);
    FeedLatencyQuote(PUSHREC_QUOTE5S);
    EXPECT_EQ(DayFile(), "");
    EXPECT_TRUE(LatencyLog().empty());
}

TEST_F(LatencyTest, LatencySecurityQuotesWriteReceiveAndServerTimes) {
    SetNetCommandLine({"/latency"});
    FeedLatencyQuote(PUSHREC_QUOTE5);
    EXPECT_EQ(DayFile(), "09, 30, 15, 400, 0100, 0005, 09, 30, 15, 250\r\n");
    FeedLatencyQuote(PUSHREC_QUOTE5, PushStore::kStocks); // same code in another market
    EXPECT_EQ(DayFile(), "09, 30, 15, 400, 0100, 0005, 09, 30, 15, 250\r\n");
    // This record type adds a sample to the in-memory log; the size of 1 also shows that the two
    // QUOTE5 records before it left none there.
    FeedLatencyQuote(PUSHREC_QUOTE1S);
    ASSERT_EQ(LatencyLog().size(), 1u);
    // Times are packed as HHMMSSmmm: 93015 * 1000 + 250 = 93015250.
    EXPECT_EQ(+LatencyLog()[0].quoteTime, 93015250u);
    EXPECT_EQ(+LatencyLog()[0].receiveTime, 93015400u);
}

TEST_F(LatencyTest, SavingRewritesTheDayFileWithTheKeptSamples) {
    SetNetCommandLine({"/latency"});
    FeedLatencyQuote(PUSHREC_QUOTE1); // a direct line first
    FeedLatencyQuote(PUSHREC_QUOTE5S);
    ASSERT_TRUE(SaveLatencyLog());
    // The second save must give the same single line: saving neither appends to the file nor
    // empties the log.
    ASSERT_TRUE(SaveLatencyLog());
    EXPECT_EQ(DayFile(), "09, 30, 15, 400, 0100, 0005, 09, 30, 15, 250\r\n");
    ClearLatencyLog();
    EXPECT_TRUE(LatencyLog().empty());
}

TEST(TimeRecorderTest, ItemsNumberFromZeroAndLinesCarryNodeOffsets) {
    TempDir dir;
    // The recorder is a shared instance, so the test ends by stopping it, dropping the fixed time
    // and clearing the records.
    TimeRecorder* r = TimeRecorder::Instance();
    r->Stamp(0, true, 0);
    EXPECT_EQ(r->Records(0), nullptr); // off: nothing kept
    r->Start();
    r->SetItemStock(0, nullptr); // no entry yet: nothing happens
    STKINFO info{};
    std::strcpy(info.code, "CU2601");
    r->SetFixedTime(1000000);
    r->Stamp(0, true, 0);
    r->SetItemStock(0, &info);
    r->SetFixedTime(1000250);
    r->Stamp(0, false, 1);
    r->SetFixedTime(1001000);
    r->Stamp(0, false, 2);
    // One hour in microseconds. The true flag opens item 1, which gets no stock and so is saved as
    // a bare time.
    r->SetFixedTime(3600000000ULL);
    r->Stamp(0, true, 0);
    r->Stamp(3, true, 5);
    ASSERT_EQ(r->Records(0)->size(), 4u);
    EXPECT_EQ((*r->Records(0))[0].item, 0u);
    EXPECT_EQ((*r->Records(0))[3].item, 1u);
    r->Stop();
    r->SaveResult(dir.Path() + "/SpeedTest");
    r->SetFixedTime(0);
    std::string data0 = dir.Read("SpeedTest/Data_0.csv");
    std::string data3 = dir.Read("SpeedTest/Data_3.csv");
    std::string legend = plat::Utf8ToGbk("节点说明:") + "\r\n";
    EXPECT_EQ(data0.rfind(legend, 0), 0u);
    // Offsets count from the item's first stamp, not from the previous node: 1001000 - 1000000 =
    // 1000, where the step from node 1 would be 750.
    EXPECT_NE(data0.find("\r\n\r\n(S)CU2601, 00:00:01, (1)250, (2)1000\r\n01:00:00\r\n"), std::string::npos)
        << data0;
    EXPECT_EQ(data3, "01:00:00\r\n");
    r->Clear();
}

TEST(TimeRecorderTest, DurationTexts) {
    EXPECT_EQ(FormatMicroseconds(3723000000ULL), "01:02:03");
    // 90061.5 s is one day (86400 s) plus 3661.5 s.
    EXPECT_EQ(FormatMicroseconds(90061500000ULL), "1d 01:01:01.500");
    // A part below one millisecond is cut to .000 but still shown; a whole second, as in the next
    // check, has no fraction.
    EXPECT_EQ(FormatMicroseconds(250), "00:00:00.000");
    EXPECT_EQ(FormatMicroseconds(1000000), "00:00:01");
    ASSERT_TRUE(Time2Init());
    uint64_t a = Time2Now(nullptr, true), b = 0;
    Time2Now(&b, true);
    EXPECT_GE(b, a);
}

} // namespace
