// The stop-order store from tables (merge, sort, trim, nearest prices, a list shared by a position's rows,
// the .sto files written and read back, the older qzstop1 files and stopordr.ini), and the stop engine
// from quote sequences: each trigger method, consecutive prices, trailing, prices to the tick, frozen and
// partly available rows, shared lists, nothing while not armed; each firing checked as one close task.
#include "trading/orders/StopOrders.h"
#include "TradeFixture.h"
#include "network/TNormalClnt.h"
#include "trading/orders/ArmConfirm.h"
#include "trading/orders/AutoStops.h"
#include "trading/orders/OrderTasks.h"
#include "trading/connection/OrderBooks.h"
#include "trading/connection/TradeListCells.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

namespace {

struct Sent {
    double price;
    int volume;
    char direction, offset, hedge;
};
std::vector<Sent>& Sends() {
    static std::vector<Sent> v;
    return v;
}
extern "C" int StopOrderInsert(const char*, const char*, double price, int32_t volume, char direction,
                               char offset, char hedge, char, char* orderRef, char*) {
    Sends().push_back({price, volume, direction, offset, hedge});
    std::snprintf(orderRef, 13, "%d", static_cast<int>(Sends().size()));
    return 0;
}

StopOrder Entry(int qty, double stop, double profit, double trailing = 0, int date = 0) {
    StopOrder e;
    e.Quantity = qty;
    e.StopPrice = stop;
    e.ProfitPrice = profit;
    e.TrailingStop = trailing;
    e.TradeDate = date;
    return e;
}

std::vector<double> Keys(const StopOrderPointer& l) {
    std::vector<double> v;
    for (const StopOrder* e = l.First; e; e = e->Next)
        v.push_back(e->HasStop() ? e->StopPrice : e->ProfitPrice);
    return v;
}
std::vector<int> Quantities(const StopOrderPointer& l) {
    std::vector<int> v;
    for (const StopOrder* e = l.First; e; e = e->Next)
        v.push_back(e->Quantity);
    return v;
}

class Stops : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        divisor_ = entry_->Security.GetInfo()->divisor;
        md_ = MarketTable.markets[entry_->Security.market].get();
        ClearOrderTasks();
        AutoOrdersArmed = true;
        RightsGranted(true);
        TraderApiTable t = fake::Table();
        t.OrderInsert = reinterpret_cast<OrderInsertFn>(StopOrderInsert);
        t.GetTradeDate = fake::GetTradeDate;
        SetTraderApiForTest(t);
        Sends().clear();
        // Sent tasks are not watched: each firing is one order.
        TradeSettings.TimeOutS = 0;
        std::filesystem::create_directories(folder_.User() + "demo");
    }
    void TearDown() override {
        FreeStopOrders();
        ClearOrderTasks();
        AutoOrdersArmed = false;
        RightsGranted(false);
        TradeClient::TearDown();
    }
    static void RightsGranted(bool on) { InfoLogin().userRights[0] = on ? 0x0D : 0; }
    InvestorPosition_Lite& Row(char dir, int qty, uint8_t part = POSITION_WHOLE, int frozen = 0) {
        InvestorPosition_Lite r(PositionRecord(codes_[0], dir, qty, 3500, 3500));
        r.PositionPart = part;
        r.FrozenQty = frozen;
        r.Stops = nullptr;
        std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
        Positions.Add(r);
        return Positions.GetData()[Positions.GetCount() - 1];
    }
    // A quote: the last, bid 1, ask 1, and the earlier last prices (newest first) as the store keeps them.
    void Quote(double last, double bid, double ask, std::vector<double> earlier = {}) {
        STKQUOTE* q = entry_->Security.GetQuote();
        auto v = [&](double p) { return static_cast<uint32_t>(std::llround(p * divisor_)); };
        q->last = v(last);
        q->bid[0].price = v(bid);
        q->ask[0].price = v(ask);
        STKPREVQUOTE& prev = md_->prevQuotes[entry_->Security.index];
        std::memset(&prev, 0, sizeof(prev));
        for (size_t k = 0; k < earlier.size() && k < 5; ++k)
            prev.last[k] = prev.bid1[k] = prev.ask1[k] = static_cast<int32_t>(v(earlier[k]));
        CheckAutoOrdersOnQuote(entry_->Security, q, entry_->Security.GetInfo());
    }
    std::vector<std::string> codes_;
    CContractInfo* entry_ = nullptr;
    double divisor_ = 1;
    TMarketData* md_ = nullptr;
};

// ---- the store

