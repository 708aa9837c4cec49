// Market loading: mkinfo.cfg with its time conversion and its bad forms, name tables, snapshots,
// the cache version, the futures list order and the loader's messages.
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "platform/Window.h"

#include "MarketFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

// Markets with times in hhmm, as the file holds them.
MKINFO FileMarket(int code, int type, const char* shortName, int capacity = 16) {
    // The loader turns these into minutes of the day: 930 becomes 9 * 60 + 30 = 570 and 1500
    // becomes 900. The two segments last 120 minutes each, 240 together.
    return MakeMarketInfo(code, type, shortName, 8, 930, 1500, {{10, "IDX", {{930, 1130}, {1300, 1500}}}},
                          capacity);
}

// Messages are kept by value and checked after the queue has been drained. For WM_LOGIN_FAILED the
// kept w is a pointer whose text is already freed, so it must not be read.
struct Posted {
    uint32_t msg;
    plat::WParam w;
    plat::LParam l;
};

class DataIOTest : public ::testing::Test {
protected:
    // The markets are global and would leak into the next test, so they are deleted and the count
    // is set back separately. A receiver of 0 means that the test made none.
    void TearDown() override {
        DeleteAllMarkets();
        MarketTable.count = 0;
        if (receiver) plat::DestroyWindow(receiver);
    }
    plat::WndHandle Receiver() {
        // The lambda captures the fixture, so the window must be destroyed before the fixture
        // goes; TearDown does that.
        receiver =
            plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
                posted.push_back({msg, w, l});
                // This message hands over a char array in w, and whoever receives it must free it.
                if (msg == WM_LOGIN_FAILED && w) delete[] reinterpret_cast<char*>(w);
                return plat::LResult(0);
            });
        return receiver;
    }
    // Looks for a part of a warning, so a test need not repeat the whole text with its paths and
    // numbers.
    bool HasWarning(const std::string& part) const {
        for (const std::string& w : TDataIO::Warnings())
            if (w.find(part) != std::string::npos) return true;
        return false;
    }

    StageDir stage;
    plat::WndHandle receiver = 0;
    std::vector<Posted> posted;
};

TEST_F(DataIOTest, BuildsMarketsAndConvertsTimes) {
    // Four records are written but the header counts three, so the last market is not loaded and
    // its slot stays null.
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({FileMarket(1000, 0, "SH"), FileMarket(2000, 1, "SQS"),
                                              FileMarket(2100, 1, "DSS"), FileMarket(2300, 1, "ZJS")},
                                             3));
    // The load runs inside the constructor, so its result can be checked on the very next line.
    TDataIO io(0);
    EXPECT_EQ(MarketTable.loadState.error, 0);
    EXPECT_EQ(MarketTable.loadState.loading, 0);
    ASSERT_EQ(GetMarketCount(), 3);
    EXPECT_EQ(MarketTable.markets[3], nullptr);
    EXPECT_EQ(MarketTable.info[1].openMinute, 570);
    EXPECT_EQ(MarketTable.info[1].closeMinute, 900);
    EXPECT_EQ(MarketTable.info[1].classes[0].segmentEnd[1], 900);
    // 11:30 - 9:30 and 15:00 - 13:00 give 120 + 120 minutes; taking the raw hhmm numbers apart
    // would give 200 + 200.
    EXPECT_EQ(MarketTable.markets[2]->info.classes[0].totalMinutes, 240);
    EXPECT_EQ(MarketTable.markets[0]->count, 0) << "no name table offline: no securities";
}

TEST_F(DataIOTest, ContractMapPriorityOrdersTheFuturesList) {
    // The list names market codes, while the look-up returns positions in the market table. 2300
    // sits at 3 and 2000 at 1, so they come first; 9999 and -1 match no market and are passed
    // over; 2100 is not listed and follows at the end.
    stage.WriteCfg("Trading.ini", "[Option]\r\nContractMapPriority=2300,2000,9999,-1\r\n");
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({FileMarket(1000, 0, "SH"), FileMarket(2000, 1, "SQS"),
                                              FileMarket(2100, 1, "DSS"), FileMarket(2300, 1, "ZJS")}));
    TDataIO io(0);
    ASSERT_EQ(GetFuturesMarketCount(), 3);
    EXPECT_EQ(GetFuturesMarketIndex(0), 3);
    EXPECT_EQ(GetFuturesMarketIndex(1), 1);
    EXPECT_EQ(GetFuturesMarketIndex(2), 2);
    // A position past the end gives 0, which is also the index of a real market, here SH. Callers
    // have to stay below GetFuturesMarketCount.
    EXPECT_EQ(GetFuturesMarketIndex(7), 0);
}

