// Time zones of the system's tz database (TZif files): the offset of a named zone at an instant and
// the daylight-saving period of a year, in place of the zone records of the Windows registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

struct ZoneOffset {
    int32_t utcOffsetSeconds = 0; // east of UTC
    bool isDst = false;
};

// The folder of the tz database ("/usr/share/zoneinfo" unless TZDIR names another).
std::string ZoneInfoFolder();

// Offset of an IANA zone ("Europe/London") at a Unix time. False when the zone is unknown or its
// file is malformed. Zone names with ".." or a leading '/' are refused.
bool ZoneOffsetAt(std::string_view zone, int64_t unixSeconds, ZoneOffset* out);

// Standard (non-daylight) offset of the zone in a year, in seconds east of UTC.
bool ZoneStandardOffset(std::string_view zone, int year, int32_t* seconds);

// Daylight-saving period of a year as local dates: begin = first day of daylight time, end = the
// day standard time returns (yyyymmdd), bias in minutes. False when the zone keeps no daylight
// time that year or is unknown.
bool ZoneDaylightPeriod(std::string_view zone, int year, uint32_t* beginYmd, uint32_t* endYmd,
                        int32_t* biasMinutes);

// Forgets the parsed zone files.
void ZoneCacheClear();

} // namespace plat
