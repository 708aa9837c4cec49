// The cell texts of the trading lists.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeListCells.h"

#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/OrderEntryServices.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TraderApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the texts shown in the orders, trades and positions lists, and refreshes single position
// columns in place. The row functions return cells by position, so their order has to match the
// list's columns. Profit cells are worked out from the live quote, the contract's multiplier and
// the configured tax rate; stop cells come from a service the order entry may provide. A figure
// that cannot be computed is left as an empty text, and the update functions write that empty text
// over the old one.
template <size_t N> std::string Field(const char (&f)[N]) {
    return std::string(f, strnlen(f, N));
}

std::string Number(int v) {
    return std::to_string(v);
}

std::string Formatted(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    TrimPriceText(text);
    return text;
}

// The tax rate of the floating profit, [Parameter] TaxRate of the installation's usersetting.ini.
double TaxRate() {
    // Keeps the first 9 characters. Text that does not start with a number gives 0, so no tax is
    // taken off. The file is read again at each call, so a changed rate counts from the next
    // computation.
    std::string text =
        plat::IniReadString("Parameter", "TaxRate", "0", "..\\cfg\\usersetting.ini").substr(0, 9);
    return std::atof(text.c_str());
}

double QuotePrice(uint32_t value, uint32_t divisor) {
    // The no-value mark of a quote field counts as 0.
    if (value == 0x80000000u || divisor == 0) return 0;
    return static_cast<double>(value) / divisor;
}

} // namespace

// Accepts both an order's side and a position's side. The full-width space sets the two words at
// opposite edges of cells of equal width; an unknown value gives an empty cell.
const char* DirectionWord(char d) {
    if (d == DirectionCode::Buy || d == DirectionCode::Long) return "买　";
    if (d == DirectionCode::Sell || d == DirectionCode::Short) return "　卖";
    return "";
}

const char* OffsetWord(char offset) {
    switch (offset) {
    case OffsetCode::Open:
        return "订立";
    case OffsetCode::Close:
        return OffsetFlagName(OffsetCode::Close);
    case OffsetCode::ForceClose:
        return "强转";
    case OffsetCode::CloseToday:
        return "转今";
    case OffsetCode::CloseYesterday:
        return "转昨";
    case OffsetCode::CloseTodayFirst:
        return "转今优先";
    case OffsetCode::DesignatedClose:
        return "指定转让";
    default:
        return "";
    }
}

std::string PriceText(double price) {
    return Formatted("%.3f", price);
}

std::string MoneyText(double money) {
    return Formatted("%.2f", money);
}

std::vector<std::string> OrderRowCells(const CXemoOrderField& o) {
    std::string price;
    // A limit price of exactly 0 shows as a market order whatever the price type says, so this
    // test must come before the one for the best price.
    if (o.LimitPrice == 0 || o.PriceType == PriceTypeCode::Market)
        price = "市价";
    else if (o.PriceType == PriceTypeCode::Best)
        price = "最优价";
    else
        price = PriceText(o.LimitPrice);
    // Buffer lent to GetOrderStatusText; its result is copied into the cell before the buffer goes
    // away.
    char status[kOrderStatusTextSize];
    // Thirteen cells in column order, the eighth left empty. Dropping or inserting one would shift
    // the texts after it into the wrong columns.
    return {Field(o.InsertTime),
            Field(o.Contract),
            DirectionWord(o.Direction),
            OffsetWord(o.OffsetFlag),
            price,
            Number(o.Volume),
            Number(o.VolumeTraded),
            std::string(),
            GetOrderStatusText(o, status),
            Field(o.CancelTime),
            Utf8OfField(o.StatusText),
            HedgeFlagName(o.HedgeFlag),
            o.OrderStatus == OrderStatusCode::OpenTrigger ? std::string("-") : Field(o.OrderRef)};
}

std::vector<std::string> TradeRowCells(const Trade_Lite& t) {
    return {Field(t.TradeTime),         Field(t.Contract),       DirectionWord(t.Direction),
            OffsetWord(t.OffsetFlag),   PriceText(t.TradePrice), Number(t.TradeVolume),
            HedgeFlagName(t.HedgeFlag), Field(t.OrderRef)};
}

// Cells: held lots, lots not frozen, average opening price, average holding price, floating
// profit, holding profit. It returns early as soon as an input is missing, leaving the later cells
// empty; a row of no lots gets just the first two.
std::vector<std::string> PositionFigureCells(const InvestorPosition_Lite& row, bool settlementStandsIn) {
    std::vector<std::string> cells(6);
    cells[0] = Number(row.Quantity);
    cells[1] = Number(row.Quantity - row.FrozenQty);
    if (row.Quantity <= 0) return cells;
    cells[2] = PriceText(row.OpenAvgPrice);
    if (row.HoldAvgPrice != 0) cells[3] = PriceText(row.HoldAvgPrice);
    const CContractInfo* entry = FindContract(row.Contract);
    if (!entry) return cells;
    const STKINFO* info = entry->Security.GetInfo();
    const STKQUOTE* q = entry->Security.GetQuote();
    if (!info || !q) return cells;
    double mark = QuotePrice(q->last, info->divisor);
    // Before the first trade of the day the previous close stands in for the last price, or the
    // previous settlement if the caller asks for it.
    if (mark == 0) mark = QuotePrice(settlementStandsIn ? q->prevSettle : q->prevClose, info->divisor);
    if (mark == 0) return cells;
    // The sign makes a falling price a gain for a short.
    const double d = row.Direction == DirectionCode::Long ? 1 : -1;
    const double units = static_cast<double>(row.Quantity) * entry->VolumeMultiple;
    // Example: long 3 lots, multiplier 10, opened at 3500, held at 3510, mark 3520, tax rate 20.
    // Units are 30, so the floating profit is 20 * 30 * 80 * 0.01 = 480. The holding profit takes
    // no tax: 10 * 30 = 300.
    cells[4] = MoneyText(d * (mark - row.OpenAvgPrice) * units * (100 - TaxRate()) * 0.01);
    if (row.HoldAvgPrice != 0) cells[5] = MoneyText(d * (mark - row.HoldAvgPrice) * units);
    return cells;
}

