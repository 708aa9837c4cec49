// The program stopped and let go on again (SIGSTOP and SIGCONT: a debugger, a suspended machine, a shell's
// job control) for longer than its links' silence limit while the servers went on: its first tick reads
// what waited and asks each server once before it judges the links' silence, and both links stay up, with
// no re-login. Stopped for longer than the push server keeps a link that sends nothing, the program finds
// the push link dropped: that link alone is opened again, the info link (up all along) stays.
#include "E2eHarness.h"

#include "mainframe/Mainform.h"
#include "network/LinkControl.h"
#include "network/LoginThread.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Clock.h"

#include <cstdint>
#include <regex>
#include <string>
#include <tuple>

namespace {

constexpr int kDaySession = 100500;

// [Option] LinkSilence=<ms> in the program's .\server.ini (written by StartServers, which names the
// servers there).
std::string WithLinkSilence(std::string text, int ms) {
    const std::string line = "LinkSilence=" + std::to_string(ms) + "\r\n";
    const size_t at = text.find("[Option]");
    if (at == std::string::npos) return text + "\r\n[Option]\r\n" + line;
    const size_t eol = text.find('\n', at);
    return text.insert(eol == std::string::npos ? text.size() : eol + 1, line);
}

TRealDataClnt* PushLinkNow() {
    return PushClient() ? PushClient()->Client() : nullptr;
}

} // namespace

E2E_TEST(ProgramPause, AStopLongerThanTheSilenceLimitKeepsBothLinks) {
    constexpr int kSilenceMs = 6000;
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.EditFile("bin/server.ini", [](std::string t) { return WithLinkSilence(t, kSilenceMs); });
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        // Both servers have answered a heartbeat: their silence counts from here on.
        ASSERT_TRUE(d.WaitFor("both servers answering heartbeats", [] {
            TRealDataClnt* push = PushLinkNow();
            return InfoClient() && push && InfoClient()->HeartbeatAnswered() && push->HeartbeatAnswered();
        }));
        const auto links =
            d.Ui([&] { return std::make_tuple(InfoClient(), PushLinkNow(), f->Link->Relogins()); });
        const auto info = std::get<0>(links);
        const auto push = std::get<1>(links);
        const auto relogins = std::get<2>(links);
        // Stopped for half as long again as the silence limit, the servers going on meanwhile.
        e2e::StopTheProgramFor(kSilenceMs * 3 / 2);
        const uint32_t resumed = d.Ui([] { return plat::TickCount(); });
        auto heardSince = [resumed](uint32_t last) { return static_cast<int32_t>(last - resumed) >= 0; };
        EXPECT_TRUE(d.WaitFor("both links heard on after the stop", [&] {
            return InfoClient() == info && PushLinkNow() == push && info->IsOpen() && push->IsOpen() &&
                   heardSince(info->LastReceive()) && heardSince(push->LastReceive());
        }));
        EXPECT_EQ(d.Ui([&] { return f->Link->Relogins(); }), relogins)
            << "the links were lost and logged in again";
        EXPECT_TRUE(d.Ui([&] { return InfoClient() == info && PushLinkNow() == push; }));
    });
}

// The push server's idle limit shortened from its minute ([Push] IdleTimeout), still above the quiet time
// of a link busy with quotes (TRealDataClnt::kKeepAliveMs), so that only the stop drops the link.
E2E_TEST(ProgramPause, AStopLongerThanThePushServersIdleLimitOpensThePushLinkAloneAgain) {
    constexpr int kIdleMs = 25000;
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/pushserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("IdleTimeout=\\d+"),
                                  "IdleTimeout=" + std::to_string(kIdleMs));
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("both servers answering heartbeats", [] {
            TRealDataClnt* push = PushLinkNow();
            return InfoClient() && push && InfoClient()->HeartbeatAnswered() && push->HeartbeatAnswered();
        }));
        const auto links =
            d.Ui([&] { return std::make_tuple(InfoClient(), PushLinkNow(), f->Link->Relogins()); });
        const auto info = std::get<0>(links);
        const auto push = std::get<1>(links);
        const auto relogins = std::get<2>(links);
        // Stopped for longer than the push server waits for a word from the link.
        e2e::StopTheProgramFor(kIdleMs + 5000);
        const uint32_t resumed = d.Ui([] { return plat::TickCount(); });
        ASSERT_TRUE(d.WaitFor("a new push link up, quotes coming", [&] {
            TRealDataClnt* now = PushLinkNow();
            return now && now != push && now->IsOpen() &&
                   static_cast<int32_t>(now->LastReceive() - resumed) >= 0;
        }));
        EXPECT_TRUE(d.Ui([&] { return InfoClient() == info && info->IsOpen(); }))
            << "the info link, up all along, was opened again";
        EXPECT_EQ(d.Ui([&] { return f->Link->Relogins(); }), relogins + 1);
        // The info link still answers.
        EXPECT_TRUE(d.WaitFor("the info link heard on", [&] {
            return InfoClient() == info && static_cast<int32_t>(info->LastReceive() - resumed) >= 0;
        }));
    });
}
