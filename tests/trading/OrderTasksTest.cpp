// The order-task runner on a fake clock against a fake library: each price kind from the live quote, the
// automatic cancel and re-entry of the untraded rest, a refused cancel, tasks that cannot be sent, waiting
// tasks, and refusals outside trading hours kept for the open.
#include "trading/orders/OrderTasks.h"
#include "TradeFixture.h"
#include "TradeLogReader.h"
#include "TraderFolder.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/orders/ContractTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One call to the fake insert, kept as the fake received it. The reference is empty when the call
// was refused, because no order number was handed out for it.
struct Sent {
    double price;
    int volume;
    char direction, offset, hedge;
    std::string ref;
    char type = 0;
};
// The fakes are plain C callbacks and cannot reach the fixture, so what they record lives in
// function statics. These outlast a test, and SetUp has to empty them. A reference to an element
// holds only until the next insert grows the vector.
std::vector<Sent>& Inserts() {
    static std::vector<Sent> v;
    return v;
}
std::vector<std::string>& Cancels() {
    static std::vector<std::string> v;
    return v;
}
// Text in UTF-8 that makes the fake insert refuse every order while it is not empty; the fake
// converts it to GBK on the way out. A lost link is checked first and hides it.
std::string& Refusal() {
    static std::string s;
    return s;
}
int& CancelResult() {
    static int r = 0;
    return r;
}
// Not reset by SetUp, so references keep rising from one test to the next within a process. Tests
// read the reference from Inserts() instead of expecting a fixed number.
int g_next = 500;
bool g_linkDown = false;

extern "C" int TaskOrderInsert(const char*, const char*, double price, int32_t volume, char direction,
                               char offset, char hedge, char type, char* orderRef, char* text) {
    // A lost link returns before anything is recorded, so Inserts() stays empty. A refusal by
    // text, below, does leave an entry. Tests that count inserts depend on this difference.
    if (g_linkDown) {
        std::strcpy(text, plat::Utf8ToGbk("与交易服务器的连接已中断，委托未发出。").c_str());
        return ORDER_LINK_DOWN;
    }
    if (!Refusal().empty()) {
        std::strcpy(text, plat::Utf8ToGbk(Refusal()).c_str());
        Inserts().push_back({price, volume, direction, offset, hedge, "", type});
        return 3;
    }
    // The reference is right-aligned to 12 characters plus the terminator, hence the 13. The first
    // order of a process gets 501 behind nine spaces.
    std::snprintf(orderRef, 13, "%12d", ++g_next);
    Inserts().push_back({price, volume, direction, offset, hedge, orderRef, type});
    return 0;
}
// Only notes the request. No cancel report follows by itself: the test has to play the outcome
// with Report(i, '5', ...) or OnTaskCancelError.
extern "C" int TaskOrderAction(const CXemoOrderField* order, const char*) {
    Cancels().push_back(order->OrderRef);
    return CancelResult();
}

