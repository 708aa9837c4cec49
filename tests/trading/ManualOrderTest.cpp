// The manual order routine against a fake library: every panel mode, side, offset and price word, and each
// check that refuses an order before it goes out; refusals of the trading system, kept for the open.
#include "trading/orders/ManualOrder.h"
#include "TradeFixture.h"
#include "platform/MessageBox.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/ListPanelFill.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderPrices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Sent {
    std::string contract, exchange;
    double price = 0;
    int volume = 0;
    char direction = 0, offset = 0, hedge = 0, priceType = 0;
};
std::vector<Sent>& SentOrders() {
    static std::vector<Sent> v;
    return v;
}
std::string& Refusal() {
    static std::string s;
    return s;
}
int g_ref = 100;

extern "C" int FakeOrderInsert(const char* contract, const char* exchange, double price, int32_t volume,
                               char direction, char offset, char hedge, char priceType, char* orderRef,
                               char* text) {
    SentOrders().push_back({contract, exchange, price, volume, direction, offset, hedge, priceType});
    if (!Refusal().empty()) {
        std::strcpy(text, plat::Utf8ToGbk(Refusal()).c_str());
        return 5;
    }
    std::snprintf(orderRef, 13, "%12d", ++g_ref);
    return 0;
}
std::vector<std::string>& Queries() {
    static std::vector<std::string> v;
    return v;
}
extern "C" int FakeQueryMax(const char* contract, const char*, double price, char direction, char offset,
                            char hedge) {
    char b[128];
    std::snprintf(b, sizeof(b), "%s %.2f %c%c%c", contract, price, direction, offset, hedge);
    Queries().push_back(b);
    return 0;
}

class ManualOrder : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        TraderApiTable t = fake::Table();
        t.OrderInsert = reinterpret_cast<OrderInsertFn>(FakeOrderInsert);
        t.QueryMaxOrderVolume = FakeQueryMax;
        SetTraderApiForTest(t);
        SentOrders().clear();
        Queries().clear();
        Refusal().clear();
        codes_ = MakeTable({{"cu", "SHFE"}, {"rb", "SHFE"}});
        entry_ = FindContract(codes_[0].c_str());
        ASSERT_TRUE(entry_);
        entry_->PriceTick = 10;
        divisor_ = entry_->Security.GetInfo()->divisor;
        SetQuote(70000, 70010, 70020, 77000, 63000, 69990);
        LastVolumeQueryTick = 0;
    }
    void SetQuote(double bid, double ask, double last, double up, double down, double prevClose) {
        STKQUOTE* q = entry_->Security.GetQuote();
        auto v = [&](double p) { return static_cast<uint32_t>(std::llround(p * divisor_)); };
        q->bid[0].price = v(bid);
        q->ask[0].price = v(ask);
        q->last = v(last);
        q->limitUp = v(up);
        q->limitDown = v(down);
        q->prevClose = v(prevClose);
    }
    // The panel of the mode filled with the contract, the price text and the quantity.
    void Panel(int mode, const std::string& price, const std::string& quantity = "2", int priceType = 0) {
        OrderUiMode = mode;
        const OrderPanelControls c = OrderPanelOfMode(mode);
        view_.texts[c.contract] = codes_[0];
        view_.texts[c.price] = price;
        view_.texts[c.quantity] = quantity;
        if (c.hasPriceType) view_.selected[c.priceType] = priceType;
    }
    std::vector<std::string> codes_;
    CContractInfo* entry_ = nullptr;
    double divisor_ = 1;
};

struct PriceCase {
    const char* name;
    int mode;
    const char* price;
    bool buy;
    int manualOffset, autoAdjust;
    double expected; // 0: refused with the box
    const char* box;
};

