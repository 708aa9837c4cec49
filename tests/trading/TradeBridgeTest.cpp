// The trader library against the local trading server on loopback: the login with a wrong and a right
// password, every request answered by its events in order, the unsolicited events, the link lost and
// resumed or dropped for good, and every event's data handed back to the library.
#include "../../sim/proxy/TradeRelay.h"
#include "MarketFeed.h"
#include "ProgramFolder.h"
#include "TradeServer.h"
#include "TraderFolder.h"
#include "TradingStore.h"
#include "foundation/UtilData.h"
#include "platform/Library.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TraderApi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDay = 20260107; // a Wednesday

// What a handler saw of one event.
struct Seen {
    int type = 0, status = 0;
    plat::LParam value = 0;
    std::string data; // the record's bytes or the text
    std::string file; // the content of a file the event named
};

size_t RecordSize(int type, int status) {
    if (status != 0) return 0;
    switch (type) {
    case 8:
        return sizeof(CXemoInstrumentField);
    case 11:
    case 16:
        return sizeof(CXemoPositionField);
    case 12:
    case 22:
        return sizeof(CXemoTradeField);
    case 13:
    case 21:
        return sizeof(CXemoOrderField);
    case 15:
        return sizeof(CXemoMaxVolumeField);
    case 23:
    case 37:
    case 38:
        return sizeof(CXemoTransferBankField);
    case 24:
        return sizeof(CXemoBankBalanceField);
    case 35:
        return sizeof(CXemoCfmmcField);
    case 36:
        return 4;
    default:
        return 0;
    }
}

class LibraryAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        Start([](sim::TradeServerConfig&) {});
    }
    // librarySettings: more lines of the library's [System]; relay: the library reaches the server through
    // the test relay (relay_).
    void Start(const std::function<void(sim::TradeServerConfig&)>& adjust,
               const std::string& librarySettings = "", bool relay = false) {
        folder_.UseUserFolder();
        plat::SetCurrentDirectory(folder_.Bin());
        universe_ = sim::Universe::Build(kDay);
        cu_ = ContractOf(universe_, "cu");
        feed_ = std::make_shared<sim::ScriptedFeed>();
        SetQuote(78000, 77990, 78010, 5, 5);
        now_ = sim::FromChinaTime(kDay, 100000);
        sim::TradeServerConfig c;
        c.port = 0;
        c.matchIntervalMs = 50;
        c.broker.loginText = "欢迎";
        c.broker.brokerNotice = "通知 https://example.com";
        c.broker.withdrawLimit = 50000;
        sim::AccountDef a;
        a.investor = "8001";
        a.password = "pw1";
        a.fundsPassword = "fp1";
        a.name = "张三";
        a.balance = 1000000;
        a.positions.push_back({cu_, '2', 3, 77000});
        a.banks.push_back({"1", "00001", "工商银行", "6222020200112233", "bp", 500000});
        a.banks.push_back({"3", "00003", "建设银行", "", "bp", 100});
        std::strcpy(a.cfmmc.CompanyId, "0001");
        std::strcpy(a.cfmmc.UserId, "8001");
        a.cfmmc.KeyId = -1;
        c.broker.accounts.push_back(a);
        adjust(c);
        server_ = std::make_unique<sim::TradeServer>(c, feed_, [this] { return now_.load(); });
        ASSERT_TRUE(server_->Start());
        uint16_t port = server_->Port();
        if (relay) {
            relay_ = std::make_unique<sim::TradeRelay>(port);
            ASSERT_TRUE(relay_->Start());
            port = relay_->Port();
        }
        library_ = std::make_unique<TraderFolder>(port, 27, "", 0, librarySettings);
        ResetTraderApiForTest();
        SetTraderLibraryFolderForTest(library_->Path());
        ASSERT_TRUE(LoadTraderApi());
        window_ = plat::CreateReceiver([](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == kTradeEventMessage) OnTradeEvent(w, l);
            return plat::LResult(0);
        });
        SetTradeWindow(window_);
        for (int t = 0; t < kTradeEventTypeCount; ++t)
            SetTradeEventHandler(t, [this](TradeEvent& e) { Record(e); });
    }

    void TearDown() override { Stop(); }
    void Stop() {
        if (!server_) return;
        if (TraderApi().TradeFinalize) TraderApi().TradeFinalize();
        relay_.reset();
        plat::ProcessPendingMessages();
        EXPECT_EQ(Outstanding(), 0); // every event's data came back
        ClearTradeEventHandlers();
        SetTradeWindow(0);
        plat::DestroyWindow(window_);
        server_->Stop();
        server_.reset();
        seen_.clear();
        SetTraderLibraryFolderForTest("");
        ResetTraderApiForTest();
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
        feed_->Set(cu_, q);
    }

    void Record(TradeEvent& e) {
        Seen s;
        s.type = e.Type();
        s.status = e.Status();
        s.value = e.Value();
        if (const char* d = static_cast<const char*>(e.Data())) {
            size_t n = RecordSize(e.Type(), e.Status());
            if (e.Type() == TRADE_EVT_CANCEL_ERROR) {
                s.data.assign(d, 13);
                s.data += d + 13;
            } else if (e.Type() == TRADE_EVT_LOGIN && e.Succeeded()) {
                s.data.assign(d, 2);
                TakeLibraryTempFile(d + kLoginReplyPathOffset, &s.file);
            } else {
                s.data = n ? std::string(d, n) : std::string(d);
            }
            if (e.Succeeded() && (e.Type() == TRADE_EVT_SETTLEMENT || e.Type() == TRADE_EVT_FUNDS ||
                                  (e.Type() == TRADE_EVT_TRANSFER_HISTORY))) {
                EXPECT_TRUE(TakeLibraryTempFile(d, &s.file)) << e.Type();
            }
            if (e.Succeeded() && e.Type() == TRADE_EVT_FUNDS) {
                CXemoFundsReply r;
                std::memcpy(&r, d + std::strlen(d) + 1, sizeof(r));
                s.data.assign(reinterpret_cast<const char*>(&r), sizeof(r));
            }
        }
        seen_.push_back(s);
    }

    int Outstanding() {
        auto fn = reinterpret_cast<int (*)()>(plat::GetProcAddress(
            plat::FindLoadedLibrary(library_->Path() + "/TradeBridge.so"), "TraderDllOutstanding"));
        return fn ? fn() : -1;
    }

    // Waits for an event of the type (the n-th one seen from the start) and returns its index.
    int WaitFor(int type, int n = 1) {
        int found = -1;
        plat::RunUntil(
            [&] {
                int k = 0;
                for (size_t i = 0; i < seen_.size(); ++i)
                    if (seen_[i].type == type && ++k == n) {
                        found = static_cast<int>(i);
                        return true;
                    }
                return false;
            },
            15000);
        return found;
    }
    // Events of a type from an index on, up to the end of its list (a list ends with no data).
    std::vector<Seen> List(int type, size_t from = 0) {
        std::vector<Seen> out;
        plat::RunUntil(
            [&] {
                out.clear();
                for (size_t i = from; i < seen_.size(); ++i) {
                    if (seen_[i].type != type) continue;
                    out.push_back(seen_[i]);
                    if (seen_[i].data.empty()) return true;
                }
                return false;
            },
            15000);
        return out;
    }
    std::vector<int> Types() const {
        std::vector<int> t;
        for (const Seen& s : seen_)
            t.push_back(s.type);
        return t;
    }
    int Login(const char* password) {
        std::string consign = std::string(UserDataPath) + "Consign.ini";
        return TraderApi().TradeInitialize(window_, kTradeEventMessage, 0, "8001", password, "",
                                           consign.c_str());
    }

    ProgramFolder folder_;
    sim::Universe universe_;
    std::string cu_;
    std::shared_ptr<sim::ScriptedFeed> feed_;
    std::atomic<int64_t> now_{0};
    std::unique_ptr<sim::TradeServer> server_;
    std::unique_ptr<sim::TradeRelay> relay_;
    std::unique_ptr<TraderFolder> library_;
    plat::WndHandle window_ = 0;
    std::vector<Seen> seen_;
};

