#include "AlarmFixture.h"

#include "platform/Paths.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// ---- checking quotes

struct QuoteStep {
    STKQUOTE quote;
    uint32_t flagsAfter; // of the one alarm
};
struct AlarmCase {
    const char* name;
    const char* code;
    AlarmData (*make)(const char* code);
    std::vector<QuoteStep> steps;
};

STKQUOTE Q(uint32_t last, double volume = 0, float lastVolume = 0, uint32_t oi = 0, double amount = 0) {
    STKQUOTE q{};
    q.last = last;
    q.volume = volume;
    q.lastVolume = lastVolume;
    q.openInterest = oi;
    q.amount = amount;
    return q;
}

AlarmData Limits(const char* code, float up, float low, float trade, float total, float amount) {
    AlarmData a;
    a.security = STKPTR(FindStkInfo(code, 0));
    a.upperPrice = up;
    a.lowerPrice = low;
    a.tradeVolume = trade;
    a.totalVolume = total;
    a.amountOrOI = amount;
    return a;
}

TEST_F(AlarmFixture, EachKindTriggersOnItsQuoteSequenceAndOnlyOnce) {
    const AlarmCase cases[] = {
        {"upper at exactly the limit",
         "CU2509",
         [](const char* c) { return Limits(c, 3500, NAN, NAN, NAN, NAN); },
         {{Q(3499), 0}, {Q(3500), ALARM_PRICE_ABOVE}, {Q(3400), ALARM_PRICE_ABOVE}}},
        {"lower at exactly the limit",
         "CU2509",
         [](const char* c) { return Limits(c, NAN, 3500, NAN, NAN, NAN); },
         {{Q(3501), 0}, {Q(3500), ALARM_PRICE_BELOW}}},
        {"price through the divisor",
         "AU2512",
         [](const char* c) { return Limits(c, 950.5f, NAN, NAN, NAN, NAN); },
         {{Q(95049), 0}, {Q(95050), ALARM_PRICE_ABOVE}}},
        {"last price 0 triggers nothing",
         "CU2509",
         [](const char* c) { return Limits(c, NAN, 10, 1, 1, 1); },
         {{Q(0, 1e6, 1e6, 1000000, 1e9), 0}}},
        {"no last price (the no-value marker) triggers nothing",
         "CU2509",
         [](const char* c) { return Limits(c, 3500, NAN, 1, 1, 1); },
         {{Q(0x80000000u, 1e6, 1e6, 1000000, 1e9), 0}, {Q(3500), ALARM_PRICE_ABOVE}}},
        {"single trade",
         "CU2509",
         [](const char* c) { return Limits(c, NAN, NAN, 50, NAN, NAN); },
         {{Q(3000, 0, 49), 0}, {Q(3000, 0, 50), ALARM_TRADE_VOLUME}}},
        {"day volume over the volume unit",
         "SPOT1",
         [](const char* c) { return Limits(c, NAN, NAN, NAN, 20, NAN); },
         {{Q(10, 1999), 0}, {Q(10, 2000), ALARM_TOTAL_VOLUME}}},
        {"class 100 counts open interest, not the amount",
         "CU2509",
         [](const char* c) { return Limits(c, NAN, NAN, NAN, NAN, 5000); },
         {{Q(3000, 0, 0, 4999, 1e9), 0}, {Q(3000, 0, 0, 5000, 0), ALARM_AMOUNT_OR_OI}}},
        {"class 10 counts the amount, not open interest",
         "SPOT1",
         [](const char* c) { return Limits(c, NAN, NAN, NAN, NAN, 5000); },
         {{Q(10, 0, 0, 1000000, 4999), 0}, {Q(10, 0, 0, 0, 5000), ALARM_AMOUNT_OR_OI}}},
        {"price and volume met together give both bits",
         "CU2509",
         [](const char* c) { return Limits(c, 3500, NAN, 10, NAN, NAN); },
         {{Q(3600, 0, 20), ALARM_PRICE_ABOVE | ALARM_TRADE_VOLUME}}},
    };
    for (const AlarmCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto alarm = Make();
        ASSERT_EQ(alarm->AddAlarm(c.make(c.code)), 0);
        const STKPTR s = Stock(c.code);
        for (const QuoteStep& step : c.steps) {
            STKQUOTE q = step.quote;
            alarm->CheckQuote(s, &q);
            EXPECT_EQ(alarm->At(0).flags, step.flagsAfter) << "at last " << q.last;
        }
        alarm->RemoveAll();
    }
}

