// The default data set: mkinfo.cfg and name tables checked byte by byte against their layouts, and
// the set written by the tool loaded offline by the market loader with every security found by code.
#include "DataSet.h"

#include "foundation/BaseLib.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The universe in memory and the tool's --date must use the same day, or the contracts compared
// would differ.
constexpr int kDate = 20261214;
constexpr uint64_t kSeed = 20260101;

// Copies the bytes out because many fields lie at odd offsets, where a cast pointer would be
// misaligned. There is no bounds check, so the tests compare file sizes first, and the value is
// read in the host's byte order.
template <typename T> T At(const std::string& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

// Text fields have a fixed width padded with NUL. A text that fills its field has no NUL; find
// then gives npos and the whole field is returned.
std::string TextAt(const std::string& bytes, size_t offset, size_t size) {
    std::string s = bytes.substr(offset, size);
    return s.substr(0, s.find('\0'));
}

// A program folder with the data set written into it; bin/ is the current directory.
class DataSetStage : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory and the market table belong to the whole process, so the old
        // directory is kept here for TearDown to restore.
        old = plat::CurrentDirectory();
        for (const char* sub : {"bin", "cfg", "user"})
            MakePath((dir.Path() + "/" + sub).c_str());
        plat::SetCurrentDirectory(dir.Path() + "/bin");
        SetMarketUserPath(dir.Path() + "/user/");
    }
    void TearDown() override {
        DeleteAllMarkets();
        MarketTable.count = 0;
        // Leaves the temporary folder before the member dir is destroyed, which happens after
        // TearDown.
        plat::SetCurrentDirectory(old);
    }
    std::string Read(const std::string& rel) const {
        std::string data;
        // The result of the read is dropped; the size checks in the tests have to notice a file
        // that could not be read.
        plat::ReadWholeFile(dir.Path() + "/" + rel, &data);
        return data;
    }
    TempDir dir;
    std::string old;
    sim::Universe u = sim::Universe::Build(kDate);
};