TEST_F(LibraryAgainstServer, AWrongPasswordIsRefusedAndTheRightOneLogsIn) {
    ASSERT_EQ(Login("wrong"), 0);
    int i = WaitFor(TRADE_EVT_LOGIN);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Types(), (std::vector<int>{3, 9}));
    EXPECT_NE(seen_[i].status, 0);
    EXPECT_EQ(plat::GbkToUtf8(seen_[i].data), "登录失败：客户号或密码错误。");

    seen_.clear();
    ASSERT_EQ(Login("pw1"), 0);
    i = WaitFor(TRADE_EVT_LOGIN);
    ASSERT_GE(i, 0);
    EXPECT_EQ(Types(), (std::vector<int>{3, 9}));
    EXPECT_EQ(seen_[0].status, 0); // the server in use is the first
    EXPECT_EQ(seen_[i].status, 0);
    EXPECT_EQ(seen_[i].data, "10"); // the statement is to be confirmed
    EXPECT_EQ(plat::GbkToUtf8(seen_[i].file), "欢迎");

    char name[kInvestorNameSize], id[kInvestorIdSize], password[kTradePasswordSize], date[kTradeDateSize];
    TraderApi().GetInvestor(name, id, password);
    EXPECT_STREQ(id, "8001");
    EXPECT_EQ(plat::GbkToUtf8(name), "张三");
    EXPECT_STREQ(password, "pw1"); // kept for a re-login, in memory only
    TraderApi().GetTradeDate(date);
    EXPECT_STREQ(date, "20260107");
    EXPECT_EQ(TraderApi().ProcessCloseToday("SHFE"), 1);
    EXPECT_EQ(TraderApi().ProcessCloseToday("DCE"), 0);
    char exchange[kExchangeIdSize];
    EXPECT_EQ(TraderApi().GetExchangeID(0, exchange), 0);
    EXPECT_STREQ(exchange, "SHFE");
    EXPECT_NE(TraderApi().GetExchangeID(99, exchange), 0);

    TraderApi().TradeFinalize();
    TraderApi().GetInvestor(nullptr, nullptr, password);
    EXPECT_STREQ(password, ""); // wiped at logout
}

