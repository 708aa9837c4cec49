// Row sorts: keys, codes, static values at full precision, server values with the rows that have no
// value last in both directions, the sort-result file and hidden codes.
#include "quotelist/QuoteSort.h"
#include "BubbleSorts.h"
#include "QuoteListFixture.h"
#include "TempDir.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qlt;

// Builds a row as the list holds it. The class comes from the market table, so the markets must be
// installed, and the braces zero the remaining fields, which matters where rows are compared
// bytewise.
ReportRow Row(int market, int index, int seq = 0) {
    ReportRow r{};
    r.market = static_cast<uint16_t>(market);
    r.cls = MarketTable.markets[market]->stkInfo[index].classIndex;
    r.index = static_cast<uint16_t>(index);
    r.seq = static_cast<uint16_t>(seq);
    return r;
}

std::vector<int> Indexes(const std::vector<ReportRow>& rows) {
    std::vector<int> out;
    for (const ReportRow& r : rows)
        out.push_back(r.index);
    return out;
}

// Builds the markets anew for each test, since the sorts look up codes and values in the global
// table through the market and index of a row.
class QuoteSortTest : public ::testing::Test {
protected:
    QuoteListMarkets markets;
};

TEST_F(QuoteSortTest, KeySortKeepsEqualKeysInTheirOrder) {
    std::vector<ReportRow> rows = {Row(kFutures, 0, 3), Row(kFutures, 1, 1), Row(kFutures, 2, 3),
                                   Row(kFutures, 3, 0)};
    // For the key and code sorts true means ascending. The column and value sorts below take the
    // flag the other way round, with true for descending.
    SortRowsByKey(rows.data(), 4, true);
    EXPECT_EQ(Indexes(rows), (std::vector<int>{3, 1, 0, 2}));
    // Sorts the result of the first call, not the initial rows. The two rows with key 3 stand as
    // 0, 2 there and keep that order, although the direction is reversed.
    SortRowsByKey(rows.data(), 4, false);
    EXPECT_EQ(Indexes(rows), (std::vector<int>{0, 2, 1, 3}));
}

// Market comes first, then class, then code. The bond's code 019547 is smaller than 600000 as
// text, yet the bond ends last because its class is 2 and that of the two stocks is 1.
TEST_F(QuoteSortTest, CodeSortGroupsByMarketAndClass) {
    std::vector<ReportRow> rows = {Row(kStocks, kBond),    Row(kFutures, kCu2411), Row(kStocks, kBrewer),
                                   Row(kFutures, kAl2409), Row(kStocks, kBank),    Row(kFutures, kCu2409)};
    SortRowsByCode(rows.data(), 6, true);
    std::vector<std::pair<int, int>> got;
    for (const ReportRow& r : rows)
        got.emplace_back(r.market, r.index);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{kFutures, kAl2409},
                                                     {kFutures, kCu2409},
                                                     {kFutures, kCu2411},
                                                     {kStocks, kBank},
                                                     {kStocks, kBrewer},
                                                     {kStocks, kBond}}));
}

TEST_F(QuoteSortTest, OptionDatesSortAtFullPrecisionWithUndatedOptionsLast) {
    // Days one apart above 2^24 collapse in single precision; they must keep their order.
    const PACKTIME dates[4] = {MakePackedTime(2024, 9, 26), 0, MakePackedTime(2024, 9, 25),
                               MakePackedTime(2024, 9, 27)};
    // Stands in for the option data. It captures the local dates by reference, so it may be called
    // only while this body runs; returning false marks the row as undated.
    GetOptionQueries().date = [&](STKPTR s, int which, PACKTIME* t) {
        if (which != 0 || s.market != kFutures || dates[s.index] == 0) return false;
        *t = dates[s.index];
        return true;
    };
    std::vector<ReportRow> rows = {Row(kFutures, 0), Row(kFutures, 1), Row(kFutures, 2), Row(kFutures, 3)};
    // Descending gives the 27th, 26th and 25th, then the undated row 1. The ascending call turns
    // the three dates round but leaves row 1 at the end.
    SortRowsByColumn(rows.data(), 4, true, COL_EXPIRY);
    EXPECT_EQ(Indexes(rows), (std::vector<int>{3, 0, 2, 1}));
    SortRowsByColumn(rows.data(), 4, false, COL_EXPIRY);
    EXPECT_EQ(Indexes(rows), (std::vector<int>{2, 0, 3, 1}));
}

