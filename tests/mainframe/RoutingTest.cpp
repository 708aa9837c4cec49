// Keyboard and mouse routing through the application's message hook: typing opens the keyboard search,
// hot keys work from any pane but not in edit boxes or dialogs, the wheel pages lists and charts,
// window commands leave full screen, the hint of the control under the mouse is shown.
#include "CommandFixture.h"

#include "foundation/EToolTip.h"
#include "foundation/UtilData.h"
#include "controls/Xpmemo.h"
#include "controls/Xpstringgrid.h"
#include "mainframe/Hotkey.h"
#include "mainframe/Sethotkey.h"
#include "platform/Messages.h"

#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

namespace {

class RoutingTest : public CommandFixture {
protected:
    void Pump() {
        for (int i = 0; i < 3; ++i) {
            plat::ProcessPendingMessages();
            QApplication::processEvents();
        }
    }

    // A wheel turn as the user's input delivers it (negative: towards the user).
    static void Wheel(QWidget* w, int delta) {
        const QPointF local(w->width() / 2.0, w->height() / 2.0);
        QWheelEvent ev(local, w->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&ev);
        QApplication::instance()->notify(w, &ev);
    }

    // The display row of a command's hot-key entry.
    static int RowOf(int command) { return DisplaySettings.hotkeys[command - 1].row; }

    TMultiViewChild* Active() const { return frame->PageContainer->activePane; }