TEST_F(Stops, MergeJoinsEqualEntriesUpToAHundredLots) {
    StopOrderPointer l;
    const STKPTR none;
    ASSERT_TRUE(MergeStopOrder(&l, none, 50, 3500, 0, 0, 0, 0));
    ASSERT_TRUE(MergeStopOrder(&l, none, 60, 3500, 0, 0, 0, 0));
    EXPECT_EQ(Quantities(l), (std::vector<int>{50, 60}));
    ASSERT_TRUE(MergeStopOrder(&l, none, 40, 3500.0004, 0, 0, 0, 0));
    EXPECT_EQ(Quantities(l), (std::vector<int>{90, 60}));
    // A day-only entry never joins a permanent one; two day-only ones join whatever their dates.
    ASSERT_TRUE(MergeStopOrder(&l, none, 1, 3500, 0, 0, 0, 1));
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.First->Next->Next->TradeDate, 20260107);
    l.First->Next->Next->TradeDate = 20260106;
    ASSERT_TRUE(MergeStopOrder(&l, none, 2, 3500, 0, 0, 0, 1));
    EXPECT_EQ(Quantities(l), (std::vector<int>{90, 60, 3}));
    // A trailing distance needs a stop, and a reference (the last price; none: no trailing).
    ASSERT_TRUE(MergeStopOrder(&l, none, 1, 0, 5, 3600, 0, 0));
    EXPECT_EQ(l.First->Next->Next->Next->TrailingStop, 0);
    ASSERT_TRUE(MergeStopOrder(&l, none, 1, 3400, 5, 0, 0, 0));
    EXPECT_EQ(l.First->Next->Next->Next->Next->TrailingStop, 0);
    Quote(3450, 3449, 3451);
    ASSERT_TRUE(MergeStopOrder(&l, entry_->Security, 1, 3300, 5, 0, 0, 0));
    const StopOrder* last = l.First;
    while (last->Next)
        last = last->Next;
    EXPECT_EQ(last->TrailingStop, 5);
    EXPECT_EQ(last->TrailingRef, 3450);
}

struct SortCase {
    char direction;
    std::vector<double> expected;
};
TEST_F(Stops, SortPutsTheNearestStopsFirstThenTheNearestTakeProfits) {
    for (const SortCase& c :
         {SortCase{'2', {3490, 3480, 3550, 3600}}, SortCase{'3', {3480, 3490, 3600, 3550}}}) {
        StopOrderPointer l;
        l.Append(Entry(1, 3480, 0));
        l.Append(Entry(1, 0, 3600));
        l.Append(Entry(1, 3490, 0));
        l.Append(Entry(1, 0, 3550));
        SortStopOrders(&l, c.direction);
        EXPECT_EQ(Keys(l), c.expected) << c.direction;
    }
}

TEST_F(Stops, TrimCutsStopsThenTakeProfitOnlyEntriesToThePosition) {
    InvestorPosition_Lite& row = Row('2', 3);
    ASSERT_TRUE(AddStopOrder(row, 2, 3510, 0, 0, 0, 0));
    ASSERT_TRUE(AddStopOrder(row, 2, 3500, 0, 0, 0, 0));
    ASSERT_TRUE(AddStopOrder(row, 4, 0, 0, 3600, 0, 0));
    EXPECT_TRUE(TrimRowStopOrders(row));
    EXPECT_EQ(Quantities(*row.Stops), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(TrimRowStopOrders(row));
    double stop, profit;
    int sq, pq;
    row.Stops->Append(Entry(1, 3510, 0));
    GetNearestStops(row, &stop, &sq, &profit, &pq);
    EXPECT_EQ(stop, 3510);
    EXPECT_EQ(sq, 2);
    EXPECT_EQ(profit, 3600);
    EXPECT_EQ(pq, 3);
    // RemoveEmpty keeps the entry that stood at the index given.
    row.Stops->Append(Entry(0, 0, 0));
    row.Stops->Append(Entry(0, 0, 0));
    row.Stops->RemoveEmpty(5);
    EXPECT_EQ(row.Stops->Count(), 5);
}

TEST_F(Stops, ARowsTodayAndOlderPartsShareOneList) {
    Row('2', 3, POSITION_OLDER);
    Row('2', 2, POSITION_TODAY);
    InvestorPosition_Lite& older = Positions.GetData()[0];
    InvestorPosition_Lite& today = Positions.GetData()[1];
    ASSERT_TRUE(AddStopOrder(today, 2, 3400, 0, 0, 0, 0));
    ASSERT_EQ(older.Stops, today.Stops);
    EXPECT_EQ(today.Stops->RefCount, 2);
    EXPECT_FALSE(today.Stops->Release());
    today.Stops = nullptr;
    EXPECT_EQ(older.Stops->RefCount, 1);
    EXPECT_EQ(older.Stops->TotalQty(), 2);
}

// ---- the confirmation after login

// The open-trigger orders, then (after a separator) each stop entry once per position; an item is deleted
// from its row and its file written, or everything at once.
TEST_F(Stops, ConfirmationListsTheAutomaticOrdersAndDeletesThem) {
    CXemoOrderField p =
        OrderRecord("10000001", codes_[0], '0', '0', 3450, 2, 0, OrderStatusCode::OpenTrigger);
    AppendOrder(GetTradeBooks().OrderBook, p);
    Row('2', 3, POSITION_OLDER);
    Row('2', 2, POSITION_TODAY);
    ASSERT_TRUE(AddStopOrder(Positions.GetData()[1], 2, 3400, 0, 3600, 0, 0));
    ASSERT_TRUE(AddStopOrder(Positions.GetData()[1], 1, 3300, 5, 0, 3500, 0));
    FillAutoOrderConfirmList();
    const auto& list = view_.lists[TradeList::ArmConfirm];
    ASSERT_EQ(list.rows.size(), 4u);
    EXPECT_EQ(list.rows[0],
              (std::vector<std::string>{"开盘触发", codes_[0], "2", "开盘后, 以价格 3450.000 买订立", "-"}));
    EXPECT_EQ(list.data[0], 100000000);
    EXPECT_EQ(list.data[1], 0); // the separator
    EXPECT_EQ(list.rows[2][0], "止损止盈");
    // Fixed-width pieces (a Chinese character counts two), one row per entry of the shared list.
    EXPECT_EQ(std::set<std::string>({list.rows[2][3], list.rows[3][3]}),
              std::set<std::string>({"止损: 3300.000  浮动止损: 5.000     止盈: ---       ",
                                     "止损: 3400.000  浮动止损: ---       止盈: 3600.000  "}));
    EXPECT_EQ(std::set<intptr_t>({list.data[2], list.data[3]}), std::set<intptr_t>({200000000, 200000001}));
    // One stop entry deleted: the shared list loses it, the list is filled again.
    DeleteAutoOrder(static_cast<int>(list.data[2]));
    EXPECT_EQ(Positions.GetData()[0].Stops->Count(), 1);
    ASSERT_EQ(view_.lists[TradeList::ArmConfirm].rows.size(), 3u);
    // The open-trigger order deleted; then everything.
    DeleteAutoOrder(100000000);
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 0);
    EXPECT_EQ(view_.lists[TradeList::ArmConfirm].rows.size(), 1u);
    DeleteAllAutoOrders();
    EXPECT_TRUE(view_.lists[TradeList::ArmConfirm].rows.empty());
    EXPECT_EQ(RowStopOrderCount(Positions.GetData()[0]), 0);
    EXPECT_FALSE(HasArmedAutoOrders());
}

