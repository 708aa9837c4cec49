// The trading calendar: holidays, extra workdays and the Friday night-session setting per exchange.
#include "marketdata/WorkdayMgr.h"

#include "marketdata/MarketData.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>

namespace {

// Exact key first, then the first key that matches ignoring letter case.
template <typename Map> const typename Map::mapped_type* FindNoCase(const Map& map, const std::string& key) {
    // The result points into the map and is good only until that entry is replaced or removed, as
    // by the next Load. Null means that neither way found the key.
    auto it = map.find(key);
    if (it != map.end()) return &it->second;
    for (const auto& [k, v] : map)
        if (plat::GbkCompareNoCase(k, key) == 0) return &v;
    return nullptr;
}

// Decimal value of a piece: leading blanks skipped, reading stops at the first non-digit.
int PieceNumber(const std::string& piece) {
    size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'))
        ++i;
    int n = 0;
    // The limit on n prevents overflow: "123456" stops at 1234, which is still no day of a month.
    // A piece without digits gives 0, and "4x" gives 4.
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9' && n < 1000; ++i)
        n = n * 10 + (piece[i] - '0');
    return n;
}

} // namespace

// Delimiters inside quotes do not split: 1,"2,3",4 gives the three pieces 1 and 2,3 and 4. Empty
// pieces are left out, and out is added to, not cleared. False means a quote was left open; the
// pieces read so far are in out all the same.
bool CXDayInfo::SplitString(const char* text, const char* delimiters, std::vector<std::string>& out) {
    if (!text) return true;
    std::string piece;
    char quote = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        bool isQuote = c == '"' || c == '\'';
        // A backslash counts only before a quote, and inside quotes only before the kind that is
        // open. Elsewhere it is an ordinary character. Reading p[1] is allowed at the last
        // character too, where it is the terminator.
        if (c == '\\' && (p[1] == '"' || p[1] == '\'') && (!quote || p[1] == quote)) {
            piece += *++p;
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                piece += c;
            continue;
        }
        if (isQuote) {
            quote = c;
        } else if (delimiters && std::strchr(delimiters, c)) {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // The last piece has no delimiter after it, so it is stored here.
    if (!piece.empty()) out.push_back(piece);
    return quote == 0;
}

void CXDayInfo::Load(const char* file, const char* section) {
    Load(plat::IniSnapshot(file), section);
}

// Reads one key per month. For April, "4, 5,40" enters "0404" with 4 and "0405" with 5, and drops
// 40. The days of an earlier load are removed first.
void CXDayInfo::Load(const plat::IniSnapshot& file, const char* section) {
    days_.clear();
    for (int m = 1; m <= 12; ++m) {
        char key[8];
        std::snprintf(key, sizeof(key), "%02d", m);
        std::string value = file.ReadString(section, key, "");
        // A month key written with one digit ("4=" instead of "04=") means the same month.
        if (value.empty() && m < 10) value = file.ReadString(section, std::to_string(m), "");
        if (value.empty()) continue;
        std::vector<std::string> pieces;
        SplitString(value.c_str(), ",", pieces);
        for (const std::string& piece : pieces) {
            int n = PieceNumber(piece);
            if (n < 1 || n > 31) continue; // not a day of a month: never matches anyway
            // The key always has two-digit day so that "4" and "04" are the same day.
            char dayKey[8];
            std::snprintf(dayKey, sizeof(dayKey), "%02d%02d", m, n);
            days_[dayKey] = n;
        }
    }
}

// The year is not looked at, because the section name carries it and FindDay has already chosen
// the section. The range check also ensures that the four-digit key fits its buffer.
bool CXDayInfo::Contains(const DATETIME& date) const {
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return false;
    char key[8];
    std::snprintf(key, sizeof(key), "%02d%02d", date.month, date.day);
    auto it = days_.find(key);
    return it != days_.end() && it->second == date.day;
}

// Section names become the map keys unchanged. FindDay expects them as short name, hyphen and
// four-digit year.
void CWorkdayMgr::LoadDayFile(const char* file, DayMap& map) {
    map.clear();
    // The file is found and read once for all its sections.
    const plat::IniSnapshot days(file);
    for (const std::string& section : days.SectionNames()) {
        CXDayInfo info;
        info.Load(days, section.c_str());
        map[section] = std::move(info);
    }
}

void CWorkdayMgr::LoadFridayEx(const char* file) {
    fridayEx_.clear();
    const plat::IniSnapshot friday(file);
    for (const std::string& section : friday.SectionNames()) {
        int flag = friday.ReadInt(section, "Flag", 0);
        int value = friday.ReadInt(section, "Value", -1);
        // An entry counts only with a Flag other than 0 and a Value that is present; the default
        // of -1 drops sections without one.
        if (flag == 0 || value < 0) continue;
        if (value % 100 > 59 || value / 100 > 23) continue; // not a time of day
        // Value is written as hours and minutes and is stored as minutes since the midnight
        // before, one day on: 230 becomes 2 * 60 + 30 + 1440 = 1590, which is 02:30 of the next
        // day.
        fridayEx_[section] = value / 100 * 60 + value % 100 + 1440;
    }
}

void CWorkdayMgr::Load(const char* holidayFile, const char* extraWorkdayFile, const char* fridayFile) {
    LoadDayFile(holidayFile, holidays_);
    LoadDayFile(extraWorkdayFile, extraWorkdays_);
    LoadFridayEx(fridayFile);
}

// An unknown market has no days in either map, so IsTradingDay then decides by the weekend alone.
bool CWorkdayMgr::FindDay(int market, const DATETIME& date, const DayMap& map) const {
    if (market < 0 || market >= GetMarketCount()) return false;
    return FindDay(ShortNameOf(MarketTable.info[market]), date, map);
}

bool CWorkdayMgr::FindDay(const std::string& shortName, const DATETIME& date, const DayMap& map) {
    char key[48];
    // Cutting the name to 31 bytes keeps the key within its buffer: 31 + 1 + 4 characters and the
    // terminator for a four-digit year.
    std::snprintf(key, sizeof(key), "%.31s-%04d", shortName.c_str(), date.year);
    const CXDayInfo* info = FindNoCase(map, key);
    return info && info->Contains(date);
}

bool CWorkdayMgr::IsHoliday(int market, const DATETIME& date) const {
    return FindDay(market, date, holidays_);
}

bool CWorkdayMgr::IsExtraWorkday(int market, const DATETIME& date) const {
    return FindDay(market, date, extraWorkdays_);
}

// The order sets the priority: a holiday wins over an extra workday, and both win over the weekend
// rule. A Saturday listed as an extra workday is a trading day, unless it is listed as a holiday
// too.
bool CWorkdayMgr::IsTradingDay(int market, const DATETIME& date) const {
    if (IsHoliday(market, date)) return false;
    if (IsExtraWorkday(market, date)) return true;
    return !date.IsWeekend();
}

// The same order as IsTradingDay, for callers with a short name and no market index. A change to
// one has to be made in the other.
bool CWorkdayMgr::IsTradingDayOf(const std::string& shortName, const DATETIME& date) const {
    if (FindDay(shortName, date, holidays_)) return false;
    if (FindDay(shortName, date, extraWorkdays_)) return true;
    return !date.IsWeekend();
}

// Three kinds of answer: 0 for an unknown market, -1 for a market without an entry, otherwise
// minutes from 1440 up. Callers ask for >= 0 to learn whether the Friday setting exists.
int CWorkdayMgr::GetFridayEx(int market) const {
    if (market < 0 || market >= GetMarketCount()) return 0;
    const int32_t* v = FindNoCase(fridayEx_, ShortNameOf(MarketTable.info[market]));
    return v ? *v : -1;
}

// A market that closes before minute 1440 has no session past midnight, so the date stays.
// Otherwise it moves on one day, and with a Friday setting also over the weekend: Friday gives
// Saturday and then Monday. Without the setting Friday gives Saturday. Holidays are not considered
// here.
DATETIME CWorkdayMgr::NightToTradeDay(int market, const DATETIME& date) const {
    if (market < 0 || market >= GetMarketCount()) return date;
    DATETIME d = date;
    d.ClearTime();
    if (MarketTable.info[market].closeMinute < 1440) return d;
    d.NextDay();
    if (GetFridayEx(market) >= 0) {
        int w = d.DayOfWeek();
        if (w == 6) { // the night began on Friday
            d.NextDay();
            d.NextDay();
        } else if (w == 0) {
            d.NextDay();
        }
    }
    return d;
}

DATETIME CWorkdayMgr::NightToTradingDay(int market, const DATETIME& date) const {
    DATETIME d = NightToTradeDay(market, date);
    if (market < 0 || market >= GetMarketCount()) return d;
    // Long holidays are at most a few weeks; a calendar that closes longer is not followed further.
    for (int i = 0; i < 60 && !IsTradingDay(market, d); ++i)
        d.NextDay();
    return d;
}

// Goes the way of NightToTradeDay backwards: with a Friday setting, Monday gives Sunday and then
// Friday. Holidays are not looked at, so it does not undo the extra days that NightToTradingDay
// skips.
DATETIME CWorkdayMgr::TradeDayToNight(int market, const DATETIME& date) const {
    if (market < 0 || market >= GetMarketCount()) return date;
    DATETIME d = date;
    d.ClearTime();
    if (MarketTable.info[market].closeMinute < 1440) return d;
    d.PrevDay();
    if (GetFridayEx(market) >= 0) {
        int w = d.DayOfWeek();
        if (w == 0) { // the trading day is a Monday
            d.PrevDay();
            d.PrevDay();
        } else if (w == 6) {
            d.PrevDay();
        }
    }
    return d;
}

CWorkdayMgr& WorkdayMgr() {
    // Created at the first call and shared by all callers. Until Load has run its maps are empty,
    // and only weekends count as closed.
    static CWorkdayMgr instance;
    return instance;
}
