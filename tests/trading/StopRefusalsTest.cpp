// A stop whose close the trading system refuses leaves its position unprotected: over every road a refusal
// takes (refused at the insert, refused after the front took it, cancelled by the exchange; watched tasks
// and tasks that left the queue at once) the user is told that the position has no stop now, and the stop
// comes back as a paused condition order that one 启用 arms again; refused again, it comes back again.
#include "TradeFixture.h"
#include "network/TNormalClnt.h"
#include "platform/Paths.h"
#include "trading/orders/ConditionOrderPages.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"
#include "trading/orders/StopRefusals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

struct Insert {
    double price;
    int volume;
    char direction, offset;
};
std::vector<Insert>& Inserts() {
    static std::vector<Insert> v;
    return v;
}
// Non-empty: the front refuses every insert at once with this text.
std::string& RefuseAtOnce() {
    static std::string s;
    return s;
}
extern "C" int RefusingInsert(const char*, const char*, double price, int32_t volume, char direction,
                              char offset, char, char, char* orderRef, char* text) {
    if (!RefuseAtOnce().empty()) {
        std::strcpy(text, plat::Utf8ToGbk(RefuseAtOnce()).c_str());
        return 7;
    }
    Inserts().push_back({price, volume, direction, offset});
    std::snprintf(orderRef, 13, "%d", static_cast<int>(Inserts().size()));
    return 0;
}

constexpr const char* kReason = "报单失败：价格超出涨跌停板。";

class StopRefusals : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        divisor_ = entry_->Security.GetInfo()->divisor;
        ClearOrderTasks();
        ConditionOrders().Clear();
        std::filesystem::remove(plat::ResolvePath(ConditionListPath()));
        AutoOrdersArmed = true;
        InfoLogin().userRights[0] = 0x0D;
        TraderApiTable t = fake::Table();
        t.OrderInsert = reinterpret_cast<OrderInsertFn>(RefusingInsert);
        SetTraderApiForTest(t);
        Inserts().clear();
        RefuseAtOnce().clear();
        TradeSettings.StopTrigger = 1;
        OrderEntry().onTaskOrderStatus = [](const CXemoOrderField* o) { OnTaskOrderStatus(o); };
        OrderEntry().onTaskOrderRefused = [](const char* ref, const char* text) {
            return OnTaskOrderRefused(ref, text);
        };
        OrderEntry().conditionOrdersOnQuote = [](const STKPTR& s, const STKQUOTE* q, const STKINFO* i) {
            ConditionOrdersOnQuote(s, q, i);
        };
        SetUnprotectedPositionReporter([this](const std::string& m) { told_.push_back(m); });
    }
    void TearDown() override {
        SetUnprotectedPositionReporter(nullptr);
        FreeStopOrders();
        ClearOrderTasks();
        ConditionOrders().Clear();
        AutoOrdersArmed = false;
        InfoLogin().userRights[0] = 0;
        TradeClient::TearDown();
    }
    // One lot long with a stop at 3450.
    InvestorPosition_Lite& Held() {
        InvestorPosition_Lite r(PositionRecord(codes_[0], '2', 1, 3500, 3500));
        r.Stops = nullptr;
        std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
        Positions.Add(r);
        InvestorPosition_Lite& row = Positions.GetData()[Positions.GetCount() - 1];
        AddStopOrder(row, 1, 3450, 0, 0, 0, 0);
        return row;
    }
    void Quote(double last) {
        STKQUOTE* q = entry_->Security.GetQuote();
        auto v = [&](double p) { return static_cast<uint32_t>(std::llround(p * divisor_)); };
        q->last = v(last);
        q->bid[0].price = v(last - 1);
        q->ask[0].price = v(last + 1);
        CheckAutoOrdersOnQuote(entry_->Security, q, entry_->Security.GetInfo());
    }
    // The exchange's report of the stop's close (reference "1").
    void Report(char status, const std::string& text) {
        CXemoOrderField o = OrderRecord("1", codes_[0], '1', '1', 3449, 1, 0, status);
        std::snprintf(o.StatusText, sizeof(o.StatusText), "%s", plat::Utf8ToGbk(text).c_str());
        Send(TRADE_EVT_ORDER_REPORT, 0, fake::Record(o));
    }

    std::vector<std::string> codes_;
    const CContractInfo* entry_ = nullptr;
    double divisor_ = 1;
    std::vector<std::string> told_;
};

struct Road {
    const char* name;
    int stopLPrice; // 0: watched until filled; 3: a fixed price, not watched
    bool atOnce;
    std::function<void(StopRefusals&)> afterTaken; // what the trading system does then
};

