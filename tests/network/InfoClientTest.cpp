// The info client against the local info server on loopback: direct and proxied logins, refusals,
// redirects, the settings it leaves behind, the asynchronous link with heartbeat and compressed
// replies, links that break mid-frame, and reconnecting.
#include "../../sim/common/WmcEncoder.h"
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/proxy/TestProxy.h"
#include "TempDir.h"
#include "network/InfoDispatch.h"
#include "network/NetConfig.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The name and password serve both sides: the simulated server's account and the client's
// settings. The last test also searches the written files for this password, so it has to stay a
// string that would not turn up there by chance.
const char* const kUser = "demo";
const char* const kPassword = "Pw-7c1e";

// ExpectLoggedIn checks these rights, account numbers and expiry against literals of its own, so a
// change here has to be made there too.
sim::InfoAccount DemoAccount() {
    sim::InfoAccount a;
    a.name = kUser;
    a.password = kPassword;
    a.expiry = 20991231;
    // Exactly three class rights are sent, which makes index 3 of the received record the first
    // unsent item. ExpectLoggedIn relies on that when it expects a zero market code there.
    a.classRights = {{1, 0xFFFFFFFFu}, {2, 0x0000FF0Fu}, {7, 0x00000003u}};
    a.newsRights = {0xFF, 0x0F};
    a.userRights = {1, 0, 1};
    a.accountA = 77;
    a.accountB = 5;
    return a;
}

sim::InfoServerConfig ServerConfig() {
    sim::InfoServerConfig c;
    // Port 0 lets the system pick a free port, so the real number is known only after Start() and
    // has to be read back with Port().
    c.port = 0;
    c.accounts = {DemoAccount()};
    // The password of this account is right and only its date has passed, so a login with it can
    // be refused for the expiry alone.
    sim::InfoAccount old;
    old.name = "expired";
    old.password = "x";
    old.expiry = 20200101;
    c.accounts.push_back(old);
    return c;
}

// Keeps the replies handed to DispatchReply so that a test can look at them after the message loop
// has run.
class CapturingClient : public TNormalClnt {
public:
    struct Reply {
        PKGHEAD head;
        std::string body;
    };
    std::vector<Reply> replies;
    int DispatchReply(const PKGHEAD& head, const uint8_t* body, int length) override {
        // The body is copied by its length, not as a C string, so zero bytes inside it are kept
        // and the reply can be read after this call returns.
        replies.push_back(
            {head, std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(length))});
        return 0;
    }
};

class InfoClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        std::filesystem::create_directories(dir_.Path() + "/bin");
        std::filesystem::create_directories(dir_.Path() + "/cfg");
        std::filesystem::create_directories(dir_.Path() + "/user");
        ASSERT_TRUE(plat::SetCurrentDirectory(dir_.Path() + "/bin"));
        SetNetUserDataPath(dir_.Path() + "/user/");
        SetNetCommandLine({});
        // The ini names are relative and stay the same from test to test while the folder behind
        // them changes, so the cache is flushed once the directory has been switched.
        plat::IniFlushCache();
        ASSERT_TRUE(CreateSocketWindow());
        // Only the message number and its WParam are kept; CountMessages matches on these two.
        notify_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam) {
            messages_.push_back({msg, w});
            return plat::LResult(0);
        });
        // With the receiver set as main frame, WM_LINK_STATE is seen even in tests that pass 0 as
        // the window to ConnectAndLogin.
        SetNetMainFrame(notify_);
        server_ = std::make_unique<sim::InfoServer>(ServerConfig());
        ASSERT_TRUE(server_->Start());
        SetServer("127.0.0.1", server_->Port());
        SetUser(kUser, kPassword);
    }
    // The main frame is cleared before its window is destroyed, so nothing is posted to a dead
    // handle. The old working directory comes back here because dir_, a member, is destroyed only
    // after TearDown, and the process should have left that folder by then.
    void TearDown() override {
        server_.reset();
        SetNetMainFrame(0);
        plat::DestroyWindow(notify_);
        DestroySocketWindow();
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }

    // Server settings go to server.ini in bin, whereas SetUser writes to the user's own file. The
    // password test at the end depends on this split.
    void SetServer(const char* address, uint16_t port) {
        plat::IniWriteString("Server", "Address", address, ".\\server.ini");
        plat::IniWriteInt("Server", "Port", port, ".\\server.ini");
    }
    void SetUser(const char* name, const char* password) {
        plat::IniWriteString("Server", "UserName", name, NetUserServerIni());
        plat::IniWriteString("Server", "Password", password, NetUserServerIni());
    }
    // Writes every proxy key each time, so nothing of an earlier proxy setup survives. It leaves
    // the relay switch VerirEde alone; a test that goes from relay to proxy has to clear that
    // itself.
    void SetProxy(int useProxy, uint16_t port, bool certUser, const char* user = "",
                  const char* password = "") {
        const std::string f = NetUserServerIni();
        plat::IniWriteInt("ProxyServer", "UseProxy", useProxy, f);
        plat::IniWriteString("ProxyServer", "Address", "127.0.0.1", f);
        plat::IniWriteInt("ProxyServer", "Port", port, f);
        plat::IniWriteInt("ProxyServer", "CertUser", certUser ? 1 : 0, f);
        plat::IniWriteString("ProxyServer", "UserName", user, f);
        plat::IniWriteString("ProxyServer", "Password", password, f);
    }
    // The relay needs two files: the switch is in the user's file, the host and port are in
    // server.ini. RelayWithoutHostIsNotUsed sets the first and leaves out the second.
    void SetRelay(uint16_t port) {
        plat::IniWriteInt("ProxyServer", "VerirEde", 1, NetUserServerIni());
        plat::IniWriteString("Server", "GC", "127.0.0.1", ".\\server.ini");
        plat::IniWriteInt("Server", "GCPort", port, ".\\server.ini");
    }
    std::string ServerIni(const char* key) {
        return plat::IniReadString("Server", key, "<none>", ".\\server.ini");
    }
    // Handles the waiting messages first, then counts over everything received since the test
    // began. The count does not start afresh between calls; a test that runs several rounds has to
    // clear messages_ itself.
    int CountMessages(uint32_t msg, plat::WParam w) {
        plat::ProcessPendingMessages();
        int n = 0;
        for (auto& m : messages_)
            n += m.first == msg && m.second == w;
        return n;
    }
    // Compares the client's record with what server_ holds, so it fits only logins that end at the
    // fixture's server. The redirect tests use servers of their own and check the session there.
    // The unary plus hands the macro a copy of the value instead of a reference to the record's
    // field.
    void ExpectLoggedIn(const TNormalClnt& c) {
        EXPECT_TRUE(c.IsOpen());
        const LOGINRECORD& r = c.GetLoginRecord();
        EXPECT_NE(r.sessionId, 0u);
        EXPECT_EQ(+r.sessionId, server_->SessionOf(kUser));
        // The record is also published through InfoLogin(), and both have to name the same
        // session.
        EXPECT_EQ(+InfoLogin().sessionId, r.sessionId);
        EXPECT_EQ(+r.classRights[1].marketCode, 2);
        EXPECT_EQ(+r.classRights[1].classMask, 0x0000FF0Fu);
        EXPECT_EQ(+r.classRights[2].marketCode, 7);
        EXPECT_EQ(+r.classRights[3].marketCode, 0); // items not sent are zero
        EXPECT_EQ(r.newsRights[0], 0xFF);
        EXPECT_EQ(r.userRights[2], 1);
        EXPECT_EQ(+r.accountA, 77u);
        EXPECT_EQ(+r.accountB, 5);
        EXPECT_EQ(+r.expiry, 20991231u);
        EXPECT_EQ(+c.ClassRights()[0].classMask, 0xFFFFFFFFu);
        EXPECT_STREQ(c.GetErrorText(), "");
    }

    TempDir dir_;
    std::string oldDir_;
    plat::WndHandle notify_ = 0;
    std::vector<std::pair<uint32_t, plat::WParam>> messages_;
    std::unique_ptr<sim::InfoServer> server_;
};

TEST_F(InfoClientTest, DirectLoginReceivesRightsAndSessionAndRecordsTheServer) {
    CapturingClient c;
    ASSERT_EQ(c.ConnectAndLogin(notify_), LINK_OK) << c.GetErrorText();
    ExpectLoggedIn(c);
    EXPECT_EQ(CountMessages(WM_LOGIN_CONNECTING, 0), 1);
    EXPECT_EQ(ServerIni("dsActual"), "127.0.0.1");
    EXPECT_EQ(ServerIni("dsAddr"), "127.0.0.1");
    // The configured address is already dotted, so there is no resolved address to cache and the
    // key is left empty.
    EXPECT_EQ(ServerIni("DirectIP"), "");

    std::string saved;
    ASSERT_TRUE(plat::ReadWholeFile(dir_.Path() + "/cfg/dsinfo.dat", &saved));
    // The file is the raw image of LOGINRECORD. A change to that structure's layout changes the
    // file's size and moves the byte at offset 996 checked below.
    ASSERT_EQ(saved.size(), sizeof(LOGINRECORD));
    EXPECT_EQ(std::memcmp(saved.data(), &c.GetLoginRecord(), sizeof(LOGINRECORD)), 0);
    EXPECT_EQ(static_cast<uint8_t>(saved[996]), 127); // server address
}

