// The simulated broker: accounts, matching, positions, funds, settlement, banks and scenarios.
#include "Broker.h"

#include "Statements.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace sim {

using vt::EventForm;

namespace {

constexpr uint16_t kFailed = 1;
constexpr uint16_t kNoneLeft = 4; // the status of an answer that has nothing to give

// Fills a fixed record field: the rest is zeroed and text too long is cut to N - 1 bytes, so the
// field always ends with a zero byte.
template <size_t N> void Put(char (&dst)[N], const std::string& s) {
    std::memset(dst, 0, N);
    std::memcpy(dst, s.data(), std::min(s.size(), N - 1));
}

// Reads at most N bytes, so a field a client filled to the brim without a closing zero is still
// read within its bounds.
template <size_t N> std::string Get(const char (&src)[N]) {
    return std::string(src, strnlen(src, N));
}

// Splits a time packed as hhmmss: 93005 gives 9, 930 % 100 = 30 and 5, printed as 09:30:05.
std::string TimeText(int hhmmss) {
    char b[16];
    std::snprintf(b, sizeof(b), "%02d:%02d:%02d", hhmmss / 10000, hhmmss / 100 % 100, hhmmss % 100);
    return b;
}

BrokerEvent Text(uint16_t type, uint16_t status, const std::string& utf8) {
    return BrokerEvent{type, status, 0, vt::FORM_TEXT, G(utf8)};
}

// The payload is the struct's memory as it stands, so the record's layout is the wire format and T
// must be plain data without pointers.
template <typename T> BrokerEvent Record(uint16_t type, const T& r) {
    return BrokerEvent{type, 0, 0, vt::FORM_BYTES, std::string(reinterpret_cast<const char*>(&r), sizeof(T))};
}

// An event with an empty payload closes a list of records of the same type. List handlers send it
// even when nothing was listed, so the client knows the answer is complete.
BrokerEvent End(uint16_t type) {
    return BrokerEvent{type, 0, 0, vt::FORM_BYTES, std::string()};
}

bool IsBuy(char direction) {
    return direction == DirectionCode::Buy;
}

double Round2(double v) {
    return std::round(v * 100) / 100;
}

// An order of the current day. f is the record the client sees, and the other fields are the
// broker's own bookkeeping. Finished and rejected orders stay in the list with working false until
// Settle clears it.
struct OrderState {
    CXemoOrderField f{};
    // Points into a listing the broker keeps, and is not moved when the listings roll. Old
    // listings therefore have to stay alive at least until Settle has cleared the orders.
    const TradeContract* c = nullptr;
    int64_t insertMs = 0;
    double marginPerLot = 0, feePerLot = 0; // frozen per lot still open
    int frozenOlder = 0, frozenToday = 0;   // closing lots held on the position's parts
    bool working = false;
    // The order as last reported to the client. ApplyFill sends it again after newer reports when
    // the scenario asks for late ones; an empty OrderRef in it means nothing was reported yet.
    CXemoOrderField lastReport{};
};

// Lots of one contract, direction and hedge flag, split into those carried over from earlier days
// and those opened today, because the two are valued, closed and charged differently. Costs are
// price times lots without the multiplier, so cost divided by lots is the average price. The
// frozen counts are the lots that working closing orders have reserved in each part.
struct PositionState {
    const TradeContract* c = nullptr;
    char direction = DirectionCode::Long;
    char hedge = HedgeCode::Speculation;
    int olderQty = 0, todayQty = 0, olderFrozen = 0, todayFrozen = 0;
    double olderOpenCost = 0; // open price x lots of the older part (shown as the open average)
    int olderOpenDate = 0;
    double todayCost = 0; // open price x lots of today's part
    int Qty() const { return olderQty + todayQty; }
};

struct TransferRecord {
    int serial = 0;
    bool in = true;
    double amount = 0;
    std::string bankName;
    int ymd = 0, hhmmss = 0;
};

// One investor's state. The money sums, orders, fills and statement rows belong to the trading day
// in day, and Settle turns them into a history entry and empties them. Positions, transfers,
// nextRef and the definition with its passwords and bank balances carry on from day to day.
struct AccountState {
    AccountDef def;
    int day = 0;
    double preBalance = 0, deposit = 0, withdraw = 0, closeProfit = 0, commission = 0;
    std::vector<OrderState> orders;
    std::vector<CXemoTradeField> trades;
    // The same fills as trades, kept in the form the statements print; ApplyFill adds to both
    // lists together.
    std::vector<StatementTrade> tradeRows;
    std::vector<StatementClosing> closings;
    std::vector<PositionState> positions;
    // The trading day whose login statement was confirmed. Once day moves on the two differ, and
    // Login asks for a confirmation again.
    int confirmedDay = 0;
    int nextRef = 1;
    std::map<int, DayRecord> history;
    std::vector<TransferRecord> transfers;
};

} // namespace

struct Broker::Impl {
    std::mutex mutex;
    std::map<std::string, AccountState> accounts;
    Sink sink;
    // Shared by the accounts and not restarted with a new day, so trade, exchange order and
    // transfer numbers do not repeat within a run.
    int tradeSeq = 0, exchangeSeq = 0, transferSeq = 0;
    std::vector<std::pair<std::string, BrokerEvent>> pending; // for the sink, sent after the lock
};

// ---------------------------------------------------------------------------------------------------

