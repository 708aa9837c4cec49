// The intraday chart as a user opens it: log in as demo on the local servers, pick a contract in the
// futures list, press 走势图 on the tool bar; the pane becomes the contract's minute trend with its tick grid
// and header, moves while the market trades, shows yesterday beside today from the info server's history,
// switches to its tick chart and back, and pages to the next contract of the list's block.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "PrintSteps.h"

#include "chart/Datepicker.h"
#include "chart/Dynform.h"
#include "chart/TrendSupport.h"
#include "controls/Xpbutton.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFiles.h"
#include "network/LoginThread.h"
#include "quotelist/Reptform.h"
#include "quotelist/Selstock.h"
#include "views/Cview.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColor>
#include <QContextMenuEvent>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

namespace {

using e2e::chart::FuturesList;
using e2e::chart::PickTheSecondRow;
using e2e::chart::PreferTheMinuteTrend;

constexpr int kDaySession = 100500; // the futures trade

TRendForm* TrendPane(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<TRendForm*>(p); t && t->isVisible()) return t;
    return nullptr;
}

int AgentCount(int agent) {
    const void* rec = nullptr;
    int n = 0;
    return agent >= 0 && CDataAgent::GetRecords(agent, &rec, &n) ? n : 0;
}

std::string HeaderText(TRendForm* v, int id) {
    std::string text;
    int colour = 0;
    v->FormatDetailValue(&text, &colour, id);
    return text;
}

// Today's trend, tick grid and header of the pane's security are shown, the trend around the quote's
// reference price (UI thread).
bool TodayFilled(TRendForm* v, STKPTR s) {
    const _TickData* day = v->trendSet.Last();
    return v->ready && v->attr.stock.market == s.market && v->attr.stock.index == s.index && day &&
           AgentCount(v->trendAgent) > 0 && day->GetRecordCount() == AgentCount(v->trendAgent) &&
           v->StringGrid1->RowCount() > 2 && HeaderText(v, 0) != "---" && GetRefPrice(s.GetInfo()) > 0 &&
           day->refPrice == static_cast<int32_t>(GetRefPrice(s.GetInfo()));
}

// What a pane shows, for a failure's message (UI thread).
std::string DescribePane(TRendForm* v) {
    const _TickData* day = v->trendSet.Last();
    char text[256];
    std::snprintf(text, sizeof text, "ready %d flags %x trend agent %d records %d grid rows %d header %s",
                  v->ready, v->attr.viewFlags, AgentCount(v->trendAgent), day ? day->GetRecordCount() : -1,
                  v->StringGrid1->RowCount(), HeaderText(v, 0).c_str());
    return text;
}

// What moves while the market trades: the trades of the tick details and the day's last minute.
struct Progress {
    int details = 0;
    TICK newest{};
    int minutes = 0;
    double lastVolume = 0;
    bool operator!=(const Progress& o) const {
        return details != o.details || std::memcmp(&newest, &o.newest, sizeof newest) != 0 ||
               minutes != o.minutes || lastVolume != o.lastVolume;
    }
};

Progress ProgressOf(TRendForm* v) {
    Progress p;
    const void* rec = nullptr;
    if (CDataAgent::GetRecords(v->detailAgent, &rec, &p.details) && p.details > 0)
        p.newest = static_cast<const TICK*>(rec)[p.details - 1];
    if (const _TickData* day = v->trendSet.Last(); day && day->GetRecordCount() > 0) {
        p.minutes = day->GetRecordCount();
        p.lastVolume = day->GetRecords()[p.minutes - 1].volume;
    }
    return p;
}

// Pixels of the price line's colour around the newest minute of the chart (UI thread).
int PriceLinePixelsAtNewestMinute(TRendForm* v) {
    const _TickData* day = v->trendSet.Last();
    const QImage chart = v->ChartImage();
    if (!day || day->GetRecordCount() <= 0 || chart.isNull()) return 0;
    const TrendPoint& last = day->GetPoints()[day->GetRecordCount() - 1];
    const plat::Color c = DisplayColor(44);
    const QRgb want = qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
    int lit = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int x = last.x - v->chartRect.left + dx, y = last.y - v->chartRect.top + dy;
            if (x >= 0 && y >= 0 && x < chart.width() && y < chart.height() && chart.pixel(x, y) == want)
                ++lit;
        }
    return lit;
}

