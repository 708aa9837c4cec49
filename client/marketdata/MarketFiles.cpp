// Local market data files: staleness, counts, reads, history-trend days, bars and aggregation.
#include "marketdata/MarketFiles.h"

#include "foundation/BaseLib.h"
#include "foundation/UtilData.h"
#include "marketdata/DataIO.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

// Turns a security into the paths of its local data files, reads and writes those files as
// fixed-size records, and merges stored bars into chart periods. A security with no usable code or
// data folder yields an empty path, which the reads and writes after it treat as a plain failure.
// Today's tick, detail and trend files are checked for age before they are counted or read by
// index, and that check may delete them. The agent and chart loads use local data first and then,
// when given a request id, ask the server through this pointer, which is tested for null before it
// is used.
SeriesRequester* InfoSeriesRequester = nullptr;

namespace {

// An empty result means there is no path: the code was refused or the market has no data folder.
// DataFolder already ends in a separator, so folder "tick" with extension ".tk1" gives <data
// folder>tick\<code>.tk1.
std::string FilePath(const TMarketData& m, const char* folder, const char* code, const char* ext) {
    if (!IsSafeFileCode(code)) return {};
    std::string base = m.DataFolder();
    if (base.empty()) return {};
    return base + folder + "\\" + code + ext;
}

// Accepts both separators and drops the last one. A bare file name gives an empty string, which
// WriteAll takes to mean that there is no folder to create.
std::string FolderOf(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

bool ReadAll(const std::string& path, std::string* data) {
    if (path.empty()) return false;
    return plat::ReadWholeFile(plat::ResolvePath(path), data);
}

// The folder is created first, because a security's first file may be written before its folder
// exists. On failure error, if given, receives the text; on success it is left untouched.
bool WriteAll(const std::string& path, const std::string& data, std::string* error) {
    std::string folder = FolderOf(path);
    if (path.empty() || (!folder.empty() && !MakePath(folder.c_str())) ||
        !plat::WriteFileAtomic(plat::ResolvePath(path), data, false)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Copies the records byte for byte, so T must be a plain packed record whose memory layout is the
// file layout. n counts records, not bytes.
template <typename T> void Append(std::string& s, const T* p, size_t n) {
    s.append(reinterpret_cast<const char*>(p), n * sizeof(T));
}

// Returns -1 for an empty path or a file that does not open. CountRecords relies on this: -1 is
// below any header size, so a missing file counts as zero records.
int64_t FileLength(const std::string& path) {
    if (path.empty()) return -1;
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f < 0) return -1;
    int64_t len = FileGetSize(f);
    FileClose(f);
    return len;
}

// Deletes a today-file whose header says it was made on another day or before today's open.
void CheckStale(const TMarketData& m, const std::string& path) {
    if (path.empty()) return;
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f < 0) return;
    DATETIME head{};
    // The tick, detail and trend headers all begin with a DATETIME, so this one read serves the
    // three kinds of file. FileRead returns bytes, hence the comparison with the size.
    bool read = FileRead(f, &head, sizeof(head), 1) == sizeof(head);
    // Closed before the removal below, since Windows can refuse to delete a file that is still
    // open.
    FileClose(f);
    // A header that cannot be read in full also counts as stale. With openMinute 540 (09:00), a
    // file stamped 08:50 the same day has minute 530 and is deleted, but only when the status is
    // dormant or running; while the market initialises the date alone decides.
    bool stale = !read || !head.SameDate(m.marketTime) ||
                 (m.IsQuoteReady() && head.hour * 60 + head.minute < m.info.openMinute);
    if (stale) std::remove(plat::ResolvePath(path).c_str());
}

// A partly written last record is not counted. A tick file of 96 bytes holds (96 - 28) / 21 = 3
// ticks, and the 5 bytes left over are ignored.
int CountRecords(const std::string& path, int header, int size) {
    int64_t len = FileLength(path);
    if (len < header) return 0;
    return static_cast<int>((len - header) / size);
}

// On entry *n is the room in buffer, counted in records; on return it is the number read. With
// room for 100 and 40 in the file it becomes 40. A file that holds only its header is a success
// with *n = 0, while a file that does not open returns false and leaves *n as it was.
bool ReadRecords(const std::string& path, void* buffer, int header, int size, int* n) {
    if (!buffer || !n) return false;
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f < 0) return false;
    int64_t len = FileGetSize(f);
    int have = len < header ? 0 : static_cast<int>((len - header) / size);
    *n = std::max(0, std::min(*n, have));
    FileSeek(f, header, 0);
    // FileRead is given a record size and a count but returns bytes, so the result is divided by
    // the record size below. That also discards a record that was only partly read.
    uint32_t got = *n ? FileRead(f, buffer, size, static_cast<uint32_t>(*n)) : 0; // bytes
    FileClose(f);
    *n = static_cast<int>(got / static_cast<uint32_t>(size));
    return true;
}

// The month is tested before DaysOfMonth is called with it, so that function gets only 1 to 12. A
// stamp such as 30 February is refused here.
bool IsValidBarTime(PACKTIME t) {
    int mo = PackedMonth(t), d = PackedDay(t);
    return mo >= 1 && mo <= 12 && d >= 1 && d <= DaysOfMonth(PackedYear(t), mo) && PackedHour(t) <= 23 &&
           PackedMinute(t) <= 59;
}

// Trading day of a bar as yyyymmdd: a night market's bars count to the evening that began the day.
struct DayKeyer {
    // These defaults stay for a null market or one without a night session; the key is then the
    // bar's own calendar date.
    bool night = false;
    int fridayEx = -1;
    int close = 0;