TEST_F(DataIOTest, NameTablesLoadWholeRecordsWithBlanksCut) {
    // Both markets get the same two records, but ONE has room for a single security, so its count
    // stops at 1.
    stage.WriteCfg("mkinfo.cfg",
                   MkInfoBytes({FileMarket(2000, 1, "ONE", 1), FileMarket(2100, 1, "TEN", 10)}));
    std::vector<STKINFO> two = {MakeStock("IF2406 ", "ABC  "), MakeStock("cu2401", "X")};
    std::string bytes = RecordBytes(two);
    stage.WriteMarketFile("ONE", "nametbl.qz", bytes);
    // The two extra bytes do not make up a record and are left out; the two whole records before
    // them still load.
    stage.WriteMarketFile("TEN", "nametbl.qz", bytes + "xx");
    stage.WriteMarketFile("TEN", "nametble.qz",
                          RecordBytes(std::vector<STKTRADECODE>{MakeTradeCode("IF2406")}));
    TDataIO io(0);
    EXPECT_EQ(MarketTable.markets[0]->count, 1);
    ASSERT_EQ(MarketTable.markets[1]->count, 2);
    const STKINFO& s = MarketTable.markets[1]->stkInfo[0];
    EXPECT_STREQ(s.code, "IF2406");
    EXPECT_STREQ(s.name, "ABC");
    // Both indexes are positions counted from 0: this is the second record of the second market.
    EXPECT_EQ(MarketTable.markets[1]->stkInfo[1].securityIndex, 1);
    EXPECT_EQ(MarketTable.markets[1]->stkInfo[1].marketIndex, 1);
    EXPECT_STREQ(MarketTable.markets[1]->tradeCodes[0].code, "IF2406");
    EXPECT_STREQ(MarketTable.markets[1]->tradeCodes[1].code, "")
        << "a short trading-code table leaves codes empty";
    EXPECT_TRUE(HasWarning("交易代码表"));
}

TEST_F(DataIOTest, SnapshotsOfAWrongLengthAreIgnored) {
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({FileMarket(1000, 0, "SH"), FileMarket(2000, 1, "FUT")}));
    std::vector<STKINFO> names = {MakeStock("000001", "A"), MakeStock("000002", "B")};
    stage.WriteMarketFile("SH", "nametbl.qz", RecordBytes(names));
    stage.WriteMarketFile("FUT", "nametbl.qz", RecordBytes(names));
    // Three quotes are written for two securities. The longer file is still accepted for SH, while
    // FUT's copy, cut at 255 bytes, is not and leaves its quotes at zero.
    std::vector<STKQUOTE> quotes(3);
    quotes[0].last = 1234;
    quotes[1].last = 5678;
    stage.WriteMarketFile("SH", "real.qz", RecordBytes(quotes));
    stage.WriteMarketFile("FUT", "real.qz", RecordBytes(quotes).substr(0, 255));
    std::vector<STKFINANCE> fin(2);
    fin[1].earningsPerShare = 1.5f;
    stage.WriteMarketFile("SH", "Finance.qz", RecordBytes(fin));
    {
        // The inner scope ends the loader, and its destruction writes the quotes back. The file is
        // read after the brace for that reason: three records went in and two come out.
        TDataIO io(0);
        // The unary plus makes a copy of the field, so the macro does not bind a reference to the
        // field itself.
        EXPECT_EQ(+MarketTable.markets[0]->quotes[0].last, 1234u);
        EXPECT_EQ(MarketTable.markets[0]->quotes[1].last, 5678u);
        EXPECT_FLOAT_EQ(MarketTable.markets[0]->finance[1].earningsPerShare, 1.5f);
        EXPECT_EQ(+MarketTable.markets[1]->quotes[0].last, 0u);
        // A market can have quotes and still no finance array, so the pointer must be tested
        // before use.
        EXPECT_EQ(MarketTable.markets[1]->finance, nullptr);
    }
    // At exit each market writes back its count of quotes.
    EXPECT_EQ(stage.Read(stage.MarketFile("SH", "real.qz")).size(), 2 * sizeof(STKQUOTE));
}

