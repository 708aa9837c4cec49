// Cross-instrument references: parsing "CODE$FIELD" with its errors, and reading another contract's
// series from the local data set of the simulated market, lined up by time with the chart's bars,
// also where that contract lacks bars; subscriptions follow the calculations and end with the formula.
#include "FormulaFixture.h"

#include "DataSet.h"
#include "HistoryFiles.h"
#include "formula/IndexDraw.h"
#include "formula/IndexRefother.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketFiles.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"
#include "platform/Window.h"

namespace {

// One row of the error table. Position is a zero-based offset into the formula and length the
// number of characters marked from there, so for X:"CU2609$CLOSE; position 2 is the opening quote.
struct RefError {
    const char* formula;
    const char* message;
    int32_t position;
    int32_t length;
};

TEST(CrossReference, ParseErrorsMarkTheirPart) {
    // The mark tells which part is wrong. A missing field marks the $ sign itself (9, 1), while an
    // unknown field marks the name after it (10, 6 for NOSUCH). A comment or blank before the $
    // does not count as a code, so the $ is marked where it stands, at 8. In the third row the $
    // inside the second quoted part does not serve the first, which is marked at its own quote.
    // The last two rows show that a reference is refused directly after an operand and as the
    // period of MA.
    const RefError cases[] = {
        {"X:\"CU2609$CLOSE;", "语法错误，无与之匹配的 \" 。", 2, 1},
        {"X:\"CU2609 CLOSE\";", "语法错误，目前仅支持跨品种数据调用。", 2, 1},
        {"X:\"CU2609\"+\"A$C\";", "语法错误，目前仅支持跨品种数据调用。", 2, 1},
        {"X:\"$CLOSE\";", "语法错误，请指定需要引用数据的品种代码。", 3, 1},
        {"X:\" {c} $CLOSE\";", "语法错误，请指定需要引用数据的品种代码。", 8, 1},
        {"X:\"CU2609$\";", "语法错误，请指定需要引用的数据类型。", 9, 1},
        {"X:\"CU2609$ {c} \";", "语法错误，请指定需要引用的数据类型。", 9, 1},
        {"X:\"CU26091$CLOSE\";", "语法错误，品种代码太长。", 3, 7},
        {"X:\"SX600000$CLOSE\";", "语法错误，品种代码太长。", 3, 8},
        {"X:\"SH60000A$CLOSE\";", "语法错误，品种代码太长。", 3, 8},
        {"X:\"CU2609$MA\";", "语法错误，数据类型不可引用。", 10, 2},
        {"X:\"CU2609$NOSUCH\";", "语法错误，指定的数据类型不存在。", 10, 6},
        {"X:C \"CU2609$CLOSE\";", "语法错误。", 4, 1},
        {"X:MA(C,\"CU2609$CLOSE\");", "语法错误。", 7, 1},
    };
    for (const RefError& c : cases) {
        // A new index for each row keeps the error text and position of one row out of the next.
        // Compiling with true leaves out the lookup of the code, so no market is needed and the
        // errors come from the parsing alone.
        CQzIndex idx;
        EXPECT_FALSE(idx.Compile(c.formula, true)) << c.formula;
        EXPECT_EQ(ErrorOf(idx), c.message) << c.formula;
        EXPECT_EQ(idx.errorPos, c.position) << c.formula;
        EXPECT_EQ(idx.errorLen, c.length) << c.formula;
    }
}

TEST(CrossReference, CodesAreCheckedOnlyWhenAsked) {
    TestMarkets markets;
    int shfe = markets.AddMarket(2000, MARKET_TYPE_FUTURES, "SHFE", {100});
    markets.AddStock(shfe, "cu2609", 0, 1, "cu2609");
    CQzIndex idx;
    // With false the code must exist in a loaded market. The mark covers the code alone, without
    // the quote before it or the field after it: offset 3, six characters.
    EXPECT_FALSE(idx.Compile("X:\"AG2609$CLOSE\";", false));
    EXPECT_EQ(ErrorOf(idx), "错误，指定的品种不存在。");
    EXPECT_EQ(idx.errorPos, 3);
    EXPECT_EQ(idx.errorLen, 6);
    // The same formula compiles with true, and the unresolved reference then holds market 255 and
    // no agent. This compile also has to clear the error that the failed one left in the same
    // index.
    ASSERT_TRUE(idx.Compile("X:\"AG2609$CLOSE\";", true)) << ErrorOf(idx);
    const CQzIndexRefother* r = idx.lines->expression->GetRefother(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->market, 255);
    EXPECT_STREQ(r->code, "AG2609");
    EXPECT_EQ(r->agent, -1);
    // Blanks around the code and the field are dropped and case does not matter: the market lists
    // cu2609, the lookup still finds it, and the reference keeps the code in capitals.
    ASSERT_TRUE(idx.Compile("X:\" cu2609 $ close \"*2;", false)) << ErrorOf(idx);
    EXPECT_STREQ(idx.lines->expression->GetRefother(0)->code, "CU2609");
    ASSERT_TRUE(idx.Compile("X:\"sh600000$VOL\";", true)) << ErrorOf(idx);
    // Fetched again because the earlier pointer belongs to the expression of a previous compile.
    // The sh prefix is split off, so the stored code is just the six digits.
    r = idx.lines->expression->GetRefother(0);
    EXPECT_EQ(r->market, 255) << "no Shanghai market is loaded";
    EXPECT_STREQ(r->code, "600000");
    EXPECT_FALSE(idx.Compile("X:\"SZ000001$C\";", false)) << "no Shenzhen market is loaded";
}

// SH and SZ name the exchanges by their market codes, wherever their markets stand in the table (here
// after the futures markets, as the operator lists them).
TEST(CrossReference, ExchangePrefixesFindTheirMarketByItsCode) {
    TestMarkets markets;
    // The futures market is added first, so a lookup that took SH or SZ for a fixed place in the
    // table would land on the wrong market.
    int shfe = markets.AddMarket(2000, MARKET_TYPE_FUTURES, "SQS", {100});
    markets.AddStock(shfe, "cu2609", 0, 1, "cu2609");
    int sh = markets.AddMarket(MARKET_SH, MARKET_TYPE_STOCK, "SH", {10, 20});
    markets.AddStock(sh, "600000", 1, 1, "600000");
    int sz = markets.AddMarket(MARKET_SZ, MARKET_TYPE_STOCK, "SZ", {10, 20});
    markets.AddStock(sz, "000001", 1, 1, "000001");
    // The market expected is the value AddMarket returned, not MARKET_SH or MARKET_SZ. Rows that
    // must not compile leave it at 0, which is never compared.
    struct Case {
        const char* formula;
        bool compiles;
        int market;
    } cases[] = {
        {"A:\"SH600000$CLOSE\";", true, sh}, {"A:\"sz000001$CLOSE\";", true, sz},
        {"A:\"600000$CLOSE\";", true, 255},  {"A:\"SH000001$CLOSE\";", false, 0},
        {"A:\"SZ600000$CLOSE\";", false, 0},
    };
    // A prefix confines the search to its exchange: SH000001 fails although 000001 is listed under
    // SZ. Without a prefix 600000 compiles even with the check on, but its market stays 255.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        CQzIndex idx;
        EXPECT_EQ(idx.Compile(c.formula, false), c.compiles) << ErrorOf(idx);
        if (!c.compiles) {
            EXPECT_EQ(ErrorOf(idx), "错误，指定的品种不存在。");
            // A failed compile has no expression to look into, so the row ends here.
            continue;
        }
        EXPECT_EQ(idx.lines->expression->GetRefother(0)->market, c.market);
    }
}

