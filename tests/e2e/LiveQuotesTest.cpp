// The live quote road as a user meets it: log in as demo on the local servers and the futures lists fill
// and move, at any time of day, across a push server restart, with the treasury-futures basis columns.
#include "E2eHarness.h"
#include "QuoteListSteps.h"

#include "../../sim/market/MarketModel.h"
#include "mainframe/Mainform.h"
#include "marketdata/BondData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "network/RequestQueue.h"
#include "network/TRealDataClnt.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"

#include <QApplication>

#include <chrono>
#include <map>
#include <regex>
#include <sstream>

using e2e::quotelist::ClickTab;

namespace {

using e2e::quotelist::ClickTab;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// China times of a trading weekday.
constexpr int kDaySession = 100500;      // futures, index futures and the stock indexes trade
constexpr int kNightSession = 220500;    // the night session of the commodity futures
constexpr int kBetweenSessions = 170500; // everything closed: the day's last quotes stand

// The quote list of the page whose current tab is a market of the given type (UI thread).
TReport* ListOfMarketType(e2e::Driver& d, int marketType) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (!r || !r->isVisible() || !r->currentBlock) continue;
        const int m = r->currentBlock->market;
        if (m >= 0 && m < GetMarketCount() && MarketTable.markets[m]->info.marketType == marketType) return r;
    }
    return nullptr;
}

// Grid rows the list shows now (UI thread).
std::vector<int> VisibleGridRows(TReport* r) {
    std::vector<int> rows;
    const int top = r->DrawGrid1->TopRow();
    for (int g = top; g < top + r->DrawGrid1->VisibleRowCount() && g - 1 < r->rowCount; ++g)
        if (g >= 1) rows.push_back(g);
    return rows;
}

STKPTR StockOf(TReport* r, int gridRow) {
    const ReportRow& row = r->rows[gridRow - 1];
    return STKPTR(row.market, row.cls, row.index);
}

std::string CodeOf(STKPTR s) {
    const STKINFO* info = s.GetInfo();
    return info ? std::string(info->code) : std::string("?");
}

// A row shows its price and its reference prices: the previous settlement, the open, and a change that
// is measured from the reference price (not the price itself). Empty when it does; what it lacks else.
std::string RowGap(STKPTR s) {
    double last = 0, settle = 0, open = 0, change = 0;
    if (!GetQuoteColumnValue(s, COL_LAST, &last)) return CodeOf(s) + " has no price";
    if (!GetQuoteColumnValue(s, COL_PRE_SETTLE, &settle)) return CodeOf(s) + " has no previous settlement";
    if (!GetQuoteColumnValue(s, COL_OPEN, &open)) return CodeOf(s) + " has no open";
    if (!GetQuoteColumnValue(s, COL_CHANGE, &change) || change == last)
        return CodeOf(s) + " has no change against its reference price";
    return {};
}

std::string ListGaps(TReport* r) {
    std::string gaps;
    for (int g : VisibleGridRows(r))
        if (std::string gap = RowGap(StockOf(r, g)); !gap.empty()) gaps += gap + "; ";
    return gaps;
}

// Total volumes of the visible rows.
std::map<int, double> Volumes(TReport* r) {
    std::map<int, double> out;
    for (int g : VisibleGridRows(r)) {
        double v = 0;
        GetQuoteColumnValue(StockOf(r, g), COL_VOLUME, &v);
        out[g] = v;
    }
    return out;
}

// The index strip's securities and their last prices and volumes.
std::vector<std::pair<double, double>> IndexStrip() {
    std::vector<std::pair<double, double>> out;
    auto* sb = static_cast<SBStockDataCenter*>(DataCenter::Instance()->Get(DC_STATUS_BAR));
    if (!sb) return out;
    for (uint32_t i = 0; i < sb->SlotCount(); ++i)
        if (const STKINFO* info = sb->GetStkInfo(static_cast<int>(i))) {
            const STKQUOTE& q = MarketTable.markets[info->marketIndex]->quotes[info->securityIndex];
            // Copies: the quote's fields are packed, a reference to them would be misaligned.
            const double last = q.last, volume = static_cast<double>(q.volume);
            out.emplace_back(last, volume);
        }
    return out;
}

int ListMarketCode(TReport* r) {
    if (!r->currentBlock || r->currentBlock->market >= GetMarketCount()) return -1;
    return MarketTable.markets[r->currentBlock->market]->marketCode;
}

// The push client's subscription holds a security of the market (UI thread).
bool Subscribed(int marketIndex, int securityIndex = -1) {
    TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
    const EArray<STKMS>* list = push ? push->GetSubscription() : nullptr;
    for (int i = 0; list && i < list->GetCount(); ++i)
        if (list->GetAt(i).market == marketIndex &&
            (securityIndex < 0 || list->GetAt(i).index == securityIndex))
            return true;
    return false;
}

