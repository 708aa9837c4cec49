// A trading day lived through in the program, as a trader on the local servers meets it. The servers and
// the program run on one clock that the test moves: from 20:50 on the evening (the latest weekday) across
// the night open at 21:00 to the night's end at 23:00 of a product of the Dalian exchange with options
// (豆粕), then the program is closed; it is started again at 10:10 of the next trading day, lives through
// the morning break (10:15-10:30) and the midday close, and on to the day's close at 15:00.
//
// Before the open the trader has the product's quote list, its intraday chart, its one-minute and day
// K-lines and the T-quote board of its options on the page, holds a lot from before with a stop kept in
// its stop file, sets a price alarm, keeps an order for the open (refused while the exchange is shut) and
// sets a condition order. At every checkpoint, with the clock standing, each open pane agrees with the
// servers: the visible quote-list rows' 时间/涨跌/仓差 with the push server's quotes, the T-quote board's
// 涨跌 with its options' quotes against their references, the one-minute bars with the server's history with
// no trading day missing, the day bars with the server's days, the position lines of the intraday chart with
// the positions' prices; and the alarm, the kept order, the stop and the condition order have done what
// the market up to that moment calls for: each fires, or goes out to the trading server, exactly once.
#include "AlarmSteps.h"
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "QuoteListSteps.h"
#include "TradeServerProbe.h"
#include "TradingSteps.h"

#include "../../sim/market/HistoryFiles.h"
#include "../../sim/market/MarketModel.h"
#include "chart/Dynform.h"
#include "chart/Techfm.h"
#include "chart/TrendSupport.h"
#include "foundation/BaseLib.h"
#include "info/Alarm.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "options/OptionsRecords.h"
#include "options/gui/Repttstlform.h"
#include "platform/Text.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/PendingOrders.h"
#include "views/Cview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace e2e::trading;
using namespace e2e::alarms;
using e2e::chart::PressPeriod;

// 豆粕 of the Dalian exchange: a night session to 23:00, the morning break, the options of the T-board.
constexpr const char* kProduct = "m";

// ---- the trading day

int64_t ChinaMs(int ymd, int hhmmss) {
    return sim::FromZone(ymd, hhmmss / 10000 * 3600 + hhmmss / 100 % 100 * 60 + hhmmss % 100, 8);
}

// The evening the test starts on (the latest weekday in China) and the trading day its night session opens.
int EveningDate() {
    return sim::ToZone(sim::SimClock::LatestWeekdayAt(120000).NowMs(), 8).ymd;
}
int TradingDate() {
    return sim::NextWeekday(EveningDate());
}

// One moment of the day at which the test looks at everything: where the clock stands, and how it gets
// there from the moment before (a jump first while the market is shut, then running at the speed).
struct Checkpoint {
    const char* name;
    int run;      // 0 the evening, 1 after the restart
    bool nextDay; // on the trading day, else on the evening's date
    int hhmmss;   // where the clock stands
    int jumpTo;   // hhmmss the clock jumps to first (the market shut in between), 0 none
    double speed; // times the system clock on the way, 0 already there
};

const Checkpoint kCheckpoints[] = {
    {"before the night open", 0, false, 205000, 0, 0}, {"the night open", 0, false, 210030, 0, 60},
    {"the night", 0, false, 220000, 0, 240},           {"the night's end", 0, false, 230030, 0, 240},
    {"after the restart", 1, true, 101000, 0, 0},      {"the morning break", 1, true, 101630, 0, 60},
    {"after the break", 1, true, 103030, 102950, 60},  {"the midday close", 1, true, 113030, 0, 240},
    {"the day's close", 1, true, 150030, 132950, 240},
};

// ---- the market as the servers keep it

struct ServerMarket {
    explicit ServerMarket(int ymd) : model(sim::kMarketSeed, ymd) {}
    sim::MarketModel model;

