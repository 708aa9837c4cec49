// Shared pieces of the info client's reply dispatch: the bar record of the bar files, the bar merge,
// the bar file of a period and the temporary folder of the sort results.
#pragma once

#include "marketdata/MarketData.h"
#include "marketdata/MarketFileRecords.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// One bar of a bar file, as the market data files define it.
using BARREC = BAR;

// Merges 46-byte wire bars into a bar file; false when nothing was written. With the security's class,
// a five- or sixty-minute bar under way is stamped by the end of its slot.
bool MergeBarFile(const std::string& path, const uint8_t* wireBars, int period, int count, int marketIndex,
                  int classIndex = -1);
// The bar file that holds a chart period (8 day, 7 sixty minutes, below 4 one minute, else five).
std::string BarFileOfPeriod(const TMarketData& md, int period, std::string_view code, bool create);

class TNormalClnt;
// Makes a client the one the queue sends through and the series loaders ask (null: offline).
void AttachInfoClient(TNormalClnt* client);

// The program's private temporary folder (ends with a slash); tests set their own.
void SetNetTempFolder(const std::string& folder);
std::string NetTempFolder();
// A sort result is handed on as the number in the wParam of WM_SORT_RESULT (below kNoSortResultFile):
// the file it names in the temporary folder, which the receiver reads and removes.
inline constexpr uint32_t kNoSortResultFile = 0x7FFFFFFF;
std::string SortResultPath(uint64_t number);

// Called once fresh fast-change figures of a quote list's request are stored, with the window that
// asked for them, so that the list redraws its fast-change column.
std::function<void(plat::WndHandle caller)>& RiseSpeedRefreshHook();
