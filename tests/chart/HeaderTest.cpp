// The information panel's header items and the header line from tables: values, colours and labels of a
// night futures contract and of a stock with a price divisor, the bid/ask ratio and difference, the change
// and open-interest change, an empty book, and the header line's clock at night.
#include "TrendViewFixture.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace chartt;

enum Security { kFuture, kStock };

// One row of the item table: the base quote of the security, changed if change is set, must give
// this text and colour for the item with this id.
struct ItemCase {
    const char* name;
    Security security;
    int id;
    std::function<void(STKQUOTE&)> change; // on the base quote
    const char* text;                      // UTF-8
    int colour;                            // colour slot (GetPriceColorIndex: 18 down, 19 none, 20 up)
};

// One page serves all cases. Show refills the quote of the future or the stock, points the page's
// view at it and returns that view, so each call replaces what the view showed before.
class HeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        cu = mk.Add(kNight, "cu2409", 1, 0);
        // The divisor of 100 means that a stored price of 1234 is shown as 12.34; the future's
        // prices are shown as stored.
        stock = mk.Add(kStocks, "600000", 100, 2, 2); // class 0: shares
        // Hour 25 of 6 June is 01:10 on 7 June, inside the night session that began the evening
        // before.
        mk.SetClock(kNight, Dt(2024, 6, 6, 25, 10));
        mk.SetClock(kStocks, Dt(2024, 6, 7, 10, 0));
        page = std::make_unique<TrendPage>(cu, 1000, 600);
    }
    void TearDown() override { page.reset(); }
    static void FutureQuote(STKQUOTE& q) {
        // The quote is cleared first because the cases share it: a settlement or average set by
        // one case would otherwise show in the next.
        q = STKQUOTE{};
        // Settlement and previous close differ on purpose of the checks: colours and changes of
        // the future are measured from 70000, so an average of 69950 is a fall although it equals
        // the previous close.
        q.prevSettle = 70000;
        q.prevClose = 69950;
        q.prevOpenInterest = 1000;
        q.openInterest = 1400;
        q.open = 70020;
        q.high = 70329;
        q.low = 69671;
        q.last = 69814;
        q.volume = 4000;
        q.lastVolume = 3;
        q.time = MakeTickTime(6, 6, 25, 10, 5);
        // Bids run down from 70090 with volumes 5 to 9, 35 in all; asks run up from 70100 with
        // volumes 7 to 11, 45 in all. The difference is -10 and the ratio -10 / 80 = -12.50%.
        for (uint32_t i = 0; i < 5; ++i) {
            q.bid[i] = {70090 - 10 * i, 5 + i};
            q.ask[i] = {70100 + 10 * i, 7 + i};
        }
    }
    static void StockQuote(STKQUOTE& q) {
        q = STKQUOTE{};
        q.prevClose = 1200;
        q.open = 1190;
        q.high = 1250;
        q.low = 1180;
        q.last = 1234;
        q.volume = 12345600;
        q.amount = 1.5e8;
        q.time = MakeTickTime(6, 7, 10, 0, 0);
        q.bid[0] = {1233, 100};
        q.ask[0] = {1234, 300};
    }
    // Shows the security in the view as a change of security does for the panel.
    TRendForm& Show(Security s, const std::function<void(STKQUOTE&)>& change) {
        const STKPTR p = s == kFuture ? cu : stock;
        // A reference into the market's own quote, so filling it changes what the view reads.
        STKQUOTE& q = *p.GetQuote();
        if (s == kFuture)
            FutureQuote(q);
        else
            StockQuote(q);
        // A null change in a table row becomes an empty std::function, which tests as false and
        // leaves the base quote as it is.
        if (change) change(q);
        TRendForm& v = *page->view;
        v.attr.stock = p;
        v.LoadSymbolParams();
        return v;
    }

    // Members are destroyed in reverse order, so settings and markets, declared before the page,
    // outlive it.
    ViewSettings settings;
    ChartMarkets mk;
    STKPTR cu, stock;
    std::unique_ptr<TrendPage> page;
};

