// The clock check against the local SNTP peer: timestamp conversions, the query and its faults, and the
// decisions of the check (questions, no change without Yes, no success without a change).
#include "foundation/ClockCheck.h"
#include "../../sim/sntppeer/SntpPeer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ClockCheckTest, ConversionsBetweenSystemTimeAndNtp) {
    // The initialiser runs year, month, weekday, day, then the time. NTP counts from the start of
    // 1 January 1900, so this date must give zero in both halves.
    NTPTIME zero = NtpFromSystemTime({1900, 1, 1, 1, 0, 0, 0, 0});
    EXPECT_EQ(zero.seconds, 0u);
    EXPECT_EQ(zero.fraction, 0u);
    // The 6 is the weekday, Saturday. From 1900 to 2000 there are 36524 days, times 86400 gives
    // 3155673600 seconds, and half a second is half of 2^32, 2147483648.
    NTPTIME y2k = NtpFromSystemTime({2000, 1, 6, 1, 0, 0, 0, 500});
    EXPECT_EQ(y2k.seconds, 3155673600u);
    EXPECT_EQ(y2k.fraction, 2147483648u);
    NtpSystemTime back = NtpToSystemTime(y2k);
    EXPECT_EQ(back.year, 2000);
    EXPECT_EQ(back.month, 1);
    EXPECT_EQ(back.day, 1);
    EXPECT_EQ(back.milliseconds, 500);
    EXPECT_EQ(back.dayOfWeek, 6);
    // The first day of the NTP epoch, two leap days, and a date after the 32-bit seconds have
    // wrapped in February 2036.
    for (int ymd : {19000101, 19720229, 20240229, 20361231}) {
        int y, m, d;
        DateOfDayNumber(DayNumberOfDate(ymd / 10000, ymd / 100 % 100, ymd % 100), &y, &m, &d);
        EXPECT_EQ(y * 10000 + m * 100 + d, ymd);
    }
    // The fraction is almost zero, so taking 0.75 s away has to borrow from the seconds.
    NTPTIME t{0x80000000u, 100};
    EXPECT_NEAR(NtpDiffSeconds(NtpAddSeconds(t, 2.25), t), 2.25, 1e-6);
    EXPECT_NEAR(NtpDiffSeconds(NtpAddSeconds(t, -0.75), t), -0.75, 1e-6);
    uint8_t net[8];
    NtpToNetwork(y2k, net);
    // 3155673600 is 0xBC17C200; the highest byte comes first on the wire.
    EXPECT_EQ(net[0], 0xBC);
    EXPECT_EQ(NtpFromNetwork(net).Value(), y2k.Value());
}

TEST(ClockCheckTest, QueryMeasuresOffsetAndRefusesBadReplies) {
    sim::SntpPeer peer;
    ASSERT_TRUE(peer.Start());
    peer.SetOffsetSeconds(400);
    SntpResult r;
    ASSERT_TRUE(SntpQuery(2000, "127.0.0.1", &r, peer.Port()));
    EXPECT_NEAR(r.offset, 400, 1.0);
    EXPECT_EQ(r.stratum, 2);
    for (sim::SntpFault f :
         {sim::SntpFault::ShortReply, sim::SntpFault::ZeroTransmit, sim::SntpFault::Silent}) {
        peer.SetFault(f);
        EXPECT_FALSE(SntpQuery(300, "127.0.0.1", &r, peer.Port()));
    }
}

struct Fake {
    // Minutes to add to local time to get UTC, so -480 is UTC+8, the zone the check accepts
    // without a question.
    int bias = -480;
    double offset = 0;
    bool answered = true;
    bool privileged = true;
    bool setWorks = true;
    bool yes = true;
    int asks = 0, sets = 0, zoneSets = 0;
    std::vector<std::string> told;
    // The callbacks hold this and read the fields when called, so the Fake must outlive the
    // returned environment.
    ClockCheckEnv Env() {
        ClockCheckEnv e;
        e.zoneBiasMinutes = [this] { return bias; };
        // The offset is filled in even when answered is false; only the return value tells the
        // check that no reply came.
        e.query = [this](SntpResult* r) {
            r->offset = offset;
            return answered;
        };
        e.ask = [this](const std::string&) {
            ++asks;
            return yes;
        };
        e.tell = [this](const std::string& t, bool) { told.push_back(t); };
        e.canChangeClock = [this] { return privileged; };
        e.canChangeZone = [this] { return privileged; };
        // An attempt is counted whether or not it works, and the amount of the change is not
        // recorded.
        e.setClock = [this](double) {
            ++sets;
            return setWorks;
        };
        e.setChinaZone = [this] {
            ++zoneSets;
            return setWorks;
        };
        return e;
    }
};