namespace {

// What one call works with: the settings, the price feed and one reading of the clock, so that
// everything done in the call sees the same moment. It holds references, so it must not outlive
// the call or the account map entry its investor id comes from.
struct Ctx {
    const BrokerConfig& cfg;
    MarketFeed& feed;
    int64_t now;
    ChinaTime t;
    Broker::Impl& impl;
    const std::string& investor;
    bool replay = false; // a past day is being played: its settlements come from the model
};

// Products without terms of their own use the default ones. The result refers into the settings
// and is not a copy.
const ProductTerms& TermsOf(const BrokerConfig& cfg, const TradeContract* c) {
    auto it = cfg.terms.find(c->product);
    return it == cfg.terms.end() ? cfg.defaultTerms : it->second;
}

// The commission of one fill, rounded to cents. By lot, a rate of 3 for 2 lots gives 6.00; by
// turnover, a rate of 0.0001 on 2 lots at 3500 with multiplier 10 gives 0.0001 x 70000 = 7.00.
double Fee(const BrokerConfig& cfg, const TradeContract* c, char kind, double price, int lots) {
    // Options pay their own commission, per lot as the exchanges charge it.
    const FeeRule& r = c->option ? cfg.optionFee : TermsOf(cfg, c).fee;
    // The kinds are 'o' for opening and 't' for closing lots opened today; any other letter takes
    // the rate for closing older lots.
    double rate = kind == 'o' ? r.open : kind == 't' ? r.closeToday : r.close;
    return Round2(r.perLot ? rate * lots : rate * price * lots * c->multiplier);
}

// Left unrounded, as callers add several of these before rounding. Two lots at 3500 with
// multiplier 10 and a 10% rate hold 7000.
double Margin(const BrokerConfig& cfg, const TradeContract* c, double price, int lots) {
    return price * lots * c->multiplier * TermsOf(cfg, c).marginRate;
}

// What an option position holds per lot, as the exchanges set it. The account is valued at the option's
// price (its position profit counts from the premium paid or received), so the buyer's hold is the
// premium at that price (the buyer pays the premium), and the seller's the exchange's margin beyond the
// premium: the greater of the underlying's margin less half the amount the option is out of the money, and
// half the underlying's margin. optionPrice: the option's price; underlying: its underlying's.
double OptionMarginPerLot(const BrokerConfig& cfg, const TradeContract* c, bool held, double optionPrice,
                          double underlying) {
    if (held) return optionPrice * c->multiplier;
    // Example for a written call, strike 4000, underlying 3900, multiplier 100, rate 12%: the
    // underlying's margin is 46800 and the option is 10000 out of the money, so max(46800 - 5000,
    // 23400) = 41800 is held. With strike 4600 the first term falls to 11800 and the floor of
    // 23400 applies.
    const double futures = underlying * c->multiplier * TermsOf(cfg, c).marginRate;
    const double outOfMoney =
        std::max(0.0, c->call ? c->strike - underlying : underlying - c->strike) * c->multiplier;
    return std::max(futures - 0.5 * outOfMoney, 0.5 * futures);
}

// The pointer goes into a.positions and is good only until TakePosition adds an entry. Positions
// closed down to zero lots are found too, as they stay in the list until Settle removes them.
PositionState* FindPosition(AccountState& a, const std::string& code, char direction, char hedge) {
    for (PositionState& p : a.positions)
        if (p.c->code == code && p.direction == direction && p.hedge == hedge) return &p;
    return nullptr;
}

// Finds the position or creates an empty one. Creating may reallocate the vector and sorts it, so
// references and pointers to other positions taken earlier are no longer valid afterwards.
PositionState& TakePosition(AccountState& a, const TradeContract* c, char direction, char hedge) {
    if (PositionState* p = FindPosition(a, c->code, direction, hedge)) return *p;
    PositionState p;
    p.c = c;
    p.direction = direction;
    p.hedge = hedge;
    a.positions.push_back(p);
    // Keeps the list ordered by contract code and then direction, which is the order in which the
    // client and the statements get the positions.
    std::sort(a.positions.begin(), a.positions.end(), [](const PositionState& x, const PositionState& y) {
        return x.c->code != y.c->code ? x.c->code < y.c->code : x.direction < y.direction;
    });
    // Looked up again because the sort may have moved the new entry away from the end.
    return *FindPosition(a, c->code, direction, hedge);
}

MarketQuote QuoteOf(Ctx& x, const TradeContract* c) {
    return x.feed.Current(*c, x.now);
}

// The price positions are valued at: the last price, else the previous settlement.
double MarkPrice(const MarketQuote& q) {
    return q.valid && q.last > 0 ? q.last : q.preSettle;
}

// The underlying's price an option's margin is counted from: the settlement when settling, else its mark.
double UnderlyingPrice(Ctx& x, const TradeContract* c, bool settle, int day) {
    if (!c->underlying) return 0;
    return settle ? x.feed.Settlement(*c->underlying, day) : MarkPrice(QuoteOf(x, c->underlying.get()));
}

// The margin an opening order holds per lot (a bought option: its premium at the order's price).
double OpenMarginPerLot(Ctx& x, const TradeContract* c, bool buy, double price) {
    // A future needs margin on the order's own price. For a written option the underlying's
    // current mark counts as well; the day passed along as 0 is not used when not settling.
    if (!c->option) return Margin(x.cfg, c, price, 1);
    return OptionMarginPerLot(x.cfg, c, buy, price, UnderlyingPrice(x, c, false, 0));
}

// The margin of a position: futures on the older part at the previous settlement and on today's at the open
// prices (settled: all at the settlement price); options at the price they are valued at.
double PositionMargin(Ctx& x, const PositionState& p, bool settle, double pre, double mark, int day) {
    // For a live future with 2 older lots, previous settlement 3500, and 1 lot opened today at
    // 3520, multiplier 10 and 10%, this is 7000 + 3520 = 10520. An option is held at one price for
    // older and new lots alike.
    if (p.c->option)
        return OptionMarginPerLot(x.cfg, p.c, p.direction == DirectionCode::Long, mark,
                                  UnderlyingPrice(x, p.c, settle, day)) *
               p.Qty();
    return settle ? Margin(x.cfg, p.c, mark, p.Qty())
                  : Margin(x.cfg, p.c, pre, p.olderQty) + p.todayCost * p.c->multiplier * TermsOf(x.cfg, p.c).marginRate;
}

// Works the account's funds out afresh from its positions, orders and day sums; nothing is stored,
// so the figures follow the quote of the moment. With settle set the prices are the settlements of
// a.day instead. When rows is given, a statement row is added for each position that still has
// lots.
StatementFunds ComputeFunds(Ctx& x, AccountState& a, bool settle, std::vector<StatementPosition>* rows) {
    StatementFunds f;
    f.preBalance = a.preBalance;
    f.deposit = a.deposit;
    f.withdraw = a.withdraw;
    f.commission = a.commission;
    f.closeProfit = a.closeProfit;
    for (const PositionState& p : a.positions) {
        if (p.Qty() <= 0) continue;
        MarketQuote q = QuoteOf(x, p.c);
        // Settling values the day from the settlement before it to its own.
        double pre = settle ? x.feed.Settlement(*p.c, PrevWeekday(a.day)) : q.preSettle;
        double mark = settle ? x.feed.Settlement(*p.c, a.day) : MarkPrice(q);
        int sign = p.direction == DirectionCode::Long ? 1 : -1;
        // Older lots gain from the previous settlement, today's from their open price. Long, 2
        // older lots with pre 3500, 1 lot opened today at 3520, mark 3530, multiplier 10: (30 x 2
        // + 3530 - 3520) x 10 = 700.
        double profit =
            sign * ((mark - pre) * p.olderQty + mark * p.todayQty - p.todayCost) * p.c->multiplier;
        double margin = PositionMargin(x, p, settle, pre, mark, a.day);
        // The totals add the unrounded values and are rounded once after the loop, so cents lost
        // in single rows do not pile up.
        f.positionProfit += profit;
        f.margin += margin;
        if (rows) {
            StatementPosition r;
            r.exchange = p.c->exchange;
            r.product = p.c->name;
            r.contract = p.c->code;
            r.hedge = p.hedge;
            // The open average covers both parts at their original open prices, unlike the profit,
            // which counts older lots from the previous settlement.
            double avg = p.Qty() > 0 ? (p.olderOpenCost + p.todayCost) / p.Qty() : 0;
            (sign > 0 ? r.buyQty : r.sellQty) = p.Qty();
            (sign > 0 ? r.buyAvg : r.sellAvg) = avg;
            r.preSettle = pre;
            r.settle = mark;
            r.profit = Round2(profit);
            r.margin = Round2(margin);
            rows->push_back(r);
        }
    }
    double frozen = 0, frozenFee = 0;
    for (const OrderState& o : a.orders) {
        // At the settlement the day's orders have ended: nothing stays frozen for them.
        if (!o.working || settle) continue;
        // Just the lots not yet filled stay frozen: an order for 5 with 2 traded holds 3. Closing
        // orders have no margin per lot and freeze at most their fee.
        int open = o.f.Volume - o.f.VolumeTraded;
        frozen += o.marginPerLot * open;
        frozenFee += o.feePerLot * open;
    }
    f.positionProfit = Round2(f.positionProfit);
    f.margin = Round2(f.margin);
    // Position profit counts in the balance before it is realised. At settlement this balance
    // becomes the next day's preBalance, so tomorrow's profit must start from today's settlement
    // price.
    f.balance =
        Round2(f.preBalance + f.deposit - f.withdraw + f.closeProfit + f.positionProfit - f.commission);
    // Can be negative when the market moves against the account. Callers that show or hand out
    // withdrawable money clamp it at zero.
    f.available = Round2(f.balance - f.margin - frozen - frozenFee);
    return f;
}

// The same sum that ComputeFunds takes off the available funds, for the places that show it on its
// own.
double FrozenMargin(const AccountState& a) {
    double s = 0;
    for (const OrderState& o : a.orders)
        if (o.working) s += o.marginPerLot * (o.f.Volume - o.f.VolumeTraded);
    return s;
}

double FrozenFee(const AccountState& a) {
    double s = 0;
    for (const OrderState& o : a.orders)
        if (o.working) s += o.feePerLot * (o.f.Volume - o.f.VolumeTraded);
    return s;
}

// The day's statement as it stands: the running one when settle is false, the final one when true.
// The rows are copied, so the record stays whole after Settle clears the account's lists.
DayRecord LiveRecord(Ctx& x, AccountState& a, bool settle) {
    DayRecord d;
    d.date = a.day;
    d.funds = ComputeFunds(x, a, settle, &d.positions);
    d.trades = a.tradeRows;
    d.closings = a.closings;
    return d;
}

// Declared ahead because Deliver closes positions through it.
void CloseLots(Ctx& x, AccountState& a, PositionState& p, bool today, int lots, double price, OrderState& o,
               double* profitOut, double* feeOut);

// The day a position in a contract ends with: its last trading day. A commodity future still held then is
// delivered in cash at its final settlement, as the index futures are (the local accounts trade the nearest
// month, which the exchanges' rules for private accounts would shut them out of in its delivery month).
int PositionEndYmd(const TradeContract& c) {
    // Zero means the contract has no known last day, and Deliver then leaves its positions alone.
    return c.instrument ? c.instrument->lastTradingYmd : 0;
}

// At the close of the day a position ends with, it is closed at the contract's final settlement price
// (an index future's delivery price, a commodity future's settlement, an option's value at its underlying's
// final settlement: nothing out of the money), with its profit booked and its margin released. An option in
// the money on a futures contract is exercised: its holder gets the future (long for a call, short for a
// put), its writer the other side, both at the future's settlement price; index options are settled in cash.
void Deliver(Ctx& x, AccountState& a) {
    // A copy of the context with replay set, so CloseLots takes the previous settlement of the day
    // being settled and not the live quote, which may already belong to a later day.
    Ctx y{x.cfg, x.feed, x.now, x.t, x.impl, x.investor, true};
    struct Exercised {
        const TradeContract* c;
        char direction, hedge;
        int lots;
        double price;
    };
    // Exercised options are noted here and booked after the loop: TakePosition may grow and sort
    // a.positions, which must not happen while it is being walked.
    std::vector<Exercised> exercised;
    for (PositionState& p : a.positions) {
        const int end = PositionEndYmd(*p.c);
        // A day later than the end also counts, so a position that got past its last day is still
        // closed at the next settlement.
        if (p.Qty() <= 0 || !end || a.day < end) continue;
        const double price = x.feed.Settlement(*p.c, a.day);
        const bool isLong = p.direction == DirectionCode::Long;
        OrderState o;
        // CloseLots needs just the direction from the order, to put it in the statement row: a
        // long position is closed by a sale.
        o.f.Direction = isLong ? DirectionCode::Sell : DirectionCode::Buy;
        double profit = 0, fee = 0;
        // Read before closing, since CloseLots takes the lots off the position and the exercise
        // below still needs their number.
        const int older = p.olderQty, today = p.todayQty, lots = p.Qty();
        // CloseLots takes the closed lots off the frozen counts too. Marking the whole position
        // frozen first makes both counts end at zero, whatever the day's orders had reserved.
        p.olderFrozen = older;
        p.todayFrozen = today;
        if (older > 0) CloseLots(y, a, p, false, older, price, o, &profit, &fee);
        if (today > 0) CloseLots(y, a, p, true, today, price, o, &profit, &fee);
        // Just the profit is booked; the fee CloseLots worked out is left aside, so delivery adds
        // no commission.
        a.closeProfit += profit;
        const TradeContract* u = p.c->underlying.get();
        // On its last day an option settles at its value against the underlying, so a price above
        // zero means in the money. Options whose underlying is not a future end with the cash
        // closing above.
        if (p.c->option && price > 0 && u && u->instrument && u->instrument->kind == InstrumentKind::Future) {
            // True for a held call and for a written put: both end long in the future. A written
            // call (false == true) and a held put (true == false) end short.
            const bool longFuture = isLong == p.c->call;
            exercised.push_back({u, longFuture ? DirectionCode::Long : DirectionCode::Short, p.hedge, lots,
                                 x.feed.Settlement(*u, a.day)});
        }
    }
    for (const Exercised& e : exercised) {
        PositionState& f = TakePosition(a, e.c, e.direction, e.hedge);
        // The future enters as lots opened today at its settlement price. The settlement that
        // follows values it at that same price, so the exercise itself brings no position profit.
        f.todayQty += e.lots;
        f.todayCost += e.price * e.lots;
    }
}

// Closes the account's day: the contracts that end with it are delivered, exercised or lapse; the
// settlement figures are kept as the day's statement; positions become older positions at the
// settlement price; the orders and fills of the day go.
void Settle(Ctx& x, AccountState& a) {
    // Delivery comes first so that its closings, profits and new futures are already in the
    // statement built next.
    Deliver(x, a);
    DayRecord d = LiveRecord(x, a, true);
    a.history[a.day] = d;
    a.preBalance = d.funds.balance;
    for (PositionState& p : a.positions) {
        // The open cost keeps the original open prices for the open average. The settlement price
        // needs no place here, because the next day's profit reads it from the feed as the
        // previous settlement.
        p.olderOpenCost += p.todayCost;
        // Tested before the lots are merged: a position that already had older lots keeps its
        // earlier open date.
        if (p.todayQty > 0 && p.olderQty == 0) p.olderOpenDate = a.day;
        p.olderQty += p.todayQty;
        p.todayQty = 0;
        p.todayCost = 0;
        // The orders that held these lots are cleared below, so no lot may stay reserved for them.
        p.olderFrozen = p.todayFrozen = 0;
    }
    // Positions closed during the day were kept with zero lots until now, and leave the list here.
    a.positions.erase(std::remove_if(a.positions.begin(), a.positions.end(),
                                     [](const PositionState& p) { return p.Qty() <= 0; }),
                      a.positions.end());
    // Orders still working end silently with the day; no cancel report is sent for them.
    a.orders.clear();
    a.trades.clear();
    a.tradeRows.clear();
    a.closings.clear();
    a.deposit = a.withdraw = a.closeProfit = a.commission = 0;
}

// Brings an account up to the current trading day before it is used. Outside a trading day
// TradingDayOf gives 0 and the account stays on its last one. The calls that use it roll the
// listings first, so surviving positions already point to the new contracts while ended ones still
// have their old ones to be settled with.
void EnsureDay(Ctx& x, AccountState& a) {
    int day = TradingDayOf(x.t);
    if (day == 0 || day == a.day) return;
    // Each trading day passed is settled in turn (the contracts that ended on one of them with it).
    for (int i = 0; a.day != 0 && day > a.day && i < 260; ++i) {
        Settle(x, a);
        a.day = NextWeekday(a.day);
    }
    a.day = day;
}

// Queues the event instead of sending it: the broker's mutex is held here, and a sink that called
// back into the broker would deadlock on it.
void Emit(Ctx& x, const BrokerEvent& e) {
    x.impl.pending.emplace_back(x.investor, e);
}

// Sends the order's current record as type 21 and remembers it, so each use must come after the
// record's fields are up to date.
void Report(Ctx& x, OrderState& o) {
    Emit(x, Record(21, o.f));
    o.lastReport = o.f;
}

std::string NextTradeNo(Broker::Impl& impl) {
    char b[16];
    std::snprintf(b, sizeof(b), "%d", ++impl.tradeSeq);
    return b;
}

// Takes lots off a position part and books the close: profit, statement rows.
void CloseLots(Ctx& x, AccountState& a, PositionState& p, bool today, int lots, double price, OrderState& o,
               double* profitOut, double* feeOut) {
    // Callers must have frozen the lots on the same part beforehand, because the frozen count goes
    // down together with the quantity. Profit and fee are added to the totals given, so one order
    // can close older and today's lots in two calls.
    int sign = p.direction == DirectionCode::Long ? 1 : -1;
    MarketQuote q = QuoteOf(x, p.c);
    // When a past day is played the live quote belongs to another day, so its previous settlement
    // is replaced by the model's for the day before a.day.
    if (x.replay) q.preSettle = x.feed.Settlement(*p.c, PrevWeekday(a.day));
    StatementClosing row;
    row.closeDate = a.day;
    row.exchange = p.c->exchange;
    row.product = p.c->name;
    row.contract = p.c->code;
    row.direction = o.f.Direction;
    row.volume = lots;
    row.closePrice = price;
    row.preSettle = q.preSettle;
    double profit;
    if (today) {
        // Today's lots are closed at their average open price. Taking the average off the cost
        // leaves the average of the rest unchanged: 3 lots costing 10500 become 2 costing 7000,
        // still 3500 each.
        double avg = p.todayQty > 0 ? p.todayCost / p.todayQty : price;
        profit = sign * (price - avg) * lots * p.c->multiplier;
        p.todayCost -= avg * lots;
        p.todayQty -= lots;
        p.todayFrozen -= lots;
        row.openDate = a.day;
        row.openPrice = avg;
    } else {
        double openAvg = p.olderQty > 0 ? p.olderOpenCost / p.olderQty : price;
        // Older lots earn from the previous settlement, since the gain up to it went into the
        // balance on earlier days. Opened at 3400, settled at 3500 and closed at 3530, 2 long lots
        // with multiplier 10 book 30 x 2 x 10 = 600, while the row still shows 3400 as the open
        // price.
        profit = sign * (price - q.preSettle) * lots * p.c->multiplier;
        p.olderOpenCost -= openAvg * lots;
        p.olderQty -= lots;
        p.olderFrozen -= lots;
        row.openDate = p.olderOpenDate;
        row.openPrice = openAvg;
    }
    row.profit = Round2(profit);
    a.closings.push_back(row);
    *profitOut += profit;
    *feeOut += Fee(x.cfg, p.c, today ? 't' : 'c', price, lots);
}

// Books one fill completely: position, money, the order's record, the trade record, the statement
// row and the reports. The caller decides price and lots, and must not pass more lots than the
// order has left. The order must already be in a.orders when it is to be kept, as the changes are
// made on the object passed in.
void ApplyFill(Ctx& x, AccountState& a, OrderState& o, double price, int lots) {
    const TradeContract* c = o.c;
    bool open = o.f.OffsetFlag == OffsetCode::Open;
    double fee = 0, profit = 0;
    if (open) {
        char dir = IsBuy(o.f.Direction) ? DirectionCode::Long : DirectionCode::Short;
        PositionState& p = TakePosition(a, c, dir, o.f.HedgeFlag);
        p.todayQty += lots;
        p.todayCost += price * lots;
        fee = Fee(x.cfg, c, 'o', price, lots);
    } else {
        // A buy closes a short position and a sale closes a long one, so the position looked for
        // is on the side opposite to the one an opening order would take.
        char dir = IsBuy(o.f.Direction) ? DirectionCode::Short : DirectionCode::Long;
        PositionState* p = FindPosition(a, c->code, dir, o.f.HedgeFlag);
        int left = lots;
        if (p) {
            // A fill uses up the lots this order reserved, older ones first. With 2 older and 3 of
            // today's frozen, a fill of 4 closes 2 and 2 and leaves 1 of today's frozen. CloseLots
            // lowers the position's count, and the order's own count is lowered here to match.
            int older = std::min(left, o.frozenOlder);
            if (older > 0) CloseLots(x, a, *p, false, older, price, o, &profit, &fee);
            o.frozenOlder -= older;
            left -= older;
            int today = std::min(left, o.frozenToday);
            if (today > 0) CloseLots(x, a, *p, true, today, price, o, &profit, &fee);
            o.frozenToday -= today;
        }
    }
    a.commission += fee;
    a.closeProfit += profit;
    o.f.VolumeTraded += lots;
    // Once nothing is left the order stops working, and with that its margin and fee drop out of
    // the frozen sums, which count working orders only.
    bool done = o.f.VolumeTraded >= o.f.Volume;
    o.f.OrderStatus = done ? OrderStatusCode::AllTraded : OrderStatusCode::PartTradedQueueing;
    o.working = !done;
    Put(o.f.StatusText, G(done ? "全部成交" : "部分成交"));

    CXemoTradeField t{};
    Put(t.Contract, c->code);
    std::memcpy(t.OrderRef, o.f.OrderRef, sizeof(t.OrderRef));
    Put(t.TradeNo, NextTradeNo(x.impl));
    t.Direction = o.f.Direction;
    std::memcpy(t.ExchangeOrderNo, o.f.ExchangeOrderNo, sizeof(t.ExchangeOrderNo));
    t.OffsetFlag = o.f.OffsetFlag;
    t.HedgeFlag = o.f.HedgeFlag;
    t.TradePrice = price;
    t.TradeVolume = lots;
    Put(t.TradeTime, TimeText(x.t.hhmmss));
    a.trades.push_back(t);
    // The order's record carries the number of its latest fill. It is set before the reports below
    // so that they include it.
    std::memcpy(o.f.TradeNo, t.TradeNo, sizeof(o.f.TradeNo));

    StatementTrade row;
    row.date = a.day;
    row.hhmmss = x.t.hhmmss;
    row.exchange = c->exchange;
    row.product = c->name;
    row.contract = c->code;
    row.direction = o.f.Direction;
    row.offset = o.f.OffsetFlag;
    row.hedge = o.f.HedgeFlag;
    row.price = price;
    row.volume = lots;
    row.amount = price * lots * c->multiplier;
    row.fee = fee;
    row.closeProfit = Round2(profit);
    row.tradeNo = Get(t.TradeNo);
    a.tradeRows.push_back(row);

    // The reports, in the order the scenario asks for.
    const Scenario& s = x.cfg.scenario;
    // Copied now because Report overwrites lastReport; the late-reports scenario sends this older
    // state after the newer one.
    CXemoOrderField previous = o.lastReport;
    if (s.fillNotices) {
        // The fill notice is an order record with special contents: Volume 0 marks it,
        // VolumeTraded holds the lots of this fill alone, VolumeLeft what is still open and
        // LimitPrice the fill's price. In this mode no separate trade record of type 22 is sent.
        CXemoOrderField n = o.f;
        n.Volume = 0;
        n.VolumeTraded = lots;
        n.VolumeLeft = o.f.Volume - o.f.VolumeTraded;
        n.LimitPrice = price;
        Put(n.InsertTime, TimeText(x.t.hhmmss));
        Emit(x, Record(21, n));
        if (s.repeatFillNotice) Emit(x, Record(21, n));
        Report(x, o);
    } else {
        Report(x, o);
        Emit(x, Record(22, t));
    }
    // A client must not let this outdated record undo the newer state. An order that was never
    // reported has an empty OrderRef and is skipped.
    if (s.lateReports && previous.OrderRef[0]) Emit(x, Record(21, previous));
}

// A fill of a working order against the quote: at once (the order crosses the opposite price) or passive
// (the published price has reached the order's own price).
void TryFill(Ctx& x, AccountState& a, OrderState& o, bool atInsert) {
    if (!o.working) return;
    MarketQuote q = QuoteOf(x, o.c);
    // Without a valid quote the order is left as it is and can be tried again on a later pass.
    if (!q.valid) return;
    bool buy = IsBuy(o.f.Direction);
    double opposite = buy ? q.ask : q.bid;
    int oppositeVolume = buy ? q.askVolume : q.bidVolume;
    int left = o.f.Volume - o.f.VolumeTraded;
    bool market = o.f.PriceType == PriceTypeCode::Market;
    double limit = o.f.LimitPrice;
    if (market) {
        if (opposite > 0)
            ApplyFill(x, a, o, opposite, oppositeVolume > 0 ? std::min(left, oppositeVolume) : left);
        // What a market order cannot take at once is cancelled.
        if (o.working) {
            o.working = false;
            o.f.OrderStatus = OrderStatusCode::Canceled;
            Put(o.f.StatusText, G(opposite > 0 ? "市价单剩余部分已撤单" : "市价单无对手价，已撤单"));
            Put(o.f.CancelTime, TimeText(x.t.hhmmss));
            o.frozenOlder = o.frozenToday = 0;
            Report(x, o);
        }
        return;
    }
    // A buy limited at 3502 crosses an ask of 3501, a sale limited at 3500 crosses a bid of 3501.
    // An opposite price of zero means there is none.
    bool crosses = opposite > 0 && (buy ? opposite <= limit : opposite >= limit);
    if (atInsert) {
        // A crossing order trades at the opposite price, which may be better than its limit: the
        // buy at 3502 pays 3501. One that does not cross waits for OnMarket.
        if (crosses) ApplyFill(x, a, o, opposite, oppositeVolume > 0 ? std::min(left, oppositeVolume) : left);
        return;
    }
    // A resting order also trades when the last price has touched its limit, even if the opposite
    // quote has not.
    bool reached = crosses || (q.last > 0 && (buy ? q.last <= limit : q.last >= limit));
    if (!reached) return;
    // At least one lot trades on each pass, even when the quote shows no volume, so a reached
    // order makes progress. The price is the order's own limit, since it was there first.
    int lots = std::min(left, std::max(1, oppositeVolume));
    ApplyFill(x, a, o, limit, lots);
}

// Gives back the lots a closing order still reserves on its position. The order's counts are
// zeroed as well, so a second call would release nothing twice.
void ReleaseClose(AccountState& a, OrderState& o) {
    char dir = IsBuy(o.f.Direction) ? DirectionCode::Short : DirectionCode::Long;
    if (PositionState* p = FindPosition(a, o.c->code, dir, o.f.HedgeFlag)) {
        p->olderFrozen -= o.frozenOlder;
        p->todayFrozen -= o.frozenToday;
    }
    o.frozenOlder = o.frozenToday = 0;
}

void CancelOrder(Ctx& x, AccountState& a, OrderState& o, const char* textUtf8) {
    // Clearing working is all an opening order needs to free its margin and fee, as those are
    // summed over working orders. A closing order must also hand its lots back, which ReleaseClose
    // does below.
    o.working = false;
    o.f.OrderStatus = OrderStatusCode::Canceled;
    o.f.SubmitStatus = SubmitStatusCode::Accepted;
    Put(o.f.StatusText, G(textUtf8));
    Put(o.f.CancelTime, TimeText(x.t.hhmmss));
    if (o.f.OffsetFlag != OffsetCode::Open) ReleaseClose(a, o);
    Report(x, o);
}

// Looks up whether the contract's exchange treats closing today's lots as an offset of its own; an
// exchange not in the list counts as one that does not.
bool KeepsTodayApart(const TradeContract* c) {
    for (const ExchangeInfo& e : Exchanges())
        if (e.id == c->exchange) return e.closeToday;
    return false;
}

// Lots of a position that a close with this offset may take: [older, today].
std::pair<int, int> Closable(const PositionState* p, char offset, bool apart) {
    // Lots reserved by other orders are left out. With 3 older and 2 of today's lots free and the
    // two kept apart, a plain close may take 3, a close-today 2 and a close-today-first 5; where
    // they are not kept apart, each offset may take all 5.
    if (!p) return {0, 0};
    int older = p->olderQty - p->olderFrozen, today = p->todayQty - p->todayFrozen;
    if (!apart) return {older, today};
    if (offset == OffsetCode::CloseToday) return {0, today};
    if (offset == OffsetCode::CloseTodayFirst) return {older, today};
    return {older, 0};
}

std::string FundsText(Ctx& x, AccountState& a, const StatementFunds& f) {
    char b[1024];
    // The arguments must stay in the order of the labels. The withdrawable figure is the available
    // one with a floor of zero.
    std::snprintf(b, sizeof(b),
                  "资金状况  交易日: %d\n"
                  "上日结存: %14.2f\n当日入金: %14.2f\n当日出金: %14.2f\n平仓盈亏: %14.2f\n持仓盈亏: %14.2f\n"
                  "手 续 费: %14.2f\n动态权益: %14.2f\n占用保证金: %12.2f\n冻结保证金: %12.2f\n"
                  "冻结手续费: %12.2f\n可用资金: %14.2f\n可取资金: %14.2f\n风 险 度: %13.2f%%\n",
                  a.day, f.preBalance, f.deposit, f.withdraw, f.closeProfit, f.positionProfit, f.commission,
                  f.balance, f.margin, Round2(FrozenMargin(a)), Round2(FrozenFee(a)), f.available,
                  std::max(0.0, f.available), f.Risk());
    (void)x;
    return G(b);
}

// The three figures change meaning with the form: both averages times lots and multiplier for
// amounts; open average, position profit and mark for profit; otherwise the open and the holding
// average.
CXemoPositionField PositionRecord(Ctx& x, const PositionState& p, int form) {
    CXemoPositionField r{};
    Put(r.Contract, p.c->code);
    r.Direction = p.direction;
    r.HedgeFlag = p.hedge;
    r.Quantity = p.Qty();
    MarketQuote q = QuoteOf(x, p.c);
    // A position closed today may have no lots left, and the divisions below need a divisor of at
    // least one.
    int n = std::max(1, p.Qty());
    double openAvg = (p.olderOpenCost + p.todayCost) / n;
    // The holding average takes older lots at the previous settlement and today's at their open
    // price: 2 lots at 3500 and 1 at 3530 give 3510. Counting the profit from it gives the same
    // result as ComputeFunds.
    double holdAvg = (q.preSettle * p.olderQty + p.todayCost) / n;
    r.PriceForm = static_cast<uint8_t>(form);
    if (form == POSITION_FORM_AMOUNTS) {
        r.Figure1 = openAvg * n * p.c->multiplier;
        r.Figure2 = holdAvg * n * p.c->multiplier;
    } else if (form == POSITION_FORM_PROFIT) {
        double mark = MarkPrice(q);
        int sign = p.direction == DirectionCode::Long ? 1 : -1;
        r.Figure1 = openAvg;
        r.Figure2 = sign * (mark - holdAvg) * n * p.c->multiplier;
        r.Figure3 = mark;
    } else {
        r.Figure1 = openAvg;
        r.Figure2 = holdAvg;
    }
    return r;
}

} // namespace

