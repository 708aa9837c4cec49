// A K-line pane is saved and restored with its page: a contract's day chart turned to five-minute bars is
// saved with 保存页面 as a page of the user's, the program left with 退出系统; at the next start the page
// comes back with the chart of the same contract, the same period and the same indicator panes, its bars
// loaded.
#include "ChartMenuSteps.h"
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "FrameSteps.h"

#include "chart/Techfm.h"
#include "chart/lines/LineFile.h"
#include "controls/Xpstringgrid.h"
#include "formula/Indexrefline.h"
#include "quotelist/Selstock.h"
#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "formula/Qzindex.h"
#include "mainframe/Mainform.h"
#include "views/Mvmain.h"
#include "views/Pagemanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using namespace e2e::chart;

constexpr const char* kSavedChart = "e2e-saved-chart.txt";

// The whole set-up of a chart (UI thread): security, period, every pane's indicators in chain order,
// the overlays or the arbitrage partner with their scale or kind, the main indicator's reference lines.
std::string ChartState(TTechForm* v) {
    std::string s = v->securityInfo ? std::string(v->securityInfo->code) : std::string("?");
    s += " " + std::to_string(v->attr.period);
    for (int i = 0; i < v->PaneCount(); ++i) {
        s += " |";
        for (CQzIndex* c = v->Chain(i); c; c = c->next)
            s += std::string(" ") + (c->name[0] ? c->name : "-");
    }
    s += " | overlays";
    for (COverlappedStock* o = v->overlays; o; o = o->next)
        s += std::string(" ") + o->code + (o->indicators ? "" : "(arbitrage)") + "/" + std::to_string(o->mode);
    s += " | reference lines";
    if (CQzIndex* head = v->Chain(0))
        for (uint32_t k = 0; k < head->refLineCount; ++k)
            s += " " + std::to_string(head->refLines[k].value);
    return s;
}

// The panes' top and bottom edges (UI thread).
std::vector<int> PaneEdges(TTechForm* v) {
    std::vector<int> e;
    for (int i = 0; i < v->PaneCount(); ++i) {
        e.push_back(v->paneRects[i].top);
        e.push_back(v->paneRects[i].bottom);
    }
    return e;
}
std::string EdgesText(const std::vector<int>& e) {
    std::string t;
    for (int x : e)
        t += std::to_string(x) + " ";
    return t;
}
std::vector<int> ParseEdges(const std::string& t) {
    std::vector<int> e;
    std::istringstream in(t);
    for (int x; in >> x;)
        e.push_back(x);
    return e;
}

// The reference-line values RefLine.dat keeps for a security (market short name and code).
std::vector<double> StoredRefLines(const std::string& path, const std::string& code) {
    std::vector<double> out;
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    uint32_t count = 0;
    if (!in.read(magic, 4) || std::string(magic, 4) != "QSR1" || !in.read(reinterpret_cast<char*>(&count), 4))
        return out;
    for (uint32_t k = 0; k < count; ++k) {
        REFLINEREC r{};
        if (!in.read(reinterpret_cast<char*>(&r), sizeof r)) break;
        if (strncasecmp(r.Code, code.c_str(), sizeof r.Code) != 0) continue;
        for (int i = 0; i < 16 && !std::isnan(r.Values[i]); ++i)
            out.push_back(r.Values[i]);
        break;
    }
    return out;
}

// Types a cell of a grid as a user does: a click picks the cell, a double click opens its editor, Return
// stores the text (and, in the reference-line dialog, confirms it).
void TypeCell(e2e::Driver& d, controls::TXPStringGrid* grid, int col, int row, const std::string& text) {
    const plat::Rect r = d.Ui([&] { return grid->CellRect(col, row); });
    const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    d.Click(grid, at);
    d.DoubleClick(grid, at);
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(d.WaitFor("the cell's editor", [&] {
        for (QLineEdit* e : grid->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        return editor != nullptr;
    }));
    d.Type(editor, QString::fromStdString(text));
    d.Key(editor, Qt::Key_Return);
}

} // namespace

