// The T-quote board's data side without its form: rows from a series, the orders by strike, code,
// local figures and the info server's answers (every record form), answers that are cut short or name
// other securities, the sort key room past 7168 strikes, and the change marks across the counter's wrap.
#include "options/TStlModel.h"
#include "BoardFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

using board::BoardFixture;

// These tests drive the T-quote board's model directly, with no form and no live server. Rows are
// built from a small installed option series, a test sets the wanted column, side and direction in
// the pending sort, and then either the model orders the rows itself or a handmade answer file is
// read back. Most checks look at the resulting strike order; others look at the quotes, Deltas and
// change marks written on the way. The pending sort has to be set before an answer is read,
// because it decides how the records are interpreted.
class TStlModelTest : public BoardFixture {
protected:
    // The base stage comes first, then the series, then the calculator, and the rows last, since
    // they are built from the calculator's view of the installed series. The lowest strike, 4400,
    // has only a put, which gives every test one row without a call.
    void SetUp() override {
        BoardFixture::SetUp();
        InstallSeries({{"IO2509", 4400, 100, 5, /*putsOnly=*/true}});
        calc_ = GetOptionsCalculator();
        model.BuildRows(calc_->GetSeriesOptions("IO", "IO2509"));
    }
    std::vector<double> Order() const { return model.rowOrder; }
    // An answer file with one record per chosen entry in ascending strike order.
    std::string Answer(const std::vector<std::string>& records) {
        std::string bytes;
        for (const std::string& r : records)
            bytes += r;
        const std::string path = stage_.Path() + "/answer.tmp";
        plat::WriteFileAtomic(path, bytes, false);
        return path;
    }
    // Lays out one answer record: market code in bytes 0-1, security index in bytes 2-3, then the
    // 4-byte integers, then the 8-byte reals, with no padding. Two integers and one real make 4 +
    // 8 + 8 = 20 bytes. Integers always precede reals, so a form that mixed them the other way
    // could not be built here.
    static std::string Record(const STKPTR& s, std::initializer_list<int32_t> ints,
                              std::initializer_list<double> reals = {}) {
        std::string r(4, '\0');
        const int16_t code = GetMarketCode(s.market);
        const uint16_t index = s.index;
        std::memcpy(&r[0], &code, 2);
        std::memcpy(&r[2], &index, 2);
        for (int32_t v : ints)
            r.append(reinterpret_cast<const char*>(&v), 4);
        for (double v : reals)
            r.append(reinterpret_cast<const char*>(&v), 8);
        return r;
    }
    STKPTR Call(int strike) const { return Option("IO2509", true, strike); }
    STKPTR Put(int strike) const { return Option("IO2509", false, strike); }

    // Fetched again for each test after the series is installed; tests also use it to rebuild the
    // rows in ascending strike order between cases.
    const OptionsCalculator* calc_ = nullptr;
    TStlModel model;
};

TEST_F(TStlModelTest, RowsPerStrikeWithTheirSequenceAndMissingCall) {
    // Rows are numbered from 1, so with five strikes the valid numbers are 1 to 5, and both 0 and
    // 6 give null.
    ASSERT_EQ(model.RowCount(), 5);
    EXPECT_EQ(Order(), (std::vector<double>{4400, 4500, 4600, 4700, 4800}));
    const TStlStk* first = model.RowAt(1);
    EXPECT_EQ(first->callPresent, 0u);
    EXPECT_EQ(first->putPresent, 1u);
    EXPECT_TRUE(model.RowAt(3)->call.Is(Call(4600)));
    EXPECT_TRUE(model.RowAt(3)->put.Is(Put(4600)));
    EXPECT_EQ(model.RowAt(0), nullptr);
    EXPECT_EQ(model.RowAt(6), nullptr);
    // Sequences count the calls and puts in the calculator's order, without gaps.
    std::vector<int> seq;
    for (int r = 1; r <= 5; ++r) {
        const TStlStk* row = model.RowAt(r);
        // The 4400 row contributes only its put, so four calls and five puts give nine sequences,
        // which sorted must be exactly 0 to 8.
        if (row->callPresent) seq.push_back(row->call.sequence);
        seq.push_back(row->put.sequence);
    }
    std::sort(seq.begin(), seq.end());
    std::vector<int> expected(9);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seq, expected);
}

