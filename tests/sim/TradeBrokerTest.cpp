// The simulated broker of the trading server: matching against the published prices, positions with
// today's and older parts, frozen quantities, margin, commission and funds worked out by hand, the
// refusals with their marker texts, statements of each layout read back, and the scripted scenarios.
#include "Broker.h"
#include "MarketFeed.h"
#include "OptionModel.h"
#include "TradeServer.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

constexpr int kDay = 20260107;     // a Wednesday
constexpr int kNextDay = 20260108; // Thursday

struct Sent {
    std::string investor;
    sim::BrokerEvent event;
};

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override { Start(sim::BrokerConfig{}); }

    void Start(sim::BrokerConfig config) {
        now_ = sim::FromChinaTime(kDay, 100000);
        feed_ = std::make_shared<sim::ScriptedFeed>();
        universe_ = sim::Universe::Build(kDay);
        for (const sim::TradeContract& c : sim::TradeContractsOf(universe_))
            if (c.product == "cu" && cu_.empty()) cu_ = c.code;
        SetQuote(78000, 78000, 78010, 10, 10);
        sim::AccountDef a;
        a.investor = "8001";
        a.password = "pw";
        a.name = "张三";
        a.balance = 1000000;
        a.positions.push_back({cu_, '2', 2, 77000});
        for (sim::SeedOrder o : past_) {
            o.contract = cu_;
            a.past.push_back(o);
        }
        config.accounts = {a};
        config.defaultTerms.marginRate = 0.10;
        config.defaultTerms.fee = sim::FeeRule{false, 0.0001, 0.0001, 0.0001};
        broker_ = std::make_unique<sim::Broker>(config, feed_, [this] { return now_.load(); });
        broker_->SetSink([this](const std::string& who, const sim::BrokerEvent& e) {
            sent_.push_back({who, e});
        });
    }

    void SetQuote(double last, double bid, double ask, int bidVol, int askVol) {
        sim::MarketQuote q;
        q.valid = true;
        q.last = last;
        q.bid = bid;
        q.ask = ask;
        q.bidVolume = bidVol;
        q.askVolume = askVol;
        q.preSettle = q.preClose = 77500;
        q.upper = 82000;
        q.lower = 73000;
        q.tradeVolume = 1;
        feed_->Set(cu_, q);
    }

    sim::BrokerEvents Insert(const char* ref, char dir, char offset, double price, int volume,
                             char type = '2') {
        vt::Writer w;
        w.Str(ref).Str(cu_).Str("SHFE").F64(price).I32(volume).U8(dir).U8(offset).U8('1').U8(type).Str("");
        return broker_->Handle("8001", vt::REQ_ORDER_INSERT, w.Data());
    }
    sim::BrokerEvents Cancel(const char* ref) {
        CXemoOrderField o{};
        std::strcpy(o.OrderRef, ref);
        vt::Writer w;
        w.Raw(&o, sizeof(o)).Str("");
        return broker_->Handle("8001", vt::REQ_ORDER_ACTION, w.Data());
    }
    std::string Refusal(const sim::BrokerEvents& ev) {
        return ev.size() == 1 && ev[0].type == 6 && ev[0].status != 0 ? plat::GbkToUtf8(ev[0].payload) : "";
    }
    const sim::PositionView* Long() {
        static sim::PositionView v;
        for (const sim::PositionView& p : broker_->Positions("8001"))
            if (p.direction == '2') return &(v = p);
        return nullptr;
    }
    CXemoOrderField Order(const char* ref) {
        for (const CXemoOrderField& o : broker_->Orders("8001"))
            if (std::string(o.OrderRef) == ref) return o;
        return CXemoOrderField{};
    }
    // The order reports sent, as (volume, traded, status).
    std::vector<std::tuple<int, int, char>> Reports() {
        std::vector<std::tuple<int, int, char>> out;
        for (const Sent& s : sent_) {
            if (s.event.type != 21) continue;
            CXemoOrderField o;
            std::memcpy(&o, s.event.payload.data(), sizeof(o));
            out.emplace_back(o.Volume, o.VolumeTraded, o.OrderStatus);
        }
        return out;
    }

    std::atomic<int64_t> now_{0};
    std::shared_ptr<sim::ScriptedFeed> feed_;
    sim::Universe universe_;
    std::string cu_;
    std::unique_ptr<sim::Broker> broker_;
    std::vector<Sent> sent_;
    std::vector<sim::SeedOrder> past_; // fills of past days (the contract is cu's)
};

TEST_F(BrokerTest, ACrossingOrderFillsAtOnceAtTheOppositePrice) {
    EXPECT_TRUE(Insert("1", '0', '0', 78020, 2).empty());
    CXemoOrderField o = Order("1");
    EXPECT_EQ(o.OrderStatus, '0');
    EXPECT_EQ(o.VolumeTraded, 2);
    auto trades = broker_->Trades("8001");
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_DOUBLE_EQ(trades[0].TradePrice, 78010);
    EXPECT_EQ(trades[0].TradeVolume, 2);
    // Reports in order: accepted, all traded; then the fill.
    EXPECT_EQ(Reports(), (std::vector<std::tuple<int, int, char>>{{2, 0, '3'}, {2, 2, '0'}}));
    EXPECT_EQ(sent_.back().event.type, 22);
    EXPECT_EQ(Long()->todayQty, 2);
    EXPECT_EQ(Long()->olderQty, 2);
}