TEST_F(LibraryAgainstServer, EveryQueryIsAnswered) {
    const TraderApiTable& api = TraderApi();
    // Before a login nothing is accepted.
    EXPECT_NE(api.QueryContract(), 0);
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);

    ASSERT_EQ(api.QueryBrokerNotice(), 0);
    int i = WaitFor(TRADE_EVT_BROKER_NOTICE);
    ASSERT_GE(i, 0);
    EXPECT_EQ(seen_[i].status, 0);
    std::string notice;
    ASSERT_TRUE(plat::ReadWholeFile(folder_.Bin() + "BrokerNote.txt", &notice));
    EXPECT_EQ(plat::GbkToUtf8(notice), "通知 https://example.com");

    ASSERT_EQ(api.QuerySettlementInfo("", 1, 1), 0);
    i = WaitFor(TRADE_EVT_SETTLEMENT);
    ASSERT_GE(i, 0);
    EXPECT_EQ(seen_[i].status, 0);
    EXPECT_NE(plat::GbkToUtf8(seen_[i].file).find("客户号：8001"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(TraderTempFolder())); // the file was taken and deleted

    ASSERT_EQ(api.QuerySettlementInfo("20200101", 1, 0), 0);
    i = WaitFor(TRADE_EVT_SETTLEMENT, 2);
    ASSERT_GE(i, 0);
    EXPECT_NE(seen_[i].status, 0);
    EXPECT_NE(plat::GbkToUtf8(seen_[i].data).find("未生成"), std::string::npos);

    ASSERT_EQ(api.SettlementInfoConfirm(), 0);
    i = WaitFor(TRADE_EVT_SETTLEMENT_CONFIRMED);
    ASSERT_GE(i, 0);
    EXPECT_EQ(seen_[i].status, 0);

    ASSERT_EQ(api.QueryContract(), 0);
    std::vector<Seen> contracts = List(TRADE_EVT_CONTRACTS);
    ASSERT_GT(contracts.size(), 50u);
    CXemoInstrumentField first;
    std::memcpy(&first, contracts[0].data.data(), sizeof(first));
    EXPECT_STREQ(first.ExchangeId, "SHFE");
    EXPECT_NE(first.Tradable, 0);
    EXPECT_GT(first.VolumeMultiple, 0);

    size_t mark = seen_.size();
    ASSERT_EQ(api.QueryOrder(1), 0);
    EXPECT_EQ(List(TRADE_EVT_ORDERS, mark).size(), 1u); // none yet: only the end
    ASSERT_EQ(api.QueryTrade(nullptr, nullptr, 1), 0);
    EXPECT_EQ(List(TRADE_EVT_TRADES, mark).size(), 1u);
    ASSERT_EQ(api.QueryInvestorPosition(1), 0);
    std::vector<Seen> positions = List(TRADE_EVT_POSITIONS, mark);
    ASSERT_EQ(positions.size(), 2u);
    CXemoPositionField p;
    std::memcpy(&p, positions[0].data.data(), sizeof(p));
    EXPECT_EQ(std::string(p.Contract), cu_);
    EXPECT_EQ(p.Direction, '2');
    EXPECT_EQ(p.Quantity, 3);
    EXPECT_DOUBLE_EQ(p.Figure1, 77000);
    ASSERT_EQ(api.QueryInvestorPositionDetail(), 0);
    EXPECT_EQ(List(TRADE_EVT_POSITION_DETAIL, mark).size(), 2u);

    ASSERT_EQ(api.QueryTradingAccount("20260107", 0), 0);
    i = WaitFor(TRADE_EVT_FUNDS);
    ASSERT_GE(i, 0);
    CXemoFundsReply funds;
    std::memcpy(&funds, seen_[i].data.data(), sizeof(funds));
    EXPECT_GT(funds.Available, 800000);
    EXPECT_NE(plat::GbkToUtf8(seen_[i].file).find("可用资金"), std::string::npos);

    ASSERT_EQ(api.QueryMaxOrderVolume(cu_.c_str(), "SHFE", 78000, '1', '1', '1'), 0);
    i = WaitFor(TRADE_EVT_MAX_VOLUME);
    ASSERT_GE(i, 0);
    CXemoMaxVolumeField m;
    std::memcpy(&m, seen_[i].data.data(), sizeof(m));
    EXPECT_EQ(m.Quantity, 3); // the older long position can be closed by a sell

    ASSERT_EQ(api.ChangePassword(0, "bad", "new"), 0);
    ASSERT_EQ(api.ChangePassword(1, "fp1", "fp2"), 0);
    int k = WaitFor(TRADE_EVT_PASSWORD_CHANGED, 2);
    ASSERT_GE(k, 0);
    i = WaitFor(TRADE_EVT_PASSWORD_CHANGED);
    EXPECT_NE(seen_[i].status, 0);
    EXPECT_EQ(seen_[k].status, 0);
    EXPECT_NE(seen_[k].value, 0); // the funds password

    ASSERT_EQ(api.QueryTrade("20260101", "20260107", 0), 0);
    ASSERT_EQ(api.QueryTradeStatistics("20260101", "20260107"), 0);
    ASSERT_EQ(api.QueryMoneyHistory("20260101", "20260107"), 0);
    EXPECT_GE(WaitFor(TRADE_EVT_SETTLEMENT, 5), 0); // each answered with a text

    ASSERT_EQ(api.QuerySinglePosition(cu_.c_str(), '2', '1', 1), 0);
    EXPECT_GE(WaitFor(TRADE_EVT_POSITION_DETAIL, 3), 0);

    ASSERT_EQ(api.QueryCFMMC(), 0);
    i = WaitFor(TRADE_EVT_CFMMC);
    ASSERT_GE(i, 0);
    CXemoCfmmcField cf;
    std::memcpy(&cf, seen_[i].data.data(), sizeof(cf));
    EXPECT_STREQ(cf.CompanyId, "0001");
    EXPECT_EQ(cf.KeyId, -1);
}

