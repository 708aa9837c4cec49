// The request queue on an injected clock: merging of repeats, the limit of 15 in flight, matching of
// replies, expiry after 20 s, lists of sort requests released once, and the rights tables.
#include "network/RequestQueue.h"
#include "../marketdata/MarketFixture.h"
#include "network/NetConfig.h"
#include "platform/Clock.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Zero-initialising the request and copying at most size - 1 characters keeps code terminated. The
// cookie stands for the caller, so two requests built with the default cookie 1 count as coming
// from the same caller.
INFOREQ Req(uint8_t kind, const char* code, uint32_t cookie = 1, int market = 0) {
    INFOREQ r{};
    r.kind = kind;
    std::strncpy(r.code, code, sizeof(r.code) - 1);
    r.cookie = cookie;
    r.market = static_cast<uint16_t>(market);
    return r;
}

INFOREQ Bars(const char* code, int period, uint32_t cookie) {
    INFOREQ r = Req(REQ_HISTORY_BARS, code, cookie);
    r.a = period;
    return r;
}

INFOREQ Ticks(const char* code, int held, uint32_t cookie = 1) {
    INFOREQ r = Req(REQ_TICKS, code, cookie);
    r.c = held;
    return r;
}

// The type is what CompleteRequest matches against the requests in flight: 20 answers ticks, 10 a
// trend and 18 a weight request, the same wire types that RequestTest checks.
PKGHEAD Reply(uint8_t type) {
    PKGHEAD h{};
    h.marker = '&';
    h.type = type;
    h.packetCount = 1;
    return h;
}

class RequestQueueTest : public ::testing::Test {
protected:
    // The clock goes in first, so the queue is reset and used on test time. QueueClient stays null
    // in these tests, yet requests still move to the in-flight state, which the counts below rely
    // on.
    void SetUp() override {
        plat::SetClockSource(&clock_);
        QueueClient = nullptr;
        ResetQueue();
    }
    // The clock source is taken away here because it points at clock_, a member that dies with the
    // fixture.
    void TearDown() override {
        ResetQueue();
        plat::SetClockSource(nullptr);
        ClearAccountRights();
        ClearMarkets();
    }
    // Tick requests of securities never asked before, until fifteen requests are in flight.
    void FillInFlight() {
        // Tops up whatever is already in flight: after one bar request it adds fourteen. filler_
        // is not reset between calls, so codes and cookies stay new. A repeated one could be
        // merged or dropped, and then inFlight would stop growing and the loop would not end.
        while (GetRequestQueueState().inFlight < kMaxInFlight) {
            ++filler_;
            EnqueueRequest(Ticks(("F" + std::to_string(filler_)).c_str(), 0, 100 + filler_));
        }
    }
    int filler_ = 0;
    plat::ManualClock clock_{50000};
};

TEST_F(RequestQueueTest, SixteenthRequestWaitsUntilAReplyCompletesOne) {
    FillInFlight();
    EnqueueRequest(Ticks("X16", 0));
    RequestQueueState s = GetRequestQueueState();
    EXPECT_EQ(s.inFlight, 15);
    // count covers both states: 15 in flight plus 1 queued makes 16.
    EXPECT_EQ(s.queued, 1);
    EXPECT_EQ(s.count, 16);
    // One call does two things: it retires a tick request and sends the waiting one in the freed
    // place, so inFlight is 15 again while count falls to 15.
    CompleteRequest(Reply(20));
    s = GetRequestQueueState();
    EXPECT_EQ(s.inFlight, 15);
    EXPECT_EQ(s.queued, 0);
    EXPECT_EQ(s.count, 15);
    EXPECT_EQ(s.answered, 1);
    // Index 14 is the last of fifteen, so the request sent most recently stands at the end of the
    // in-flight order.
    EXPECT_STREQ(InFlightRequest(14)->code, "X16");
}

