// The local market data files of one market: paths, staleness of today's tick and trend files,
// counts and reads, the history-trend day index and its merge, the bar loader and the aggregation
// of file bars into chart periods, plus checked readers and the writers that store replies.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the series loaders ask of the info client; the network side provides it when connected.
class SeriesRequester {
public:
    virtual ~SeriesRequester() = default;
    virtual void RequestTicks(int market, int index, uint32_t requestId) = 0;
    virtual void RequestDetail(int market, int index, int count, uint32_t requestId) = 0;
    virtual void RequestTrend(int market, int index, uint32_t requestId) = 0;
    // The day's trend asked again after a gap in the push stream, whatever answer came just before; false,
    // and nothing asked, while a trend request of the security is out: the caller asks once it is in.
    virtual bool RequestTrendAfterGap(int market, int index, uint32_t requestId) {
        RequestTrend(market, index, requestId);
        return true;
    }
    // False when a request for the same bars is under way already, so this one was not made: the caller
    // asks again once that one is answered.
    virtual bool RequestBars(int market, int index, int force, int cycle, int multiple, int older,
                             uint32_t requestId) = 0;
    // One past day of the one-minute trend (stored as htrend\<code><day>.ot4, then merged).
    virtual void RequestHistoryTrend(int market, int index, PACKTIME day, uint32_t cookie) = 0;
    // The ex-rights weights of a stock (weight\<code>.wgt), asked for when the file is missing or stale.
    virtual void RequestWeight(int /*market*/, int /*index*/, uint32_t /*requestId*/) {}
};
// Null while offline: nothing is requested and the series use local data only.
extern SeriesRequester* InfoSeriesRequester;

// Bar file periods.
inline constexpr int BAR_FILE_MIN1 = 1;
inline constexpr int BAR_FILE_MIN5 = 4;
inline constexpr int BAR_FILE_MIN60 = 7;
inline constexpr int BAR_FILE_DAY = 8;

// A code usable as a file name (no separators, no "..", printable).
bool IsSafeFileCode(const char* code);
// Code of a security of the market, null when the index is out of range.
const char* SecurityCode(const TMarketData& m, int index);

// Paths under data\<short name>\ (backslash form); empty when the code is unusable.
std::string TickFilePath(const TMarketData& m, const char* code);
std::string DetailFilePath(const TMarketData& m, const char* code);
std::string TrendFilePath(const TMarketData& m, const char* code);
std::string HistoryTrendPath(const TMarketData& m, const char* code);
std::string HistoryDayPath(const TMarketData& m, const char* code, PACKTIME day);
std::string BarFilePath(const TMarketData& m, const char* code, int period);
std::string WeightFilePath(const TMarketData& m, const char* code);

// ---- Codes given again.
// The trading code of each quote code in the market's stored tables (nametbl and nametble as held): the
// contract the files kept under that code were fetched for. Empty for a market without trading codes.
std::map<std::string, std::string> StoredTradeCodes(const TMarketData& m);
// After a market's new tables: a quote code that now names another contract than before (an exchange gives
// a month's code again a year later) keeps the ended contract's bars under it; they are moved to the name of
// the ended contract's trading code, so that the new contract's history starts without them. The number of
// files moved.
int SetAsideBarsOfEndedContracts(const TMarketData& m, const std::map<std::string, std::string>& before);

// ---- Today's files.
void CheckTickFile(const TMarketData& m, int index);
void CheckDetailFile(const TMarketData& m, int index);
void CheckTrendFile(const TMarketData& m, int index);
int CountTicks(const TMarketData& m, int index);
int CountDetails(const TMarketData& m, int index);
int CountTrendPoints(const TMarketData& m, int index);
bool ReadTicks(const TMarketData& m, TICK* buffer, int index, int* n);
bool ReadDetails(const TMarketData& m, TICK* buffer, int index, int* n);
bool ReadTrend(const TMarketData& m, TRENDPOINT* points, int index, int* n, TRENDHEAD* header);