// Logs in as a user would and waits for the futures list of the first page to fill.
TReport* LogInAndWaitForTheFuturesList(e2e::Driver& d, const std::string& user = "demo",
                                       const std::string& password = "demo123") {
    d.Login(user, password);
    TMFrame* frame = d.WaitForFrame();
    if (!frame) return nullptr;
    TReport* list = nullptr;
    d.WaitFor("a futures quote list on the page", [&] {
        list = ListOfMarketType(d, MARKET_TYPE_FUTURES);
        return list != nullptr;
    });
    return list;
}

// The whole check of a time of day: the list fills, moves in a session and stands still outside one;
// the index strip moves while the stock exchanges trade.
void FuturesListsAt(int chinaTime, bool futuresTrade, bool indexesTrade, const char* shot) {
    e2e::Session s({.chinaTime = chinaTime});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInAndWaitForTheFuturesList(d);
        ASSERT_NE(list, nullptr);
        std::string gaps;
        ASSERT_TRUE(d.WaitFor("every visible row of the futures list with its price and reference prices",
                              [&] {
                                  gaps = ListGaps(list);
                                  return gaps.empty() && !VisibleGridRows(list).empty();
                              }))
            << gaps;
        EXPECT_TRUE(d.WaitFor("the index strip's prices", [&] {
            auto strip = IndexStrip();
            return !strip.empty() &&
                   std::all_of(strip.begin(), strip.end(), [](auto p) { return p.first > 0; });
        }));
        d.SaveShot(d.WaitForFrame(), shot);

        const auto before = d.Ui([&] { return Volumes(list); });
        const auto stripBefore = d.Ui([&] { return IndexStrip(); });
        const QImage gridBefore = d.Grab(list->DrawGrid1);
        if (futuresTrade) {
            // A quote pushed afterwards changes its row, in the store and on the screen.
            int moved = -1;
            ASSERT_TRUE(d.WaitFor("a trade in a visible row", [&] {
                for (auto [g, v] : Volumes(list))
                    if (before.count(g) && v > before.at(g)) moved = g;
                return moved > 0;
            }));
            const QImage gridAfter = d.Grab(list->DrawGrid1);
            const auto [top, height] = d.Ui([&] {
                return std::make_pair(list->DrawGrid1->RowTop(moved), list->DrawGrid1->RowHeights(moved));
            });
            bool repainted = false;
            for (int y = top; y < top + height && !repainted; ++y)
                for (int x = 0; x < gridAfter.width() && !repainted; ++x)
                    repainted = gridAfter.pixel(x, y) != gridBefore.pixel(x, y);
            EXPECT_TRUE(repainted) << "the row of the trade looks as before";
        } else {
            // Outside the sessions the day's last quotes stand, as a real feed shows them.
            d.Sleep(4000);
            EXPECT_EQ(d.Ui([&] { return Volumes(list); }), before) << "quotes moved outside the sessions";
            // They are the end of the day the day files hold: the volume and open interest of the day's
            // last tick, as the info server serves the tick file.
            const sim::MarketModel model(sim::kMarketSeed, sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).ymd);
            d.Ui([&] {
                for (int g : VisibleGridRows(list)) {
                    const STKPTR st = StockOf(list, g);
                    const sim::MarketDef* m =
                        model.Markets().FindMarket(MarketTable.markets[st.market]->marketCode);
                    if (!m || st.index >= m->instruments.size()) {
                        ADD_FAILURE() << CodeOf(st) << " is not in the simulated market";
                        continue;
                    }
                    const sim::DaySeries day =
                        model.DayOf(*m, m->instruments[st.index], s.ClockOffsetMs() + NowMs());
                    if (day.ticks.empty()) {
                        ADD_FAILURE() << CodeOf(st) << " has no ticks in its day";
                        continue;
                    }
                    const STKQUOTE& q = MarketTable.markets[st.market]->quotes[st.index];
                    // Copies: the quote's fields are packed (the checks bind references).
                    const auto volume = q.volume;
                    const auto openInterest = q.openInterest;
                    EXPECT_EQ(volume, day.ticks.back().volume) << CodeOf(st);
                    EXPECT_EQ(openInterest, day.ticks.back().openInterest) << CodeOf(st);
                }
                return 0;
            });
        }
        if (indexesTrade) {
            EXPECT_TRUE(d.WaitFor("the index strip to move", [&] { return IndexStrip() != stripBefore; }));
        }
        // Another exchange's tab and back: the rows go on from where they stood, none starts its day again.
        const auto shown = d.Ui([&] { return Volumes(list); });
        const int market = d.Ui([&] { return ListMarketCode(list); });
        ASSERT_TRUE(ClickTab(d, list, "大连"));
        EXPECT_TRUE(d.WaitFor("the Dalian list filled",
                              [&] { return ListMarketCode(list) == 2100 && ListGaps(list).empty(); }));
        ASSERT_TRUE(ClickTab(d, list, "上海期货"));
        std::string wound;
        EXPECT_TRUE(d.WaitFor("the first list back and filled",
                              [&] {
                                  wound.clear();
                                  if (ListMarketCode(list) != market || !ListGaps(list).empty()) return false;
                                  for (auto [g, v] : Volumes(list))
                                      if (shown.count(g) && v < shown.at(g)) wound += std::to_string(g) + " ";
                                  return wound.empty();
                              }))
            << "rows wound back: " << wound;
    });
}

} // namespace

