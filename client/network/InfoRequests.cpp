// The info client's queued data requests: bars, ticks, trends, details, history trends, weights,
// sort data, messages and table continuations, with the trimming of stale local files.
#include "InfoDispatch.h"
#include "InfoFiles.h"
#include "NetConfig.h"
#include "RequestQueue.h"
#include "TNormalClnt.h"
#include "foundation/BaseLib.h"
#include "foundation/SettingDefaults.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketSettings.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/StockLookup.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

constexpr int kBar = static_cast<int>(sizeof(BARREC));

int ServerDataKind(int code) {
    switch (code) {
    case 45:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
    case 88:
        return 4;
    case 7:
        return 5;
    case 8:
        return 6;
    case 24:
        return 7;
    case 25:
        return 8;
    case 26:
        return 9;
    case 28:
        return 10;
    case 29:
        return 11;
    case 60:
        return 12;
    case 12:
        return 13;
    case 10:
    case 62:
    case 64:
    case 65:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
    case 75:
    case 82:
    case 83:
        return 14;
    case 11:
        return 15;
    case 13:
        return 16;
    case 14:
        return 17;
    case 20:
        return 18;
    case 27:
    case 89:
        return 21;
    case 59:
        return 22;
    case 2:
        return 23;
    case 61:
        return 24;
    case 21:
        return 25;
    case 30:
        return 26;
    case 84:
        return 30;
    case 85:
        return 31;
    case 86:
        return 32;
    case 87:
        return 37;
    default:
        return -1;
    }
}

// The security of a request, or null when the market or index is out of range.
const STKINFO* Security(int marketIndex, int securityIndex, TMarketData** md) {
    if (marketIndex < 0 || marketIndex >= GetMarketCount() || !MarketTable.markets[marketIndex])
        return nullptr;
    *md = MarketTable.markets[marketIndex].get();
    if (securityIndex < 0 || securityIndex >= (*md)->count || !(*md)->stkInfo) return nullptr;
    return &(*md)->stkInfo[securityIndex];
}

INFOREQ SecurityRequest(uint8_t kind, int marketIndex, const STKINFO* s, uint32_t cookie) {
    INFOREQ r{};
    r.kind = kind;
    r.market = static_cast<uint16_t>(marketIndex);
    std::memcpy(r.code, s->code, std::min<size_t>(strnlen(s->code, sizeof(s->code)), sizeof(r.code) - 1));
    r.cookie = cookie;
    return r;
}

// A file's last-write time on the market's clock in its normal (calendar) form.
bool FileTimeNormal(const std::string& path, const TMarketData& md, DATETIME* out) {
    int64_t t = 0;
    if (!FileMTime(path, &t)) return false;
    time_t tt = static_cast<time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    PACKTIME utc = MakePackedTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    out->FromPackTime(ReferMgr().UtcToExchange(md.marketIndex, utc));
    return true;
}

// A file's last-write time as a DATETIME of the market's exchange zone in the extended night form.
bool FileTimeOfMarket(const std::string& path, const TMarketData& md, DATETIME* out) {
    DATETIME d{};
    if (!FileTimeNormal(path, md, &d)) return false;
    *out = d.NormalToExtended(md.GetFridayExValue(), md.HasNightSession(), md.info.closeMinute);
    return true;
}

bool EarlierDay(const DATETIME& a, const DATETIME& b) {
    DATETIME x = a, y = b;
    x.ClearTime();
    y.ClearTime();
    return x < y;
}

// Whether a file was written before the session that the market's clock stands in (or has just closed)
// opened: the clock at or past the open minute on its own date, the file before it. Between a close and
// the next open a file's date is already that of the session to come, so its date alone takes it for
// written in that session, though everything the session traded came after it. The session opens with
// the security's class (a class without a night session opens in the morning). *opened: that open.
bool WrittenBeforeTheSessionOpened(const DATETIME& written, const TMarketData& md, int classIndex,
                                   PACKTIME* opened) {
    int openMinute = md.info.openMinute;
    if (classIndex >= 0 && classIndex < md.info.classCount && md.info.classes[classIndex].segmentCount > 0)
        openMinute = md.info.classes[classIndex].segmentStart[0];
    DATETIME open = md.marketTime;
    open.ClearTime();
    open.hour = openMinute / 60;
    open.minute = openMinute % 60;
    *opened = open.ToPackTime();
    return written < open && !(md.marketTime < open);
}