TEST_F(RequestQueueTest, BarRequestsMergeByCallerAndSecurity) {
    EnqueueRequest(Bars("cu2409", 8, 7)); // in flight
    FillInFlight();
    EnqueueRequest(Bars("cu2409", 8, 9)); // same period and security as one in flight: dropped
    EXPECT_EQ(GetRequestQueueState().queued, 0);
    EnqueueRequest(Bars("al2409", 8, 9));
    // Caller 9 already has al2409 waiting for period 8. The new request takes its place, so queued
    // stays at 1 and al2409 is no longer pending at the end of the test.
    EnqueueRequest(Bars("zn2409", 8, 9)); // the same caller asks for another security: replaces
    EXPECT_EQ(GetRequestQueueState().queued, 1);
    EnqueueRequest(Bars("zn2409", 8, 5)); // another caller, same period and security: dropped
    EXPECT_EQ(GetRequestQueueState().queued, 1);
    EnqueueRequest(Bars("zn2409", 4, 5)); // another period: queued
    EXPECT_EQ(GetRequestQueueState().queued, 2);
    EXPECT_TRUE(IsBarRequestPending("zn2409", 0, 8));
    EXPECT_FALSE(IsBarRequestPending("al2409", 0, 8));
}

TEST_F(RequestQueueTest, TrendRepeatedSoonAfterItsReplyIsDropped) {
    struct Case {
        uint64_t after;
        // A repeat 500 ms after the reply is dropped and one after 1500 ms is accepted, so the
        // limit lies between the two.
        int queued;
    } cases[] = {{500, 0}, {1500, 1}};
    for (const Case& c : cases) {
        ResetQueue();
        // Fifteen requests are sent and answered first, so the trend request below finds an empty
        // queue with a history of answered requests behind it.
        FillInFlight();
        for (int i = 0; i < kMaxInFlight; ++i)
            CompleteRequest(Reply(20));
        EnqueueRequest(Req(REQ_TREND, "IF2409"));
        CompleteRequest(Reply(10));
        FillInFlight(); // keep the next request queued so that the test sees it
        clock_.Advance(c.after);
        // The test compares the difference, so it does not depend on what was queued before.
        int before = GetRequestQueueState().queued;
        EnqueueRequest(Req(REQ_TREND, "IF2409", 2));
        EXPECT_EQ(GetRequestQueueState().queued - before, c.queued) << c.after;
        // After 500 ms nothing is queued, so the answer can come only from the recent reply. After
        // 1500 ms the queued repeat gives it.
        EXPECT_TRUE(IsTrendRequestPending("IF2409", 0)) << c.after; // recently answered, or queued
    }
}

TEST_F(RequestQueueTest, WeightAnsweredLongAgoIsStillDropped) {
    EnqueueRequest(Req(REQ_WEIGHT, "600000"));
    CompleteRequest(Reply(18));
    // An hour is far beyond the time after which a trend request is accepted again. A weight
    // request is still dropped, and cookie 3 instead of 1 shows that this holds across callers.
    clock_.Advance(3600 * 1000);
    // With fifteen in flight an accepted request would have to wait, so queued == 0 proves that it
    // was dropped and not just sent.
    FillInFlight();
    EnqueueRequest(Req(REQ_WEIGHT, "600000", 3));
    EXPECT_EQ(GetRequestQueueState().queued, 0);
}

TEST_F(RequestQueueTest, RequestInFlightFor20SecondsIsForgottenAtTheNextEnqueue) {
    FillInFlight();
    EnqueueRequest(Ticks("Q1", 0, 1));
    // At 19,999 ms the fifteen are still kept, so Q2 joins Q1 in the queue.
    clock_.Advance(kRequestExpiryMs - 1);
    EnqueueRequest(Ticks("Q2", 0, 2));
    EXPECT_EQ(GetRequestQueueState().inFlight, 15);
    EXPECT_EQ(GetRequestQueueState().queued, 2);
    // The age now equals the limit, which already counts as expired. Q1 was enqueued at the same
    // moment as the fifteen but survives, so waiting in the queue does not use up the 20 seconds.
    clock_.Advance(1);
    EnqueueRequest(Ticks("Q3", 0, 3));
    RequestQueueState s = GetRequestQueueState();
    EXPECT_EQ(s.inFlight, 3); // the fifteen expired; the three queued were sent in their place
    EXPECT_EQ(s.queued, 0);
    EXPECT_EQ(s.count, 3);
    // Waiting requests are sent oldest first.
    EXPECT_STREQ(InFlightRequest(0)->code, "Q1");
}

