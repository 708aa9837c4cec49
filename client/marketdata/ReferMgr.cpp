// Exchange time zones and daylight saving: reference-zone list and time conversions.
#include "marketdata/ReferMgr.h"

#include "marketdata/MarketData.h"
#include "marketdata/MarketSettings.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Zones of the world lie between 12 hours west and 14 hours east of UTC.
bool IsZoneHours(long v) {
    // NO_ZONE passes as well, so an entry without a zone is kept; the conversions then return its
    // times unchanged.
    return v == NO_ZONE || (v >= -12 && v <= 14);
}

// The month is checked before DaysOfMonth is asked for it. 20240230 splits into 2024, 2 and 30 and
// fails, as that February has 29 days.
bool IsYmd(uint32_t v) {
    int y = static_cast<int>(v / 10000), m = static_cast<int>(v / 100 % 100), d = static_cast<int>(v % 100);
    return y >= 1900 && y <= 2999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysOfMonth(y, m);
}

// A whole decimal number; false for anything else (empty, text, trailing garbage).
bool ParseWholeNumber(const std::string& s, long* out) {
    // An empty text would leave end on the terminator and pass as 0 without this test.
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Text without a leading number leaves end at the start of the string, so this test catches it
    // as well as "8h".
    if (*end != '\0') return false;
    *out = v;
    return true;
}

// A time with a field out of range, such as month 0, gets no daylight shift, as there is no real
// day to step from.
bool PackedShiftable(PACKTIME t) {
    return PackedMonth(t) >= 1 && PackedMonth(t) <= 12 && PackedDay(t) >= 1 && PackedDay(t) <= 31 &&
           PackedHour(t) <= 23 && PackedMinute(t) <= 59;
}

// The hour sits in the five bits from bit 6. It must be wrapped before the call: the mask would
// turn -1 into 31.
PACKTIME WithHour(PACKTIME t, int hour) {
    return (t & ~(0x1Fu << 6)) | ((static_cast<uint32_t>(hour) & 0x1F) << 6);
}

// Same yyyymmdd form as begin and end, so the period test is a plain number comparison.
uint32_t PackedYmd(PACKTIME t) {
    return static_cast<uint32_t>(PackedYear(t) * 10000 + PackedMonth(t) * 100 + PackedDay(t));
}

// Moves by one day at most, which is enough for hours from -24 to 47: 26 gives 2 and -3 gives 21.
int WrapHour(int h) {
    if (h < 0) return h + 24;
    if (h >= 24) return h - 24;
    return h;
}

} // namespace

// Missing keys read as 0, and a bias of 0 leaves the period inactive whatever its dates are.
void CDaylightInfo::Read(const char* file, const char* section) {
    begin = static_cast<uint32_t>(plat::IniReadInt(section, "begin", 0, file));
    end = static_cast<uint32_t>(plat::IniReadInt(section, "end", 0, file));
    bias = plat::IniReadInt(section, "bias", 0, file);
    // A period with impossible dates or ending before it begins keeps no daylight time.
    if (bias != 0 && (!IsYmd(begin) || !IsYmd(end) || begin >= end)) *this = CDaylightInfo{};
}

PACKTIME CDaylightInfo::ShiftPackTime(PACKTIME t, int direction) const {
    // The date before the shift decides whether the period applies, in both directions.
    if (!Applies(PackedYmd(t)) || !PackedShiftable(t)) return t;
    int h = PackedHour(t);
    if (direction == 1) {
        // 23:30 becomes 00:30 of the next day, so the date has to move with the hour.
        if (h == 23) {
            NextPackedDay(t);
            return WithHour(t, 0);
        }
        return WithHour(t, h + 1);
    }
    // The reverse case: 00:15 becomes 23:15 of the day before.
    if (h == 0) {
        PrevPackedDay(t);
        return WithHour(t, 23);
    }
    return WithHour(t, h - 1);
}

DATETIME CDaylightInfo::ShiftDateTime(DATETIME t, int direction) const {
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || !Applies(t.Ymd())) return t;
    if (direction == 1)
        t.NextHour();
    else
        t.PrevHour();
    return t;
}

// The date only decides whether the period applies. A change of day is lost here: hour 23 plus one
// gives 0 and nothing tells the caller.
int CDaylightInfo::ShiftHour(int hour, const DATETIME& date, int direction) const {
    if (!Applies(date.Ymd())) return hour;
    return WrapHour(direction == 1 ? hour + 1 : hour - 1);
}

// Entry 0 exists from the start, so the name and zone look-ups have a valid element even before
// Load.
CReferMgr::CReferMgr() {
    list_.emplace_back();
}

void CReferMgr::Load() {
    Load("..\\cfg\\TimeZone.ini", "..\\cfg\\daylight.ini");
}

