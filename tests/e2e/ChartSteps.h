// Steps of the end-to-end tests of the K-line chart: the futures quote list, the visible K-line pane, and
// a contract's day chart opened as a user opens it (a click on its row, then 日线 on the tool bar), a
// share's day chart (its code typed over the page, Enter, 日线), the drawn lines stored for a chart and a
// drawn line's own menu (a right click on it), and the interval statistics closed with their button.
#pragma once

#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "controls/Xemotabset.h"
#include "chart/ZoneStatDlg.h"
#include "chart/lines/LineFile.h"
#include "chart/lines/Linetool.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "network/LoginThread.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <strings.h>

namespace e2e::chart {

inline TReport* FuturesList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (!r || !r->isVisible() || !r->currentBlock) continue;
        const int m = r->currentBlock->market;
        if (m >= 0 && m < GetMarketCount() &&
            MarketTable.markets[m]->info.marketType == MARKET_TYPE_FUTURES && r->rowCount > 2)
            return r;
    }
    return nullptr;
}

// The day chart holds the server's history, not only the twenty days of the program's own files (which
// come first): a test that reads the page or the visible bars before that reads a page about to change.
inline bool HoldsServerHistory(const TTechForm* v) {
    return v->barCount > 40;
}

// Whether the chart has the server's answer to every bar it asked for.
inline bool Answered(const TTechForm* v) {
    return v->mainAgent >= 0 && !g_DataAgents.GetData()[v->mainAgent].historyWanted;
}

inline TTechForm* TechPane(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<TTechForm*>(p); t && t->isVisible()) return t;
    return nullptr;
}

// 走势图 follows 闪电图优先, which is on by default: the user here has turned it off.
inline void PreferTheMinuteTrend(e2e::Session& s) {
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        const size_t at = t.find("[Parameter]");
        return at == std::string::npos ? t + "\r\n[Parameter]\r\nTickFirst=0\r\n"
                                       : t.insert(t.find('\n', at) + 1, "TickFirst=0\r\n");
    });
    if (std::filesystem::exists(s.Path("user/Setting.ini")))
        s.EditFile("user/Setting.ini", [](std::string t) {
            return std::regex_replace(t, std::regex("TickFirst=1"), "TickFirst=0");
        });
}

// Clicks a period button of the tool bar ("Cycle1" 日线, "Cycle8" 5分钟, ...).
inline void PressPeriod(e2e::Driver& d, TMFrame* frame, const char* button) {
    const QRect r = d.Ui([&] { return frame->ToolBar1->Find(button)->rect; });
    ASSERT_FALSE(r.isEmpty()) << button << " is on the tool bar";
    d.Click(frame->ToolBar1, r.center());
}

// Clicks the list's second row with the mouse: true once the list's security is that row's, with *picked
// the row's security.
inline bool PickTheSecondRow(e2e::Driver& d, TReport* list, STKPTR* picked) {
    d.Click(list->DrawGrid1,
            d.Ui([&] { return QPoint(40, list->DrawGrid1->RowTop(2) + list->DrawGrid1->RowHeights(2) / 2); }));
    return d.WaitFor("the list's security is the row clicked", [&] {
        const ReportRow& r = list->rows[1];
        *picked = STKPTR(r.market, r.cls, r.index);
        return list->attr.stock.market == picked->market && list->attr.stock.index == picked->index;
    });
}

// Clicks the second row of the futures list and presses 日线: the day chart of that contract with its
// indicator panes and more than minBars - 1 bars (the program's own twenty days and today's, or without
// the links the twenty days alone) and, online, the server's answer to what it asked (its bars no longer
// change under a reader); null when it does not come.
inline TTechForm* OpenDayChartOfAFuturesRow(e2e::Driver& d, TMFrame* frame, STKPTR* picked,
                                            uint32_t minBars = 21) {
    TReport* list = nullptr;
    if (!d.WaitFor("the futures list with its rows", [&] { return (list = FuturesList(d)) != nullptr; }))
        return nullptr;
    if (!PickTheSecondRow(d, list, picked)) return nullptr;
    PressPeriod(d, frame, "Cycle1");
    TTechForm* v = nullptr;
    if (!d.WaitFor("the contract's day chart with bars and its panes", [&] {
            v = TechPane(d);
            return v && v->ready && v->attr.stock.index == picked->index && v->attr.period == CYCLE_DAY &&
                   v->barCount >= minBars && v->PaneCount() >= 2 && (Answered(v) || !InfoClient());
        }))
        return nullptr;
    return v;
}

