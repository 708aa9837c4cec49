// Time zones read from the system's tz database (TZif version 1-4 files with their POSIX footer).
#include "platform/TimeZone.h"

#include "platform/SysTime.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

namespace plat {
namespace {

// Answers what UTC offset a named zone has at a Unix time and when its daylight time runs in a
// year. The public calls go through LoadZone, which reads a zone file once, has ParseTzif turn it
// into a ZoneData, and caches the result under a mutex. OffsetOf then picks the offset from the
// recorded transitions or, past the last one, from the POSIX footer that ParsePosix decoded.
// ParseTzif checks counts and type indexes up front, and OffsetOf relies on that when it indexes
// without checks. The period and standard-offset queries sample OffsetOf across the year.
struct TransitionType {
    int32_t offset = 0;
    bool isDst = false;
};

// One rule "Mm.w.d/time" of a POSIX TZ string.
struct PosixRule {
    // week runs from 1 to 5, where 5 means the last such weekday of the month; weekday 0 is
    // Sunday. The time defaults to 02:00 local, which is 7200 seconds.
    int month = 0, week = 0, weekday = 0;
    int32_t timeSeconds = 7200;
};

struct PosixTz {
    // Set as soon as the standard name and offset parse. hasDst needs both rules as well, so a
    // footer with a broken daylight part still yields the standard offset.
    bool valid = false;
    int32_t stdOffset = 0; // east of UTC
    bool hasDst = false;
    int32_t dstOffset = 0;
    PosixRule start, end;
};

struct ZoneData {
    // times is searched as an ascending list, and typeOf[k] is the index into types that takes
    // effect at times[k].
    std::vector<int64_t> times;
    std::vector<uint8_t> typeOf;
    std::vector<TransitionType> types;
    PosixTz footer;
};

// The file stores numbers big-endian, so they are assembled byte by byte; this works on any host
// order and at any alignment.
uint32_t Be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
int64_t Be64(const unsigned char* p) {
    return static_cast<int64_t>((uint64_t(Be32(p)) << 32) | Be32(p + 4));
}

// "[+-]hh[:mm[:ss]]" as seconds; advances s.
bool ParseHms(const std::string& s, size_t& i, int32_t* out) {
    // The sign covers the whole value: "-5:30" gives -(5*3600 + 30*60) = -19800. Minutes and
    // seconds may be missing, but without an hour digit the parse fails.
    int sign = 1;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? -1 : 1;
    int32_t parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') {
            if (k == 0) return false;
            break;
        }
        int v = 0;
        // The bound on v stops the digit loop after at most four digits, so a long run of digits
        // cannot overflow the int.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 1000)
            v = v * 10 + (s[i++] - '0');
        parts[k] = v;
        if (k < 2 && i < s.size() && s[i] == ':')
            ++i;
        else
            break;
    }
    *out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

// Steps over a zone abbreviation without keeping it: either a quoted form such as "<+03>" or at
// least three ASCII letters.
bool ParseName(const std::string& s, size_t& i) {
    if (i < s.size() && s[i] == '<') {
        size_t close = s.find('>', i);
        if (close == std::string::npos) return false;
        i = close + 1;
        return true;
    }
    size_t start = i;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z')))
        ++i;
    return i - start >= 3;
}

bool ParseRule(const std::string& s, size_t& i, PosixRule* r) {
    if (i >= s.size() || s[i] != 'M') return false; // Julian-day forms are not used by the zones we need
    ++i;
    int vals[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        int v = 0;
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100)
            v = v * 10 + (s[i++] - '0');
        vals[k] = v;
        if (k < 2) {
            if (i >= s.size() || s[i] != '.') return false;
            ++i;
        }
    }
    r->month = vals[0];
    r->week = vals[1];
    r->weekday = vals[2];
    if (r->month < 1 || r->month > 12 || r->week < 1 || r->week > 5 || r->weekday > 6) return false;
    r->timeSeconds = 7200;
    if (i < s.size() && s[i] == '/') {
        ++i;
        if (!ParseHms(s, i, &r->timeSeconds)) return false;
    }
    return true;
}

PosixTz ParsePosix(const std::string& s) {
    PosixTz tz;
    size_t i = 0;
    int32_t off = 0;
    if (!ParseName(s, i) || !ParseHms(s, i, &off)) return tz;
    // POSIX counts offsets west of UTC as positive, hence the negation: "EST5" becomes -18000
    // seconds east.
    tz.stdOffset = -off;
    tz.valid = true;
    if (i >= s.size()) return tz;
    if (!ParseName(s, i)) return tz;
    // Daylight time is one hour ahead of standard unless the string gives its own offset after the
    // second name.
    tz.dstOffset = tz.stdOffset + 3600;
    if (i < s.size() && s[i] != ',') {
        if (!ParseHms(s, i, &off)) return tz;
        tz.dstOffset = -off;
    }
    if (i >= s.size() || s[i] != ',') return tz;
    ++i;
    if (!ParseRule(s, i, &tz.start) || i >= s.size() || s[i] != ',') return tz;
    ++i;
    if (!ParseRule(s, i, &tz.end)) return tz;
    tz.hasDst = true;
    return tz;
}