// A stop deleted on the confirmation page leaves the positions list when the user confirms: its stop
// cells show what is armed, not what the position reply found.
TEST_F(Stops, ConfirmingShowsThePositionsStopsAsConfirmed) {
    OrderEntry().nearestStops = [](const InvestorPosition_Lite& row, double* stop, int* stopQty, double* profit,
                                   int* profitQty) { GetNearestStops(row, stop, stopQty, profit, profitQty); };
    AutoOrdersArmed = false;
    Row('2', 2);
    ASSERT_TRUE(AddStopOrder(Positions.GetData()[0], 1, 3400, 0, 0, 0, 0));
    ASSERT_TRUE(AddStopOrder(Positions.GetData()[0], 1, 0, 0, 3600, 0, 0));
    auto& positions = view_.lists[TradeList::Positions];
    positions.rows = {std::vector<std::string>(12)};
    positions.data = {0};
    UpdatePositionStopColumns(Positions.GetData()[0]);
    ASSERT_FALSE(positions.rows[0][POSITION_COL_STOP].empty());
    ASSERT_FALSE(positions.rows[0][POSITION_COL_PROFIT].empty());
    FillAutoOrderConfirmList();
    DeleteAutoOrder(200000000); // the stop entry, listed first
    ASSERT_EQ(Positions.GetData()[0].Stops->Count(), 1);
    ArmLocalAutoOrders(true);
    EXPECT_TRUE(AutoOrdersArmed);
    EXPECT_EQ(positions.rows[0][POSITION_COL_STOP], "");
    EXPECT_FALSE(positions.rows[0][POSITION_COL_PROFIT].empty());
}

// Separators stand before the stop entries and between them and the condition orders only: condition
// orders alone, or after kept orders, follow one another without an empty row among them.
TEST_F(Stops, ConfirmationSeparatesOnlyWhereStopEntriesStand) {
    ConditionOrder c;
    std::memset(static_cast<void*>(&c), 0, sizeof(c));
    std::snprintf(c.Contract, sizeof(c.Contract), "%s", codes_[0].c_str());
    c.Direction = '0';
    c.Offset = '0';
    c.Hedge = '1';
    c.Trigger = COND_AT_OPEN;
    c.PriceKind = 1;
    c.Volume = 1;
    ConditionOrders().Clear();
    ConditionOrders().Add(c);
    ConditionOrders().Add(c);
    FillAutoOrderConfirmList();
    EXPECT_EQ(view_.lists[TradeList::ArmConfirm].data, (std::vector<intptr_t>{300010000, 300000000}));
    AppendOrder(GetTradeBooks().OrderBook,
                OrderRecord("10000001", codes_[0], '0', '0', 3450, 2, 0, OrderStatusCode::OpenTrigger));
    FillAutoOrderConfirmList();
    EXPECT_EQ(view_.lists[TradeList::ArmConfirm].data,
              (std::vector<intptr_t>{100000000, 300010000, 300000000}));
    Row('2', 2);
    ASSERT_TRUE(AddStopOrder(Positions.GetData()[0], 1, 3400, 0, 0, 0, 0));
    FillAutoOrderConfirmList();
    EXPECT_EQ(view_.lists[TradeList::ArmConfirm].data,
              (std::vector<intptr_t>{100000000, 0, 200000000, 0, 300010000, 300000000}));
    ConditionOrders().Clear();
}