    // The server's security of one of the program's.
    const sim::MarketDef* MarketOf(const STKPTR& s) const {
        if (s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return nullptr;
        const sim::MarketDef* m = model.Markets().FindMarket(MarketTable.markets[s.market]->marketCode);
        return m && s.index < m->instruments.size() ? m : nullptr;
    }
    bool Quote(const STKPTR& s, int64_t ms, sim::SimQuote* q) const {
        const sim::MarketDef* m = MarketOf(s);
        return m && model.QuoteAt(m->code, s.index, ms, q, false);
    }
    // A contract by its trading code.
    bool Find(const std::string& code, const sim::MarketDef** market, uint16_t* index) const {
        for (const sim::MarketDef& m : model.Markets().Markets())
            for (size_t i = 0; i < m.instruments.size(); ++i)
                if (m.instruments[i].tradeCode == code) {
                    *market = &m;
                    *index = static_cast<uint16_t>(i);
                    return true;
                }
        return false;
    }
};

// The last price of a contract (in its unit) every five seconds over a stretch of the market's time.
std::vector<std::pair<int64_t, double>> Prices(const ServerMarket& sm, const sim::MarketDef& m,
                                               uint16_t index, int64_t from, int64_t to) {
    std::vector<std::pair<int64_t, double>> out;
    const double divisor = m.instruments[index].divisor;
    for (int64_t t = from; t <= to; t += 5000) {
        sim::SimQuote q;
        if (sm.model.QuoteAt(m.code, index, t, &q) && q.quote.last && q.trades > 0)
            out.emplace_back(t, q.quote.last / divisor);
    }
    return out;
}

// What the market does to the trader's automatic orders, worked out from the night's prices before the
// evening begins: the side the night moves to from the evening's last price, the furthest price it
// reaches on that side (the alarm's limit, the stop's price and the condition order's trigger), and when it
// first gets there.
struct NightPlan {
    double evening = 0; // the last price before the open
    bool falls = true;  // the night's larger move is down
    double extreme = 0; // reached first at extremeMs
    int64_t extremeMs = 0;
    double keptPrice = 0; // the order kept for the open: a buy well under the market
    double tick = 1;
};

NightPlan PlanTheNight(const ServerMarket& sm, const std::string& contract, int evening) {
    NightPlan p;
    const sim::MarketDef* m = nullptr;
    uint16_t index = 0;
    if (!sm.Find(contract, &m, &index)) return p;
    sim::SimQuote q;
    sm.model.QuoteAt(m->code, index, ChinaMs(evening, 205000), &q);
    const double divisor = m->instruments[index].divisor;
    p.evening = q.quote.last / divisor;
    p.tick = m->instruments[index].tick;
    const auto night = Prices(sm, *m, index, ChinaMs(evening, 210000), ChinaMs(evening, 225900));
    double low = p.evening, high = p.evening;
    for (const auto& [t, price] : night) {
        low = std::min(low, price);
        high = std::max(high, price);
    }
    p.falls = p.evening - low >= high - p.evening;
    p.extreme = p.falls ? low : high;
    for (const auto& [t, price] : night)
        if (price == p.extreme) {
            p.extremeMs = t;
            break;
        }
    p.keptPrice = std::max(q.quote.limitDown / divisor, p.evening - 40 * p.tick);
    return p;
}

// ---- the program's panes

TReport* FuturesListOf(e2e::Driver& d, int marketCode) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p);
            r && r->isVisible() && r->currentBlock && r->rowCount > 0 &&
            r->currentBlock->market < GetMarketCount() &&
            MarketTable.markets[r->currentBlock->market]->marketCode == marketCode)
            return r;
    return nullptr;
}

template <class T>
T* PaneOf(e2e::Driver& d, const STKPTR& s, const std::function<bool(T*)>& match = nullptr) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<T*>(p); t && t->isVisible() && t->attr.stock.market == s.market &&
                                           t->attr.stock.index == s.index && (!match || match(t)))
            return t;
    return nullptr;
}

TTechForm* KLinePane(e2e::Driver& d, const STKPTR& s, int period) {
    return PaneOf<TTechForm>(d, s, [&](TTechForm* t) { return t->attr.period == period; });
}

TReportTStl* Board(e2e::Driver& d) {
    return d.Find<TReportTStl>([](TReportTStl* b) { return b->loaded && b->model.RowCount() > 0; });
}

std::string CodeOf(const STKPTR& s) {
    const STKINFO* info = s.GetInfo();
    return info ? std::string(info->code, strnlen(info->code, sizeof info->code)) : std::string("?");
}

TMultiViewChild* EmptyPane(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (p->isVisible() && p->attr.viewType == VIEW_TYPE_NONE) return p;
    return nullptr;
}

