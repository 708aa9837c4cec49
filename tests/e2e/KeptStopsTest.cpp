// A position's stop is never lost in silence, as a user meets it: a stop file damaged while the program
// was closed is told at the login, the stop that could still be read stays on its position and the
// damaged file is kept as it was with its copy beside it; a stop whose close the trading server refuses
// ("价格超出涨跌停板") is told, and comes back as a paused condition order that one 启用 arms again (refused
// again, it comes back again). The stop dialog shows the time each kept stop was set, and a stop set in it
// is kept with the time it was set. The account's quick-order keys are kept the same way: a damaged key file
// is told at the login and its bytes stay beside it when 参数设置 writes the keys again.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "foundation/Time64.h"
#include "mainframe/Mainform.h"
#include "platform/SysTime.h"
#include "trading/connection/ContractNames.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListCells.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/OptionDlg.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utime.h>

namespace {

using namespace e2e::trading;

constexpr int kStopsSession = 93000;

const InvestorPosition_Lite* LongRow(const std::string& contract) {
    for (int i = 0; i < Positions.GetCount(); ++i)
        if (contract == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '2')
            return &Positions.GetData()[i];
    return nullptr;
}

std::string StopFile(const std::vector<double>& stops) {
    std::string file("qzstop2", 8);
    for (double stop : stops) {
        StopOrderRecord r{};
        r.Quantity = 1;
        r.StopPrice = stop;
        file.append(reinterpret_cast<const char*>(&r), sizeof(r));
    }
    return file;
}

// The account holds lots of the contract long (opened at the price).
void HoldLong(e2e::Session& s, const std::string& contract, int lots, double price) {
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        char line[96];
        std::snprintf(line, sizeof(line), "Position1=%s,2,%d,%.4f\n", contract.c_str(), lots, price);
        return AddToSection(t, "Account:demo", line);
    });
}

E2E_TEST(KeptStops, ADamagedStopFileIsToldAtTheLoginAndTheStopThatCouldBeReadStaysArmed) {
    e2e::Session s({.chinaTime = kStopsSession});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    HoldLong(s, cu, 2, 50000);
    // Two far stops; two bytes of the second one's quantity damaged while the program was closed.
    std::string file = StopFile({1000, 900});
    file[8 + sizeof(StopOrderRecord) + offsetof(StopOrderRecord, Quantity) + 2] = '\xFF';
    file[8 + sizeof(StopOrderRecord) + offsetof(StopOrderRecord, Quantity) + 3] = '\xFF';
    const std::string stopFile = "user/demo/stoporder/" + cu + "21.sto";
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile(stopFile, file);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        const std::vector<std::string> boxes = LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        std::string told;
        for (const std::string& b : boxes)
            if (b.find(cu + "21.sto") != std::string::npos) told = b;
        EXPECT_NE(told.find(cu + "21.sto.damaged"), std::string::npos) << told;
        EXPECT_NE(told.find("止损止盈"), std::string::npos) << told;
        ASSERT_TRUE(d.WaitFor("the readable stop on its position", [&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            return r && r->Stops && r->Stops->Count() == 1 && std::fabs(r->Stops->First->StopPrice - 1000) < 1e-6;
        }));
        EXPECT_TRUE(d.Ui([] { return AutoOrdersArmed; }));
        d.SaveShot(GetTradePanelForm(), "kept_stops_after_damaged_file");
    });
    EXPECT_EQ(s.ReadFile(stopFile), file) << "nothing written over the damaged file";
    EXPECT_EQ(s.ReadFile(stopFile + ".damaged"), file) << "its copy beside it";
}

// The stop dialog of the contract's long, opened from the stop column of the positions list.
QDialog* OpenStopDialog(e2e::Driver& d, const std::string& contract) {
    QTreeWidget* positions = d.Ui([] { return GetTradePanelForm()->ListWidget(TradeList::Positions); });
    auto row = [&](QTreeWidgetItem* it) { return it->text(0).toStdString() == contract; };
    if (!d.WaitFor("the position listed",
                   [&] { return positions->isVisible() && CellOf(d, positions, row, 0).x() >= 0; }))
        return nullptr;
    d.ClickLater(positions->viewport(), CellOf(d, positions, row, POSITION_COL_STOP));
    QDialog* stops = nullptr;
    d.WaitFor("the stop dialog", [&] {
        stops = d.Find<QDialog>(
            [](QDialog* w) { return w->objectName() == "TSetStopOrderDlg" && w->isVisible(); });
        return stops != nullptr;
    });
    return stops;
}