// Unix time of a rule's local wall-clock instant in a year, given the offset in force before it.
int64_t RuleInstant(const PosixRule& r, int year, int32_t offsetBefore) {
    SystemTime st;
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = static_cast<uint16_t>(r.month);
    st.wDay = 1;
    int64_t first = UtcToUnix(st) / 1000;
    // The added 7 keeps the result in 0..6 for days before 1970, where the remainder is negative.
    int firstWeekday = static_cast<int>(((first / 86400) % 7 + 4 + 7) % 7); // 1970-01-01 was a Thursday
    // Day of the first matching weekday plus whole weeks. March 2024 began on a Friday (5), so
    // M3.2.0 gives 1 + (0-5+7)%7 + 7 = 10.
    int day = 1 + (r.weekday - firstWeekday + 7) % 7 + (r.week - 1) * 7;
    int dim = DaysInMonth(year, r.month);
    // Week 5 can run past the month's end: M10.5.0 in 2024 gives 34, which steps back to 27, the
    // last Sunday.
    while (day > dim)
        day -= 7;
    return first + int64_t(day - 1) * 86400 + r.timeSeconds - offsetBefore;
}

ZoneOffset FooterOffset(const PosixTz& tz, int64_t t) {
    ZoneOffset z{tz.stdOffset, false};
    if (!tz.hasDst) return z;
    int year = UnixToUtc(t * 1000).wYear;
    // Each rule is written in the wall clock in force just before it, so the start is converted
    // with the standard offset and the end with the daylight one.
    int64_t start = RuleInstant(tz.start, year, tz.stdOffset);
    int64_t end = RuleInstant(tz.end, year, tz.dstOffset);
    // South of the equator daylight time starts late in the year and ends early in it, so start >
    // end and the period wraps around New Year.
    bool inDst = start < end ? (t >= start && t < end) : (t >= start || t < end);
    if (inDst) z = ZoneOffset{tz.dstOffset, true};
    return z;
}

std::shared_ptr<ZoneData> ParseTzif(const std::string& bytes) {
    auto data = std::make_shared<ZoneData>();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    if (size < 44 || bytes.compare(0, 4, "TZif") != 0) return nullptr;
    auto counts = [&](size_t at, uint32_t c[6]) {
        // The six counts begin 20 bytes into the 44-byte header.
        for (int k = 0; k < 6; ++k)
            c[k] = Be32(p + at + 20 + 4 * k);
    };
    uint32_t c[6];
    counts(0, c);
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    size_t v1Len = size_t(c[3]) * 5 + size_t(c[4]) * 6 + c[5] + size_t(c[2]) * 8 + c[1] + c[0];
    size_t at = 44;
    int timeSize = 4;
    if (p[4] >= '2') {
        // From version 2 on, a second header and block with 64-bit times follow the first block,
        // which is skipped by its computed length.
        at = 44 + v1Len;
        if (at + 44 > size || bytes.compare(at, 4, "TZif") != 0) return nullptr;
        counts(at, c);
        at += 44;
        timeSize = 8;
    }
    size_t need =
        size_t(c[3]) * (timeSize + 1) + size_t(c[4]) * 6 + c[5] + size_t(c[2]) * (timeSize + 4) + c[1] + c[0];
    // All reads below rely on this size check. At least one type must exist because OffsetOf falls
    // back to types[0], and a one-byte index cannot reach past 256.
    if (at + need > size || c[4] == 0 || c[4] > 256) return nullptr;
    for (uint32_t k = 0; k < c[3]; ++k)
        data->times.push_back(timeSize == 8 ? Be64(p + at + 8 * k)
                                            : static_cast<int32_t>(Be32(p + at + 4 * k)));
    at += size_t(c[3]) * timeSize;
    for (uint32_t k = 0; k < c[3]; ++k) {
        if (p[at + k] >= c[4]) return nullptr;
        data->typeOf.push_back(p[at + k]);
    }
    at += c[3];
    for (uint32_t k = 0; k < c[4]; ++k) {
        const unsigned char* t = p + at + 6 * k;
        data->types.push_back({static_cast<int32_t>(Be32(t)), t[4] != 0});
    }
    // at already stands past the times and their indexes, so adding the rest of the block lands on
    // the newline that opens the footer.
    at += need - size_t(c[3]) * (timeSize + 1);
    if (timeSize == 8 && at < size && p[at] == '\n') {
        size_t endLine = bytes.find('\n', at + 1);
        if (endLine != std::string::npos) data->footer = ParsePosix(bytes.substr(at + 1, endLine - at - 1));
    }
    return data;
}

// Guards the cache and is held while a file is read, so two threads never parse the same zone at
// once.
std::mutex cacheMutex;
std::map<std::string, std::shared_ptr<ZoneData>>& Cache() {
    static std::map<std::string, std::shared_ptr<ZoneData>> cache;
    return cache;
}

