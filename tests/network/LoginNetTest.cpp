// Login-time network pieces against local peers: the HTTP downloader and news list check, the speed
// probe against two servers of different delay, the password change request, the account library over
// its account server, and the login and re-login threads.
#include "../../sim/accountserver/AccountServer.h"
#include "../../sim/httppeer/HttpPeer.h"
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/proxy/TestProxy.h"
#include "LoginSupport.h"
#include "TempDir.h"
#include "network/AccountVerify.h"
#include "network/HttpGet.h"
#include "network/LoginRecords.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/NetRecords.h"
#include "network/PasswordStore.h"
#include "network/RequestQueue.h"
#include "network/SpeedTest.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

sim::InfoServerConfig Config(int delayMs = 0) { return DemoServerConfig(0, delayMs); }

class LoginNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        ASSERT_TRUE(PrepareLoginFolder(dir_));
        saved_ = Steps();
        Steps().makePushClient = {}; // the info link alone; the push link has tests of its own
        window_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            messages_.push_back({msg, w, l});
            if (msg == WM_LOGIN_FAILED) delete[] reinterpret_cast<char*>(w);
            return plat::LResult(0);
        });
        plat::IniWriteString("SpeedTest", "TestInterval", "50", ".\\server.ini");
        plat::IniWriteString("SpeedTest", "SpeedTestCount", "3", ".\\server.ini");
    }
    void TearDown() override {
        DeleteInfoClient();
        DeletePushClient();
        plat::DestroyWindow(window_);
        DestroySocketWindow();
        Steps() = saved_;
        SetPasswordKeyFile("");
        SetPasswordDecoder({});
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }
    void UseServer(uint16_t port, const char* password = "demo123") {
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "Port", port, ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        WriteProtectedPassword("Server", "Password", password, NetUserServerIni());
    }
    // Pumps messages until one of msg arrives or the time is up.
    bool WaitFor(uint32_t msg, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            plat::ProcessPendingMessages();
            for (const auto& m : messages_)
                if (m.msg == msg) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    struct Msg {
        uint32_t msg;
        plat::WParam w;
        plat::LParam l;
    };
    TempDir dir_;
    std::string oldDir_;
    LoginSteps saved_;
    plat::WndHandle window_ = 0;
    std::vector<Msg> messages_;
};