// ---- Past days' trends.
bool ReadTrendHeader(const TMarketData& m, const char* code, const DATETIME& date, TRENDHEAD* header);
// refPrice: the header's previous settlement for settlement classes, else its previous close.
bool LoadHistoryTrend(const TMarketData& m, int index, const DATETIME& date, HTRENDPOINT* points, int* n,
                      uint32_t* refPrice, TRENDHEAD* header);
bool MergeHistoryTrend(const TMarketData& m, int index, PACKTIME day);

// ---- Bars.
bool LoadBars(const TMarketData& m, BAR** buffer, const char* code, int* n, int period, int want);
bool ReadDayBars(const TMarketData& m, const char* code, PACKTIME date, BAR out[2]);
int FindBarByTime(const BAR* bars, int n, PACKTIME t);

// ---- The same by market index or security, as the charts call them.
bool ReadTrendHeader(int market, const char* code, const DATETIME& date, TRENDHEAD* header);
bool ReadDayBars(int market, const char* code, PACKTIME date, BAR out[2]);
int CountTicksOf(STKPTR p);
bool MergeHistoryTrendOf(STKPTR p, PACKTIME day);
// Reads a past day of the security; a day not on file is asked of the info client (with the caller's
// cookie) and false is returned.
bool LoadHistoryTrendOf(STKPTR p, const DATETIME& day, HTRENDPOINT* points, int* n, uint32_t* refPrice,
                        uint32_t cookie);

// Agent loaders: 1 when loaded (or nothing to load), 0 on failure. A non-zero request id also asks
// the info client for what the file lacks.
int LoadTicksForAgent(TICK** buffer, STKPTR p, int* n, uint32_t requestId);
int LoadDetailsForAgent(TICK** buffer, STKPTR p, int* n, uint32_t requestId);
int LoadTrendForAgent(TRENDPOINT** buffer, STKPTR p, int* n, TRENDHEAD* header, uint32_t requestId);
bool LoadCycleBars(BAR** dest, int market, const char* code, int* n, int cycle, int multiple, int capacity,
                   int kind, uint32_t requestId, bool* complete, int flags);

// Aggregation of file bars into a period; dst may equal src. Returns the number of bars.
int AggregateBars(const TMarketData* m, const BAR* src, int n, BAR* dst, int cycle, int multiple,
                  bool* complete);
// oneDay: the bars are known to lie on one trading day (today's bars made from the trend).
int AggregateMinuteBars(const TMarketData* m, const BAR* src, int n, BAR* dst, int period, int multiple,
                        bool oneDay = false);

// ---- Checked readers: keep what is sound and say what was dropped.
struct FileCheck {
    int kept = 0;
    int dropped = 0;         // whole records set aside (out of order, bad dates)
    uint32_t extraBytes = 0; // a partial record at the end
    std::string text;        // empty when the file was sound; a text for the user otherwise
};
bool ReadBarFile(const std::string& path, std::vector<BAR>& bars, FileCheck* check);
bool ReadTickFile(const std::string& path, TICKFILEHEAD* header, std::vector<TICK>& ticks, FileCheck* check);
bool ReadTrendFile(const std::string& path, TRENDHEAD* header, std::vector<TRENDPOINT>& points,
                   FileCheck* check);
// Days of a history-trend file in file order; blocks after a cut or out of date order are dropped.
bool ReadHistoryTrendFile(const std::string& path, uint32_t* pointsPerDay, std::vector<TRENDHEAD>& days,
                          std::vector<HTRENDPOINT>& points, FileCheck* check);

// ---- Writers (temporary file + rename). False with a text when the file cannot be written.
bool WriteBarFile(const std::string& path, const BAR* bars, int n, std::string* error);
bool WriteTickFile(const std::string& path, const TICKFILEHEAD& header, const TICK* ticks, int n,
                   std::string* error);
bool WriteTrendFile(const std::string& path, const TRENDHEAD& header, const TRENDPOINT* points, int n,
                    std::string* error);
bool WriteHistoryDayFile(const std::string& path, const TRENDHEAD& header, const HTRENDPOINT* points, int n,
                         std::string* error);
bool WriteWeightFile(const std::string& path, const WEIGHT* weights, int n, std::string* error);
