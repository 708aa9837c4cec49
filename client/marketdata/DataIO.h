// Market loading: the cache version check, mkinfo.cfg, one TMarketData per market, the name tables
// and, offline, the last quote and finance snapshots.
#pragma once

#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t DATA_VERSION = 2;
inline constexpr uint32_t WM_LOGIN_FAILED = 0x0400 + 1701;
inline constexpr uint32_t WM_MARKET_LOADED = 0x0400 + 1702;

// What the loader asks of the info client; the network subsystem provides it when connected.
class MarketDownloader {
public:
    virtual ~MarketDownloader() = default;
    // State of every market: status, server time (SetMarketTime), trade date and stale flag.
    virtual void RequestMarketStatus() = 0;
    // Writes nametbl, ntblhead and (trading-code markets) nametble of the market.
    virtual bool DownloadNameTable(TMarketData& market) = 0;
    virtual bool DownloadFinance(TMarketData& market) = 0;
    virtual void DownloadBondValue(int marketCode) = 0;
    // A name-table download failed: the client is dropped (the loader forgets the pointer).
    virtual void OnDownloadFailed() {}
};
// Null when offline.
extern MarketDownloader* InfoDownloader;

class TDataIO {
public:
    explicit TDataIO(plat::WndHandle notify);
    ~TDataIO();
    TDataIO(const TDataIO&) = delete;
    TDataIO& operator=(const TDataIO&) = delete;

    bool LoadMarkets(bool deleteExisting, plat::WndHandle notify);
    bool ReadMarketInfo();
    // Problems found in the files that were set aside (texts for the user, UTF-8).
    static const std::vector<std::string>& Warnings();
};

bool IsDataVersionOld(const char* path, uint32_t version);
bool WriteDataVersion(const char* path, uint32_t version);
bool SetDataFolderAside(const char* path);
void LoadContractMapPriority();
inline int MinutesOfHhmm(int hhmm) {
    return hhmm / 100 * 60 + hhmm % 100;
}
// Adds a text to the loader's warnings.
void AddLoadWarning(const std::string& text);