// Rebuilds the zone list, then the selection, then the daylight periods of the exchanges. The
// order matters for the selection, which is checked against the finished list. The zone file's
// path is kept because GetExchangeName reads from it later.
void CReferMgr::Load(const char* timeZoneFile, const char* daylightFile) {
    timeZoneFile_ = timeZoneFile;
    int total = plat::IniReadInt("Parameter", "TotalNum", 0, timeZoneFile);
    if (total < 0) total = 0;
    if (total > 1000) total = 1000; // a corrupt count does not make the loop run for ever
    list_.clear();
    list_.emplace_back();
    for (int i = 1; i <= total; ++i) {
        char section[32];
        std::snprintf(section, sizeof(section), "Refer%d", i);
        char name[32] = {};
        plat::IniReadString(section, "Name", "", name, sizeof(name), timeZoneFile);
        // Skipped sections leave no hole: if Refer2 has no name, Refer3 gets index 2. Indexes
        // therefore count the kept entries, not the section numbers.
        if (!name[0]) continue;
        long zone = 0;
        std::string zoneText = plat::IniReadString(section, "TimeZone", "0", timeZoneFile);
        if (!ParseWholeNumber(zoneText, &zone) || !IsZoneHours(zone)) continue;
        CReferInfo info;
        info.zone = static_cast<int32_t>(zone);
        info.name = name;
        info.daylight.Read(timeZoneFile, section);
        list_.push_back(info);
    }
    current_ = SettingIniInt("Parameter", "TimeZone", 0);
    if (current_ < 0 || current_ >= GetCount()) current_ = 0;
    daylight_.clear();
    for (const std::string& section : plat::IniSectionNames(daylightFile)) {
        CDaylightInfo info;
        info.Read(daylightFile, section.c_str());
        // The section name is the key; GetDaylightInfo looks it up by the short name of the
        // exchange.
        daylight_[section] = info;
    }
}

// An index outside the list selects entry 0, so ReferZone can use current_ without a check.
void CReferMgr::SetCurrent(int index) {
    current_ = index >= 0 && index < GetCount() ? index : 0;
    SaveCurrent();
}

void CReferMgr::SaveCurrent() {
    SettingIniSetInt("Parameter", "TimeZone", current_, 0);
}

// The reference points into list_, so a later Load makes it invalid.
const std::string& CReferMgr::GetName(int index) const {
    if (index < 0 || index >= GetCount()) return list_[0].name;
    return list_[index].name;
}

bool CReferMgr::ValidMarket(int market) const {
    return market >= 0 && market < GetMarketCount();
}

// Indexes the market table unchecked, so callers test ValidMarket first. A zone out of range
// becomes NO_ZONE, which turns conversions for that market off.
int CReferMgr::MarketZone(int market) const {
    int zone = MarketTable.info[market].zoneHours;
    return IsZoneHours(zone) ? zone : NO_ZONE;
}

// Supplies the date for times that carry none. A market without a data object falls back to the
// date of CurrentDateTime.
DATETIME CReferMgr::MarketTradingDate(int market) const {
    if (const TMarketData* md = MarketTable.markets[market].get()) return md->NightTradeDayOfMarketTime();
    DATETIME d{};
    d.FromPackTime(CurrentDateTime);
    d.ClearTime();
    return d;
}

int CReferMgr::GetExchangeName(int market, char* buf, int size) const {
    if (!ValidMarket(market)) return 0;
    char scratch[2];
    // With no buffer the name is read into a scratch array, and the size passed in is ignored.
    if (!buf) {
        buf = scratch;
        size = sizeof(scratch);
    }
    if (size <= 0) return 0;
    std::string section = ShortNameOf(MarketTable.info[market]);
    return static_cast<int>(plat::IniReadString(section.c_str(), "Name", "\xbd\xbb\xd2\xd7\xcb\xf9", buf,
                                                static_cast<uint32_t>(size), timeZoneFile_));
}

// Tries the exact key first and only then scans the map without regard to case. The pointer is
// into daylight_ and is valid until the next Load; null means that no daylight shift is made.
const CDaylightInfo* CReferMgr::GetDaylightInfo(int market) const {
    if (!ValidMarket(market)) return nullptr;
    std::string key = ShortNameOf(MarketTable.info[market]);
    auto it = daylight_.find(key);
    if (it != daylight_.end()) return &it->second;
    for (const auto& [k, v] : daylight_)
        if (plat::GbkCompareNoCase(k, key) == 0) return &v;
    return nullptr;
}

PACKTIME CReferMgr::ShiftPackTime(PACKTIME t, int fromZone, int toZone, int direction,
                                  const CDaylightInfo* period) {
    // NO_ZONE is a marker and no offset, so it must be caught before the arithmetic below.
    if (fromZone == NO_ZONE || toZone == NO_ZONE) return t;
    if (period) t = period->ShiftPackTime(t, direction);
    // The hour is read after the daylight step, which may have changed it. From zone 8 to zone -5,
    // 10:00 gives -3, which becomes 21:00 of the day before.
    int h = toZone + PackedHour(t) - fromZone;
    if (h > 23) {
        NextPackedDay(t);
        h -= 24;
    } else if (h < 0) {
        PrevPackedDay(t);
        h += 24;
    }
    return WithHour(t, h);
}