// Logs in, picks the second contract of the futures list with the mouse and opens its intraday chart
// with 走势图; false (and a failure) when a step does not come.
bool LogInAndOpenTheSecondContractsTrend(e2e::Driver& d, TMFrame** frame, STKPTR* picked, TRendForm** v) {
    d.Login("demo", "demo123");
    if (!(*frame = d.WaitForFrame())) return false;
    TReport* list = nullptr;
    if (!d.WaitFor("the futures list with its rows", [&] { return (list = FuturesList(d)) != nullptr; }))
        return false;
    if (!PickTheSecondRow(d, list, picked)) return false;
    d.Click((*frame)->ToolBar1, d.Ui([&] { return (*frame)->ToolBar1->Find("CycleTrend")->rect.center(); }));
    return d.WaitFor("the contract's intraday chart", [&] {
        *v = TrendPane(d);
        return *v && TodayFilled(*v, *picked);
    });
}

} // namespace

E2E_TEST(IntradayChart, OpensFromTheFuturesListFillsMovesRecallsYesterdayAndPages) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the futures list with its rows", [&] {
            list = FuturesList(d);
            return list != nullptr;
        }));
        // The second row's contract, picked with the mouse.
        STKPTR picked{};
        ASSERT_TRUE(PickTheSecondRow(d, list, &picked));
        // 走势图 of the tool bar's view group turns the active pane into the contract's intraday chart.
        const QRect button = d.Ui([&] { return frame->ToolBar1->Find("CycleTrend")->rect; });
        ASSERT_FALSE(button.isEmpty()) << "走势图 is on the tool bar";
        d.Click(frame->ToolBar1, button.center());
        TRendForm* v = nullptr;
        ASSERT_TRUE(d.WaitFor("the intraday pane of the contract with today's trend, ticks and header", [&] {
            v = TrendPane(d);
            return v && TodayFilled(v, picked);
        })) << (v ? DescribePane(v) : std::string("no intraday pane"));
        d.Ui([&] {
            const _TickData& day = *v->trendSet.Last();
            const double ref = GetRefPrice(picked.GetInfo());
            EXPECT_GT(ref, 0);
            EXPECT_EQ(day.refPrice, static_cast<int32_t>(ref));
            for (int k = 0; k < day.GetRecordCount(); ++k)
                if (day.GetRecords()[k].price != 0) {
                    EXPECT_NEAR(day.GetRecords()[k].price, ref, ref * 0.2) << "minute " << k;
                }
            EXPECT_FALSE(v->TickChartShown());
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the newest minute drawn in the price line's colour",
                              [&] { return PriceLinePixelsAtNewestMinute(v) > 0; }));
        d.SaveShot(frame, "intraday_trend");

        // Trades arrive: the tick details and the day's minutes move, and the chart follows them.
        const Progress before = d.Ui([&] { return ProgressOf(v); });
        EXPECT_TRUE(d.WaitFor(
            "the contract's trades to reach the chart", [&] { return ProgressOf(v) != before; }, 90000));
        EXPECT_TRUE(d.WaitFor("the chart's series as its trend agent's", [&] {
            return v->trendSet.Last()->GetRecordCount() == AgentCount(v->trendAgent) &&
                   PriceLinePixelsAtNewestMinute(v) > 0;
        }));

        // Down puts the previous trading day beside today, from the info server's history; Up takes it away.
        d.Key(v, Qt::Key_Down);
        ASSERT_TRUE(d.WaitFor("yesterday's whole day beside today", [&] {
            return v->trendSet.DayCount() == 2 && v->trendSet.Day(0)->isHistory &&
                   v->trendSet.Day(0)->GetRecordCount() > 0 && !v->trendSet.Day(1)->isHistory;
        }));
        d.Ui([&] {
            const int daySlots =
                MarketTable.markets[picked.market]->ClassTotalMinutes(picked.GetInfo()->classIndex) + 1;
            EXPECT_EQ(v->trendSet.Day(0)->GetRecordCount(), daySlots);
            EXPECT_LT(v->trendSet.dayRects[0].right, v->trendSet.dayRects[1].left + 2) << "side by side";
            EXPECT_TRUE(v->trendSet.Day(0)->tradeDate < v->trendSet.Day(1)->tradeDate);
            return 0;
        });
        d.SaveShot(frame, "intraday_two_days");
        d.Key(v, Qt::Key_Up);
        ASSERT_TRUE(d.WaitFor("today alone again", [&] { return v->trendSet.DayCount() == 1; }));

        // 闪电图 of the same group: the pane shows the contract's ticks, and 走势图 brings the minutes back.
        const QRect tickButton = d.Ui([&] { return frame->ToolBar1->Find("CycleTick")->rect; });
        ASSERT_FALSE(tickButton.isEmpty()) << "闪电图 is on the tool bar";
        d.Click(frame->ToolBar1, tickButton.center());
        EXPECT_TRUE(d.WaitFor("the tick chart of the contract", [&] {
            v = TrendPane(d);
            return v && v->TickChartShown() && v->tickChart.GetTickCount() > 0 &&
                   v->attr.stock.index == picked.index;
        }));
        d.SaveShot(frame, "intraday_tick_chart");
        d.Click(frame->ToolBar1, button.center());
        ASSERT_TRUE(d.WaitFor("the minute trend again", [&] {
            v = TrendPane(d);
            return v && !v->TickChartShown() && TodayFilled(v, picked);
        }));

        // Page Down: the next contract of the list's block, filled afresh.
        STKPTR next{};
        d.Ui([&] {
            next = NextStockInBlock(v->attr.currentBlock, v->attr.stock);
            return 0;
        });
        ASSERT_FALSE(next.market == picked.market && next.index == picked.index);
        d.Key(v, Qt::Key_PageDown);
        EXPECT_TRUE(d.WaitFor("the next contract's intraday chart", [&] {
            v = TrendPane(d);
            return v && TodayFilled(v, next);
        }));
        d.Ui([&] {
            EXPECT_STREQ(v->stockCode, next.GetInfo()->code);
            EXPECT_EQ(v->trendSet.DayCount(), 1);
            return 0;
        });
        d.SaveShot(frame, "intraday_next_contract");

        // 系统 > 联动(&S) links every pane; the chart's own 联动(&S) takes it out of the link, and the frame's
        // item loses its check.
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"系统", "联动(&S)"}));
        ASSERT_TRUE(d.WaitFor("every pane linked", [&] { return frame->N11->isChecked() && v->linked != 0; }));
        d.Ui([&] {
            QPointer<TRendForm> view(v);
            QMetaObject::invokeMethod(
                v,
                [view] {
                    if (!view) return;
                    const QPoint at = view->rect().center();
                    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
                    QApplication::sendEvent(view, &menuEvent);
                },
                Qt::QueuedConnection);
            return 0;
        });
        QMenu* menu = nullptr;
        ASSERT_TRUE(d.WaitFor("the chart's menu", [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        const QRect sync = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("联动(&S)")) return menu->actionGeometry(a);
            return QRect();
        });
        if (sync.isEmpty()) d.Key(menu, Qt::Key_Escape);
        ASSERT_FALSE(sync.isEmpty()) << "联动(&S) in the chart's menu";
        d.ClickLater(menu, sync.center());
        EXPECT_TRUE(d.WaitFor("the chart out of the link and the frame's item unchecked",
                              [&] { return v->linked == 0 && !frame->N11->isChecked(); }));
    });
}

