// The info client's reply dispatch: every queued reply written to its files, tables and messages,
// the frame told, and the oldest request in flight completed.
#include "InfoDispatch.h"

#include "InfoDownloads.h"
#include "InfoFiles.h"
#include "NetConfig.h"
#include "RequestQueue.h"
#include "TNormalClnt.h"
#include "foundation/BaseLib.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/MarketSettings.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns the packets of server replies into stored files, in-memory tables and window messages.
// DispatchReply chooses a handler by reply type; the handler finds the market or security named,
// writes or merges the records and tells the main frame, and the last packet completes the
// request. Packets of a reply must come in order, since several handlers prepare a file on the
// first packet, append on later ones and finish on the last. A name-table load is a chain in which
// the message posted at the end of one step leads to the next: table pieces, then bond values or
// trading codes. The series loaders send their requests through the adapter installed by
// AttachInfoClient.
constexpr int kTrendHead = 49, kTrendPoint = 56, kWireTrendPoint = 44;
// The 28-byte head is the market clock followed, at offset 24, by the 4-byte day count; fixed
// 21-byte records follow, so a record count can be derived from the file size.
constexpr int kTickHead = 28, kTickRecord = 21;
// A wire bar has 2 bytes that are not read, a 4-byte time and 40 bytes that go to the record
// unchanged.
constexpr int kWireBar = 46;
constexpr int kHTrendHead = 49, kHTrendPoint = 52;
constexpr int kWebMsg = 234;

std::string& TempFolder() {
    static std::string folder;
    return folder;
}

float GetF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
// Fields lie at unaligned offsets in packets and files, so they are moved by memcpy and not
// through typed pointers.
void Copy4(uint8_t* dst, int dOff, const uint8_t* src, int sOff) {
    std::memcpy(dst + dOff, src + sOff, 4);
}
void PutF32(uint8_t* dst, int off, float v) {
    std::memcpy(dst + off, &v, 4);
}

bool IsFirst(const PKGHEAD& h) {
    return h.packetIndex == 0;
}
bool IsLast(const PKGHEAD& h) {
    return h.packetIndex + 1 >= h.packetCount;
}
// Progress after this packet: index 2 of 4 packets gives 75. A count of zero gives 100 instead of
// a division by zero.
int Percent(const PKGHEAD& h) {
    return h.packetCount ? (h.packetIndex + 1) * 100 / h.packetCount : 100;
}

// Without a main frame the message is dropped, so nothing that needs freeing may be passed this
// way.
void Post(uint32_t msg, plat::WParam w, plat::LParam l) {
    if (NetMainFrame()) plat::PostMessage(NetMainFrame(), msg, w, l);
}

// The market of a reply's market code, null (logged) when it is not in the market table.
TMarketData* MarketOfCode(uint16_t code) {
    int index = GetMarketIndex(static_cast<int16_t>(code));
    if (index < 0 || index >= GetMarketCount() || !MarketTable.markets[index]) {
        LogNetRefusal("reply for a market not in the market table: " + std::to_string(code));
        return nullptr;
    }
    return MarketTable.markets[index].get();
}

// The security a reply names; its code becomes a file name only when it is a security of the market
// and a plain name.
struct ReplyTarget {
    TMarketData* md = nullptr;
    const STKINFO* info = nullptr;
    std::string code;
};
// On true both md and info are set and the code is fit to build a path from. The name test comes
// before the look-up, and callers build their paths only after both. On false the target may be
// partly filled and must not be used.
bool FindTarget(uint16_t marketCode, const uint8_t* codeField, ReplyTarget* t) {
    t->md = MarketOfCode(marketCode);
    if (!t->md) return false;
    t->code = FieldText(reinterpret_cast<const char*>(codeField), 21);
    if (!IsSafeFileName(t->code)) {
        LogNetRefusal("security code refused as a file name: " + t->code);
        return false;
    }
    t->info = t->md->FindStock(t->code.c_str());
    if (!t->info) {
        LogNetRefusal("reply for an unknown security: " + t->code);
        return false;
    }
    return true;
}

// Posted messages carry the security's key instead of a pointer, as the receiver handles them
// later.
plat::LParam StkLParam(const STKINFO* info) {
    return static_cast<plat::LParam>(STKPTR(info).GetKey());
}

DATETIME ClockOf(const TMarketData& md) {
    return md.marketTime;
}

// Writes header-then-records files (ticks and details); false when a write failed.
bool AppendRecords(const std::string& path, const DATETIME& clock, uint32_t dayCount, const uint8_t* recs,
                   int n, int recSize) {
    FilePtr f = OpenFile(path, "ab");
    if (!f) return false;
    bool ok = true;
    // The head is written only at position 0, that is into an empty file; later packets add bare
    // records behind it. The clock and day count are therefore those of the first packet written.
    if (std::ftell(f.get()) == 0) {
        uint8_t head[kTickHead] = {};
        std::memcpy(head, &clock, sizeof(DATETIME));
        std::memcpy(head + 24, &dayCount, 4);
        ok = std::fwrite(head, 1, kTickHead, f.get()) == kTickHead;
    }
    size_t bytes = static_cast<size_t>(n) * recSize;
    ok = ok && std::fwrite(recs, 1, bytes, f.get()) == bytes;
    // The flush is made even after a failed write, and its result matters: buffered bytes may fail
    // only here, and closing the file later would not report it.
    ok = std::fflush(f.get()) == 0 && ok;
    return ok;
}

// The snapshot follows the last trade of a detail or tick reply when that one shows more volume.
void RaiseSnapshot(const ReplyTarget& t, const uint8_t* lastRecord) {
    STKQUOTE* q = STKPTR(t.info).GetQuote();
    if (!q) return;
    RaiseQuoteFromReply(*q, GetF64(lastRecord + 9), Get32(lastRecord + 5));
}