TEST_F(DataIOTest, OldCacheIsSetAsideAndTheVersionWritten) {
    MakePath((stage.Path() + "/data").c_str());
    // data_0 is already taken, so the old cache has to move on to the next free name, data_1,
    // rather than overwrite or merge with it.
    MakePath((stage.Path() + "/data_0").c_str());
    uint32_t one = 1;
    stage.WriteCfg("../data/ver.id", std::string(reinterpret_cast<char*>(&one), 4));
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({FileMarket(1000, 0, "SH")}));
    TDataIO io(0);
    EXPECT_TRUE(plat::FileExists(stage.Path() + "/data_1/ver.id"));
    std::string v = stage.Read(stage.Path() + "/data/ver.id");
    ASSERT_EQ(v.size(), 4u);
    // The version is stored as four bytes with the lowest first, so the first byte alone shows a
    // 2.
    EXPECT_EQ(v[0], 2);
    // The file now holds 2: that is current when 2 is asked for and old when 3 is.
    EXPECT_FALSE(IsDataVersionOld("..\\data\\ver.id", 2));
    EXPECT_TRUE(IsDataVersionOld("..\\data\\ver.id", 3));
}

// Every load ends by writing the version: a file that already holds it is left as it is (not replaced),
// one that holds another version, is cut short or is missing gets it.
TEST_F(DataIOTest, TheVersionFileIsLeftAloneWhenItHoldsTheVersion) {
    MakePath((stage.Path() + "/data").c_str());
    const std::string file = stage.Path() + "/data/ver.id";
    auto held = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // A replaced file gets another inode, while one that was left alone keeps its own; comparing
    // contents could not tell a rewrite with the same bytes from no write. A missing file gives
    // -1, so creating it counts as a replacement.
    auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1LL;
    };
    // An empty before means that no file exists at the start. The length must be exactly four
    // bytes: three or five are replaced even though they begin with the right bytes.
    struct Case {
        const char* name;
        std::optional<std::string> before;
        bool replaced;
    } cases[] = {
        {"current", held(DATA_VERSION), false},
        {"older", held(DATA_VERSION - 1), true},
        {"cut short", held(DATA_VERSION).substr(0, 3), true},
        {"longer", held(DATA_VERSION) + "x", true},
        {"missing", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, or the "missing" case would start with a current
        // file.
        std::remove(file.c_str());
        if (c.before) stage.WriteCfg("../data/ver.id", *c.before);
        const long long before = inode();
        ASSERT_TRUE(WriteDataVersion("..\\data\\ver.id", DATA_VERSION));
        EXPECT_EQ(stage.Read(file), held(DATA_VERSION));
        EXPECT_EQ(inode() != before, c.replaced);
    }
}

TEST_F(DataIOTest, LoadedMessagesSkipStockMarketsWithoutDownEach) {
    stage.WriteCfg("Setting.ini", "[Parameter]\r\nDownEach=0\r\n");
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({FileMarket(1000, 0, "SH"), FileMarket(2000, 1, "FUT")}));
    stage.WriteMarketFile("SH", "nametbl.qz", RecordBytes(std::vector<STKINFO>{MakeStock("000001", "A")}));
    TDataIO io(Receiver());
    plat::ProcessPendingMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, WM_MARKET_LOADED);
    EXPECT_EQ(posted[0].w, 2u);
    EXPECT_EQ(posted[0].l, 1);
    // DownEach=0 holds back just the message: SH itself is loaded with its one security.
    EXPECT_EQ(MarketTable.markets[0]->count, 1);
}