// F2 over the intraday chart: the price-volume page with the day's prices and the trade natures; the
// display settings applied while it shows keep it; Esc brings the minute trend back.
E2E_TEST(IntradayChart, F2ShowsThePriceVolumePageAndEscGoesBack) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));

        d.Key(v, Qt::Key_F2);
        ASSERT_TRUE(d.WaitFor("the price-volume page with its two grids", [&] {
            return (v->attr.viewFlags & VIEW_FLAG_PRICE_VOLUME) && v->Panel3->isVisible() &&
                   v->DrawGrid2->isVisible() && v->DrawGrid3->isVisible() && v->DrawGrid3->RowCount() == 9;
        }));
        // The day's trades come with the tick series the page subscribed: one row per traded price.
        EXPECT_TRUE(d.WaitFor("the traded prices listed", [&] { return v->DrawGrid2->RowCount() > 2; }));
        d.Ui([&] {
            EXPECT_EQ(v->Panel4->text().trimmed().left(4), QString::fromUtf8("价量分布"));
            // The contract's own code in brackets: its trading code where the market keeps one.
            const STKTRADECODE* tc = picked.GetTradeCode();
            const STKINFO* info = picked.GetInfo();
            const std::string code = tc && tc->code[0] ? std::string(tc->code, strnlen(tc->code, sizeof(tc->code)))
                                                       : std::string(info->code, strnlen(info->code, sizeof(info->code)));
            EXPECT_TRUE(v->Panel4->text().endsWith(QString::fromStdString("(" + code + ")")))
                << v->Panel4->text().toStdString() << " " << code;
            EXPECT_EQ(v->DrawGrid2->Row(), v->DrawGrid2->RowCount() - 1) << "the lowest price selected";
            EXPECT_EQ(v->Panel3->geometry(), QRect(v->chartRect.left, v->chartRect.top, v->chartRect.Width(),
                                                   v->chartRect.Height()));
            EXPECT_LE(v->DrawGrid2->geometry().bottom(), v->DrawGrid3->geometry().top());
            return 0;
        });
        // The page painted: the title row in its own colour, the price texts below.
        const QImage page = d.Grab(v->Panel3);
        const QRgb titleColour = d.Ui([] {
            const plat::Color c = DisplayColor(34);
            return qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
        });
        const QPoint titleRow = d.Ui([&] { return v->DrawGrid2->geometry().topLeft() + QPoint(30, 3); });
        EXPECT_EQ(page.pixel(titleRow), titleColour) << "the title row of the price grid";
        d.SaveShot(frame, "intraday_price_volume");

        // 显示风格 on the tool bar applies the next display style to every pane while the page shows.
        const int theme = d.Ui([&] { return LastTheme; });
        const QRect style = d.Ui([&] { return frame->ToolBar1->Find("ToolButton15")->rect; });
        ASSERT_FALSE(style.isEmpty()) << "显示风格 is on the tool bar";
        d.Click(frame->ToolBar1, style.center());
        EXPECT_TRUE(d.WaitFor("the next style applied and the page still there",
                              [&] { return LastTheme != theme && v->Panel3->isVisible(); }));

        d.Key(v->DrawGrid2, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the minute trend again", [&] {
            return v->attr.viewFlags == 0 && !v->Panel3->isVisible() && TodayFilled(v, picked);
        }));
        d.SaveShot(frame, "intraday_price_volume_back");

        // Opened from the tick chart, the page goes back to the tick chart with its newest ticks.
        const QRect tickButton = d.Ui([&] { return frame->ToolBar1->Find("CycleTick")->rect; });
        d.Click(frame->ToolBar1, tickButton.center());
        ASSERT_TRUE(d.WaitFor("the tick chart of the contract", [&] {
            v = TrendPane(d);
            return v && v->TickChartShown() && v->tickChart.GetTickCount() > 0;
        }));
        d.Key(v, Qt::Key_F2);
        ASSERT_TRUE(d.WaitFor("the price-volume page over the tick chart", [&] {
            return (v->attr.viewFlags & VIEW_FLAG_PRICE_VOLUME) && v->Panel3->isVisible() && v->TickChartShown();
        }));
        d.Key(v->DrawGrid2, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the tick chart again", [&] {
            return v->attr.viewFlags == VIEW_FLAG_TICK_CHART && !v->Panel3->isVisible();
        }));
        d.SaveShot(frame, "intraday_price_volume_back_to_ticks");
    });
}