const PriceCase kPrices[] = {
    {"OpponentBuyTakesAsk", 0, "对手价", true, 0, 0, 70010, nullptr},
    {"OpponentSellTakesBid", 1, "对手价", false, 0, 0, 70000, nullptr},
    {"QueueBuyTakesBid", 0, "挂单价", true, 0, 0, 70000, nullptr},
    {"QueueSellTakesAsk", 1, "挂单价", false, 0, 0, 70010, nullptr},
    {"LastWithOffsetsBuy", 0, "最新价", true, 2, 1, 70050, nullptr},
    {"LastWithOffsetsSell", 1, "最新价", false, 2, 1, 69990, nullptr},
    {"LimitUpIgnoresOffsets", 0, "涨停价", true, 2, 1, 77000, nullptr},
    {"LimitDownIgnoresOffsets", 1, "跌停价", false, 2, 1, 63000, nullptr},
    {"TypedPriceOnTick", 0, "70120", true, 3, 3, 70120, nullptr},
    {"TypedPriceOffTick", 0, "70125", true, 0, 0, 0, "下单出错|下单价格应为 10 的倍数。  "},
    {"NotAPriceOrWord", 1, "abc", true, 0, 0, 0, "下单出错|请填入正确的下单价格。  "},
    {"PriceWithLettersAfterIt", 0, "70120abc", true, 0, 0, 0, "下单出错|请填入正确的下单价格。  "},
    {"InfinitePrice", 1, "inf", true, 0, 0, 0, "下单出错|请填入正确的下单价格。  "},
    {"QuickPanelNotANumber", 2, "nan", false, 0, 0, 0, "下单出错|请填入正确的下单价格。  "},
    {"TypedPriceWithBlanks", 0, " 70120 ", true, 0, 0, 70120, nullptr},
    {"QuickPanelTyped", 2, "70030", false, 0, 0, 70030, nullptr},
    // An offset that takes a word's price past the day's limit goes at the limit.
    {"OffsetPastTheLimitUpBuysAtIt", 0, "对手价", true, 32767, 0, 77000, nullptr},
    {"OffsetAndAdjustPastTheLimitDownSellAtIt", 1, "最新价", false, 32767, 20, 63000, nullptr},
    {"QuickPanelOffsetPastTheLimit", 2, "挂单价", false, 32767, 0, 63000, nullptr},
};

class PriceWords : public ManualOrder, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceWords, PriceSentOrRefused) {
    const PriceCase& c = GetParam();
    TradeSettings.ExpressOrder = 1;
    TradeSettings.ManualOffset = c.manualOffset;
    TradeSettings.AutoAdjustPrice = c.autoAdjust;
    Panel(c.mode, c.price);
    const int r = PlaceManualOrder(c.buy, '0', 0);
    if (c.expected == 0) {
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(SentOrders().empty());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], c.box);
        // The price edit takes the focus back (its refocus).
        return;
    }
    EXPECT_EQ(r, 1);
    ASSERT_EQ(SentOrders().size(), 1u);
    const Sent& s = SentOrders()[0];
    EXPECT_NEAR(s.price, c.expected, 1e-6);
    // On the tick grid, always.
    EXPECT_NEAR(std::fmod(s.price + 1e-9, entry_->PriceTick), 0, 1e-6);
    EXPECT_EQ(s.direction, c.buy ? '0' : '1');
    EXPECT_EQ(s.volume, 2);
    EXPECT_EQ(s.priceType, '2');
    EXPECT_EQ(s.contract, codes_[0]);
    EXPECT_EQ(s.exchange, "SHFE");
}

INSTANTIATE_TEST_SUITE_P(Table, PriceWords, ::testing::ValuesIn(kPrices),
                         [](const auto& info) { return std::string(info.param.name); });

// Without limits in the quote an offset that takes the price to 0 or below sends nothing: the price is
// named in the price error, and no market order goes out.
TEST_F(ManualOrder, AnOffsetPriceAtOrBelowZeroIsRefusedWithoutLimits) {
    TradeSettings.ExpressOrder = 1;
    SetQuote(70000, 70010, 70020, 0, 0, 69990);
    const struct {
        const char* word;
        int offset;
    } cases[] = {{"对手价", 32767}, {"最新价", 7002}, {"挂单价", 7001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        boxes_.clear();
        TradeSettings.ManualOffset = c.offset;
        Panel(0, c.word);
        EXPECT_EQ(PlaceManualOrder(false, '0', 0), 0);
        EXPECT_TRUE(SentOrders().empty());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].rfind("下单出错|下单价格 ", 0), 0u) << boxes_[0];
        EXPECT_NE(boxes_[0].find("不大于 0，请手工设定下单价格。"), std::string::npos) << boxes_[0];
    }
    // Short of 0 it goes, at its price.
    TradeSettings.ManualOffset = 6999;
    Panel(0, "对手价");
    EXPECT_EQ(PlaceManualOrder(false, '0', 0), 1);
    ASSERT_EQ(SentOrders().size(), 1u);
    EXPECT_NEAR(SentOrders()[0].price, 10, 1e-6);
    EXPECT_EQ(SentOrders()[0].priceType, '2');
}