TEST_F(BrokerTest, APassiveOrderFillsWhenThePublishedPriceReachesIt) {
    EXPECT_TRUE(Insert("1", '0', '0', 77900, 1).empty());
    broker_->OnMarket();
    EXPECT_EQ(Order("1").OrderStatus, '3');
    SetQuote(77900, 77890, 77910, 10, 10); // the last price reaches the order
    broker_->OnMarket();
    CXemoOrderField o = Order("1");
    EXPECT_EQ(o.OrderStatus, '0');
    auto trades = broker_->Trades("8001");
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_DOUBLE_EQ(trades[0].TradePrice, 77900); // at the order's own price
}

TEST_F(BrokerTest, APartialFillLeavesTheRestWorking) {
    SetQuote(78000, 78000, 78010, 10, 3); // only 3 lots offered
    Insert("1", '0', '0', 78010, 5);
    CXemoOrderField o = Order("1");
    EXPECT_EQ(o.OrderStatus, '1');
    EXPECT_EQ(o.VolumeTraded, 3);
    sim::FundsView f = broker_->Funds("8001");
    EXPECT_DOUBLE_EQ(f.frozenMargin, 78010 * 5 * 0.10 * 2); // the two lots still working
    // A market order takes what is offered and the rest is cancelled.
    SetQuote(78000, 78000, 78010, 10, 1);
    Insert("2", '0', '0', 0, 4, '1');
    o = Order("2");
    EXPECT_EQ(o.OrderStatus, '5');
    EXPECT_EQ(o.VolumeTraded, 1);
}

TEST_F(BrokerTest, RefusalsCarryTheirTexts) {
    EXPECT_NE(Refusal(Insert("1", '1', '1', 78000, 3)).find("超过可平数量"), std::string::npos);
    EXPECT_NE(Refusal(Insert("2", '0', '0', 78000, 500)).find("可用资金不足"), std::string::npos);
    EXPECT_NE(Refusal(Insert("3", '0', '0', 78003, 1)).find("最小变动价位"), std::string::npos);
    EXPECT_NE(Refusal(Insert("4", '0', '0', 90000, 1)).find("涨跌停板"), std::string::npos);
    // Close today on an exchange that keeps today's positions apart: there is none today.
    EXPECT_NE(Refusal(Insert("5", '1', '3', 78000, 1)).find("超过可平数量"), std::string::npos);
    // Only the refusals for the market's state are the front's answers at once.
    for (const sim::BrokerEvent& e : Insert("9", '1', '1', 78000, 3))
        EXPECT_FALSE(e.atOnce);
    now_ = sim::FromChinaTime(kDay, 120000); // the midday break
    EXPECT_NE(Refusal(Insert("6", '0', '0', 78000, 1)).find("未处于开盘状态"), std::string::npos);
    EXPECT_TRUE(Insert("6", '0', '0', 78000, 1).front().atOnce);
    now_ = sim::FromChinaTime(kDay, 160000); // after the close, before the night session
    EXPECT_NE(Refusal(Insert("7", '0', '0', 78000, 1)).find("不是交易时间"), std::string::npos);
    now_ = sim::FromChinaTime(20260110, 100000); // a Saturday
    EXPECT_NE(Refusal(Insert("8", '0', '0', 78000, 1)).find("不是交易时间"), std::string::npos);
}

// Options trade as the exchanges set them: the buyer pays the premium (the bought option holds its value,
// so the available funds fall by what was paid), the seller holds the exchange's margin beyond the premium,
// counted from the underlying's price (the greater of its margin less half the amount the option is out of
// the money, and half its margin); the commission is per lot.
TEST_F(BrokerTest, TheBuyerOfAnOptionPaysThePremiumAndItsSellerHoldsTheExchangesMargin) {
    const sim::TradeContract* call = nullptr;
    const sim::TradeContract* put = nullptr;
    for (const sim::TradeContract& c : broker_->Contracts())
        if (c.option && c.underlying && c.underlying->product == "cu" && c.call && !call) call = &c;
    ASSERT_TRUE(call) << "copper options are listed";
    for (const sim::TradeContract& c : broker_->Contracts())
        if (c.option && !c.call && c.underlying->code == call->underlying->code && c.strike == call->strike)
            put = &c;
    ASSERT_TRUE(put);
    EXPECT_EQ(call->exchange, "SHFE");
    EXPECT_EQ(call->multiplier, 5);
    auto quote = [&](const sim::TradeContract* c, double last, double bid, double ask) {
        sim::MarketQuote q;
        q.valid = true;
        q.last = last;
        q.bid = bid;
        q.ask = ask;
        q.bidVolume = q.askVolume = 10;
        q.preSettle = q.preClose = last;
        q.tradeVolume = 1;
        feed_->Set(c->code, q);
    };
    const double underlying = 78000, mult = 5, rate = 0.10, fee = 2;
    quote(call->underlying.get(), underlying, underlying, underlying + 10);
    quote(call, 1200, 1190, 1200);
    quote(put, 800, 800, 810);
    auto insert = [&](const sim::TradeContract* c, const char* ref, char dir, char offset, double price,
                      int volume) {
        vt::Writer w;
        w.Str(ref).Str(c->code).Str("SHFE").F64(price).I32(volume).U8(dir).U8(offset).U8('1').U8('2').Str("");
        return broker_->Handle("8001", vt::REQ_ORDER_INSERT, w.Data());
    };
    struct Step {
        const char* what;
        const sim::TradeContract* c;
        char dir, offset;
        double price;
        int volume;
        double margin; // what the step adds to the margin held
    };
    const double outOfMoney = std::max(0.0, underlying - put->strike) * mult;
    const double futuresMargin = underlying * mult * rate;
    const Step steps[] = {
        {"a call bought: its premium", call, '0', '0', 1200, 2, 1200 * mult * 2},
        {"a put sold: the exchange's margin", put, '1', '0', 800, 1,
         std::max(futuresMargin - 0.5 * outOfMoney, 0.5 * futuresMargin)},
    };
    int ref = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        const sim::FundsView before = broker_->Funds("8001");
        EXPECT_TRUE(insert(st.c, std::to_string(++ref).c_str(), st.dir, st.offset, st.price, st.volume).empty());
        const sim::FundsView after = broker_->Funds("8001");
        EXPECT_NEAR(after.margin - before.margin, st.margin, 0.01);
        EXPECT_NEAR(after.commission - before.commission, fee * st.volume, 1e-9);
        // Filled at the quote's price, the position has no profit yet: what is available falls by the
        // margin held and the commission.
        EXPECT_NEAR(before.available - after.available, st.margin + fee * st.volume, 0.01);
    }
    // The bought call sold back at a higher price (closing today's position, as the exchange keeps it apart):
    // the premium comes back with the gain, nothing held.
    quote(call, 1300, 1300, 1310);
    const sim::FundsView before = broker_->Funds("8001");
    EXPECT_TRUE(insert(call, "3", '1', '3', 1300, 2).empty());
    const sim::FundsView after = broker_->Funds("8001");
    EXPECT_NEAR(before.margin - after.margin, 1300 * mult * 2, 0.01);
    EXPECT_NEAR(after.closeProfit - before.closeProfit, (1300 - 1200) * mult * 2, 0.01);
}