// The quote links drop and come back (the push server restarts): an intraday chart showing yesterday
// beside today starts afresh on today alone, on its own contract, filled again.
E2E_TEST(IntradayChart, AfterTheQuoteLinksComeBackTheChartShowsItsContractTodayAlone) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        d.Key(v, Qt::Key_Down);
        ASSERT_TRUE(d.WaitFor("yesterday beside today", [&] {
            return v->trendSet.DayCount() == 2 && v->trendSet.Day(0)->GetRecordCount() > 0;
        }));

        s.Push().Stop();
        ASSERT_TRUE(d.WaitFor("the program to notice the lost push link", [&] { return !LinksUp(); }));
        d.Sleep(2000);
        ASSERT_TRUE(s.Push().Start());
        ASSERT_TRUE(d.WaitFor("the links up again", [&] { return LinksUp(); }, 40000));
        std::string shown;
        EXPECT_TRUE(d.WaitFor("today alone, of the same contract, filled again", [&] {
            shown = DescribePane(v);
            return TrendPane(d) == v && v->trendSet.DayCount() == 1 && !v->trendSet.Last()->isHistory &&
                   TodayFilled(v, picked);
        })) << shown;
        d.SaveShot(frame, "intraday_after_reconnect");
    });
}

// 历史回忆 → 选择日期 over the minute trend: the date picker's calendar names its month and its days in
// Chinese, and the day chosen with it is shown alone.
E2E_TEST(IntradayChart, TheDatePickerSpeaksChinese) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        const QPoint at = d.Ui([&] { return v->rect().center(); });
        ASSERT_TRUE(e2e::chart::ChooseTechMenuItem(d, v, at, {"历史回忆(&H)", "选择日期(&D)"}));
        TDatePickerDlg* picker = nullptr;
        ASSERT_TRUE(d.WaitFor("the date picker", [&] { return (picker = d.Find<TDatePickerDlg>()) != nullptr; }));
        // The month button of the calendar's navigation bar and the names of the week's days in its head.
        const QString month = d.Ui([&] {
            auto* b = picker->MonthCalendar1->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
            return b ? b->text() : QString();
        });
        const QStringList days = d.Ui([&] {
            QStringList out;
            auto* view = picker->MonthCalendar1->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
            if (!view) return out;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                out << view->model()->index(0, c).data(Qt::DisplayRole).toString();
            return out;
        });
        d.SaveShot(picker, "date_picker");
        // 确定 and 取消 are the program's own buttons, like those of its other dialogs, and the picker opens
        // in the middle of the screen.
        d.Ui([&] {
            const QList<QPushButton*> buttons = picker->findChildren<QPushButton*>();
            int ours = 0;
            for (QPushButton* b : buttons)
                if (dynamic_cast<controls::TXPButton*>(b) && (b->text() == QStringLiteral("确定") ||
                                                              b->text() == QStringLiteral("取消")))
                    ++ours;
            EXPECT_EQ(ours, 2);
            const QRect screen = picker->screen()->availableGeometry();
            EXPECT_LE((picker->geometry().center() - screen.center()).manhattanLength(), 4);
            return 0;
        });
        const QDate today = d.Ui([] { return QDate::currentDate(); });
        EXPECT_EQ(month, QLocale(QLocale::Chinese, QLocale::China).standaloneMonthName(today.month()));
        EXPECT_TRUE(month.contains(QStringLiteral("月"))) << month.toStdString();
        ASSERT_GE(days.size(), 7) << days.join('|').toStdString();
        for (const char* english : {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"})
            EXPECT_FALSE(days.join('|').contains(QString::fromLatin1(english))) << days.join('|').toStdString();
        EXPECT_TRUE(days.join('|').contains(QStringLiteral("一"))) << days.join('|').toStdString();
        // 确定 on today's date shows today live, alone.
        d.Click(picker->Button1);
        ASSERT_TRUE(d.WaitFor("the picker closed and today shown", [&] {
            return d.Find<TDatePickerDlg>() == nullptr && v->trendSet.DayCount() == 1 && !v->trendSet.Last()->isHistory;
        }));
    });
}