// The page laid out as the trader watches the evening, through the program's own commands: the quote list
// on the product's exchange (its tab), the contract's row clicked, the panes unlinked (系统 > 联动); then
// panes cut from the active one (页面 > 竖切/横切), each showing the contract (typed over it, Enter) as the
// intraday chart, the one-minute and the day K-line (the tool bar's buttons), and one the T-quote board of
// the options (页面 > 期权报价).
// False (with a failure) when a step does not come.
bool ShowThePanes(e2e::Driver& d, TMFrame* frame, const std::string& contract, STKPTR* stock) {
    TReport* list = d.Ui([&]() -> TReport* {
        for (TMultiViewChild* p : d.Panes())
            if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible()) return r;
        return nullptr;
    });
    if (!list) {
        ADD_FAILURE() << "no quote list on the page";
        return false;
    }
    if (!e2e::quotelist::ClickTab(d, list, "大连")) {
        ADD_FAILURE() << "no tab of the Dalian exchange on the quote list";
        return false;
    }
    if (!ClickTheContractInTheQuoteList(d, contract)) return false;
    *stock = d.Ui([&] { return FindContract(contract.c_str())->Security; });
    // Each pane keeps what it is given: the link (a code typed anywhere goes to every linked chart) is off.
    // 系统 > 联动 sets every pane as it is checked; checked and unchecked again, no pane is linked.
    for (int k = d.Ui([&] { return frame->N11->isChecked(); }) ? 1 : 2; k > 0; --k)
        if (!d.ChooseMenuItem(frame, {"系统", "联动(&S)"})) return false;
    if (!d.WaitFor("no pane linked", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (p->linked) return false;
            return !frame->N11->isChecked();
        }))
        return false;
    // Each chart pane is given its kind through its own menu (变换画面), then the contract typed over it and
    // its period on the tool bar: a code typed over an empty pane would go to the chart of that kind the page
    // has already, and a period button to its K-line.
    struct Want {
        const char* what;
        TMultiViewChild* cutFrom; // null: the pane made before
        const char* cut;
        const char* content; // the item of 变换画面 the new pane becomes
        const char* period;  // the tool bar's period button then, or null
        std::function<bool()> shown;
    };
    const Want wants[] = {
        {"the intraday chart", list, "竖切(&V)", "分时图", nullptr,
         [&] { return PaneOf<TRendForm>(d, *stock) != nullptr; }},
        {"the one-minute K-line", nullptr, "横切(&H)", "K线图", "Cycle6",
         [&] { return KLinePane(d, *stock, CYCLE_MIN1) != nullptr; }},
        {"the day K-line", nullptr, "竖切(&V)", "K线图", "Cycle1",
         [&] { return KLinePane(d, *stock, CYCLE_DAY) != nullptr; }},
        {"the T-quote board", list, "横切(&H)", "期权报价", nullptr, [&] { return Board(d) != nullptr; }},
    };
    TMultiViewChild* made = nullptr;
    for (const Want& w : wants) {
        TMultiViewChild* from = w.cutFrom ? w.cutFrom : made;
        d.Click(from, QPoint(3, 3));
        if (!d.WaitFor("the pane to cut active", [&] { return frame->PageContainer->activePane == from; }) ||
            !d.ChooseMenuItem(frame, {"页面", w.cut}))
            return false;
        TMultiViewChild* pane = nullptr;
        if (!d.WaitFor("the new pane", [&] { return (pane = EmptyPane(d)) != nullptr; })) return false;
        d.Click(pane);
        if (!d.WaitFor("the new pane active", [&] { return frame->PageContainer->activePane == pane; }))
            return false;
        const QPoint middle = d.Ui([&] { return pane->rect().center(); });
        if (!e2e::chart::ChooseMenuPath(d, e2e::chart::OpenPaneMenu(d, pane, middle), {"变换画面", w.content}))
            return false;
        if (!d.WaitFor(std::string("the new pane as ") + w.content, [&] {
                const TMultiViewChild* a = frame->PageContainer->activePane;
                return a && a != pane && a->attr.viewType != VIEW_TYPE_NONE && !EmptyPane(d);
            }))
            return false;
        // A chart: the contract typed over it, picked in the keyboard search with Enter; then its period.
        if (std::strcmp(w.content, "期权报价") != 0) {
            if (!e2e::chart::ShowTypedCode(d, frame, contract.c_str())) return false;
            if (!d.WaitFor("the contract in the new pane", [&] {
                    TMultiViewChild* a = frame->PageContainer->activePane;
                    return a && a->attr.stock.market == stock->market && a->attr.stock.index == stock->index;
                }))
                return false;
        }
        if (w.period) PressPeriod(d, frame, w.period);
        if (!d.WaitFor(w.what, w.shown)) return false;
        made = d.Ui([&] { return frame->PageContainer->activePane; });
    }
    return true;
}

// The page as the evening left it, kept by the program over its close: the quote list, the contract's
// intraday chart, its one-minute and day K-lines and the T-quote board. False (with a failure) when it
// does not come back.
bool ThePanesKept(e2e::Driver& d, const std::string& contract, STKPTR* stock) {
    if (!d.WaitFor("the contract known", [&] { return FindContract(contract.c_str()) != nullptr; }))
        return false;
    *stock = d.Ui([&] { return FindContract(contract.c_str())->Security; });
    return d.WaitFor("the evening's page kept", [&] {
        bool list = false;
        for (TMultiViewChild* p : d.Panes())
            list |= dynamic_cast<TReport*>(p) && p->isVisible();
        return list && PaneOf<TRendForm>(d, *stock) && KLinePane(d, *stock, CYCLE_MIN1) &&
               KLinePane(d, *stock, CYCLE_DAY) && Board(d);
    });
}

// ---- what the panes show against the servers (UI thread); each returns what disagrees, empty when all agree

// A figure of a cell's text ("+12", "-3.5", "1,234"), NaN when it holds none.
double Figure(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',' && c != '+' && c != ' ') digits += c;
    char* end = nullptr;
    const double v = std::strtod(digits.c_str(), &end);
    return digits.empty() || *end ? NAN : v;
}

// The price a security's change counts from, on the server's quote: 昨结 for a settled class, else 昨收.
uint32_t Reference(const STKPTR& s, const STKQUOTE& q) {
    const STKINFO* info = s.GetInfo();
    const bool settled =
        info && IsSettlementClass(MarketTable.markets[s.market]->ClassCode(info->classIndex));
    return settled ? (q.prevSettle ? q.prevSettle : q.prevClose) : (q.prevClose ? q.prevClose : q.prevSettle);
}

