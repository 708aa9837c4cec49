// A new indicator from writing to the chart, as a user takes it: a contract's day chart open, 特色功能 >
// 指标管理 > 新建 writes an indicator with a parameter, placed over the main chart; 分析 > 选择指标 puts it
// on the chart, where it is drawn; a click on its line selects it and 分析 > 指标参数 changes its parameter
// for the day period only: the five-minute period keeps the default, and the day period has the new value
// again when the user comes back to it.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "KeySteps.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "controls/Xpradiobutton.h"
#include "controls/Xprichedit.h"
#include "controls/Xpstringgrid.h"
#include "formula/IndexScale.h"
#include "formula/Indexeditor.h"
#include "formula/Indexmanager.h"
#include "formula/Indexparam.h"
#include "formula/Qzindex.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameSeams.h"
#include "platform/Text.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

using namespace e2e::chart;

constexpr char kName[] = "E2EHHV";

template <class T> T* Modal(e2e::Driver& d, const char* what) {
    T* w = nullptr;
    d.WaitFor(what, [&] {
        w = dynamic_cast<T*>(QApplication::activeModalWidget());
        return w && w->isVisible();
    });
    return w;
}

// Types a cell of a grid as a user does: a click picks the cell, a double click opens its editor, Return
// stores the text.
void TypeCell(e2e::Driver& d, controls::TXPStringGrid* grid, int col, int row, const char* text) {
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
    d.Type(editor, QString::fromUtf8(text));
    d.Key(editor, Qt::Key_Return);
}

// The indicator on the main pane's chain, or null (UI thread).
CQzIndex* OnChart(TTechForm* v) {
    for (CQzIndex* c = v->Chain(0); c; c = c->next)
        if (std::string(c->name) == kName) return c;
    return nullptr;
}

// Its value at bar i is the highest high of the last n bars, 1 % up (UI thread).
bool ValuesFollow(TTechForm* v, CQzIndex* c, int n) {
    const double divisor = v->securityInfo && v->securityInfo->divisor ? v->securityInfo->divisor : 1;
    if (c->calcCount < v->barCount || v->barCount < static_cast<uint32_t>(n)) return false;
    for (uint32_t i = v->barCount - 3; i < v->barCount; ++i) {
        int32_t high = v->bars[i].high;
        for (int k = 1; k < n; ++k)
            high = std::max(high, v->bars[i - k].high);
        if (std::fabs(c->lines->GetValue(i) - high / divisor * 1.01) > 1e-6 * high) return false;
    }
    return true;
}

} // namespace