// Home and End are the hot keys of 指标上翻 and 指标下翻, which act on a K-line chart only: over the
// intraday chart they stay its own keys. End puts the crosshair on the day's newest minute and Left steps
// back from it; Home goes to the day's first minute; on the tick report page PgUp pages back and End
// returns to the newest trades.
E2E_TEST(IntradayChart, HomeAndEndMoveTheCursorAndPageTheTickReport) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        // The minute shown in the floating window, as the chart's points carry it.
        auto minuteOf = [&](int k) {
            const TrendPoint& p = v->trendSet.Last()->GetPoints()[k];
            char b[8];
            std::snprintf(b, sizeof b, "%02d:%02d", p.hour % 24, p.minute);
            return std::string(b);
        };
        auto shown = [&] { return v->WatchLabels[13]->text().toStdString(); };

        d.Key(v, Qt::Key_End);
        int last = 0;
        ASSERT_TRUE(d.WaitFor("the crosshair on the newest minute", [&] {
            last = v->trendSet.Last()->GetRecordCount() - 1;
            return v->crossHairOn && v->WatchPage->isVisible() && v->trendSet.cursorPoint == last &&
                   shown() == minuteOf(last);
        })) << d.Ui([&] { return shown() + " cursor " + std::to_string(v->trendSet.cursorPoint); });
        d.Key(v, Qt::Key_Left);
        d.Key(v, Qt::Key_Left);
        EXPECT_TRUE(d.WaitFor("two minutes back", [&] {
            return v->trendSet.cursorPoint == last - 2 && shown() == minuteOf(last - 2);
        })) << d.Ui([&] { return shown(); });
        d.Key(v, Qt::Key_Home);
        EXPECT_TRUE(d.WaitFor("the crosshair on the day's first minute",
                              [&] { return v->trendSet.cursorPoint == 0 && shown() == minuteOf(0); }))
            << d.Ui([&] { return shown(); });

        // The tick report page: PgUp shows earlier trades, End the newest again.
        d.Key(v, Qt::Key_F1);
        ASSERT_TRUE(d.WaitFor("the tick report with its trades", [&] {
            return (v->attr.viewFlags & VIEW_FLAG_TICK_REPORT) && v->Panel2->isVisible() &&
                   AgentCount(v->tickAgent) > 0;
        }));
        d.Key(v->OwnerDrawPanel1, Qt::Key_PageUp);
        ASSERT_TRUE(d.WaitFor("an earlier page", [&] { return v->ownerDrawTag >= 0; }));
        d.Key(v->OwnerDrawPanel1, Qt::Key_End);
        EXPECT_TRUE(d.WaitFor("the newest trades again", [&] { return v->ownerDrawTag == -1; }));
        d.Key(v->OwnerDrawPanel1, Qt::Key_PageUp);
        d.Key(v->OwnerDrawPanel1, Qt::Key_Home);
        EXPECT_TRUE(d.WaitFor("the first trades", [&] { return v->ownerDrawTag == 0; }));
    });
}

