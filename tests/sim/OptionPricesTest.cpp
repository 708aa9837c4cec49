// The option prices of the simulated market: every option trades with its underlying at its Black-76
// price of that moment, so that calls and puts keep put-call parity (within the ticks their prices are
// rounded to and the room American exercise leaves), never trade below their intrinsic value, and give
// back the product's volatility as the implied volatility the push server computes from them (within
// what one price tick moves it).
#include "DataSet.h"
#include "MarketModel.h"
#include "OptionModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kMonday = 20261214;

int64_t China(int ymd, int hhmmss) {
    return sim::FromZone(ymd, hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100, 8);
}

const sim::MarketModel& Model() {
    static const sim::MarketModel model(sim::kMarketSeed, kMonday);
    return model;
}

// The first option of a product in an option market.
const sim::Instrument* FirstOption(int16_t market, const std::string& product) {
    for (const sim::Instrument& o : Model().Markets().FindMarket(market)->instruments)
        if (o.kind == sim::InstrumentKind::Option && o.product == product) return &o;
    return nullptr;
}

double Intrinsic(const sim::Instrument& o, double f) {
    return std::max(0.0, o.call ? f - o.strike : o.strike - f);
}

// Not below the intrinsic value, as far as prices in the option's units tell.
bool NotBelowIntrinsic(const sim::Instrument& o, double price, double f) {
    return price >= Intrinsic(o, f) - 1e-9 * std::max(1.0, f);
}

// Put-call parity of options on a forward: C - P = e^(-rT) (F - K) for European exercise; American
// exercise lets the difference lie anywhere between F e^(-rT) - K and F - K e^(-rT). Each price is
// rounded to the tick and kept at one tick at least: two ticks more either way.
void ExpectParity(double call, double put, double f, double k, double t, double tick,
                  const std::string& what) {
    const double discount = std::exp(-sim::kOptionRiskFreeRate * t);
    const double lower = f * discount - k - 2 * tick, upper = f - k * discount + 2 * tick;
    EXPECT_GE(call - put, lower) << what;
    EXPECT_LE(call - put, upper) << what;
}

bool OnGrid(double price, double tick) {
    return std::abs(price / tick - std::round(price / tick)) < 1e-6;
}

// The model's own prices: a table of strikes from deep in the money to deep out of it, a quarter and
// three days before the last trading day, for each exchange's options.
TEST(OptionPrices, CallsAndPutsOfATableOfStrikesAndTimesKeepParityAndTheirIntrinsicValue) {
    struct Product {
        int16_t market;
        const char* product;
    } products[] = {{2001, "cu"}, {2001, "au"}, {2101, "m"}, {2101, "i"}, {2201, "SR"}, {2301, "IF"}};
    struct Case {
        double strikeOverPrice; // deep in the money for the call, at the money, deep out of it
        int days;               // to the last trading day
    } cases[] = {{0.8, 90}, {0.9, 90}, {1.0, 90}, {1.1, 90}, {1.25, 90},
                 {0.8, 3},  {0.97, 3}, {1.0, 3},  {1.03, 3}, {1.25, 3}};
    int floored = 0;
    for (const Product& p : products) {
        const sim::Instrument* first = FirstOption(p.market, p.product);
        ASSERT_NE(first, nullptr) << p.product;
        ASSERT_NE(first->underlyingPath, nullptr) << first->code;
        const sim::Instrument& u = *first->underlyingPath;
        const double f = sim::PriceGenerator::Round(u, u.basePrice);
        for (const Case& c : cases) {
            sim::Instrument call = *first, put = *first;
            call.call = true;
            put.call = false;
            call.strike = put.strike = std::round(f * c.strikeOverPrice);
            call.lastTradingYmd = put.lastTradingYmd = sim::AddDays(kMonday, c.days);
            const double t = sim::YearsToExpiry(kMonday, call.lastTradingYmd);
            const double cp = sim::PriceGenerator::OptionPrice(call, f, kMonday);
            const double pp = sim::PriceGenerator::OptionPrice(put, f, kMonday);
            const std::string what = std::string(p.product) + " F " + std::to_string(f) + " K " +
                                     std::to_string(call.strike) + ", " + std::to_string(c.days) +
                                     " days: C " + std::to_string(cp) + " P " + std::to_string(pp);
            EXPECT_TRUE(NotBelowIntrinsic(call, cp, f)) << what;
            EXPECT_TRUE(NotBelowIntrinsic(put, pp, f)) << what;
            EXPECT_TRUE(OnGrid(cp, call.tick) && OnGrid(pp, put.tick)) << what;
            ExpectParity(cp, pp, f, call.strike, t, call.tick, what);
            // Where neither price rests on a floor (one tick, or the intrinsic value above a model price
            // below it), the two prices are the model's to half a tick each: European parity within a tick.
            const double forward = std::exp(-sim::kOptionRiskFreeRate * t) * (f - call.strike);
            const double callModel =
                sim::Black76Price(f, call.strike, t, sim::kOptionRiskFreeRate, call.volatility, true);
            const double putModel = callModel - forward;
            if (callModel >= Intrinsic(call, f) + call.tick && putModel >= Intrinsic(put, f) + put.tick)
                EXPECT_NEAR(cp - pp, forward, call.tick) << what;
            else
                ++floored;
        }
    }
    EXPECT_LT(floored, 30) << "most of the table is priced by the model alone";
}

