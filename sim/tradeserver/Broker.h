// The simulated broker behind the local trading server: accounts with passwords, funds and banks, the
// contracts (futures and options) with their margins and fees, orders matched against the current quotes of the market feed
// (crossing orders fill at once at the opposite price, resting orders when the published price reaches
// them, partly when the opposite volume is short), positions with today's and older parts, frozen
// quantities, margin and commission, daily settlement with statements, bank transfers, and the scripted
// scenarios of the tests. Texts are UTF-8 inside and GBK on the wire. It speaks in trade events (type,
// status, data) for one account; the network layer carries them to the account's sessions. All calls are
// thread-safe.
#pragma once

#include "MarketFeed.h"
#include "VtWire.h"
#include "trading/connection/TradeRecords.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

// Commission of one side: a rate of the turnover, or an amount per lot.
struct FeeRule {
    bool perLot = false;
    double open = 0.0001, close = 0.0001, closeToday = 0.0001;
};

struct ProductTerms {
    double marginRate = 0.10;
    FeeRule fee;
};

struct BankDef {
    std::string id, branch, name;
    std::string account; // empty: the bank has no account of this investor
    std::string password;
    double balance = 0;
};

// A position held before the first day the server knows.
struct SeedPosition {
    std::string contract;
    char direction = '2'; // '2' long, '3' short
    int volume = 0;
    double openPrice = 0;
    char hedge = '1'; // '1' speculation, '2' arbitrage, '3' hedge
};

// An order of the day given in the settings: filled at the start at its price (volume traded), the rest
// left working.
struct SeedOrder {
    std::string contract;
    char direction = '0', offset = '0';
    double price = 0;
    int volume = 0, traded = 0;
    int hhmmss = 93000;
    int daysBack = 0; // a fill of a past day: so many weekdays before the first day
    // Given: the order stands with this status and submit status and does not work (an order the
    // exchange rejected, '4' and '4').
    char status = 0, submitStatus = 0;
};

struct AccountDef {
    std::string investor, password, fundsPassword;
    // The id the server reports for the account at login; the account's own when empty (a hostile front
    // may report any text).
    std::string reportedId;
    std::string name;
    double balance = 1000000; // closing equity of the day before the first day
    std::vector<SeedPosition> positions;
    std::vector<SeedOrder> orders;
    std::vector<SeedOrder> past; // fills of past days, each day settled into its statement
    std::vector<BankDef> banks;
    CXemoCfmmcField cfmmc{};
};

// Scripted behaviour for the tests.
struct Scenario {
    std::string refuseLogin;         // non-empty: every login is refused with this text
    bool fillNotices = false;        // fills are announced as fill notices (order reports of volume 0)
    bool repeatFillNotice = false;   // every fill notice is sent twice
    bool noticeBeforeReport = false; // a fill at once comes before the order's accepted report
    bool lateReports = false;        // after each fill the previous order report comes again, late
    int systemCancelMs = 0;          // working orders are cancelled by the system after this long
    int positionPriceForm = 0;       // how position records give their prices (0, 1 or 2)
    double refuseCancelPrice = 0;    // cancels of working orders at this limit price are refused
    // Contracts the broker does not list (not tradable here): codes separated by commas, "puts" for every
    // put option.
    std::string unlisted;
};

struct BrokerConfig {
    std::string systemName = "模拟期货";
    std::string shortName = "XEMO";
    int kind = 0;              // statement layout: 0 D, 1 C, other A with B
    std::string loginText;     // shown after login, empty for none
    std::string brokerNotice;  // empty for none
    std::string systemMessage; // sent once after each login, empty for none
    int withdrawLimit = 0;     // least withdrawal during trading hours, yuan; 0 none
    bool platformMode = false; // transfer history as records (exchange-platform money in/out)
    ProductTerms defaultTerms;
    std::map<std::string, ProductTerms> terms; // by product
    // The commission of options, per lot (their margins follow their underlying's terms).
    FeeRule optionFee{true, 2, 2, 2};
    std::vector<AccountDef> accounts;
    Scenario scenario;
};

