// Test markets built by code: MKINFO records with sessions in minutes, installed in the market table.
#pragma once

#include "marketdata/MarketData.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Builds markets in memory for tests and installs them in the global MarketTable. MakeMarketInfo
// turns plain numbers and TestClass lists into an MKINFO record, InstallMarkets copies such
// records into the table and can build a TMarketData on each, and FillMarket then writes
// securities into one of those objects, so it needs an install with construct set. Tests that go
// through files use StageDir for the folders and MkInfoBytes or RecordBytes for the contents. The
// table outlives a test, which therefore has to empty it with ClearMarkets or by ending a
// StageDir.
struct TestClass {
    int code;
    const char* name;
    std::vector<std::pair<int, int>> segments; // minutes of day
};

inline MKINFO MakeMarketInfo(int code, int type, const char* shortName, int zone, int open, int close,
                             std::initializer_list<TestClass> classes = {}, int capacity = 16) {
    MKINFO m{};
    m.marketCode = static_cast<int16_t>(code);
    m.marketType = static_cast<uint8_t>(type);
    std::strncpy(m.name, shortName, sizeof(m.name) - 1);
    // Unlike name, this field may be filled to its last byte, with no terminator; a shorter text
    // is followed by the zeros of the cleared record.
    std::memcpy(m.shortName, shortName, std::min(std::strlen(shortName), sizeof(m.shortName)));
    m.zoneHours = static_cast<int16_t>(zone);
    m.capacity = static_cast<uint16_t>(capacity);
    // Minutes may run past 1440 for a session that ends on the next day: 21:00 to 15:00 is 1260 to
    // 2340.
    m.openMinute = static_cast<uint16_t>(open);
    m.closeMinute = static_cast<uint16_t>(close);
    std::memcpy(m.ext, "qz", 2);
    for (const TestClass& c : classes) {
        STKCLASS& k = m.classes[m.classCount++];
        k.classCode = static_cast<uint8_t>(c.code);
        std::strncpy(k.name, c.name, sizeof(k.name) - 1);
        for (auto [s, e] : c.segments) {
            k.segmentStart[k.segmentCount] = static_cast<uint16_t>(s);
            k.segmentEnd[k.segmentCount] = static_cast<uint16_t>(e);
            ++k.segmentCount;
        }
    }
    return m;
}

// Puts the records into the market table; with construct, also builds each TMarketData.
inline void InstallMarkets(const std::vector<MKINFO>& infos, bool construct) {
    // The old market objects go first, because each was built on a pointer into MarketTable.info,
    // which is overwritten below.
    DeleteAllMarkets();
    ClearFuturesMarketList();
    MarketTable.count = static_cast<uint8_t>(infos.size());
    for (size_t i = 0; i < infos.size(); ++i)
        MarketTable.info[i] = infos[i];
    if (!construct) return;
    // A second loop, so that the count and all records are in place before the first constructor
    // runs.
    for (size_t i = 0; i < infos.size(); ++i)
        MarketTable.markets[i] = std::make_unique<TMarketData>(static_cast<int>(i), &MarketTable.info[i]);
}

inline void ClearMarkets() {
    DeleteAllMarkets();
    ClearFuturesMarketList();
    MarketTable.count = 0;
}

inline DATETIME Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DATETIME t{};
    t.Set(y, mo, d, h, mi, s);
    return t;
}

#ifndef XEMO_CFG_DIR
// The fallback is relative to the current directory, so it does not lead to the repository's cfg
// while a StageDir has moved that directory to its own bin.
#define XEMO_CFG_DIR "cfg"
#endif
inline std::string RepoCfg(const char* name) {
    return std::string(XEMO_CFG_DIR) + "/" + name;
}

#include "TempDir.h"
#include "foundation/BaseLib.h"
#include "platform/Paths.h"

