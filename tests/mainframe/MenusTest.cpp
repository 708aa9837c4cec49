// The frame's menus: captions with hot keys, the hot-key dialogs and HotKey.ini, the menus built from
// the settings and the market (blocks, web menus, order programs, colour schemes, time zones), the tool
// and analysis commands, the test tools, companion programs, and screenshots of every top menu open.
#include "CommandFixture.h"

#include "controls/Inputtext.h"
#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xpmemo.h"
#include "controls/Xpstringgrid.h"
#include "controls/Xptabcontrol.h"
#include "foundation/ColumnMenu.h"
#include "foundation/EMenuBar.h"
#include "foundation/HotKey.h"
#include "foundation/UtilData.h"
#include "mainframe/Hotkey.h"
#include "mainframe/Sethotkey.h"
#include "marketdata/ReferMgr.h"
#include "marketdata/UserMarket.h"
#include "network/PushRecords.h"

#include <QDesktopServices>
#include <QPainter>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <sys/stat.h>

namespace {

// The captions in this source are UTF-8 literals, while the grids and edits take a QString.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Receives the addresses the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        // Qt calls the handler by its name, which is why Open is a slot and the class needs
        // Q_OBJECT and the moc include at the end of the source. With file in the list, a local
        // address that slipped through would be recorded too.
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
    }
    ~UrlCatcher() override {
        // The handlers are registered for the whole process and point to this object, so they are
        // taken back before it goes.
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<std::string> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

// The tests drive the frame through its menu actions and click handlers and read the outcome from
// captions, from the log and from the boxes in it. Replies to questions are put into answers
// before the step that asks. Settings that shape a menu are written before StartShown, and a modal
// dialog needs OnDialog before the call that opens it.
class MenusTest : public CommandFixture {
protected:
    void Pump() {
        // Handling a platform message can queue Qt events and the other way round, so both queues
        // are served in turn, three times over.
        for (int i = 0; i < 3; ++i) {
            plat::ProcessPendingMessages();
            QApplication::processEvents();
        }
    }

    QAction* Action(const char* name) {
        // The search goes by object name through all the submenus and gives null for an unknown
        // name.
        return frame->MainMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    std::string Caption(const char* name) {
        QAction* a = Action(name);
        // An absent item yields a text that matches no caption, so the comparison fails instead of
        // the test crashing.
        return a ? a->text().toStdString() : std::string("<none>");
    }
    // The boxes of the log (texts without their trailing blanks).
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        // The prefix counts only at the very start of an entry, and the four characters are cut
        // off: "box:abc" becomes "abc".
        for (const std::string& l : log)
            if (l.rfind("box:", 0) == 0) out.push_back(l.substr(4));
        return out;
    }

    // Runs fn on the dialog of type D once it is shown modally.
    template <typename D> void OnDialog(std::function<void(D*)> fn) {
        // A modal dialog holds up the code that opens it, so the work is handed to a timer that
        // fires inside the dialog's own event loop. The lambda holds copies of poll and fn because
        // this function has returned by then.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, fn] {
            // Another modal widget, or none yet, fails the cast, and the timer tries again at its
            // next tick.
            if (auto* dlg = dynamic_cast<D*>(QApplication::activeModalWidget())) {
                // The timer is stopped before fn runs, since fn may open boxes or process events
                // and would otherwise be entered a second time. It is deleted later because this
                // code runs inside its own signal.
                poll->stop();
                poll->deleteLater();
                fn(dlg);
            }
        });
        poll->start(5);
    }

    // A small program of the program folder that writes its arguments and working folder to a file.
    std::string Companion(const char* name) {
        // The name may end in .exe; the content is a shell script all the same, and its result
        // file lies beside it with ".args" added.
        const std::string path = folder.Bin() + name;
        const std::string out = folder.Bin() + name + ".args";
        std::ofstream f(path);
        // The first line written is the working folder, then one line follows for each argument,
        // so the first argument is found at index 1. The quoted "$@" keeps an argument with blanks
        // on a single line.
        f << "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '" << out << "'\n";
        // Closing the stream writes the script out completely before anything can start it.
        f.close();
        ::chmod(path.c_str(), 0755);
        return out;
    }
    static std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> out;
        // A file that does not exist reads as no lines, which lets WaitForFile poll before the
        // program has written anything.
        std::ifstream f(path);
        for (std::string l; std::getline(f, l);)
            out.push_back(l);
        return out;
    }
    bool WaitForFile(const std::string& path) {
        return plat::RunUntil([&] { return Lines(path).size() > 0; }, 10000);
    }
};