E2E_TEST_RUNS(TechChart, APageWithAKLinePaneComesBackWithItsContractPeriodAndPanes, 2) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (!first) {
            const std::string saved = s.ReadFile(kSavedChart);
            ASSERT_FALSE(saved.empty());
            TTechForm* v = nullptr;
            EXPECT_TRUE(d.WaitFor("the saved chart with its bars", [&] {
                v = TechPane(d);
                return v && v->ready && v->barCount > 20 && ChartState(v) == saved;
            })) << "saved " << saved << ", shown " << d.Ui([&] {
                TTechForm* t = TechPane(d);
                return t ? ChartState(t) : std::string("no chart");
            });
            d.SaveShot(f, "tech_saved_page_second_start");
            return;
        }
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        PressPeriod(d, f, "Cycle8");
        ASSERT_TRUE(d.WaitFor("five-minute bars", [&] { return v->attr.period == CYCLE_MIN5 && v->barCount > 20; }));
        const std::string state = d.Ui([&] { return ChartState(v); });
        s.WriteFile(kSavedChart, state);
        d.SaveShot(f, "tech_saved_page_first_start");
        e2e::frame::SavePageAndQuit(d, f, "五分钟图");
    });
}

// The chart's whole set-up comes back with its page: BOLL on the main pane from 技术分析, an overlaid
// contract from 商品叠加, KDJ in the first sub-chart, the splitter under the main pane dragged up, and a
// reference line set with 参考线. The reference line is there again after the chart was left and opened
// anew, RefLine.dat holds it, and after 保存页面, 退出系统 and a new start everything is as it was, the
// panes within a pixel.
E2E_TEST_RUNS(TechChart, ThePageKeepsTheChartsIndicatorsOverlaysPaneHeightsAndReferenceLines, 2) {
    e2e::Session s({.chinaTime = 100500, .scriptTimeoutMs = 240000});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    constexpr const char* kState = "e2e-chart-setup.txt";
    constexpr const char* kEdges = "e2e-chart-edges.txt";
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (!first) {
            const std::string saved = s.ReadFile(kState);
            const std::vector<int> edges = ParseEdges(s.ReadFile(kEdges));
            ASSERT_FALSE(saved.empty());
            TTechForm* v = nullptr;
            EXPECT_TRUE(d.WaitFor("the saved chart with its bars and its whole set-up", [&] {
                v = TechPane(d);
                return v && v->ready && v->barCount > 20 && ChartState(v) == saved;
            })) << "saved  " << saved << "\nshown  " << d.Ui([&] {
                TTechForm* t = TechPane(d);
                return t ? ChartState(t) : std::string("no chart");
            });
            ASSERT_NE(v, nullptr);
            const std::vector<int> now = d.Ui([&] { return PaneEdges(v); });
            ASSERT_EQ(now.size(), edges.size()) << EdgesText(now) << "/ " << EdgesText(edges);
            for (size_t k = 0; k < now.size(); ++k)
                EXPECT_NEAR(now[k], edges[k], 1) << "pane edge " << k << ": " << EdgesText(now) << "/ "
                                                  << EdgesText(edges);
            d.SaveShot(f, "tech_setup_second_start");
            return;
        }
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const plat::Rect main = d.Ui([&] { return v->PaneGeometries()[0].plot; });
        const QPoint inMain((main.left + main.right) / 2, (main.top + main.bottom) / 2);

        // BOLL over the main pane: 技术分析 > 路径指标 > BOLL.
        ASSERT_TRUE(ChooseTechMenuItem(d, v, inMain, {"技术分析", "路径指标", "BOLL"}));
        ASSERT_TRUE(d.WaitFor("BOLL on the main pane", [&] {
            for (CQzIndex* c = v->Chain(0); c; c = c->next)
                if (std::string(c->name) == "BOLL") return true;
            return false;
        }));

        // KDJ in the first sub-chart: a click on its price axis makes it the active pane, then 技术分析 >
        // 超买超卖 > KDJ.
        const plat::Rect p1 = d.Ui([&] { return v->paneRects[1]; });
        const int axis = d.Ui([&] { return v->axisWidth; });
        d.Click(v, QPoint(p1.left + axis / 2, (p1.top + p1.bottom) / 2));
        ASSERT_TRUE(d.WaitFor("the first sub-chart active", [&] { return v->activePane == 1; }));
        ASSERT_TRUE(ChooseTechMenuItem(d, v, inMain, {"技术分析", "超买超卖", "KDJ"}));
        ASSERT_TRUE(d.WaitFor("KDJ in the first sub-chart", [&] { return std::string(v->Chain(1)->name) == "KDJ"; }));

        // Another contract overlaid: 商品叠加 opens the picker; a row of another contract, then OK.
        ASSERT_TRUE(ChooseTechMenuItem(d, v, inMain, {"商品叠加"}));
        TSelStockDlg* picker = nullptr;
        ASSERT_TRUE(d.WaitFor("the security picker", [&] {
            return (picker = dynamic_cast<TSelStockDlg*>(QApplication::activeModalWidget())) != nullptr;
        }));
        const int rows = d.Ui([&] { return picker->ListBox1->count(); });
        ASSERT_GT(rows, 1);
        for (int r = 0; r < rows; ++r) {
            const QRect item = d.Ui([&] { return picker->ListBox1->visualItemRect(picker->ListBox1->item(r)); });
            d.Click(picker->ListBox1->viewport(), item.center());
            if (d.Ui([&] { return picker->picked.GetInfo() && picker->picked.GetKey() != v->attr.stock.GetKey(); }))
                break;
        }
        ASSERT_TRUE(d.Ui([&] { return picker->picked.GetKey() != v->attr.stock.GetKey(); }));
        d.ClickLater(picker->Button1);
        ASSERT_TRUE(d.WaitFor("the overlay on the chart", [&] { return v->OverlayListCount() == 1; }));

        // The splitter under the main pane dragged 40 pixels up.
        const plat::Rect p0 = d.Ui([&] { return v->paneRects[0]; });
        const int x = (main.left + main.right) / 2, y = p0.bottom, to = y - 40;
        d.Ui([&] {
            QTest::mouseMove(v, QPoint(x, y));
            QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the splitter held", [&] { return v->splitterDrag == 1; }));
        d.Ui([&] {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, to), v->mapToGlobal(QPointF(x, to)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(v, &move);
            QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(x, to));
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the main pane shorter", [&] { return v->paneRects[0].bottom == to; }));

        // A reference line at a round price near the last close: 技术分析 > 参考线, typed into the first row.
        const long level = d.Ui([&] {
            const double div = v->securityInfo && v->securityInfo->divisor ? v->securityInfo->divisor : 1;
            return std::lround(v->bars[v->barCount - 1].close / div);
        });
        ASSERT_TRUE(ChooseTechMenuItem(d, v, inMain, {"技术分析", "参考线"}));
        TIndexRefLineDlg* lines = nullptr;
        ASSERT_TRUE(d.WaitFor("the reference-line dialog", [&] {
            return (lines = dynamic_cast<TIndexRefLineDlg*>(QApplication::activeModalWidget())) != nullptr;
        }));
        TypeCell(d, lines->StringGrid1, 1, 1, std::to_string(level));
        ASSERT_TRUE(d.WaitFor("the dialog closed with the line", [&] {
            return QApplication::activeModalWidget() == nullptr && v->Chain(0)->refLineCount == 1 &&
                   v->Chain(0)->refLines[0].value == static_cast<double>(level);
        }));
        const std::string code = d.Ui([&] { return std::string(v->securityInfo->code); });
        const std::string refPath = d.Ui([] { return RefLineFilePath(); });
        EXPECT_EQ(StoredRefLines(refPath, code), std::vector<double>{static_cast<double>(level)})
            << "RefLine.dat keeps the line: " << refPath;
        const std::string state = d.Ui([&] { return ChartState(v); });
        const std::vector<int> edges = d.Ui([&] { return PaneEdges(v); });
        d.SaveShot(f, "tech_setup_first_start");

        // Left for the intraday chart (变换画面 > 分时图) and opened again with 日线: the same set-up, the
        // reference line read back.
        ASSERT_TRUE(ChooseTechMenuItem(d, v, inMain, {"变换画面", "分时图"}));
        ASSERT_TRUE(d.WaitFor("the chart left", [&] { return TechPane(d) == nullptr; }));
        PressPeriod(d, f, "Cycle1");
        ASSERT_TRUE(d.WaitFor("the chart again with its set-up", [&] {
            v = TechPane(d);
            return v && v->ready && v->barCount > 20 && ChartState(v) == state;
        })) << "before " << state << "\nnow    " << d.Ui([&] {
            TTechForm* t = TechPane(d);
            return t ? ChartState(t) : std::string("no chart");
        });

        s.WriteFile(kState, state);
        s.WriteFile(kEdges, EdgesText(edges));
        e2e::frame::SavePageAndQuit(d, f, "全套设置");
    });
}
