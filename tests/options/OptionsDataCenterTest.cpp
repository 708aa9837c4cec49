// The options data centre: what a rebuild makes of the loaded markets and the option definition
// files (chains, series, records, exercise terms and dates), its queries, and pushed figures.
#include "OptionsFixture.h"

#include "marketdata/BondCalc.h"
#include "platform/Window.h"

#include <cstring>

namespace {

PACKTIME Date(int y, int m, int d) {
    DATETIME t{};
    t.SetDate(y, m, d);
    return t.ToPackTime();
}

class OptionsDataCenterTest : public OptionsFixture {
protected:
    void SetUp() override {
        OptionsFixture::SetUp();
        std::vector<TestMarket> markets = StandardMarkets();
        for (TestMarket& m : markets) {
            if (m.info.marketCode == 2001) {
                // An option written on a security that is no futures contract.
                m.securities.push_back({"ZZ2509", "zz2509", "特殊2509", 0, 1, 100, 100});
                m.securities.push_back({"C100zz2509", "C100zz2509", "特殊购100", 0, 1, 5, 5});
            }
            if (m.info.marketCode == 2100)
                m.securities.push_back({"Y2509", "y2509", "豆油", 0, 1, 8000, 8000});
            if (m.info.marketCode == 2101)
                m.securities.push_back({"y2509-C-8000", "y2509-C-8000", "豆油购8000", 0, 1, 90, 90});
        }
        Install(markets);
        // Shanghai's file names cu2509 a European option of unit 5 and lacks au2512; Zhengzhou's file
        // names its contracts by their four-digit trading codes; Dalian has none.
        stage_.WriteMarketFile("SQS", "option.xml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><Class Market=\"上期所\"/>"
                               "<List><Item Code=\"cu2509\" T3003=\"0\" T3006=\"5\"/>"
                               "<Item Code=\"ag2512\" T3003=\"1\" T3006=\"15\"/></List></Root>");
        stage_.WriteMarketFile("ZSS", "option.xml",
                               "<Root><List><Item Code=\"SR2509\" T3003=\"1\" T3006=\"10\"/>"
                               "<Item Code=\"CF2509\" T3003=\"\"/></List></Root>");
    }
    const OptionsData& Data(int market, const char* code) {
        const OptionsData* d = Center().GetOptionsData(Stock(market, code));
        EXPECT_NE(d, nullptr) << code;
        static const OptionsData none;
        return d ? *d : none;
    }
    static std::vector<std::string> Codes(const std::vector<STKPTR>& list) {
        std::vector<std::string> out;
        for (const STKPTR& s : list)
            out.push_back(s.GetInfo() ? s.GetInfo()->code : "?");
        return out;
    }
};

TEST_F(OptionsDataCenterTest, ChainsOfFuturesAndIndexOptions) {
    Center().Init(0);
    // Options and their underlyings.
    struct Case {
        int market;
        const char* option;
        int underlyingMarket;
        const char* underlying;
    } cases[] = {
        {2001, "C78000cu2509", 2000, "CU2509"},  {2001, "P78000cu2509", 2000, "CU2509"},
        {2001, "C950au2512", 2000, "AU2512"},    {2101, "m2509-C-2900", 2100, "M2509"},
        {2101, "jm2509-C-1200", 2101, "JM2509"}, {2201, "SR509C5500", 2200, "SR2509"},
        {2301, "IO2509-C-4600", 1000, "000300"}, {2301, "HO2509-C-3000", 1000, "000016"},
        {2001, "C100zz2509", 2001, "ZZ2509"},    {2101, "y2509-C-8000", 2100, "Y2509"},
    };
    for (const Case& c : cases) {
        STKPTR option = Stock(c.market, c.option);
        EXPECT_TRUE(Center().IsOption(option)) << c.option;
        const STKINFO* u = Center().GetUnderlying(option);
        ASSERT_NE(u, nullptr) << c.option;
        EXPECT_STREQ(u->code, c.underlying) << c.option;
        EXPECT_EQ(GetMarketCode(u->marketIndex), c.underlyingMarket);
        EXPECT_TRUE(Center().IsUnderlying(STKPTR(u)));
    }
    EXPECT_EQ(Center().OptionCount(), std::size(cases) + 3) << "and the three puts not listed above";
    // Not options: a wrong index-option code, stock options, futures contracts, indexes.
    for (STKPTR s : {Stock(2301, "IO-C-3500"), Stock(1500, "10000001"), Stock(2000, "CU2509"),
                     Stock(1000, "000300"), Stock(2001, "ZZ2509")}) {
        EXPECT_FALSE(Center().IsOption(s)) << s.GetInfo()->code;
        EXPECT_EQ(Center().GetOptionsData(s), nullptr);
        EXPECT_EQ(Center().GetUnderlying(s), nullptr);
    }

    // Products by category, in byte order of their GBK names; the contract named without month digits
    // and the non-futures underlying add no name.
    std::vector<std::string> futures = {G("沪铜"), G("沪金"), G("豆粕"), G("焦煤"), G("白糖")};
    std::sort(futures.begin(), futures.end());
    EXPECT_EQ(Center().GetUnderlyingNamesOfCategory(OPTION_FUTURES), futures);
    EXPECT_EQ(Center().GetUnderlyingNamesOfCategory(OPTION_INDEX), (std::vector<std::string>{"HO", "IO"}));
    EXPECT_TRUE(Center().GetUnderlyingNamesOfCategory(OPTION_STOCK).empty());
    std::vector<std::string> names = futures;
    names.insert(names.end(), {"HO", "IO"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Center().GetUnderlyingNames(), names);

    // Months and series: futures by contract name, index options by month code.
    EXPECT_EQ(Center().GetMonthsOf(G("沪铜")), std::vector<std::string>{G("沪铜2509")});
    EXPECT_EQ(Center().GetMonthsOf("IO"), std::vector<std::string>{"IO2509"});
    EXPECT_TRUE(Center().GetMonthsOf("none").empty());
    std::vector<std::string> cu = Codes(Center().GetSeriesOptions(G("沪铜"), G("沪铜2509")));
    EXPECT_EQ(cu, (std::vector<std::string>{"C78000cu2509", "P78000cu2509"})) << "calls and puts together";
    EXPECT_EQ(Codes(Center().GetSeriesOptions("IO", "IO2509")),
              (std::vector<std::string>{"IO2509-C-4600", "IO2509-P-4600"}));
    EXPECT_EQ(Center().GetSeriesKey(Stock(2001, "P78000cu2509")), G("沪铜|沪铜2509"));
    EXPECT_EQ(Center().GetSeriesKey(Stock(2301, "HO2509-C-3000")), "HO|HO2509");
    EXPECT_EQ(Center().GetSeriesKey(Stock(2001, "C100zz2509")), "") << "no futures underlying, no series";
    EXPECT_EQ(Center().GetSeriesKey(Stock(2101, "y2509-C-8000")), "");
    EXPECT_STREQ(Center().GetSeriesUnderlying("IO", "IO2509")->code, "000300");
    EXPECT_STREQ(Center().GetUnderlyingOfSeries(G("豆粕|豆粕2509"))->code, "M2509");
    EXPECT_EQ(Center().GetUnderlyingOfSeries("IO|IO2512"), nullptr);
    // Options of an underlying in packed-key order: security index first.
    std::vector<STKPTR> ofCu = Center().GetOptionsOf(Stock(2000, "CU2509"));
    ASSERT_EQ(ofCu.size(), 2u);
    EXPECT_LT(ofCu[0].index, ofCu[1].index);
    EXPECT_TRUE(Center().GetOptionsOf(Stock(2001, "C78000cu2509")).empty());
}

TEST_F(OptionsDataCenterTest, RecordsFromCodesAndDefinitionFiles) {
    Center().Init(0);
    EXPECT_EQ(Center().ParserCount(), 2u) << "SQS and ZSS read; the other underlying markets have no file";
    ASSERT_NE(Center().GetXmlParser(Stock(2000, "CU2509")), nullptr);
    EXPECT_EQ(Center().GetXmlParser(Stock(2100, "M2509")), nullptr);

    const PACKTIME cuExpiry = CalcContractExpiry(2000, "cu2509", true);
    ASSERT_NE(cuExpiry, 0u);
    struct Case {
        int market;
        const char* code;
        int16_t marketCode;
        const char *underlying, *product, *series;
        int32_t callPut, strike, style, ratio;
        PACKTIME expiry;
    } cases[] = {
        // European by the file: both exercise dates on the expiry day.
        {2001, "C78000cu2509", 2000, "cu2509", "cu", "cu2509-C", OPTION_CALL, 78000, 0, 5, cuExpiry},
        {2001, "P78000cu2509", 2000, "cu2509", "cu", "cu2509-P", OPTION_PUT, 78000, 0, 5, cuExpiry},
        // Not in the file: American, unit 1; strike scaled by the option's own divisor.
        {2001, "C950au2512", 2000, "au2512", "au", "au2512-C", OPTION_CALL, 95000, 1, 1,
         CalcContractExpiry(2000, "au2512", true)},
        {2101, "m2509-C-2900", 2100, "m2509", "m", "m2509-C", OPTION_CALL, 29000, 1, 1,
         CalcContractExpiry(2100, "m2509", true)},
        {2101, "jm2509-C-1200", 2101, "jm2509", "jm", "jm2509-C", OPTION_CALL, 12000, 1, 1,
         CalcContractExpiry(2101, "jm2509", true)},
        {2201, "SR509P5500", 2200, "SR509", "SR", "SR509-P", OPTION_PUT, 55000, 1, 10,
         CalcContractExpiry(2200, "SR2509", true)},
        // Index options are European with unit 1, expiring on the third Friday.
        {2301, "IO2509-C-4600", 2300, "IO2509", "IO", "IO2509-C", OPTION_CALL, 46000, 0, 1,
         Date(2025, 9, 19)},
        {2301, "HO2509-C-3000", 2300, "HO2509", "HO", "HO2509-C", OPTION_CALL, 30000, 0, 1,
         Date(2025, 9, 19)},
    };
    for (const Case& c : cases) {
        const OptionsData& d = Data(c.market, c.code);
        EXPECT_EQ(d.MarketCode, c.marketCode) << c.code;
        EXPECT_EQ(d.UnderlyingCode, c.underlying) << c.code;
        EXPECT_EQ(d.ProductCode, c.product) << c.code;
        EXPECT_EQ(d.SeriesName, c.series) << c.code;
        EXPECT_EQ(d.CallPut, c.callPut) << c.code;
        EXPECT_EQ(d.StrikePrice, c.strike) << c.code;
        EXPECT_EQ(d.ExerciseStyle, c.style) << c.code;
        EXPECT_EQ(d.ExerciseRatio, c.ratio) << c.code;
        EXPECT_EQ(d.ExpireDate, c.expiry) << c.code;
        EXPECT_EQ(d.ExerciseEndDate, c.expiry) << c.code;
        EXPECT_EQ(d.ExerciseBeginDate, c.style == 0 ? c.expiry : 0u) << c.code;
        EXPECT_EQ(d.ExpireDateConfirmed, 0) << c.code;
        EXPECT_EQ(d.Category, c.marketCode == 2300 ? OPTION_INDEX : OPTION_FUTURES) << c.code;
    }
    // An option whose underlying is no futures contract still gets its record.
    EXPECT_EQ(Data(2001, "C100zz2509").UnderlyingCode, "zz2509");
    EXPECT_EQ(Data(2001, "C100zz2509").MarketCode, 2001);
}

// The short name comes with the market table: one that is no plain folder name reads no file, not
// even one that stands where it would lead.
TEST_F(OptionsDataCenterTest, AShortNameThatLeavesTheDataFoldersReadsNoFile) {
    MKINFO& info = MarketTable.markets[GetMarketIndex(2000)]->info;
    std::memset(info.shortName, 0, sizeof(info.shortName));
    std::memcpy(info.shortName, "..", 2);
    stage_.WriteMarketFile("..", "option.xml",
                           "<Root><List><Item Code=\"cu2509\" T3003=\"0\" T3006=\"7\"/></List></Root>");
    Center().Init(0);
    EXPECT_EQ(Center().GetXmlParser(Stock(2000, "CU2509")), nullptr);
    EXPECT_EQ(Data(2001, "C78000cu2509").ExerciseRatio, 1);
    EXPECT_EQ(Data(2001, "C78000cu2509").ExerciseStyle, EXERCISE_AMERICAN);
    EXPECT_EQ(Center().ParserCount(), 1u) << "ZSS only";
}

TEST_F(OptionsDataCenterTest, RebuildStartsAfreshAndPostsItsProgress) {
    std::vector<std::pair<uint32_t, plat::WParam>> posted;
    plat::WndHandle w =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam wp, plat::LParam) {
            posted.emplace_back(msg, wp);
            return plat::LResult(0);
        });
    Center().Init(w);
    plat::ProcessPendingMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_pair(WM_DATACENTER_INIT, plat::WParam(1)));
    const size_t options = Center().OptionCount(), series = Center().SeriesCount();
    const double iv = 23.5;
    STKPTR io = Stock(2301, "IO2509-C-4600");
    Center().SetOptionsField(io, OptionsField::ImpliedVolatility, &iv, 8);
    const UtilitySpace::OptionsXMLParser* before = Center().GetXmlParser(Stock(2000, "CU2509"));
    ASSERT_NE(before, nullptr);
    // A market reload rebuilds without a window: nothing posted, pushed figures gone, same chains.
    Center().Init(0);
    plat::ProcessPendingMessages();
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(Center().OptionCount(), options);
    EXPECT_EQ(Center().SeriesCount(), series);
    EXPECT_EQ(Center().GetOptionsData(io)->ImpliedVolatility, 0.0);
    EXPECT_NE(Center().GetXmlParser(Stock(2000, "CU2509")), nullptr);
    plat::DestroyWindow(w);
    // The registry's own initialisation builds it too.
    DataCenter::Instance()->Init(0);
    EXPECT_EQ(GetOptionsDataCenter()->OptionCount(), options);
}