TEST_F(BrokerTest, PositionsFrozenMarginAndFundsAgreeAfterASequence) {
    const double mult = 5, rate = 0.10, fee = 0.0001, pre = 77500;
    // 1. Buy to open 3 at once at the ask of 78000.
    SetQuote(78000, 78000, 78000, 10, 10);
    Insert("1", '0', '0', 78000, 3);
    // 2. Sell to close 1 (the older part on this exchange) at the bid.
    Insert("2", '1', '1', 77990, 1);
    // 3. Close today 2 above the market: frozen, then cancelled.
    Insert("3", '1', '3', 79000, 2);
    EXPECT_EQ(Long()->todayFrozen, 2);
    EXPECT_EQ(broker_->Funds("8001").frozenCommission, 79000 * 2 * mult * fee);
    Cancel("3");
    EXPECT_EQ(Long()->todayFrozen, 0);
    EXPECT_EQ(Order("3").OrderStatus, '5');
    // 4. A resting buy below the market.
    Insert("4", '0', '0', 77000, 1);

    const sim::PositionView* p = Long();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->olderQty, 1);
    EXPECT_EQ(p->todayQty, 3);
    double margin = pre * 1 * mult * rate + 78000 * 3 * mult * rate;
    double positionProfit = (78000 - pre) * 1 * mult + (78000 * 3 - 78000 * 3) * mult;
    double commission = 78000 * 3 * mult * fee + 78000 * 1 * mult * fee;
    double closeProfit = (78000 - pre) * 1 * mult;
    double frozenMargin = 77000 * mult * rate, frozenFee = 77000 * mult * fee;
    double balance = 1000000 + closeProfit + positionProfit - commission;
    sim::FundsView f = broker_->Funds("8001");
    EXPECT_DOUBLE_EQ(f.margin, margin);
    EXPECT_DOUBLE_EQ(f.positionProfit, positionProfit);
    EXPECT_DOUBLE_EQ(f.commission, commission);
    EXPECT_DOUBLE_EQ(f.closeProfit, closeProfit);
    EXPECT_DOUBLE_EQ(f.frozenMargin, frozenMargin);
    EXPECT_DOUBLE_EQ(f.frozenCommission, frozenFee);
    EXPECT_DOUBLE_EQ(f.balance, balance);
    EXPECT_DOUBLE_EQ(f.available, balance - margin - frozenMargin - frozenFee);
    // The openable quantity follows the funds, the closable one the positions.
    vt::Writer w;
    w.Str(cu_).Str("SHFE").F64(78000).U8('1').U8('3').U8('1');
    sim::BrokerEvents ev = broker_->Handle("8001", vt::REQ_MAX_VOLUME, w.Data());
    ASSERT_EQ(ev.size(), 1u);
    CXemoMaxVolumeField m;
    std::memcpy(&m, ev[0].payload.data(), sizeof(m));
    EXPECT_EQ(m.Quantity, 3);
}

// ---- Statements

// The figures a reader takes from a statement.
struct Read {
    int trades = 0, lots = 0;
    double commission = 0, closeProfit = 0, closing = 0;
};

std::vector<std::string> Tokens(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string t;
    std::istringstream in(line);
    while (std::getline(in, t, sep))
        if (!t.empty()) out.push_back(t);
    return out;
}

