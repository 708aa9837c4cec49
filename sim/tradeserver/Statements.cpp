// Statement texts in the four layouts.
#include "Statements.h"

#include "platform/Text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace sim {
namespace {

// Writes one account's trading day as a Chinese settlement statement in one of four layouts.
// StatementText picks the layout, which appends a heading, the funds and then the trades, closings
// and positions, one formatted row per record. Small helpers turn code characters and exchange ids
// into words. The text is built in UTF-8 throughout and converted to GBK once at the end. Fmt
// formats into a fixed buffer and cuts anything beyond 1023 bytes, so long texts have to be put
// together from several calls, as the layouts do row by row.
std::string Fmt(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof(buf), f, ap);
    va_end(ap);
    return buf;
}

// '0' is a buy; any other character reads as a sell.
const char* Side(char direction) {
    return direction == '0' ? "买" : "卖";
}

const char* OpenClose(char offset) {
    // '0' opens and '3' closes a position of today. Every other code falls back to the plain
    // close.
    return offset == '0' ? "开仓" : offset == '3' ? "平今" : "平仓";
}

const char* Hedge(char hedge) {
    // Unknown codes count as speculation, the last of the three words.
    return hedge == '3' ? "保值" : hedge == '2' ? "套利" : "投机";
}

// Names inside rows must not hold blanks (the readers split at them).
std::string NoBlanks(std::string s) {
    // Only the ASCII blank is removed, which cannot split a UTF-8 character. A name that is empty
    // or all blanks becomes "-", so its column does not vanish and shift the ones after it.
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out.empty() ? std::string("-") : out;
}

// The member pointer chooses the column to add up, so one loop serves amount, fee and profit. An
// empty list gives 0.
double Sum(const std::vector<StatementTrade>& t, double StatementTrade::*field) {
    double s = 0;
    for (const StatementTrade& x : t)
        s += x.*field;
    return s;
}

// ---- Layout D: tables framed by "|", labelled funds lines.
std::string LayoutD(const std::string& account, const std::string& holder, const DayRecord& d) {
    const StatementFunds& f = d.funds;
    std::string s;
    s += "                    交易结算单(盯市)\n";
    s += Fmt("客户号：%s  客户名称：%s\n", account.c_str(), NoBlanks(holder).c_str());
    s += Fmt("日期：%d\n\n", d.date);
    s += "                    资金状况  币种：人民币\n";
    // The figure without a source is passed as 0.0, not 0: a variadic call does not convert an
    // int, and %f needs a double.
    s += Fmt("期初结存 %14.2f    基础保证金 %14.2f\n", f.preBalance, 0.0);
    // Deposits and withdrawals appear as one net figure here: 500 in and 200 out prints 300.00.
    // The closing balance is printed again two lines further down as the client's equity.
    s += Fmt("出 入 金 %14.2f    期末结存 %14.2f    可用资金 %14.2f\n", f.deposit - f.withdraw, f.balance,
             f.available);
    // The doubled percent sign prints a single one after the risk figure.
    s += Fmt("转让盈亏 %14.2f    质押金 %14.2f    风 险 度 %8.2f%%\n", f.closeProfit, 0.0, f.Risk());
    s += Fmt("持仓盯市盈亏 %14.2f    客户权益 %14.2f\n", f.positionProfit, f.balance);
    s += Fmt("手 续 费 %14.2f    保证金占用 %14.2f    追加保证金 %14.2f\n\n", f.commission, f.margin, 0.0);
    s += "成交记录\n";
    s += "|成交日期|交易所|品种|合约|买/卖|投/保|成交价|手数|成交额|开/平|手续费|平仓盈亏|成交序号|\n";
    s += "---------------------------------------------------------------------------------------\n";
    // The values follow the order of the heading above, and both must change together. The
    // temporaries behind the c_str() calls live until the end of the statement, so their pointers
    // hold during the formatting.
    for (const StatementTrade& t : d.trades)
        s += Fmt("|%d|%s|%s|%s|%s|%s|%.2f|%d|%.2f|%s|%.2f|%.2f|%s|\n", t.date,
                 ExchangeName(t.exchange).c_str(), NoBlanks(t.product).c_str(), t.contract.c_str(),
                 Side(t.direction), Hedge(t.hedge), t.price, t.volume, t.amount, OpenClose(t.offset), t.fee,
                 t.closeProfit, t.tradeNo.c_str());
    // The lots are added in an int of their own, since Sum works on double members only.
    int lots = 0;
    for (const StatementTrade& t : d.trades)
        lots += t.volume;
    // The blank cells keep the totals under their columns: six of them put the lots in the eighth
    // cell, below 手数. The count is cast because %d expects an int while size() returns a wider
    // type.
    s += Fmt("|共%d条| | | | | | |%d|%.2f| |%.2f|%.2f| |\n\n", static_cast<int>(d.trades.size()), lots,
             Sum(d.trades, &StatementTrade::amount), Sum(d.trades, &StatementTrade::fee),
             Sum(d.trades, &StatementTrade::closeProfit));
    s += "转让明细\n";
    s += "|转让日期|交易所|品种|合约|开仓日期|买/卖|手数|开仓价|转让价|转让盈亏|昨结算|\n";
    s += "---------------------------------------------------------------------------------------\n";
    for (const StatementClosing& c : d.closings)
        s += Fmt("|%d|%s|%s|%s|%d|%s|%d|%.2f|%.2f|%.2f|%.2f|\n", c.closeDate,
                 ExchangeName(c.exchange).c_str(), NoBlanks(c.product).c_str(), c.contract.c_str(),
                 c.openDate, Side(c.direction), c.volume, c.openPrice, c.closePrice, c.profit, c.preSettle);
    // This table's closing row carries just the number of rows; no column is added up.
    s += Fmt("|共%d条| | | | | | | | | | |\n\n", static_cast<int>(d.closings.size()));
    s += "持仓汇总\n";
    s += "|品种|合约|买持|买均价|卖持|卖均价|昨结算|今结算|持仓盯市盈亏|保证金占用|投/保|\n";
    s += "---------------------------------------------------------------------------------------\n";
    // One row holds both sides of a contract, the bought lots with their average price and then
    // the sold ones.
    for (const StatementPosition& p : d.positions)
        s += Fmt("|%s|%s|%d|%.2f|%d|%.2f|%.2f|%.2f|%.2f|%.2f|%s|\n", NoBlanks(p.product).c_str(),
                 p.contract.c_str(), p.buyQty, p.buyAvg, p.sellQty, p.sellAvg, p.preSettle, p.settle,
                 p.profit, p.margin, Hedge(p.hedge));
    s += Fmt("|共%d条| | | | | | | | | | |\n", static_cast<int>(d.positions.size()));
    return s;
}