    explicit DayKeyer(const TMarketData* m) {
        if (!m || !m->HasNightSession()) return;
        night = true;
        // Asked once per keyer rather than per bar, because the call operator runs for every bar
        // of a file.
        fridayEx = m->GetFridayExValue();
        // A bar is stamped with the end of its minute: the close minute itself still belongs to
        // the trading day it ends.
        close = m->info.closeMinute + 1;
    }
    // Bars are compared only by the equality of these keys. For a night market the date is shifted
    // first, so the bars before and after midnight of one session get the same key and are not
    // split into two groups.
    uint32_t operator()(PACKTIME t) const {
        DATETIME d{};
        d.FromPackTime(t);
        if (night) d = d.NormalToExtended(fridayEx, true, close);
        return d.Ymd();
    }
};

// Bars must be merged in time order: the group keeps the open of its first bar and takes time,
// close, open interest and settlement from the latest one, while volume and amount add up.
void MergeInto(BAR& g, const BAR& b) {
    g.time = b.time;
    g.close = b.close;
    // The braces make copies. std::max and std::min take references, and a field of a packed
    // record may not be aligned for one.
    g.high = std::max(int32_t{g.high}, int32_t{b.high});
    g.low = std::min(int32_t{g.low}, int32_t{b.low});
    g.volume += b.volume;
    g.amount += b.amount;
    g.openInterest = b.openInterest;
    g.settle = b.settle;
}

// The default start callback, for groupings that keep no state of their own.
struct NoStart {
    void operator()(const BAR&) const {}
};

// Groups consecutive bars while same(group, bar) holds and the group has room; start sees the first
// bar of each group.
template <typename Same, typename Start = NoStart>
int GroupBars(const BAR* src, int n, BAR* dst, Same same, int maxGroup, Start start = Start()) {
    int out = 0, inGroup = 0;
    BAR g{};
    for (int i = 0; i < n; ++i) {
        // Copied before anything is written to dst, so dst may be the same array as src: each
        // closed group used at least one earlier bar, so the write position stays behind i. In the
        // worst case dst receives n bars.
        BAR b = src[i];
        // The order of the tests matters, because same may change the caller's state: it is called
        // only for a group that is open and still has room.
        if (inGroup > 0 && (inGroup >= maxGroup || !same(g, b))) {
            dst[out++] = g;
            inGroup = 0;
        }
        if (inGroup == 0) {
            g = b;
            start(b);
        } else {
            MergeInto(g, b);
        }
        ++inGroup;
    }
    // The last group is written even when it is short. Seven bars with maxGroup 3 give groups of
    // 3, 3 and 1.
    if (inGroup > 0) dst[out++] = g;
    return out;
}

// g counts source bars, not minutes: five-minute bars with g = 3 become 15-minute bars. The count
// starts again with each trading day, so a day of 50 bars with g = 6 gives eight full groups and
// one of 2, and no group spans two days. A g below 1 is raised to 1.
int MinuteGroup(const TMarketData* m, const BAR* src, int n, BAR* dst, int g) {
    g = std::max(g, 1);
    const DayKeyer key(m);
    // Keys of the group's last bar and of the bar being looked at, each computed once.
    uint32_t groupKey = 0;
    return GroupBars(
        src, n, dst,
        [&](const BAR& a, const BAR& b) {
            (void)a;
            // Only the new bar's key is worked out; groupKey already holds that of the bar before
            // it. The start callback is needed as well, because a group that ends by being full
            // skips this test, and then only start moves groupKey on to the new bar's day.
            uint32_t k = key(b.time);
            bool same = k == groupKey;
            groupKey = k;
            return same;
        },
        g, [&](const BAR& b) { groupKey = key(b.time); });
}

// The bars of the oldest day held that lie before its first whole group of g bars of step minutes: a file
// may begin inside a day (its newest bars were fetched first), and a day's groups are counted from the
// day's first trading minute (as the server counts them), so a group begun before the file's first bar is
// left out rather than shown short and off its slot. 0 when the first day begins on a group, or holds no
// bar that begins one.
int LeadingPartOfAGroup(const TMarketData& m, const char* code, const BAR* src, int n, int g, int step) {
    const int index = m.FindCodeIndex(code);
    // A group of one bar cannot be cut in two, and a code unknown to the market has no class whose
    // sessions could be counted, so nothing is left out.
    if (g <= 1 || n <= 0 || index < 0) return 0;
    const int cls = m.stkInfo[index].classIndex;
    if (cls < 0 || cls >= m.info.classCount) return 0;
    const STKCLASS& k = m.info.classes[cls];
    const DayKeyer key(&m);
    const uint32_t firstDay = key(src[0].time);
    int skip = 0;
    for (; skip < n && key(src[skip].time) == firstDay; ++skip) {
        // A bar is stamped with the end of its last minute.
        DATETIME d{};
        d.FromPackTime(src[skip].time);
        // The seconds are cleared and one minute is taken off to reach the last minute inside the
        // bar. A bar stamped 09:35 gives 09:34, minute 574. Without this step a bar that ends a
        // session would fall just outside its segment, whose end is exclusive.
        d.second = 0;
        d.PrevMinute();
        const int ofDay = d.hour * 60 + d.minute;
        int minute = -1;
        // Session minutes run past 1440 after midnight, so each clock time is tried as it is and
        // then a day later: 01:00 is tried as 60 and as 1500. The first segment that contains it
        // wins.
        for (int ext : {ofDay, ofDay + 1440})
            for (int s = 0; s < k.segmentCount && minute < 0; ++s)
                if (ext >= k.segmentStart[s] && ext < k.segmentEnd[s]) minute = ext;
        if (minute < 0) return 0; // off the sessions: nothing to count from
        // The index is divided by the bar length to get the bar's place in the day, and a group
        // begins where that place is a multiple of g. With step 5 and g 3, index 34 gives place 6,
        // which begins a 15-minute group; index 39 gives place 7, which does not.
        if (m.MinuteToIndex(minute, cls) / step % g == 0) break;
    }
    return skip < n ? skip : 0;
}

// Describes what a checked read kept and left out. A file with nothing dropped and no surplus
// bytes gives an empty text and no warning. The result goes into check, when given, on every call,
// even if the warning itself was issued before.
void Report(FileCheck* check, const std::string& path, int kept, int dropped, uint32_t extra,
            const char* what) {
    std::string text;
    if (dropped || extra) {
        char buf[256];
        std::snprintf(buf, sizeof(buf), "%s：保留 %d 条%s，丢弃 %d 条顺序错乱或无效的记录，多余 %u 字节",
                      path.c_str(), kept, what, dropped, extra);
        text = buf;
        // Said once per file and finding, however often the file is read.
        static std::set<std::string> said;
        // The size test bounds the memory of the set. After 1000 different findings no new warning
        // is added, though check is still filled in.
        if (said.size() < 1000 && said.insert(text).second) AddLoadWarning(text);
    }
    if (!check) return;
    check->kept = kept;
    check->dropped = dropped;
    check->extraBytes = extra;
    check->text = text;
}

// A yyyymmdd number, so comparing two of them compares the dates. The ordering and the binary
// search of the history file rest on this.
uint32_t HeadDate(const TRENDHEAD& h) {
    return h.time.Ymd();
}

} // namespace

// The gate for each code that becomes part of a path. Null and codes of 32 bytes or more are
// refused, and strnlen stops at 32 bytes even if no NUL is found; IsPlainFileName decides the
// rest.
bool IsSafeFileCode(const char* code) {
    if (!code) return false;
    const size_t n = strnlen(code, 32);
    return n < 32 && plat::IsPlainFileName(std::string_view(code, n));
}

// The pointer leads into the market's own table and lasts only as long as that table. A code field
// without a NUL gives null, because callers use the result as a C string.
const char* SecurityCode(const TMarketData& m, int index) {
    if (index < 0 || index >= m.count || !m.stkInfo) return nullptr;
    const STKINFO& s = m.stkInfo[index];
    return strnlen(s.code, sizeof(s.code)) < sizeof(s.code) ? s.code : nullptr;
}