// 画线工具 on the frame's tool bar: the line tool box it shows (null when none came).
inline TLineToolBox* ShowLineToolBox(e2e::Driver& d, TMFrame* frame) {
    d.Click(frame->ToolBar1, d.Ui([&] { return frame->ToolBar1->Find("LineBtn")->rect.center(); }));
    TLineToolBox* box = nullptr;
    d.WaitFor("the line tool box", [&] { return (box = d.Find<TLineToolBox>()) != nullptr; });
    return box;
}

// The drawn lines linerec.dat holds for the chart's security and period.
inline std::vector<LKEEPER> StoredLines(e2e::Driver& d, TTechForm* v) {
    return d.Ui([&] {
        LineFileKey key;
        const STKINFO* info = v->attr.stock.GetInfo();
        key.market = MarketTable.markets[v->attr.stock.market]->ShortName();
        key.code.assign(info->code, strnlen(info->code, sizeof(info->code)));
        key.period = static_cast<int8_t>(v->attr.period);
        return LoadDrawnLines(DrawnLineFilePath(), key);
    });
}

// The colour of a pixel of a grabbed window, as the program's colours are written.
inline plat::Color PixelAt(const QImage& shot, int x, int y) {
    const QRgb p = shot.pixel(x, y);
    return plat::Rgb(qRed(p), qGreen(p), qBlue(p));
}

// The centre of the information panel's tab with the caption (笔, 价, 资, 权); (-1, -1) without one.
inline QPoint TabCentre(e2e::Driver& d, TDrawView* v, const char* caption) {
    return d.Ui([&] {
        for (int i = 0; i < v->TabChooser->Tabs.size(); ++i)
            if (v->TabChooser->Tabs[i] == QString::fromUtf8(caption)) {
                plat::Rect r{};
                if (v->TabChooser->GetItemRect(i, &r)) return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            }
        return QPoint(-1, -1);
    });
}

inline bool Shows(const TMultiViewChild* p, const char* code) {
    const STKINFO* i = p ? p->attr.stock.GetInfo() : nullptr;
    return i && strncasecmp(i->code, code, sizeof i->code) == 0;
}

// A security's code typed where the keys go (over) as a user types it: its first character opens the
// keyboard search, the rest goes into the search's box, and Enter takes the security listed (with a market
// code, Down first to that market's security when the search lists the code in several markets). False
// when the search does not come or does not list it.
inline bool SearchAndTake(e2e::Driver& d, QWidget* over, const char* code, int marketCode = 0) {
    const QString typed = QString::fromLatin1(code);
    d.TypeLater(over, typed.left(1));
    TSmartKB* kb = nullptr;
    if (!d.WaitFor("the keyboard search", [&] { return (kb = KeyboardSearchPopup()) && kb->isVisible(); }))
        return false;
    d.Type(kb->Edit1, typed.mid(1));
    int row = -1;
    if (!d.WaitFor("the security listed", [&] {
            if (kb->Edit1->text() != typed) return false;
            for (size_t i = 0; i < kb->found.entries.size() && row < 0; ++i) {
                const SmartEntry& e = kb->found.entries[i];
                if (e.kind != SMART_STOCK) continue;
                const STKINFO& s = kb->found.stocks[e.index];
                if (strncasecmp(s.code, code, 21) == 0 &&
                    (!marketCode || MarketTable.markets[s.marketIndex]->marketCode == marketCode))
                    row = static_cast<int>(i);
            }
            return row >= 0;
        }))
        return false;
    for (int i = 0; i < row; ++i)
        d.Key(kb->Edit1, Qt::Key_Down);
    d.Key(kb->Edit1, Qt::Key_Return);
    return true;
}

