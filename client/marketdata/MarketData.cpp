// The market store: market table, security references and per-market arrays.
#include "marketdata/MarketData.h"
#include "marketdata/ClassDay.h"

#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/SafeFiles.h"

#include <cstring>
#include <string_view>

// Holds the loaded markets and the records of their securities, and carries quotes from one
// trading day to the next. The table owns the TMarketData objects; an STKPTR keeps only indexes
// and looks its record up again at each call, giving null when the market or security is not
// there. A TMarketData allocates its arrays for the full capacity when built, and on destruction
// saves its quotes and finance data and frees them. At a new day BeginTradingDay turns the last
// prices into reference prices, and BeginClassTradingDay does so later for a class that opens
// after its market.
MarketTableData MarketTable;

namespace {

// Kept for the whole process: markets still in the table at exit save their snapshots through it.
std::string& UserPathStore() {
    static std::string* path = new std::string();
    return *path;
}

// No constructor runs on the elements, so T must be a plain record. The destructor of TMarketData
// releases the arrays with MemFree.
template <typename T> T* AllocArray(uint32_t count) {
    return static_cast<T*>(MemAlloc(static_cast<size_t>(count) * sizeof(T)));
}

} // namespace

// The name may fill its array without an ending zero, so the length is bounded by the array.
std::string ShortNameOf(const MKINFO& info) {
    return std::string(info.shortName, strnlen(info.shortName, sizeof(info.shortName)));
}

int GetMarketCount() {
    return MarketTable.count;
}

// Each reset runs a market's destructor, which saves its snapshots. The count stays as it was, so
// an index below it can meet an empty slot, which the STKPTR lookups test for.
void DeleteAllMarkets() {
    for (auto& m : MarketTable.markets)
        m.reset();
}

const std::string& MarketUserPath() {
    // The user data folder is the one TUtilData resolved at start-up; before that (tools, tests)
    // the installation's UserPath.ini names it.
    std::string& path = UserPathStore();
    if (UserDataPath[0]) {
        path = UserDataPath;
        return path;
    }
    path = ReadSetting(kUserPath, "..\\cfg\\UserPath.ini");
    if (path.empty()) path = "..\\..\\XemoUser\\";
    // Callers append "data" directly, so the path has to end in a separator.
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    return path;
}

void SetMarketUserPath(const std::string& path) {
    std::string p = path;
    // An empty path gets no separator, because a lone backslash would pass the test in
    // MarketUserPath as a real folder.
    if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
    ConfigureMgr::CopyToBuffer(UserDataPath, sizeof UserDataPath, p);
    ConfigureMgr::Instance()->ClearCaches();
}

// ---- STKPTR

STKPTR::STKPTR(int marketIndex, int, int securityIndex)
    : market(static_cast<uint8_t>(marketIndex)), index(static_cast<uint16_t>(securityIndex)) {
    // Runs after market and index are set. The unnamed middle argument is not used; NextStock and
    // PrevStock pass 0 for it.
    Recompute();
}

// The market is in bits 0-7 and the security in bits 16-31, so 0x00050002 is security 5 of market
// 2. Bits 8-15 are ignored.
STKPTR::STKPTR(uint32_t key)
    : market(static_cast<uint8_t>(key & 0xFF)), index(static_cast<uint16_t>(key >> 16)) {
    Recompute();
}

// The class comes straight from the record, so no Recompute is needed. A null record leaves the
// members at their initial values.
STKPTR::STKPTR(const STKINFO* info) {
    if (!info) return;
    market = info->marketIndex;
    cls = info->classIndex;
    index = info->securityIndex;
}


const STKINFO* STKPTR::GetInfo() const {
    return GetInfoMutable();
}

// The pointer leads into the market's own array and is good only while that market exists. Slots
// from count up to capacity are allocated but not in use, so they give null.
STKINFO* STKPTR::GetInfoMutable() const {
    if (market >= MarketTable.count) return nullptr;
    const TMarketData* md = MarketTable.markets[market].get();
    if (!md || !md->stkInfo || index >= md->count) return nullptr;
    return &md->stkInfo[index];
}

// Trade codes are allocated only for markets in the futures list, so null is the normal answer for
// the others.
const STKTRADECODE* STKPTR::GetTradeCode() const {
    if (market >= MarketTable.count) return nullptr;
    const TMarketData* md = MarketTable.markets[market].get();
    if (!md || !md->tradeCodes || index >= md->count) return nullptr;
    return &md->tradeCodes[index];
}

STKQUOTE* STKPTR::GetQuote() const {
    if (market >= MarketTable.count) return nullptr;
    const TMarketData* md = MarketTable.markets[market].get();
    if (!md || !md->quotes || index >= md->count) return nullptr;
    return &md->quotes[index];
}

// ---- Reference prices

