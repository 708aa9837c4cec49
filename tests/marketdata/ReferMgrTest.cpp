// Exchange time zones and daylight saving: the reference list, the saved choice, conversions
// between exchange time, UTC and the reference zone, and the shipped overseas zones.
#include "marketdata/ReferMgr.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/SysTime.h"
#include "platform/TimeZone.h"

#include "MarketFixture.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// Checks CReferMgr by loading small ini files from a temporary folder and comparing its
// conversions with times worked out by hand. A conversion finds the exchange's zone through the
// market's index in the global MarketTable, so the fixtures install bare records, without market
// objects, and clear them afterwards. ReferTest writes its own zones and summer-time periods,
// while OverseasZoneTest loads the repository's files and holds them against the platform's tz
// database. The chosen reference zone is kept in the user folder, which is why the user path is
// set before anything is loaded.
constexpr const char* kExchange = "\xbd\xbb\xd2\xd7\xcb\xf9"; // 交易所

class ReferTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarketUserPath(dir.Path() + "/");
        // 0: China (zone 8), 1: a zone -5 exchange with summer time, 2: no zone.
        InstallMarkets({MakeMarketInfo(2000, 1, "CN", 8, 540, 900),
                        MakeMarketInfo(3000, 4, "NYX", -5, 570, 960),
                        MakeMarketInfo(3100, 4, "NONE", NO_ZONE, 0, 1440)},
                       false);
    }
    void TearDown() override { ClearMarkets(); }

    // Both files are rewritten on each call, so a second Load in one test does not see the
    // sections of the first.
    void Load(const std::string& tz, const std::string& daylight = "") {
        dir.Write("TimeZone.ini", tz);
        dir.Write("daylight.ini", daylight);
        mgr.Load(dir.File("TimeZone.ini").c_str(), dir.File("daylight.ini").c_str());
    }

    TempDir dir;
    CReferMgr mgr;
};

TEST_F(ReferTest, ReferenceListSkipsUnnamedAndMalformedSections) {
    Load("");
    // Entry 0, the exchange's own time, exists even when the file lists nothing, and converting to
    // it changes nothing.
    EXPECT_EQ(mgr.GetCount(), 1);
    EXPECT_EQ(mgr.GetName(0), kExchange);
    EXPECT_EQ(mgr.ExchangeToReferPacked(0, MakePackedTime(2024, 3, 1, 23, 30)),
              MakePackedTime(2024, 3, 1, 23, 30));

    Load("[Parameter]\r\nTotalNum=6\r\n[Refer1]\r\nTimeZone=8\r\nName=A\r\n[Refer2]\r\nTimeZone=0\r\n"
         "[Refer3]\r\nTimeZone=-5\r\nName=C\r\n[Refer4]\r\nTimeZone=abc\r\nName=D\r\n"
         "[Refer5]\r\nTimeZone=99\r\nName=E\r\n[Refer6]\r\nTimeZone=1\r\nName=F\r\nbegin=20241399\r\nend="
         "20241001\r\nbias=60\r\n");
    // Refer2 has no name, Refer4 no numeric zone and Refer5 a zone out of range. A, C and F remain
    // behind entry 0 and close up, so Refer3 becomes entry 2. F is kept although month 13 makes
    // its period invalid.
    ASSERT_EQ(mgr.GetCount(), 4);
    EXPECT_EQ(mgr.GetName(1), "A");
    EXPECT_EQ(mgr.GetName(2), "C");
    EXPECT_EQ(mgr.GetName(3), "F");
    EXPECT_EQ(mgr.GetName(9), kExchange);

    Load("[Parameter]\r\nTotalNum=-7\r\n");
    EXPECT_EQ(mgr.GetCount(), 1);
}

TEST_F(ReferTest, SavedChoiceOutsideTheListSelectsTheExchangeTime) {
    // The saved 5 lies outside the list loaded next, which has entries 0 to 2.
    dir.Write("Setting.ini", "[Parameter]\r\nTimeZone=5\r\n");
    Load("[Parameter]\r\nTotalNum=2\r\n[Refer1]\r\nTimeZone=8\r\nName=A\r\n[Refer2]\r\nTimeZone=-5\r\nName="
         "B\r\n");
    EXPECT_EQ(mgr.GetCurrent(), 0);
    mgr.SetCurrent(2);
    EXPECT_EQ(mgr.GetCurrent(), 2);
    mgr.Load(dir.File("TimeZone.ini").c_str(), dir.File("daylight.ini").c_str());
    EXPECT_EQ(mgr.GetCurrent(), 2) << "the choice is saved in the user's Setting.ini";
    mgr.SetCurrent(7);
    EXPECT_EQ(mgr.GetCurrent(), 0);
}

struct PackedCase {
    int market;
    PACKTIME in;
    PACKTIME out;
    // False for the one case where the two dates differ: 9 March 22:00 is still standard time and
    // gives 03:00 UTC on 10 March. That UTC date is inside the period, so the way back would use
    // -4 and give 23:00.
    bool inverse = true; // the way back tests the period on the UTC date
};