// Reads the packed fields as UTC through timegm, so the machine's time zone has no part in it. The
// packed month counts from 1 and tm_mon from 0; seconds are always 0.
int64_t PackTimeToUnix(PACKTIME t) {
    std::tm tm{};
    tm.tm_year = PackedYear(t) - 1900;
    tm.tm_mon = PackedMonth(t) - 1;
    tm.tm_mday = PackedDay(t);
    tm.tm_hour = PackedHour(t);
    tm.tm_min = PackedMinute(t);
    return static_cast<int64_t>(timegm(&tm));
}

// Maps a 44-byte wire point to a 56-byte file point. Two adjacent Copy4 calls move one 8-byte
// value, such as wire 8 to file 4. Format 2 has its own layout with two 2-byte fields; file fields
// a format does not supply stay zero from the memset.
void ConvertTrendPoint(const uint8_t* w, int format, uint8_t* f) {
    std::memset(f, 0, kTrendPoint);
    Copy4(f, 0, w, 0);
    Copy4(f, 4, w, 8);
    Copy4(f, 8, w, 12);
    if (format == 2) {
        Copy4(f, 16, w, 16);
        Copy4(f, 20, w, 20);
        Copy4(f, 24, w, 28);
        Copy4(f, 28, w, 32);
        Copy4(f, 32, w, 36);
        std::memcpy(f + 44, w + 24, 2);
        std::memcpy(f + 46, w + 26, 2);
        Copy4(f, 48, w, 4);
    } else {
        Copy4(f, 12, w, 4);
        Copy4(f, 16, w, 16);
        Copy4(f, 20, w, 20);
        Copy4(f, 24, w, 24);
        Copy4(f, 28, w, 28);
        Copy4(f, 32, w, 32);
        // A derived field: the 8-byte value at wire 8 less the float at wire 36, which is itself
        // kept at file 40.
        PutF32(f, 36, static_cast<float>(GetF64(w + 8) - GetF32(w + 36)));
        Copy4(f, 40, w, 36);
        Copy4(f, 52, w, 40);
    }
}

// Maps a wire point of 28 bytes (format 2) or 36 bytes to a 52-byte file point. The other formats
// also store, at file 36, the difference between the 8-byte values at wire 12 and wire 28.
void ConvertHistoryPoint(const uint8_t* w, int format, uint8_t* f) {
    std::memset(f, 0, kHTrendPoint);
    Copy4(f, 0, w, 0);
    if (format == 2) {
        Copy4(f, 12, w, 8);
        Copy4(f, 16, w, 12);
        Copy4(f, 20, w, 16);
        Copy4(f, 24, w, 20);
        Copy4(f, 28, w, 4);
        std::memcpy(f + 32, w + 24, 2);
        std::memcpy(f + 34, w + 26, 2);
    } else {
        Copy4(f, 4, w, 4);
        Copy4(f, 8, w, 8);
        Copy4(f, 12, w, 12);
        Copy4(f, 16, w, 16);
        Copy4(f, 20, w, 20);
        Copy4(f, 24, w, 24);
        double d = GetF64(w + 12) - GetF64(w + 28);
        std::memcpy(f + 36, &d, 8);
        Copy4(f, 44, w, 28);
        Copy4(f, 48, w, 32);
    }
}

// A point is empty when its time is 0 or its main value is below 1. That value lies at wire 8 in
// format 2 and at wire 12 otherwise.
bool HistoryPointEmpty(const uint8_t* w, int format) {
    return Get32(w) == 0 || GetF64(w + (format == 2 ? 8 : 12)) < 1;
}

} // namespace

namespace {
// The series loaders' way to the info client.
class InfoSeriesAdapter : public SeriesRequester {
public:
    void RequestTicks(int market, int index, uint32_t id) override {
        if (QueueClient) QueueClient->RequestTicks(market, index, id);
    }
    void RequestDetail(int market, int index, int count, uint32_t id) override {
        if (QueueClient) QueueClient->RequestDetail(market, index, count, id);
    }
    void RequestTrend(int market, int index, uint32_t id) override {
        if (QueueClient) QueueClient->RequestTrend(market, index, id);
    }
    bool RequestTrendAfterGap(int market, int index, uint32_t id) override {
        return !QueueClient || QueueClient->RequestTrendAfterGap(market, index, id);
    }
    bool RequestBars(int market, int index, int force, int cycle, int multiple, int older,
                     uint32_t id) override {
        return !QueueClient || QueueClient->RequestBars(market, index, force != 0, cycle, multiple, older != 0, id);
    }
    void RequestHistoryTrend(int market, int index, PACKTIME day, uint32_t cookie) override {
        if (QueueClient) QueueClient->RequestHistoryTrend(market, index, day, cookie);
    }
    void RequestWeight(int market, int index, uint32_t id) override {
        if (QueueClient) QueueClient->RequestWeight(market, index, id);
    }
};
InfoSeriesAdapter g_seriesAdapter;
} // namespace

// Sets the client and the loaders' requester together, so that they are attached or detached as a
// pair. Null detaches both.
void AttachInfoClient(TNormalClnt* client) {
    QueueClient = client;
    InfoSeriesRequester = client ? &g_seriesAdapter : nullptr;
}

std::function<void(plat::WndHandle caller)>& RiseSpeedRefreshHook() {
    static std::function<void(plat::WndHandle)> hook;
    return hook;
}

void SetNetTempFolder(const std::string& folder) {
    TempFolder() = folder;
}

std::string NetTempFolder() {
    if (!TempFolder().empty()) return TempFolder();
    return plat::PrivateTempFolder();
}

// The number is joined straight to the folder, so a folder given to SetNetTempFolder must end with
// a separator for the file to lie inside it.
std::string SortResultPath(uint64_t number) {
    return NetTempFolder() + std::to_string(number) + ".tmp";
}