std::string ReadBars(const std::string& path) {
    std::string data;
    ReadFileData(path, &data);
    data.resize(data.size() / kBar * kBar);
    return data;
}

uint32_t BarTime(const std::string& data, size_t i) {
    uint32_t t;
    std::memcpy(&t, data.data() + i * kBar, 4);
    return t;
}

// Cuts a bar file written on an earlier day so that its last day is fetched again. A cut never takes every
// bar: a file that holds nothing but its last day (a night session's first view: its newest bars, all of one
// evening) stays whole and is asked for again from its last bar, so that the bars fetched join the ones
// kept (emptied, it was asked for the newest bars only, which left a gap of days behind them).
void TrimStaleBarFile(const std::string& path, const TMarketData& md, int period) {
    DATETIME written{};
    if (!FileTimeOfMarket(path, md, &written) || !EarlierDay(written, md.marketTime)) return;
    int64_t mtime = 0;
    FileMTime(path, &mtime);
    std::string data = ReadBars(path);
    size_t bars = data.size() / kBar;
    size_t keep = bars;
    if (period == 8) {
        keep = bars > 5 ? bars - 5 : 0;
    } else if (bars < 2) {
        keep = 0;
    } else {
        size_t n = std::min<size_t>(bars, 1444);
        uint32_t lastDay = BarTime(data, bars - 1) & ~0x7FFu;
        if (n < 1441 || (BarTime(data, bars - 1 - 1440) & ~0x7FFu) != lastDay) {
            keep = bars - 1;
            while (keep > 0 && (BarTime(data, keep - 1) & ~0x7FFu) == lastDay)
                --keep;
        } else {
            keep = 0;
        }
    }
    if (keep == bars || keep == 0) return;
    WriteFileData(path, std::string_view(data.data(), keep * kBar));
    SetFileMTime(path, mtime);
}

// Whether bars ending at lastTime leave out part of a trading day that has closed: the last bar of the
// trading day before the current one is the close of the security's class (a minute bar is stamped with
// the end of its minute), or that day itself in a day-bar file. Such bars are asked for whatever the
// file's write time says: the write time tells when the file was written, not what it holds.
bool MissesAClosedTradingDay(const TMarketData& md, const STKINFO& s, uint32_t lastTime, bool dayType) {
    DATETIME day = md.PrevTradingDay(md.NightTradeDayOfMarketTime());
    if (dayType) return (lastTime & ~0x7FFu) < day.ToPackTime();
    const int cls = s.classIndex;
    const int total = md.ClassTotalMinutes(cls);
    const int close = (total > 0 ? md.IndexToMinute(total - 1, cls) + 1 : md.info.closeMinute) % 1440;
    day.hour = close / 60;
    day.minute = close % 60;
    return lastTime < day.ToPackTime();
}


// The close of the trading day that holds a bar (a minute bar stamped with the end of its minute, a day
// bar with its day): the class's close on the bar's date, or on the first trading day after it when the
// bar lies after that day's close (a night session's bars belong to the next trading day).
DATETIME CloseOfBarsDay(const TMarketData& md, const STKINFO& s, uint32_t barTime) {
    const int total = md.ClassTotalMinutes(s.classIndex);
    const int close =
        (total > 0 ? md.IndexToMinute(total - 1, s.classIndex) + 1 : md.info.closeMinute) % 1440;
    DATETIME d{};
    d.FromPackTime(barTime);
    const int minute = d.hour * 60 + d.minute;
    if (minute > close) d.NextDay();
    d.ClearTime();
    // A bar of the day session (from 06:00 on; night sessions end before it) traded on its own day, even one
    // the holiday calendar has closed: that day's close ends it. A night's bars belong to the next trading day.
    const bool daySession = minute >= 6 * 60 && minute <= close;
    for (int k = 0; k < TMarketData::kMaxClosedDays && !daySession && !md.IsTradingDay(d); ++k)
        d.NextDay();
    d.hour = close / 60;
    d.minute = close % 60;
    return d;
}

