// Option markets built by code: futures markets with their contracts and trading codes, the option
// markets of each exchange with options in its coding, the index market and a stock-option market,
// in a program folder of the test's own; the options data centre registered in the registry.
#pragma once

#include "../marketdata/MarketFixture.h"

#include "marketdata/DataCenter.h"
#include "marketdata/StockLookup.h"
#include "options/CalcCenter.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// One security of a test market: quote code, trading code (futures markets), UTF-8 name, class index,
// price divisor, last price and previous settlement in raw units.
struct TestSecurity {
    std::string code;
    std::string tradeCode;
    std::string name;
    int classIndex = 0;
    uint32_t divisor = 1;
    uint32_t last = 0;
    uint32_t prevSettle = 0;
};

struct TestMarket {
    MKINFO info;
    std::vector<TestSecurity> securities;
};

class OptionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DataCenter::SetFactory(DC_OPTIONS, [] { return std::make_unique<OptionsDataCenter>(); });
        plat::IniFlushCache();
    }
    void TearDown() override {
        DataCenter::Release();
        DataCenter::SetFactory(DC_OPTIONS, nullptr);
        CalcCenter::Release();
        ClearMarkets();
    }

    // The standard set: every exchange's futures and option markets, the index market and a market
    // of stock options only.
    static std::vector<TestMarket> StandardMarkets() {
        std::vector<TestMarket> m;
        m.push_back({MakeMarketInfo(2000, MARKET_TYPE_FUTURES, "SQS", 8, 540, 900, {{100, "SQS1", {}}}, 32),
                     {{"CU2509", "cu2509", "沪铜2509", 0, 1, 78000, 77900},
                      {"AU2512", "au2512", "沪金2512", 0, 100, 95000, 95000}}});
        m.push_back({MakeMarketInfo(2001, MARKET_TYPE_FUTURES, "SQSO", 8, 540, 900, {{110, "SQSO1", {}}}, 32),
                     {{"C78000cu2509", "C78000cu2509", "铜2509购78000", 0, 1, 1500, 1400},
                      {"P78000cu2509", "P78000cu2509", "铜2509沽78000", 0, 1, 1300, 1350},
                      {"C950au2512", "C950au2512", "金2512购950", 0, 100, 2000, 2000}}});
        m.push_back({MakeMarketInfo(2100, MARKET_TYPE_FUTURES, "DSS", 8, 540, 900, {{100, "DSS1", {}}}, 32),
                     {{"M2509", "m2509", "豆粕2509", 0, 1, 2900, 2900}}});
        m.push_back({MakeMarketInfo(2101, MARKET_TYPE_FUTURES, "DSSO", 8, 540, 900,
                                    {{110, "DSSO1", {}}, {100, "DSSO2", {}}}, 32),
                     {{"m2509-C-2900", "m2509-C-2900", "豆粕2509购2900", 0, 10, 800, 800},
                      {"m2509-P-2900", "m2509-P-2900", "豆粕2509沽2900", 0, 10, 700, 700},
                      {"JM2509", "jm2509", "焦煤2509", 1, 10, 11500, 11500},
                      {"jm2509-C-1200", "jm2509-C-1200", "焦煤2509购1200", 0, 10, 300, 300}}});
        m.push_back({MakeMarketInfo(2200, MARKET_TYPE_FUTURES, "ZSS", 8, 540, 900, {{100, "ZSS1", {}}}, 32),
                     {{"SR2509", "SR2509", "白糖2509", 0, 1, 5500, 5500},
                      {"CF2509", "CF2509", "棉花2509", 0, 1, 13500, 13500}}});
        m.push_back({MakeMarketInfo(2201, MARKET_TYPE_FUTURES, "ZSSO", 8, 540, 900, {{110, "ZSSO1", {}}}, 32),
                     {{"SR509C5500", "SR509C5500", "白糖509购5500", 0, 10, 1000, 1000},
                      {"SR509P5500", "SR509P5500", "白糖509沽5500", 0, 10, 900, 900}}});
        m.push_back({MakeMarketInfo(2300, MARKET_TYPE_FUTURES, "ZJS", 8, 570, 915, {{100, "IDXFUT", {}}}, 32),
                     {{"040125", "IF2509", "沪深300股指2509", 0, 1000, 4600000, 4600000}}});
        m.push_back(
            {MakeMarketInfo(2301, MARKET_TYPE_FUTURES, "ZJSO", 8, 570, 900, {{112, "IDXOPT", {}}}, 32),
             {{"IO2509-C-4600", "IO2509-C-4600", "300期权2509购4600", 0, 10, 1200, 1200},
              {"IO2509-P-4600", "IO2509-P-4600", "300期权2509沽4600", 0, 10, 1100, 1100},
              {"HO2509-C-3000", "HO2509-C-3000", "50期权2509购3000", 0, 10, 500, 500},
              {"IO-C-3500", "IO-C-3500", "坏代码", 0, 10, 0, 0}}});
        m.push_back({MakeMarketInfo(1000, MARKET_TYPE_STOCK, "SH", 8, 570, 900, {{10, "SHIDX", {}}}, 32),
                     {{"000300", "", "沪深300", 0, 100, 460000, 459000},
                      {"000016", "", "上证50", 0, 100, 300000, 300000}}});
        m.push_back({MakeMarketInfo(1500, MARKET_TYPE_STOCK, "SSEO", 8, 570, 900, {{111, "STKOPT", {}}}, 32),
                     {{"10000001", "", "50ETF购9月3000", 0, 10000, 500, 500}}});
        return m;
    }

    // Builds the markets in the market table, in this order.
    void Install(const std::vector<TestMarket>& markets) {
        std::vector<MKINFO> infos;
        for (const TestMarket& t : markets)
            infos.push_back(t.info);
        InstallMarkets(infos, true);
        for (size_t m = 0; m < markets.size(); ++m) {
            TMarketData& md = *MarketTable.markets[m];
            const auto& list = markets[m].securities;
            for (size_t i = 0; i < list.size() && i < md.capacity; ++i) {
                const TestSecurity& t = list[i];
                STKINFO s = MakeStock(t.code.c_str(), plat::Utf8ToGbk(t.name).c_str(), t.classIndex);
                s.divisor = t.divisor;
                s.marketIndex = static_cast<uint8_t>(m);
                s.securityIndex = static_cast<uint16_t>(i);
                md.stkInfo[i] = s;
                if (md.tradeCodes) md.tradeCodes[i] = MakeTradeCode(t.tradeCode.c_str());
                md.quotes[i] = STKQUOTE{};
                md.quotes[i].last = t.last;
                md.quotes[i].prevSettle = md.quotes[i].prevClose = t.prevSettle;
            }
            md.count = static_cast<uint16_t>(std::min<size_t>(list.size(), md.capacity));
        }
    }

    void InstallStandard() { Install(StandardMarkets()); }

    // A security by market code and quote code; an invalid reference when there is none.
    static STKPTR Stock(int marketCode, const char* code) {
        int m = GetMarketIndex(marketCode);
        const STKINFO* s = FindStkInfo(code, m);
        return s ? STKPTR(s) : STKPTR();
    }
    static STKQUOTE& Quote(const STKPTR& s) { return *s.GetQuote(); }

    static OptionsCalculator& Calc() { return *GetOptionsCalculator(); }
    static OptionsDataCenter& Center() { return *GetOptionsDataCenter(); }

    StageDir stage_;
};