// The visible rows of a quote list: 时间 the time of the security's last trade on the server, 涨跌 its last
// price against its reference (昨结 of a settled class) and none before its first trade, 仓差 its open
// interest against 昨持仓; in every column, also those scrolled out of the pane.
std::vector<std::string> QuoteListFaults(TReport* list, const ServerMarket& sm, int64_t now) {
    std::vector<std::string> out;
    std::map<int, int> columns; // column id -> grid column
    for (int c = 0; c < static_cast<int>(list->attr.columnCount); ++c) columns[list->attr.columnIds[c]] = c;
    const int left = list->DrawGrid1->LeftCol();
    const int top = list->DrawGrid1->TopRow();
    for (int g = std::max(1, top); g < top + list->DrawGrid1->VisibleRowCount() && g <= list->rowCount; ++g) {
        const ReportRow& row = list->rows[g - 1];
        const STKPTR s(row.market, row.cls, row.index);
        const STKINFO* info = s.GetInfo();
        sim::SimQuote q;
        if (!info || !sm.Quote(s, now, &q)) {
            out.push_back(CodeOf(s) + ": not on the server");
            continue;
        }
        // A cell as the list shows it, its column scrolled into view as a user scrolls the list right.
        auto cell = [&](int id) {
            CellLook look;
            if (!columns.count(id)) return std::string("(no column)");
            const int c = columns[id];
            auto* grid = list->DrawGrid1;
            if (c >= grid->FixedCols && (c < grid->LeftCol() || c >= grid->LeftCol() + grid->VisibleColCount()))
                grid->SetLeftCol(c);
            list->BuildCellLook(c, g, plat::Rect{0, 0, grid->ColWidths(c), 20}, &look);
            return look.text;
        };
        const double divisor = info->divisor ? info->divisor : 1;
        const STKQUOTE& sq = q.quote;
        const uint32_t ref = Reference(s, sq);
        char want[32];
        if (columns.count(COL_TIME)) {
            const uint32_t t = q.trades > 0 ? q.hhmmss : 0;
            std::snprintf(want, sizeof want, "%02u:%02u:%02u", t / 10000 % 24, t / 100 % 100, t % 100);
            const std::string shown = cell(COL_TIME);
            if (t && shown != want)
                out.push_back(CodeOf(s) + " 时间 " + shown + ", the last trade at " + want);
        }
        if (columns.count(COL_CHANGE) && !sq.last) {
            const double shown = Figure(cell(COL_CHANGE));
            if (!std::isnan(shown) && shown != 0)
                out.push_back(CodeOf(s) + " 涨跌 " + cell(COL_CHANGE) + " before its first trade");
        }
        if (columns.count(COL_CHANGE) && sq.last && ref) {
            const double change = (static_cast<double>(sq.last) - ref) / divisor,
                         shown = Figure(cell(COL_CHANGE));
            if (!(std::fabs(shown - change) < 0.5 / std::pow(10.0, info->decimals))) {
                std::snprintf(want, sizeof want, "%.*f", info->decimals, change);
                out.push_back(CodeOf(s) + " 涨跌 " + cell(COL_CHANGE) + ", the server's " + want);
            }
        }
        if (columns.count(COL_OI_CHANGE)) {
            const double unit = info->volumeUnit ? info->volumeUnit : 1;
            const double change = (static_cast<double>(sq.openInterest) - sq.prevOpenInterest) / unit;
            const double shown = Figure(cell(COL_OI_CHANGE));
            if (!(std::fabs(shown - change) < 0.5)) {
                std::snprintf(want, sizeof want, "%.0f", change);
                out.push_back(CodeOf(s) + " 仓差 " + cell(COL_OI_CHANGE) + ", the server's " + want);
            }
        }
    }
    list->DrawGrid1->SetLeftCol(left);
    if (!columns.count(COL_TIME) || !columns.count(COL_CHANGE) || !columns.count(COL_OI_CHANGE))
        out.push_back("the list shows no 时间, 涨跌 or 仓差");
    return out;
}

// The T-quote board's visible options: 涨跌 as the board works it out, against the server's last price and
// the option's reference.
std::vector<std::string> BoardFaults(TReportTStl* board, const ServerMarket& sm, int64_t now) {
    std::vector<std::string> out;
    const int top = board->DrawGrid1->TopRow();
    for (int j = std::max(1, top);
         j < top + board->DrawGrid1->VisibleRowCount() && j <= board->model.RowCount(); ++j) {
        const TStlStk* row = board->model.RowAt(j);
        for (const auto& [present, entry] :
             {std::pair{row->callPresent, row->call}, std::pair{row->putPresent, row->put}}) {
            if (!present) continue;
            const STKPTR s = entry.Stock();
            const STKINFO* info = s.GetInfo();
            sim::SimQuote q;
            if (!info || !sm.Quote(s, now, &q) || !q.quote.last || !Reference(s, q.quote)) continue;
            const double change = (static_cast<double>(q.quote.last) - Reference(s, q.quote)) /
                                  (info->divisor ? info->divisor : 1);
            double shown = NAN;
            if (!GetQuoteColumnValue(s, COL_CHANGE, &shown) ||
                !(std::fabs(shown - change) < 0.5 / std::pow(10.0, info->decimals))) {
                char text[96];
                std::snprintf(text, sizeof text, " 涨跌 %.*f, the server's %.*f", info->decimals, shown,
                              info->decimals, change);
                out.push_back(CodeOf(s) + text);
            }
        }
    }
    return out;
}

std::string BarText(const BAR& b) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d O%d H%d L%d C%d", PackedYear(b.time),
                  PackedMonth(b.time), PackedDay(b.time), PackedHour(b.time), PackedMinute(b.time), b.open,
                  b.high, b.low, b.close);
    return text;
}