TEST_F(ReferTest, ExchangeToUtcWithAndWithoutSummerTime) {
    Load("", "[nyx]\r\nbegin=20240310\r\nend=20241103\r\nbias=60\r\n");
    // Zone 8 takes 03:00 back to 19:00 of the day before, 29 February in 2024 and 28 February in
    // 2023. For market 1 whole dates decide: 01:00 on the begin date already uses -4 and gives
    // 05:00, while 01:00 on the end date uses -5 again and gives 06:00. Market 2 has no zone and
    // market 9 does not exist, so their times pass unchanged.
    const PackedCase cases[] = {
        {0, MakePackedTime(2024, 3, 1, 3, 0), MakePackedTime(2024, 2, 29, 19, 0)},
        {0, MakePackedTime(2023, 3, 1, 3, 0), MakePackedTime(2023, 2, 28, 19, 0)},
        {1, MakePackedTime(2024, 3, 10, 1, 0), MakePackedTime(2024, 3, 10, 5, 0)},
        {1, MakePackedTime(2024, 11, 3, 1, 0), MakePackedTime(2024, 11, 3, 6, 0)},
        {1, MakePackedTime(2024, 7, 1, 0, 30), MakePackedTime(2024, 7, 1, 4, 30)},
        {1, MakePackedTime(2024, 3, 9, 22, 0), MakePackedTime(2024, 3, 10, 3, 0), false},
        {2, MakePackedTime(2024, 7, 1, 0, 30), MakePackedTime(2024, 7, 1, 0, 30)},
        {9, MakePackedTime(2024, 7, 1, 0, 30), MakePackedTime(2024, 7, 1, 0, 30)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mgr.ExchangeToUtc(c.market, c.in), c.out) << c.market << " " << std::hex << c.in;
        if (c.inverse) {
            EXPECT_EQ(mgr.UtcToExchange(c.market, c.out), c.in) << c.market << " " << std::hex << c.out;
        }
    }
    // A bias other than 60 and malformed periods keep standard time.
    const char* noShift[] = {
        "[NYX]\r\nbegin=20240310\r\nend=20241103\r\nbias=30\r\n",
        "[NYX]\r\nbegin=abc\r\nend=20241103\r\nbias=60\r\n",
        "[NYX]\r\nbegin=20241103\r\nend=20240310\r\nbias=60\r\n",
        "[NYX]\r\nbegin=20240230\r\nend=20241103\r\nbias=60\r\n",
        "[NYX]\r\nbegin=20240310\r\nend=99999999\r\nbias=60\r\n",
    };
    for (const char* daylight : noShift) {
        Load("", daylight);
        // Standard time turns 10:00 into 15:00; an accepted period would give 14:00.
        EXPECT_EQ(mgr.ExchangeToUtc(1, MakePackedTime(2024, 7, 1, 10, 0)), MakePackedTime(2024, 7, 1, 15, 0))
            << daylight;
    }
}

TEST_F(ReferTest, ReferenceZoneConversions) {
    // Makes CN's Friday night session count as Monday's, up to 02:30; the Friday conversion below
    // depends on it.
    dir.Write("FridayEx.ini", "[CN]\r\nFlag=1\r\nValue=230\r\n");
    WorkdayMgr().Load(dir.File("none.ini").c_str(), dir.File("none.ini").c_str(),
                      dir.File("FridayEx.ini").c_str());
    Load("[Parameter]\r\nTotalNum=2\r\n[Refer1]\r\nTimeZone=8\r\nName=A\r\n[Refer2]\r\nTimeZone=-5\r\nName="
         "B\r\n");
    mgr.SetCurrent(1);
    EXPECT_EQ(mgr.ExchangeToReferPacked(0, MakePackedTime(2024, 3, 1, 23, 30)),
              MakePackedTime(2024, 3, 1, 23, 30));
    mgr.SetCurrent(2);
    // From zone 8 to zone -5 is 13 hours back: 3 - 13 = -10, which wraps to 14.
    EXPECT_EQ(mgr.ExchangeToReferHour(0, 3), 14);
    // Market 9 is not in the table, so no zone shift applies, yet hour 26 is still folded to 2.
    // The day stays 8, as this form does not carry into the date.
    uint32_t hms = MakeTickTime(3, 8, 26, 15, 7);
    EXPECT_EQ(mgr.ExchangeToReferHms(9, hms), MakeTickTime(3, 8, 2, 15, 7));
    // A night-session time is folded to the calendar before it moves: Friday 33:30 is Monday 09:30.
    DATETIME r = mgr.ExchangeToRefer(0, Dt(2024, 3, 8, 33, 30));
    // Monday 11 March 09:30 less 13 hours is Sunday 20:30.
    EXPECT_EQ(r, Dt(2024, 3, 10, 20, 30));
    // The way back gives the calendar form, Monday 09:30, and not Friday 33:30.
    EXPECT_EQ(mgr.ReferToExchange(0, r), Dt(2024, 3, 11, 9, 30));
    EXPECT_EQ(mgr.ExchangeToRefer(2, Dt(2024, 3, 8, 10, 0)), Dt(2024, 3, 8, 10, 0));
    mgr.SetCurrent(0);
    EXPECT_EQ(mgr.ExchangeToRefer(1, Dt(2024, 3, 8, 10, 0)), Dt(2024, 3, 8, 10, 0)) << "exchange time";
    // The workday manager is shared by the whole process, so loading files that do not exist drops
    // the Friday rule for later tests.
    WorkdayMgr().Load(dir.File("none.ini").c_str(), dir.File("none.ini").c_str(),
                      dir.File("none.ini").c_str());
}

