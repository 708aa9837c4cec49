// The account's positions and working orders as the charts draw them over their price panes: where a
// line of the book stands, its caption and a position's profit. The intraday chart and the K-line chart
// both take them from here, so that the two never tell one position apart.
#pragma once

#include "marketdata/BookRecords.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// One line of the book: its price in the security's own unit (the book keeps prices times 1000), the
// caption of its box ("81720 买2手", "81650 买订1手"; GBK) and, for a position, the profit of its lots at
// the last price with its caption ("亏1000"; empty for an order).
struct ChartBookLine {
    double price = 0;
    std::string caption;
    double profit = 0;
    std::string profitCaption;
};

namespace chartbook_detail {
inline std::string Price(double price, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", std::clamp(decimals, 0, 10), price);
    return text;
}
} // namespace chartbook_detail

inline ChartBookLine BookLineOf(const ChartBookOrder& o, int decimals) {
    ChartBookLine line;
    line.price = o.price1000 * 0.001;
    line.caption = chartbook_detail::Price(line.price, decimals) + " " +
                   plat::Utf8ToGbk(o.direction == '0' ? "买" : "卖") +
                   plat::Utf8ToGbk(o.offset == '3'   ? "转今"
                                   : o.offset == '1' ? "转"
                                                     : "订") +
                   std::to_string(o.volume) + plat::Utf8ToGbk("手");
    return line;
}

// lastPrice: the security's last price in its own unit; 0 (no trade known) counts no profit.
inline ChartBookLine BookLineOf(const ChartBookPosition& p, double lastPrice, int decimals) {
    ChartBookLine line;
    line.price = p.openPrice1000 * 0.001;
    line.caption = chartbook_detail::Price(line.price, decimals) + " " +
                   plat::Utf8ToGbk(p.direction == '0' ? "买" : "卖") + std::to_string(p.quantity) +
                   plat::Utf8ToGbk("手");
    line.profit = lastPrice == 0 ? 0.0
                                 : static_cast<double>(p.volumeMultiple) * p.quantity *
                                       (p.direction == '0' ? 1 : -1) * (lastPrice - line.price);
    char amount[48];
    std::snprintf(amount, sizeof(amount), "%.0f", std::fabs(line.profit));
    line.profitCaption = plat::Utf8ToGbk(line.profit < 0 ? "亏" : "盈") + amount;
    return line;
}
