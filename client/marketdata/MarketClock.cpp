// Each market's clock, trade date, session tests and minute indexes of the trading segments.
#include "marketdata/ClassDay.h"
#include "marketdata/MarketData.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

// Keeps a market's clock and derives its trade date, session state and chart minute indexes from
// it. The clock is seeded from UTC by InitMarketTime or from a given time by SetMarketTime, and
// UpdateMarketTime moves it forward. Each of them stores marketTime and minuteOfDay first and then
// recomputes the class indexes, which read minuteOfDay. The trade date changes only when
// UpdateTradeDate is called. In a night market a class that opens later than the market stays in
// the day before until its first segment, and TurnClassesDue reports when that ends.
int MinuteOf(const DATETIME& t) {
    return t.hour * 60 + t.minute;
}

} // namespace

void TMarketData::InitMarketTime() {
    DATETIME utc{};
    utc.FromPackTime(CurrentDateTime);
    DATETIME t = ReferMgr().UtcToExchangeDateTime(marketIndex, utc);
    if (HasNightSession()) {
        int m = MinuteOf(t);
        // Early morning counts as the tail of the day before. With an open at 540 and a close at
        // 1590, 03:00 is minute 180; as 1620 is past the close, it becomes 27:00 of the previous
        // day.
        if (!IsInOpenClose(m) && (IsInOpenClose(m + 1440) || m + 1440 > info.closeMinute)) {
            t.hour += 24;
            t.PrevDay();
        }
        int f = GetFridayExValue();
        if (f >= 0) {
            // The minute is read again because the step above may have added 24 hours.
            m = MinuteOf(t);
            int w = t.DayOfWeek();
            bool pin = false;
            // Holds the clock at Friday's minute f over the weekend. With f 1020, Friday 18:00,
            // all of Saturday and Sunday 16:00 become Friday 17:00, while Sunday 18:00 becomes
            // Friday 18:00 and runs on from there.
            if (w == 0) {
                t.PrevDay();
                t.PrevDay();
                pin = m < f;
            } else if (w == 6) {
                t.PrevDay();
                pin = true;
            } else if (w == 5) {
                pin = m >= f;
            }
            if (pin) {
                t.hour = f / 60;
                t.minute = f % 60;
                t.second = 0;
            }
        }
    }
    marketTime = t;
    minuteOfDay = static_cast<uint16_t>(MinuteOf(t));
    RecomputeMinuteIndexes();
}

// serverTime and serverTick form one base for UpdateMarketTime and must be set together. Unlike
// that method, this one can also set the clock back.
void TMarketData::SetMarketTime(const DATETIME* dt) {
    if (!dt) return;
    marketTime = *dt;
    serverTime = *dt;
    minuteOfDay = static_cast<uint16_t>(MinuteOf(*dt));
    serverTick = plat::TickCount();
    RecomputeMinuteIndexes();
}

void TMarketData::UpdateMarketTime(uint32_t hhmmss) {
    if (status != 2) return;
    DATETIME t = serverTime;
    // A value of 0 means that no time was given, so the clock runs on the elapsed ticks. Otherwise
    // the digits replace the time of day on the server's date: 93005 is 09:30:05.
    if (hhmmss != 0) {
        t.hour = static_cast<int>(hhmmss / 10000);
        t.minute = static_cast<int>(hhmmss / 100 % 100);
        t.second = static_cast<int>(hhmmss % 100);
    } else {
        // The whole time elapsed since the server's time base moves the clock, carried through
        // minutes, hours and days.
        uint32_t elapsed = (plat::TickCount() - serverTick) / 1000;
        // Works from the fixed base at each call, so dropped fractions of a second do not add up.
        // From 23:59:50, 15 seconds give 00:00:05 of the next day, or 24:00:05 of the same date in
        // a night market.
        uint32_t seconds = static_cast<uint32_t>(t.second) + elapsed;
        t.second = static_cast<int>(seconds % 60);
        uint32_t minutes = static_cast<uint32_t>(t.minute) + seconds / 60;
        t.minute = static_cast<int>(minutes % 60);
        uint32_t hours = static_cast<uint32_t>(t.hour) + minutes / 60;
        int limit = HasNightSession() ? 48 : 24;
        while (hours >= static_cast<uint32_t>(limit)) {
            hours -= 24;
            t.NextDay();
        }
        t.hour = static_cast<int>(hours);
    }
    // The clock does not run backwards here: an equal or earlier time is dropped.
    if (!(t > marketTime)) return;
    marketTime = t;
    minuteOfDay = static_cast<uint16_t>(MinuteOf(t));
    RecomputeMinuteIndexes();
}

