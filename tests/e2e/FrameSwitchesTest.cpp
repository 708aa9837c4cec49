// The frame's checkable items and switches as a user works them: every checkable item of the frame's
// menus, chosen twice from the menu bar, does what its new check says (螺历 turns the time-cycle table of the
// K-line chart on and off); the line tool box keeps its place by the frame's right edge when the window
// narrows; the test tools' switches set what the K-line series and the intraday series read, so that a
// chart's bars follow them; 预警设置 and its tool button open what the frame's commands give them.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "OnScreen.h"

#include "chart/Techfm.h"
#include "chart/TrendSupport.h"
#include "chart/lines/Line.h"
#include "chart/lines/Linetool.h"
#include "foundation/Configure.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "marketdata/DataAgent.h"
#include "quotelist/Reptform.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace e2e::chart;

// The test tools shown (Setting.ini [Debug] EnableTestTools).
void EnableTestTools(e2e::Session& s) {
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        const size_t at = t.find("[Debug]");
        return at == std::string::npos ? t + "\r\n[Debug]\r\nEnableTestTools=1\r\n"
                                       : t.insert(t.find('\n', at) + 1, "EnableTestTools=1\r\n");
    });
}

// A checkable item of the frame's menus, the path the user takes to it, and what of the program follows its
// check.
struct CheckItem {
    std::vector<std::string> path;
    std::function<QAction*(TMFrame*)> item;
    std::function<bool(TMFrame*)> state; // on the UI thread
};

std::vector<CheckItem> CheckItems() {
    auto lists = [](TMFrame* f, const std::function<bool(TMultiViewChild*)>& each) {
        bool all = true;
        for (int i = 0; i < f->PageContainer->panes.GetCount(); ++i)
            all &= each(f->PageContainer->panes.GetAt(i));
        return all;
    };
    return {
        {{"系统", "视图", "报价网格(&G)"},
         [](TMFrame* f) { return f->N51; },
         [lists](TMFrame* f) {
             const bool on = f->N51->isChecked();
             return lists(f, [on](TMultiViewChild* p) {
                 auto* r = dynamic_cast<TReport*>(p);
                 return !r || (r->gridLines != 0) == on;
             });
         }},
        {{"系统", "联动(&S)"},
         [](TMFrame* f) { return f->N11; },
         [lists](TMFrame* f) {
             const bool on = f->N11->isChecked();
             return lists(f, [on](TMultiViewChild* p) { return (p->linked != 0) == on; });
         }},
        {{"页面", "自动保存页面(&A)"},
         [](TMFrame* f) { return f->N17; },
         [](TMFrame* f) {
             return (ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "AutoSavePage", 1) != 0) ==
                    f->N17->isChecked();
         }},
        {{"系统", "视图", "工具栏"},
         [](TMFrame* f) { return f->MenuItem100; },
         [](TMFrame* f) {
             return f->ToolBar1->isVisible() == f->MenuItem100->isChecked() &&
                    f->N5->isChecked() == f->MenuItem100->isChecked();
         }},
        {{"系统", "视图", "状态栏(&S)"},
         [](TMFrame* f) { return f->MenuItem103; },
         [](TMFrame* f) {
             return f->StatusBar->isVisible() == f->MenuItem103->isChecked() &&
                    f->N6->isChecked() == f->MenuItem103->isChecked();
         }},
        {{"系统", "视图", "报价排(&Q)"},
         [](TMFrame* f) { return f->Q1; },
         [](TMFrame* f) { return f->DrawGrid1->isVisible() == f->Q1->isChecked(); }},
        {{"分析", "画线工具", "螺历"},
         [](TMFrame* f) { return f->Line28; },
         [](TMFrame* f) {
             auto* v = dynamic_cast<TTechForm*>(f->PageContainer->activePane);
             const bool on = f->Line28->isChecked();
             return v && v->luoliOn == on && f->LineToolBox &&
                    f->LineToolBox->ButtonDown(LINE_TOOL_LUOLI) == on;
         }},
    };
}

} // namespace

// Each checkable item chosen twice from the menu bar: its check turns over each time and what it switches
// follows the new check (螺历 on a contract's day chart puts the time-cycle table on and takes it away).
E2E_TEST(FrameSwitches, EveryCheckableItemDoesWhatItsNewCheckSays) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        for (const CheckItem& c : CheckItems()) {
            SCOPED_TRACE(c.path.back());
            for (int turn = 0; turn < 2; ++turn) {
                const bool was = d.Ui([&] { return c.item(f)->isChecked(); });
                ASSERT_TRUE(d.ChooseMenuItem(f, c.path));
                EXPECT_TRUE(d.WaitFor("the item turned over and what it switches with it",
                                      [&] { return c.item(f)->isChecked() != was && c.state(f); }))
                    << "checked " << d.Ui([&] { return c.item(f)->isChecked(); }) << ", the active pane "
                    << d.Ui([&] {
                           TMultiViewChild* p = f->PageContainer->activePane;
                           return p ? static_cast<int>(p->attr.viewType) : -1;
                       });
                if (c.path.back() == "螺历" && turn == 0) d.SaveShot(v, "frame_menu_luoli_on");
            }
        }
    });
}

