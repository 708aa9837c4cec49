// The market store: the global table of up to 128 markets, the per-market security arrays, the
// 4-byte security reference STKPTR and subscription key STKMS, and each market's clock.
#pragma once

#include "marketdata/CodeIndex.h"
#include "marketdata/DateTime.h"
#include "marketdata/MarketRecords.h"

#include <cstdint>
#include <memory>
#include <string>

class TMarketData;

// The loader's state of the last market load.
struct MarketLoadStateData {
    int32_t loading = 0; // 1 from the start of a load until it succeeds
    int32_t error = 0;   // -1 when the last load failed
};

struct MarketTableData {
    uint8_t count = 0;
    std::unique_ptr<TMarketData> markets[kMaxMarkets];
    MKINFO info[kMaxMarkets] = {}; // as read from mkinfo.cfg, minutes of day
    uint8_t futuresList[kMaxMarkets] = {};
    int futuresCount = 0;
    MarketLoadStateData loadState;
};
extern MarketTableData MarketTable;

inline constexpr int MARKET_ALLOC_FAILED = 3001;
inline constexpr uint8_t INVALID_CLASS = 255;

// A reply (trades or a trend) that shows more of the day than the quote: its volume and last price are
// taken and the quote is marked as raised (kQuoteTimeRaised), so that the stream's own record of that trade
// is not taken for an older one, whatever the time the quote still shows. True when the quote was raised.
bool RaiseQuoteFromReply(STKQUOTE& q, double volume, uint32_t last);

// Short name of a market record as a string (the field need not be NUL-terminated).
std::string ShortNameOf(const MKINFO& info);
int GetMarketCount();
// Deletes every market (each saves its snapshots); the count stays.
void DeleteAllMarkets();

#pragma pack(push, 1)
struct STKINFO;
struct STKPTR {
    // A default reference names no security.
    uint8_t market = 0xFF;
    uint8_t cls = INVALID_CLASS;
    uint16_t index = 0xFFFF;

    STKPTR() = default;
    STKPTR(int marketIndex, int classIndex, int securityIndex); // the class argument is recomputed
    explicit STKPTR(uint32_t key);
    explicit STKPTR(const STKINFO* info);
    STKPTR(const STKPTR& o);
    STKPTR& operator=(const STKPTR& o);

    uint32_t GetKey() const {
        return market | (static_cast<uint32_t>(cls) << 8) | (static_cast<uint32_t>(index) << 16);
    }
    bool IsValid() const { return cls != INVALID_CLASS; }
    const STKINFO* GetInfo() const;
    STKINFO* GetInfoMutable() const;
    const STKTRADECODE* GetTradeCode() const;
    STKQUOTE* GetQuote() const;

private:
    void Recompute();
};
static_assert(sizeof(STKPTR) == 4);

// Whether two references name the same security (the class byte is recomputed, so it is not compared).
inline bool SameStock(const STKPTR& a, const STKPTR& b) {
    return a.market == b.market && a.index == b.index;
}

struct STKMS {
    uint16_t market = 0;
    uint16_t index = 0;

    STKMS() = default;
    STKMS(int marketIndex, int securityIndex)
        : market(static_cast<uint16_t>(marketIndex)), index(static_cast<uint16_t>(securityIndex)) {}
    explicit STKMS(const STKPTR& p) : market(p.market), index(p.index) {}
    bool operator==(const STKMS& o) const { return market == o.market && index == o.index; }
};
static_assert(sizeof(STKMS) == 4);
#pragma pack(pop)

bool IsSettlementClass(int classCode);
uint32_t GetRefPrice(const STKINFO* info);
uint32_t GetRefPriceOf(STKPTR p);

// FuturesMarketList: markets that carry trading codes.
void ClearFuturesMarketList();
int AddFuturesMarket(int marketIndex);
int GetFuturesMarketCount();
int GetFuturesMarketIndex(int i);
bool IsFuturesMarket(int marketIndex);

class TMarketData {
public:
    TMarketData(int index, const MKINFO* info);
    ~TMarketData();
    TMarketData(const TMarketData&) = delete;
    TMarketData& operator=(const TMarketData&) = delete;

    // ---- Status.
    bool IsQuoteReady() const { return status == 0 || status == 2; }
    bool IsRunning() const { return status == 2; }
    bool IsDormant() const { return status == 0; }

    // ---- Classes.
    const STKCLASS* GetClass(const STKINFO* s) const;
    int GetClassIndex(int securityIndex) const;
    int ClassCode(int classIndex) const;
    bool IsIndexClass(int classIndex) const;
    bool IsPriceTickClass(int classIndex) const;
    // The same tests on a class code (ClassCode), for a caller that asks both of one class.
    static bool IsIndexClassCode(int code) { return code == 10 || code == 40 || code == 120; }
    static bool IsPriceTickClassCode(int code) {
        return code == 10 || code == 130 || code == 131 || code == 200 || code == 201;
    }
    bool IsTradableClass(int classIndex) const;
    bool NeedsBondInfo() const;
    bool IsClass102Or202(int classIndex) const;
    bool IsClass110To112(int classIndex) const;
    bool IsClass211(int classIndex) const;
    bool HasFinance() const { return marketCode == MARKET_SH || marketCode == MARKET_SZ; }
    uint32_t GetAvgSet() const { return avgSet; }
    std::string ShortName() const { return ShortNameOf(info); }
    // <user folder>data\<short name>\ (backslash form).
    std::string DataFolder() const;
    std::string DataFile(const char* stem) const; // DataFolder + stem + "." + ext