TEST_F(RequestQueueTest, ReplyForARequestNoLongerQueuedRetiresNothing) {
    EnqueueRequest(Ticks("A", 0));
    clock_.Advance(kRequestExpiryMs);
    EnqueueRequest(Req(REQ_TREND, "B"));
    ASSERT_EQ(GetRequestQueueState().inFlight, 1); // the tick request expired
    CompleteRequest(Reply(20));                    // its late reply does not answer the trend request
    EXPECT_EQ(GetRequestQueueState().inFlight, 1);
    CompleteRequest(Reply(10));
    EXPECT_EQ(GetRequestQueueState().inFlight, 0);
    CompleteRequest(Reply(10)); // nothing in flight at all
    RequestQueueState s = GetRequestQueueState();
    // A reply that finds nothing in flight leaves the counts at zero and does not take them below
    // it.
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.inFlight, 0);
}

TEST_F(RequestQueueTest, ErrorReplyAnswersAnyKind) {
    // A detail request has wire type 11, so the error type does not match it by number and must be
    // accepted separately.
    EnqueueRequest(Req(REQ_DETAIL, "A"));
    CompleteRequest(Reply(INFO_TYPE_ERROR));
    EXPECT_EQ(GetRequestQueueState().inFlight, 0);
}

TEST_F(RequestQueueTest, KindsTheQueueDoesNotAcceptAreIgnored) {
    EnqueueRequest(Req(REQ_LOGIN, ""));
    EnqueueRequest(Req(REQ_CFG_FILE, ""));
    EXPECT_EQ(GetRequestQueueState().count, 0);
}

TEST_F(RequestQueueTest, SortRequestListsAreReleasedExactlyOnce) {
    uint32_t keys[3] = {1, 2, 3};
    FillInFlight();
    INFOREQ a = Req(REQ_DATA, "", 42);
    a.a = 10;
    // The field d holds a handle to the attached list. Once the request is enqueued the queue is
    // responsible for releasing it, whether the request is replaced, sent or refused.
    a.d = AttachRequestList(keys, 3);
    EnqueueRequest(a);
    // The copy shares the handle of a for a moment. The next line gives b its own list, so the two
    // requests do not name the same one.
    INFOREQ b = a;
    b.d = AttachRequestList(keys, 2); // the same caller again: replaces, the first list is released
    EnqueueRequest(b);
    EXPECT_EQ(GetRequestQueueState().queued, 1);
    EXPECT_EQ(LiveRequestLists(), 1);
    CompleteRequest(Reply(20)); // the sort request is sent: its list goes with it
    EXPECT_EQ(LiveRequestLists(), 0);
    // The queue has already released this list, but b.d still holds the old handle.
    // ReleaseRequestList sets its argument to 0 and leaves the live count alone.
    int32_t gone = b.d;
    ReleaseRequestList(gone); // releasing again does nothing
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(LiveRequestLists(), 0);
    uint32_t cookie = 0, number = 0;
    EXPECT_EQ(FindDataRequestInFlight(&cookie, &number), 0);
    // The sort request is still found in flight after its list is gone, and its cookie leads back
    // to the caller.
    EXPECT_EQ(cookie, 42u);
}