TEST_F(DataSetStage, MarketTableBytesFollowTheLayout) {
    std::string error;
    ASSERT_TRUE(sim::WriteDataSet(u, kSeed, dir.Path() + "/cfg", dir.Path() + "/user", &error)) << error;
    std::string bytes = Read("cfg/mkinfo.cfg");
    // A 10-byte head and 128 market records of 1743 bytes: 10 + 128 * 1743 = 223114. The file has
    // this size however many markets are in use.
    ASSERT_EQ(bytes.size(), 223114u);
    EXPECT_EQ(At<uint16_t>(bytes, 8), u.Markets().size());
    for (size_t i = 0; i < u.Markets().size(); ++i) {
        const sim::MarketDef& m = u.Markets()[i];
        // A record is 43 bytes of market fields, 32 class slots of 53 bytes and a 4-byte end mark:
        // 43 + 1696 + 4 = 1743.
        size_t r = 10 + i * 1743;
        EXPECT_EQ(At<int16_t>(bytes, r + 0), m.code);
        EXPECT_EQ(At<uint8_t>(bytes, r + 2), m.type);
        EXPECT_EQ(TextAt(bytes, r + 3, 21), plat::Utf8ToGbk(m.name));
        EXPECT_EQ(TextAt(bytes, r + 24, 9), m.shortName);
        EXPECT_EQ(At<int16_t>(bytes, r + 33), m.zone);
        // The stored number may exceed the instruments defined, but must never be too small for
        // them.
        EXPECT_GE(At<uint16_t>(bytes, r + 35), m.instruments.size());
        EXPECT_EQ(At<uint16_t>(bytes, r + 37), m.classes.size());
        EXPECT_EQ(At<uint16_t>(bytes, r + 39), m.openHhmm);
        EXPECT_EQ(At<uint16_t>(bytes, r + 41), m.closeHhmm);
        for (size_t c = 0; c < m.classes.size(); ++c) {
            size_t k = r + 43 + c * 53;
            EXPECT_EQ(At<uint8_t>(bytes, k + 0), m.classes[c].code);
            EXPECT_EQ(TextAt(bytes, k + 22, 9), m.classes[c].name);
            EXPECT_EQ(At<uint8_t>(bytes, k + 31), m.classes[c].segments.size());
            // Starts and ends are kept in separate rows: the 8 bytes from 32 to 40 hold up to four
            // 16-bit starts, and the ends follow.
            EXPECT_EQ(At<uint16_t>(bytes, k + 32), m.classes[c].segments[0].first);
            EXPECT_EQ(At<uint16_t>(bytes, k + 40), m.classes[c].segments[0].second);
        }
        // 1739 is 43 + 32 * 53, so the mark sits behind all class slots, used or not.
        EXPECT_EQ(TextAt(bytes, r + 1739, 4), "qz");
    }
    EXPECT_EQ(bytes.find_first_not_of('\0', 10 + u.Markets().size() * 1743), std::string::npos)
        << "records past the count are zero";

    // The name table of the stock market SH and the trading codes of the copper exchange.
    std::string names = Read("user/data/SH/nametbl.qz");
    const sim::MarketDef& sh = *u.FindMarket(1000);
    // The subtraction is valid because FindMarket returns a pointer into the vector that Markets()
    // gives. The index is needed below, as each name record stores its market's place in the
    // table.
    const size_t shIndex = static_cast<size_t>(&sh - u.Markets().data());
    ASSERT_EQ(names.size(), sh.instruments.size() * 55);
    for (size_t j = 0; j < sh.instruments.size(); ++j) {
        const sim::Instrument& in = sh.instruments[j];
        size_t r = j * 55;
        EXPECT_EQ(At<uint8_t>(names, r + 0), in.classIndex);
        EXPECT_EQ(At<uint8_t>(names, r + 1), in.decimals);
        EXPECT_EQ(TextAt(names, r + 2, 21), in.code);
        EXPECT_EQ(TextAt(names, r + 23, 21), plat::Utf8ToGbk(in.name));
        EXPECT_EQ(At<uint32_t>(names, r + 44), in.divisor);
        EXPECT_EQ(At<uint16_t>(names, r + 48), in.multiplier);
        EXPECT_EQ(At<uint16_t>(names, r + 50), in.volumeUnit);
        EXPECT_EQ(At<uint8_t>(names, r + 52), shIndex) << "the market's index in the table";
        EXPECT_EQ(At<uint16_t>(names, r + 53), j);
    }
    std::string trade = Read("user/data/SQS/nametble.qz");
    // This table has nothing but 21-byte codes, one for each instrument in the universe's order,
    // so the position alone ties a code to its security.
    EXPECT_EQ(trade.size(), u.FindMarket(2000)->instruments.size() * 21);
    EXPECT_EQ(TextAt(trade, 0, 21), u.FindMarket(2000)->instruments[0].tradeCode);
    std::string head = Read("user/data/SQS/ntblhead.qz");
    ASSERT_EQ(head.size(), 14u);
    EXPECT_EQ(At<uint16_t>(head, 6), 2000);
    EXPECT_EQ(At<uint16_t>(head, 12), u.FindMarket(2000)->instruments.size());
}