// Reads the saved tables from disk, not those in memory, so it shows the trade codes as last
// saved. To compare old with new it must run before the files are overwritten.
std::map<std::string, std::string> StoredTradeCodes(const TMarketData& m) {
    std::map<std::string, std::string> out;
    if (!m.tradeCodes) return out;
    std::string names, codes;
    if (!plat::ReadWholeFile(plat::ResolvePath(m.DataFile("nametbl")), &names) ||
        !plat::ReadWholeFile(plat::ResolvePath(m.DataFile("nametble")), &codes))
        return out;
    // The two files are matched by position: record i of one belongs to record i of the other.
    // With 100 names and 98 codes only the first 98 pairs are used.
    const size_t n = std::min(names.size() / sizeof(STKINFO), codes.size() / sizeof(STKTRADECODE));
    for (size_t i = 0; i < n; ++i) {
        STKINFO s;
        STKTRADECODE t;
        std::memcpy(&s, names.data() + i * sizeof(STKINFO), sizeof s);
        std::memcpy(&t, codes.data() + i * sizeof(STKTRADECODE), sizeof t);
        // The length is bounded by the field, since a code may fill it without a NUL.
        const std::string code(s.code, strnlen(s.code, sizeof s.code));
        const std::string trade(t.code, strnlen(t.code, sizeof t.code));
        if (!code.empty() && !trade.empty()) out[code] = trade;
    }
    return out;
}

// before holds the trade code that each security code had earlier, and the tables in memory hold
// the current ones. If code A stood for contract X1 and now stands for X2, A's bar files are
// renamed to X1, so the bars of X2 are not joined to those of X1. The result counts files, not
// securities: one security can add up to four.
int SetAsideBarsOfEndedContracts(const TMarketData& m, const std::map<std::string, std::string>& before) {
    if (!m.tradeCodes || !m.stkInfo || before.empty()) return 0;
    int moved = 0;
    for (int i = 0; i < m.count; ++i) {
        const char* code = SecurityCode(m, i);
        if (!code) continue;
        const auto was = before.find(code);
        const std::string now(m.tradeCodes[i].code, strnlen(m.tradeCodes[i].code, sizeof m.tradeCodes[i].code));
        // Bars stay where they are when the code was not known before, has no trade code now or
        // still has the same one. The old trade code must pass the file-code test, because it
        // becomes a file name.
        if (was == before.end() || now.empty() || was->second == now || !IsSafeFileCode(was->second.c_str()))
            continue;
        for (int period : {BAR_FILE_DAY, BAR_FILE_MIN60, BAR_FILE_MIN5, BAR_FILE_MIN1}) {
            const std::string from = BarFilePath(m, code, period), to = BarFilePath(m, was->second.c_str(), period);
            if (from.empty() || to.empty() || !plat::FileExists(plat::ResolvePath(from))) continue;
            // The ended contract's own name: what an earlier run set aside there is older than these bars.
            std::remove(plat::ResolvePath(to).c_str());
            // If the rename fails the old file is deleted: losing these bars is preferred to
            // showing them as bars of the new contract.
            if (std::rename(plat::ResolvePath(from).c_str(), plat::ResolvePath(to).c_str()) == 0)
                ++moved;
            else
                std::remove(plat::ResolvePath(from).c_str());
        }
    }
    return moved;
}

std::string TickFilePath(const TMarketData& m, const char* code) {
    return FilePath(m, "tick", code, ".tk1");
}
std::string DetailFilePath(const TMarketData& m, const char* code) {
    return FilePath(m, "tick", code, ".nt2");
}
std::string TrendFilePath(const TMarketData& m, const char* code) {
    return FilePath(m, "trend", code, ".tr4");
}
std::string HistoryTrendPath(const TMarketData& m, const char* code) {
    return FilePath(m, "htrend", code, ".ot4");
}
// The file of one fetched day, kept beside the merged history file and taken in by
// MergeHistoryTrend. The packed day is printed as a plain number straight after the code, so a
// value of 12345 gives <code>12345.ot4.
std::string HistoryDayPath(const TMarketData& m, const char* code, PACKTIME day) {
    char ext[24];
    std::snprintf(ext, sizeof(ext), "%u.ot4", day);
    return FilePath(m, "htrend", code, ext);
}
// Bars are stored in four periods only. Another period gives an empty path, on which reads and
// writes fail; the longer minute periods are built from these files by AggregateBars.
std::string BarFilePath(const TMarketData& m, const char* code, int period) {
    switch (period) {
    case BAR_FILE_MIN1:
        return FilePath(m, "min1", code, ".m12");
    case BAR_FILE_MIN5:
        return FilePath(m, "min5", code, ".mi2");
    case BAR_FILE_MIN60:
        return FilePath(m, "min60", code, ".hr2");
    case BAR_FILE_DAY:
        return FilePath(m, "day", code, ".da2");
    default:
        return {};
    }
}
std::string WeightFilePath(const TMarketData& m, const char* code) {
    return FilePath(m, "weight", code, ".wgt");
}

// The checks do their work by deleting: after one, a file of another day is gone, and the count or
// read that follows finds nothing instead of old data. A security without a usable code is passed
// over.
void CheckTickFile(const TMarketData& m, int index) {
    if (const char* c = SecurityCode(m, index)) CheckStale(m, TickFilePath(m, c));
}
void CheckDetailFile(const TMarketData& m, int index) {
    if (const char* c = SecurityCode(m, index)) CheckStale(m, DetailFilePath(m, c));
}
void CheckTrendFile(const TMarketData& m, int index) {
    if (const char* c = SecurityCode(m, index)) CheckStale(m, TrendFilePath(m, c));
}

// The check must come before the count, or a stale file would be counted and its ticks loaded as
// today's.
int CountTicks(const TMarketData& m, int index) {
    const char* c = SecurityCode(m, index);
    if (!c) return 0;
    CheckTickFile(m, index);
    return CountRecords(TickFilePath(m, c), sizeof(TICKFILEHEAD), sizeof(TICK));
}
int CountDetails(const TMarketData& m, int index) {
    const char* c = SecurityCode(m, index);
    if (!c) return 0;
    CheckDetailFile(m, index);
    return CountRecords(DetailFilePath(m, c), sizeof(TICKFILEHEAD), sizeof(TICK));
}
int CountTrendPoints(const TMarketData& m, int index) {
    const char* c = SecurityCode(m, index);
    if (!c) return 0;
    CheckTrendFile(m, index);
    return CountRecords(TrendFilePath(m, c), sizeof(TRENDHEAD), sizeof(TRENDPOINT));
}

// *n is the room in buffer on entry and the number of ticks read on return. The result is false
// when there is no file, which includes one that the check has just removed.
bool ReadTicks(const TMarketData& m, TICK* buffer, int index, int* n) {
    const char* c = SecurityCode(m, index);
    if (!c) return false;
    CheckTickFile(m, index);
    return ReadRecords(TickFilePath(m, c), buffer, sizeof(TICKFILEHEAD), sizeof(TICK), n);
}
bool ReadDetails(const TMarketData& m, TICK* buffer, int index, int* n) {
    const char* c = SecurityCode(m, index);
    if (!c) return false;
    CheckDetailFile(m, index);
    return ReadRecords(DetailFilePath(m, c), buffer, sizeof(TICKFILEHEAD), sizeof(TICK), n);
}