// Whether the last bar of a file may hold less than its period traded: its trading day has closed by the
// market's clock, but the file was written before that close (a bar under way when it was fetched).
bool LastBarMayBePartial(const std::string& path, const TMarketData& md, const STKINFO& s,
                         uint32_t lastTime) {
    const DATETIME close = CloseOfBarsDay(md, s, lastTime);
    const DATETIME now = md.marketTime.ExtendedToNormal(md.GetFridayExValue());
    if (now.year == 0 || now < close) return false;
    DATETIME written{};
    return !FileTimeNormal(path, md, &written) || written < close;
}

uint32_t NextMinute(uint32_t t) {
    DATETIME d{};
    d.FromPackTime(t);
    d.minute += 1;
    if (d.minute >= 60) {
        d.minute = 0;
        d.NextHour();
    }
    return d.ToPackTime();
}

uint32_t PrevMinuteOf(uint32_t t) {
    DATETIME d{};
    d.FromPackTime(t);
    d.PrevMinute();
    return d.ToPackTime();
}

uint32_t DayStep(uint32_t t, bool forward) {
    DATETIME d{};
    d.FromPackTime(t & ~0x7FFu);
    if (forward)
        d.NextDay();
    else
        d.PrevDay();
    return d.ToPackTime();
}

} // namespace

int TNormalClnt::BuildDataBody(INFOREQ& r, uint8_t* p) {
    int kind = ServerDataKind(r.a);
    const std::vector<uint32_t>* list = FindRequestList(r.d);
    if (kind < 0) return -1;
    if (!list) {
        // A block of the block store: its market, and its class when it is a class block.
        const BLOCKINFO* b = TBlockGroup::FindBlock(r.i);
        if (!b) return -1;
        p[0] = static_cast<uint8_t>(kind);
        uint32_t one = 1;
        std::memcpy(p + 1, &one, 4);
        uint16_t code = NetMarketCode(static_cast<uint8_t>(b->market));
        std::memcpy(p + 5, &code, 2);
        p[7] = b->kind == 1 ? b->cls : 0xFF;
        p[8] = 0;
        return 9;
    }
    int n = std::min<int>(static_cast<int>(list->size()), (kMaxFrameBody - kFrameHeadSize - 9) / 4);
    p[0] = static_cast<uint8_t>(kind);
    uint32_t zero = 0;
    std::memcpy(p + 1, &zero, 4);
    uint16_t count = static_cast<uint16_t>(n), pad = 0;
    std::memcpy(p + 5, &count, 2);
    std::memcpy(p + 7, &pad, 2);
    for (int i = 0; i < n; ++i) {
        uint32_t item = (*list)[i];
        uint16_t code = static_cast<uint16_t>(NetMarketCode(static_cast<uint8_t>(item & 0xFF)));
        uint16_t index = static_cast<uint16_t>(item >> 16);
        std::memcpy(p + 9 + i * 4, &code, 2);
        std::memcpy(p + 11 + i * 4, &index, 2);
    }
    return 9 + 4 * n;
}

