// The login window and its dialogs under offscreen Qt: the server list, the account-less checks,
// automatic server change, a real login against the local info server with the password kept sealed,
// the speed-test dialog picking the faster of two servers, the password dialog's checks, the look.
#include "../../sim/infoserver/InfoServer.h"
#include "LoginSupport.h"
#include "TempDir.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/PasswordStore.h"
#include "network/gui/Changepsd.h"
#include "network/gui/Clntrght.h"
#include "network/gui/Srvspdtestdialog.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

// Port 0 lets each server take its own free port, so a test can run two at once.
sim::InfoServerConfig Config(int delayMs = 0) {
    return DemoServerConfig(0, delayMs);
}

class LoginWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        // oldDir_ has to be saved before this call, which changes the current directory.
        ASSERT_TRUE(PrepareLoginFolder(dir_));
        saved_ = Steps();
        // Steps() is shared by the whole process. The market step is replaced with one that
        // succeeds at once, so a login can finish without market data; the saved copy goes back in
        // TearDown.
        Steps().loadMarkets = [](plat::WndHandle) { return true; };
        // Message boxes would wait for a user. The hook records them as "title:text" and answers
        // at once: boxes with the yes/no style get answer_, which is No by default, and the others
        // get OK.
        plat::SetMessageBoxHook([this](const std::string& text, const std::string& title, uint32_t style) {
            boxes_.push_back(title + ":" + text);
            return (style & plat::MB_YESNO) ? answer_ : plat::IDOK;
        });
    }
    // The hook goes first because it captures this fixture. The clients are deleted while the
    // socket window still exists, and the key file, decoder and directory are reset because they
    // are process-wide and would otherwise reach the next test.
    void TearDown() override {
        plat::SetMessageBoxHook({});
        Steps() = saved_;
        DeleteInfoClient();
        DeletePushClient();
        DestroySocketWindow();
        SetPasswordKeyFile("");
        SetPasswordDecoder({});
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }
    // Writes one row of the server list as numbered keys: n = 2 gives svraddr2, company2, svrport2
    // and Speed2. The window reads the list when it is built, so rows must be added before that.
    void AddServer(int n, const char* company, uint16_t port, int speed = 0) {
        const char* f = ".\\server.ini";
        plat::IniWriteString("RIGHT", ("svraddr" + std::to_string(n)).c_str(), "127.0.0.1", f);
        plat::IniWriteString("RIGHT", ("company" + std::to_string(n)).c_str(), company, f);
        plat::IniWriteInt("RIGHT", ("svrport" + std::to_string(n)).c_str(), port, f);
        plat::IniWriteInt("RIGHT", ("Speed" + std::to_string(n)).c_str(), speed, f);
    }
    // Runs the event loop until done() or the time is up.
    bool Pump(const std::function<bool()>& done, int ms = 10000) { return PumpUntil(done, ms); }
    // Starting and stopping a server yields a port that was free a moment ago and has no listener
    // any more, so a connection attempt to it fails without leaving the machine.
    uint16_t DeadPort() {
        sim::InfoServer s(Config());
        s.Start();
        uint16_t p = s.Port();
        s.Stop();
        return p;
    }
    TempDir dir_;
    std::string oldDir_;
    LoginSteps saved_;
    std::vector<std::string> boxes_;
    int answer_ = plat::IDNO;
};

TEST_F(LoginWindowTest, EmptyListAsksForAServer) {
    TClientRight w(nullptr, false);
    EXPECT_EQ(w.Rows(), 0);
    // The refusal comes inside the click itself, so the box is checked without running the event
    // loop.
    w.Button1Click(nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "提示:请先添加并选择服务器。  ");
    EXPECT_TRUE(w.LoginEnabled());
}

TEST_F(LoginWindowTest, LastIndexBeyondListSelectsFirstRow) {
    AddServer(0, "A", 1);
    AddServer(1, "B", 2);
    // Index 7 does not exist in a list of two rows; the window must fall back to row 0 and not
    // keep the stored number.
    plat::IniWriteInt("RIGHT", "lastindex", 7, ".\\server.ini");
    TClientRight w(nullptr, false);
    EXPECT_EQ(w.Rows(), 2);
    EXPECT_EQ(w.SelectedRow(), 0);
}

