// Index futures and index options held into their last trading day, as a trader meets it on the local
// servers, which run on through the close, the weekend and the next trading days on one clock the test
// moves: the third Friday of December 2026, when IF2612 delivers and IO2612 expires.
//
// On Friday afternoon the account holds IF2612 long and short, and IO2612 calls and puts long and short,
// in and out of the money at the day's delivery price (the mean of the CSI 300 over its last two hours).
// On Monday the program, started again, shows no position in them and no margin for them; the statement
// of the delivery day closes each at its final settlement price (the delivery price for the future, the
// value in cash at it for each option: nothing out of the money), with the profit from Thursday's
// settlement; 资金状况 starts from that statement's balance. The statement of Monday starts from it too and
// holds none of them.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "OptionsSteps.h"
#include "QuoteListSteps.h"
#include "TradingSteps.h"

#include "../../sim/market/MarketModel.h"
#include "marketdata/BondCalc.h"
#include "marketdata/MarketData.h"
#include "options/OptionsCalculator.h"
#include "options/gui/Repttstlform.h"
#include "platform/QtText.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/orders/ContractTable.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace e2e::trading;

constexpr int kThursday = 20261217, kDelivery = 20261218, kMonday = 20261221, kTuesday = 20261222;

struct Holding {
    std::string contract;
    char direction; // '2' long, '3' short
    int lots;
    double open;
    int multiplier;
    double preSettle = 0, finalSettle = 0;
    double Profit() const {
        return (direction == '2' ? 1 : -1) * (finalSettle - preSettle) * lots * multiplier;
    }
};

const sim::Instrument* ByTradeCode(const sim::MarketDef& m, const std::string& code) {
    for (const sim::Instrument& in : m.instruments)
        if (in.tradeCode == code) return &in;
    return nullptr;
}

// The account's holdings: the future long and short, the lowest strike's call long (in the money) and put
// long (out of it), the highest strike's call short (out of the money) and put short (in it).
std::vector<Holding> Holdings(const sim::MarketModel& model) {
    const sim::MarketDef& cffex = *model.Markets().FindMarket(2300);
    const sim::MarketDef& io = *model.Markets().FindMarket(2301);
    double low = 1e9, high = 0;
    for (const sim::Instrument& o : io.instruments)
        if (o.tradeCode.rfind("IO2612-", 0) == 0) {
            low = std::min(low, o.strike);
            high = std::max(high, o.strike);
        }
    auto strike = [](double k) { return std::to_string(static_cast<int>(k)); };
    std::vector<Holding> h = {
        {"IF2612", '2', 1, 4900, 300},
        {"IF2612", '3', 1, 4950, 300},
        {"IO2612-C-" + strike(low), '2', 2, 200, 100},
        {"IO2612-P-" + strike(low), '2', 1, 20, 100},
        {"IO2612-C-" + strike(high), '3', 1, 30, 100},
        {"IO2612-P-" + strike(high), '3', 1, 60, 100},
    };
    for (Holding& x : h) {
        const sim::MarketDef& m = x.contract[1] == 'F' ? cffex : io;
        const sim::Instrument* in = ByTradeCode(m, x.contract);
        if (!in) continue;
        x.preSettle = model.Settlement(m, *in, kThursday);
        x.finalSettle = model.Settlement(m, *in, kDelivery);
    }
    return h;
}

// The query page's memo after a query of one of its tabs (0 资金状况, 1 结算单 of the date typed), once
// it holds the text waited for.
std::string Query(e2e::Driver& d, int tab, const std::string& date, const std::string& waitFor) {
    Navigate(d, "查询");
    EXPECT_TRUE(d.WaitFor("the query page", [] { return TradePanel().page == 16; }));
    auto* tabs = Named<QTabBar>(d, "XPTabControl2Tabs");
    if (!tabs) return {};
    d.Click(tabs, d.Ui([&] { return tabs->tabRect(tab).center(); }));
    if (!date.empty()) d.Type(Named<QLineEdit>(d, "XPEdit11"), QString::fromStdString(date));
    auto* memo = Named<QPlainTextEdit>(d, "XPMemo3");
    d.Ui([&] {
        memo->clear();
        return 0;
    });
    d.Click(Named<QPushButton>(d, "XPButton27"));
    std::string text;
    EXPECT_TRUE(d.WaitFor(
        "the answer shown",
        [&] {
            text = d.Ui([&] { return memo->toPlainText().toStdString(); });
            return text.find(waitFor) != std::string::npos;
        },
        30000))
        << waitFor << "\n"
        << d.Ui([&] { return Named<QLabel>(d, "Label22")->text().toStdString(); });
    return text;
}