// A caption is the item's text, padding blanks and the key. An item without a key keeps the
// trailing blanks, so these belong to the expected texts.
TEST_F(MenusTest, CaptionsAndHintsShowTheDefaultHotKeys) {
    StartShown();
    struct Case {
        const char* item;
        const char* caption;
    } cases[] = {
        {"MenuItem119", "日线      6"},          {"N28", "1分钟     1"},
        {"MenuItem95", "全屏显示      CTRL+P"}, {"MenuItem109", "退出系统      ALT+F4"},
        {"N57", "关闭窗口      CTRL+F4"},   {"N161", "信息地雷      "},
        {"N44", "上证信息      "},          {"N26", "即时新闻      F9"},
        {"N55", "循环报价      -"},         {"S1", "预警设置    "},
        {"MenuItem128", "画线工具      ALT+F12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Caption(c.item), c.caption) << c.item;
    // Hints put a single blank between the text and the key, unlike the padded menu captions.
    EXPECT_EQ(frame->ToolBar1->Find("ToolButton5")->hint, "新闻 F9");
    EXPECT_EQ(frame->ToolBar1->Find("ToolButton23")->hint, "页面循环 CTRL+S");
    EXPECT_EQ(frame->PopupMenu1->findChild<QAction*>(QStringLiteral("N4"))->text().toStdString(),
              "全屏显示      CTRL+P");
    // The 系统 menu names the zoom by the page's state and the connection by the clients.
    frame->N1Click();
    EXPECT_EQ(Caption("N54"), "窗口放大      F7");
    EXPECT_EQ(Caption("C1"), "连接主站(&C)");
}

TEST_F(MenusTest, HotKeySettingsAreCheckedSavedReadBackAndShownInTheMenus) {
    StartShown();
    // The table counts from 0 and the commands from 1: hotkeys[75] belongs to command 76, saved as
    // h76. The row is the key's place in the dialog's grid, which follows an order of its own.
    const int rowExit = DisplaySettings.hotkeys[75].row, rowBack = DisplaySettings.hotkeys[74].row,
              rowFull = DisplaySettings.hotkeys[58].row;
    // First a text that does not read back, refused: the dialog stays open, nothing is saved.
    OnDialog<TSetHotkeyDlg>([&](TSetHotkeyDlg* d) {
        EXPECT_EQ(d->XPStringGrid1->Cells(0, rowExit).toStdString(), "退出");
        EXPECT_EQ(d->XPStringGrid1->Cells(1, rowExit).toStdString(), "ALT+F4");
        // The three texts cover a lower-case key with blanks, modifiers in the wrong order and a
        // key that cannot be read. The first two have a corrected form to propose; for the last
        // the proposal is an empty key.
        d->XPStringGrid1->SetCells(1, rowExit, U("alt + x"));
        d->XPStringGrid1->SetCells(1, rowBack, U("shift+ctrl+s"));
        d->XPStringGrid1->SetCells(1, rowFull, U("ctrl+enter"));
        // 全屏 (row 61) comes before 反向页面循环 (64) and 退出 (82): the first question is about it.
        EXPECT_FALSE(d->XPButton1Click());
        EXPECT_TRUE(d->isVisible());
        // Then every proposal is taken.
        answers = {plat::IDYES, plat::IDYES, plat::IDYES};
        d->XPButton1->click();
    });
    // This No is used up by the first attempt inside the dialog; the three Yes replies are set
    // there for the second.
    answers = {plat::IDNO};
    frame->N35Click();
    Pump();
    const std::vector<std::string> boxes = Boxes();
    // The first attempt stops at its first question after the No, and the second asks about all
    // three keys: 1 + 3 boxes. Box 1 repeats the question of box 0 and is not compared.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "“全屏”的快捷键“ctrl+enter”格式不正确。点击“是”将其设置为“”，点击“否”手工修改。");
    EXPECT_EQ(boxes[2], "“反向页面循环”的快捷键“shift+ctrl+s”格式不正确。点击“是”将其设置为“CTRL+SHIFT+S”，点击“否”手工修改。");
    EXPECT_EQ(boxes[3], "“退出”的快捷键“alt + x”格式不正确。点击“是”将其设置为“ALT+X”，点击“否”手工修改。");
    // HotKey.ini holds the new keys; reading it back gives the same table.
    const std::string ini = folder.User() + "HotKey.ini";
    plat::IniFlushCache();
    EXPECT_EQ(plat::IniReadString("HotKey", "h76", "?", ini), "ALT+X");
    EXPECT_EQ(plat::IniReadString("HotKey", "h75", "?", ini), "CTRL+SHIFT+S");
    EXPECT_EQ(plat::IniReadString("HotKey", "h59", "?", ini), "");
    // A key the test did not touch is in the file too, so the whole table is written and not just
    // the changes.
    EXPECT_EQ(plat::IniReadString("HotKey", "h10", "?", ini), "6+ENTER");
    // LoadHotKeys overwrites the global settings, so a copy is kept to compare with.
    DisplaySettingsBlock saved = DisplaySettings;
    LoadHotKeys();
    EXPECT_EQ(std::memcmp(saved.hotkeys, DisplaySettings.hotkeys, sizeof saved.hotkeys), 0);
    // The captions follow, and the new key runs its command.
    EXPECT_EQ(Caption("MenuItem109"), "退出系统      ALT+X");
    EXPECT_EQ(Caption("MenuItem95"), "全屏显示      ");
    PreparePage(VIEW_TYPE_TECH);
    QApplication::setActiveWindow(frame.get());
    // The four questions of the dialog are still in the log and would spoil the comparison below.
    log.clear();
    QTest::keyClick(frame->PageContainer->activePane, Qt::Key_X, Qt::AltModifier);
    Pump();
    // The question about saving the default page belongs to command 76, so its appearance proves
    // that ALT+X reached that command.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"对默认页面所作的修改不会被保存，是否另存当前页面？"});
}

TEST_F(MenusTest, HotKeyDialogsOnScreen) {
    StartShown();
    TSetHotkeyDlg settings(frame.get());
    // The dialog is shown without its modal loop, so the test goes on and can work on it directly.
    settings.show();
    Pump();
    ASSERT_TRUE(settings.grab().save(QStringLiteral(XEMO_SHOT_DIR "/hotkey-settings.png")));
    settings.XPTabControl1->SetTabIndex(1);
    // The change handler is called by hand after the tab is set; it swaps the key grid for the
    // help text.
    settings.XPTabControl1Change();
    Pump();
    EXPECT_TRUE(settings.XPMemo1->isVisible());
    EXPECT_FALSE(settings.XPStringGrid1->isVisible());
    EXPECT_TRUE(settings.XPMemo1->toPlainText().contains(
        U(" \"`\", \"-\", \"=\", \"\\\", \"[\", \"]\", \";\", \"'\", \",\", \".\", \"/\", \"*\", \"+\"")));
    ASSERT_TRUE(settings.grab().save(QStringLiteral(XEMO_SHOT_DIR "/hotkey-settings-help.png")));
    // 快捷键 shows the reference list, a second time closes it.
    frame->N47Click();
    Pump();
    ASSERT_NE(frame->HotkeyHelp, nullptr);
    EXPECT_TRUE(frame->HotkeyHelp->isVisible());
    EXPECT_EQ(frame->HotkeyHelp->windowTitle().toStdString(), "快捷键说明");
    ASSERT_TRUE(frame->HotkeyHelp->grab().save(QStringLiteral(XEMO_SHOT_DIR "/hotkey-list.png")));
    frame->N47Click();
    // Closing clears the frame's pointer, so the dialog must not be touched after this click.
    EXPECT_EQ(frame->HotkeyHelp, nullptr);
}

TEST_F(MenusTest, EveryTopMenuOpenOnScreen) {
    StartShown(1180, 720);
    NameBlocks();
    PreparePage(VIEW_TYPE_TECH);
    frame->SetToolGroupVisible(true, 0);
    frame->SetToolGroupVisible(true, 3);
    UserSetting("Setting.ini", "Debug", "EnableTestTools", "1");
    frame->TestTool->menuAction()->setVisible(true);
    EMenuBar* bar = frame->MenuBar.get();
    QImage shot;
    // The replacement opens the menu without waiting for a choice, takes the picture and closes it
    // again, so the loop below can go on to the next title.
    bar->TrackPopupMenu = [&](QMenu* popup, plat::Point pt) {
        popup->popup(QPoint(pt.x, pt.y));
        Pump();
        shot = Shot(frame.get());
        QPainter p(&shot);
        // An open menu is a window of its own and does not appear in the frame's picture, so it is
        // painted in at its position relative to the frame.
        p.drawImage(frame->mapFromGlobal(popup->pos()), popup->grab().toImage());
        popup->close();
        return 0;
    };
    std::vector<std::string> titles;
    for (int i = 0; i < bar->GetVisibleCount(); ++i) {
        const plat::Rect r = bar->ItemRects().GetAt(i);
        // The picture is emptied first, so a title that opens no menu leaves it null and is
        // skipped instead of saving the menu before it again.
        shot = QImage();
        // The press lands in the middle of the title: a rectangle from 40 to 100 is hit at x 70.
        plat::SendMessage(bar->GetHandle(), plat::WM_LBUTTONDOWN, 0,
                          plat::MakeLParam((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Pump();
        if (shot.isNull()) continue;
        ASSERT_TRUE(shot.save(QStringLiteral(XEMO_SHOT_DIR "/menu-%1.png").arg(i)));
        titles.push_back(std::to_string(i));
    }
    // 系统, 页面, 板块, 分析, 新闻, 特色功能, 交易 or not, 工具, 帮助: at least eight menus open.
    EXPECT_GE(titles.size(), 8u);
}

TEST_F(MenusTest, BlockMenuHoldsTheMarketTreeTheExchangeGroupsAndTheUserBlocks) {
    StartShown();
    NameBlocks();
    const QList<QAction*> items = frame->N2->actions();
    ASSERT_FALSE(items.isEmpty());
    // The user market tree's roots come first; the user blocks last.
    const std::vector<CUserMarketBaseNode*> roots = CUserMarketMgr::Instance()->GetRootNodes();
    ASSERT_FALSE(roots.empty());
    // The market records hold their names in GBK, while the menu shows Unicode, so the name is
    // converted before the comparison.
    EXPECT_EQ(items[0]->text().toStdString(), plat::GbkToUtf8(std::string(roots[0]->record.name)));
    EXPECT_EQ(items.last()->text().toStdString(), "自选板块");
    QMenu* mine = items.last()->menu();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->actions()[0]->text().toStdString(), g_firstUserBlock);
    // A block item shows its block in a quote list: with none on the page, the active pane becomes one.
    PreparePage(VIEW_TYPE_TECH);
    mine->actions()[0]->trigger();
    Pump();
    // The pane is fetched again after the click because the chart pane has been replaced by a
    // quote list.
    auto* report = dynamic_cast<TReport*>(frame->PageContainer->activePane);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->tabCount, 1);
    EXPECT_EQ(BlockName(report->currentBlock), g_firstUserBlock);
}

TEST_F(MenusTest, TypedGroupsBreakIntoColumnsOfSixteen) {
    StartShown();
    // A typed group of 33 exchange blocks.
    BLOCKGROUP& g = g_BlockGroups[g_BlockGroupCount++];
    // Clearing the slot also sets its count to 0, on which the filling loop below relies.
    std::memset(&g, 0, sizeof g);
    std::strcpy(g.name, "TYPED");
    g.kind = GROUP_TYPED;
    for (int i = 0; i < 33; ++i) {
        BLOCKINFO* b = TBlockGroup::NewBlock();
        ASSERT_NE(b, nullptr);
        b->kind = BLOCK_TYPED;
        g.blockIds[g.count++] = b->blockId;
    }
    // The group was added after the start, so the menu has to be built again to show it.
    frame->BuildBlockMenu();
    QMenu* typed = nullptr;
    for (QAction* a : frame->N2->actions())
        if (a->menu() && a->text() == QStringLiteral("TYPED")) typed = a->menu();
    ASSERT_NE(typed, nullptr);
    ASSERT_EQ(typed->actions().size(), 33);
    // Items 0 to 15 form the first column and 16 to 31 the second; 32 starts a third, so 33 blocks
    // are the fewest that show two breaks.
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(MenuBarBreak(typed->actions()[i]), i == 16 || i == 32) << i;
}

TEST_F(MenusTest, WebMenusComeFromTheSettingsAndOpenOnlyWebAddresses) {
    UserSetting("usersetting.ini", "Web", "MenuName1", "\xD7\xCA\xD1\xB6"); // 资讯 (GBK)
    UserSetting("usersetting.ini", "WEB", "Web11", "News:https://example.com/news?a=1");
    // Without a colon the whole text is the caption, and clicking the item opens nothing and shows
    // no box.
    UserSetting("usersetting.ini", "WEB", "Web12", "NoAddress");
    UserSetting("usersetting.ini", "WEB", "Web13", "Local:file:///etc/passwd");
    StartShown();
    UrlCatcher urls;
    EXPECT_TRUE(frame->N92->menuAction()->isVisible());
    EXPECT_EQ(frame->N92->menuAction()->text().toStdString(), "资讯");
    EXPECT_FALSE(frame->N91->menuAction()->isVisible()) << "the scan ends at the first absent name";
    const QList<QAction*> items = frame->N92->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "News");
    EXPECT_EQ(items[1]->text().toStdString(), "NoAddress");
    items[0]->trigger();
    items[1]->trigger();
    Pump();
    EXPECT_EQ(urls.opened, std::vector<std::string>{"https://example.com/news?a=1"});
    EXPECT_TRUE(Boxes().empty());
    // A local file is no web address: refused with the browser message.
    items[2]->trigger();
    EXPECT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"无法启动浏览器。"});
    // A web menu with its own address opens it and drops its items.
    UserSetting("usersetting.ini", "Web", "Wap1", "https://example.com/wap");
    frame->N92->menuAction()->trigger();
    EXPECT_EQ(urls.opened.back(), "https://example.com/wap");
    EXPECT_TRUE(frame->N92->isEmpty());
}