TEST_F(InfoClientTest, HostNameLoginCachesItsDottedAddress) {
    // A name instead of a dotted address makes the client resolve it; DirectIP and dsAddr then
    // hold the result.
    SetServer("localhost", server_->Port());
    TNormalClnt c;
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK) << c.GetErrorText();
    EXPECT_EQ(ServerIni("DirectIP"), "127.0.0.1");
    EXPECT_EQ(ServerIni("dsAddr"), "127.0.0.1");
}

TEST_F(InfoClientTest, CommandLineAddressReplacesTheConfiguredOne) {
    // Names under .invalid never resolve, so this login can succeed only if the address after /d
    // is used in place of the configured one.
    SetServer("no-such-host.invalid", server_->Port());
    SetNetCommandLine({"/d", "127.0.0.1"});
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_OK) << c.GetErrorText();
}

TEST_F(InfoClientTest, UnreachableHostNameFallsBackToTheCachedAddressOnce) {
    SetServer("no-such-host.invalid", server_->Port());
    plat::IniWriteString("Server", "DirectIP", "127.0.0.1", ".\\server.ini");
    TNormalClnt c;
    ASSERT_EQ(c.ConnectAndLogin(notify_), LINK_OK) << c.GetErrorText();
    // WParam 1 marks the attempt with the cached address; the attempt with the configured one
    // carries 0, as the direct login test shows.
    EXPECT_EQ(CountMessages(WM_LOGIN_CONNECTING, 1), 1);
    EXPECT_EQ(ServerIni("DirectIP"), "127.0.0.1");
    // After the fallback dsAddr keeps the configured name, and the cached DirectIP stays as it
    // was, ready for the next failure to resolve.
    EXPECT_EQ(ServerIni("dsAddr"), "no-such-host.invalid");
}

TEST_F(InfoClientTest, LoginThroughEachProxyKind) {
    struct Case {
        const char* name;
        sim::ProxyKind kind;
        int useProxy;
        const char* user;
        const char* password;
    };
    // An empty user means that the proxy asks for none and CertUser is written as 0. The last row
    // writes the plain number 7 as the proxy type and still expects an HTTP CONNECT tunnel.
    const Case cases[] = {
        {"SOCKS4", sim::ProxyKind::Socks4, PROXY_SOCKS4, "", ""},
        {"SOCKS5", sim::ProxyKind::Socks5, PROXY_SOCKS5, "", ""},
        {"SOCKS5 with user", sim::ProxyKind::Socks5, PROXY_SOCKS5, "proxyuser", "Px-secret1"},
        {"HTTP CONNECT", sim::ProxyKind::Http, PROXY_HTTP, "", ""},
        {"HTTP CONNECT with user", sim::ProxyKind::Http, 7, "proxyuser", "Px-secret1"},
    };
    for (const Case& k : cases) {
        sim::ProxyConfig pc;
        pc.kind = k.kind;
        pc.user = k.user;
        pc.password = k.password;
        sim::TestProxy proxy(pc);
        ASSERT_TRUE(proxy.Start()) << k.name;
        SetProxy(k.useProxy, proxy.Port(), *k.user != 0, k.user, k.password);
        // All rounds share one server, whose login count keeps growing, so the check below
        // compares with the count before this round. The proxy is new in each round, so its tunnel
        // count can be compared with 1 directly.
        int loginsBefore = server_->Logins();
        TNormalClnt c;
        ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK) << k.name << ": " << plat::GbkToUtf8(c.GetErrorText());
        ExpectLoggedIn(c);
        EXPECT_EQ(proxy.Tunnels(), 1) << k.name;
        EXPECT_EQ(proxy.LastTarget(), "127.0.0.1:" + std::to_string(server_->Port())) << k.name;
        EXPECT_EQ(server_->Logins(), loginsBefore + 1) << k.name;
        EXPECT_EQ(c.GetLoginRecord().serverAddr[0], 0) << k.name; // unknown through a proxy
    }
}

TEST_F(InfoClientTest, LoginThroughTheRelayChannel) {
    sim::ProxyConfig pc;
    pc.kind = sim::ProxyKind::Relay;
    pc.relayTargetPort = server_->Port();
    sim::TestProxy relay(pc);
    ASSERT_TRUE(relay.Start());
    SetRelay(relay.Port());
    SetServer("no-such-host.invalid", server_->Port()); // the relay decides where the link goes
    TNormalClnt c;
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(c.GetErrorText());
    ExpectLoggedIn(c);
    EXPECT_EQ(relay.Tunnels(), 1);
    // The target is the relay's own relayTargetPort on loopback; the unresolvable name in the
    // settings has played no part.
    EXPECT_EQ(relay.LastTarget(), "127.0.0.1:" + std::to_string(server_->Port()));
}