// Several periods share a file: those below 4 use the one-minute bars, 7 the hour bars, 8 the day
// bars and the remaining ones the five-minute bars.
std::string BarFileOfPeriod(const TMarketData& md, int period, std::string_view code, bool create) {
    if (period == 8) return SecurityFile(md, "day", code, ".da2", create);
    if (period == 7) return SecurityFile(md, "min60", code, ".hr2", create);
    if (period < 4) return SecurityFile(md, "min1", code, ".m12", create);
    return SecurityFile(md, "min5", code, ".mi2", create);
}

namespace {

// The stamp of the slot a minute-period bar stamped t falls in: the end of the last minute of its group of
// minutes minutes, counted from the first minute of its class's trading day (the server groups a day's
// minutes so, and stamps a bar under way with its last minute so far); t itself outside the class's
// sessions.
uint32_t SlotStamp(const TMarketData& md, int cls, uint32_t t, int minutes) {
    const int total = md.ClassTotalMinutes(cls);
    if (minutes <= 1 || total <= 0) return t;
    DATETIME start{};
    start.FromPackTime(t);
    start.second = 0;
    // A stamp marks the end of its minute, so the bar stamped 9:37 belongs to the minute that
    // starts at 9:36. Stepping back first also puts a bar stamped at a session's end inside that
    // session.
    start.PrevMinute();
    const int ofDay = start.hour * 60 + start.minute;
    const STKCLASS& k = md.info.classes[cls];
    int minute = -1;
    // Sessions that run past midnight have minutes above 1440, so a minute of the day that fits no
    // segment is tried once more as a minute of the following day.
    for (int ext : {ofDay, ofDay + 1440})
        for (int i = 0; i < k.segmentCount && minute < 0; ++i)
            if (ext >= k.segmentStart[i] && ext < k.segmentEnd[i]) minute = ext;
    if (minute < 0) return t;
    const int index = md.MinuteToIndex(minute, cls);
    // In a class opening at 9:30, the minute 9:36 has index 6; with groups of 5 the last index is
    // (6 / 5 + 1) * 5 - 1 = 9. The cap at total shortens the last group of the day.
    const int last = std::min((index / minutes + 1) * minutes, total) - 1;
    // Continuing that case, index 9 is 9:39, whose end is 9:40, so step is 4 and the stamp becomes
    // 9:40. A step of 1 means the bar already ends its slot.
    int step = md.IndexToMinute(last, cls) + 1 - minute;
    if (step <= 1) return t;
    DATETIME end = start;
    int at = end.hour * 60 + end.minute + step;
    // A slot end at or past midnight moves the date on as well as the clock.
    for (; at >= 1440; at -= 1440)
        end.NextDay();
    end.hour = at / 60;
    end.minute = at % 60;
    return end.ToPackTime();
}

} // namespace

namespace {

// The trading codes of a market's stored tables as they stood before the reload under way, by market index:
// its new trading codes are checked against them when they arrive (UI thread).
std::map<int, std::map<std::string, std::string>>& CodesBeforeReload() {
    static std::map<int, std::map<std::string, std::string>> codes;
    return codes;
}

} // namespace

// Converts the wire bars, merges them with the newest held ones and rewrites the whole file. False
// means that nothing usable came, and the file is as it was, or that writing failed, and the file
// is removed.
bool MergeBarFile(const std::string& path, const uint8_t* wireBars, int period, int count, int marketIndex,
                  int classIndex) {
    std::vector<BARREC> bars;
    bars.reserve(static_cast<size_t>(count));
    bool dayType = period >= 8 && period <= 12;
    for (int i = 0; i < count; ++i) {
        const uint8_t* w = wireBars + static_cast<size_t>(i) * kWireBar;
        BARREC b{};
        b.time = Get32(w + 2);
        std::memcpy(reinterpret_cast<uint8_t*>(&b) + 4, w + 6, 40);
        // The last field of a record is not on the wire: it is the 8-byte value at wire 22 less
        // the float at wire 42.
        float extra = static_cast<float>(GetF64(w + 22) - GetF32(w + 42));
        std::memcpy(reinterpret_cast<uint8_t*>(&b) + 44, &extra, 4);
        // Day and longer periods drop the low 11 bits of the time, so that two bars differing only
        // there compare as the same bar.
        if (dayType) b.time &= ~0x7FFu;
        // One bar without a year refuses the whole reply before the file is touched.
        if (PackedYear(b.time) == 0) return false;
        // Keeps the new bars strictly ascending, which the merge below relies on; a repeated or
        // earlier bar is skipped.
        if (!bars.empty() && b.time <= bars.back().time) continue;
        bars.push_back(b);
    }
    if (bars.empty() || path.empty()) return false;
    // A bar under way (the reply's last) is stamped by its slot, so that the server's whole bar of that
    // slot replaces it.
    const int slotMinutes = period == 7 ? 60 : period >= 4 && period < 8 ? 5 : 1;
    // Only periods 4 to 7 have slots longer than a minute. Without a valid market and class there
    // are no sessions to count in, and the stamp stays as it came.
    if (slotMinutes > 1 && marketIndex >= 0 && marketIndex < GetMarketCount() &&
        MarketTable.markets[marketIndex]) {
        const TMarketData& md = *MarketTable.markets[marketIndex];
        if (classIndex >= 0 && classIndex < md.info.classCount) {
            const uint32_t slot = SlotStamp(md, classIndex, bars.back().time, slotMinutes);
            if (slot > bars.back().time) bars.back().time = slot;
        }
    }
    std::string old;
    ReadFileData(path, &old);
    // Integer division ignores an incomplete record at the end of the file.
    size_t oldCount = old.size() / sizeof(BARREC);
    // Only the newest held bars up to the configured limit take part; older ones vanish from the
    // file with this rewrite. The new bars come on top of that limit.
    size_t keep =
        std::min<size_t>(oldCount, static_cast<size_t>(ConfigureMgr::Instance()->GetInt(kMaxDataRecords)));
    std::vector<BARREC> held(keep);
    if (keep)
        std::memcpy(held.data(), old.data() + (oldCount - keep) * sizeof(BARREC), keep * sizeof(BARREC));
    std::vector<BARREC> out;
    out.reserve(held.size() + bars.size());
    if (held.empty()) {
        out = bars;
    } else if (bars.back().time < held.front().time) {
        out = bars;
        out.insert(out.end(), held.begin(), held.end());
    } else if (held.back().time < bars.front().time) {
        out = held;
        out.insert(out.end(), bars.begin(), bars.end());
    } else {
        // Merges by time, with the new bar winning a tie. Held times 1, 2, 3, 5 and new times 2, 4
        // give 1, 2, 4, 5: 3 falls between two new bars and is dropped, while 1 and 5 lie outside
        // their range and stay.
        size_t i = 0, j = 0;
        while (i < held.size() || j < bars.size()) {
            if (j == bars.size() || (i < held.size() && held[i].time < bars[j].time)) {
                // The server's bars of a range are all it has there: a held bar between two of them that
                // it does not hold is one the range replaces.
                if (j == 0 || j == bars.size()) out.push_back(held[i]);
                ++i;
            } else {
                if (i < held.size() && held[i].time == bars[j].time) ++i;
                out.push_back(bars[j++]);
            }
        }
    }
    if (!WriteFileData(
            path, std::string_view(reinterpret_cast<const char*>(out.data()), out.size() * sizeof(BARREC)))) {
        // A file that could not be written in full is removed, so that a later merge does not
        // build on it.
        RemoveFile(path);
        return false;
    }
    if (marketIndex >= 0 && marketIndex < GetMarketCount() && MarketTable.markets[marketIndex]) {
        TMarketData& md = *MarketTable.markets[marketIndex];
        // The file's time becomes the market's own clock, turned from extended to normal hours and
        // then to UTC, so that it tells how far the market had come and not when this machine
        // wrote the file.
        DATETIME normal = md.marketTime.ExtendedToNormal(md.GetFridayExValue());
        normal.second = 0;
        PACKTIME utc = ReferMgr().ExchangeToUtc(marketIndex, normal.ToPackTime());
        SetFileMTime(path, PackTimeToUnix(utc));
    }
    return true;
}