// The bars of a K-line pane against the server's: the pane's bars up to the server's last one, one by one,
// are the server's bars of the trading days given, oldest first. A minute still under way may stand as a
// bar on either side or on neither: minute bars are compared up to the last whole minute.
std::vector<std::string> BarFaults(TTechForm* v, std::vector<BAR> server, const char* what,
                                   uint32_t wholeMinutesUpTo = 0) {
    std::vector<std::string> out;
    if (wholeMinutesUpTo)
        server.erase(std::remove_if(server.begin(), server.end(),
                                    [&](const BAR& b) { return b.time > wholeMinutesUpTo; }),
                     server.end());
    if (server.empty()) return {std::string(what) + ": the server has no bars"};
    int end = static_cast<int>(v->barCount) - 1;
    while (end >= 0 && v->bars[end].time != server.back().time)
        --end;
    if (end < 0)
        return {std::string(what) + ": no bar of " + BarText(server.back()) + " among the pane's " +
                std::to_string(v->barCount) +
                (v->barCount ? ", its last " + BarText(v->bars[v->barCount - 1]) : "")};
    if (end + 1 < static_cast<int>(server.size()))
        return {std::string(what) + ": " + std::to_string(end + 1) + " bars up to " + BarText(server.back()) +
                ", the server's days hold " + std::to_string(server.size())};
    const BAR* shown = v->bars.data() + (end + 1 - server.size());
    for (size_t k = 0; k < server.size() && out.size() < 3; ++k) {
        const BAR &a = shown[k], &b = server[k];
        if (a.time != b.time || a.open != b.open || a.high != b.high || a.low != b.low || a.close != b.close)
            out.push_back(std::string(what) + " bar " + std::to_string(k + 1) + " of " +
                          std::to_string(server.size()) + ": " + BarText(a) + ", the server's " + BarText(b));
    }
    return out;
}

// The server's bars of the trading days that end with the one under way at now: its minute bars (the
// trading days' own, night sessions included), or one day bar each.
std::vector<BAR> ServerBars(const ServerMarket& sm, const sim::MarketDef& m, uint16_t index, int64_t now,
                            int days, bool minutes) {
    sim::MarketModel::DayPosition where;
    const sim::DaySeries today = sm.model.DayOf(m, m.instruments[index], now, &where);
    std::vector<BAR> out;
    for (int ymd : sim::TradingDays(sim::AddDays(where.tradeYmd, -1), days - 1)) {
        const sim::DaySeries day = sim::MarketDay(m, m.instruments[index], sm.model.Generator(), ymd);
        if (minutes)
            out.insert(out.end(), day.minuteBars.begin(), day.minuteBars.end());
        else
            out.push_back(day.dayBar);
    }
    if (minutes)
        out.insert(out.end(), today.minuteBars.begin(), today.minuteBars.end());
    else
        out.push_back(today.dayBar);
    return out;
}

// The intraday chart's position lines: a two-pixel line of the position colour across the price pane at
// the row of each position's price (beside its caption's box), where that price lies within the pane's
// axis.
std::vector<std::string> PositionLineFaults(TRendForm* v) {
    std::vector<std::string> out;
    const _TickData* day = v->trendSet.Last();
    const QImage chart = v->ChartImage();
    if (!day || chart.isNull() || day->GetPriceRowCount() < 2) return {"the intraday chart without its day"};
    const int f = std::max(1, PriceUnitFactorOf(v->attr.stock));
    const ChartRow* rows = day->GetPriceRows();
    const double highest = rows[0].value, lowest = rows[day->GetPriceRowCount() - 1].value;
    const int left = rows[0].x1 - v->chartRect.left, right = rows[0].x2 - v->chartRect.left;
    const plat::Color colour = DisplayColor(45);
    const QRgb want = qRgb(plat::RedOf(colour), plat::GreenOf(colour), plat::BlueOf(colour));
    for (const ChartBookPosition& p : v->chartBookPositions) {
        if (p.quantity <= 0) continue;
        const double value = static_cast<double>(
            (std::llround(p.openPrice1000 / 1000.0 * (day->priceDivisor ? day->priceDivisor : 1)) +
             f * 5 / 10) /
            f);
        if (value > highest || value < lowest) continue; // off the axis: drawn at its edge
        const int y = day->PriceToY(value) - v->chartRect.top;
        const int from = std::max(left, 0), to = std::min(right, chart.width());
        auto lit = [&](int r, int x) { return r >= 0 && r < chart.height() && chart.pixel(x, r) == want; };
        // The position's caption stands in a box on the line (above it, below near the top of the pane)
        // whose fill covers one row of the line: its columns, those of the longest run of the colour
        // along the box's far edge, are left out.
        int boxFrom = 0, boxTo = 0;
        for (int edge : {y - 16, y + 15})
            for (int x = from, start = from; x <= to; ++x) {
                if (x < to && lit(edge, x)) continue;
                if (x - start > boxTo - boxFrom) boxFrom = start, boxTo = x;
                start = x + 1;
            }
        int full = 0;
        for (int r = y - 1; r <= y + 1; ++r) {
            int shown = 0;
            for (int x = from; x < to; ++x)
                shown += (x < boxFrom || x >= boxTo) && lit(r, x);
            full += shown > (right - left - (boxTo - boxFrom)) * 3 / 4;
        }
        if (full != 2)
            out.push_back("the position at " + std::to_string(p.openPrice1000 / 1000.0) + " has " +
                          std::to_string(full) + " full rows of its colour around row " + std::to_string(y));
    }
    return out;
}