// Reads the settings file of the trading server (see tradeserver.ini).
bool LoadBrokerConfig(const std::string& iniPath, BrokerConfig* config);

struct BrokerEvent {
    uint16_t type = 0;
    uint16_t status = 0;
    int32_t value = 0;
    vt::EventForm form = vt::FORM_NONE;
    std::string payload;
    // The request's own answer rather than an event: an order insert the trading front refuses at once.
    bool atOnce = false;
};
using BrokerEvents = std::vector<BrokerEvent>;

// The session facts the library learns at login.
struct SessionInfo {
    std::string investor, name;
    std::string reportedId; // what the library is told the investor id is
    int tradeDate = 0;
    int nextOrderRef = 1;
};

// What the tests read of an account.
struct PositionView {
    std::string contract;
    char direction = '2';
    int todayQty = 0, olderQty = 0, todayFrozen = 0, olderFrozen = 0;
    double openAverage = 0, margin = 0, positionProfit = 0;
};
struct FundsView {
    double preBalance = 0, deposit = 0, withdraw = 0, closeProfit = 0, positionProfit = 0, commission = 0;
    double margin = 0, frozenMargin = 0, frozenCommission = 0, balance = 0, available = 0;
};

class Broker {
public:
    Broker(BrokerConfig config, std::shared_ptr<MarketFeed> feed, ClockFn clock);
    ~Broker();

    const BrokerConfig& Config() const { return config_; }

    // A login: the events to send (the login reply last) and, when it succeeds, the session facts.
    BrokerEvents Login(const std::string& investor, const std::string& password, SessionInfo* session);
    // The session facts of an investor (a link resumed after a loss); false for an unknown investor.
    bool DescribeSession(const std::string& investor, SessionInfo* session);
    // One request of a logged-in investor; the answers for the requesting session. Events that every
    // session of the investor must hear (order reports, fills) go to the sink.
    BrokerEvents Handle(const std::string& investor, uint16_t request, const std::string& body);
    using Sink = std::function<void(const std::string& investor, const BrokerEvent& event)>;
    void SetSink(Sink sink);
    // One pass of the matching against the feed at the clock's moment; also runs the daily settlement
    // when the trading day has changed, and the scripted system cancels.
    void OnMarket();

    // Unsolicited events for the tests and the scripted scenarios.
    void ChangeBankAccount(const std::string& investor, const std::string& bankId,
                           const std::string& account);

    // Views for the tests.
    FundsView Funds(const std::string& investor);
    std::vector<PositionView> Positions(const std::string& investor);
    std::vector<CXemoOrderField> Orders(const std::string& investor);
    std::vector<CXemoTradeField> Trades(const std::string& investor);
    // The statement text of a day (yyyymmdd) or a month (yyyymm) in the configured layout; empty when none.
    std::string Statement(const std::string& investor, int date, bool month);
    int TradingDay();
    // The contracts listed on the current trading day (they roll with each new trading day).
    const std::vector<TradeContract>& Contracts() const { return current_.load()->contracts; }
    const TradeContract* FindContract(const std::string& code) const;

    struct Impl;
    // The contracts of one trading day: those of its universe the broker offers.
    struct Listing {
        int day = 0;
        Universe universe;
        std::vector<TradeContract> contracts;
    };
    // Lists the contracts of a new trading day (once the day has begun); the positions move to them.
    // Called with the broker's lock held.
    void RollListings(int day);

private:
    std::unique_ptr<Listing> MakeListing(int day) const;

    BrokerConfig config_;
    std::shared_ptr<MarketFeed> feed_;
    ClockFn clock_;
    // Every listing the broker has made, the current one last: a position or an order of an ended
    // contract keeps pointing into its day's listing.
    std::vector<std::unique_ptr<Listing>> listings_;
    std::atomic<const Listing*> current_{nullptr};
    std::unique_ptr<Impl> impl_;
};

} // namespace sim