// The figure after a label of a text ("上日结存: 1000000.00"); NaN when the label is not there.
double Figure(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    size_t from = at + label.size();
    while (from < text.size() && (text[from] == ' ' || text[from] == ':'))
        ++from;
    return std::atof(text.c_str() + from);
}

// The lines of a text that name the contract.
std::string LinesOf(const std::string& text, const std::string& contract) {
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(from, end - from);
        if (line.find("|" + contract + "|") != std::string::npos) out += line + "\n";
        from = end + 1;
    }
    return out;
}

// The program's position rows of a contract.
int HeldRows(e2e::Driver& d, const std::string& contract) {
    return d.Ui([&] {
        int n = 0;
        for (int i = 0; i < Positions.GetCount(); ++i)
            n += contract == Positions.GetData()[i].Contract;
        return n;
    });
}

// The rows of the positions list (XPListView3) that name the contract.
int ListedRows(e2e::Driver& d, const std::string& contract) {
    auto* list = Named<QTreeWidget>(d, "XPListView3");
    if (!list) return -1;
    return d.Ui([&] {
        int n = 0;
        const QString code = QString::fromStdString(contract);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = list->topLevelItem(i);
            for (int c = 0; c < row->columnCount(); ++c)
                if (row->text(c) == code) {
                    ++n;
                    break;
                }
        }
        return n;
    });
}

// The account of the holdings above, on the local servers (QueryInterval 0: the queries follow each other).
void HoldInTheAccount(e2e::Session& s, const std::vector<Holding>& held) {
    std::string lines;
    for (size_t i = 0; i < held.size(); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "Position%zu=%s,%c,%d,%.2f\n", i + 1, held[i].contract.c_str(),
                      held[i].direction, held[i].lots, held[i].open);
        lines += line;
    }
    s.EditFile("bin/tradeserver.ini", [&](std::string t) { return AddToSection(t, "Account:demo", lines); });
    s.EditFile("cfg/Consign.ini", [](std::string t) { return AddToSection(t, "UI", "QueryInterval=0\n"); });
}

} // namespace