TEST(ClockCheckTest, AsksOnlyInsideTheOffsetBand) {
    struct Case {
        double offset;
        int asks;
    } cases[] = {{299.9, 0}, {300, 1}, {-300, 1}, {3599, 1}, {3600, 0}};
    // The band goes by magnitude: 300 is inside, 3600 is already outside. Since yes is true by
    // default, each question also leads to one change.
    for (const Case& c : cases) {
        Fake f;
        f.offset = c.offset;
        RunClockCheck(f.Env());
        EXPECT_EQ(f.asks, c.asks) << c.offset;
        EXPECT_EQ(f.sets, c.asks) << c.offset;
    }
}

TEST(ClockCheckTest, NeverChangesWithoutYesNorReportsAFailedChangeAsDone) {
    Fake no;
    no.offset = 500;
    no.yes = false;
    RunClockCheck(no.Env());
    EXPECT_EQ(no.sets, 0);
    EXPECT_TRUE(no.told.empty());

    Fake failing;
    failing.offset = 500;
    failing.setWorks = false;
    RunClockCheck(failing.Env());
    // Exactly one message, so a failure is not accompanied by a report of success.
    ASSERT_EQ(failing.told.size(), 1u);
    EXPECT_NE(failing.told[0].find("失败"), std::string::npos);

    Fake unprivileged;
    unprivileged.offset = 500;
    unprivileged.privileged = false;
    RunClockCheck(unprivileged.Env());
    // Without the right to set the clock no question is put; the user is told the offset and the
    // need for administrator rights instead.
    EXPECT_EQ(unprivileged.asks, 0);
    EXPECT_EQ(unprivileged.sets, 0);
    ASSERT_EQ(unprivileged.told.size(), 1u);
    EXPECT_NE(unprivileged.told[0].find("+500 秒"), std::string::npos);
    EXPECT_NE(unprivileged.told[0].find("管理员权限"), std::string::npos);

    Fake silent;
    silent.answered = false;
    RunClockCheck(silent.Env());
    EXPECT_EQ(silent.asks, 0);
    EXPECT_TRUE(silent.told.empty());
}

TEST(ClockCheckTest, WrongZoneIsChangedOnlyAfterYesAndTheClockOnlyAfterItsOwnYes) {
    Fake unprivileged;
    // -540 is UTC+9. The offset stays 0, so the only message is the one about the zone.
    unprivileged.bias = -540;
    unprivileged.privileged = false;
    RunClockCheck(unprivileged.Env());
    EXPECT_EQ(unprivileged.zoneSets, 0);
    ASSERT_EQ(unprivileged.told.size(), 1u);
    EXPECT_NE(unprivileged.told[0].find("UTC+9"), std::string::npos);

    Fake zone;
    zone.bias = -540;
    // Two hours lies beyond the one-hour limit, yet after the zone change the clock is still asked
    // about: one question for the zone, one for the clock.
    zone.offset = 7200;
    RunClockCheck(zone.Env());
    EXPECT_EQ(zone.zoneSets, 1);
    EXPECT_EQ(zone.asks, 2);
    EXPECT_EQ(zone.sets, 1);
    // The request to restart must be the last message, after the clock has been dealt with.
    EXPECT_EQ(zone.told.back(), "调整时区成功，请退出并重新运行檀舟智析。  ");

    Fake zoneFails;
    zoneFails.bias = -540;
    zoneFails.setWorks = false;
    RunClockCheck(zoneFails.Env());
    EXPECT_EQ(zoneFails.told.back(), "调整时区失败，檀舟智析可能无法正常运行。  ");
}

} // namespace
