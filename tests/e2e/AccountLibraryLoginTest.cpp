// The account library mode as the run command sets it up (--account-lib: the account-verification library
// beside the program, the shipped settings otherwise): the library checks the user's account with the
// account server, the info login carries the installation's service account, and the quotes come, directly
// and through a SOCKS5 proxy.
#include "E2eHarness.h"

#include "../../sim/proxy/TestProxy.h"
#include "mainframe/Mainform.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "network/RequestQueue.h"
#include "network/TRealDataClnt.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kDaySession = 100500;

// As the run command does: the library from the staged optional/ folder into bin/.
void InstallAccountLibrary(const e2e::Session& s) {
    std::error_code ec;
    std::filesystem::copy_file(s.Path("optional/RVAccountDll.so"), s.Path("bin/RVAccountDll.so"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "the staged folder has no account library: " << ec.message();
}

bool HasTarget(const std::vector<std::string>& targets, int port) {
    return std::find(targets.begin(), targets.end(), "127.0.0.1:" + std::to_string(port)) != targets.end();
}

// Logged in: the frame, the rights of the account for the Shanghai futures, and quotes on the push link.
void ExpectLoggedInWithQuotes(e2e::Driver& d) {
    ASSERT_TRUE(d.WaitForFrame());
    EXPECT_TRUE(d.Ui([] {
        const int shfe = GetMarketIndex(2000);
        return shfe != 255 && HasMarketRight(shfe, 0);
    })) << "the login's market rights";
    EXPECT_TRUE(d.WaitFor("quotes on the push link", [] {
        TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
        return push && push->IsOpen() && push->Stats().updates > 0;
    }));
}

} // namespace

E2E_TEST(AccountLibraryLogin, TheLibraryChecksTheUserAndTheServiceAccountLogsIn) {
    e2e::Session s({.chinaTime = kDaySession});
    InstallAccountLibrary(s);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ExpectLoggedInWithQuotes(d);
    });
}

E2E_TEST(AccountLibraryLogin, ThroughASocks5ProxyTheCheckAndBothQuoteLinksGoRoundIt) {
    sim::ProxyConfig config;
    config.kind = sim::ProxyKind::Socks5;
    sim::TestProxy proxy(config);
    ASSERT_TRUE(proxy.Start());
    e2e::Session s({.chinaTime = kDaySession});
    InstallAccountLibrary(s);
    s.EditFile("user/Server.ini", [&](std::string t) {
        return t + "\r\n[ProxyServer]\r\nVersion=1\r\nUseProxy=1\r\nAddress=127.0.0.1\r\nPort=" +
               std::to_string(proxy.Port()) + "\r\nCertUser=0\r\nVerirEde=0\r\n";
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ExpectLoggedInWithQuotes(d);
        const std::vector<std::string> targets = proxy.Targets();
        EXPECT_TRUE(HasTarget(targets, s.Info().Ports()[1])) << "the account check went round the proxy";
        EXPECT_TRUE(HasTarget(targets, s.Info().Port())) << "the info link went round the proxy";
        EXPECT_TRUE(HasTarget(targets, s.Push().Port())) << "the push link went round the proxy";
    });
}
