// The help menu: which items the settings show, the separators between the groups, the addresses the
// items open, and the user-information and about boxes.
#include "FrameFixture.h"

#include "controls/Xpmemo.h"
#include "foundation/Configure.h"
#include "foundation/Startup.h"
#include "foundation/UtilData.h"
#include "mainframe/Aboutbox.h"
#include "mainframe/Hotkey.h"
#include "network/LoginThread.h"
#include "network/TNormalClnt.h"
#include "platform/MessageBox.h"
#include "platform/System.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <cstring>
#include <set>

namespace {

// Settings have to be written with Set before Start builds the frame, because the tests read the
// menu straight after it. Shown then turns the menu into a flat list, so one comparison covers
// visibility, order and separators together.
class HelpMenuTest : public FrameFixture {
protected:
    void Set(const char* section, const char* key, int value) {
        ConfigureMgr::Instance()->SetInt(CFG_USERSETTING, section, key, value);
    }
    // The captions of the visible help items, "-" for a visible separator.
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        // The actions come in menu order, and hidden ones leave no trace in the list, so two
        // separators with nothing visible between them would show as two "-" in a row.
        for (QAction* a : frame->MenuItem166->actions())
            if (a->isVisible()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return out;
    }
};

TEST_F(HelpMenuTest, TheSettingsChooseTheItemsAndTheSeparatorsFollow) {
    Start();
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"使用说明(&H)", "快捷键(&K)", "-", "免责条款(&N)", "用户信息(&U)",
                                        "-", "意见反馈(&S)", "关于(&A)"}))
        << "without settings every item but 常见问题, and no online service (mode 3)";
}

// The online-service item by the installation's kind of service: none (3), the online-support program
// (1), the forum (2) or the service client (0 and any other value).
TEST_F(HelpMenuTest, TheOnlineServiceModeNamesOrHidesItsItem) {
    struct Case {
        // The 7 stands for a value outside 0 to 3 and must give the same caption as 0.
        int mode;
        const char* caption; // null: hidden
    } cases[] = {{3, nullptr}, {1, "在线支持(&Q)"}, {2, "曜衡论坛(&Q)"}, {0, "青禾伴服务(&Q)"}, {7, "青禾伴服务(&Q)"}};
    // The mode is a global that outlives the frame, so it is put back for the tests that follow.
    const int saved = OnlineSrvMode;
    for (const Case& c : cases) {
        // The mode is set before Start, and each round builds a new frame, so no caption is
        // carried over from the round before.
        OnlineSrvMode = c.mode;
        Start();
        EXPECT_EQ(frame->N64->isVisible(), c.caption != nullptr) << "mode " << c.mode;
        if (c.caption) EXPECT_EQ(frame->N64->text().toStdString(), c.caption) << "mode " << c.mode;
        frame->ClosingSilently = true;
        frame.reset();
    }
    // A failed EXPECT does not leave the function, so the old mode is restored even when a case
    // fails.
    OnlineSrvMode = saved;
}

TEST_F(HelpMenuTest, TheReducedHelpMenu) {
    // This one switch cuts the eight default entries to three; the separator stays because a group
    // is left on either side of it.
    Set("Parameter", "OlInfoAndQk", 1);
    Start();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"快捷键(&K)", "-", "用户信息(&U)"}));
}

TEST_F(HelpMenuTest, NoSeparatorWithoutTheMiddleGroup) {
    // The disclaimer and the user information make up the middle group. With both off, the two
    // separators go as well, and the first and last groups meet without a "-".
    Set("Help", "ShowDisclaimer", 0);
    Set("Help", "ShowUserInfo", 0);
    Set("Help", "ShowFAQ", 1);
    Start();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"使用说明(&H)", "常见问题(&F)", "快捷键(&K)",
                                                 "意见反馈(&S)", "关于(&A)"}));
}

