// The list actions: the tasks the quick close, reverse and lock build for positions and filled opening
// orders, and the cancels and modify as the library sees them (a refused cancel ends the modify).
#include "trading/connection/TradeListActions.h"
#include "TradeFixture.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> g_actions;
int g_actionResult = 0;
extern "C" int FakeOrderAction(const CXemoOrderField* o, const char*) {
    g_actions.push_back(std::string(o->OrderRef, strnlen(o->OrderRef, sizeof(o->OrderRef))));
    return g_actionResult;
}

class ListActions : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}, {"m", "DCE"}});
        TraderApiTable t = fake::Table();
        t.OrderAction = FakeOrderAction;
        SetTraderApiForTest(t);
        g_actions.clear();
        g_actionResult = 0;
        SetQuickTaskRunner([this](const std::vector<QuickOrderTask>& tasks) { ran_ = tasks; });
    }
    void TearDown() override {
        SetQuickTaskRunner(nullptr);
        SetOrderPanelLoader(nullptr);
        TradeClient::TearDown();
    }
    void AddPosition(const std::string& contract, char dir, int part, int qty, int frozen) {
        InvestorPosition_Lite p{};
        std::strncpy(p.Contract, contract.c_str(), 31);
        p.Direction = dir;
        p.HedgeFlag = '1';
        p.PositionPart = static_cast<uint8_t>(part);
        p.Quantity = qty;
        p.FrozenQty = frozen;
        Positions.Add(p);
    }
    // An order in the book and its row in the orders list.
    void AddOrder(const CXemoOrderField& o) {
        const int i = GetTradeBooks().OrderBook.Add(o);
        view_.InsertListRow(TradeList::Orders, view_.ListCount(TradeList::Orders), i, {});
    }
    static std::string Describe(const QuickOrderTask& t) {
        return std::string(1, t.Direction) + t.OffsetFlag + " " + std::to_string(t.Volume) +
               (t.WaitPrevious ? " waits" : "") + " " + t.Text;
    }
    std::vector<std::string> codes_;
    std::vector<QuickOrderTask> ran_;
};

TEST_F(ListActions, PositionTasksFollowTheTable) {
    const std::string cu = codes_[0], m = codes_[1];
    AddPosition(cu, '2', POSITION_OLDER, 5, 2); // row 0
    AddPosition(cu, '2', POSITION_TODAY, 3, 0); // row 1
    AddPosition(m, '3', POSITION_WHOLE, 4, 4);  // row 2: wholly frozen
    struct Case {
        QuickAction action;
        std::vector<int> rows;
        std::vector<std::string> tasks;
    };
    const std::vector<Case> cases = {
        {QUICK_REVERSE,
         {0},
         {"11 3 对 " + cu + "(买) 快捷反手（转让）", "10 3 waits 对 " + cu + "(买) 快捷反手（反向订立）"}},
        {QUICK_LOCK, {0}, {"10 5 对 " + cu + "(买) 快捷锁仓"}},
        {QUICK_CLOSE, {1}, {"13 3 对 " + cu + "(买) 快捷转让"}},
        {QUICK_CLOSE, {0, 2, 9}, {"11 3 对 " + cu + "(买) 快捷转让"}},
        {QUICK_LOCK, {2}, {"00 4 对 " + m + "(卖) 快捷锁仓"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const QuickOrderTask& t : PositionQuickTasks(c.action, c.rows, nullptr))
            got.push_back(Describe(t));
        EXPECT_EQ(got, c.tasks);
    }
    // A wholly frozen position says so and queues nothing.
    ran_.clear();
    QuickPositionAction(QUICK_CLOSE, {2}, true);
    EXPECT_TRUE(ran_.empty());
    ASSERT_FALSE(boxes_.empty());
    EXPECT_NE(boxes_.back().find("持仓被冻结"), std::string::npos);
    // With 套利 selected the close does nothing.
    boxes_.clear();
    QuickPositionAction(QUICK_CLOSE, {0}, false);
    EXPECT_TRUE(ran_.empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ListActions, OrderTasksOnlyForFilledOpeningOrders) {
    const std::string cu = codes_[0];
    AddOrder(OrderRecord("1", cu, '0', '0', 70000, 4, 4, OrderStatusCode::AllTraded));
    AddOrder(OrderRecord("2", cu, '0', '0', 70000, 4, 1, OrderStatusCode::PartTradedQueueing));
    AddOrder(OrderRecord("3", cu, '1', '0', 70000, 3, 2, OrderStatusCode::Canceled));
    std::vector<std::string> got;
    for (const QuickOrderTask& t : OrderQuickTasks(QUICK_CLOSE, {0, 1, 2}))
        got.push_back(Describe(t));
    EXPECT_EQ(got, (std::vector<std::string>{"13 4 对 " + cu + "(买) 快捷转让",
                                             "03 2 对 " + cu + "(卖) 快捷转让"}));
    // The working order alone is not eligible.
    QuickOrderAction(QUICK_CLOSE, {1});
    EXPECT_NE(boxes_.back().find("请先选中需要转让的“已成交订立委托”"), std::string::npos);
}

TEST_F(ListActions, CancelsAndTheModifyThatWaitsForItsCancel) {
    const std::string cu = codes_[0];
    AddOrder(OrderRecord("7", cu, '0', '0', 70000, 10, 4, OrderStatusCode::PartTradedQueueing));
    AddOrder(OrderRecord("8", cu, '0', '0', 70000, 2, 2, OrderStatusCode::AllTraded));
    // One working and one all-traded order: the first is cancelled, then the partial failure is told.
    CancelSelectedOrders({0, 1});
    EXPECT_EQ(g_actions, std::vector<std::string>{"           7"});
    EXPECT_NE(boxes_.back().find("部分委托撤单失败"), std::string::npos);
    // The modify sends the cancel and loads the order only when its cancel is reported.
    int loadedLeft = -1;
    SetOrderPanelLoader([&](const CXemoOrderField&, int left) { loadedLeft = left; });
    ModifyOrder({0});
    EXPECT_EQ(loadedLeft, -1);
    CXemoOrderField cancelled = GetTradeBooks().OrderBook.GetData()[0];
    cancelled.OrderStatus = OrderStatusCode::Canceled;
    OnModifyOrderStatus(cancelled);
    EXPECT_EQ(loadedLeft, 6);
    // A cancel refused by the library ends the modify: nothing is loaded.
    loadedLeft = -1;
    g_actionResult = -2;
    ModifyOrder({0});
    EXPECT_EQ(loadedLeft, -1);
    EXPECT_NE(boxes_.back().find("不能修改"), std::string::npos);
    // A cancel refused by the server ends it as well.
    g_actionResult = 0;
    ModifyOrder({0});
    EXPECT_TRUE(OnModifyCancelRefused(GetTradeBooks().OrderBook.GetData()[0].OrderRef));
    OnModifyOrderStatus(cancelled);
    EXPECT_EQ(loadedLeft, -1);
}

} // namespace