// Bad files are refused with a text; the rest of the program starts and no user file is lost.
TEST_F(DataIOTest, MissingMkInfoFailsTheLoad) {
    // No mkinfo.cfg was staged. The constructor still returns normally and the failure shows in
    // loadState.error, so callers must check that rather than expect an exception.
    TDataIO io(0);
    EXPECT_EQ(MarketTable.loadState.error, -1);
    EXPECT_EQ(GetMarketCount(), 0);
    EXPECT_TRUE(HasWarning("mkinfo.cfg"));
}

TEST_F(DataIOTest, ShortOversizedAndOvercountedMkInfo) {
    // markets is the number that must load from the damaged bytes, and warning is a part of the
    // text that must be reported.
    struct Case {
        const char* what;
        std::string bytes;
        int markets;
        const char* warning;
    };
    std::vector<MKINFO> three = {FileMarket(1000, 0, "A"), FileMarket(1001, 0, "B"),
                                 FileMarket(2000, 1, "C")};
    std::vector<MKINFO> many;
    for (int i = 0; i < kMaxMarkets; ++i)
        many.push_back(FileMarket(3000 + i, 0, ("M" + std::to_string(i)).c_str(), 1));
    // The short file breaks off 100 bytes into its third record, so two markets load; five bytes
    // hold no record at all. The oversized file still gives its three markets, and a header count
    // of 200 is cut to the 128 the table holds.
    const Case cases[] = {
        {"short", MkInfoBytes(three, 3, 10 + 2 * sizeof(MKINFO) + 100), 2, "条完整记录"},
        {"tiny", MkInfoBytes(three, 3, 5), 0, "应为"},
        {"oversized", MkInfoBytes(three, 3, sizeof(MKINFO_FILE) + 4096), 3, "应为"},
        {"count above 128", MkInfoBytes(many, 200), 128, "最多载入 128 个"},
    };
    for (const Case& c : cases) {
        stage.WriteCfg("mkinfo.cfg", c.bytes);
        {
            // The loader is gone before the file is read back, so a write made while closing would
            // be caught too.
            TDataIO io(0);
            EXPECT_EQ(GetMarketCount(), c.markets) << c.what;
            EXPECT_TRUE(HasWarning(c.warning)) << c.what;
            // Every slot below the count must hold a market, because code that walks the table up
            // to the count follows these pointers.
            for (int i = 0; i < GetMarketCount(); ++i)
                ASSERT_NE(MarketTable.markets[i], nullptr) << c.what;
        }
        EXPECT_EQ(stage.Read(stage.Cfg("mkinfo.cfg")), c.bytes) << c.what << ": the file is left as it was";
    }
}

TEST_F(DataIOTest, RecordCountsBeyondTheirArraysAreLimited) {
    MKINFO bad = FileMarket(1000, 0, "SH");
    // Both counts exceed their arrays, and loops running up to them would read past the end. The
    // loader cuts them to kMaxClasses and kMaxSegments.
    bad.classCount = 40;
    bad.classes[0].segmentCount = 9;
    std::vector<STKINFO> names = {MakeStock("000001", "A", 0), MakeStock("000002", "B", 77)};
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({bad}));
    stage.WriteMarketFile("SH", "nametbl.qz", RecordBytes(names));
    TDataIO io(0);
    const TMarketData& m = *MarketTable.markets[0];
    EXPECT_EQ(+m.info.classCount, kMaxClasses);
    EXPECT_EQ(m.info.classes[0].segmentCount, kMaxSegments);
    // Class 77 does not exist in this market. The loader has to bring the index below classCount,
    // since it selects an entry of the classes array.
    EXPECT_LT(+m.stkInfo[1].classIndex, +m.info.classCount);
    EXPECT_TRUE(HasWarning("交易时段类别不存在"));
}