TEST_F(InfoClientTest, RelayWithoutHostIsNotUsed) {
    // Only the switch is on and no GC host is written, so the client has to ignore the relay and
    // connect directly.
    plat::IniWriteInt("ProxyServer", "VerirEde", 1, NetUserServerIni());
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(c.GetErrorText());
}

TEST_F(InfoClientTest, ProxyAndRelayRefusalsGiveTheirResultsAndTexts) {
    struct Case {
        const char* name;
        sim::ProxyConfig proxy;
        int useProxy; // -1: relay
        bool certUser;
        const char* password;
        int result;
        const char* text;
    };
    // Builds a proxy whose password is "right" in every case, so a row is refused for sending
    // "wrong", for sending no credentials, or for the relay's status line.
    auto cfg = [](sim::ProxyKind kind, const char* user, bool lower = false,
                  const char* status = "HTTP/1.0 200 OK") {
        sim::ProxyConfig p;
        p.kind = kind;
        p.user = user;
        p.password = "right";
        p.lowerCaseStatus = lower;
        p.relayStatus = status;
        return p;
    };
    // With certUser off, the text says that the proxy requires authentication; with it on and a
    // wrong password, it says that authentication failed. The relay rows show that only the
    // expected HTTP/1.0 success line is taken: "HTTP/1.1 200 OK" is refused just like a 403.
    const Case cases[] = {
        {"SOCKS5 demands a user", cfg(sim::ProxyKind::Socks5, "u"), PROXY_SOCKS5, false, "",
         LINK_AUTH_REFUSED, "代理服务器需要身份验证。"},
        {"SOCKS5 wrong password", cfg(sim::ProxyKind::Socks5, "u"), PROXY_SOCKS5, true, "wrong",
         LINK_AUTH_REFUSED, "代理服务器认证失败。"},
        {"HTTP 407 in lower case", cfg(sim::ProxyKind::Http, "u", true), PROXY_HTTP, false, "",
         LINK_AUTH_REFUSED, "代理服务器需要身份验证。"},
        {"HTTP wrong password", cfg(sim::ProxyKind::Http, "u"), PROXY_HTTP, true, "wrong", LINK_AUTH_REFUSED,
         "代理服务器认证失败。"},
        {"relay answering HTTP/1.1", cfg(sim::ProxyKind::Relay, "", false, "HTTP/1.1 200 OK"), -1, false, "",
         LINK_AUTH_REFUSED, "认证失败，无法通过绿色通道中转。"},
        {"relay refusing", cfg(sim::ProxyKind::Relay, "", false, "HTTP/1.0 403 Forbidden"), -1, false, "",
         LINK_AUTH_REFUSED, "认证失败，无法通过绿色通道中转。"},
    };
    for (const Case& k : cases) {
        sim::ProxyConfig pc = k.proxy;
        pc.relayTargetPort = server_->Port();
        sim::TestProxy proxy(pc);
        ASSERT_TRUE(proxy.Start());
        // Settings stay in the files from one round to the next, so each branch switches the other
        // way off: the relay branch writes UseProxy 0, the proxy branch writes VerirEde 0.
        if (k.useProxy < 0) {
            SetProxy(0, 0, false);
            SetRelay(proxy.Port());
        } else {
            plat::IniWriteInt("ProxyServer", "VerirEde", 0, NetUserServerIni());
            SetProxy(k.useProxy, proxy.Port(), k.certUser, "u", k.password);
        }
        TNormalClnt c;
        EXPECT_EQ(c.ConnectAndLogin(0), k.result) << k.name;
        // The client keeps its error text in GBK, and the expected strings are UTF-8, hence the
        // conversion.
        EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), k.text) << k.name;
        EXPECT_FALSE(c.IsOpen()) << k.name;
        // The client is still alive here, so the failed login itself has to release the socket
        // entry; the destructor has not run yet.
        EXPECT_EQ(SocketTableCount(), 0) << k.name;
    }
}