TEST_F(AlarmFixture, AFiredAlarmStaysQuietUntilRearmedAndOtherSecuritiesAreLeftAlone) {
    auto alarm = Make();
    alarm->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN));
    alarm->AddAlarm(Limits("AU2512", 1, NAN, NAN, NAN, NAN));
    int triggeredCalls = 0;
    alarm->onTriggered = [&](int n) { triggeredCalls += n; };
    STKQUOTE q = Q(3600);
    EXPECT_EQ(alarm->CheckQuote(Stock("CU2509"), &q), 1);
    EXPECT_EQ(alarm->At(1).flags, 0u); // AU2512 not quoted
    EXPECT_NE(alarm->At(0).triggerTime.wYear, 0);
    EXPECT_EQ(alarm->CheckQuote(Stock("CU2509"), &q), 0);
    EXPECT_EQ(triggeredCalls, 1);
    EXPECT_EQ(alarm->Rearm(1), 0) << "another market's new day";
    EXPECT_EQ(alarm->At(0).flags, ALARM_PRICE_ABOVE);
    EXPECT_EQ(alarm->Rearm(0), 1);
    EXPECT_EQ(alarm->At(0).flags, 0u);
    EXPECT_EQ(alarm->At(0).triggerTime.wYear, 0);
    EXPECT_EQ(alarm->CheckQuote(Stock("CU2509"), &q), 1);
    EXPECT_EQ(triggeredCalls, 2);
}

TEST_F(AlarmFixture, AddingArmsRemovingChecksTheIndexAndTheListHoldsAHundred) {
    auto alarm = Make();
    AlarmData fired = Limits("CU2509", 1, NAN, NAN, NAN, NAN);
    fired.flags = ALARM_PRICE_ABOVE;
    fired.triggerTime.wYear = 2026;
    EXPECT_EQ(alarm->AddAlarm(fired), 0);
    EXPECT_EQ(alarm->At(0).flags, 0u);
    EXPECT_EQ(alarm->At(0).triggerTime.wYear, 0);
    for (int i = 1; i < TAlarm::kMaxAlarms; ++i)
        EXPECT_EQ(alarm->AddAlarm(Limits("AU2512", float(i), NAN, NAN, NAN, NAN)), i);
    EXPECT_EQ(alarm->AddAlarm(fired), -1);
    EXPECT_EQ(alarm->Count(), 100);
    EXPECT_FALSE(alarm->RemoveAlarm(-1));
    EXPECT_FALSE(alarm->RemoveAlarm(100));
    EXPECT_TRUE(alarm->RemoveAlarm(0));
    EXPECT_EQ(alarm->Count(), 99);
    EXPECT_EQ(alarm->At(0).upperPrice, 1.0f); // the next moved up
}

// ---- the alarm file

// Where the fired state of the alarms is kept: beside ALARM.SET.
std::string FiredStatePath() {
    const std::string list = TAlarm::FilePath();
    return list.substr(0, list.size() - std::strlen("ALARM.SET")) + "ALARMHIT.SET";
}

std::string FileBytes() {
    std::string data;
    plat::ReadWholeFile(TAlarm::FilePath(), &data);
    return data;
}