bool IsSettlementClass(int classCode) {
    return (classCode >= 100 && classCode <= 199 && classCode != 130) || classCode == 204;
}

// Settlement classes take the previous settlement price first and the others the previous close.
// Each falls back to the other price when its own is 0, so 0 means that neither is known.
uint32_t GetRefPrice(const STKINFO* info) {
    if (!info) return 0;
    STKPTR p(info);
    const STKQUOTE* q = p.GetQuote();
    if (!q) return 0;
    // GetQuote has already checked this market index against the table, so it can be used
    // directly.
    const TMarketData* md = MarketTable.markets[info->marketIndex].get();
    if (md && IsSettlementClass(md->ClassCode(info->classIndex)))
        return q->prevSettle ? q->prevSettle : q->prevClose;
    return q->prevClose ? q->prevClose : q->prevSettle;
}

uint32_t GetRefPriceOf(STKPTR p) {
    return GetRefPrice(p.GetInfo());
}

// ---- FuturesMarketList

void ClearFuturesMarketList() {
    MarketTable.futuresCount = 0;
    std::memset(MarketTable.futuresList, 0, sizeof(MarketTable.futuresList));
}

// Returns the position in the list, not the market index. A market already listed keeps its
// position, and a full list or an index out of range gives -1.
int AddFuturesMarket(int marketIndex) {
    for (int i = 0; i < MarketTable.futuresCount; ++i)
        if (MarketTable.futuresList[i] == marketIndex) return i;
    if (MarketTable.futuresCount >= kMaxMarkets || marketIndex < 0 || marketIndex >= kMaxMarkets) return -1;
    MarketTable.futuresList[MarketTable.futuresCount] = static_cast<uint8_t>(marketIndex);
    return MarketTable.futuresCount++;
}

int GetFuturesMarketCount() {
    return MarketTable.futuresCount;
}

int GetFuturesMarketIndex(int i) {
    // 0 is also a real market index, so callers need to stay below GetFuturesMarketCount to tell
    // the two apart.
    if (i < 0 || i >= MarketTable.futuresCount) return 0;
    return MarketTable.futuresList[i];
}

bool IsFuturesMarket(int marketIndex) {
    for (int i = 0; i < MarketTable.futuresCount; ++i)
        if (MarketTable.futuresList[i] == marketIndex) return true;
    return false;
}

// ---- TMarketData

TMarketData::TMarketData(int index, const MKINFO* record) {
    if (record) info = *record;
    marketCode = info.marketCode;
    capacity = info.capacity;
    marketIndex = static_cast<uint8_t>(index >= 0 && index < kMaxMarkets ? index : 0);
    // Loops over the classes run to classCount, so it must not exceed the fixed array.
    if (info.classCount > kMaxClasses) info.classCount = kMaxClasses;
    // Has to come before the allocations, since IsFuturesMarket decides below whether trade codes
    // get an array.
    if (info.marketType == MARKET_TYPE_FUTURES) AddFuturesMarket(marketIndex);

    MakePath((MarketUserPath() + "data").c_str());

    stkInfo = AllocArray<STKINFO>(capacity);
    if (IsFuturesMarket(marketIndex)) tradeCodes = AllocArray<STKTRADECODE>(capacity);
    quotes = AllocArray<STKQUOTE>(capacity);
    if (HasFinance()) finance = AllocArray<STKFINANCE>(capacity);
    bondInfo = AllocArray<STKBONDINFO>(capacity);
    bondValue = AllocArray<STKBONDVALUE>(capacity);
    prevQuotes = AllocArray<STKPREVQUOTE>(capacity);
    // Trade codes, finance and bond values are not part of this test, so code that uses them has
    // to check for null.
    if (!stkInfo || !quotes || !bondInfo || !prevQuotes) {
        error = MARKET_ALLOC_FAILED;
        return;
    }
    for (int c = 0; c < info.classCount; ++c) {
        STKCLASS& k = info.classes[c];
        if (k.segmentCount > kMaxSegments) k.segmentCount = kMaxSegments;
        int total = 0;
        // A segment that does not end after its start adds nothing. Segments 540-690 and 780-900
        // give 150 + 120 = 270 minutes, the limit that MinuteToIndex and IndexToMinute work with.
        for (int s = 0; s < k.segmentCount; ++s)
            if (k.segmentEnd[s] > k.segmentStart[s]) total += k.segmentEnd[s] - k.segmentStart[s];
        k.totalMinutes = static_cast<uint16_t>(total);
        if (total > maxClassMinutes) maxClassMinutes = static_cast<uint16_t>(total);
    }
    avgSet =
        static_cast<uint32_t>(plat::IniReadInt("AVGSET", ShortName().c_str(), 0, "..\\cfg\\mktcfgEx.ini"));
    // Tick data from an earlier run is removed, while the trend folder stays. The folder name
    // comes from info, so the record must already be copied.
    DeleteTickFolders(false);
}