TEST_F(InfoClientTest, SocksFourRefusesHostNamesAndDeadProxiesAreReported) {
    sim::ProxyConfig pc;
    pc.kind = sim::ProxyKind::Socks4;
    sim::TestProxy proxy(pc);
    ASSERT_TRUE(proxy.Start());
    SetProxy(PROXY_SOCKS4, proxy.Port(), false);
    // A SOCKS4 request carries a four-byte IPv4 address, so the client turns a host name down by
    // itself with LINK_FAILED.
    SetServer("localhost", server_->Port());
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_FAILED);
    EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), "SOCKS4 代理不支持域名。");
    // Stopping the proxy also prepares the second half, which needs a port where nobody listens
    // any more.
    proxy.Stop();
    EXPECT_EQ(proxy.Handshakes(), 0); // nothing was sent to it

    // A dotted address passes the host name check, so this attempt gets as far as connecting to
    // the stopped proxy and gives the other result, LINK_REFUSED.
    SetServer("127.0.0.1", server_->Port());
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_REFUSED); // the proxy is gone
    EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), "无法连接代理服务器。");
}

TEST_F(InfoClientTest, ServerRefusalsCarryTheServersText) {
    struct Case {
        const char* user;
        const char* password;
        const char* text;
    };
    const Case cases[] = {{kUser, "wrong", sim::kTextWrongPassword},
                          {"nobody", "x", sim::kTextNoSuchUser},
                          {"expired", "x", sim::kTextExpired}};
    for (const Case& k : cases) {
        SetUser(k.user, k.password);
        TNormalClnt c;
        EXPECT_EQ(c.ConnectAndLogin(0), LINK_REFUSED) << k.user;
        EXPECT_EQ(std::string(c.GetErrorText()), G(k.text)) << k.user;
        EXPECT_FALSE(c.IsOpen());
    }
    // The three rows run against the same server, so each must have reached it and been refused
    // there exactly once.
    EXPECT_EQ(server_->Refusals(), 3);
}

TEST_F(InfoClientTest, LoginBodyCarriesTheConfiguredAccount) {
    sim::InfoServerConfig cfg = ServerConfig();
    sim::InfoAccount prefixed = DemoAccount();
    prefixed.name = "zzdemo";
    sim::InfoAccount service = DemoAccount();
    service.name = "svc-account-015"; // 15 characters
    service.password = "svc-pass-11"; // 11 characters
    cfg.accounts.push_back(prefixed);
    cfg.accounts.push_back(service);
    server_ = std::make_unique<sim::InfoServer>(cfg);
    ASSERT_TRUE(server_->Start());
    // The replacement server has a port of its own, so the address is written again after its
    // start.
    SetServer("127.0.0.1", server_->Port());

    // A prefix from the user settings goes before the user name.
    plat::IniWriteString("UserInfo", "fix", "zz", "..\\cfg\\usersetting.ini");
    TNormalClnt a;
    EXPECT_EQ(a.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(a.GetErrorText());
    // The server knows both "demo" and "zzdemo", so a successful login alone would prove nothing;
    // the session under the prefixed name does.
    EXPECT_NE(server_->SessionOf("zzdemo"), 0u);
    // A null value removes the key, so the prefix does not carry over into the logins below.
    plat::IniWriteString("UserInfo", "fix", nullptr, "..\\cfg\\usersetting.ini");

    // A protected stored password is opened by the installed decoder; a clear one is taken as it is.
    SetPasswordDecoder([](const std::string& stored, std::string* clear) {
        // Searching from position 0 only tests whether the string starts with "enc:". What follows
        // those four characters is then reversed: "enc:cba" gives "abc".
        if (stored.rfind("enc:", 0) != 0) return false;
        *clear = std::string(stored.rbegin(), stored.rend() - 4);
        return true;
    });
    const std::string clear = kPassword;
    SetUser(kUser, ("enc:" + std::string(clear.rbegin(), clear.rend())).c_str());
    TNormalClnt b;
    EXPECT_EQ(b.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(b.GetErrorText());
    // The decoder is set for the whole process, not for one client, so it is taken out again
    // before other logins run.
    SetPasswordDecoder(nullptr);

    // With the account-verification library loaded, the installation's service account logs in.
    plat::IniWriteString("ServiceAccount", "Name", "svc-account-015", ".\\server.ini");
    plat::IniWriteString("ServiceAccount", "Password", "svc-pass-11", ".\\server.ini");
    // The user's file still holds the "enc:" form and no decoder is installed now, so the login
    // has to take its name and password from the ServiceAccount section.
    SetServiceAccountMode(true);
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_OK) << plat::GbkToUtf8(c.GetErrorText());
    // The mode is also process-wide. The login above is checked with EXPECT, not ASSERT, so that
    // this reset runs even when it fails.
    SetServiceAccountMode(false);
    EXPECT_EQ(+c.GetLoginRecord().sessionId, server_->SessionOf("svc-account-015"));
}

// Servers on 127.0.0.2, .3, ... share the first one's port, as redirect targets must.
class RedirectChain {
public:
    // The first server gets a free port from the system and the rest must bind the same number on
    // their own addresses. If one of them finds it taken, the whole set is dropped and tried again
    // with a new port, up to five times.
    bool Start(int length, bool lastAccepts) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            servers.clear();
            bool ok = true;
            uint16_t port = 0;
            for (int i = 0; i < length && ok; ++i) {
                sim::InfoServerConfig c = ServerConfig();
                c.bindAddr = sim::LoopbackAddr(1 + i);
                c.port = port;
                bool last = i == length - 1;
                if (!last || !lastAccepts) c.redirectTo = plat::FormatDottedIPv4(sim::LoopbackAddr(2 + i));
                servers.push_back(std::make_unique<sim::InfoServer>(c));
                ok = servers.back()->Start();
                if (ok) port = servers.back()->Port();
            }
            if (ok) return true;
        }
        return false;
    }
    std::vector<std::unique_ptr<sim::InfoServer>> servers;
};