void TMarketData::UpdateTradeDate() {
    tradeDate = TradeDateAt(marketTime);
}

// A time before the open belongs to the previous day, and closed days are then stepped over
// backwards. The calendar is asked about the converted day, but the date returned is the
// unconverted one.
DATETIME TMarketData::TradeDateAt(const DATETIME& t) const {
    DATETIME d = t;
    d.ClearTime();
    if (MinuteOf(t) < info.openMinute) d.PrevDay();
    // A calendar never closes for a year; the bound only guards against a broken date.
    for (int i = 0; i < kMaxClosedDays && !IsTradingDay(NightToTradeDay(d)); ++i)
        d.PrevDay();
    return d;
}

void TMarketData::RecomputeMinuteIndexes() {
    for (int c = 0; c < info.classCount; ++c)
        info.classes[c].currentIndex = static_cast<uint16_t>(
            KeepsDayBefore(*this, c) ? std::max(ClassTotalMinutes(c) - 1, 0) : MinuteToIndex(minuteOfDay, c));
}

// Counts the trading minutes before m. With segments 540-690 and 780-900, minute 600 is index 60,
// and minute 900 is held at the last index, 269. Any time before the first segment gives 0.
int TMarketData::MinuteToIndex(int m, int c) const {
    if (c < 0 || c >= info.classCount) return 0;
    const STKCLASS& k = info.classes[c];
    int idx = 0;
    for (int s = 0; s < k.segmentCount; ++s) {
        int start = k.segmentStart[s], end = k.segmentEnd[s];
        if (start >= m) break;
        if (m < end) {
            idx += m - start;
            break;
        }
        // A minute in a break goes to the nearer side: the middle of 690 and 780 is 735, so 700
        // gives 149, the last minute before the break, and 740 gives 150, the first after it.
        if (s + 1 < k.segmentCount && m < (end + k.segmentStart[s + 1]) / 2) {
            idx += end - start - 1;
            break;
        }
        idx += end - start;
    }
    int total = k.totalMinutes;
    if (idx > total - 1) idx = total - 1;
    return idx < 0 ? 0 : idx;
}

// The reverse of MinuteToIndex for minutes inside a segment: with the same segments, 149 gives 689
// and 150 gives 780. An index out of range is moved to the nearest end.
int TMarketData::IndexToMinute(int idx, int c) const {
    if (c < 0 || c >= info.classCount) return 0;
    const STKCLASS& k = info.classes[c];
    if (k.segmentCount == 0) return 0;
    if (idx > k.totalMinutes - 1) idx = k.totalMinutes - 1;
    if (idx < 0) idx = 0;
    for (int s = 0; s < k.segmentCount; ++s) {
        int len = k.segmentEnd[s] - k.segmentStart[s];
        if (idx < len) return k.segmentStart[s] + idx;
        idx -= len;
    }
    return k.segmentEnd[k.segmentCount - 1] - 1;
}

int TMarketData::ClassTotalMinutes(int c) const {
    if (c < 0 || c >= info.classCount) return 0;
    return info.classes[c].totalMinutes;
}

bool TMarketData::IsInSession() const {
    return IsTradingDay(NightToTradeDay(marketTime)) && IsInOpenClose(minuteOfDay);
}

// The end minute is not part of a segment: one of 540-690 holds 540 but not 690.
bool TMarketData::IsInClassSegment(int c) const {
    if (c < 0 || c >= info.classCount) return false;
    const STKCLASS& k = info.classes[c];
    for (int s = 0; s < k.segmentCount; ++s)
        if (minuteOfDay >= k.segmentStart[s] && minuteOfDay < k.segmentEnd[s]) return true;
    return false;
}

bool TMarketData::IsTradingTime() const {
    if (!IsTradingDay(NightToTradeDay(marketTime))) return false;
    for (int c = 0; c < info.classCount; ++c)
        if (IsInClassSegment(c)) return true;
    return false;
}