// A security's code typed over the active pane and Enter (as SearchAndTake): the pane that shows it then
// (a quote list gives way to the security's chart); null when it does not come.
inline TMultiViewChild* ShowTypedCode(e2e::Driver& d, TMFrame* frame, const char* code, int marketCode = 0) {
    QWidget* over = d.Ui([&]() -> QWidget* { return frame->PageContainer->activePane; });
    if (!over || !SearchAndTake(d, over, code, marketCode)) return nullptr;
    if (!d.WaitFor("the security in the active pane",
                   [&] { return Shows(frame->PageContainer->activePane, code); }))
        return nullptr;
    return d.Ui([&] { return frame->PageContainer->activePane; });
}

// A share's code (6 digits) typed over the active pane, Enter, then 日线: the share's day chart with more
// than 20 bars and the server's answer to what it asked (so its bars no longer change under a reader);
// null when it does not come.
inline TTechForm* OpenDayChartOfAShare(e2e::Driver& d, TMFrame* frame, const char* code) {
    if (!ShowTypedCode(d, frame, code)) return nullptr;
    PressPeriod(d, frame, "Cycle1");
    TTechForm* v = nullptr;
    if (!d.WaitFor("the share's day chart with bars", [&] {
            v = TechPane(d);
            return v && v->ready && Shows(v, code) && v->attr.period == CYCLE_DAY && v->barCount > 20 &&
                   Answered(v);
        }))
        return nullptr;
    return v;
}

// Clicks the 关闭 button of the interval statistics; false when the dialog has none.
inline bool CloseZoneStats(e2e::Driver& d, TZoneStatDlg* dlg) {
    QPushButton* close = d.Ui([&] {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("关闭")) return b;
        return static_cast<QPushButton*>(nullptr);
    });
    if (!close) return false;
    d.Click(close);
    return true;
}

// Where the chart draws a saved anchor of the line (its bar's centre at its price), in the chart's pixels;
// (-1, -1) when its time is no bar of the chart. Anchors snap to the bars' prices, so an anchor need not be
// where the click that placed it was.
inline QPoint AnchorPoint(e2e::Driver& d, TTechForm* v, const LKEEPER& line, int i) {
    return d.Ui([&] {
        const std::vector<TechPaneGeometry> panes = v->PaneGeometries();
        const TechPaneGeometry& g = panes[0];
        for (uint32_t k = 0; k < g.timeCount; ++k)
            if (g.times[k] == line.Times[i]) return QPoint(g.X(k), g.Y(line.Prices[i]));
        return QPoint(-1, -1);
    });
}

// A right click on the chart at the point, as the window system delivers it: the line's menu that comes up
// there (null when none came).
inline QMenu* OpenLineMenu(e2e::Driver& d, TTechForm* v, QPoint at) {
    QPointer<QWidget> chart(v);
    d.Ui([&] {
        QTimer::singleShot(0, chart, [chart, at] {
            if (!chart) return;
            QWindow* win = chart->window()->windowHandle();
            const QPoint p = chart->mapTo(chart->window(), at);
            QTest::mousePress(win, Qt::RightButton, Qt::NoModifier, p);
            QTest::mouseRelease(win, Qt::RightButton, Qt::NoModifier, p);
        });
        return 0;
    });
    QMenu* menu = nullptr;
    if (!d.WaitFor("the line's menu", [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->objectName() == QStringLiteral("DelPopMenu");
        }))
        return nullptr;
    return menu;
}

// The line's menu opened with a right click at the point, and its item of the name clicked.
inline bool ChooseInLineMenu(e2e::Driver& d, TTechForm* v, QPoint at, const char* item) {
    QMenu* menu = OpenLineMenu(d, v, at);
    if (!menu) return false;
    const QRect r = d.Ui([&] {
        for (QAction* a : menu->actions())
            if (a->objectName() == QString::fromLatin1(item)) return menu->actionGeometry(a);
        return QRect();
    });
    if (r.isEmpty()) return false;
    d.ClickLater(menu, r.center());
    return true;
}

} // namespace e2e::chart