E2E_TEST(IndicatorDialogs, ANewIndicatorOnTheChartGetsItsParameterChangedForOnePeriodOnly) {
    e2e::Session s({.chinaTime = 100500, .scriptTimeoutMs = 240000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);

        // Written in the editor: a name, a parameter N of 1 ... 100 defaulting to 5, over the main chart.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"特色功能", "指标管理"}));
        auto* m = Modal<TIndexManagerDlg>(d, "the indicator manager");
        ASSERT_NE(m, nullptr);
        d.ClickLater(m->Button3);
        auto* e = Modal<TIndexEditorDlg>(d, "the formula editor");
        ASSERT_NE(e, nullptr);
        d.Type(e->Edit1, QString::fromLatin1(kName));
        d.Click(e->RadioButton2);
        EXPECT_TRUE(d.Ui([&] { return e->RadioButton2->isChecked(); })) << "主图叠加";
        TypeCell(d, e->StringGrid1, 1, 1, "N");
        TypeCell(d, e->StringGrid1, 2, 1, "1");
        TypeCell(d, e->StringGrid1, 3, 1, "100");
        TypeCell(d, e->StringGrid1, 4, 1, "5");
        d.Click(e->RichEdit1);
        d.Type(e->RichEdit1, QStringLiteral("X:HHV(HIGH,N)*1.01;"));
        d.Click(e->Button3);
        EXPECT_EQ(d.Ui([&] { return e->StaticText1->text(); }), QStringLiteral("测试通过。")) << d.Ui([&] {
            std::string cells;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 5; ++c)
                    cells += "[" + e->StringGrid1->Cells(c, r).toStdString() + "]";
            return cells;
        });
        d.SaveShot(e, "indicator_on_chart_editor");
        d.ClickLater(e->Button1);
        ASSERT_TRUE(d.WaitFor("back in the manager", [&] { return QApplication::activeModalWidget() == m; }));
        d.ClickLater(m->Button8);
        ASSERT_TRUE(
            d.WaitFor("the manager closed", [&] { return QApplication::activeModalWidget() == nullptr; }));

        // 分析 > 选择指标 > its group > the indicator.
        const std::string group = d.Ui([] {
            for (const IndexGroupInfo& g : GetFrameSeams().indexLibrary())
                for (const auto& [name, description] : g.indicators)
                    if (name == kName) return plat::GbkToUtf8(g.name);
            return std::string();
        });
        ASSERT_FALSE(group.empty()) << "the new indicator is in a group of the library";
        ASSERT_TRUE(d.ChooseMenuItem(f, {"分析", "选择指标(&I)", group, kName}));
        ASSERT_TRUE(d.WaitFor("the indicator on the chart with its default", [&] {
            CQzIndex* c = OnChart(v);
            return c && c->paramCount == 1 && c->params[0].value == 5 && ValuesFollow(v, c, 5);
        }));

        // Drawn: its colour on its row at visible bars; a click there selects it.
        struct Point {
            int x = 0, y = 0, drawn = 0;
        };
        auto pointOf = [&](int n) {
            return d.Ui([&] {
                v->Redraw();
                Point p;
                CQzIndex* c = OnChart(v);
                const TechPaneGeometry g = v->PaneGeometries().front();
                const plat::Rect plot{g.plot.left, g.plot.top - 17, g.plot.right, g.plot.bottom};
                IndexPanel panel(plot, g.first, g.visible, g.times, g.timeCount, g.bars, g.barCount,
                                 g.reversed);
                panel.minimum = v->paneRanges[0][0];
                panel.maximum = v->paneRanges[0][1];
                const uint32_t end = std::min(g.first + g.visible, g.timeCount);
                const plat::Color colour = c->lines->color;
                const double divisor =
                    v->securityInfo && v->securityInfo->divisor ? v->securityInfo->divisor : 1;
                // The point to click: the bar where the line stands clearest of the bar itself and of the
                // lines of the indicators before it on the pane, which a click would hit first.
                int clearest = -1;
                for (uint32_t i = end - n; i < end; ++i) {
                    const int row = panel.Row(c->lines->GetValue(i));
                    p.drawn += v->Surface().GetPixel(g.X(i), row) == colour;
                    const int high = panel.Row(v->bars[i].high / divisor), low = panel.Row(v->bars[i].low / divisor);
                    int gap = row < std::min(high, low)   ? std::min(high, low) - row
                              : row > std::max(high, low) ? row - std::max(high, low)
                                                          : 0;
                    for (CQzIndex* other = v->Chain(0); other && other != c; other = other->next)
                        for (CQzIndexVariable* l = other->lines; l; l = l->next)
                            if (l->style < STYLE_KSTICK || l->style > STYLE_POINTFIGURE)
                                gap = std::min(gap, std::abs(panel.Row(l->GetValue(i)) - row));
                    if (gap > clearest) {
                        clearest = gap;
                        p.x = g.X(i);
                        p.y = row;
                    }
                }
                return p;
            });
        };
        const Point at = pointOf(10);
        EXPECT_GE(at.drawn, 8) << "the line's points in its colour";
        d.SaveShot(v, "indicator_on_chart");
        d.Click(v, QPoint(at.x, at.y));
        ASSERT_TRUE(d.WaitFor("the indicator selected", [&] {
            CQzIndex* c = v->SelectedIndicator();
            return c && std::string(c->name) == kName;
        }));

        // 分析 > 指标参数: 20 for the day period, "应用到所有周期" left unticked.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"分析", "指标参数(&P)"}));
        auto* p = Modal<TIndexParamDlg>(d, "the parameter dialog");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(d.Ui([&] { return p->Edit[0]->text(); }), QStringLiteral("5"));
        EXPECT_FALSE(d.Ui([&] { return p->CheckBox1->isChecked(); }));
        d.Click(p->Edit[0]);
        d.Key(p->Edit[0], Qt::Key_A, Qt::ControlModifier);
        d.Type(p->Edit[0], QStringLiteral("20"));
        d.SaveShot(p, "indicator_on_chart_params");
        d.ClickLater(p->Button1);
        ASSERT_TRUE(
            d.WaitFor("the dialog closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(d.WaitFor("the day period calculates with 20", [&] {
            CQzIndex* c = OnChart(v);
            return c && c->params[0].value == 20 && ValuesFollow(v, c, 20);
        }));

        // The five-minute period keeps the default; the day period has 20 again.
        PressPeriod(d, f, "Cycle8");
        ASSERT_TRUE(d.WaitFor("five-minute bars with the default", [&] {
            CQzIndex* c = OnChart(v);
            return v->attr.period == CYCLE_MIN5 && c && c->params[0].value == 5 && ValuesFollow(v, c, 5);
        })) << d.Ui([&] {
            CQzIndex* c = OnChart(v);
            return std::to_string(v->attr.period) + " " + (c ? std::to_string(c->params[0].value) : "none");
        });
        PressPeriod(d, f, "Cycle1");
        ASSERT_TRUE(d.WaitFor("the day bars with 20", [&] {
            CQzIndex* c = OnChart(v);
            return v->attr.period == CYCLE_DAY && c && c->params[0].value == 20 && ValuesFollow(v, c, 20);
        }));
    });
}