TEST_F(MenusTest, WebMenuOneIsCalledWebsiteWhenUnnamed) {
    // No menu name is set; the one entry is enough to make the menu visible under its default
    // caption.
    UserSetting("usersetting.ini", "WEB", "Web11", "A:https://a.example");
    StartShown();
    EXPECT_TRUE(frame->N92->menuAction()->isVisible());
    EXPECT_EQ(frame->N92->menuAction()->text().toStdString(), "网站");
    EXPECT_FALSE(frame->N91->menuAction()->isVisible());
}

TEST_F(MenusTest, OrderProgramItemsCarryTheirKeysAndStartTheProgramInItsFolder) {
    const std::string trading = folder.Cfg() + "Trading.ini";
    plat::IniWriteString("CONSIGN", "Name0", "OrderA", trading);
    plat::IniWriteString("CONSIGN", "Exe0", ".\\orders\\ordera.exe", trading);
    plat::IniWriteString("CONSIGN", "Name1", "LongerOrderName", trading);
    plat::IniWriteString("CONSIGN", "Exe1", ".\\missing.exe", trading);
    // Number 2 is left out on purpose: a gap does not end the scan, and number 3 still gets its
    // item.
    plat::IniWriteString("CONSIGN", "Name3", "NoProgram", trading);
    FlushSettings();
    std::filesystem::create_directories(folder.Bin() + "orders");
    // The script is placed where the backslash path leads, taken from the program folder:
    // ".\orders\ordera.exe" is orders/ordera.exe there.
    const std::string args = Companion("orders/ordera.exe");
    StartShown();
    const QList<QAction*> items = frame->MenuItem142->actions();
    ASSERT_EQ(items.size(), 5); // N37, N61 and three programs
    EXPECT_TRUE(frame->MenuItem142->menuAction()->isVisible());
    // Without the trader library Name0 shows 网上交易's key and Name1 第三方交易's, at column 12.
    EXPECT_EQ(items[2]->text().toStdString(), "OrderA      F12");
    EXPECT_EQ(items[3]->text().toStdString(), "LongerOrderName F11");
    EXPECT_EQ(items[4]->text().toStdString(), "NoProgram");
    items[2]->trigger();
    ASSERT_TRUE(WaitForFile(args));
    EXPECT_EQ(Lines(args)[0], std::filesystem::canonical(folder.Bin() + "orders").string());
    items[3]->trigger();
    items[4]->trigger();
    // An item without its program says nothing.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"无法运行下单程序 LongerOrderName 。"}));
    // F12 without the trader library runs the first order program as well.
    std::filesystem::remove(args);
    log.clear();
    frame->ExecHotkeyCommand(48);
    // The result file of the first start was removed above, so a line in it now can come only from
    // this second start. A failure prints the first log entry as a hint to the reason.
    EXPECT_TRUE(WaitForFile(args)) << (log.empty() ? "" : log.front());
}