// Runs once for each packet. An empty body is ignored, a negative handler result is passed on
// without completing the request, and otherwise the last packet completes it, even when the
// handler skipped the data.
int TNormalClnt::DispatchReply(const PKGHEAD& head, const uint8_t* body, int length) {
    if (length <= 0) return 0;
    int result = 0;
    switch (head.type) {
    case INFO_TYPE_ERROR:
        // The error text starts at offset 3, so at least 4 bytes are needed; it is shown only when
        // the byte before it is above 19.
        if (length > 3 && body[2] > 19) {
            SetErrorGbk(reinterpret_cast<const char*>(body + 3), static_cast<size_t>(length - 3));
            Post(WM_INFO_MESSAGE, 0, 0);
        }
        break;
    case 10:
        result = HandleTrend(head, body, length);
        break;
    case 11:
        result = HandleDetail(head, body, length);
        break;
    case 12:
        result = HandleBars(head, body, length);
        break;
    case 18:
        result = HandleWeight(head, body, length);
        break;
    case 20:
        result = HandleTicks(head, body, length);
        break;
    case 30:
        SetError("用户密码修改成功，下次登录时请使用新密码。  ");
        Post(WM_INFO_MESSAGE, 0, 0);
        break;
    case 31:
        result = HandleHistoryTrend(head, body, length);
        break;
    case 34:
        result = HandleTradeCodes(head, body, length);
        break;
    case 51:
        result = HandleNameTable(head, body, length);
        break;
    case 52:
        // Returned directly, because a take-over is a notice and not an answer to a request: no
        // request may be completed for it.
        return HandleTakeOver(head, body, length);
    case 101:
        result = HandleSortData(head, body, length);
        break;
    case 120:
        result = HandleWebMessages(head, body, length);
        break;
    case 121:
    case 123:
        result = HandleBonds(head, body, length);
        break;
    default:
        LogNetRefusal("reply of unknown type " + std::to_string(head.type));
        return -1;
    }
    if (result < 0) return result;
    if (IsLast(head)) CompleteRequest(head);
    return 0;
}

// Updates the stored trend in place: the first packet rewrites the head and positions the file,
// later packets append. The point loop is the same for both, so the position set before it decides
// what is overwritten.
int TNormalClnt::HandleTrend(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 27) return 0;
    ReplyTarget t;
    if (!FindTarget(Get16(b), b + 2, &t)) return 0;
    const std::string path = SecurityFile(*t.md, "trend", t.code, ".tr4", true);
    int format = b[25];
    int from = 26;
    // "r+b" keeps the points already stored; "w+b" would empty the file and is used only when the
    // first open fails.
    FilePtr f = OpenFile(path, "r+b");
    if (!f) f = OpenFile(path, "w+b");
    if (!f) return 0;
    if (IsFirst(h)) {
        if (n < 51) return 0;
        uint8_t head[kTrendHead];
        DATETIME clock = ClockOf(*t.md);
        std::memcpy(head, &clock, 24);
        head[24] = static_cast<uint8_t>(format);
        std::memcpy(head + 25, b + 26, 24);
        std::fseek(f.get(), 0, SEEK_SET);
        std::fwrite(head, 1, kTrendHead, f.get());
        from = 50;
        std::fseek(f.get(), 0, SEEK_END);
        long size = std::ftell(f.get());
        if (size >= kTrendHead + kTrendPoint)
            std::fseek(f.get(), kTrendHead + (size - kTrendHead) / kTrendPoint * kTrendPoint - kTrendPoint,
                       SEEK_SET);
    } else {
        std::fseek(f.get(), 0, SEEK_END);
    }
    int points = (n - from) / kWireTrendPoint;
    for (int i = 0; i < points; ++i) {
        uint8_t p[kTrendPoint];
        ConvertTrendPoint(b + from + i * kWireTrendPoint, format, p);
        std::fwrite(p, 1, kTrendPoint, f.get());
    }
    // Closed before the notice goes out, so that a reader of the file finds the new points in it.
    f.reset();
    if (points > 0 || IsLast(h)) Post(WM_INFO_NOTIFY, (10u << 16) | Percent(h), StkLParam(t.info));
    return 0;
}