// points and header may each be null. Without points, *n still becomes the number of points that
// could have been read within the given room.
bool ReadTrend(const TMarketData& m, TRENDPOINT* points, int index, int* n, TRENDHEAD* header) {
    const char* c = SecurityCode(m, index);
    if (!c || !n) return false;
    CheckTrendFile(m, index);
    std::string path = TrendFilePath(m, c);
    int32_t f = FileOpen(path.c_str(), "rb");
    if (f < 0) return false;
    int64_t len = FileGetSize(f);
    // Longer than 48 bytes means that the 49-byte header is complete. A file of 13489 bytes holds
    // (13489 - 49) / 56 = 240 points. A shorter file still returns true, with *n = 0 and header
    // untouched.
    if (len > 48) {
        int have = len < static_cast<int64_t>(sizeof(TRENDHEAD)) ? 0 : static_cast<int>((len - 49) / 56);
        *n = std::max(0, std::min(*n, have));
        TRENDHEAD h{};
        // The header is read even when the caller does not want it, since this read also moves the
        // file position on to the first point.
        bool gotHead = FileRead(f, &h, sizeof(h), 1) == sizeof(h);
        if (header && gotHead) *header = h;
        if (points && *n > 0)
            *n = static_cast<int>(FileRead(f, points, sizeof(TRENDPOINT), *n) / sizeof(TRENDPOINT));
    } else {
        *n = 0;
    }
    FileClose(f);
    return true;
}

bool ReadTrendHeader(const TMarketData& m, const char* code, const DATETIME& date, TRENDHEAD* header) {
    if (!header || !IsSafeFileCode(code)) return false;
    // The day the market clock shows is taken from the trend file; any other date is looked up in
    // the history file, with null points so that only its header is read.
    if (date.SameDate(m.marketTime)) {
        std::string data;
        if (!ReadAll(TrendFilePath(m, code), &data) || data.size() < sizeof(TRENDHEAD)) return false;
        std::memcpy(header, data.data(), sizeof(TRENDHEAD));
        return true;
    }
    int index = m.FindCodeIndex(code);
    if (index < 0) return false;
    int n = 0;
    uint32_t ref = 0;
    return LoadHistoryTrend(m, index, date, nullptr, &n, &ref, header);
}

// The file is a 4-byte count of points per day followed by day blocks in ascending date order,
// each a 49-byte header and 52 bytes per point. points, if given, must have room for the class's
// minutes plus one, as *n is not read as a capacity. The outputs are set only on success. A file
// that does not fit is cut back, which is why it is opened for update.
bool LoadHistoryTrend(const TMarketData& m, int index, const DATETIME& date, HTRENDPOINT* points, int* n,
                      uint32_t* refPrice, TRENDHEAD* header) {
    const char* c = SecurityCode(m, index);
    if (!c) return false;
    std::string path = HistoryTrendPath(m, c);
    if (path.empty() || !plat::FileExists(path)) return false; // opening for update would create it
    int32_t f = FileOpen(path.c_str(), "r+b");
    if (f < 0) return false;
    const STKINFO& s = m.stkInfo[index];
    // One point more than the class has minutes: 240 minutes give 241 points, and a block of 49 +
    // 52 * 241 = 12581 bytes.
    const uint32_t expectN = static_cast<uint32_t>(m.ClassTotalMinutes(s.classIndex) + 1);
    uint32_t pointsPerDay = 0;
    int64_t len = FileGetSize(f);
    if (FileRead(f, &pointsPerDay, 4, 1) != 4 || pointsPerDay != expectN) {
        // The trading hours changed (or the file is unusable): the stored days no longer fit.
        FileTruncate(f, 0);
        FileClose(f);
        return false;
    }
    const int64_t block = 49 + 52 * static_cast<int64_t>(pointsPerDay);
    // The division leaves out an incomplete block at the end.
    int64_t k = (len - 4) / block;
    uint32_t target = date.Ymd();
    // When a header cannot be read in full, the file is cut at the start of that block, so only
    // the blocks before it remain for later calls.
    auto readHead = [&](int64_t i, TRENDHEAD* h) {
        FileSeek(f, 4 + i * block, 0);
        if (FileRead(f, h, sizeof(TRENDHEAD), 1) == sizeof(TRENDHEAD)) return true;
        FileTruncate(f, 4 + i * block);
        return false;
    };
    // Each way out from here on goes through this helper, so the file is closed exactly once.
    auto done = [&](bool r) {
        FileClose(f);
        return r;
    };
    if (k <= 0) return done(false);
    TRENDHEAD h{};
    int64_t found = -1;
    if (!readHead(0, &h)) return done(false);
    // The first and last blocks are looked at before the search, so a date outside the stored
    // range is refused after at most two reads.
    if (HeadDate(h) > target) return done(false);
    if (HeadDate(h) == target) found = 0;
    if (found < 0) {
        if (!readHead(k - 1, &h)) return done(false);
        if (HeadDate(h) < target) return done(false);
        if (HeadDate(h) == target) found = k - 1;
    }
    // Blocks 0 and k - 1 are already tested, so the search covers 1 to k - 2. With one or two
    // blocks lo is above hi and the loop does not run.
    int64_t lo = 1, hi = k - 2;
    while (found < 0 && lo <= hi) {
        int64_t mid = (lo + hi) / 2;
        if (!readHead(mid, &h)) return done(false);
        if (HeadDate(h) == target)
            found = mid;
        else if (HeadDate(h) > target)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (found < 0) return done(false);
    if (points) {
        FileSeek(f, 4 + found * block + 49, 0);
        // A short read means that the block is damaged. The file is cut at its start, and the day
        // counts as not stored.
        if (FileRead(f, points, sizeof(HTRENDPOINT), pointsPerDay) != pointsPerDay * sizeof(HTRENDPOINT)) {
            FileTruncate(f, 4 + found * block);
            return done(false);
        }
        uint8_t type = m.info.marketType;
        if (type == MARKET_TYPE_FUTURES || type == MARKET_TYPE_SPOT) {
            // Points before the first trade take the open interest of the point after them.
            int first = 0;
            // Stops at the first point with volume. The loop below then walks back from it, each
            // point copying its successor, so all the earlier ones end up with that point's open
            // interest. If nothing traded all day, no point is changed.
            while (first < static_cast<int>(pointsPerDay) && !(points[first].volume > 0.00001))
                ++first;
            if (first < static_cast<int>(pointsPerDay))
                for (int i = first - 1; i >= 0; --i)
                    points[i].openInterest = points[i + 1].openInterest;
        }
    }
    // h still belongs to the block found: found is set right after a header is read, and no other
    // header is read after that.
    if (header) *header = h;
    if (n) *n = static_cast<int>(pointsPerDay);
    // Classes that settle are measured against the previous settlement, the others against the
    // previous close.
    if (refPrice) *refPrice = IsSettlementClass(m.ClassCode(s.classIndex)) ? h.prevSettle : h.prevClose;
    return done(true);
}

// Takes one fetched day into the history file: pads it to a full day, fills minutes without a
// price, and puts it in its place by date, replacing a block of the same date. The whole file is
// then rewritten.
bool MergeHistoryTrend(const TMarketData& m, int index, PACKTIME day) {
    const char* c = SecurityCode(m, index);
    if (!c) return false;
    std::string dayData;
    // A header and one point take 49 + 52 = 101 bytes, so anything up to 100 bytes holds no
    // complete point.
    if (!ReadAll(HistoryDayPath(m, c, day), &dayData) || dayData.size() <= 100) return false;
    TRENDHEAD head{};
    std::memcpy(&head, dayData.data(), sizeof(head));
    const uint32_t N = static_cast<uint32_t>(m.ClassTotalMinutes(m.stkInfo[index].classIndex) + 1);
    // Points beyond a full day are ignored, and missing ones are padded below. With 200 points for
    // a day of 241, points 200 to 240 repeat the copied fields of point 199.
    size_t have = std::min<size_t>((dayData.size() - sizeof(head)) / sizeof(HTRENDPOINT), N);
    if (have == 0) return false;
    std::vector<HTRENDPOINT> pts(N);
    std::memcpy(pts.data(), dayData.data() + sizeof(head), have * sizeof(HTRENDPOINT));
    // volume, amount, value36 and value44 are left out on purpose of the copy: a filled-in minute
    // repeats the price of its neighbour but does not claim its turnover.
    auto copyFields = [](HTRENDPOINT& to, const HTRENDPOINT& from) {
        to.price = from.price;
        to.value4 = from.value4;
        to.openInterest = from.openInterest;
        to.value28 = from.value28;
        to.value32 = from.value32;
        to.value34 = from.value34;
    };
    for (size_t i = have; i < N; ++i) {
        pts[i] = HTRENDPOINT{};
        copyFields(pts[i], pts[have - 1]);
    }
    // The opening gap is filled backwards first, so that the forward pass below has a price to
    // start from. Prices 0, 0, 10, 0, 11 become 10, 10, 10, 0, 11 here and 10, 10, 10, 10, 11
    // after that pass. A day without any price stays as it is.
    if (pts[0].price == 0) {
        size_t first = 0;
        while (first < N && pts[first].price == 0)
            ++first;
        if (first < N)
            for (size_t i = 0; i < first; ++i)
                copyFields(pts[i], pts[first]);
    }
    for (size_t i = 1; i < N; ++i)
        if (pts[i].price == 0) copyFields(pts[i], pts[i - 1]);

    std::string path = HistoryTrendPath(m, c);
    std::string old;
    ReadAll(path, &old);
    const size_t block = 49 + 52 * static_cast<size_t>(N);
    uint32_t storedN = 0;
    if (old.size() >= 4) std::memcpy(&storedN, old.data(), 4);
    std::vector<std::string> blocks;
    // Stored days are kept only if they have the same number of points. After a change of trading
    // hours the file starts again with this day alone, in line with LoadHistoryTrend, which
    // empties such a file.
    if (storedN == N)
        for (size_t off = 4; off + block <= old.size(); off += block)
            blocks.push_back(old.substr(off, block));
    std::string mine(reinterpret_cast<const char*>(&head), sizeof(head));
    Append(mine, pts.data(), N);
    // The date comes from the header inside the day file; the day argument only chooses which file
    // to read.
    uint32_t target = head.time.Ymd();
    size_t pos = 0;
    // Finds the first block that is not earlier than the new day. Inserting there keeps the dates
    // ascending, which the binary search of LoadHistoryTrend depends on.
    while (pos < blocks.size()) {
        TRENDHEAD h{};
        std::memcpy(&h, blocks[pos].data(), sizeof(h));
        if (HeadDate(h) >= target) break;
        ++pos;
    }
    bool replace = false;
    if (pos < blocks.size()) {
        TRENDHEAD h{};
        std::memcpy(&h, blocks[pos].data(), sizeof(h));
        replace = HeadDate(h) == target;
    }
    if (replace)
        blocks[pos] = mine;
    else
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(pos), mine);
    std::string out(reinterpret_cast<const char*>(&N), 4);
    for (const std::string& b : blocks)
        out += b;
    return WriteAll(path, out, nullptr);
}

