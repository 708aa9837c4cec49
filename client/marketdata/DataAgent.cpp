// Data agents: subscription, tick and detail series, the day's trend, K-line series and the
// dispatch of real-time quotes and history arrivals to subscriber windows and dependent agents.
#include "marketdata/DataAgent.h"

#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "marketdata/ClassDay.h"
#include "marketdata/MarketFiles.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

EArray<CDataAgent> g_DataAgents(64);
uint32_t g_AgentRequestSeq = 1;
bool KlineHistoryOnly = false;
bool KlineHalfCount = false;

namespace {

CDataAgent& A(int i) {
    return g_DataAgents.GetData()[i];
}

bool ValidIndex(int i) {
    return i >= 0 && i < g_DataAgents.GetCount();
}

CDataAgent EmptyAgent() {
    CDataAgent a;
    std::memset(static_cast<void*>(&a), 0, sizeof(a));
    a.stock = STKPTR();
    a.baseAgent = -1;
    return a;
}

TMarketData* MarketOf(const CDataAgent& a) {
    if (a.stock.market >= GetMarketCount()) return nullptr;
    return MarketTable.markets[a.stock.market].get();
}

// The trades each intraday agent took from the push link lately, with the trading day they belong to.
// The server's answer to a trend request holds the trades up to the moment the server made it; those the
// link brought after that moment and before the answer was read are taken again once the trend is built
// from the answer, each into its own minute (the ones the answer holds already are known by their day
// volume), so that no trade is lost to the rebuild.
struct KeptTrade {
    STKQUOTE quote;
    uint32_t flags;
    uint32_t tradeDay;
};
constexpr size_t kKeptTrades = 256;
std::map<uint32_t, std::deque<KeptTrade>> g_KeptTrades; // by the agent's request id
bool g_Replaying = false;
// The trades taken again after the last answer still came after trades it lacks (a gap).
bool g_ReplayFoundGap = false;

void FreeBuffers(CDataAgent& a) {
    g_KeptTrades.erase(a.requestId);
    if (a.records) MemFree(a.records);
    if (a.scratch) MemFree(a.scratch);
    a.records = nullptr;
    a.scratch = nullptr;
}

void NotifyWindows(int i, int code) {
    for (uint32_t w = 0; ValidIndex(i) && w < A(i).windowCount; ++w)
        plat::SendMessage(A(i).windows[w], WM_AGENT_UPDATE, static_cast<plat::WParam>(code),
                          static_cast<plat::LParam>(i));
}

void NotifyDependents(int i, int code) {
    for (uint32_t d = 0; ValidIndex(i) && d < A(i).dependentCount; ++d)
        CDataAgent::OnBaseChanged(A(i).dependents[d], code);
}

bool IsMinuteCycle(int c) {
    return (c >= CYCLE_MIN1 && c <= CYCLE_MIN60) || c == CYCLE_MIN120 || c == CYCLE_MIN240;
}

// Current trend index of the security's class: the point that the market clock writes.
int CurrentTrendIndex(const TMarketData& m, int cls) {
    if (m.IsRunning()) {
        if (KeepsDayBefore(m, cls)) return m.ClassTotalMinutes(cls);
        if (m.IsBeforeClassOpen(cls)) return 0;
        return m.MinuteToIndex(m.minuteOfDay, cls) + 1;
    }
    if (m.IsDormant()) return m.ClassTotalMinutes(cls);
    return 0;
}

// The point a trade writes: the market clock's, or that of the minute the trade is stamped with when the
// clock has already left it. A server sends its clock before the trades of a round that happened before
// it (a fast clock, a busy machine): those trades belong to their own minutes, not to the clock's.
int TradeTrendIndex(const TMarketData& m, int cls, const STKQUOTE& q) {
    const int E = CurrentTrendIndex(m, cls);
    if (m.status != 2 || E == 0 || (q.time & 0x3FFFFu) == 0 || cls < 0 || cls >= m.info.classCount ||
        m.info.classes[cls].segmentCount == 0)
        return E;
    int minute = static_cast<int>((q.time >> 12) & 0x3F) * 60 + static_cast<int>((q.time >> 6) & 0x3F);
    if (minute + 1440 <= m.minuteOfDay) minute += 1440; // after midnight, stamped in the calendar's hours
    if (minute >= m.minuteOfDay || minute < m.info.classes[cls].segmentStart[0]) return E;
    return std::min(E, m.MinuteToIndex(minute, cls) + 1);
}

float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// ---- Ticks and details.

bool BuildTickSeries(int i, bool reload, bool detail) {
    CDataAgent& a0 = A(i);
    TMarketData* m = MarketOf(a0);
    std::vector<TICK> kept;
    if (a0.param && a0.records) {
        int k = std::min<int>(static_cast<int>(a0.param), a0.count);
        const TICK* r = static_cast<const TICK*>(a0.records);
        kept.assign(r + a0.count - k, r + a0.count);
    }
    a0.count = 0;
    a0.param = 0;
    a0.buyVolume = a0.sellVolume = 0;
    a0.amountSum = a0.volumeSum = 0;
    if (!m || a0.stock.index >= m->count) return false;
    int fileTicks = detail ? 0 : CountTicks(*m, a0.stock.index);
    // The kept real-time ticks count towards the room: without them a rebuild near capacity would
    // leave no more room than before and be repeated on every following trade.
    size_t room =
        detail ? 566 + kept.size() : static_cast<size_t>(std::max(fileTicks + 516, 12800)) + kept.size();
    if (!a0.records || MemSize(a0.records) < room * sizeof(TICK)) {
        if (a0.records) MemFree(a0.records);
        a0.records = MemAlloc(room * sizeof(TICK));
        if (!a0.records) return false;
    }
    TICK* buf = static_cast<TICK*>(a0.records);
    int n = 0;
    uint32_t id = reload ? a0.requestId : 0;
    if (detail)
        LoadDetailsForAgent(&buf, a0.stock, &n, id);
    else
        LoadTicksForAgent(&buf, a0.stock, &n, id);
    CDataAgent& a = A(i);
    a.records = buf;
    if (!buf) return false;
    if (n < 0) n = 0;
    STKQUOTE* q = a.stock.GetQuote();
    const STKINFO* info = a.stock.GetInfo();
    const int fridayEx = m->GetFridayExValue();
    const bool stockLike =
        m->info.marketType == MARKET_TYPE_STOCK || m->info.marketType == MARKET_TYPE_HK_STOCK;
    for (int k = 0; k < n; ++k) {
        TICK& t = buf[k];
        DATETIME d{};
        d.FromTickTime(t.time);
        d.year = m->marketTime.year;
        t.time = d.ExtendedToNormal(fridayEx).ToTickTime();
        if (t.price != 0 && q) {
            uint32_t p = static_cast<uint32_t>(t.price);
            if (q->high && q->high < p) q->high = p;
            if (q->low && q->low > p) q->low = p;
        }
        if (t.price == 0) {
            if (k > 0)
                t.price = buf[k - 1].price;
            else {
                uint32_t ref = GetRefPriceOf(a.stock);
                t.price = static_cast<int32_t>(ref ? ref : (info ? info->divisor : 0));
            }
        }
        if (k > 0) {
            if (t.volume < buf[k - 1].volume) t.volume = buf[k - 1].volume;
            if (stockLike && FloatOf(t.openInterest) < FloatOf(buf[k - 1].openInterest))
                t.openInterest = buf[k - 1].openInterest;
        }
        t.price = ValueOrZero(t.price);
    }
    // Real-time ticks the file has not caught up with are appended again; with no file at all they
    // are kept too, rather than lost.
    size_t cap = MemSize(a.records) / sizeof(TICK);
    const double fileVolume = n > 0 ? buf[n - 1].volume : 0;
    if (q && q->last && !kept.empty() && fileVolume < q->volume) {
        double sum = fileVolume;
        size_t take = 0;
        for (size_t k = kept.size(); k-- > 0;) {
            if (sum + kept[k].volume > q->volume) break;
            sum += kept[k].volume;
            ++take;
        }
        for (size_t k = kept.size() - take; k < kept.size() && static_cast<size_t>(n) < cap; ++k) {
            TICK t = kept[k];
            t.volume = (n > 0 ? buf[n - 1].volume : 0) + kept[k].volume;
            buf[n++] = t;
            ++a.param;
        }
    }
    if (n == 0) return true;
    double neutral = 0;
    for (int k = n - 1; k >= 1; --k)
        buf[k].volume = buf[k].volume >= buf[k - 1].volume ? buf[k].volume - buf[k - 1].volume : 0;
    if (!detail) {
        for (int k = 0; k < n; ++k) {
            if (buf[k].side == 1)
                a.buyVolume += static_cast<float>(buf[k].volume);
            else if (buf[k].side == 2)
                a.sellVolume += static_cast<float>(buf[k].volume);
            else
                neutral += buf[k].volume;
        }
        if (!stockLike && q && q->volume > 0)
            for (int k = 0; k < n; ++k) {
                a.amountSum += static_cast<double>(buf[k].price) * buf[k].volume;
                a.volumeSum += buf[k].volume;
            }
        a.buyVolume += static_cast<float>(neutral / 2);
        a.sellVolume += static_cast<float>(neutral / 2);
    }
    a.count = n;
    return true;
}

bool AppendTickRecord(int i, const STKQUOTE* q, uint32_t flags, bool detail) {
    CDataAgent& a = A(i);
    TMarketData* m = MarketOf(a);
    if (!m || !q || !m->IsInSession() || !a.records) return false;
    int cap = static_cast<int>(MemSize(a.records) / sizeof(TICK));
    TICK* buf = static_cast<TICK*>(a.records);
    if (a.count >= cap || !(flags & QUOTE_FLAG_TRADE)) return true;
    if (a.count > 0 && !(buf[a.count - 1].volume < q->volume) &&
        !m->IsPriceTickClass(a.stock.GetInfo() ? a.stock.GetInfo()->classIndex : -1))
        return true;
    TICK t{};
    t.time = m->marketTime.ExtendedToNormal(m->GetFridayExValue()).ToTickTime();
    t.price = ValueOrZero(static_cast<int32_t>(q->last));
    t.volume = q->lastVolume;
    t.openInterest = q->openInterest;
    bool hasPrev = a.count > 0;
    if (hasPrev && m->info.marketType == MARKET_TYPE_FUTURES) {
        double d = std::fabs(static_cast<double>(q->openInterest) - buf[a.count - 1].openInterest);
        if (d > q->lastVolume) {
            t.volume = d;
            if (InfoSeriesRequester) {
                if (detail)
                    InfoSeriesRequester->RequestDetail(m->marketIndex, a.stock.index, 50, a.requestId);
                else
                    InfoSeriesRequester->RequestTicks(m->marketIndex, a.stock.index, a.requestId);
            }
        }
    }
    if (hasPrev && t.volume > 0) {
        bool stockLike =
            m->info.marketType == MARKET_TYPE_STOCK || m->info.marketType == MARKET_TYPE_HK_STOCK;
        if (!detail && !stockLike) {
            a.amountSum += t.volume * t.price;
            a.volumeSum += t.volume;
        }
        if (flags & QUOTE_FLAG_BUY) {
            t.side = 1;
            if (!detail) a.buyVolume += static_cast<float>(t.volume);
        } else if (flags & QUOTE_FLAG_SELL) {
            t.side = 2;
            if (!detail) a.sellVolume += static_cast<float>(t.volume);
        } else {
            t.side = 3;
            if (!detail) {
                a.buyVolume += static_cast<float>(t.volume / 2);
                a.sellVolume += static_cast<float>(t.volume / 2);
            }
        }
    }
    buf[a.count] = t;
    ++a.count;
    ++a.param;
    if (a.count >= cap - 64) BuildTickSeries(i, true, detail);
    return true;
}

// ---- K-line helpers.

bool CycleOf(const CDataAgent& a, int* cycle, int* mult) {
    int n = static_cast<int>(a.param);
    *mult = 1;
    switch (a.kind) {
    case AGENT_MINUTE:
        switch (n) {
        case 240:
            *cycle = CYCLE_MIN240;
            return true;
        case 120:
            *cycle = CYCLE_MIN120;
            return true;
        case 60:
            *cycle = CYCLE_MIN60;
            return true;
        case 30:
            *cycle = CYCLE_MIN30;
            return true;
        case 15:
            *cycle = CYCLE_MIN15;
            return true;
        case 5:
            *cycle = CYCLE_MIN5;
            return true;
        case 3:
            *cycle = CYCLE_MIN3;
            return true;
        case 1:
            *cycle = CYCLE_MIN1;
            return true;
        default:
            *cycle = CYCLE_ANY_MINUTES;
            *mult = std::max(n, 1);
            return true;
        }
    case AGENT_DAY:
        if (n == 1)
            *cycle = CYCLE_DAY;
        else {
            *cycle = CYCLE_ANY_DAYS;
            *mult = std::max(n, 1);
        }
        return true;
    case AGENT_WEEK:
        *cycle = CYCLE_WEEK;
        return true;
    case AGENT_MONTH:
        *cycle = CYCLE_MONTH;
        return true;
    case AGENT_QUARTER:
        *cycle = CYCLE_QUARTER;
        return true;
    default:
        return false;
    }
}

// The setting is read on every rebuild from the files; the rebuilds of today's bars that follow
// each quote reuse it, so that no quote reads a file.
bool TodayMinOnly(bool reload) {
    static int value = -1;
    if (reload || value < 0)
        value = ConfigureMgr::Instance()->GetInt(kTodayMinOnly) != 0;
    return value != 0;
}

bool DividesOpenInterest(uint8_t type) {
    return type == MARKET_TYPE_FUTURES || type == MARKET_TYPE_FOREIGN_FUTURES || type == MARKET_TYPE_SPOT;
}

void PostPass(CDataAgent& a, BAR* bars, int* n, bool minute) {
    for (int k = 0; k < *n; ++k) {
        BAR& b = bars[k];
        if (minute) {
            if (PackedHour(b.time) > 23) {
                PACKTIME t = b.time - (24u << 6);
                NextPackedDay(t);
                b.time = t;
            }
        } else {
            b.time &= ~0x7FFu;
        }
    }
    int out = 0;
    int removedHistory = 0;
    int k = 0;
    const int hist = a.historyCount;
    while (k < *n) {
        if (out > 0 && bars[k].time <= bars[out - 1].time) {
            int start = k;
            PACKTIME prev = bars[out - 1].time;
            while (k < *n && bars[k].time <= prev)
                ++k;
            int histRemoved = std::max(0, std::min(k, hist) - start);
            if (hist > 0 && start < hist && k >= hist && k < *n) {
                a.lastBarComplete = 1;
                a.histVolume = bars[out - 1].volume;
                a.histAmount = bars[out - 1].amount;
            }
            removedHistory += histRemoved;
            continue;
        }
        BAR b = bars[k++];
        b.open = ValueOrZero(b.open);
        b.high = ValueOrZero(b.high);
        b.low = ValueOrZero(b.low);
        b.close = ValueOrZero(b.close);
        b.settle = ValueOrZero(b.settle);
        bars[out++] = b;
    }
    a.historyCount -= removedHistory;
    *n = out;
}

} // namespace