TEST_F(LoginNetTest, HttpDownloadReplacesTargetOnlyAfterACompleteCheckedBody) {
    sim::HttpPeer peer;
    ASSERT_TRUE(peer.Start());
    SetHttpPort(peer.Port());
    SetBrowserProxySource([] { return BrowserProxy{true, "proxy"}; }); // no port: goes direct
    const std::string good = "[Group1]\ns1=127.0.0.1\ns2=10.1.2.3\n[Group2]\ns1=10.0.0.9\n";
    dir_.Write("cfg/webnews.ini", "old");
    // The session's runtime folder, where the private temporary folder goes.
    std::filesystem::create_directories(dir_.Path() + "/run");
    ::chmod((dir_.Path() + "/run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", (dir_.Path() + "/run").c_str(), 1);
    struct Case {
        sim::HttpFault fault;
        std::string body;
        bool check;
        int result;
        std::string target;
    } cases[] = {
        {sim::HttpFault::NotFound, good, true, 0, "old"},
        {sim::HttpFault::NoLength, good, true, 0, "old"},
        {sim::HttpFault::EndsEarly, good, true, 0, "old"},
        {sim::HttpFault::None, "[Group1]\ns1=127.0.1\n", true, 1, "old"},  // three-part address
        {sim::HttpFault::None, "[Group1]\ns1=10.9.9.9\n", true, 1, "old"}, // does not name its server
        {sim::HttpFault::None, good + std::string(1 << 20, ';'), true, 0, "old"}, // far too big for a list
        {sim::HttpFault::None, good, true, 1, good},
    };
    for (const Case& c : cases) {
        peer.SetFault(c.fault);
        peer.SetPage("/webnews.html", c.body);
        EXPECT_EQ(HttpGetFile("127.0.0.1", "webnews.html", "..\\cfg\\webnews.ini", 3000, c.check), c.result);
        EXPECT_EQ(dir_.Read("cfg/webnews.ini"), c.target);
    }
    EXPECT_NE(peer.LastRequest().find("GET /webnews.html HTTP/1.0\r\n"), std::string::npos);
    // No temporary file is left behind, in the program folder or the private temporary folder.
    for (const std::string& folder : {dir_.Path() + "/bin", dir_.Path() + "/run/xemo"})
        for (const auto& f : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();
    SetBrowserProxySource({});
    SetHttpPort(80);
}

TEST_F(LoginNetTest, NewsPickerStoresTheServerThatAnswered) {
    sim::HttpPeer peer;
    ASSERT_TRUE(peer.Start());
    SetHttpPort(peer.Port());
    SetBrowserProxySource([] { return BrowserProxy{}; });
    const std::string list = "[Group1]\ns1=HTTP://127.0.0.1/news/\n";
    dir_.Write("cfg/webnews.ini", list);
    peer.SetPage("/webnews.html", "[Group1]\ns1=127.0.0.1\ns2=127.0.0.2\n");
    PickNewsServer();
    plat::IniFlushCache();
    EXPECT_EQ(plat::IniReadString("News", "URL", "", "..\\cfg\\Setting.ini"), "127.0.0.1");
    EXPECT_NE(dir_.Read("cfg/webnews.ini").find("127.0.0.2"), std::string::npos);
    SetBrowserProxySource({});
    SetHttpPort(80);
}

TEST_F(LoginNetTest, SpeedProbeOrdersServersByDelay) {
    sim::InfoServer fast(Config(0)), slow(Config(120));
    ASSERT_TRUE(fast.Start());
    ASSERT_TRUE(slow.Start());
    TNormalClnt a, b;
    int fastMs = a.ProbeSpeed("127.0.0.1", fast.Port());
    int slowMs = b.ProbeSpeed("127.0.0.1", slow.Port());
    ASSERT_GE(fastMs, 0);
    EXPECT_GE(slowMs, 110);
    EXPECT_LT(fastMs, slowMs);

    // Threads report once each; a stopped probe reports a failure.
    ServerEntry e{};
    std::strcpy(e.address, "127.0.0.1");
    e.port = slow.Port();
    NetSpeedTestThread t(window_, 4, e);
    t.Start();
    t.Stop();
    ASSERT_TRUE(WaitFor(WM_SPEEDTEST_RESULT));
    EXPECT_EQ(static_cast<intptr_t>(messages_.back().w), -1);
    EXPECT_EQ(messages_.back().l, 4);
}

// The login window's speed test measures the servers with clients of its own while a session may be
// logged in (a re-login keeps the push link and its rights): a probe run to its end or stopped half-way
// leaves the account's rights as they are and tells the frame of no closed link.
TEST_F(LoginNetTest, ASpeedTestLeavesTheLoggedInRightsAndLinksAlone) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    const plat::WndHandle oldFrame = NetMainFrame();
    SetNetMainFrame(window_);
    struct Case {
        const char* what;
        bool toItsEnd;
    } cases[] = {{"measured to the end", true}, {"stopped half-way", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t news[16];
        std::memset(news, 0xFF, sizeof news);
        SetAccountRights(nullptr, 0, news);
        ASSERT_TRUE(IsNewsTypeAllowed(1));
        messages_.clear();
        ServerEntry e{};
        std::strcpy(e.address, "127.0.0.1");
        e.port = server.Port();
        {
            NetSpeedTestThread t(window_, 2, e);
            t.Start();
            if (c.toItsEnd) {
                ASSERT_TRUE(WaitFor(WM_SPEEDTEST_RESULT));
                EXPECT_GT(static_cast<intptr_t>(messages_.back().w), 0);
            }
            t.Stop();
        }
        ASSERT_TRUE(WaitFor(WM_SPEEDTEST_RESULT));
        plat::ProcessPendingMessages();
        EXPECT_TRUE(IsNewsTypeAllowed(1)) << "the logged-in account's rights were cleared";
        const bool toldClosed = std::any_of(messages_.begin(), messages_.end(),
                                            [](const Msg& m) { return m.msg == WM_LINK_STATE; });
        EXPECT_FALSE(toldClosed) << "the frame was told a link closed";
    }
    ClearAccountRights();
    SetNetMainFrame(oldFrame);
}

TEST_F(LoginNetTest, SpeedProbeFailsOnUnreachableServerAndZeroCount) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    uint16_t port = server.Port();
    TNormalClnt c;
    plat::IniWriteString("SpeedTest", "SpeedTestCount", "0", ".\\server.ini");
    EXPECT_EQ(c.ProbeSpeed("127.0.0.1", port), -1);
    server.Stop();
    TNormalClnt d;
    plat::IniWriteString("SpeedTest", "SpeedTestCount", "3", ".\\server.ini");
    EXPECT_EQ(d.ProbeSpeed("127.0.0.1", port), -1);
    // The client says why, as a login does.
    EXPECT_EQ(plat::GbkToUtf8(d.GetErrorText()), "服务器连接失败。");
}

// A probe that cannot even make its socket (no descriptor left to the process) says the network could
// not be started.
TEST_F(LoginNetTest, SpeedProbeWithoutASocketSaysTheNetworkCouldNotStart) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The text conversion loads its tables once per thread: loaded before, it needs no descriptor then.
    ASSERT_EQ(plat::GbkToUtf8(plat::Utf8ToGbk("网络初始化失败。")), "网络初始化失败。");
    const int lowest = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    TNormalClnt c;
    int result = 0;
    {
        // No descriptor from the lowest free one on, for the probe alone.
        rlimit tight = old;
        tight.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        result = c.ProbeSpeed("127.0.0.1", 1);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), "网络初始化失败。");
}