// Loads the newest bars of a stored period, oldest first. A null *buffer is allocated here with M
// + 16 spare places behind the loaded bars, and the caller releases it with MemFree; a buffer
// passed in must be large enough already. A missing file is not an error: the result is true with
// *n = 0 and a buffer ready to be filled.
bool LoadBars(const TMarketData& m, BAR** buffer, const char* code, int* n, int period, int want) {
    if (!buffer || !n) return false;
    std::string path = BarFilePath(m, code, period);
    if (period != BAR_FILE_MIN1 && period != BAR_FILE_MIN5 && period != BAR_FILE_MIN60 &&
        period != BAR_FILE_DAY)
        return false;
    const int M = m.maxClassMinutes;
    std::vector<BAR> bars;
    FileCheck check;
    int c = 0;
    if (ReadBarFile(path, bars, &check)) {
        int total = static_cast<int>(bars.size());
        c = total;
        // want is a total that includes the spare places. With want 1000, M 240 and 2000 bars in
        // the file, the last 1000 - 240 - 16 = 744 are copied. If want leaves no room, none are,
        // and a want of 0 or less loads the whole file.
        if (want > 0) {
            c = std::min(want - M - 16, total);
            if (want == M + 16 || c < 0) c = 0;
        }
        if (!*buffer) *buffer = static_cast<BAR*>(MemAlloc(static_cast<size_t>(M + c + 16) * sizeof(BAR)));
        if (!*buffer) return false;
        if (c > 0) std::memcpy(*buffer, bars.data() + (total - c), static_cast<size_t>(c) * sizeof(BAR));
    } else if (!*buffer) {
        *buffer = static_cast<BAR*>(MemAlloc(static_cast<size_t>(M + 16) * sizeof(BAR)));
        if (!*buffer) return false;
    }
    *n = c;
    return true;
}

