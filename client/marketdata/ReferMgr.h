// Exchange time zones and daylight saving: the user's reference-zone list and the conversions of
// exchange time, UTC and the reference zone.
#pragma once

#include "marketdata/DateTime.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One daylight-saving period: begin <= yyyymmdd < end; only a bias of 60 shifts anything.
struct CDaylightInfo {
    uint32_t begin = 0;
    uint32_t end = 0;
    // Stays 0 in a default period, so such a period never shifts a time.
    int32_t bias = 0;

    void Read(const char* file, const char* section);
    // The end day is already outside: with begin 20240331 and end 20241027, a time on 20241027 is
    // not shifted.
    bool Applies(uint32_t ymd) const { return bias == 60 && begin <= ymd && ymd < end; }
    // direction 1 adds the daylight hour (standard to local), 0 removes it.
    PACKTIME ShiftPackTime(PACKTIME t, int direction) const;
    DATETIME ShiftDateTime(DATETIME t, int direction) const;
    int ShiftHour(int hour, const DATETIME& date, int direction) const;
};

struct CReferInfo {
    // The default makes an entry that converts nothing, which is what entry 0 of the zone list is.
    int32_t zone = NO_ZONE;
    std::string name = "\xbd\xbb\xd2\xd7\xcb\xf9"; // 交易所 (GBK)
    CDaylightInfo daylight;
};

// Holds the selectable reference zones and the daylight periods of the exchanges. The member
// conversions look up zone and period for a market and pass them to the static shift functions,
// which do the arithmetic. An unknown market leaves the zone unshifted.
class CReferMgr {
public:
    CReferMgr();
    virtual ~CReferMgr() = default;

    void Load();
    void Load(const char* timeZoneFile, const char* daylightFile);
    void SetCurrent(int index);
    void SaveCurrent();
    int GetCurrent() const { return current_; }
    int GetCount() const { return static_cast<int>(list_.size()); }
    const std::string& GetName(int index) const;
    // Gives NO_ZONE while entry 0 is selected, so conversions to the reference zone then make no
    // shift.
    int ReferZone() const { return list_[current_].zone; }
    int GetExchangeName(int market, char* buf, int size) const;
    const CDaylightInfo* GetDaylightInfo(int market) const;

    PACKTIME ExchangeToReferPacked(int market, PACKTIME t) const;
    PACKTIME ExchangeToUtc(int market, PACKTIME t) const;
    PACKTIME UtcToExchange(int market, PACKTIME t) const;
    PACKTIME UtcToRefer(PACKTIME t) const;
    DATETIME ExchangeToRefer(int market, const DATETIME& t) const;
    DATETIME ReferToExchange(int market, const DATETIME& t) const;
    DATETIME UtcToExchangeDateTime(int market, const DATETIME& t) const;
    uint32_t ExchangeToReferHms(int market, uint32_t hms) const;
    int ExchangeToReferHour(int market, int hour) const;

    // The static functions use no member data; period may be null, and then only the zone offset
    // counts.
    static PACKTIME ShiftPackTime(PACKTIME t, int fromZone, int toZone, int direction,
                                  const CDaylightInfo* period);
    static DATETIME ShiftDateTime(DATETIME t, int fromZone, int toZone, int direction,
                                  const CDaylightInfo* period);
    static int ShiftHour(int hour, int fromZone, int toZone, const DATETIME& date, int direction,
                         const CDaylightInfo* period);
    static uint32_t ShiftHms(uint32_t t, int fromZone, int toZone, const DATETIME& date, int direction,
                             const CDaylightInfo* period);

private:
    bool ValidMarket(int market) const;
    int MarketZone(int market) const;
    DATETIME MarketTradingDate(int market) const;

    // Index into list_, kept within its bounds by Load and SetCurrent.
    int current_ = 0;
    // Not empty outside Load; element 0 is the default entry.
    std::vector<CReferInfo> list_;
    std::map<std::string, CDaylightInfo> daylight_;
    // Has a value before Load, so GetExchangeName has a file to read from at any time.
    std::string timeZoneFile_ = "..\\cfg\\TimeZone.ini";
};

// The process-wide zone manager.
CReferMgr& ReferMgr();