// The keys move the crosshair; the user's next mouse move takes it back to the pointer at once: the
// floating window and the cursor follow that move, not the minute the keys left.
E2E_TEST(IntradayChart, AMouseMoveAfterTheKeysTakesTheCursor) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        auto shown = [&] { return v->WatchLabels[13]->text().toStdString(); };
        auto minuteOf = [&](int k) {
            const TrendPoint& p = v->trendSet.Last()->GetPoints()[k];
            char b[8];
            std::snprintf(b, sizeof b, "%02d:%02d", p.hour % 24, p.minute);
            return std::string(b);
        };
        d.Key(v, Qt::Key_End);
        d.Key(v, Qt::Key_Left);
        int last = 0;
        ASSERT_TRUE(d.WaitFor("the keys' crosshair a minute before the newest", [&] {
            last = v->trendSet.Last()->GetRecordCount() - 1;
            return v->crossHairOn && v->WatchPage->isVisible() && v->trendSet.cursorPoint == last - 1 &&
                   shown() == minuteOf(last - 1);
        })) << d.Ui([&] { return shown(); });
        // The pointer moves to a minute of the first quarter of the day.
        const QPoint at = d.Ui([&] {
            const _TickData& day = *v->trendSet.Last();
            const TrendPoint& p = day.GetPoints()[day.GetRecordCount() / 4];
            return QPoint(p.x, (day.priceRect.top + day.priceRect.bottom) / 2);
        });
        d.Ui([&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(at), v->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(v, &move);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the cursor and the floating window at the pointer's minute", [&] {
            const int k = v->trendSet.cursorPoint;
            return k < last / 2 && v->trendSet.Last()->GetPoints()[k].x == at.x() && shown() == minuteOf(k);
        })) << d.Ui([&] { return shown() + " cursor " + std::to_string(v->trendSet.cursorPoint); });
    });
}

// With the pointer over the chart, the keys carry it with their cursor: End puts both on the newest
// minute, Left on the minute before at the pointer's height; the move that brings the pointer there
// leaves the keys' minute.
E2E_TEST(IntradayChart, TheKeysCarryThePointerOverTheChart) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        // The pointer rests over a minute of the first quarter of the day.
        d.Ui([&] {
            const _TickData& day = *v->trendSet.Last();
            const TrendPoint& p = day.GetPoints()[day.GetRecordCount() / 4];
            QCursor::setPos(v->mapToGlobal(QPoint(p.x, (day.priceRect.top + day.priceRect.bottom) / 2)));
            return 0;
        });
        auto pointerAt = [&](int k) {
            const TrendPoint& p = v->trendSet.Last()->GetPoints()[k];
            return v->mapFromGlobal(QCursor::pos()) == QPoint(p.x, p.y);
        };
        d.Key(v, Qt::Key_End);
        int last = 0;
        ASSERT_TRUE(d.WaitFor("the cursor on the newest minute", [&] {
            last = v->trendSet.Last()->GetRecordCount() - 1;
            return v->crossHairOn && v->trendSet.cursorPoint == last;
        }));
        EXPECT_TRUE(d.WaitFor("the pointer on the newest minute", [&] { return pointerAt(last); })) << d.Ui([&] {
            const QPoint p = v->mapFromGlobal(QCursor::pos());
            return "pointer " + std::to_string(p.x()) + "," + std::to_string(p.y());
        });
        // Left steps the minute and keeps the pointer's height, unless that lies off the price pane (the
        // band below its top margins), where the pointer goes to the pane's middle.
        const int keptY = d.Ui([&] {
            const _TickData& first = *v->trendSet.Day(0);
            const int top = first.priceRect.top + 2 * v->trendSet.topMargin, bottom = first.priceRect.bottom;
            const int y = v->mapFromGlobal(QCursor::pos()).y();
            return y < top || y >= bottom ? (top + bottom) / 2 + 1 : y;
        });
        d.Key(v, Qt::Key_Left);
        ASSERT_TRUE(d.WaitFor("the cursor a minute back", [&] { return v->trendSet.cursorPoint == last - 1; }));
        EXPECT_TRUE(d.WaitFor("the pointer a minute back at its height", [&] {
            return v->mapFromGlobal(QCursor::pos()) == QPoint(v->trendSet.Last()->GetPoints()[last - 1].x, keptY);
        }));
        // The pointer's own move, once it has come, leaves the cursor where the keys put it.
        d.Sleep(200);
        EXPECT_EQ(d.Ui([&] { return v->trendSet.cursorPoint; }), last - 1);
    });
}