// The attempt starts at the stored row 1 and then goes through the others by rising speed value:
// row 0 with 0, then row 2 with 2000.
TEST_F(LoginWindowTest, FailedServersAreChangedInSpeedOrderUntilAllFailed) {
    AddServer(0, "S0", DeadPort(), 0);
    AddServer(1, "S40", DeadPort(), 40);
    AddServer(2, "S2000", DeadPort(), 2000);
    plat::IniWriteInt("RIGHT", "lastindex", 1, ".\\server.ini");
    TClientRight w(nullptr, false);
    std::vector<int> tried;
    QObject::connect(&w, &QDialog::finished, [] {});
    // Each login attempt writes lastindex first.
    QTimer probe;
    // Samples the stored index every millisecond and keeps a value only when it differs from the
    // last one, so a row that stays current for many ticks is listed once.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        int last = plat::IniReadInt("RIGHT", "lastindex", -1, ".\\server.ini");
        if (tried.empty() || tried.back() != last) tried.push_back(last);
    });
    // The timer fires only while the event loop runs, so nothing is sampled before Pump. The
    // stored 1 is both the preset and the first row tried.
    probe.start(1);
    w.SetUserName("demo");
    w.SetPassword("demo123");
    w.Button1Click(reinterpret_cast<QObject*>(&w));
    // The first box marks the end: it appears only after the last server has failed.
    ASSERT_TRUE(Pump([&] { return !boxes_.empty(); }));
    EXPECT_EQ(tried, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(boxes_[0], "错误:无法连接服务器，请检查网络。如需使用交易系统，请点击“脱机浏览”。  ");
    EXPECT_EQ(w.StatusText(), "所有服务器的连接尝试均已失败");
    // After the round of attempts the selection is back on the row the user had chosen.
    EXPECT_EQ(w.SelectedRow(), 1);
    EXPECT_TRUE(w.LoginEnabled());
}

TEST_F(LoginWindowTest, LoginAgainstLocalServerKeepsThePasswordSealed) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    AddServer(0, "Local", server.Port());
    // An older version left the password in the program folder's file, in clear.
    plat::IniWriteString("Server", "Version", "1", ".\\server.ini");
    plat::IniWriteString("Server", "UserName", "demo", ".\\server.ini");
    plat::IniWriteString("Server", "Password", "demo123", ".\\server.ini");
    // Building the window is what moves the old settings. The name and password must still appear
    // in its fields, although the file no longer holds the password in clear.
    TClientRight w(nullptr, false);
    EXPECT_EQ(w.UserName(), "demo");
    EXPECT_EQ(w.Password(), "demo123");
    // The files are read directly below, past the ini cache, so the cache is flushed first.
    plat::IniFlushCache();
    std::string prog, user;
    plat::ReadWholeFile(plat::ResolvePath(".\\server.ini"), &prog);
    plat::ReadWholeFile(NetUserServerIni(), &user);
    // Neither the old place nor the new one may contain the readable password once the move is
    // done.
    EXPECT_EQ(prog.find("demo123"), std::string::npos);
    EXPECT_EQ(user.find("demo123"), std::string::npos);
    // Zero stands for "not finished yet"; the wait below ends on any other result code.
    int result = 0;
    QObject::connect(&w, &QDialog::finished, [&](int r) { result = r; });
    w.show();
    w.Button1Click(reinterpret_cast<QObject*>(&w));
    ASSERT_TRUE(Pump([&] { return result != 0; }));
    EXPECT_EQ(result, LOGIN_DONE);
    EXPECT_EQ(server.Logins(), 1);
    EXPECT_EQ(plat::IniReadString("Server", "Port", "", ".\\server.ini"), std::to_string(server.Port()));
    // The file is read a second time because a successful login may store the password again.
    plat::ReadWholeFile(NetUserServerIni(), &user);
    EXPECT_EQ(user.find("demo123"), std::string::npos);
}

