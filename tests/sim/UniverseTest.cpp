// The simulated instrument universe: market layout the other subsystems rely on, real product
// codes, sessions inside their market's day, unique codes and names that fit their records.
#include "Universe.h"
#include "MarketModel.h"
#include "OptionModel.h"

#include "../marketdata/MarketFixture.h"
#include "marketdata/BondCalc.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>

namespace {

using sim::InstrumentKind;
using sim::MarketDef;
using sim::Universe;

const Universe& U() {
    static Universe u = Universe::Build(20261214);
    return u;
}

bool HasProduct(const MarketDef& m, const std::string& product) {
    return std::any_of(m.instruments.begin(), m.instruments.end(),
                       [&](const auto& in) { return in.product == product; });
}

TEST(Universe, MarketsTheOtherSubsystemsRelyOn) {
    const auto& ms = U().Markets();
    ASSERT_GE(ms.size(), 12u);
    // The domestic futures exchanges come first, the stock markets after them.
    EXPECT_EQ(ms[0].code, 2000);
    EXPECT_EQ(ms[1].code, 2100);
    const MarketDef* sh = U().FindMarket(1000);
    const MarketDef* sz = U().FindMarket(1001);
    ASSERT_NE(sh, nullptr);
    ASSERT_NE(sz, nullptr);
    EXPECT_EQ(sh->instruments[0].code, "000001");
    EXPECT_EQ(sz->instruments[0].code, "399001");
    for (int16_t code : {2000, 2001, 2100, 2101, 2200, 2201, 2300, 2301}) {
        const MarketDef* m = U().FindMarket(code);
        ASSERT_NE(m, nullptr) << code;
        EXPECT_EQ(m->type, 1) << code;
    }
    const MarketDef* cffex = U().FindMarket(2300);
    EXPECT_EQ(cffex->shortName.rfind("ZJS", 0), 0u);
    EXPECT_EQ(cffex->classes[0].code, 100);
    EXPECT_EQ(cffex->classes[1].code, 102);
    for (const auto& in : cffex->instruments) {
        if (in.product != "IF") continue;
        EXPECT_EQ(in.classIndex, 0);
    }
    for (const char* idx : {"000001", "000016", "000300", "000905", "000852"})
        EXPECT_TRUE(std::any_of(sh->instruments.begin(), sh->instruments.end(), [&](auto& in) {
            return in.code == idx;
        })) << idx;
    // Treasury-futures slots name quote codes 0402MM of 2300.
    EXPECT_TRUE(std::any_of(cffex->instruments.begin(), cffex->instruments.end(),
                            [](auto& in) { return in.code.rfind("0402", 0) == 0 && in.product == "TF"; }));
}

TEST(Universe, RealProductsOfEachExchange) {
    struct Case {
        int16_t market;
        std::vector<std::string> products;
    } cases[] = {
        {2000, {"cu", "al", "zn", "ni", "au", "ag", "rb", "hc", "fu", "ru"}},
        {2100, {"m", "y", "p", "c", "i", "j", "jm", "pp", "eg", "lh"}},
        {2200, {"SR", "CF", "TA", "MA", "FG", "SA", "AP", "UR"}},
        {2300, {"IF", "IH", "IC", "IM", "TS", "TF", "T", "TL"}},
        {2400, {"sc", "lu", "nr", "bc", "ec"}},
        {2500, {"si", "lc", "ps"}},
        {2001, {"cu", "au"}},
        {2101, {"m", "i"}},
        {2201, {"SR", "CF"}},
    };
    for (const auto& c : cases)
        for (const auto& p : c.products)
            EXPECT_TRUE(HasProduct(*U().FindMarket(c.market), p)) << c.market << " " << p;
}

TEST(Universe, CodesNamesAndSessionsFitTheirRecords) {
    std::set<std::string> shortNames;
    for (const MarketDef& m : U().Markets()) {
        std::string upper = m.shortName;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(shortNames.insert(upper).second) << m.shortName;
        EXPECT_LE(m.shortName.size(), 8u);
        EXPECT_EQ(m.shortName.find_first_of("_ "), std::string::npos);
        EXPECT_LE(plat::Utf8ToGbk(m.name).size(), 20u) << m.shortName;
        EXPECT_LE(m.classes.size(), 32u);
        for (const auto& cls : m.classes) {
            EXPECT_LE(cls.name.size(), 8u);
            ASSERT_GE(cls.segments.size(), 1u);
            EXPECT_LE(cls.segments.size(), 4u);
            int last = -1;
            for (auto [s, e] : cls.segments) {
                EXPECT_LT(sim::MinutesOfHhmm(s), sim::MinutesOfHhmm(e)) << m.shortName << " " << cls.name;
                EXPECT_GE(sim::MinutesOfHhmm(s), sim::MinutesOfHhmm(m.openHhmm)) << m.shortName;
                EXPECT_LE(sim::MinutesOfHhmm(e), sim::MinutesOfHhmm(m.closeHhmm)) << m.shortName;
                EXPECT_GT(sim::MinutesOfHhmm(s), last);
                last = sim::MinutesOfHhmm(e);
            }
        }
        std::set<std::string> codes, trades;
        for (const auto& in : m.instruments) {
            EXPECT_TRUE(codes.insert(in.code).second) << m.shortName << " " << in.code;
            if (!in.tradeCode.empty()) {
                EXPECT_TRUE(trades.insert(in.tradeCode).second) << in.tradeCode;
            }
            EXPECT_LE(in.code.size(), 20u);
            EXPECT_LE(plat::Utf8ToGbk(in.name).size(), 20u) << in.name;
            EXPECT_LT(in.classIndex, static_cast<int>(m.classes.size()));
            EXPECT_GT(in.basePrice, 0) << in.code;
            EXPECT_GT(in.tick, 0);
            EXPECT_GE(in.divisor, 1u);
            double units = in.tick * in.divisor;
            EXPECT_NEAR(units, std::round(units), 1e-9) << in.code << ": the tick is a whole number of units";
        }
    }
}

TEST(Universe, NightSessionsAndContractMonths) {
    const MarketDef* shfe = U().FindMarket(2000);
    EXPECT_TRUE(shfe->HasNightSession());
    EXPECT_EQ(shfe->closeHhmm, 3900);
    EXPECT_EQ(shfe->classes[1].segments[0], std::make_pair(2100, 2630)) << "gold and silver until 02:30";
    EXPECT_FALSE(U().FindMarket(2300)->HasNightSession());
    EXPECT_FALSE(U().FindMarket(2500)->HasNightSession());
    int cu = 0;
    for (const auto& in : shfe->instruments) {
        if (in.product != "cu") continue;
        ++cu;
        EXPECT_GE(in.expiryYm, 202612);
        EXPECT_EQ(in.tradeCode, "cu" + in.code.substr(2));
    }
    EXPECT_EQ(cu, 12);
    int ifCount = 0, tfCount = 0;
    for (const auto& in : U().FindMarket(2300)->instruments) {
        ifCount += in.product == "IF";
        tfCount += in.product == "TF";
    }
    EXPECT_EQ(ifCount, 4);
    EXPECT_EQ(tfCount, 3);
}

// Option trading codes in the four codings the option code splitters read.
TEST(Universe, OptionCodesFollowTheirExchangeCoding) {
    struct Case {
        int16_t market;
        bool (*check)(const sim::Instrument&);
    } cases[] = {
        {2001,
         [](const sim::Instrument& o) {
             return (o.tradeCode[0] == 'C' || o.tradeCode[0] == 'P') &&
                    o.tradeCode.size() > o.underlying.size() &&
                    o.tradeCode.compare(o.tradeCode.size() - o.underlying.size(), std::string::npos,
                                        o.underlying) == 0;
         }},
        {2101,
         [](const sim::Instrument& o) {
             return o.tradeCode.rfind(o.underlying + (o.call ? "-C-" : "-P-"), 0) == 0;
         }},
        {2201,
         [](const sim::Instrument& o) {
             size_t p = o.tradeCode.find_first_of("CP", 2);
             return p != std::string::npos && std::isdigit(static_cast<unsigned char>(o.tradeCode[p - 1])) &&
                    std::isdigit(static_cast<unsigned char>(o.tradeCode[p + 1])) && p == 5;
         }},
        {2301,
         [](const sim::Instrument& o) {
             bool prefix = o.tradeCode.rfind("IO", 0) == 0 || o.tradeCode.rfind("HO", 0) == 0;
             bool dashed = o.tradeCode.find(o.call ? "-C-" : "-P-") != std::string::npos;
             return prefix && std::isdigit(static_cast<unsigned char>(o.tradeCode[2])) && dashed;
         }},
    };
    for (const auto& c : cases) {
        const MarketDef* m = U().FindMarket(c.market);
        ASSERT_FALSE(m->instruments.empty());
        for (const auto& o : m->instruments) {
            EXPECT_EQ(o.kind, InstrumentKind::Option);
            EXPECT_TRUE(c.check(o)) << o.tradeCode;
            EXPECT_GT(o.strike, 0);
        }
    }
}

// Each option is priced from the security it is written on: it carries that security as the universe
// lists it, trades in the same sessions, and knows its last trading day and its product's volatility.
TEST(Universe, OptionsCarryTheirUnderlyingAndTradeInItsSessions) {
    std::map<std::string, std::set<double>> volatilities;
    for (const MarketDef& m : U().Markets())
        for (const sim::Instrument& o : m.instruments) {
            if (o.kind != InstrumentKind::Option) continue;
            const sim::OptionUnderlying ul = sim::FindOptionUnderlying(U(), m, o);
            ASSERT_NE(ul.in, nullptr) << o.code;
            ASSERT_NE(o.underlyingPath, nullptr) << o.code;
            EXPECT_EQ(o.underlyingPath->code, ul.in->code) << o.code;
            EXPECT_EQ(o.underlyingPath->basePrice, ul.in->basePrice) << o.code;
            EXPECT_EQ(o.underlyingPath->volatility, ul.in->volatility) << o.code;
            EXPECT_EQ(m.classes[o.classIndex].segments, ul.market->classes[ul.in->classIndex].segments)
                << o.code;
            EXPECT_EQ(m.HasNightSession(), ul.market->HasNightSession()) << o.code;
            EXPECT_EQ(o.lastTradingYmd, sim::OptionExpiryYmd(m.code, o.expiryYm)) << o.code;
            EXPECT_GT(o.lastTradingYmd, U().Ymd()) << o.code;
            volatilities[o.product].insert(o.volatility);
        }
    EXPECT_EQ(volatilities.size(), 8u);
    for (const auto& [product, vols] : volatilities) {
        EXPECT_EQ(vols.size(), 1u) << product << ": one volatility per product";
        EXPECT_GT(*vols.begin(), 0.05) << product;
        EXPECT_LT(*vols.begin(), 0.6) << product;
    }
}

// What the block menus show of a class is the exchange's group of its products; the market table keeps
// the class's own name, which the block tree and the program look it up by.
TEST(Universe, ClassesAreShownByTheirExchangesGroupsOfProducts) {
    std::set<std::string> captions;
    for (const MarketDef& m : U().Markets())
        for (const auto& cls : m.classes) {
            EXPECT_FALSE(cls.caption.empty()) << m.shortName << " " << cls.name;
            EXPECT_LE(plat::Utf8ToGbk(cls.caption).size(), 15u) << cls.caption;
            EXPECT_TRUE(captions.insert(cls.caption).second) << cls.caption << ": shown by another class too";
            for (char ch : cls.name)
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << cls.name;
        }
    // The stock exchanges' classes keep the names the program opens their lists by.
    const std::vector<std::string> sh = {"SHIDX", "SHSE2", "SHSE8", "SHBOND"},
                                   sz = {"SZIDX", "SZSE2", "SZSE10"};
    for (size_t i = 0; i < sh.size(); ++i)
        EXPECT_EQ(U().FindMarket(1000)->classes[i].name, sh[i]);
    for (size_t i = 0; i < sz.size(); ++i)
        EXPECT_EQ(U().FindMarket(1001)->classes[i].name, sz[i]);
    // A class holds products of one group; a group whose products trade in other sessions is split.
    struct Group {
        int16_t market;
        const char* caption;
        std::set<std::string> products;
    } groups[] = {
        {2000, "上期有色金属", {"cu", "al", "zn", "pb", "ni", "sn", "ss", "ao"}},
        {2000, "上期贵金属", {"au", "ag"}},
        {2000, "上期黑色系", {"rb", "hc", "wr"}},
        {2000, "上期能源化工", {"fu", "bu", "ru", "sp"}},
        {2100, "大商农产品", {"m", "y", "p", "c", "cs", "a", "b"}},
        {2100, "大商黑色系", {"i", "j", "jm"}},
        {2200, "郑商农产品", {"SR", "CF", "RM", "OI"}},
        {2200, "郑商铁合金", {"SF", "SM"}},
        {2300, "中金股指期货", {"IF", "IH", "IC", "IM"}},
        {2300, "中金国债期货", {"TF", "TS", "T", "TL"}},
    };
    for (const Group& g : groups) {
        const MarketDef* m = U().FindMarket(g.market);
        std::set<std::string> held;
        for (const auto& in : m->instruments)
            if (m->classes[in.classIndex].caption == g.caption) held.insert(in.product);
        EXPECT_EQ(held, g.products) << g.caption;
    }
}

// One calendar: a contract is listed up to and including its last trading day by its exchange's rule
// (the rule the program counts expiries by), and from the next trading day no longer.
TEST(Universe, AContractIsListedThroughItsLastTradingDayAndNoLonger) {
    struct Case {
        int16_t market;
        const char* product;
        const char* contract;
        int ym, lastTradingYmd;
    };
    const Case cases[] = {
        {2000, "cu", "cu2612", 202612, 20261215}, // the 15th
        {2000, "au", "au2406", 202406, 20240617}, // the 15th a Saturday: the next trading day
        {2000, "fu", "fu2701", 202701, 20261231}, // the month before's last trading day
        {2100, "m", "m2701", 202701, 20270115},   // the 10th trading day (New Year's Day closed)
        {2200, "SR", "SR2701", 202701, 20270115}, // the 10th trading day
        {2300, "IF", "IF2612", 202612, 20261218}, // the third Friday
        {2300, "IF", "IF2403", 202403, 20240315},
        {2300, "TF", "TF2612", 202612, 20261211}, // the second Friday
        {2300, "TF", "TF2403", 202403, 20240308},
        {2100, "i", "i2702", 202702, 20270222}, // the Spring Festival's days are no trading days
        {2200, "MA", "MA2702", 202702, 20270222},
        {2500, "si", "si2702", 202702, 20270222},
        {2300, "IF", "IF2606", 202606, 20260622}, // the third Friday a holiday: the next trading day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contract);
        EXPECT_EQ(sim::FuturesLastTradingYmd(c.market, c.product, c.ym), c.lastTradingYmd);
        auto listed = [&](int ymd) {
            const Universe u = Universe::Build(ymd);
            const MarketDef* m = u.FindMarket(c.market);
            for (const sim::Instrument& in : m->instruments)
                if (in.tradeCode == c.contract) return in.lastTradingYmd == c.lastTradingYmd;
            return false;
        };
        EXPECT_TRUE(listed(c.lastTradingYmd)) << "listed on its last trading day";
        EXPECT_FALSE(listed(sim::NextWeekday(c.lastTradingYmd))) << "gone the next trading day";
    }
}

// The local market and the program know one last trading day of each futures contract: every contract the
// data set lists on any day of a year counts, with the program's rule on the program's calendar, the day
// its listing, quotes, final settlement and the trading server's delivery use.
TEST(Universe, EveryListedFuturesContractEndsOnTheProgramsLastTradingDay) {
    WorkdayMgr().Load(XEMO_CFG_DIR "/holiday.ini", XEMO_CFG_DIR "/exwkday.ini", XEMO_CFG_DIR "/FridayEx.ini");
    std::vector<MKINFO> infos;
    const Universe first = Universe::Build(20260701);
    for (const MarketDef& m : first.Markets())
        infos.push_back(MakeMarketInfo(m.code, m.type, m.shortName.c_str(), m.zone, 0, 0));
    InstallMarkets(infos, true);
    std::map<std::string, int> seen; // trading code -> its last trading day
    for (int day = 0; day < 365; ++day) {
        const int ymd = sim::AddDays(20260701, day);
        if (!sim::IsWeekday(ymd)) continue;
        const Universe u = Universe::Build(ymd);
        for (const MarketDef& m : u.Markets())
            for (const sim::Instrument& in : m.instruments) {
                // The foreign exchanges' contracts have no last trading day in either.
                if (in.kind != InstrumentKind::Future || !HasContractExpiryRule(m.code, false) ||
                    seen.count(in.tradeCode))
                    continue;
                seen[in.tradeCode] = in.lastTradingYmd;
                const PACKTIME t = CalcContractExpiry(m.code, in.tradeCode.c_str(), false);
                EXPECT_EQ(in.lastTradingYmd, static_cast<int>(YmdOfPacked(t)))
                    << in.tradeCode << " listed on " << ymd;
                EXPECT_GE(in.lastTradingYmd, ymd) << in.tradeCode << " listed after its last trading day";
            }
    }
    EXPECT_GT(seen.size(), 1000u);
    ClearMarkets();
    WorkdayMgr().Load("", "", "");
}

} // namespace

