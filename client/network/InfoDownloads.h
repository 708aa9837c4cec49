// What the info client's login downloads share with the rest of the program: the login-step
// message, the market-state record, the update consent hook, the configuration-file allow-list and
// the loader's downloader.
#pragma once

#include "NetRecords.h"
#include "marketdata/DataIO.h"

#include <cstdint>
#include <functional>
#include <string_view>

class TNormalClnt;


#pragma pack(push, 1)
// One market of the market-state reply (type 61).
struct MARKETSTATE {
    uint16_t marketCode;
    uint8_t status;
    uint32_t date; // yyyymmdd
    uint32_t time; // hhmmss
    uint32_t versionA;
    uint16_t versionB;
    uint16_t total;
};
static_assert(sizeof(MARKETSTATE) == 19);
#pragma pack(pop)

// Asked before the updater is started: true when the user agrees. Without a hook nothing is started.
using UpdateConsentFn = std::function<bool(uint32_t newest, uint32_t local)>;
void SetUpdateConsent(UpdateConsentFn fn);

// The configuration files the server may replace in ..\cfg\ (never Trading.ini or the settings).
bool IsDownloadableConfigFile(std::string_view name);

// Merges records keyed by {16-bit market code, 21-byte code} into a record file (empty: start afresh).
bool MergeRecordFile(const std::string& path, const uint8_t* records, int count, int recordSize, bool empty);

// The info client as the market loader's downloader (InfoDownloader).
class InfoMarketDownloader : public MarketDownloader {
public:
    explicit InfoMarketDownloader(TNormalClnt* client);
    void RequestMarketStatus() override;
    bool DownloadNameTable(TMarketData& market) override;
    bool DownloadFinance(TMarketData& market) override;
    void DownloadBondValue(int marketCode) override;
    void OnDownloadFailed() override;
    bool Failed() const { return failed_; }

private:
    TNormalClnt* client_;
    bool failed_ = false;
};