E2E_TEST(ContractEnd, IndexFuturesAndOptionsHeldIntoTheirLastTradingDayEndAtTheirFinalSettlement) {
    e2e::Session s(
        {.chinaTime = 144500, .chinaDate = kDelivery, .scriptTimeoutMs = 300000, .sharedClock = true});
    const sim::MarketModel model(sim::kMarketSeed, kDelivery);
    std::vector<Holding> held = Holdings(model);
    const double delivery = held[0].finalSettle;
    ASSERT_GT(delivery, 0);
    for (const Holding& h : held)
        ASSERT_GT(h.preSettle, 0) << h.contract << " is listed on Thursday";
    ASSERT_GT(held[2].finalSettle, 0) << "the low call is in the money";
    ASSERT_EQ(held[3].finalSettle, 0) << "the low put is out of the money";
    ASSERT_EQ(held[4].finalSettle, 0) << "the high call is out of the money";
    ASSERT_GT(held[5].finalSettle, 0) << "the high put is in the money";
    HoldInTheAccount(s, held);
    s.StartServers();
    double profit = 0;
    for (const Holding& h : held)
        profit += h.Profit();
    const double closing = std::round((1000000 + profit) * 100) / 100;

    // Friday afternoon: the positions are held.
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        for (const Holding& h : held)
            EXPECT_TRUE(d.WaitFor("the position " + h.contract, [&] { return HeldRows(d, h.contract) > 0; }));
        const std::string funds = Query(d, 0, "", "可用资金");
        EXPECT_GT(Figure(funds, "占用保证金"), 0) << funds;
    });

    // Monday morning, the servers having run on: nothing of them is held and the delivery day's statement
    // closes each at its final settlement.
    s.StandClockAt(kDelivery, 151000);
    s.StandClockAt(kMonday, 93500);
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitForClock(kMonday, 93500));
        ASSERT_TRUE(LogInToTrading(d));
        const std::string statement = Query(d, 1, std::to_string(kDelivery), "转让明细");
        std::printf("---- statement of %d\n%s\n", kDelivery, statement.c_str());
        for (const Holding& h : held) {
            SCOPED_TRACE(h.contract);
            const std::string rows = LinesOf(statement, h.contract);
            char price[32];
            std::snprintf(price, sizeof price, "|%.2f|", h.finalSettle);
            EXPECT_NE(rows.find(price), std::string::npos) << "closed at " << price << ":\n" << rows;
            EXPECT_EQ(HeldRows(d, h.contract), 0) << "no longer held";
        }
        EXPECT_NEAR(Figure(statement, "期末结存"), closing, 0.011) << statement;
        EXPECT_NEAR(Figure(statement, "保证金占用"), 0, 0.001);
        const std::string funds = Query(d, 0, "", "可用资金");
        std::printf("---- 资金状况 on %d\n%s\n", kMonday, funds.c_str());
        EXPECT_NEAR(Figure(funds, "上日结存"), closing, 0.011) << funds;
        EXPECT_NEAR(Figure(funds, "占用保证金"), 0, 0.001) << funds;
        EXPECT_NEAR(Figure(funds, "可用资金"), closing, 0.011) << funds;
    });

    // Tuesday: Monday's statement starts from the delivery day's balance and holds none of them.
    s.StandClockAt(kTuesday, 93500);
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitForClock(kTuesday, 93500));
        ASSERT_TRUE(LogInToTrading(d));
        const std::string statement = Query(d, 1, std::to_string(kMonday), "持仓汇总");
        std::printf("---- statement of %d\n%s\n", kMonday, statement.c_str());
        EXPECT_NEAR(Figure(statement, "期初结存"), closing, 0.011) << statement;
        EXPECT_NEAR(Figure(statement, "期末结存"), closing, 0.011) << statement;
        for (const Holding& h : held)
            EXPECT_EQ(LinesOf(statement, h.contract), "") << h.contract;
    });
}

// The program stays logged in from Friday afternoon to Monday morning, the servers running on: once the
// trading server has settled the delivery day, the program's books are Monday's (no position of the ended
// contracts, in the books or the positions list), and the query page's 资金状况 takes Monday as its date,
// as its answer does, without a press of 刷新 or a new login.
E2E_TEST(ContractEnd, AProgramLoggedInOverTheDeliveryDayTakesUpTheNextDaysBooks) {
    e2e::Session s(
        {.chinaTime = 144500, .chinaDate = kDelivery, .scriptTimeoutMs = 300000, .sharedClock = true});
    const sim::MarketModel model(sim::kMarketSeed, kDelivery);
    const std::vector<Holding> held = Holdings(model);
    HoldInTheAccount(s, held);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        for (const Holding& h : held)
            ASSERT_TRUE(
                d.WaitFor("the position " + h.contract, [&] { return ListedRows(d, h.contract) > 0; }));

        s.StandClockAt(kDelivery, 151000);
        s.StandClockAt(kMonday, 93500);
        ASSERT_TRUE(d.WaitForClock(kMonday, 93500));
        for (const Holding& h : held) {
            SCOPED_TRACE(h.contract);
            EXPECT_TRUE(d.WaitFor(
                "the ended position gone",
                [&] { return HeldRows(d, h.contract) == 0 && ListedRows(d, h.contract) == 0; }, 60000))
                << HeldRows(d, h.contract) << " held, " << ListedRows(d, h.contract) << " listed";
        }

        // 资金状况 starts from Monday, the day its answer is of.
        Navigate(d, "查询");
        ASSERT_TRUE(d.WaitFor("the query page", [] { return TradePanel().page == 16; }));
        auto* tabs = Named<QTabBar>(d, "XPTabControl2Tabs");
        ASSERT_NE(tabs, nullptr);
        for (int tab : {1, 0})
            d.Click(tabs, d.Ui([&] { return tabs->tabRect(tab).center(); }));
        auto* date = Named<QLineEdit>(d, "XPEdit3");
        ASSERT_NE(date, nullptr);
        EXPECT_TRUE(d.WaitFor("the funds date of Monday", [&] {
            return d.Ui([&] { return date->isVisible() && date->text() == QString::number(kMonday); });
        })) << d.Ui([&] { return date->text().toStdString(); });
        const std::string funds = Query(d, 0, "", "可用资金");
        EXPECT_EQ(Figure(funds, "交易日"), kMonday) << funds;
        EXPECT_NEAR(Figure(funds, "占用保证金"), 0, 0.001) << funds;
    });
}