TEST_F(Stops, StopFilesWrittenAndReadBackOlderFilesAndTheIniMigrated) {
    InvestorPosition_Lite& row = Row('2', 5);
    ASSERT_TRUE(AddStopOrder(row, 2, 3450, 5, 3600, 3500, 0));
    ASSERT_TRUE(AddStopOrder(row, 1, 3440, 0, 0, 0, 1));
    EXPECT_FALSE(SaveStopOrders(&row, false));
    const std::string file = "user/demo/stoporder/" + codes_[0] + "21.sto";
    const std::string bytes = folder_.Read(file);
    ASSERT_EQ(bytes.size(), 8u + 2 * 56u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("qzstop2\0", 8));
    FreeStopOrders();
    EXPECT_FALSE(LoadStopOrders(20260107));
    ASSERT_TRUE(Positions.GetData()[0].Stops);
    EXPECT_EQ(Keys(*Positions.GetData()[0].Stops), (std::vector<double>{3450, 3440}));
    // The next trade date drops the day-only entry, in memory and in the file.
    FreeStopOrders();
    LoadStopOrders(20260108);
    EXPECT_EQ(Positions.GetData()[0].Stops->Count(), 1);
    EXPECT_EQ(folder_.Read(file).size(), 8u + 56u);
    // An older file: 48-byte records, rewritten in the current form.
    std::string old("qzstop1\0", 8);
    StopOrderRecord r{};
    r.Quantity = 3;
    r.StopPrice = 3300;
    old.append(reinterpret_cast<const char*>(&r), 48);
    std::ofstream(folder_.User() + "demo/stoporder/" + codes_[0] + "21.sto", std::ios::binary) << old;
    FreeStopOrders();
    LoadStopOrders(20260107);
    EXPECT_EQ(Keys(*Positions.GetData()[0].Stops), (std::vector<double>{3300}));
    EXPECT_EQ(folder_.Read(file).substr(0, 7), "qzstop2");
    // A file without a position goes at the load.
    std::ofstream(folder_.User() + "demo/stoporder/zz99992"
                                   "1.sto",
                  std::ios::binary)
        << std::string("qzstop2\0", 8);
    FreeStopOrders();
    LoadStopOrders(20260107);
    EXPECT_FALSE(std::filesystem::exists(folder_.User() + "demo/stoporder/zz999921.sto"));
    // stopordr.ini: one entry of the row's quantity; the file is gone afterwards.
    folder_.Write("user/demo/stopordr.ini", "[Stop]\n" + codes_[0] + "21=3450,5,3600,3500,0\n");
    FreeStopOrders();
    LoadStopOrders(20260107);
    const StopOrder* e = Positions.GetData()[0].Stops->First;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Quantity, 5);
    EXPECT_EQ(e->StopPrice, 3450);
    EXPECT_EQ(e->TrailingStop, 5);
    EXPECT_EQ(e->ProfitPrice, 3600);
    EXPECT_EQ(e->TrailingRef, 3500);
    EXPECT_FALSE(std::filesystem::exists(folder_.User() + "demo/stopordr.ini"));
}

TEST_F(Stops, TheStopFolderIsMadeBeforeTheFirstSave) {
    InvestorPosition_Lite& row = Row('3', 1);
    ASSERT_TRUE(AddStopOrder(row, 1, 3600, 0, 0, 0, 0));
    std::filesystem::remove_all(folder_.User() + "demo/stoporder");
    EXPECT_FALSE(SaveStopOrders(nullptr, false));
    EXPECT_TRUE(std::filesystem::exists(folder_.User() + "demo/stoporder/" + codes_[0] + "31.sto"));
}

// ---- the engine

struct TriggerCase {
    const char* name;
    char dir;
    int method, count;
    double stop, profit;
    std::vector<std::tuple<double, double, double, std::vector<double>>> quotes; // last, bid, ask, earlier
    int firesAt;                                                                 // quote index, -1 never
    char sentDirection;
};

const TriggerCase kTriggers[] = {
    {"LongLastTwoPrices", '2', 0, 2, 100, 0, {{99.5, 99, 100, {100.5}}, {99, 98, 99, {99.5, 100.5}}}, 1, '1'},
    {"LongLastOnePrice", '2', 0, 1, 100, 0, {{101, 100, 101, {}}, {100, 99, 100, {101}}}, 1, '1'},
    {"CountAboveSixActsAsSix", '2', 0, 9, 100, 0, {{99, 98, 99, {99, 99, 99, 99, 99}}}, 0, '1'},
    {"TooFewTradesBlock", '2', 0, 3, 100, 0, {{99, 98, 99, {99}}}, -1, '1'},
    {"ShortBidAskMethodUsesAsk", '3', 1, 1, 100, 0, {{99, 99, 100, {}}}, 0, '0'},
    {"ShortEmptyAskUsesLast", '3', 1, 1, 100, 0, {{99, 99, 0, {}}, {100, 99, 0, {}}}, 1, '0'},
    {"LongBidMethod", '2', 1, 1, 100, 0, {{101, 100, 101, {}}}, 0, '1'},
    {"LongTakeProfit", '2', 0, 1, 0, 110, {{109, 108, 109, {}}, {110, 109, 110, {}}}, 1, '1'},
    {"ShortTakeProfit", '3', 0, 1, 0, 90, {{91, 90, 91, {}}, {90, 89, 90, {}}}, 1, '0'},
};
class Triggers : public Stops, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Triggers, FireOnceAsOneCloseTask) {
    const TriggerCase& c = GetParam();
    TradeSettings.StopTriggerMethodL = TradeSettings.StopTriggerMethodP = c.method;
    TradeSettings.StopTrigger = TradeSettings.StopTriggerP = c.count;
    // An empty opposite side sends at the best price of the other.
    TradeSettings.ActionOnLimitS = 1;
    InvestorPosition_Lite& row = Row(c.dir, 4);
    row.HedgeFlag = '3';
    ASSERT_TRUE(AddStopOrder(row, 3, c.stop, 0, c.profit, 0, 0));
    for (size_t i = 0; i < c.quotes.size(); ++i) {
        const auto& [last, bid, ask, earlier] = c.quotes[i];
        Quote(last, bid, ask, earlier);
        const bool fired = c.firesAt >= 0 && static_cast<int>(i) >= c.firesAt;
        ASSERT_EQ(Sends().size(), fired ? 1u : 0u) << "quote " << i;
    }
    if (c.firesAt < 0) return;
    EXPECT_EQ(Sends()[0].volume, 3);
    EXPECT_EQ(Sends()[0].direction, c.sentDirection);
    EXPECT_EQ(Sends()[0].offset, '1');
    EXPECT_EQ(Sends()[0].hedge, '3');
    // The entry is used up: the next quote sends nothing.
    const auto& [last, bid, ask, earlier] = c.quotes.back();
    Quote(last, bid, ask, earlier);
    EXPECT_EQ(Sends().size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Table, Triggers, ::testing::ValuesIn(kTriggers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stops, TrailingStopsMoveInWholeStepsAndNeverBack) {
    TradeSettings.StopTrigger = 1;
    InvestorPosition_Lite& row = Row('2', 1);
    ASSERT_TRUE(AddStopOrder(row, 1, 95, 2, 0, 100, 0));
    Quote(105, 104, 105);
    EXPECT_EQ(row.Stops->First->TrailingRef, 104);
    EXPECT_EQ(row.Stops->First->StopPrice, 99);
    Quote(103, 102, 103);
    EXPECT_EQ(row.Stops->First->StopPrice, 99);
    EXPECT_TRUE(Sends().empty());
    Quote(99, 98, 99);
    ASSERT_EQ(Sends().size(), 1u);
}

TEST_F(Stops, StopAndTakeProfitOnOneQuoteSendOnlyTheStopAtTheTickPrice) {
    TradeSettings.StopTrigger = TradeSettings.StopTriggerP = 1;
    TradeSettings.StopLPrice = 3;
    entry_->PriceTick = 2;
    InvestorPosition_Lite& row = Row('3', 2);
    ASSERT_TRUE(AddStopOrder(row, 2, 3413, 0, 3413, 0, 0));
    Quote(3414, 3413, 3414);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].price, 3412);
    EXPECT_EQ(row.Stops->Count(), 0);
}