// The tool writes the set; the loader reads it offline; every security is found by its code.
TEST_F(DataSetStage, ToolOutputLoadsOfflineAndEverySecurityResolves) {
    // The quotes keep paths with spaces whole in the shell. Date and seed are those of the
    // universe and the model below, so tool and test compute the same data.
    std::string cmd = std::string("'") + XEMO_MKDATA + "' --cfg '" + dir.Path() + "/cfg' --user '" +
                      dir.Path() + "/user' --date " + std::to_string(kDate) + " --seed " +
                      std::to_string(kSeed) + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(TDataIO::Warnings().empty()) << TDataIO::Warnings().front();
    // Must hold before the loop, which uses one index for both the loaded markets and the
    // universe's.
    ASSERT_EQ(GetMarketCount(), static_cast<int>(u.Markets().size()));
    // Recomputes the quotes from the seed and date given to the tool, as a reference for the
    // loaded last prices.
    const sim::MarketModel model(kSeed, kDate);
    int ymd = sim::LastWeekday(kDate);
    for (int i = 0; i < GetMarketCount(); ++i) {
        const sim::MarketDef& def = u.Markets()[i];
        const TMarketData& m = *MarketTable.markets[i];
        ASSERT_EQ(m.count, def.instruments.size()) << def.shortName;
        // The unary plus hands the macro a value; without it the macro would bind a reference to
        // the field itself.
        EXPECT_EQ(+m.info.openMinute, sim::MinutesOfHhmm(def.openHhmm));
        EXPECT_EQ(+m.info.closeMinute, sim::MinutesOfHhmm(def.closeHhmm));
        std::vector<STKQUOTE> snapshot = sim::BuildSnapshot(model, def, ymd);
        for (size_t j = 0; j < def.instruments.size(); ++j) {
            const sim::Instrument& in = def.instruments[j];
            const STKINFO* s = FindStkInfo(in.code.c_str(), i);
            ASSERT_NE(s, nullptr) << def.shortName << " " << in.code;
            // The position must match as well as the code: quotes and snapshot are both indexed by
            // j, and a code occurring twice in a market would fail here.
            ASSERT_EQ(+s->securityIndex, j) << in.code;
            EXPECT_EQ(std::string(s->name), plat::Utf8ToGbk(in.name));
            EXPECT_EQ(+m.quotes[j].last, +snapshot[j].last) << in.code;
            // Trading codes are looked up only where the instrument has one and the market loaded
            // a table of them.
            if (!in.tradeCode.empty() && m.tradeCodes) {
                const STKINFO* t = FindStkInfoByTradeCode(in.tradeCode.c_str(), i);
                ASSERT_NE(t, nullptr) << in.tradeCode;
                EXPECT_EQ(+t->securityIndex, j) << in.tradeCode;
            }
        }
    }
    // A broker's three-digit Zhengzhou code finds the four-digit contract.
    const sim::MarketDef* czce = u.FindMarket(2200);
    const sim::Instrument& sr = czce->instruments[0];
    // Leaves out the third character, the first digit of the year: SR2705 becomes SR705. This
    // relies on the first instrument having a two-letter product code.
    std::string shortCode = sr.tradeCode.substr(0, 2) + sr.tradeCode.substr(3);
    const STKINFO* s = FindStkInfoByTradeCode(shortCode.c_str(), GetMarketIndex(2200));
    ASSERT_NE(s, nullptr) << shortCode;
    EXPECT_EQ(std::string(s->code), sr.code);
    TMarketData* shMarket = MarketTable.markets[GetMarketIndex(1000)].get();
    EXPECT_TRUE(shMarket->finance != nullptr);
    // finance is indexed by security index, so the 7 follows the order of the instruments in this
    // market and must change if that order does.
    EXPECT_GT(shMarket->finance[7].earningsPerShare, 0.0f) << "600000 has finance figures";
}

} // namespace

namespace {

// The program folder the build stages: its cfg/ and its user folder (named by cfg/UserPath.ini),
// copied as a fresh installation would hold them, load offline.
TEST(StagedProgram, DefaultDataSetLoadsOffline) {
    namespace fs = std::filesystem;
    TempDir dir;
    // Works on a copy, so that the loader runs on the staged files without touching the build's
    // own folder.
    fs::copy(fs::path(XEMO_STAGE_DIR) / "cfg", fs::path(dir.Path()) / "cfg", fs::copy_options::recursive);
    fs::copy(fs::path(XEMO_STAGE_DIR) / "user", fs::path(dir.Path()) / "user", fs::copy_options::recursive);
    fs::create_directory(fs::path(dir.Path()) / "bin");
    std::string old = plat::CurrentDirectory();
    plat::SetCurrentDirectory(dir.Path() + "/bin");
    SetMarketUserPath("");
    // Both sides are resolved first, so the comparison does not depend on slashes or on relative
    // spelling.
    EXPECT_EQ(plat::ResolvePath(MarketUserPath()), plat::ResolvePath("..\\user\\"));
    {
        // The inner block ends the loader's life before the table's count is reset and the current
        // directory changes back.
        TDataIO io(0);
        EXPECT_EQ(MarketTable.loadState.error, 0);
        EXPECT_TRUE(TDataIO::Warnings().empty());
        EXPECT_GE(GetMarketCount(), 12);
        for (int i = 0; i < GetMarketCount(); ++i) {
            const TMarketData& m = *MarketTable.markets[i];
            EXPECT_GT(m.count, 0) << m.ShortName();
            for (int j = 0; j < m.count; ++j) {
                int market = 0;
                STKPTR p;
                ASSERT_TRUE(FindSecurityRef(m.stkInfo[j].code, &market, &p, true)) << m.stkInfo[j].code;
                // Compares addresses, not text: the search within market i must return this very
                // record, so a second security with the same code would be noticed.
                EXPECT_EQ(FindStkInfo(m.stkInfo[j].code, i), &m.stkInfo[j]);
            }
        }
    }
    // There is no fixture here, so the test itself resets the count and the directory for the
    // tests that follow in the process.
    MarketTable.count = 0;
    plat::SetCurrentDirectory(old);
}

} // namespace