namespace {

// The trading code of a security of the market table (UI thread).
std::string TradeCodeOf(int market, int index) {
    const TMarketData* md = MarketTable.markets[market].get();
    if (!md || !md->tradeCodes || index >= md->count) return {};
    const STKTRADECODE& t = md->tradeCodes[index];
    return std::string(t.code, strnlen(t.code, sizeof t.code));
}

// Whether the list's block holds the contract of that trading code (UI thread).
bool ListsContract(TReport* list, const std::string& tradeCode) {
    if (!list || !list->currentBlock) return false;
    for (int i = 0; i < list->currentBlock->Count(); ++i) {
        const BLOCKMEMBER& m = list->currentBlock->members[i];
        if (TradeCodeOf(m.market, m.index) == tradeCode) return true;
    }
    return false;
}

// The trading code typed where the keys go: whether the keyboard search lists a security of that trading
// code; the search is closed again with Esc.
bool FoundByTheSearch(e2e::Driver& d, TMFrame* f, const std::string& tradeCode) {
    QWidget* over = d.Ui([&]() -> QWidget* { return f->PageContainer->activePane; });
    const QString typed = QString::fromStdString(tradeCode);
    d.TypeLater(over, typed.left(1));
    TSmartKB* kb = nullptr;
    if (!d.WaitFor("the keyboard search", [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }))
        return false;
    d.Type(kb->Edit1, typed.mid(1));
    bool found = false;
    EXPECT_TRUE(d.WaitFor("the code typed", [&] {
        if (kb->Edit1->text() != typed) return false;
        found = false;
        for (const SmartEntry& e : kb->found.entries)
            if (e.kind == SMART_STOCK) {
                const STKINFO& st = kb->found.stocks[e.index];
                found = found || TradeCodeOf(st.marketIndex, st.securityIndex) == tradeCode;
            }
        return true;
    }));
    d.Key(kb->Edit1, Qt::Key_Escape);
    EXPECT_TRUE(
        d.WaitFor("the keyboard search closed", [&] { return !KeyboardSearchPopup() || !kb->isVisible(); }));
    return found;
}

// Every expiry series the option chains hold (as the T-quote board offers them), by underlying (UI thread).
std::vector<std::string> OptionSeries() {
    std::vector<std::string> out;
    const OptionsCalculator* calc = GetOptionsCalculator();
    if (!calc) return out;
    for (const std::string& u : calc->GetUnderlyingNames())
        for (const std::string& m : calc->GetMonthsOf(u))
            out.push_back(m);
    return out;
}

bool HasIndexSeriesOf2612(const std::vector<std::string>& series) {
    for (const std::string& m : series)
        for (const char* ended : {"IO2612", "HO2612", "MO2612"})
            if (m.rfind(ended, 0) == 0) return true;
    return false;
}

} // namespace