// 打印 of the chart's menu with yesterday beside today, to a PDF file through the print dialog: the past day
// is on paper as today is, white with its lines in black, not a black block where the screen shades it.
E2E_TEST(IntradayChart, PrintsYesterdayBesideTodayOnWhitePaper) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        d.Key(v, Qt::Key_Down);
        ASSERT_TRUE(d.WaitFor("yesterday beside today", [&] {
            return v->trendSet.DayCount() == 2 && v->trendSet.Day(0)->isHistory &&
                   v->trendSet.Day(0)->GetRecordCount() > 0;
        }));
        // The middle of yesterday's price pane, as fractions of the pane.
        const QRectF yesterday = d.Ui([&] {
            const _TickData& day = *v->trendSet.Day(0);
            const double w = v->width(), h = v->height();
            const int l = v->trendSet.dayRects[0].left, r = v->trendSet.dayRects[0].right;
            return QRectF((l + (r - l) * 0.25) / w, (day.priceRect.top + day.priceRect.Height() * 0.25) / h,
                          (r - l) * 0.5 / w, day.priceRect.Height() * 0.5 / h);
        });
        const bool landscapePane = d.Ui([&] { return v->width() > v->height(); });
        const std::string pdf = s.Path("chart.pdf"), png = s.Path("chart");
        ASSERT_TRUE(e2e::chart::ChooseTechMenuItem(d, v, d.Ui([&] { return v->rect().center(); }), {"打印"}));
        QPrintDialog* dialog = nullptr;
        ASSERT_TRUE(d.WaitFor("the print dialog", [&] { return (dialog = d.Find<QPrintDialog>()) != nullptr; }));
        ASSERT_TRUE(e2e::print::PrintToPdf(d, dialog, pdf));
        d.Sleep(300); // the printer closes the file after its last write
        const std::string command = "pdftoppm -r 60 -png -singlefile '" + pdf + "' '" + png + "'";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << "pdftoppm is not installed";
        const QImage page(QString::fromStdString(png + ".png"));
        ASSERT_FALSE(page.isNull());
        // The picture's frame: the rows and columns that hold the longest dark runs.
        auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
        auto longestRun = [&](bool row, int i) {
            int best = 0, run = 0;
            for (int j = 0; j < (row ? page.width() : page.height()); ++j) {
                run = (row ? dark(j, i) : dark(i, j)) ? run + 1 : 0;
                best = std::max(best, run);
            }
            return best;
        };
        auto edges = [&](bool row, int* first, int* last) {
            std::vector<int> runs;
            for (int i = 0; i < (row ? page.height() : page.width()); ++i)
                runs.push_back(longestRun(row, i));
            const int most = *std::max_element(runs.begin(), runs.end());
            *first = -1;
            for (int i = 0; i < static_cast<int>(runs.size()); ++i)
                if (runs[static_cast<size_t>(i)] >= most * 9 / 10) {
                    if (*first < 0) *first = i;
                    *last = i;
                }
        };
        int top = 0, bottom = 0, left = 0, right = 0;
        edges(true, &top, &bottom);
        edges(false, &left, &right);
        ASSERT_GT(right - left, 100);
        ASSERT_GT(bottom - top, 100);
        // A landscape pane on a portrait page is turned: pane (x, y) lands at (1 - y, x) of the picture.
        const bool turned = landscapePane && page.height() > page.width();
        const QRectF f = turned ? QRectF(1 - yesterday.bottom(), yesterday.left(), yesterday.height(), yesterday.width())
                                : yesterday;
        const QRect area(left + static_cast<int>(f.left() * (right - left)), top + static_cast<int>(f.top() * (bottom - top)),
                         static_cast<int>(f.width() * (right - left)), static_cast<int>(f.height() * (bottom - top)));
        int black = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                black += dark(x, y);
        const int all = area.width() * area.height();
        ASSERT_GT(all, 100);
        EXPECT_LT(black, all / 4) << black << " of " << all << " dark in yesterday's price pane";
    });
}

// The chart's menu names each command's hot key as the frame's hot-key table holds it.
E2E_TEST(IntradayChart, TheMenuNamesTheHotKeysOfItsCommands) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        QMenu* menu = e2e::chart::OpenTechMenu(d, v, d.Ui([&] { return v->rect().center(); }));
        ASSERT_NE(menu, nullptr);
        const std::string captions = d.Ui([&] {
            std::string all;
            for (QAction* a : menu->actions()) {
                all += "[" + a->text().toStdString() + "]";
                if (a->menu())
                    for (const std::string& c : e2e::chart::MenuCaptions(a->menu()))
                        all += "[" + c + "]";
            }
            return all;
        });
        d.Key(menu, Qt::Key_Escape);
        for (const char* item : {"[新闻资讯      F9]", "[K线图         F5]", "[成交报表      F1]", "[价量分布      F2]",
                                 "[加入自选      CTRL+Z]", "[信息窗口      CTRL+L]"})
            EXPECT_NE(captions.find(item), std::string::npos) << item << " in " << captions;
    });
}