TEST_F(MenusTest, CompanionProgramsGetArgumentVectorsAndMissingOnesSaySo) {
    StartShown();
    // None of the four programs exists in the program folder yet, so each handler reports its own
    // message, in the order of the calls.
    frame->N21Click();
    frame->MenuItemNetDetectClick();
    frame->N24Click();
    frame->N67Click();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"无法启动计算器。", "无法启动网络诊断工具。",
                                                 "无法启动更新程序，升级失败。", "启动配置程序失败。"}));
    log.clear();
    const std::string skin = Companion("skinpanel.exe");
    const std::string updater = Companion("VARar.exe");
    frame->N67Click();
    frame->N24Click();
    ASSERT_TRUE(WaitForFile(skin));
    ASSERT_TRUE(WaitForFile(updater));
    EXPECT_TRUE(Boxes().empty());
    const std::vector<std::string> a = Lines(skin);
    // The working folder comes first, followed by the three arguments.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[1], "HWND:" + std::to_string(static_cast<int>(frame->Handle())));
    EXPECT_EQ(a[2], "MSG:2128");
    EXPECT_EQ(a[3], "THEME:" + std::to_string(LastTheme));
    EXPECT_EQ(Lines(updater).back(), "-runbyxemo");
}

TEST_F(MenusTest, ColourSchemesCycleAndWrap) {
    StartShown();
    const QList<QAction*> schemes = frame->N33->actions();
    ASSERT_GE(schemes.size(), 2);
    EXPECT_TRUE(schemes[LastTheme]->isChecked());
    // The closing check expects this colour again under scheme 0, so the test relies on the frame
    // starting with the first scheme.
    const plat::Color before = DisplayColorOf(1);
    schemes.last()->trigger();
    EXPECT_EQ(LastTheme, schemes.size() - 1);
    EXPECT_TRUE(schemes.last()->isChecked());
    const plat::Color after = DisplayColorOf(1);
    // The button moves one scheme on; from the last position it has to wrap to 0.
    frame->ToolButton15Click();
    EXPECT_EQ(LastTheme, 0) << "after the last scheme comes the first";
    EXPECT_TRUE(schemes[0]->isChecked());
    EXPECT_EQ(DisplayColorOf(1), before);
    (void)after;
}

