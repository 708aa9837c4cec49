// The simulator's option model against an independent Black-76 (the textbook price, Greeks as finite
// differences of it); implied volatility round trips, exchange expiries, and the option definition
// files the info server serves, read by the client's reader.
#include "../marketdata/MarketFixture.h"
#include "Black76Check.h"
#include "MarketModel.h"
#include "OptionModel.h"
#include "Universe.h"
#include "marketdata/BondCalc.h"
#include "marketdata/WorkdayMgr.h"
#include "options/XmlParser.h"

#include "TempDir.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

namespace {

struct Market {
    double f, k, t, r, vol;
    bool call;
};

const Market kMarkets[] = {
    {4600, 4600, 0.25, 0.015, 0.20, true},   // index, at the money
    {4600, 4300, 0.08, 0.015, 0.18, false},  // index put, out of the money, a month
    {4600, 5000, 0.5, 0.03, 0.25, true},     // out of the money call
    {78000, 70000, 0.3, 0.015, 0.22, true},  // copper, deep in the money
    {78000, 86000, 0.3, 0.015, 0.22, false}, // copper put, in the money
    {2900, 2950, 0.02, 0.015, 0.35, false},  // soybean meal, a week left
    {5.5, 5.0, 1.5, 0.02, 0.6, true},        // small prices, high volatility, long expiry
};

TEST(SimOptionModel, GreeksMatchAnIndependentBlack76) {
    for (const Market& m : kMarkets) {
        SCOPED_TRACE(testing::Message()
                     << m.f << " " << m.k << " " << m.t << " " << (m.call ? "call" : "put"));
        const sim::Black76Figures g = sim::Black76Greeks(m.f, m.k, m.t, m.r, m.vol, m.call);
        const Black76Check c = Black76CheckFigures(m.f, m.k, m.t, m.r, m.vol, m.call);
        EXPECT_NEAR(g.price, c.price, 1e-9 * m.f);
        EXPECT_NEAR(g.delta, c.delta, 1e-6);
        EXPECT_NEAR(g.gamma, c.gamma, 1e-4 * std::abs(c.gamma) + 1e-9);
        EXPECT_NEAR(g.vega, c.vega, 1e-6 * std::abs(c.vega) + 1e-9);
        EXPECT_NEAR(g.theta, c.theta, 1e-5 * std::abs(c.theta) + 1e-9);
        EXPECT_NEAR(g.rho, c.rho, 1e-5 * std::abs(c.rho) + 1e-9);
        // Signs every trader relies on.
        EXPECT_GT(g.gamma, 0);
        EXPECT_GT(g.vega, 0);
        EXPECT_EQ(g.delta > 0, m.call);
        EXPECT_LE(std::abs(g.delta), 1.0);
    }
}

TEST(SimOptionModel, ImpliedVolatilityRecoversThePricesVolatility) {
    for (const Market& m : kMarkets) {
        const double price = Black76CheckPrice(m.f, m.k, m.t, m.r, m.vol, m.call);
        double vol = 0;
        ASSERT_TRUE(sim::ImpliedVolatility(price, m.f, m.k, m.t, m.r, m.call, &vol));
        EXPECT_NEAR(vol, m.vol, 1e-7);
    }
    // Prices outside what any volatility gives: the nearer bound, and false.
    double vol = 0;
    EXPECT_FALSE(sim::ImpliedVolatility(0.0, 4600, 4000, 0.25, 0.015, true, &vol))
        << "below the intrinsic value";
    EXPECT_EQ(vol, sim::kMinVolatility);
    EXPECT_FALSE(sim::ImpliedVolatility(5000, 4600, 4600, 0.25, 0.015, true, &vol)) << "above the forward";
    EXPECT_EQ(vol, sim::kMaxVolatility);
    // At expiry an option is its intrinsic value.
    sim::Black76Figures g = sim::Black76Greeks(4600, 4500, 0, 0.015, 0.2, true);
    EXPECT_DOUBLE_EQ(g.price, 100);
    EXPECT_DOUBLE_EQ(g.delta, 1);
    EXPECT_EQ(g.gamma, 0);
}

TEST(SimOptionModel, ExchangeExpiriesAndExerciseStyles) {
    struct Case {
        int16_t market;
        int ym, ymd;
    } cases[] = {
        {2001, 202509, 20250825}, // fifth-last weekday of August
        {2101, 202509, 20250821}, // fifteenth weekday of August
        {2201, 202509, 20250731}, // last weekday of July
        {2301, 202509, 20250919}, // third Friday
        {2301, 202601, 20260116},
        {2001, 202601, 20251225}, // across the year end
        {2000, 202509, 0},        // no options there
        // On the shipped calendar: February 2027 keeps 14 trading days after the Spring Festival, so
        // the fifteenth trading day is its last one (the fifteenth weekday would be the 19th).
        {2101, 202703, 20270226},
        {2301, 202702, 20270219}, // the third Friday, a trading day
        {2201, 202703, 20270129}, // the last trading day of January, two months before
    };
    for (const Case& c : cases)
        EXPECT_EQ(sim::OptionExpiryYmd(c.market, c.ym), c.ymd) << c.market << " " << c.ym;
    EXPECT_EQ(sim::OptionExerciseStyle(2301), 0);
    EXPECT_EQ(sim::OptionExerciseStyle(2001), 1);
    EXPECT_DOUBLE_EQ(sim::YearsToExpiry(20250101, 20250101), 0.5 / 365) << "half a day on the expiry day";
    EXPECT_DOUBLE_EQ(sim::YearsToExpiry(20250102, 20250101), 0.0) << "nothing after it";
    EXPECT_DOUBLE_EQ(sim::YearsToExpiry(20250101, 20260101), 1.0);
}

// Options trade through their last trading day and are gone the trading day after: the copper options
// of January 2027 last trade on 25 December 2026 (the fifth-last weekday of December).
TEST(SimOptionModel, OptionsAreListedThroughTheirLastTradingDay) {
    ASSERT_EQ(sim::OptionExpiryYmd(2001, 202701), 20261225);
    auto listed = [](int ymd) {
        int n = 0;
        const sim::Universe u = sim::Universe::Build(ymd); // kept while its markets are read
        for (const sim::MarketDef& m : u.Markets())
            for (const sim::Instrument& in : m.instruments)
                n += in.kind == sim::InstrumentKind::Option && in.underlying == "cu2701";
        return n;
    };
    EXPECT_GT(listed(20261224), 0);
    EXPECT_GT(listed(20261225), 0) << "the last trading day";
    EXPECT_EQ(listed(20261228), 0) << "the next trading day";
}

TEST(SimOptionModel, EveryOptionHasItsUnderlyingAndPlausibleFigures) {
    const sim::Universe u = sim::Universe::Build(20250603);
    const sim::PriceGenerator gen(20260101);
    size_t options = 0;
    for (const sim::MarketDef& m : u.Markets())
        for (const sim::Instrument& o : m.instruments) {
            if (o.kind != sim::InstrumentKind::Option) continue;
            ++options;
            sim::OptionUnderlying ul = sim::FindOptionUnderlying(u, m, o);
            ASSERT_NE(ul.in, nullptr) << o.code;
            EXPECT_EQ(&ul.market->instruments[ul.index], ul.in);
            const double f = gen.DayClose(*ul.in, 20250602);
            const double p = sim::Black76Price(f, o.strike, 0.2, sim::kOptionRiskFreeRate, 0.3, o.call);
            sim::OptionFigureSet s = sim::ComputeOptionFigures(gen, m, o, *ul.in, p, f, 20250603);
            EXPECT_GT(s.historicalVolatility, 0.5) << o.code;
            EXPECT_LT(s.historicalVolatility, 100) << o.code;
            EXPECT_GT(s.expiryYmd, 20250603) << o.code;
            EXPECT_GE(s.impliedVolatility, 100 * sim::kMinVolatility) << o.code;
            EXPECT_LE(s.impliedVolatility, 100 * sim::kMaxVolatility) << o.code;
            EXPECT_EQ(s.exerciseStyle, m.code == 2301 ? 0 : 1);
        }
    EXPECT_GT(options, 400u);
}

TEST(SimOptionModel, DefinitionFilesReadByTheClientsReader) {
    const sim::Universe u = sim::Universe::Build(20250603);
    auto files = sim::OptionDefinitionFiles(u, 20250603);
    std::map<std::string, std::string> byName(files.begin(), files.end());
    ASSERT_EQ(byName.size(), 4u);
    TempDir dir;
    struct Case {
        const char* file;
        const char* code;
        const char* style;
        const char* unit;
    } cases[] = {{"SQS_option.xml", "cu", "1", "5"},
                 {"DSS_option.xml", "m", "1", "10"},
                 {"ZSS_option.xml", "SR", "1", "10"},
                 {"SH_option.xml", "IO", "0", "100"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(byName.count(c.file)) << c.file;
        dir.Write(c.file, byName[c.file]);
        UtilitySpace::OptionsXMLParser p;
        ASSERT_TRUE(p.Parse(dir.File(c.file))) << c.file;
        EXPECT_FALSE(p.GetMarket().empty());
        EXPECT_EQ(p.GetDateTime().year, 2025);
        int matching = 0;
        for (const auto& [code, attributes] : p.GetItems()) {
            if (code.rfind(c.code, 0) != 0 ||
                !std::isdigit(static_cast<unsigned char>(code[std::strlen(c.code)])))
                continue;
            ++matching;
            EXPECT_EQ(p.GetItemValue(code, "T3003"), c.style) << code;
            EXPECT_EQ(p.GetItemValue(code, "T3006"), c.unit) << code;
        }
        EXPECT_GE(matching, 3) << c.file << ": the first months of each product have options";
    }
}

// The local market and the program know one last trading day of each option: every option the data set
// lists on any day of a year counts, with the program's rule on the program's calendar, the day its
// market's quotes, option figures and settlement use.
TEST(SimOptionModel, EveryListedOptionEndsOnTheProgramsLastTradingDay) {
    WorkdayMgr().Load(XEMO_CFG_DIR "/holiday.ini", XEMO_CFG_DIR "/exwkday.ini", XEMO_CFG_DIR "/FridayEx.ini");
    std::vector<MKINFO> infos;
    const sim::Universe first = sim::Universe::Build(20260701);
    for (const sim::MarketDef& m : first.Markets())
        infos.push_back(MakeMarketInfo(m.code, m.type, m.shortName.c_str(), m.zone, 0, 0));
    InstallMarkets(infos, true);
    std::map<std::string, int> seen; // option code -> its last trading day
    for (int day = 0; day < 365; ++day) {
        const int ymd = sim::AddDays(20260701, day);
        if (!sim::IsWeekday(ymd)) continue;
        const sim::Universe u = sim::Universe::Build(ymd);
        for (const sim::MarketDef& m : u.Markets())
            for (const sim::Instrument& o : m.instruments) {
                if (o.kind != sim::InstrumentKind::Option || seen.count(o.code)) continue;
                seen[o.code] = o.lastTradingYmd;
                const PACKTIME t = CalcContractExpiry(m.code, o.code.c_str(), true);
                EXPECT_EQ(o.lastTradingYmd, static_cast<int>(YmdOfPacked(t)))
                    << o.code << " listed on " << ymd;
                EXPECT_EQ(sim::OptionExpiryYmd(m.code, o.expiryYm), o.lastTradingYmd) << o.code;
            }
    }
    EXPECT_GT(seen.size(), 100u);
    ClearMarkets();
    WorkdayMgr().Load("", "", "");
}

} // namespace