TEST_F(ManualOrder, EmptyQuoteFieldsRefuseAWordUnlessThePreviousCloseStandsIn) {
    TradeSettings.ExpressOrder = 1;
    SetQuote(0, 0, 0, 0, 0, 69990);
    Panel(0, "对手价");
    EXPECT_EQ(PlaceManualOrder(true, '0', 0), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "下单出错|卖一价为 0 ，请手工设定下单价格。");
    Panel(0, "挂单价");
    EXPECT_EQ(PlaceManualOrder(false, '0', 0), 0);
    EXPECT_EQ(boxes_[1], "下单出错|卖一价为 0 ，请手工设定下单价格。");
    Panel(0, "最新价");
    EXPECT_EQ(PlaceManualOrder(false, '0', 0), 0);
    EXPECT_EQ(boxes_[2], "下单出错|最新价为 0 ，请手工设定下单价格。");
    EXPECT_TRUE(SentOrders().empty());
    TradeSettings.UseLastClose = 1;
    Panel(0, "对手价");
    EXPECT_EQ(PlaceManualOrder(true, '0', 0), 1);
    ASSERT_EQ(SentOrders().size(), 1u);
    EXPECT_NEAR(SentOrders()[0].price, 69990, 1e-6);
}

TEST_F(ManualOrder, MarketPriceQuantityAndOverride) {
    TradeSettings.ExpressOrder = 1;
    Panel(1, "对手价", "0", 1);
    EXPECT_EQ(PlaceManualOrder(true, '0', 0), 1);
    ASSERT_EQ(SentOrders().size(), 1u);
    EXPECT_EQ(SentOrders()[0].price, 0);
    EXPECT_EQ(SentOrders()[0].priceType, '1');
    // A quantity below the minimum is raised to it; the override replaces it.
    EXPECT_EQ(SentOrders()[0].volume, 1);
    EXPECT_EQ(view_.texts[TradeCtl::UpDown1], "1");
    Panel(0, "70100", "1");
    EXPECT_EQ(PlaceManualOrder(false, '1', 5), 1);
    EXPECT_EQ(SentOrders()[1].volume, 5);
    // The express warning stands in the normal panel's line.
    EXPECT_EQ(view_.texts[TradeCtl::Label1005], "警告: 按下买入或卖出将直接下单");
}

TEST_F(ManualOrder, CloseTodayWhereTheExchangeDoesNotNeedIt) {
    TradeSettings.ExpressOrder = 1;
    fake::ApartExchanges() = {};
    Panel(0, "70100");
    EXPECT_EQ(PlaceManualOrder(false, '3', 0), 1);
    EXPECT_EQ(SentOrders()[0].offset, '1');
    fake::ApartExchanges() = {"SHFE"};
    EXPECT_EQ(PlaceManualOrder(false, '3', 0), 1);
    EXPECT_EQ(SentOrders()[1].offset, '3');
    // The hedge of the panels goes with every manual order.
    CurrentHedgeFlag = '3';
    EXPECT_EQ(PlaceManualOrder(true, '0', 0), 1);
    EXPECT_EQ(SentOrders()[2].hedge, '3');
}