TMarketData::~TMarketData() {
    // An empty table saves nothing: the snapshot of the last session stays for the next start. The file holds
    // plain quotes (a raise's mark is of this run only).
    if (count > 0 && quotes) {
        for (int i = 0; i < count; ++i)
            quotes[i].time &= ~kQuoteTimeRaised;
        // The records are written as they stand in memory, so the raised mark has to be cleared
        // first.
        SaveSnapshot(quotes, size_t(count) * sizeof(STKQUOTE), "real");
    }
    if (count > 0 && finance) SaveSnapshot(finance, size_t(count) * sizeof(STKFINANCE), "Finance");
    MemFree(stkInfo);
    MemFree(tradeCodes);
    MemFree(quotes);
    MemFree(finance);
    MemFree(bondInfo);
    MemFree(bondValue);
    MemFree(prevQuotes);
}

// Empty when the short name cannot serve as a plain file name. Callers must test for that, or
// DeleteTickFolders would delete a "tick" folder relative to the working directory.
std::string TMarketData::DataFolder() const {
    std::string name = ShortName();
    if (!plat::IsPlainFileName(name)) return std::string();
    return MarketUserPath() + "data\\" + name + "\\";
}

std::string TMarketData::DataFile(const char* stem) const {
    std::string folder = DataFolder();
    if (folder.empty()) return folder;
    std::string ext(info.ext, strnlen(info.ext, sizeof(info.ext)));
    if (!plat::IsPlainFileName(ext)) return std::string();
    return folder + stem + "." + ext;
}

// Writes nothing when the market's folder does not exist, and does not create it. A failed write
// is not reported to the caller.
void TMarketData::SaveSnapshot(const void* data, size_t bytes, const char* stem) const {
    std::string file = DataFile(stem);
    if (file.empty() || !plat::DirectoryExists(plat::ResolvePath(DataFolder()))) return;
    plat::WriteFileAtomic(plat::ResolvePath(file), std::string_view(static_cast<const char*>(data), bytes),
                          false);
}

const STKCLASS* TMarketData::GetClass(const STKINFO* s) const {
    if (!s || s->classIndex >= info.classCount) return nullptr;
    return &info.classes[s->classIndex];
}

// An index outside the list gives the last class, or -1 when the market has no classes.
int TMarketData::GetClassIndex(int i) const {
    if (stkInfo && i >= 0 && i < count) return stkInfo[i].classIndex;
    return info.classCount - 1;
}

// The -1 for an unknown class matches none of the codes and ranges tested in the class checks
// below.
int TMarketData::ClassCode(int c) const {
    if (c < 0 || c >= info.classCount) return -1;
    return info.classes[c].classCode;
}

bool TMarketData::IsIndexClass(int c) const {
    return IsIndexClassCode(ClassCode(c));
}

bool TMarketData::IsPriceTickClass(int c) const {
    return IsPriceTickClassCode(ClassCode(c));
}

bool TMarketData::IsTradableClass(int c) const {
    int k = ClassCode(c);
    if (info.marketType == MARKET_TYPE_FUTURES) return k >= 100 && k <= 102;
    if (info.marketType == MARKET_TYPE_SPOT) return k == 204;
    return false;
}

bool TMarketData::NeedsBondInfo() const {
    for (int c = 0; c < info.classCount; ++c) {
        int k = info.classes[c].classCode;
        if (k == 102 || k == 202 || k == 203 || k == 205) return true;
    }
    return false;
}

bool TMarketData::IsClass102Or202(int c) const {
    int k = ClassCode(c);
    return k == 102 || k == 202;
}

bool TMarketData::IsClass110To112(int c) const {
    int k = ClassCode(c);
    return k >= 110 && k <= 112;
}

bool TMarketData::IsClass211(int c) const {
    return ClassCode(c) == 211;
}

// Goes round at the end: with 3 securities, index 2 leads to 0. A reference to another market, or
// any reference while the market is empty, comes back unchanged.
STKPTR TMarketData::NextStock(STKPTR p) const {
    if (p.market != marketIndex || count == 0) return p;
    return STKPTR(p.market, 0, p.index + 1 >= count ? 0 : p.index + 1);
}

STKPTR TMarketData::PrevStock(STKPTR p) const {
    if (p.market != marketIndex || count == 0) return p;
    // An index beyond the list is brought back to the last security, as is a step back from 0.
    return STKPTR(p.market, 0, p.index == 0 || p.index > count ? count - 1 : p.index - 1);
}