TEST_F(TStlModelTest, SortRowKeysOrdersBothArraysAndPutsMissingLast) {
    struct Case {
        std::vector<double> keys;
        bool descending;
        std::vector<double> rows; // row keys in the expected order, where no keys tie
    };
    // A missing key has to match the direction to end up last: the high value for an ascending
    // sort, the low one for a descending sort.
    const double hi = kStlMissingKey, lo = -kStlMissingKey;
    // For keys 3, 1, 2 the ascending order is 1, 2, 3, which came from rows 2, 3, 1. Where keys
    // repeat, the expected rows are left empty, because the order among equal keys is not fixed.
    const std::vector<Case> cases = {
        {{3, 1, 2}, false, {2, 3, 1}},
        {{3, 1, 2}, true, {1, 3, 2}},
        {{5, hi, 1, 4, hi, 2, 3}, false, {}},
        {{5, lo, 1, 4, lo, 2, 3}, true, {}},
        {{7}, true, {1}},
        {{}, false, {}},
        {{2, 2, 1, 9, 9, 0, 8, 3, 7, 6, 5, 4, 11, 10}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> keys = c.keys, rows(keys.size());
        // Rows are numbered from 1 in their starting order, so a row number minus one later finds
        // the key that row began with.
        std::iota(rows.begin(), rows.end(), 1.0);
        TStlModel::SortRowKeys(rows.data(), keys.data(), static_cast<int>(keys.size()), c.descending);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                                   [&](double a, double b) { return c.descending ? a > b : a < b; }));
        // Checks the pairing without relying on the order of ties: if row 3 lands at position i,
        // the key there must be the original third key.
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(keys[i], c.keys[static_cast<size_t>(rows[i]) - 1]) << "keys move with their rows";
        if (!c.rows.empty()) {
            EXPECT_EQ(rows, c.rows);
        }
    }
}