// A client places each pushed record by its quote code. Until it reloads a market after the market's new
// day, it holds the day before's table: no quote code of a day's futures and options may name another
// contract than it named on the trading day before, or such a client would show one contract's quotes as
// another's.
TEST(Universe, NoQuoteCodeNamesAnotherContractOnTheNextTradingDay) {
    sim::Universe before = sim::Universe::Build(20260102);
    for (int ymd = sim::NextWeekday(20260102); ymd <= 20271231; ymd = sim::NextWeekday(ymd)) {
        sim::Universe day = sim::Universe::Build(ymd);
        for (const sim::MarketDef& m : day.Markets()) {
            const sim::MarketDef* was = before.FindMarket(m.code);
            ASSERT_NE(was, nullptr);
            std::map<std::string, std::string> held;
            for (const sim::Instrument& in : was->instruments)
                held[in.code] = in.tradeCode + "|" + in.name;
            for (const sim::Instrument& in : m.instruments) {
                if (in.kind != sim::InstrumentKind::Future && in.kind != sim::InstrumentKind::Option)
                    continue;
                const auto it = held.find(in.code);
                if (it != held.end())
                    EXPECT_EQ(it->second, in.tradeCode + "|" + in.name)
                        << m.shortName << " " << in.code << " on " << ymd;
            }
        }
        before = std::move(day);
    }
}
