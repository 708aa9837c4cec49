// The trading calendar: holidays, extra workdays and the Friday night-session setting per exchange,
// and the mapping between a night session's evening date and its trading day.
#pragma once

#include "marketdata/DateTime.h"
#include "platform/Ini.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The listed days of one exchange-year: "MMDD" -> day number.
class CXDayInfo {
public:
    virtual ~CXDayInfo() = default;

    void Load(const char* file, const char* section);
    void Load(const plat::IniSnapshot& file, const char* section);
    bool Contains(const DATETIME& date) const;
    size_t Size() const { return days_.size(); }
    // Splits text at any delimiter character; quoted runs keep delimiters; empty pieces vanish.
    // False when a quoted run is left open.
    static bool SplitString(const char* text, const char* delimiters, std::vector<std::string>& out);

private:
    std::map<std::string, int32_t> days_;
};

class CWorkdayMgr {
public:
    virtual ~CWorkdayMgr() = default;

    void Load(const char* holidayFile, const char* extraWorkdayFile, const char* fridayFile);
    void Load() { Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini"); }

    bool IsHoliday(int market, const DATETIME& date) const;
    bool IsExtraWorkday(int market, const DATETIME& date) const;
    bool IsTradingDay(int market, const DATETIME& date) const;
    // As IsTradingDay, for the market of that short name (the name of its sections in the files), whether
    // or not a market table is loaded.
    bool IsTradingDayOf(const std::string& shortName, const DATETIME& date) const;
    // The trading day a night session starting on date belongs to; holidays are not consulted.
    DATETIME NightToTradeDay(int market, const DATETIME& date) const;
    // As NightToTradeDay, then forward over days that do not trade (a night before a holiday
    // week belongs to the first trading day after it).
    DATETIME NightToTradingDay(int market, const DATETIME& date) const;
    DATETIME TradeDayToNight(int market, const DATETIME& date) const;
    // FridayEx minute (hh*60+mm+1440); -1 when none; 0 for a market index out of range.
    int GetFridayEx(int market) const;

private:
    using DayMap = std::map<std::string, CXDayInfo>;
    static void LoadDayFile(const char* file, DayMap& map);
    void LoadFridayEx(const char* file);
    bool FindDay(int market, const DATETIME& date, const DayMap& map) const;
    static bool FindDay(const std::string& shortName, const DATETIME& date, const DayMap& map);

    DayMap holidays_;
    DayMap extraWorkdays_;
    std::map<std::string, int32_t> fridayEx_;
};

// The process-wide calendar.
CWorkdayMgr& WorkdayMgr();