// A binary search that needs ascending times. It returns the index of the exact match, or -1 when
// there is none or n is 0.
int FindBarByTime(const BAR* bars, int n, PACKTIME t) {
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (bars[mid].time == t) return mid;
        if (bars[mid].time < t)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// out[1] is the bar of the date asked for and out[0] the one before it in the file, which is the
// previous trading day stored, not the previous calendar day.
bool ReadDayBars(const TMarketData& m, const char* code, PACKTIME date, BAR out[2]) {
    std::string data;
    if (!out || !ReadAll(BarFilePath(m, code, BAR_FILE_DAY), &data)) return false;
    int n = static_cast<int>(data.size() / sizeof(BAR));
    std::vector<BAR> bars(static_cast<size_t>(n));
    if (n) std::memcpy(bars.data(), data.data(), static_cast<size_t>(n) * sizeof(BAR));
    int i = FindBarByTime(bars.data(), n, date);
    if (i < 0) return false;
    out[1] = bars[i];
    if (i > 0) {
        out[0] = bars[i - 1];
    } else {
        // The oldest bar has no predecessor, so one is made from the bar itself, with close and
        // settlement set to its open. A change measured against it then starts from the day's
        // open.
        out[0] = bars[i];
        out[0].close = bars[i].open;
        out[0].settle = bars[i].open;
    }
    return true;
}

namespace {

// Callers pass their own p by value, and that copy works out its class again. A reference whose
// index the market does not hold therefore arrives here as invalid and gives null.
TMarketData* MarketOf(STKPTR p) {
    if (!p.IsValid() || p.market >= GetMarketCount()) return nullptr;
    return MarketTable.markets[p.market].get();
}

const TMarketData* MarketAt(int market) {
    if (market < 0 || market >= GetMarketCount()) return nullptr;
    return MarketTable.markets[market].get();
}

} // namespace

// Unlike the overload that takes a market object, this one requires a code known to the market
// even for today's date.
bool ReadTrendHeader(int market, const char* code, const DATETIME& date, TRENDHEAD* header) {
    const TMarketData* m = MarketAt(market);
    return m && code && *code && m->FindCodeIndex(code) >= 0 && ReadTrendHeader(*m, code, date, header);
}

bool ReadDayBars(int market, const char* code, PACKTIME date, BAR out[2]) {
    const TMarketData* m = MarketAt(market);
    return m && ReadDayBars(*m, code, date, out);
}

int CountTicksOf(STKPTR p) {
    const TMarketData* m = MarketOf(p);
    return m ? CountTicks(*m, p.index) : 0;
}

bool MergeHistoryTrendOf(STKPTR p, PACKTIME day) {
    const TMarketData* m = MarketOf(p);
    return m && MergeHistoryTrend(*m, p.index, day);
}

bool LoadHistoryTrendOf(STKPTR p, const DATETIME& day, HTRENDPOINT* points, int* n, uint32_t* refPrice,
                        uint32_t cookie) {
    const TMarketData* m = MarketOf(p);
    if (!m) return false;
    // False covers a missing file, a day not stored and changed trading hours alike; in each case
    // the day is requested. The caller still gets false now, and cookie is passed on with the
    // request.
    if (LoadHistoryTrend(*m, p.index, day, points, n, refPrice, nullptr)) return true;
    if (InfoSeriesRequester && p.index < m->count) {
        DATETIME d = day;
        // Only the day is meant, so the time is cleared before packing.
        d.ClearTime();
        InfoSeriesRequester->RequestHistoryTrend(m->marketIndex, p.index, d.ToPackTime(), cookie);
    }
    return false;
}

namespace {

// The shared path of the three agent loads: count, make room, read, then ask the server. It
// returns 0 for a bad argument, failed allocation or failed read, and 1 otherwise, including when
// nothing is stored. A requestId of 0 means local data only.
template <typename T, typename Count, typename Read, typename Ask>
int LoadForAgent(T** buffer, STKPTR p, int* n, uint32_t requestId, Count count, Read read, Ask ask) {
    TMarketData* m = MarketOf(p);
    if (!buffer || !n || !m || p.index >= m->count) return 0;
    int have = count(*m, p.index);
    // With nothing stored the caller's buffer is left alone, possibly still null, so *n must be
    // looked at before it is used.
    if (have == 0) {
        *n = 0;
        if (requestId && InfoSeriesRequester) ask(*m, p.index);
        return 1;
    }
    // The buffer must come from MemAlloc, since it is measured with MemSize and may be freed and
    // replaced here; other copies of the old pointer then become invalid. 1000 ticks need 21000
    // bytes.
    if (*buffer && MemSize(*buffer) < static_cast<size_t>(have) * sizeof(T)) {
        MemFree(*buffer);
        *buffer = nullptr;
    }
    if (!*buffer) *buffer = static_cast<T*>(MemAlloc(static_cast<size_t>(have) * sizeof(T)));
    if (!*buffer) return 0;
    *n = have;
    // n carries the room into the read and the true count out, so a file that changed length since
    // the count cannot overrun the buffer.
    bool ok = read(*m, *buffer, p.index, n);
    // Asked after the local read and whatever its result, so stored data is returned at once and
    // newer data can follow.
    if (requestId && InfoSeriesRequester) ask(*m, p.index);
    return ok ? 1 : 0;
}

} // namespace

int LoadTicksForAgent(TICK** buffer, STKPTR p, int* n, uint32_t requestId) {
    return LoadForAgent(buffer, p, n, requestId, CountTicks, ReadTicks, [&](TMarketData& m, int i) {
        InfoSeriesRequester->RequestTicks(m.marketIndex, i, requestId);
    });
}

int LoadDetailsForAgent(TICK** buffer, STKPTR p, int* n, uint32_t requestId) {
    return LoadForAgent(buffer, p, n, requestId, CountDetails, ReadDetails, [&](TMarketData& m, int i) {
        InfoSeriesRequester->RequestDetail(m.marketIndex, i, 50, requestId);
    });
}

int LoadTrendForAgent(TRENDPOINT** buffer, STKPTR p, int* n, TRENDHEAD* header, uint32_t requestId) {
    // Wraps ReadTrend to fit the common read signature. It is not called when no points are
    // stored, so header then keeps what the caller put in it.
    auto read = [header](const TMarketData& m, TRENDPOINT* b, int i, int* cnt) {
        return ReadTrend(m, b, i, cnt, header);
    };
    return LoadForAgent(buffer, p, n, requestId, CountTrendPoints, read, [&](TMarketData& m, int i) {
        InfoSeriesRequester->RequestTrend(m.marketIndex, i, requestId);
    });
}

// Loads stored bars, merges them into the wanted period, and may then ask the server for more. The
// result tells only whether local bars were delivered, not whether a request was sent.
bool LoadCycleBars(BAR** dest, int market, const char* code, int* n, int cycle, int multiple, int capacity,
                   int kind, uint32_t requestId, bool* complete, int flags) {
    (void)kind;
    if (!dest || !n || market < 0 || market >= GetMarketCount() || !MarketTable.markets[market]) return false;
    const TMarketData& m = *MarketTable.markets[market];
    const int M = m.maxClassMinutes;
    // want counts stored bars, not bars of the wanted period, and leaves room for about one more
    // day. With capacity 1000 and M 240 it is 760 for one-minute bars, 951 for five-minute, 995
    // for 60-minute and 999 for day bars. LoadBars takes off another M + 16.
    int file = BAR_FILE_MIN1, want = capacity - M;
    // The coarsest file that divides the period is chosen. For CYCLE_ANY_MINUTES, 7 uses
    // one-minute bars, 90 five-minute bars and 120 hourly bars. The group sizes below and in
    // AggregateBars assume the same choice, so the three must change together.
    if (cycle >= CYCLE_DAY && cycle <= CYCLE_ANY_DAYS) {
        file = BAR_FILE_DAY;
        want = capacity - 1;
    } else if (cycle == CYCLE_MIN5 || cycle == CYCLE_MIN15 || cycle == CYCLE_MIN30 ||
               (cycle == CYCLE_ANY_MINUTES && multiple % 5 == 0 && multiple % 60 != 0)) {
        file = BAR_FILE_MIN5;
        want = capacity - M / 5 - 1;
    } else if (cycle == CYCLE_MIN60 || cycle == CYCLE_MIN120 || cycle == CYCLE_MIN240 ||
               (cycle == CYCLE_ANY_MINUTES && multiple % 60 == 0)) {
        file = BAR_FILE_MIN60;
        want = capacity - M / 60 - 1;
    }
    if (complete) *complete = true;
    BAR* src = nullptr;
    int got = 0;
    bool loaded = LoadBars(m, &src, code, &got, file, want) && got > 0;
    *n = 0;
    if (loaded) {
        if (!*dest)
            *dest = static_cast<BAR*>(MemAlloc(static_cast<size_t>(MaxDataRecords) * sizeof(BAR) + 768));
        if (*dest) {
            // Merging never yields more bars than it takes in, so this cap also keeps the result
            // within the allocated *dest.
            got = std::min(got, MaxDataRecords);
            // Stored bars per result bar. It must agree with the size AggregateBars uses, or the
            // leading part would be cut at the wrong bar. Day periods get 1 here, so nothing is
            // skipped for them.
            const int g = cycle == CYCLE_MIN3 || cycle == CYCLE_MIN15 ? 3
                          : cycle == CYCLE_MIN30                      ? 6
                          : cycle == CYCLE_MIN120                     ? 2
                          : cycle == CYCLE_MIN240                     ? 4
                          : cycle != CYCLE_ANY_MINUTES                ? 1
                          : multiple % 60 == 0                        ? multiple / 60
                          : multiple % 5 == 0                         ? multiple / 5
                                                                      : multiple;
            const int step = file == BAR_FILE_MIN5 ? 5 : file == BAR_FILE_MIN60 ? 60 : 1;
            const int skip = LeadingPartOfAGroup(m, code, src, got, g, step);
            *n = AggregateBars(&m, src + skip, got - skip, *dest, cycle, multiple, complete);
        } else {
            loaded = false;
        }
    }
    // LoadBars can allocate a buffer even when it finds no bars, so it is released whether or not
    // anything was loaded.
    if (src) MemFree(src);
    // The request goes out whether or not local bars were found, provided the market knows the
    // code.
    if (requestId && InfoSeriesRequester) {
        int index = m.FindCodeIndex(code);
        if (index >= 0)
            InfoSeriesRequester->RequestBars(market, index, (flags & 2) ? 1 : 0, cycle, multiple,
                                             (flags & 1) ? 1 : 0, requestId);
    }
    return loaded;
}

// Expects src to hold the stored period that LoadCycleBars picks: CYCLE_MIN15 merges three
// five-minute bars, not fifteen one-minute ones. dst may be src and otherwise needs room for up to
// n bars. With a null m, days are told apart by calendar date.
int AggregateBars(const TMarketData* m, const BAR* src, int n, BAR* dst, int cycle, int N, bool* complete) {
    if (!src || !dst || n <= 0) return 0;
    if (complete) *complete = true;
    // These periods are stored as they are, so the bars are copied without merging.
    bool copy = cycle == CYCLE_TICK || cycle == CYCLE_MIN1 || cycle == CYCLE_MIN5 || cycle == CYCLE_MIN60 ||
                cycle == CYCLE_DAY || (cycle == CYCLE_ANY_DAYS && N == 1) ||
                (cycle == CYCLE_ANY_MINUTES && (N == 1 || N == 5 || N == 60));
    if (copy) {
        if (dst != src) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(BAR));
        return n;
    }
    switch (cycle) {
    case CYCLE_WEEK:
        // A group limit of n means no limit, so the calendar alone ends a group. The group's time
        // is that of its latest bar, so each bar is compared with its neighbour.
        return GroupBars(
            src, n, dst, [](const BAR& a, const BAR& b) { return IsSameWeek(a.time, b.time); }, n);
    case CYCLE_MONTH:
        return GroupBars(
            src, n, dst, [](const BAR& a, const BAR& b) { return IsSameMonth(a.time, b.time); }, n);
    case CYCLE_QUARTER:
        return GroupBars(
            src, n, dst, [](const BAR& a, const BAR& b) { return IsSameQuarter(a.time, b.time); }, n);
    case CYCLE_ANY_DAYS: {
        int g = std::max(N, 1);
        // Groups are counted from the first bar, so only the last can be short. Ten bars with N =
        // 3 give 3, 3, 3 and 1, and complete becomes false.
        if (complete) *complete = n % g == 0;
        return GroupBars(
            src, n, dst, [](const BAR&, const BAR&) { return true; }, g);
    }
    case CYCLE_MIN3:
    case CYCLE_MIN15:
        return MinuteGroup(m, src, n, dst, 3);
    case CYCLE_MIN30:
        return MinuteGroup(m, src, n, dst, 6);
    case CYCLE_MIN120:
        return MinuteGroup(m, src, n, dst, 2);
    case CYCLE_MIN240:
        return MinuteGroup(m, src, n, dst, 4);
    case CYCLE_ANY_MINUTES: {
        // Converts minutes into stored bars: 120 gives 2 hourly bars, 90 gives 18 five-minute bars
        // and 7 gives 7 one-minute bars.
        int g = N % 60 == 0 ? N / 60 : N % 5 == 0 ? N / 5 : N;
        return MinuteGroup(m, src, n, dst, g);
    }
    default:
        return MinuteGroup(m, src, n, dst, 1);
    }
}