// The price a quote stands at: its last trade, or before the day's first its reference price.
double LastPrice(const sim::Instrument& in, const sim::SimQuote& q) {
    const uint32_t units = q.quote.last ? q.quote.last : q.quote.prevSettle;
    return static_cast<double>(units) / in.divisor;
}

struct Chain {
    const sim::MarketDef* market;
    std::vector<uint16_t> options; // indexes of the first series of a product
};

std::vector<Chain> FirstSeries() {
    std::vector<Chain> out;
    for (const sim::MarketDef& m : Model().Markets().Markets()) {
        std::map<std::string, Chain> byProduct;
        for (size_t i = 0; i < m.instruments.size(); ++i) {
            const sim::Instrument& o = m.instruments[i];
            if (o.kind != sim::InstrumentKind::Option) continue;
            Chain& c = byProduct.try_emplace(o.product, Chain{&m, {}}).first->second;
            if (!c.options.empty() && m.instruments[c.options.front()].underlying != o.underlying) continue;
            c.options.push_back(static_cast<uint16_t>(i));
        }
        for (auto& [product, c] : byProduct)
            out.push_back(c);
    }
    return out;
}

// The markets as they trade: at times of the night and the day session, every option of the first
// series of each product stands at its model price at its underlying's last price, keeps parity with
// its partner and its intrinsic value, and its implied volatility as the push server computes it is
// the product's volatility within what one tick of its price moves the volatility by.
TEST(OptionPrices, QuotesFollowTheUnderlyingAndGiveBackTheProductsVolatility) {
    const sim::MarketModel& model = Model();
    const std::vector<Chain> chains = FirstSeries();
    ASSERT_GE(chains.size(), 8u) << "cu, au, m, i, SR, CF, IO, HO";
    int checked = 0, volatilities = 0;
    for (int64_t at : {China(kMonday, 91500), China(kMonday, 103000), China(kMonday, 145500),
                       China(kMonday, 213000), China(20261215, 13500)}) {
        for (const Chain& c : chains) {
            std::map<double, std::pair<double, double>> pairs; // strike: call, put
            double f = 0;
            int tradeYmd = 0;
            for (uint16_t i : c.options) {
                const sim::Instrument& o = c.market->instruments[i];
                const sim::OptionUnderlying ul = sim::FindOptionUnderlying(model.Markets(), *c.market, o);
                ASSERT_NE(ul.in, nullptr) << o.code;
                sim::SimQuote q, uq;
                ASSERT_TRUE(model.QuoteAt(c.market->code, i, at, &q, false));
                ASSERT_TRUE(model.QuoteAt(ul.market->code, static_cast<uint16_t>(ul.index), at, &uq, false));
                ASSERT_EQ(q.tradeYmd, uq.tradeYmd) << o.code;
                ASSERT_EQ(q.trades, uq.trades)
                    << o.code << ": an option trades with each trade of its underlying";
                if (q.trades == 0) continue; // before the session: nothing traded yet
                f = LastPrice(*ul.in, uq);
                tradeYmd = q.tradeYmd;
                const double price = LastPrice(o, q);
                const std::string what = o.code + " at " + std::to_string(price) + ", underlying " +
                                         std::to_string(f) + " on " + std::to_string(tradeYmd);
                EXPECT_DOUBLE_EQ(price, sim::PriceGenerator::OptionPrice(o, f, tradeYmd)) << what;
                EXPECT_TRUE(NotBelowIntrinsic(o, price, f)) << what;
                (o.call ? pairs[o.strike].first : pairs[o.strike].second) = price;
                ++checked;

                // The push server's implied volatility from these two prices.
                const sim::OptionFigureSet figures =
                    sim::ComputeOptionFigures(model.Generator(), *c.market, o, *ul.in, price, f, tradeYmd);
                const double t = sim::YearsToExpiry(tradeYmd, o.lastTradingYmd);
                EXPECT_DOUBLE_EQ(figures.years, t) << what;
                // A price resting on a floor (one tick, or the intrinsic value above a model price below
                // it) says nothing of the volatility.
                const double floor = std::max(o.tick, std::ceil(Intrinsic(o, f) / o.tick - 1e-9) * o.tick);
                if (price <= floor) continue;
                const sim::Black76Figures g =
                    sim::Black76Greeks(f, o.strike, t, sim::kOptionRiskFreeRate, o.volatility, o.call);
                const double perTick = o.tick / (100 * g.vega); // volatility (0.2 for 20%) one tick is worth
                EXPECT_NEAR(figures.impliedVolatility / 100, o.volatility, perTick) << what;
                ++volatilities;
            }
            for (const auto& [strike, prices] : pairs) {
                if (prices.first <= 0 || prices.second <= 0) continue;
                const sim::Instrument& o = c.market->instruments[c.options.front()];
                ExpectParity(prices.first, prices.second, f, strike,
                             sim::YearsToExpiry(tradeYmd, o.lastTradingYmd), o.tick,
                             o.code + " strike " + std::to_string(strike));
            }
        }
    }
    EXPECT_GT(checked, 300);
    EXPECT_GT(volatilities, checked / 2);
}

