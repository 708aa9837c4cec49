// The program against hostile or dying quote servers.
// - An info server that stops answering in the middle of the login reply: the login window says which
//   step timed out, is usable again, and the next login goes through. The password typed with
//   记住登录名和密码 unchecked never reaches the user's settings.
// - One table of hostile servers (modes of the local info and push servers), each with the bound the
//   program holds to (bytes on disk, seconds, memory) and what the user sees.
// - A refused login keeps its reason on the login window; the start-up write probe follows no planted link.
// - A server that answered heartbeats on an earlier link and is silent on a new one from its first second
//   loses that link at the silence limit; a push server that breaks every new link at once is not taken up
//   again once a second but after growing pauses.
#include "E2eHarness.h"

#include "mainframe/Mainform.h"
#include "network/InfoFiles.h"
#include "network/LinkControl.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "network/gui/Clntrght.h"
#include "platform/Clock.h"
#include "platform/Ini.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The login window shown now (UI thread).
TClientRight* LoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) return l;
    return nullptr;
}

QPushButton* LoginWindowButton(TClientRight* login, const char* caption) {
    for (QPushButton* b : login->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(' ') == QString::fromUtf8(caption)) return b;
    return nullptr;
}

// Bytes of every file under a folder (links not followed).
uint64_t FolderBytes(const std::string& folder) {
    uint64_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && !e.is_symlink(ec)) n += e.file_size(ec);
    return n;
}

