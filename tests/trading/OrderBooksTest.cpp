// The order, trade and position books fed by sequences of trade events: opening and adding, closing
// today's and older parts, repeated and early fill notices, order reports after their fills, an order's
// life, and the frozen quantities; after every step the full recount agrees with the per-order one.
#include "trading/connection/OrderBooks.h"
#include "TradeFixture.h"
#include "trading/connection/TradeListCells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One event of a sequence. Contracts are given by their index in the case's products.
struct Step {
    enum Kind {
        POSITION, // 11 with a record: contract, dir ('2'/'3'), volume, price (open), hold
        POSITIONS_END,
        FILL_ROW, // 12 with a record
        FILLS_END,
        REPORT, // 21 full report: ref, dir, offset, price, volume, traded, status
        NOTICE, // 21 fill notice: ref, dir, offset, price, traded (this fill), left, status, trade no
        FILL,   // 22: ref, dir, offset, price, volume, trade no
    } kind;
    int contract = 0;
    std::string ref;
    // Orders and fills use '0' for buy and '1' for sell, while positions use '2' for long and '3'
    // for short: a buy that opens ends up in a '2' row. Offset '0' opens and '1' closes; '3'
    // closes today's part where it is kept apart.
    char dir = '0', offset = '0';
    double price = 0;
    int volume = 0, traded = 0;
    char status = '3';
    std::string tradeNo;
    // Read for POSITION steps only.
    double hold = 0;
    // Only FILL_ROW passes the time on; the other kinds keep this default unused.
    std::string time = "09:31:00";
};

// The helpers fill Step by position, so reordering or inserting fields in Step shifts the values
// here without necessarily failing to compile.
Step Position(int c, char dir, int qty, double open, double hold) {
    return {Step::POSITION, c, "", dir, '0', open, qty, 0, '0', "", hold};
}
// An end mark carries no record, so the remaining fields keep their defaults.
Step PositionsEnd() {
    return {Step::POSITIONS_END};
}
Step FillRow(int c, const std::string& ref, char dir, char offset, double price, int v, const std::string& no,
             const std::string& time) {
    return {Step::FILL_ROW, c, ref, dir, offset, price, v, 0, '0', no, 0, time};
}
Step FillsEnd() {
    return {Step::FILLS_END};
}
// Here traded is the total of the order so far, not the latest fill. In the cases '3' goes with
// nothing traded, '1' with a part, '0' with the whole volume, and '5' ends a cancelled order.
Step Report(int c, const std::string& ref, char dir, char offset, double price, int v, int traded,
            char status) {
    return {Step::REPORT, c, ref, dir, offset, price, v, traded, status};
}
// A notice has no order volume, so the two quantity fields change meaning: this fill goes into
// volume and the rest into traded. Notice(..., 2, 3, ...) is therefore a fill of 2 with 3 left,
// and Run has to map them back the same way.
Step Notice(int c, const std::string& ref, char dir, char offset, double price, int traded, int left,
            char status, const std::string& no) {
    return {Step::NOTICE, c, ref, dir, offset, price, traded, left, status, no};
}
Step Fill(int c, const std::string& ref, char dir, char offset, double price, int v, const std::string& no) {
    return {Step::FILL, c, ref, dir, offset, price, v, 0, '0', no};
}

// Part is 0 for a whole position, 1 for the older part and 2 for today's. Estimated is 1 once a
// close has taken lots whose own opening prices are not in the trade book, so the remaining
// average rests on an assumption; a close that today's fills fully explain leaves it 0.
struct RowExpect {
    int contract;
    char dir;
    int part, quantity, frozen;
    double open, hold;
    int estimated;
};

struct BookCase {
    const char* name;
    // The order matters: steps and expected rows name a contract by its index here.
    std::vector<std::pair<std::string, std::string>> products; // product, exchange
    std::vector<Step> steps;
    // Compared by index, so the order counts: the older part stands before today's. Frozen
    // example: with 3 older and 2 today, an order of 4 lots with offset '6' freezes both of
    // today's lots first and then 2 older ones.
    std::vector<RowExpect> rows;
    // Counts the rows of the initial list as well as later fills; a fill told twice under one
    // trade number counts once.
    int trades;
    // Left empty by the cases that send neither an order report nor a notice.
    std::vector<std::pair<std::string, int>> traded; // order reference: volume traded in the book
};

