// Price alarms as a user sets them: 工具 > 行情预警 > 预警设置, 添加, a security of the quote list, its price
// limits in the condition dialog; the pushed prices cross a limit and the triggered-alarm window shows;
// the program started again has the alarm back from ALARM.SET.
#include "AlarmSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "KeySteps.h"
#include "TradingSteps.h"

#include "../../sim/market/MarketModel.h"
#include "chart/Dynform.h"
#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xpstringgrid.h"
#include "info/Alarm.h"
#include "info/AlarmUi.h"
#include "info/Alarmform.h"
#include "info/Alarmodi.h"
#include "info/Alarmwindow.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "options/OptionsCalculator.h"
#include "options/gui/Repttstlform.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

using namespace e2e::alarms;

constexpr int kDaySession = 100500;

E2E_TEST(Alarms, SetThroughTheAlarmListFiresOnThePushedPricesAndComesBackAfterARestart) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    std::string code, alarmFile;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        PricedRow row;
        ASSERT_TRUE(WaitForAPricedFuturesRow(d, &row));
        code = row.code;

        TAlartfm* form = OpenAlarmList(d, f);
        ASSERT_NE(form, nullptr);
        TModifyAlert* dlg = AddThroughTheAlarmList(d, form, code);
        ASSERT_NE(dlg, nullptr);
        // 浏览... offers the sound files under the dialog's own type text, and a cancel keeps the field empty.
        d.ClickLater(dlg->XPButton1);
        QFileDialog* files = nullptr;
        ASSERT_TRUE(d.WaitFor("the sound file dialog", [&] { return (files = d.Find<QFileDialog>()) != nullptr; }));
        EXPECT_EQ(d.Ui([&] { return files->windowTitle(); }), QStringLiteral("选择预警声音"));
        EXPECT_EQ(d.Ui([&] { return files->nameFilters(); }), QStringList{QStringLiteral("声音波形文件(*.wav)")});
        d.SaveShot(files, "alarm_sound_file_dialog");
        d.Ui([&] {
            files->reject();
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the condition dialog again", [&] {
            return QApplication::activeModalWidget() == dlg && dlg->XPEdit1->text().isEmpty();
        }));
        SetLimitsAroundThePrice(d, dlg, row);
        ASSERT_TRUE(d.WaitFor("the alarm in the list", [&] {
            return form->BaseGrid->Cells(0, 1) == QString::fromStdString(code) &&
                   form->BaseGrid->Cells(7, 1) == QStringLiteral(" ");
        }));
        d.SaveShot(form, "alarm_list_e2e");
        d.Key(form->BaseGrid, Qt::Key_Escape);

        TAlarmWin* win = WaitForTheTriggeredAlarm(d);
        ASSERT_NE(win, nullptr);
        d.SaveShot(win, "alarm_triggered_e2e");
        // The window's note: each of its two sentences whole on a line of its own, no blanks padding it.
        const QLabel* note = d.Ui([&] { return win->Label1; });
        ASSERT_NE(note, nullptr);
        const QStringList lines = d.Ui([&] { return note->text().split(QLatin1Char('\n')); });
        ASSERT_EQ(lines.size(), 2) << note->text().toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("不会继续报警。"))) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("除非再次对其进行设置。"));
        d.Ui([&] {
            const QFontMetrics fm(note->font());
            for (const QString& line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), note->contentsRect().width()) << line.toStdString();
            EXPECT_GE(note->contentsRect().height(), 2 * fm.height());
            return 0;
        });
        alarmFile = d.Ui([] { return TAlarm::FilePath(); });
    });
    ASSERT_FALSE(code.empty());
    // The program saved its alarms at close.
    std::string bytes;
    {
        FILE* fp = std::fopen(alarmFile.c_str(), "rb");
        ASSERT_NE(fp, nullptr) << alarmFile;
        char buf[1024];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
            bytes.append(buf, n);
        std::fclose(fp);
    }
    ASSERT_EQ(bytes.size(), 10u + 312u);
    EXPECT_EQ(bytes.substr(0, 6), "QZAS04");

    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TAlartfm* form = OpenAlarmList(d, f);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(d.WaitFor("the saved alarm back in the list",
                              [&] { return form->BaseGrid->Cells(0, 1) == QString::fromStdString(code); }));
    });
}