TEST_F(LoginNetTest, PasswordChangeThroughInfoServerRefusesWrongOldPassword) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    for (const char* stored : {"wrong1", "demo123"}) {
        UseServer(server.Port(), stored);
        TNormalClnt c;
        // The login itself uses the stored password, so log in right and only then store the other one.
        WriteProtectedPassword("Server", "Password", "demo123", NetUserServerIni());
        ASSERT_EQ(c.ConnectAndLogin(0), 0);
        WriteProtectedPassword("Server", "Password", stored, NetUserServerIni());
        INFOREQ r{};
        r.kind = REQ_CHANGE_PASSWORD;
        std::strcpy(r.code, "newpass7");
        ASSERT_GT(c.SendRequest(r), 0);
        ASSERT_TRUE(c.ReadHeader());
        ASSERT_GE(c.ReadBody(), 0);
        if (std::string(stored) == "wrong1") {
            EXPECT_EQ(c.CurrentHead().type, INFO_TYPE_ERROR);
            EXPECT_EQ(server.PasswordOf("demo"), "demo123");
        } else {
            EXPECT_EQ(c.CurrentHead().type, 30);
            EXPECT_EQ(server.PasswordOf("demo"), "newpass7");
        }
    }
}

TEST_F(LoginNetTest, AccountLibraryChecksAccountsOfTheInfoServer) {
    AccountLibrary::ResetForTest(RVACCOUNT_DIR);
    ASSERT_TRUE(AccountLibrary::Load());
    ASSERT_NE(AccountLibrary::Verify(), nullptr);
    ASSERT_NE(AccountLibrary::Modify(), nullptr);
    sim::InfoServer info(Config());
    ASSERT_TRUE(info.Start());
    sim::AccountServer accounts({[&](const std::string& u, const std::string& p, std::string* t) {
                                     return info.VerifyAccount(u, p, t);
                                 },
                                 [&](const std::string& u, const std::string& o, const std::string& n,
                                     std::string* t) { return info.ChangeAccountPassword(u, o, n, t); }});
    ASSERT_TRUE(accounts.Start());
    plat::IniWriteString("Server", "LoginServer", "127.0.0.1", ".\\server.ini");
    plat::IniWriteInt("Server", "LoginPort", accounts.Port(), ".\\server.ini");

    AccountOutcome ok = RunAccountCheck(AccountAction::Verify, "demo", "demo123", "");
    EXPECT_EQ(ok.code, 0);
    AccountOutcome refused = RunAccountCheck(AccountAction::Verify, "demo", "nope", "");
    EXPECT_LT(refused.code, 0);
    EXPECT_EQ(plat::GbkToUtf8(refused.message), sim::kTextWrongPassword);
    AccountOutcome badChange = RunAccountCheck(AccountAction::ChangePassword, "demo", "nope", "abcdef1");
    EXPECT_LT(badChange.code, 0);
    EXPECT_EQ(plat::GbkToUtf8(badChange.message), sim::kTextOldPasswordWrong);
    AccountOutcome changed = RunAccountCheck(AccountAction::ChangePassword, "demo", "demo123", "abcdef1");
    EXPECT_EQ(changed.code, 0);
    EXPECT_EQ(info.PasswordOf("demo"), "abcdef1");
    AccountLibrary::ResetForTest("");
}