// The program's resident memory in kB.
long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool Logged(const std::string& part) {
    for (const std::string& line : NetRefusals())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The connection indicator of the status bar (UI thread): online while its light walks.
bool IndicatorOnline(TMFrame* f) {
    return f->Panel5Tag != 0 && f->Panel5->toolTip() != QString::fromUtf8("未联机");
}

// One hostile server: the fault of the local info servers ([Server] Fault, FaultCount 1 each) or of the
// push server ([Push] Fault, FaultCount 1), the program's .\server.ini [Option] settings of the run, the
// bound the program holds to and what the user sees.
struct HostileCase {
    const char* name;
    const char* infoFault;
    const char* pushFault;
    std::vector<std::pair<std::string, std::string>> option;
    const char* bound;
    const char* userSees;
};

const HostileCase kHostileCases[] = {
    {"many big files", "many-big-files", "", {},
     "the login's configuration files take at most 16 MiB and 64 requests, the whole login at most 32 MiB "
     "(files of no use, or of markets it does not list, are never asked for)",
     "the login goes through; the refused files are in the log"},
    {"unrequested replies", "unrequested-replies", "", {{"LinkSilence", "6000"}},
     "3000 bond replies nobody asked for: 0 bytes written, resident memory grows by less than 20 MB",
     "the quotes go on; the dropped replies are counted in the log"},
    {"a packet every few seconds", "slow-packets", "", {{"LoginDeadline", "10000"}},
     "the login ends after its deadline (10 s here, 60 s by default), downloads included",
     "\"提示: 登录超时：更新配置文件 sysdnlst.ini\", 登录 and 脱机浏览 usable again"},
    {"silence after the login (push)", "", "silent-after-login", {{"LinkSilence", "6000"}},
     "the link is given up 6 s after the server's last byte (30 s by default)",
     "the indicator goes offline (未联机), then the reconnection brings it back"},
    {"silence after the login (info)", "silent-after-login", "", {{"LinkSilence", "6000"}},
     "the link is given up 6 s after the server's last byte (30 s by default)",
     "the indicator goes offline (未联机), then the reconnection brings it back"},
    {"half a frame then silence", "", "half-frame", {{"LinkSilence", "6000"}},
     "the link is given up 6 s after the server's last byte (30 s by default)",
     "the indicator goes offline (未联机), then the reconnection brings it back"},
    {"an unreadable compressed frame (push)", "", "unreadable-frame", {},
     "the link is closed at the frame its reading thread cannot open: the frames before it applied, none after",
     "the indicator goes offline (未联机) for a moment, then the reconnection brings it back and quotes flow"},
};

const HostileCase& Case(const std::string& name) {
    for (const HostileCase& c : kHostileCases)
        if (name == c.name) return c;
    throw std::runtime_error("no hostile case " + name);
}

// Sets the servers and the program up for a case: the servers' faults before they start, the program's
// settings after (starting the servers writes .\server.ini).
void SetUp(e2e::Session& s, const HostileCase& c) {
    if (*c.infoFault)
        s.EditFile("bin/infoserver.ini", [&](std::string t) {
            return e2e::SetIniValue(e2e::SetIniValue(t, "Server", "Fault", c.infoFault), "Server",
                                    "LogRequests", "1");
        });
    if (*c.pushFault)
        s.EditFile("bin/pushserver.ini",
                   [&](std::string t) { return e2e::SetIniValue(t, "Push", "Fault", c.pushFault); });
    s.StartServers();
    for (const auto& option : c.option)
        s.EditFile("bin/server.ini",
                   [&](std::string t) { return e2e::SetIniValue(t, "Option", option.first, option.second); });
    // The login's budget of files is what is tried, not its deadline: a sanitized build's slower program
    // gets the deadline scaled as the harness's waits are (60 s, the default, in a plain build).
    if (std::string(c.infoFault) == "many-big-files")
        s.EditFile("bin/server.ini", [&](std::string t) {
            return e2e::SetIniValue(t, "Option", "LoginDeadline", std::to_string(e2e::Scaled(60000)));
        });
    std::fprintf(stderr, "hostile server: %s\n  bound: %s\n  the user sees: %s\n", c.name, c.bound, c.userSees);
}

// A link the server lets fall silent: the indicator goes offline within the silence limit (plus the
// frame's one-second tick) of the last bytes the server sent (a silent server still answers the first
// heartbeat), then the reconnection's new links bring it back.
void ExpectSilentLinkGivenUp(e2e::Driver& d, TMFrame* f, bool push) {
    auto lastReceive = [&] {
        TRealDataClnt* p = PushClient() ? PushClient()->Client() : nullptr;
        return push ? (p ? p->LastReceive() : 0u) : (InfoClient() ? InfoClient()->LastReceive() : 0u);
    };
    uint32_t last = d.Ui(lastReceive);
    ASSERT_TRUE(d.WaitFor("the indicator to go offline", [&] {
        if (!IndicatorOnline(f)) return true;
        last = std::max(last, lastReceive()); // polled on the UI thread
        return false;
    }, 20000));
    const uint32_t silentFor = d.Ui([&] { return plat::TickCount(); }) - last;
    EXPECT_LE(silentFor, 6000u + 3000u);
    EXPECT_EQ(d.Ui([&] { return f->Panel5->toolTip().toStdString(); }), "未联机");
    d.SaveShot(f, push ? "hostile_push_silent_offline" : "hostile_info_silent_offline");
    ASSERT_TRUE(d.WaitFor("the reconnection", [&] { return IndicatorOnline(f) && LinksUp(); }, 60000));
    // The new links hear from their servers.
    d.Sleep(3000);
    EXPECT_TRUE(d.Ui([&] { return IndicatorOnline(f); }));
}

} // namespace

E2E_TEST(HostileServer, StalledLoginReplyNamesItsStepAndTheNextLoginGoesThrough) {
    e2e::Session s;
    // Both info servers send the first login reply's header and half its body, then nothing.
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        return e2e::SetIniValue(e2e::SetIniValue(t, "Server", "Fault", "stall-mid-login"), "Server",
                                "FaultCount", "1");
    });
    s.StartServers();
    s.EditFile("bin/server.ini",
               [](std::string t) { return e2e::SetIniValue(t, "Option", "ReplyTimeout", "2000"); });
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        TClientRight* login = d.Ui([] { return LoginWindow(); });
        QCheckBox* remember = d.Find<QCheckBox>(
            [](QCheckBox* c) { return c->text() == QString::fromUtf8("记住登录名和密码"); });
        ASSERT_NE(remember, nullptr);
        if (d.Ui([&] { return remember->isChecked(); })) d.Click(remember);
        ASSERT_FALSE(d.Ui([&] { return remember->isChecked(); }));

        d.Login("demo", "demo123");
        const std::string timedOut = "服务器回应超时：登录";
        ASSERT_TRUE(d.WaitFor("the login to time out", [&] {
            return login->LoginEnabled() && login->StatusText().find(timedOut) != std::string::npos;
        }));
        d.SaveShot(login, "login_stalled_reply");
        EXPECT_EQ(d.Ui([] { return LoginWindow(); }), login);

        // Each server stalls once: the next attempts reach a server that answers.
        TMFrame* frame = nullptr;
        for (int attempt = 0; attempt < 2 && !frame; ++attempt) {
            d.Login("demo", "demo123");
            d.WaitFor("the login to end",
                      [&] { return d.Ui([] { return LoginWindow(); }) == nullptr || login->LoginEnabled(); });
            if (!d.Ui([] { return LoginWindow(); })) frame = d.WaitForFrame();
        }
        ASSERT_NE(frame, nullptr);

        const std::string user = d.Ui([] { return NetUserServerIni(); });
        EXPECT_EQ(plat::IniReadString("Server", "UserName", "?", user), "demo");
        EXPECT_EQ(plat::IniReadString("Server", "Password", "?", user), "");
        EXPECT_EQ(plat::IniReadString("Server", "SavePass", "?", user), "0");
    });
}