TEST_F(LibraryAgainstServer, BanksTheirAccountsLimitBalanceTransfersAndHistory) {
    const TraderApiTable& api = TraderApi();
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    ASSERT_EQ(api.QueryBank(), 0);
    std::vector<Seen> banks = List(TRADE_EVT_BANKS);
    ASSERT_EQ(banks.size(), 3u);
    CXemoTransferBankField icbc, ccb;
    std::memcpy(&icbc, banks[0].data.data(), sizeof(icbc));
    std::memcpy(&ccb, banks[1].data.data(), sizeof(ccb));
    EXPECT_EQ(plat::GbkToUtf8(icbc.BankName), "工商银行");
    EXPECT_STREQ(icbc.BankAccount, "");

    ASSERT_EQ(api.QueryBankAccount(&icbc), 0);
    std::vector<Seen> account = List(TRADE_EVT_BANK_ACCOUNT);
    ASSERT_EQ(account.size(), 2u);
    CXemoTransferBankField withAccount;
    std::memcpy(&withAccount, account[0].data.data(), sizeof(withAccount));
    EXPECT_STREQ(withAccount.BankAccount, "6222020200112233");
    size_t mark = seen_.size();
    ASSERT_EQ(api.QueryBankAccount(&ccb), 0);
    EXPECT_EQ(List(TRADE_EVT_BANK_ACCOUNT, mark).size(), 1u); // no account: only the end

    ASSERT_EQ(api.QueryFutureToBankLimit("1", "00001"), 0);
    int i = WaitFor(TRADE_EVT_TRANSFER_LIMIT);
    ASSERT_GE(i, 0);
    int32_t limit;
    std::memcpy(&limit, seen_[i].data.data(), 4);
    EXPECT_EQ(limit, 50000);

    ASSERT_EQ(api.QueryBankBalance(&withAccount, "00001", "fp1", "bp"), 0);
    i = WaitFor(TRADE_EVT_BANK_BALANCE);
    ASSERT_GE(i, 0);
    CXemoBankBalanceField balance;
    std::memcpy(&balance, seen_[i].data.data(), sizeof(balance));
    EXPECT_DOUBLE_EQ(balance.Balance, 500000);

    ASSERT_EQ(api.TransferBankToFuture(&withAccount, "00001", "fp1", "bp", 100000), 0);
    i = WaitFor(TRADE_EVT_BANK_TO_FUTURE);
    ASSERT_GE(i, 0);
    EXPECT_EQ(seen_[i].status, 0);
    EXPECT_EQ(plat::GbkToUtf8(seen_[i].data), "转帐成功（银行转期货）。");
    // During trading hours a withdrawal below the limit is refused.
    ASSERT_EQ(api.TransferFutureToBank(&withAccount, "00001", "fp1", "", 100), 0);
    i = WaitFor(TRADE_EVT_FUTURE_TO_BANK);
    ASSERT_GE(i, 0);
    EXPECT_NE(seen_[i].status, 0);
    ASSERT_EQ(api.TransferFutureToBank(&withAccount, "00001", "fp1", "", 60000), 0);
    i = WaitFor(TRADE_EVT_FUTURE_TO_BANK, 2);
    ASSERT_GE(i, 0);
    EXPECT_EQ(seen_[i].status, 0);

    ASSERT_EQ(api.QueryBankTransferDetail(&withAccount, "00001"), 0);
    i = WaitFor(TRADE_EVT_TRANSFER_HISTORY);
    ASSERT_GE(i, 0);
    std::string history = plat::GbkToUtf8(seen_[i].file);
    EXPECT_NE(history.find("银行转期货 100000.00"), std::string::npos);
    EXPECT_NE(history.find("期货转银行 60000.00"), std::string::npos);

    server_->GetBroker().ChangeBankAccount("8001", "3", "6217000011112222");
    i = WaitFor(TRADE_EVT_BANK_ACCOUNT_CHANGED);
    ASSERT_GE(i, 0);
    CXemoTransferBankField changed;
    std::memcpy(&changed, seen_[i].data.data(), sizeof(changed));
    EXPECT_STREQ(changed.BankId, "3");
    EXPECT_STREQ(changed.BankAccount, "6217000011112222");
}