// An option's day as the files and the push server hold it: a trade at every trade of its underlying,
// at the model price of that trade; bars built from those trades; the day before ends where this one's
// reference price stands.
TEST(OptionPrices, TradesAndBarsOfADayFollowTheUnderlyingsTrades) {
    const sim::MarketModel& model = Model();
    for (const Chain& c : FirstSeries()) {
        for (uint16_t i : {c.options.front(), c.options.back()}) {
            const sim::Instrument& o = c.market->instruments[i];
            const sim::OptionUnderlying ul = sim::FindOptionUnderlying(model.Markets(), *c.market, o);
            ASSERT_NE(ul.in, nullptr);
            const sim::DaySeries day = sim::MarketDay(*c.market, o, model.Generator(), kMonday);
            const sim::DaySeries under = sim::MarketDay(*ul.market, *ul.in, model.Generator(), kMonday);
            ASSERT_EQ(day.ticks.size(), under.ticks.size()) << o.code;
            ASSERT_FALSE(day.ticks.empty());
            std::set<int32_t> prices;
            for (size_t k = 0; k < day.ticks.size(); ++k) {
                EXPECT_EQ(day.ticks[k].time, under.ticks[k].time) << o.code;
                const double f = static_cast<double>(under.ticks[k].price) / ul.in->divisor;
                const double expected = sim::PriceGenerator::OptionPrice(o, f, kMonday);
                ASSERT_EQ(day.ticks[k].price, std::llround(expected * o.divisor)) << o.code << " trade " << k;
                prices.insert(day.ticks[k].price);
            }
            // The underlying moves through the day, and an option with time value moves with it.
            if (*prices.rbegin() > std::llround(2 * o.tick * o.divisor))
                EXPECT_GT(prices.size(), 3u) << o.code;
            for (const BAR& b : day.minuteBars)
                EXPECT_TRUE(b.low <= b.open && b.open <= b.high && b.low <= b.close && b.close <= b.high);
            EXPECT_EQ(day.dayBar.close, day.ticks.back().price);
            const sim::DaySeries before =
                sim::MarketDay(*c.market, o, model.Generator(), sim::PrevWeekday(kMonday));
            EXPECT_EQ(static_cast<int64_t>(day.trendHead.prevClose), before.ticks.back().price) << o.code;
            EXPECT_DOUBLE_EQ(model.Generator().DayClose(o, kMonday),
                             static_cast<double>(day.ticks.back().price) / o.divisor);
        }
    }
}

} // namespace
