// The market table (mkinfo.cfg) and a market's name table of any content, loaded as at start-up: every
// market that loads holds a sound table (counts within capacity, classes within the class table, codes
// ended), and its securities can be found again.
#include "../tests/marketdata/MarketFixture.h"
#include "FuzzSupport.h"
#include "marketdata/DataIO.h"
#include "marketdata/StockLookup.h"

#include <cstring>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > sizeof(MKINFO_FILE) + 65536) return 0;
    static std::string root = FuzzFolder() + "/table";
    static bool made = [] {
        for (const char* sub : {"/bin", "/cfg", "/user/data"})
            std::filesystem::create_directories(root + sub);
        std::filesystem::current_path(root + "/bin");
        SetMarketUserPath(root + "/user/");
        return true;
    }();
    (void)made;
    FuzzEmptyFolder(root + "/user/data");
    // The input is the table; what lies beyond the table's size is the first market's name table.
    size_t table = std::min(size, sizeof(MKINFO_FILE));
    FUZZ_CHECK(FuzzWriteFile(root + "/cfg/mkinfo.cfg", data, table));
    if (size > table && table >= 10 + sizeof(MKINFO)) {
        MKINFO first;
        std::memcpy(&first, data + 10, sizeof(first));
        std::string folder(first.shortName, strnlen(first.shortName, sizeof(first.shortName)));
        if (!folder.empty() && folder.find_first_of("/\\.") == std::string::npos) {
            std::filesystem::create_directories(root + "/user/data/" + folder);
            FuzzWriteFile(root + "/user/data/" + folder + "/nametbl.qz", data + table, size - table);
        }
    }
    {
        TDataIO io(0);
        FUZZ_CHECK(GetMarketCount() <= kMaxMarkets);
        for (int i = 0; i < GetMarketCount(); ++i) {
            if (!MarketTable.markets[i]) continue;
            TMarketData& m = *MarketTable.markets[i];
            FUZZ_CHECK(m.count <= m.capacity);
            for (int j = 0; j < m.count; ++j) {
                const STKINFO& s = m.stkInfo[j];
                FUZZ_CHECK(s.classIndex < std::max<int>(1, m.info.classCount));
                FUZZ_CHECK(strnlen(s.code, sizeof(s.code)) < sizeof(s.code));
                FUZZ_CHECK(STKPTR(i, 0, j).GetInfo() != nullptr);
                FindStkInfo(s.code, i);
            }
            for (int c = 0; c < m.info.classCount && c < kMaxClasses; ++c) {
                m.MinuteToIndex(600 + c, c);
                m.IndexToMinute(c * 7, c);
            }
            m.IsTradingTime();
        }
    }
    ClearMarkets();
    return 0;
}