// A past day picked with the date picker is scaled to that day: its own day bar and minutes, mirrored
// around its reference price, and nothing of the day before (a night market's day bar is dated by its
// trading day, not by the evening its session opened).
E2E_TEST(IntradayChart, APastDayFromTheDatePickerIsScaledToThatDay) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        ASSERT_TRUE(d.Ui([&] { return MarketTable.markets[picked.market]->HasNightSession(); }))
            << "the list's contract trades at night";
        ASSERT_TRUE(e2e::chart::ChooseTechMenuItem(d, v, d.Ui([&] { return v->rect().center(); }),
                                                   {"历史回忆(&H)", "选择日期(&D)"}));
        TDatePickerDlg* picker = nullptr;
        ASSERT_TRUE(d.WaitFor("the date picker", [&] { return (picker = d.Find<TDatePickerDlg>()) != nullptr; }));
        // The day before today's trading day, a weekday.
        QWidget* days = d.Ui([&]() -> QWidget* {
            return picker->MonthCalendar1->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        });
        ASSERT_NE(days, nullptr);
        do
            d.Key(days, Qt::Key_Left);
        while (d.Ui([&] { return picker->MonthCalendar1->selectedDate().dayOfWeek(); }) > 5);
        d.Click(picker->Button1);
        ASSERT_TRUE(d.WaitFor("the past day alone, laid out", [&] {
            const _TickData* day = v->trendSet.Last();
            return d.Find<TDatePickerDlg>() == nullptr && v->trendSet.DayCount() == 1 && day->isHistory &&
                   day->GetRecordCount() > 0 && day->GetPriceRowCount() > 0;
        }));
        d.Ui([&] {
            const _TickData& day = *v->trendSet.Last();
            DATETIME date = day.tradeDate;
            date.ClearTime();
            BAR bars[2] = {};
            EXPECT_TRUE(ReadDayBars(picked.market, picked.GetInfo()->code, date.ToPackTime(), bars))
                << "the day bar of the day shown";
            int32_t high = bars[1].high, low = bars[1].low;
            for (int k = 0; k < day.GetRecordCount(); ++k) {
                high = std::max(high, day.GetRecords()[k].price);
                low = std::min(low, day.GetRecords()[k].price);
            }
            const int32_t ref = day.refPrice;
            const int32_t half = std::max(high - ref, ref - low);
            EXPECT_EQ(PriceUnitFactor(v->attr), 1);
            EXPECT_EQ(day.axisHigh, ref + half) << "day " << low << ".." << high << " around " << ref;
            EXPECT_EQ(day.axisLow, ref - half) << "day " << low << ".." << high << " around " << ref;
            return 0;
        });
        d.SaveShot(frame, "intraday_past_day_picked");
    });
}

// 商品叠加 (Ctrl+O) is the minute trend's: there it opens the security picker; in the tick chart, where the
// menu holds no such item, the key leaves the chart as it is and the keys after it act on the ticks.
E2E_TEST(IntradayChart, CtrlOOpensTheOverlayPickerOnlyOverTheMinuteTrend) {
    e2e::Session s({.chinaTime = kDaySession});
    PreferTheMinuteTrend(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        STKPTR picked{};
        TRendForm* v = nullptr;
        ASSERT_TRUE(LogInAndOpenTheSecondContractsTrend(d, &frame, &picked, &v));
        struct Mode {
            const char* what;
            const char* button;
            bool picker;
        };
        for (const Mode& m :
             {Mode{"the minute trend", "CycleTrend", true}, Mode{"the tick chart", "CycleTick", false}}) {
            SCOPED_TRACE(m.what);
            const QRect button = d.Ui([&] { return frame->ToolBar1->Find(m.button)->rect; });
            d.Click(frame->ToolBar1, button.center());
            ASSERT_TRUE(d.WaitFor(m.what, [&] {
                v = TrendPane(d);
                return v && v->TickChartShown() == !m.picker && (m.picker || v->tickChart.GetTickCount() > 0);
            }));
            const float zoom = d.Ui([&] { return v->tickChart.zoom; });
            d.KeyLater(v, Qt::Key_O, Qt::ControlModifier);
            if (m.picker) {
                ASSERT_TRUE(d.WaitFor("the security picker", [] { return OpenStockPicker() != nullptr; }));
                d.Click(d.Ui([] { return OpenStockPicker()->Button2; }));
                ASSERT_TRUE(d.WaitFor("the picker closed", [] { return OpenStockPicker() == nullptr; }));
                continue;
            }
            // Up, typed after Ctrl+O, zooms the ticks in: Ctrl+O has been handled by then.
            d.KeyLater(v, Qt::Key_Up);
            ASSERT_TRUE(d.WaitFor("the ticks zoomed in", [&] { return v->tickChart.zoom != zoom; }));
            EXPECT_EQ(d.Ui([] { return OpenStockPicker(); }), nullptr);
            EXPECT_EQ(d.Ui([&] { return v->overlayList; }), nullptr);
        }
    });
}
