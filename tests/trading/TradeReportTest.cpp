// The report's statement readers on statements of every layout as the local trading server writes them
// and on hand-made edge cases; the closing statistics and the mark-to-market summary of a known run of
// trades; the page's escaping and number forms; the walk over the statement days.
#include "trading/connection/TradeReport.h"
#include "trading/connection/Tojidlg.h"

#include "StatementFixture.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateEdit>
#include <QRadioButton>

#include <cmath>
#include <cstring>
#include <string>

namespace {

double Sum(const std::vector<double>& v) {
    double s = 0;
    for (double x : v)
        s += x;
    return s;
}

// Every layout of the server's statement reads back the figures it was written from.
TEST(TradeReport, ReadsTheServersStatementsOfEveryLayout) {
    struct Case {
        const char* name;
        int kind;
        bool floating;
    } cases[] = {{"piped (D)", 0, false},
                 {"spaced (C)", 1, false},
                 {"client bill (A)", 2, false},
                 {"futures bill (B)", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            sim::StatementText(c.kind, "demo", "演示客户", SampleStatementDay(20261210), c.floating);
        TradeReportData r;
        StatementParse res = ParseStatement(c.kind, text, r);
        EXPECT_TRUE(res.read);
        EXPECT_TRUE(res.recognised);
        EXPECT_TRUE(res.error.empty()) << res.error;
        EXPECT_EQ(res.longLines, 0);
        EXPECT_EQ(r.Account, "demo");
        EXPECT_EQ(r.HolderName, G("演示客户"));
        ASSERT_EQ(r.PriceBegin.size(), 2u);
        EXPECT_DOUBLE_EQ(r.PriceBegin[0].Equity, 1000000);
        EXPECT_DOUBLE_EQ(r.PriceBegin[1].Equity, 1005637.5);
        ASSERT_EQ(r.PriceEnd.size(), 1u);
        EXPECT_DOUBLE_EQ(r.PriceEnd[0].Equity, 1005637.5);
        EXPECT_DOUBLE_EQ(Sum(r.ChuRuJin), 5000);
        EXPECT_DOUBLE_EQ(Sum(r.ShouXuFei), 12.5);
        ASSERT_EQ(r.KeYongZiJin.size(), 1u);
        EXPECT_DOUBLE_EQ(r.KeYongZiJin[0], 990000.25);
        ASSERT_EQ(r.BaoZhengJin.size(), 1u);
        EXPECT_DOUBLE_EQ(r.BaoZhengJin[0], 15637.25);
        EXPECT_DOUBLE_EQ(Sum(r.PingCangYingKui), 800);
        ASSERT_EQ(r.ChiCangYingKui.size(), 1u);
        EXPECT_DOUBLE_EQ(r.ChiCangYingKui[0], -150);

        ASSERT_EQ(r.ChengJiaoJiLu.size(), 2u);
        const ReportTrade& t = r.ChengJiaoJiLu[1];
        EXPECT_STREQ(t.TradeDate, "20261210");
        EXPECT_NE(std::string(t.Commodity).find("rb2605"), std::string::npos) << t.Commodity;
        EXPECT_EQ(std::string(t.Side), G("卖"));
        EXPECT_DOUBLE_EQ(t.Price, 3540);
        EXPECT_EQ(t.Volume, 2);
        EXPECT_DOUBLE_EQ(t.Amount, 70800);
        EXPECT_DOUBLE_EQ(t.Commission, 5.5);
        EXPECT_EQ(std::string(t.OpenClose), G("平仓"));
        if (c.kind != 1) EXPECT_STREQ(t.TradeNo, "12");
        if (c.kind <= 1) EXPECT_DOUBLE_EQ(t.CloseProfit, 800);
        EXPECT_EQ(std::string(t.Exchange), G("上期所"));

        ASSERT_EQ(r.PingCangMingXi.size(), 1u);
        const ReportClosing& cl = r.PingCangMingXi[0];
        EXPECT_STREQ(cl.CloseDate, "20261210");
        EXPECT_DOUBLE_EQ(cl.ClosePrice, 3540);
        EXPECT_DOUBLE_EQ(cl.OpenPrice, 3500);
        EXPECT_EQ(cl.Volume, 2);
        EXPECT_DOUBLE_EQ(cl.PreSettle, 3520);
        EXPECT_DOUBLE_EQ(cl.CloseProfit, 800);
        if (!c.floating) EXPECT_STREQ(cl.OpenDate, "20261209");

        if (c.kind == 0) {
            ASSERT_EQ(r.ChiCangMingXi.size(), 1u);
            const ReportPositionD& p = r.ChiCangMingXi[0];
            EXPECT_NE(std::string(p.Commodity).find("rb2610"), std::string::npos);
            EXPECT_EQ(p.BuyLots, 3);
            EXPECT_DOUBLE_EQ(p.BuyAverage, 3612.5);
            EXPECT_DOUBLE_EQ(p.Profit, -150);
            EXPECT_DOUBLE_EQ(p.Margin, 15637.25);
            EXPECT_EQ(std::string(p.Hedge), G("投机"));
        } else {
            ASSERT_EQ(r.ChiCangMingXiJsd.size(), 1u);
            const ReportPosition& p = r.ChiCangMingXiJsd[0];
            EXPECT_NE(std::string(p.Commodity).find("rb2610"), std::string::npos);
            EXPECT_EQ(p.BuyLots, 3);
            EXPECT_DOUBLE_EQ(p.BuyAverage, 3612.5);
            EXPECT_DOUBLE_EQ(p.Settlement, 3595);
            EXPECT_DOUBLE_EQ(p.Profit, -150);
            EXPECT_DOUBLE_EQ(p.Margin, 15637.25);
        }
    }
}

// Two statements add up: the running lists hold both, the last-statement lists the second only.
TEST(TradeReport, ConsecutiveStatementsAddUp) {
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        TradeReportData r;
        sim::DayRecord a = SampleStatementDay(20261209), b = SampleStatementDay(20261210);
        b.funds.preBalance = a.funds.balance;
        b.funds.balance = 1010000;
        b.funds.available = 995000;
        b.funds.margin = 15000;
        b.positions[0].buyQty = 1;
        ParseStatement(kind, sim::StatementText(kind, "demo", "x", a, false), r);
        ParseStatement(kind, sim::StatementText(kind, "demo", "x", b, false), r);
        EXPECT_EQ(r.ChengJiaoJiLu.size(), 4u);
        EXPECT_EQ(r.PingCangMingXi.size(), 2u);
        EXPECT_DOUBLE_EQ(Sum(r.ChuRuJin), 10000);
        EXPECT_DOUBLE_EQ(Sum(r.ShouXuFei), 25);
        EXPECT_DOUBLE_EQ(Sum(r.PingCangYingKui), 1600);
        ASSERT_EQ(r.PriceBegin.size(), 3u);
        EXPECT_DOUBLE_EQ(r.PriceBegin[0].Equity, 1000000);
        EXPECT_DOUBLE_EQ(r.PriceBegin[2].Equity, 1010000);
        EXPECT_DOUBLE_EQ(r.PriceEnd.at(0).Equity, 1010000);
        EXPECT_DOUBLE_EQ(r.KeYongZiJin.at(0), 995000);
        EXPECT_DOUBLE_EQ(r.BaoZhengJin.at(0), 15000);
        if (kind == 0)
            EXPECT_EQ(r.ChiCangMingXi.at(0).BuyLots, 1);
        else
            EXPECT_EQ(r.ChiCangMingXiJsd.at(0).BuyLots, 1);
    }
}

TEST(TradeReport, ClientBillEdgeCases) {
    const std::string head = G("客户帐单_交易编码：A1\n资产帐号：A1\n资产帐号 客户名称 结算日期 币种\n"
                               "A1 张三 20261210 人民币\n客户帐单_资金清单\n期初权益 入金 出金\n");
    struct Case {
        const char* name;
        std::string funds;
        std::vector<double> begin;
        std::vector<double> inOut;
        double fee, end, avail, margin;
        bool hasEnd;
    } cases[] = {
        {"the figures in their columns",
         "1000 0 50 3.5 0 1200 900 0 300 0 0",
         {1000, 1200},
         {-50},
         3.5,
         1200,
         900,
         300,
         true},
        {"a word in the fifth column keeps the first four",
         "1000 10 0 3.5 abc 1200 900 0 300 0",
         {1000},
         {10},
         3.5,
         0,
         0,
         0,
         false},
        {"the risk's percent sign does not shift the columns",
         "1000 0 0 1 0 1200 900 0 300 12.5% 7",
         {1000, 1200},
         {},
         1,
         1200,
         900,
         300,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeReportData r;
        ParseClientBill(head + c.funds + "\n", r);
        ASSERT_EQ(r.PriceBegin.size(), c.begin.size());
        EXPECT_DOUBLE_EQ(r.PriceBegin[0].Equity, c.begin[0]);
        EXPECT_STREQ(r.PriceBegin[0].Date, "20261210");
        if (c.begin.size() > 1) EXPECT_DOUBLE_EQ(r.PriceBegin[1].Equity, c.begin[1]);
        EXPECT_EQ(r.ChuRuJin, c.inOut);
        EXPECT_DOUBLE_EQ(r.ShouXuFei.at(0), c.fee);
        if (c.hasEnd) {
            EXPECT_DOUBLE_EQ(r.PriceEnd.at(0).Equity, c.end);
            EXPECT_DOUBLE_EQ(r.KeYongZiJin.at(0), c.avail);
            EXPECT_DOUBLE_EQ(r.BaoZhengJin.at(0), c.margin);
        } else {
            EXPECT_TRUE(r.PriceEnd.empty() && r.KeYongZiJin.empty() && r.BaoZhengJin.empty());
        }
        EXPECT_EQ(r.Account, "A1");
    }
    // Short forms of the trade and closing tables; a leading-number position row.
    TradeReportData r;
    ParseClientBill(head + "1 0 0 0 0 1 1 0 0 0\n" +
                        G("客户帐单_成交记录\n成交日期 交易所 商品 成交编号 买卖 成交价 手数 开平 手续费\n"
                          "20261210 上期所 cu2605 88 卖 70000 1 平仓 3\n合计\n"
                          "客户帐单_转让盈亏单\n转让日期 交易所 商品 买卖 转让价 开仓价 手数 昨结算 转让盈亏 "
                          "投保 开仓日期\n"
                          "20261210 上期所 cu2605 卖 70000 69000 1 69500 2500 投机 20261201\n合计\n"
                          "客户帐单_持仓盈亏单\n1 cu2606 2 70100 0 0 70200 70000 1000 14000\n合计\n"),
                    r);
    ASSERT_EQ(r.ChengJiaoJiLu.size(), 1u);
    EXPECT_DOUBLE_EQ(r.ChengJiaoJiLu[0].Amount, 0);
    EXPECT_DOUBLE_EQ(r.ChengJiaoJiLu[0].Commission, 3);
    EXPECT_EQ(std::string(r.ChengJiaoJiLu[0].OpenClose), G("平仓"));
    ASSERT_EQ(r.PingCangMingXi.size(), 1u);
    EXPECT_STREQ(r.PingCangMingXi[0].TradeNo, "");
    EXPECT_EQ(std::string(r.PingCangMingXi[0].Side), G("卖"));
    EXPECT_DOUBLE_EQ(r.PingCangMingXi[0].CloseProfit, 2500);
    EXPECT_STREQ(r.PingCangMingXi[0].OpenDate, "20261201");
    ASSERT_EQ(r.ChiCangMingXiJsd.size(), 1u);
    EXPECT_STREQ(r.ChiCangMingXiJsd[0].Commodity, "cu2606");
    EXPECT_DOUBLE_EQ(r.ChiCangMingXiJsd[0].Profit, 1000);
    EXPECT_DOUBLE_EQ(r.ChiCangYingKui.at(0), 1000);
    EXPECT_DOUBLE_EQ(r.PingCangYingKui.at(0), 2500);
}

// The unsettled form of a client bill reads exactly as the futures bill, with nothing added by the
// client-bill reader.
TEST(TradeReport, FloatingClientBillIsReadAsFuturesBill) {
    const std::string text = sim::StatementText(2, "demo", "x", SampleStatementDay(20261210), true);
    TradeReportData a, b;
    ParseClientBill(text, a);
    ParseFuturesBill(text, b);
    EXPECT_EQ(a.ChengJiaoJiLu.size(), b.ChengJiaoJiLu.size());
    EXPECT_EQ(a.PingCangYingKui, b.PingCangYingKui);
    EXPECT_EQ(a.ChiCangYingKui, b.ChiCangYingKui);
    EXPECT_EQ(a.ShouXuFei, b.ShouXuFei);
}

TEST(TradeReport, PipedStatementEdgeCases) {
    // A date seen before ends the statement at once.
    TradeReportData r;
    const std::string day = sim::StatementText(0, "demo", "x", SampleStatementDay(20261210), false);
    ParsePipedStatement(day, r);
    ParsePipedStatement(day, r);
    EXPECT_EQ(r.ChengJiaoJiLu.size(), 2u);
    EXPECT_EQ(r.TongJiRiQi.size(), 1u);

    // Small figures are kept: a zero position profit replaces the last one, a commission of 0.5 counts,
    // and the margin after "保证金占用" is read even below one.
    TradeReportData s;
    s.ChiCangYingKui = {99};
    ParsePipedStatement(G("日期：20261211\n持仓盯市盈亏 0.00 客户权益 5000.00\n"
                          "手 续 费 0.50 保证金占用 0.80 追加保证金 0.00\n"
                          "出 入 金 0.00 期末结存 5000.00 可用资金 4999.20\n"),
                        s);
    EXPECT_EQ(s.ChiCangYingKui, std::vector<double>{0});
    EXPECT_EQ(s.ShouXuFei, std::vector<double>{0.5});
    EXPECT_EQ(s.BaoZhengJin, std::vector<double>{0.8});
    EXPECT_TRUE(s.ChuRuJin.empty());
    EXPECT_DOUBLE_EQ(s.PriceEnd.at(0).Equity, 5000);
    EXPECT_DOUBLE_EQ(s.KeYongZiJin.at(0), 4999.2);

    // "基础保证金" before any figure after "保证金占用" leaves the margin alone.
    TradeReportData m;
    m.BaoZhengJin = {7};
    ParsePipedStatement(G("手 续 费 3 保证金占用 基础保证金 9\n"), m);
    EXPECT_EQ(m.BaoZhengJin, std::vector<double>{7});
    EXPECT_EQ(m.ShouXuFei, std::vector<double>{3});
}

// Outside text: over-long lines and columns, binary bytes, missing columns, numbers out of range.
TEST(TradeReport, MalformedStatementsAreBoundedAndReported) {
    struct Case {
        const char* name;
        int kind;
        std::string text;
        bool recognised;
        int longLines;
    } cases[] = {
        {"empty", 0, "", false, 0},
        {"not a statement", 1, "hello\nworld\n", false, 0},
        {"binary", 2, std::string("\0\xff\xfe|||\x81", 8), false, 0},
        {"a long line does not end the statement", 0,
         std::string(5000, 'x') + "\n" +
             G("日期：20261210\n成交记录\n|20261210|a|b|c|d|e|1|2|3|f|4|5|6|\n|共1条|\n"),
         true, 1},
        {"a column wider than its field", 0,
         G("成交记录\n|") + std::string(300, 'Z') + G("|上期所|") + std::string(200, '\xb0') +
             "|c|d|e|1|2|3|f|4|5|6|\n",
         true, 0},
        {"huge numbers", 1,
         G("成交记录\n20261210 x a b 卖 1e999 99999999999999 平仓 -1e400 nan 投机 inf\n共1条\n"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeReportData r;
        StatementParse res = ParseStatement(c.kind, c.text, r);
        EXPECT_EQ(res.recognised, c.recognised);
        EXPECT_EQ(res.error.empty(), c.recognised);
        EXPECT_EQ(res.longLines, c.longLines);
        for (const ReportTrade& t : r.ChengJiaoJiLu) {
            EXPECT_LT(std::strlen(t.Commodity), sizeof(t.Commodity));
            EXPECT_LT(std::strlen(t.TradeDate), sizeof(t.TradeDate));
            EXPECT_TRUE(std::isfinite(t.Price) && std::isfinite(t.Amount) && std::isfinite(t.CloseProfit));
        }
    }
    // A statement ends after 50 empty lines; 49 do not end it.
    for (int blanks : {49, 50}) {
        TradeReportData r;
        ParseSpacedStatement(
            G("成交记录\n") + std::string(blanks, '\n') + G("20261210 x a b 卖 1 1 开仓 1 1 投机 0\n"), r);
        EXPECT_EQ(r.ChengJiaoJiLu.size(), blanks < 50 ? 1u : 0u) << blanks;
    }
}

TEST(TradeReport, StatisticsOfAKnownRunOfTrades) {
    auto closing = [](const char* commodity, const char* side, int lots, double profit, const char* no) {
        ReportClosing c{};
        std::strcpy(c.Commodity, commodity);
        std::strcpy(c.Side, plat::Utf8ToGbk(side).c_str());
        std::strcpy(c.TradeNo, no);
        c.Volume = lots;
        c.CloseProfit = profit;
        return c;
    };
    // Kind 2, from the closings: a sell of 2 lots at +100, a buy of 1 at -30, a buy at exactly 0.
    TradeReportData r;
    r.PingCangMingXi = {closing("cu", "卖", 2, 100, ""), closing("cu", "买", 1, -30, ""),
                        closing("rb", "买", 1, 0, "")};
    BuildCloseStatistics(2, r);
    ASSERT_EQ(r.PingCangTongJi.size(), 2u);
    const CloseStatistics& cu = r.PingCangTongJi[0];
    EXPECT_EQ(cu.All.Closes, 2);
    EXPECT_EQ(cu.All.Lots, 3);
    EXPECT_DOUBLE_EQ(cu.All.Profit, 70);
    EXPECT_EQ(cu.Long.Lots, 2);
    EXPECT_DOUBLE_EQ(cu.LongWins.Profit, 100);
    EXPECT_EQ(cu.Short.Closes, 1);
    EXPECT_DOUBLE_EQ(cu.ShortLosses.Profit, -30);
    EXPECT_EQ(r.PingCangTongJi[1].ShortWins.Closes, 1); // a profit of 0 is a win

    // A damaged statement's absurd lot counts saturate the sums instead of overflowing them.
    TradeReportData big;
    big.PingCangMingXi = {closing("cu", "卖", INT32_MAX, 1, ""), closing("cu", "卖", INT32_MAX, 1, ""),
                          closing("rb", "买", INT32_MIN, -1, ""), closing("rb", "买", -5, -1, "")};
    BuildCloseStatistics(2, big);
    ASSERT_EQ(big.PingCangTongJi.size(), 2u);
    EXPECT_EQ(big.PingCangTongJi[0].All.Lots, INT32_MAX);
    EXPECT_EQ(big.PingCangTongJi[0].All.Closes, 2);
    EXPECT_EQ(big.PingCangTongJi[1].Short.Lots, INT32_MIN);
    // So does the page's total over the commodities.
    TradeReportData huge;
    huge.PingCangMingXi = {closing("cu", "卖", INT32_MAX, 1, ""), closing("rb", "卖", INT32_MAX, 1, "")};
    BuildCloseStatistics(2, huge);
    huge.ChengJiaoJiLu.push_back(ReportTrade{}); // the statistics table stands on a page with trades
    const std::string page = BuildReportPage(ReportPageInfo{}, huge);
    EXPECT_NE(page.find("<strong>2147483647</strong>"), std::string::npos);

    // Other kinds, from the trades: a closing trade without its own profit takes the sum of its closings;
    // one with a profit of 5 keeps it, and the pass goes on past it; an opening trade never counts.
    auto trade = [](const char* oc, const char* side, const char* no, double profit) {
        ReportTrade t{};
        std::strcpy(t.Commodity, "cu");
        std::strcpy(t.OpenClose, plat::Utf8ToGbk(oc).c_str());
        std::strcpy(t.Side, plat::Utf8ToGbk(side).c_str());
        std::strcpy(t.TradeNo, no);
        t.Volume = 1;
        t.CloseProfit = profit;
        return t;
    };
    TradeReportData k;
    k.ChengJiaoJiLu = {trade("开仓", "卖", "1", 0), trade("平仓", "卖", "7", 5), trade("平仓", "卖", "8", 0),
                       trade("平仓", "买", "", 0)};
    k.PingCangMingXi = {closing("cu", "卖", 1, 40, "8"), closing("cu", "卖", 1, 2, "8"),
                        closing("cu", "卖", 1, 9, "7")};
    BuildCloseStatistics(0, k);
    EXPECT_DOUBLE_EQ(k.ChengJiaoJiLu[1].CloseProfit, 5);
    EXPECT_DOUBLE_EQ(k.ChengJiaoJiLu[2].CloseProfit, 42);
    ASSERT_EQ(k.PingCangTongJi.size(), 1u);
    EXPECT_EQ(k.PingCangTongJi[0].All.Closes, 3);
    EXPECT_DOUBLE_EQ(k.PingCangTongJi[0].Long.Profit, 47);
    EXPECT_EQ(k.PingCangTongJi[0].Short.Closes, 1);

    // Mark to market: closing + commissions - opening - money in/out - closing profits.
    TradeReportData m;
    m.PriceBegin = {{"", 1000}, {"", 1100}};
    m.PriceEnd = {{"", 1250}};
    m.ShouXuFei = {5, 5};
    m.ChuRuJin = {100};
    m.PingCangYingKui = {30};
    SumMarkToMarket(m);
    EXPECT_EQ(m.DingShiYingKuiHuiZong, std::vector<double>{1250 + 10 - 1000 - 100 - 30});

    // Closings in date order.
    TradeReportData s;
    s.PingCangMingXi = {closing("a", "买", 1, 0, ""), closing("b", "买", 1, 0, "")};
    std::strcpy(s.PingCangMingXi[0].CloseDate, "20261211");
    std::strcpy(s.PingCangMingXi[1].CloseDate, "20261209");
    SortClosings(s);
    EXPECT_STREQ(s.PingCangMingXi[0].Commodity, "b");
}

TEST(TradeReport, PageEscapesStatementTextAndKeepsEveryDigit) {
    TradeReportData r;
    ReportTrade t{};
    std::strcpy(t.Commodity, "<script>x</script>");
    std::strcpy(t.OpenClose, plat::Utf8ToGbk("平仓").c_str());
    std::strcpy(t.Side, plat::Utf8ToGbk("卖").c_str());
    t.Volume = 1;
    t.CloseProfit = 1234567.8;
    r.ChengJiaoJiLu = {t};
    BuildCloseStatistics(0, r);
    ReportPositionD p{};
    std::strcpy(p.Commodity, "a&b\"c'");
    p.SellLots = 2;
    p.Profit = 0;
    r.ChiCangMingXi = {p};
    ReportClosing c{};
    std::strcpy(c.Commodity, "<img src=x onerror=y>");
    std::strcpy(c.CloseDate, "20261210");
    std::strcpy(c.OpenDate, "20261210");
    c.PreSettle = 4321;
    r.PingCangMingXi = {c};
    r.PriceBegin = {{"", 1234567.8}};
    ReportPageInfo info;
    info.account = "<b>acc</b>";
    info.holder = plat::Utf8ToGbk("张三<i>");
    info.startDate = "20261201";
    info.endDate = "20261210";
    info.chartImage = "images/Report_05.bmp";
    const std::string page = plat::GbkToUtf8(BuildReportPage(info, r));
    for (const char* section : {"nav\">交易统计", "nav\">期末持仓", "nav\">转让记录"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("<b>acc"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("a&amp;b&quot;c&#39;"), std::string::npos);
    EXPECT_NE(page.find("张三&lt;i&gt;"), std::string::npos);
    EXPECT_NE(page.find("账号: &lt;b&gt;acc&lt;/b&gt;<br/></td>"), std::string::npos);
    EXPECT_NE(page.find(">1234567.80</td>"), std::string::npos); // the summary
    EXPECT_NE(page.find("<strong>1234567.8</strong>"), std::string::npos);
    EXPECT_EQ(page.find("e+06"), std::string::npos);
    // A position with short lots only: blank buy cells; a profit of 0 in the green span.
    EXPECT_NE(page.find("<td bgcolor=\"#f5f5f5\">&nbsp;</td>\n<td bgcolor=\"#f5f5f5\">&nbsp;</td>\n"
                        "<td bgcolor=\"#f5f5f5\">2</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<span class=\"green\">0</span>"), std::string::npos);
    // Opened and closed the same day: no previous settlement.
    EXPECT_EQ(page.find("4321"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"images/Report_05.bmp\"/>"), std::string::npos);

    // No trades, positions or closings: the head, the summary and the footer only.
    const std::string bare = plat::GbkToUtf8(BuildReportPage(info, TradeReportData{}));
    EXPECT_EQ(bare.find("nav\">交易统计"), std::string::npos);
    EXPECT_EQ(bare.find("nav\">期末持仓"), std::string::npos);
    EXPECT_EQ(bare.find("nav\">转让记录"), std::string::npos);
    EXPECT_NE(bare.find("报告说明"), std::string::npos);
    EXPECT_NE(bare.find("<td width=\"39%\" bgcolor=\"#FFFFFF\">0</td>"), std::string::npos);
}

TEST(TradeReport, NumberForms) {
    EXPECT_EQ(PlainNumber(0), "0");
    EXPECT_EQ(PlainNumber(-0.0), "0");
    EXPECT_EQ(PlainNumber(1234567.8), "1234567.8");
    EXPECT_EQ(PlainNumber(101.235), "101.235");
    EXPECT_EQ(PlainNumber(-30), "-30");
    EXPECT_EQ(CollapseBlanks('|', "a  b\t c"), "a|b|c");
    EXPECT_EQ(RemoveBlanks("| a | b |"), "|a|b|");
}

// The statement days: trading days of the range, stopping before the limit.
TEST(TradeReport, StatementDaysWalk) {
    auto weekday = [](int ymd) {
        // 2026-12-07 is a Monday.
        int n = 0;
        for (int d = 20261207; d != ymd; d = AddDays(d, d < ymd ? 1 : -1))
            n += ymd > 20261207 ? 1 : -1;
        int w = ((n % 7) + 7) % 7;
        return w < 5;
    };
    auto walk = [&](const std::string& end, int days, int limit) {
        std::vector<std::string> out;
        std::string cur;
        int counter = 0;
        for (int i = 0; i < 100; ++i) {
            NextStatementDate(cur, end, days, counter, limit, weekday);
            if (cur.empty()) break;
            out.push_back(cur);
        }
        return out;
    };
    // A week asked on Monday 2026-12-14: Monday 12-07 through Friday 12-11.
    EXPECT_EQ(walk("20261213", 7, 20261214),
              (std::vector<std::string>{"20261207", "20261208", "20261209", "20261210", "20261211"}));
    // A range reaching the market's trading day stops the day before it.
    EXPECT_EQ(walk("20261211", 3, 20261210), (std::vector<std::string>{"20261209"}));
    // One day that is a Sunday: none; that is a Wednesday: that day.
    EXPECT_TRUE(walk("20261213", 1, 20261231).empty());
    EXPECT_EQ(walk("20261209", 1, 20261231), std::vector<std::string>{"20261209"});
    // Without a limit no day qualifies.
    EXPECT_TRUE(walk("20261209", 3, 0).empty());
    EXPECT_EQ(AddDays(20261231, 1), 20270101);
    EXPECT_EQ(AddDays(20240301, -1), 20240229);
}

// The window opens with 最近一周 ticked and the two dates at the last thirty days up to today; 最近一月,
// 从 … 到 and 最近一周 again only choose the range: the dates stay as the user left them.
TEST(TradeReport, TheDatesStandAtTheLastThirtyDaysAndTheRecentRangesLeaveThem) {
    TTongJiDlg dlg(nullptr);
    auto* from = dlg.findChild<QDateEdit*>("DateTimePicker1");
    auto* to = dlg.findChild<QDateEdit*>("DateTimePicker2");
    ASSERT_TRUE(from && to);
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(dlg.findChild<QRadioButton*>("XPRadioButton2")->isChecked());
    EXPECT_EQ(from->date(), today.addDays(-30));
    EXPECT_EQ(to->date(), today);
    for (const char* radio : {"XPRadioButton3", "XPRadioButton4", "XPRadioButton2"}) {
        SCOPED_TRACE(radio);
        dlg.findChild<QRadioButton*>(radio)->click();
        EXPECT_TRUE(dlg.findChild<QRadioButton*>(radio)->isChecked());
        EXPECT_EQ(from->date(), today.addDays(-30));
        EXPECT_EQ(to->date(), today);
    }
}

} // namespace

// Statement text reaches the HTML page escaped: a GBK lead byte carries only a real trail byte with it,
// never the '<' of a tag.
TEST(TradeReportHtml, EscapingKeepsCharactersAndNeverPassesATag) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;"},
        {"\xD6\xD0\xCE\xC4", "\xD6\xD0\xCE\xC4"},         // two characters kept as they are
        {"\x81<script>", "?&lt;script&gt;"},               // a lead byte before '<'
        {"x\xD6", "x?"},                                    // a lead byte at the end
        {"\xD6\x7F", "?\x7F"},                              // 0x7F is no trail byte
        {"\xD6\x40", "\xD6\x40"},                           // the lowest trail byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

// The equity chart's axis: five labels from the lowest up, never the same label twice, the top one
// covering the highest equity, for flat, rising, small and missing curves.
TEST(TradeReport, EquityAxisNeverRepeatsALabel) {
    struct Case {
        const char* name;
        std::vector<double> equity;
        const char* lowest; // the first label, "" when any
        const char* top;    // the last label
    };
    const Case cases[] = {
        {"flat million", {1000000, 1000000, 1000000}, "92.00", "100.00"},
        {"almost flat", {1000000, 1000100, 1000050}, "", "110.00"},
        {"rising", {800000, 900000, 1000000}, "", "100.00"},
        {"no equity", {0, 0}, "", "1.00"},
        {"small flat", {1200, 1200}, "", "0.12"},
        {"one day", {3456789}, "", "350.00"},
        {"losses below zero", {-2000, 100}, "", "0.01"},
    };
    for (const Case& c : cases) {
        std::vector<ReportEquity> curve;
        for (double e : c.equity) {
            ReportEquity r{};
            r.Equity = e;
            curve.push_back(r);
        }
        double top = 0, bottom = 0;
        EquityAxisRange(curve, &top, &bottom);
        EXPECT_GT(top, bottom) << c.name;
        for (double e : c.equity) {
            EXPECT_LE(e, top) << c.name;
            EXPECT_GE(e, bottom) << c.name;
        }
        const std::vector<std::string> labels = EquityAxisLabels(top, bottom);
        ASSERT_EQ(labels.size(), 5u) << c.name;
        for (size_t i = 1; i < labels.size(); ++i)
            EXPECT_LT(std::atof(labels[i - 1].c_str()), std::atof(labels[i].c_str())) << c.name << " " << labels[i];
        if (*c.lowest) {
            EXPECT_EQ(labels.front(), c.lowest) << c.name;
        }
        EXPECT_EQ(labels.back(), c.top) << c.name;
    }
}