TEST_F(StopRefusals, ARefusedStopCloseComesBackPausedAndTheUserIsTold) {
    const std::vector<Road> roads = {
        {"refused at the insert", 0, true, nullptr},
        {"refused after it was taken", 0, false,
         [](StopRefusals& t) { t.Send(TRADE_EVT_ORDER_ERROR, 1, fake::Text(kReason)); }},
        {"cancelled by the exchange", 0, false, [](StopRefusals& t) { t.Report('5', kReason); }},
        {"unwatched, refused after it was taken", 3, false,
         [](StopRefusals& t) { t.Send(TRADE_EVT_ORDER_ERROR, 1, fake::Text(kReason)); }},
        {"unwatched, cancelled by the exchange", 3, false, [](StopRefusals& t) { t.Report('5', kReason); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        TradeSettings.StopLPrice = road.stopLPrice;
        TradeSettings.TimeOutS = 30;
        RefuseAtOnce() = road.atOnce ? kReason : "";
        InvestorPosition_Lite& row = Held();
        Quote(3440); // through the stop: the close goes out
        ASSERT_EQ(RowStopOrderCount(row), 0) << "the fired entry is used up";
        if (road.afterTaken) {
            ASSERT_EQ(Inserts().size(), 1u);
            EXPECT_TRUE(told_.empty()) << "nothing to tell while the close may still fill";
            road.afterTaken(*this);
        }
        ASSERT_EQ(told_.size(), 1u);
        EXPECT_NE(told_[0].find("没有止损"), std::string::npos) << told_[0];
        EXPECT_NE(told_[0].find("价格超出涨跌停板"), std::string::npos) << told_[0];
        EXPECT_NE(told_[0].find("暂停"), std::string::npos) << told_[0];
        EXPECT_TRUE(boxes_.empty()) << boxes_[0]; // the refusal's own box is not shown besides
        ASSERT_EQ(ConditionOrders().GetCount(), 1);
        const ConditionOrder o = ConditionOrders().GetData()[0];
        EXPECT_TRUE(o.Paused());
        EXPECT_STREQ(o.Contract, codes_[0].c_str());
        EXPECT_EQ(o.Direction, '1');
        EXPECT_EQ(o.Offset, '1');
        EXPECT_EQ(o.Trigger, COND_PRICE_BELOW);
        EXPECT_DOUBLE_EQ(o.TriggerValue, 3450);
        EXPECT_EQ(o.Volume, 1);
        EXPECT_FALSE(HasConditionOrdersArmed()) << "paused: nothing fires by itself";
        // It is kept: a new session reads it back, still paused.
        ConditionOrders().Clear();
        LoadConditionOrders(20260107);
        ASSERT_EQ(ConditionOrders().GetCount(), 1);
        EXPECT_TRUE(ConditionOrders().GetData()[0].Paused());

        // One 启用 arms it: the price under the level closes the position again.
        RefuseAtOnce().clear();
        Inserts().clear();
        PauseConditionOrders({0}, false);
        EXPECT_TRUE(HasConditionOrdersArmed());
        RefuseAtOnce() = road.atOnce ? kReason : "";
        told_.clear();
        Quote(3445);
        if (road.afterTaken) {
            ASSERT_EQ(Inserts().size(), 1u);
            EXPECT_EQ(Inserts()[0].direction, '1');
            EXPECT_EQ(Inserts()[0].offset, '1');
            EXPECT_EQ(Inserts()[0].volume, 1);
            EXPECT_EQ(ConditionOrders().GetCount(), 0) << "the fired order is used up";
            road.afterTaken(*this);
        }
        // Refused again, it comes back again: the position is never left without its stop in silence.
        ASSERT_EQ(told_.size(), 1u) << "refused a second time";
        EXPECT_NE(told_[0].find("没有止损"), std::string::npos) << told_[0];
        EXPECT_TRUE(boxes_.empty()) << boxes_[0];
        ASSERT_EQ(ConditionOrders().GetCount(), 1);
        EXPECT_TRUE(ConditionOrders().GetData()[0].Paused());
        EXPECT_EQ(ConditionOrders().GetData()[0].Trigger, COND_PRICE_BELOW);
        EXPECT_DOUBLE_EQ(ConditionOrders().GetData()[0].TriggerValue, 3450);
        EXPECT_EQ(ConditionOrders().GetData()[0].Volume, 1);

        told_.clear();
        boxes_.clear();
        Inserts().clear();
        ClearOrderTasks();
        ConditionOrders().Clear();
        FreeStopOrders();
        Positions.Clear();
        GetTradeBooks().OrderBook.Clear();
    }
}

// A close that fills, or a refusal of an order the program did not place itself, changes nothing.
TEST_F(StopRefusals, AFilledCloseAndAnotherOrdersRefusalBringNothingBack) {
    TradeSettings.TimeOutS = 30;
    Held();
    Quote(3440);
    ASSERT_EQ(Inserts().size(), 1u);
    Report('0', "全部成交");
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    // A manual order's refusal keeps its own box.
    Send(TRADE_EVT_ORDER_ERROR, 1, fake::Text("报单失败：可用资金不足。"));
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("可用资金不足"), std::string::npos);
}

// The refusal of another task's order (a condition order of the user's) fails that task at once and keeps
// its own box; nothing comes back in its place.
TEST_F(StopRefusals, AnotherTasksRefusalFailsItsTaskAndKeepsItsOwnBox) {
    TradeSettings.TimeOut = 30;
    ConditionOrder o = ConditionRecord(*entry_, COND_PRICE_BELOW, 3450, '1', '1');
    o.CancelAfter = 30;
    ConditionOrders().Add(o);
    Quote(3440);
    ASSERT_EQ(Inserts().size(), 1u);
    ASSERT_EQ(OrderTasks().GetCount(), 1);
    Send(TRADE_EVT_ORDER_ERROR, 1, fake::Text(kReason));
    EXPECT_EQ(OrderTasks().GetCount(), 0) << "its task failed at once";
    EXPECT_TRUE(told_.empty());
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("价格超出涨跌停板"), std::string::npos) << boxes_[0];
}