TEST_F(TStlModelTest, OrdersByEachKindOfColumn) {
    // Figures that order the calls differently from their strikes.
    const std::vector<int> strikes = {4500, 4600, 4700, 4800};
    const std::vector<uint32_t> volumes = {30, 10, 40, 20};
    // By these volumes a descending sort would give 4700, 4500, 4800, 4600. The volume case below
    // expects the strike order to stay, which shows that the local quotes are not used for it.
    for (size_t i = 0; i < strikes.size(); ++i)
        Quote(Call(strikes[i])).volume = volumes[i];

    // The flag does not mean the same for all columns: for strikes and figures, set puts the
    // highest first, while for codes and names, set gives ascending text. An empty expected order
    // means the rows must stay as they were.
    struct Case {
        const char* name;
        int kind, column;
        bool descending;
        TStlModel::OrderResult result;
        std::vector<double> order;
    };
    const std::vector<Case> cases = {
        {"strike ascending",
         STL_SORT_STRIKE,
         0,
         false,
         TStlModel::OrderResult::Ordered,
         {4400, 4500, 4600, 4700, 4800}},
        {"strike descending: the highest first",
         STL_SORT_STRIKE,
         0,
         true,
         TStlModel::OrderResult::Ordered,
         {4800, 4700, 4600, 4500, 4400}},
        // Codes run against strikes (C-4500 < C-4600 ...); the row without a call goes last.
        {"call codes, flag set: ascending codes",
         STL_SORT_CALL,
         COL_CODE,
         true,
         TStlModel::OrderResult::Ordered,
         {4500, 4600, 4700, 4800, 4400}},
        {"call codes, flag clear: descending codes",
         STL_SORT_CALL,
         COL_CODE,
         false,
         TStlModel::OrderResult::Ordered,
         {4800, 4700, 4600, 4500, 4400}},
        {"put names",
         STL_SORT_PUT,
         COL_NAME,
         true,
         TStlModel::OrderResult::Ordered,
         {4400, 4500, 4600, 4700, 4800}},
        {"local: call strike descending, no call last",
         STL_SORT_CALL,
         COL_STRIKE,
         true,
         TStlModel::OrderResult::Ordered,
         {4800, 4700, 4600, 4500, 4400}},
        {"local: call strike ascending, no call last",
         STL_SORT_CALL,
         COL_STRIKE,
         false,
         TStlModel::OrderResult::Ordered,
         {4500, 4600, 4700, 4800, 4400}},
        {"local: put sequence descending",
         STL_SORT_PUT,
         COL_SEQ,
         true,
         TStlModel::OrderResult::Ordered,
         {4800, 4700, 4600, 4500, 4400}},
        {"local: expiry, all equal, keeps strike order",
         STL_SORT_PUT,
         COL_EXPIRY,
         false,
         TStlModel::OrderResult::Ordered,
         {4400, 4500, 4600, 4700, 4800}},
        {"server: volume is asked for",
         STL_SORT_CALL,
         COL_VOLUME,
         true,
         TStlModel::OrderResult::Requested,
         {4400, 4500, 4600, 4700, 4800}},
        {"a column that is not the board's is not sorted",
         STL_SORT_CALL,
         COL_AMPLITUDE,
         true,
         TStlModel::OrderResult::NotSorted,
         {4400, 4500, 4600, 4700, 4800}},
        {"the time has no order", STL_SORT_CALL, COL_TIME, true, TStlModel::OrderResult::Ignored, {}},
    };
    // Only server-side columns depend on this list. Volume is in it and gets requested, amplitude
    // is not and stays unsorted, while call strike, sequence and expiry are ordered locally
    // although they are absent from it.
    const std::vector<int> boardColumns = {COL_LAST, COL_VOLUME, COL_OPEN_INT};
    for (const Case& c : cases) {
        // Rebuilding restores ascending strikes, so no case starts from the order the previous one
        // left.
        model.BuildRows(calc_->GetSeriesOptions("IO", "IO2509"));
        const std::vector<double> before = model.rowOrder;
        model.pending = {c.column, c.kind, c.descending};
        // The counter advances by one for every outcome except an ignored column, including sorts
        // done locally and those refused.
        const int counter = model.requestCounter;
        std::vector<uint32_t> request;
        EXPECT_EQ(model.OrderRows(true, boardColumns, &request), c.result) << c.name;
        EXPECT_EQ(model.requestCounter, counter + (c.result == TStlModel::OrderResult::Ignored ? 0 : 1))
            << c.name;
        EXPECT_EQ(model.rowOrder, c.order.empty() ? before : c.order) << c.name;
        if (c.result == TStlModel::OrderResult::Requested) {
            // The calls that exist, in ascending strike order, as market index and security index.
            ASSERT_EQ(request.size(), 4u) << c.name;
            for (size_t i = 0; i < request.size(); ++i) {
                const STKPTR s = Call(strikes[i]);
                // The market index fills the low 16 bits and the security index the high 16 bits
                // of each entry.
                EXPECT_EQ(request[i], static_cast<uint32_t>(s.market) | static_cast<uint32_t>(s.index) << 16);
            }
        }
    }
    // The column could be requested when a client is present, so the missing client alone causes
    // the refusal. The request list may be null here because nothing is written to it.
    model.pending = {COL_VOLUME, STL_SORT_CALL, true};
    EXPECT_EQ(model.OrderRows(false, boardColumns, nullptr), TStlModel::OrderResult::NotSorted)
        << "without an info client nothing is asked";
}