// A check through a proxy or the relay channel opens a link of its own: the logged-in account's rights
// (here its news rights) stay as the login left them, so the lists go on subscribing.
TEST_F(LoginNetTest, AnAccountCheckThroughAProxyOrTheRelayLeavesTheLoginsRights) {
    AccountLibrary::ResetForTest(RVACCOUNT_DIR);
    ASSERT_TRUE(AccountLibrary::Load());
    sim::InfoServer info(Config());
    ASSERT_TRUE(info.Start());
    sim::AccountServer accounts({[&](const std::string& u, const std::string& p, std::string* t) {
                                     return info.VerifyAccount(u, p, t);
                                 },
                                 [&](const std::string& u, const std::string& o, const std::string& n,
                                     std::string* t) { return info.ChangeAccountPassword(u, o, n, t); }});
    ASSERT_TRUE(accounts.Start());
    plat::IniWriteString("Server", "LoginServer", "127.0.0.1", ".\\server.ini");
    plat::IniWriteInt("Server", "LoginPort", accounts.Port(), ".\\server.ini");
    struct Case {
        const char* what;
        sim::ProxyKind kind;
    } cases[] = {{"SOCKS5 proxy", sim::ProxyKind::Socks5}, {"relay channel", sim::ProxyKind::Relay}};
    const std::string f = NetUserServerIni();
    std::string password = "demo123";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ProxyConfig pc;
        pc.kind = c.kind;
        pc.relayTargetPort = accounts.Port();
        sim::TestProxy proxy(pc);
        ASSERT_TRUE(proxy.Start());
        const bool relay = c.kind == sim::ProxyKind::Relay;
        plat::IniWriteInt("ProxyServer", "UseProxy", relay ? 0 : 1, f);
        plat::IniWriteString("ProxyServer", "Address", "127.0.0.1", f);
        plat::IniWriteInt("ProxyServer", "Port", proxy.Port(), f);
        plat::IniWriteInt("ProxyServer", "CertUser", 0, f);
        plat::IniWriteInt("ProxyServer", "VerirEde", relay ? 1 : 0, f);
        plat::IniWriteString("Server", "GC", relay ? "127.0.0.1" : "", ".\\server.ini");
        plat::IniWriteInt("Server", "GCPort", relay ? proxy.Port() : 0, ".\\server.ini");
        uint8_t news[16];
        std::memset(news, 0xFF, sizeof news);
        SetAccountRights(nullptr, 0, news);
        ASSERT_TRUE(IsNewsTypeAllowed(1));
        const std::string next = password == "demo123" ? "abcdef1" : "demo123";
        AccountOutcome changed = RunAccountCheck(AccountAction::ChangePassword, "demo", password, next);
        EXPECT_EQ(changed.code, 0) << plat::GbkToUtf8(changed.message);
        EXPECT_EQ(info.PasswordOf("demo"), next);
        password = next;
        EXPECT_GE(proxy.Tunnels(), 1);
        EXPECT_TRUE(IsNewsTypeAllowed(1)) << "the logged-in account's rights were cleared";
    }
    ClearAccountRights();
    AccountLibrary::ResetForTest("");
}