bool TNormalClnt::GetBarRequestRange(int kind, STKPTR stock, const std::string& path, uint32_t* periodFirst,
                                     uint32_t* forceLast, bool older) {
    if (stock.market >= GetMarketCount() || !MarketTable.markets[stock.market]) return false;
    const TMarketData& md = *MarketTable.markets[stock.market];
    if (kind == 12) {
        DATETIME written{};
        if (!FileTimeOfMarket(path, md, &written)) return true;
        if (written.hour * 60 + written.minute < md.info.openMinute) written = md.PrevTradingDay(written);
        if (written.SameDate(md.tradeDate)) return false;
        RemoveFile(path);
        return true;
    }
    int period = static_cast<int>(*periodFirst);
    bool force = *forceLast != 0;
    bool dayType = period >= 8 && period <= 12;
    std::string data = ReadBars(path);
    size_t bars = data.size() / kBar;
    *periodFirst = 0;
    *forceLast = 0;
    if (bars == 0) return true;
    uint32_t lastTime = BarTime(data, bars - 1);
    // The last bar is final only once its trading day has closed before the file was written: until then
    // it is asked for again, and the server's bar of its time replaces it.
    const STKINFO* held = stock.GetInfo();
    if (!older && held && LastBarMayBePartial(path, md, *held, dayType ? (lastTime & ~0x7FFu) : lastTime)) {
        *periodFirst = dayType ? (lastTime & ~0x7FFu) : lastTime;
        return true;
    }
    DATETIME next{};
    next.FromPackTime(DayStep(lastTime, true));
    DATETIME today = md.NightTradeDayOfMarketTime();
    today.ClearTime();
    if (force || (next < today && !older)) {
        // Days lie between the file's last bar and today's trading day. The calendar has them closed when
        // the file was written this session, but a market that traded one anyway (a holiday of the
        // calendar the exchange kept open) has its bars: a file written before the session opened is
        // asked for them, and the bars it gets are the server's whatever day they fall on.
        // Such a file is asked until an answer has come in the session: an answer with nothing after its
        // last bar leaves it as it was, and it would be asked again at every look.
        DATETIME written{};
        const STKINFO* info = stock.GetInfo();
        bool stale = !FileTimeOfMarket(path, md, &written) || EarlierDay(written, md.marketTime);
        PACKTIME opened = 0;
        if (!stale && WrittenBeforeTheSessionOpened(written, md, info ? info->classIndex : -1, &opened)) {
            BarsAsked& asked = barsAskedSince_[path];
            if (asked.answered != opened) {
                asked.asking = opened;
                stale = true;
            }
        }
        if (!force && !stale && !(info && MissesAClosedTradingDay(md, *info, lastTime, dayType))) return false;
        *periodFirst = dayType ? DayStep(lastTime, true) : NextMinute(lastTime);
        return true;
    }
    if (older && bars < static_cast<size_t>(ConfigureMgr::Instance()->GetInt(kMaxDataRecords))) {
        uint32_t first = BarTime(data, 0);
        *forceLast = dayType ? DayStep(first, false) : PrevMinuteOf(first);
        return true;
    }
    return false;
}

bool TNormalClnt::RequestBars(int marketIndex, int securityIndex, bool force, int period, int minutes,
                              bool older, uint32_t cookie) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    if (!s || !HasMarketRight(marketIndex, s->classIndex)) return true;
    if (period == 3) period = minutes % 60 == 0 ? 7 : minutes % 5 == 0 ? 4 : 1;
    if (period == 12) period = 8;
    int filePeriod = period >= 8 && period <= 12                     ? 8
                     : (period == 7 || period == 13 || period == 14) ? 7
                     : period <= 3                                   ? 1
                                                                     : 4;
    if (IsBarRequestPending(s->code, marketIndex, filePeriod)) return false;
    std::string path = BarFileOfPeriod(*md, filePeriod, s->code, false);
    if (path.empty()) return true;
    if (FileSizeOf(path) >= 0) TrimStaleBarFile(path, *md, filePeriod);
    uint32_t first = static_cast<uint32_t>(filePeriod), last = force ? 1 : 0;
    if (!GetBarRequestRange(8, STKPTR(s), path, &first, &last, older)) return true;
    INFOREQ r = SecurityRequest(REQ_HISTORY_BARS, marketIndex, s, cookie);
    r.a = filePeriod;
    r.c = static_cast<int32_t>(first);
    r.d = static_cast<int32_t>(last);
    EnqueueRequest(r);
    return true;
}