TEST_F(QuoteSortTest, FinanceColumnWithoutFinanceKeepsTheOrder) {
    // The starting order 2, 0, 1 is neither ascending nor descending, so a sort that moved rows by
    // index would be noticed.
    std::vector<ReportRow> rows = {Row(kFutures, 2), Row(kFutures, 0), Row(kFutures, 1)};
    SortRowsByColumn(rows.data(), 3, true, COL_EPS);
    EXPECT_EQ(Indexes(rows), (std::vector<int>{2, 0, 1}));
}

TEST_F(QuoteSortTest, ValueSortPutsRowsWithoutValueLastInBothDirections) {
    for (bool descending : {true, false}) {
        // The mark for "no value" depends on the direction, so that an ordinary comparison puts it
        // last either way. It must be made with the same flag that is passed to the sort.
        const double none = SortSentinel(descending);
        std::vector<ReportRow> rows;
        std::vector<double> values = {5, none, -3, 12, none, 7, 0, 6, 2, 9, -8};
        const int n = static_cast<int>(values.size());
        // All rows name the same security; seq holds the starting position and so tells where each
        // value went.
        for (int i = 0; i < n; ++i)
            rows.push_back(Row(kFutures, 0, i));
        ShellSortRowsByValue(rows.data(), values.data(), n, descending);
        std::vector<int> seq;
        for (const ReportRow& r : rows)
            seq.push_back(r.seq);
        // The last two places belong to the rows without a value. They are split off because their
        // order among themselves is left open, and the tail is sorted before it is compared.
        std::vector<int> head(seq.begin(), seq.end() - 2), tail(seq.end() - 2, seq.end());
        if (descending)
            EXPECT_EQ(head, (std::vector<int>{3, 9, 5, 7, 0, 8, 6, 2, 10}));
        else
            EXPECT_EQ(head, (std::vector<int>{10, 2, 6, 8, 0, 7, 5, 9, 3}));
        std::sort(tail.begin(), tail.end());
        EXPECT_EQ(tail, (std::vector<int>{1, 4})) << "rows without a value, descending " << descending;
    }
}