// 画线工具 shows the line tool box 204 pixels left of the frame's right edge, 52 from its top, 83 wide; the
// window made narrower, the box keeps that place, the tool button still pressed.
E2E_TEST(FrameSwitches, TheLineToolBoxFollowsTheFramesRightEdge) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        ASSERT_NE(OpenDayChartOfAFuturesRow(d, f, &picked), nullptr);
        d.Ui([&] {
            f->setWindowState(Qt::WindowNoState);
            f->setGeometry(40, 30, 1200, 800);
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the window 1200 wide", [&] { return f->width() == 1200; }));
        TLineToolBox* box = ShowLineToolBox(d, f);
        ASSERT_NE(box, nullptr);
        auto placed = [&](int frameWidth) {
            return box->isVisible() && box->geometry().topLeft() == QPoint(frameWidth - 204, 52) &&
                   box->width() == 83;
        };
        EXPECT_TRUE(d.WaitFor("the box by the right edge", [&] { return placed(1200); }))
            << d.Ui([&] { return box->geometry().x(); });
        d.Ui([&] {
            f->resize(800, 800);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the box by the narrower window's right edge", [&] {
            return f->width() == 800 && placed(800);
        })) << d.Ui([&] { return box->geometry().x(); });
        EXPECT_TRUE(d.Ui([&] { return f->ToolBar1->Find("LineBtn")->down; }));
        d.SaveShot(f, "frame_line_tool_box_800");
    });
}

namespace {

// 数据刷新 on the tool bar until the chart's bars hold (the refresh of one security is taken at most every
// two seconds).
bool RefreshUntil(e2e::Driver& d, TMFrame* f, const std::string& what, const std::function<bool()>& holds) {
    const QRect refresh = d.Ui([&] { return f->ToolBar1->Find("ToolButton9")->rect; });
    for (int attempt = 0; attempt < 10; ++attempt) {
        d.Click(f->ToolBar1, refresh.center());
        // Each refresh is given a while; only the last one's wait reports.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(e2e::Scaled(4000));
        while (std::chrono::steady_clock::now() < until) {
            if (d.Ui([&] { return holds(); })) return d.WaitFor(what, holds, 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return d.WaitFor(what, holds, 1);
}

} // namespace

// The test tools: K线根数折半 halves the bars of a chart that takes its bars again; K线仅历史数据 leaves
// today's bar out; the average-price modes are what the intraday series reads.
E2E_TEST(FrameSwitches, TheTestToolsSetWhatTheSeriesRead) {
    e2e::Session s({.chinaTime = 100500, .scriptTimeoutMs = 200000});
    EnableTestTools(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return HoldsServerHistory(v); }));
        const uint32_t shown = d.Ui([&] { return v->barCount; });
        const uint32_t lastBar = d.Ui([&] { return v->timeAxis.back(); });
        // K线根数折半: the bars taken again are half of those taken again with the switch off (a refresh
        // takes the server's history, which need not be as long as the cached one).
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "K线根数折半(&H)"}));
        ASSERT_TRUE(d.WaitFor("the switch on", [&] { return f->KH1->isChecked() && KlineHalfCount; }));
        EXPECT_TRUE(RefreshUntil(d, f, "half the bars",
                                 [&] { return v->barCount > 0 && v->barCount <= shown * 6 / 10; }))
            << d.Ui([&] { return v->barCount; }) << " of " << shown;
        const uint32_t half = d.Ui([&] { return v->barCount; });
        d.SaveShot(v, "frame_test_tools_half_bars");
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "K线根数折半(&H)"}));
        ASSERT_TRUE(d.WaitFor("the switch off", [&] { return !f->KH1->isChecked() && !KlineHalfCount; }));
        EXPECT_TRUE(RefreshUntil(d, f, "every bar again", [&] { return v->barCount >= 2 * half; }));
        const uint32_t all = d.Ui([&] { return v->barCount; });
        EXPECT_EQ(half, all / 2);
        EXPECT_EQ(d.Ui([&] { return v->timeAxis.back(); }), lastBar) << "the chart ends on today's bar";
        // K线仅历史数据: what the K-line builder reads (the local servers' history already holds today's
        // bars, so the chart taken again looks the same; the builder's side: DataAgentTest); with the switch
        // on and off the chart still takes its bars again.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "K线仅历史数据(&K)"}));
        ASSERT_TRUE(d.WaitFor("history only", [&] { return f->T2->isChecked() && KlineHistoryOnly; }));
        EXPECT_TRUE(RefreshUntil(d, f, "the history's bars", [&] { return HoldsServerHistory(v); }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "K线仅历史数据(&K)"}));
        ASSERT_TRUE(d.WaitFor("today again", [&] { return !f->T2->isChecked() && !KlineHistoryOnly; }));
        EXPECT_TRUE(RefreshUntil(d, f, "today's bar again", [&] { return v->timeAxis.back() == lastBar; }));
        // 均价计算模式: what the intraday series' average line reads.
        auto avg = [&] {
            return d.Ui([] {
                return std::to_string(GetAvgCalcMenu().serverFirst) + "/" +
                       std::to_string(GetAvgCalcMenu().mode);
            });
        };
        EXPECT_EQ(avg(), "1/1") << "服务端优先 at first";
        struct Step {
            const char* item;
            const char* reads;
        };
        // The modes stay disabled while 服务端优先 is checked.
        EXPECT_FALSE(d.Ui([&] { return f->N87->isEnabled(); }));
        for (const Step& st :
             {Step{"服务端优先(&S)", "0/1"}, Step{"累计金额(&A)", "0/2"}, Step{"累计笔数(&T)", "0/0"},
              Step{"采用金额(&O)", "0/1"}, Step{"服务端优先(&S)", "1/1"}}) {
            SCOPED_TRACE(st.item);
            ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "均价计算模式", st.item}));
            EXPECT_TRUE(d.WaitFor(std::string("the series reads ") + st.reads, [&] {
                return avg() == st.reads;
            })) << avg();
        }
    });
}

