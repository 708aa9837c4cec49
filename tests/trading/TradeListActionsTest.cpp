// The list actions: the tasks the quick close, reverse and lock build for positions and filled opening
// orders, the cancels and modify as the library sees them (a modify that cannot cancel asks whether to go
// on), and the trade-log records of deleting an open-trigger order and of the automatic stops.
#include "trading/connection/TradeListActions.h"
#include "TradeFixture.h"
#include "TradeLogReader.h"
#include "TraderFolder.h"
#include "platform/MessageBox.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeLog.h"
#include "trading/orders/ListPanelFill.h"
#include "trading/orders/OptionDlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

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

TEST_F(ListActions, CancelsAndTheModifyThatLoadsTheOrderAtOnce) {
    const std::string cu = codes_[0];
    AddOrder(OrderRecord("7", cu, '0', '0', 70000, 10, 4, OrderStatusCode::PartTradedQueueing));
    AddOrder(OrderRecord("8", cu, '0', '0', 70000, 2, 2, OrderStatusCode::AllTraded));
    // One working and one all-traded order: the first is cancelled, then the partial failure is told.
    CancelSelectedOrders({0, 1});
    EXPECT_EQ(g_actions, std::vector<std::string>{"           7"});
    EXPECT_NE(boxes_.back().find("部分委托撤单失败"), std::string::npos);
    // The modify asks for the cancel and loads what is left of the order at once.
    g_actions.clear();
    int loadedLeft = -1;
    SetOrderPanelLoader([&](const CXemoOrderField&, int left) { loadedLeft = left; });
    ModifyOrder({0});
    EXPECT_EQ(g_actions, std::vector<std::string>{"           7"});
    EXPECT_EQ(loadedLeft, 6);
}