TEST(CrossReference, FindBarAtOrBeforeMatchesTimesExactlyOrTheBarBefore) {
    std::vector<KLineBar> bars = BarsFromCloses({1, 2, 3, 4});
    const uint32_t t0 = bars[0].time;
    // The result is an index into the bars, and -1 stands for no bar at or before the time. An
    // empty series and a time before the first bar both give it.
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 0, t0), -1);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 4, t0 - 1), -1);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 4, t0), 0);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 4, bars[2].time), 2);
    // Five past the third bar still lies before the fourth, so the earlier bar is the answer. A
    // time beyond the last bar gives the last one, however far beyond it lies.
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 4, bars[2].time + 5), 2);
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), 4, bars[3].time + 1000), 3);
    // Runs through the lengths 1 to 4 and each position in them, so the first, middle and last
    // bars are hit with odd and even counts.
    for (uint32_t n = 1; n <= 4; ++n)
        for (uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(FindBarAtOrBefore(bars.data(), n, bars[i].time + 1), static_cast<int32_t>(i));
}

// The default data set with 30 days of history written into a program folder of its own.
class LocalDataSet : public ::testing::Test {
protected:
    // Date and seed are fixed so that the universe and its history are built from the same inputs
    // on each run.
    static constexpr int kDate = 20261214;
    static constexpr uint64_t kSeed = 20260101;