// The program's orders of the contract on the trading server: the kept order (its price, one lot), the
// condition order's (two lots), the stop's close (one lot, closing); each counted once however often a
// close was chased (a cancelled order sent again at a better price counts with the one that replaced it).
struct OrdersOut {
    int kept = 0, condition = 0, stop = 0;
    std::string all; // every order of the contract, for a failure's message
};

OrdersOut OrdersOnTheServer(e2e::Session& s, const std::string& contract, double keptPrice) {
    OrdersOut out;
    e2e::TradeServerProbe probe;
    if (!probe.Login(s.Trade().Port(), "demo", "demo123")) return {-1, -1, -1};
    for (const CXemoOrderField& o : probe.Orders()) {
        if (contract != o.Contract) continue;
        char line[160];
        std::snprintf(line, sizeof line, "\n  %s %c%c %d@%.4f status %c traded %d", o.InsertTime, o.Direction,
                      o.OffsetFlag, o.Volume, o.LimitPrice, o.OrderStatus, o.VolumeTraded);
        out.all += line;
        if (o.OrderStatus == OrderStatusCode::Canceled) continue;
        if (o.OffsetFlag != OffsetCode::Open)
            ++out.stop;
        else if (o.Volume == 2)
            ++out.condition;
        else if (std::fabs(o.LimitPrice - keptPrice) < 1e-6)
            ++out.kept;
    }
    return out;
}

} // namespace