TEST_F(TStlModelTest, ServerAnswersOfEveryRecordFormOrderTheRows) {
    // Calls at 4500..4800 get records in that order; the 4400 row has no call and no record.
    const std::vector<int> strikes = {4500, 4600, 4700, 4800};
    // Each inner list holds the figures of one record, in call order from 4500 to 4800. A case
    // fills either the integers or the reals, never both.
    struct Case {
        int column;
        std::vector<std::vector<int32_t>> ints;
        std::vector<std::vector<double>> reals;
        bool descending;
        std::vector<double> order; // the rows that have a key; those without one follow in any order
    };
    // Keys are derived from the figures. Open interest changes of 10-4, 10-9, 10-2 and 10-5 give
    // 6, 1, 8 and 5, so descending starts with 4700, 4500, 4800, 4600. Figures that allow no
    // result leave the row without a key: a last price of 0, a previous price of 0 for the
    // percentage, a high of 0 for the amplitude, or two zero order quantities. Such rows go last
    // in either direction.
    const std::vector<Case> cases = {
        {COL_LAST, {{300}, {100}, {400}, {200}}, {}, true, {4700, 4500, 4800, 4600, 4400}},
        {COL_LAST, {{300}, {0}, {400}, {200}}, {}, false, {4800, 4500, 4700}},
        {COL_OPEN_INT, {{3}, {1}, {4}, {2}}, {}, false, {4600, 4800, 4500, 4700, 4400}},
        {COL_VOLUME, {}, {{3}, {1}, {4}, {2}}, true, {4700, 4500, 4800, 4600, 4400}},
        {COL_CHANGE,
         {{110, 100}, {100, 100}, {90, 100}, {130, 100}},
         {},
         true,
         {4800, 4500, 4600, 4700, 4400}},
        {COL_CHANGE_PCT, {{110, 100}, {100, 0}, {90, 100}, {130, 100}}, {}, false, {4700, 4500, 4800}},
        {COL_OI_CHANGE, {{10, 4}, {10, 9}, {10, 2}, {10, 5}}, {}, true, {4700, 4500, 4800, 4600, 4400}},
        {COL_AMPLITUDE,
         {{120, 100, 100}, {110, 100, 100}, {0, 100, 100}, {140, 100, 100}},
         {},
         true,
         {4800, 4500, 4600}},
        {COL_ORDER_RATIO, {}, {{1, 3}, {3, 1}, {2, 2}, {0, 0}}, true, {4600, 4700, 4500}},
    };
    for (const Case& c : cases) {
        model.BuildRows(calc_->GetSeriesOptions("IO", "IO2509"));
        std::vector<std::string> records;
        for (size_t i = 0; i < strikes.size(); ++i) {
            std::string r = Record(Call(strikes[i]), {});
            // The bounds checks let a case leave one of the two lists empty; the record then
            // simply lacks that part.
            if (i < c.ints.size())
                for (int32_t v : c.ints[i])
                    r.append(reinterpret_cast<const char*>(&v), 4);
            if (i < c.reals.size())
                for (double v : c.reals[i])
                    r.append(reinterpret_cast<const char*>(&v), 8);
            // Ties the handmade record to the size the model expects for the column, for example 4
            // + 2 * 4 = 12 bytes for the change. A mismatch stops the test here instead of showing
            // up later as a puzzling order.
            ASSERT_EQ(static_cast<int>(r.size()), TStlModel::AnswerRecordSize(c.column)) << c.column;
            records.push_back(r);
        }
        model.pending = {c.column, STL_SORT_CALL, c.descending};
        ASSERT_TRUE(model.ReadAnswer(Answer(records))) << c.column;
        ASSERT_EQ(model.RowCount(), 5);
        // Only the expected prefix is compared, since rows without a key may follow in any order.
        // The row count is asserted first so that this comparison cannot hide a lost row.
        EXPECT_TRUE(std::equal(c.order.begin(), c.order.end(), model.rowOrder.begin()))
            << "column " << c.column;
    }
}