E2E_TEST(HostileServer, ManyBigFilesStayWithinTheLoginsBudget) {
    e2e::Session s;
    SetUp(s, Case("many big files"));
    const uint64_t before = FolderBytes(s.Path("cfg")) + FolderBytes(s.Path("user"));
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame(120000);
        ASSERT_NE(f, nullptr);
        const int64_t files = d.Ui([] { return InfoClient() ? InfoClient()->ConfigBytes() : -1; });
        const int64_t downloaded = d.Ui([] { return InfoClient() ? InfoClient()->DownloadedBytes() : -1; });
        const int asked = d.Ui([] { return InfoClient() ? InfoClient()->ConfigFilesAsked() : -1; });
        EXPECT_GT(files, kMaxLoginConfigBytes - 4000000);
        EXPECT_LE(files, kMaxLoginConfigBytes);
        EXPECT_LE(downloaded, kMaxLoginDownloadBytes);
        EXPECT_EQ(asked, kMaxLoginConfigFiles);
        const uint64_t after = FolderBytes(s.Path("cfg")) + FolderBytes(s.Path("user"));
        EXPECT_LE(after, before + static_cast<uint64_t>(kMaxLoginDownloadBytes)) << before << " -> " << after;
        EXPECT_GT(after, before + 4000000u); // the budget was used, so the bound was met, not missed
        for (const auto& e : std::filesystem::recursive_directory_iterator(s.Path("cfg")))
            EXPECT_EQ(e.path().filename().string().find("big"), std::string::npos) << e.path();
        EXPECT_TRUE(d.Ui([] { return Logged("configuration file refused: big4_option.xml"); }));
        EXPECT_TRUE(d.Ui([] { return Logged("configuration file refused: SQS_big_option.xml"); }));
        EXPECT_TRUE(d.Ui([] { return Logged("over what this login may still download"); }));
        EXPECT_TRUE(d.Ui([] { return Logged("more than 64 files in one login"); }));
        EXPECT_TRUE(d.WaitFor("the indicator online", [&] { return IndicatorOnline(f); }));
        d.SaveShot(f, "hostile_many_big_files");
    });
}

E2E_TEST(HostileServer, UnrequestedRepliesAreDroppedAndCounted) {
    e2e::Session s;
    SetUp(s, Case("unrequested replies"));
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        const std::string bonds = s.Path("cfg/BondsInfo.dat");
        const std::string bondsBefore = FileBytes(bonds);
        const auto mtimeBefore = std::filesystem::last_write_time(bonds);
        const long rssBefore = d.Ui([] { return ResidentKb(); });
        // The server floods the link at the first heartbeat, which comes when the link has been quiet.
        ASSERT_TRUE(d.WaitFor(
            "3000 unrequested replies",
            [] { return InfoClient() && InfoClient()->UnrequestedReplies() >= 3000; }, 90000));
        EXPECT_EQ(FileBytes(bonds), bondsBefore);
        EXPECT_EQ(std::filesystem::last_write_time(bonds), mtimeBefore);
        const long rssAfter = d.Ui([] { return ResidentKb(); });
        EXPECT_LT(rssAfter - rssBefore, 20 * 1024) << rssBefore << " kB -> " << rssAfter << " kB";
        EXPECT_TRUE(d.Ui([] { return Logged("unrequested type-121 reply dropped (3000 so far)") ||
                                     Logged("unrequested type-121 reply dropped (2001 so far)"); }));
        // The link is kept and goes on answering.
        EXPECT_TRUE(d.WaitFor("the links up", [&] { return LinksUp() && IndicatorOnline(f); }));
        d.SaveShot(f, "hostile_unrequested_replies");
    });
}