TEST_F(ManualOrder, ConfirmationAskedAndDeclined) {
    std::vector<std::string> asked;
    int answer = plat::IDNO;
    SetTradeMessageHandler([&](const std::string& text, const std::string& title, uint32_t) {
        asked.push_back(title + "|" + text);
        return answer;
    });
    Panel(0, "70100", "3");
    EXPECT_EQ(PlaceManualOrder(true, '0', 0), 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "确认|" + codes_[0] + " 买入 订立 3手 价格: 70100.000，确认吗？  ");
    EXPECT_TRUE(SentOrders().empty());
    answer = plat::IDYES;
    view_.selected[TradeCtl::ComboBox1005] = 1;
    EXPECT_EQ(PlaceManualOrder(false, '1', 0), 1);
    EXPECT_EQ(asked[1],
              "确认|" + codes_[0] + " 卖出 " + OffsetFlagName('1') + " 3手 价格: 市价（任意价），确认吗？  ");
}

TEST_F(ManualOrder, RefusalsAreShownOrKeptForTheOpen) {
    TradeSettings.ExpressOrder = 1;
    Panel(0, "70100");
    Refusal() = "超过可平数量Server message: x";
    EXPECT_EQ(PlaceManualOrder(false, '1', 0), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].rfind("错误|超过可平数量\r\n\r\n解决方法：", 0), 0u) << boxes_[0];
    EXPECT_NE(boxes_[0].find("Server message"), 0u);
    EXPECT_EQ(boxes_[0].find("Server message"), std::string::npos);
    // Not trading time: with Autopending1 2 only the box.
    Refusal() = "不是交易时间";
    TradeSettings.Autopending1 = 2;
    EXPECT_EQ(PlaceManualOrder(true, '0', 0), 0);
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 0);
    // With 1 it is kept at once as an open-trigger order.
    TradeSettings.Autopending1 = 1;
    EXPECT_EQ(PlaceManualOrder(true, '0', 4), 1);
    ASSERT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    const CXemoOrderField& o = GetTradeBooks().OrderBook.GetData()[0];
    EXPECT_EQ(o.OrderStatus, 'p');
    EXPECT_EQ(o.Volume, 4);
    EXPECT_EQ(plat::GbkToUtf8(o.StatusText), "开盘后自动申报");
    EXPECT_NEAR(o.LimitPrice, 70100, 1e-9);
}

// A contract the trading server does not list (one that has ended) takes no order, and the box says why.
TEST_F(ManualOrder, AContractTheServerDoesNotListIsRefusedWithABox) {
    TradeSettings.ExpressOrder = 1;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        boxes_.clear();
        Panel(mode, "4800");
        view_.texts[OrderPanelOfMode(mode).contract] = "IF2612";
        EXPECT_EQ(PlaceManualOrder(false, '1', 0), 0);
        EXPECT_TRUE(SentOrders().empty());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], "下单出错|指定的商品不存在或不可交易。");
    }
}

TEST_F(ManualOrder, NormalPanelSendsTheOffsetChosenAndRefusesAWordItDoesNotKnow) {
    TradeSettings.ExpressOrder = 1;
    Panel(0, "70100");
    // The words as the installation lists them; a numbered word ("1.订立") names no offset.
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让", "平仓", "1.订立"};
    struct {
        int item;
        char offset;
    } cases[] = {{0, '0'}, {1, '3'}, {2, '1'}};
    for (auto& c : cases) {
        view_.selected[TradeCtl::ComboBox1002] = c.item;
        EXPECT_EQ(NormalOrderButton(false), 1);
        EXPECT_EQ(SentOrders().back().offset, c.offset) << c.item;
    }
    const size_t before = SentOrders().size();
    for (int unknown : {3, 4}) {
        view_.selected[TradeCtl::ComboBox1002] = unknown;
        EXPECT_EQ(NormalOrderButton(true), 0) << unknown;
        EXPECT_EQ(SentOrders().size(), before) << unknown;
    }
}

