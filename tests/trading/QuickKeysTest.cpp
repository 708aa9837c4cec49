// The quick order panel's keys against a fake library: in the one-click display each of the account's
// fifteen quick-order keys chooses the side or offset, sends its over-price order, cancels or closes the
// contract the strip shows; a held key acts once; the keys rest outside the one-click display; and
// 屏蔽行情快捷键 keeps the other keys from the views.
#include "trading/orders/QuickKeys.h"
#include "TradeFixture.h"
#include "platform/Messages.h"
#include "trading/connection/TradeListActions.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPanels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<std::string> g_sent;    // "<direction><offset> <price> <volume> <contract>"
std::vector<std::string> g_cancels; // order references
int g_ref = 500;

extern "C" int QuickKeysOrderInsert(const char* contract, const char*, double price, int32_t volume,
                                    char direction, char offset, char, char, char* orderRef, char*) {
    char b[128];
    std::snprintf(b, sizeof(b), "%c%c %.0f %d %s", direction, offset, price, volume, contract);
    g_sent.push_back(b);
    if (orderRef) std::snprintf(orderRef, 13, "%12d", ++g_ref);
    return 0;
}
extern "C" int QuickKeysOrderAction(const CXemoOrderField* o, const char*) {
    std::string ref(o->OrderRef, strnlen(o->OrderRef, sizeof(o->OrderRef)));
    g_cancels.push_back(ref.substr(ref.find_first_not_of(' ')));
    return 0;
}

// The recording panel with check boxes.
class CheckingView : public RecordingView {
public:
    std::map<TradeCtl, bool> checked;
    void SetChecked(TradeCtl c, bool on) override { checked[c] = on; }
    bool Checked(TradeCtl c) override { return checked[c]; }
};

class QuickKeys : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        SetTradePanelView(&panel_);
        TraderApiTable t = fake::Table();
        t.OrderInsert = reinterpret_cast<OrderInsertFn>(QuickKeysOrderInsert);
        t.OrderAction = QuickKeysOrderAction;
        SetTraderApiForTest(t);
        g_sent.clear();
        g_cancels.clear();
        SetQuickTaskRunner([this](const std::vector<QuickOrderTask>& tasks) {
            for (const QuickOrderTask& k : tasks)
                tasks_.push_back(std::string(1, k.Direction) + k.OffsetFlag + " " + std::to_string(k.Volume) +
                                 " " + k.Contract);
        });
        codes_ = MakeTable({{"cu", "SHFE"}, {"rb", "SHFE"}});
        cu_ = FindContract(codes_[0].c_str());
        ASSERT_TRUE(cu_);
        cu_->PriceTick = 10;
        SetQuote(70000, 70010, 77000, 63000);
        // The account's keys: the nine defaults, the points of rows 1 and 2, and keys A to F for the
        // cancel and close items.
        OptionShortcuts.Clear();
        file_ = folder_.User() + "demo/OptionShortcut.dat";
        LoadOptionShortcuts(file_);
        for (int item : {5, 7})
            SetOptionShortcut(item, item == 5 ? '1' : '3', 2, file_);
        for (int item : {6, 8})
            SetOptionShortcut(item, item == 6 ? '2' : '4', 1, file_);
        for (int item = 9; item < 15; ++item)
            SetOptionShortcut(item, static_cast<char>('a' + item - 9), item <= 11 ? 1 : 0, file_);
        // The quick layout in its one-click display, showing cu with a quantity of 2.
        OrderUiMode = 2;
        TradePanel().page = 12;
        UpdateQuickOrderLabels();
        panel_.checked[TradeCtl::XPCheckBoxF5] = true;
        panel_.checked[TradeCtl::XPCheckBoxF4] = true;
        panel_.visible[TradeCtl::PanelF25] = true;
        panel_.texts[TradeCtl::XPComboBoxF1] = codes_[0];
        panel_.texts[TradeCtl::XPEditF19] = "2";
    }
    void TearDown() override {
        SetQuickTaskRunner(nullptr);
        OptionShortcuts.Clear();
        TradeClient::TearDown();
    }
    void SetQuote(double bid, double ask, double up, double down) {
        STKQUOTE* q = cu_->Security.GetQuote();
        const double divisor = cu_->Security.GetInfo()->divisor;
        auto v = [&](double p) { return static_cast<uint32_t>(std::llround(p * divisor)); };
        q->bid[0].price = v(bid);
        q->ask[0].price = v(ask);
        q->limitUp = v(up);
        q->limitDown = v(down);
    }
    void AddOrder(const std::string& ref, const std::string& contract, char offset) {
        CXemoOrderField o = OrderRecord(ref, contract, '0', offset, 70000, 1, 0, OrderStatusCode::NoTradeQueueing);
        std::strcpy(o.ExchangeOrderNo, ref.c_str());
        GetTradeBooks().OrderBook.Add(o);
    }
    void AddPosition(const std::string& contract, char direction, int quantity) {
        InvestorPosition_Lite p{};
        std::strncpy(p.Contract, contract.c_str(), 31);
        p.Direction = direction;
        p.HedgeFlag = '1';
        p.PositionPart = POSITION_OLDER;
        p.Quantity = quantity;
        Positions.Add(p);
    }
    CheckingView panel_;
    std::vector<std::string> codes_;
    CContractInfo* cu_ = nullptr;
    std::string file_;
    std::vector<std::string> tasks_;
};