// ---- The accounts of the settings

namespace {

// An order given in the settings: filled at its price as far as it traded, the rest working.
void SeedOrderOf(Ctx& x, AccountState& a, const Broker& broker, const SeedOrder& so, bool replay) {
    const TradeContract* c = broker.FindContract(so.contract);
    // An order for a contract that is not listed, or without lots, is passed over.
    if (!c || so.volume <= 0) return;
    OrderState o;
    o.c = c;
    o.working = true;
    Put(o.f.ExchangeId, c->exchange);
    Put(o.f.Contract, c->code);
    char ref[16];
    std::snprintf(ref, sizeof(ref), "%d", a.nextRef++);
    Put(o.f.OrderRef, ref);
    o.f.Direction = so.direction;
    o.f.OffsetFlag = so.offset;
    o.f.HedgeFlag = HedgeCode::Speculation;
    o.f.PriceType = PriceTypeCode::Limit;
    o.f.LimitPrice = so.price;
    o.f.Volume = so.volume;
    o.f.SubmitStatus = SubmitStatusCode::Accepted;
    o.f.OrderStatus = OrderStatusCode::NoTradeQueueing;
    char no[24];
    // Exchange numbers are right-aligned in twelve columns with leading spaces, the same form
    // FillOrderRecord gives to live orders.
    std::snprintf(no, sizeof(no), "%12d", ++x.impl.exchangeSeq);
    Put(o.f.ExchangeOrderNo, no);
    Put(o.f.InsertTime, TimeText(so.hhmmss));
    Put(o.f.StatusText, G("已报入"));
    if (so.status) {
        // A rejected order: listed, never working, nothing frozen.
        o.working = false;
        o.f.OrderStatus = so.status;
        o.f.SubmitStatus = so.submitStatus;
        Put(o.f.StatusText, G("已拒绝"));
        a.orders.push_back(o);
        return;
    }
    if (so.offset != OffsetCode::Open) {
        char dir = IsBuy(so.direction) ? DirectionCode::Short : DirectionCode::Long;
        PositionState* p = FindPosition(a, c->code, dir, HedgeCode::Speculation);
        // A closing order without a matching position is left out altogether, so the positions
        // have to be seeded before the orders.
        if (!p) return;
        // Reserves free older lots first and then today's, as far as there are any: closing 4 with
        // 3 older and 2 of today's free freezes 3 and 1.
        int take = std::min(so.volume, p->olderQty - p->olderFrozen);
        p->olderFrozen += take;
        o.frozenOlder = take;
        int rest = std::min(so.volume - take, p->todayQty - p->todayFrozen);
        p->todayFrozen += rest;
        o.frozenToday = rest;
    } else {
        o.marginPerLot = OpenMarginPerLot(x, c, IsBuy(so.direction), so.price);
        o.feePerLot = Fee(x.cfg, c, 'o', so.price, 1);
    }
    // Stored before it is filled, because ApplyFill has to change the copy in the account and not
    // the local one.
    a.orders.push_back(o);
    if (so.traded > 0) {
        ChinaTime at = x.t;
        // The fill carries the time given in the settings in place of the current clock, so its
        // trade record and statement row show that time.
        at.hhmmss = so.hhmmss;
        Ctx y{x.cfg, x.feed, x.now, at, x.impl, x.investor, replay};
        ApplyFill(y, a, a.orders.back(), so.price, std::min(so.traded, so.volume));
    }
}

// An account of the settings on the current trading day (day), with its older positions settled the day
// before and its past days with fills, each settled into the statement of its day.
void SeedAccount(Ctx& x, AccountState& a, const Broker& broker, int day) {
    // The first day the server knows: the day before the oldest day with fills given in the settings.
    auto weekdaysBack = [&](int n) {
        int d = day;
        for (int i = 0; i < n && i < 60; ++i)
            d = PrevWeekday(d);
        return d;
    };
    int oldest = day;
    // Dates are numbers in yyyymmdd form, so the smaller one is the earlier day.
    for (const SeedOrder& so : a.def.past)
        oldest = std::min(oldest, weekdaysBack(so.daysBack));
    a.day = PrevWeekday(oldest);
    for (const SeedPosition& s : a.def.positions) {
        const TradeContract* c = broker.FindContract(s.contract);
        if (!c || s.volume <= 0) continue;
        PositionState& p = TakePosition(a, c, s.direction, s.hedge);
        // Seeded positions enter as older lots, so their profit counts from the previous
        // settlement while the open price given in the settings is kept for the averages.
        p.olderQty += s.volume;
        p.olderOpenCost += s.openPrice * s.volume;
        p.olderOpenDate = PrevWeekday(a.day);
    }
    // The day before: the statement the first login confirms.
    DayRecord d = LiveRecord(x, a, true);
    // The balance in the settings is already the one after this day's settlement. The computed
    // profit is therefore taken out again, and the available funds are reduced to that balance
    // less the margin.
    d.funds.preBalance = d.funds.balance = a.preBalance;
    d.funds.positionProfit = 0;
    for (StatementPosition& row : d.positions)
        row.profit = 0;
    d.funds.available = Round2(d.funds.balance - d.funds.margin);
    a.history[a.day] = d;
    a.day = day;
    // Plays the weekdays from the oldest one up to the day before the current one. Each gets its
    // own orders and is then settled, so its balance and positions flow into the next day, and the
    // current day starts from the results of all of them.
    for (int d = oldest; d < day; d = NextWeekday(d)) {
        a.day = d;
        for (const SeedOrder& so : a.def.past)
            if (so.daysBack > 0 && weekdaysBack(so.daysBack) == d) SeedOrderOf(x, a, broker, so, true);
        // With replay set, what ends on this day is settled from the model's prices of that day.
        Ctx past{x.cfg, x.feed, x.now, x.t, x.impl, x.investor, true};
        Settle(past, a);
    }
    a.day = day;
    for (const SeedOrder& so : a.def.orders)
        SeedOrderOf(x, a, broker, so, false);
}

} // namespace