// Products: i trades on an exchange that does not keep today's positions apart, cu on one that does.
const BookCase kCases[] = {
    {"OpeningAddsAtTheAveragePrice",
     {{"i", "DCE"}},
     {Position(0, '2', 3, 2990, 2990), PositionsEnd(), Report(0, "1", '0', '0', 3000, 2, 0, '3'),
      Fill(0, "1", '0', '0', 3000, 2, "1"), Report(0, "1", '0', '0', 3000, 2, 2, '0')},
     {{0, '2', 0, 5, 0, 2994, 2994, 0}},
     1,
     {{"1", 2}}},
    {"CloseTodayAndOlderPartsKeptApart",
     {{"cu", "SHFE"}},
     {FillRow(0, "1", '0', '0', 100, 2, "1", "09:00:00"), FillsEnd(), Position(0, '2', 5, 96, 96),
      PositionsEnd(), Report(0, "2", '1', '3', 105, 1, 0, '3'), Fill(0, "2", '1', '3', 105, 1, "2"),
      Report(0, "2", '1', '3', 105, 1, 1, '0'), Report(0, "3", '1', '1', 104, 2, 0, '3'),
      Fill(0, "3", '1', '1', 104, 2, "3"), Report(0, "3", '1', '1', 104, 2, 2, '0')},
     {{0, '2', 1, 1, 0, 280.0 / 3, 280.0 / 3, 1}, {0, '2', 2, 1, 0, 100, 100, 0}},
     3,
     {{"2", 1}, {"3", 2}}},
    {"RepeatedFillNoticeCountsOnce",
     {{"i", "DCE"}},
     {Report(0, "1", '0', '0', 3000, 5, 0, '3'), Notice(0, "1", '0', '0', 3000, 2, 3, '1', "7"),
      Notice(0, "1", '0', '0', 3000, 2, 3, '1', "7")},
     {{0, '2', 0, 2, 0, 3000, 3000, 0}},
     1,
     {{"1", 2}}},
    {"NoticeAndFillReportOfOneFillCountOnce",
     {{"i", "DCE"}},
     {Report(0, "1", '0', '0', 3000, 5, 0, '3'), Notice(0, "1", '0', '0', 3000, 2, 3, '1', "7"),
      Fill(0, "1", '0', '0', 3000, 2, "7"), Report(0, "1", '0', '0', 3000, 5, 2, '1')},
     {{0, '2', 0, 2, 0, 3000, 3000, 0}},
     1,
     {{"1", 2}}},
    {"OrderReportAfterItsFillAndALateOne",
     {{"i", "DCE"}},
     {Fill(0, "1", '0', '0', 3000, 1, "1"), Report(0, "1", '0', '0', 3000, 1, 1, '0'),
      Report(0, "1", '0', '0', 3000, 1, 0, '3')},
     {{0, '2', 0, 1, 0, 3000, 3000, 0}},
     1,
     {{"1", 1}}},
    {"NoticeBeforeItsOrderReport",
     {{"i", "DCE"}},
     {Notice(0, "1", '0', '0', 3000, 2, 3, '1', "5"), Report(0, "1", '0', '0', 3000, 5, 0, '3'),
      Report(0, "1", '0', '0', 3000, 5, 2, '1')},
     {{0, '2', 0, 2, 0, 3000, 3000, 0}},
     1,
     {{"1", 2}}},
    {"CloseOrderFromQueuedToCancelled",
     {{"i", "DCE"}},
     {Position(0, '2', 5, 3000, 3000), PositionsEnd(), Report(0, "1", '1', '1', 3010, 3, 0, '3'),
      Fill(0, "1", '1', '1', 3010, 1, "1"), Report(0, "1", '1', '1', 3010, 3, 1, '1'),
      Report(0, "1", '1', '1', 3010, 3, 1, '5')},
     {{0, '2', 0, 4, 0, 3000, 3000, 1}},
     1,
     {{"1", 1}}},
    {"CloseTodayFirstFreezesTodayThenOlder",
     {{"cu", "SHFE"}},
     {FillRow(0, "1", '0', '0', 100, 2, "1", "09:00:00"), FillsEnd(), Position(0, '2', 5, 96, 96),
      PositionsEnd(), Report(0, "2", '1', '6', 99, 4, 0, '3')},
     {{0, '2', 1, 3, 2, 280.0 / 3, 280.0 / 3, 0}, {0, '2', 2, 2, 2, 100, 100, 0}},
     1,
     {{"2", 0}}},
    {"CloseTodayWhereTodayIsNotApartIsAPlainClose",
     {{"i", "DCE"}},
     {Position(0, '2', 3, 3000, 3000), PositionsEnd(), Fill(0, "1", '1', '3', 3005, 1, "1")},
     {{0, '2', 0, 2, 0, 3000, 3000, 1}},
     1,
     {}},
    {"HeldTodayFillsKeepTheLatestOpens",
     {{"i", "DCE"}},
     {FillRow(0, "1", '0', '0', 110, 2, "1", "09:00:00"), FillRow(0, "2", '0', '0', 120, 3, "2", "09:05:00"),
      FillsEnd(), Position(0, '2', 5, 116, 116), PositionsEnd(), Fill(0, "3", '1', '1', 125, 2, "3")},
     {{0, '2', 0, 3, 0, 120, 120, 0}},
     3,
     {}},
    {"OlderLotsMakeTheCloseEstimated",
     {{"i", "DCE"}},
     {FillRow(0, "1", '0', '0', 110, 2, "1", "09:00:00"), FillsEnd(), Position(0, '2', 7, 104, 104),
      PositionsEnd(), Fill(0, "2", '1', '1', 112, 4, "2")},
     {{0, '2', 0, 3, 0, (2 * 110 + 101.6) / 3, (2 * 110 + 101.6) / 3, 1}},
     2,
     {}},
    {"ClosingEverythingRemovesTheRow",
     {{"i", "DCE"}},
     {Position(0, '3', 2, 3000, 3000), PositionsEnd(), Fill(0, "1", '0', '1', 2990, 3, "1")},
     {},
     1,
     {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BookCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BookCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds GetParam to the ordinary client fixture, so the sequences run through
// the same event path as the plain tests below.
class Books : public TradeClient, public ::testing::WithParamInterface<BookCase> {
protected:
    // Turns one step into the event the client would receive.
    void Run(const Step& s, const std::vector<std::string>& codes) {
        // Looked up for end marks too, which use contract 0, so a case needs at least one product.
        const std::string& code = codes[s.contract];
        switch (s.kind) {
        case Step::POSITION:
            Send(TRADE_EVT_POSITIONS, 0,
                 fake::Record(PositionRecord(code, s.dir, s.volume, s.price, s.hold)));
            break;
        case Step::POSITIONS_END:
            // A null record marks the end of the list.
            Send(TRADE_EVT_POSITIONS, 0, 0);
            break;
        case Step::FILL_ROW:
            Send(
                TRADE_EVT_TRADES, 0,
                fake::Record(FillRecord(s.ref, code, s.dir, s.offset, s.price, s.volume, s.tradeNo, s.time)));
            break;
        case Step::FILLS_END:
            Send(TRADE_EVT_TRADES, 0, 0);
            break;
        case Step::REPORT:
            Send(TRADE_EVT_ORDER_REPORT, 0,
                 fake::Record(
                     OrderRecord(s.ref, code, s.dir, s.offset, s.price, s.volume, s.traded, s.status)));
            break;
        case Step::NOTICE: {
            // The order volume is sent as 0 and s.volume becomes the traded quantity. For a fill
            // of 2 with 3 left the record says volume 0, traded 2, left 3, so the books must not
            // take its volume as the order's.
            CXemoOrderField n = OrderRecord(s.ref, code, s.dir, s.offset, s.price, 0, s.volume, s.status);
            n.VolumeLeft = s.traded;
            std::strncpy(n.TradeNo, s.tradeNo.c_str(), 20);
            Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(n));
            break;
        }
        case Step::FILL:
            Send(TRADE_EVT_TRADE_REPORT, 0,
                 fake::Record(FillRecord(s.ref, code, s.dir, s.offset, s.price, s.volume, s.tradeNo)));
            break;
        }
    }
};

// Each step is sent as an event and followed at once by the frozen quantity comparison; the rows,
// trades and orders are compared only after the last step. Averages worked out by hand: 3 lots at
// 2990 plus 2 at 3000 give 14970 / 5 = 2994. Where 7 lots at 104 include 2 of today's at 110, the
// older 5 stand at (728 - 220) / 5 = 101.6; closing 4 is assumed to take older lots, leaving (220
// + 101.6) / 3.
TEST_P(Books, EventSequenceLeavesTheBooksAsWorkedOut) {
    const BookCase& c = GetParam();
    std::vector<std::string> codes = MakeTable(c.products);
    for (const std::string& code : codes)
        ASSERT_FALSE(code.empty());
    // Counted from 1 and used only in the failure messages.
    int n = 0;
    for (const Step& s : c.steps) {
        Run(s, codes);
        ++n;
        // Every record handed over with an event has to be given back by the time its handling
        // ends.
        EXPECT_TRUE(fake::Outstanding().empty()) << "step " << n << ": event data kept";
        // The per-order recount left what the full recount gives.
        std::vector<int> incremental;
        // Copied before the full recount, which overwrites the same field in place.
        for (int i = 0; i < Positions.GetCount(); ++i)
            incremental.push_back(Positions.GetData()[i].FrozenQty);
        // The next step starts from these full figures, so each comparison tests the update of a
        // single step and differences cannot pile up.
        UpdateFrozenCloseQty();
        for (int i = 0; i < Positions.GetCount(); ++i)
            EXPECT_EQ(Positions.GetData()[i].FrozenQty, incremental[i]) << "step " << n << " row " << i;
    }
    // The counterpart of the check in the loop: giving a record back a second time is an error as
    // well.
    EXPECT_EQ(fake::ReturnedTwice(), 0);
    // Must be an ASSERT, because the loop below indexes the rows by the expected count.
    ASSERT_EQ(Positions.GetCount(), static_cast<int>(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const RowExpect& e = c.rows[i];
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        EXPECT_STREQ(r.Contract, codes[e.contract].c_str()) << "row " << i;
        EXPECT_EQ(r.Direction, e.dir) << "row " << i;
        EXPECT_EQ(r.PositionPart, e.part) << "row " << i;
        EXPECT_EQ(r.Quantity, e.quantity) << "row " << i;
        EXPECT_EQ(r.FrozenQty, e.frozen) << "row " << i;
        // Averages such as 280 / 3 have no exact binary value, hence the tolerance.
        EXPECT_NEAR(r.OpenAvgPrice, e.open, 1e-6) << "row " << i;
        EXPECT_NEAR(r.HoldAvgPrice, e.hold, 1e-6) << "row " << i;
        EXPECT_EQ(r.PositionEstimated, e.estimated) << "row " << i;
    }
    EXPECT_EQ(GetTradeBooks().TradeBook.GetCount(), c.trades);
    for (auto [ref, traded] : c.traded) {
        char key[13];
        // The order book keeps references right-aligned in 12 characters, so "1" is looked up as
        // eleven blanks and a 1; the unpadded text would not match.
        std::snprintf(key, sizeof(key), "%12s", ref.c_str());
        int i = FindOrder(GetTradeBooks().OrderBook, key);
        ASSERT_GE(i, 0) << ref;
        EXPECT_EQ(GetTradeBooks().OrderBook.GetData()[i].VolumeTraded, traded) << ref;
        // Fails if the zero volume of a fill notice replaced the volume of the order.
        EXPECT_GT(GetTradeBooks().OrderBook.GetData()[i].Volume, 0) << ref;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits, without blanks.
INSTANTIATE_TEST_SUITE_P(Sequences, Books, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The 3 lots closed today use up the earliest opens first: both lots at 10 and one at 12, which
// leaves 1 lot at 12.
TEST_F(TradeClient, HeldTodayFillsOfTodaysPartSkipTheCloseTodayFills) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}});
    Trade_Lite fills[] = {Trade_Lite(FillRecord("1", codes[0], '0', '0', 10, 2, "1")),
                          Trade_Lite(FillRecord("2", codes[0], '0', '0', 12, 2, "2")),
                          Trade_Lite(FillRecord("3", codes[0], '1', '3', 13, 3, "3"))};
    // Put straight into the book, so no position row is involved.
    for (const Trade_Lite& t : fills)
        GetTradeBooks().TradeBook.Add(t);
    int q = 0;
    double p = 0;
    HeldTodayOpenFills(codes[0].c_str(), '2', '1', true, nullptr, &q, &p);
    EXPECT_EQ(q, 1);
    EXPECT_DOUBLE_EQ(p, 12);
}

// The 5 lots to close take all 3 older lots and then 2 of today's 4, the reverse of the order that
// offset '6' follows.
TEST_F(TradeClient, OrdersOfOffsetFiveFreezeTheOlderPartFirst) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}});
    // Today is copied from older, so the two rows differ only in what is set below.
    InvestorPosition_Lite older(PositionRecord(codes[0], '2', 3, 100, 100)), today = older;
    older.PositionPart = POSITION_OLDER;
    today.PositionPart = POSITION_TODAY;
    today.Quantity = 4;
    Positions.Add(older);
    Positions.Add(today);
    // Appended without an event, so nothing is frozen until the recount is called.
    AppendOrder(GetTradeBooks().OrderBook, OrderRecord("1", codes[0], '1', '5', 101, 5, 0, '3'));
    UpdateFrozenCloseQty();
    EXPECT_EQ(Positions.GetData()[0].FrozenQty, 3);
    EXPECT_EQ(Positions.GetData()[1].FrozenQty, 2);
    // The per-order recount of that order gives the same.
    Positions.GetData()[0].FrozenQty = Positions.GetData()[1].FrozenQty = 0;
    // The rows were zeroed first, so the figures below come from this call alone and not from the
    // full recount.
    UpdateFrozenCloseQtyForOrder(GetTradeBooks().OrderBook.GetData()[0]);
    EXPECT_EQ(Positions.GetData()[0].FrozenQty, 3);
    EXPECT_EQ(Positions.GetData()[1].FrozenQty, 2);
}