TEST_F(MenusTest, TimeZoneItemsSelectTheReferenceZone) {
    StartShown();
    const QList<QAction*> zones = frame->N49->actions();
    // There is one item for each zone, in the same order, so an item's position is the zone's
    // index.
    ASSERT_EQ(zones.size(), ReferMgr().GetCount());
    ASSERT_GE(zones.size(), 2);
    EXPECT_TRUE(zones[ReferMgr().GetCurrent()]->isChecked());
    zones[1]->trigger();
    EXPECT_EQ(ReferMgr().GetCurrent(), 1);
    EXPECT_TRUE(zones[1]->isChecked());
    zones[0]->trigger();
    EXPECT_EQ(ReferMgr().GetCurrent(), 0);
}

TEST_F(MenusTest, ToolsMenuShowsColumnsOnlyForQuoteLists) {
    StartShown();
    NameBlocks();
    PreparePage(VIEW_TYPE_TECH);
    // The item's visibility is settled when the menu's click handler runs, so the handler is
    // called again after the pane has changed.
    frame->MenuItem143Click();
    EXPECT_FALSE(frame->MenuItem145->isVisible());
    PreparePage(VIEW_TYPE_REPORT);
    frame->MenuItem143Click();
    EXPECT_TRUE(frame->MenuItem145->isVisible());
}