E2E_TEST(HostileServer, APacketEveryFewSecondsMeetsTheLoginDeadline) {
    e2e::Session s;
    SetUp(s, Case("a packet every few seconds"));
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        TClientRight* login = d.Ui([] { return LoginWindow(); });
        const auto start = std::chrono::steady_clock::now();
        d.Login("demo", "demo123");
        const std::string reason = "提示: 登录超时：更新配置文件 sysdnlst.ini";
        ASSERT_TRUE(d.WaitFor("the login deadline", [&] {
            return login->LoginEnabled() && login->StatusText().find("登录超时") != std::string::npos;
        }, 40000));
        const double took = SecondsSince(start);
        EXPECT_LE(took, 10.0 + e2e::Scaled(5000) / 1000.0);
        EXPECT_EQ(d.Ui([&] { return login->StatusText(); }), reason);
        d.SaveShot(login, "hostile_login_deadline");
        // Nothing replaces the reason, and the user may browse offline.
        d.Sleep(6000);
        EXPECT_EQ(d.Ui([&] { return login->StatusText(); }), reason);
        QPushButton* offline = d.Ui([&] { return LoginWindowButton(login, "脱机浏览"); });
        ASSERT_NE(offline, nullptr);
        ASSERT_TRUE(d.Ui([&] { return offline->isEnabled(); }));
        d.ClickLater(offline);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the offline warning", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }));
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(d.Ui([&] { return IndicatorOnline(f); }));
    });
}

E2E_TEST(HostileServer, SilentPushLinkIsGivenUpAndReconnected) {
    e2e::Session s;
    SetUp(s, Case("silence after the login (push)"));
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ExpectSilentLinkGivenUp(d, f, true);
    });
}

E2E_TEST(HostileServer, SilentInfoLinkIsGivenUpAndReconnected) {
    e2e::Session s;
    SetUp(s, Case("silence after the login (info)"));
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the indicator online", [&] { return IndicatorOnline(f); }));
        ExpectSilentLinkGivenUp(d, f, false);
    });
}

E2E_TEST(HostileServer, HalfAFrameThenSilenceIsGivenUpAndReconnected) {
    e2e::Session s;
    SetUp(s, Case("half a frame then silence"));
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ExpectSilentLinkGivenUp(d, f, true);
    });
}

// A push link whose first frames are followed by a compressed frame no decoder opens: the program closes
// that link (it never reads past the frame), lives on, takes the links up again, and the quotes of the
// new link reach the store.
E2E_TEST(HostileServer, AnUnreadablePushFrameClosesTheLinkAndTheReconnectionBringsTheQuotes) {
    e2e::Session s;
    SetUp(s, Case("an unreadable compressed frame (push)"));
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the link closed and taken up again",
                              [&] { return f->Link->Relogins() >= 1 && IndicatorOnline(f) && LinksUp(); }, 60000));
        auto updates = [&] {
            TRealDataClnt* p = PushClient() ? PushClient()->Client() : nullptr;
            return p ? p->Stats().updates : uint64_t{0};
        };
        ASSERT_TRUE(d.WaitFor("quotes on the new link", [&] { return updates() > 0; }, 30000));
        TRealDataClnt* p = d.Ui([] { return PushClient() ? PushClient()->Client() : nullptr; });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(d.Ui([&] { return p->Stats().badFrames; }), 0u) << "the new link reads every frame";
        EXPECT_TRUE(d.Ui([&] { return p->ReadingThreadRunning(); }));
    });
}