// The user's server list ([RIGHT] of .\server.ini) with these addresses.
void ListServers(std::initializer_list<int> lastBytes) {
    int n = 0;
    for (int b : lastBytes) {
        const std::string i = std::to_string(n++);
        plat::IniWriteString("RIGHT", ("svraddr" + i).c_str(), ("127.0.0." + std::to_string(b)).c_str(),
                             ".\\server.ini");
        plat::IniWriteString("RIGHT", ("company" + i).c_str(), ("s" + i).c_str(), ".\\server.ini");
    }
}

TEST_F(InfoClientTest, RedirectIsFollowedToTheNamedServer) {
    RedirectChain chain;
    ASSERT_TRUE(chain.Start(2, true));
    ListServers({1, 2});
    SetServer("127.0.0.1", chain.servers[0]->Port());
    TNormalClnt c;
    ASSERT_EQ(c.ConnectAndLogin(notify_), LINK_OK) << plat::GbkToUtf8(c.GetErrorText());
    EXPECT_EQ(chain.servers[0]->Redirects(), 1);
    EXPECT_EQ(chain.servers[1]->Logins(), 1);
    EXPECT_EQ(+c.GetLoginRecord().sessionId, chain.servers[1]->SessionOf(kUser));
    EXPECT_EQ(c.GetLoginRecord().serverAddr[3], 2);
    EXPECT_EQ(ServerIni("dsActual"), "127.0.0.2");
    EXPECT_EQ(CountMessages(WM_LOGIN_LINKING, 0), 1);
}

TEST_F(InfoClientTest, FourthRedirectInARowFails) {
    RedirectChain chain;
    ASSERT_TRUE(chain.Start(4, false));
    ListServers({1, 2, 3, 4, 5});
    SetServer("127.0.0.1", chain.servers[0]->Port());
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_FAILED);
    EXPECT_FALSE(c.IsOpen());
    for (auto& s : chain.servers)
        EXPECT_EQ(s->Redirects(), 1);
}

// A server naming an address outside the user's list is not followed: nothing, the password least of
// all, goes there, and the login window says why.
TEST_F(InfoClientTest, RedirectToAnAddressOutsideTheServerListIsRefused) {
    RedirectChain chain;
    ASSERT_TRUE(chain.Start(2, true));
    // The second server is running and would accept the login, so its zero counts show that the
    // client held back, not that the target was out of reach.
    ListServers({1});
    SetServer("127.0.0.1", chain.servers[0]->Port());
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(notify_), LINK_REFUSED);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(chain.servers[0]->Redirects(), 1);
    EXPECT_EQ(chain.servers[1]->Logins(), 0);
    EXPECT_EQ(chain.servers[1]->Connections(), 0) << "no connection to the foreign address at all";
    EXPECT_EQ(CountMessages(WM_LOGIN_LINKING, 0), 0);
    const std::string text = plat::GbkToUtf8(c.GetErrorText());
    EXPECT_NE(text.find("127.0.0.2"), std::string::npos) << text;
    EXPECT_NE(text.find("不在服务器列表中"), std::string::npos) << text;
}