TEST_F(MenusTest, CycleQuoteTakesItsSecondsFromTheInputBox) {
    StartShown();
    struct Case {
        const char* text;
        bool start;
        int pageTime;
        bool on;
    } cases[] = {{"20", true, 20, true},    {"", true, 20, true},
                 {"12abc", true, 12, true}, {"9999999999", true, 86400, true},
                 {"-5", true, 0, false},    {"0", true, 0, false},
                 {"7", false, 0, false}};
    for (const Case& c : cases) {
        // The dialog's work is queued before N55Click, which returns once the dialog has closed,
        // so the results can be read right after it.
        OnDialog<TInputTextDlg>([&](TInputTextDlg* d) {
            EXPECT_EQ(d->windowTitle().toStdString(), "循环报价时间设定");
            EXPECT_EQ(d->Button1->text().toStdString(), "开始循环");
            EXPECT_EQ(d->Button2->text().toStdString(), "停止循环");
            EXPECT_LT(d->Button1->geometry().right(), d->width() / 2);
            EXPECT_GT(d->Button2->x(), d->width() / 2);
            // Esc does not stop the cycle: the stop button is no cancel button.
            QTest::keyClick(d, Qt::Key_Escape);
            EXPECT_TRUE(d->isVisible());
            d->Edit1->setText(U(c.text));
            (c.start ? d->Button1 : d->Button2)->click();
        });
        frame->N55Click();
        EXPECT_EQ(frame->PageTime, c.pageTime) << c.text;
        EXPECT_EQ(frame->CycleQuoteOn, c.on) << c.text;
        EXPECT_EQ(frame->N55->isChecked(), c.on) << c.text;
    }
    FlushSettings();
    // The last row stopped the cycle. The default of -1 tells a stored 0 from a setting that was
    // never written.
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "PageTime", -1), 0);
}