// Details are a full replacement: the first packet removes the old file and each packet appends
// its records. The records start at offset 27, and a failed append removes the file instead of
// leaving a damaged one.
int TNormalClnt::HandleDetail(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 23) return 0;
    ReplyTarget t;
    if (!FindTarget(Get16(b), b + 2, &t)) return 0;
    const std::string path = SecurityFile(*t.md, "tick", t.code, ".nt2", true);
    if (IsFirst(h)) RemoveFile(path);
    int count = n >= 27 ? (n - 27) / kTickRecord : 0;
    if (count > 0 && !AppendRecords(path, ClockOf(*t.md), 0, b + 27, count, kTickRecord)) RemoveFile(path);
    if (count > 0 || IsLast(h)) {
        // The snapshot follows only the final record of the final packet, the newest trade of the
        // reply.
        if (count > 0 && IsLast(h)) RaiseSnapshot(t, b + 27 + (count - 1) * kTickRecord);
        Post(WM_INFO_NOTIFY, (11u << 16) | Percent(h), StkLParam(t.info));
    }
    return 0;
}

// Unlike most replies this one starts with the period byte, so the market code is at offset 1 and
// the security code at 3.
int TNormalClnt::HandleBars(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 28) return 0;
    ReplyTarget t;
    if (!FindTarget(Get16(b + 1), b + 3, &t)) return 0;
    int period = b[0];
    int bars = (n - 28) / kWireBar;
    const std::string path = BarFileOfPeriod(*t.md, period, t.code, true);
    if (bars > 0)
        MergeBarFile(path, b + 28, period, bars, t.md->marketIndex, t.info ? t.info->classIndex : -1);
    // Marks the latest request for this file as answered, even when the reply brought no bars.
    if (IsLast(h)) {
        if (auto asked = barsAskedSince_.find(path); asked != barsAskedSince_.end())
            asked->second.answered = asked->second.asking;
    }
    // The low word holds the percentage in its high byte and the period in its low byte. The extra
    // notice below puts 0xFF where the percentage goes, a value that progress up to 100 cannot
    // produce.
    Post(WM_INFO_NOTIFY, (12u << 16) | (Percent(h) << 8) | period, StkLParam(t.info));
    if (IsLast(h) && Get32(b + 24) == 500)
        Post(WM_INFO_NOTIFY, (12u << 16) | 0xFF00u | period, StkLParam(t.info));
    return 0;
}

// Records are appended to what the file already holds, with no reset on the first packet. A failed
// write removes the file, so that the damaged part does not stay in front of later records.
int TNormalClnt::HandleWeight(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 27) return 0;
    ReplyTarget t;
    if (!FindTarget(Get16(b), b + 6, &t)) return 0;
    const std::string path = SecurityFile(*t.md, "weight", t.code, ".wgt", true);
    bool ok = true;
    if (n > 27) {
        FilePtr f = OpenFile(path, "ab");
        size_t bytes = static_cast<size_t>(n - 27);
        ok = f && std::fwrite(b + 27, 1, bytes, f.get()) == bytes && std::fflush(f.get()) == 0;
    }
    if (!ok) RemoveFile(path);
    if (IsLast(h)) {
        // The file is stamped with the program's current time even when the reply carried no
        // records, provided the file exists.
        if (ok && FileSizeOf(path) >= 0) SetFileMTime(path, PackTimeToUnix(CurrentDateTime) / 60 * 60);
        Post(WM_INFO_NOTIFY, 18u << 16, StkLParam(t.info));
    }
    return 0;
}

// Ticks add to the stored file until it holds as many as the server counts for the day, the number
// at offset 29. Each reply that leaves it short leads to another request.
int TNormalClnt::HandleTicks(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 33) return 0;
    ReplyTarget t;
    if (!FindTarget(Get16(b), b + 2, &t)) return 0;
    const std::string path = SecurityFile(*t.md, "tick", t.code, ".tk1", true);
    uint32_t dayCount = Get32(b + 29);
    int count = (n - 33) / kTickRecord;
    if (count > 0 && !AppendRecords(path, ClockOf(*t.md), dayCount, b + 33, count, kTickRecord))
        RemoveFile(path);
    int64_t size = FileSizeOf(path);
    // The number held comes from the file size less its head, so it covers earlier replies as well
    // as this packet.
    int64_t held = size >= kTickHead ? (size - kTickHead) / kTickRecord : 0;
    if (count == 0 && !IsLast(h)) return 0;
    if (IsLast(h) && count > 0) {
        RaiseSnapshot(t, b + 33 + (count - 1) * kTickRecord);
        // Asked again only after a last packet that brought records. A reply without any ends the
        // sequence, which could otherwise go on for ever when the server has no more to give.
        if (held < dayCount) RequestTicks(t.md->marketIndex, t.info->securityIndex, 0);
    }
    // Progress is measured against the whole day when it can be: 300 ticks held of 1200 give 25.
    // Without records or a day count it falls back to the packet's place in the reply.
    int percent = count > 0 && dayCount > 0 ? static_cast<int>(std::min<int64_t>(held * 100 / dayCount, 100))
                                            : std::min(Percent(h), 100);
    Post(WM_INFO_NOTIFY, (20u << 16) | percent, StkLParam(t.info));
    return 0;
}

