// The frame's commands that reach a K-line chart through its notifications, as a user gives them: a
// contract's day chart open, 放大 and 缩小 on the tool bar change the chart's zoom level (fewer bars on the
// same width, then more); 工具 > 显示风格 > 银白 draws the indicator lines in the new scheme's colours; and
// Ctrl+Z (加入自选) asks for a user block and puts the chart's contract into it; 工具 > 循环报价 with one second steps the chart on to the next contract of the list it came from, whose
// bars it loads; 停止循环 ends the cycling.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "chart/lines/Linetool.h"
#include "controls/Inputtext.h"
#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "formula/Qzindex.h"
#include "marketdata/BlockGroup.h"
#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "quotelist/Editblock.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <cstring>
#include <string>

namespace {

using namespace e2e::chart;

TInputTextDlg* CycleDialog(e2e::Driver& d) {
    TInputTextDlg* w = nullptr;
    d.WaitFor("the cycling time dialog", [&] {
        w = dynamic_cast<TInputTextDlg*>(QApplication::activeModalWidget());
        return w && w->isVisible();
    });
    return w;
}

// The first drawn line of a pane that takes the scheme's colours (UI thread).
CQzIndexVariable* SchemeColouredLine(TTechForm* v, int pane) {
    for (CQzIndex* c = v->Chain(pane); c; c = c->next)
        for (CQzIndexVariable* l = c->lines; l; l = l->next)
            if ((l->flags & LINE_DRAWN) && !(l->flags & LINE_OWN_COLOR) && l->style == STYLE_LINE) return l;
    return nullptr;
}

} // namespace