// Clears the quotes without carrying prices over, unlike BeginTradingDay: the previous close and
// settlement are lost too, and only open interest survives, in futures and spot markets.
void TMarketData::ResetQuotes(bool alsoTrend) {
    if (!quotes) return;
    bool keepOpenInterest = info.marketType == MARKET_TYPE_FUTURES || info.marketType == MARKET_TYPE_SPOT;
    for (int i = 0; i < count; ++i) {
        uint32_t oi = quotes[i].openInterest;
        std::memset(&quotes[i], 0, sizeof(STKQUOTE));
        if (keepOpenInterest) quotes[i].openInterest = oi;
        if (prevQuotes) std::memset(&prevQuotes[i], 0, sizeof(STKPREVQUOTE));
    }
    // Saved at once, so that the next start does not find the old quotes in the snapshot.
    SaveSnapshot(quotes, size_t(capacity) * sizeof(STKQUOTE), "real");
    DeleteTickFolders(alsoTrend);
}

namespace {

// The new day's reference of the market's securities (of one class with classIndex >= 0; else of every
// class whose own day has begun).
void TurnQuotes(TMarketData& m, int classIndex) {
    if (!m.quotes) return;
    const bool keepOpenInterest = m.info.marketType == MARKET_TYPE_FUTURES ||
                                  m.info.marketType == MARKET_TYPE_SPOT ||
                                  m.info.marketType == MARKET_TYPE_FOREIGN_FUTURES;
    // Two marker values count as no price and are read as 0, so they never become a reference
    // price.
    auto price = [](uint32_t p) { return p == 0x80000000u || p == 0xFFFFFFFFu ? 0u : p; };
    for (int i = 0; i < m.count; ++i) {
        // A class whose own day begins later keeps the day before until then (it is turned by itself).
        const int cls = m.stkInfo ? m.stkInfo[i].classIndex : -1;
        // With a class given, only its securities are turned, without asking whether it still
        // waits. Without a security list cls is -1, which never waits, so all quotes are turned.
        if (classIndex >= 0 ? cls != classIndex : KeepsDayBefore(m, cls)) continue;
        // A copy is needed because the quote is cleared before the new references are worked out
        // from it.
        const STKQUOTE was = m.quotes[i];
        if (!price(was.last) && !was.prevClose && !was.prevSettle && !was.openInterest &&
            !was.prevOpenInterest)
            continue; // nothing known of it
        STKQUOTE& q = m.quotes[i];
        std::memset(&q, 0, sizeof(q));
        const uint32_t close = price(was.last);
        // A last price of 1050 becomes the previous close. Without one the older close stays, so a
        // second turn before any new trade changes nothing.
        q.prevClose = close ? close : was.prevClose;
        // The settlement price counts only if there was a last price. Last 1050 with settlement
        // 1046 gives 1046, last 1050 without settlement gives 1050, and no last price keeps the
        // older settlement.
        q.prevSettle = close ? (price(was.settle) ? price(was.settle) : close) : was.prevSettle;
        if (!q.prevSettle) q.prevSettle = q.prevClose;
        q.prevOpenInterest = keepOpenInterest && was.openInterest ? was.openInterest : was.prevOpenInterest;
        // The day starts from the previous open interest, so the figure does not drop to 0 before
        // the first update.
        if (keepOpenInterest) q.openInterest = q.prevOpenInterest;
        q.staticExtra = was.staticExtra;
        q.avgVolume = was.avgVolume;
        // Until its first trade of the new day a security's time stays that of its last trade.
        q.time = was.time & ~kQuoteTimeRaised;
        if (m.prevQuotes) std::memset(&m.prevQuotes[i], 0, sizeof(STKPREVQUOTE));
    }
}

} // namespace

// Classes that still wait for their own open are left out, and TurnClassesDue turns them later.
// That test reads minuteOfDay and tradeDate, so both must already stand at the new day.
void TMarketData::BeginTradingDay() {
    TurnQuotes(*this, -1);
}

void BeginClassTradingDay(TMarketData& m, int classIndex) {
    // A negative index would tell TurnQuotes to turn the whole market, so it is ignored.
    if (classIndex >= 0) TurnQuotes(m, classIndex);
}

bool RaiseQuoteFromReply(STKQUOTE& q, double volume, uint32_t last) {
    // Only a larger volume counts as newer, so an equal or smaller one leaves the quote alone. The
    // comparison also turns away a volume that is not a number.
    if (!(volume > q.volume)) return false;
    q.volume = volume;
    q.last = last;
    // Only the mark is added and the time itself stays. The mark is removed again when the day
    // turns and before the quotes are saved.
    q.time |= kQuoteTimeRaised;
    return true;
}

void TMarketData::DeleteTickFolders(bool alsoTrend) {
    std::string folder = DataFolder();
    if (folder.empty()) return;
    DeleteDirectory((folder + "tick").c_str());
    if (alsoTrend) DeleteDirectory((folder + "trend").c_str());
}