int TNormalClnt::HandleHistoryTrend(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 28) return 0;
    ReplyTarget t;
    if (!FindTarget(Get16(b), b + 2, &t)) return 0;
    uint32_t day = Get32(b + 23);
    int format = b[27];
    const std::string path = SecurityFile(*t.md, "htrend", t.code + std::to_string(day), ".ot4", true);
    // The first packet starts the day's file afresh and later ones append. If the file cannot be
    // opened the writes are skipped, but the last packet still sends its notice.
    FilePtr f = OpenFile(path, IsFirst(h) ? "wb" : "ab");
    int from = 28;
    if (IsFirst(h)) {
        // The first packet must carry the 20 bytes that complete the file's head; the points then
        // start at 48 instead of 28.
        if (n - 28 < 20) return 0;
        uint8_t head[kHTrendHead] = {};
        DATETIME d{};
        d.FromPackTime(day);
        std::memcpy(head, &d, 24);
        head[24] = static_cast<uint8_t>(format);
        std::memcpy(head + 25, b + 28, 20);
        if (f) std::fwrite(head, 1, kHTrendHead, f.get());
        from = 48;
    }
    int size = format == 2 ? 28 : 36;
    int points = (n - from) / size;
    const uint8_t* prev = nullptr;
    for (int i = 0; i < points; ++i) {
        const uint8_t* w = b + from + i * size;
        // An empty point repeats the one before it. As prev then stays at that filled point, a run
        // of empty ones all repeat it. The first point of a packet has no predecessor here and is
        // stored as it came.
        if (prev && HistoryPointEmpty(w, format)) w = prev;
        uint8_t p[kHTrendPoint];
        ConvertHistoryPoint(w, format, p);
        if (f) std::fwrite(p, 1, kHTrendPoint, f.get());
        prev = w;
    }
    // Closed first, since the merge below needs the points on disk and not in the stream's buffer.
    f.reset();
    if (IsLast(h)) {
        // A day that came with points joins the security's history file; the day file goes.
        if (points > 0 && MergeHistoryTrend(*t.md, t.info->securityIndex, day)) RemoveFile(path);
        // The notice lives on this stack frame, so it is sent and not posted: SendMessage returns
        // only after the frame has handled it.
        struct {
            STKPTR p;
            uint32_t day;
        } notice{STKPTR(t.info), day};
        if (NetMainFrame())
            plat::SendMessage(NetMainFrame(), WM_INFO_NOTIFY, 31u << 16,
                              reinterpret_cast<plat::LParam>(&notice));
    }
    return 0;
}

// Each 42-byte record is a security code and its trading code, 21 bytes each. Records for codes
// not in the name table are skipped, so that table must have been loaded first.
int TNormalClnt::HandleTradeCodes(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 6) return 0;
    TMarketData* md = MarketOfCode(Get16(b));
    if (!md || !md->tradeCodes) return 0;
    int count = (n - 6) / 42;
    for (int i = 0; i < count; ++i) {
        const char* rec = reinterpret_cast<const char*>(b + 6 + i * 42);
        int idx = md->FindCodeIndex(FieldText(rec, 21).c_str());
        if (idx < 0 || idx >= md->count) continue;
        std::memcpy(md->tradeCodes[idx].code, rec + 21, 21);
        md->tradeCodes[idx].code[20] = '\0';
    }
    if (IsLast(h)) {
        WriteFileData(md->DataFile("nametble"),
                      std::string_view(reinterpret_cast<const char*>(md->tradeCodes),
                                       md->count * sizeof(STKTRADECODE)));
        // An entry exists only when a name-table reload saved the earlier codes. It is erased
        // after use, so that a later reply is not compared with outdated codes.
        const auto before = CodesBeforeReload().find(md->marketIndex);
        if (before != CodesBeforeReload().end()) {
            SetAsideBarsOfEndedContracts(*md, before->second);
            CodesBeforeReload().erase(before);
        }
        Post(WM_INFO_NOTIFY, 51u << 16, md->marketIndex);
    }
    return 0;
}