// The program stays logged in while the servers' clock passes the index futures' last trading day (the third
// Friday of December 2026) into the next trading day: once the day has turned, the 中金所 list and the
// keyboard search no longer know IF2612 and list the new month IF2702, as a fresh login would; the T-quote
// board offers no IO2612 and opens the CSI 300 options on IO2701.
E2E_TEST(ListingRoll, AProgramLoggedInOverTheLastTradingDayListsTheNextDaysContracts) {
    e2e::Session s(
        {.chinaTime = 144500, .chinaDate = kDelivery, .scriptTimeoutMs = 600000, .sharedClock = true});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* f = e2e::options::LogInToTheOptionChains(d);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "国内期货", "中国金融期交所", "中金股指期货"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the list of 中金股指期货", [&] {
            list = e2e::quotelist::ListShowing(d, "中金股指期货");
            return list && ListsContract(list, "IF2612");
        }));
        EXPECT_FALSE(d.Ui([&] { return ListsContract(list, "IF2702"); })) << "not listed before Monday";
        EXPECT_TRUE(FoundByTheSearch(d, f, "IF2612"));
        EXPECT_TRUE(d.Ui([] { return HasIndexSeriesOf2612(OptionSeries()); })) << "IO2612 trades on Friday";
        d.SaveShot(f, "listing_roll_friday");

        // Friday's close, then Monday morning: the program runs on and reloads each market as its day turns.
        s.StandClockAt(kDelivery, 151000);
        s.StandClockAt(kMonday, 93500);
        ASSERT_TRUE(d.WaitForClock(kMonday, 93500));
        // A market's tables are reloaded within a few minutes of its new day, spread over five.
        EXPECT_TRUE(d.WaitFor(
            "the list of Monday's contracts",
            [&] {
                list = e2e::quotelist::ListShowing(d, "中金股指期货");
                return list && !ListsContract(list, "IF2612") && ListsContract(list, "IF2702");
            },
            420000));
        EXPECT_FALSE(FoundByTheSearch(d, f, "IF2612")) << "the ended contract is not searched for";
        EXPECT_TRUE(FoundByTheSearch(d, f, "IF2702"));
        d.SaveShot(f, "listing_roll_monday");

        // The index options' market met its new day too, though nothing of it was subscribed: once it is
        // reloaded the option chains hold Monday's series and no ended one.
        EXPECT_TRUE(d.WaitFor(
            "the option chains of Monday",
            [&] {
                const std::vector<std::string> series = OptionSeries();
                return !HasIndexSeriesOf2612(series) &&
                       std::find(series.begin(), series.end(), "IO2701") != series.end();
            },
            420000));
        // The T-quote board from the page menu: the CSI 300 options, as the keys reach them in the underlying
        // selector, offer no IO2612 and open on the nearest series that trades.
        TReportTStl* board = e2e::options::OpenBoard(d, f);
        ASSERT_NE(board, nullptr);
        const std::string csi300 = d.Ui([] {
            std::string name;
            const OptionsCalculator* calc = GetOptionsCalculator();
            for (const std::string& u : calc->GetUnderlyingNames())
                for (const std::string& m : calc->GetMonthsOf(u))
                    if (m.rfind("IO", 0) == 0) name = u;
            return name;
        });
        ASSERT_FALSE(csi300.empty());
        d.Ui([&] {
            board->XPComboBox2->setFocus();
            return 0;
        });
        auto underlying = [&] { return plat::QStringToGbk(board->XPComboBox2->currentText()); };
        const int underlyings = d.Ui([&] { return board->XPComboBox2->count(); });
        for (int i = 0; i < 2 * underlyings && d.Ui(underlying) != csi300; ++i)
            d.Key(board->XPComboBox2, i < underlyings ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(d.WaitFor("the CSI 300 options on the board",
                              [&] { return underlying() == csi300 && board->model.RowCount() > 0; }));
        const std::vector<std::string> offered = d.Ui([&] {
            std::vector<std::string> out;
            for (int i = 0; i < board->XPComboBox1->count(); ++i)
                out.push_back(board->XPComboBox1->itemText(i).toStdString());
            return out;
        });
        EXPECT_FALSE(HasIndexSeriesOf2612(offered)) << "the series that ended on Friday";
        EXPECT_EQ(d.Ui([&] { return board->XPComboBox1->currentText().toStdString(); }), "IO2701");
        // Its options trade: their quotes come to the board.
        const std::vector<STKPTR> shown =
            d.Ui([&] { return GetOptionsCalculator()->GetSeriesOptions(csi300, "IO2701"); });
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(d.WaitFor(
            "the quotes of IO2701's options",
            [&] {
                return std::any_of(shown.begin(), shown.end(),
                                   [](const STKPTR& o) { return o.GetQuote() && o.GetQuote()->last > 0; });
            },
            60000));
        d.SaveShot(f, "listing_roll_monday_board");
    });
}