TEST_F(LibraryAgainstServer, OrdersFillAtThePublishedPriceAndCancel) {
    const TraderApiTable& api = TraderApi();
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    char ref[kOrderRefSize] = {};
    char note[kOrderTextSize] = "manual";
    // A buy above the ask fills at once at the ask.
    ASSERT_EQ(api.OrderInsert(cu_.c_str(), "SHFE", 78020, 2, '0', '0', '1', '2', ref, note), 0);
    EXPECT_STREQ(ref, "1");
    int fill = WaitFor(TRADE_EVT_TRADE_REPORT);
    ASSERT_GE(fill, 0);
    CXemoTradeField t;
    std::memcpy(&t, seen_[fill].data.data(), sizeof(t));
    EXPECT_STREQ(t.OrderRef, "1");
    EXPECT_DOUBLE_EQ(t.TradePrice, 78010);
    EXPECT_EQ(t.TradeVolume, 2);
    // Its order reports come first: accepted, then all traded.
    int accepted = WaitFor(TRADE_EVT_ORDER_REPORT), traded = WaitFor(TRADE_EVT_ORDER_REPORT, 2);
    ASSERT_GE(traded, 0);
    EXPECT_LT(accepted, traded);
    EXPECT_LT(traded, fill);
    CXemoOrderField last;
    std::memcpy(&last, seen_[traded].data.data(), sizeof(last));
    EXPECT_EQ(last.OrderStatus, '0');
    EXPECT_EQ(last.VolumeTraded, 2);

    // A sell above the market waits; a cancel takes it off.
    ASSERT_EQ(api.OrderInsert(cu_.c_str(), "SHFE", 79000, 1, '1', '0', '1', '2', ref, note), 0);
    EXPECT_STREQ(ref, "2");
    ASSERT_GE(WaitFor(TRADE_EVT_ORDER_REPORT, 3), 0);
    CXemoOrderField working{};
    std::strcpy(working.OrderRef, "2");
    ASSERT_EQ(api.OrderAction(&working, "手工撤单"), 0);
    int cancelled = WaitFor(TRADE_EVT_ORDER_REPORT, 4);
    ASSERT_GE(cancelled, 0);
    CXemoOrderField c;
    std::memcpy(&c, seen_[cancelled].data.data(), sizeof(c));
    EXPECT_EQ(c.OrderStatus, '5');
    // A second cancel is refused with the order's reference and a text.
    ASSERT_EQ(api.OrderAction(&working, "手工撤单"), 0);
    int refused = WaitFor(TRADE_EVT_CANCEL_ERROR);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(std::string(seen_[refused].data.c_str()), "2");
    EXPECT_NE(plat::GbkToUtf8(seen_[refused].data.substr(13)).find("撤单失败"), std::string::npos);
    // Closing more than is held is refused with the marker text.
    ASSERT_EQ(api.OrderInsert(cu_.c_str(), "SHFE", 78000, 9, '1', '1', '1', '2', ref, note), 0);
    int error = WaitFor(TRADE_EVT_ORDER_ERROR);
    ASSERT_GE(error, 0);
    EXPECT_NE(plat::GbkToUtf8(seen_[error].data).find("超过可平数量"), std::string::npos);
}

// The front answers an insert before its reports: an order into a market that is not open comes back
// refused from the call itself, with the front's text, and no order-error event follows.
TEST_F(LibraryAgainstServer, AnOrderIntoAMarketThatIsNotOpenIsRefusedByTheCall) {
    const TraderApiTable& api = TraderApi();
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    char ref[kOrderRefSize] = {};
    struct Case {
        int hhmmss;
        const char* text;
    } cases[] = {{120000, "未处于开盘状态"}, {160000, "不是交易时间"}};
    for (const Case& c : cases) {
        now_ = sim::FromChinaTime(kDay, c.hhmmss);
        char text[1024] = "manual";
        EXPECT_NE(api.OrderInsert(cu_.c_str(), "SHFE", 78000, 1, '0', '0', '1', '2', ref, text), 0) << c.hhmmss;
        EXPECT_NE(plat::GbkToUtf8(text).find(c.text), std::string::npos) << plat::GbkToUtf8(text);
    }
    // Open again: the order is taken and the caller's text is left alone.
    now_ = sim::FromChinaTime(kDay, 100000);
    char text[1024] = "manual";
    ASSERT_EQ(api.OrderInsert(cu_.c_str(), "SHFE", 77000, 1, '0', '0', '1', '2', ref, text), 0);
    EXPECT_STREQ(text, "manual");
    ASSERT_GE(WaitFor(TRADE_EVT_ORDER_REPORT), 0);
    for (const Seen& e : seen_)
        EXPECT_NE(e.type, TRADE_EVT_ORDER_ERROR);
}

TEST_F(LibraryAgainstServer, UnsolicitedEventsAndTheLinkLostAndBack) {
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    server_->SendEvent(29, 0, 0, vt::FORM_TEXT, plat::Utf8ToGbk("系统将于15:30维护"));
    server_->SendEvent(30, 0, (2 << 16) | 1, vt::FORM_NONE, {});
    int msg = WaitFor(TRADE_EVT_SYSTEM_MESSAGE), open = WaitFor(TRADE_EVT_EXCHANGE_STATUS);
    ASSERT_GE(msg, 0);
    ASSERT_GE(open, 0);
    EXPECT_EQ(plat::GbkToUtf8(seen_[msg].data), "系统将于15:30维护");
    EXPECT_EQ(seen_[open].value, (2 << 16) | 1);

    // The link goes: lost (-1), then up again (1), and the session answers as before.
    ASSERT_GE(server_->DropLinks(), 1);
    int lost = WaitFor(TRADE_EVT_LINK_STATE), back = WaitFor(TRADE_EVT_LINK_STATE, 2);
    ASSERT_GE(back, 0);
    EXPECT_EQ(seen_[lost].value, -1);
    EXPECT_EQ(seen_[back].value, 1);
    EXPECT_EQ(server_->Resumes(), 1);
    size_t mark = seen_.size();
    ASSERT_EQ(TraderApi().QueryOrder(0), 0);
    EXPECT_EQ(List(TRADE_EVT_ORDERS, mark).size(), 1u);

    // The session ends: the connection has dropped (30 with 0).
    ASSERT_GE(server_->EndSessions(), 1);
    int dropped = WaitFor(TRADE_EVT_EXCHANGE_STATUS, 2);
    ASSERT_GE(dropped, 0);
    EXPECT_EQ(seen_[dropped].value, 0);
    EXPECT_NE(TraderApi().QueryOrder(0), 0);
}