void UpdatePositionProfitColumns(const STKPTR& security) {
    TradePanelView& view = TradeView();
    const PositionRowSpan held = PositionRowsOf(security);
    if (held.count == 0) return;
    // Rows are addressed by position index here. The smaller of the two counts guards against a
    // list that has not yet been filled to match Positions.
    const int rows = std::min(view.ListCount(TradeList::Positions), Positions.GetCount());
    for (int k = 0; k < held.count; ++k) {
        const int i = held.rows[k];
        if (i >= rows) continue;
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        // Checks the row against the security again, so an index that now belongs to another
        // position does not get a foreign profit.
        if (row.Quantity <= 0 || row.Security.market != security.market ||
            row.Security.index != security.index)
            continue;
        if (!FindContract(row.Contract)) continue;
        const std::vector<std::string> cells = PositionFigureCells(row);
        view.SetListCell(TradeList::Positions, i, POSITION_COL_FLOATING, cells[4]);
        view.SetListCell(TradeList::Positions, i, POSITION_COL_HOLDING, cells[5]);
    }
}

// Returns the nearest stop and the nearest profit target as "price/lots". Both stay empty when the
// order entry provides no nearestStops.
std::vector<std::string> PositionStopCells(const InvestorPosition_Lite& row) {
    std::vector<std::string> cells(2);
    auto& nearest = OrderEntry().nearestStops;
    if (!nearest) return cells;
    double stop = 0, profit = 0;
    int stopQty = 0, profitQty = 0;
    nearest(row, &stop, &stopQty, &profit, &profitQty);
    // Two decimals serve when the contract or its security information is missing.
    int decimals = 2;
    if (const CContractInfo* e = FindContract(row.Contract))
        if (const STKINFO* info = e->Security.GetInfo()) decimals = info->decimals;
    auto cell = [decimals](double price, int qty) {
        // A quantity of 0 means there is no such stop, so the cell is blank rather than "0.00/0".
        // A stop at 3480 for 2 lots with one decimal reads "3480.0/2".
        if (qty == 0) return std::string();
        char text[64];
        std::snprintf(text, sizeof(text), "%.*f/%i", decimals, price, qty);
        return std::string(text);
    };
    cells[0] = cell(stop, stopQty);
    cells[1] = cell(profit, profitQty);
    return cells;
}

// A negative listRow goes through the whole list; otherwise that one row is checked, and nothing
// happens if it lies beyond the end.
void UpdatePositionStopColumns(const InvestorPosition_Lite& position, int listRow) {
    TradePanelView& view = TradeView();
    const int rows = view.ListCount(TradeList::Positions);
    for (int r = listRow < 0 ? 0 : listRow; r < rows && (listRow < 0 || r == listRow); ++r) {
        // Unlike the profit columns, the row is resolved through its item data, so this does not
        // depend on list order.
        const intptr_t index = view.ListData(TradeList::Positions, r);
        if (index < 0 || index >= Positions.GetCount()) continue;
        const InvestorPosition_Lite& row = Positions.GetData()[index];
        // PositionPart is not compared, so today's and earlier parts of the same holding are both
        // refreshed. Each takes its figures from its own row, not from the position passed in.
        if (row.Direction != position.Direction || row.HedgeFlag != position.HedgeFlag ||
            !SameContractCode(row.Contract, position.Contract))
            continue;
        const std::vector<std::string> cells = PositionStopCells(row);
        view.SetListCell(TradeList::Positions, r, POSITION_COL_STOP, cells[0]);
        view.SetListCell(TradeList::Positions, r, POSITION_COL_PROFIT, cells[1]);
    }
}

namespace {

// The trade systems that buy and sell goods (ZHENGDA, SSEFC) have words of their own for the positions;
// every other system, and a library that does not name its system, has the futures words.
bool GoodsTradeSystem() {
    // Zeroed first, so a library without the call leaves an empty name, which matches neither
    // system and selects the futures words.
    char name[kTradeShortNameSize + 8] = {};
    if (TraderApi().GetShortNameOfTradeSystem) TraderApi().GetShortNameOfTradeSystem(name);
    const std::string shortName(name, strnlen(name, kTradeShortNameSize));
    return shortName == "ZHENGDA" || shortName == "SSEFC";
}

} // namespace

// The library is asked anew at each call, so a caption built after another library is bound gets
// the right word; one already shown must be set again.
std::string HoldingVolumeCaption() {
    return GoodsTradeSystem() ? "购货量" : "订货量";
}

std::string AvailableVolumeCaption() {
    return GoodsTradeSystem() ? "可用" : "可转";
}

std::string AveragePriceCaption() {
    return GoodsTradeSystem() ? "订立均价" : "订货均价";
}