// The trader's alarm fired in the evening ("低于价格下限"); the program is closed and started again: at the
// login and while the pushed prices go on crossing its limits the alarm stays as it was, fired at its time
// and listed so, and 预警系统 does not come up again ("已经报警过的项目，不会继续报警"). Set again through
// the alarm list's 修改 (its dialog's OK), it is armed and fires on the next move.
E2E_TEST_RUNS(Alarms, AFiredAlarmStaysFiredAfterARestartUntilTheUserSetsItAgain, 2) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (e2e::RunNumber() == 0) {
            FireAnAlarmOnTheFirstFuturesRow(d, f);
            return;
        }
        // Started again: the alarm is back, fired as it was.
        ASSERT_TRUE(d.WaitFor("the alarm loaded", [] { return g_Alarm && g_Alarm->Count() == 1; }));
        const AlarmData fired = d.Ui([] { return g_Alarm->At(0); });
        EXPECT_NE(fired.flags, 0u) << "armed again by the restart";
        EXPECT_NE(fired.triggerTime.wYear, 0);
        const STKPTR stock = fired.security;
        // The pushed prices cross a limit again: nothing fires.
        ASSERT_TRUE(d.WaitFor(
            "a pushed price beyond a limit",
            [&] {
                const STKQUOTE* q = stock.GetQuote();
                const STKINFO* info = stock.GetInfo();
                const double x = q && info && q->last ? double(q->last) / info->divisor : 0;
                return x > 0 && (x >= fired.upperPrice || x <= fired.lowerPrice);
            },
            90000));
        for (int look = 0; look < 3; ++look)
            EXPECT_FALSE(d.Ui([] { return g_AlarmWin && g_AlarmWin->isVisible(); }))
                << "预警系统 came up again after the restart";
        EXPECT_EQ(d.Ui([] { return g_Alarm->At(0).flags; }), fired.flags);
        TAlartfm* form = OpenAlarmList(d, f);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(d.WaitFor("the alarm listed as fired",
                              [&] { return form->BaseGrid->Cells(7, 1) == QStringLiteral("  "); }));
        d.SaveShot(form, "alarm_list_fired_after_restart");
        // 修改 on its row, the dialog's OK: set again, armed; the next move fires it.
        d.ClickLater(form->BModify);
        TModifyAlert* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("the condition dialog", [&] {
            dlg = dynamic_cast<TModifyAlert*>(QApplication::activeModalWidget());
            return dlg != nullptr;
        }));
        PricedRow row;
        row.stock = stock;
        row.decimals = d.Ui([&] { return int(stock.GetInfo()->decimals); });
        row.price = d.Ui([&] { return double(stock.GetQuote()->last) / stock.GetInfo()->divisor; });
        SetLimitsAroundThePrice(d, dlg, row);
        d.Key(form->BaseGrid, Qt::Key_Escape);
        EXPECT_TRUE(d.WaitFor(
            "the alarm set again fires", [] { return g_Alarm->Count() == 1 && g_Alarm->At(0).flags != 0; },
            90000));
        EXPECT_NE(WaitForTheTriggeredAlarm(d), nullptr);
    });
}

// The alarm fired in the day session; the program is closed before the night open and started again after
// it, in the market's next trading day: the alarm is armed again, as it is in a program that runs through
// the open, and fires on the new day's prices.
E2E_TEST_RUNS(Alarms, AnAlarmFiredInTheDayIsArmedWhenTheProgramStartsAfterTheNightOpen, 2) {
    const int day = sim::ToZone(sim::SimClock::LatestWeekdayAt(120000).NowMs(), 8).ymd;
    e2e::Session s({.chinaTime = e2e::RunNumber() == 0 ? 145000 : 210100, .chinaDate = day});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (e2e::RunNumber() == 0) {
            FireAnAlarmOnTheFirstFuturesRow(d, f);
            return;
        }
        // Armed, it may fire again at once on the night's first prices, which lie apart from the day's.
        ASSERT_TRUE(d.WaitFor("the alarm loaded", [] { return g_Alarm && g_Alarm->Count() == 1; }));
        EXPECT_TRUE(d.WaitFor("the alarm armed by the market's new trading day, or fired in it", [] {
            return g_Alarm->At(0).flags == 0 || (g_AlarmWin && g_AlarmWin->isVisible());
        }));
    });
}

