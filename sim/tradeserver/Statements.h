// Settlement statements of the simulated broker: the figures of one trading day (or of a month) and
// their text in the layout of the trade-system kind: kind 0 the piped layout (D), kind 1 the spaced
// layout (C), any other kind the client-bill layout (A), whose unsettled (floating) form is the futures
// bill (B). The figures hold UTF-8 names; the text is returned in GBK.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct StatementTrade {
    int date = 0, hhmmss = 0;
    std::string exchange, product, contract; // product: its name
    char direction = '0', offset = '0', hedge = '1';
    double price = 0, amount = 0, fee = 0, closeProfit = 0;
    int volume = 0;
    std::string tradeNo;
};

struct StatementClosing {
    int closeDate = 0, openDate = 0;
    std::string exchange, product, contract;
    char direction = '1'; // of the closing trade
    int volume = 0;
    double openPrice = 0, closePrice = 0, profit = 0, preSettle = 0;
    std::string tradeNo;
};

struct StatementPosition {
    std::string exchange, product, contract;
    char hedge = '1';
    int buyQty = 0, sellQty = 0;
    double buyAvg = 0, sellAvg = 0, preSettle = 0, settle = 0, profit = 0, margin = 0;
};

struct StatementFunds {
    double preBalance = 0, deposit = 0, withdraw = 0, commission = 0, closeProfit = 0, positionProfit = 0;
    double balance = 0, available = 0, margin = 0;
    double Risk() const { return balance > 0 ? margin / balance * 100 : 0; }
};

struct DayRecord {
    int date = 0; // trading day, or yyyymm for a month
    StatementFunds funds;
    std::vector<StatementTrade> trades;
    std::vector<StatementClosing> closings;
    std::vector<StatementPosition> positions;
};

// The statement text. floating: a day not settled yet (layout A then writes its futures-bill form).
std::string StatementText(int kind, const std::string& account, const std::string& holder,
                          const DayRecord& day, bool floating);

// Exchange short name (UTF-8) of an exchange id.
std::string ExchangeName(const std::string& exchangeId);

} // namespace sim