DATETIME CReferMgr::ShiftDateTime(DATETIME t, int fromZone, int toZone, int direction,
                                  const CDaylightInfo* period) {
    if (fromZone == NO_ZONE || toZone == NO_ZONE) return t;
    if (period) t = period->ShiftDateTime(t, direction);
    int h = toZone + t.hour - fromZone;
    if (h > 23) {
        t.NextDay();
        h -= 24;
    } else if (h < 0) {
        t.PrevDay();
        h += 24;
    }
    t.hour = h;
    return t;
}

int CReferMgr::ShiftHour(int hour, int fromZone, int toZone, const DATETIME& date, int direction,
                         const CDaylightInfo* period) {
    if (fromZone == NO_ZONE || toZone == NO_ZONE) return hour;
    if (period) hour = period->ShiftHour(hour, date, direction);
    // Only an hour comes back, so callers that need the changed day must use ShiftPackTime or
    // ShiftDateTime.
    return WrapHour(toZone + hour - fromZone);
}

uint32_t CReferMgr::ShiftHms(uint32_t t, int fromZone, int toZone, const DATETIME& date, int direction,
                             const CDaylightInfo* period) {
    // The hour sits in the six bits from bit 12. The bits below stay as they are, since zones
    // differ by whole hours.
    int hour = static_cast<int>((t >> 12) & 0x3F);
    int shifted = ShiftHour(hour, fromZone, toZone, date, direction, period);
    return (t & ~(0x3Fu << 12)) | ((static_cast<uint32_t>(shifted) & 0x3F) << 12);
}

PACKTIME CReferMgr::ExchangeToReferPacked(int market, PACKTIME t) const {
    if (!ValidMarket(market)) return t;
    // Only the daylight period of the exchange enters; the reference side is taken at its plain
    // zone offset.
    return ShiftPackTime(t, MarketZone(market), ReferZone(), 0, GetDaylightInfo(market));
}

PACKTIME CReferMgr::ExchangeToUtc(int market, PACKTIME t) const {
    if (!ValidMarket(market)) return t;
    return ShiftPackTime(t, MarketZone(market), 0, 0, GetDaylightInfo(market));
}

PACKTIME CReferMgr::UtcToExchange(int market, PACKTIME t) const {
    if (!ValidMarket(market)) return t;
    // Mirror of ExchangeToUtc. In zone -6 with daylight time, 18:00 UTC goes to 19:00 and then to
    // 13:00; the way back goes through 12:00 to 18:00.
    return ShiftPackTime(t, 0, MarketZone(market), 1, GetDaylightInfo(market));
}

PACKTIME CReferMgr::UtcToRefer(PACKTIME t) const {
    // Here the period comes from the selected list entry, not from an exchange.
    return ShiftPackTime(t, 0, ReferZone(), 1, &list_[current_].daylight);
}

DATETIME CReferMgr::ExchangeToRefer(int market, const DATETIME& t) const {
    if (!ValidMarket(market)) return t.ExtendedToNormal(WorkdayMgr().GetFridayEx(0));
    // Folding comes before the zone shift, because the single 24-hour step there counts on an
    // ordinary clock hour.
    DATETIME folded = t.ExtendedToNormal(WorkdayMgr().GetFridayEx(market));
    return ShiftDateTime(folded, MarketZone(market), ReferZone(), 0, GetDaylightInfo(market));
}

DATETIME CReferMgr::ReferToExchange(int market, const DATETIME& t) const {
    if (!ValidMarket(market)) return t;
    DATETIME folded = t.ExtendedToNormal(WorkdayMgr().GetFridayEx(market));
    return ShiftDateTime(folded, ReferZone(), MarketZone(market), 1, GetDaylightInfo(market));
}

DATETIME CReferMgr::UtcToExchangeDateTime(int market, const DATETIME& t) const {
    if (!ValidMarket(market)) return t;
    DATETIME folded = t.ExtendedToNormal(WorkdayMgr().GetFridayEx(market));
    return ShiftDateTime(folded, 0, MarketZone(market), 1, GetDaylightInfo(market));
}

uint32_t CReferMgr::ExchangeToReferHms(int market, uint32_t hms) const {
    int hour = static_cast<int>((hms >> 12) & 0x3F);
    // The six-bit field can hold up to 63, so one step may not be enough: 50 goes to 26 and then
    // to 2. This is done for an unknown market too.
    while (hour > 23)
        hour -= 24;
    hms = (hms & ~(0x3Fu << 12)) | (static_cast<uint32_t>(hour) << 12);
    if (!ValidMarket(market)) return hms;
    return ShiftHms(hms, MarketZone(market), ReferZone(), MarketTradingDate(market), 0,
                    GetDaylightInfo(market));
}

int CReferMgr::ExchangeToReferHour(int market, int hour) const {
    if (!ValidMarket(market)) return hour;
    return ShiftHour(hour, MarketZone(market), ReferZone(), MarketTradingDate(market), 0,
                     GetDaylightInfo(market));
}

// Built on the first call, with entry 0 alone in its list until Load is called.
CReferMgr& ReferMgr() {
    static CReferMgr instance;
    return instance;
}