Read ReadStatement(const std::string& gbk, int kind) {
    std::string text = plat::GbkToUtf8(gbk);
    std::istringstream in(text);
    std::string line;
    Read r;
    bool trades = false, funds = false;
    auto starts = [&](const char* s) { return line.rfind(s, 0) == 0; };
    while (std::getline(in, line)) {
        if (kind == 0) {
            if (starts("成交记录"))
                trades = true;
            else if (starts("|共"))
                trades = false;
            else if (trades && starts("|2")) {
                auto f = Tokens(line, '|');
                ++r.trades;
                r.lots += std::stoi(f[7]);
                r.commission += std::stod(f[10]);
                r.closeProfit += std::stod(f[11]);
            } else if (starts("出 入 金")) {
                auto f = Tokens(line, ' ');
                for (size_t i = 0; i + 1 < f.size(); ++i)
                    if (f[i] == "期末结存") r.closing = std::stod(f[i + 1]);
            }
        } else if (kind == 1) {
            if (starts("成交记录"))
                trades = true;
            else if (starts("共"))
                trades = false;
            else if (trades && starts("2")) {
                auto f = Tokens(line, ' ');
                ++r.trades;
                r.lots += std::stoi(f[6]);
                r.commission += std::stod(f[9]);
                r.closeProfit += std::stod(f[11]);
            } else if (starts("上日结存")) {
                auto f = Tokens(line, ' ');
                for (size_t i = 0; i + 1 < f.size(); ++i)
                    if (f[i] == "当日结存:") r.closing = std::stod(f[i + 1]);
            }
        } else {
            if (line.find("成交记录") != std::string::npos)
                trades = true;
            else if (starts("合计") || starts("0 合计"))
                trades = false;
            else if (trades && starts("2")) {
                // The futures bill has the hedge column after the side.
                bool bill = text.rfind("交易结算单（浮动）", 0) == 0;
                auto f = Tokens(line, ' ');
                ++r.trades;
                r.lots += std::stoi(f[bill ? 7 : 6]);
                r.commission += std::stod(f[bill ? 10 : 9]);
            } else if (line.find("资金清单") != std::string::npos) {
                funds = true;
            } else if (funds && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                auto f = Tokens(line, ' ');
                r.closeProfit = std::stod(f[4]);
                r.closing = std::stod(f[5]);
                funds = false;
            }
        }
    }
    return r;
}

class StatementTest : public BrokerTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        sim::BrokerConfig c;
        c.kind = GetParam();
        Start(c);
    }
};

TEST_P(StatementTest, ADayWithTradesReadsBack) {
    SetQuote(78000, 78000, 78000, 10, 10);
    Insert("1", '0', '0', 78000, 3);
    Insert("2", '1', '1', 78000, 1);
    sim::FundsView before = broker_->Funds("8001");
    // Settle the day: the clock moves into the next trading day.
    feed_->SetSettlement(cu_, kDay, 78000);
    feed_->SetSettlement(cu_, 20260106, 77500);
    now_ = sim::FromChinaTime(kNextDay, 90500);
    broker_->OnMarket();
    std::string text = broker_->Statement("8001", kDay, false);
    ASSERT_FALSE(text.empty());
    Read r = ReadStatement(text, GetParam());
    EXPECT_EQ(r.trades, 2);
    EXPECT_EQ(r.lots, 4);
    EXPECT_NEAR(r.commission, 78000 * 4 * 5 * 0.0001, 0.005);
    if (GetParam() != 2) EXPECT_NEAR(r.closeProfit, 2500, 0.005);
    EXPECT_NEAR(r.closing, before.balance, 0.005); // settled at the last price of the day
    // The next day starts from that equity with every position older.
    sim::FundsView next = broker_->Funds("8001");
    EXPECT_NEAR(next.preBalance, before.balance, 0.005);
    EXPECT_EQ(Long()->olderQty, 4);
    EXPECT_EQ(Long()->todayQty, 0);
    // A month holds both days; an unknown day is not generated.
    Insert("3", '1', '1', 78000, 1);
    std::string month = broker_->Statement("8001", kDay / 100, true);
    EXPECT_EQ(ReadStatement(month, GetParam()).trades, 3);
    EXPECT_TRUE(broker_->Statement("8001", 20250101, false).empty());
}

TEST_P(StatementTest, TodaysStatementBeforeTheSettlement) {
    Insert("1", '0', '0', 78010, 1);
    std::string text = plat::GbkToUtf8(broker_->Statement("8001", kDay, false));
    ASSERT_FALSE(text.empty());
    if (GetParam() == 2) EXPECT_EQ(text.rfind("交易结算单（浮动）", 0), 0u); // the futures-bill form
    EXPECT_EQ(ReadStatement(plat::Utf8ToGbk(text), GetParam()).trades, 1);
}