// The trade is still recorded in the trade book; only the position side ignores it.
TEST_F(TradeClient, AFillOfAContractOutsideTheTableChangesNoRow) {
    MakeTable({{"i", "DCE"}});
    // Taken from the universe, since the table made above holds i alone.
    std::string cu = ContractOf(universe_, "cu");
    Send(TRADE_EVT_TRADE_REPORT, 0, fake::Record(FillRecord("1", cu, '0', '0', 100, 1, "1")));
    EXPECT_EQ(Positions.GetCount(), 0);
    EXPECT_EQ(GetTradeBooks().TradeBook.GetCount(), 1);
}

// A sell that opens creates a short row ('3') and a buy a long one ('2'). The part follows the
// exchange: today's part for cu, a whole position for i.
TEST_F(TradeClient, AnOpeningFillWithoutARowMakesTodaysPartWhereTodayIsApart) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}, {"i", "DCE"}});
    Send(TRADE_EVT_TRADE_REPORT, 0, fake::Record(FillRecord("1", codes[0], '1', '0', 100, 2, "1")));
    Send(TRADE_EVT_TRADE_REPORT, 0, fake::Record(FillRecord("2", codes[1], '0', '0', 800, 1, "2")));
    // With -1 the part does not restrict the search: the same call finds a today row for cu and a
    // whole row for i.
    int cu = FindPositionRow(codes[0].c_str(), '3', '1', -1),
        iron = FindPositionRow(codes[1].c_str(), '2', '1', -1);
    ASSERT_GE(cu, 0);
    ASSERT_GE(iron, 0);
    EXPECT_EQ(Positions.GetData()[cu].PositionPart, POSITION_TODAY);
    EXPECT_EQ(Positions.GetData()[iron].PositionPart, POSITION_WHOLE);
    EXPECT_TRUE(Positions.GetData()[cu].Security.IsValid());
    // Born and died rows refill the list and the subscription follows.
    EXPECT_NE(std::find(view_.events.begin(), view_.events.end(), "subscription"), view_.events.end());
}