TEST_F(LibraryAgainstServer, ScriptedScenariosOfTheSettings) {
    Stop();
    Start([](sim::TradeServerConfig& c) {
        c.exchangeOpenAfterMs = 100;
        c.exchangeOpenIndex = 3;
        c.dropLinkAfterMs = 400;
        c.startAtMs = 0;
    });
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    // The clock of this server stands still: move it on for the scripted times.
    now_ = now_ + 200;
    int open = WaitFor(TRADE_EVT_EXCHANGE_STATUS);
    ASSERT_GE(open, 0);
    EXPECT_EQ(seen_[open].value, (3 << 16) | 1); // exchange 3 opened
    now_ = now_ + 500;
    int back = WaitFor(TRADE_EVT_LINK_STATE, 2);
    ASSERT_GE(back, 0);
    EXPECT_EQ(seen_[WaitFor(TRADE_EVT_LINK_STATE)].value, -1);
    EXPECT_EQ(seen_[back].value, 1);
    now_ = now_ + 2000;
    plat::RunUntil([] { return false; }, 300);
    EXPECT_EQ(server_->Resumes(), 1); // the link is cut once

    // A refused login carries the scenario's text.
    Stop();
    Start([](sim::TradeServerConfig& c) { c.broker.scenario.refuseLogin = "系统维护中，暂停登录。"; });
    ASSERT_EQ(Login("pw1"), 0);
    int refused = WaitFor(TRADE_EVT_LOGIN);
    ASSERT_GE(refused, 0);
    EXPECT_NE(seen_[refused].status, 0);
    EXPECT_EQ(plat::GbkToUtf8(seen_[refused].data), "系统维护中，暂停登录。");
}

TEST_F(LibraryAgainstServer, AServerGoneForGoodEndsTheSession) {
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    server_->Stop();
    int lost = WaitFor(TRADE_EVT_LINK_STATE);
    ASSERT_GE(lost, 0);
    EXPECT_EQ(seen_[lost].value, -1);
    int dropped = WaitFor(TRADE_EVT_EXCHANGE_STATUS);
    ASSERT_GE(dropped, 0);
    EXPECT_EQ(seen_[dropped].value, 0);
}

TEST_F(LibraryAgainstServer, OnlyPlainFilesOfTheLibrarysFolderAreTakenAndDeleted) {
    namespace fs = std::filesystem;
    std::string lib = TraderTempFolder();
    fs::create_directories(lib);
    std::string outside = folder_.User() + "keep.txt", inside = lib + "/x.txt", link = lib + "/link.txt";
    plat::WriteFileAtomic(outside, "mine");
    plat::WriteFileAtomic(inside, "statement");
    fs::create_symlink(outside, link);
    fs::create_directories(lib + "/folder");
    std::string content;
    EXPECT_FALSE(TakeLibraryTempFile(outside.c_str(), &content));
    EXPECT_FALSE(TakeLibraryTempFile((lib + "/../keep.txt").c_str(), &content));
    EXPECT_FALSE(TakeLibraryTempFile(link.c_str(), &content));
    EXPECT_FALSE(TakeLibraryTempFile((lib + "/folder").c_str(), &content));
    EXPECT_FALSE(TakeLibraryTempFile("", &content));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(TakeLibraryTempFile(inside.c_str(), &content));
    EXPECT_EQ(content, "statement");
    EXPECT_FALSE(fs::exists(inside));
}