TEST_F(InfoClientTest, ServerClosingMidLoginReplyFailsThenReconnectSucceeds) {
    sim::InfoServerConfig cfg = ServerConfig();
    cfg.fault = sim::InfoFault::CloseMidLoginReply;
    // The fault strikes once, so the same client object meets a normal server on its second
    // attempt and has to recover fully from the first.
    cfg.faultCount = 1;
    server_ = std::make_unique<sim::InfoServer>(cfg);
    ASSERT_TRUE(server_->Start());
    SetServer("127.0.0.1", server_->Port());
    TNormalClnt c;
    EXPECT_EQ(c.ConnectAndLogin(0), LINK_FAILED);
    EXPECT_EQ(plat::GbkToUtf8(c.GetErrorText()), "接收登录请求回应失败。");
    EXPECT_FALSE(c.IsOpen());
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK);
    ExpectLoggedIn(c);
}

TEST_F(InfoClientTest, AsyncLinkCarriesHeartbeatsRequestsAndCompressedReplies) {
    CapturingClient c;
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK);
    ASSERT_TRUE(c.StartAsync());
    // Starting the asynchronous link turns the socket lock off.
    EXPECT_FALSE(IsSocketLockEnabled());
    EXPECT_TRUE(c.SendHeartbeat());
    INFOREQ r{};
    r.kind = REQ_MARKET_STATUS;
    EXPECT_GT(c.SendRequest(r), 0);
    EXPECT_GT(c.SendRequest(r), 0);
    ASSERT_TRUE(plat::RunUntil([&] { return c.replies.size() >= 2; }, 5000));
    EXPECT_EQ(server_->Heartbeats(), 1);
    // The login and the heartbeat both go out with number 0; only requests count up, so the first
    // is 1 and the second 2.
    EXPECT_EQ(server_->Sequences(), (std::vector<uint16_t>{0, 0, 1, 2})); // login, heartbeat, two requests
    EXPECT_EQ(c.replies[0].head.type, INFO_TYPE_ERROR);
    EXPECT_EQ(+c.replies[1].head.sequence, 2);

    std::string text;
    // Seven characters 1500 times make 10500 bytes, more than the 8192 a frame may have, so this
    // text can arrive in one frame only when compressed.
    for (int i = 0; i < 1500; ++i)
        text += "IF2503,";
    std::vector<uint8_t> packed = sim::WmcCompress(text);
    std::vector<uint8_t> bytes = sim::InfoServer::Frame(12, packed, 2, 0, kFlagCompressed);
    // The two frames are packets 0 and 1 of a set of two, the first compressed and the second
    // plain. They are sent as one block, so the reader has to find where the first ends and treat
    // each by its own flag.
    auto second = sim::InfoServer::Frame(12, {'e', 'n', 'd'}, 2, 1);
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Bars nobody asked for are dropped; once a bar request is in flight they are taken.
    ResetQueue();
    ASSERT_EQ(server_->SendToAll(bytes), 1);
    ASSERT_TRUE(plat::RunUntil([&] { return c.UnrequestedReplies() == 2; }, 5000));
    // Still the two replies to the market status requests: the dropped frames were counted but did
    // not reach DispatchReply.
    EXPECT_EQ(c.replies.size(), 2u);
    INFOREQ bars{};
    bars.kind = REQ_HISTORY_BARS;
    EnqueueRequest(bars);
    ASSERT_EQ(server_->SendToAll(bytes), 1);
    ASSERT_TRUE(plat::RunUntil([&] { return c.replies.size() >= 4; }, 5000));
    // The queue is shared by the whole process, so the bar request is removed before another test
    // can see it.
    ResetQueue();
    EXPECT_EQ(c.replies[2].body, text);
    EXPECT_EQ(c.replies[2].head.packetIndex, 0);
    EXPECT_EQ(c.replies[3].body, "end");
    EXPECT_EQ(c.replies[3].head.packetIndex, 1);
    EXPECT_TRUE(c.IsOpen());
}

// A reconnection logs its link in on a thread of its own while the panes keep asking: what they ask waits
// in the ring (sent into the login's exchange it would break it) and goes out once the link runs.
TEST_F(InfoClientTest, RequestsAskedWhileTheLinkLogsInWaitUntilItRuns) {
    CapturingClient c;
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK);
    ResetQueue();
    AttachInfoClient(&c);
    const int before = server_->Requests();
    INFOREQ r{};
    r.kind = REQ_HISTORY_BARS;
    EnqueueRequest(r);
    // The condition is never true, so this just runs the message loop for 300 ms and gives a
    // request sent too early the time to show up. The link is logged in but not yet asynchronous,
    // the state in which requests must wait.
    plat::RunUntil([] { return false; }, 300);
    EXPECT_EQ(server_->Requests(), before) << "a request went into the login's exchange";
    ASSERT_TRUE(c.StartAsync());
    EXPECT_TRUE(plat::RunUntil([&] { return server_->Requests() > before; }, 5000))
        << "sent " << server_->Requests() - before << ", async " << c.IsAsync() << ", queue "
        << GetRequestQueueState().count;
    // The first wait ends as soon as one request arrives; this one leaves time for a second copy
    // to appear.
    plat::RunUntil([] { return false; }, 300);
    EXPECT_EQ(server_->Requests(), before + 1) << "sent once";
    // The client is a local object, so it is detached before it is destroyed.
    AttachInfoClient(nullptr);
    ResetQueue();
}