TEST_F(AlarmFixture, TheFileIsWrittenAsQZAS04AndReadBackArmed) {
    stage_.WriteCfg("../bin/ring.wav", "RIFF");
    {
        auto alarm = Make();
        alarm->soundOn = false;
        AlarmData a = Limits("CU2509", 3500, 3000, NAN, 7, NAN);
        std::strcpy(a.soundFile, ".\\ring.wav");
        alarm->AddAlarm(a);
        AlarmData b = Limits("SPOT1", NAN, NAN, NAN, NAN, 1e6f);
        std::strcpy(b.soundFile, ".\\gone.wav");
        alarm->AddAlarm(b);
        STKQUOTE q = Q(3600);
        alarm->CheckQuote(Stock("CU2509"), &q); // the trigger state is kept beside the file, not in it
    }                                           // the destructor saves
    const std::string data = FileBytes();
    ASSERT_EQ(data.size(), 10u + 2 * 312u);
    EXPECT_EQ(data.substr(0, 6), "QZAS04");
    EXPECT_EQ(data[6], 2); // sound off, pop-up on
    AlarmFileRecord r;
    std::memcpy(&r, data.data() + 10, sizeof r);
    EXPECT_STREQ(r.market, "SQS");
    EXPECT_STREQ(r.code, "CU2509");
    uint32_t bits;
    std::memcpy(&bits, &r.tradeVolume, 4);
    EXPECT_EQ(bits, 0xFFFFFFFFu);

    auto back = Make();
    EXPECT_FALSE(back->soundOn);
    EXPECT_TRUE(back->popupOn);
    ASSERT_EQ(back->Count(), 2);
    const AlarmData& a = back->At(0);
    EXPECT_EQ(a.security.index, Stock("CU2509").index);
    EXPECT_EQ(a.flags, ALARM_PRICE_ABOVE);
    EXPECT_EQ(back->At(1).flags, 0u);
    EXPECT_EQ(a.upperPrice, 3500.0f);
    EXPECT_EQ(a.lowerPrice, 3000.0f);
    EXPECT_TRUE(std::isnan(a.tradeVolume));
    EXPECT_EQ(a.totalVolume, 7.0f);
    EXPECT_STREQ(a.soundFile, ".\\ring.wav");
    EXPECT_STREQ(back->At(1).soundFile, ""); // a missing sound file is cleared at load
    EXPECT_EQ(back->At(1).amountOrOI, 1e6f);
}

// What fired is on the disk the moment it fires, and an alarm armed again by its market's new trading day
// the moment it is armed: a program that ends without closing (no save at exit) comes back as it stood.
TEST_F(AlarmFixture, TheFiredStateIsWrittenWhenItChangesNotOnlyAtExit) {
    auto running = Make();
    running->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN));
    running->AddAlarm(Limits("AU2512", 950.5f, NAN, NAN, NAN, NAN));
    ASSERT_TRUE(running->Save()); // the list as the alarm list window left it
    STKQUOTE cu = Q(3600);
    ASSERT_EQ(running->CheckQuote(Stock("CU2509"), &cu), 1);
    {
        auto afterACrash = Make(); // started again while the first never saved at exit
        ASSERT_EQ(afterACrash->Count(), 2);
        EXPECT_EQ(afterACrash->At(0).flags, ALARM_PRICE_ABOVE);
        EXPECT_EQ(std::memcmp(&afterACrash->At(0).triggerTime, &running->At(0).triggerTime,
                              sizeof(plat::SystemTime)),
                  0);
        EXPECT_EQ(afterACrash->At(1).flags, 0u);
    }
    ASSERT_EQ(running->Rearm(0), 1);
    {
        auto afterACrash = Make();
        ASSERT_EQ(afterACrash->Count(), 2);
        EXPECT_EQ(afterACrash->At(0).flags, 0u) << "armed again by the new trading day";
        EXPECT_FALSE(plat::FileExists(FiredStatePath()));
    }
}