// The library's temporary files of form-file events (tb<pid>_<n>.txt) in its folder.
std::vector<std::string> TempFilesOf(int pid) {
    std::vector<std::string> out;
    std::error_code ec;
    const std::string prefix = "tb" + std::to_string(pid) + "_";
    for (const auto& e : std::filesystem::directory_iterator(TraderTempFolder(), ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

// Statements the program never takes pile up no further than the bound of the library's settings: the
// oldest go first, the newest always stays (its event names it); every one goes at the session's end.
TEST_F(LibraryAgainstServer, TemporaryFilesStayWithinTheirBoundAndGoAtFinalize) {
    struct Bound {
        const char* name;
        const char* settings;
        size_t most; // files at most
    };
    const Bound bounds[] = {
        {"by count", "TempFiles=3\nTempBytes=100000000\n", 3},
        {"by bytes", "TempFiles=1000\nTempBytes=1\n", 1},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.name);
        Stop();
        Start([](sim::TradeServerConfig&) {}, b.settings);
        int statements = 0;
        SetTradeEventHandler(TRADE_EVT_SETTLEMENT, [&](TradeEvent& e) { statements += e.Succeeded(); });
        ASSERT_EQ(Login("pw1"), 0);
        ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
        for (int i = 1; i <= 10; ++i) {
            ASSERT_EQ(TraderApi().QuerySettlementInfo("", 1, 1), 0);
            ASSERT_TRUE(plat::RunUntil([&] { return statements == i; }, 15000));
            EXPECT_LE(TempFilesOf(getpid()).size(), b.most);
        }
        EXPECT_EQ(TempFilesOf(getpid()).size(), b.most);
        TraderApi().TradeFinalize();
        EXPECT_TRUE(TempFilesOf(getpid()).empty()) << "gone with the session";
    }
}

// Files left by a program that has ended go at the next initialize; those of a running one stay.
TEST_F(LibraryAgainstServer, StaleTemporaryFilesOfEndedProcessesGoAtInitialize) {
    namespace fs = std::filesystem;
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    fs::create_directories(TraderTempFolder());
    const std::string ended = TraderTempFolder() + "/tb" + std::to_string(child) + "_7.txt";
    const std::string running = TraderTempFolder() + "/tb" + std::to_string(getppid()) + "_7.txt";
    const std::string other = TraderTempFolder() + "/notes.txt";
    for (const std::string& f : {ended, running, other})
        ASSERT_TRUE(plat::WriteFileAtomic(f, "statement"));
    ASSERT_EQ(Login("pw1"), 0);
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(LibraryAgainstServer, ADroppedTypeCarriesNoDataAndNothingStaysOutstanding) {
    ASSERT_EQ(Login("pw1"), 0);
    ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
    ASSERT_EQ(TraderApi().QueryContract(), 0);
    List(TRADE_EVT_CONTRACTS);
    EXPECT_EQ(Outstanding(), 0);
    // An event the dispatcher drops is not handed to the library.
    OnTradeEvent(17, 0x1234);
    EXPECT_EQ(Outstanding(), 0);
}

} // namespace

namespace {

using Steady = std::chrono::steady_clock;

int64_t MsSince(Steady::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t).count();
}

// The link's times for these tests: a heartbeat every 100 ms, the link lost after 1.5 s of silence, an
// order's answer awaited 0.5 s, three resumes each given 5 s for their answer (longer than a logout may take:
// a logout must end a resume's wait, not sit it out).
const char kQuickLink[] = "ConnectTimeoutMs=5000\nReconnectTries=3\nReconnectDelayMs=100\nHeartbeatMs=100\n"
                          "LinkTimeoutMs=1500\nAnswerTimeoutMs=500\n";
constexpr int kLossBoundMs = 1500 + 1500;  // the link time-out and room for a loaded machine
constexpr int kFinalizeBoundMs = 1500;     // a logout ends every wait of the link at once
constexpr int kInsertBoundMs = 500 + 1000; // the answer's wait and room

// How the relay treats the link after the login, and what the library must make of it.
struct LinkFault {
    const char* name;
    sim::RelayMode mode;
    int delayMs;
    bool lost;          // the loss is reported (link state -1)
    bool back;          // and the session is taken up again (link state 1)
    bool stalledResume; // logout while a resume waits for an answer that has stopped halfway
    int ordersReceived; // orders the server holds in the end
};

} // namespace

class LibraryThroughFaultyLink : public LibraryAgainstServer {
protected:
    void SetUp() override {
        Start([](sim::TradeServerConfig& c) { c.heartbeatMs = 100; }, kQuickLink, true);
    }
    int LinkStates(int value) const {
        int n = 0;
        for (const Seen& e : seen_)
            n += e.type == TRADE_EVT_LINK_STATE && e.value == value;
        return n;
    }
    int Insert(double price, char* text) {
        char ref[kOrderRefSize] = {};
        return TraderApi().OrderInsert(cu_.c_str(), "SHFE", price, 1, '0', '0', '1', '2', ref, text);
    }
    std::vector<CXemoOrderField> ServerOrders() { return server_->GetBroker().Orders("8001"); }
};

// One table of the link's faults. In every row: an order into the faulty link is never reported as taken
// and the caller is told why; the loss is reported within its bound; a logout returns within its bound and
// reports no loss of its own; no order reaches the server twice.
TEST_F(LibraryThroughFaultyLink, EveryFaultIsNoticedNothingHangsNothingIsSentTwice) {
    const LinkFault faults[] = {
        // name            mode                          delay lost   back   stalled orders
        {"delayed", sim::RelayMode::Delay, 600, false, false, false, 2},
        {"dropped", sim::RelayMode::Drop, 0, true, true, false, 2},
        {"silent", sim::RelayMode::Silent, 0, true, true, false, 2},
        {"black hole", sim::RelayMode::BlackHole, 0, true, false, false, 1},
        {"stalled resume", sim::RelayMode::StallResume, 0, true, false, true, 1},
    };
    bool first = true;
    for (const LinkFault& f : faults) {
        SCOPED_TRACE(f.name);
        if (!first) {
            Stop();
            SetUp();
        }
        first = false;
        ASSERT_EQ(Login("pw1"), 0);
        int login = WaitFor(TRADE_EVT_LOGIN);
        ASSERT_GE(login, 0);
        ASSERT_EQ(seen_[login].status, 0);
        // A sound link: heartbeats answered, and an order (resting below the market) taken.
        plat::RunUntil([&] { return server_->Heartbeats() >= 3; }, 10000);
        EXPECT_GE(server_->Heartbeats(), 3);
        char text[kOrderTextSize] = "manual";
        ASSERT_EQ(Insert(77000, text), 0);
        EXPECT_STREQ(text, "manual");

        relay_->SetMode(f.mode, f.delayMs);
        const Steady::time_point faultAt = Steady::now();
        std::strcpy(text, "manual");
        const int r = Insert(77010, text);
        EXPECT_LE(MsSince(faultAt), kInsertBoundMs);
        EXPECT_TRUE(r == ORDER_UNANSWERED || r == ORDER_LINK_DOWN) << r;
        const std::string told = plat::GbkToUtf8(text);
        EXPECT_NE(told.find(r == ORDER_UNANSWERED ? "状态未知" : "未发出"), std::string::npos) << told;

        if (f.lost) {
            plat::RunUntil([&] { return LinkStates(-1) > 0; }, kLossBoundMs + 2000);
            EXPECT_EQ(LinkStates(-1), 1);
            EXPECT_LE(MsSince(faultAt), kLossBoundMs);
        } else {
            // The delayed order gets there, once; the link stays up.
            plat::RunUntil([&] { return ServerOrders().size() >= 2; }, 10000);
            plat::RunUntil([] { return false; }, 300);
            EXPECT_EQ(LinkStates(-1), 0);
        }
        if (f.back) {
            plat::RunUntil([&] { return LinkStates(1) > 0; }, 10000);
            ASSERT_EQ(LinkStates(1), 1);
            std::strcpy(text, "manual");
            EXPECT_EQ(Insert(77020, text), 0); // the session answers again
        }
        if (f.lost && !f.back) {
            // Logout while the library is still trying to take the session up again.
            plat::RunUntil(
                [&] { return relay_->Links() >= 2 && (!f.stalledResume || relay_->StalledAnswers() > 0); },
                5000);
            EXPECT_GE(relay_->Links(), 2);
            if (f.stalledResume) {
                EXPECT_GE(relay_->StalledAnswers(), 1);
            }
            plat::RunUntil([] { return false; }, 100);
        }
        const size_t before = seen_.size();
        const Steady::time_point logout = Steady::now();
        TraderApi().TradeFinalize();
        EXPECT_LE(MsSince(logout), kFinalizeBoundMs);
        plat::RunUntil([] { return false; }, 300);
        for (size_t i = before; i < seen_.size(); ++i)
            EXPECT_TRUE(seen_[i].type != TRADE_EVT_LINK_STATE && seen_[i].type != TRADE_EVT_EXCHANGE_STATUS)
                << seen_[i].type << " after the logout";

        // Every order the server got came once, and nothing was sent again by itself.
        plat::RunUntil([&] { return static_cast<int>(ServerOrders().size()) >= f.ordersReceived; }, 3000);
        std::vector<CXemoOrderField> orders = ServerOrders();
        EXPECT_EQ(static_cast<int>(orders.size()), f.ordersReceived);
        std::set<std::string> refs;
        for (const CXemoOrderField& o : orders)
            EXPECT_TRUE(refs.insert(o.OrderRef).second) << "order " << o.OrderRef << " twice";
        EXPECT_EQ(relay_->OrdersPassed(), static_cast<int>(orders.size()));
    }
}

// A deliberate logout is no lost link: it posts neither the link state nor the dropped connection.
TEST_F(LibraryThroughFaultyLink, ALogoutReportsNoLoss) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        seen_.clear();
        ASSERT_EQ(Login("pw1"), 0);
        ASSERT_GE(WaitFor(TRADE_EVT_LOGIN), 0);
        TraderApi().TradeFinalize();
        plat::RunUntil([] { return false; }, 200);
        EXPECT_EQ(Types(), (std::vector<int>{3, 9}));
    }
}