// ---- Subscription.

int CDataAgent::Subscribe(const AgentSubscription& s) {
    int n = g_DataAgents.GetCount();
    for (int i = 0; i < n; ++i) {
        CDataAgent& a = A(i);
        if (!a.IsLive() || a.stock.market != s.stock.market || a.stock.index != s.stock.index ||
            a.kind != s.kind || a.param != s.param)
            continue;
        if (s.mode == SUBSCRIBE_WINDOW && a.windowCount < kAgentMaxWindows) {
            a.windows[a.windowCount++] = s.subscriber;
            return i;
        }
        if (s.mode == SUBSCRIBE_DEPENDENT && a.dependentCount < kAgentMaxDependents) {
            a.dependents[a.dependentCount++] = static_cast<int32_t>(s.subscriber);
            return i;
        }
    }
    int slot = -1;
    for (int i = 0; i < n && slot < 0; ++i)
        if (!A(i).IsLive()) slot = i;
    if (slot < 0) {
        slot = g_DataAgents.Add(EmptyAgent());
        if (slot < 0) return -1;
    } else {
        FreeBuffers(A(slot));
        A(slot) = EmptyAgent();
    }
    CDataAgent& a = A(slot);
    a.stock = s.stock;
    a.kind = s.kind;
    a.param = s.param;
    a.requestId = g_AgentRequestSeq++;
    if (s.mode == SUBSCRIBE_DEPENDENT) {
        a.dependents[0] = static_cast<int32_t>(s.subscriber);
        a.dependentCount = 1;
    } else {
        a.windows[0] = s.subscriber;
        a.windowCount = 1;
    }
    switch (s.kind) {
    case AGENT_TICK:
        a.recordSize = sizeof(TICK);
        BuildTicks(slot, true);
        break;
    case AGENT_DETAIL:
        a.recordSize = sizeof(TICK);
        BuildDetails(slot, true);
        break;
    case AGENT_TREND:
        a.recordSize = sizeof(TRENDPOINT);
        BuildTrend(slot, true);
        break;
    default:
        if (a.IsKline()) {
            a.recordSize = sizeof(BAR);
            AgentSubscription base{s.stock, AGENT_TREND, 0, static_cast<uintptr_t>(slot),
                                   SUBSCRIBE_DEPENDENT};
            int b = Subscribe(base);
            A(slot).baseAgent = b;
            BuildBars(slot, true, false, false);
        }
        break;
    }
    return slot;
}