TEST_F(LoginWindowTest, PasswordIsStoredOnlyWhenTheUserAsksForIt) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    AddServer(0, "Local", server.Port());
    // Runs one complete login with the remember box in the wanted state. It returns the dialog's
    // result, -1 if the box is not found, or 0 if the login did not finish in time, so the
    // callers' ASSERT catches both failures.
    auto login = [&](bool remember) {
        TClientRight w(nullptr, false);
        QCheckBox* box = nullptr;
        // The box is found by its caption, so changing that text in the window makes this test
        // fail.
        for (QCheckBox* b : w.findChildren<QCheckBox*>())
            if (b->text() == QString::fromUtf8("记住登录名和密码")) box = b;
        if (!box) return -1;
        // A click toggles the box, so it is sent only when the state differs from the wanted one.
        if (box->isChecked() != remember) box->click();
        w.SetUserName("demo");
        w.SetPassword("demo123");
        int result = 0;
        QObject::connect(&w, &QDialog::finished, [&](int r) { result = r; });
        w.show();
        w.Button1Click(reinterpret_cast<QObject*>(&w));
        Pump([&] { return result != 0; });
        // Dropping the client makes the second run log in anew; the server counts two logins at
        // the end.
        DeleteInfoClient();
        return result;
    };
    // Flushes first, so the value comes from the file and not from what the cache still holds.
    auto stored = [] {
        plat::IniFlushCache();
        return plat::IniReadString("Server", "Password", "", NetUserServerIni());
    };
    // Remembered: sealed in the user's server file, which only the user can read.
    ASSERT_EQ(login(true), LOGIN_DONE);
    EXPECT_FALSE(stored().empty());
    EXPECT_NE(stored(), "demo123");
    struct stat st {};
    ASSERT_EQ(::stat(NetUserServerIni().c_str(), &st), 0);
    // The mask keeps the permission bits only: 0600 is read and write for the owner and nothing
    // for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Not remembered: the login still succeeds, and the file keeps no password, not even the old one.
    ASSERT_EQ(login(false), LOGIN_DONE);
    EXPECT_EQ(stored(), "");
    // The default is 1, so the 0 proves that the cleared choice was really stored.
    EXPECT_EQ(plat::IniReadInt("Server", "SavePass", 1, NetUserServerIni()), 0);
    EXPECT_EQ(server.Logins(), 2);
    // The next window shows no password and no name.
    TClientRight next(nullptr, false);
    EXPECT_EQ(next.Password(), "");
    // The fixture's TearDown does not reset the session password, so it is done here to keep it
    // from later tests.
    SetNetSessionPassword(nullptr);
}

TEST_F(LoginWindowTest, SpeedTestDialogPicksTheFasterServer) {
    // The first server holds each reply back for 150 ms, a gap wide enough to outweigh ordinary
    // variation on the local link.
    sim::InfoServer slow(Config(150)), fast(Config(0));
    ASSERT_TRUE(slow.Start());
    ASSERT_TRUE(fast.Start());
    AddServer(0, "Slow", slow.Port());
    AddServer(1, "Fast", fast.Port());
    // A short interval and a small count keep the measurement well inside the 20 seconds allowed
    // below.
    plat::IniWriteString("SpeedTest", "TestInterval", "50", ".\\server.ini");
    plat::IniWriteString("SpeedTest", "SpeedTestCount", "3", ".\\server.ini");
    TSrvSpdTestDlg dlg(nullptr);
    // The slow server is selected at the start, so finding row 1 selected at the end shows that
    // the dialog changed it.
    dlg.SetSelectedIndex(0);
    dlg.show();
    ASSERT_TRUE(Pump([&] { return !dlg.Testing(); }, 20000));
    // Checked first and with ASSERT: if the fast server had no value, the comparison below would
    // pass for any measured slow one.
    ASSERT_GT(dlg.Entry(1).speed, 0);
    // The speed is a time in milliseconds, so the larger number is the slower server.
    EXPECT_GT(dlg.Entry(0).speed, dlg.Entry(1).speed);
    EXPECT_TRUE(dlg.RowText(0).contains("ms"));
    dlg.done(1);
    EXPECT_EQ(dlg.GetSelectedIndex(), 1);
    // The measured value is written back under the key by which the login window orders its
    // further attempts.
    EXPECT_GT(plat::IniReadInt("RIGHT", "Speed0", 0, ".\\server.ini"), 0);
}