// ---- The requests of a logged-in investor

namespace {

// One request as its handler sees it: the investor's account on the current day, the request's body and
// the answers for the requesting session.
struct BrokerRequest {
    Ctx& x;
    AccountState& a;
    const Broker& broker;
    uint16_t type;
    // The request's body, read front to back. Fields have to be taken in wire order, including
    // those a handler does not need.
    vt::Reader& r;
    BrokerEvents& out;
};

// The statement of a month: the days' funds and rows summed, today's live record with them.
bool MonthRecord(BrokerRequest& q, int ym, DayRecord* built) {
    std::vector<DayRecord> days;
    // The history map is sorted by date, and yyyymmdd / 100 gives yyyymm, so the month's days come
    // in order with today's running record last.
    for (auto& [d, h] : q.a.history)
        if (d / 100 == ym) days.push_back(h);
    if (q.a.day / 100 == ym) days.push_back(LiveRecord(q.x, q.a, false));
    built->date = ym;
    bool first = true;
    for (const DayRecord& h : days) {
        // The month opens with its first day's previous balance. Money flows and rows add up,
        // while balance, margin, available funds, position profit and positions are overwritten by
        // each later day and end as the last day's.
        if (first) built->funds.preBalance = h.funds.preBalance;
        first = false;
        built->funds.deposit += h.funds.deposit;
        built->funds.withdraw += h.funds.withdraw;
        built->funds.commission += h.funds.commission;
        built->funds.closeProfit += h.funds.closeProfit;
        built->funds.positionProfit = h.funds.positionProfit;
        built->funds.balance = h.funds.balance;
        built->funds.available = h.funds.available;
        built->funds.margin = h.funds.margin;
        built->trades.insert(built->trades.end(), h.trades.begin(), h.trades.end());
        built->closings.insert(built->closings.end(), h.closings.begin(), h.closings.end());
        built->positions = h.positions;
    }
    // A month without a single known day gives false, and the caller then answers that there is no
    // statement.
    return !days.empty();
}

void SettlementStatement(BrokerRequest& q) {
    AccountState& a = q.a;
    std::string date = q.r.Str();
    int kind = q.r.I32();
    const DayRecord* rec = nullptr;
    DayRecord built;
    bool floating = false;
    if (kind == 2) {
        // Kind 2 asks for a month, given as yyyymm; without a date it is the current one.
        if (MonthRecord(q, date.empty() ? a.day / 100 : std::atoi(date.c_str()), &built)) rec = &built;
    } else if (date.empty()) {
        // No date means the last settled day, which is the statement a client shows for
        // confirmation at login.
        auto h = a.history.rbegin();
        if (h != a.history.rend()) rec = &h->second;
    } else {
        int d = std::atoi(date.c_str());
        auto h = a.history.find(d);
        if (h != a.history.end()) {
            rec = &h->second;
        } else if (d == a.day) {
            // Today is not in the history yet, so its statement is built from the live state and
            // flagged as floating.
            built = LiveRecord(q.x, a, false);
            rec = &built;
            floating = true;
        }
    }
    if (!rec) {
        q.out.push_back(Text(4, kFailed, "查询结算单失败：该日结算单未生成。"));
        return;
    }
    q.out.push_back(BrokerEvent{4, 0, 0, vt::FORM_FILE,
                                StatementText(q.x.cfg.kind, q.x.investor, a.def.name, *rec, floating)});
}

void ConfirmSettlement(BrokerRequest& q) {
    // Remembers the trading day, not the statement confirmed, so a second login on the same day is
    // not asked again.
    q.a.confirmedDay = q.a.day;
    q.out.push_back(BrokerEvent{5, 0, 0, vt::FORM_NONE, {}});
}

void ListContracts(BrokerRequest& q) {
    for (const TradeContract& c : q.broker.Contracts()) {
        CXemoInstrumentField f{};
        Put(f.Contract, c.code);
        Put(f.ExchangeId, c.exchange);
        Put(f.ProductId, c.product);
        Put(f.InstrumentName, G(c.name));
        f.VolumeMultiple = c.multiplier;
        f.PriceTick = c.tick;
        f.Tradable = 1;
        q.out.push_back(Record(8, f));
    }
    q.out.push_back(End(8));
}

void AccountFunds(BrokerRequest& q) {
    StatementFunds f = ComputeFunds(q.x, q.a, false, nullptr);
    CXemoFundsReply reply{f.available, std::max(0.0, f.available)};
    vt::Writer w;
    // The text comes first and the raw reply struct follows it in one payload, as the form of the
    // event announces; the client reads them in that order.
    w.Str(FundsText(q.x, q.a, f)).Raw(&reply, sizeof(reply));
    q.out.push_back(BrokerEvent{10, 0, 0, vt::FORM_FILE_BYTES, w.Take()});
}

void ListPositions(BrokerRequest& q) {
    // Both requests get the same records and differ in the answer type alone.
    uint16_t type = q.type == vt::REQ_POSITIONS ? 11 : 16;
    for (const PositionState& p : q.a.positions)
        if (p.Qty() > 0)
            q.out.push_back(Record(type, PositionRecord(q.x, p, q.x.cfg.scenario.positionPriceForm)));
    q.out.push_back(End(type));
}

void SinglePosition(BrokerRequest& q) {
    std::string code = q.r.Str();
    char dir = static_cast<char>(q.r.U8()), hedge = static_cast<char>(q.r.U8());
    // Unlike the list, this also answers for a position that was closed down to zero lots today.
    if (PositionState* p = FindPosition(q.a, code, dir, hedge))
        q.out.push_back(Record(16, PositionRecord(q.x, *p, q.x.cfg.scenario.positionPriceForm)));
    q.out.push_back(End(16));
}

// The statement rows of the trades between two days (yyyymmdd), the past days' and today's.
template <class F> void ForEachTradeRow(const AccountState& a, int from, int to, F&& f) {
    auto rows = [&](const std::vector<StatementTrade>& list) {
        for (const StatementTrade& t : list)
            if (t.date >= from && t.date <= to) f(t);
    };
    for (auto& [d, h] : a.history)
        rows(h.trades);
    rows(a.tradeRows);
}

void TradeHistory(BrokerRequest& q) {
    std::string from = q.r.Str(), to = q.r.Str();
    // Without a range the answer is today's fills as records of type 12; with one it is a text,
    // since past days are kept as statement rows and not as records.
    if (from.empty() && to.empty()) {
        for (const CXemoTradeField& t : q.a.trades)
            q.out.push_back(Record(12, t));
        q.out.push_back(End(12));
        return;
    }
    std::string text = "历史成交  " + from + " - " + to + "\n成交日期 合约 买卖 开平 成交价 手数 手续费\n";
    int n = 0;
    ForEachTradeRow(q.a, std::atoi(from.c_str()), std::atoi(to.c_str()), [&](const StatementTrade& t) {
        char b[256];
        std::snprintf(b, sizeof(b), "%d %s %s %s %.2f %d %.2f\n", t.date, t.contract.c_str(),
                      IsBuy(t.direction) ? "买" : "卖", t.offset == '0' ? "开仓" : "平仓", t.price, t.volume,
                      t.fee);
        text += b;
        ++n;
    });
    text += "共" + std::to_string(n) + "条\n";
    q.out.push_back(BrokerEvent{4, 0, 0, vt::FORM_FILE, G(text)});
}

void ListOrders(BrokerRequest& q) {
    for (const OrderState& o : q.a.orders)
        q.out.push_back(Record(13, o.f));
    q.out.push_back(End(13));
}

void SingleOrder(BrokerRequest& q) {
    std::string ref = q.r.Str();
    for (const OrderState& o : q.a.orders)
        if (Get(o.f.OrderRef) == ref) q.out.push_back(Record(13, o.f));
    q.out.push_back(End(13));
}

void ChangePassword(BrokerRequest& q) {
    int kind = q.r.I32();
    std::string old = q.r.Str(), next = q.r.Str();
    // Kind 0 is the login password, any other value the funds password. The reference lets both be
    // checked and replaced by the same code; the change lives in the account's copy and not in the
    // settings.
    std::string& target = kind == 0 ? q.a.def.password : q.a.def.fundsPassword;
    if (old != target) {
        q.out.push_back(Text(14, kFailed, "修改密码失败：原密码错误。"));
    } else if (next.empty()) {
        q.out.push_back(Text(14, kFailed, "修改密码失败：新密码不能为空。"));
    } else {
        target = next;
        q.out.push_back(BrokerEvent{14, 0, kind, vt::FORM_NONE, {}});
    }
}

void MaxVolume(BrokerRequest& q) {
    std::string code = q.r.Str();
    // A field that is not used here but must be taken off the reader so that the price is read
    // from the right place.
    q.r.Str();
    double price = q.r.F64();
    char dir = static_cast<char>(q.r.U8()), offset = static_cast<char>(q.r.U8()),
         hedge = static_cast<char>(q.r.U8());
    const TradeContract* c = q.broker.FindContract(code);
    if (!c) {
        q.out.push_back(Text(15, kFailed, "查询可开数量失败：合约代码不存在。"));
        return;
    }
    CXemoMaxVolumeField m{};
    Put(m.Contract, code);
    m.Direction = dir;
    m.OffsetFlag = offset;
    m.HedgeFlag = hedge;
    if (offset == OffsetCode::Open) {
        // Without a usable price in the request the quantity is worked out at the current mark.
        if (price <= 0) price = MarkPrice(QuoteOf(q.x, c));
        double perLot = OpenMarginPerLot(q.x, c, IsBuy(dir), price) + Fee(q.x.cfg, c, 'o', price, 1);
        double avail = ComputeFunds(q.x, q.a, false, nullptr).available;
        // Whole lots that the available funds can carry with margin and fee: 10000 at 3503 per lot
        // gives 2.85, so 2. A cost of zero or no funds gives 0 and avoids the division.
        m.Quantity = perLot > 0 && avail > 0 ? static_cast<int32_t>(std::floor(avail / perLot)) : 0;
    } else {
        char held = IsBuy(dir) ? DirectionCode::Short : DirectionCode::Long;
        // The answer is the lots not yet reserved by other closing orders, under the same rule
        // FreezeForOrder applies.
        auto [older, today] = Closable(FindPosition(q.a, code, held, hedge), offset, KeepsTodayApart(c));
        m.Quantity = older + today;
    }
    q.out.push_back(Record(15, m));
}

// An order insert as the request gives it.
struct OrderInsert {
    std::string ref, code;
    double price = 0;
    int volume = 0;
    char dir = 0, offset = 0, hedge = 0, type = 0;
};

// The refusal of an order insert before its price is looked at, or null: the contract, the quantity and
// the market's state (answered at once: the front checks it before the order goes anywhere).
const char* OrderRefusal(BrokerRequest& q, const OrderInsert& in, const TradeContract* c, bool* atOnce) {
    *atOnce = false;
    if (!c) return "报单失败：合约代码不存在。";
    if (in.volume <= 0) return "报单失败：委托数量不正确。";
    // Reached only with a contract in hand, since the session is worked out from it. The earlier
    // refusals leave atOnce false.
    const SessionState state = SessionOf(*c, q.x.t);
    *atOnce = state == SessionState::Closed || state == SessionState::Paused;
    if (state == SessionState::Closed) return "报单失败：不是交易时间。";
    if (state == SessionState::Paused) return "报单失败：未处于开盘状态。";
    return nullptr;
}

// A limit price off the tick grid or beyond the day's limits, or null.
const char* PriceRefusal(const OrderInsert& in, const TradeContract* c, const MarketQuote& m) {
    if (in.type == PriceTypeCode::Market) return nullptr;
    // The price is measured in ticks so one tolerance fits every product: 3501 with a tick of 2 is
    // 1750.5 ticks and is refused, while the tiny binary error of a price such as 0.06 in ticks of
    // 0.02 passes.
    const double ticks = in.price / c->tick;
    if (in.price <= 0 || std::fabs(ticks - std::round(ticks)) > 1e-6)
        return "报单失败：价格不是最小变动价位的整数倍。";
    // A limit of zero means the quote has none. The small margin lets an order exactly at the
    // limit through.
    if ((m.upper > 0 && in.price > m.upper + 1e-9) || (m.lower > 0 && in.price < m.lower - 1e-9))
        return "报单失败：价格超出涨跌停板。";
    return nullptr;
}

// Freezes what the order needs: the margin and fee of an opening order, the closed lots of a position
// (the older part first, except for a close-today-first order). The refusal when it is not there.
const char* FreezeForOrder(BrokerRequest& q, const OrderInsert& in, const TradeContract* c,
                           const MarketQuote& m, OrderState& o) {
    const bool market = in.type == PriceTypeCode::Market;
    // A market buy can be filled at any price up to the day's upper limit, so that limit is what
    // it freezes when there is one.
    const double freezePrice = market ? (IsBuy(in.dir) ? (m.upper > 0 ? m.upper : m.ask) : m.ask) : in.price;
    if (in.offset == OffsetCode::Open) {
        o.marginPerLot = OpenMarginPerLot(q.x, c, IsBuy(in.dir), freezePrice);
        o.feePerLot = Fee(q.x.cfg, c, 'o', freezePrice, 1);
        // The new order is not in a.orders yet, so its own hold is not in the available funds and
        // has to be compared with them in full.
        double avail = ComputeFunds(q.x, q.a, false, nullptr).available;
        if ((o.marginPerLot + o.feePerLot) * in.volume > avail + 1e-6) return "报单失败：可用资金不足。";
        return nullptr;
    }
    char held = IsBuy(in.dir) ? DirectionCode::Short : DirectionCode::Long;
    PositionState* p = FindPosition(q.a, in.code, held, in.hedge);
    auto [older, today] = Closable(p, in.offset, KeepsTodayApart(c));
    // Checked before any lot is reserved, so a refusal leaves the position as it was. It also
    // covers a missing position: Closable gives 0 for it, and as the volume is positive, p is not
    // null below.
    if (older + today < in.volume) return "报单失败：超过可平数量。";
    bool todayFirst = in.offset == OffsetCode::CloseTodayFirst;
    // With 3 older and 2 of today's lots free, an order for 4 freezes 3 older and 1 of today's, or
    // 2 of today's and 2 older when today's go first.
    int first = std::min(in.volume, todayFirst ? today : older);
    int second = in.volume - first;
    o.frozenOlder = todayFirst ? second : first;
    o.frozenToday = todayFirst ? first : second;
    p->olderFrozen += o.frozenOlder;
    p->todayFrozen += o.frozenToday;
    o.feePerLot = Fee(q.x.cfg, c, 'c', freezePrice, 1);
    return nullptr;
}

// The working order's record, accepted by the exchange now.
void FillOrderRecord(BrokerRequest& q, const OrderInsert& in, const TradeContract* c, OrderState& o) {
    const bool market = in.type == PriceTypeCode::Market;
    o.working = true;
    Put(o.f.ExchangeId, c->exchange);
    Put(o.f.Contract, in.code);
    // The client's own reference is kept as the order's key: single-order queries and cancels find
    // the order by it.
    Put(o.f.OrderRef, in.ref);
    o.f.Direction = in.dir;
    o.f.OffsetFlag = in.offset;
    o.f.HedgeFlag = in.hedge;
    o.f.PriceType = market ? PriceTypeCode::Market : PriceTypeCode::Limit;
    // A market order shows a price of 0; what it froze is held in marginPerLot and feePerLot
    // instead.
    o.f.LimitPrice = market ? 0 : in.price;
    o.f.Volume = in.volume;
    o.f.SubmitStatus = SubmitStatusCode::Accepted;
    o.f.OrderStatus = OrderStatusCode::NoTradeQueueing;
    char no[24];
    std::snprintf(no, sizeof(no), "%12d", ++q.x.impl.exchangeSeq);
    Put(o.f.ExchangeOrderNo, no);
    Put(o.f.InsertTime, TimeText(q.x.t.hhmmss));
    Put(o.f.StatusText, G("已报入"));
}

void InsertOrder(BrokerRequest& q) {
    OrderInsert in;
    // The reads follow the request's layout, so their order must not change; the unnamed string is
    // skipped.
    in.ref = q.r.Str();
    in.code = q.r.Str();
    q.r.Str();
    in.price = q.r.F64();
    in.volume = q.r.I32();
    in.dir = static_cast<char>(q.r.U8());
    in.offset = static_cast<char>(q.r.U8());
    in.hedge = static_cast<char>(q.r.U8());
    in.type = static_cast<char>(q.r.U8());
    const TradeContract* c = q.broker.FindContract(in.code);
    bool atOnce = false;
    const char* refusal = OrderRefusal(q, in, c, &atOnce);
    MarketQuote m;
    if (!refusal) {
        m = QuoteOf(q.x, c);
        refusal = PriceRefusal(in, c, m);
    }
    OrderState o;
    // Comes last because it is the check that also changes something: lots it reserves would stay
    // reserved if a later step refused the order.
    if (!refusal) refusal = FreezeForOrder(q, in, c, m, o);
    if (refusal) {
        q.out.push_back(Text(6, kFailed, refusal));
        q.out.back().atOnce = atOnce;
        return;
    }
    o.c = c;
    o.insertMs = q.x.now;
    FillOrderRecord(q, in, c, o);
    AccountState& a = q.a;
    // Keeps the next reference above the ones clients have used, so a later session does not start
    // with a number already taken. After an order with reference 7, it is at least 8.
    a.nextRef = std::max(a.nextRef, std::atoi(in.ref.c_str()) + 1);
    a.orders.push_back(o);
    // Taken after the push, as growing the vector would invalidate it; the code below adds no more
    // orders.
    OrderState& placed = a.orders.back();
    if (q.x.cfg.scenario.noticeBeforeReport) {
        // The accepted report is held back until after the fills of the insert.
        CXemoOrderField accepted = placed.f;
        // Set as if the accepted report had gone out already, so that a late report during the
        // fill has an earlier state to repeat.
        placed.lastReport = accepted;
        TryFill(q.x, a, placed, true);
        Emit(q.x, Record(21, accepted));
        if (!placed.f.VolumeTraded && placed.working) placed.lastReport = placed.f;
    } else {
        // The usual order: the client hears that the order was accepted before it hears of any
        // fill.
        Report(q.x, placed);
        TryFill(q.x, a, placed, true);
    }
}

void CancelOrderRequest(BrokerRequest& q) {
    CXemoOrderField want;
    // The request carries a whole order record, but only its OrderRef is used to find the order.
    q.r.Raw(&want, sizeof(want));
    std::string ref = Get(want.OrderRef);
    auto refuse = [&](const char* text) {
        // The refusal starts with the 13 bytes of the order reference, so the client can tell
        // which cancel failed, and the text follows.
        std::string payload(13, '\0');
        std::memcpy(payload.data(), want.OrderRef, 13);
        payload += G(text);
        q.out.push_back(BrokerEvent{7, kFailed, 0, vt::FORM_BYTES, payload});
    };
    OrderState* o = nullptr;
    for (OrderState& s : q.a.orders)
        if (Get(s.f.OrderRef) == ref) o = &s;
    const Scenario& sc = q.x.cfg.scenario;
    if (!o) {
        refuse("撤单失败：找不到该委托。");
    } else if (!o->working) {
        refuse("撤单失败：委托已全部成交或已撤单。");
    } else if (SessionOf(*o->c, q.x.t) == SessionState::Closed) {
        refuse("撤单失败：不是交易时间。");
    } else if (sc.refuseCancelPrice > 0 && std::fabs(o->f.LimitPrice - sc.refuseCancelPrice) < 1e-6) {
        refuse("撤单失败：交易所拒绝撤单。");
    } else {
        // Success gives no direct answer; the client learns of it from the cancelled order's
        // report.
        CancelOrder(q.x, q.a, *o, "已撤单");
    }
}

void BrokerNotice(BrokerRequest& q) {
    if (q.x.cfg.brokerNotice.empty())
        q.out.push_back(Text(28, kFailed, "没有系统通知。"));
    else
        q.out.push_back(BrokerEvent{28, 0, 0, vt::FORM_NOTICE_FILE, G(q.x.cfg.brokerNotice)});
}

void MoneyHistory(BrokerRequest& q) {
    // Both dates come from the same reader. Each initialiser is finished before the next begins,
    // so the start date is read first.
    int f = std::atoi(q.r.Str().c_str()), t = std::atoi(q.r.Str().c_str());
    std::string text = "出入金记录\n日期 时间 类型 金额 银行\n";
    for (const TransferRecord& tr : q.a.transfers) {
        if (tr.ymd < f || tr.ymd > t) continue;
        char b[256];
        std::snprintf(b, sizeof(b), "%d %s %s %.2f %s\n", tr.ymd, TimeText(tr.hhmmss).c_str(),
                      tr.in ? "入金" : "出金", tr.amount, tr.bankName.c_str());
        text += b;
    }
    q.out.push_back(BrokerEvent{4, 0, 0, vt::FORM_FILE, G(text)});
}

void TradeStatistics(BrokerRequest& q) {
    int f = std::atoi(q.r.Str().c_str()), t = std::atoi(q.r.Str().c_str());
    int n = 0, lots = 0;
    double fee = 0, profit = 0;
    // Uses the same rows as the trade history, so the counts cover past days and today's fills.
    ForEachTradeRow(q.a, f, t, [&](const StatementTrade& row) {
        ++n;
        lots += row.volume;
        fee += row.fee;
        profit += row.closeProfit;
    });
    char b[512];
    std::snprintf(b, sizeof(b),
                  "交易统计  %d - %d\n成交笔数: %d\n成交手数: %d\n手续费: %.2f\n平仓盈亏: %.2f\n", f, t, n,
                  lots, fee, profit);
    q.out.push_back(BrokerEvent{4, 0, 0, vt::FORM_FILE, G(b)});
}

// Leaves the account number out on purpose of the list; BankAccount adds it when asked for that
// one bank.
CXemoTransferBankField BankRecord(const BankDef& b) {
    CXemoTransferBankField f{};
    Put(f.BankId, b.id);
    Put(f.BankBranchId, b.branch);
    Put(f.BankName, G(b.name));
    return f;
}

void ListBanks(BrokerRequest& q) {
    for (const BankDef& b : q.a.def.banks)
        q.out.push_back(Record(23, BankRecord(b)));
    q.out.push_back(End(23));
}

void BankAccount(BrokerRequest& q) {
    CXemoTransferBankField want;
    q.r.Raw(&want, sizeof(want));
    for (const BankDef& b : q.a.def.banks) {
        // A bank without an account number gets no record, and the client then sees just the end
        // of the list.
        if (b.id != Get(want.BankId) || b.account.empty()) continue;
        CXemoTransferBankField f = BankRecord(b);
        Put(f.BankAccount, b.account);
        q.out.push_back(Record(37, f));
    }
    q.out.push_back(End(37));
}

void TransferLimit(BrokerRequest& q) {
    const int& limit = q.x.cfg.withdrawLimit;
    if (limit > 0)
        q.out.push_back(
            BrokerEvent{36, 0, 0, vt::FORM_INT, std::string(reinterpret_cast<const char*>(&limit), 4)});
    else
        q.out.push_back(BrokerEvent{36, kNoneLeft, 0, vt::FORM_NONE, {}});
}

// The transfers of the account: records on an exchange platform, else a text.
void TransferDetail(BrokerRequest& q) {
    if (!q.x.cfg.platformMode) {
        std::string text = "转帐记录\n日期 时间 方向 金额 银行\n";
        for (const TransferRecord& tr : q.a.transfers) {
            char b[256];
            std::snprintf(b, sizeof(b), "%d %s %s %.2f %s\n", tr.ymd, TimeText(tr.hhmmss).c_str(),
                          tr.in ? "银行转期货" : "期货转银行", tr.amount, tr.bankName.c_str());
            text += b;
        }
        if (q.a.transfers.empty()) text += "无转帐记录\n";
        q.out.push_back(BrokerEvent{25, 0, 0, vt::FORM_FILE, G(text)});
        return;
    }
    for (const TransferRecord& tr : q.a.transfers) {
        CXemoTransferDetailField d{};
        Put(d.SerialNo, std::to_string(tr.serial));
        Put(d.InOut, G(tr.in ? "入金" : "出金"));
        Put(d.InOutType, G("银行转帐"));
        char amount[32];
        std::snprintf(amount, sizeof(amount), "%.2f", tr.amount);
        Put(d.Amount, amount);
        Put(d.PayMethod, G("网银"));
        Put(d.Status, G("已处理"));
        Put(d.Applicant, q.x.investor);
        char at[32];
        std::snprintf(at, sizeof(at), "%d %s", tr.ymd, TimeText(tr.hhmmss).c_str());
        Put(d.ApplyTime, at);
        q.out.push_back(Record(25, d));
    }
    q.out.push_back(End(25));
}

// Why a transfer of amount (type 26 in, 27 out) cannot be made, or null: the bank's balance, the
// withdrawable funds and, while any contract trades, the least withdrawal.
std::string TransferRefusal(BrokerRequest& q, const BankDef& bank, uint16_t type, double amount) {
    // Written as a negation so that an amount that is not a number is refused as well.
    if (!(amount > 0)) return "转帐金额不正确。";
    if (type == 26 && amount > bank.balance + 1e-6) return "转帐失败：银行余额不足。";
    if (type != 27) return {};
    double avail = ComputeFunds(q.x, q.a, false, nullptr).available;
    if (amount > avail + 1e-6) return "转帐失败：可取资金不足。";
    bool trading = false;
    for (const TradeContract& c : q.broker.Contracts())
        if (SessionOf(c, q.x.t) == SessionState::Trading) {
            trading = true;
            break;
        }
    const int limit = q.x.cfg.withdrawLimit;
    // The least withdrawal applies during trading alone. With a limit of 100, taking out 50 is
    // refused while any contract trades and allowed once none does.
    if (trading && limit > 0 && amount < limit)
        return "转帐失败：交易期间出金不得低于" + std::to_string(limit) + "元。";
    return {};
}

void Transfer(BrokerRequest& q, BankDef& bank, uint16_t type, double amount) {
    if (const std::string refusal = TransferRefusal(q, bank, type, amount); !refusal.empty()) {
        q.out.push_back(Text(type, kFailed, refusal));
        return;
    }
    AccountState& a = q.a;
    TransferRecord tr;
    tr.serial = ++q.x.impl.transferSeq;
    tr.in = type == 26;
    tr.amount = amount;
    tr.bankName = bank.name;
    tr.ymd = q.x.t.ymd;
    tr.hhmmss = q.x.t.hhmmss;
    // Kept for good as the history of transfers, while the day's deposit and withdrawal sums below
    // are cleared by the settlement.
    a.transfers.push_back(tr);
    if (tr.in) {
        // The money moves between the bank's balance and the day's sums. ComputeFunds reads those
        // sums, so the available funds change with the next query.
        bank.balance -= amount;
        a.deposit += amount;
    } else {
        bank.balance += amount;
        a.withdraw += amount;
    }
    q.out.push_back(Text(type, 0, tr.in ? "转帐成功（银行转期货）。" : "转帐成功（期货转银行）。"));
}

// The bank's balance, the transfer history and the two transfers: each for a bank the account has signed.
void BankRequest(BrokerRequest& q) {
    CXemoTransferBankField want;
    q.r.Raw(&want, sizeof(want));
    q.r.Str();
    BankDef* bank = nullptr;
    for (BankDef& b : q.a.def.banks)
        if (b.id == Get(want.BankId)) bank = &b;
    const uint16_t type = q.type == vt::REQ_BANK_BALANCE      ? 24
                          : q.type == vt::REQ_TRANSFER_DETAIL ? 25
                          : q.type == vt::REQ_BANK_TO_FUTURE  ? 26
                                                              : 27;
    if (!bank) {
        q.out.push_back(Text(type, kFailed, "银行未签约。"));
        return;
    }
    // Answered before the passwords are looked at, so listing the transfers needs none.
    if (type == 25) {
        TransferDetail(q);
        return;
    }
    std::string fundsPw = q.r.Str(), bankPw = q.r.Str();
    // A balance request carries no amount, so none is read for it.
    double amount = type == 24 ? 0 : q.r.F64();
    const bool platform = q.x.cfg.platformMode;
    if (!platform && fundsPw != q.a.def.fundsPassword) {
        q.out.push_back(Text(type, kFailed, "资金密码错误。"));
        return;
    }
    // On a platform neither password is checked. Otherwise a bank password is compared if the bank
    // has one, except that a transfer out to the bank may leave it empty.
    if (!platform && !bank->password.empty() && bankPw != bank->password && !(type == 27 && bankPw.empty())) {
        q.out.push_back(Text(type, kFailed, "银行密码错误。"));
        return;
    }
    if (type == 24) {
        CXemoBankBalanceField f{};
        Put(f.BankId, bank->id);
        Put(f.BankBranchId, bank->branch);
        f.Balance = bank->balance;
        q.out.push_back(Record(24, f));
        return;
    }
    Transfer(q, *bank, type, amount);
}

void CfmmcAccount(BrokerRequest& q) {
    if (!q.a.def.cfmmc.CompanyId[0])
        q.out.push_back(Text(35, kFailed, "未开通监控中心查询。"));
    else
        q.out.push_back(Record(35, q.a.def.cfmmc));
}

// The handler of each request; a request without one is not answered.
struct RequestHandler {
    uint16_t request;
    void (*handle)(BrokerRequest& q);
};
// Handle walks this table and takes the first match. ListPositions and BankRequest stand under
// several requests and tell them apart by the type in the request they are given.
constexpr RequestHandler kRequestHandlers[] = {
    {vt::REQ_SETTLEMENT, SettlementStatement},
    {vt::REQ_SETTLEMENT_CONFIRM, ConfirmSettlement},
    {vt::REQ_CONTRACTS, ListContracts},
    {vt::REQ_ACCOUNT, AccountFunds},
    {vt::REQ_POSITIONS, ListPositions},
    {vt::REQ_POSITION_DETAIL, ListPositions},
    {vt::REQ_SINGLE_POSITION, SinglePosition},
    {vt::REQ_TRADES, TradeHistory},
    {vt::REQ_ORDERS, ListOrders},
    {vt::REQ_SINGLE_ORDER, SingleOrder},
    {vt::REQ_PASSWORD, ChangePassword},
    {vt::REQ_MAX_VOLUME, MaxVolume},
    {vt::REQ_ORDER_INSERT, InsertOrder},
    {vt::REQ_ORDER_ACTION, CancelOrderRequest},
    {vt::REQ_BROKER_NOTICE, BrokerNotice},
    {vt::REQ_MONEY_HISTORY, MoneyHistory},
    {vt::REQ_TRADE_STATISTICS, TradeStatistics},
    {vt::REQ_BANKS, ListBanks},
    {vt::REQ_BANK_ACCOUNT, BankAccount},
    {vt::REQ_TRANSFER_LIMIT, TransferLimit},
    {vt::REQ_BANK_BALANCE, BankRequest},
    {vt::REQ_TRANSFER_DETAIL, BankRequest},
    {vt::REQ_BANK_TO_FUTURE, BankRequest},
    {vt::REQ_FUTURE_TO_BANK, BankRequest},
    {vt::REQ_CFMMC, CfmmcAccount},
};

} // namespace