    // The folders and the user path have to be in place before the data set and its history are
    // written, and both are written before a test creates its TDataIO. A fatal failure here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        // Kept so that TearDown can put the working directory back; it is process-wide and would
        // otherwise carry over into later tests.
        old_ = plat::CurrentDirectory();
        for (const char* sub : {"bin", "cfg", "user"})
            MakePath((dir_.Path() + "/" + sub).c_str());
        plat::SetCurrentDirectory(dir_.Path() + "/bin");
        SetMarketUserPath(dir_.Path() + "/user/");
        sim::Universe u = sim::Universe::Build(kDate);
        std::string error;
        ASSERT_TRUE(sim::WriteDataSet(u, kSeed, dir_.Path() + "/cfg", dir_.Path() + "/user", &error))
            << error;
        ASSERT_TRUE(sim::WriteHistoryFiles(u, kSeed, dir_.Path() + "/user", kDate, 30, 3, &error)) << error;
        const sim::MarketDef* shfe = u.FindMarket(static_cast<int16_t>(2000));
        ASSERT_NE(shfe, nullptr);
        // The tests need three different instruments of one market: the chart's own and two to
        // refer to.
        ASSERT_GE(shfe->instruments.size(), 3u);
        // The universe is local to SetUp, so the codes and the market's short name are copied into
        // members.
        chartCode_ = shfe->instruments[0].code;
        otherCode_ = shfe->instruments[1].code;
        thirdCode_ = shfe->instruments[2].code;
        shortName_ = shfe->shortName;
        // Subscriptions and calculations are made in the name of a window. This one ignores its
        // messages, as the tests read the agents directly.
        window_ =
            plat::CreateReceiver([](plat::WndHandle, uint32_t, plat::WParam, plat::LParam) { return 0; });
    }
    // Agents go first, while the window they were subscribed for and the markets they read still
    // exist. The market table and the paths are global, so they are reset for the next test.
    void TearDown() override {
        ReleaseAllAgents();
        plat::DestroyWindow(window_);
        DeleteAllMarkets();
        ClearFuturesMarketList();
        MarketTable.count = 0;
        plat::SetCurrentDirectory(old_);
        SetMarketUserPath("");
    }
    // Must name the same place as WriteHistoryFiles uses for day bars, since a test edits the
    // other contract's file between writing the history and loading it.
    std::string DayFile(const std::string& code) const {
        return dir_.Path() + "/user/data/" + shortName_ + "/day/" + code + ".da2";
    }
    // The day series of an instrument as its data agent builds it.
    std::vector<KLineBar> DaySeries(const std::string& code, int* agent) {
        // The lookup receives market_ by address. The tests use the member only for this purpose
        // and do not read it back.
        const STKINFO* s = FindStkInfoFrom(code.c_str(), &market_);
        EXPECT_NE(s, nullptr) << code;
        // A function that returns a value cannot use ASSERT, so an unknown code is reported above
        // and then leaves with an empty series. The caller's agent number stays as it was.
        if (!s) return {};
        *agent = CDataAgent::Subscribe({STKPTR(s), AGENT_DAY, 1, window_, SUBSCRIBE_WINDOW});
        const void* records = nullptr;
        int n = 0;
        CDataAgent::GetRecords(*agent, &records, &n);
        const auto* b = static_cast<const KLineBar*>(records);
        // The records belong to the agent, so they are copied. The tests can then pass them to
        // Calculate as the chart's bars without depending on the agent's buffer.
        return std::vector<KLineBar>(b, b + n);
    }

    // Lives until after TearDown, so the working directory has already been moved back when this
    // object is destroyed.
    TempDir dir_;
    std::string old_;
    std::string chartCode_, otherCode_, thirdCode_, shortName_;
    plat::WndHandle window_ = 0;
    int market_ = 0;
};

