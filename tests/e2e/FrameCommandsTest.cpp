// The frame's command surface as a user meets it: hot keys typed over the page, the wheel over a quote
// list, and the hints of the tool bar when the pointer rests on a button.
#include "E2eHarness.h"

#include "foundation/EToolTip.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "trading/connection/TradePanelForm.h"
#include "views/Mvmain.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace {

constexpr int kDaySession = 100500;

// A wheel turn as the user's input delivers it (negative: towards the user).
void Wheel(e2e::Driver& d, QWidget* w, int delta) {
    d.Ui([&] {
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&ev);
        QApplication::instance()->notify(w, &ev);
        return 0;
    });
}

TReport* VisibleList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->rowCount > 10) return r;
    return nullptr;
}

E2E_TEST(FrameCommands, HotKeysWheelAndToolBarHintsOnTheLivePage) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("a filled quote list on the page", [&] {
            list = VisibleList(d);
            return list != nullptr;
        }));

        // The wheel over the list moves its selection one row per step.
        d.Ui([&] {
            list->DrawGrid1->FocusCell(list->DrawGrid1->Col(), 3);
            return 0;
        });
        Wheel(d, list->DrawGrid1, -120);
        EXPECT_TRUE(d.WaitFor("the wheel moved the row down", [&] { return list->DrawGrid1->Row() == 4; }));
        Wheel(d, list->DrawGrid1, 120);
        EXPECT_TRUE(d.WaitFor("the wheel moved the row up", [&] { return list->DrawGrid1->Row() == 3; }));

        // CTRL+P over the list: full screen and back.
        d.Key(list->DrawGrid1, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(d.WaitFor("full screen", [&] { return f->MenuItem95->isChecked(); }));
        d.SaveShot(f, "frame_full_screen");
        d.Key(list->DrawGrid1, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(d.WaitFor("full screen left", [&] { return !f->MenuItem95->isChecked(); }));

        // F6: the user's own block in a quote list of the page.
        d.Key(list->DrawGrid1, Qt::Key_F6);
        EXPECT_TRUE(d.WaitFor("a quote list showing 我的板块", [&] {
            for (TMultiViewChild* p : d.Panes())
                if (auto* r = dynamic_cast<TReport*>(p); r && r->isVisible() && r->currentBlock &&
                                                         plat::GbkToUtf8(r->currentBlock->name) == "我的板块")
                    return true;
            return false;
        }));

        // The pointer resting on a tool button shows the button's hint below it; off the bar it goes.
        QPoint at;
        d.Ui([&] {
            const FrameToolButton* b = f->ToolBar1->Find("ToolButton9");
            at = b ? b->rect.center() : QPoint();
            QTest::mouseMove(f->ToolBar1, at);
            return 0;
        });
        ASSERT_FALSE(at.isNull());
        QWidget* tip = nullptr;
        EXPECT_TRUE(d.WaitFor("the hint of 数据刷新", [&] {
            if (!f->Tooltip) return false;
            tip = plat::GetWidget(f->Tooltip->GetHandle());
            return tip && tip->isVisible() &&
                   plat::GbkToUtf8(f->Tooltip->GetText()).rfind("数据刷新", 0) == 0;
        }));
        d.SaveShot(f, "frame_toolbar_hint");
        // A dialog coming up over the frame takes the hint away (the pointer has not moved): what it told of
        // lies under the dialog now. The hint comes back with the pointer on the button again.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "选项(&O)"}));
        QDialog* dialog = nullptr;
        ASSERT_TRUE(d.WaitFor("the options dialog", [&] {
            return (dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) != nullptr;
        }));
        EXPECT_TRUE(d.WaitFor("the hint gone under the dialog", [&] { return tip && !tip->isVisible(); }));
        d.KeyLater(dialog, Qt::Key_Escape);
        ASSERT_TRUE(
            d.WaitFor("the dialog closed", [] { return QApplication::activeModalWidget() == nullptr; }));
        d.Ui([&] {
            QTest::mouseMove(list->DrawGrid1, QPoint(40, 40));
            QTest::mouseMove(f->ToolBar1, at);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the hint back", [&] { return tip && tip->isVisible(); }));
        d.Ui([&] {
            QTest::mouseMove(list->DrawGrid1, QPoint(40, 40));
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the hint gone", [&] { return tip && !tip->isVisible(); }));
    });
}

// With the shipped settings the trader library is there: the 交易 menu with 檀舟智析交易 and the 交易 tool
// button stand on the frame, and each shows or hides the trading panel.
E2E_TEST(FrameCommands, TradingMenuAndToolButtonOpenTheTradingPanel) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(d.Ui([&] { return f->MenuItem142->menuAction()->isVisible() && f->N37->isVisible(); }))
            << "the 交易 menu and its trading item";
        const QRect button = d.Ui([&] {
            const FrameToolButton* b = f->ToolBar1->Find("ToolButton17");
            return b && b->visible ? b->rect : QRect();
        });
        ASSERT_FALSE(button.isEmpty()) << "the 交易 tool button";
        auto panelShown = [&] {
            TradePanelForm* p = GetTradePanelForm();
            return p && p->isVisible() && f->N37->isChecked();
        };
        auto panelHidden = [&] {
            TradePanelForm* p = GetTradePanelForm();
            return (!p || !p->isVisible()) && !f->N37->isChecked();
        };
        // The shipped settings leave the panel as the start-up chose; the button turns it over.
        const bool shownAtStart = d.Ui([&] { return panelShown(); });
        if (shownAtStart) {
            d.Click(f->ToolBar1, button.center());
            ASSERT_TRUE(d.WaitFor("the trading panel hidden by the button", panelHidden));
        }
        d.Click(f->ToolBar1, button.center());
        ASSERT_TRUE(d.WaitFor("the trading panel shown by the button", panelShown));
        EXPECT_TRUE(d.Ui([&] { return f->ToolBar1->Find("ToolButton17")->down; })) << "the button stays pressed";
        d.SaveShot(f, "frame_trading_panel");
        ASSERT_TRUE(d.ChooseMenuItem(f, {"交易", "檀舟智析交易"}));
        ASSERT_TRUE(d.WaitFor("the trading panel hidden by the menu", panelHidden));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"交易", "檀舟智析交易"}));
        EXPECT_TRUE(d.WaitFor("the trading panel shown by the menu", panelShown));
    });
}

