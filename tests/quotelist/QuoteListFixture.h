// Markets of the quote list tests, built by code: a night-session futures market, a stock exchange
// with an index, stocks and a bond, and the financial futures exchange with a treasury future.
#pragma once

#include "../marketdata/MarketFixture.h"
#include "ProgramFolder.h"
#include "foundation/Configure.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/BondData.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"

#include <cstring>
#include <string>

namespace qlt {

// The values are positions in MarketTable.markets and must match the order of the list given to
// InstallMarkets below.
enum Market { kFutures = 0, kStocks = 1, kCffex = 2 };
// Securities of each market.
enum Futures { kCu2409 = 0, kCu2410 = 1, kCu2411 = 2, kAl2409 = 3 };
// Positions in stkInfo and quotes, given by the order of the Add calls. The index has to stay at
// 0, since strength is measured against the first security.
enum Stocks { kIndex = 0, kBank = 1, kBrewer = 2, kBond = 3 };
enum Cffex { kTreasury = 0, kIf2409 = 1 };

// Returns the live table entry, so writing to it changes what the columns read. Neither argument
// is checked, and the reference ends with the markets.
inline STKQUOTE& Quote(int market, int index) {
    return MarketTable.markets[market]->quotes[index];
}

inline STKINFO& Info(int market, int index) {
    return MarketTable.markets[market]->stkInfo[index];
}

// Owns the global state of a test: the constructor fills the market table and the destructor
// clears it. Two objects at a time would overwrite each other's markets.
class QuoteListMarkets {
public:
    QuoteListMarkets() {
        pf_.UseUserFolder();
        ConfigureMgr::Instance()->ClearCaches();
        SetMarketUserPath(pf_.User());
        ClearFuturesMarketList();
        AddFuturesMarket(kFutures);
        AddFuturesMarket(kCffex);
        // Session times are minutes from midnight that run on into the next day: 1260 is 21:00,
        // 1500 is 01:00, 1980 is 09:00 and 2340 is 15:00 of the following day.
        InstallMarkets(
            {MakeMarketInfo(2000, MARKET_TYPE_FUTURES, "SQS", 8, 1260, 2340,
                            {{100, "cu", {{1260, 1500}, {1980, 2340}}}}),
             MakeMarketInfo(1000, MARKET_TYPE_STOCK, "SH", 8, 570, 900,
                            {{10, "zs", {{570, 690}, {780, 900}}},
                             {0, "A", {{570, 690}, {780, 900}}},
                             {202, "bond", {{570, 690}, {780, 900}}}}),
             MakeMarketInfo(2300, MARKET_TYPE_FUTURES, "ZJS", 8, 555, 915,
                            {{102, "tf", {{570, 690}, {780, 915}}}, {100, "if", {{570, 690}, {780, 900}}}})},
            true);
        // The order of these calls sets each index, so a new security goes at the end of its
        // market together with a new enum value.
        Add(kFutures, "cu2409", "沪铜2409", 0, 10, 1, "cu2409");
        Add(kFutures, "cu2410", "沪铜2410", 0, 10, 1, "cu2410");
        Add(kFutures, "cu2411", "沪铜2411", 0, 10, 1, "cu2411");
        Add(kFutures, "al2409", "沪铝2409", 0, 10, 1, "al2409");
        Add(kStocks, "000001", "上证指数", 0, 100, 2, nullptr);
        Add(kStocks, "600000", "浦发银行", 1, 100, 2, nullptr);
        Add(kStocks, "600600", "青岛啤酒", 1, 100, 2, nullptr);
        Add(kStocks, "019547", "国债2405", 2, 100, 2, nullptr);
        Add(kCffex, "040209", "国债2409", 0, 1000, 3, "T2409");
        Add(kCffex, "IF2409", "沪深2409", 1, 10, 1, "IF2409");
        for (int m = 0; m < 3; ++m)
            MarketTable.markets[m]->status = 2;
        // Comes after the Add calls, when the treasury contract and its trade code are in the
        // table.
        LoadTFContractCodes();
    }
    // The hooks must go as well: a test may install a lambda that refers to its own local
    // variables, and those are gone once the body ends.
    ~QuoteListMarkets() {
        TBlockGroup::ClearAll(true);
        ClearMarkets();
        QuoteListToday() = nullptr;
        GetOptionQueries() = OptionQueries();
    }
    const ProgramFolder& Folder() const { return pf_; }

    // A block of the given securities (market, index) in this order.
    static int ListBlock(const char* utf8Name, std::initializer_list<std::pair<int, int>> members) {
        std::vector<BlockTriple> t;
        for (auto [m, i] : members)
            t.push_back({m, MarketTable.markets[m]->stkInfo[i].classIndex, i});
        return TBlockGroup::AddListBlock(plat::Utf8ToGbk(utf8Name).c_str(), t.data(),
                                         static_cast<int>(t.size()));
    }

private:
    // Fills the slot at md.count and raises the count last, so the index stored in the record
    // equals its position.
    static void Add(int market, const char* code, const char* utf8Name, int cls, uint32_t divisor,
                    int decimals, const char* tradeCode) {
        TMarketData& md = *MarketTable.markets[market];
        STKINFO s = MakeStock(code, "", cls);
        plat::GbkCopy(s.name, sizeof(s.name), plat::Utf8ToGbk(utf8Name));
        s.divisor = divisor;
        s.decimals = static_cast<uint8_t>(decimals);
        s.marketIndex = static_cast<uint8_t>(market);
        s.securityIndex = md.count;
        md.stkInfo[md.count] = s;
        if (tradeCode && md.tradeCodes) md.tradeCodes[md.count] = MakeTradeCode(tradeCode);
        ++md.count;
    }
    // As a member, the folder outlives the destructor body and is still there while the markets
    // are cleared.
    ProgramFolder pf_;
};

} // namespace qlt