// The Dalian exchange's February 2027 contracts end on the tenth trading day of the month by the program's
// holiday calendar (2027-02-22: the Spring Festival closes the exchanges from the 5th to the 12th), not on
// the tenth weekday: on the Friday after the holiday the 大商黑色系 list still holds i2702, and the program's
// own last trading day of it lies ahead.
E2E_TEST(ListingRoll, AContractOfTheSpringFestivalsMonthIsListedUntilItsLastTradingDayOnTheHolidayCalendar) {
    e2e::Session s({.chinaTime = 101500, .chinaDate = 20270219});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "国内期货", "大连商品期交所", "大商黑色系"}));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the list of 大商黑色系 with i2702", [&] {
            list = e2e::quotelist::ListShowing(d, "大商黑色系");
            return list && ListsContract(list, "i2702");
        }));
        EXPECT_TRUE(d.Ui([&] { return ListsContract(list, "i2703"); }));
        EXPECT_EQ(d.Ui([] { return YmdOfPacked(CalcContractExpiry(2100, "i2702", false)); }), 20270222u);
        d.SaveShot(f, "dce_list_after_the_spring_festival");
    });
}

// The order panel holds cu2612 on its last trading day (Tuesday 15 December 2026) while the program stays
// logged in into the next day: once the SHFE tables are reloaded without it, the panel holds no security
// and shows no prices, where the reloaded market's same index now belongs to another contract.
E2E_TEST(ListingRoll, TheOrderPanelHoldingAnEndedContractShowsNoPricesOnceItsMarketIsReloaded) {
    constexpr int kCuLast = 20261215, kCuNext = 20261216;
    const std::string ended = "cu2612";
    e2e::Session s(
        {.chinaTime = 100000, .chinaDate = kCuLast, .scriptTimeoutMs = 520000, .sharedClock = true});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        auto* box = Named<QComboBox>(d, "ComboBox1001");
        ASSERT_NE(box, nullptr);
        Edit(d, box->lineEdit(), ended);
        d.Key(box->lineEdit(), Qt::Key_Tab);
        ASSERT_TRUE(d.WaitFor("the panel shows cu2612's prices", [&] {
            return d.Ui([&] {
                return TradeView().Text(TradeCtl::ComboBox1001) == ended && OrderPanelStock.IsValid() &&
                       !TradeView().Text(TradeCtl::Hint1032).empty();
            });
        }));

        s.StandClockAt(kCuLast, 151000);
        s.StandClockAt(kCuNext, 93500);
        ASSERT_TRUE(d.WaitForClock(kCuNext, 93500));
        // A market's tables are reloaded within a few minutes of its new day, spread over five.
        ASSERT_TRUE(d.WaitFor(
            "the SHFE tables reloaded without cu2612",
            [&] { return d.Ui([&] { return !FindContract("cu2612"); }); }, 420000));
        std::string buy, sell;
        EXPECT_TRUE(d.WaitFor("the panel without a security",
                              [&] {
                                  return d.Ui([&] {
                                      buy = TradeView().Text(TradeCtl::Hint1032);
                                      sell = TradeView().Text(TradeCtl::Hint1033);
                                      return !OrderPanelStock.IsValid() && buy.empty() && sell.empty();
                                  });
                              }))
            << "buy " << buy << ", sell " << sell;
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::ComboBox1001); }), ended);
    });
}
