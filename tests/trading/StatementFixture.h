// A day of the trading server's statements with an opening and a closing trade, a closing and a position:
// the figures that every statement layout is written from.
#pragma once

#include "../../sim/tradeserver/Statements.h"

// Fills one day's record with figures that agree with each other, so a change to one has to be
// carried to the others. The balance is 1000000 + 5000 - 12.5 + 800 - 150 = 1005637.5, and less
// the margin of 15637.25 it leaves 990000.25 available.
inline sim::DayRecord SampleStatementDay(int date) {
    sim::DayRecord d;
    d.date = date;
    d.funds.preBalance = 1000000;
    d.funds.deposit = 5000;
    d.funds.withdraw = 0;
    // The sum of the two trades' fees, 7 + 5.5.
    d.funds.commission = 12.5;
    d.funds.closeProfit = 800;
    d.funds.positionProfit = -150;
    d.funds.balance = 1005637.5;
    d.funds.available = 990000.25;
    d.funds.margin = 15637.25;
    sim::StatementTrade open;
    open.date = date;
    open.exchange = "SHFE";
    open.product = "螺纹钢";
    open.contract = "rb2605";
    open.direction = '0';
    open.offset = '0';
    open.price = 3500;
    open.volume = 2;
    open.amount = 70000;
    open.fee = 7;
    open.tradeNo = "11";
    // Copied once the opening trade is filled in, so the date, exchange, product and contract
    // carry over.
    sim::StatementTrade close = open;
    close.direction = '1';
    close.offset = '1';
    close.price = 3540;
    close.volume = 2;
    close.amount = 70800;
    close.fee = 5.5;
    close.closeProfit = 800;
    close.tradeNo = "12";
    d.trades = {open, close};
    sim::StatementClosing c;
    c.closeDate = date;
    c.openDate = date - 1;
    c.exchange = "SHFE";
    c.product = "螺纹钢";
    c.contract = "rb2605";
    c.direction = '1';
    c.volume = 2;
    c.openPrice = 3500;
    c.closePrice = 3540;
    // (3540 - 3500) * 2 * 10 = 800, with the same factor of 10 as in the trade amounts.
    c.profit = 800;
    c.preSettle = 3520;
    c.tradeNo = "12";
    d.closings = {c};
    sim::StatementPosition p;
    p.exchange = "SHFE";
    p.product = "螺纹钢";
    p.contract = "rb2610";
    p.buyQty = 3;
    p.buyAvg = 3612.5;
    p.preSettle = 3600;
    p.settle = 3595;
    // Counted from the previous settlement, not the average price: (3595 - 3600) * 3 * 10 = -150.
    p.profit = -150;
    p.margin = 15637.25;
    d.positions = {p};
    return d;
}