// A take-profit whose adjustment (买入调整 32767) takes its close past the limit-up goes at the limit-up;
// refused all the same, the paused condition order it comes back as goes at the limit again, never at the
// adjusted price. A stop whose close has no price above 0 (no limits in the quote to stop at) sends
// nothing: the user is told, and the stop is kept paused.
TEST_F(StopRefusals, ACloseAdjustedPastTheLimitGoesAtItAndOneWithoutAPriceIsKeptPaused) {
    TradeSettings.PriceOffsetS = 32767;
    TradeSettings.PriceOffsetSSell = 32767;
    TradeSettings.StopPPrice = 0;
    TradeSettings.StopLPrice = 0;
    TradeSettings.StopTriggerP = 1;
    TradeSettings.TimeOutS = 30;
    STKQUOTE* q = entry_->Security.GetQuote();
    q->limitUp = static_cast<uint32_t>(std::llround(3600 * divisor_));
    q->limitDown = static_cast<uint32_t>(std::llround(3200 * divisor_));
    InvestorPosition_Lite r(PositionRecord(codes_[0], '3', 1, 3500, 3500));
    r.Stops = nullptr;
    std::memcpy(static_cast<void*>(&r.Security), &entry_->Security, sizeof(STKPTR));
    Positions.Add(r);
    AddStopOrder(Positions.GetData()[0], 1, 0, 0, 3400, 0, 0);
    Quote(3390); // the short's take-profit fires: a buy close
    ASSERT_EQ(Inserts().size(), 1u);
    EXPECT_EQ(Inserts()[0].direction, '0');
    EXPECT_DOUBLE_EQ(Inserts()[0].price, 3600);
    Send(TRADE_EVT_ORDER_ERROR, 1, fake::Text(kReason));
    ASSERT_EQ(told_.size(), 1u);
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_TRUE(ConditionOrders().GetData()[0].Paused());
    // Armed again, it goes at the limit-up again.
    Inserts().clear();
    PauseConditionOrders({0}, false);
    Quote(3390);
    ASSERT_EQ(Inserts().size(), 1u);
    EXPECT_DOUBLE_EQ(Inserts()[0].price, 3600);

    // Without limits a long's stop closed 32767 ticks under the bid has no price: nothing is sent.
    told_.clear();
    Inserts().clear();
    ClearOrderTasks();
    ConditionOrders().Clear();
    FreeStopOrders();
    Positions.Clear();
    q->limitUp = q->limitDown = 0;
    Held();
    Quote(3440);
    EXPECT_TRUE(Inserts().empty());
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].find("不大于 0"), std::string::npos) << told_[0];
    EXPECT_NE(told_[0].find("没有止损"), std::string::npos) << told_[0];
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_TRUE(ConditionOrders().GetData()[0].Paused());
    EXPECT_NE(OrderTaskProgress().find("不大于 0，任务无法完成。"), std::string::npos);
}

} // namespace