void TNormalClnt::RequestTicks(int marketIndex, int securityIndex, uint32_t cookie) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    if (!s || !HasMarketRight(marketIndex, s->classIndex)) return;
    std::string path = SecurityFile(*md, "tick", s->code, ".tk1", false);
    if (path.empty()) return;
    int64_t size = FileSizeOf(path);
    int held = 0;
    if (size >= 0) {
        held = size >= 28 ? static_cast<int>((size - 28) / 21) : 0;
        if (IsTickRequestPending(s->code, marketIndex, held)) return;
        std::string data;
        ReadFileData(path, &data);
        DATETIME head{};
        uint32_t dayCount = 0;
        if (data.size() >= 28) {
            std::memcpy(&head, data.data(), 24);
            std::memcpy(&dayCount, data.data() + 24, 4);
        }
        if (data.size() < 28 || !head.SameDate(md->marketTime)) {
            RemoveFile(path);
            held = 0;
        } else if (md->IsQuoteReady()) {
            if (head.hour * 60 + head.minute < md->info.openMinute) {
                RemoveFile(path);
                held = 0;
            }
        } else if (static_cast<uint32_t>(held) >= dayCount) {
            return;
        }
    }
    INFOREQ r = SecurityRequest(REQ_TICKS, marketIndex, s, cookie);
    r.c = held;
    EnqueueRequest(r);
}

void TNormalClnt::RequestTrend(int marketIndex, int securityIndex, uint32_t cookie) {
    AskTrend(marketIndex, securityIndex, cookie, false);
}

bool TNormalClnt::RequestTrendAfterGap(int marketIndex, int securityIndex, uint32_t cookie) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    const int out = s ? TrendRequestOut(s->code, marketIndex) : kTrendNone;
    if (out == kTrendInFlight) return false;
    return out == kTrendQueued || AskTrend(marketIndex, securityIndex, cookie, true);
}

// False only while the request cannot be made yet (the market's quotes not ready, the ring full); a
// security the account may not see, or a repeat of a pending request, is done with.
bool TNormalClnt::AskTrend(int marketIndex, int securityIndex, uint32_t cookie, bool afterGap) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    if (!s || !HasMarketRight(marketIndex, s->classIndex) ||
        (!afterGap && IsTrendRequestPending(s->code, marketIndex)))
        return true;
    std::string path = SecurityFile(*md, "trend", s->code, ".tr4", false);
    if (path.empty()) return true;
    int held = 0;
    std::string data;
    if (ReadFileData(path, &data)) {
        held = data.size() >= 49 ? static_cast<int>((data.size() - 49) / 56) : 0;
        DATETIME head{};
        if (data.size() >= 24) std::memcpy(&head, data.data(), 24);
        if (data.size() < 49 || !head.SameDate(md->marketTime) ||
            (md->IsQuoteReady() && head.hour * 60 + head.minute < md->info.openMinute)) {
            RemoveFile(path);
            held = 0;
        } else if (!md->IsQuoteReady()) {
            return false;
        } else if (held > 0 && md->quotes) {
            const char* lastPoint = data.data() + 49 + static_cast<size_t>(held - 1) * 56;
            double volume;
            uint32_t last;
            std::memcpy(&volume, lastPoint + 4, 8);
            std::memcpy(&last, lastPoint, 4);
            RaiseQuoteFromReply(md->quotes[securityIndex], volume, last);
        }
    }
    INFOREQ r = SecurityRequest(REQ_TREND, marketIndex, s, cookie);
    r.h = static_cast<uint16_t>(held > 0 ? held - 1 : 0);
    return EnqueueRequest(r, afterGap);
}

void TNormalClnt::RequestDetail(int marketIndex, int securityIndex, int count, uint32_t cookie) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    if (!s || !HasMarketRight(marketIndex, s->classIndex) || IsDetailRequestPending(s->code, marketIndex))
        return;
    INFOREQ r = SecurityRequest(REQ_DETAIL, marketIndex, s, cookie);
    r.c = count;
    EnqueueRequest(r);
}