// A check whose link goes through the proxy or the relay but whose account server never answers fails
// with (9); closing its own link must not tell the frame that a link closed, or the frame would drop the
// logged-in info client.
TEST_F(LoginNetTest, AFailedAccountCheckThroughAProxyOrTheRelayTellsTheFrameOfNoClosedLink) {
    AccountLibrary::ResetForTest(RVACCOUNT_DIR);
    ASSERT_TRUE(AccountLibrary::Load());
    // An account server that takes the link (the listen queue does) and never reads or answers.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t silentPort = ntohs(a.sin_port);
    plat::IniWriteString("Server", "LoginServer", "127.0.0.1", ".\\server.ini");
    plat::IniWriteInt("Server", "LoginPort", silentPort, ".\\server.ini");
    const plat::WndHandle oldFrame = NetMainFrame();
    SetNetMainFrame(window_);
    SetRelayAcceptTimeout(1500);
    struct Case {
        const char* what;
        sim::ProxyKind kind;
    } cases[] = {{"SOCKS5 proxy", sim::ProxyKind::Socks5}, {"relay channel", sim::ProxyKind::Relay}};
    const std::string f = NetUserServerIni();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ProxyConfig pc;
        pc.kind = c.kind;
        pc.relayTargetPort = silentPort;
        sim::TestProxy proxy(pc);
        ASSERT_TRUE(proxy.Start());
        const bool relay = c.kind == sim::ProxyKind::Relay;
        plat::IniWriteInt("ProxyServer", "UseProxy", relay ? 0 : 1, f);
        plat::IniWriteString("ProxyServer", "Address", "127.0.0.1", f);
        plat::IniWriteInt("ProxyServer", "Port", proxy.Port(), f);
        plat::IniWriteInt("ProxyServer", "CertUser", 0, f);
        plat::IniWriteInt("ProxyServer", "VerirEde", relay ? 1 : 0, f);
        plat::IniWriteString("Server", "GC", relay ? "127.0.0.1" : "", ".\\server.ini");
        plat::IniWriteInt("Server", "GCPort", relay ? proxy.Port() : 0, ".\\server.ini");
        messages_.clear();
        AccountOutcome failed = RunAccountCheck(AccountAction::ChangePassword, "demo", "demo123", "abcdef1");
        EXPECT_LT(failed.code, 0);
        EXPECT_GE(proxy.Tunnels(), 1);
        plat::ProcessPendingMessages();
        const bool toldClosed = std::any_of(messages_.begin(), messages_.end(),
                                            [](const Msg& m) { return m.msg == WM_LINK_STATE && m.w == 0; });
        EXPECT_FALSE(toldClosed) << "the frame was told a link closed";
    }
    SetRelayAcceptTimeout(10000);
    SetNetMainFrame(oldFrame);
    ::close(silent);
    AccountLibrary::ResetForTest("");
}