// The menu bar's right end carries two service buttons left of the window buttons: 交易 shows or hides the
// trading panel, the online service starts the service of [Parameter] OnlineSrvMode (2: the forum viewer,
// missing here, so its box).
E2E_TEST(FrameCommands, TheMenuBarsServiceButtonsReachTradingAndTheOnlineService) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/usersetting.ini", [](std::string t) {
        const size_t at = t.find("OnlineSrvMode=3");
        return at == std::string::npos ? t : t.replace(at, 15, "OnlineSrvMode=2");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        QWidget* bar = d.Ui([&] { return plat::GetWidget(f->MenuBar->GetHandle()); });
        ASSERT_NE(bar, nullptr);
        // The right bitmap's left edge on the bar.
        const int right = d.Ui([&] { return bar->width() - f->MenuBar->bmpRight.width(); });
        d.SaveShot(bar, "menu_bar_service_buttons");
        auto panelShown = [&] {
            TradePanelForm* p = GetTradePanelForm();
            return p && p->isVisible() && f->N37->isChecked();
        };
        const bool shown = d.Ui([&] { return panelShown(); });
        const bool maximized = d.Ui([&] { return f->isMaximized(); });
        d.Click(bar, QPoint(right + 40, 10));
        ASSERT_TRUE(d.WaitFor("交易 turned the trading panel over", [&] { return panelShown() != shown; }));
        d.Click(bar, QPoint(right + 40, 10));
        ASSERT_TRUE(d.WaitFor("交易 turned it back", [&] { return panelShown() == shown; }));
        EXPECT_EQ(d.Ui([&] { return f->isMaximized(); }), maximized) << "a window button took the click";
        d.ClickLater(bar, QPoint(right + 120, 10));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the online service's box", [&] {
            return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
        }));
        EXPECT_EQ(d.Ui([&] { return box->text().toStdString(); }), "ForumView.exe文件未找到或损坏  ");
        d.Ui([&] {
            box->accept();
            return 0;
        });
    });
}

} // namespace