E2E_TEST(LiveQuotes, DaySessionFillsAndMovesTheFuturesLists) {
    FuturesListsAt(kDaySession, true, true, "live_day_session");
}

E2E_TEST(LiveQuotes, NightSessionFillsAndMovesTheFuturesLists) {
    FuturesListsAt(kNightSession, true, false, "live_night_session");
}

E2E_TEST(LiveQuotes, BetweenSessionsTheDaysLastQuotesStand) {
    FuturesListsAt(kBetweenSessions, false, false, "live_between_sessions");
}

// The push server goes away during a session and comes back within the reconnect countdown: the program
// logs in again by itself and the quotes resume, without a question to the user.
E2E_TEST(LiveQuotes, QuotesResumeAfterThePushServerRestarts) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInAndWaitForTheFuturesList(d);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(d.WaitFor("the futures list filled", [&] { return ListGaps(list).empty(); }));
        s.Push().Stop();
        ASSERT_TRUE(d.WaitFor("the program to notice the lost push link", [&] { return !LinksUp(); }));
        d.Sleep(2000);
        ASSERT_TRUE(s.Push().Start());
        ASSERT_TRUE(d.WaitFor(
            "the links up again", [&] { return LinksUp(); }, 40000));
        EXPECT_TRUE(d.Ui([] { return QApplication::activeModalWidget() == nullptr; }))
            << "a question was asked";
        std::string gaps;
        EXPECT_TRUE(d.WaitFor("the futures list filled again", [&] {
            gaps = ListGaps(list);
            return gaps.empty();
        })) << gaps;
        const auto before = d.Ui([&] { return Volumes(list); });
        EXPECT_TRUE(d.WaitFor("quotes moving again", [&] {
            for (auto [g, v] : Volumes(list))
                if (before.count(g) && v > before.at(g)) return true;
            return false;
        }));
    });
}

// The financial futures exchange's list shows the treasury futures' net basis and its yield against the
// TF03 and TF06 contracts for the deliverable bonds listed beside them; the contracts stay subscribed
// whatever the list shows.
E2E_TEST(LiveQuotes, TreasuryFuturesBasisOfTheDeliverableBonds) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInAndWaitForTheFuturesList(d);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(ClickTab(d, list, "金融"));
        ASSERT_TRUE(
            d.WaitFor("the financial futures exchange's list", [&] { return ListMarketCode(list) == 2300; }));
        const int zjs = d.Ui([] { return GetMarketIndex(2300); });
        ASSERT_TRUE(d.WaitFor("the treasury-futures contracts subscribed", [&] {
            for (int slot = 0; slot < 2; ++slot) {
                const STKINFO* tf = FindStkInfo(GetTFContractCode(slot), zjs);
                if (!tf || !Subscribed(zjs, tf->securityIndex)) return false;
            }
            return true;
        }));
        // Down to the bonds, below the contracts.
        auto bondRowsShown = [&] {
            for (int g : VisibleGridRows(list)) {
                const STKPTR st = StockOf(list, g);
                if (MarketTable.markets[st.market]->ClassCode(st.cls) == 202) return true;
            }
            return false;
        };
        d.Click(list->DrawGrid1, QPoint(40, 30));
        for (int i = 0; i < 3 && !d.Ui(bondRowsShown); ++i)
            d.Key(list->DrawGrid1, Qt::Key_PageDown);
        ASSERT_TRUE(d.WaitFor("the deliverable bonds on the screen", bondRowsShown));
        std::string gaps;
        int withBasis = 0;
        ASSERT_TRUE(d.WaitFor("the net basis and yield of every deliverable bond shown", [&] {
            gaps.clear();
            withBasis = 0;
            for (int g : VisibleGridRows(list)) {
                const STKPTR st = StockOf(list, g);
                const TMarketData& md = *MarketTable.markets[st.market];
                double v = 0;
                if (md.ClassCode(st.cls) != 202) {
                    if (GetQuoteColumnValue(st, COL_TF03_BASIS, &v))
                        gaps += CodeOf(st) + " (a contract) has a basis; ";
                    continue;
                }
                for (int month = 0; month < 2; ++month) {
                    if (md.bondValue[st.index].factor[month] == 0) continue; // not deliverable that month
                    if (!GetQuoteColumnValue(st, COL_TF03_BASIS + month, &v) ||
                        !GetQuoteColumnValue(st, COL_TF03_YIELD + month, &v))
                        gaps += CodeOf(st) + " month " + std::to_string(month) + "; ";
                    else
                        ++withBasis;
                }
            }
            return gaps.empty() && withBasis > 0;
        })) << gaps;
        d.SaveShot(d.WaitForFrame(), "live_tf_basis");
    });
}