// Fills of past days given in the settings: each day settled into a statement of its own, the days
// before them not generated.
TEST_P(StatementTest, PastDaysOfTheSettingsHaveTheirStatements) {
    auto fill = [](int back, char dir, char offset, double price, int lots) {
        sim::SeedOrder o;
        o.daysBack = back;
        o.direction = dir;
        o.offset = offset;
        o.price = price;
        o.volume = o.traded = lots;
        o.hhmmss = 100000;
        return o;
    };
    // kDay is a Wednesday: two lots bought on Monday, one sold on Tuesday.
    past_ = {fill(2, '0', '0', 77000, 2), fill(1, '1', '1', 77600, 1)};
    sim::BrokerConfig c;
    c.kind = GetParam();
    Start(c);
    const Read monday = ReadStatement(broker_->Statement("8001", 20260105, false), GetParam());
    EXPECT_EQ(monday.trades, 1);
    EXPECT_EQ(monday.lots, 2);
    const Read tuesday = ReadStatement(broker_->Statement("8001", 20260106, false), GetParam());
    EXPECT_EQ(tuesday.trades, 1);
    EXPECT_EQ(tuesday.lots, 1);
    // The day before the first fill is the seeded start; the week before is not there.
    EXPECT_FALSE(broker_->Statement("8001", 20260102, false).empty());
    EXPECT_TRUE(broker_->Statement("8001", 20260101, false).empty());
    // Today starts from Tuesday's closing equity.
    EXPECT_NEAR(broker_->Funds("8001").preBalance, tuesday.closing, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StatementTest, ::testing::Values(0, 1, 2));

// ---- Scenarios

class ScenarioTest : public BrokerTest {
protected:
    void SetUp() override {}
    void With(sim::Scenario s) {
        sim::BrokerConfig c;
        c.scenario = s;
        Start(c);
    }
};

TEST_F(ScenarioTest, RepeatedFillNoticesComeBeforeTheFullReport) {
    sim::Scenario s;
    s.fillNotices = true;
    s.repeatFillNotice = true;
    With(s);
    Insert("1", '0', '0', 78010, 2);
    EXPECT_EQ(Reports(),
              (std::vector<std::tuple<int, int, char>>{{2, 0, '3'}, {0, 2, '0'}, {0, 2, '0'}, {2, 2, '0'}}));
    for (const Sent& x : sent_)
        EXPECT_NE(x.event.type, 22); // fills come as notices only
}

TEST_F(ScenarioTest, ANoticeBeforeItsOrderAndALateReport) {
    sim::Scenario s;
    s.fillNotices = true;
    s.noticeBeforeReport = true;
    s.lateReports = true;
    With(s);
    Insert("1", '0', '0', 78010, 2);
    auto r = Reports();
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(std::get<0>(r.front()), 0);            // a fill notice before any order report
    EXPECT_EQ(r.back(), std::make_tuple(2, 0, '3')); // the accepted report, late and older
}

TEST_F(ScenarioTest, TheSystemCancelsAnOrderLeftWorking) {
    sim::Scenario s;
    s.systemCancelMs = 2000;
    With(s);
    Insert("1", '0', '0', 77000, 1);
    broker_->OnMarket();
    EXPECT_EQ(Order("1").OrderStatus, '3');
    now_ = now_ + 3000;
    broker_->OnMarket();
    CXemoOrderField o = Order("1");
    EXPECT_EQ(o.OrderStatus, '5');
    EXPECT_EQ(plat::GbkToUtf8(o.StatusText), "系统撤单");
    EXPECT_DOUBLE_EQ(broker_->Funds("8001").frozenMargin, 0);
}

TEST(MarketFeed, APricePathCrossesItsLevelAtItsTime) {
    auto base = std::make_shared<sim::ScriptedFeed>();
    sim::Universe u = sim::Universe::Build(kDay);
    sim::TradeContract c = sim::TradeContractsOf(u).front();
    sim::MarketQuote q;
    q.valid = true;
    q.last = 100;
    base->Set(c.code, q);
    sim::PathFeed feed(base, {{c.code, 78000, 78100, 103000, 100}});
    double tick = c.tick;
    EXPECT_DOUBLE_EQ(feed.Current(c, sim::FromChinaTime(kDay, 102959)).last, 78000);
    double mid = feed.Current(c, sim::FromChinaTime(kDay, 103050)).last;
    EXPECT_NEAR(mid, 78050, tick);
    EXPECT_DOUBLE_EQ(feed.Current(c, sim::FromChinaTime(kDay, 103300)).last, 78100);
}

// The push server's step file: a contract it names (by trading code) trades at the step's price with the
// spread of one tick; the others keep the feed beneath; a rewritten file holds from its reading on.
TEST(MarketFeed, AStepFileHoldsTheContractsItNamesAtTheirPrices) {
    auto base = std::make_shared<sim::ScriptedFeed>();
    sim::Universe u = sim::Universe::Build(kDay);
    const std::vector<sim::TradeContract> all = sim::TradeContractsOf(u);
    const sim::TradeContract& c = all.at(0);
    const sim::TradeContract& other = all.at(1);
    sim::MarketQuote q;
    q.valid = true;
    q.last = 100;
    q.bidVolume = 7;
    base->Set(c.code, q);
    base->Set(other.code, q);
    const std::string file = ::testing::TempDir() + "steps_" + std::to_string(::getpid()) + ".txt";
    auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
    write("# nothing yet\n");
    sim::StepFileFeed feed(base, file);
    EXPECT_DOUBLE_EQ(feed.Current(c, 0).last, 100);
    // The file is looked at again 100 ms after its last look at the earliest: wait (bounded) for the step.
    write("0 " + c.code + " 78000\n");
    sim::MarketQuote held;
    for (int i = 0; i < 100 && held.last != 78000; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        held = feed.Current(c, 0);
    }
    EXPECT_DOUBLE_EQ(held.last, 78000);
    EXPECT_DOUBLE_EQ(held.bid, 78000 - c.tick);
    EXPECT_DOUBLE_EQ(held.ask, 78000 + c.tick);
    EXPECT_EQ(held.bidVolume, 7);
    EXPECT_GE(held.askVolume, 1);
    EXPECT_DOUBLE_EQ(feed.Current(other, 0).last, 100);
    std::remove(file.c_str());
}

TEST(MarketFeed, SessionsAndTradingDays) {
    sim::Universe u = sim::Universe::Build(kDay);
    const sim::TradeContract* cu = nullptr;
    const sim::TradeContract* ifc = nullptr;
    auto all = sim::TradeContractsOf(u);
    for (const auto& c : all) {
        if (c.product == "cu" && !cu) cu = &c;
        if (c.product == "IF" && !ifc) ifc = &c;
    }
    ASSERT_TRUE(cu && ifc);
    auto at = [](int ymd, int hms) { return sim::ChinaTime{ymd, hms}; };
    EXPECT_EQ(sim::SessionOf(*cu, at(kDay, 100000)), sim::SessionState::Trading);
    EXPECT_EQ(sim::SessionOf(*cu, at(kDay, 101800)), sim::SessionState::Paused);
    EXPECT_EQ(sim::SessionOf(*cu, at(kDay, 210500)), sim::SessionState::Trading);    // the night session
    EXPECT_EQ(sim::SessionOf(*ifc, at(kDay, 210500)), sim::SessionState::Closed);    // none for index futures
    EXPECT_EQ(sim::SessionOf(*cu, at(20260110, 100000)), sim::SessionState::Closed); // Saturday
    EXPECT_EQ(sim::TradingDayOf(at(20260109, 213000)), 20260112); // Friday night trades for Monday
    EXPECT_EQ(sim::TradingDayOf(at(20260110, 3000)), 20260112);   // so does the hour after midnight
    EXPECT_EQ(sim::TradingDayOf(at(20260111, 213000)), 0);        // no Sunday night
}

} // namespace