TEST_F(HeaderTest, ItemsShowTheirValuesInTheSecuritysUnitsAndColours) {
    // The future's change is 69814 - 70000 = -186, or -0.27% of 70000. With 30 on the first bid
    // the bids hold 60 against 45, and 15 / 105 gives +14.29%. The stock has 100 bid against 300
    // asked, so -200 / 400 = -50.00%.
    const std::vector<ItemCase> cases = {
        {"last below the settlement", kFuture, 0, nullptr, "69814", 18},
        {"change against the settlement", kFuture, 2, nullptr, "-186", 18},
        {"change in percent", kFuture, 4, nullptr, "-0.27%", 18},
        {"open interest", kFuture, 10, nullptr, "1400", 32},
        {"open-interest change", kFuture, 11, nullptr, "400", 32},
        {"open-interest fall", kFuture, 11, [](STKQUOTE& q) { q.openInterest = 900; }, "-100", 32},
        {"bid/ask ratio", kFuture, 14, nullptr, "-12.50%", 18},
        {"bid/ask difference", kFuture, 15, nullptr, "-10", 18},
        {"bid/ask ratio with more bids", kFuture, 14, [](STKQUOTE& q) { q.bid[0].volume = 30; }, "+14.29%",
         20},
        {"average while no settlement", kFuture, 1, [](STKQUOTE& q) { q.average = 69950; }, "69950", 18},
        {"settlement", kFuture, 1, [](STKQUOTE& q) { q.settle = 70010; }, "70010", 20},
        {"reference unchanged", kFuture, 3, nullptr, "70000", 19},
        {"first bid", kFuture, 16, nullptr, "70090", 20},
        {"fifth ask volume", kFuture, 35, nullptr, "11", 32},
        {"empty book: bid price", kFuture, 16, [](STKQUOTE& q) { q.bid[0] = {}; }, "---", 19},
        {"empty book: ratio", kFuture, 14,
         [](STKQUOTE& q) {
             // With both sides empty the sum of the volumes is 0, so there is no ratio to show and
             // dashes in the colour of no change are expected.
             for (auto& l : q.bid)
                 l = {};
             for (auto& l : q.ask)
                 l = {};
         },
         "---", 19},
        {"no trade yet", kFuture, 2, [](STKQUOTE& q) { q.last = 0; }, "---", 19},
        {"stock price with its divisor", kStock, 0, nullptr, "12.34", 20},
        {"stock change", kStock, 2, nullptr, "0.34", 20},
        {"stock previous close", kStock, 42, nullptr, "12.00", 19},
        {"stock low", kStock, 9, nullptr, "11.80", 18},
        {"stock amount", kStock, 10, nullptr, "1.50亿", 32},
        {"stock bid/ask ratio", kStock, 14, nullptr, "-50.00%", 18},
    };
    for (const ItemCase& c : cases) {
        TRendForm& v = Show(c.security, c.change);
        std::string text;
        // No row expects -1, so a colour that is never written fails the comparison.
        int colour = -1;
        v.FormatDetailValue(&text, &colour, c.id);
        EXPECT_EQ(plat::GbkToUtf8(text), c.text) << c.name;
        EXPECT_EQ(colour, c.colour) << c.name;
    }
}

TEST_F(HeaderTest, LabelsFollowTheKindOfSecurity) {
    TRendForm& f = Show(kFuture, nullptr);
    EXPECT_EQ(plat::GbkToUtf8(f.GetDetailLabel(1)), "结算");
    EXPECT_EQ(plat::GbkToUtf8(f.GetDetailLabel(10)), "持仓");
    EXPECT_EQ(plat::GbkToUtf8(f.GetDetailLabel(11)), "仓差");
    EXPECT_EQ(plat::GbkToUtf8(f.GetDetailLabel(14)), "委比");
    // Show returns the same view again, so f now shows the stock too. The future's labels have to
    // be checked before this call.
    TRendForm& s = Show(kStock, nullptr);
    EXPECT_EQ(plat::GbkToUtf8(s.GetDetailLabel(1)), "均价");
    EXPECT_EQ(plat::GbkToUtf8(s.GetDetailLabel(10)), "金额");
    EXPECT_EQ(plat::GbkToUtf8(s.GetDetailLabel(11)), "量比");
    EXPECT_EQ(s.GetDetailLabel(52), "");
}

