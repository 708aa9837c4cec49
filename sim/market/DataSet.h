// The default data set of the simulated market in the files the market loader reads: mkinfo.cfg,
// and per market the name table, trading codes, name-table header and the quote and finance
// snapshots, so that the program starts offline on realistic local data.
#pragma once

#include "MarketModel.h"
#include "Universe.h"
#include "marketdata/MarketRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

inline constexpr const char* kFileExt = "qz";

// The market table as the file holds it (open, close and segments as hhmm).
std::unique_ptr<MKINFO_FILE> BuildMarketTable(const Universe& u);
std::vector<STKINFO> BuildNameTable(const MarketDef& m, int marketIndex);
std::vector<STKTRADECODE> BuildTradeCodes(const MarketDef& m);
// The quotes of a market's securities when its trading day ymd has closed: what the push server shows
// from then until the next day opens.
std::vector<STKQUOTE> BuildSnapshot(const MarketModel& model, const MarketDef& m, int ymd);
std::vector<STKFINANCE> BuildFinance(const MarketDef& m);

// Weekday before a date, and the last weekday at or before it.
int PrevWeekday(int ymd);
int LastWeekday(int ymd);

// Writes mkinfo.cfg into cfgDir and the market files into userDir/data/<short name>/ (native
// folders). False with a text when a file cannot be written.
bool WriteDataSet(const Universe& u, uint64_t seed, const std::string& cfgDir, const std::string& userDir,
                  std::string* error);

} // namespace sim