// Runs the refusals in turn: a wrong current password, two different new ones, and one of five
// characters that is too short. The last case, with eleven characters, is accepted.
TEST_F(LoginWindowTest, PasswordDialogChecksCurrentAndNewPasswords) {
    TChangeDiag dlg(nullptr, "demo", "demo123", false);
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirm;
        const char* box; // empty: accepted
    } cases[] = {
        {"wrong", "abcdef", "abcdef", "提示:输入的“当前密码”不正确，请重新输入。  "},
        {"demo123", "abcdef", "abcdeg", "提示:两次输入的“新密码”不相同，请重新输入。  "},
        {"demo123", "abcde", "abcde", "提示:输入的“新密码”太短，请重新输入。  "},
        {"demo123", "abcdefghijk", "abcdefghijk", ""},
    };
    for (const Case& c : cases) {
        // One dialog serves all the cases, so the boxes of the case before are removed; otherwise
        // the count of one below would fail.
        boxes_.clear();
        dlg.current->setText(QString::fromUtf8(c.current));
        dlg.newPassword->setText(QString::fromUtf8(c.fresh));
        dlg.confirm->setText(QString::fromUtf8(c.confirm));
        bool ok = dlg.Button1Click();
        // An empty expected box stands for acceptance, so one table covers both outcomes.
        EXPECT_EQ(ok, std::string(c.box).empty()) << c.box;
        if (!ok) {
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0], c.box);
        }
    }
    // Offline the command is refused.
    boxes_.clear();
    N73Click(nullptr);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "提示:登录成功后才能修改密码。  ");
}

// The three password boxes of the dialog show a star for each character typed.
TEST_F(LoginWindowTest, PasswordDialogShowsStars) {
    TChangeDiag dlg(nullptr, "demo", "demo123", false);
    // displayText is what is drawn and text is what the dialog works with: the first must be four
    // stars while the second keeps "abc1".
    for (QLineEdit* e : {dlg.current, dlg.newPassword, dlg.confirm}) {
        e->setText(QStringLiteral("abc1"));
        EXPECT_EQ(e->displayText(), QStringLiteral("****"));
        EXPECT_EQ(e->text(), QStringLiteral("abc1"));
    }
}

TEST_F(LoginWindowTest, WindowDrawsItsFrameAndBanner) {
    AddServer(0, "Local", 1);
    TClientRight w(nullptr, false);
    w.show();
    // grab renders the window into a picture, so the check needs no real screen.
    QImage img = w.grab().toImage();
    ASSERT_EQ(img.size(), QSize(730, 410));
    // Points on the left edge, x = 0, and the right edge, x = 729 of 730, must have the frame
    // colour. The point at (200, 300) lies inside and has the background colour. The comparison is
    // exact.
    EXPECT_EQ(img.pixelColor(0, 200), QColor(38, 102, 138));
    EXPECT_EQ(img.pixelColor(729, 5), QColor(38, 102, 138));
    EXPECT_EQ(img.pixelColor(200, 300), QColor(244, 248, 251));
}

} // namespace