// The fill of 2 at 3000 joins 3 lots at 2990, so the row must show 5 lots at 2994.
TEST_F(TradeClient, AFilledRowShowsItsNewFiguresInThePositionsList) {
    std::vector<std::string> codes = MakeTable({{"i", "DCE"}});
    Send(TRADE_EVT_POSITIONS, 0, fake::Record(PositionRecord(codes[0], '2', 3, 2990, 2990)));
    Send(TRADE_EVT_POSITIONS, 0, 0);
    // One blank row is set up by hand, so text found in it afterwards was written by the fill.
    view_.lists[TradeList::Positions].rows = {std::vector<std::string>(12)};
    // The data of a list row is the index of its position, which is how the update finds the row
    // to rewrite.
    view_.lists[TradeList::Positions].data = {0};
    Send(TRADE_EVT_TRADE_REPORT, 0, fake::Record(FillRecord("1", codes[0], '0', '0', 3000, 2, "1")));
    const auto& row = view_.lists[TradeList::Positions].rows[0];
    EXPECT_EQ(row[3], "5");
    EXPECT_EQ(row[4], "5");
    EXPECT_EQ(row[5], "2994");
    EXPECT_EQ(row[6], "2994");
}

// The fill row arrives without an exchange order number and takes it from the order with the same
// reference.
TEST_F(TradeClient, OrderNumberOfRefFillsAFillWithoutOne) {
    std::vector<std::string> codes = MakeTable({{"i", "DCE"}});
    CXemoOrderField o = OrderRecord("9", codes[0], '0', '0', 800, 1, 0, '3');
    // The leading blanks belong to the number and must survive the copy.
    std::strcpy(o.ExchangeOrderNo, "   777");
    AppendOrder(GetTradeBooks().OrderBook, o);
    Send(TRADE_EVT_TRADES, 0, fake::Record(FillRecord("9", codes[0], '0', '0', 800, 1, "1")));
    ASSERT_EQ(GetTradeBooks().TradeBook.GetCount(), 1);
    EXPECT_STREQ(GetTradeBooks().TradeBook.GetData()[0].ExchangeOrderNo, "   777");
}