TEST_F(LocalDataSet, AnotherContractsCloseLinesUpByTimeAlsoWhereItLacksBars) {
    // The other contract lacks three of its days.
    std::vector<BAR> days;
    FileCheck check;
    ASSERT_TRUE(ReadBarFile(DayFile(otherCode_), days, &check));
    ASSERT_GE(days.size(), 20u);
    // The times are noted before erasing, because the indices shift afterwards.
    const uint32_t missing[] = {days[4].time, days[5].time, days[12].time};
    // The higher index goes first. Erasing 4 and 5 before it would move the bar from 12 to 10, and
    // a different day would be lost.
    days.erase(days.begin() + 12);
    days.erase(days.begin() + 4, days.begin() + 6);
    std::string error;
    ASSERT_TRUE(WriteBarFile(DayFile(otherCode_), days.data(), static_cast<int>(days.size()), &error))
        << error;

    // Created only after the shortened file has been written, so that the agents build the other
    // contract's series from it.
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    int chartAgent = -1, otherAgent = -1;
    std::vector<KLineBar> chart = DaySeries(chartCode_, &chartAgent);
    std::vector<KLineBar> other = DaySeries(otherCode_, &otherAgent);
    ASSERT_GE(chart.size(), 20u);
    // The agent must leave the gaps open. If it filled in the lost days, the alignment below would
    // not be tested.
    ASSERT_EQ(other.size() + 3, chart.size());
    const STKINFO* chartInfo = FindStkInfoFrom(chartCode_.c_str(), &market_);
    const STKINFO* otherInfo = FindStkInfoFrom(otherCode_.c_str(), &market_);

    // X is a reference on its own. Y mixes one with the chart's data, where C*0 brings in the
    // chart's close without changing the volume. Z reads the chart alone.
    std::string formula = "X:\"" + otherCode_ + "$CLOSE\";Y:\"" + otherCode_ + "$VOL\"+C*0;Z:C;";
    CQzIndex idx;
    ASSERT_TRUE(idx.Compile(formula.c_str(), false)) << ErrorOf(idx);
    ASSERT_TRUE(idx.Calculate(window_, chartCode_.c_str(), AGENT_DAY, 1, chartInfo, chart.data(),
                              static_cast<uint32_t>(chart.size()), false, false));
    // Only instruments read through a reference count as used. The chart's own instrument does
    // not, although Y and Z read its close.
    EXPECT_TRUE(idx.UsesInstrument(STKPTR(otherInfo), false));
    EXPECT_FALSE(idx.UsesInstrument(STKPTR(chartInfo), false));
    const CQzIndexRefother* ref = idx.lines->expression->GetRefother(0);
    EXPECT_EQ(ref->agent, otherAgent) << "the chart's subscription and the reference share the agent";

    int filled = 0;
    for (size_t i = 0; i < chart.size(); ++i) {
        int32_t j = -1;
        // The expected bar is found by a plain scan, independent of the search in the code under
        // test. Times ascend, so the last match is the nearest bar at or before the chart's.
        for (size_t k = 0; k < other.size(); ++k)
            if (other[k].time <= chart[i].time) j = static_cast<int32_t>(k);
        // Closes are stored as integers and scaled by the divisor: 12345 with a divisor of 100
        // reads 123.45. The volume below is taken unscaled. Before the other contract's first bar
        // both read 0.
        double want = j < 0 ? 0.0 : static_cast<double>(other[j].close) / otherInfo->divisor;
        EXPECT_DOUBLE_EQ(idx.GetVariable(0)->GetValue(static_cast<uint32_t>(i)), want) << "bar " << i;
        EXPECT_DOUBLE_EQ(idx.GetVariable(1)->GetValue(static_cast<uint32_t>(i)),
                         j < 0 ? 0.0 : other[j].volume);
        // Days 4 and 5 were removed together, so both fall back to day 3; day 12 falls back to day
        // 11.
        for (uint32_t t : missing)
            if (chart[i].time == t) {
                // A day the other contract lacks reads its previous day.
                ASSERT_GE(j, 0);
                EXPECT_LT(other[j].time, t);
                ++filled;
            }
    }
    // Shows that the three removed days do occur in the chart; otherwise the checks inside the
    // loop could pass without having run.
    EXPECT_EQ(filled, 3);
}