// The row of the stop dialog's list whose stop price cell reads price; -1 when none does.
int StopRow(QTableWidget* list, const char* price) {
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 2) && list->item(r, 2)->text() == QString::fromLatin1(price)) return r;
    return -1;
}

double ContractTick(const e2e::Session& s, const std::string& contract) {
    const sim::Universe u = sim::Universe::Build(sim::ToZone(s.ClockOffsetMs() + NowMs(), 8).ymd);
    for (const sim::TradeContract& c : sim::TradeContractsOf(u))
        if (c.code == contract) return c.tick;
    return 0;
}

// The last price of a contract in the market store (the quote login's, before any trading login).
double QuotedPrice(e2e::Driver& d, const std::string& contract) {
    return d.Ui([&] {
        const STKPTR sec = FindTradeCodeSecurity(contract.c_str());
        if (!sec.IsValid()) return 0.0;
        const STKQUOTE* q = sec.GetQuote();
        const double div = sec.GetInfo()->divisor ? sec.GetInfo()->divisor : 1;
        return q->last && q->last != 0x80000000u ? q->last / div : 0.0;
    });
}

E2E_TEST(KeptStops, AStopWhoseCloseIsRefusedComesBackPausedAndOneClickArmsItAgain) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    const double tick = ContractTick(s, cu);
    ASSERT_GT(tick, 0);
    HoldLong(s, cu, 1, 50000);
    s.WriteFile("bin/pricepath.txt", "# the model's own prices until the test holds the market\n");
    s.EditFile("bin/pushserver.ini",
               [](std::string t) { return AddToSection(t, "Push", "PricePath=pricepath.txt\n"); });
    // The exchange cancels every order that is still working after two seconds.
    s.EditFile("bin/tradeserver.ini",
               [](std::string t) { return AddToSection(t, "Scenario", "SystemCancelMs=2000\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor(
            "the contract's quote", [&] { return QuotedPrice(d, cu) > 0; }, 60000));
        const double held = std::round(QuotedPrice(d, cu) / tick) * tick;
        auto hold = [&](double price) {
            char line[96];
            std::snprintf(line, sizeof(line), "0 %s %.4f\n", cu.c_str(), price);
            s.WriteFile("bin/pricepath.txt", line);
            ASSERT_TRUE(d.WaitFor(
                "the held price", [&] { return std::fabs(QuotedPrice(d, cu) - price) < tick / 2; }, 60000));
        };
        hold(held);
        // A stop five ticks under the market; its close is sent 10000 ticks over the bid, which goes at the
        // day's limit-up, never fills and is cancelled by the exchange.
        const double stop = held - 5 * tick;
        char settings[160];
        std::snprintf(settings, sizeof(settings), "[Script]\r\nStopTrigger=1\r\nPriceOffsetSSell=-10000\r\n");
        std::filesystem::create_directories(s.Path("user/demo/stoporder"));
        s.WriteFile("user/demo/Consign.ini", settings);
        s.WriteFile("user/demo/stoporder/" + cu + "21.sto", StopFile({stop}));
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        const std::vector<std::string> atLogin = LogInAnsweringBoxes(d);
        EXPECT_TRUE(atLogin.empty()) << atLogin.front();
        ASSERT_TRUE(d.WaitFor("armed with the stop", [&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            return TradePanel().page >= PAGE_TRADING && AutoOrdersArmed && r && r->Stops && r->Stops->First;
        }));

        // The market falls through the stop: its close is cancelled by the exchange.
        hold(held - 20 * tick);
        const std::string told = AnswerBox(d);
        EXPECT_NE(told.find("平仓委托被拒绝"), std::string::npos) << told;
        EXPECT_NE(told.find("没有止损"), std::string::npos) << told;
        EXPECT_NE(told.find("暂停"), std::string::npos) << told;
        d.Ui([&] {
            const InvestorPosition_Lite* r = LongRow(cu);
            EXPECT_TRUE(r && r->Quantity == 1) << "still held";
            EXPECT_TRUE(r && (!r->Stops || !r->Stops->First)) << "the stop was used up";
            EXPECT_EQ(ConditionOrders().GetCount(), 1);
            if (ConditionOrders().GetCount() == 1) {
                const ConditionOrder& o = ConditionOrders().GetData()[0];
                EXPECT_TRUE(o.Paused());
                EXPECT_EQ(o.Trigger, COND_PRICE_BELOW);
                EXPECT_NEAR(o.TriggerValue, stop, tick / 2);
                EXPECT_EQ(o.Direction, '1');
                EXPECT_EQ(o.Volume, 1);
            }
            return 0;
        });

        // Back above the level, the user arms it with one click on 启用.
        hold(held);
        Navigate(d, "条件单");
        auto* list = Named<QTreeWidget>(d, "XPListViewConditionOrder");
        ASSERT_TRUE(list);
        ASSERT_TRUE(d.WaitFor("the paused order listed", [&] {
            return list->isVisible() && list->topLevelItemCount() == 1 &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("暂停");
        }));
        const QRect row = d.Ui([&] { return list->visualItemRect(list->topLevelItem(0)); });
        d.Click(list->viewport(), QPoint(std::min(row.center().x(), 40), row.center().y()));
        auto* pause = Named<QPushButton>(d, "XPButtonCOPause");
        ASSERT_TRUE(d.WaitFor("the button offers 启用",
                              [&] { return pause->text() == QString::fromUtf8("启用"); }));
        d.SaveShot(GetTradePanelForm(), "kept_stops_paused_condition");
        d.Click(pause);
        EXPECT_TRUE(d.WaitFor("armed again", [&] {
            return ConditionOrders().GetCount() == 1 && !ConditionOrders().GetData()[0].Paused() &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("正常");
        }));

        // The market falls through it once more and the close is refused again: told again, and back again.
        hold(held - 20 * tick);
        const std::string again = AnswerBox(d);
        EXPECT_NE(again.find("没有止损"), std::string::npos) << again;
        EXPECT_TRUE(d.WaitFor("paused again", [&] {
            return ConditionOrders().GetCount() == 1 && ConditionOrders().GetData()[0].Paused() &&
                   list->topLevelItem(0)->text(0) == QString::fromUtf8("暂停");
        }));
        EXPECT_TRUE(d.Ui([&] { return LongRow(cu) && LongRow(cu)->Quantity == 1; })) << "still held";
    });
}