bool TMarketData::IsBeforeClassOpen(int c) const {
    if (c < 0 || c >= info.classCount || info.classes[c].segmentCount == 0) return false;
    return minuteOfDay < info.classes[c].segmentStart[0];
}

// True from the market's open until the class's own first segment. A class without segments never
// waits, and a trade date of year 0 gives false, since ClassTradeDate would have nothing to step
// back from.
bool KeepsDayBefore(const TMarketData& m, int c) {
    return m.HasNightSession() && m.IsBeforeClassOpen(c) && m.minuteOfDay >= m.info.openMinute &&
           m.tradeDate.year != 0;
}

DATETIME ClassTradeDate(const TMarketData& m, int c) {
    if (!KeepsDayBefore(m, c)) return m.tradeDate;
    // The trade date of the minute before the market's open of its trade date.
    DATETIME t = m.tradeDate;
    t.hour = m.info.openMinute / 60;
    t.minute = m.info.openMinute % 60;
    t.second = 0;
    // With an open at 540 this gives 08:59, which TradeDateAt puts in the trading day before.
    t.PrevMinute();
    return m.TradeDateAt(t);
}

DATETIME NightTradeDayOfClass(const TMarketData& m, int c) {
    return WorkdayMgr().NightToTradingDay(m.marketIndex, ClassTradeDate(m, c));
}

std::vector<int> TurnClassesDue(TMarketData& m, bool marketTurned) {
    // Per market and class: it stood in the day before at the last look.
    static std::map<int, std::array<uint8_t, kMaxClasses>> kept;
    // A market seen for the first time gets flags of 0. This must be called while a class still
    // waits, or its later change is not noticed.
    std::array<uint8_t, kMaxClasses>& k = kept[m.marketIndex];
    std::vector<int> due;
    for (int c = 0; c < m.info.classCount && c < kMaxClasses; ++c) {
        if (KeepsDayBefore(m, c)) {
            k[static_cast<size_t>(c)] = 1;
            continue;
        }
        if (!k[static_cast<size_t>(c)]) continue;
        k[static_cast<size_t>(c)] = 0;
        // The flag is cleared but the class is not turned again, since BeginTradingDay itself
        // turns each class that no longer waits.
        if (marketTurned) continue;
        BeginClassTradingDay(m, c);
        due.push_back(c);
    }
    return due;
}

// Steps back at least one day, so a date that is itself a trading day is not returned. After
// kMaxClosedDays steps it gives up and returns the day it reached.
DATETIME TMarketData::PrevTradingDay(const DATETIME& date) const {
    DATETIME d = date;
    d.ClearTime();
    int steps = 0;
    do
        d.PrevDay();
    while (!IsTradingDay(d) && ++steps < kMaxClosedDays);
    return d;
}

bool TMarketData::IsTradingDay(const DATETIME& date) const {
    return WorkdayMgr().IsTradingDay(marketIndex, date);
}

DATETIME TMarketData::NightTradeDayOfMarketTime() const {
    return WorkdayMgr().NightToTradingDay(marketIndex, marketTime);
}

DATETIME TMarketData::NightTradeDayOfTradeDate() const {
    return WorkdayMgr().NightToTradingDay(marketIndex, tradeDate);
}

DATETIME TMarketData::NightToTradeDay(const DATETIME& date) const {
    return WorkdayMgr().NightToTradeDay(marketIndex, date);
}

DATETIME TMarketData::TradeDayToNight(const DATETIME& date) const {
    return WorkdayMgr().TradeDayToNight(marketIndex, date);
}

int TMarketData::GetFridayExValue() const {
    return WorkdayMgr().GetFridayEx(marketIndex);
}

// Uses the same bounds as the weekend hold in InitMarketTime: Friday from minute f on, all of
// Saturday, and Sunday before f. A negative f means the market has no such pause.
bool TMarketData::IsWeekendNight(const DATETIME* dt) const {
    if (!dt || !HasNightSession()) return false;
    int f = GetFridayExValue();
    if (f < 0) return false;
    int w = dt->DayOfWeek(), m = MinuteOf(*dt);
    if (w == 6) return true;
    if (w == 0) return m < f;
    if (w == 5) return m >= f;
    return false;
}