TEST_F(TStlModelTest, CutShortAnswersAndColumnsWithoutARecordForm) {
    const std::vector<int> strikes = {4500, 4600, 4700, 4800};
    std::vector<std::string> records;
    // Prices fall from 400 to 100 as strikes rise, so a correct ascending sort runs against the
    // strikes.
    for (size_t i = 0; i < strikes.size(); ++i)
        records.push_back(Record(Call(strikes[i]), {static_cast<int32_t>(400 - 100 * i)}));
    // Five bytes keep the header and one byte of the price. Had the price of 100 been accepted,
    // 4800 would lead the ascending order.
    records.back().resize(5); // the last record is cut short
    model.pending = {COL_LAST, STL_SORT_CALL, false};
    // A short answer still counts as read: the whole records before the cut are used.
    ASSERT_TRUE(model.ReadAnswer(Answer(records)));
    ASSERT_EQ(model.RowCount(), 5);
    EXPECT_EQ(std::vector<double>(model.rowOrder.begin(), model.rowOrder.begin() + 3),
              (std::vector<double>{4700, 4600, 4500}))
        << "the row of the cut record sorts with the rows that have none";

    model.BuildRows(calc_->GetSeriesOptions("IO", "IO2509"));
    // A reversed order set by hand matches neither a fresh build nor the order these records would
    // give, so any sorting or rebuilding on the failing path would be noticed.
    model.rowOrder = {4800, 4700, 4600, 4500, 4400};
    model.pending = {COL_RATE, STL_SORT_CALL, false};
    EXPECT_FALSE(model.ReadAnswer(Answer(records)));
    EXPECT_EQ(model.rowOrder, (std::vector<double>{4800, 4700, 4600, 4500, 4400})) << "the order is kept";
    model.pending = {COL_LAST, STL_SORT_STRIKE, false};
    EXPECT_FALSE(model.ReadAnswer(Answer(records))) << "a strike sort reads no answer";
    // Column and side are valid again, leaving the missing file as the only reason to fail.
    model.pending = {COL_LAST, STL_SORT_CALL, false};
    EXPECT_FALSE(model.ReadAnswer(stage_.Path() + "/no-such.tmp"));
}

TEST_F(TStlModelTest, AnswersWriteOnlyTheirOwnOptionsQuotes) {
    const STKPTR c45 = Call(4500), c46 = Call(4600), c47 = Call(4700), c48 = Call(4800);
    // Both prices start at 50, so a quote that an answer must not touch can be told from one that
    // was overwritten.
    for (const STKPTR& s : {c45, c46, c47, c48})
        Quote(s).last = Quote(s).prevSettle = 50;
    // Time values: the second record names another option, the third carries a negative price.
    std::vector<std::string> records = {Record(c45, {700, 0}), Record(c45, {900, 0}), Record(c47, {-500, 0}),
                                        Record(c48, {600, 650})};
    model.pending = {COL_TIME_VALUE, STL_SORT_CALL, true};
    ASSERT_TRUE(model.ReadAnswer(Answer(records)));
    // The second record also names this call, with 900, but stands in the place of the 4600 call.
    // Keeping 700 shows that a misplaced record is dropped for both securities.
    EXPECT_EQ(Quote(c45).last, 700u);
    EXPECT_EQ(Quote(c46).last, 50u) << "a record of another security writes no quote";
    EXPECT_EQ(Quote(c47).last, 50u) << "a negative price is no price";
    EXPECT_EQ(Quote(c48).last, 600u);
    EXPECT_EQ(Quote(c48).prevSettle, 650u);

    // Quick changes go to the security the record names, when the store holds it.
    STKPTR ghost = c45;
    ghost.index = 9999;
    records = {Record(c45, {110, 100}), Record(ghost, {120, 100}), Record(c47, {0, 100}),
               Record(c48, {90, 100})};
    // Each record holds a current and an earlier price, and the speed is their percentage change:
    // 110 against 100 gives 10, 90 gives -10. A current price of 0 gives 0, not -100.
    model.pending = {COL_SPEED, STL_SORT_CALL, true};
    ASSERT_TRUE(model.ReadAnswer(Answer(records)));
    EXPECT_FLOAT_EQ(Quote(c45).riseSpeed, 10.0f);
    EXPECT_FLOAT_EQ(Quote(c47).riseSpeed, 0.0f);
    EXPECT_FLOAT_EQ(Quote(c48).riseSpeed, -10.0f);
    // The sort key follows the record's position while the quote follows its header. The unknown
    // security's 120 against 100 therefore still ranks the 4600 row first, though no quote is
    // written.
    EXPECT_EQ(model.rowOrder.front(), 4600) << "20% for the row whose record named no held security";

    // A Delta outside [-1, 1] is not stored.
    double delta = 0;
    records = {Record(c45, {700, 0}, {0.4}), Record(c46, {700, 0}, {7.5}), Record(c47, {700, 0}, {0.2}),
               Record(c48, {700, 0}, {0.1})};
    model.pending = {COL_REAL_LEVERAGE, STL_SORT_CALL, true};
    ASSERT_TRUE(model.ReadAnswer(Answer(records)));
    ASSERT_TRUE(calc_->GetDelta(c45, delta));
    EXPECT_DOUBLE_EQ(delta, 0.4);
    // The lookup still succeeds after the 7.5 was refused and reports zero, so a caller cannot
    // tell a refused Delta from a real zero by the return value.
    ASSERT_TRUE(calc_->GetDelta(c46, delta));
    EXPECT_DOUBLE_EQ(delta, 0.0);
}