// A trailing stop whose reference in the stop file lies far beyond any price (the file passes the load
// check): at the first quote after arming, the stop follows the market in one go and the program goes on.
E2E_TEST(KeptStops, AFarTrailingReferenceFollowsTheMarketInOneGo) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 120000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo", "Position1=" + cu + ",3,1,50000\n");
    });
    StopOrderRecord r{};
    r.Quantity = 1;
    r.StopPrice = 999999;
    r.TrailingStop = 1;
    r.TrailingRef = 1e12;
    std::string file("qzstop2", 8);
    file.append(reinterpret_cast<const char*>(&r), sizeof(r));
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile("user/demo/stoporder/" + cu + "31.sto", file);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("armed", [] { return TradePanel().page >= PAGE_TRADING && AutoOrdersArmed; }));
        auto shortRow = [&]() -> const InvestorPosition_Lite* {
            for (int i = 0; i < Positions.GetCount(); ++i)
                if (cu == Positions.GetData()[i].Contract && Positions.GetData()[i].Direction == '3')
                    return &Positions.GetData()[i];
            return nullptr;
        };
        // Each wait below runs on the UI thread: a stalled quote handler fails it.
        EXPECT_TRUE(d.WaitFor(
            "the stop trailed to the market (or fired)",
            [&] {
                const InvestorPosition_Lite* row = shortRow();
                if (!row || !row->Stops || !row->Stops->First) return true;
                const StopOrder& e = *row->Stops->First;
                return e.TrailingRef < 1e6 || e.StopPrice < 999999;
            },
            60000));
        d.Ui([&] {
            const InvestorPosition_Lite* row = shortRow();
            if (row && row->Stops && row->Stops->First) {
                EXPECT_GT(row->Stops->First->StopPrice, 0);
            }
            return 0;
        });
    });
}

} // namespace