// The fired stop's task and the order line it leaves in the progress give their prices with three
// decimals whatever the contract's own, a stop and a take-profit alike.
TEST_F(Stops, AFiredStopsTaskAndOrderLineGiveTheirPricesWithThreeDecimals) {
    struct Case {
        const char* what;
        double stop, profit, last;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"a stop",
         3413,
         0,
         3412,
         {"执行止损（止损触发: 3413.000，浮动: 0.000，方式: 0,0）", "价格: 3412.000。"}},
        {"a take-profit", 0, 3413, 3414, {"执行止盈（止盈触发: 3413.000，方式: 0,0）", "价格: 3414.000。"}},
    };
    TradeSettings.StopTrigger = TradeSettings.StopTriggerP = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOrderTasks();
        Positions.Clear();
        InvestorPosition_Lite& row = Row('2', 1);
        ASSERT_TRUE(AddStopOrder(row, 1, c.stop, 0, c.profit, 0, 0));
        Quote(c.last, c.last, c.last);
        const std::string progress = OrderTaskProgress();
        for (const std::string& line : c.lines)
            EXPECT_NE(progress.find(line), std::string::npos) << line << " in " << progress;
        FreeStopOrders();
    }
}

TEST_F(Stops, FrozenAndPartlyAvailableRows) {
    TradeSettings.StopTrigger = 1;
    InvestorPosition_Lite& row = Row('2', 5, POSITION_WHOLE, 3);
    ASSERT_TRUE(AddStopOrder(row, 5, 100, 0, 0, 0, 0));
    Quote(99, 98, 99);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].volume, 2); // what is not frozen
    EXPECT_EQ(row.Stops->Count(), 0);
    // Wholly frozen, held alone: the entry is dropped, nothing is sent.
    InvestorPosition_Lite& frozen = Row('3', 2, POSITION_WHOLE, 2);
    ASSERT_TRUE(AddStopOrder(frozen, 2, 90, 0, 0, 0, 0));
    Quote(91, 91, 92);
    EXPECT_EQ(Sends().size(), 1u);
    EXPECT_EQ(frozen.Stops->Count(), 0);
}

TEST_F(Stops, ASharedEntryClosesTodayFirstThenTheOlderPart) {
    TradeSettings.StopTrigger = 1;
    Row('2', 4, POSITION_OLDER);
    Row('2', 3, POSITION_TODAY);
    ASSERT_TRUE(AddStopOrder(Positions.GetData()[1], 5, 100, 0, 0, 0, 0));
    Quote(99, 98, 99);
    ASSERT_EQ(Sends().size(), 2u);
    EXPECT_EQ(Sends()[0].volume, 3);
    EXPECT_EQ(Sends()[0].offset, '3');
    EXPECT_EQ(Sends()[1].volume, 2);
    EXPECT_EQ(Sends()[1].offset, '1');
}

TEST_F(Stops, CloseTasksNotYetReportedAreNotAvailableAgain) {
    TradeSettings.StopTrigger = 1;
    InvestorPosition_Lite& row = Row('2', 3);
    ASSERT_TRUE(AddStopOrder(row, 3, 100, 0, 0, 0, 0));
    // A close of 2 lots sent a moment ago, its order not yet reported.
    OrderScript queued = NewOrderTask();
    std::strcpy(queued.Contract, codes_[0].c_str());
    queued.Direction = '1';
    queued.OffsetFlag = '1';
    queued.HedgeFlag = '1';
    queued.Volume = 2;
    std::strcpy(queued.OrderRef, "7");
    OrderTasks().Add(queued);
    Quote(99, 98, 99);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].volume, 1);
}