TEST_F(ManualOrder, QuickPanelChecksPriceAndTickAndQueriesItsOwnSide) {
    OrderUiMode = 2;
    view_.texts[TradeCtl::XPComboBoxF1] = codes_[0];
    view_.texts[TradeCtl::XPEditF19] = "2";
    view_.selected[TradeCtl::XPComboBoxF9] = 1;
    view_.selected[TradeCtl::XPComboBoxF10] = 0;
    view_.texts[TradeCtl::XPPriceEditF7] = "";
    EXPECT_EQ(QuickOrderClick(), 0);
    view_.texts[TradeCtl::XPPriceEditF7] = "70005";
    EXPECT_EQ(QuickOrderClick(), 0);
    EXPECT_TRUE(SentOrders().empty());
    EXPECT_EQ(boxes_.size(), 2u);
    view_.texts[TradeCtl::XPPriceEditF7] = "70000";
    EXPECT_EQ(QuickOrderClick(), 1);
    ASSERT_EQ(SentOrders().size(), 1u);
    EXPECT_EQ(SentOrders()[0].direction, '1');
    EXPECT_EQ(SentOrders()[0].offset, '0');
    view_.selected[TradeCtl::XPComboBoxF10] = 0;
    QuickQueryClick(true);
    ASSERT_EQ(Queries().size(), 1u);
    EXPECT_EQ(Queries()[0], codes_[0] + " 70000.00 101");
    // A second query of the same contract within the interval is refused.
    QuickQueryClick(true);
    EXPECT_EQ(Queries().size(), 1u);
}

TEST_F(ManualOrder, KeyboardKeysPlaceTheirOrders) {
    TradeSettings.ExpressOrder = 1;
    Panel(1, "70100");
    const struct {
        int key;
        char direction, offset;
    } keys[] = {{1, '0', '0'}, {2, '1', '3'}, {3, '1', '1'}, {4, '1', '0'}, {5, '0', '3'}, {6, '0', '1'}};
    for (auto& k : keys) {
        KeyboardOrderKey(k.key);
        ASSERT_FALSE(SentOrders().empty());
        EXPECT_EQ(SentOrders().back().direction, k.direction) << k.key;
        EXPECT_EQ(SentOrders().back().offset, k.offset) << k.key;
    }
    EXPECT_EQ(SentOrders().size(), 6u);
}

TEST_F(ManualOrder, PanelQuoteAndPriceSpin) {
    OrderUiMode = 0;
    view_.texts[TradeCtl::ComboBox1001] = codes_[0];
    std::memcpy(static_cast<void*>(&OrderPanelStock), &entry_->Security, sizeof(STKPTR));
    NormalPriceWord = 0;
    view_.texts[TradeCtl::XPEdit1002] = "";
    UpdateOrderPanelQuote(entry_->Security, nullptr);
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1002], "对手价");
    EXPECT_EQ(BuyHint.substr(0, 6), "^70010");
    EXPECT_EQ(SellHint.substr(0, 6), "^70000");
    // Spin up on 对手价 gives ask 1, then one tick more; down never below one tick.
    PriceSpin(0, 1);
    EXPECT_NEAR(ParsePrice(view_.texts[TradeCtl::XPEdit1002]), 70010, 1e-6);
    PriceSpin(0, 1);
    EXPECT_NEAR(ParsePrice(view_.texts[TradeCtl::XPEdit1002]), 70020, 1e-6);
    view_.texts[TradeCtl::XPEdit1002] = "10";
    PriceSpin(0, -1);
    EXPECT_NEAR(ParsePrice(view_.texts[TradeCtl::XPEdit1002]), 10, 1e-6);
    OrderPanelStock = STKPTR();
}

TEST_F(ManualOrder, ASecurityFromAViewOrAChartPriceFillsThePanelOfTheMode) {
    OrderUiMode = 1;
    entry_->DefVol = 3;
    EXPECT_TRUE(FillOrderPanelFromStock(entry_->Security, true));
    EXPECT_EQ(view_.texts[TradeCtl::ComboBox1], codes_[0]);
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1], "3");
    EXPECT_TRUE(IsOrderPanelStock(entry_->Security));
    // The bar follows the panel.
    EXPECT_EQ(view_.texts[TradeCtl::XPComboBox8], codes_[0]);
    // A security that is no contract empties the panel.
    EXPECT_FALSE(FillOrderPanelFromStock(STKPTR(), true));
    EXPECT_EQ(view_.texts[TradeCtl::ComboBox1], "");
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1], "1");
    EXPECT_FALSE(IsOrderPanelStock(entry_->Security));
    // A chart price: the normal panel takes the contract and the price.
    OrderUiMode = 0;
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让"};
    EXPECT_TRUE(FillOrderPanelWithPrice(entry_->Security, 70120, 0));
    EXPECT_EQ(view_.texts[TradeCtl::ComboBox1001], codes_[0]);
    EXPECT_EQ(ParsePrice(view_.texts[TradeCtl::XPEdit1002]), 70120);
    EXPECT_EQ(BuyHint.substr(0, 6), "^70120");
    OrderPanelStock = STKPTR();
}