void CDataAgent::Unsubscribe(int agent, uintptr_t subscriber, int mode) {
    if (!ValidIndex(agent)) return;
    CDataAgent& a = A(agent);
    if (mode == SUBSCRIBE_WINDOW) {
        uint32_t k = 0;
        while (k < a.windowCount && a.windows[k] != subscriber)
            ++k;
        if (k == a.windowCount) return;
        std::memmove(a.windows + k, a.windows + k + 1, (a.windowCount - k - 1) * sizeof(a.windows[0]));
        --a.windowCount;
    } else if (mode == SUBSCRIBE_DEPENDENT) {
        uint32_t k = 0;
        while (k < a.dependentCount && a.dependents[k] != static_cast<int32_t>(subscriber))
            ++k;
        if (k == a.dependentCount) return;
        std::memmove(a.dependents + k, a.dependents + k + 1, (a.dependentCount - k - 1) * sizeof(int32_t));
        --a.dependentCount;
    } else {
        return;
    }
    if (A(agent).IsLive()) return;
    int base = A(agent).baseAgent;
    A(agent).baseAgent = -1;
    if (base != -1) Unsubscribe(base, static_cast<uintptr_t>(agent), SUBSCRIBE_DEPENDENT);
    FreeBuffers(A(agent));
    A(agent) = EmptyAgent();
}

bool CDataAgent::GetRecords(int agent, const void** records, int* count) {
    if (!ValidIndex(agent) || !records || !count) return false;
    const CDataAgent& a = A(agent);
    *records = a.records;
    *count = a.records ? a.count : 0;
    if (a.kind == AGENT_DETAIL && *count > 50) {
        *records = static_cast<const TICK*>(a.records) + (*count - 50);
        *count = 50;
    }
    return true;
}

AgentKindParam CycleToAgentKind(uint8_t cycle, uint32_t anyN) {
    switch (cycle) {
    case CYCLE_MIN1:
        return {AGENT_MINUTE, 1};
    case CYCLE_MIN3:
        return {AGENT_MINUTE, 3};
    case CYCLE_ANY_MINUTES:
        return {AGENT_MINUTE, anyN};
    case CYCLE_MIN5:
        return {AGENT_MINUTE, 5};
    case CYCLE_MIN15:
        return {AGENT_MINUTE, 15};
    case CYCLE_MIN30:
        return {AGENT_MINUTE, 30};
    case CYCLE_MIN60:
        return {AGENT_MINUTE, 60};
    case CYCLE_MIN120:
        return {AGENT_MINUTE, 120};
    case CYCLE_MIN240:
        return {AGENT_MINUTE, 240};
    case CYCLE_WEEK:
        return {AGENT_WEEK, 1};
    case CYCLE_MONTH:
        return {AGENT_MONTH, 1};
    case CYCLE_QUARTER:
        return {AGENT_QUARTER, 1};
    case CYCLE_ANY_DAYS:
        return {AGENT_DAY, anyN};
    default:
        return {AGENT_DAY, 1};
    }
}

double CDataAgent::GetAvgPrice(int agent, double d) {
    if (!ValidIndex(agent) || d == 0) return 0;
    const CDataAgent& a = A(agent);
    const STKINFO* info = a.stock.GetInfo();
    if (!info || !(a.volumeSum > 0) || info->multiplier == 0) return 0;
    return static_cast<double>(info->divisor) * a.amountSum / a.volumeSum / info->multiplier / d;
}

void ReleaseAllAgents() {
    for (int i = 0; i < g_DataAgents.GetCount(); ++i) {
        FreeBuffers(A(i));
        A(i) = EmptyAgent();
    }
}

// ---- Builders.

bool CDataAgent::BuildTicks(int agent, bool reload) {
    return ValidIndex(agent) && BuildTickSeries(agent, reload, false);
}

bool CDataAgent::BuildDetails(int agent, bool reload) {
    return ValidIndex(agent) && BuildTickSeries(agent, reload, true);
}

bool CDataAgent::AppendTick(int agent, const STKQUOTE* q, uint32_t flags) {
    return ValidIndex(agent) && AppendTickRecord(agent, q, flags, false);
}