TEST_F(InfoClientTest, RequestsThatDoNotFitAreRefused) {
    TNormalClnt c;
    INFOREQ r{};
    r.kind = REQ_DATA; // built by its own routine, not here
    // A refused request still uses up its sequence number, so the next one that is sent leaves a
    // gap in the numbering.
    EXPECT_EQ(c.SendRequest(r), -1);
    r.kind = 200;
    EXPECT_EQ(c.SendRequest(r), -1);
    EXPECT_EQ(c.GetSequence(), 2); // each attempt takes a number
}

TEST_F(InfoClientTest, BrokenFramesResetTheLinkAndTheClientReconnects) {
    struct Case {
        const char* name;
        sim::InfoFault fault;
    };
    const Case cases[] = {{"server closes mid-frame", sim::InfoFault::CloseMidFrameAfterLogin},
                          {"frame longer than 8192 bytes", sim::InfoFault::OversizeAfterLogin}};
    for (const Case& k : cases) {
        sim::InfoServerConfig cfg = ServerConfig();
        cfg.fault = k.fault;
        // Only the first login on this new server meets the fault; the second client of the round
        // gets a working link.
        cfg.faultCount = 1;
        server_ = std::make_unique<sim::InfoServer>(cfg);
        ASSERT_TRUE(server_->Start());
        SetServer("127.0.0.1", server_->Port());
        plat::ProcessPendingMessages(); // the last round's client reported its close on destruction
        // Clearing has to come after the pending messages were handled, or the late close report
        // would be counted in this round.
        messages_.clear();

        CapturingClient c;
        ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK) << k.name;
        uint32_t firstSession = c.GetLoginRecord().sessionId;
        ASSERT_TRUE(c.StartAsync());
        ASSERT_TRUE(plat::RunUntil([&] { return !c.IsOpen(); }, 5000)) << k.name;
        EXPECT_TRUE(c.replies.empty()) << k.name;
        EXPECT_EQ(CountMessages(WM_LINK_STATE, 0), 1) << k.name;
        EXPECT_EQ(SocketTableCount(), 0) << k.name;
        c.OnClose(0); // closing a closed client posts nothing
        EXPECT_EQ(CountMessages(WM_LINK_STATE, 0), 1) << k.name;

        // The first client still exists, closed, while the second logs in, so a broken link must
        // not get in the way of a new one.
        CapturingClient again;
        ASSERT_EQ(again.ConnectAndLogin(0), LINK_OK) << k.name;
        ASSERT_TRUE(again.StartAsync());
        EXPECT_NE(again.GetLoginRecord().sessionId, firstSession);
        EXPECT_TRUE(again.SendHeartbeat());
        // The server was started for this round and the first client sent no heartbeat, so the
        // single one counted comes from the second client.
        EXPECT_TRUE(plat::RunUntil([&] { return server_->Heartbeats() == 1; }, 5000)) << k.name;
        EXPECT_TRUE(again.IsOpen()) << k.name;
    }
}

TEST_F(InfoClientTest, PasswordsAreWrittenNowhereButTheUsersOwnFile) {
    sim::ProxyConfig pc;
    pc.kind = sim::ProxyKind::Socks5;
    pc.user = "proxyuser";
    pc.password = "Px-secret1";
    sim::TestProxy proxy(pc);
    ASSERT_TRUE(proxy.Start());
    SetProxy(PROXY_SOCKS5, proxy.Port(), true, "proxyuser", "Px-secret1");
    TNormalClnt c;
    // The login has to succeed first, so that the files a login leaves behind, such as dsinfo.dat,
    // are there to be searched.
    ASSERT_EQ(c.ConnectAndLogin(0), LINK_OK);
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.Path())) {
        // Files directly in the user folder are skipped, because SetUser and SetProxy store both
        // passwords there; everything else in the tree is searched.
        if (!e.is_regular_file() || e.path().parent_path().filename() == "user") continue;
        std::string data;
        ASSERT_TRUE(plat::ReadWholeFile(e.path().string(), &data));
        EXPECT_EQ(data.find(kPassword), std::string::npos) << e.path();
        EXPECT_EQ(data.find("Px-secret1"), std::string::npos) << e.path();
    }
}

} // namespace