// ---- Layout C: blank-separated tables, labelled funds lines.
std::string LayoutC(const std::string& account, const std::string& holder, const DayRecord& d) {
    const StatementFunds& f = d.funds;
    std::string s;
    s += "                    交易结算单\n";
    s += Fmt("客户号:%s 客户名称:%s\n", account.c_str(), NoBlanks(holder).c_str());
    s += Fmt("日  期:%d\n\n", d.date);
    // The amounts have no fixed width here, unlike those of LayoutD; the labels with their colons
    // tell the figures apart.
    s += Fmt("上日结存: %.2f  当日结存: %.2f  可用资金: %.2f\n", f.preBalance, f.balance, f.available);
    // The risk figure goes out without a percent sign in this layout.
    s += Fmt("出入金: %.2f  客户权益: %.2f  风险度: %.2f\n", f.deposit - f.withdraw, f.balance, f.Risk());
    s += Fmt("手续费: %.2f  保证金占用: %.2f  追加保证金: %.2f\n", f.commission, f.margin, 0.0);
    s += Fmt("转让盈亏: %.2f  交割保证金: %.2f  追加保证金: %.2f\n", f.closeProfit, 0.0, 0.0);
    s += Fmt("持仓盈亏: %.2f\n\n", f.positionProfit);
    s += "成交记录\n";
    s += "成交日期 交易所 品种 合约 买卖 成交价 手数 开平 成交额 手续费 投保 平仓盈亏\n";
    // Blanks are the only separators, so a value that is empty or contains a blank would shift
    // every column after it. That is why the product passes through NoBlanks.
    for (const StatementTrade& t : d.trades)
        s += Fmt("%d %s %s %s %s %.2f %d %s %.2f %.2f %s %.2f\n", t.date, ExchangeName(t.exchange).c_str(),
                 NoBlanks(t.product).c_str(), t.contract.c_str(), Side(t.direction), t.price, t.volume,
                 OpenClose(t.offset), t.amount, t.fee, Hedge(t.hedge), t.closeProfit);
    s += Fmt("共%d条\n\n", static_cast<int>(d.trades.size()));
    s += "转让明细\n";
    s += "转让日期 交易所 品种 合约 成交序号 买卖 转让价 开仓日期 开仓价 手数 昨结算 转让盈亏\n";
    // A closing without a trade number gets "-" in its place, which keeps the remaining columns
    // where the heading puts them.
    for (const StatementClosing& c : d.closings)
        s += Fmt("%d %s %s %s %s %s %.2f %d %.2f %d %.0f %.2f\n", c.closeDate,
                 ExchangeName(c.exchange).c_str(), NoBlanks(c.product).c_str(), c.contract.c_str(),
                 c.tradeNo.empty() ? "-" : c.tradeNo.c_str(), Side(c.direction), c.closePrice, c.openDate,
                 c.openPrice, c.volume, c.preSettle, c.profit);
    s += Fmt("共%d条\n\n", static_cast<int>(d.closings.size()));
    s += "持仓汇总\n";
    s += "交易所 品种 合约 买持 买均价 卖持 卖均价 昨结算 今结算 持仓盈亏 交易保证金 保证金占用 投保\n";
    s += "--------------------------------------------------------------------------------\n";
    // p.margin is passed twice on purpose of the heading, which has two margin columns, 交易保证金 and
    // 保证金占用; both show the same figure.
    for (const StatementPosition& p : d.positions)
        s += Fmt("%s %s %s %d %.2f %d %.2f %.2f %.2f %.2f %.2f %.2f %s\n", ExchangeName(p.exchange).c_str(),
                 NoBlanks(p.product).c_str(), p.contract.c_str(), p.buyQty, p.buyAvg, p.sellQty, p.sellAvg,
                 p.preSettle, p.settle, p.profit, p.margin, p.margin, Hedge(p.hedge));
    s += Fmt("共%d条\n", static_cast<int>(d.positions.size()));
    return s;
}