// An account without the right to a market: that market's rows are not subscribed and show no quotes,
// as the program shows any security whose class the server did not grant; the other markets fill.
E2E_TEST(LiveQuotes, RowsOfAMarketWithoutRightsGetNoQuotes) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return t +
               "\n[Account:trial]\nPassword=trial123\nExpiry=20991231\n"
               "Rights=2001:FFFFFFFF,2100:FFFFFFFF,2101:FFFFFFFF,2200:FFFFFFFF,2201:FFFFFFFF,2300:FFFFFFFF,"
               "2301:FFFFFFFF,2400:FFFFFFFF,2500:FFFFFFFF,1000:FFFFFFFF,1001:FFFFFFFF\n";
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInAndWaitForTheFuturesList(d, "trial", "trial123");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(d.Ui([&] { return ListMarketCode(list); }), 2000);
        const int shfe = d.Ui([] { return GetMarketIndex(2000); });
        EXPECT_FALSE(d.Ui([&] { return HasMarketRight(shfe, 0); }));
        // Other securities arrive meanwhile; none of this market.
        ASSERT_TRUE(d.WaitFor("the index strip's prices", [&] {
            auto strip = IndexStrip();
            return !strip.empty() && strip.front().first > 0;
        }));
        d.Sleep(2000);
        d.Ui([&] {
            EXPECT_FALSE(Subscribed(shfe));
            for (int g : VisibleGridRows(list)) {
                double v = 0;
                EXPECT_FALSE(GetQuoteColumnValue(StockOf(list, g), COL_LAST, &v)) << CodeOf(StockOf(list, g));
            }
            return 0;
        });
        d.SaveShot(d.WaitForFrame(), "live_without_rights");
        ASSERT_TRUE(ClickTab(d, list, "大连"));
        std::string gaps;
        EXPECT_TRUE(d.WaitFor("the Dalian list filled", [&] {
            gaps = ListGaps(list);
            return ListMarketCode(list) == 2100 && gaps.empty();
        })) << gaps;
    });
}

// The push server's announcements reach the info server through the program: a web-message record makes
// it ask for the new real-time messages, a frame marked as sent over a slow network for the slow-network
// notice.
E2E_TEST(LiveQuotes, PushAnnouncementsAskTheInfoServer) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return std::regex_replace(std::regex_replace(t, std::regex("SlowMarkerEvery=0"), "SlowMarkerEvery=7"),
                                  std::regex("WebMessageEvery=0"), "WebMessageEvery=5");
    });
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("\\[Server\\]"), "[Server]\nLogRequests=1");
    });
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("\\[Parameter\\]"), "[Parameter]\nEnableWebMsg=1");
    });
    s.StartServers();
    // Web-message requests the info server received, by message kind (1 system, 2 real-time, 3 slow network).
    auto requests = [&](int kind) {
        const std::string log = s.ReadFile("bin/infoserver.log");
        int n = 0;
        const std::string wanted = "request 120 0" + std::to_string(kind) + " 00";
        for (size_t at = log.find(wanted); at != std::string::npos; at = log.find(wanted, at + 1))
            ++n;
        return n;
    };
    s.Run([&](e2e::Driver& d) {
        TReport* list = LogInAndWaitForTheFuturesList(d);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(d.WaitFor("the slow-network notice asked for", [&] { return requests(3) >= 1; }));
        // One request for every real-time message at the start, then one for the announced ones.
        EXPECT_TRUE(
            d.WaitFor("the announced real-time messages asked for", [&] { return requests(2) >= 2; }));
        EXPECT_GE(requests(1), 1) << "the system messages at the start";
    });
}