// OptionShortcut.dat of the account ends in part of a record: the login tells it and keeps its bytes
// beside it, the two whole keys are in use, and 参数设置's OK writes the keys whole without touching the
// copy.
E2E_TEST(KeptStops, ADamagedQuickKeyFileIsToldAtTheLoginAndKeptBesideItWhenTheKeysAreWritten) {
    e2e::Session s({.chinaTime = kStopsSession});
    std::string file;
    for (const OptionShortcut& r : {OptionShortcut{0, 'B', {0, 0}, 0}, OptionShortcut{1, 'S', {0, 0}, 0}})
        file.append(reinterpret_cast<const char*>(&r), sizeof(r));
    file.append("\x07\xff\xff\x01\x02", 5);
    std::filesystem::create_directories(s.Path("user/demo"));
    s.WriteFile("user/demo/OptionShortcut.dat", file);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        const std::vector<std::string> boxes = LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        std::string told;
        for (const std::string& b : boxes)
            if (b.find("OptionShortcut.dat") != std::string::npos) told += b;
        EXPECT_NE(told.find("OptionShortcut.dat.damaged"), std::string::npos) << told;
        EXPECT_NE(told.find("快捷键"), std::string::npos) << told;
        d.Ui([] {
            char key = 0;
            FindOptionShortcut(1, &key, nullptr);
            EXPECT_EQ(key, 'S');
            return 0;
        });
        auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
        d.ClickLater(nav->viewport(), NavItemRect(d, nav, "参数设置").center());
        TOptionDlg* dlg = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the parameters dialog", [&] { return (dlg = d.Find<TOptionDlg>()) != nullptr; }));
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TOptionDlg>() == nullptr; }));
    });
    EXPECT_EQ(s.ReadFile("user/demo/OptionShortcut.dat.damaged"), file)
        << "the damaged bytes beside the file";
    const std::string written = s.ReadFile("user/demo/OptionShortcut.dat");
    ASSERT_EQ(written.size(), 15 * sizeof(OptionShortcut)) << "the keys written whole";
    EXPECT_EQ(written.substr(0, 2), std::string("\0B", 2)) << "the keys that could be read kept";
    EXPECT_EQ(written.substr(8, 2), std::string("\1S", 2)) << "the keys that could be read kept";
}