bool CDataAgent::AppendDetail(int agent, const STKQUOTE* q, uint32_t flags) {
    return ValidIndex(agent) && AppendTickRecord(agent, q, flags, true);
}

namespace {

// The day's trend points from the trend file (the server's answer or what the program keeps).
bool LoadTrendPoints(int agent, bool reload) {
    if (!ValidIndex(agent)) return false;
    CDataAgent& a = A(agent);
    a.count = 0;
    a.buyVolume = a.sellVolume = 0;
    a.amountSum = a.volumeSum = 0;
    const size_t bytes = kTrendCapacity * sizeof(TRENDPOINT);
    if (!a.records || MemSize(a.records) < bytes) {
        if (a.records) MemFree(a.records);
        a.records = MemAlloc(bytes);
        if (!a.records) return false;
    }
    TMarketData* m = MarketOf(a);
    const STKINFO* info = a.stock.GetInfo();
    if (!m || !info) return true;
    TRENDPOINT* pts = static_cast<TRENDPOINT*>(a.records);
    TRENDHEAD head{};
    int n = 0;
    LoadTrendForAgent(&pts, a.stock, &n, &head, reload ? a.requestId : 0);
    a.records = pts;
    if (n <= 0) return true;
    n = std::min(n, kTrendCapacity);
    a.buyVolume = head.buyTotal;
    a.sellVolume = head.sellTotal;
    const int cls = info->classIndex;
    uint32_t r0 = IsSettlementClass(m->ClassCode(cls)) ? head.prevSettle : head.prevClose;
    n = std::min(n, CurrentTrendIndex(*m, cls) + 1);
    STKQUOTE* q = a.stock.GetQuote();
    bool allZero = true;
    for (int i = 0; i < n; ++i) {
        TRENDPOINT& p = pts[i];
        if (q) {
            if (p.high && q->high && q->high < static_cast<uint32_t>(p.high)) q->high = p.high;
            if (p.low && q->low && q->low > static_cast<uint32_t>(p.low)) q->low = p.low;
            if (q->last == 0) q->last = p.price;
        }
        if (p.price != 0) allZero = false;
        if (p.price == 0 && n >= 2) {
            const TRENDPOINT* prev = i > 0 ? &pts[i - 1] : nullptr;
            p.price = prev ? prev->price : static_cast<int32_t>(r0 ? r0 : GetRefPriceOf(a.stock));
            p.volume = prev ? prev->volume : 0;
            p.amount = prev ? prev->amount : 0;
            p.openInterest =
                prev ? prev->openInterest
                     : (head.prevOpenInterest ? head.prevOpenInterest : (q ? q->prevOpenInterest : 0));
            bool inner = i > 0 && i < n - 1;
            p.open = p.high = p.low = inner ? p.price : 0;
            p.server1 = p.server2 = 0;
            p.carry32 = prev ? prev->carry32 : 0;
            p.carry34 = prev ? prev->carry34 : 0;
            p.carry36 = prev ? prev->carry36 : 0;
            p.average = prev ? prev->average : 0;
        }
        if (i > 0 && i < n - 1) {
            if (p.open == 0) p.open = pts[i - 1].price;
            if (p.low == 0) p.low = std::min(int32_t{p.open}, int32_t{p.price});
            if (p.high == 0) p.high = std::max(int32_t{p.open}, int32_t{p.price});
        }
        if (i > 0) {
            if (p.volume < pts[i - 1].volume) p.volume = pts[i - 1].volume;
            if (!std::isfinite(p.amount))
                p.amount = pts[i - 1].amount;
            else if (p.amount < pts[i - 1].amount)
                p.amount = pts[i - 1].amount;
        } else if (!std::isfinite(p.amount)) {
            p.amount = 0;
        }
        if (p.average == 0) p.average = i > 0 ? pts[i - 1].average : p.price;
        p.price = ValueOrZero(p.price);
        p.open = ValueOrZero(p.open);
        p.high = ValueOrZero(p.high);
        p.low = ValueOrZero(p.low);
        p.average = ValueOrZero(p.average);
    }
    if (allZero || (n == 1 && pts[0].open == 0)) n = 0;
    a.count = n;
    if (n > 0) {
        const TRENDPOINT& last = pts[n - 1];
        double mult = info->multiplier ? info->multiplier : 1, div = info->divisor ? info->divisor : 1;
        switch (m->GetAvgSet()) {
        case 1:
            a.amountSum = last.amount;
            a.volumeSum = last.volume;
            break;
        case 2:
            a.amountSum = last.average * last.volume * mult / div;
            a.volumeSum = last.volume;
            if (q) RaiseQuoteFromReply(*q, a.volumeSum, q->last);
            break;
        default:
            a.amountSum = head.count * static_cast<double>(last.average) * mult / div;
            a.volumeSum = head.count;
            break;
        }
    }
    return true;
}

// The volume and amount of trend point e from the quote's day volume: a day volume below that of the
// point before it leaves the point as it is, or takes the place of the point before.
void TrendVolume(TRENDPOINT* pts, int e, const STKQUOTE* q) {
    const double V = q->volume;
    TRENDPOINT& cur = pts[e];
    if (e == 0 || V >= pts[e - 1].volume) {
        cur.volume = V;
        cur.amount = q->amount;
    } else if (e == 1) {
        cur.volume = pts[0].volume;
        cur.amount = pts[0].amount;
    } else if (V >= pts[e - 2].volume) {
        pts[e - 1].volume = pts[e - 2].volume;
        pts[e - 1].amount = pts[e - 2].amount;
        cur.volume = V;
        cur.amount = q->amount;
    }
}

void CarryTradeExtras(TRENDPOINT& p, const STKQUOTE* q) {
    p.carry34 = q->tradeExtra[1];
    p.carry36 = q->tradeExtra[2];
    p.carry32 = q->tradeExtra[0];
}

// The trade goes into the agent's last point E: the change of open interest since the point.
double UpdateTrendPoint(TRENDPOINT* pts, int E, const STKQUOTE* q) {
    TRENDPOINT& p = pts[E];
    const double D = static_cast<double>(q->openInterest) - p.openInterest;
    p.price = ValueOrZero(static_cast<int32_t>(q->last));
    p.openInterest = q->openInterest;
    CarryTradeExtras(p, q);
    if (E > 0 && p.amount <= 0.000001) p.amount = pts[E - 1].amount;
    TrendVolume(pts, E, q);
    if (p.open == 0) p.open = p.price;
    p.high = p.high ? std::max(int32_t{p.high}, int32_t{p.price}) : p.price;
    p.low = p.low ? std::min(int32_t{p.low}, int32_t{p.price}) : p.price;
    return D;
}

// The minutes from the agent's count up to E that had no trade, carried on from the point before (the
// first from the reference price), then point E opened with the trade: the change of open interest
// since the point before E.
double OpenTrendPoint(CDataAgent& a, const TMarketData& m, const STKINFO* info, TRENDPOINT* pts,
                      const STKQUOTE* q, int E) {
    const bool noOi = m.info.marketType == MARKET_TYPE_STOCK || m.info.marketType == MARKET_TYPE_HK_STOCK;
    for (int k = a.count; k < E; ++k) {
        TRENDPOINT& f = pts[k];
        f = TRENDPOINT{};
        if (k == 0) {
            uint32_t ref = GetRefPriceOf(a.stock);
            f.price = (E == 1 && q->open) ? static_cast<int32_t>(q->open)
                                          : static_cast<int32_t>(ref ? ref : info->divisor);
            f.openInterest = noOi ? 0 : q->prevOpenInterest;
            f.average = f.price;
        } else {
            const TRENDPOINT& pr = pts[k - 1];
            f.price = pr.price;
            f.volume = pr.volume;
            f.amount = pr.amount;
            f.openInterest = noOi ? 0 : pr.openInterest;
            f.carry32 = pr.carry32;
            f.carry34 = pr.carry34;
            f.carry36 = pr.carry36;
            f.average = pr.average;
        }
        f.price = ValueOrZero(f.price);
        f.open = f.high = f.low = f.price;
    }
    TRENDPOINT& p = pts[E];
    p = TRENDPOINT{};
    const double D = E > 0 ? static_cast<double>(q->openInterest) - pts[E - 1].openInterest : 0;
    p.price = ValueOrZero(static_cast<int32_t>(q->last));
    p.openInterest = q->openInterest;
    if (E > 0) {
        p.volume = pts[E - 1].volume;
        p.amount = pts[E - 1].amount;
    }
    CarryTradeExtras(p, q);
    TrendVolume(pts, E, q);
    p.open = p.high = p.low = p.price;
    a.count = E + 1;
    return D;
}

// The trade's volume on its side, and the day's average price up to point E by the market's rule.
void TrendAverages(CDataAgent& a, const TMarketData& m, const STKINFO* info, TRENDPOINT* pts,
                   const STKQUOTE* q, uint32_t flags, int E) {
    if (q->lastVolume > 0) {
        if (flags & QUOTE_FLAG_BUY)
            a.buyVolume += q->lastVolume;
        else if (flags & QUOTE_FLAG_SELL)
            a.sellVolume += q->lastVolume;
        else {
            a.buyVolume += q->lastVolume / 2;
            a.sellVolume += q->lastVolume / 2;
        }
    }
    const int last = static_cast<int32_t>(q->last);
    const double V = q->volume;
    double mult = info->multiplier ? info->multiplier : 1, div = info->divisor ? info->divisor : 1;
    switch (m.GetAvgSet()) {
    case 1:
        a.amountSum = q->amount;
        a.volumeSum = V;
        break;
    case 2:
        if (V - a.volumeSum > 0) {
            a.amountSum += mult * (V - a.volumeSum) * last / div;
            a.volumeSum = V;
        }
        break;
    default:
        a.amountSum += last * mult / div;
        a.volumeSum += 1;
        break;
    }
    TRENDPOINT& p = pts[E];
    if (a.volumeSum > 0)
        p.average = ValueOrZero(static_cast<int32_t>(div * a.amountSum / (a.volumeSum * mult)));
    else
        p.average = E > 0 ? pts[E - 1].average : p.price;
}

} // namespace