// ---------------------------------------------------------------------------------------------------

std::unique_ptr<Broker::Listing> Broker::MakeListing(int day) const {
    auto l = std::make_unique<Listing>();
    l->day = day;
    l->universe = Universe::Build(day);
    l->contracts = TradeContractsOf(l->universe);
    // What the scenario leaves out is not traded here.
    if (const std::string& out = config_.scenario.unlisted; !out.empty()) {
        // The commas around the list and the code make whole names match: ",cu1," is not found in
        // ",cu10,cu2,". The word "puts" on its own removes the put options instead.
        const std::string list = "," + out + ",";
        auto& cs = l->contracts;
        // Done before the listing is put to use, since positions and orders keep pointers to its
        // contracts and erasing later would move them.
        cs.erase(std::remove_if(cs.begin(), cs.end(),
                                [&](const TradeContract& c) {
                                    return (out == "puts" && c.option && !c.call) ||
                                           list.find("," + c.code + ",") != std::string::npos;
                                }),
                 cs.end());
    }
    return l;
}

void Broker::RollListings(int day) {
    const Listing* current = current_.load();
    // Listings go forward only: a day without trading or one not later than the current is
    // ignored, so calling this on every request costs little. Callers hold the mutex.
    if (day == 0 || (current && day <= current->day)) return;
    // Earlier listings are kept, because orders and the positions of ended contracts still point
    // into them.
    listings_.push_back(MakeListing(day));
    current_.store(listings_.back().get());
    // Positions follow their contracts into the new listing; those of ended contracts stay where they were
    // until the day's settlement has closed them.
    for (auto& [id, a] : impl_->accounts)
        for (PositionState& p : a.positions)
            if (const TradeContract* c = FindContract(p.c->code)) p.c = c;
}

