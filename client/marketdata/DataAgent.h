// Data agents: the one shared, live series of one security, kind and parameter (ticks, tick
// details, the day's one-minute trend, or bars of a chart period), held by index in g_DataAgents
// and kept current from the local files and every real-time quote.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"
#include "platform/Types.h"

#include <climits>
#include <cstdint>

inline constexpr uint32_t WM_AGENT_UPDATE = 0x0400 + 1535;

enum AgentKind : uint8_t {
    AGENT_TICK = 1,
    AGENT_DETAIL = 2,
    AGENT_TREND = 3,
    AGENT_KIND_4 = 4,
    AGENT_KLINE_5 = 5, // accepted, never built
    AGENT_MINUTE = 6,
    AGENT_DAY = 7,
    AGENT_WEEK = 8,
    AGENT_MONTH = 9,
    AGENT_QUARTER = 10,
    AGENT_KLINE_11 = 11, // accepted, never built
};

enum SubscribeMode : int { SUBSCRIBE_WINDOW = 0, SUBSCRIBE_DEPENDENT = 1 };

inline constexpr int kAgentMaxWindows = 64;
inline constexpr int kAgentMaxDependents = 32;
inline constexpr int kTrendCapacity = 1505;
inline constexpr int kScratchBars = 1444;

// Quote change flags the agents read.
inline constexpr uint32_t QUOTE_FLAG_TRADE = 0x100;
inline constexpr uint32_t QUOTE_FLAG_BUY = 0x200;
inline constexpr uint32_t QUOTE_FLAG_SELL = 0x400;

struct AgentSubscription {
    STKPTR stock;
    uint8_t kind = 0;
    uint32_t param = 0;
    uintptr_t subscriber = 0; // window handle or agent index
    int mode = SUBSCRIBE_WINDOW;
};

// The no-value marker of prices becomes 0 wherever an agent stores a price.
inline int32_t ValueOrZero(int32_t v) {
    return v == INT32_MIN ? 0 : v;
}

// The agent kind and parameter of a chart period: (AGENT_MINUTE, minutes) for the minute periods (n
// minutes for any minutes), (AGENT_WEEK/MONTH/QUARTER, 1), (AGENT_DAY, n) for any days, and (AGENT_DAY,
// 1) for the day and every other code.
struct AgentKindParam {
    uint8_t kind;
    uint32_t param;
    bool operator==(const AgentKindParam&) const = default;
};
AgentKindParam CycleToAgentKind(uint8_t cycle, uint32_t anyN);

struct CDataAgent {
    STKPTR stock;
    uint8_t kind;
    uint32_t param;
    void* records;
    BAR* scratch;
    int32_t recordSize;
    int32_t count;
    float buyVolume;
    float sellVolume;
    double amountSum;
    double volumeSum;
    int32_t historyCount;
    uint8_t lastBarComplete;
    double histVolume;
    double histAmount;
    uint32_t requestId;
    int32_t baseAgent;
    plat::WndHandle windows[kAgentMaxWindows];
    uint32_t windowCount;
    int32_t dependents[kAgentMaxDependents];
    uint32_t dependentCount;
    // Older bars asked for (RequestHistory) and not yet come: a request made without an info link, or
    // lost with the link before its answer, is made again when the agent is reloaded with a link.
    // kHistoryBehind: not made at all, as the same bars were being asked for already (the newer days
    // the agent's load asks for); it is made once that answer is in.
    uint8_t historyWanted;
    static constexpr uint8_t kHistoryAsked = 1, kHistoryBehind = 2;
    // The bars after a full answer (one that holds as many bars as asked for from a first bar on: the
    // server may hold more after them), in the same states: asked and not yet come, or not made as a
    // request for the same bars was out, and made once that answer is in.
    uint8_t newerWanted;
    // A gap in the push stream came while the day's trend was being asked for: that answer may have been
    // made before the trades the gap cut, so the trend is asked again once it is in, unless it holds them
    // (or at a later trade, should it never come).
    uint8_t trendAgain;

    bool IsLive() const { return windowCount != 0 || dependentCount != 0; }
    bool IsKline() const { return kind >= AGENT_KLINE_5 && kind <= AGENT_KLINE_11; }

    static int Subscribe(const AgentSubscription& s);
    static void Unsubscribe(int agent, uintptr_t subscriber, int mode);
    static bool GetRecords(int agent, const void** records, int* count);
    static void RequestHistory(int agent);
    static void RequestNewer(int agent);
    static void Reload(int agent);
    static void ReloadMarket(int market, int cls);
    static void DispatchQuote(STKPTR stock, const STKQUOTE* quote, uint32_t flags);
    static void DispatchHistory(STKPTR stock, uint8_t kind, uint32_t param, int32_t code, uint8_t reload);
    static double GetAvgPrice(int agent, double d);

    static bool BuildTicks(int agent, bool reload);
    static bool BuildDetails(int agent, bool reload);
    static bool BuildTrend(int agent, bool reload);
    static bool BuildBars(int agent, bool reload, bool older, bool force);
    static bool AppendTick(int agent, const STKQUOTE* q, uint32_t flags);
    static bool AppendDetail(int agent, const STKQUOTE* q, uint32_t flags);
    static bool UpdateTrend(int agent, const STKQUOTE* q, uint32_t flags, int* code);
    static void OnQuote(int agent, const STKQUOTE* q, uint32_t flags);
    static void OnHistory(int agent, int code, bool reload);
    static void OnBaseChanged(int agent, int code);
};

extern EArray<CDataAgent> g_DataAgents;
extern uint32_t g_AgentRequestSeq;
// Test-tool items of the main frame: K-lines from history only; expose half of the bars.
extern bool KlineHistoryOnly;
extern bool KlineHalfCount;

// The day's one-minute bars made from trend points; returns their number.
int TrendToMinuteBars(STKPTR stock, const TRENDPOINT* points, int n, BAR* dst);
// Frees every agent (program exit and tests).
void ReleaseAllAgents();