// Many rows over few securities and few values, so that equal keys abound: every sort must leave the
// rows exactly where the bubble sort of the same rule leaves them.
TEST_F(QuoteSortTest, EverySortGivesTheOrderOfItsBubbleSort) {
    // A fixed seed makes each run use the same rows, so the round number in a failure message is
    // enough to repeat it.
    std::mt19937 rng(20260101);
    const std::pair<int, int> securities[] = {{kFutures, kCu2409}, {kFutures, kCu2410}, {kFutures, kCu2411},
                                              {kFutures, kAl2409}, {kStocks, kIndex},   {kStocks, kBank},
                                              {kStocks, kBrewer},  {kStocks, kBond},    {kCffex, kTreasury},
                                              {kCffex, kIf2409}};
    // Two contracts share the 26th and one has no date, so the expiry sort meets equal keys as
    // well as missing ones.
    const PACKTIME dates[4] = {MakePackedTime(2024, 9, 26), 0, MakePackedTime(2024, 9, 25),
                               MakePackedTime(2024, 9, 26)};
    GetOptionQueries().date = [&](STKPTR s, int which, PACKTIME* t) {
        if (which != 0 || s.market != kFutures || dates[s.index] == 0) return false;
        *t = dates[s.index];
        return true;
    };
    // Compares whole rows bytewise, stamp included. Two rows with the same security and key still
    // differ there, so a swap of equal rows is found, which a comparison of indexes would miss.
    auto same = [](const std::vector<ReportRow>& a, const std::vector<ReportRow>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ReportRow)) == 0;
    };
    for (int round = 0; round < 40; ++round) {
        const int n = 1 + static_cast<int>(rng() % 700);
        std::vector<ReportRow> rows;
        for (int i = 0; i < n; ++i) {
            auto [m, k] = securities[rng() % std::size(securities)];
            // Up to 700 rows share 40 keys and 10 securities, which makes ties common in both the
            // key and the code sort.
            ReportRow r = Row(m, k, static_cast<int>(rng() % 40));
            r.stamp = static_cast<uint16_t>(i); // tells equal rows apart
            rows.push_back(r);
        }
        // Alternates the flag between rounds. It means ascending to the key and code sorts and
        // descending to the others, which does no harm here, as each sort and its bubble form get
        // the same flag.
        const bool up = round % 2 == 0;
        auto fast = rows, slow = rows;
        SortRowsByKey(fast.data(), n, up);
        bubble::ByKey(slow.data(), n, up);
        EXPECT_TRUE(same(fast, slow)) << "key, round " << round;

        fast = slow = rows;
        // Index 999 is far past the securities of any market here. Both copies get the same broken
        // row in the middle, so the two sorts must stop at the same point and leave the same
        // partly sorted order.
        if (round % 5 == 4) // a row whose security is gone stops the sort part-way
            fast[static_cast<size_t>(n / 2)].index = slow[static_cast<size_t>(n / 2)].index = 999;
        SortRowsByCode(fast.data(), n, up);
        bubble::ByCode(slow.data(), n, up);
        EXPECT_TRUE(same(fast, slow)) << "code, round " << round;

        fast = slow = rows;
        SortRowsByColumn(fast.data(), n, up, COL_EXPIRY);
        bubble::ByColumn(slow.data(), n, up, COL_EXPIRY);
        EXPECT_TRUE(same(fast, slow)) << "expiry, round " << round;

        std::vector<double> values(static_cast<size_t>(n));
        // About one value in seven is the mark for "no value"; the others are whole numbers from
        // -4 to 4, so ties abound here too.
        for (double& v : values)
            v = rng() % 7 == 0 ? SortSentinel(up) : static_cast<double>(rng() % 9) - 4;
        // A comparison with NaN is false in either direction, so the final order depends on the
        // exact sequence of comparisons, which the fast sort has to reproduce.
        if (round % 8 == 7) values[rng() % values.size()] = std::nan(""); // stops the rows around it
        // The sort moves the values along with their rows, so each of the two runs needs its own
        // copy.
        auto fastValues = values, slowValues = values;
        fast = slow = rows;
        ShellSortRowsByValue(fast.data(), fastValues.data(), n, up);
        bubble::Shell(slow.data(), slowValues.data(), n, up);
        EXPECT_TRUE(same(fast, slow)) << "server values, round " << round;
        // Bytes are compared because NaN is unequal to itself, and an elementwise comparison would
        // fail on identical arrays.
        EXPECT_EQ(std::memcmp(fastValues.data(), slowValues.data(), values.size() * sizeof(double)), 0);
    }
}

// Only the first two of five places are asked for. The stocks move with their values: 9 brings
// index 1 to the front and 8 brings index 3, while the order behind them is not checked.
TEST_F(QuoteSortTest, PartialSortBringsTheBestValuesToTheFront) {
    STKPTR stocks[5] = {STKPTR(kFutures, 0, 0), STKPTR(kFutures, 0, 1), STKPTR(kFutures, 0, 2),
                        STKPTR(kFutures, 0, 3), STKPTR(kStocks, 0, 1)};
    double values[5] = {1, 9, 4, 8, 2};
    SortStocksByValue(stocks, values, 5, 2, true);
    EXPECT_EQ(values[0], 9);
    EXPECT_EQ(values[1], 8);
    EXPECT_EQ(stocks[0].index, 1);
    EXPECT_EQ(stocks[1].index, 3);
}

// Builds one 12-byte record of a result file: market code, security index, then two 32-bit
// numbers, which the tests below use as the price and its reference. The code is that of
// MakeMarketInfo, 2000 for the futures market, and not the position in the table.
std::string Record(int16_t code, uint16_t index, int32_t a, int32_t b) {
    std::string r(12, '\0');
    std::memcpy(&r[0], &code, 2);
    std::memcpy(&r[2], &index, 2);
    std::memcpy(&r[4], &a, 4);
    std::memcpy(&r[8], &b, 4);
    return r;
}