TEST_F(MenusTest, DrawingToolsNeedTheirPaletteAndAKLineChart) {
    StartShown();
    NameBlocks();
    PreparePage(VIEW_TYPE_TECH);
    // No palette factory is set at this point, so the command can do no more than show its
    // message.
    frame->LineBtnClick();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"画线工具在本版本中尚未提供。"});
    // With the palette of the K-line chart.
    struct Palette : LineToolPalette {
        QWidget w;
        bool down[30] = {};
        QWidget* Widget() override { return &w; }
        bool ButtonDown(int k) const override { return down[k]; }
        void SetButtonDown(int k, bool d) override { down[k] = d; }
        void ReleaseButtons() override { std::fill(std::begin(down), std::end(down), false); }
    };
    // The frame owns the palette through the unique_ptr; this pointer just looks at it and is
    // valid as long as the frame keeps it.
    Palette* palette = nullptr;
    GetFrameSeams().createLineToolBox = [&](QWidget*) {
        auto p = std::make_unique<Palette>();
        palette = p.get();
        return std::unique_ptr<LineToolPalette>(std::move(p));
    };
    log.clear();
    frame->LineBtnClick();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->w.isVisible());
    EXPECT_EQ(palette->w.parentWidget(), frame.get());
    EXPECT_EQ(palette->w.width(), 83);
    EXPECT_TRUE(frame->ToolBar1->Find("LineBtn")->down);
    // Choosing a tool with the palette shown hides it and still selects the tool.
    frame->LineClick(3);
    EXPECT_FALSE(palette->w.isVisible());
    EXPECT_TRUE(palette->down[3]);
    EXPECT_EQ(frame->LineToolSelection, 3);
    // 全部删除 asks; No changes nothing.
    answers = {plat::IDNO};
    log.clear();
    // Number 19 is the command that deletes all lines, not a drawing tool like number 3.
    frame->LineClick(19);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"删除所有的自画线吗？"});
    EXPECT_EQ(std::count(log.begin(), log.end(), "tech.DeleteAllLines"), 0);
    answers = {plat::IDYES};
    frame->LineClick(19);
    // Exactly one deletion in the log shows that the earlier No did not lead to one later.
    EXPECT_EQ(std::count(log.begin(), log.end(), "tech.DeleteAllLines"), 1);
}