// Collects the pieces of a market's table in a temporary file and changes the table in memory only
// when the last piece has come. An interrupted load therefore leaves the current table in use.
int TNormalClnt::HandleNameTable(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < static_cast<int>(sizeof(NTBLHEAD))) return 0;
    NTBLHEAD head;
    std::memcpy(&head, b, sizeof(head));
    TMarketData* md = MarketOfCode(head.marketCode);
    if (!md || !md->stkInfo || md->DataFolder().empty()) return 0;
    int inBody = (n - static_cast<int>(sizeof(head))) / 52;
    // The count comes from the reply itself and drives the copy loop, so it must not exceed the
    // 52-byte records that the body really holds.
    if (head.count > inBody) {
        LogNetRefusal("name-table reply counts more records than it carries");
        return 0;
    }
    const std::string temp = md->DataFile("codetemp");
    // The records held so far are those asked to be gone on from.
    const int64_t size = FileSizeOf(temp);
    std::string why;
    if (!NameTableReplyFits(head.first, head.count, head.total,
                            size > 0 ? size / static_cast<int64_t>(sizeof(STKINFO)) : 0, &why)) {
        LogNetRefusal(why);
        return 0;
    }
    if (head.count > 0) {
        std::string recs;
        for (int i = 0; i < head.count; ++i) {
            // The wire carries the first 52 bytes of a record; the rest stays zero until the final
            // piece fills in the market and security indexes.
            STKINFO s{};
            std::memcpy(&s, b + sizeof(head) + i * 52, 52);
            s.marketIndex = md->marketIndex;
            recs.append(reinterpret_cast<const char*>(&s), sizeof(s));
        }
        // The first open fails when the market's folder does not exist yet, so the folder is made
        // and the open tried once more.
        FilePtr f = OpenFile(temp, "ab");
        if (!f) {
            MakeFolderOf(temp);
            f = OpenFile(temp, "ab");
        }
        if (f) std::fwrite(recs.data(), 1, recs.size(), f.get());
    }
    if (!IsLast(h)) return 0;
    // More records remain: with first 400, count 200 and total 1000, the table is at 600. The
    // frame gets a copy of the head with step 1, and the table stays as it is until the rest has
    // come.
    if (head.first + head.count < head.total) {
        auto* copy = static_cast<NTBLHEAD*>(MemAlloc(sizeof(NTBLHEAD)));
        if (copy) {
            *copy = head;
            // The frame frees the record; when it is gone, the message frees it instead.
            if (!NetMainFrame() ||
                !plat::PostMessageOwned(NetMainFrame(), WM_DOWNLOAD_PROGRESS,
                                        (static_cast<plat::WParam>(md->marketIndex) << 16) | 1,
                                        reinterpret_cast<plat::LParam>(copy), [copy] { MemFree(copy); }))
                MemFree(copy);
        }
        return 0;
    }
    std::string data;
    if (!ReadFileData(temp, &data)) return 0;
    if (md->tradeCodes) {
        // Trading codes are stored by table position, which the new table may change. They are
        // kept aside for the comparison in HandleTradeCodes and then cleared, so that no security
        // shows another's code.
        CodesBeforeReload()[md->marketIndex] = StoredTradeCodes(*md);
        std::memset(md->tradeCodes, 0, sizeof(STKTRADECODE) * md->capacity);
    }
    // The table's fixed capacity limits what is taken; the excess is left out of the saved files
    // too, and the saved head's total is corrected to match.
    size_t count = std::min<size_t>(data.size() / sizeof(STKINFO), md->capacity);
    std::memcpy(md->stkInfo, data.data(), count * sizeof(STKINFO));
    md->count = static_cast<uint16_t>(count);
    WriteFileData(md->DataFile("nametbl"), std::string_view(data.data(), count * sizeof(STKINFO)));
    head.total = static_cast<uint16_t>(count);
    WriteFileData(md->DataFile("ntblhead"),
                  std::string_view(reinterpret_cast<const char*>(&head), sizeof(head)));
    RemoveFile(temp);
    for (size_t i = 0; i < count; ++i) {
        STKINFO& s = md->stkInfo[i];
        s.marketIndex = md->marketIndex;
        s.securityIndex = static_cast<uint16_t>(i);
        // Terminated before strlen runs on them, as a field that fills its full width need not end
        // in a zero.
        s.code[20] = s.name[20] = '\0';
        for (size_t k = std::strlen(s.code); k > 0 && s.code[k - 1] == ' ';)
            s.code[--k] = '\0';
        for (size_t k = std::strlen(s.name); k > 0 && s.name[k - 1] == ' ';)
            s.name[--k] = '\0';
    }
    // Indexed only now, when the codes have lost their trailing spaces, so that look-ups by plain
    // code find them.
    md->IndexCodes();
    // Chooses the next step of the load: 3 when bond data is wanted, 2 for markets with trading
    // codes, and otherwise the notice that the table is complete. HandleBonds and HandleTradeCodes
    // carry the chain on from there.
    plat::WParam w = static_cast<plat::WParam>(md->marketIndex) << 16;
    if (md->NeedsBondInfo() && ConfigureMgr::Instance()->GetInt(kEnableBonds) > 0)
        Post(WM_DOWNLOAD_PROGRESS, w | 3, 0);
    else if (md->tradeCodes)
        Post(WM_DOWNLOAD_PROGRESS, w | 2, 0);
    else
        Post(WM_INFO_NOTIFY, 51u << 16, md->marketIndex);
    return 0;
}

// Acts only when the notice names this session; one for another session is ignored with 0.
int TNormalClnt::HandleTakeOver(const PKGHEAD&, const uint8_t* b, int n) {
    if (n < 4 || Get32(b) != record_.sessionId) return 0;
    auto* copy = static_cast<uint8_t*>(MemAlloc(148));
    if (copy) {
        std::memset(copy, 0, 148);
        // At most 148 bytes are copied into a zeroed block whose last byte is then forced to 0, so
        // text in it is terminated whatever length came.
        std::memcpy(copy, b, std::min(n, 148));
        copy[147] = 0;
        // The frame frees the copy; when it is gone or ends first, the copy is freed here.
        if (!NetMainFrame() ||
            !plat::PostMessageOwned(NetMainFrame(), WM_LINK_STATE, 2, reinterpret_cast<plat::LParam>(copy),
                                    [copy] { MemFree(copy); }))
            MemFree(copy);
    }
    // Negative even when the copy could not be allocated: the session has been taken over in
    // either case.
    return -1;
}