TEST_F(Stops, NothingWhileNotArmedOrWithoutTheRight) {
    TradeSettings.StopTrigger = 1;
    InvestorPosition_Lite& row = Row('2', 1);
    ASSERT_TRUE(AddStopOrder(row, 1, 100, 0, 0, 0, 0));
    AutoOrdersArmed = false;
    Quote(99, 98, 99);
    RightsGranted(false);
    AutoOrdersArmed = true;
    Quote(99, 98, 99);
    EXPECT_TRUE(Sends().empty());
    EXPECT_EQ(row.Stops->Count(), 1);
    // The stop dialog's position is left alone.
    RightsGranted(true);
    OpenStopDialogPosition() = {true, entry_->Security, '2', '1'};
    Quote(99, 98, 99);
    EXPECT_TRUE(Sends().empty());
    OpenStopDialogPosition() = {};
    Quote(99, 98, 99);
    EXPECT_EQ(Sends().size(), 1u);
}

TEST_F(Stops, OpeningFillsTakeTheirOrdersStopsOrTheProductsAutomaticStops) {
    entry_->AutoStopTicks[0] = 10;
    entry_->AutoProfitTicks[0] = 20;
    entry_->AutoTrailTicks[0] = 5;
    entry_->AutoStopTicks[1] = 0;
    entry_->AutoProfitTicks[1] = 7;
    InvestorPosition_Lite& row = Row('2', 3);
    Trade_Lite fill(FillRecord("11", codes_[0], '0', '0', 3000, 3, "T1"));
    EXPECT_TRUE(AttachFillStops(row, fill, 3, 3000));
    const StopOrder* e = row.Stops->First;
    EXPECT_EQ(e->StopPrice, 2990);
    EXPECT_EQ(e->TrailingStop, 5);
    EXPECT_EQ(e->ProfitPrice, 3020);
    EXPECT_EQ(e->TrailingRef, 3000);
    // A sell fill with a take-profit only: no stop, no reference.
    InvestorPosition_Lite& shortRow = Row('3', 2);
    Trade_Lite sell(FillRecord("12", codes_[0], '1', '0', 3000, 2, "T2"));
    EXPECT_TRUE(AttachFillStops(shortRow, sell, 2, 3000));
    EXPECT_EQ(shortRow.Stops->First->StopPrice, 0);
    EXPECT_EQ(shortRow.Stops->First->ProfitPrice, 2993);
    // The order's own settings win, also without the right.
    RightsGranted(false);
    folder_.Write("user/demo/scriptorder.ini", "[Order]\n13=3100.000,0.000,0.000\n");
    InvestorPosition_Lite& third = Row('3', 1);
    third.HedgeFlag = '3';
    Trade_Lite own(FillRecord("13", codes_[0], '1', '0', 3000, 1, "T3"));
    own.HedgeFlag = '3';
    EXPECT_TRUE(AttachFillStops(third, own, 1, 3000));
    EXPECT_EQ(third.Stops->First->StopPrice, 3100);
}

// ---- staying armed across refreshes and the link, the profit columns, the file names

TEST_F(Stops, AStopReadBackAfterARefreshStaysArmedAndFiresOnce) {
    TradeSettings.StopTrigger = 1;
    auto refresh = [&] {
        // The positions query of a refresh: the lists let go, the rows queried again, the files read back.
        FreeStopOrders();
        Positions.Clear();
        Row('2', 1);
        LoadStopOrders(20260107);
    };
    InvestorPosition_Lite& row = Row('2', 1);
    ASSERT_TRUE(AddStopOrder(row, 1, 3400, 0, 0, 0, 0));
    ASSERT_FALSE(SaveStopOrders(&row, false));
    refresh();
    ASSERT_TRUE(Positions.GetData()[0].Stops);
    EXPECT_TRUE(AutoOrdersArmed);
    Quote(3390, 3389, 3391);
    Quote(3380, 3379, 3381);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].direction, '1');
    // Fired, it left its file too: the next refresh brings nothing back to fire again.
    refresh();
    Quote(3370, 3369, 3371);
    EXPECT_EQ(Sends().size(), 1u);
}

TEST_F(Stops, WhileTheTradingLinkIsDownStopsWaitAndFireOnceWhenItIsBack) {
    TradeSettings.StopTrigger = 1;
    InvestorPosition_Lite& row = Row('2', 1);
    ASSERT_TRUE(AddStopOrder(row, 1, 3400, 0, 0, 0, 0));
    TradePanel().linkState = -1;
    Quote(3390, 3389, 3391);
    EXPECT_TRUE(Sends().empty());
    ASSERT_TRUE(row.Stops && row.Stops->Count() == 1);
    TradePanel().linkState = 1;
    Quote(3390, 3389, 3391);
    Quote(3385, 3384, 3386);
    EXPECT_EQ(Sends().size(), 1u);
    EXPECT_EQ(row.Stops->Count(), 0);
}

struct ProfitCase {
    const char* name;
    char dir;
    int qty;
    double open, hold;
    const char* taxRate;
    double last, prevClose;
    const char* floating;
    const char* holding;
};