// The message box shown at start-up about a damaged ALARM.SET, dismissed with its button; its text.
std::string DismissDamagedFileBox(e2e::Driver& d) {
    QMessageBox* box = nullptr;
    if (!d.WaitFor("the message about the damaged alarm file", [&] {
            box = d.Find<QMessageBox>([](QMessageBox* b) { return b->text().contains("ALARM.SET"); });
            return box != nullptr;
        }))
        return {};
    const std::string text = d.Ui([&] { return box->text().toStdString(); });
    d.SaveShot(box, "alarm_file_damaged");
    QAbstractButton* ok = d.Ui([&] { return box->buttons().value(0); });
    if (ok) d.Click(ok);
    d.WaitFor("the message closed", [&] { return !d.Find<QMessageBox>(); });
    return text;
}

// The alarm fired; before the next start ALARM.SET is damaged, and the program, told so, keeps it aside
// through a run; then the user puts the file back. The fired state kept beside the file went through the
// damaged run untouched: the alarm comes back fired, and the same trading day's prices do not fire it again.
E2E_TEST_RUNS(Alarms, AFiredAlarmStaysFiredThroughARunWithItsFileDamaged, 3) {
    e2e::Session s({.chinaTime = kDaySession});
    const int run = e2e::RunNumber();
    const std::string list = s.Path("user/ALARM.SET"), good = s.Path("user/ALARM.SET.good");
    if (run == 1) {
        std::filesystem::rename(list, good);
        s.WriteFile("user/ALARM.SET", "QZAS99 no alarms at all");
    } else if (run == 2) {
        std::filesystem::remove(list);
        std::filesystem::rename(good, list);
        EXPECT_TRUE(std::filesystem::exists(s.Path("user/ALARMHIT.SET"))) << "the fired state kept beside it";
    }
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        if (run == 1) EXPECT_NE(DismissDamagedFileBox(d), "");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (run == 0) {
            FireAnAlarmOnTheFirstFuturesRow(d, f);
            return;
        }
        if (run == 1) {
            EXPECT_TRUE(d.WaitFor("no alarm read from the damaged file", [] { return g_Alarm && g_Alarm->Count() == 0; }));
            return;
        }
        ASSERT_TRUE(d.WaitFor("the alarm loaded", [] { return g_Alarm && g_Alarm->Count() == 1; }));
        const AlarmData fired = d.Ui([] { return g_Alarm->At(0); });
        EXPECT_NE(fired.flags, 0u) << "the alarm came back armed: its fired state was lost";
        const STKPTR stock = fired.security;
        ASSERT_TRUE(d.WaitFor(
            "a pushed price beyond a limit",
            [&] {
                const STKQUOTE* q = stock.GetQuote();
                const STKINFO* info = stock.GetInfo();
                const double x = q && info && q->last ? double(q->last) / info->divisor : 0;
                return x > 0 && (x >= fired.upperPrice || x <= fired.lowerPrice);
            },
            90000));
        EXPECT_FALSE(d.Ui([] { return g_AlarmWin && g_AlarmWin->isVisible(); })) << "fired again the same day";
    });
}