// An index future's settlement is the estimate of its delivery price on its last trading day from the
// last two hours on, in hundredths whatever its last digits are; otherwise the settlement.
TEST_F(HeaderTest, TheDeliveryEstimateIsToldByTheContractsLastTradingDay) {
    const STKPTR f = mk.Add(1, "04012412", 1000, 1); // prices in thousandths
    TMarketData& md = mk.M(1);
    // The contract month is read from this trade code, not from the numeric code given to Add. 20
    // December is the third Friday of that month.
    std::strcpy(md.tradeCodes[f.index].code, "IF2412"); // last trading day: Friday 2024-12-20
    struct Case {
        const char* name;
        DATETIME clock;
        uint32_t settle;
        const char* label;
        const char* value;
    };
    // The estimate keeps two decimals even when they are zeros: 3950000 / 1000 is shown as
    // 3950.00. On the same day 13:05 and 14:30 count as the last two hours and 10:00 does not;
    // there, as on the day before, 3950200 is shown with one decimal as 3950.2.
    const Case cases[] = {
        {"delivery day, the estimate's hundredths 0", Dt(2024, 12, 20, 14, 30), 3950100, "交割(估)",
         "3950.10"},
        {"delivery day, a round estimate", Dt(2024, 12, 20, 14, 30), 3950000, "交割(估)", "3950.00"},
        {"delivery day, an estimate in hundredths", Dt(2024, 12, 20, 13, 5), 3950130, "交割(估)", "3950.13"},
        {"delivery day before its last two hours", Dt(2024, 12, 20, 10, 0), 3950200, "结算", "3950.2"},
        {"the day before delivery", Dt(2024, 12, 19, 14, 30), 3950200, "结算", "3950.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock and the quote are both set before the view loads the security, since label and
        // value depend on the time as well as on the settlement.
        mk.SetClock(1, c.clock);
        STKQUOTE& q = *f.GetQuote();
        q = STKQUOTE{};
        q.prevSettle = 3940000;
        q.last = 3951000;
        q.settle = c.settle;
        TRendForm& v = *page->view;
        v.attr.stock = f;
        v.LoadSymbolParams();
        EXPECT_EQ(plat::GbkToUtf8(v.GetDetailLabel(1)), c.label);
        std::string text;
        int colour = -1;
        v.FormatDetailValue(&text, &colour, 1);
        EXPECT_EQ(text, c.value);
    }
}

TEST_F(HeaderTest, HeaderLineReadsTheNightClockAndTheSecuritysUnits) {
    struct LineCase {
        const char* name;
        Security security;
        std::function<void(STKQUOTE&)> change;
        // The first items expected, in order. The line may hold more, so a case can check just its
        // beginning.
        std::vector<const char*> texts;
    };
    // The time comes from the quote, not from the market's clock: the evening case changes only
    // q.time and expects 21:00:01, while the clock stays at 25:10. Hour 25 is written as 01.
    // Without a trade the time is still shown and the prices become dashes.
    const std::vector<LineCase> cases = {
        {"after midnight",
         kFuture,
         nullptr,
         {"[01:10:05] 最新:", "69814 -0.27%", "今开:", "70020", "最高:", "70329", "最低:", "69671",
          "昨结:", "70000"}},
        {"evening",
         kFuture,
         [](STKQUOTE& q) { q.time = MakeTickTime(6, 6, 21, 0, 1); },
         {"[21:00:01] 最新:"}},
        {"before the first trade",
         kFuture,
         [](STKQUOTE& q) { q.last = q.open = q.high = q.low = 0; },
         {"[01:10:05] 最新:", "---", "今开:", "---"}},
        {"stock with its divisor",
         kStock,
         nullptr,
         {"[10:00:00] 最新:", "12.34 +2.83%", "今开:", "11.90", "最高:", "12.50", "最低:", "11.80",
          "昨收:", "12.00"}},
    };
    for (const LineCase& c : cases) {
        TRendForm& v = Show(c.security, c.change);
        const auto items = v.HeaderLineItems();
        ASSERT_GE(items.size(), c.texts.size()) << c.name;
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(plat::GbkToUtf8(items[i].text), c.texts[i]) << c.name << " item " << i;
    }
    TRendForm& v = Show(kFuture, nullptr);
    // Labels and values alternate, so item 1 is the last price and item 9 the reference after its
    // label. The first case has made sure that the line has at least ten items.
    const auto items = v.HeaderLineItems();
    // Colour slots count from 0 (GetPriceColorIndex), display colours from 1.
    EXPECT_EQ(items[1].colour, DisplayColor(18 + 1)) << "a last price below the reference";
    EXPECT_EQ(items[9].colour, DisplayColor(19 + 1)) << "the reference in the colour of no change";
}

} // namespace
