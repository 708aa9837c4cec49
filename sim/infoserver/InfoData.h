// What the local info server answers beyond the login: the market table, market states, name tables,
// trading codes, finance, configuration files, blocks, bonds, the version, bars, ticks, trends,
// details, history trends, weights, sort data, web messages, password changes and speed tests, all
// from the simulated market. Each request gives the frames of its reply, in order.
#pragma once

#include "BondSet.h"
#include "DataSet.h"
#include "MarketModel.h"
#include "network/NetRecords.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

struct ServedFile {
    std::string data;
    uint32_t date = 0; // yyyymmddhh, UTC
};

struct InfoDataConfig {
    // A day to serve as it stood at hhmmss (China time), frozen there; 0: the market at the clock's time.
    int ymd = 0;
    uint32_t hhmmss = 150000;
    SimClock clock;
    uint64_t seed = kMarketSeed;
    // The market; shared with a push server of the same process. Made from seed and clock if empty.
    std::shared_ptr<const MarketModel> market;
    uint32_t newestVersion = 0;     // version check answer
    int nameRecordsPerReply = 300;  // records of one name-table reply (then the client asks again)
    int nameRecordsPerPacket = 150; // records of one packet
    int statePacketSize = 8;        // market states per packet
    // Configuration files by name (as the client asks for them); empty: a default set.
    std::map<std::string, ServedFile> files;
    bool defaultFiles = true;
    // Records left off the end of every sort reply for a whole block (a server that answers short).
    int blockSortRecordsLeftOff = 0;
    // News flashes among the real-time messages (ids 100 on); the first five carry fixed headlines.
    int newsFlashes = 5;
};

// What the server serves made from the listings: the option definition files, usrmkt.dat and hs300w.ini
// (by download name), the block files (by file name) and the bond records; made again once a market's
// listing has rolled, dated then.
struct ListingFiles {
    std::vector<int> days; // each market's listing day (in table order) they were made for
    uint32_t date = 0;     // yyyymmddhh, UTC
    std::map<std::string, ServedFile> files;
    std::map<std::string, std::string> blocks; // BlockType.idx, Block<n>.idx, <id>.dat
    std::vector<BONDINFO_RECORD> bondsInfo;
    std::vector<STKBONDVALUE> bondValues;
};

// Reads [Data] Seed, NewestVersion, CfgFolder (configuration files served from that folder, by file
// name), BlockSortShort (the records left off a whole block's sort reply) and NewsFlashes (0 to 34) of
// the server's ini file.
InfoDataConfig LoadInfoDataConfig(const std::string& iniPath);

class InfoData {
public:
    explicit InfoData(InfoDataConfig config);
    // The markets as the server started; Listed() has them as they stand now.
    const Universe& Market() const { return market_->Markets(); }
    const MarketModel& Model() const { return *market_; }
    const ListedMarkets& Listed() const { return *listed_; }
    const InfoDataConfig& Config() const { return config_; }
    const SimClock& Clock() const { return clock_; }

    // Frames that answer one request (its wire type and body), in order; a type-2 error frame when
    // the request is malformed or unknown.
    std::vector<Bytes> Reply(uint8_t type, const Bytes& body) const;

    // A frame with a header as the server builds it.
    static Bytes Frame(uint8_t type, const Bytes& body, uint8_t count = 1, uint8_t index = 0);
    static Bytes Error(uint8_t requestType, const char* utf8Text);
    // The body split into frames of at most maxBody bytes, each starting with head (may be empty).
    static std::vector<Bytes> Packets(uint8_t type, const Bytes& head, const Bytes& data, size_t recordSize,
                                      size_t maxBody = 8000);

    // The market index of a market code, -1 when none.
    int MarketIndexOf(uint16_t code) const;
    // The model whose listing of a market (by index) stands now.
    std::shared_ptr<const MarketModel> ModelOf(int marketIndex) const;
    // A security of a market as listed now, and (when asked) the market of that listing.
    const Instrument* FindInstrument(int marketIndex, const std::string& code,
                                     std::shared_ptr<const MarketModel>* model = nullptr) const;

    // The files made from the listings as they stand now.
    std::shared_ptr<const ListingFiles> Files() const;
    // Blocks: BlockType.idx, Block<type>.idx and member files, by file name.
    std::map<std::string, std::string> BlockFiles() const { return Files()->blocks; }
    Bytes BlockTypes() const;
    Bytes BlockIndex(int type) const;
    Bytes BlockMembers(int type, uint32_t id) const;

private:
    // The listing files of the markets as listed at the instant, dated date.
    std::shared_ptr<const ListingFiles> MakeFiles(int64_t unixMs, uint32_t date) const;
    std::vector<int> ListingDays(int64_t unixMs) const;
    std::vector<Bytes> MarketTable(const Bytes& body) const;
    std::vector<Bytes> MarketStates() const;
    std::vector<Bytes> NameTable(const Bytes& body) const;
    std::vector<Bytes> TradeCodes(const Bytes& body) const;
    std::vector<Bytes> Finance(const Bytes& body) const;
    std::vector<Bytes> ConfigFile(const Bytes& body) const;
    std::vector<Bytes> Bonds(uint8_t type, const Bytes& body) const;
    std::vector<Bytes> Bars(const Bytes& body) const;
    BAR PastDayBar(const MarketDef& m, const Instrument& in, int ymd) const;
    std::vector<Bytes> Ticks(uint8_t type, const Bytes& body) const;
    std::vector<Bytes> Trend(const Bytes& body) const;
    std::vector<Bytes> HistoryTrend(const Bytes& body) const;
    std::vector<Bytes> Weights(const Bytes& body) const;
    std::vector<Bytes> SortData(const Bytes& body) const;
    std::vector<Bytes> WebMessages(const Bytes& body) const;
    std::vector<Bytes> SpeedTest(const Bytes& body) const;

    InfoDataConfig config_;
    SimClock clock_;
    std::shared_ptr<const MarketModel> market_;
    std::unique_ptr<ListedMarkets> listed_;
    std::unique_ptr<MKINFO_FILE> table_;
    mutable std::mutex filesMutex_;
    mutable std::shared_ptr<const ListingFiles> files_;
    int ymd_ = 0;                                   // the day the market tables were made for
    mutable std::mutex pastDayMutex_;
    mutable std::map<std::tuple<int16_t, std::string, int>, BAR> pastDayBars_; // market, code, day
};

} // namespace sim