// Here src holds one-minute bars whatever the period, so the group size is the period in minutes:
// 60 for CYCLE_MIN60, where AggregateBars would use 1.
int AggregateMinuteBars(const TMarketData* m, const BAR* src, int n, BAR* dst, int period, int N,
                        bool oneDay) {
    if (!src || !dst || n <= 0) return 0;
    int g = 1;
    switch (period) {
    case CYCLE_MIN1:
        g = 1;
        break;
    case CYCLE_MIN3:
        g = 3;
        break;
    case CYCLE_ANY_MINUTES:
        g = N;
        break;
    case CYCLE_MIN5:
        g = 5;
        break;
    case CYCLE_MIN15:
        g = 15;
        break;
    case CYCLE_MIN30:
        g = 30;
        break;
    case CYCLE_MIN60:
        g = 60;
        break;
    case CYCLE_MIN120:
        g = 120;
        break;
    case CYCLE_MIN240:
        g = 240;
        break;
    default:
        g = 1;
        break;
    }
    if (g <= 1) {
        if (dst != src) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(BAR));
        return n;
    }
    // For bars of a single day no day keys are needed, and groups are simply counted off. They
    // start at src[0], so that bar should be the first of a group.
    if (oneDay)
        return GroupBars(
            src, n, dst, [](const BAR&, const BAR&) { return true; }, g);
    return MinuteGroup(m, src, n, dst, g);
}

// ---- Checked readers.