// An alarm that has fired stays fired when the program is started again, and through the save and load
// around a market's re-initialisation, with its trigger time: it fires again only once the user has set it
// again. What is kept beside ALARM.SET belongs to the alarms it was written with: a list written over by
// other alarms, or a state file that cannot be read, leaves the alarms armed (the latter told and kept).
TEST_F(AlarmFixture, AFiredAlarmStaysFiredThroughRestartsUntilTheUserSetsItAgain) {
    const std::string beside = FiredStatePath();
    plat::SystemTime firedAt;
    {
        auto alarm = Make();
        alarm->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN));
        alarm->AddAlarm(Limits("AU2512", 950.5f, NAN, NAN, NAN, NAN));
        alarm->AddAlarm(Limits("SPOT1", NAN, NAN, NAN, 20, NAN));
        STKQUOTE cu = Q(3600), spot = Q(10, 2000);
        ASSERT_EQ(alarm->CheckQuote(Stock("CU2509"), &cu), 1);
        ASSERT_EQ(alarm->CheckQuote(Stock("SPOT1"), &spot), 1);
        firedAt = alarm->At(0).triggerTime;
        ASSERT_NE(firedAt.wYear, 0);
    }
    EXPECT_EQ(FileBytes().size(), 10u + 3 * 312u) << "ALARM.SET keeps its records as they were";
    STKQUOTE cu = Q(3700);
    {
        auto back = Make();
        ASSERT_EQ(back->Count(), 3);
        EXPECT_EQ(back->At(0).flags, ALARM_PRICE_ABOVE);
        EXPECT_EQ(std::memcmp(&back->At(0).triggerTime, &firedAt, sizeof firedAt), 0);
        EXPECT_EQ(back->At(1).flags, 0u);
        EXPECT_EQ(back->At(2).flags, ALARM_TOTAL_VOLUME);
        EXPECT_EQ(back->CheckQuote(Stock("CU2509"), &cu), 0) << "fired again after the restart";
        // The market's re-initialisation saves the alarms and loads them again.
        ASSERT_TRUE(back->Save());
        back->Load();
        EXPECT_EQ(back->At(0).flags, ALARM_PRICE_ABOVE);
        EXPECT_EQ(back->CheckQuote(Stock("CU2509"), &cu), 0);
        // Set again (the condition dialog's OK puts the edited alarm at the end, armed).
        AlarmData again = back->At(0);
        back->RemoveAlarm(0);
        ASSERT_EQ(back->AddAlarm(again), 2);
    }
    {
        auto third = Make();
        ASSERT_EQ(third->Count(), 3);
        EXPECT_EQ(third->At(1).flags, ALARM_TOTAL_VOLUME);
        EXPECT_EQ(third->At(2).flags, 0u);
        EXPECT_EQ(third->CheckQuote(Stock("CU2509"), &cu), 1) << "the alarm set again fires";
    }
    // Nothing fired any more: nothing is kept beside the list.
    {
        auto alarm = Make();
        alarm->RemoveAll();
    }
    EXPECT_FALSE(plat::FileExists(beside));

    // The state kept beside a list that was written over by other alarms since: every alarm armed.
    std::string firedState, otherList;
    {
        auto alarm = Make();
        alarm->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN));
        ASSERT_EQ(alarm->CheckQuote(Stock("CU2509"), &cu), 1);
        ASSERT_TRUE(alarm->Save());
        ASSERT_TRUE(plat::ReadWholeFile(beside, &firedState));
        alarm->RemoveAll();
        alarm->AddAlarm(Limits("CU2509", 3600, NAN, NAN, NAN, NAN));
        ASSERT_TRUE(alarm->Save());
        otherList = FileBytes();
    }
    ASSERT_TRUE(plat::WriteFileAtomic(beside, firedState));
    {
        auto alarm = Make();
        ASSERT_EQ(alarm->Count(), 1);
        EXPECT_EQ(alarm->At(0).flags, 0u);
        EXPECT_TRUE(alarm->loadWarning.empty()) << alarm->loadWarning;
    }
    // A state file that cannot be read: told, kept aside, the alarms armed.
    const std::string garbage = "QZAH99 no alarm state";
    ASSERT_TRUE(plat::WriteFileAtomic(beside, garbage));
    {
        auto alarm = Make();
        ASSERT_EQ(alarm->Count(), 1);
        EXPECT_EQ(alarm->At(0).flags, 0u);
        EXPECT_NE(alarm->loadWarning.find(beside), std::string::npos) << alarm->loadWarning;
    }
    std::string kept;
    ASSERT_TRUE(plat::ReadWholeFile(beside + ".damaged", &kept));
    EXPECT_EQ(kept, garbage);
}