// Runs the real task runner with three things replaced: the insert and cancel entries of the
// library table, the clock, and the quote of a single contract. A test queues tasks, starts the
// run, then moves clock_ and plays reports by hand, so nothing depends on real time.
class Tasks : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        TraderApiTable t = fake::Table();
        // The cast keeps the compiler from checking the signature, so a change to OrderInsertFn
        // must be followed by hand in TaskOrderInsert.
        t.OrderInsert = reinterpret_cast<OrderInsertFn>(TaskOrderInsert);
        t.OrderAction = TaskOrderAction;
        SetTraderApiForTest(t);
        Inserts().clear();
        Cancels().clear();
        Refusal().clear();
        g_linkDown = false;
        CancelResult() = 0;
        // The task queue outlives a fixture too; tasks left by an earlier test would otherwise be
        // sent by this one's first run.
        ClearOrderTasks();
        clock_ = 1000;
        // The clock reads clock_ through this, so a test moves time by changing the member. It
        // must be taken out again before the fixture is destroyed.
        SetOrderTaskClock([this] { return clock_; });
        codes_ = MakeTable({{"cu", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        // A tick of 2 makes ticks and price units differ: an offset of 3 ticks moves a price by 6.
        // The expected prices in both tables are worked out with it and with the quote set below.
        entry_->PriceTick = 2;
        SetQuote(1000, 1002, 1004, 1100, 900);
    }
    void TearDown() override {
        // The clock goes first, since its lambda holds a pointer to this fixture.
        SetOrderTaskClock(nullptr);
        ClearOrderTasks();
        TradeClient::TearDown();
    }
    // Prices are stored as unsigned integers scaled by the contract's divisor, and rounded so that
    // a product just under a whole number does not lose a unit. A negative price cannot be given.
    // A 0 stands for an empty side or for a missing limit.
    void SetQuote(double bid, double ask, double last, double up, double down) {
        STKQUOTE* q = entry_->Security.GetQuote();
        const double d = entry_->Security.GetInfo()->divisor;
        auto v = [&](double p) { return static_cast<uint32_t>(std::llround(p * d)); };
        q->bid[0].price = v(bid);
        q->ask[0].price = v(ask);
        q->last = v(last);
        q->limitUp = v(up);
        q->limitDown = v(down);
    }
    // What price means depends on the kind: the order price itself for PRICE_FIXED, a distance
    // from the quote for the adjusted opponent, queue and last kinds. The defaults make a closing
    // order; an opening one needs OffsetFlag '0'.
    OrderScript Task(char dir, uint8_t kind, double price = 0, int volume = 10,
                     uint8_t taskKind = TASK_GENERAL) {
        OrderScript t = NewOrderTask();
        std::strcpy(t.Contract, codes_[0].c_str());
        std::strcpy(t.Text, plat::Utf8ToGbk("测试任务").c_str());
        t.Direction = dir;
        t.OffsetFlag = '1';
        t.HedgeFlag = '3';
        t.PriceKind = kind;
        t.TaskKind = taskKind;
        t.Price = price;
        t.Volume = volume;
        return t;
    }
    // The trading system's report of the task's order at index i of the inserts.
    void Report(size_t i, char status, int traded, bool withNumber = true) {
        // The statuses the tests play are '3' for an order resting untraded, '1' partly traded,
        // '0' fully traded and '5' cancelled. The traded volume is the order's total so far, not
        // the amount of the latest fill.
        CXemoOrderField o =
            OrderRecord(StripSpaces(Inserts()[i].ref.c_str()), codes_[0], Inserts()[i].direction,
                        Inserts()[i].offset, Inserts()[i].price, Inserts()[i].volume, traded, status);
        // The record was built with the trimmed reference; the padded form is put back so that the
        // book holds the same characters the runner got from the insert.
        std::snprintf(o.OrderRef, sizeof(o.OrderRef), "%s", Inserts()[i].ref.c_str());
        if (withNumber) std::strcpy(o.ExchangeOrderNo, "X1");
        EArray<CXemoOrderField>& book = GetTradeBooks().OrderBook;
        // A second report of the same order updates its row instead of adding one, so a '1'
        // followed by a '5' leaves a single order in the book.
        const int at = FindOrder(book, o.OrderRef);
        if (at >= 0)
            MergeOrder(book.GetData()[at], o);
        else
            AppendOrder(book, o);
        // The row is looked up again because at is -1 for an order that was just appended.
        OnTaskOrderStatus(&book.GetData()[FindOrder(book, o.OrderRef)]);
    }
    // Milliseconds: a task with CancelAfter 5 is due once this has moved by 5000.
    uint32_t clock_ = 1000;
    std::vector<std::string> codes_;
    CContractInfo* entry_ = nullptr;
};

struct KindCase {
    const char* name;
    uint8_t kind;
    char direction;
    double price; // the task's Price
    // In ticks, taken from the settings; it moves only the PRICE_OPPONENT rows.
    int priceOffset;
    double expected;
};
// Worked on bid 1000, ask 1002, last 1004. An opponent buy with 3 ticks is 1002 + 6 = 1008. A
// queue buy steps back from the bid, 1000 - 4 = 996, and a queue sell from the ask, 1002 + 4 =
// 1006. A last-price sell is 1004 - 2 = 1002. In the off-grid row 1000 - 3 = 997 goes down to 996,
// as rounding a buy up would pay more.
const KindCase kKinds[] = {
    {"OpponentBuy", PRICE_OPPONENT, '0', 0, 3, 1008},
    {"OpponentSell", PRICE_OPPONENT, '1', 0, 0, 1000},
    {"OpponentAdjBuy", PRICE_OPPONENT_ADJ, '0', 4, 0, 1006},
    {"FixedSell", PRICE_FIXED, '1', 998, 0, 998},
    {"QueueBuy", PRICE_QUEUE, '0', 4, 0, 996},
    {"QueueSell", PRICE_QUEUE, '1', 4, 0, 1006},
    {"LastSell", PRICE_LAST, '1', 2, 0, 1002},
    {"LimitUp", PRICE_LIMIT_UP, '1', 0, 0, 1100},
    {"LimitDown", PRICE_LIMIT_DOWN, '0', 0, 0, 900},
    // An amount off the grid is put back on it, never worse for the order.
    {"QueueBuyOffGrid", PRICE_QUEUE, '0', 3, 0, 996},
};
// Tasks already brings in the gtest fixture base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class PriceKinds : public Tasks, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PriceKinds, SentAtTheQuotePrice) {
    const KindCase& c = GetParam();
    // Set for every row, zero included, so that no row depends on what an earlier test left in the
    // global settings.
    TradeSettings.PriceOffset = c.priceOffset;
    OrderTasks().Add(Task(c.direction, c.kind, c.price));
    StartOrderTasks();
    // An ASSERT, because the lines after it index the first insert.
    ASSERT_EQ(Inserts().size(), 1u);
    EXPECT_NEAR(Inserts()[0].price, c.expected, 1e-6);
    EXPECT_EQ(Inserts()[0].hedge, '3');
    EXPECT_EQ(Inserts()[0].volume, 10);
    // A watched order keeps the task page; a fixed price ends the run at once.
    EXPECT_EQ(TradePanel().page, c.kind == PRICE_FIXED ? 12 : kTaskPage);
}
// gtest builds test names from these, so they must be unique within the table and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, PriceKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Every price kind at the day's limits: with the offset 0, a large one (60 ticks, past the limits) and the
// largest the settings take (32767 ticks); on a quote inside its limits, with the bid at the limit-up and
// no asks, near 0 without limits, and without limits. A price moved off the quote goes at the limit it
// passed; the task's own fixed price goes at a limit only where the order stays the same; a price at or
// below 0 sends nothing and is told. Nothing goes out at the market.
enum QuoteCase { IN_BOOK, BID_AT_LIMIT_UP, NEAR_ZERO, NO_LIMITS };
struct BoundCase {
    const char* name;
    QuoteCase quote;
    uint8_t kind;
    char direction;
    int ticks;         // the offset in ticks: PriceOffset for the opponent price, else the task's Price
    double fixed;      // the fixed price
    double expected;   // > 0 sent at it; 0 not sent, the price told; -1 not sent for the empty side
    bool atLimit = false; // brought to a limit, told as a warning
};
// Both are at or below 0, so one check on expected catches every row that sends nothing; the exact
// value then selects which message is looked for.
constexpr double kRefused = 0, kNoSide = -1;
// The quote is moved by ticks times 2 and then held against the limits. Sixty ticks are 120: 1002
// + 120 = 1122 comes back to 1100, while 1100 - 120 = 980 lies inside and stays. Without limits
// the result stands if it is above 0: 6 + 65534 = 65540 is sent, 4 - 120 is refused, and so is 4 -
// 4 = 0. A fixed buy at 850 is not raised to 900, since that would pay more than was asked.
const BoundCase kBounds[] = {
    {"OpponentBuy0", IN_BOOK, PRICE_OPPONENT, '0', 0, 0, 1002},
    {"OpponentBuyLarge", IN_BOOK, PRICE_OPPONENT, '0', 60, 0, 1100, true},
    {"OpponentBuyMost", IN_BOOK, PRICE_OPPONENT, '0', 32767, 0, 1100, true},
    {"OpponentSell0", IN_BOOK, PRICE_OPPONENT, '1', 0, 0, 1000},
    {"OpponentSellLarge", IN_BOOK, PRICE_OPPONENT, '1', 60, 0, 900, true},
    {"OpponentSellMost", IN_BOOK, PRICE_OPPONENT, '1', 32767, 0, 900, true},
    {"OpponentAdjBuyLarge", IN_BOOK, PRICE_OPPONENT_ADJ, '0', 60, 0, 1100, true},
    {"OpponentAdjSellMost", IN_BOOK, PRICE_OPPONENT_ADJ, '1', 32767, 0, 900, true},
    {"QueueBuyLarge", IN_BOOK, PRICE_QUEUE, '0', 60, 0, 900, true},
    {"QueueSellLarge", IN_BOOK, PRICE_QUEUE, '1', 60, 0, 1100, true},
    {"QueueBuyMost", IN_BOOK, PRICE_QUEUE, '0', 32767, 0, 900, true},
    {"LastBuyLarge", IN_BOOK, PRICE_LAST, '0', 60, 0, 1100, true},
    {"LastSellMost", IN_BOOK, PRICE_LAST, '1', 32767, 0, 900, true},
    {"LimitUpSell", IN_BOOK, PRICE_LIMIT_UP, '1', 32767, 0, 1100},
    {"LimitDownBuy", IN_BOOK, PRICE_LIMIT_DOWN, '0', 32767, 0, 900},
    {"FixedBuyAboveTheLimitUp", IN_BOOK, PRICE_FIXED, '0', 0, 1200, 1100, true},
    {"FixedSellBelowTheLimitDown", IN_BOOK, PRICE_FIXED, '1', 0, 850, 900, true},
    {"FixedBuyBelowTheLimitDownAsGiven", IN_BOOK, PRICE_FIXED, '0', 0, 850, 850},
    {"FixedSellNegative", IN_BOOK, PRICE_FIXED, '1', 0, -100, kRefused},
    {"FixedBuyZeroIsNoMarketOrder", IN_BOOK, PRICE_FIXED, '0', 0, 0, kRefused},
    {"BidAtLimitSell0", BID_AT_LIMIT_UP, PRICE_OPPONENT, '1', 0, 0, 1100},
    {"BidAtLimitSellLarge", BID_AT_LIMIT_UP, PRICE_OPPONENT, '1', 60, 0, 980},
    {"BidAtLimitSellMost", BID_AT_LIMIT_UP, PRICE_OPPONENT, '1', 32767, 0, 900, true},
    {"BidAtLimitBuyHasNoAsk", BID_AT_LIMIT_UP, PRICE_OPPONENT, '0', 0, 0, kNoSide},
    {"BidAtLimitQueueBuy0", BID_AT_LIMIT_UP, PRICE_QUEUE, '0', 0, 0, 1100},
    {"BidAtLimitQueueBuyMost", BID_AT_LIMIT_UP, PRICE_QUEUE, '0', 32767, 0, 900, true},
    {"NearZeroSell0", NEAR_ZERO, PRICE_OPPONENT, '1', 0, 0, 4},
    {"NearZeroSellLarge", NEAR_ZERO, PRICE_OPPONENT, '1', 60, 0, kRefused},
    {"NearZeroSellMost", NEAR_ZERO, PRICE_OPPONENT, '1', 32767, 0, kRefused},
    {"NearZeroBuyLarge", NEAR_ZERO, PRICE_OPPONENT, '0', 60, 0, 126},
    {"NearZeroQueueBuyLarge", NEAR_ZERO, PRICE_QUEUE, '0', 60, 0, kRefused},
    {"NearZeroQueueSellMost", NEAR_ZERO, PRICE_QUEUE, '1', 32767, 0, 65540},
    {"NearZeroLastSellToExactlyZero", NEAR_ZERO, PRICE_LAST, '1', 2, 0, kRefused},
    {"NearZeroAdjSellMost", NEAR_ZERO, PRICE_OPPONENT_ADJ, '1', 32767, 0, kRefused},
    {"NoLimitsSellMost", NO_LIMITS, PRICE_OPPONENT, '1', 32767, 0, kRefused},
    {"NoLimitsBuyMost", NO_LIMITS, PRICE_OPPONENT, '0', 32767, 0, 66536},
    {"NoLimitsAdjSellLarge", NO_LIMITS, PRICE_OPPONENT_ADJ, '1', 60, 0, 880},
    {"NoLimitsFixedBuy", NO_LIMITS, PRICE_FIXED, '0', 0, 1200, 1200},
};
class PriceBounds : public Tasks, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(PriceBounds, SentWithinTheLimitsOrToldAndNotSent) {
    const BoundCase& c = GetParam();
    // The limits come as a pair or not at all; with both at 0 the contract counts as having none.
    const double up = c.quote == IN_BOOK || c.quote == BID_AT_LIMIT_UP ? 1100 : 0;
    const double down = up > 0 ? 900 : 0;
    switch (c.quote) {
    case IN_BOOK:
    case NO_LIMITS:
        SetQuote(1000, 1002, 1004, up, down);
        break;
    case BID_AT_LIMIT_UP:
        // The ask of 0 is what leaves a buyer without an opposite side, as at a locked limit-up.
        SetQuote(1100, 0, 1100, up, down);
        break;
    case NEAR_ZERO:
        SetQuote(4, 6, 4, 0, 0);
        break;
    }
    TradeSettings.PriceOffset = c.kind == PRICE_OPPONENT ? c.ticks : 0;
    // The task's Price is filled for the opponent and limit kinds too, where it must have no
    // effect: the near-zero buy of 60 ticks expects 6 + 120 = 126, not a second 120 on top.
    const double price = c.kind == PRICE_FIXED ? c.fixed : c.ticks * entry_->PriceTick;
    OrderTasks().Add(Task(c.direction, c.kind, price));
    StartOrderTasks();
    const std::string& progress = OrderTaskProgress();
    if (c.expected <= 0) {
        // Not sending is not enough: the task must also leave the queue and be counted as failed,
        // or the run would never end.
        EXPECT_TRUE(Inserts().empty());
        EXPECT_EQ(OrderTasks().GetCount(), 0);
        EXPECT_NE(progress.find("其中 1 个任务失败"), std::string::npos) << progress;
        if (c.expected == kRefused) {
            EXPECT_NE(progress.find("错误: 下单价格 "), std::string::npos) << progress;
            EXPECT_NE(progress.find("不大于 0，任务无法完成。"), std::string::npos) << progress;
        }
        return;
    }
    ASSERT_EQ(Inserts().size(), 1u) << progress;
    const Sent& s = Inserts()[0];
    EXPECT_NEAR(s.price, c.expected, 1e-6);
    EXPECT_EQ(s.type, '2');
    EXPECT_NEAR(std::fmod(s.price, entry_->PriceTick), 0, 1e-6);
    // Brought to a limit: told as a warning in the task's lines.
    const bool warned = progress.find("警告: 下单价格 ") != std::string::npos;
    // Compared both ways, so a warning on a price that was not moved fails as well.
    EXPECT_EQ(warned, c.atLimit) << progress;
    if (c.atLimit)
        EXPECT_NE(progress.find(s.price == up ? "以涨停价 " : "以跌停价 "), std::string::npos) << progress;
}
INSTANTIATE_TEST_SUITE_P(Table, PriceBounds, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tasks, CancelAfterTheTimeOutAndEnterTheRestAgain) {
    // Stands for the page the user was on before the run; the last check expects the runner to
    // return to it.
    TradePanel().page = 12;
    OrderScript t = Task('1', PRICE_OPPONENT);
    t.CancelAfter = 5;
    OrderTasks().Add(t);
    StartOrderTasks();
    ASSERT_EQ(Inserts().size(), 1u);
    // Seven of the ten are traded, leaving 3. At 4000 ms the 5 seconds are not over; at exactly
    // 5000 the cancel goes out.
    Report(0, '1', 7);
    clock_ += 4000;
    CheckOrderTaskTimeouts();
    EXPECT_TRUE(Cancels().empty());
    clock_ += 1000;
    CheckOrderTaskTimeouts();
    ASSERT_EQ(Cancels().size(), 1u);
    // The cancel report: the rest of 3 goes out again at a fresh price.
    SetQuote(998, 1000, 998, 1100, 900);
    // The re-entry hangs on this report and not on the cancel request, because only the report
    // settles how much is left: 10 - 7 = 3. The price is the new bid of 998, not the first order's
    // 1000.
    Report(0, '5', 7);
    ASSERT_EQ(Inserts().size(), 2u);
    EXPECT_EQ(Inserts()[1].volume, 3);
    EXPECT_NEAR(Inserts()[1].price, 998, 1e-6);
    Report(1, '0', 3);
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    // All done without failures: the page closes.
    EXPECT_EQ(TradePanel().page, 12);
}