bool ReadBarFile(const std::string& path, std::vector<BAR>& bars, FileCheck* check) {
    bars.clear();
    std::string data;
    if (!ReadAll(path, &data)) return false;
    size_t n = data.size() / sizeof(BAR);
    bars.reserve(n);
    int dropped = 0;
    for (size_t i = 0; i < n; ++i) {
        BAR b;
        std::memcpy(&b, data.data() + i * sizeof(BAR), sizeof(BAR));
        // An equal time is refused too: of two bars with the same stamp the first stays and the
        // second is counted as dropped.
        if (!IsValidBarTime(b.time) || (!bars.empty() && b.time <= bars.back().time)) {
            ++dropped;
            continue;
        }
        bars.push_back(b);
    }
    Report(check, path, static_cast<int>(bars.size()), dropped,
           static_cast<uint32_t>(data.size() % sizeof(BAR)), "K线");
    return true;
}

bool ReadTickFile(const std::string& path, TICKFILEHEAD* header, std::vector<TICK>& ticks, FileCheck* check) {
    ticks.clear();
    std::string data;
    if (!ReadAll(path, &data)) return false;
    // Too short for a header: all the bytes are reported as surplus, and the read fails with ticks
    // empty.
    if (data.size() < sizeof(TICKFILEHEAD)) {
        Report(check, path, 0, 0, static_cast<uint32_t>(data.size()), "分笔");
        return false;
    }
    TICKFILEHEAD h;
    std::memcpy(&h, data.data(), sizeof(h));
    if (header) *header = h;
    size_t body = data.size() - sizeof(h), n = body / sizeof(TICK);
    int dropped = 0;
    // Turns a tick time into one number that grows with time. The hour may reach 47, so a day
    // counts 48 hours: month 3, day 5, 25:01:02 gives ((3 * 32 + 5) * 48 + 25) * 3600 + 62 =
    // 17542862.
    auto key = [](TICKTIME t) {
        return ((TickMonth(t) * 32u + TickDay(t)) * 48u + TickHour(t)) * 3600u + TickMinute(t) * 60u +
               TickSecond(t);
    };
    for (size_t i = 0; i < n; ++i) {
        TICK t;
        std::memcpy(&t, data.data() + sizeof(h) + i * sizeof(TICK), sizeof(TICK));
        // Only a step back in time is dropped. Equal times are kept, since several trades can fall
        // in the same second.
        if (!ticks.empty() && key(t.time) < key(ticks.back().time)) {
            ++dropped;
            continue;
        }
        ticks.push_back(t);
    }
    Report(check, path, static_cast<int>(ticks.size()), dropped, static_cast<uint32_t>(body % sizeof(TICK)),
           "分笔");
    return true;
}

bool ReadTrendFile(const std::string& path, TRENDHEAD* header, std::vector<TRENDPOINT>& points,
                   FileCheck* check) {
    points.clear();
    std::string data;
    if (!ReadAll(path, &data)) return false;
    if (data.size() < sizeof(TRENDHEAD)) {
        Report(check, path, 0, 0, static_cast<uint32_t>(data.size()), "分时");
        return false;
    }
    if (header) std::memcpy(header, data.data(), sizeof(TRENDHEAD));
    // Trend points carry no time of their own, so their order cannot be checked: each complete
    // point is kept, and only surplus bytes are reported.
    size_t body = data.size() - sizeof(TRENDHEAD), n = body / sizeof(TRENDPOINT);
    points.resize(n);
    if (n) std::memcpy(points.data(), data.data() + sizeof(TRENDHEAD), n * sizeof(TRENDPOINT));
    Report(check, path, static_cast<int>(n), 0, static_cast<uint32_t>(body % sizeof(TRENDPOINT)),
           "分时");
    return true;
}

// Reads every day of a history file without needing its market. points holds the kept days one
// after another, so the points of days[i] start at i * N. The report counts days, not points.
bool ReadHistoryTrendFile(const std::string& path, uint32_t* pointsPerDay, std::vector<TRENDHEAD>& days,
                          std::vector<HTRENDPOINT>& points, FileCheck* check) {
    days.clear();
    points.clear();
    std::string data;
    if (!ReadAll(path, &data)) return false;
    uint32_t N = 0;
    if (data.size() >= 4) std::memcpy(&N, data.data(), 4);
    if (pointsPerDay) *pointsPerDay = N;
    // The count comes from the file and sets the block size, so zero and values above 4096 are
    // refused before it is used. *pointsPerDay has been set by then even if the read fails.
    if (data.size() < 4 || N == 0 || N > 4096) {
        Report(check, path, 0, 0, static_cast<uint32_t>(data.size()), "多日分时");
        return false;
    }
    size_t block = 49 + 52 * static_cast<size_t>(N);
    size_t k = (data.size() - 4) / block;
    int dropped = 0;
    for (size_t i = 0; i < k; ++i) {
        const char* p = data.data() + 4 + i * block;
        TRENDHEAD h;
        std::memcpy(&h, p, sizeof(h));
        // Dates must rise strictly. A repeated or earlier day is dropped together with its points,
        // which keeps days and points in step.
        if (!days.empty() && HeadDate(h) <= HeadDate(days.back())) {
            ++dropped;
            continue;
        }
        days.push_back(h);
        size_t at = points.size();
        points.resize(at + N);
        std::memcpy(points.data() + at, p + sizeof(h), N * sizeof(HTRENDPOINT));
    }
    Report(check, path, static_cast<int>(days.size()), dropped,
           static_cast<uint32_t>((data.size() - 4) % block), "多日分时");
    return true;
}

// ---- Writers.

bool WriteBarFile(const std::string& path, const BAR* bars, int n, std::string* error) {
    std::string s;
    if (n > 0) Append(s, bars, static_cast<size_t>(n));
    return WriteAll(path, s, error);
}

// The header is written even without ticks, giving a 28-byte file that counts as zero ticks.
bool WriteTickFile(const std::string& path, const TICKFILEHEAD& header, const TICK* ticks, int n,
                   std::string* error) {
    std::string s;
    Append(s, &header, 1);
    if (n > 0) Append(s, ticks, static_cast<size_t>(n));
    return WriteAll(path, s, error);
}

bool WriteTrendFile(const std::string& path, const TRENDHEAD& header, const TRENDPOINT* points, int n,
                    std::string* error) {
    std::string s;
    Append(s, &header, 1);
    if (n > 0) Append(s, points, static_cast<size_t>(n));
    return WriteAll(path, s, error);
}

// Writes a single day as MergeHistoryTrend reads it: the header and then the points, without the
// leading point count that the merged history file has.
bool WriteHistoryDayFile(const std::string& path, const TRENDHEAD& header, const HTRENDPOINT* points, int n,
                         std::string* error) {
    std::string s;
    Append(s, &header, 1);
    if (n > 0) Append(s, points, static_cast<size_t>(n));
    return WriteAll(path, s, error);
}

// There is no header here either, and the records are written as given, so the caller must have
// them sorted by date.
bool WriteWeightFile(const std::string& path, const WEIGHT* weights, int n, std::string* error) {
    std::string s;
    if (n > 0) Append(s, weights, static_cast<size_t>(n));
    return WriteAll(path, s, error);
}