// A push server that sends its quote frames plain, LZW and zlib compressed in turn: the link's reading
// thread opens both kinds and the quotes reach the store; no frame is refused.
E2E_TEST(HostileServer, CompressedPushFramesOfBothKindsBringTheQuotes) {
    e2e::Session s({.chinaTime = 101500}); // the market trades
    s.EditFile("bin/pushserver.ini",
               [](std::string t) { return e2e::SetIniValue(t, "Push", "Compression", "3"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor(
            "the links up", [&] { return LinksUp() && IndicatorOnline(f); }, 60000));
        auto stats = [&] {
            TRealDataClnt* p = PushClient() ? PushClient()->Client() : nullptr;
            return p ? p->Stats() : PushRecordStats{};
        };
        const uint64_t first = d.Ui([&] { return stats().records; });
        // The server's frames take the three kinds in turn, its time frame once a second among them: the
        // records of six more frames have come through each kind.
        ASSERT_TRUE(d.WaitFor(
            "the records of six frames", [&] { return stats().records >= first + 6; }, 60000));
        ASSERT_TRUE(d.WaitFor(
            "quotes in the store", [&] { return stats().updates > 0; }, 60000));
        TRealDataClnt* p = d.Ui([] { return PushClient() ? PushClient()->Client() : nullptr; });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(d.Ui([&] { return p->Stats().badFrames; }), 0u);
        EXPECT_TRUE(d.Ui([&] { return p->ReadingThreadRunning(); }));
        EXPECT_NE(d.Ui([] { return GetDecompressChoice(); }), 0) << "a compressed body was opened";
        EXPECT_EQ(d.Ui([] { return GetLinkState(); }), 3);
    });
}

// A push server that refuses the link at the start while the login goes through: the user is told, the
// frame starts without a push link (none is left half-open); connecting
// again through the 系统 menu brings the links back once the server is there.
E2E_TEST(HostileServer, PushLinkRefusedAtTheStartIsToldAndConnectingAgainBringsItBack) {
    e2e::Session s;
    s.StartServers();
    s.Push().Stop();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the push link's failure", [&] { return (box = d.Find<QMessageBox>()) != nullptr; },
                              60000));
        EXPECT_EQ(d.Ui([&] { return box->text().toStdString(); }), "连接服务器失败，无法取得即时数据。  ");
        EXPECT_EQ(d.Ui([&] { return box->windowTitle().toStdString(); }), "网络错误");
        d.SaveShot(box, "hostile_push_refused_at_start");
        d.Click(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(d.Ui([] { return GetLinkState(); }), 1); // the info link alone
        EXPECT_FALSE(d.Ui([&] { return IndicatorOnline(f); }));
        ASSERT_TRUE(s.Push().Start());
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "连接主站(&C)"}));
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitFor("the links up", [&] { return LinksUp() && IndicatorOnline(f); }, 60000));
        EXPECT_EQ(d.Ui([] { return GetLinkState(); }), 3);
    });
}

// A refused login keeps its reason: the login window's connection timer, which would say
// "连接服务器超时" 5 s after the connection began, ends with the login.
E2E_TEST(HostileServer, RefusedLoginKeepsItsReason) {
    e2e::Session s;
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        TClientRight* login = d.Ui([] { return LoginWindow(); });
        const auto start = std::chrono::steady_clock::now();
        d.Login("demo", "wrong");
        const std::string reason = "提示: 密码错误。";
        ASSERT_TRUE(d.WaitFor("the refusal", [&] { return login->StatusText() == reason; }));
        d.Sleep(static_cast<int>(std::max(0.0, 8.0 - SecondsSince(start)) * 1000) + 200);
        EXPECT_EQ(d.Ui([&] { return login->StatusText(); }), reason);
        EXPECT_TRUE(d.Ui([&] { return login->LoginEnabled(); }));
    });
}