// An order without a number, one that cannot be cancelled, and one whose cancel the library refuses: the
// modify asks whether to go on; 是 goes on (the cancel asked for all the same) and loads the order, 否
// leaves the panel alone.
TEST_F(ListActions, AModifyThatCannotCancelAsksWhetherToGoOn) {
    const std::string cu = codes_[0];
    CXemoOrderField noNumber = OrderRecord("", cu, '1', '0', 70000, 3, 0, OrderStatusCode::NoTradeQueueing);
    std::memset(noNumber.OrderRef, 0, sizeof(noNumber.OrderRef));
    CXemoOrderField rejected = OrderRecord("9", cu, '1', '0', 70000, 3, 0, OrderStatusCode::NoTradeNotQueueing);
    rejected.SubmitStatus = SubmitStatusCode::InsertRejected;
    const CXemoOrderField working = OrderRecord("5", cu, '1', '0', 70000, 3, 0, OrderStatusCode::NoTradeQueueing);
    const char* noNumberAsk = " 确认|需要修改的委托编号为空，无法撤单。是否继续修改？  ";
    const char* rejectedAsk = " 确认|需要修改的委托处于不可撤状态。是否继续修改？  ";
    const char* refusedAsk = " 确认|需要修改的委托撤单失败。是否继续修改？  ";
    struct Case {
        const char* name;
        CXemoOrderField order;
        int actionResult;
        std::vector<int> answers;
        std::vector<std::string> asked;
        bool cancelAsked, loaded;
    };
    const std::vector<Case> cases = {
        {"no number, 是", noNumber, 0, {plat::IDYES}, {noNumberAsk}, true, true},
        {"no number, 否", noNumber, 0, {plat::IDNO}, {noNumberAsk}, false, false},
        {"not cancellable, 是", rejected, 0, {plat::IDYES}, {rejectedAsk}, true, true},
        {"not cancellable, 否", rejected, 0, {plat::IDNO}, {rejectedAsk}, false, false},
        {"cancel refused, 是", working, -2, {plat::IDYES}, {refusedAsk}, true, true},
        {"cancel refused, 否", working, -2, {plat::IDNO}, {refusedAsk}, true, false},
        {"not cancellable and refused, 是 twice", rejected, -2, {plat::IDYES, plat::IDYES},
         {rejectedAsk, refusedAsk}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetTradeBooks().OrderBook.Clear();
        view_.lists[TradeList::Orders] = RecordingView::List();
        AddOrder(c.order);
        g_actions.clear();
        g_actionResult = c.actionResult;
        std::vector<std::string> asked;
        size_t answer = 0;
        SetTradeMessageHandler([&](const std::string& text, const std::string& title, uint32_t style) {
            asked.push_back(title + "|" + text);
            EXPECT_TRUE(style & plat::MB_YESNO);
            return answer < c.answers.size() ? c.answers[answer++] : plat::IDNO;
        });
        bool loaded = false;
        SetOrderPanelLoader([&](const CXemoOrderField& o, int left) {
            loaded = true;
            EXPECT_EQ(left, 3);
            EXPECT_EQ(o.Direction, '1');
        });
        ModifyOrder({0});
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(!g_actions.empty(), c.cancelAsked);
        EXPECT_EQ(loaded, c.loaded);
    }
}

// The trade log of a day as the user deletes an open-trigger order by 撤单, 全部撤单, 改单 or a double
// click, and sets a product's automatic stops in the trade parameters dialog: each step leaves its record,
// read back from the day's log file.
class ListActionsLog : public ListActions {
public:
    void SetUp() override {
        ListActions::SetUp();
        SetTraderLibraryFolderForTest(libraries_.Path());
        ASSERT_TRUE(LoadTradeLogger());
        ASSERT_TRUE(OpenTradeLog("demo", static_cast<uint32_t>(TodayNumber())));
    }
    void TearDown() override {
        CloseTradeLog();
        SetTraderLibraryFolderForTest("");
        ListActions::TearDown();
    }
    void AddOpenTrigger() {
        CXemoOrderField o = OrderRecord("", codes_[0], '1', '0', 70010, 2, 0, OrderStatusCode::OpenTrigger);
        std::strcpy(o.OrderRef, "10000001");
        o.SubmitStatus = '0';
        AddOrder(o);
    }
    TraderFolder libraries_{1};
};

TEST_F(ListActionsLog, DeletingAnOpenTriggerOrderAndSettingAutomaticStopsAreLogged) {
    const std::string cu = codes_[0], product = ProductKeyOfContract(cu.c_str());
    TradeSettings.DirectCancelOrder = 1;
    const std::string deleted = "2||10000001|" + cu + "|70010.000|1|0|1|2";
    // The dialog's automatic stops of the product's buy (side 0) or sell (side 1) line.
    auto autoStops = [&](int side, int stop, int profit) {
        TOptionDlg dlg(nullptr);
        dlg.ShowPage(TOptionDlg::AUTO_STOPS);
        auto* list = dlg.findChild<QListWidget*>("XPListBox2");
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->text().trimmed().startsWith(QString::fromStdString(product)) || i % 2 != side)
                continue;
            list->setCurrentRow(i);
            emit list->itemClicked(list->item(i));
            break;
        }
        dlg.findChild<QSpinBox*>("XPEdit20")->setValue(stop);
        dlg.findChild<QSpinBox*>("XPEdit22")->setValue(profit);
        dlg.findChild<QPushButton*>("XPButton37")->click();
    };
    struct Case {
        const char* name;
        bool openTrigger; // an open-trigger order in the book and the list first, which the action deletes
        std::function<void()> act;
        std::vector<std::pair<int32_t, std::string>> records;
    };
    const std::vector<Case> cases = {
        {"撤单", true, [&] { CancelSelectedOrders({0}); }, {{TLOG_PENDING_ORDER, deleted}}},
        {"全部撤单", true, [&] { CancelAllOrders(); }, {{TLOG_PENDING_ORDER, deleted}}},
        {"改单", true, [&] { ModifyOrder({0}); }, {{TLOG_PENDING_ORDER, deleted}}},
        {"双击", true, [&] { OrderDoubleClicked(0); }, {{TLOG_PENDING_ORDER, deleted}}},
        {"参数设置 买", false, [&] { autoStops(0, 5, 10); }, {{TLOG_AUTO_STOPS, product + "|2|5|10|0"}}},
        {"参数设置 卖", false, [&] { autoStops(1, 7, 0); }, {{TLOG_AUTO_STOPS, product + "|3|7|0|0"}}},
    };
    const std::string file = folder_.User() + "demo/tradelog/" + std::to_string(TodayNumber()) + ".qhl";
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetTradeBooks().OrderBook.Clear();
        view_.lists[TradeList::Orders] = RecordingView::List();
        if (c.openTrigger) AddOpenTrigger();
        c.act();
        EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 0);
        // The records written since the last case, the snapshots of the open-trigger orders left out.
        const std::vector<LogRecord> all = ReadLog(file);
        std::vector<std::pair<int32_t, std::string>> got;
        for (size_t i = seen; i < all.size(); ++i)
            if (all[i].code != TLOG_SNAPSHOT_PENDING) got.emplace_back(all[i].code, all[i].text);
        seen = all.size();
        EXPECT_EQ(got, c.records);
    }
}

} // namespace