// The shipped summer-time periods agree with the system's tz database on both switch dates.
class OverseasZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarketUserPath(dir.Path() + "/");
        InstallMarkets(
            {MakeMarketInfo(3000, 4, "LME", 0, 60, 1140), MakeMarketInfo(3100, 4, "CME", -6, 0, 1440)},
            false);
        mgr.Load(RepoCfg("TimeZone.ini").c_str(), RepoCfg("daylight.ini").c_str());
    }
    void TearDown() override { ClearMarkets(); }
    TempDir dir;
    CReferMgr mgr;
};

TEST_F(OverseasZoneTest, SummerTimeSwitchesOnBothDates) {
    struct Zone {
        int market;
        const char* tz;
    } zones[] = {{0, "Europe/London"}, {1, "America/Chicago"}};
    for (const auto& z : zones) {
        const CDaylightInfo* period = mgr.GetDaylightInfo(z.market);
        ASSERT_NE(period, nullptr) << z.tz;
        uint32_t begin = 0, end = 0;
        int32_t bias = 0;
        // The shipped period is compared with that of 2027, so this year and the dates in
        // daylight.ini have to be changed together.
        ASSERT_TRUE(plat::ZoneDaylightPeriod(z.tz, 2027, &begin, &end, &bias)) << z.tz;
        EXPECT_EQ(period->begin, begin) << z.tz;
        EXPECT_EQ(period->end, end) << z.tz;
        EXPECT_EQ(period->bias, bias) << z.tz;
        // Noon on the day before, the day of and the day after each switch: the UTC time the store
        // computes shows noon again in the tz database's local time.
        for (uint32_t ymd : {begin, end}) {
            // Splits a yyyymmdd number: 20270314 gives 2027, 3 and 14.
            DATETIME day = Dt(ymd / 10000, ymd / 100 % 100, ymd % 100);
            day.PrevDay();
            for (int k = 0; k < 3; ++k, day.NextDay()) {
                // Noon is clear of the night hours in which the clocks change, and in both zones
                // its UTC time falls on the same date, so the way back tests the period on the
                // right day.
                PACKTIME local = MakePackedTime(day.year, day.month, day.day, 12, 0);
                PACKTIME utc = mgr.ExchangeToUtc(z.market, local);
                plat::SystemTime st{
                    static_cast<uint16_t>(PackedYear(utc)), static_cast<uint16_t>(PackedMonth(utc)), 0,
                    static_cast<uint16_t>(PackedDay(utc)), static_cast<uint16_t>(PackedHour(utc))};
                // UtcToUnix counts milliseconds, while the zone look-up and its offset work in
                // seconds.
                int64_t unix = plat::UtcToUnix(st) / 1000;
                plat::ZoneOffset off;
                ASSERT_TRUE(plat::ZoneOffsetAt(z.tz, unix, &off));
                // Adding the offset before formatting as UTC yields the local clock time.
                plat::SystemTime back = plat::UnixToUtc((unix + off.utcOffsetSeconds) * 1000);
                EXPECT_EQ(back.wHour, 12) << z.tz << " " << day.Ymd();
                EXPECT_EQ(back.wDay, day.day) << z.tz << " " << day.Ymd();
                EXPECT_EQ(mgr.UtcToExchange(z.market, utc), local) << z.tz << " " << day.Ymd();
            }
        }
    }
}

TEST_F(OverseasZoneTest, ReferenceZonesAndExchangeNames) {
    ASSERT_EQ(mgr.GetCount(), 5);
    char buf[64];
    EXPECT_GT(mgr.GetExchangeName(0, buf, sizeof(buf)), 0);
    // Without a buffer the call still reports a valid index, by returning 1.
    EXPECT_EQ(mgr.GetExchangeName(0, nullptr, 0), 1);
    // The five entries are 0 to 4, so 5 is the first index out of range.
    EXPECT_EQ(mgr.GetExchangeName(5, buf, sizeof(buf)), 0);
    // Chicago reference (entry 3) shows a Beijing 21:00 exchange time as 08:00 in summer time.
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340)}, false);
    mgr.SetCurrent(3);
    EXPECT_EQ(mgr.UtcToRefer(MakePackedTime(2027, 7, 1, 13, 0)), MakePackedTime(2027, 7, 1, 8, 0));
    // In December Chicago is at -6, so the same 13:00 UTC shows as 07:00.
    EXPECT_EQ(mgr.UtcToRefer(MakePackedTime(2027, 12, 1, 13, 0)), MakePackedTime(2027, 12, 1, 7, 0));
}

} // namespace