// A damaged ALARM.SET: the program tells the user at start-up, keeps a copy beside it, and writes nothing
// over it through a run in which no alarm changes. In the next run 加入预警(&A) of the T-quote board's
// menu adds the option chosen on the board (its price limit typed through the price filter), and the
// file the program writes at exit holds that alarm; the copy stays.
E2E_TEST(Alarms, ADamagedFileIsToldAndKeptUntilTheTQuoteBoardAddsAnAlarm) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    const std::string damaged = "QZAS99 this is no alarm file";
    s.WriteFile("user/ALARM.SET", damaged);
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
        const std::string text = DismissDamagedFileBox(d);
        EXPECT_NE(text.find("ALARM.SET.damaged"), std::string::npos) << text;
        EXPECT_EQ(d.Ui([] { return g_Alarm ? g_Alarm->Count() : -1; }), 0);
    });
    EXPECT_EQ(s.ReadFile("user/ALARM.SET"), damaged) << "written over although no alarm changed";
    EXPECT_EQ(s.ReadFile("user/ALARM.SET.damaged"), damaged);

    std::string code;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(DismissDamagedFileBox(d).empty()) << "told again: the file is still damaged";

        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "期权报价(&O)"}));
        TReportTStl* board = nullptr;
        ASSERT_TRUE(d.WaitFor("the T-quote board", [&] {
            board = d.Find<TReportTStl>([](TReportTStl* b) { return b->loaded && b->model.RowCount() > 1; });
            return board != nullptr;
        }));
        // A call chosen on the left.
        const QPoint cell = d.Ui([&] {
            const plat::Rect r = board->DrawGrid1->CellRect(1, 2);
            return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        });
        d.Click(board->DrawGrid1, cell);
        STKPTR option;
        ASSERT_TRUE(d.WaitFor("a call chosen", [&] {
            option = board->attr.stock;
            return board->SelectedRow == 2 && option.GetInfo() &&
                   GetOptionsCalculator()->GetCallPut(option) < 0;
        }));
        code = d.Ui([&] {
            const STKINFO* info = option.GetInfo();
            return std::string(info->code, strnlen(info->code, sizeof info->code));
        });

        // The board's menu: 加入预警(&A) is there and opens the condition dialog for the option.
        d.Click(board->DrawGrid1, cell, Qt::RightButton);
        d.Ui([&] {
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, cell, board->DrawGrid1->mapToGlobal(cell));
            QApplication::sendEvent(board->DrawGrid1, &menuEvent);
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the board's menu", [&] {
            return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
        }));
        QAction* add = d.Ui([&] { return menu->findChild<QAction*>("N8"); });
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(d.Ui([&] { return add->isVisible() && add->isEnabled(); }));
        EXPECT_EQ(d.Ui([&] { return add->text(); }), QStringLiteral("加入预警(&A)"));
        d.SaveShot(menu, "tquote_board_menu_alarm");
        d.ClickLater(menu, d.Ui([&] { return menu->actionGeometry(add).center(); }));
        TModifyAlert* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("the condition dialog", [&] {
            dlg = dynamic_cast<TModifyAlert*>(QApplication::activeModalWidget());
            return dlg != nullptr;
        }));
        EXPECT_NE(d.Ui([&] { return dlg->Label5->text().toStdString(); }).find(code), std::string::npos);
        d.Click(dlg->CheckBox[0]);
        d.Type(dlg->Edit[0], QStringLiteral("99a99,9.5"));
        EXPECT_EQ(d.Ui([&] { return dlg->Edit[0]->text(); }), QStringLiteral("99999.5"));
        d.SaveShot(dlg, "tquote_board_alarm_condition");
        d.ClickLater(dlg->Button1);
        ASSERT_TRUE(d.WaitFor("the option's alarm in the list", [&] {
            return g_Alarm && g_Alarm->Count() == 1 && g_Alarm->At(0).security.index == option.index &&
                   g_Alarm->At(0).security.market == option.market && g_Alarm->At(0).upperPrice == 99999.5f;
        }));
    });
    ASSERT_FALSE(code.empty());
    const std::string bytes = s.ReadFile("user/ALARM.SET");
    ASSERT_EQ(bytes.size(), 10u + 312u);
    EXPECT_EQ(bytes.substr(0, 6), "QZAS04");
    EXPECT_EQ(std::string(bytes.c_str() + 10 + 9), code);
    EXPECT_EQ(s.ReadFile("user/ALARM.SET.damaged"), damaged);
}