TEST_F(Tasks, WithoutReEntryTheCancelCompletesTheTask) {
    // With re-entry off, the same '5' report that would send the rest again ends the task instead,
    // and as a success.
    TradeSettings.ReInputOrder = 0;
    OrderScript t = Task('0', PRICE_OPPONENT);
    t.CancelAfter = 5;
    OrderTasks().Add(t);
    StartOrderTasks();
    Report(0, '3', 0);
    clock_ += 5000;
    CheckOrderTaskTimeouts();
    ASSERT_EQ(Cancels().size(), 1u);
    Report(0, '5', 0);
    EXPECT_EQ(Inserts().size(), 1u);
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    EXPECT_NE(OrderTaskProgress().find("撤单成功，任务完成"), std::string::npos);
}

TEST_F(Tasks, ARefusedCancelFailsTheTaskAndTheRunEndsWithTheCount) {
    OrderScript t = Task('0', PRICE_OPPONENT);
    t.CancelAfter = 2;
    OrderTasks().Add(t);
    StartOrderTasks();
    Report(0, '3', 0);
    clock_ += 2000;
    CheckOrderTaskTimeouts();
    ASSERT_EQ(Cancels().size(), 1u);
    // The layout of a cancel error: 12 bytes of reference, one more byte, then the GBK text from
    // offset 13. Only 12 bytes are copied, so the terminator of the reference does not cut the
    // record short.
    std::string record(13, ' ');
    std::memcpy(record.data(), Inserts()[0].ref.c_str(), 12);
    record += plat::Utf8ToGbk("委托不存在");
    EXPECT_TRUE(OnTaskCancelError(record.c_str()));
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    EXPECT_NE(OrderTaskProgress().find("错误: 撤单出错，委托不存在"), std::string::npos);
    EXPECT_NE(OrderTaskProgress().find("所有任务均已结束，其中 1 个任务失败。"), std::string::npos);
    EXPECT_EQ(view_.texts[TradeCtl::XPButton19], "确定");
    // A refusal because the order was filled leaves the task to its fill.
    OrderTasks().Add(t);
    StartOrderTasks();
    Report(1, '3', 0);
    clock_ += 2000;
    CheckOrderTaskTimeouts();
    // The order's last report is the same as in the first half, '3' with nothing traded, so it is
    // the text that decides. The error is still taken as the task's own, but the task stays queued
    // for the fill report to finish it.
    std::string filled(13, ' ');
    std::memcpy(filled.data(), Inserts()[1].ref.c_str(), 12);
    filled += plat::Utf8ToGbk("委托已全部成交，不可撤单");
    EXPECT_TRUE(OnTaskCancelError(filled.c_str()));
    EXPECT_EQ(OrderTasks().GetCount(), 1);
}