namespace {

// The condition order of the evening, set in its dialog from the order panel (which shows the contract):
// when the last price reaches the trigger (at or under it when the night falls), on one trade, two lots
// of the contract are bought.
void SetTheConditionOrder(e2e::Driver& d, const NightPlan& plan) {
    d.ClickLater(Named<QPushButton>(d, "XPButton128"));
    ASSERT_TRUE(d.WaitFor("the condition-order dialog", [] { return OpenConditionDialog() != nullptr; }));
    TSetConditionOrderDlg* dlg = d.Ui([] { return OpenConditionDialog(); });
    auto find = [&](const char* name) { return d.Ui([&] { return dlg->findChild<QWidget*>(name); }); };
    Edit(d, static_cast<QLineEdit*>(find("XPPriceEdit2")), Price(plan.extreme));
    if (plan.falls) {
        // Chosen in the comparison's list: the click opens it, Down and Enter pick the item under ">=".
        auto* compare = static_cast<QComboBox*>(find("XPComboBox2"));
        d.Click(compare);
        ASSERT_TRUE(d.WaitFor("the comparison's list", [&] { return compare->view()->isVisible(); }));
        d.Key(compare->view(), Qt::Key_Down);
        d.Key(compare->view(), Qt::Key_Return);
        ASSERT_TRUE(d.WaitFor("at or under the trigger", [&] { return compare->currentText() == "<="; }));
    }
    auto* trades = static_cast<QLineEdit*>(find("XPEdit2"));
    Edit(d, trades, "1");
    if (!d.Ui([&] { return dlg->Advanced(); })) d.Click(find("XPButton3"));
    auto* volume = static_cast<QLineEdit*>(find("XPEdit3"));
    Edit(d, volume, "2");
    ASSERT_TRUE(
        d.WaitFor("one trade, two lots", [&] { return trades->text() == "1" && volume->text() == "2"; }));
    d.SaveShot(dlg, "trading_day_condition_order");
    d.Click(find("XPButton1"));
    ASSERT_TRUE(d.WaitFor("the condition order set", [] {
        return OpenConditionDialog() == nullptr && ConditionOrders().GetCount() == 1;
    }));
}

// The price alarm of the evening, set through the alarm list: the night's furthest price as its lower
// limit when the night falls, else as its upper limit.
void SetTheAlarm(e2e::Driver& d, TMFrame* frame, const std::string& contract, const NightPlan& plan) {
    TAlartfm* form = OpenAlarmList(d, frame);
    ASSERT_NE(form, nullptr);
    TModifyAlert* dlg = AddThroughTheAlarmList(d, form, contract);
    ASSERT_NE(dlg, nullptr);
    const int k = plan.falls ? 1 : 0;
    d.Click(dlg->CheckBox[k]);
    d.Type(dlg->Edit[k], QString::fromStdString(Price(plan.extreme)));
    d.ClickLater(dlg->Button1);
    ASSERT_TRUE(d.WaitFor("the alarm in the list", [] { return g_Alarm && g_Alarm->Count() == 1; }));
    d.Key(form->BaseGrid, Qt::Key_Escape);
}

// The order kept for the open: a buy typed into the order panel while the exchange is shut, refused, and
// kept when the program asks.
void KeepAnOrderForTheOpen(e2e::Driver& d, const std::string& contract, const NightPlan& plan) {
    FillPanel(d, contract, Price(plan.keptPrice));
    d.ClickLater(Named<QPushButton>(d, "XPButton1032"));
    const std::string asked = AnswerBox(d);
    EXPECT_NE(asked.find("是否将该委托保存，待开盘后自动发出？"), std::string::npos) << asked;
    ASSERT_TRUE(d.WaitFor("the order kept for the open", [] { return HasPendingOrders(); }));
}

// The T-quote board on the product's options (the underlying whose name holds the product's), chosen
// with the keys in its underlying selector.
void BoardOnTheProduct(e2e::Driver& d, const std::string& product) {
    TReportTStl* board = Board(d);
    ASSERT_NE(board, nullptr);
    const QString want = QString::fromStdString(product);
    // The click opens its list and gives it the focus; Escape in the list closes it again (a list left
    // open would take the keys meant for the frame).
    d.Click(board->XPComboBox2);
    QAbstractItemView* list = d.Ui([&] { return board->XPComboBox2->view(); });
    ASSERT_TRUE(d.WaitFor("the underlyings' list", [&] { return list->isVisible(); }));
    d.Key(list, Qt::Key_Escape);
    ASSERT_TRUE(d.WaitFor("the underlyings' list closed", [&] { return !list->isVisible(); }));
    for (int i = 0; i < 40 && !d.Ui([&] { return board->XPComboBox2->currentText().contains(want); }); ++i)
        d.Key(board->XPComboBox2, i < 20 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(d.WaitFor("the product's options on the board", [&] {
        return board->XPComboBox2->currentText().contains(want) && board->model.RowCount() > 0;
    }));
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += "\n  " + l;
    return out;
}

} // namespace

// The evening (run 1) and the next trading day after the restart (run 2), each through its checkpoints.
E2E_TEST_RUNS(TradingDay, FromTheEveningBeforeTheNightOpenToTheDaysClose, 2) {
    const int run = e2e::RunNumber();
    const int evening = EveningDate(), trading = TradingDate();
    const Checkpoint* start = nullptr;
    for (const Checkpoint& cp : kCheckpoints)
        if (cp.run == run && !start) start = &cp;
    ASSERT_NE(start, nullptr);
    e2e::Session s({.chinaTime = start->hhmmss,
                    .chinaDate = start->nextDay ? trading : evening,
                    .scriptTimeoutMs = 200000,
                    .sharedClock = true});
    const std::string contract = FirstContract(s, kProduct);
    ASSERT_FALSE(contract.empty());
    // The night as the market will trade it, the same in both runs.
    const ServerMarket eveningMarket(evening);
    const NightPlan plan = PlanTheNight(eveningMarket, contract, evening);
    ASSERT_GT(plan.evening, 0);
    ASSERT_NE(plan.extreme, plan.evening) << "a night without a move";
    std::fprintf(stderr, "e2e: %s from %.0f at 20:50, the night %s to %.0f first at %06d\n", contract.c_str(),
                 plan.evening, plan.falls ? "falls" : "rises", plan.extreme,
                 sim::ToZone(plan.extremeMs, 8).Hhmmss());
    const ServerMarket sm(s.ChinaDate());
    // The account holds a lot from before, long when the night falls, short when it rises, with a stop at
    // the night's furthest price kept in its stop file (the trading server starts afresh at the restart
    // with the account's lot of before; the program's files go on).
    char position[96];
    std::snprintf(position, sizeof position, "Position1=%s,%c,1,%.4f\n", contract.c_str(),
                  plan.falls ? '2' : '3', plan.evening);
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return t.find("Position1=") == std::string::npos ? AddToSection(t, "Account:demo", position) : t;
    });
    if (run == 0) {
        StopOrderRecord stop{};
        stop.Quantity = 1;
        stop.StopPrice = plan.extreme;
        std::string file("qzstop2", 8);
        file.append(reinterpret_cast<const char*>(&stop), sizeof stop);
        std::filesystem::create_directories(s.Path("user/demo/stoporder"));
        s.WriteFile("user/demo/stoporder/" + contract + (plan.falls ? "21" : "31") + ".sto", file);
        // The stop fires on the first price at its level (the setting's default asks for two prices in a
        // row, and the night's furthest price may be quoted only once between two pushes).
        s.WriteFile("user/demo/Consign.ini", "[Config]\r\nExpressOrder=1\r\n[Script]\r\nStopTrigger=1\r\n");
    }
    e2e::chart::PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInTo(d, false));
        TMFrame* frame = d.WaitForFrame();
        // A large window, as the trader has it.
        d.Ui([&] {
            frame->showNormal();
            frame->resize(1600, 1000);
            return 0;
        });
        // The evening lays out its page; after the restart the program has kept it.
        STKPTR stock;
        ASSERT_TRUE(run == 0 ? ShowThePanes(d, frame, contract, &stock) : ThePanesKept(d, contract, &stock));
        BoardOnTheProduct(d, "豆粕");
        if (run == 0) {
            SetTheAlarm(d, frame, contract, plan);
            KeepAnOrderForTheOpen(d, contract, plan);
            SetTheConditionOrder(d, plan);
        }
        // The trading panel put away (F12): the panes have the window.
        d.Key(frame, Qt::Key_F12);
        ASSERT_TRUE(
            d.WaitFor("the trading panel put away", [] { return !GetTradePanelForm()->isVisible(); }));
        d.SaveShot(frame, std::string("trading_day_page_") + (run == 0 ? "evening" : "morning"));
        const sim::MarketDef* market = nullptr;
        uint16_t index = 0;
        ASSERT_TRUE(sm.Find(contract, &market, &index));
        const int marketCode = d.Ui([&] { return int(MarketTable.markets[stock.market]->marketCode); });
        plat::SystemTime firedAt{};
        for (const Checkpoint& cp : kCheckpoints) {
            if (cp.run != run) continue;
            const int ymd = cp.nextDay ? trading : evening;
            if (cp.speed > 0) {
                if (cp.jumpTo) s.StandClockAt(ymd, cp.jumpTo);
                s.RunClockTo(ymd, cp.hhmmss, cp.speed);
            }
            ASSERT_TRUE(d.WaitForClock(ymd, cp.hhmmss)) << cp.name << ": the clock at " << s.ChinaDate() << " " << s.ChinaTime();
            const int64_t now = s.ClockNowMs();
            const std::string at = std::string(" (") + cp.name + ")";
            // Every trade up to the moment has reached the program.
            sim::SimQuote q;
            ASSERT_TRUE(sm.model.QuoteAt(market->code, index, now, &q));
            EXPECT_TRUE(d.WaitFor(
                "the contract's quote as the server has it" + at,
                [&] {
                    const STKQUOTE* p = stock.GetQuote();
                    return p && p->volume == q.quote.volume && p->last == q.quote.last;
                },
                60000));
            d.SaveShot(frame,
                       std::string("trading_day_") + std::to_string(cp.hhmmss) + (cp.nextDay ? "_next" : ""));
            std::vector<std::string> faults;
            auto agree = [&](const std::string& what,
                             const std::function<std::vector<std::string>()>& check) {
                if (d.WaitFor(
                        what + at, [&] { return (faults = check()).empty(); }, 5000))
                    return;
                ADD_FAILURE() << what << at << ":" << Join(faults);
            };
            agree("the quote list's 时间, 涨跌 and 仓差", [&] {
                TReport* list = FuturesListOf(d, marketCode);
                return list ? QuoteListFaults(list, sm, now)
                            : std::vector<std::string>{"no list of the exchange"};
            });
            agree("the T-quote board's 涨跌", [&] {
                TReportTStl* board = Board(d);
                return board ? BoardFaults(board, sm, now) : std::vector<std::string>{"no T-quote board"};
            });
            const sim::ZoneTime minute = sim::ToZone(now, 8);
            const uint32_t wholeMinutes =
                MakePackedTime(minute.ymd / 10000, minute.ymd / 100 % 100, minute.ymd % 100,
                               minute.seconds / 3600, minute.seconds / 60 % 60);
            const std::vector<BAR> minuteBars = ServerBars(sm, *market, index, now, 3, true);
            agree("the one-minute bars", [&] {
                TTechForm* v = KLinePane(d, stock, CYCLE_MIN1);
                return v ? BarFaults(v, minuteBars, "1分钟", wholeMinutes)
                         : std::vector<std::string>{"no one-minute K-line"};
            });
            const std::vector<BAR> dayBars = ServerBars(sm, *market, index, now, 5, false);
            agree("the day bars", [&] {
                TTechForm* v = KLinePane(d, stock, CYCLE_DAY);
                return v ? BarFaults(v, dayBars, "日线") : std::vector<std::string>{"no day K-line"};
            });
            agree("the intraday chart's position lines", [&] {
                TRendForm* v = PaneOf<TRendForm>(d, stock);
                return v ? PositionLineFaults(v) : std::vector<std::string>{"no intraday chart"};
            });
            // The automatic orders: each out once, when the market called for it, and never again.
            const bool opened = run == 0 && now >= ChinaMs(evening, 210000);
            const bool reached = run == 0 && now >= plan.extremeMs;
            OrdersOut out;
            EXPECT_TRUE(d.WaitFor(
                "the automatic orders on the trading server" + at,
                [&] {
                    out = OrdersOnTheServer(s, contract, plan.keptPrice);
                    return out.kept == (opened ? 1 : 0) && out.condition == (reached ? 1 : 0) &&
                           out.stop == (reached ? 1 : 0);
                },
                30000))
                << "kept " << out.kept << ", condition " << out.condition << ", stop " << out.stop
                << "; the contract's orders:" << out.all;
            EXPECT_EQ(d.Ui([] { return HasPendingOrders(); }), !opened && run == 0) << at;
            // The alarm fires once: when the night reaches its limit, and never again, a restart included.
            const AlarmData alarm =
                d.Ui([] { return g_Alarm && g_Alarm->Count() == 1 ? g_Alarm->At(0) : AlarmData(); });
            if (run == 0 && !reached) {
                EXPECT_EQ(alarm.flags, 0u) << "the alarm fired before its limit" << at;
            } else {
                EXPECT_NE(alarm.flags, 0u) << "the alarm has not fired" << at;
                if (!firedAt.wYear) firedAt = alarm.triggerTime;
                EXPECT_EQ(std::memcmp(&alarm.triggerTime, &firedAt, sizeof firedAt), 0)
                    << "fired again" << at;
            }
            if (run == 1) {
                EXPECT_FALSE(d.Ui([] { return g_AlarmWin && g_AlarmWin->isVisible(); }))
                    << "预警系统 came up again after the restart" << at;
            }
        }
    });
}