// ---- Layout A: client bill sections, the funds as one row of figures.
std::string LayoutA(const std::string& account, const std::string& holder, const DayRecord& d) {
    const StatementFunds& f = d.funds;
    std::string s;
    s += Fmt("客户帐单_交易编码：%s\n", account.c_str());
    s += Fmt("资产帐号：%s\n", account.c_str());
    s += "资产帐号  客户名称  结算日期  币种\n";
    s += "--------------------------------------------------\n";
    s += Fmt("%s  %s  %d  人民币\n\n", account.c_str(), NoBlanks(holder).c_str(), d.date);
    s += "客户帐单_资金清单\n";
    s += "期初权益 入金 出金 手续费 转让盈亏 期末权益 可用资金 持仓盈亏 保证金占用 风险度 追加保证金\n";
    s += "--------------------------------------------------\n";
    // Eleven figures in the order of the heading, told apart by position alone. Deposits and
    // withdrawals stay separate here, and the last figure is a constant 0.00.
    s += Fmt("%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f%% %.2f\n\n", f.preBalance, f.deposit,
             f.withdraw, f.commission, f.closeProfit, f.balance, f.available, f.positionProfit, f.margin,
             f.Risk(), 0.0);
    s += "客户帐单_成交记录\n";
    s += "成交日期 交易所 商品 成交编号 买卖 成交价 手数 成交金额 开平 手续费\n";
    s += "--------------------------------------------------\n";
    // The 商品 column holds the contract code, and the product name is not printed in this layout.
    for (const StatementTrade& t : d.trades)
        s += Fmt("%d %s %s %s %s %.2f %d %.2f %s %.2f\n", t.date, ExchangeName(t.exchange).c_str(),
                 t.contract.c_str(), t.tradeNo.c_str(), Side(t.direction), t.price, t.volume, t.amount,
                 OpenClose(t.offset), t.fee);
    // The word 合计 stands alone as the end of the table, without a count or sums.
    s += "合计\n\n";
    s += "客户帐单_转让盈亏单\n";
    s += "转让日期 交易所 商品 转让编号 买卖 转让价 开仓价 手数 昨结算 转让盈亏 投保 开仓日期\n";
    s += "--------------------------------------------------\n";
    // The 投保 column is the fixed word 投机 for every closing, not a value taken from the record.
    for (const StatementClosing& c : d.closings)
        s += Fmt("%d %s %s %s %s %.2f %.2f %d %.2f %.2f %s %d\n", c.closeDate,
                 ExchangeName(c.exchange).c_str(), c.contract.c_str(),
                 c.tradeNo.empty() ? "-" : c.tradeNo.c_str(), Side(c.direction), c.closePrice, c.openPrice,
                 c.volume, c.preSettle, c.profit, "投机", c.openDate);
    s += "合计\n\n";
    s += "客户帐单_持仓盈亏单\n";
    s += "商品 买持 买均价 卖持 卖均价 结算价 昨结算 持仓盈亏 保证金占用\n";
    s += "--------------------------------------------------\n";
    for (const StatementPosition& p : d.positions)
        s += Fmt("%s %d %.2f %d %.2f %.2f %.2f %.2f %.2f\n", p.contract.c_str(), p.buyQty, p.buyAvg,
                 p.sellQty, p.sellAvg, p.settle, p.preSettle, p.profit, p.margin);
    s += "合计\n";
    return s;
}