TEST_F(Tasks, TasksThatCannotBeSentFailWithTheirWaitingSuccessor) {
    SetQuote(0, 1002, 1004, 1100, 900);
    OrderTasks().Add(Task('1', PRICE_OPPONENT)); // no bids
    OrderScript waiting = Task('0', PRICE_OPPONENT);
    // Ties this task to the one queued just before it. When that one fails, this one is withdrawn
    // without being tried, although an ask is there for it.
    waiting.WaitPrevious = 1;
    OrderTasks().Add(waiting);
    OrderScript unknown = Task('0', PRICE_FIXED, 1000);
    std::strcpy(unknown.Contract, "zz9999");
    OrderTasks().Add(unknown);
    StartOrderTasks();
    EXPECT_TRUE(Inserts().empty());
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    const std::string& p = OrderTaskProgress();
    EXPECT_NE(p.find("错误: 没有买盘，任务无法完成。"), std::string::npos);
    EXPECT_NE(p.find("由于前一任务未能完成，[测试任务]已被撤销。"), std::string::npos);
    EXPECT_NE(p.find("错误: 商品不可交易，[测试任务]无法完成。"), std::string::npos);
    // Two of three: the task without bids and the unknown contract. The withdrawn one is told but
    // not counted as a failure.
    EXPECT_NE(p.find("其中 2 个任务失败"), std::string::npos);
}

