// The local market's data as a chart's information panel shows it: a treasury future has its notional bond
// (利率, ±BP and the bond's figures under 资), a deliverable bond its settlement and average at its price
// and its conversion factors, an index future on its delivery day the estimated delivery price (交割(估))
// of its index, and an overseas future its unit row, whose click shows the prices in yuan.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Dview.h"
#include "controls/Xemotabset.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"
#include "views/Mvmain.h"

#include <QApplication>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using e2e::chart::ShowTypedCode;
using e2e::chart::TabCentre;

constexpr int kDaySession = 100500;

// The code of the first security of the market whose code begins with the prefix (UI thread).
std::string FirstCode(int marketCode, const char* prefix) {
    const int m = GetMarketIndex(marketCode);
    if (m == 255) return {};
    const TMarketData* md = MarketTable.markets[m].get();
    for (int i = 0; i < md->count; ++i) {
        const std::string code(md->stkInfo[i].code, strnlen(md->stkInfo[i].code, sizeof(md->stkInfo[i].code)));
        if (code.rfind(prefix, 0) == 0) return code;
    }
    return {};
}

// An item of the panel as it shows it: its label and its text (UTF-8) (UI thread).
std::string Label(TDrawView* v, int id) {
    return plat::GbkToUtf8(v->GetDetailLabel(id));
}
std::string Value(TDrawView* v, int id) {
    std::string text;
    int slot = 0;
    v->FormatDetailValue(&text, &slot, id);
    return plat::GbkToUtf8(text);
}

double LastPrice(TDrawView* v) {
    const STKQUOTE* q = v->attr.stock.GetQuote();
    const STKINFO* info = v->attr.stock.GetInfo();
    return q && info && info->divisor ? static_cast<double>(q->last) / info->divisor : 0;
}

// The chart the typed code opens, in a main window tall enough for the panel's boxes under its quote
// header, its panel shown and its quote in.
TDrawView* ChartOf(e2e::Driver& d, TMFrame* f, const std::string& code, int marketCode) {
    auto* v = dynamic_cast<TDrawView*>(ShowTypedCode(d, f, code.c_str(), marketCode));
    if (!v) return nullptr;
    d.Ui([&] {
        if (f->height() < 1400) {
            f->showNormal();
            f->resize(1000, 1500);
        }
        return 0;
    });
    if (!d.Ui([&] { return v->Panel1->isVisible(); })) d.Key(v, Qt::Key_L, Qt::ControlModifier);
    if (!d.WaitFor(code + " with its panel and its price", [&] { return v->Panel1->isVisible() && LastPrice(v) > 0; }))
        return nullptr;
    return v;
}

// Pixels of the detail box (资) that are not its background.
int Drawn(e2e::Driver& d, TDrawView* v) {
    const QImage box = d.Grab(v->PaintBox1);
    if (box.width() < 2 || box.height() < 2) return 0;
    const QRgb back = box.pixel(box.width() - 1, box.height() - 1);
    int n = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            n += box.pixel(x, y) != back;
    return n;
}

} // namespace