bool CDataAgent::BuildTrend(int agent, bool reload) {
    if (!g_Replaying) g_ReplayFoundGap = false;
    if (!LoadTrendPoints(agent, reload)) return false;
    // The trades taken since the answer was made, in the order they came.
    if (g_Replaying) return true;
    auto kept = g_KeptTrades.find(A(agent).requestId);
    TMarketData* m = MarketOf(A(agent));
    if (kept == g_KeptTrades.end() || !m) return true;
    const std::deque<KeptTrade> trades = kept->second;
    const STKINFO* info = A(agent).stock.GetInfo();
    const uint32_t tradeDay = ClassTradeDate(*m, info ? info->classIndex : -1).Ymd();
    g_Replaying = true;
    for (const KeptTrade& t : trades)
        if (t.tradeDay == tradeDay && ValidIndex(agent) && A(agent).records)
            UpdateTrend(agent, &t.quote, t.flags, nullptr);
    g_Replaying = false;
    return true;
}

bool CDataAgent::UpdateTrend(int agent, const STKQUOTE* q, uint32_t flags, int* code) {
    if (!ValidIndex(agent)) return false;
    CDataAgent& a = A(agent);
    TMarketData* m = MarketOf(a);
    const STKINFO* info = a.stock.GetInfo();
    if (!m || !info || !q || !m->IsInSession() || !a.records) return false;
    const int C = static_cast<int>(MemSize(a.records) / sizeof(TRENDPOINT));
    TRENDPOINT* pts = static_cast<TRENDPOINT*>(a.records);
    const int cls = info->classIndex;
    const bool priceTick = m->IsPriceTickClass(cls);
    const double V = q->volume;
    // A price-tick class counts no volume: a trade taken again could not be told from a new one.
    if ((flags & QUOTE_FLAG_TRADE) && !g_Replaying && !priceTick) {
        std::deque<KeptTrade>& kept = g_KeptTrades[a.requestId];
        kept.push_back({*q, flags, ClassTradeDate(*m, cls).Ymd()});
        if (kept.size() > kKeptTrades) kept.pop_front();
    }
    if ((flags & QUOTE_FLAG_TRADE) && (a.count == 0 || pts[a.count - 1].volume < V || priceTick)) {
        int E = std::min(TradeTrendIndex(*m, cls, *q), C - 1);
        // The day's volume the trend holds before the trade: a quote that moves it by more than its own
        // trade's volume comes after trades the link never brought (a snapshot taken up again, a gap).
        const double held = a.count > 1 ? pts[a.count - 1].volume : V;
        double D = 0;
        if (E == a.count - 1)
            D = UpdateTrendPoint(pts, E, q);
        else if (E > a.count - 1)
            D = OpenTrendPoint(a, *m, info, pts, q, E);
        if (E >= a.count - 1) {
            const bool missed = std::fabs(D) > q->lastVolume || V - held > q->lastVolume + 0.5;
            const bool gap = m->info.marketType == MARKET_TYPE_FUTURES && E > 0 && missed;
            // The trades a gap cut are the server's to give: the day's trend is asked again, now or, while
            // an answer made perhaps before them is on its way, once that one is in (or, should it never
            // come, at a trade after it). The trades taken again after an answer were seen as they came.
            if (g_Replaying) {
                g_ReplayFoundGap = g_ReplayFoundGap || gap;
                if (gap && InfoSeriesRequester)
                    InfoSeriesRequester->RequestTrend(m->marketIndex, a.stock.index, a.requestId);
            } else if ((gap || a.trendAgain) && InfoSeriesRequester) {
                a.trendAgain =
                    !InfoSeriesRequester->RequestTrendAfterGap(m->marketIndex, a.stock.index, a.requestId);
            }
            TrendAverages(a, *m, info, pts, q, flags, E);
        }
        if (a.count >= C - 64) BuildTrend(agent, true);
    }
    CDataAgent& b = A(agent);
    if (b.records && b.count > 0 && static_cast<TRENDPOINT*>(b.records)[0].price == 0 &&
        (V > 0 || priceTick) && (q->prevClose || q->prevSettle)) {
        BuildTrend(agent, false);
        if (code) *code = 100;
    }
    return true;
}

