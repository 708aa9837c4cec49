// The quote login through the proxy the user set in the server settings (SOCKS5, SOCKS4 and HTTP CONNECT):
// the info link and the push link both go through it, and the quotes come.
#include "E2eHarness.h"

#include "../../sim/proxy/TestProxy.h"
#include "mainframe/Mainform.h"
#include "network/LoginThread.h"
#include "network/TRealDataClnt.h"
#include "platform/Ini.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kDaySession = 100500;

// The user's server settings with a proxy of the kind useProxy names (1 SOCKS5, 2 SOCKS4, 3 HTTP CONNECT)
// on port, as the network settings dialog leaves them (the staged folder has none of its own yet).
std::string WithProxy(std::string text, int useProxy, uint16_t port) {
    EXPECT_EQ(text.find("[ProxyServer]"), std::string::npos)
        << "the staged user settings have a proxy section";
    return text + "\r\n[ProxyServer]\r\nVersion=1\r\nUseProxy=" + std::to_string(useProxy) +
           "\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\nCertUser=0\r\nVerirEde=0\r\n";
}

bool HasTarget(const std::vector<std::string>& targets, int port) {
    return std::find(targets.begin(), targets.end(), "127.0.0.1:" + std::to_string(port)) != targets.end();
}

// Logs in through a proxy of the kind (UseProxy as the network settings dialog writes it for that kind)
// and waits for quotes; both quote links must have gone through the proxy.
void QuotesThroughProxy(sim::ProxyKind kind, int useProxy) {
    sim::ProxyConfig config;
    config.kind = kind;
    sim::TestProxy proxy(config);
    ASSERT_TRUE(proxy.Start());
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("user/Server.ini", [&](std::string t) { return WithProxy(t, useProxy, proxy.Port()); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("quotes on the push link", [] {
            TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
            return push && push->IsOpen() && push->Stats().updates > 0;
        }));
        const std::vector<std::string> targets = proxy.Targets();
        EXPECT_TRUE(HasTarget(targets, s.Info().Port())) << "the info link went round the proxy";
        EXPECT_TRUE(HasTarget(targets, s.Push().Port())) << "the push link went round the proxy";
    });
}

} // namespace

E2E_TEST(QuotesThroughAProxy, BothQuoteLinksGoThroughTheSocks5ProxyAndTheQuotesCome) {
    QuotesThroughProxy(sim::ProxyKind::Socks5, 1);
}

E2E_TEST(QuotesThroughAProxy, BothQuoteLinksGoThroughTheSocks4ProxyAndTheQuotesCome) {
    QuotesThroughProxy(sim::ProxyKind::Socks4, 2);
}

E2E_TEST(QuotesThroughAProxy, BothQuoteLinksGoThroughTheHttpProxyAndTheQuotesCome) {
    QuotesThroughProxy(sim::ProxyKind::Http, 3);
}

// The relay channel (使用绿色通道): the user's settings ask for it, the server list names the relay host,
// and both quote links ask the relay host for its port 80, behind which each finds its own server.
E2E_TEST(QuotesThroughAProxy, BothQuoteLinksGoThroughTheRelayChannelAndTheQuotesCome) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("user/Server.ini", [](std::string t) {
        EXPECT_EQ(t.find("[ProxyServer]"), std::string::npos)
            << "the staged user settings have a proxy section";
        return t + "\r\n[ProxyServer]\r\nVersion=1\r\nUseProxy=0\r\nVerirEde=1\r\n";
    });
    s.StartServers();
    sim::ProxyConfig config;
    config.kind = sim::ProxyKind::Relay;
    config.relayTargetPort = static_cast<uint16_t>(s.Info().Port());
    config.relayPushPort = static_cast<uint16_t>(s.Push().Port());
    sim::TestProxy relay(config);
    ASSERT_TRUE(relay.Start());
    // The server list names the relay host of each server, as the operator ships it.
    for (const std::string n : {"0", "1"}) {
        plat::IniWriteString("RIGHT", ("GC" + n).c_str(), "127.0.0.1", s.Path("bin/server.ini"));
        plat::IniWriteString("RIGHT", ("GCPort" + n).c_str(), std::to_string(relay.Port()).c_str(),
                             s.Path("bin/server.ini"));
    }
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("quotes on the push link", [] {
            TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
            return push && push->IsOpen() && push->Stats().updates > 0;
        }));
        const std::vector<std::string> targets = relay.Targets();
        EXPECT_TRUE(HasTarget(targets, s.Info().Port())) << "the info link went round the relay";
        EXPECT_TRUE(HasTarget(targets, s.Push().Port())) << "the push link went round the relay";
    });
}