// A security of a view that the trading system does not trade (here a contract its list leaves out): the
// panel of the mode names it in its contract box and its line says, in red, that it cannot be traded; the
// next contract of the table takes the line back.
TEST_F(ManualOrder, ASecurityThatIsNotTradedIsNamedAsNotTradable) {
    const std::string other = ContractOf(universe_, "i");
    const STKPTR security = FindTradeCodeSecurity(other.c_str());
    ASSERT_TRUE(security.IsValid());
    ASSERT_FALSE(FindContract(other.c_str()));
    struct Case {
        int mode;
        TradeCtl contract, line;
        const char* said;
    } cases[] = {
        {0, TradeCtl::ComboBox1001, TradeCtl::Label1005, "指定的商品不存在或不可交易。"},
        {1, TradeCtl::ComboBox1, TradeCtl::Label9, "不可交易"},
        {2, TradeCtl::XPComboBoxF1, TradeCtl::LabelF66, "不可交易"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OrderUiMode = c.mode;
        view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让"};
        EXPECT_FALSE(FillOrderPanelFromStock(security, false));
        EXPECT_EQ(view_.texts[c.contract], other);
        EXPECT_EQ(view_.texts[c.line], c.said);
        EXPECT_EQ(view_.tones[c.line], TradeTone::Red);
        EXPECT_FALSE(IsOrderPanelStock(security));
        EXPECT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
        EXPECT_EQ(view_.texts[c.contract], codes_[0]);
        EXPECT_NE(view_.texts[c.line], c.said);
        if (c.mode != 0) {
            EXPECT_EQ(view_.tones[c.line], TradeTone::Plain);
        }
    }
    OrderPanelStock = STKPTR();
}

// The rows the positions list was asked to show, in order.
std::vector<int> RowsShown(RecordingView& v) {
    std::vector<int> rows;
    const std::string head = "row shown " + std::to_string(static_cast<int>(TradeList::Positions)) + " ";
    for (const std::string& e : v.events)
        if (e.rfind(head, 0) == 0) rows.push_back(std::stoi(e.substr(head.size())));
    return rows;
}

std::string CursorOn(TradeCtl c) {
    return "cursor " + std::to_string(static_cast<int>(c));
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

InvestorPosition_Lite PositionRow(const CContractInfo* e, char direction, int part, int quantity) {
    InvestorPosition_Lite p{};
    std::strncpy(p.Contract, e->Contract, sizeof(p.Contract) - 1);
    p.Security = e->Security;
    p.Direction = direction;
    p.HedgeFlag = '1';
    p.PositionPart = static_cast<uint8_t>(part);
    p.Quantity = quantity;
    return p;
}

// Leaving the contract box of each panel kind, changed or not, and choosing the security the panel already
// shows bring the contract's rows of the positions list into view; in the arbitrage layout the list goes
// back to its 持仓 tab.
TEST_F(ManualOrder, TheContractsPositionRowsAreBroughtIntoView) {
    const CContractInfo* rb = FindContract(codes_[1].c_str());
    ASSERT_TRUE(rb);
    Positions.Add(PositionRow(rb, '2', POSITION_WHOLE, 1));
    Positions.Add(PositionRow(entry_, '2', POSITION_OLDER, 2));
    Positions.Add(PositionRow(entry_, '2', POSITION_TODAY, 1));
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让"};
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        OrderUiMode = mode;
        OrderPanelStock = STKPTR();
        view_.texts[OrderPanelOfMode(mode).contract] = codes_[0];
        for (int round = 0; round < 2; ++round) { // a new contract, then the same one left again
            view_.events.clear();
            ContractExit(mode, true);
            EXPECT_TRUE(IsOrderPanelStock(entry_->Security));
            EXPECT_EQ(RowsShown(view_), (std::vector<int>{1, 2})) << round;
        }
    }
    // A view chooses the security the panel shows: nothing but the rows shown.
    OrderUiMode = 0;
    view_.texts[TradeCtl::XPEdit1002] = "70120";
    view_.events.clear();
    EXPECT_TRUE(FillOrderPanelFromStock(entry_->Security, false));
    EXPECT_EQ(RowsShown(view_), (std::vector<int>{1, 2}));
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1002], "70120");
    // Another security: loaded, its row shown.
    view_.events.clear();
    EXPECT_TRUE(FillOrderPanelFromStock(rb->Security, false));
    EXPECT_EQ(RowsShown(view_), (std::vector<int>{0}));
    // The arbitrage layout shows the 持仓 tab first.
    OrderUiMode = 3;
    view_.events.clear();
    FillOrderPanelFromStock(entry_->Security, false);
    EXPECT_TRUE(Has(view_.events, "checked " + std::to_string(static_cast<int>(TradeCtl::XPPushRadioButton1))));
    OrderPanelStock = STKPTR();
}