// 加入预警(&A) of an intraday chart's menu adds the chart's contract through the condition dialog.
// A fired alarm brings up 预警系统 without taking the keys from where the user was: the main window stays
// active with its focus, and a code typed next opens the keyboard search there.
E2E_TEST(Alarms, TheTriggeredAlarmWindowLeavesTheKeysWhereTheUserWas) {
    e2e::Session s({.chinaTime = kDaySession});
    s.WriteFile("bin/pricepath.txt", "# steps come later\n");
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return e2e::trading::AddToSection(t, "Push", "PricePath=pricepath.txt\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        PricedRow row;
        ASSERT_TRUE(WaitForAPricedFuturesRow(d, &row));
        const double step = 1 / std::pow(10.0, row.decimals);
        auto hold = [&](double price) {
            char line[96];
            std::snprintf(line, sizeof(line), "0 %s %.4f\n", row.code.c_str(), price);
            s.WriteFile("bin/pricepath.txt", line);
        };
        // The market held at its price; the alarm's limits two hundred steps either side of it.
        hold(row.price);
        TAlartfm* form = OpenAlarmList(d, f);
        ASSERT_NE(form, nullptr);
        TModifyAlert* dlg = AddThroughTheAlarmList(d, form, row.code);
        ASSERT_NE(dlg, nullptr);
        SetLimitsAroundThePrice(d, dlg, row, 200);
        ASSERT_TRUE(d.WaitFor("the alarm armed in the list", [&] {
            return form->BaseGrid->Cells(0, 1) == QString::fromStdString(row.code) &&
                   form->BaseGrid->Cells(7, 1) == QStringLiteral(" ");
        }));
        d.Key(form->BaseGrid, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the alarm list hidden", [&] { return !form->isVisible(); }));
        // The user works in the quote list of the main window (the window system activates the window
        // clicked).
        TReport* list = FuturesList(d);
        ASSERT_NE(list, nullptr);
        d.Ui([&] {
            f->activateWindow();
            return 0;
        });
        d.Click(list->DrawGrid1);
        QWidget* focus = nullptr;
        ASSERT_TRUE(d.WaitFor("the main window with the keys", [&] {
            focus = QApplication::focusWidget();
            return QApplication::activeWindow() == f && focus && focus->window() == f;
        }));
        // The market jumps over the upper limit.
        hold(row.price + 1000 * step);
        TAlarmWin* win = WaitForTheTriggeredAlarm(d);
        ASSERT_NE(win, nullptr);
        e2e::keys::Settle(d);
        d.Sleep(300);
        e2e::keys::Settle(d);
        EXPECT_TRUE(d.Ui([&] { return win->isVisible(); }));
        EXPECT_EQ(d.Ui([] { return QApplication::activeWindow(); }), f) << "预警系统 took the keys";
        EXPECT_EQ(d.Ui([] { return QApplication::focusWidget(); }), focus);
        d.TypeLater(e2e::keys::KeyTarget(d, f), QStringLiteral("6"));
        TSmartKB* kb = nullptr;
        EXPECT_TRUE(d.WaitFor("the keyboard search over the main window",
                              [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }));
        if (kb) d.KeyLater(kb->Edit1, Qt::Key_Escape);
    });
}

E2E_TEST(Alarms, AddedFromTheIntradayChartsMenu) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list with its rows",
                              [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        STKPTR stock;
        ASSERT_TRUE(e2e::chart::PickTheSecondRow(d, list, &stock));
        e2e::chart::PressPeriod(d, f, "CycleTrend");
        TRendForm* chart = nullptr;
        ASSERT_TRUE(d.WaitFor("the contract's intraday chart", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (auto* t = dynamic_cast<TRendForm*>(p); t && t->isVisible() && t->ready &&
                                                           t->attr.stock.market == stock.market &&
                                                           t->attr.stock.index == stock.index)
                    chart = t;
            return chart != nullptr;
        }));
        d.Ui([&] {
            const QPoint at(chart->width() / 3, chart->height() / 2);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
            QApplication::sendEvent(chart, &menuEvent);
            return 0;
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the chart's menu", [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        }));
        const QRect item = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->objectName() == "A2" && a->isVisible() && a->isEnabled())
                    return menu->actionGeometry(a);
            return QRect();
        });
        ASSERT_FALSE(item.isEmpty()) << "加入预警 in the chart's menu";
        d.ClickLater(menu, item.center());
        TModifyAlert* dlg = nullptr;
        ASSERT_TRUE(d.WaitFor("the condition dialog", [&] {
            dlg = dynamic_cast<TModifyAlert*>(QApplication::activeModalWidget());
            return dlg != nullptr;
        }));
        d.Click(dlg->CheckBox[1]);
        d.Type(dlg->Edit[1], QStringLiteral("1"));
        d.ClickLater(dlg->Button1);
        ASSERT_TRUE(d.WaitFor("the contract's alarm in the list", [&] {
            return g_Alarm && g_Alarm->Count() == 1 && g_Alarm->At(0).security.market == stock.market &&
                   g_Alarm->At(0).security.index == stock.index && g_Alarm->At(0).lowerPrice == 1.0f;
        }));
    });
}

} // namespace