// The trading day an alarm fired in goes beside it: a program started again in the same trading day (a
// night session past midnight included) finds it fired, one started in a later trading day of its market
// (after the night open, the program closed across it) finds it armed, as a program running through the
// change does. A state of the first kind of file, without the day, stays fired until the day changes
// while the program runs; an alarm that fired in the new day already stays fired then.
TEST_F(AlarmFixture, AFiredAlarmIsArmedByALaterTradingDayAlsoWhenTheProgramWasClosedAcrossIt) {
    TMarketData& md = *MarketTable.markets[0];
    auto tradeDay = [&](uint32_t ymd) {
        md.tradeDate = DATETIME{};
        if (ymd) md.tradeDate.FromYmdHms(ymd, 0);
    };
    STKQUOTE cu = Q(3600);
    auto fireOn = [&](uint32_t ymd) {
        tradeDay(ymd);
        auto alarm = Make();
        alarm->RemoveAll();
        alarm->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN));
        ASSERT_EQ(alarm->CheckQuote(Stock("CU2509"), &cu), 1);
    };
    const struct {
        const char* name;
        uint32_t firedOn, startedOn;
        bool firedAfter;
    } cases[] = {
        {"started again in the same trading day", 20261216, 20261216, true},
        {"started in the next trading day", 20261216, 20261217, false},
        {"started before the market's day is known", 20261216, 0, true},
        {"fired before the market's day was known", 0, 20261217, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fireOn(c.firedOn);
        tradeDay(c.startedOn);
        auto back = Make();
        ASSERT_EQ(back->Count(), 1);
        EXPECT_EQ(back->At(0).flags != 0, c.firedAfter);
        EXPECT_EQ(back->CheckQuote(Stock("CU2509"), &cu), c.firedAfter ? 0 : 1);
    }

    // ALARMHIT.SET of the first kind (entries without the day): fired after the restart, armed by the
    // market's next day while the program runs.
    fireOn(20261216);
    std::string state;
    ASSERT_TRUE(plat::ReadWholeFile(FiredStatePath(), &state));
    ASSERT_EQ(state.size(), 6u + sizeof(AlarmFiredRecord));
    std::string older = "QZAH01" + state.substr(6, kAlarmFiredRecordSize01);
    ASSERT_TRUE(plat::WriteFileAtomic(FiredStatePath(), older));
    tradeDay(20261217);
    {
        auto back = Make();
        EXPECT_NE(back->At(0).flags, 0u);
        EXPECT_TRUE(back->loadWarning.empty()) << back->loadWarning;
        EXPECT_EQ(back->Rearm(0), 1);
        EXPECT_EQ(back->At(0).flags, 0u);
        // Fired in the new day, before the frame heard of the change: the change arms nothing.
        ASSERT_EQ(back->CheckQuote(Stock("CU2509"), &cu), 1);
        EXPECT_EQ(back->Rearm(0), 0);
        EXPECT_NE(back->At(0).flags, 0u);
    }
}

std::string Record03(const char* market, const char* code, float up) {
    std::string r(52, '\0');
    std::memcpy(&r[0], market, std::strlen(market));
    std::memcpy(&r[9], code, std::strlen(code));
    uint32_t nan = 0xFFFFFFFFu;
    for (int i = 0; i < 5; ++i)
        std::memcpy(&r[32 + 4 * i], &nan, 4);
    std::memcpy(&r[32], &up, 4);
    return r;
}