namespace {

// The search paths (RUNPATH and RPATH) a shared library's dynamic section names.
std::vector<std::string> SearchPathsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    Elf64_Ehdr eh{};
    if (bytes.size() < sizeof(eh)) return {"(not an ELF file)"};
    std::memcpy(&eh, bytes.data(), sizeof(eh));
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) ||
        eh.e_shoff + uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr) > bytes.size())
        return {"(not a 64-bit ELF file)"};
    auto section = [&](size_t i) {
        Elf64_Shdr sh{};
        std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof(sh));
        return sh;
    };
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        const Elf64_Shdr dyn = section(i);
        if (dyn.sh_type != SHT_DYNAMIC || dyn.sh_link >= eh.e_shnum) continue;
        const Elf64_Shdr str = section(dyn.sh_link);
        if (dyn.sh_offset + dyn.sh_size > bytes.size() || str.sh_offset + str.sh_size > bytes.size()) break;
        for (size_t at = 0; at + sizeof(Elf64_Dyn) <= dyn.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn d{};
            std::memcpy(&d, bytes.data() + dyn.sh_offset + at, sizeof(d));
            if (d.d_tag == DT_NULL) break;
            if ((d.d_tag == DT_RUNPATH || d.d_tag == DT_RPATH) && d.d_un.d_val < str.sh_size)
                out.emplace_back(bytes.c_str() + str.sh_offset + d.d_un.d_val);
        }
    }
    return out;
}

} // namespace

// The staged trader library finds its kernel beside itself and nowhere else: no folder of the build is a
// search path of it (a library planted there would be loaded).
TEST(StagedTraderLibrary, SearchesOnlyItsOwnFolder) {
    for (const char* staged :
         {"/bin/TradeBridge.so", "/variants/oldnames/TradeBridge.so", "/variants/nobank/TradeBridge.so"}) {
        const std::string path = std::string(XEMO_STAGE_DIR) + staged;
        EXPECT_EQ(SearchPathsOf(path), std::vector<std::string>{"$ORIGIN"}) << path;
    }
}