int TNormalClnt::HandleSortData(const PKGHEAD& h, const uint8_t* b, int n) {
    // The result is collected in a file of the program's private temporary folder, created afresh for
    // each reply under a name nobody can guess and never through a link.
    if (IsFirst(h)) {
        // A result still named here belongs to a reply that never reached its last packet, so it
        // is discarded.
        if (!sortFile_.empty()) std::remove(sortFile_.c_str());
        sortFile_.clear();
        const std::string folder = NetTempFolder();
        int fd = folder.empty() ? -1 : plat::CreateExclusiveFile(folder, "sortdata-", ".tmp", &sortFile_);
        if (fd >= 0) ::close(fd);
    }
    // Without a file from the first packet the whole reply is dropped, later packets included.
    if (sortFile_.empty()) return 0;
    if (n > 1) {
        int fd = plat::OpenForAppendNoFollow(sortFile_);
        // The first body byte is not part of the result, so n - 1 bytes are written, and a short
        // write counts as a failure.
        bool ok = fd >= 0 && ::write(fd, b + 1, static_cast<size_t>(n - 1)) == n - 1;
        if (fd >= 0) ::close(fd);
        if (!ok) LogNetRefusal("sort result could not be written");
    }
    if (!IsLast(h)) return 0;
    const std::string path = sortFile_;
    // From here on the path belongs to this call, and each branch below removes it; the next reply
    // must not find it in the member.
    sortFile_.clear();
    uint32_t cookie = 0, requestNo = 0;
    // The request in flight decides what the records are for: modes 0 and 2 hand the file to the
    // window that asked, mode 1 updates the rise speeds here.
    int mode = FindDataRequestInFlight(&cookie, &requestNo);
    if (mode == 0 || mode == 2) {
        // Handed on under a random number: a new name that link() will not place over anything there.
        uint32_t number = 0;
        bool handed = false;
        for (int tries = 0; tries < 100 && !handed; ++tries) {
            // The modulo keeps the number below kNoSortResultFile, so that value can never name a
            // result.
            number = static_cast<uint32_t>(plat::RandomNumber() % kNoSortResultFile);
            handed = ::link(path.c_str(), SortResultPath(number).c_str()) == 0;
            // Only a name already taken is worth another number; other errors would come back on
            // each try.
            if (!handed && errno != EEXIST) break;
        }
        // After a successful link the data lives on under the new name, so only the first name
        // goes.
        std::remove(path.c_str());
        const std::string result = SortResultPath(number);
        // The quote list reads and deletes the file; when it is gone first, the file goes here.
        if (handed &&
            !(cookie && plat::PostMessageOwned(cookie, WM_SORT_RESULT, static_cast<plat::WParam>(number),
                                               requestNo, [result] { std::remove(result.c_str()); })))
            std::remove(result.c_str());
    } else if (mode == 1) {
        std::string data;
        plat::ReadWholeFile(path, &data);
        // Records are 12 bytes: market code, security index and two 4-byte values. An incomplete
        // one at the end is not read.
        for (size_t off = 0; off + 12 <= data.size(); off += 12) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(data.data()) + off;
            int index = GetMarketIndex(static_cast<int16_t>(Get16(r)));
            if (index >= GetMarketCount() || !MarketTable.markets[index]) continue;
            TMarketData& md = *MarketTable.markets[index];
            uint16_t sec = Get16(r + 2);
            if (sec >= md.count || !md.quotes) continue;
            int32_t a = static_cast<int32_t>(Get32(r + 4)), bb = static_cast<int32_t>(Get32(r + 8));
            // The change from the second value to the first in percent: 1050 against 1000 gives
            // 5.0. A zero base gives 0 instead of a division by zero.
            md.quotes[sec].riseSpeed =
                bb == 0 ? 0.0f : static_cast<float>((static_cast<double>(a) - bb) * 100.0 / bb);
        }
        std::remove(path.c_str());
        if (cookie && plat::IsWindow(cookie) && RiseSpeedRefreshHook()) RiseSpeedRefreshHook()(cookie);
    } else {
        std::remove(path.c_str()); // nobody asked for it
    }
    return 0;
}

int TNormalClnt::HandleWebMessages(const PKGHEAD& h, const uint8_t* b, int n) {
    if (n < 12) return 0;
    int kind = Get16(b);
    uint32_t count = Get32(b + 8);
    // The count must account for the body exactly: 2 messages need 12 + 2 * 234 = 480 bytes. The
    // product is taken in 64 bits so that a huge count cannot wrap round to a matching length.
    if (count == 0 || static_cast<uint64_t>(count) * kWebMsg != static_cast<uint64_t>(n - 12)) {
        LogNetRefusal("web-message reply whose count does not match its length");
        return 0;
    }
    const uint8_t* recs = b + 12;
    bool written = false;
    if (kind == 1) {
        written = WriteFileData(".\\SYSMSG.TMP",
                                std::string_view(reinterpret_cast<const char*>(recs), count * kWebMsg));
    } else if (kind == 2 || kind == 3) {
        std::string old;
        uint32_t lastId = 0;
        // The stored file tells which message came last, by the id in the first 4 bytes of its
        // last record. A file that is not a whole number of records is treated as absent.
        bool haveLast = ReadFileData(".\\RTMSG.TMP", &old) && !old.empty() && old.size() % kWebMsg == 0;
        if (haveLast) std::memcpy(&lastId, old.data() + old.size() - kWebMsg, 4);
        uint32_t skip = 0;
        // Skips messages already received: after a last id of 17, the ids 15, 16, 18 skip two.
        // This relies on ids that rise within a reply.
        while (haveLast && skip < count && Get32(recs + skip * kWebMsg) <= lastId)
            ++skip;
        if (skip < count)
            written = WriteFileData(".\\RTMSG.TMP",
                                    std::string_view(reinterpret_cast<const char*>(recs + skip * kWebMsg),
                                                     (count - skip) * kWebMsg));
    }
    // No notice goes out when the messages were all old or the file could not be written.
    if (written && IsLast(h)) Post(WM_INFO_NOTIFY, (120u << 16) | static_cast<uint16_t>(kind), 0);
    return 0;
}

// Type 121 brings 117-byte records from offset 28 and type 123 brings 59-byte ones from offset 24;
// each kind is merged into a file of its own.
int TNormalClnt::HandleBonds(const PKGHEAD& h, const uint8_t* b, int n) {
    if (h.type == 121) {
        if (n <= 27) return 0;
        int count = n > 28 ? (n - 28) / 117 : 0;
        if (count > 0) MergeRecordFile(NetCfgFile("BondsInfo.dat"), b + 28, count, 117, false);
        if (IsLast(h)) Post(WM_INFO_NOTIFY, 121u << 16, 0);
        return 0;
    }
    if (n <= 23) return 0;
    TMarketData* md = MarketOfCode(Get16(b + 1));
    if (!md) return 0;
    int count = n > 24 ? (n - 24) / 59 : 0;
    if (count > 0) MergeRecordFile(NetCfgFile("BondValue.dat"), b + 24, count, 59, false);
    if (IsLast(h)) {
        // The end of a bond reply continues the name-table load: futures markets still need their
        // trading codes (step 2), while for others the table is reported complete.
        if (md->info.marketType == MARKET_TYPE_FUTURES)
            Post(WM_DOWNLOAD_PROGRESS, (static_cast<plat::WParam>(md->marketIndex) << 16) | 2, 0);
        else
            Post(WM_INFO_NOTIFY, 51u << 16, md->marketIndex);
    }
    return 0;
}