TEST_F(LoginNetTest, LoginThreadReportsDoneOrFailureWithCode) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    LoginSteps saved = Steps();
    Steps().loadMarkets = [](plat::WndHandle) { return true; };
    UseServer(server.Port());
    {
        LoginThread t(window_, false);
        t.Start();
        ASSERT_TRUE(WaitFor(WM_LOGIN_DONE));
        t.Stop();
    }
    EXPECT_EQ(GetLinkState() & 1, 1);
    EXPECT_TRUE(InfoClient()->IsAsync());
    DeleteInfoClient();
    messages_.clear();
    uint16_t port = server.Port();
    server.Stop();
    UseServer(port);
    {
        LoginThread t(window_, false);
        t.Start();
        ASSERT_TRUE(WaitFor(WM_LOGIN_FAILED));
        t.Stop();
    }
    auto failed = std::find_if(messages_.begin(), messages_.end(),
                               [](const Msg& m) { return m.msg == WM_LOGIN_FAILED; });
    EXPECT_EQ(failed->l, 2);
    EXPECT_EQ(InfoClient(), nullptr);
    Steps() = saved;
}

// A push link that records what the login and the frame do with it.
struct PushProbe {
    std::mutex mutex;
    std::condition_variable opened;
    bool openResult = true;
    std::string user;
    int opens = 0, connects = 0, starts = 0, closes = 0, deleted = 0;
};

class ProbePush : public PushLink {
public:
    explicit ProbePush(PushProbe& p) : p_(p) {}
    ~ProbePush() override {
        std::lock_guard<std::mutex> lock(p_.mutex);
        ++p_.deleted;
    }
    bool ConnectAndLogin(const char*, const char*) override {
        std::lock_guard<std::mutex> lock(p_.mutex);
        ++p_.connects;
        return open_ = true;
    }
    bool Open(const char* user, const char*) override {
        {
            std::lock_guard<std::mutex> lock(p_.mutex);
            ++p_.opens;
            p_.user = user;
            open_ = p_.openResult;
        }
        p_.opened.notify_all();
        return open_;
    }
    bool StartReceiving() override {
        std::lock_guard<std::mutex> lock(p_.mutex);
        ++p_.starts;
        return open_;
    }
    void CloseSocket() override {
        std::lock_guard<std::mutex> lock(p_.mutex);
        ++p_.closes;
        open_ = false;
    }
    bool Connected() const override { return open_; }

private:
    PushProbe& p_;
    std::atomic<bool> open_{false};
};

// The start's login opens the push link while the markets load (the loader sees it opened before it
// returns); the frame then lets the link's data in, or reports the failed opening without trying again;
// a login that fails afterwards leaves no push link behind.
TEST_F(LoginNetTest, PushLinkOpensWhileTheMarketsLoadAndAFailedLoginLeavesNone) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    UseServer(server.Port());
    struct Case {
        const char* name;
        bool pushOpens;
        bool marketsLoad;
        uint32_t outcome;
        bool linkKept;
        bool frameStartsLink;
    } cases[] = {
        {"both up", true, true, WM_LOGIN_DONE, true, true},
        {"push refused", false, true, WM_LOGIN_DONE, true, false},
        {"markets failed", true, false, WM_LOGIN_FAILED, false, false},
        {"both failed", false, false, WM_LOGIN_FAILED, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PushProbe probe;
        probe.openResult = c.pushOpens;
        bool openedWhileLoading = false;
        Steps().makePushClient = [&] { return std::make_unique<ProbePush>(probe); };
        Steps().loadMarkets = [&](plat::WndHandle) {
            std::unique_lock<std::mutex> lock(probe.mutex);
            openedWhileLoading =
                probe.opened.wait_for(lock, std::chrono::seconds(10), [&] { return probe.opens > 0; });
            return c.marketsLoad;
        };
        messages_.clear();
        {
            LoginThread t(window_, false);
            t.Start();
            ASSERT_TRUE(WaitFor(c.outcome));
            t.Stop();
        }
        EXPECT_TRUE(openedWhileLoading);
        EXPECT_EQ(probe.user, "demo");
        PushLink* push = PushClient();
        ASSERT_EQ(push != nullptr, c.linkKept);
        if (push) {
            EXPECT_EQ(StartPushLink(*push), c.frameStartsLink);
            EXPECT_EQ(probe.starts, c.pushOpens ? 1 : 0);
            EXPECT_EQ(probe.connects, 0); // the login's attempt stands
            DeletePushClient();
        } else {
            EXPECT_EQ(probe.closes, 1);
        }
        EXPECT_EQ(probe.opens, 1);
        EXPECT_EQ(probe.deleted, 1);
        DeleteInfoClient();
    }
}