    // ---- Navigation.
    STKPTR NextStock(STKPTR p) const;
    STKPTR PrevStock(STKPTR p) const;

    // ---- Reset.
    void ResetQuotes(bool alsoTrend);
    void ResetQuotesAndTrend() { ResetQuotes(true); }
    // A new trading day begins: every security takes its reference from the day that ended (what it
    // closed at, its settlement, its open interest), and holds no trade of the new day yet; its time is
    // the market clock's. A security that did not trade keeps its reference; one without any quote
    // stays empty. The server's reference records of the new day then stand over it.
    void BeginTradingDay();
    void DeleteTickFolders(bool alsoTrend);

    // ---- Look-ups by code.
    const STKINFO* FindStock(const char* code) const;
    int FindCodeIndex(const char* code) const;
    // The place of a code of length bytes (no NUL inside), compared without ASCII case; -1 if absent.
    int FindCodeIndex(const char* code, size_t length) const;
    // Rebuilds the code hash after the name table changed (every loader calls it).
    void IndexCodes() { codeIndex.Build(stkInfo, count); }

    // ---- Loading.
    bool LoadTables(bool nameTable, bool downloadWhenStale);
    void LoadNameTable();
    bool DownloadTables();

    // ---- Clock and sessions.
    void InitMarketTime();
    void SetMarketTime(const DATETIME* dt);
    void UpdateMarketTime(uint32_t hhmmss);
    void UpdateTradeDate();
    // The trade date the market's clock at t stands in (what UpdateTradeDate sets at that time).
    DATETIME TradeDateAt(const DATETIME& t) const;
    void RecomputeMinuteIndexes();
    bool HasNightSession() const { return info.closeMinute >= 1440; }
    bool IsInOpenClose(int minute) const { return info.openMinute <= minute && minute < info.closeMinute; }
    bool IsInSession() const;
    bool IsInClassSegment(int classIndex) const;
    bool IsTradingTime() const;
    bool IsBeforeClassOpen(int classIndex) const;
    int MinuteToIndex(int minute, int classIndex) const;
    int IndexToMinute(int index, int classIndex) const;
    int ClassTotalMinutes(int classIndex) const;

    // ---- Calendar.
    bool IsTradingDay(const DATETIME& date) const;
    // The last trading day before date (time cleared). A calendar closed for more than a year is not
    // followed further: the walk stops after kMaxClosedDays days.
    static constexpr int kMaxClosedDays = 400;
    DATETIME PrevTradingDay(const DATETIME& date) const;
    DATETIME NightTradeDayOfMarketTime() const;
    DATETIME NightTradeDayOfTradeDate() const;
    DATETIME NightToTradeDay(const DATETIME& date) const;
    DATETIME TradeDayToNight(const DATETIME& date) const;
    int GetFridayExValue() const;
    bool IsWeekendNight(const DATETIME* dt) const;

    uint8_t marketIndex = 0;
    int16_t marketCode = 0;
    uint16_t capacity = 0;
    MKINFO info = {};
    int32_t error = 0;
    uint16_t count = 0;
    DATETIME marketTime = {};
    DATETIME tradeDate = {};
    uint16_t minuteOfDay = 0;
    uint16_t maxClassMinutes = 0;
    STKINFO* stkInfo = nullptr;
    STKTRADECODE* tradeCodes = nullptr;
    STKQUOTE* quotes = nullptr;
    STKFINANCE* finance = nullptr;
    STKBONDINFO* bondInfo = nullptr;
    STKBONDVALUE* bondValue = nullptr;
    STKPREVQUOTE* prevQuotes = nullptr;
    uint8_t status = 0; // 0 dormant, 1 initialising, 2 running
    int32_t newDay = 0;
    int32_t reinitDue = 0; // a status change asks for a name-table reload (the frame schedules it)
    int32_t nameTableStale = 1;
    uint32_t avgSet = 0;
    DATETIME serverTime = {};
    uint32_t serverTick = 0;
    CodeIndex codeIndex;

private:
    void SaveSnapshot(const void* data, size_t bytes, const char* stem) const;
    void ReadSnapshot(void* data, size_t recordSize, const char* stem);
};

// A copy takes the class of the security as its market holds it now (inline: references are copied on
// every quote's road).
inline STKPTR::STKPTR(const STKPTR& o) : market(o.market), index(o.index) {
    Recompute();
}

inline STKPTR& STKPTR::operator=(const STKPTR& o) {
    market = o.market;
    index = o.index;
    Recompute();
    return *this;
}

inline void STKPTR::Recompute() {
    cls = INVALID_CLASS;
    if (market >= MarketTable.count) return;
    const TMarketData* md = MarketTable.markets[market].get();
    if (!md || index >= md->count) return;
    cls = static_cast<uint8_t>(md->stkInfo ? md->stkInfo[index].classIndex : md->info.classCount - 1);
}

// The user data folder that holds data\<short name>\ (ending with a backslash or slash).
const std::string& MarketUserPath();
void SetMarketUserPath(const std::string& path);