namespace {

// End-of-minute stamps of every minute index of a class on the market clock's date (the date of the day
// before where the class still stands in it); they change only with the date, so each day's table is made
// once and kept.
const std::vector<PACKTIME>& MinuteStamps(const TMarketData& m, int cls) {
    struct Table {
        int market = -1, cls = -1, fridayEx = 0;
        uint32_t date = 0;
        std::vector<PACKTIME> stamps;
    };
    static Table tables[16];
    static unsigned next = 0;
    const int fridayEx = m.GetFridayExValue();
    const DATETIME day = KeepsDayBefore(m, cls) ? ClassTradeDate(m, cls) : m.marketTime;
    const uint32_t date = day.Ymd();
    for (Table& t : tables)
        if (t.market == m.marketIndex && t.cls == cls && t.date == date && t.fridayEx == fridayEx &&
            static_cast<int>(t.stamps.size()) == m.ClassTotalMinutes(cls))
            return t.stamps;
    Table& t = tables[next++ % 16];
    t.market = m.marketIndex;
    t.cls = cls;
    t.date = date;
    t.fridayEx = fridayEx;
    t.stamps.assign(static_cast<size_t>(std::max(m.ClassTotalMinutes(cls), 0)), 0);
    for (size_t k = 0; k < t.stamps.size(); ++k) {
        DATETIME d = day;
        int minute = m.IndexToMinute(static_cast<int>(k), cls);
        d.hour = minute / 60;
        d.minute = minute % 60;
        d.second = 0;
        PACKTIME p = d.ExtendedToNormal(fridayEx).ToPackTime();
        // A one-minute bar is stamped with the end of its minute.
        if (IsValidPackedDate(p) && PackedHour(p) <= 23 && PackedMinute(p) <= 59) {
            if (PackedMinute(p) < 59) {
                ++p;
            } else if (PackedHour(p) < 23) {
                p = (p & ~0x7FFu) | (static_cast<uint32_t>(PackedHour(p) + 1) << 6);
            } else {
                p &= ~0x7FFu;
                NextPackedDay(p);
            }
        }
        t.stamps[k] = p;
    }
    return t.stamps;
}

} // namespace

int TrendToMinuteBars(STKPTR stock, const TRENDPOINT* pts, int count, BAR* dst) {
    if (!pts || count <= 0 || !dst || stock.market >= GetMarketCount()) return 0;
    const TMarketData* m = MarketTable.markets[stock.market].get();
    const STKINFO* info = stock.GetInfo();
    if (!m || !info) return 0;
    const int cls = info->classIndex;
    int n = m->IsQuoteReady() ? m->info.classes[cls].currentIndex + 1 : m->ClassTotalMinutes(cls);
    n = std::clamp(n, 0, kScratchBars);
    if (n == 0) return 0;
    std::memset(dst, 0, static_cast<size_t>(n) * sizeof(BAR));
    auto fromPoint = [](BAR& b, const TRENDPOINT& p) {
        b.open = p.open ? p.open : p.price;
        b.close = p.price;
        b.high = p.high ? p.high : p.price;
        b.low = p.low ? p.low : p.price;
        b.volume = p.volume;
        b.openInterest = p.openInterest;
        b.amount = static_cast<float>(p.amount);
    };
    int next = 1; // the point that makes bar 1
    if (pts[0].open != 0) {
        BAR& b = dst[0];
        b.open = pts[0].open;
        b.close = pts[0].price;
        b.high = pts[0].high;
        b.low = pts[0].low;
        b.volume = pts[0].volume;
        b.openInterest = pts[0].openInterest;
        b.amount = static_cast<float>(pts[0].amount);
        if (count > 1) {
            b.close = pts[1].price;
            b.high = std::max(int32_t{b.high}, pts[1].high ? int32_t{pts[1].high} : int32_t{pts[1].price});
            b.low = std::min(int32_t{b.low}, pts[1].low ? int32_t{pts[1].low} : int32_t{pts[1].price});
            b.volume = pts[1].volume;
            b.openInterest = pts[1].openInterest;
            b.amount = static_cast<float>(pts[1].amount);
        }
        next = 2;
    } else if (count == 1) {
        fromPoint(dst[0], pts[0]);
        dst[0].open = 0;
        next = 1;
    } else {
        fromPoint(dst[0], pts[1]);
        next = 2;
    }
    for (int p = next; p < count && p - 1 < n; ++p)
        fromPoint(dst[p - 1], pts[p]);
    for (int k = std::max(count - 1, 1); k < n; ++k) {
        BAR& b = dst[k];
        const BAR& pr = dst[k - 1];
        b.open = b.high = b.low = b.close = pr.close;
        b.volume = pr.volume;
        b.openInterest = pr.openInterest;
        b.amount = pr.amount;
    }
    const std::vector<PACKTIME>& stamps = MinuteStamps(*m, cls);
    for (int k = 0; k < n; ++k)
        dst[k].time = k < static_cast<int>(stamps.size()) ? stamps[k] : stamps.empty() ? 0 : stamps.back();
    for (int k = n - 1; k >= 1; --k) {
        dst[k].volume -= dst[k - 1].volume;
        dst[k].amount -= dst[k - 1].amount;
    }
    return n;
}