TEST_F(AlarmFixture, AnOlderQZAS03FileLoadsWithoutSoundsAndIsRewrittenAsQZAS04) {
    std::string file = std::string("QZAS03") + std::string("\x03\0\0\0", 4) +
                       Record03("SQS", "CU2509", 3500) + Record03("NOPE", "CU2509", 1) +
                       Record03("SQS", "AU2512", 900); // (a record cut short is damage: kept until a change)
    plat::WriteFileAtomic(TAlarm::FilePath(), file);
    {
        auto alarm = Make();
        ASSERT_EQ(alarm->Count(), 2); // the unknown market's record is skipped
        EXPECT_EQ(alarm->At(0).upperPrice, 3500.0f);
        EXPECT_EQ(alarm->At(1).security.index, Stock("AU2512").index);
        EXPECT_STREQ(alarm->At(1).soundFile, "");
    }
    EXPECT_EQ(FileBytes().substr(0, 6), "QZAS04");
    EXPECT_EQ(FileBytes().size(), 10u + 2 * 312u);
}

TEST_F(AlarmFixture, BadFilesLeaveAnEmptyListAndAtMostAHundredRecordsAreRead) {
    struct {
        const char* name;
        std::string bytes;
        int count;
    } cases[] = {
        {"unknown magic", "QZAS99" + std::string(4 + 312, '\0'), 0},
        {"header only", std::string("QZAS04\0\0\0\0", 10), 0},
        {"short file", "QZ", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        plat::WriteFileAtomic(TAlarm::FilePath(), c.bytes);
        TAlarm alarm(nullptr);
        EXPECT_EQ(alarm.Count(), c.count);
        EXPECT_TRUE(alarm.soundOn);
        alarm.RemoveAll();
    }
    std::string big = std::string("QZAS04") + std::string("\x03\0\0\0", 4);
    for (int i = 0; i < 150; ++i) {
        std::string r = Record03("SQS", "CU2509", float(i));
        r.resize(312, '\0');
        big += r;
    }
    plat::WriteFileAtomic(TAlarm::FilePath(), big);
    TAlarm alarm(nullptr);
    EXPECT_EQ(alarm.Count(), 100);
    EXPECT_EQ(alarm.At(99).upperPrice, 99.0f);
}

// A file without the header of an alarm file is told, copied aside, and left alone until the alarms
// change; a sound file is neither.
TEST_F(AlarmFixture, ADamagedFileIsToldCopiedAsideAndLeftUntilTheAlarmsChange) {
    const std::string aside = TAlarm::FilePath() + ".damaged";
    struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"unknown magic", "QZAS99" + std::string(4 + 312, '\x07')},
        {"shorter than the header", std::string("QZAS04\x03", 7)},
        {"a few bytes", "QZ"},
        {"empty", ""},
    };
    for (auto& c : damaged) {
        SCOPED_TRACE(c.name);
        std::remove(aside.c_str());
        plat::WriteFileAtomic(TAlarm::FilePath(), c.bytes);
        {
            auto alarm = Make();
            EXPECT_EQ(alarm->Count(), 0);
            EXPECT_NE(alarm->loadWarning.find(TAlarm::FilePath()), std::string::npos) << alarm->loadWarning;
            EXPECT_NE(alarm->loadWarning.find(aside), std::string::npos) << alarm->loadWarning;
            alarm->soundOn = true; // what the switches were: no change
            EXPECT_TRUE(alarm->Save());
        }
        std::string kept;
        ASSERT_TRUE(plat::ReadWholeFile(aside, &kept));
        EXPECT_EQ(kept, c.bytes);
        EXPECT_EQ(FileBytes(), c.bytes) << "nothing was overwritten at exit";
        // Started again: told again; an alarm added replaces the file, the copy stays.
        {
            auto alarm = Make();
            EXPECT_FALSE(alarm->loadWarning.empty());
            ASSERT_EQ(alarm->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN)), 0);
        }
        EXPECT_EQ(FileBytes().substr(0, 6), "QZAS04");
        EXPECT_EQ(FileBytes().size(), 10u + 312u);
        ASSERT_TRUE(plat::ReadWholeFile(aside, &kept));
        EXPECT_EQ(kept, c.bytes);
        auto alarm = Make();
        EXPECT_TRUE(alarm->loadWarning.empty());
        EXPECT_EQ(alarm->Count(), 1);
        alarm->RemoveAll();
    }
    // A switch turned off is a change too.
    plat::WriteFileAtomic(TAlarm::FilePath(), "QZ");
    {
        auto alarm = Make();
        alarm->popupOn = false;
    }
    EXPECT_EQ(FileBytes(), std::string("QZAS04\x01\0\0\0", 10));
    // A good file tells nothing and leaves no copy.
    std::remove(aside.c_str());
    auto alarm = Make();
    EXPECT_TRUE(alarm->loadWarning.empty());
    EXPECT_FALSE(plat::FileExists(aside));
}