// Links planted where the start-up check probes the program folder and the user data folder: their
// targets keep their bytes and the links stay as they were.
E2E_TEST(HostileServer, WriteProbeLeavesAPlantedLinksTargetIntact) {
    e2e::Session s;
    s.WriteFile("keep-bin.txt", "program folder target\n");
    s.WriteFile("keep-user.txt", "user folder target\n");
    std::filesystem::create_symlink(s.Path("keep-bin.txt"), s.Path("bin/___wt___.dat"));
    std::filesystem::create_symlink(s.Path("keep-user.txt"), s.Path("user/___wt___.dat"));
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        d.Login("demo", "demo123");
        ASSERT_NE(d.WaitForFrame(), nullptr);
    });
    EXPECT_EQ(s.ReadFile("keep-bin.txt"), "program folder target\n");
    EXPECT_EQ(s.ReadFile("keep-user.txt"), "user folder target\n");
    EXPECT_TRUE(std::filesystem::is_symlink(s.Path("bin/___wt___.dat")));
    EXPECT_TRUE(std::filesystem::is_symlink(s.Path("user/___wt___.dat")));
}

namespace {

// A server that has answered heartbeats on an earlier link of the run and says nothing on a new one (push:
// not a byte after the login; info: its first replies, then nothing, heartbeats never answered) loses the
// new link at the silence limit, as the link of a server that stops answering does. The first link's
// heartbeat goes out a third of the limit after the link started, however busy the link.
void ExpectNewSilentLinkGivenUp(bool push) {
    e2e::Session s;
    s.StartServers();
    s.EditFile("bin/server.ini",
               [](std::string t) { return e2e::SetIniValue(t, "Option", "LinkSilence", "6000"); });
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        auto answered = [&] {
            TRealDataClnt* p = PushClient() ? PushClient()->Client() : nullptr;
            return push ? p && p->HeartbeatAnswered() : InfoClient() && InfoClient()->HeartbeatAnswered();
        };
        ASSERT_TRUE(d.WaitFor("the server answers the link's first heartbeat", answered, 30000));
        // The server comes back hostile for one login: the reconnection's link meets it.
        e2e::ServerProcess& server = push ? s.Push() : s.Info();
        server.Stop();
        const std::string ini = push ? "bin/pushserver.run.ini" : "bin/infoserver.run.ini";
        const std::string section = push ? "Push" : "Server";
        s.EditFile(ini, [&](std::string t) {
            return e2e::SetIniValue(e2e::SetIniValue(t, section, "Fault", "heartbeats-unanswered"), section,
                                    "FaultCount", "1");
        });
        ASSERT_TRUE(d.WaitFor("the link lost", [&] { return !IndicatorOnline(f); }, 30000));
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(d.WaitFor("the reconnection's links", [&] { return IndicatorOnline(f) && LinksUp(); }, 60000));
        ExpectSilentLinkGivenUp(d, f, push);
    });
}

} // namespace

E2E_TEST(HostileServer, ANewPushLinkSilentFromItsFirstSecondIsGivenUp) {
    ExpectNewSilentLinkGivenUp(true);
}

E2E_TEST(HostileServer, ANewInfoLinkSilentFromItsStartIsGivenUp) {
    ExpectNewSilentLinkGivenUp(false);
}

// A push server that sends an oversized frame at every login: each new link is closed at once, and the
// reconnection takes the links up again only after pauses that double (2 s, 4 s, 8 s, ...), not once a
// second (21 links in 20 s).
E2E_TEST(HostileServer, APushServerBreakingEveryLinkIsRetriedAfterGrowingPauses) {
    e2e::Session s;
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return e2e::SetIniValue(e2e::SetIniValue(t, "Push", "Fault", "oversize-at-login"), "Push",
                                "FaultCount", "1000");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("a second short link", [&] { return f->Link->ShortLinks() >= 2; }, 60000));
        const int before = d.Ui([&] { return f->Link->Relogins(); });
        const auto from = std::chrono::steady_clock::now();
        d.Sleep(30000);
        const int relogins = d.Ui([&] { return f->Link->Relogins(); }) - before;
        const int shortLinks = d.Ui([&] { return f->Link->ShortLinks(); });
        std::fprintf(stderr, "%d re-logins in %.1f s, %d short links in a row\n", relogins, SecondsSince(from),
                     shortLinks);
        // Pauses of 2, 4, 8 and 16 s: a few links in these 30 s, where one a second made 30.
        EXPECT_GE(relogins, 1);
        EXPECT_LE(relogins, 5);
        EXPECT_GE(shortLinks, 3);
        EXPECT_LE(d.Ui([&] { return f->Link->PauseMs(); }), LinkControl::kMaxPauseMs);
    });
}