E2E_TEST(ChartPanelData, TreasuryFuturesAndTheirBondsShowTheirFigures) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        // The ten-year contract: the yield of its notional bond and its change in basis points.
        const std::string tenYear = d.Ui([] { return FirstCode(2300, "0407"); });
        ASSERT_FALSE(tenYear.empty());
        TDrawView* v = ChartOf(d, f, tenYear, 2300);
        ASSERT_NE(v, nullptr);
        d.Ui([&] {
            const STKBONDINFO* bond = BondInfoOf(v->attr.stock);
            EXPECT_TRUE(bond && bond->rec.term == 10.0f && bond->rec.coupon == 3.0f) << "the notional bond's record";
            EXPECT_EQ(Label(v, 47), "利率");
            const std::string yield = Value(v, 47);
            EXPECT_TRUE(yield != "---" && std::atof(yield.c_str()) > 0 && std::atof(yield.c_str()) < 10) << yield;
            EXPECT_NE(Value(v, 50), "---") << "±BP";
            return 0;
        });
        // 资: the notional bond's figures.
        d.Click(v->TabChooser, TabCentre(d, v, "资"));
        EXPECT_TRUE(d.WaitFor("the notional bond's figures under 资", [&] { return Drawn(d, v) > 300; }));
        d.SaveShot(v, "panel_ten_year_bond_details");

        // A deliverable bond beside the futures: its settlement (its average before the close) and its
        // average at its own price, not a tenth of it.
        TDrawView* b = ChartOf(d, f, "019601", 2300);
        ASSERT_NE(b, nullptr);
        // The average comes with the bond's quotes, which may follow its first price.
        auto nearLast = [&](double v) {
            const double last = LastPrice(b);
            return last > 0 && std::fabs(v - last) <= last * 0.02;
        };
        auto average = [&] {
            double a = 0;
            return GetQuoteColumnValue(b->attr.stock, COL_AVG_PRICE, &a) ? a : 0.0;
        };
        d.WaitFor("the bond's settlement and average near its price",
                  [&] { return nearLast(std::atof(Value(b, 1).c_str())) && nearLast(average()); });
        d.Ui([&] {
            const double last = LastPrice(b);
            EXPECT_EQ(Label(b, 1), "结算");
            EXPECT_NEAR(std::atof(Value(b, 1).c_str()), last, last * 0.02) << Value(b, 1);
            EXPECT_NEAR(average(), last, last * 0.02) << "盘中均价";
            return 0;
        });
        // A bond the five-year contract delivers has its conversion factors under 资.
        const std::string deliverable = d.Ui([] {
            const int m = GetMarketIndex(2300);
            const TMarketData* md = MarketTable.markets[m].get();
            for (int i = 0; md->bondValue && i < md->count; ++i)
                for (int k = 0; k < 4; ++k)
                    if (md->bondValue[i].factor[k] > 0)
                        return std::string(md->stkInfo[i].code, strnlen(md->stkInfo[i].code, sizeof(md->stkInfo[i].code)));
            return std::string();
        });
        ASSERT_FALSE(deliverable.empty()) << "no bond with a conversion factor";
        TDrawView* c = ChartOf(d, f, deliverable, 2300);
        ASSERT_NE(c, nullptr);
        d.Click(c->TabChooser, TabCentre(d, c, "资"));
        EXPECT_TRUE(d.WaitFor("the bond's figures under 资", [&] { return Drawn(d, c) > 300; }));
        d.SaveShot(c, "panel_deliverable_bond_details");
    });
}

// The third Friday of December 2026 is the December index futures' delivery day: from 13:00 on the
// 沪深300 contract's settlement is the mean of its index since then, a price in hundredths.
E2E_TEST(ChartPanelData, AnIndexFutureShowsItsEstimatedDeliveryOnItsDeliveryDay) {
    e2e::Session s({.chinaTime = 143000, .chinaDate = 20261218});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TDrawView* v = ChartOf(d, f, "040112", 2300);
        ASSERT_NE(v, nullptr);
        std::string label, value;
        EXPECT_TRUE(d.WaitFor("交割(估) with its price in hundredths", [&] {
            label = Label(v, 1);
            value = Value(v, 1);
            const size_t dot = value.find('.');
            return label == "交割(估)" && dot != std::string::npos && value.size() - dot - 1 == 2;
        })) << label << " " << value;
        const double index = d.Ui([] {
            const STKINFO* info = FindStkInfo("000300", GetMarketIndex(1000));
            const STKQUOTE* q = info ? STKPTR(info).GetQuote() : nullptr;
            return q && info->divisor ? static_cast<double>(q->last) / info->divisor : 0.0;
        });
        if (index > 0) {
            EXPECT_NEAR(std::atof(value.c_str()), index, index * 0.03) << "near the index";
        }
        d.SaveShot(v, "panel_index_future_delivery");
    });
}

// An overseas future has its unit row; a click on it shows the prices in yuan at the dollar's rate.
E2E_TEST(ChartPanelData, AnOverseasFutureShowsItsUnitsAndItsPricesInYuan) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TDrawView* v = ChartOf(d, f, "CA3M", 3000);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the unit row", [&] {
            const plat::Rect& u = v->headerHitRects[17];
            return plat::GbkToUtf8(v->nativeUnit) == "美元/吨" && u.right > u.left;
        }));
        const double dollars = d.Ui([&] { return std::atof(Value(v, 0).c_str()); });
        const QPoint unit = d.Ui([&] {
            const plat::Rect& u = v->headerHitRects[17];
            return QPoint((u.left + u.right) / 2, (u.top + u.bottom) / 2);
        });
        d.Click(v->MsgPage, unit);
        std::string shown;
        EXPECT_TRUE(d.WaitFor("the prices in yuan", [&] {
            shown = Value(v, 0);
            return v->convertedDisplay && std::fabs(std::atof(shown.c_str()) - dollars * 7.10) < dollars * 7.10 * 0.01;
        })) << shown << " against " << dollars << " dollars";
        d.SaveShot(v, "panel_overseas_units");
    });
}