namespace {

TEST(TradeServerSettings, TheShippedSettingsLoadAndTheirAccountLogsIn) {
    sim::TradeServerConfig c;
    ASSERT_TRUE(sim::LoadTradeServerConfig(XEMO_TRADESERVER_INI, &c));
    EXPECT_EQ(c.port, sim::kDefaultTradePort);
    EXPECT_EQ(c.seed, 20260101u); // the push server's market
    ASSERT_EQ(c.broker.accounts.size(), 1u);
    const sim::AccountDef& demo = c.broker.accounts[0];
    EXPECT_EQ(demo.investor, "demo");
    EXPECT_EQ(demo.banks.size(), 2u);
    EXPECT_STREQ(demo.cfmmc.CompanyId, "0001");
    EXPECT_DOUBLE_EQ(c.broker.terms["cu"].marginRate, 0.08);
    EXPECT_TRUE(c.broker.terms["au"].fee.perLot);
    EXPECT_DOUBLE_EQ(c.broker.terms["IF"].fee.closeToday, 0.000345);
    EXPECT_NE(c.broker.brokerNotice.find('\n'), std::string::npos);
    auto feed = std::make_shared<sim::ScriptedFeed>();
    sim::Broker broker(c.broker, feed, [] { return sim::FromChinaTime(kDay, 100000); });
    sim::SessionInfo s;
    sim::BrokerEvents ev = broker.Login("demo", demo.password, &s);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev[0].type, 9);
    EXPECT_EQ(ev[0].status, 0);
    EXPECT_EQ(s.tradeDate, kDay);
}

} // namespace

namespace {

TEST(ModelFeed, QuotesAreTheSeededModelsTicksAtTheClock) {
    sim::Universe u = sim::Universe::Build(kDay);
    sim::TradeContract cu;
    for (const sim::TradeContract& c : sim::TradeContractsOf(u))
        if (c.product == "cu") {
            cu = c;
            break;
        }
    sim::ModelFeed feed(20260101);
    sim::PriceGenerator gen(20260101);
    std::vector<std::pair<int, int>> minutes;
    for (auto [from, to] : cu.segments)
        minutes.emplace_back(sim::MinutesOfHhmm(from), sim::MinutesOfHhmm(to));
    std::vector<sim::SimTick> ticks = gen.Ticks(*cu.instrument, kDay, sim::PrevWeekday(kDay), minutes, 4);
    // 10:00:30 of the day session: the market clock of a night market counts it as 34:00 (2040 minutes).
    const sim::SimTick* want = nullptr;
    for (const sim::SimTick& t : ticks)
        if (t.minute < 2040 || (t.minute == 2040 && t.second <= 30)) want = &t;
    ASSERT_NE(want, nullptr);
    sim::MarketQuote q = feed.Current(cu, sim::FromChinaTime(kDay, 100030));
    EXPECT_TRUE(q.valid);
    EXPECT_DOUBLE_EQ(q.last, want->price);
    EXPECT_DOUBLE_EQ(q.bid, want->bid);
    EXPECT_DOUBLE_EQ(q.ask, want->ask);
    // The settlements are the quote side's: the day's volume-weighted average, not its close.
    EXPECT_DOUBLE_EQ(q.preClose, gen.DayClose(*cu.instrument, sim::PrevWeekday(kDay)));
    EXPECT_DOUBLE_EQ(q.preSettle,
                     sim::DaySettlement(*cu.market, *cu.instrument, gen, sim::PrevWeekday(kDay)));
    EXPECT_DOUBLE_EQ(feed.Settlement(cu, kDay), sim::DaySettlement(*cu.market, *cu.instrument, gen, kDay));
    EXPECT_NE(feed.Settlement(cu, kDay), gen.DayClose(*cu.instrument, kDay));
    EXPECT_GT(q.upper, q.last);
    EXPECT_LT(q.lower, q.last);
    // The same moment asked again gives the same quote.
    EXPECT_DOUBLE_EQ(feed.Current(cu, sim::FromChinaTime(kDay, 100030)).last, q.last);
}

} // namespace

// ---- The end of a contract

// Positions held into a contract's last trading day end with its close: futures at their final settlement
// (an index future's delivery price), options at their value then (exercised in cash for index options,
// into the underlying future for commodity options, lapsing out of the money), with their profit booked
// and their margin released; a commodity future is closed before its delivery month and opens nothing
// in it. The day's statement shows each close.
class ContractEndTest : public ::testing::Test {
protected:
    struct Held {
        std::string contract;
        char direction;
        int lots;
        double open, preSettle, finalSettle;
    };
    void Start(int ymd, const std::vector<Held>& held) {
        now_ = sim::FromChinaTime(ymd, 100000);
        feed_ = std::make_shared<sim::ScriptedFeed>();
        sim::AccountDef a;
        a.investor = "8001";
        a.password = "pw";
        a.balance = 1000000;
        for (const Held& h : held) {
            a.positions.push_back({h.contract, h.direction, h.lots, h.open});
            feed_->SetSettlement(h.contract, sim::PrevWeekday(ymd), h.preSettle);
            feed_->SetSettlement(h.contract, ymd, h.finalSettle);
        }
        sim::BrokerConfig config;
        config.accounts = {a};
        config.defaultTerms.marginRate = 0.10;
        broker_ = std::make_unique<sim::Broker>(config, feed_, [this] { return now_.load(); });
    }
    // The listed contract of an exchange's product or option series whose code begins with prefix.
    std::string Listed(const std::string& prefix, bool option, bool call = true) {
        sim::Universe u = sim::Universe::Build(sim::ToChinaTime(now_).ymd);
        for (const sim::TradeContract& c : sim::TradeContractsOf(u))
            if (c.code.rfind(prefix, 0) == 0 && c.option == option && (!option || c.call == call))
                return c.code;
        return {};
    }
    int HeldLots(const std::string& contract) {
        int n = 0;
        for (const sim::PositionView& p : broker_->Positions("8001"))
            if (p.contract == contract) n += p.todayQty + p.olderQty;
        return n;
    }
    std::atomic<int64_t> now_{0};
    std::shared_ptr<sim::ScriptedFeed> feed_;
    std::unique_ptr<sim::Broker> broker_;
};