// ---- Layout B: the futures bill of a day not settled yet, funds as labelled pairs.
std::string LayoutB(const std::string& account, const std::string& holder, const DayRecord& d) {
    const StatementFunds& f = d.funds;
    std::string s;
    // This first line sets the text apart from LayoutA, whose sections are otherwise much alike.
    s += "交易结算单（浮动）\n";
    s += Fmt("期货客户帐单_交易编码：%s\n", account.c_str());
    s += Fmt("资产帐号：%s\n", account.c_str());
    s += "资产帐号  客户名称  结算日期  币种\n";
    s += "--------------------------------------------------\n";
    s += Fmt("%s  %s  %d  人民币\n\n", account.c_str(), NoBlanks(holder).c_str(), d.date);
    s += "期货客户帐单_资金清单\n";
    s += "━━━━━━━━━━━━━━━━━━━━━━━━━\n";
    // The funds are labelled pairs on three lines. Position profit and risk are not among them,
    // though LayoutA prints both.
    s += Fmt("上日帐面资金: %.2f  期末权益: %.2f\n", f.preBalance, f.balance);
    s += Fmt("期间入金: %.2f  期间出金: %.2f  期间手续费: %.2f\n", f.deposit, f.withdraw, f.commission);
    s += Fmt("持仓保证金: %.2f  浮动转让盈亏: %.2f  可用资金: %.2f\n", f.margin, f.closeProfit, f.available);
    s += "--------------------------------------------------\n\n";
    s += "期货客户帐单_成交记录单\n";
    s += "成交日期 交易所 商品 成交编号 买卖 投保 成交价 手数 成交金额 开平 手续费\n";
    s += "--------------------------------------------------\n";
    for (const StatementTrade& t : d.trades)
        s += Fmt("%d %s %s %s %s %s %.2f %d %.2f %s %.2f\n", t.date, ExchangeName(t.exchange).c_str(),
                 t.contract.c_str(), t.tradeNo.c_str(), Side(t.direction), Hedge(t.hedge), t.price, t.volume,
                 t.amount, OpenClose(t.offset), t.fee);
    // The row starts with 0 where the trades have their date, and ends with the number of rows:
    // three trades give "0 合计 3".
    s += Fmt("0 合计 %d\n\n", static_cast<int>(d.trades.size()));
    s += "期货客户帐单_转让盈亏单\n";
    s += "转让日期 交易所 商品 成交编号 买卖 转让价 开仓价 手数 昨结算 转让盈亏\n";
    s += "--------------------------------------------------\n";
    // As in the other blank-separated tables, an empty trade number is written as "-" to hold its
    // column.
    for (const StatementClosing& c : d.closings)
        s += Fmt("%d %s %s %s %s %.2f %.2f %d %.2f %.2f\n", c.closeDate, ExchangeName(c.exchange).c_str(),
                 c.contract.c_str(), c.tradeNo.empty() ? "-" : c.tradeNo.c_str(), Side(c.direction),
                 c.closePrice, c.openPrice, c.volume, c.preSettle, c.profit);
    s += Fmt("0 合计 %d\n\n", static_cast<int>(d.closings.size()));
    s += "期货客户帐单_持仓盈亏单\n";
    s += "成交编号 商品 买持 买均价 卖持 卖均价 结算价 昨结算 持仓盈亏 保证金占用\n";
    s += "--------------------------------------------------\n";
    int n = 0;
    // The first column is a running number starting at 1, placed under the heading 成交编号. n appears
    // once in the call, so raising it inside the argument list does not depend on evaluation
    // order.
    for (const StatementPosition& p : d.positions)
        s += Fmt("%d %s %d %.2f %d %.2f %.2f %.2f %.2f %.2f\n", ++n, p.contract.c_str(), p.buyQty, p.buyAvg,
                 p.sellQty, p.sellAvg, p.settle, p.preSettle, p.profit, p.margin);
    s += "合计\n";
    return s;
}

} // namespace

// An id outside the list is returned unchanged, so a new exchange shows its raw id in the rows
// until a name is added.
std::string ExchangeName(const std::string& id) {
    if (id == "SHFE") return "上期所";
    if (id == "INE") return "能源中心";
    if (id == "DCE") return "大商所";
    if (id == "CZCE") return "郑商所";
    if (id == "CFFEX") return "中金所";
    if (id == "GFEX") return "广期所";
    return id;
}

// Kind 0 gives LayoutD and 1 gives LayoutC; both ignore floating. Any other kind, negative ones
// included, gives LayoutB for a floating statement and LayoutA for a settled one.
std::string StatementText(int kind, const std::string& account, const std::string& holder,
                          const DayRecord& day, bool floating) {
    std::string text;
    if (kind == 0)
        text = LayoutD(account, holder, day);
    else if (kind == 1)
        text = LayoutC(account, holder, day);
    else
        text = floating ? LayoutB(account, holder, day) : LayoutA(account, holder, day);
    // Converting last lets the layouts and helpers work on UTF-8 alone. The result is GBK bytes,
    // so UTF-8 text must not be appended to it afterwards.
    return plat::Utf8ToGbk(text);
}

} // namespace sim