// The line tool box over every change of the active pane: back to the intraday chart (Esc) and to and fro
// (F5, Enter) the box goes with the K-line chart and comes back over it, on top of the pane (what the
// frame shows where the box stands is the box), its button down all the while; one click on 画线工具 then
// puts it away.
E2E_TEST(FrameSwitches, TheLineToolBoxComesBackOverTheChartAfterEveryPaneChange) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        ASSERT_NE(OpenDayChartOfAFuturesRow(d, f, &picked), nullptr);
        TLineToolBox* box = ShowLineToolBox(d, f);
        ASSERT_NE(box, nullptr);
        auto activeType = [&] { // on the UI thread
            TMultiViewChild* p = f->PageContainer ? f->PageContainer->activePane : nullptr;
            return p && p->ready ? static_cast<int>(p->attr.viewType) : -1;
        };
        // The box on top where it stands: the frame's topmost child there is the box, and what the window
        // shows there (its painted pixels, not the widgets drawn again) is the box's own picture (on the
        // UI thread).
        auto onTop = [&] {
            const QRect r = box->geometry();
            QWidget* w = f->childAt(r.center());
            if (!w || (w != box && !box->isAncestorOf(w))) return false;
            const QImage shown = e2e::OnScreen(box);
            const QImage own = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return shown.size() == own.size() && shown == own;
        };
        struct PaneStep {
            const char* what;
            Qt::Key key;
            bool chart; // a K-line chart after it (else another pane)
        };
        const std::vector<PaneStep> steps = {
            {"F5 to the intraday chart", Qt::Key_F5, false},
            {"F5 to the K-line chart", Qt::Key_F5, true},
            {"F5 to the intraday chart again", Qt::Key_F5, false},
            {"F5 to the K-line chart again", Qt::Key_F5, true},
            {"Esc back to the pane before", Qt::Key_Escape, false},
        };
        ASSERT_TRUE(d.WaitFor("the box over the chart", [&] { return box->isVisible(); }));
        EXPECT_TRUE(d.WaitFor("the box on top of the chart", onTop));
        for (const PaneStep& step : steps) {
            SCOPED_TRACE(step.what);
            QWidget* pane = d.Ui([&]() -> QWidget* { return f->PageContainer->activePane; });
            d.KeyLater(pane, step.key);
            ASSERT_TRUE(d.WaitFor(step.what, [&] {
                const int type = activeType();
                return type != -1 && (type == VIEW_TYPE_TECH) == step.chart;
            })) << d.Ui([&] { return activeType(); });
            EXPECT_TRUE(d.WaitFor(step.chart ? "the box back" : "the box gone",
                                  [&] { return box->isVisible() == step.chart; }));
            EXPECT_TRUE(d.Ui([&] { return f->ToolBar1->Find("LineBtn")->down; }));
            if (step.chart) {
                EXPECT_TRUE(d.WaitFor("the box on top of the chart", onTop)) << d.Ui([&] {
                    QWidget* w = f->childAt(box->geometry().center());
                    std::string out = "topmost there:";
                    for (; w && w != f; w = w->parentWidget())
                        out += std::string(" ") + w->metaObject()->className() + "/" + w->objectName().toStdString();
                    const QImage shown = e2e::OnScreen(box);
                    const QImage own = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
                    int first = -1, last = -1;
                    for (int y = 0; y < std::min(shown.height(), own.height()); ++y)
                        for (int x = 0; x < std::min(shown.width(), own.width()); ++x)
                            if (shown.pixel(x, y) != own.pixel(x, y)) last = y, first = first < 0 ? y : first;
                    out += "; the window shows something else in the box's rows " + std::to_string(first) +
                           ".." + std::to_string(last);
                    return out;
                });
                d.SaveShot(f, "line_tool_box_back");
            }
        }
        // One click on the button puts the box away.
        d.Click(f->ToolBar1, d.Ui([&] { return f->ToolBar1->Find("LineBtn")->rect.center(); }));
        EXPECT_TRUE(d.WaitFor("the box put away",
                              [&] { return !box->isVisible() && !f->ToolBar1->Find("LineBtn")->down; }));
    });
}