TEST_F(RequestQueueTest, FullRingDropsNewRequestsAndTheirLists) {
    for (int i = 0; i < 300; ++i)
        EnqueueRequest(Ticks(("S" + std::to_string(i)).c_str(), 0, 1000 + i));
    // The ring takes one request fewer than its size. Of the 300 offered, those beyond that are
    // dropped.
    EXPECT_EQ(GetRequestQueueState().count, kRequestRingSize - 1);
    uint32_t keys[1] = {1};
    INFOREQ r = Req(REQ_DATA, "", 5);
    // The list exists before the request is refused, so the queue has to release it on that path
    // too, or LiveRequestLists would stay at 1.
    r.d = AttachRequestList(keys, 1);
    EnqueueRequest(r);
    EXPECT_EQ(LiveRequestLists(), 0);
}

TEST_F(RequestQueueTest, AnsweredHistoryTrendErrorTellsTheFrameTheDay) {
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900, {{100, "A", {{540, 900}}}})}, true);
    TMarketData& md = *MarketTable.markets[0];
    md.count = 1;
    std::strcpy(md.stkInfo[0].code, "cu2409");
    md.stkInfo[0].marketIndex = 0;
    md.stkInfo[0].securityIndex = 0;
    std::vector<std::pair<plat::WParam, uint32_t>> seen;
    plat::WndHandle frame =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_INFO_NOTIFY) {
                uint32_t day;
                // The day lies four bytes into the data behind l. It is copied out while the
                // message is handled, so no pointer is kept.
                std::memcpy(&day, reinterpret_cast<const uint8_t*>(l) + 4, 4);
                seen.push_back({w, day});
            }
            return plat::LResult(0);
        });
    SetNetMainFrame(frame);
    INFOREQ r = Req(REQ_HISTORY_TREND, "cu2409");
    // The low eleven bits, which a history trend body clears, are zero already, so the day must
    // come back unchanged.
    r.c = 0x12345000;
    EnqueueRequest(r);
    CompleteRequest(Reply(INFO_TYPE_ERROR));
    // The frame is deregistered before it is destroyed, so the network code holds no handle to a
    // dead window.
    SetNetMainFrame(0);
    plat::DestroyWindow(frame);
    ASSERT_EQ(seen.size(), 1u);
    // The high word is 31, the wire type of the request and not the error type of the reply. The
    // low word is 0.
    EXPECT_EQ(seen[0].first, 31u << 16);
    EXPECT_EQ(seen[0].second, 0x12345000u);
}

TEST_F(RequestQueueTest, MarketRightsFollowTheClassMaskBits) {
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 540, 900), MakeMarketInfo(2100, 1, "DSS", 8, 540, 900)},
                   false);
    // The mask sets bits 31 and 0 for market 2000. The second entry grants every class, but code 7
    // belongs to no installed market, so it must have no effect.
    MARKETRIGHT rights[2] = {{2000, 0x80000001u}, {7, 0xFFFFFFFFu}};
    // News types count from 1, starting at the high bit of the first byte: type 1 is 0x80 in byte
    // 0, and type 128 is 0x01 in byte 15. Types 0 and 129 fall outside the 128 bits.
    uint8_t news[16] = {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    SetAccountRights(rights, 2, news);
    EXPECT_TRUE(HasMarketRight(0, 0));  // class 0 tests bit 31
    EXPECT_TRUE(HasMarketRight(0, 31)); // class 31 tests bit 0
    EXPECT_FALSE(HasMarketRight(0, 1));
    EXPECT_FALSE(HasMarketRight(1, 0));  // market code not among the entries
    EXPECT_FALSE(HasMarketRight(0, 32)); // class out of range
    EXPECT_FALSE(HasMarketRight(2, 0));  // market index beyond the table
    EXPECT_FALSE(HasMarketRight(200, 0));
    EXPECT_TRUE(IsNewsTypeAllowed(1));
    EXPECT_FALSE(IsNewsTypeAllowed(2));
    EXPECT_TRUE(IsNewsTypeAllowed(128));
    EXPECT_FALSE(IsNewsTypeAllowed(0));
    EXPECT_FALSE(IsNewsTypeAllowed(129));
}

} // namespace