Broker::Broker(BrokerConfig config, std::shared_ptr<MarketFeed> feed, ClockFn clock)
    : config_(std::move(config)), feed_(std::move(feed)),
      clock_(clock ? std::move(clock) : ClockFn(SystemNowMs)), impl_(std::make_unique<Impl>()) {
    for (const AccountDef& def : config_.accounts) {
        AccountState a;
        a.def = def;
        a.preBalance = def.balance;
        // Keyed by investor id; if the settings name one twice, the later definition replaces the
        // earlier.
        impl_->accounts[def.investor] = std::move(a);
    }
    // Each account starts on the current trading day with its older positions settled the day before.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    int64_t now = clock_();
    ChinaTime ct = ToChinaTime(now);
    int day = TradingDayOf(ct);
    if (day == 0) { // a weekend: the coming Monday
        int d = ct.ymd;
        while (!IsWeekday(d))
            d = AddDays(d, 1);
        day = d;
    }
    // The listing must exist before the accounts are seeded, since seeding looks up each contract
    // by its code.
    RollListings(day);
    for (auto& [id, a] : impl_->accounts) {
        Ctx x{config_, *feed_, now, ct, *impl_, id};
        SeedAccount(x, a, *this, day);
    }
    impl_->pending.clear(); // nobody is logged in yet
}