namespace {

// An older installation kept its proxy settings in the program folder without a password: the move
// into the user folder carries no password either, so the proxy dialog shows an empty password field.
TEST_F(LoginWindowTest, MovedProxySettingsWithoutAPasswordGiveNoPassword) {
    plat::IniWriteString("ProxyServer", "Version", "1", ".\\server.ini");
    plat::IniWriteString("ProxyServer", "UseProxy", "0", ".\\server.ini");
    { TClientRight w(nullptr, false); }
    // The buffer starts with "x", so an empty string afterwards shows that the read really wrote
    // to it.
    char pw[64] = "x";
    NetReadPassword("ProxyServer", "Password", NetUserServerIni(), pw, sizeof(pw));
    EXPECT_STREQ(pw, "");
    // The default is 0, so the 1 shows that the section was moved although it had no password.
    EXPECT_EQ(plat::IniReadInt("ProxyServer", "Version", 0, NetUserServerIni()), 1);
}

// Whole means that each value arrives in the user's file and is blanked in the old one. UseProxy
// was never written here, yet it is expected as 0, so the move fills in that setting itself.
TEST_F(LoginWindowTest, CredentialsMoveIntoTheUserFolderWhole) {
    const char* prog = ".\\server.ini";
    plat::IniWriteString("Server", "UserName", "demo", prog);
    plat::IniWriteString("Server", "SavePass", "0", prog);
    plat::IniWriteString("ProxyServer", "Address", "10.1.2.3", prog);
    plat::IniWriteString("ProxyServer", "Port", "1080", prog);
    { TClientRight w(nullptr, false); }
    plat::IniFlushCache();
    const std::string user = NetUserServerIni();
    struct Moved {
        const char* section;
        const char* key;
        const char* value;
    };
    for (const Moved& m : {Moved{"Server", "Version", "1"}, Moved{"Server", "UserName", "demo"},
                           Moved{"Server", "SavePass", "0"}, Moved{"ProxyServer", "Version", "1"},
                           Moved{"ProxyServer", "Address", "10.1.2.3"}, Moved{"ProxyServer", "Port", "1080"},
                           Moved{"ProxyServer", "UseProxy", "0"}}) {
        // The default "?" tells a missing key from an empty one.
        EXPECT_EQ(plat::IniReadString(m.section, m.key, "?", user), m.value) << m.section << " " << m.key;
        // Version marks a section as moved and is not one of the user's values, so it is not
        // required to be blank in the old file.
        if (std::string(m.key) != "Version")
            EXPECT_EQ(plat::IniReadString(m.section, m.key, "?", prog), "") << m.section << " " << m.key;
    }
}

TEST_F(LoginWindowTest, CredentialsStayInTheProgramFolderWhenTheUserFolderCannotTakeThem) {
    const char* prog = ".\\server.ini";
    plat::IniWriteString("Server", "UserName", "demo", prog);
    // A folder where the user's file should be: it cannot be written.
    std::filesystem::create_directories(plat::ResolvePath(NetUserServerIni()));
    { TClientRight w(nullptr, false); }
    plat::IniFlushCache();
    // The name must survive in the old place, as it is the only copy once the write to the new one
    // has failed.
    EXPECT_EQ(plat::IniReadString("Server", "UserName", "", prog), "demo");
}

} // namespace

// Showing the login window leaves the settings file as it is, whatever the refresh-codes choice holds;
// a click on the box stores the user's new choice.
TEST_F(LoginWindowTest, TheRefreshCodesBoxStoresOnlyWhatTheUserClicks) {
    // The user's settings file in the user folder of this test.
    std::snprintf(UserDataPath, sizeof(UserDataPath), "%s/user/", dir_.Path().c_str());
    // Empties the shared path at the end of the test, also when an ASSERT leaves the function
    // early, so later tests do not use this folder.
    struct Forget {
        ~Forget() { UserDataPath[0] = '\0'; }
    } forget;
    // The path depends on UserDataPath, so it can be worked out only after that has been set.
    const std::string file = plat::ResolvePath(ConfigureMgr::GetUserPath(CFG_SETTING));
    // The file counts as changed if it is gone, has another inode (replaced by a new file) or
    // another modification time (written in place). Reading the value alone would miss a write of
    // the same value.
    auto changed = [&](const struct stat& before) {
        struct stat now {};
        return ::stat(file.c_str(), &now) != 0 || now.st_ino != before.st_ino ||
               now.st_mtim.tv_nsec != before.st_mtim.tv_nsec || now.st_mtim.tv_sec != before.st_mtim.tv_sec;
    };
    // The null pointer stands for a choice that was never stored.
    for (const char* stored : {"0", "1", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(stored ? stored : "not stored");
        // This key makes sure that the file exists even when DownEach is absent, since the stat
        // below needs it.
        ASSERT_TRUE(plat::IniWriteString("Parameter", "Kept", "1", file));
        ASSERT_TRUE(plat::IniWriteString("Parameter", "DownEach", stored, file));
        plat::IniFlushCache();
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        TClientRight w(nullptr, false);
        QCheckBox* box = nullptr;
        for (QCheckBox* b : w.findChildren<QCheckBox*>())
            if (b->text() == QString::fromUtf8("更新证券市场代码")) box = b;
        ASSERT_NE(box, nullptr);
        // A missing choice counts as ticked, the same as a stored "1".
        const bool shown = stored == nullptr || std::string(stored) == "1";
        EXPECT_EQ(box->isChecked(), shown);
        EXPECT_FALSE(changed(before)) << "showing the choice stored it";
        box->click();
        plat::IniFlushCache();
        // One click turns the shown state round: a ticked box must store 0 and an empty one 1.
        EXPECT_EQ(ConfigureMgr::Instance()->GetInt(CFG_SETTING, "Parameter", "DownEach", 1), shown ? 0 : 1);
    }
}