TEST_F(Tasks, ActionOnLimitTurnsAnEmptySideIntoAFixedPrice) {
    SetQuote(0, 1002, 1004, 1100, 900);
    TradeSettings.ActionOnLimit = 1;
    OrderTasks().Add(Task('1', PRICE_OPPONENT));
    StartOrderTasks();
    ASSERT_EQ(Inserts().size(), 1u);
    // The sell has no bid to meet and goes out at 1002, the ask, rather than at the last price of
    // 1004 or the limit-down of 900.
    EXPECT_NEAR(Inserts()[0].price, 1002, 1e-6);
    EXPECT_EQ(OrderTasks().GetCount(), 0); // a fixed price is never watched
}

TEST_F(Tasks, TheSecondTaskWaitsForTheFirstToFill) {
    OrderTasks().Add(Task('0', PRICE_OPPONENT));
    OrderScript second = Task('1', PRICE_OPPONENT);
    second.WaitPrevious = 1;
    OrderTasks().Add(second);
    StartOrderTasks();
    ASSERT_EQ(Inserts().size(), 1u);
    // The fill report itself sends the second task; the run is not started again.
    Report(0, '0', 10);
    ASSERT_EQ(Inserts().size(), 2u);
    EXPECT_EQ(Inserts()[1].direction, '1');
}