// The file holds 3 * 12 + 7 = 43 bytes. Record 0 gives (10100 - 10000) / 10000 = 1 %, record 2
// gives 3 %; whole, record 3 would give 5 % and lead the descending order.
TEST_F(QuoteSortTest, ResultFileSortsTheMembersAndATruncatedTailSortsLast) {
    TempDir dir;
    std::vector<ReportRow> members = {Row(kFutures, 0, 0), Row(kFutures, 1, 1), Row(kFutures, 2, 2),
                                      Row(kFutures, 3, 3)};
    // Change percent: +1 %, no last price, +3 %; the fourth record is cut off.
    std::string file = Record(2000, 0, 10100, 10000) + Record(2000, 1, 0, 10000) +
                       Record(2000, 2, 10300, 10000) + Record(2000, 3, 10500, 10000).substr(0, 7);
    dir.Write("1.tmp", file);
    std::vector<ReportRow> rows(4);
    std::vector<double> values(4);
    ASSERT_TRUE(ReadSortResultFile(dir.Path() + "/1.tmp", COL_CHANGE_PCT, true, members.data(), 4,
                                   rows.data(), values.data()));
    EXPECT_EQ(Indexes(rows), (std::vector<int>{2, 0, 1, 3}));
    EXPECT_NEAR(values[0], 3.0, 1e-12);
    // The member with the cut-off record stays in the result and carries the descending mark for
    // "no value", so the row count still equals the member count.
    EXPECT_EQ(values[3], -SORT_SENTINEL);

    // Only the rows with a value change places; the one without a last price and the cut-off one
    // stay behind them.
    ASSERT_TRUE(ReadSortResultFile(dir.Path() + "/1.tmp", COL_CHANGE_PCT, false, members.data(), 4,
                                   rows.data(), values.data()));
    EXPECT_EQ(Indexes(rows), (std::vector<int>{0, 2, 1, 3}));

    EXPECT_FALSE(ReadSortResultFile(dir.Path() + "/missing.tmp", COL_CHANGE_PCT, true, members.data(), 4,
                                    rows.data(), values.data()));
    // The file exists and was read just before, so this failure is due to the column alone.
    EXPECT_FALSE(ReadSortResultFile(dir.Path() + "/1.tmp", COL_TIME, true, members.data(), 4, rows.data(),
                                    values.data()))
        << "a column without a record form";
}

// Reading a speed result also writes to the quote table: (10200 - 10000) / 10000 = 2 % lands in
// riseSpeed as well as in the returned values. The file has two records but the list one member,
// so the output arrays need room for the members only.
TEST_F(QuoteSortTest, SpeedResultStoresTheFastChangeOfEveryListedSecurity) {
    TempDir dir;
    std::vector<ReportRow> members = {Row(kFutures, 0)};
    dir.Write("2.tmp", Record(2000, 0, 10200, 10000) + Record(2000, 3, 9900, 10000));
    std::vector<ReportRow> rows(1);
    std::vector<double> values(1);
    ASSERT_TRUE(ReadSortResultFile(dir.Path() + "/2.tmp", COL_SPEED, true, members.data(), 1, rows.data(),
                                   values.data()));
    EXPECT_FLOAT_EQ(Quote(kFutures, 0).riseSpeed, 2.0f);
    EXPECT_NEAR(values[0], 2.0, 1e-9);
}

TEST_F(QuoteSortTest, HiddenCodesMatchWholeEntriesOnly) {
    std::vector<ReportRow> rows = {Row(kFutures, 0), Row(kFutures, 1), Row(kFutures, 2), Row(kFutures, 3)};
    // The entry cu24 is just the start of some codes and hides none of them, and the empty entry
    // between the two commas hides nothing either. Rows 1 and 3 match whole entries and go.
    int n = RemoveHiddenRows(rows.data(), 4, "cu24,al2409,,cu2410");
    // The rows that stay are moved to the front in their order and their number is returned; what
    // lies behind that is no longer part of the list and has to be cut off by the caller.
    rows.resize(static_cast<size_t>(n));
    EXPECT_EQ(Indexes(rows), (std::vector<int>{0, 2}));
}

} // namespace