Broker::~Broker() = default;

const TradeContract* Broker::FindContract(const std::string& code) const {
    // "cu@1" names the first listed contract of a product, "cu@2" the second, and so on.
    size_t at = code.find('@');
    int wanted = at == std::string::npos ? 0 : std::atoi(code.c_str() + at + 1);
    std::string product = at == std::string::npos ? std::string() : code.substr(0, at);
    for (const TradeContract& c : Contracts()) {
        // The count goes down only for contracts of the wanted product: for "cu@2" it drops from 2
        // to 1 at the first cu contract and to 0 at the second, which is returned. A number below
        // 1 finds nothing.
        if (at == std::string::npos ? c.code == code : c.product == product && --wanted == 0) return &c;
    }
    return nullptr;
}

void Broker::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->sink = std::move(sink);
}

int Broker::TradingDay() {
    int d = TradingDayOf(ToChinaTime(clock_()));
    // On a day without trading, the first account's day stands in, and 0 if there are no accounts.
    if (d) return d;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->accounts.empty() ? 0 : impl_->accounts.begin()->second.day;
}

BrokerEvents Broker::Login(const std::string& investor, const std::string& password, SessionInfo* session) {
    BrokerEvents out;
    // The scripted refusal comes before the password check, so it meets valid and invalid logins
    // alike.
    if (!config_.scenario.refuseLogin.empty()) {
        out.push_back(Text(9, kFailed, config_.scenario.refuseLogin));
        return out;
    }
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->accounts.find(investor);
    // An unknown investor and a wrong password get the same answer.
    if (it == impl_->accounts.end() || it->second.def.password != password) {
        out.push_back(Text(9, kFailed, "登录失败：客户号或密码错误。"));
        return out;
    }
    AccountState& a = it->second;
    int64_t now = clock_();
    Ctx x{config_, *feed_, now, ToChinaTime(now), *impl_, investor};
    // The listings are rolled before the account is settled forward, as everywhere the two are
    // used together.
    RollListings(TradingDayOf(x.t));
    EnsureDay(x, a);
    int maxRef = 0;
    for (const OrderState& o : a.orders)
        maxRef = std::max(maxRef, std::atoi(Get(o.f.OrderRef).c_str()));
    // Takes the seeded and earlier orders into account, so the reference handed to the session is
    // above those already in the list.
    a.nextRef = std::max(a.nextRef, maxRef + 1);
    session->investor = investor;
    session->reportedId = a.def.reportedId.empty() ? investor : a.def.reportedId;
    session->name = a.def.name;
    session->tradeDate = a.day;
    session->nextOrderRef = a.nextRef;
    // Flags: the statement must be confirmed (1) unless it was today already; nothing to confirm (0).
    std::string payload(32, '\0');
    payload[0] = a.confirmedDay == a.day ? '0' : '1';
    payload[1] = '0';
    payload += G(config_.loginText);
    out.push_back(BrokerEvent{9, 0, 0, vt::FORM_FLAGS_FILE, payload});
    if (!config_.systemMessage.empty()) out.push_back(Text(29, 0, config_.systemMessage));
    // The queue is left empty whenever the mutex is released, so one call's events do not surface
    // in the next.
    impl_->pending.clear();
    return out;
}