TEST_F(Tasks, NotTradingTimeKeepsAStopTaskForTheOpenButFailsAGeneralOne) {
    // The same refusal meets both tasks, so only the task kind accounts for the different
    // outcomes.
    Refusal() = "不是交易时间";
    OrderTasks().Add(Task('1', PRICE_OPPONENT, 0, 4, TASK_STOP));
    StartOrderTasks();
    ASSERT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    // Status 'p' marks an order held locally in the book for the open. Keeping it finishes the
    // stop task without a failure.
    EXPECT_EQ(GetTradeBooks().OrderBook.GetData()[0].OrderStatus, 'p');
    EXPECT_EQ(GetTradeBooks().OrderBook.GetData()[0].Volume, 4);
    EXPECT_EQ(GetTradeBooks().OrderBook.GetData()[0].HedgeFlag, '3');
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    EXPECT_EQ(OrderTaskProgress().find("任务失败"), std::string::npos);
    OrderTasks().Add(Task('1', PRICE_OPPONENT, 0, 4, TASK_GENERAL));
    StartOrderTasks();
    // Still the one order from the stop: the general task adds nothing to the book.
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    EXPECT_NE(OrderTaskProgress().find("错误: 任务无法完成。不是交易时间"), std::string::npos);
}

// A fired stop whose close could not go out over a lost link has no entry left to fire again: its close
// waits in the queue and goes out once the link carries orders, once; a general task fails as before.
TEST_F(Tasks, AStopsCloseThatFoundTheLinkDownWaitsForItAndGoesOutOnce) {
    g_linkDown = true;
    // A fixed price is not watched after sending, so an empty queue later in the test means the
    // close really went out.
    OrderTasks().Add(Task('1', PRICE_FIXED, 1000, 4, TASK_STOP));
    StartOrderTasks();
    EXPECT_TRUE(Inserts().empty());
    ASSERT_EQ(OrderTasks().GetCount(), 1);
    EXPECT_NE(OrderTaskProgress().find("交易连接中断"), std::string::npos);
    // Within the second nothing is tried again; the link back, the next pass after it sends the close.
    g_linkDown = false;
    clock_ += 500;
    RunOrderTasks();
    EXPECT_TRUE(Inserts().empty());
    // Now 1100 ms after the failed try, past the one-second pause between attempts; the pass at
    // 500 ms was still inside it.
    clock_ += 600;
    RunOrderTasks();
    ASSERT_EQ(Inserts().size(), 1u);
    EXPECT_EQ(Inserts()[0].volume, 4);
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    // Another two seconds, well past the pause, would show a second send if the close were still
    // queued.
    clock_ += 2000;
    RunOrderTasks();
    EXPECT_EQ(Inserts().size(), 1u);

    g_linkDown = true;
    OrderTasks().Add(Task('1', PRICE_FIXED, 1000, 4, TASK_GENERAL));
    StartOrderTasks();
    EXPECT_EQ(OrderTasks().GetCount(), 0);
}