// The login window's time-out closes the links' sockets on the UI thread while the login fails on its
// thread: the push link the failed login deletes is not deleted while its socket is being closed.
TEST_F(LoginNetTest, AFailingLoginDeletesNoLinkWhileTheWindowClosesItsSocket) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    UseServer(server.Port());
    struct Watch {
        std::mutex mutex;
        std::condition_variable changed;
        bool loading = false, closing = false, deleted = false, deletedDuringClose = false;
    } watch;
    class ClosingPush : public PushLink {
    public:
        ClosingPush(Watch& w, std::thread::id ui) : w_(w), ui_(ui) {}
        ~ClosingPush() override {
            std::lock_guard<std::mutex> lock(w_.mutex);
            w_.deleted = true;
            w_.changed.notify_all();
        }
        bool ConnectAndLogin(const char*, const char*) override { return true; }
        bool Open(const char*, const char*) override { return true; }
        bool Connected() const override { return true; }
        void CloseSocket() override {
            if (std::this_thread::get_id() != ui_) return;
            // The window's close: the login now fails, and its deletion of this link has to wait.
            std::unique_lock<std::mutex> lock(w_.mutex);
            w_.closing = true;
            w_.changed.notify_all();
            w_.deletedDuringClose =
                w_.changed.wait_for(lock, std::chrono::milliseconds(500), [&] { return w_.deleted; });
        }

    private:
        Watch& w_;
        std::thread::id ui_;
    };
    const std::thread::id ui = std::this_thread::get_id();
    Steps().makePushClient = [&] { return std::make_unique<ClosingPush>(watch, ui); };
    Steps().loadMarkets = [&](plat::WndHandle) {
        std::unique_lock<std::mutex> lock(watch.mutex);
        watch.loading = true;
        watch.changed.notify_all();
        watch.changed.wait_for(lock, std::chrono::seconds(10), [&] { return watch.closing; });
        return false;
    };
    {
        LoginThread t(window_, false);
        t.Start();
        {
            std::unique_lock<std::mutex> lock(watch.mutex);
            ASSERT_TRUE(
                watch.changed.wait_for(lock, std::chrono::seconds(10), [&] { return watch.loading; }));
        }
        CutClientSockets();
        ASSERT_TRUE(WaitFor(WM_LOGIN_FAILED));
        t.Stop();
    }
    EXPECT_FALSE(watch.deletedDuringClose);
    EXPECT_TRUE(watch.deleted);
    EXPECT_EQ(PushClient(), nullptr);
}

TEST_F(LoginNetTest, ReloginBuildsClientsOnTheWorkerAndSwapsThemOnTheUiThread) {
    sim::InfoServer server(Config());
    ASSERT_TRUE(server.Start());
    UseServer(server.Port());
    LoadCredentials();
    EXPECT_STREQ(Credentials().user, "demo");
    EXPECT_STREQ(Credentials().password, "demo123");
    ReLoginThread t(window_);
    t.Start();
    ASSERT_TRUE(WaitFor(WM_RELOGIN_DONE));
    t.Wait();
    EXPECT_EQ(InfoClient(), nullptr); // nothing changes until the UI thread takes the clients
    ASSERT_TRUE(t.TakeClients());
    ASSERT_NE(InfoClient(), nullptr);
    EXPECT_TRUE(InfoClient()->IsAsync());
    EXPECT_FALSE(t.TakeClients()); // once only

    // A re-login stopped before it finished leaves the globals alone.
    TNormalClnt* before = InfoClient();
    server.Stop();
    ReLoginThread stopped(window_);
    stopped.Start();
    stopped.Stop();
    EXPECT_FALSE(stopped.TakeClients());
    EXPECT_EQ(InfoClient(), before);
}

} // namespace