std::shared_ptr<ZoneData> LoadZone(std::string_view zone) {
    // The zone name becomes part of a path, so names that could leave the database folder are
    // turned away before any file is opened.
    if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string_view::npos) return nullptr;
    std::string key(zone);
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto it = Cache().find(key);
    if (it != Cache().end()) return it->second;
    std::ifstream in(ZoneInfoFolder() + "/" + key, std::ios::binary);
    std::shared_ptr<ZoneData> data;
    if (in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        data = ParseTzif(ss.str());
    }
    // A failed load is stored as null too, so an unknown zone is not looked for on disk again
    // until ZoneCacheClear.
    Cache()[key] = data;
    return data;
}

ZoneOffset OffsetOf(const ZoneData& z, int64_t t) {
    // Finds the first transition later than t; the one before it is in force. A t equal to a
    // transition already gets the new offset.
    auto it = std::upper_bound(z.times.begin(), z.times.end(), t);
    if (it == z.times.end() && z.footer.valid) return FooterOffset(z.footer, t);
    // Before the first recorded transition, the first non-daylight type stands in.
    if (it == z.times.begin()) {
        for (const TransitionType& tt : z.types)
            if (!tt.isDst) return {tt.offset, false};
        return {z.types[0].offset, z.types[0].isDst};
    }
    const TransitionType& tt = z.types[z.typeOf[(it - z.times.begin()) - 1]];
    return {tt.offset, tt.isDst};
}

uint32_t LocalYmd(int64_t t, int32_t offset) {
    SystemTime st = UnixToUtc((t + offset) * 1000);
    return uint32_t(st.wYear) * 10000 + st.wMonth * 100 + st.wDay;
}

int64_t YearStart(int year) {
    SystemTime st;
    st.wYear = static_cast<uint16_t>(year);
    st.wMonth = 1;
    st.wDay = 1;
    return UtcToUnix(st) / 1000;
}

} // namespace

std::string ZoneInfoFolder() {
    const char* dir = std::getenv("TZDIR");
    return dir && *dir ? dir : "/usr/share/zoneinfo";
}

bool ZoneOffsetAt(std::string_view zone, int64_t unixSeconds, ZoneOffset* out) {
    auto z = LoadZone(zone);
    if (!z || !out) return false;
    *out = OffsetOf(*z, unixSeconds);
    return true;
}

bool ZoneStandardOffset(std::string_view zone, int year, int32_t* seconds) {
    auto z = LoadZone(zone);
    if (!z || !seconds) return false;
    int64_t t = YearStart(year);
    // Weekly samples are enough to hit standard time; if each one is daylight time, the offset at
    // the start of the year is returned.
    for (int day = 0; day < 366; day += 7) {
        ZoneOffset o = OffsetOf(*z, t + int64_t(day) * 86400);
        if (!o.isDst) {
            *seconds = o.utcOffsetSeconds;
            return true;
        }
    }
    *seconds = OffsetOf(*z, t).utcOffsetSeconds;
    return true;
}

bool ZoneDaylightPeriod(std::string_view zone, int year, uint32_t* beginYmd, uint32_t* endYmd,
                        int32_t* biasMinutes) {
    auto z = LoadZone(zone);
    if (!z) return false;
    // The range is a day wider on both sides because the local year starts before or after the UTC
    // one; the year test on ymd drops the extra switches.
    int64_t start = YearStart(year) - 86400, stop = YearStart(year + 1) + 86400;
    ZoneOffset prev = OffsetOf(*z, start);
    uint32_t begin = 0, end = 0;
    int32_t stdOffset = prev.utcOffsetSeconds, dstOffset = 0;
    // Zone rules switch on whole hours or half hours; a 15-minute step finds every switch.
    for (int64_t t = start + 900; t < stop; t += 900) {
        ZoneOffset cur = OffsetOf(*z, t);
        // A change of offset with the same daylight flag is no switch, but prev must follow it so
        // that the bias is taken from the offsets right at the switch.
        if (cur.isDst == prev.isDst) {
            prev = cur;
            continue;
        }
        uint32_t ymd = LocalYmd(t, cur.utcOffsetSeconds);
        if (ymd / 10000 == uint32_t(year)) {
            if (cur.isDst) {
                begin = ymd;
                dstOffset = cur.utcOffsetSeconds;
                stdOffset = prev.utcOffsetSeconds;
            } else {
                end = ymd;
                stdOffset = cur.utcOffsetSeconds;
                dstOffset = prev.utcOffsetSeconds;
            }
        }
        prev = cur;
    }
    // Both switches must fall in the year. For London in 2024 the result is 20240331, 20241027 and
    // a bias of 60. In southern zones begin is later than end.
    if (begin == 0 || end == 0) return false;
    if (beginYmd) *beginYmd = begin;
    if (endYmd) *endYmd = end;
    if (biasMinutes) *biasMinutes = (dstOffset - stdOffset) / 60;
    return true;
}

// Callers inside a query hold their own shared_ptr, so clearing the cache does not pull the data
// from under them.
void ZoneCacheClear() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    Cache().clear();
}

} // namespace plat