TEST_F(TStlModelTest, SortKeysHaveRoomForMoreThan7168Strikes) {
    const int n = kStlSortKeyCapacity + 500;
    // The series rows from the setup have to go from both containers, since the map and the order
    // must list the same strikes.
    model.rowMap.clear();
    model.rowOrder.clear();
    TStlStk row;
    // Zeroed rows have neither call nor put, which is enough here because a strike sort needs only
    // the strikes themselves.
    std::memset(&row, 0, sizeof(row));
    for (int i = 0; i < n; ++i) {
        model.rowMap.emplace(1000.0 + i, row);
        model.rowOrder.push_back(1000.0 + i);
    }
    // The rows were added in ascending order, so a descending sort must move them; an ascending
    // one would pass even if nothing were sorted.
    model.pending = {0, STL_SORT_STRIKE, true};
    ASSERT_EQ(model.OrderRows(false, {}, nullptr), TStlModel::OrderResult::Ordered);
    EXPECT_GE(model.KeyCapacity(), static_cast<size_t>(n));
    ASSERT_EQ(model.RowCount(), n);
    EXPECT_EQ(model.rowOrder.front(), 1000.0 + n - 1);
    EXPECT_EQ(model.rowOrder.back(), 1000.0);
    // Read from the back the strikes must ascend, which covers the whole range and not just the
    // two ends.
    EXPECT_TRUE(std::is_sorted(model.rowOrder.rbegin(), model.rowOrder.rend()));
}

TEST_F(TStlModelTest, ChangeMarksLastSixteenTicksAcrossTheWrap) {
    BLKSTKPTR e{};
    // The counter runs from 0 to 64999, so nine ticks lead from 64991 to 0.
    model.changeTick = 64991; // nine ticks before the counter wraps to 0
    model.MarkChange(e, 0x01 | 0x80);
    EXPECT_TRUE(model.IsCellChanged(COL_LAST, e));
    EXPECT_TRUE(model.IsCellChanged(COL_VOLUME, e));
    EXPECT_FALSE(model.IsCellChanged(COL_BID, e)) << "not in this update's flags";
    EXPECT_FALSE(model.IsCellChanged(COL_OPEN_INT, e)) << "never marked";
    for (int i = 0; i < 9; ++i)
        model.TickChangeCounter();
    EXPECT_EQ(model.changeTick, 0);
    // Nine ticks before the wrap and six after it make an age of 15, although the counter itself
    // now reads 6. A plain difference of the two values would be negative, so the age has to allow
    // for the wrap.
    for (int i = 0; i < 6; ++i)
        model.TickChangeCounter();
    EXPECT_TRUE(model.IsChangeRecent(e)) << "age 15";
    model.TickChangeCounter();
    // The query has a side effect: finding the mark expired, it clears the entry's flags, so later
    // wraps of the counter cannot make an old mark look recent again.
    EXPECT_FALSE(model.IsChangeRecent(e)) << "age 16";
    EXPECT_EQ(e.changeFlags, 0u) << "an expired mark is cleared";
    model.MarkChange(e, 0);
    EXPECT_EQ(e.changeFlags, 0u) << "an update without flags marks nothing";
}

} // namespace