// While a damaged ALARM.SET is kept aside for the user, the fired state beside it is not lost: the save at
// exit leaves it, so that the alarm put back in its file the same trading day stays fired.
TEST_F(AlarmFixture, AFiredAlarmKeepsItsStateWhileItsDamagedListIsKeptAside) {
    const std::string beside = FiredStatePath();
    STKQUOTE cu = Q(3600);
    std::string list, fired;
    {
        auto alarm = Make();
        alarm->AddAlarm(Limits("CU2509", 3500, NAN, NAN, NAN, NAN));
        ASSERT_EQ(alarm->CheckQuote(Stock("CU2509"), &cu), 1);
    }
    list = FileBytes();
    ASSERT_TRUE(plat::ReadWholeFile(beside, &fired));
    struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"unknown magic", "QZAS99" + list.substr(6)},
        {"cut inside a record", list + std::string(100, '\x05')},
    };
    for (auto& c : damaged) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(plat::WriteFileAtomic(TAlarm::FilePath(), c.bytes));
        {
            auto alarm = Make();
            EXPECT_FALSE(alarm->loadWarning.empty());
        } // the save at exit
        EXPECT_EQ(FileBytes(), c.bytes);
        std::string state;
        ASSERT_TRUE(plat::ReadWholeFile(beside, &state)) << "the fired state is gone";
        EXPECT_EQ(state, fired);
        // The user puts the file back: the alarm is still the one that fired today.
        ASSERT_TRUE(plat::WriteFileAtomic(TAlarm::FilePath(), list));
        auto alarm = Make();
        ASSERT_EQ(alarm->Count(), 1);
        EXPECT_EQ(alarm->At(0).flags, static_cast<uint32_t>(ALARM_PRICE_ABOVE));
        EXPECT_EQ(alarm->CheckQuote(Stock("CU2509"), &cu), 0);
    }
}

// ---- sounds