TEST_F(HelpMenuTest, TheManualOpensItsWebAddressAndOtherSchemesAreRefused) {
    ConfigureMgr::Instance()->SetString(CFG_USERSETTING, "Help", "ManualURL", "file:///etc/passwd");
    Start();
    std::vector<std::string> boxes;
    // The hook records the text and answers OK at once, so no box waits for a click. It refers to
    // the local list and is therefore removed before the test ends.
    plat::SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return plat::IDOK;
    });
    frame->MenuItem167Click();
    plat::SetMessageBoxHook({});
    // The two trailing blanks belong to the message, since this hook records the text unaltered.
    EXPECT_EQ(boxes, std::vector<std::string>{"无法启动浏览器。  "});
    EXPECT_FALSE(plat::IsOpenableUrl("file:///etc/passwd"));
    EXPECT_TRUE(plat::IsOpenableUrl("https://xemo.example/manual"));
    EXPECT_TRUE(plat::IsOpenableUrl("mailto:support@xemo.example"));
}

TEST_F(HelpMenuTest, UserInformationAndAboutBoxesOnScreen) {
    Start();
    TAboutBox box(frame.get());
    // LoadUserInfo copies these fields into the labels, so they are filled in first.
    box.LinkState = 3;
    box.UserName = "demo";
    // The date is a decimal number of the form year, month, day: 20271231 is shown as 2027年12月31日.
    box.Expiry = 20271231;
    box.LoadUserInfo();
    EXPECT_EQ(box.Label7->text().toStdString(), "demo");
    EXPECT_EQ(box.Label8->text().toStdString(), "2027年12月31日");
    EXPECT_TRUE(box.Label8->isEnabled());
    box.show();
    const QImage shot = box.grab().toImage();
    ASSERT_TRUE(shot.save(QStringLiteral(XEMO_SHOT_DIR "/userinfo.png")));
    // The lowered separator at (19, 148), 192 pixels long: its top row darker than the ground beside it.
    const QColor ground = shot.pixelColor(100, 142);
    EXPECT_LT(shot.pixelColor(100, 148).lightness(), ground.lightness()) << "no separator line";
    EXPECT_EQ(shot.pixelColor(215, 148), ground) << "the line runs past its 192 pixels";
    // None of the fields is set here, so this box shows what a user without a login sees.
    TAboutBox offline(frame.get());
    offline.LoadUserInfo();
    EXPECT_EQ(offline.Label9->text().toStdString(), "未登录");
    EXPECT_FALSE(offline.Label9->isEnabled());

    Trighrbox about(frame.get());
    about.show();
    ASSERT_TRUE(about.grab().save(QStringLiteral(XEMO_SHOT_DIR "/about.png")));
    EXPECT_NE(Trighrbox::UpdateLogAddress().find(std::to_string(ProgramVersionNumber)), std::string::npos);
}

// 帮助 → 快捷键: every key's description starts at one x, whatever width the font gives the Chinese
// characters and arrows of the keys.
TEST_F(HelpMenuTest, TheHotKeyListLinesUpItsDescriptions) {
    Start();
    frame->N47Click();
    ASSERT_NE(frame->HotkeyHelp, nullptr);
    Thotkeydlg& help = *frame->HotkeyHelp;
    ASSERT_TRUE(help.isVisible());
    QApplication::processEvents();
    ASSERT_TRUE(help.grab().save(QStringLiteral(XEMO_SHOT_DIR "/hotkey_help.png")));
    QTextDocument* doc = help.XPMemo1->document();
    // Equal positions collapse in the set, so a size of 1 means that all the descriptions start at
    // the same x.
    std::set<int> starts;
    int described = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // A line without a tab has no description to measure.
        if (tab < 0) continue;
        ++described;
        QTextCursor c(b);
        // The cursor goes to the character after the tab: in a block starting at 100 with its tab
        // at index 6, that is position 107.
        c.setPosition(b.position() + static_cast<int>(tab) + 1);
        starts.insert(help.XPMemo1->cursorRect(c).left());
    }
    // The lower bound keeps the alignment check from passing on a list in which few lines still
    // have their tab.
    EXPECT_GE(described, 30);
    EXPECT_EQ(starts.size(), 1u) << "the descriptions start at " << starts.size() << " different x";
    help.close();
}

} // namespace