TEST_F(Tasks, AnOrderKeptForTheOpenByTheRunnerIsLoggedAsMadeAutomatically) {
    TraderFolder libraries(13795);
    SetTraderLibraryFolderForTest(libraries.Path());
    ASSERT_TRUE(LoadTradeLogger());
    ASSERT_TRUE(OpenTradeLog("demo", 20260107));
    Refusal() = "不是交易时间";
    OrderTasks().Add(Task('1', PRICE_FIXED, 1000, 4, TASK_STOP));
    StartOrderTasks();
    // The log is closed before it is read back below, and the library folder override is dropped
    // while the temporary folder still exists.
    CloseTradeLog();
    SetTraderLibraryFolderForTest("");
    ASSERT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    std::vector<std::string> kept;
    // The log can hold records of other kinds, so only those of kept orders are picked out.
    for (const LogRecord& r : ReadLog(folder_.User() + "demo/tradelog/20260107.qhl"))
        if (r.code == TLOG_PENDING_ORDER) kept.push_back(r.text);
    ASSERT_EQ(kept.size(), 1u);
    // The second field, 自动, marks the order as made automatically. After the reference and the
    // contract come the price with three decimals, direction and offset (both 1 here), the hedge
    // flag 3 and the volume 4.
    EXPECT_EQ(kept[0], "0|自动|" + std::string(GetTradeBooks().OrderBook.GetData()[0].OrderRef) + "|" +
                           codes_[0] + "|1000.000|1|1|3|4");
}