namespace {

// How a period's bars count volume: in the security's volume units, the open interest too where the
// market divides it.
struct BarUnits {
    double volume;
    bool openInterest;
    void Apply(BAR& b) const {
        b.volume /= volume;
        if (openInterest) b.openInterest = static_cast<uint32_t>(b.openInterest / volume);
    }
};

// The period's bars of the history (the files, or the info server's answer) at the front of bars: the
// agent's history count, whether its last bar is whole, and what that bar holds of the days before today.
void LoadHistoryBars(int agent, const STKINFO* info, BAR* bars, int cap, int cycle, int mult, int flags,
                     const BarUnits& units, PACKTIME today) {
    CDataAgent& a = A(agent);
    a.historyCount = 0;
    a.histVolume = a.histAmount = 0;
    int n = 0;
    bool complete = true;
    BAR* dest = bars;
    if (!LoadCycleBars(&dest, a.stock.market, info->code, &n, cycle, mult, cap, a.kind, a.requestId,
                       &complete, flags))
        return;
    CDataAgent& r = A(agent);
    r.lastBarComplete = complete ? 1 : 0;
    r.historyCount = std::max(n, 0);
    for (int k = 0; k < r.historyCount && units.volume != 1; ++k)
        units.Apply(bars[k]);
    if (r.historyCount == 0) return;
    const BAR& last = bars[r.historyCount - 1];
    r.histVolume = last.volume;
    r.histAmount = last.amount;
    // A server that already keeps today's day bar: the snapshot holds the whole day, so today's merge adds
    // it to what the last bar holds of the days before only.
    BAR day[2];
    if (!IsMinuteCycle(cycle) && (last.time & ~0x7FFu) == today &&
        ReadDayBars(r.stock.market, info->code, last.time, day)) {
        r.histVolume = std::max(0.0, r.histVolume - day[1].volume / units.volume);
        r.histAmount = std::max(0.0, r.histAmount - day[1].amount);
    }
}

// Today's minute bars of the period from the intraday agent's trend points, after the history (the
// oldest history bars dropped where the day would not fit): the bars in all.
int AddTodayMinuteBars(CDataAgent& b, TMarketData* m, const STKINFO* info, BAR* bars, int cap, int cycle,
                       int mult, const BarUnits& units, const TRENDPOINT* trend, int trendCount) {
    int n = b.historyCount;
    const int total = m->ClassTotalMinutes(info->classIndex);
    if (cap < b.historyCount + total) {
        int drop = std::min(b.historyCount, b.historyCount + total - cap);
        std::memmove(bars, bars + drop, static_cast<size_t>(b.historyCount - drop) * sizeof(BAR));
        b.historyCount -= drop;
        n = b.historyCount;
    }
    int got = TrendToMinuteBars(b.stock, trend, trendCount, b.scratch);
    if (got <= 0) return n;
    // The trading day's bars come from its trend alone: history bars of the day (a server's reply holds
    // them up to its own time, the last one unfinished) give way to them, so that the series joins the
    // days before with today's, each bar once and in its own trading day.
    const PACKTIME todayFrom = b.scratch[0].time;
    while (n > 0 && bars[n - 1].time >= todayFrom)
        --n;
    b.historyCount = n;
    got = std::min(got, cap - n);
    const int made = AggregateMinuteBars(m, b.scratch, got, bars + n, cycle, mult, true);
    for (int k = n; k < n + made; ++k)
        units.Apply(bars[k]);
    return n + made;
}

// Today's trades in a bar of a day period: merged into the last history bar where it is today's period,
// else a bar of its own after it (the oldest bar dropped when the buffer is full). n: the bars so far.
void AddTodayBar(CDataAgent& b, const STKQUOTE& q, BAR* bars, int cap, int cycle, const BarUnits& units,
                 PACKTIME today, int* n) {
    int32_t last = static_cast<int32_t>(q.last);
    int32_t open = q.open ? static_cast<int32_t>(q.open) : last;
    int32_t high = q.high ? static_cast<int32_t>(q.high) : last;
    int32_t low = q.low ? static_cast<int32_t>(q.low) : last;
    const uint32_t openInterest =
        units.openInterest ? static_cast<uint32_t>(q.openInterest / units.volume) : q.openInterest;
    bool merge = false;
    if (b.historyCount > 0) {
        PACKTIME h = bars[b.historyCount - 1].time;
        // A last history bar of today's own date takes the day's trades, whatever the period.
        merge = (h & ~0x7FFu) == today || (cycle == CYCLE_WEEK && IsSameWeek(today, h)) ||
                (cycle == CYCLE_MONTH && IsSameMonth(today, h)) ||
                (cycle == CYCLE_QUARTER && IsSameQuarter(today, h)) ||
                (cycle == CYCLE_ANY_DAYS && b.lastBarComplete == 0);
    }
    if (merge) {
        BAR& h = bars[b.historyCount - 1];
        h.time = today;
        h.high = std::max(int32_t{h.high}, high);
        h.low = std::min(int32_t{h.low}, low);
        h.close = last;
        h.volume = q.volume / units.volume + b.histVolume;
        h.openInterest = openInterest;
        h.amount = static_cast<float>(q.amount + b.histAmount);
        return;
    }
    if (*n >= cap) {
        std::memmove(bars, bars + 1, static_cast<size_t>(*n - 1) * sizeof(BAR));
        --*n;
        if (b.historyCount > 0) --b.historyCount;
    }
    BAR& nb = bars[(*n)++];
    nb = BAR{};
    nb.time = today;
    nb.open = open;
    nb.high = high;
    nb.low = low;
    nb.close = last;
    nb.settle = q.average ? static_cast<int32_t>(q.average) : last;
    nb.volume = q.volume / units.volume;
    nb.openInterest = openInterest;
    nb.amount = static_cast<float>(q.amount);
}

} // namespace

bool CDataAgent::BuildBars(int agent, bool reload, bool older, bool force) {
    if (!ValidIndex(agent)) return false;
    CDataAgent& a = A(agent);
    a.count = 0;
    const size_t maxBars = static_cast<size_t>(std::max(MaxDataRecords, 1));
    if (!a.records) a.records = MemAlloc(maxBars * sizeof(BAR));
    if (!a.scratch) a.scratch = static_cast<BAR*>(MemAlloc(kScratchBars * sizeof(BAR)));
    if (!a.records || !a.scratch) {
        FreeBuffers(a);
        return false;
    }
    int cycle = 0, mult = 1;
    if (!CycleOf(a, &cycle, &mult)) return false;
    const STKINFO* info = a.stock.GetInfo();
    TMarketData* m = MarketOf(a);
    if (!info || !m) return true;
    const BarUnits units{static_cast<double>(info->volumeUnit ? info->volumeUnit : 1), DividesOpenInterest(m->info.marketType)};
    const int cap = static_cast<int>(MemSize(a.records) / sizeof(BAR));
    BAR* bars = static_cast<BAR*>(a.records);
    const bool minute = IsMinuteCycle(cycle);
    bool todayOnly = false;
    if ((cycle == CYCLE_MIN1 || cycle == CYCLE_MIN3 || cycle == CYCLE_MIN5 || cycle == CYCLE_MIN15 ||
         cycle == CYCLE_MIN30 || (cycle == CYCLE_ANY_MINUTES && mult < 60)) &&
        m->IsQuoteReady() && TodayMinOnly(reload)) {
        todayOnly = true;
        a.lastBarComplete = 1;
        a.historyCount = 0;
        a.histVolume = a.histAmount = 0;
    }
    DATETIME today = NightTradeDayOfClass(*m, info->classIndex);
    today.ClearTime();
    const PACKTIME T = today.ToPackTime();
    if (!todayOnly && reload)
        LoadHistoryBars(agent, info, bars, cap, cycle, mult, (older ? 1 : 0) | (force ? 2 : 0), units, T);
    CDataAgent& b = A(agent);
    int n = b.historyCount;
    const void* baseRecs = nullptr;
    int baseCount = 0;
    if (b.baseAgent >= 0) GetRecords(b.baseAgent, &baseRecs, &baseCount);
    bool addToday = baseCount > 0 && m->IsQuoteReady() && !KlineHistoryOnly &&
                    (b.historyCount == 0 || T >= (bars[b.historyCount - 1].time & ~0x7FFu));
    if (addToday && minute)
        n = AddTodayMinuteBars(b, m, info, bars, cap, cycle, mult, units,
                               static_cast<const TRENDPOINT*>(baseRecs), baseCount);
    else if (addToday && b.stock.GetQuote() && b.stock.GetQuote()->last)
        AddTodayBar(b, *b.stock.GetQuote(), bars, cap, cycle, units, T, &n);
    PostPass(b, bars, &n, minute);
    b.count = KlineHalfCount ? n / 2 : n;
    return true;
}