// A price from a chart resets the normal panel first: always while a double click takes it (GrapPriceMode
// 0); with a single click (1) only when no offset is chosen, or a plain one (below the fourth word) with
// both 买入 and 卖出 enabled, so a panel prepared for a close keeps its offset; never with another mode.
TEST_F(ManualOrder, AChartPriceResetsTheNormalPanelAsTheGrabModeSays) {
    struct Case {
        int grab;
        int offset;
        bool buy, sell;
        bool reset;
    };
    const Case cases[] = {
        {0, 2, false, true, true}, {1, 2, false, true, false}, {1, 2, true, true, true},
        {1, -1, false, false, true}, {1, 3, true, true, false}, {2, -1, true, true, false},
    };
    OrderUiMode = 0;
    view_.trackEnabled = true;
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让", "转今优先"};
    view_.texts[TradeCtl::ComboBox1001] = codes_[0];
    const int saved = GrapPriceMode;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.grab) + " " + std::to_string(c.offset));
        GrapPriceMode = c.grab;
        std::memcpy(static_cast<void*>(&OrderPanelStock), &entry_->Security, sizeof(STKPTR));
        view_.selected[TradeCtl::ComboBox1002] = c.offset;
        view_.enabled[TradeCtl::XPButton1032] = c.buy;
        view_.enabled[TradeCtl::XPButton1033] = c.sell;
        EXPECT_TRUE(FillOrderPanelWithPrice(entry_->Security, 70120, 0));
        // The reset chooses 订立 and enables both buttons.
        EXPECT_EQ(view_.selected[TradeCtl::ComboBox1002] == 0 && c.offset != 0, c.reset);
        EXPECT_EQ(ParsePrice(view_.texts[TradeCtl::XPEdit1002]), 70120);
    }
    GrapPriceMode = saved;
    OrderPanelStock = STKPTR();
}

// With the order panel collapsed and the quick-deal bar showing, a position's close goes to the bar: its
// price takes the focus and the cursor waits on the bar's button that closes the row.
TEST_F(ManualOrder, APositionDoubleClickedWhileCollapsedPointsAtTheBarsCloseButton) {
    Positions.Add(PositionRow(entry_, '2', POSITION_TODAY, 2));
    Positions.Add(PositionRow(entry_, '2', POSITION_OLDER, 2));
    Positions.Add(PositionRow(entry_, '3', POSITION_TODAY, 2));
    Positions.Add(PositionRow(entry_, '3', POSITION_OLDER, 2));
    const TradeCtl buttons[] = {TradeCtl::XPButton45, TradeCtl::XPButton47, TradeCtl::XPButton44,
                                TradeCtl::XPButton46};
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让"};
    view_.visible[TradeCtl::XPPriceEdit2] = true;
    TradePanel().orderPanelCollapsed = 1;
    for (int mode : {0, 1}) {
        OrderUiMode = mode;
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(row));
            view_.events.clear();
            PositionDoubleClicked(row);
            EXPECT_TRUE(Has(view_.events, CursorOn(buttons[row])));
        }
    }
    // Shown, the panel keeps the cursor where it is.
    TradePanel().orderPanelCollapsed = 0;
    view_.events.clear();
    PositionDoubleClicked(0);
    EXPECT_FALSE(Has(view_.events, CursorOn(buttons[0])));
    OrderPanelStock = STKPTR();
}