TEST_F(Tasks, AnOrderWithoutANumberCannotBeCancelledAndFailsAfterTwentySeconds) {
    OrderScript t = Task('0', PRICE_OPPONENT);
    t.CancelAfter = 5;
    OrderTasks().Add(t);
    StartOrderTasks();
    // Leaves the exchange order number out, and without it the runner has nothing to cancel by.
    Report(0, '3', 0, false);
    clock_ += 6000;
    CheckOrderTaskTimeouts();
    EXPECT_TRUE(Cancels().empty());
    EXPECT_NE(OrderTaskProgress().find("异常: 5 秒内未全部成交，但委托号为空，无法撤单。"),
              std::string::npos);
    // 6000 + 15000 = 21000 ms since sending, past the 20 seconds after which the runner gives the
    // task up. Until then it stays queued, as a number could still arrive with a later report.
    clock_ += 15000;
    CheckOrderTaskTimeouts();
    EXPECT_EQ(OrderTasks().GetCount(), 0);
    EXPECT_NE(OrderTaskProgress().find("由于委托号为空，20 秒内未能撤单。"), std::string::npos);
}

TEST_F(Tasks, AnOpeningTaskWritesItsStopsUnderItsReference) {
    OrderScript t = Task('0', PRICE_OPPONENT);
    // Makes it an opening order, the case in which the stops carried by the task are written out
    // to guard the new position.
    t.OffsetFlag = '0';
    t.StopPrice = 3400;
    t.TrailingStop = 12;
    OrderTasks().Add(t);
    StartOrderTasks();
    ASSERT_EQ(Inserts().size(), 1u);
    const std::string ini = folder_.Read("user/demo/scriptorder.ini");
    // Stop price, trailing stop, and a third value this task leaves unset, each with three
    // decimals. The file is read straight after the insert, with no fill reported, so the stops
    // are stored as soon as the order is sent.
    EXPECT_NE(ini.find("3400.000,12.000,0.000"), std::string::npos) << ini;
}

} // namespace