struct KeyCase {
    const char* name;
    std::vector<uint32_t> keys; // pressed one after the other
    std::vector<std::string> sent;
    std::vector<std::string> cancels;
    std::vector<std::string> tasks;
};

TEST_F(QuickKeys, EachKeyActsOnTheStripsContract) {
    const std::string cu = codes_[0], rb = codes_[1];
    AddOrder("1", cu, OffsetCode::Open);
    AddOrder("2", cu, OffsetCode::Close);
    AddOrder("3", rb, OffsetCode::Open);
    AddPosition(cu, DirectionCode::Long, 3);
    AddPosition(cu, DirectionCode::Short, 2);
    AddPosition(rb, DirectionCode::Long, 1);
    // The default keys: 1 buys and opens (row 1 buy: the ask and 2 ticks), 3 sells and closes (row 1 sell:
    // the bid less 2 ticks), 2 closes today's and buys at the bid and a tick (row 2), 4 sells at the ask
    // less a tick with the offset the strip shows (back at open after each order, ResetToOpen).
    const std::vector<KeyCase> cases = {
        {"1 buys at the ask over two ticks", {'1'}, {"00 70030 2 " + cu}, {}, {}},
        {"the numeric pad's 1 likewise", {plat::VK_NUMPAD0 + 1}, {"00 70030 2 " + cu}, {}, {}},
        {"3 sells and closes at the bid under two ticks", {'3'}, {"11 69980 2 " + cu}, {}, {}},
        {"2 buys today's close at the bid over a tick", {'2'}, {"03 70010 2 " + cu}, {}, {}},
        {"4 sells at the ask under a tick, the offset back at open after the order before", {'3', '4'},
         {"11 69980 2 " + cu, "10 70000 2 " + cu}, {}, {}},
        {"A cancels the contract's opening orders", {'A'}, {}, {"1"}, {}},
        {"B cancels its closing orders", {'B'}, {}, {"2"}, {}},
        {"C cancels all its orders", {'C'}, {}, {"1", "2"}, {}},
        {"D closes its long positions", {'D'}, {}, {}, {"11 3 " + cu}},
        {"E closes its short positions", {'E'}, {}, {}, {"01 2 " + cu}},
        {"F closes both", {'F'}, {}, {}, {"11 3 " + cu, "01 2 " + cu}},
    };
    TradeSettings.ResetToOpen = 1;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_sent.clear();
        g_cancels.clear();
        tasks_.clear();
        panel_.selected[TradeCtl::XPComboBoxF9] = 0;
        panel_.selected[TradeCtl::XPComboBoxF10] = 0;
        for (uint32_t k : c.keys)
            EXPECT_TRUE(OneClickKey(k, false));
        EXPECT_EQ(g_sent, c.sent);
        EXPECT_EQ(g_cancels, c.cancels);
        EXPECT_EQ(tasks_, c.tasks);
    }
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
}