// A modified order in the panel of the layout: the keyboard panel takes the volume left and an empty price,
// the normal panel the order's offset and its price word; the cursor waits on the button that sends it
// again, or, collapsed, on the quick-deal bar's.
TEST_F(ManualOrder, AModifiedOrderIsLoadedForEnteringAgain) {
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转今", "转让"};
    NormalPriceWord = 0;
    CXemoOrderField buy = OrderRecord("7", codes_[0], '0', '0', 70010, 10, 4, OrderStatusCode::Canceled);
    OrderUiMode = 1;
    view_.texts[TradeCtl::XPEdit2] = "70010";
    LoadOrderIntoPanel(buy, 6);
    EXPECT_EQ(view_.texts[TradeCtl::ComboBox1], codes_[0]);
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1], "6");
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit2], "");
    EXPECT_TRUE(Has(view_.events, CursorOn(TradeCtl::XPButton32)));
    CXemoOrderField sell = OrderRecord("8", codes_[0], '1', '1', 70010, 3, 0, OrderStatusCode::Canceled);
    OrderUiMode = 0;
    view_.events.clear();
    LoadOrderIntoPanel(sell, 3);
    EXPECT_EQ(view_.texts[TradeCtl::ComboBox1001], codes_[0]);
    EXPECT_EQ(view_.ItemText(TradeCtl::ComboBox1002, view_.selected[TradeCtl::ComboBox1002]), "转让");
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1002], "对手价");
    EXPECT_TRUE(Has(view_.events, CursorOn(TradeCtl::XPButton1033)));
    TradePanel().orderPanelCollapsed = 1;
    view_.visible[TradeCtl::XPPriceEdit2] = true;
    view_.events.clear();
    LoadOrderIntoPanel(sell, 3);
    EXPECT_TRUE(Has(view_.events, CursorOn(TradeCtl::XPButton47)));
    // The quick order panel is not loaded.
    OrderUiMode = 2;
    view_.texts[TradeCtl::XPComboBoxF1] = "";
    LoadOrderIntoPanel(sell, 3);
    EXPECT_EQ(view_.texts[TradeCtl::XPComboBoxF1], "");
    OrderPanelStock = STKPTR();
}

// Typing a shortcut into a panel's contract box: the keyboard panel takes the first shortcut that matches,
// the normal and the quick panel compare the later shortcuts with the text a match put in.
TEST_F(ManualOrder, TypedShortcutsBecomeTheirContracts) {
    auto shortcut = [](const char* code, const std::string& contract) {
        ShortContractName n{};
        std::strncpy(n.Code, code, sizeof(n.Code) - 1);
        std::strncpy(n.Contract, contract.c_str(), sizeof(n.Contract) - 1);
        ShortcutNames.Add(n);
    };
    ShortcutNames.Clear();
    shortcut("9", "c");
    shortcut("C", codes_[0]);
    struct Case {
        int mode;
        TradeCtl box;
        std::string after;
    } cases[] = {{1, TradeCtl::ComboBox1, "c"},
                 {0, TradeCtl::ComboBox1001, codes_[0]},
                 {2, TradeCtl::XPComboBoxF1, codes_[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        OrderUiMode = c.mode;
        view_.texts[c.box] = "9";
        ContractChanged(c.mode);
        EXPECT_EQ(view_.texts[c.box], c.after);
    }
    ShortcutNames.Clear();
    OrderPanelStock = STKPTR();
}

} // namespace