// An indicator whose values lie far above the step of its scale (a value of 10^22 moving by 2^22, below
// what the numbers can tell apart step by step) written and put on the main chart as a user does: the
// chart is drawn with its scale, and the program goes on answering.
E2E_TEST(IndicatorDialogs, AnIndicatorFarAboveItsScaleStepIsDrawnAndTheProgramAnswers) {
    e2e::Session s({.chinaTime = 100500, .scriptTimeoutMs = 240000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        const char* name = "E2EBIG";
        ASSERT_TRUE(d.ChooseMenuItem(f, {"特色功能", "指标管理"}));
        auto* m = Modal<TIndexManagerDlg>(d, "the indicator manager");
        ASSERT_NE(m, nullptr);
        d.ClickLater(m->Button3);
        auto* e = Modal<TIndexEditorDlg>(d, "the formula editor");
        ASSERT_NE(e, nullptr);
        d.Type(e->Edit1, QString::fromLatin1(name));
        d.Click(e->RadioButton3);
        d.Click(e->RichEdit1);
        d.Type(e->RichEdit1, QStringLiteral("A:POW(10,22)+MOD(BARPOS,2)*POW(2,22);"));
        d.Click(e->Button3);
        EXPECT_EQ(d.Ui([&] { return e->StaticText1->text(); }), QStringLiteral("测试通过。"));
        d.ClickLater(e->Button1);
        ASSERT_TRUE(d.WaitFor("back in the manager", [&] { return QApplication::activeModalWidget() == m; }));
        d.ClickLater(m->Button8);
        ASSERT_TRUE(
            d.WaitFor("the manager closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        const std::string group = d.Ui([&] {
            for (const IndexGroupInfo& g : GetFrameSeams().indexLibrary())
                for (const auto& [n, description] : g.indicators)
                    if (n == name) return plat::GbkToUtf8(g.name);
            return std::string();
        });
        ASSERT_FALSE(group.empty());
        // The docked trading panel put away (F12), so that the chart's main panel is as tall as the one that
        // hung.
        if (d.Ui([&] { return f->Panel7->isVisible(); })) {
            d.KeyLater(e2e::keys::KeyTarget(d, f), Qt::Key_F12);
            ASSERT_TRUE(d.WaitFor("the trading panel put away", [&] { return !f->Panel7->isVisible(); }));
        }
        const int64_t renders = d.Ui([&] { return v->Renders(); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"分析", "选择指标(&I)", group, name}));
        // On the main pane and drawn (the wait asks the program every 50 ms: a program that hangs in its
        // paint answers no more).
        ASSERT_TRUE(d.WaitFor("the indicator on the chart and the chart drawn", [&] {
            for (CQzIndex* c = v->Chain(0); c; c = c->next)
                if (std::string(c->name) == name) return c->calcCount == v->barCount && v->Renders() > renders;
            return false;
        }));
        const TechPaneGeometry g = d.Ui([&] { return v->PaneGeometries().front(); });
        EXPECT_GE(g.plot.bottom - g.plot.top, 340) << "a panel as tall as the one that hung";
        EXPECT_GT(g.maximum - g.minimum, 0);
        // Its scale's numbers stand in the axis column.
        const int inks = d.Ui([&] {
            v->Redraw();
            const plat::Color background = static_cast<plat::Color>(DisplaySettings.colors[0]);
            int n = 0;
            for (int y = g.plot.top; y < g.plot.bottom; ++y)
                for (int x = v->chartRect.left + 2; x < g.plot.left - 2; ++x)
                    n += v->Surface().GetPixel(x, y) != background;
            return n;
        });
        EXPECT_GT(inks, 50) << "the scale's numbers";
        d.SaveShot(v, "indicator_far_above_its_step");
        // The program goes on: the next menu command runs.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"特色功能", "指标管理"}));
        auto* again = Modal<TIndexManagerDlg>(d, "the indicator manager again");
        ASSERT_NE(again, nullptr);
        d.ClickLater(again->Button8);
        EXPECT_TRUE(
            d.WaitFor("the manager closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
    });
}