TEST_F(MenusTest, HistoryRecallAndIndicatorsTurnTheActivePaneIntoTheirChartFirst) {
    StartShown();
    NameBlocks();
    PreparePage(VIEW_TYPE_REPORT);
    // The active pane is a quote list, which has no history to recall, so it has to become an
    // intraday chart first.
    frame->HistoryRecall(3);
    EXPECT_EQ(frame->PageContainer->activePane->attr.viewType, VIEW_TYPE_TREND);
    // The intraday chart opens with the tick preference, then recalls history once it is there.
    EXPECT_TRUE(plat::RunUntil(
        [&] { return std::find(log.begin(), log.end(), "trend.HistoryRecall:3") != log.end(); }, 5000));
    PreparePage(VIEW_TYPE_REPORT);
    // The list entry holds the indicator's name and a description; the name ends at the first
    // blank, so "MACD" is what reaches the chart.
    frame->RefreshIndex("MACD            moving averages");
    // The result is not checked here, because an empty log fails the comparison below.
    plat::RunUntil([&] { return !log.empty(); }, 5000);
    EXPECT_EQ(frame->PageContainer->activePane->attr.viewType, VIEW_TYPE_TECH);
    EXPECT_EQ(log, std::vector<std::string>{"tech.AddIndicator:MACD"});
    // Without the indicator library the list says so.
    frame->N70Click();
    // The list holds a single disabled entry, which cannot be chosen.
    ASSERT_EQ(frame->N82->actions().size(), 1);
    EXPECT_FALSE(frame->N82->actions()[0]->isEnabled());
}

// The switches of the test tools hand the intraday series the average-price mode they show (tried through
// the program too, tests/e2e/FrameSwitchesTest.cpp); 模拟市场开盘 runs the chosen market.
TEST_F(MenusTest, TestToolsSwitchTheAveragePriceModeAndSimulateAnOpening) {
    std::vector<std::string> modes;
    // The seam is set before the start so that the first call is caught as well. A record such as
    // "1/2" means server first and mode 2.
    GetFrameSeams().setAvgCalcMode = [&](bool serverFirst, int mode) {
        modes.push_back(std::to_string(serverFirst) + "/" + std::to_string(mode));
    };
    StartShown();
    ASSERT_FALSE(modes.empty()) << "the series hears the modes the items show at start";
    EXPECT_EQ(modes.back(), "1/1") << "服务端优先 is checked at start";
    EXPECT_FALSE(frame->N87->isEnabled());
    // Unchecking 服务端优先 releases the mode items and leaves the mode as it was: "1/1" becomes "0/1".
    frame->N84->trigger();
    EXPECT_TRUE(frame->N87->isEnabled());
    EXPECT_EQ(modes.back(), "0/1");
    frame->N87->trigger();
    EXPECT_EQ(modes.back(), "0/2");
    EXPECT_FALSE(frame->N86->isChecked());
    frame->N88->trigger();
    EXPECT_EQ(modes.back(), "0/0");
    // Checking it again keeps the mode last chosen, 0, and does not return to the 1 of the start.
    frame->N84->trigger();
    EXPECT_EQ(modes.back(), "1/0");
    // While 服务端优先 is checked a mode clicked changes nothing.
    frame->N86->trigger();
    EXPECT_TRUE(frame->N88->isChecked());
    EXPECT_FALSE(frame->N86->isChecked());
    EXPECT_EQ(modes.back(), "1/0");
    // The function refers to the local list and must not stay behind when the test ends.
    GetFrameSeams().setAvgCalcMode = nullptr;
    // 模拟市场开盘: the chosen market runs and its state notice reaches the frame.
    const int m = 2;
    // The status starts at 0, so the 2 found after the click must come from the simulated opening.
    MarketTable.markets[m]->status = 0;
    GetFrameSeams().chooseMarket = [] { return 2; };
    frame->O3Click();
    EXPECT_EQ(MarketTable.markets[m]->status, 2);
    EXPECT_TRUE(frame->SimulatedOpen);
    // Cancelling the chooser changes nothing.
    MarketTable.markets[m]->status = 0;
    // The chooser returns -1 for a cancelled choice, and the status set back to 0 must then stay
    // as it is.
    GetFrameSeams().chooseMarket = [] { return -1; };
    frame->O3Click();
    EXPECT_EQ(MarketTable.markets[m]->status, 0);
}

} // namespace

#include "MenusTest.moc"