    void StartOn(int type) {
        StartShown();
        NameBlocks();
        PreparePage(type);
        QApplication::setActiveWindow(frame.get());
        Active()->setFocus();
        Pump();
    }
};

TEST_F(RoutingTest, TypingOverAQuoteListOpensTheKeyboardSearchAndRunsTheChoice) {
    StartOn(VIEW_TYPE_REPORT);
    auto* report = dynamic_cast<TReport*>(Active());
    ASSERT_NE(report, nullptr);
    std::vector<KeyboardSearchRequest> seen;
    GetFrameSeams().keyboardSearch = [&](const KeyboardSearchRequest& req, KeyboardSearchResult* r) {
        seen.push_back(req);
        r->kind = KeyboardSearchResult::HOTKEY;
        r->hotkeyRow = RowOf(10); // 日线, typed as 6 and Enter
        return true;
    };
    report->DrawGrid1->setFocus();
    QTest::keyClick(report->DrawGrid1, Qt::Key_6);
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].character, static_cast<uint32_t>('6'));
    EXPECT_EQ(seen[0].viewType, VIEW_TYPE_REPORT);
    // The chosen command ran: the quote list turned into a K-line chart.
    EXPECT_EQ(Active()->attr.viewType, VIEW_TYPE_TECH);
    // A letter over a chart opens the search as well, with the chart's view type.
    Active()->setFocus();
    GetFrameSeams().keyboardSearch = [&](const KeyboardSearchRequest& req, KeyboardSearchResult*) {
        seen.push_back(req);
        return false;
    };
    QTest::keyClick(Active(), Qt::Key_C);
    Pump();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].character, static_cast<uint32_t>('c'));
    EXPECT_EQ(seen[1].viewType, VIEW_TYPE_TECH);
    // Space and control characters are not searched for.
    QTest::keyClick(Active(), Qt::Key_Space);
    QTest::keyClick(Active(), Qt::Key_Q, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(RoutingTest, EditBoxesKeepTheirKeysButFunctionKeysStillRunCommands) {
    StartOn(VIEW_TYPE_REPORT);
    int searches = 0;
    GetFrameSeams().keyboardSearch = [&](const KeyboardSearchRequest&, KeyboardSearchResult*) {
        ++searches;
        return false;
    };
    QLineEdit edit(frame.get());
    edit.setGeometry(10, 10, 100, 20);
    edit.show();
    edit.setFocus();
    QTest::keyClicks(&edit, "a-");
    QTest::keyClick(&edit, Qt::Key_P, Qt::ControlModifier); // 全屏 elsewhere
    Pump();
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(edit.text(), QStringLiteral("a-"));
    EXPECT_FALSE(frame->MenuItem95->isChecked());
    EXPECT_EQ(frame->N55->isChecked(), false);
    // F5 (图形切换) from the edit box still switches the quote list to its intraday chart.
    QTest::keyClick(&edit, Qt::Key_F5);
    Pump();
    EXPECT_EQ(Active()->attr.viewType, VIEW_TYPE_TREND);
}

TEST_F(RoutingTest, HotKeysWorkFromEveryPane) {
    struct Case {
        int type;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* expected;
    } cases[] = {
        {VIEW_TYPE_TECH, Qt::Key_O, Qt::ControlModifier, "tech.ToggleOverlay"},   // 商品叠加
        {VIEW_TYPE_TREND, Qt::Key_O, Qt::ControlModifier, "trend.ToggleOverlay"}, // 商品叠加
        {VIEW_TYPE_TECH, Qt::Key_F12, Qt::AltModifier, "tech.ToggleLineTool"},    // 画线工具, Alt held
        {VIEW_TYPE_TECH, Qt::Key_Slash, Qt::NoModifier, "tech.ExecCommand:77"},   // 指标上翻
        {VIEW_TYPE_TECH, Qt::Key_End, Qt::NoModifier, "tech.ExecCommand:80"},     // 指标下翻
        {VIEW_TYPE_TREND, Qt::Key_F1, Qt::NoModifier, "trend.ExecCommand:28"},    // 成交明细
    };
    StartShown();
    NameBlocks();
    for (const Case& c : cases) {
        PreparePage(c.type);
        QApplication::setActiveWindow(frame.get());
        Active()->setFocus();
        log.clear();
        QTest::keyClick(Active(), c.key, c.mods);
        Pump();
        EXPECT_EQ(log, std::vector<std::string>{c.expected}) << c.expected;
    }
    // The same key with other modifiers is no hot key (Ctrl+Shift+O is bound to nothing): the pane
    // gets it.
    PreparePage(VIEW_TYPE_TECH);
    log.clear();
    QTest::keyClick(Active(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(log, std::vector<std::string>{"tech.keydown:79"});
}

// A modal dialog keeps its keys: no hot key, no keyboard search.
TEST_F(RoutingTest, DialogsKeepTheirKeys) {
    StartOn(VIEW_TYPE_TECH);
    int searches = 0;
    GetFrameSeams().keyboardSearch = [&](const KeyboardSearchRequest&, KeyboardSearchResult*) {
        ++searches;
        return false;
    };
    {
        TSetHotkeyDlg dialog(frame.get());
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.XPStringGrid1->setFocus();
        QTest::keyClick(dialog.XPStringGrid1, Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(dialog.XPStringGrid1, Qt::Key_F5);
        QTest::keyClick(dialog.XPStringGrid1, Qt::Key_X);
        Pump();
        EXPECT_FALSE(frame->MenuItem95->isChecked());
        EXPECT_EQ(Active()->attr.viewType, VIEW_TYPE_TECH) << "F5 switched the chart";
        EXPECT_EQ(searches, 0);
        EXPECT_TRUE(log.empty());
        dialog.hide();
        QApplication::setActiveWindow(frame.get());
    }
    // Once it is gone the keys are the frame's again.
    Active()->setFocus();
    QTest::keyClick(Active(), Qt::Key_X);
    Pump();
    EXPECT_EQ(searches, 1);
}

// A window of the program's own beside the frame (快捷键说明) keeps the keys it works with (the keys with
// Ctrl, the arrows, Esc) and leaves the function keys and the typed codes to the frame.
TEST_F(RoutingTest, AWindowOfItsOwnLeavesTheFunctionKeysAndTypedCodesToTheFrame) {
    StartOn(VIEW_TYPE_TECH);
    int searches = 0;
    GetFrameSeams().keyboardSearch = [&](const KeyboardSearchRequest&, KeyboardSearchResult*) {
        ++searches;
        return false;
    };
    Thotkeydlg window(frame.get());
    window.show();
    QApplication::setActiveWindow(&window);
    window.XPMemo1->setFocus();
    QTest::keyClick(window.XPMemo1, Qt::Key_P, Qt::ControlModifier);
    QTest::keyClick(window.XPMemo1, Qt::Key_Down);
    Pump();
    EXPECT_FALSE(frame->MenuItem95->isChecked()) << "Ctrl+P reached the frame";
    EXPECT_EQ(Active()->attr.viewType, VIEW_TYPE_TECH);
    EXPECT_EQ(searches, 0);
    QTest::keyClick(window.XPMemo1, Qt::Key_X);
    Pump();
    EXPECT_EQ(searches, 1) << "a typed code opens the keyboard search";
    QTest::keyClick(window.XPMemo1, Qt::Key_F5);
    Pump();
    EXPECT_NE(Active()->attr.viewType, VIEW_TYPE_TECH) << "F5 did not switch the chart";
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RoutingTest, WheelMovesTheQuoteListOneRowOrOnePageAndChartsByPages) {
    StartOn(VIEW_TYPE_REPORT);
    auto* report = dynamic_cast<TReport*>(Active());
    ASSERT_NE(report, nullptr);
    ASSERT_GT(report->rowCount, 30);
    report->DrawGrid1->FocusCell(report->DrawGrid1->Col(), 5);
    frame->WheelDebounceTick = 0;
    Wheel(report->DrawGrid1, -120);
    Pump();
    EXPECT_EQ(report->DrawGrid1->Row(), 6) << "one row per step";
    EXPECT_NE(frame->WheelDebounceTick, 0u) << "the subscription follows once the wheel stops";
    EXPECT_EQ(report->deferredSubscription, 1);
    Wheel(report->DrawGrid1, 120);
    Pump();
    EXPECT_EQ(report->DrawGrid1->Row(), 5);
    // With the list's property "scroll a page" the wheel pages.
    report->attr.propertyFlags |= 0x80;
    Wheel(report->DrawGrid1, -120);
    Pump();
    EXPECT_GT(report->DrawGrid1->Row(), 6);
    // A K-line chart pages with Page Up and Page Down.
    PreparePage(VIEW_TYPE_TECH);
    QApplication::setActiveWindow(frame.get());
    log.clear();
    Wheel(Active(), 120);
    Wheel(Active(), -120);
    Pump();
    EXPECT_EQ(log, (std::vector<std::string>{"tech.keydown:33", "tech.keydown:34"}));
}

TEST_F(RoutingTest, WindowCommandsLeaveFullScreenAndTheScreenSaverStaysOff) {
    StartOn(VIEW_TYPE_TECH);
    frame->MenuItem95->trigger();
    ASSERT_TRUE(frame->MenuItem95->isChecked());
    plat::PostMessage(frame->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Pump();
    EXPECT_FALSE(frame->MenuItem95->isChecked()) << "full screen is left before minimising";
    frame->showNormal();
    Pump();
    // The screen saver's command never reaches the frame; other commands do.
    bool saw = false;
    plat::AppMessageHook previous = [this](plat::AppMessage& m, bool& handled) { frame->OnAppMessage(m, handled); };
    plat::SetAppMessageHook([&](plat::AppMessage& m, bool& handled) {
        previous(m, handled);
        if (m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == 0xF140) saw = handled;
    });
    plat::PostMessage(frame->Handle(), WM_SYSCOMMAND, 0xF140, 0);
    Pump();
    EXPECT_TRUE(saw);
    plat::SetAppMessageHook(previous);
}

TEST_F(RoutingTest, MovingOverOnePaneTellsTheOthersToDropTheirHover) {
    StartOn(VIEW_TYPE_TREND);
    TMultiViewChild* other = frame->PageContainer->panes.GetAt(1);
    ASSERT_NE(other, Active());
    log.clear();
    QTest::mouseMove(other, QPoint(20, 20));
    Pump();
    EXPECT_NE(std::find(log.begin(), log.end(), "trend.ncmousemove"), log.end());
}

TEST_F(RoutingTest, TheHintOfAToolButtonIsShownBelowThePointer) {
    StartOn(VIEW_TYPE_REPORT);
    const FrameToolButton* b = frame->ToolBar1->Find("ToolButton9");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->visible);
    const QPoint at = b->rect.center();
    QTest::mouseMove(frame->ToolBar1, at);
    Pump();
    ASSERT_NE(frame->Tooltip, nullptr);
    EXPECT_EQ(plat::GbkToUtf8(frame->Tooltip->GetText()), "数据刷新 ");
    QWidget* tip = plat::GetWidget(frame->Tooltip->GetHandle());
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->isVisible());
    const QPoint tipAt = tip->mapTo(frame.get(), QPoint(0, 0));
    const QPoint pointer = frame->ToolBar1->mapTo(frame.get(), at);
    EXPECT_EQ(tipAt.y(), pointer.y() + 21);
    QImage shot = Shot(frame.get());
    shot.copy(0, 0, 400, 160).save(QStringLiteral(XEMO_SHOT_DIR "/toolbar-hint.png"));
    // Off the bar the hint goes.
    QTest::mouseMove(Active(), QPoint(50, 50));
    Pump();
    EXPECT_FALSE(tip->isVisible());
    // Hints that name trading keys ("^...") are not shown.
    frame->OnAppHint("^0", plat::Point{10, 10});
    EXPECT_FALSE(tip->isVisible());
}

} // namespace