TEST_F(ContractEndTest, IndexFuturesDeliverAndIndexOptionsSettleInCashAtTheDeliveryPrice) {
    constexpr int kDelivery = 20261218, kMonday = 20261221;
    now_ = sim::FromChinaTime(kDelivery, 100000);
    const std::string call = Listed("IO2612-C-", true), put = Listed("IO2612-P-", true, false);
    ASSERT_FALSE(call.empty());
    ASSERT_FALSE(put.empty());
    const double strike = std::stod(call.substr(call.rfind('-') + 1));
    const double putStrike = std::stod(put.substr(put.rfind('-') + 1));
    const double delivery = 4795.02;
    const double callValue = std::max(0.0, delivery - strike), putValue = std::max(0.0, putStrike - delivery);
    const std::vector<Held> held = {
        {"IF2612", '2', 1, 4900, 4890, delivery},
        {"IF2612", '3', 2, 4950, 4890, delivery},
        {call, '2', 2, 150, 160, callValue},
        {put, '3', 1, 30, 20, putValue},
    };
    Start(kDelivery, held);
    now_ = sim::FromChinaTime(kMonday, 100000);
    broker_->OnMarket();
    double profit = 0;
    for (const Held& h : held) {
        SCOPED_TRACE(h.contract);
        EXPECT_EQ(HeldLots(h.contract), 0) << "the ended contract is no longer held";
        const int mult = h.contract[0] == 'I' && h.contract[1] == 'F' ? 300 : 100;
        profit += (h.direction == '2' ? 1 : -1) * (h.finalSettle - h.preSettle) * h.lots * mult;
        EXPECT_EQ(broker_->FindContract(h.contract), nullptr) << "the ended contract is no longer listed";
    }
    const sim::FundsView after = broker_->Funds("8001");
    EXPECT_DOUBLE_EQ(after.margin, 0);
    EXPECT_NEAR(after.preBalance, 1000000 + profit, 0.01);
    EXPECT_NEAR(after.available, after.preBalance, 0.01);
    // The delivery day's statement closes each position at its final price.
    const std::string text = plat::GbkToUtf8(broker_->Statement("8001", kDelivery, false));
    for (const Held& h : held) {
        char price[32];
        std::snprintf(price, sizeof(price), "|%.2f|", h.finalSettle);
        EXPECT_NE(text.find("|" + h.contract + "|"), std::string::npos) << h.contract;
        EXPECT_NE(text.find(price), std::string::npos) << h.contract << " at " << price;
    }
    EXPECT_NEAR(ReadStatement(broker_->Statement("8001", kDelivery, false), 0).closing, after.preBalance,
                0.01);
    EXPECT_NE(broker_->FindContract(Listed("IF2701", false)), nullptr) << "the next contracts are listed";
}

TEST_F(ContractEndTest, CommodityOptionsInTheMoneyBecomeFuturesAndTheRestLapse) {
    constexpr int kExpiry = 20270125, kNext = 20270126; // cu2702 options: the fifth-last weekday of January
    ASSERT_EQ(sim::OptionExpiryYmd(2001, 202702), kExpiry);
    now_ = sim::FromChinaTime(kExpiry, 100000);
    const std::string call = Listed("C", true);
    ASSERT_EQ(call.find("cu2702"), call.size() - 6) << call;
    const std::string future = "cu2702", samePut = "P" + call.substr(1);
    const double strike = std::stod(call.substr(1, call.find("cu") - 1));
    const double settle = strike + 500; // the call is 500 in the money, the put out of it
    const std::vector<Held> held = {
        {call, '2', 2, 400, 450, 500},
        {samePut, '2', 1, 100, 80, 0},
        {call, '3', 1, 400, 450, 500},
    };
    Start(kExpiry, held);
    feed_->SetSettlement(future, kExpiry, settle);
    feed_->SetSettlement(future, kNext, settle + 100);
    now_ = sim::FromChinaTime(kNext, 100000);
    broker_->OnMarket();
    EXPECT_EQ(HeldLots(call), 0);
    EXPECT_EQ(HeldLots(samePut), 0);
    // The long calls became two long lots of the future, the short call one short lot, at its settlement.
    int longLots = 0, shortLots = 0;
    for (const sim::PositionView& p : broker_->Positions("8001")) {
        if (p.contract != future) continue;
        (p.direction == '2' ? longLots : shortLots) += p.olderQty;
        EXPECT_DOUBLE_EQ(p.openAverage, settle);
    }
    EXPECT_EQ(longLots, 2);
    EXPECT_EQ(shortLots, 1);
    const sim::FundsView f = broker_->Funds("8001");
    const double expected = (500 - 450) * 2 * 5 + (0 - 80) * 1 * 5 - (500 - 450) * 1 * 5;
    EXPECT_NEAR(f.preBalance, 1000000 + expected, 0.01);
}