TEST_F(QuickKeys, KeysRestOutsideTheOneClickDisplay) {
    struct Case {
        const char* name;
        std::function<void(QuickKeys&)> change;
        uint32_t key;
        bool repeat;
        bool taken;
    };
    const Case cases[] = {
        {"a key of no item goes on", [](QuickKeys&) {}, 'Z', false, false},
        {"a function key goes on", [](QuickKeys&) {}, plat::VK_F1 + 4, false, false},
        {"a held key's repeat is taken and sends nothing", [](QuickKeys&) {}, '1', true, true},
        {"一键下单 cleared", [](QuickKeys& t) { t.panel_.checked[TradeCtl::XPCheckBoxF5] = false; }, '1', false,
         false},
        {"the strip hidden", [](QuickKeys& t) { t.panel_.visible[TradeCtl::PanelF25] = false; }, '1', false, false},
        {"the normal layout", [](QuickKeys&) { OrderUiMode = 0; }, '1', false, false},
        {"the login page", [](QuickKeys&) { TradePanel().page = 0; }, '1', false, false},
        {"trading locked", [](QuickKeys&) { TradePanel().locked = true; }, '1', false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_.checked[TradeCtl::XPCheckBoxF5] = true;
        panel_.visible[TradeCtl::PanelF25] = true;
        OrderUiMode = 2;
        TradePanel().page = 12;
        TradePanel().locked = false;
        c.change(*this);
        EXPECT_EQ(OneClickKey(c.key, c.repeat), c.taken);
        EXPECT_TRUE(g_sent.empty());
    }
}

TEST_F(QuickKeys, NoContractOrNoQuoteSendsNothing) {
    panel_.texts[TradeCtl::XPComboBoxF1] = "";
    EXPECT_TRUE(OneClickKey('1', false));
    EXPECT_TRUE(g_sent.empty());
    // Without an ask the strip's order refuses the empty price.
    panel_.texts[TradeCtl::XPComboBoxF1] = codes_[0];
    SetQuote(70000, 0, 77000, 63000);
    EXPECT_TRUE(OneClickKey('1', false));
    EXPECT_TRUE(g_sent.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "下单出错|请填入正确的下单价格。  ");
}

TEST(QuickKeyPrice, OverPriceWithinTheLimitsAndOnTheTick) {
    QuotePrices q;
    q.bid1 = 70000;
    q.ask1 = 70010;
    q.limitUp = 70050;
    q.limitDown = 69960;
    struct Case {
        int item, points;
        double expected;
    } cases[] = {
        {QUICKKEY_BUY_AT_ASK, 0, 70010},  {QUICKKEY_BUY_AT_ASK, 3, 70040},  {QUICKKEY_BUY_AT_ASK, 9, 70050},
        {QUICKKEY_SELL_AT_BID, 2, 69980}, {QUICKKEY_SELL_AT_BID, 9, 69960}, {QUICKKEY_BUY_AT_BID, 1, 70010},
        {QUICKKEY_SELL_AT_ASK, 1, 70000}, {QUICKKEY_BUY_AT_ASK, -1, 70000},  {QUICKKEY_SELL_AT_BID, -2, 70020},
        {QUICKKEY_BUY_AT_BID, -9, 69960}, {QUICKKEY_SELL_AT_ASK, -9, 70050},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(OneClickPrice(c.item, q, 10, c.points), c.expected) << c.item << " " << c.points;
    // An empty side gives no price; without a limit-down a sell the points take to 0 or below has none
    // either, and says why (no order at a price no exchange takes).
    q.ask1 = 0;
    EXPECT_EQ(OneClickPrice(QUICKKEY_BUY_AT_ASK, q, 10, 1), 0);
    q.bid1 = 20;
    q.limitDown = 0;
    std::string refusal;
    EXPECT_EQ(OneClickPrice(QUICKKEY_SELL_AT_BID, q, 10, 2, &refusal), 0);
    EXPECT_NE(refusal.find("不大于 0"), std::string::npos) << refusal;
    EXPECT_DOUBLE_EQ(OneClickPrice(QUICKKEY_SELL_AT_BID, q, 10, 1), 10);
    // A limit off the tick grid: the buy stays below it on the grid.
    q.ask1 = 70010;
    q.limitUp = 70055;
    EXPECT_DOUBLE_EQ(OneClickPrice(QUICKKEY_BUY_AT_ASK, q, 10, 9), 70050);
}

TEST_F(QuickKeys, QuoteKeysKeptFromTheViewsWhileTicked) {
    struct Case {
        uint32_t vk;
        bool inTradePanel;
        bool blocked;
    } cases[] = {
        {'A', false, true},          {'5', false, true},           {plat::VK_F1 + 4, false, true},
        {plat::VK_SPACE, false, true}, {'A', true, false},          {'0', false, false},
        {plat::VK_NUMPAD0, false, false}, {plat::VK_RETURN, false, false}, {plat::VK_ESCAPE, false, false},
        {plat::VK_PRIOR, false, false},   {plat::VK_NEXT, false, false},   {plat::VK_LEFT, false, false},
        {plat::VK_UP, false, false},      {plat::VK_RIGHT, false, false},  {plat::VK_DOWN, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteKeysBlocked(c.vk, c.inTradePanel), c.blocked) << c.vk << " " << c.inTradePanel;
    panel_.checked[TradeCtl::XPCheckBoxF4] = false;
    EXPECT_FALSE(QuoteKeysBlocked('A', false));
    panel_.checked[TradeCtl::XPCheckBoxF4] = true;
    TradePanel().locked = true;
    EXPECT_FALSE(QuoteKeysBlocked('A', false));
    TradePanel().locked = false;
    OrderUiMode = 1;
    EXPECT_FALSE(QuoteKeysBlocked('A', false));
}

} // namespace