// A position-detail record refreshes the prices of the row it describes; rows it does not add up to
// stay as they were. Today's opening fill in the book is 1 lot at 3000 (i, whole positions) or 110 (cu,
// today kept apart).
struct DetailCase {
    const char* name;
    const char* product;
    std::vector<InvestorPosition_Lite> rows; // contract filled in by the test
    // Its contract is blank here and filled in by the test, because the codes exist only once the
    // table is made.
    CXemoPositionField record;
    // Expected rows afterwards: open, hold, open reference, hold reference, estimated.
    std::vector<std::array<double, 5>> after;
};

// All four prices start equal and the estimated flag starts at 1, so a refresh shows both in the
// prices and in the flag dropping to 0.
InvestorPosition_Lite Row(int part, int qty, double price) {
    InvestorPosition_Lite r;
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    r.Direction = '2';
    r.HedgeFlag = '1';
    r.PositionPart = static_cast<char>(part);
    r.Quantity = qty;
    r.OpenAvgPrice = r.HoldAvgPrice = r.OpenAvgPriceRef = r.HoldAvgPriceRef = price;
    r.PositionEstimated = 1;
    return r;
}

// The references are the record's averages with today's fill taken out. For i: (3 * 2995 - 3000) /
// 2 = 2992.5 and (3 * 2996 - 3000) / 2 = 2994. For cu the older row gets those net figures as its
// prices too: (3 * 104 - 110) / 2 = 101 and (3 * 105 - 110) / 2 = 102.5, while today's row keeps
// 110. A record of 4 lots against 3 held changes nothing.
TEST_F(TradeClient, PositionDetailRefreshesThePricesOfItsRow) {
    const DetailCase cases[] = {
        {"whole position: prices and the references without today's fill",
         "i",
         {Row(POSITION_WHOLE, 3, 2990)},
         PositionRecord("", '2', 3, 2995, 2996),
         {{2995, 2996, 2992.5, 2994, 0}}},
        {"quantity that disagrees with the rows",
         "i",
         {Row(POSITION_WHOLE, 3, 2990)},
         PositionRecord("", '2', 4, 2995, 2996),
         {{2990, 2990, 2990, 2990, 1}}},
        {"today kept apart: only the older part, net of today's fill",
         "cu",
         {Row(POSITION_OLDER, 2, 100), Row(POSITION_TODAY, 1, 110)},
         PositionRecord("", '2', 3, 104, 105),
         {{101, 102.5, 101, 102.5, 0}, {110, 110, 110, 110, 1}}},
        {"today kept apart and nothing older",
         "cu",
         {Row(POSITION_TODAY, 1, 110)},
         PositionRecord("", '2', 1, 111, 111),
         {{110, 110, 110, 110, 1}}},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The books are shared by all cases of this loop, so each case starts by emptying them.
        Positions.SetSize(0);
        GetTradeBooks().TradeBook.SetSize(0);
        std::vector<std::string> codes = MakeTable({{"i", "DCE"}, {"cu", "SHFE"}});
        const std::string& code = std::string(c.product) == "i" ? codes[0] : codes[1];
        const double today = std::string(c.product) == "i" ? 3000 : 110;
        // Added directly rather than sent, because a fill event would itself change the position
        // rows.
        GetTradeBooks().TradeBook.Add(Trade_Lite(FillRecord("1", code, '0', '0', today, 1, "1")));
        view_.lists[TradeList::Positions].rows.clear();
        view_.lists[TradeList::Positions].data.clear();
        // Taken by value: the cases are const and the contract has to be written in.
        for (InvestorPosition_Lite r : c.rows) {
            // Copying one character less than the field holds leaves the zero set by Row at the
            // end.
            std::strncpy(r.Contract, code.c_str(), sizeof(r.Contract) - 1);
            Positions.Add(r);
            view_.lists[TradeList::Positions].rows.push_back(std::vector<std::string>(12));
            view_.lists[TradeList::Positions].data.push_back(Positions.GetCount() - 1);
        }
        CXemoPositionField rec = c.record;
        std::strncpy(rec.Contract, code.c_str(), 31);
        Send(TRADE_EVT_POSITION_DETAIL, 0, fake::Record(rec));
        EXPECT_TRUE(fake::Outstanding().empty());
        ASSERT_EQ(Positions.GetCount(), static_cast<int>(c.after.size()));
        for (size_t i = 0; i < c.after.size(); ++i) {
            const InvestorPosition_Lite& r = Positions.GetData()[i];
            EXPECT_NEAR(r.OpenAvgPrice, c.after[i][0], 1e-6) << "row " << i;
            EXPECT_NEAR(r.HoldAvgPrice, c.after[i][1], 1e-6) << "row " << i;
            EXPECT_NEAR(r.OpenAvgPriceRef, c.after[i][2], 1e-6) << "row " << i;
            EXPECT_NEAR(r.HoldAvgPriceRef, c.after[i][3], 1e-6) << "row " << i;
            EXPECT_EQ(r.PositionEstimated, static_cast<int>(c.after[i][4])) << "row " << i;
            // A refreshed row shows its new open average; an untouched one was not written.
            const std::string shown = view_.lists[TradeList::Positions].rows[i][5];
            // The estimated flag tells the two outcomes apart: 0 means refreshed, so the cell
            // holds the new average; 1 means untouched, so the cell is still blank.
            EXPECT_EQ(shown, c.after[i][4] == 0 ? PriceText(c.after[i][0]) : std::string()) << "row " << i;
        }
    }
    // A contract outside the table changes nothing.
    Positions.SetSize(0);
    MakeTable({{"i", "DCE"}});
    InvestorPosition_Lite r = Row(POSITION_WHOLE, 1, 50);
    const std::string cu = ContractOf(universe_, "cu");
    std::strncpy(r.Contract, cu.c_str(), sizeof(r.Contract) - 1);
    Positions.Add(r);
    // The quantities agree at 1 lot, so a mismatch there is not what keeps the price at 50.
    Send(TRADE_EVT_POSITION_DETAIL, 0, fake::Record(PositionRecord(cu, '2', 1, 60, 60)));
    EXPECT_DOUBLE_EQ(Positions.GetData()[0].OpenAvgPrice, 50);
}

} // namespace