namespace {

// The period a K-line agent's bars are asked of the server in: the base file's period and the
// multiple. False for a kind that asks nothing.
bool RequestCycleOf(const CDataAgent& a, int* cycleOut, int* multOut) {
    int n = static_cast<int>(a.param), cycle = 0, mult = 1;
    switch (a.kind) {
    case AGENT_MINUTE:
        if (n % 60 == 0) {
            cycle = CYCLE_MIN60;
            mult = n / 60;
        } else if (n % 5 == 0) {
            cycle = CYCLE_MIN5;
            mult = n / 5;
        } else {
            cycle = CYCLE_MIN1;
            mult = n;
        }
        break;
    case AGENT_DAY:
        cycle = CYCLE_DAY;
        mult = n;
        break;
    case AGENT_WEEK:
        cycle = CYCLE_WEEK;
        break;
    case AGENT_MONTH:
        cycle = CYCLE_MONTH;
        break;
    case AGENT_QUARTER:
        cycle = CYCLE_QUARTER;
        break;
    default:
        return false;
    }
    *cycleOut = cycle;
    *multOut = mult;
    return true;
}

// Asks the server for bars of the agent's period, older ones or (newer) those from the bar after the files'
// last; *wanted tells whether the request went out or waits behind another for the same bars.
void AskForBars(CDataAgent& a, uint8_t* wanted, bool newer) {
    int cycle = 0, mult = 1;
    if (!RequestCycleOf(a, &cycle, &mult)) return;
    *wanted = CDataAgent::kHistoryAsked;
    if (InfoSeriesRequester && !InfoSeriesRequester->RequestBars(a.stock.market, a.stock.index, newer ? 1 : 0,
                                                                 cycle, mult, newer ? 0 : 1, a.requestId))
        *wanted = CDataAgent::kHistoryBehind;
}

} // namespace

void CDataAgent::RequestHistory(int agent) {
    if (!ValidIndex(agent)) return;
    CDataAgent& a = A(agent);
    if (a.count >= MaxDataRecords) return;
    AskForBars(a, &a.historyWanted, false);
}

// The bars after those the files hold, from the one after their last bar: asked for after a full
// answer, until an answer holds fewer than asked for.
void CDataAgent::RequestNewer(int agent) {
    if (!ValidIndex(agent)) return;
    AskForBars(A(agent), &A(agent).newerWanted, true);
}

// ---- Dispatch.

void CDataAgent::OnQuote(int agent, const STKQUOTE* q, uint32_t flags) {
    int code = 0;
    bool ok = false;
    switch (A(agent).kind) {
    case AGENT_TICK:
        ok = AppendTick(agent, q, flags);
        break;
    case AGENT_DETAIL:
        ok = AppendDetail(agent, q, flags);
        break;
    case AGENT_TREND:
        ok = UpdateTrend(agent, q, flags, &code);
        if (!ok) NotifyWindows(agent, 0);
        break;
    default:
        return;
    }
    if (!ok) return;
    NotifyWindows(agent, code);
    NotifyDependents(agent, code);
}

void CDataAgent::OnHistory(int agent, int code, bool reload) {
    uint8_t kind = A(agent).kind;
    // The server's answer is in; the bars after a full answer, then older bars, that waited behind it
    // are asked for now (the older ones wait again while the newer ones are out).
    const bool olderBehind = code == 100 && A(agent).IsKline() && A(agent).historyWanted == kHistoryBehind;
    const bool newerBehind = code == 100 && A(agent).IsKline() && A(agent).newerWanted == kHistoryBehind;
    if (code == 100 && A(agent).IsKline()) A(agent).historyWanted = A(agent).newerWanted = 0;
    if (code == 100 || reload) {
        switch (kind) {
        case AGENT_TICK:
            BuildTicks(agent, reload);
            break;
        case AGENT_DETAIL:
            BuildDetails(agent, reload);
            break;
        case AGENT_TREND:
            BuildTrend(agent, reload);
            // A gap came while this answer was out: asked again unless the answer holds the trades the gap
            // cut (taken again after it, they no longer come after trades it lacks). Out of the session the
            // trades taken again judge nothing, and no later trade would ask: asked again.
            if (code == 100 && ValidIndex(agent) && A(agent).trendAgain && InfoSeriesRequester) {
                CDataAgent& a = A(agent);
                const TMarketData* m = MarketOf(a);
                const bool judged = m && m->IsInSession();
                a.trendAgain =
                    (g_ReplayFoundGap || !judged) &&
                    !InfoSeriesRequester->RequestTrendAfterGap(a.stock.market, a.stock.index, a.requestId);
            }
            break;
        default:
            if (A(agent).IsKline()) BuildBars(agent, true, reload, false);
            break;
        }
    } else if (code == 255 && A(agent).IsKline()) {
        // A full answer: the bars after it are asked for (now, or once the request out is answered).
        RequestNewer(agent);
        BuildBars(agent, true, false, false);
        code = 0;
    }
    NotifyWindows(agent, code);
    NotifyDependents(agent, code);
    if (newerBehind && ValidIndex(agent) && A(agent).IsLive()) RequestNewer(agent);
    if (olderBehind && ValidIndex(agent) && A(agent).IsLive()) RequestHistory(agent);
}

void CDataAgent::OnBaseChanged(int agent, int code) {
    if (!ValidIndex(agent)) return;
    if (code == 0 || code == 100) BuildBars(agent, false, false, false);
    NotifyWindows(agent, code);
}

void CDataAgent::Reload(int agent) {
    if (!ValidIndex(agent)) return;
    switch (A(agent).kind) {
    case AGENT_TICK:
        BuildTicks(agent, true);
        break;
    case AGENT_DETAIL:
        BuildDetails(agent, true);
        break;
    case AGENT_TREND:
        BuildTrend(agent, true);
        break;
    default:
        if (A(agent).IsKline()) {
            if (A(agent).baseAgent != -1) Reload(A(agent).baseAgent);
            BuildBars(agent, true, false, false);
            if (A(agent).newerWanted && InfoSeriesRequester) RequestNewer(agent);
            if (A(agent).historyWanted && InfoSeriesRequester) RequestHistory(agent);
        }
        break;
    }
    NotifyWindows(agent, 100);
    NotifyDependents(agent, 100);
}

void CDataAgent::ReloadMarket(int market, int cls) {
    for (int i = 0; i < g_DataAgents.GetCount(); ++i) {
        const CDataAgent& a = A(i);
        if (!a.IsLive()) continue;
        if (market != 255 && a.stock.market != market) continue;
        if (cls != 255 && a.stock.cls != cls) continue;
        Reload(i);
    }
}

void CDataAgent::DispatchQuote(STKPTR stock, const STKQUOTE* q, uint32_t flags) {
    for (int i = 0; i < g_DataAgents.GetCount(); ++i) {
        const CDataAgent& a = A(i);
        if (a.IsLive() && SameStock(a.stock, stock))
            OnQuote(i, q, flags);
    }
}

void CDataAgent::DispatchHistory(STKPTR stock, uint8_t kind, uint32_t param, int32_t code, uint8_t reload) {
    for (int i = 0; i < g_DataAgents.GetCount(); ++i) {
        const CDataAgent& a = A(i);
        if (!a.IsLive() || a.stock.market != stock.market || a.stock.index != stock.index) continue;
        bool match = false;
        if (kind == AGENT_MINUTE) {
            if (a.kind == AGENT_MINUTE) {
                if (param == 60)
                    match = a.param % 60 == 0;
                else if (param == 5)
                    match = a.param % 5 == 0 && a.param % 60 != 0;
                else if (param == 1)
                    match = a.param % 5 != 0;
            }
        } else if (kind == AGENT_DAY) {
            match = a.kind >= AGENT_DAY;
        } else {
            match = a.kind == kind &&
                    (kind == AGENT_TICK || kind == AGENT_DETAIL || kind == AGENT_KIND_4 || a.param == param);
        }
        if (match) OnHistory(i, code, reload != 0);
    }
}