// A program folder of its own: bin/ is the current directory, cfg/ beside it, the user folder in
// user/. The current directory is restored at the end.
class StageDir {
public:
    StageDir() : old_(plat::CurrentDirectory()) {
        for (const char* sub : {"bin", "cfg", "user"})
            MakePath((dir_.Path() + "/" + sub).c_str());
        plat::SetCurrentDirectory(dir_.Path() + "/bin");
        SetMarketUserPath(dir_.Path() + "/user/");
    }
    ~StageDir() {
        DeleteAllMarkets();
        // Leaves the temporary folder before dir_ is destroyed, which happens after this body;
        // some systems refuse to delete a current directory.
        plat::SetCurrentDirectory(old_);
    }
    const std::string& Path() const { return dir_.Path(); }
    std::string Cfg(const std::string& name) const { return dir_.Path() + "/cfg/" + name; }
    std::string MarketFile(const std::string& shortName, const std::string& file) const {
        return dir_.Path() + "/user/data/" + shortName + "/" + file;
    }
    void WriteCfg(const std::string& name, const std::string& bytes) const {
        dir_.Write("cfg/" + name, bytes);
    }
    void WriteMarketFile(const std::string& shortName, const std::string& file,
                         const std::string& bytes) const {
        // The constructor makes just bin, cfg and user, so the market's own folder has to be
        // created before the write.
        MakePath((dir_.Path() + "/user/data/" + shortName).c_str());
        dir_.Write("user/data/" + shortName + "/" + file, bytes);
    }
    std::string Read(const std::string& path) const {
        std::string data;
        plat::ReadWholeFile(path, &data);
        return data;
    }

private:
    TempDir dir_;
    std::string old_;
};

// mkinfo.cfg bytes for records whose times are hhmm values; size 0 keeps the file's true size.
inline std::string MkInfoBytes(const std::vector<MKINFO>& markets, int count = -1, size_t size = 0) {
    std::string bytes(sizeof(MKINFO_FILE), '\0');
    // A count of 0 or more is written as given, so a test can make it disagree with the number of
    // records.
    uint16_t n = static_cast<uint16_t>(count < 0 ? markets.size() : count);
    // The count takes bytes 8 and 9 and the records follow from byte 10; what is not written stays
    // zero.
    std::memcpy(&bytes[8], &n, 2);
    for (size_t i = 0; i < markets.size() && i < kMaxMarkets; ++i)
        std::memcpy(&bytes[10 + i * sizeof(MKINFO)], &markets[i], sizeof(MKINFO));
    if (size) bytes.resize(size, '\0');
    return bytes;
}

inline STKINFO MakeStock(const char* code, const char* name, int classIndex = 0) {
    STKINFO s{};
    std::strncpy(s.code, code, sizeof(s.code) - 1);
    std::strncpy(s.name, name, sizeof(s.name) - 1);
    s.classIndex = static_cast<uint8_t>(classIndex);
    s.divisor = 1;
    s.multiplier = 1;
    s.volumeUnit = 1;
    return s;
}

// Copies the records' memory as it stands, padding included, so T must be a plain struct without
// pointers or owning members.
template <typename T> std::string RecordBytes(const std::vector<T>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

inline STKTRADECODE MakeTradeCode(const char* code) {
    STKTRADECODE t{};
    std::strncpy(t.code, code, sizeof(t.code) - 1);
    return t;
}

// A security of a market's table: its code, name and trading code ("" for none).
struct TableSecurity {
    const char* code;
    const char* name;
    const char* trade;
};
// The market's table holds secs, in order.
inline void FillMarket(int market, const std::vector<TableSecurity>& secs) {
    TMarketData& m = *MarketTable.markets[market];
    for (size_t i = 0; i < secs.size(); ++i) {
        m.stkInfo[i] = MakeStock(secs[i].code, secs[i].name);
        // MakeStock leaves both indexes at 0, so the security's real place is set here.
        m.stkInfo[i].marketIndex = static_cast<uint8_t>(market);
        m.stkInfo[i].securityIndex = static_cast<uint16_t>(i);
        if (m.tradeCodes) m.tradeCodes[i] = MakeTradeCode(secs[i].trade);
    }
    m.count = static_cast<uint16_t>(secs.size());
}