void TNormalClnt::RequestHistoryTrend(int marketIndex, int securityIndex, uint32_t day, uint32_t cookie) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    if (!s || !HasMarketRight(marketIndex, s->classIndex)) return;
    INFOREQ r = SecurityRequest(REQ_HISTORY_TREND, marketIndex, s, cookie);
    r.c = static_cast<int32_t>(day & ~0x7FFu);
    EnqueueRequest(r);
}

void TNormalClnt::RequestWeight(int marketIndex, int securityIndex, uint32_t cookie) {
    TMarketData* md = nullptr;
    const STKINFO* s = Security(marketIndex, securityIndex, &md);
    if (!s || !HasMarketRight(marketIndex, s->classIndex)) return;
    std::string path = SecurityFile(*md, "weight", s->code, ".wgt", false);
    uint32_t a = 0, b = 0;
    if (path.empty() || !GetBarRequestRange(12, STKPTR(s), path, &a, &b, false)) return;
    EnqueueRequest(SecurityRequest(REQ_WEIGHT, marketIndex, s, cookie));
}

void TNormalClnt::RequestData(uint32_t requestNo, int dataCode, int countOrBlock, const uint32_t* list,
                              plat::WndHandle caller, int subMode) {
    INFOREQ r{};
    r.kind = REQ_DATA;
    r.a = dataCode;
    r.i = static_cast<uint16_t>(countOrBlock);
    r.d = list ? AttachRequestList(list, countOrBlock) : 0;
    r.requestNo = requestNo;
    r.cookie = static_cast<uint32_t>(caller);
    r.market = static_cast<uint16_t>(subMode);
    EnqueueRequest(r);
}

void TNormalClnt::RequestWebMessages(int kind, int subMode) {
    if (SettingIniInt("Parameter", "EnableWebMsg", 0) <= 0) return;
    INFOREQ r{};
    r.kind = REQ_WEB_MSG;
    r.b = static_cast<int16_t>(kind);
    r.market = static_cast<uint16_t>(subMode);
    EnqueueRequest(r);
}

void TNormalClnt::RequestPasswordChange(const char* newPassword) {
    INFOREQ r{};
    r.kind = REQ_CHANGE_PASSWORD;
    std::memcpy(r.code, newPassword, strnlen(newPassword, 11));
    r.code[11] = 0;
    EnqueueRequest(r);
    WipeSecret(&r, sizeof(r));
}

void TNormalClnt::RequestNameTable(int marketIndex, const NTBLHEAD* header) {
    if (marketIndex < 0 || marketIndex >= GetMarketCount() || !MarketTable.markets[marketIndex]) return;
    TMarketData& md = *MarketTable.markets[marketIndex];
    INFOREQ r{};
    r.kind = REQ_NAME_TABLE;
    r.market = static_cast<uint16_t>(marketIndex);
    r.i = md.capacity;
    if (header) {
        r.e = static_cast<int32_t>(header->versionA);
        r.g = header->versionB;
        r.h = static_cast<uint16_t>(header->first + header->count);
        r.j = header->total;
    }
    if (!header || r.h == 0) {
        RemoveFile(md.DataFile("codetemp"));
        r.h = 0;
    }
    EnqueueRequest(r);
}

void TNormalClnt::RequestTradeCodes(int marketIndex) {
    if (marketIndex < 0 || marketIndex >= GetMarketCount()) return;
    INFOREQ r{};
    r.kind = REQ_TRADE_CODES;
    r.market = static_cast<uint16_t>(marketIndex);
    EnqueueRequest(r);
}

void TNormalClnt::RequestBondValue(int marketIndex) {
    if (ConfigureMgr::Instance()->GetInt(kEnableBonds) == 0) return;
    if (marketIndex < 0 || marketIndex >= GetMarketCount()) return;
    INFOREQ r{};
    r.kind = REQ_BOND_VALUE;
    r.b = 2;
    r.market = static_cast<uint16_t>(marketIndex);
    EnqueueRequest(r);
}