const ProfitCase kProfits[] = {
    {"LongGains", '2', 2, 3500, 3500, "0", 3510, 3400, "200", "200"},
    {"LongNetOfTheTaxRate", '2', 2, 3500, 3500, "20", 3510, 3400, "160", "200"},
    {"ShortLoses", '3', 1, 3500, 3490, "0", 3510, 3400, "-100", "-200"},
    {"NoLastPriceThePreviousCloseStandsIn", '2', 1, 3500, 3500, "0", 0, 3450, "-500", "-500"},
    {"NoHoldingPriceNoHoldingProfit", '2', 1, 3500, 0, "0", 3501, 3400, "10", ""},
};
class Profits : public Stops, public ::testing::WithParamInterface<ProfitCase> {};

TEST_P(Profits, EveryQuoteOfAHeldContractRewritesTheProfitColumns) {
    const ProfitCase& c = GetParam();
    folder_.Write("prog/cfg/usersetting.ini", std::string("[Parameter]\nTaxRate=") + c.taxRate + "\n");
    // Not armed: the columns follow the market all the same.
    AutoOrdersArmed = false;
    InvestorPosition_Lite& row = Row(c.dir, c.qty);
    row.OpenAvgPrice = c.open;
    row.HoldAvgPrice = c.hold;
    // A second position of another contract is left alone.
    InvestorPosition_Lite other(PositionRecord("zz9999", '2', 1, 3500, 3500));
    other.Stops = nullptr;
    Positions.Add(other);
    for (int i = 0; i < Positions.GetCount(); ++i)
        view_.InsertListRow(TradeList::Positions, i, i, std::vector<std::string>(12, "old"));
    entry_->Security.GetQuote()->prevClose = static_cast<uint32_t>(std::llround(c.prevClose * divisor_));
    Quote(c.last, c.last, c.last);
    EXPECT_EQ(view_.ListCell(TradeList::Positions, 0, 7), c.floating);
    EXPECT_EQ(view_.ListCell(TradeList::Positions, 0, 8), c.holding);
    EXPECT_EQ(view_.ListCell(TradeList::Positions, 0, 3), "old") << "only the profit columns";
    EXPECT_EQ(view_.ListCell(TradeList::Positions, 1, 7), "old");
}

INSTANTIATE_TEST_SUITE_P(Table, Profits, ::testing::ValuesIn(kProfits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Stops, AContractCodeThatIsNoPlainNameNamesNoStopFile) {
    const std::string stopFolder = folder_.User() + "demo/stoporder/";
    for (const char* code : {"..\\..\\..\\x", "../../x", "a/b", "c:x", ".."}) {
        SCOPED_TRACE(code);
        Positions.Clear();
        InvestorPosition_Lite& row = Row('2', 1);
        std::memset(row.Contract, 0, sizeof(row.Contract));
        std::strncpy(row.Contract, code, sizeof(row.Contract) - 1);
        EXPECT_EQ(StopFilePath(row), "");
        ASSERT_TRUE(AddStopOrder(row, 1, 3400, 0, 0, 0, 0));
        EXPECT_TRUE(SaveStopOrders(&row, false)) << "reported as not saved";
        FreeStopOrders();
        EXPECT_FALSE(LoadStopOrders(20260107));
        EXPECT_FALSE(Positions.GetData()[0].Stops);
    }
    // Nothing was written anywhere above or beside the stop folder.
    for (const char* outside : {"x21.sto", "../x21.sto", "../../x21.sto", "../../../x21.sto"})
        EXPECT_FALSE(std::filesystem::exists(stopFolder + outside)) << outside;
    EXPECT_FALSE(std::filesystem::exists(folder_.User() + "x21.sto"));
    // A hedge flag that is a separator makes no path either.
    Positions.Clear();
    InvestorPosition_Lite& row = Row('2', 1);
    row.HedgeFlag = '/';
    EXPECT_EQ(StopFilePath(row), "");
    row.HedgeFlag = '1';
    const std::string plain = StopFilePath(row);
    EXPECT_EQ(plain.substr(plain.size() - codes_[0].size() - 6), codes_[0] + "21.sto");
}

// The prices the messages and lists of the automatic orders show take the decimals of the contract's
// security: whole-yuan copper, gold in fen, iron ore and stock-index futures in tenths, bond futures in
// thousandths; a contract the store does not hold shows two.
class PriceTexts : public TradeClient {};

TEST_F(PriceTexts, EachContractInItsSecuritysDecimals) {
    const std::vector<std::string> codes =
        MakeTable({{"cu", "SHFE"}, {"au", "SHFE"}, {"i", "DCE"}, {"IF", "CFFEX"}, {"T", "CFFEX"}});
    struct Case {
        int contract; // index into codes, -1 a contract of no security
        double price;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {0, 78010, 0, "78010"},    {1, 950.42, 2, "950.42"},  {2, 780.5, 1, "780.5"},
        {3, 4600.2, 1, "4600.2"},   {4, 108.505, 3, "108.505"}, {-1, 12.5, 2, "12.50"},
    };
    for (const Case& c : cases) {
        const std::string code = c.contract >= 0 ? codes[static_cast<size_t>(c.contract)] : "zz9999";
        EXPECT_EQ(ContractDecimals(code.c_str()), c.decimals) << code;
        EXPECT_EQ(ContractPriceText(code.c_str(), c.price), c.text) << code;
        if (c.contract >= 0) {
            const CContractInfo* e = FindContract(code.c_str());
            ASSERT_NE(e, nullptr) << code;
            EXPECT_EQ(e->Security.GetInfo()->decimals, c.decimals) << code << ": the store's decimals";
        }
    }
}



// ---- the rows of a security, looked up by the engine on every quote

// What the index must answer: the rows of the security in list order, from a scan of the list.
std::vector<int> ScannedRows(const STKPTR& s) {
    std::vector<int> rows;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const STKPTR& r = Positions.GetData()[i].Security;
        if (r.market == s.market && r.index == s.index) rows.push_back(i);
    }
    return rows;
}
std::vector<int> IndexedRows(const STKPTR& s) {
    const PositionRowSpan span = PositionRowsOf(s);
    return std::vector<int>(span.rows, span.rows + span.count);
}