// A header that disagrees with its name table does not keep the market empty offline: the file's whole
// records are loaded, as many as the market holds, and the damaged file is told of.
TEST_F(DataIOTest, NameTableDisagreeingWithItsHeaderIsLoadedFromTheFile) {
    // records is what the file holds and headerTotal what the header claims. loaded is the smaller
    // of records and capacity; the claimed total has no part in it.
    struct Case {
        const char* what;
        int records;
        uint16_t headerTotal;
        int capacity;
        int loaded;
    };
    const Case cases[] = {
        {"header counts more", 2, 5, 16, 2},
        {"header counts fewer", 3, 1, 16, 3},
        {"file beyond the capacity", 3, 9, 2, 2},
    };
    for (const Case& c : cases) {
        // SZ gets the same records with a correct header and serves as the control: its full count
        // must load whatever happens to SH.
        stage.WriteCfg("mkinfo.cfg",
                       MkInfoBytes({FileMarket(1000, 0, "SH", c.capacity), FileMarket(1001, 0, "SZ")}));
        std::vector<STKINFO> list;
        for (int i = 0; i < c.records; ++i)
            list.push_back(MakeStock(("00000" + std::to_string(i + 1)).c_str(), "A"));
        const std::string names = RecordBytes(list);
        const NTBLHEAD wrong{20240101, 1, 1000, 0, c.headerTotal, c.headerTotal};
        const NTBLHEAD right{
            20240101, 1, 1001, 0, static_cast<uint16_t>(c.records), static_cast<uint16_t>(c.records)};
        for (const char* sn : {"SH", "SZ"})
            stage.WriteMarketFile(sn, "nametbl.qz", names);
        stage.WriteMarketFile("SH", "ntblhead.qz", RecordBytes(std::vector<NTBLHEAD>{wrong}));
        stage.WriteMarketFile("SZ", "ntblhead.qz", RecordBytes(std::vector<NTBLHEAD>{right}));
        {
            TDataIO io(0);
            EXPECT_EQ(MarketTable.loadState.error, 0) << c.what;
            const TMarketData& sh = *MarketTable.markets[0];
            ASSERT_EQ(sh.count, c.loaded) << c.what;
            // Checks the last loaded record, which would differ if the load had shifted or started
            // elsewhere. With three records and room for two this is the second one.
            EXPECT_STREQ(sh.stkInfo[c.loaded - 1].code, list[c.loaded - 1].code) << c.what;
            EXPECT_EQ(sh.FindCodeIndex(list[0].code), 0) << c.what; // the code look-up knows them
            EXPECT_EQ(MarketTable.markets[1]->count, c.records) << c.what;
            EXPECT_TRUE(HasWarning("表头记为 " + std::to_string(c.headerTotal) + " 条")) << c.what;
        }
        // In the last case two of three records were loaded, yet the file must keep all three:
        // closing the loader must not write the shortened list over it.
        EXPECT_EQ(stage.Read(stage.MarketFile("SH", "nametbl.qz")), names) << c.what;
    }
}

// A fake info client: counts downloads and can fail the name table.
class FakeDownloader : public MarketDownloader {
public:
    void RequestMarketStatus() override { ++statusRequests; }
    // Success leaves the market as it was, with no securities filled in; the return value alone
    // tells the loader whether to go on.
    bool DownloadNameTable(TMarketData& m) override {
        ++nameTables;
        return !failNameTable;
    }
    bool DownloadFinance(TMarketData&) override { return true; }
    void DownloadBondValue(int) override {}
    // Sets a flag and deletes nothing, because the client is a local object of the test.
    void OnDownloadFailed() override { dropped = true; }
    int statusRequests = 0, nameTables = 0;
    bool failNameTable = false, dropped = false;
};

TEST_F(DataIOTest, FailedNameTableDownloadStopsTheLoadAndDropsTheClient) {
    stage.WriteCfg("mkinfo.cfg", MkInfoBytes({FileMarket(2000, 1, "A"), FileMarket(2100, 1, "B")}));
    // Declared before the loader so that it is destroyed after it; InfoDownloader is a plain
    // pointer and does not keep the client alive.
    FakeDownloader client;
    client.failNameTable = true;
    InfoDownloader = &client;
    TDataIO io(Receiver());
    plat::ProcessPendingMessages();
    EXPECT_EQ(MarketTable.loadState.error, -1);
    // The loader clears the global pointer itself, so nothing can reach the client after the test
    // has ended.
    EXPECT_EQ(InfoDownloader, nullptr);
    EXPECT_TRUE(client.dropped);
    EXPECT_EQ(client.statusRequests, 1);
    // Two markets were listed but one name table was asked for: the load stops at the first
    // failure.
    EXPECT_EQ(client.nameTables, 1);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].msg, WM_LOGIN_FAILED);
}

} // namespace