E2E_TEST(TechChart, TheFramesZoomButtonsColourSchemeAndPageCyclingReachTheChart) {
    e2e::Session s({.chinaTime = 100500, .chinaDate = 20261216, .scriptTimeoutMs = 200000});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return HoldsServerHistory(v); }));

        // 放大: one level up, fewer bars across the same width; 缩小 twice: one level below where it was.
        const uint32_t zoom = d.Ui([&] { return v->ZoomLevel(); });
        const int32_t bars = d.Ui([&] { return v->VisibleBarCount(); });
        auto press = [&](const char* button) {
            const QRect r = d.Ui([&] { return f->ToolBar1->Find(button)->rect; });
            ASSERT_FALSE(r.isEmpty()) << button << " is on the tool bar";
            d.Click(f->ToolBar1, r.center());
        };
        press("ToolButton6");
        EXPECT_TRUE(d.WaitFor("one zoom level up", [&] { return v->ZoomLevel() == zoom + 1; }))
            << d.Ui([&] { return v->ZoomLevel(); });
        EXPECT_LT(d.Ui([&] { return v->VisibleBarCount(); }), bars);
        d.SaveShot(v, "tech_frame_zoom_in");
        press("ToolButton7");
        press("ToolButton7");
        EXPECT_TRUE(d.WaitFor("one zoom level below the start", [&] { return v->ZoomLevel() == zoom - 1; }))
            << d.Ui([&] { return v->ZoomLevel(); });
        EXPECT_GT(d.Ui([&] { return v->VisibleBarCount(); }), bars);

        // 银白: its COLOR04 (black) is the colour of the first line of MA over K.
        const uint32_t before = d.Ui([&] {
            CQzIndexVariable* l = SchemeColouredLine(v, 0);
            return l ? l->color : 0xFFFFFFFFu;
        });
        EXPECT_EQ(before, 0xFFFFFFu) << "经典黑's COLOR04";
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "显示风格(&S)", "银白"}));
        EXPECT_TRUE(d.WaitFor("MA in the new scheme's colour", [&] {
            CQzIndexVariable* l = SchemeColouredLine(v, 0);
            return DisplaySettings.colors[3] == 0 && l && l->color == 0;
        })) << d.Ui([&] {
            CQzIndexVariable* l = SchemeColouredLine(v, 0);
            return std::to_string(DisplaySettings.colors[3]) + " " + std::to_string(l ? l->color : 1);
        });
        d.SaveShot(v, "tech_frame_scheme");

        // 加入自选 (Ctrl+Z) over the chart: the frame asks for the block, the chart's contract joins it.
        BLOCKINFO* mine = nullptr;
        d.Ui([&] {
            for (int i = 0; i < g_BlockCount; ++i)
                if (g_Blocks[i].inUse && g_Blocks[i].kind >= 5 &&
                    std::string(g_Blocks[i].name, strnlen(g_Blocks[i].name, sizeof g_Blocks[i].name)) ==
                        std::string("\xCE\xD2\xB5\xC4\xB0\xE5\xBF\xE9")) // 我的板块 in GBK
                    mine = &g_Blocks[i];
            return 0;
        });
        ASSERT_NE(mine, nullptr);
        auto member = [&] {
            for (int i = 0; mine->members && i < mine->Count(); ++i)
                if (mine->members[i].market == v->attr.stock.market && mine->members[i].index == v->attr.stock.index)
                    return true;
            return false;
        };
        ASSERT_FALSE(d.Ui(member)) << "the chart's contract is not in the block yet";
        d.KeyLater(v, Qt::Key_Z, Qt::ControlModifier);
        TEdtBlk* chooser = nullptr;
        ASSERT_TRUE(d.WaitFor("the user block chooser", [&] {
            return (chooser = dynamic_cast<TEdtBlk*>(QApplication::activeModalWidget())) != nullptr;
        }));
        EXPECT_EQ(d.Ui([&] { return chooser->windowTitle().toStdString(); }), "加入自选板块");
        const int row = d.Ui([&] {
            for (int r = 0; r < chooser->ListBox1->count(); ++r)
                if (chooser->ListBox1->item(r)->text() == QStringLiteral("我的板块")) return r;
            return -1;
        });
        ASSERT_GE(row, 0) << "the user block of the shipped settings is offered";
        d.Click(chooser->ListBox1->viewport(),
                d.Ui([&] { return chooser->ListBox1->visualItemRect(chooser->ListBox1->item(row)).center(); }));
        d.ClickLater(d.Ui([&] { return chooser->findChild<QPushButton*>(QStringLiteral("Button1")); }));
        EXPECT_TRUE(d.WaitFor("the contract in the block", member));
        d.Sleep(300);
        EXPECT_EQ(d.Ui([&] { return QApplication::activeModalWidget(); }), nullptr)
            << "no message after the block was chosen";

        // 循环报价 every second: the chart goes on to another contract and shows its day bars.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "循环报价"}));
        TInputTextDlg* dialog = CycleDialog(d);
        ASSERT_NE(dialog, nullptr);
        d.Click(dialog->Edit1);
        d.Key(dialog->Edit1, Qt::Key_A, Qt::ControlModifier);
        d.Type(dialog->Edit1, QStringLiteral("1"));
        d.ClickLater(dialog->Button1);
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return QApplication::activeModalWidget() == nullptr; }));
        ASSERT_TRUE(d.WaitFor("the chart on another contract with its day bars", [&] {
            return v->attr.stock.index != picked.index && !v->stockStepping && v->attr.period == CYCLE_DAY &&
                   v->barCount > 20 && v->securityInfo &&
                   v->securityInfo->securityIndex == v->attr.stock.index;
        }, 60000));
        d.SaveShot(v, "tech_page_cycling");

        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "循环报价"}));
        dialog = CycleDialog(d);
        ASSERT_NE(dialog, nullptr);
        d.ClickLater(dialog->Button2);
        ASSERT_TRUE(d.WaitFor("cycling stopped", [&] {
            return QApplication::activeModalWidget() == nullptr && !f->N55->isChecked();
        }));
    });
}

// ALT+F12 (画线工具) over a K-line chart shows the line tool box as the tool bar's 画线工具 does, presses
// that button, and hides the box again.
E2E_TEST(TechChart, AltF12ShowsAndHidesTheLineToolBox) {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        STKPTR picked{};
        TTechForm* v = OpenDayChartOfAFuturesRow(d, f, &picked);
        ASSERT_NE(v, nullptr);
        auto boxShown = [&] {
            auto* box = d.Find<TLineToolBox>();
            const FrameToolButton* b = f->ToolBar1->Find("LineBtn");
            return box != nullptr && b && b->down;
        };
        auto boxHidden = [&] {
            const FrameToolButton* b = f->ToolBar1->Find("LineBtn");
            return d.Find<TLineToolBox>() == nullptr && b && !b->down;
        };
        d.Key(v, Qt::Key_F12, Qt::AltModifier);
        ASSERT_TRUE(d.WaitFor("the line tool box shown by ALT+F12", [&] { return boxShown(); }));
        d.Ui([&] {
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no box instead of the tool box";
            return 0;
        });
        d.SaveShot(f, "tech_line_tool_box_alt_f12");
        d.Key(v, Qt::Key_F12, Qt::AltModifier);
        ASSERT_TRUE(d.WaitFor("the line tool box hidden by ALT+F12", [&] { return boxHidden(); }));
    });
}