struct ListChange {
    const char* name;
    void (*apply)(const STKPTR& a, const STKPTR& b, const STKPTR& c);
};

InvestorPosition_Lite RowOf(const STKPTR& s, char dir, int qty) {
    InvestorPosition_Lite r;
    std::memset(static_cast<void*>(&r), 0, sizeof(r));
    std::snprintf(r.Contract, sizeof(r.Contract), "%d", s.index);
    r.Direction = dir;
    r.HedgeFlag = '1';
    r.Quantity = qty;
    std::memcpy(static_cast<void*>(&r.Security), &s, sizeof(s));
    return r;
}

const ListChange kListChanges[] = {
    {"AddToAnEmptyList", [](const STKPTR& a, const STKPTR&, const STKPTR&) { Positions.Add(RowOf(a, '2', 1)); }},
    {"AddAnotherSecurity", [](const STKPTR&, const STKPTR& b, const STKPTR&) { Positions.Add(RowOf(b, '3', 1)); }},
    {"AddASecondRowOfTheFirst", [](const STKPTR& a, const STKPTR&, const STKPTR&) { Positions.Add(RowOf(a, '3', 2)); }},
    {"RemoveTheFirstRow", [](const STKPTR&, const STKPTR&, const STKPTR&) { Positions.RemoveAt(0, 1); }},
    {"RefillWithTheSameCountOtherSecurities",
     [](const STKPTR& a, const STKPTR& b, const STKPTR&) {
         const int n = Positions.GetCount();
         Positions.Clear();
         for (int i = 0; i < n; ++i)
             Positions.Add(RowOf(i % 2 ? a : b, '2', 1));
         PositionsChanged();
     }},
    {"RewriteASecurityInPlace",
     [](const STKPTR&, const STKPTR&, const STKPTR& c) {
         std::memcpy(static_cast<void*>(&Positions.GetData()[0].Security), &c, sizeof(c));
         PositionsChanged();
     }},
    {"SwapTwoRowsInPlaceUnannounced",
     [](const STKPTR&, const STKPTR&, const STKPTR&) {
         InvestorPosition_Lite t;
         std::memcpy(static_cast<void*>(&t), &Positions.GetData()[0], sizeof(t));
         std::memcpy(static_cast<void*>(&Positions.GetData()[0]), &Positions.GetData()[1], sizeof(t));
         std::memcpy(static_cast<void*>(&Positions.GetData()[1]), &t, sizeof(t));
     }},
    {"GrowPastTheBlock",
     [](const STKPTR& a, const STKPTR& b, const STKPTR&) {
         for (int i = 0; i < 40; ++i)
             Positions.Add(RowOf(i % 3 ? a : b, '2', 1));
     }},
    {"SortTheList", [](const STKPTR&, const STKPTR&, const STKPTR&) { SortPositions(); }},
    {"EmptyTheList", [](const STKPTR&, const STKPTR&, const STKPTR&) { Positions.Clear(); }},
};

TEST_F(Stops, TheRowsOfASecurityFollowEveryChangeOfTheList) {
    const std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}, {"al", "SHFE"}, {"zn", "SHFE"}});
    const STKPTR a = FindContract(codes[0].c_str())->Security;
    const STKPTR b = FindContract(codes[1].c_str())->Security;
    const STKPTR c = FindContract(codes[2].c_str())->Security;
    ASSERT_TRUE(a.IsValid() && b.IsValid() && c.IsValid());
    Positions.Clear();
    for (const ListChange& change : kListChanges) {
        SCOPED_TRACE(change.name);
        // Looked up before the change, so that a kept answer would show.
        for (const STKPTR& s : {a, b, c})
            (void)IndexedRows(s);
        change.apply(a, b, c);
        for (const STKPTR& s : {a, b, c, STKPTR()})
            EXPECT_EQ(IndexedRows(s), ScannedRows(s));
    }
}

TEST_F(Stops, AStopOfARowThatTookTheSlotOfAnotherSecuritysRowFires) {
    TradeSettings.StopTrigger = 1;
    const std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}, {"al", "SHFE"}});
    entry_ = FindContract(codes[0].c_str());
    const STKPTR other = FindContract(codes[1].c_str())->Security;
    Positions.Add(RowOf(other, '2', 1));
    // A quote with no row of its security, then the list refilled (as a refresh does) with one row of it
    // in the same place: the same block and count as before.
    Quote(3500, 3499, 3501);
    Positions.Clear();
    PositionsChanged();
    InvestorPosition_Lite& row = Row('2', 1);
    ASSERT_TRUE(AddStopOrder(row, 1, 3400, 0, 0, 0, 0));
    Quote(3390, 3389, 3391);
    EXPECT_EQ(Sends().size(), 1u);
}

} // namespace