TEST_F(LocalDataSet, SubscriptionsFollowThePeriodAndEndWithTheFormula) {
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    int chartAgent = -1;
    std::vector<KLineBar> chart = DaySeries(chartCode_, &chartAgent);
    const STKINFO* chartInfo = FindStkInfoFrom(chartCode_.c_str(), &market_);
    const STKINFO* otherInfo = FindStkInfoFrom(otherCode_.c_str(), &market_);
    // An unresolved reference has agent -1, so the sign is tested before the number is used as an
    // index.
    auto live = [](int agent) { return agent >= 0 && g_DataAgents.GetData()[agent].IsLive(); };
    {
        // Held by pointer so that the formula can be destroyed in the middle of the test while the
        // agent numbers copied from it are still at hand.
        auto idx = std::make_unique<CQzIndex>();
        std::string formula = "DRAWTEXT(\"" + otherCode_ + "$C\">0,C,'A');";
        ASSERT_TRUE(idx->Compile(formula.c_str(), false)) << ErrorOf(*idx);
        EXPECT_FALSE(idx->UsesInstrument(STKPTR(otherInfo), false)) << "resolved when the data is requested";
        const uint32_t n = static_cast<uint32_t>(chart.size());
        ASSERT_TRUE(idx->Calculate(window_, chartCode_.c_str(), AGENT_DAY, 1, chartInfo, chart.data(), n,
                                   false, false));
        EXPECT_TRUE(idx->UsesInstrument(STKPTR(otherInfo), false));
        // The reference sits in the condition of a drawing statement, which shows that subscribing
        // covers statements as well as lines.
        const CQzIndexRefother* ref = idx->draws->condition->GetRefother(0);
        // Copied because the next change of period overwrites ref->agent.
        const int day = ref->agent;
        ASSERT_TRUE(live(day));
        EXPECT_TRUE(idx->draws->GetBit(n - 1));
        // Calculating again keeps the agent; a period change subscribes the new series and lets the
        // old one go.
        ASSERT_TRUE(idx->Calculate(window_, chartCode_.c_str(), AGENT_DAY, 1, chartInfo, chart.data(), n,
                                   false, false));
        EXPECT_EQ(ref->agent, day);
        // Only the period changes; the bars passed are still the day bars. That is enough here,
        // since just the subscription is checked.
        ASSERT_TRUE(idx->Calculate(window_, chartCode_.c_str(), AGENT_MINUTE, 5, chartInfo, chart.data(), n,
                                   false, false));
        const int fiveMinutes = ref->agent;
        EXPECT_NE(fiveMinutes, day);
        EXPECT_TRUE(live(fiveMinutes));
        // Nothing but the formula subscribed to the other contract's day series in this test, so
        // its agent ends once the formula moves on.
        EXPECT_FALSE(live(day));
        // An incremental calculation does not resubscribe.
        ASSERT_TRUE(idx->Calculate(window_, chartCode_.c_str(), AGENT_MINUTE, 5, chartInfo, chart.data(), n,
                                   false, true));
        EXPECT_EQ(ref->agent, fiveMinutes);
        // From here ref points into a destroyed formula, so only the copied number is used.
        idx.reset();
        EXPECT_FALSE(live(fiveMinutes)) << "the formula's subscription ends with it";
    }
    // The chart's series was subscribed separately in DaySeries, so the end of the formula must
    // not touch it.
    EXPECT_TRUE(live(chartAgent));
}

TEST_F(LocalDataSet, AnExpressionReadingTwoInstrumentsUsesBoth) {
    TDataIO io(0);
    int chartAgent = -1;
    std::vector<KLineBar> chart = DaySeries(chartCode_, &chartAgent);
    const STKINFO* chartInfo = FindStkInfoFrom(chartCode_.c_str(), &market_);
    CQzIndex head;
    // The second formula hangs on the first through next. The head itself refers to no other
    // contract, so whatever is found below must come from the chain.
    head.next = new CQzIndex;
    ASSERT_TRUE(head.Compile("X:C;", true));
    std::string formula = "X:MA(\"" + otherCode_ + "$C\"-\"" + thirdCode_ + "$C\",5);";
    ASSERT_TRUE(head.next->Compile(formula.c_str(), false)) << ErrorOf(*head.next);
    // The first of the two closing flags makes the calculation run along the chain. Without it the
    // second formula would not resolve its references, and UsesInstrument would not find them.
    ASSERT_TRUE(head.Calculate(window_, chartCode_.c_str(), AGENT_DAY, 1, chartInfo, chart.data(),
                               static_cast<uint32_t>(chart.size()), true, false));
    for (const std::string& code : {otherCode_, thirdCode_}) {
        STKPTR p(FindStkInfoFrom(code.c_str(), &market_));
        EXPECT_TRUE(head.UsesInstrument(p, true)) << code;
        EXPECT_FALSE(head.UsesInstrument(p, false)) << code << ": not the head's own";
    }
    EXPECT_FALSE(head.UsesInstrument(STKPTR(chartInfo), true));
}