TEST_F(OptionsDataCenterTest, PushedFiguresAndExpiryDatesByExerciseStyle) {
    Center().Init(0);
    STKPTR o = Stock(2101, "m2509-C-2900");
    OptionsData& d = *Center().GetOptionsData(o);
    struct Figure {
        OptionsField field;
        double OptionsData::*member;
    } figures[] = {{OptionsField::HistoricalVolatility, &OptionsData::HistoricalVolatility},
                   {OptionsField::ImpliedVolatility, &OptionsData::ImpliedVolatility},
                   {OptionsField::Delta, &OptionsData::Delta},
                   {OptionsField::Gamma, &OptionsData::Gamma},
                   {OptionsField::Rho, &OptionsData::Rho},
                   {OptionsField::Theta, &OptionsData::Theta},
                   {OptionsField::Vega, &OptionsData::Vega}};
    double v = 0.125;
    for (const Figure& f : figures) {
        v += 1;
        Center().SetOptionsField(o, f.field, &v, 8);
        EXPECT_EQ(d.*f.member, v);
        Center().SetOptionsField(o, f.field, &v, 4); // a value of the wrong width is not stored
        double wrong = -1;
        Center().SetOptionsField(o, f.field, &wrong, 4);
        EXPECT_EQ(d.*f.member, v);
    }
    // Securities that are no options are left alone.
    Center().SetOptionsField(Stock(2100, "M2509"), OptionsField::Delta, &v, 8);
    Center().SetExpireDate(Stock(2100, "M2509"), Date(2015, 3, 20));

    const PACKTIME pushed = Date(2015, 3, 20), begin = Date(2015, 1, 5);
    struct Case {
        int32_t style;
        PACKTIME expire, begin, end;
    } cases[] = {
        {0, pushed, pushed, pushed},
        {1, pushed, 0, pushed},
        {2, pushed, begin, pushed}, // Bermudan keeps its first exercise day
        {5, 1, begin, 3},           // an unknown style changes nothing
    };
    for (const Case& c : cases) {
        d.ExpireDate = 1;
        d.ExerciseBeginDate = begin;
        d.ExerciseEndDate = 3;
        Center().SetOptionsField(o, OptionsField::ExerciseStyle, &c.style, 4);
        Center().SetExpireDate(o, pushed);
        EXPECT_EQ(d.ExpireDate, c.expire) << c.style;
        EXPECT_EQ(d.ExerciseBeginDate, c.begin) << c.style;
        EXPECT_EQ(d.ExerciseEndDate, c.end) << c.style;
    }
    const uint8_t confirmed = 1;
    Center().SetOptionsField(o, OptionsField::ExpireDateConfirmed, &confirmed, 1);
    EXPECT_EQ(d.ExpireDateConfirmed, 1);
}

} // namespace