// A long of 5 with three kept stops: one set on 15 March 2024 at 10:30 as the file holds set times, two
// written by an earlier build as seconds since 1970: 13 March 2024, 09:05 (no packed time at all) and a
// minute of 1 June 2026 whose seconds read as a packed time long after the file was written (2 June
// 2026). The dialog shows the three times; a stop typed into the cell that one press opened, for the lots
// left, is kept with the time it was set, packed as the file holds it.
E2E_TEST(KeptStops, TheStopDialogShowsWhenEachStopWasSetAndKeepsTheTimeOfANewOne) {
    e2e::Session s({.chinaTime = kStopsSession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu");
    ASSERT_FALSE(cu.empty());
    HoldLong(s, cu, 5, 50000);
    std::string file = StopFile({1000, 900, 700});
    StopOrderRecord* kept = reinterpret_cast<StopOrderRecord*>(file.data() + 8);
    kept[0].SetTime = CTime32::Pack(2024, 3, 15, 10, 30, 0);
    plat::SystemTime earlier;
    earlier.wYear = 2024;
    earlier.wMonth = 3;
    earlier.wDay = 13;
    earlier.wHour = 9;
    earlier.wMinute = 5;
    kept[1].SetTime = static_cast<uint32_t>(plat::LocalToUnix(earlier) / 1000);
    auto packedTime = [](uint32_t v) {
        const CTime32 t(v);
        return t.Month() >= 1 && t.Month() <= 12 && t.Day() >= 1 &&
               t.Day() <= plat::DaysInMonth(t.Year(), t.Month()) && t.Hour() < 24 && t.Minute() < 60 &&
               t.Second() < 60;
    };
    ASSERT_FALSE(packedTime(kept[1].SetTime)) << "the earlier build's seconds are no packed time";
    // The first minute of 1 June 2026 whose seconds are a packed time too.
    plat::SystemTime june;
    june.wYear = 2026;
    june.wMonth = 6;
    june.wDay = 1;
    for (int minute = 0; minute < 24 * 60 && !packedTime(kept[2].SetTime); ++minute) {
        june.wHour = static_cast<uint16_t>(minute / 60);
        june.wMinute = static_cast<uint16_t>(minute % 60);
        kept[2].SetTime = static_cast<uint32_t>(plat::LocalToUnix(june) / 1000);
    }
    ASSERT_TRUE(packedTime(kept[2].SetTime));
    char juneText[32];
    std::snprintf(juneText, sizeof(juneText), "2026-06-01 %02u:%02u", june.wHour, june.wMinute);
    plat::SystemTime writtenAt = june;
    writtenAt.wDay = 2;
    writtenAt.wHour = 12;
    writtenAt.wMinute = 0;
    const int64_t written = plat::LocalToUnix(writtenAt) / 1000;
    {
        const CTime32 t(kept[2].SetTime);
        plat::SystemTime read;
        read.wYear = static_cast<uint16_t>(t.Year());
        read.wMonth = static_cast<uint16_t>(t.Month());
        read.wDay = static_cast<uint16_t>(t.Day());
        read.wHour = static_cast<uint16_t>(t.Hour());
        read.wMinute = static_cast<uint16_t>(t.Minute());
        ASSERT_GT(plat::LocalToUnix(read) / 1000, written + 7 * 86400)
            << "read as packed, long after the file";
    }
    const std::string stopFile = "user/demo/stoporder/" + cu + "21.sto";
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    s.WriteFile(stopFile, file);
    const struct utimbuf times { static_cast<time_t>(written), static_cast<time_t>(written) };
    ASSERT_EQ(::utime(s.Path(stopFile).c_str(), &times), 0);
    s.StartServers();
    uint32_t before = 0, after = 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        before = d.Ui([] { return CTime32(plat::GetLocalTime()).value; });
        QDialog* stops = OpenStopDialog(d, cu);
        ASSERT_TRUE(stops);
        auto* list = d.Ui([&] { return stops->findChild<QTableWidget*>("XPListView1"); });
        ASSERT_TRUE(list);
        d.Ui([&] {
            const std::pair<const char*, QString> shown[] = {{"1000", QStringLiteral("2024-03-15 10:30")},
                                                             {"900", QStringLiteral("2024-03-13 09:05")},
                                                             {"700", QString::fromLatin1(juneText)}};
            for (const auto& [price, when] : shown) {
                const int row = StopRow(list, price);
                EXPECT_TRUE(row >= 0 && list->item(row, 0)->text() == when)
                    << price << ": " << (row >= 0 ? list->item(row, 0)->text().toStdString() : "no row");
            }
            return 0;
        });
        d.SaveShot(stops, "kept_stops_set_times");
        // A stop for the three lots left, on the placeholder row: one press on its cell opens the editor.
        const int left = d.Ui([&] { return StopRow(list, ""); });
        ASSERT_GE(left, 0);
        const QPoint cell = d.Ui([&] { return list->visualRect(list->model()->index(left, 2)).center(); });
        d.Click(list->viewport(), cell);
        QLineEdit* editor = nullptr;
        auto editing = [&] {
            editor = list->viewport()->findChild<QLineEdit*>();
            return editor && editor->isVisible();
        };
        ASSERT_TRUE(d.WaitFor("the stop price editor opened by the one press", editing));
        d.Type(editor, "800");
        d.Key(editor, Qt::Key_Return);
        ASSERT_TRUE(d.WaitFor("the stop taken", [&] { return StopRow(list, "800") >= 0; }));
        d.Click(d.Ui([&] { return stops->findChild<QPushButton*>("XPButton4"); }));
        ASSERT_TRUE(d.WaitFor("the dialog saved", [&] {
            return !d.Find<QDialog>(
                [](QDialog* w) { return w->objectName() == "TSetStopOrderDlg" && w->isVisible(); });
        }));
        after = d.Ui([] { return CTime32(plat::GetLocalTime()).value; });
    });
    const std::string saved = s.ReadFile(stopFile);
    const StopOrderRecord* set = nullptr;
    for (size_t at = 8; at + sizeof(StopOrderRecord) <= saved.size(); at += sizeof(StopOrderRecord)) {
        const auto* r = reinterpret_cast<const StopOrderRecord*>(saved.data() + at);
        if (std::fabs(r->StopPrice - 800) < 1e-6) set = r;
    }
    ASSERT_TRUE(set) << "the new stop kept";
    EXPECT_TRUE(set->SetTime >= before && set->SetTime <= after)
        << CTime32(set->SetTime).Year() << "-" << CTime32(set->SetTime).Month() << "-"
        << CTime32(set->SetTime).Day() << " " << CTime32(set->SetTime).Hour() << ":"
        << CTime32(set->SetTime).Minute();
}