// The series another contract is read from is asked of the server with its history once, when the formula
// first reads it; calculating again over the same series asks nothing more, another period asks again.
TEST_F(LocalDataSet, AReferencedSeriesAsksForItsHistoryOnce) {
    // Stands in for the server connection. It records only requests for older bars, that is for
    // history, and ignores the other kinds.
    struct Requests : SeriesRequester {
        std::vector<std::string> sent;
        void RequestTicks(int, int, uint32_t) override {}
        void RequestDetail(int, int, int, uint32_t) override {}
        void RequestTrend(int, int, uint32_t) override {}
        bool RequestBars(int, int index, int, int cycle, int multiple, int older, uint32_t) override {
            if (older)
                sent.push_back(std::to_string(index) + " " + std::to_string(cycle) + "x" +
                               std::to_string(multiple));
            return true;
        }
        void RequestHistoryTrend(int, int, PACKTIME, uint32_t) override {}
    } requests;
    TDataIO io(0);
    ASSERT_EQ(MarketTable.loadState.error, 0);
    int chartAgent = -1;
    std::vector<KLineBar> chart = DaySeries(chartCode_, &chartAgent);
    const STKINFO* chartInfo = FindStkInfoFrom(chartCode_.c_str(), &market_);
    const STKINFO* otherInfo = FindStkInfoFrom(otherCode_.c_str(), &market_);
    const uint32_t n = static_cast<uint32_t>(chart.size());
    // Swapped in after DaySeries, so that requests for the chart's own series are not counted.
    SeriesRequester* was = InfoSeriesRequester;
    InfoSeriesRequester = &requests;
    CQzIndex idx;
    std::string formula = "X:\"" + otherCode_ + "$CLOSE\";";
    ASSERT_TRUE(idx.Compile(formula.c_str(), false)) << ErrorOf(idx);
    struct Step {
        const char* what;
        uint8_t kind;
        int32_t param;
        size_t asked; // history requests made by then
    };
    // The counts add up over the steps: the first calculation asks once, the second adds nothing,
    // and the change of period brings the total to two.
    const Step steps[] = {
        {"first calculation", AGENT_DAY, 1, 1},
        {"again over the same series", AGENT_DAY, 1, 1},
        {"another period", AGENT_MINUTE, 5, 2},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(idx.Calculate(window_, chartCode_.c_str(), step.kind, step.param, chartInfo, chart.data(),
                                  n, false, false));
        EXPECT_EQ(requests.sent.size(), step.asked) << step.what;
    }
    InfoSeriesRequester = was;
    ASSERT_FALSE(requests.sent.empty());
    // The part before the blank is the instrument's index, which shows that the request was for
    // the other contract and not for the chart's.
    EXPECT_EQ(requests.sent[0].substr(0, requests.sent[0].find(' ')), std::to_string(STKPTR(otherInfo).index))
        << "the other contract's bars are asked for";
}

TEST_F(LocalDataSet, AReferenceFoundInNoMarketReadsZero) {
    TDataIO io(0);
    int chartAgent = -1;
    std::vector<KLineBar> chart = DaySeries(chartCode_, &chartAgent);
    const STKINFO* chartInfo = FindStkInfoFrom(chartCode_.c_str(), &market_);
    CQzIndex idx;
    // Only true lets this formula compile, as ZZ9999 is in no market of the data set.
    ASSERT_TRUE(idx.Compile("X:\"ZZ9999$CLOSE\"+1;", true));
    ASSERT_TRUE(idx.Calculate(window_, chartCode_.c_str(), AGENT_DAY, 1, chartInfo, chart.data(),
                              static_cast<uint32_t>(chart.size()), false, false));
    const CQzIndexRefother* ref = idx.lines->expression->GetRefother(0);
    EXPECT_EQ(ref->agent, -1);
    EXPECT_FALSE(ref->instrument.IsValid());
    // The unresolved reference counts as 0 in the sum, so 0 + 1 gives 1 and the line still has a
    // value.
    EXPECT_EQ(idx.lines->GetValue(3), 1.0);
}

} // namespace