// Fills the same session details as Login for an account already known, without a password and
// without moving its day.
bool Broker::DescribeSession(const std::string& investor, SessionInfo* session) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->accounts.find(investor);
    if (it == impl_->accounts.end()) return false;
    AccountState& a = it->second;
    session->investor = investor;
    session->reportedId = a.def.reportedId.empty() ? investor : a.def.reportedId;
    session->name = a.def.name;
    session->tradeDate = a.day;
    session->nextOrderRef = a.nextRef;
    return true;
}

// The entry for every request after the login. The account is brought to the current day, the
// handler runs under the mutex, and the events it queued are taken out and delivered once the lock
// is gone. An unknown investor gets an empty answer.
BrokerEvents Broker::Handle(const std::string& investor, uint16_t request, const std::string& body) {
    BrokerEvents out;
    std::vector<std::pair<std::string, BrokerEvent>> toSink;
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->accounts.find(investor);
        if (it == impl_->accounts.end()) return out;
        AccountState& a = it->second;
        int64_t now = clock_();
        Ctx x{config_, *feed_, now, ToChinaTime(now), *impl_, investor};
        RollListings(TradingDayOf(x.t));
        EnsureDay(x, a);
        vt::Reader r(body);
        BrokerRequest q{x, a, *this, request, r, out};
        for (const RequestHandler& h : kRequestHandlers)
            if (h.request == request) {
                h.handle(q);
                break;
            }
        toSink.swap(impl_->pending);
        sink = impl_->sink;
    }
    // Refusals answer the asking session; order reports and fills go to every session of the investor.
    for (auto& [who, e] : toSink) {
        // Without a sink the reports join the direct answer, after it, so a caller using the
        // broker alone still sees them. With one, they are delivered before this answer is
        // returned.
        if (sink)
            sink(who, e);
        else
            out.push_back(e);
    }
    return out;
}

// The step driven by the market: rolls the day for each account, applies scripted cancels and
// tries the resting orders against the current quotes. Passive fills come from here alone.
void Broker::OnMarket() {
    std::vector<std::pair<std::string, BrokerEvent>> toSink;
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        int64_t now = clock_();
        ChinaTime t = ToChinaTime(now);
        RollListings(TradingDayOf(t));
        for (auto& [id, a] : impl_->accounts) {
            Ctx x{config_, *feed_, now, t, *impl_, id};
            EnsureDay(x, a);
            // Filling and cancelling change orders in place and may add positions, but add no
            // orders, so these references stay valid.
            for (OrderState& o : a.orders) {
                if (!o.working) continue;
                // The scripted system cancel comes before the fill and does not depend on the
                // session, so an order old enough is cancelled even if its price has just been
                // reached.
                if (config_.scenario.systemCancelMs > 0 &&
                    now - o.insertMs >= config_.scenario.systemCancelMs) {
                    CancelOrder(x, a, o, "系统撤单");
                    continue;
                }
                if (SessionOf(*o.c, t) == SessionState::Trading) TryFill(x, a, o, false);
            }
        }
        toSink.swap(impl_->pending);
        sink = impl_->sink;
    }
    if (sink)
        for (auto& [who, e] : toSink)
            sink(who, e);
}

// Plays a change of the bank account made on the broker's side: stores the number and tells the
// investor's sessions with an unasked record of type 38.
void Broker::ChangeBankAccount(const std::string& investor, const std::string& bankId,
                               const std::string& account) {
    BrokerEvent e;
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto it = impl_->accounts.find(investor);
        if (it == impl_->accounts.end()) return;
        CXemoTransferBankField f{};
        for (BankDef& b : it->second.def.banks) {
            if (b.id != bankId) continue;
            b.account = account;
            Put(f.BankBranchId, b.branch);
            Put(f.BankName, G(b.name));
        }
        Put(f.BankId, bankId);
        Put(f.BankAccount, account);
        e = Record(38, f);
        sink = impl_->sink;
    }
    // Sent outside the lock like the queued events; without a sink the account is changed but
    // nobody is told.
    if (sink) sink(investor, e);
}

FundsView Broker::Funds(const std::string& investor) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    FundsView v;
    auto it = impl_->accounts.find(investor);
    if (it == impl_->accounts.end()) return v;
    AccountState& a = it->second;
    int64_t now = clock_();
    Ctx x{config_, *feed_, now, ToChinaTime(now), *impl_, investor};
    // Asking for the funds moves the account to the current day like a request would, so a query
    // after midnight or a weekend can settle the days passed.
    RollListings(TradingDayOf(x.t));
    EnsureDay(x, a);
    StatementFunds f = ComputeFunds(x, a, false, nullptr);
    v.preBalance = f.preBalance;
    v.deposit = f.deposit;
    v.withdraw = f.withdraw;
    v.closeProfit = Round2(f.closeProfit);
    v.positionProfit = f.positionProfit;
    v.commission = Round2(f.commission);
    v.margin = f.margin;
    v.frozenMargin = Round2(FrozenMargin(a));
    v.frozenCommission = Round2(FrozenFee(a));
    v.balance = f.balance;
    v.available = f.available;
    impl_->pending.clear();
    return v;
}

// Reads the account as it stands and does not roll its day, unlike Funds. Margin and profit use
// the live formulas of ComputeFunds, rounded for each position.
std::vector<PositionView> Broker::Positions(const std::string& investor) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<PositionView> out;
    auto it = impl_->accounts.find(investor);
    if (it == impl_->accounts.end()) return out;
    int64_t now = clock_();
    Ctx x{config_, *feed_, now, ToChinaTime(now), *impl_, investor};
    for (const PositionState& p : it->second.positions) {
        if (p.Qty() <= 0) continue;
        PositionView v;
        v.contract = p.c->code;
        v.direction = p.direction;
        v.todayQty = p.todayQty;
        v.olderQty = p.olderQty;
        v.todayFrozen = p.todayFrozen;
        v.olderFrozen = p.olderFrozen;
        v.openAverage = (p.olderOpenCost + p.todayCost) / p.Qty();
        MarketQuote q = QuoteOf(x, p.c);
        double mark = MarkPrice(q);
        v.margin = Round2(PositionMargin(x, p, false, q.preSettle, mark, it->second.day));
        int sign = p.direction == DirectionCode::Long ? 1 : -1;
        v.positionProfit = Round2(
            sign * ((mark - q.preSettle) * p.olderQty + mark * p.todayQty - p.todayCost) * p.c->multiplier);
        out.push_back(v);
    }
    return out;
}

std::vector<CXemoOrderField> Broker::Orders(const std::string& investor) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<CXemoOrderField> out;
    auto it = impl_->accounts.find(investor);
    if (it != impl_->accounts.end())
        for (const OrderState& o : it->second.orders)
            out.push_back(o.f);
    return out;
}

std::vector<CXemoTradeField> Broker::Trades(const std::string& investor) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto it = impl_->accounts.find(investor);
    return it == impl_->accounts.end() ? std::vector<CXemoTradeField>{} : it->second.trades;
}

// Goes through Handle like a client's request, so it returns exactly the text a client would get.
// Date is yyyymmdd, or yyyymm with month set; the result is empty when there is no such statement.
std::string Broker::Statement(const std::string& investor, int date, bool month) {
    vt::Writer w;
    // The body has to match what SettlementStatement reads: the date as a string, then the kind, 2
    // for a month.
    w.Str(std::to_string(date)).I32(month ? 2 : 1).I32(0);
    BrokerEvents ev = Handle(investor, vt::REQ_SETTLEMENT, w.Data());
    for (const BrokerEvent& e : ev)
        if (e.type == 4 && e.status == 0) return e.payload;
    return std::string();
}

} // namespace sim