TEST_F(ContractEndTest, ACommodityFutureHeldToItsLastTradingDayIsDeliveredInCashAtItsSettlement) {
    constexpr int kLastTradingDay = 20261215, kNext = 20261216;
    Start(kLastTradingDay,
          {{"cu2612", '2', 1, 78000, 78100, 78500}, {"cu2612", '3', 2, 78200, 78100, 78500}});
    now_ = sim::FromChinaTime(kNext, 100000);
    broker_->OnMarket();
    EXPECT_EQ(HeldLots("cu2612"), 0);
    EXPECT_EQ(broker_->FindContract("cu2612"), nullptr);
    EXPECT_NEAR(broker_->Funds("8001").preBalance, 1000000 + 400 * 5 - 400 * 5 * 2, 0.01);
    EXPECT_DOUBLE_EQ(broker_->Funds("8001").margin, 0);
}

// An order still working at the close has ended with the day: the day's statement holds nothing frozen
// for it.
TEST_F(BrokerTest, TheStatementFreezesNothingForAnOrderThatEndedAtTheClose) {
    SetQuote(78000, 78000, 78010, 10, 10);
    EXPECT_TRUE(Insert("1", '0', '0', 77000, 2).empty()); // rests below the market
    EXPECT_GT(broker_->Funds("8001").frozenMargin, 0);
    feed_->SetSettlement(cu_, kDay, 78000);
    feed_->SetSettlement(cu_, sim::PrevWeekday(kDay), 77500);
    now_ = sim::FromChinaTime(kNextDay, 100000);
    broker_->OnMarket();
    const std::string text = plat::GbkToUtf8(broker_->Statement("8001", kDay, false));
    const size_t at = text.find("可用资金");
    ASSERT_NE(at, std::string::npos);
    const double available = std::stod(text.substr(at + std::string("可用资金").size()));
    const size_t m = text.find("保证金占用");
    const double margin = std::stod(text.substr(m + std::string("保证金占用").size()));
    const size_t b = text.find("期末结存");
    const double balance = std::stod(text.substr(b + std::string("期末结存").size()));
    EXPECT_NEAR(available, balance - margin, 0.01);
}

// The trading server on the seeded market itself: index futures and options held into the delivery day
// end at the quote side's final settlements, the account's next days start from the delivery day's balance.
TEST(ContractEndOnTheModel, TheTradingServerEndsContractsAtTheQuoteSidesFinalSettlements) {
    constexpr int kThursday = 20261217, kDelivery = 20261218, kMonday = 20261221, kTuesday = 20261222;
    const sim::MarketModel model(sim::kMarketSeed, kDelivery);
    const sim::MarketDef& cffex = *model.Markets().FindMarket(2300);
    const sim::MarketDef& io = *model.Markets().FindMarket(2301);
    double low = 1e9, high = 0;
    for (const sim::Instrument& o : io.instruments)
        if (o.tradeCode.rfind("IO2612-", 0) == 0) {
            low = std::min(low, o.strike);
            high = std::max(high, o.strike);
        }
    auto k = [](double x) { return std::to_string(static_cast<int>(x)); };
    struct Held {
        std::string contract;
        char direction;
        int lots;
        double open;
        int multiplier;
    };
    const std::vector<Held> held = {
        {"IF2612", '2', 1, 4900, 300},
        {"IF2612", '3', 1, 4950, 300},
        {"IO2612-C-" + k(low), '2', 2, 200, 100},
        {"IO2612-P-" + k(low), '2', 1, 20, 100},
        {"IO2612-C-" + k(high), '3', 1, 30, 100},
        {"IO2612-P-" + k(high), '3', 1, 60, 100},
    };
    sim::AccountDef a;
    a.investor = "8001";
    a.password = "pw";
    a.balance = 1000000;
    for (const Held& h : held)
        a.positions.push_back({h.contract, h.direction, h.lots, h.open});
    sim::BrokerConfig config;
    config.accounts = {a};
    std::atomic<int64_t> now{sim::FromChinaTime(kDelivery, 144500)};
    sim::Broker broker(config, std::make_shared<sim::ModelFeed>(sim::kMarketSeed),
                       [&] { return now.load(); });
    EXPECT_GT(broker.Funds("8001").margin, 0);
    double profit = 0;
    for (const Held& h : held) {
        const sim::MarketDef& m = h.contract[1] == 'F' ? cffex : io;
        const sim::Instrument* in = nullptr;
        for (const sim::Instrument& i : m.instruments)
            if (i.tradeCode == h.contract) in = &i;
        ASSERT_TRUE(in) << h.contract;
        const double pre = model.Settlement(m, *in, kThursday), last = model.Settlement(m, *in, kDelivery);
        profit += (h.direction == '2' ? 1 : -1) * (last - pre) * h.lots * h.multiplier;
    }
    now = sim::FromChinaTime(kMonday, 93500);
    broker.OnMarket();
    const sim::FundsView monday = broker.Funds("8001");
    EXPECT_NEAR(monday.preBalance, std::round((1000000 + profit) * 100) / 100, 0.011);
    EXPECT_DOUBLE_EQ(monday.margin, 0);
    EXPECT_TRUE(broker.Positions("8001").empty());
    now = sim::FromChinaTime(kTuesday, 93500);
    broker.OnMarket();
    // The delivery day's statement closes each at its final settlement; the next day's holds none of them.
    EXPECT_NEAR(ReadStatement(broker.Statement("8001", kDelivery, false), 0).closing, monday.preBalance,
                0.011);
    EXPECT_NEAR(ReadStatement(broker.Statement("8001", kMonday, false), 0).closing, monday.preBalance, 0.011);
    const std::string next = plat::GbkToUtf8(broker.Statement("8001", kMonday, false));
    for (const Held& h : held)
        EXPECT_EQ(next.find("|" + h.contract + "|"), std::string::npos) << h.contract;
}
