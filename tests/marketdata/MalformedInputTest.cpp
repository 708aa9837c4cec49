// Malformed calendar, zone and market files: random bytes, truncations and odd text are read
// without a crash, and what is read stays usable.
#include "marketdata/DataIO.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "marketdata/WorkdayMgr.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Text made of the pieces ini files are built from, in random order.
std::string RandomIniText(std::mt19937& rng) {
    // Joined at random, the pieces can make real section names and keys as well as broken ones,
    // for instance "SQS" followed by "-2026". The eleven-digit number does not fit a 32-bit int,
    // and the bytes above 127 are not ASCII.
    static const char* const pieces[] = {
        "[",   "]",    "=",           ",",        "\"",   "'",        "\\",     "\r\n",
        "\n",  " ",    "-",           "0",        "1",    "2",        "9",      "12",
        "31",  "2026", "-2026",       "SQS",      "sqs",  "Flag",     "Value",  "begin",
        "end", "bias", "60",          "TimeZone", "Name", "TotalNum", "Refer1", "Parameter",
        "01",  "4",    "99999999999", "\xbd\xbb", "\xff", ";",        "\t",     "x"};
    std::string text;
    // Zero pieces is a valid draw, so an empty file is among the inputs.
    int n = std::uniform_int_distribution<int>(0, 300)(rng);
    // The bounds of uniform_int_distribution are both inclusive, hence the minus one to stay
    // inside the array.
    for (int i = 0; i < n; ++i)
        text += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
    return text;
}

TEST(MalformedInput, CalendarAndZoneFilesNeverCrash) {
    TempDir dir;
    SetMarketUserPath(dir.Path() + "/");
    InstallMarkets({MakeMarketInfo(2000, 1, "SQS", 8, 1260, 2340, {{100, "A", {{1260, 1500}}}}),
                    MakeMarketInfo(3000, 4, "LME", 0, 60, 1140)},
                   true);
    // The seed is fixed, so a failing round comes back on the next run with the same library.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        for (const char* f : {"holiday.ini", "exwkday.ini", "FridayEx.ini", "TimeZone.ini", "daylight.ini"})
            dir.Write(f, RandomIniText(rng));
        CWorkdayMgr cal;
        cal.Load(dir.File("holiday.ini").c_str(), dir.File("exwkday.ini").c_str(),
                 dir.File("FridayEx.ini").c_str());
        CReferMgr zones;
        zones.Load(dir.File("TimeZone.ini").c_str(), dir.File("daylight.ini").c_str());
        // The Friday end is either -1 for none or a minute after midnight counted from the day
        // before, 1440 to 2879.
        int f = cal.GetFridayEx(0);
        EXPECT_TRUE(f == -1 || (f >= 1440 && f < 2880)) << f;
        ASSERT_GE(zones.GetCount(), 1);
        // The remainder runs from 0 to the count itself, so one index past the last zone is tried
        // too.
        zones.SetCurrent(round % (zones.GetCount() + 1));
        // Days stop at 28, which exists in every month.
        DATETIME d = Dt(2026, 1 + round % 12, 1 + round % 28, 21, 0);
        // Only markets 0 and 1 are installed; index 2 checks that an unknown market is answered as
        // well.
        for (int m = 0; m < 3; ++m) {
            cal.IsTradingDay(m, d);
            cal.NightToTradingDay(m, d);
            // The reference time may keep the extended form, where hours 24 to 47 are the
            // following day, while the packed UTC below must have a plain hour.
            DATETIME r = zones.ExchangeToRefer(m, d);
            EXPECT_TRUE(r.hour >= 0 && r.hour <= 47) << r.hour;
            PACKTIME p = zones.ExchangeToUtc(m, d.ToPackTime());
            EXPECT_LE(PackedHour(p), 23);
        }
    }
    ClearMarkets();
}

TEST(MalformedInput, MarketFilesNeverCrash) {
    StageDir stage;
    std::mt19937 rng(777);
    MKINFO good =
        MakeMarketInfo(2000, 1, "SQS", 8, 2100, 3900, {{100, "A", {{2100, 2300}, {3300, 3415}}}}, 64);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = MkInfoBytes({good, good});
        // Damage a few bytes of the records, the count and the length.
        int flips = std::uniform_int_distribution<int>(1, 40)(rng);
        for (int i = 0; i < flips; ++i) {
            // Damage begins at offset 8, so the first eight bytes stay as they were built; the
            // records start at offset 10.
            size_t at = std::uniform_int_distribution<size_t>(8, 10 + 2 * sizeof(MKINFO))(rng);
            bytes[at] = static_cast<char>(rng());
        }
        // The count becomes 0 to 3 while the image holds two records, so it can claim more than is
        // there.
        bytes[8] = static_cast<char>(std::uniform_int_distribution<int>(0, 3)(rng));
        // Capacities stay small so that a damaged record does not ask for gigabytes in the test.
        for (int m = 0; m < 2; ++m)
            bytes[10 + m * sizeof(MKINFO) + 36] = 0;
        // The cut comes after the writes by index above, which need the full length.
        if (round % 3 == 0) bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size())(rng));
        stage.WriteCfg("mkinfo.cfg", bytes);
        std::string names(std::uniform_int_distribution<size_t>(0, 55 * 80)(rng), '\0');
        for (char& c : names)
            c = static_cast<char>(rng());
        stage.WriteMarketFile("SQS", "nametbl.qz", names);
        stage.WriteMarketFile("SQS", "nametble.qz", names.substr(0, names.size() / 3));
        {
            // The inner block destroys the reader before the next round writes the files again.
            TDataIO io(0);
            for (int i = 0; i < GetMarketCount(); ++i) {
                TMarketData& m = *MarketTable.markets[i];
                ASSERT_LE(m.count, m.capacity);
                for (int j = 0; j < m.count; ++j) {
                    // A market left with no classes still has securities of class 0, hence the
                    // lower bound of one.
                    ASSERT_LT(m.stkInfo[j].classIndex, std::max<int>(1, m.info.classCount));
                    ASSERT_LT(std::strlen(m.stkInfo[j].code), sizeof(m.stkInfo[j].code));
                    STKPTR p(i, 0, j);
                    ASSERT_NE(p.GetInfo(), nullptr);
                    // The result is not compared, since random names may hold the same code twice.
                    FindStkInfo(m.stkInfo[j].code, i);
                }
                for (int c = 0; c < m.info.classCount; ++c) {
                    m.MinuteToIndex(600 + c, c);
                    m.IndexToMinute(c * 7, c);
                }
                m.IsTradingTime();
            }
        }
    }
}

} // namespace