TEST_F(AlarmFixture, SoundsPlayInTheirOrderThreeTimesAndOnlyTheBeepWithTheSwitchOff) {
    stage_.WriteCfg("../bin/one.wav", "RIFF");
    stage_.WriteCfg("../bin/two.wav", "RIFF");
    auto own = [&](const char* code, const char* file) {
        AlarmData a = Limits(code, 1, NAN, NAN, NAN, NAN);
        std::strcpy(a.soundFile, file);
        return a;
    };
    struct {
        const char* name;
        bool soundOn;
        std::vector<AlarmData> alarms;
        std::vector<std::string> plays;
    } cases[] = {
        {"one alarm, default sound",
         true,
         {Limits("CU2509", 1, NAN, NAN, NAN, NAN)},
         {"BEP", ".\\alarm.wav", "BEP", ".\\alarm.wav", "BEP", ".\\alarm.wav"}},
        {"two alarms with their own files in one quote",
         true,
         {own("CU2509", ".\\one.wav"), own("CU2509", ".\\two.wav")},
         {".\\one.wav", ".\\two.wav", "BEP", ".\\one.wav", ".\\two.wav", "BEP", ".\\one.wav", ".\\two.wav",
          "BEP"}},
        {"own file and a missing one",
         true,
         {own("CU2509", ".\\one.wav"), own("CU2509", ".\\missing.wav")},
         {".\\one.wav", "BEP", ".\\alarm.wav", ".\\one.wav", "BEP", ".\\alarm.wav", ".\\one.wav", "BEP",
          ".\\alarm.wav"}},
        {"sound switch off: the beep alone",
         false,
         {own("CU2509", ".\\one.wav"), Limits("CU2509", 1, NAN, NAN, NAN, NAN)},
         {"BEP", "BEP", "BEP"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLog log;
        log.hold = true; // nothing plays until the whole batch is queued
        auto alarm = Make(&log);
        alarm->soundOn = c.soundOn;
        for (const AlarmData& a : c.alarms)
            alarm->AddAlarm(a);
        STKQUOTE q = Q(100);
        EXPECT_EQ(alarm->CheckQuote(Stock("CU2509"), &q), static_cast<int>(c.alarms.size()));
        log.Release();
        if (c.plays.empty()) {
            // Give the thread time to play anything it wrongly had.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(log.Wait(0).empty());
        } else {
            EXPECT_EQ(log.Wait(c.plays.size()), c.plays);
        }
        alarm->StopSoundThread();
        EXPECT_EQ(log.plays.size(), c.plays.size());
        alarm->RemoveAll();
    }
}

TEST_F(AlarmFixture, StoppingTheSoundEndsTheRepeatsAndTheThreadStopsWhilePlaying) {
    SoundLog log;
    log.hold = true;
    auto alarm = Make(&log);
    alarm->AddAlarm(Limits("CU2509", 1, NAN, NAN, NAN, NAN));
    STKQUOTE q = Q(100);
    alarm->CheckQuote(Stock("CU2509"), &q);
    ASSERT_EQ(log.Wait(1).size(), 1u); // the first beep is playing, held
    alarm->ClearSoundRequests();       // 中止声音
    EXPECT_EQ(alarm->QueuedSounds(), 0);
    log.Release();
    ASSERT_TRUE(log.WaitIdle());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.Wait(1), std::vector<std::string>{"BEP"});

    // A sound playing when the thread is told to stop finishes; the thread then ends.
    alarm->Rearm(0);
    {
        std::lock_guard<std::mutex> g(log.m);
        log.hold = true;
    }
    alarm->CheckQuote(Stock("CU2509"), &q);
    ASSERT_EQ(log.Wait(2).size(), 2u);
    std::thread stopper([&] { alarm->StopSoundThread(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(alarm->SoundThreadRunning());
    log.Release();
    stopper.join();
    EXPECT_FALSE(alarm->SoundThreadRunning());
    EXPECT_EQ(log.plays.size(), 2u); // nothing more after the stop
}

TEST_F(AlarmFixture, AFullPoolDropsFurtherSounds) {
    SoundLog log;
    log.hold = true;
    auto alarm = Make(&log);
    for (int i = 0; i < 30; ++i)
        alarm->AddAlarm(Limits("CU2509", 1, NAN, NAN, NAN, NAN));
    STKQUOTE q = Q(100);
    for (int round = 0; round < 15; ++round) { // 2 requests (beep, default) per round
        alarm->Rearm(0);
        alarm->CheckQuote(Stock("CU2509"), &q);
    }
    log.Wait(1);
    EXPECT_LE(alarm->QueuedSounds(), TAlarm::kPoolSize);
    log.Release();
    alarm->StopSoundThread();
}

} // namespace
