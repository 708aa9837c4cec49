// Connection control against the local info server: a dropped link starts the countdown's re-logins,
// the restarted server is logged into again and the new clients are swapped in on the UI thread; a
// disconnect by the user stops the countdown; "No" to the disconnect question changes nothing.
#include "network/LinkControl.h"
#include "../../sim/infoserver/InfoServer.h"
#include "../../sim/pushserver/PushServer.h"
#include "LoginSupport.h"
#include "TempDir.h"
#include "network/LoginRecords.h"
#include "network/NetConfig.h"
#include "network/NetRecords.h"
#include "network/PasswordStore.h"
#include "platform/Clock.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

sim::InfoServerConfig Config(uint16_t port) { return DemoServerConfig(port); }

class LinkControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = plat::CurrentDirectory();
        ASSERT_TRUE(PrepareLoginFolder(dir_));
        saved_ = Steps();
        Steps().makePushClient = {}; // the info link alone; the push link has tests of its own
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam) {
            if (msg == WM_LINK_STATE && w == 0) ++closed_;
            if (msg == WM_RELOGIN_DONE) ++done_;
            return plat::LResult(0);
        });
        SetNetMainFrame(frame_);
        LinkFrameHooks h;
        h.confirm = [this](const std::string&) { return yes_; };
        h.error = [](const std::string&) {};
        h.resetQuotes = [this] { ++resets_; };
        h.updateSubscription = [this] { ++subscriptions_; };
        h.onlinePanel = [this](bool on) { online_ = on; };
        h.runLogin = [this](bool reconnect) {
            loginWindows_.push_back({reconnect, control_->Countdown(), control_->ReloginRunning()});
            return 0;
        };
        control_ = std::make_unique<LinkControl>(frame_, std::move(h));
        plat::IniWriteString("Server", "Address", "127.0.0.1", ".\\server.ini");
        plat::IniWriteString("Server", "UserName", "demo", NetUserServerIni());
        WriteProtectedPassword("Server", "Password", "demo123", NetUserServerIni());
        LoadCredentials();
    }
    void TearDown() override {
        control_.reset();
        DeleteInfoClient();
        DeletePushClient();
        SetNetMainFrame(0);
        plat::DestroyWindow(frame_);
        DestroySocketWindow();
        Steps() = saved_;
        SetPasswordKeyFile("");
        SetPasswordDecoder({});
        plat::SetCurrentDirectory(oldDir_);
        plat::IniFlushCache();
    }
    bool Until(const std::function<bool()>& cond, int ms = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            plat::ProcessPendingMessages();
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Logs in through one re-login attempt (the same path a reconnection takes).
    void Connect() {
        control_->SetCountdown(LinkControl::kCountdownStart);
        control_->OnSecond();
        ASSERT_TRUE(Until([&] { return done_ > 0; }));
        control_->OnReloginDone();
        done_ = 0;
        ASSERT_TRUE(LinksUp());
    }
    TempDir dir_;
    std::string oldDir_;
    LoginSteps saved_;
    plat::WndHandle frame_ = 0;
    std::unique_ptr<LinkControl> control_;
    int closed_ = 0, done_ = 0, resets_ = 0, subscriptions_ = 0;
    bool online_ = false, yes_ = false;
    struct LoginWindow {
        bool reconnect;
        int countdown;       // the countdown while the window was open
        bool reloginRunning; // a re-login of the countdown still ran behind it
    };
    std::vector<LoginWindow> loginWindows_;
};

TEST_F(LinkControlTest, DroppedServerIsReloggedAfterRestartAndClientsSwapped) {
    auto server = std::make_unique<sim::InfoServer>(Config(0));
    ASSERT_TRUE(server->Start());
    uint16_t port = server->Port();
    plat::IniWriteInt("Server", "Port", port, ".\\server.ini");
    Connect();
    EXPECT_EQ(control_->Countdown(), LinkControl::kCountdownStart);
    TNormalClnt* first = InfoClient();

    server.reset(); // the server goes away: the link closes
    ASSERT_TRUE(Until([&] { return closed_ > 0; }));
    control_->OnLinkClosed();
    EXPECT_EQ(InfoClient(), nullptr);
    EXPECT_FALSE(online_);

    // While the server is down the attempts fail; the countdown runs.
    control_->OnSecond();
    EXPECT_TRUE(control_->ReloginRunning());
    EXPECT_EQ(control_->Countdown(), 11);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(done_, 0);

    server = std::make_unique<sim::InfoServer>(Config(port));
    ASSERT_TRUE(server->Start());
    // The frame's one-second timer, five times faster: a new attempt every fifth tick, and none once the
    // server has seen a login (a slow attempt under load is not cut short by the next one).
    int loops = 0;
    uint32_t tick = 0;
    ASSERT_TRUE(Until([&] {
        if (done_ > 0) return true;
        if (++loops % 40 == 0 && server->Logins() == 0) control_->OnSecond(++tick);
        return false;
    }));
    control_->OnReloginDone();
    ASSERT_NE(InfoClient(), nullptr);
    EXPECT_NE(InfoClient(), first);
    EXPECT_TRUE(InfoClient()->IsAsync());
    EXPECT_EQ(control_->Countdown(), LinkControl::kCountdownStart);
    EXPECT_GE(resets_, 2);
    EXPECT_GE(subscriptions_, 2);
    EXPECT_TRUE(online_);
    EXPECT_EQ(server->Logins(), 1);
}

// A link lost soon after it came back is taken up again at once; a second such link in a row waits 2 s,
// and the pause doubles with every further one (4 s, 8 s, ... at most 60 s); a link that stays up a minute
// ends the pauses.
TEST_F(LinkControlTest, ShortLinksInARowWaitGrowingPausesAndAStableLinkEndsThem) {
    plat::ManualClock clock(100000);
    plat::SetClockSource(&clock);
    sim::InfoServer server(Config(0));
    ASSERT_TRUE(server.Start());
    plat::IniWriteInt("Server", "Port", server.Port(), ".\\server.ini");
    Connect();
    struct Step {
        uint32_t upMs, pauseMs;
        int shortLinks;
    } steps[] = {{1000, 0, 1}, {5000, 2000, 2}, {1000, 4000, 3}, {59999, 8000, 4}, {60000, 0, 0}, {500, 0, 1},
                 {500, 2000, 2}};
    for (const Step& st : steps) {
        clock.Advance(st.upMs);
        control_->OnLinkClosed();
        ASSERT_FALSE(LinksUp());
        EXPECT_EQ(control_->ShortLinks(), st.shortLinks) << st.upMs;
        EXPECT_EQ(control_->PauseMs(), st.pauseMs) << st.upMs;
        if (st.pauseMs > 0) {
            clock.Advance(st.pauseMs - 1);
            EXPECT_EQ(control_->OnSecond(), LinkControl::RECONNECT_IDLE);
            EXPECT_FALSE(control_->ReloginRunning());
            clock.Advance(1);
        }
        EXPECT_EQ(control_->OnSecond(), LinkControl::RECONNECT_ATTEMPT);
        ASSERT_TRUE(Until([&] { return done_ > 0; }));
        control_->OnReloginDone();
        done_ = 0;
        ASSERT_TRUE(LinksUp());
    }
    EXPECT_EQ(LinkControl::PauseAfterShortLinks(6), 32000u);
    EXPECT_EQ(LinkControl::PauseAfterShortLinks(7), 60000u);
    EXPECT_EQ(LinkControl::PauseAfterShortLinks(40), 60000u);
    plat::SetClockSource(nullptr);
}

TEST_F(LinkControlTest, DisconnectAsksAndOnlyYesStopsTheCountdown) {
    sim::InfoServer server(Config(0));
    ASSERT_TRUE(server.Start());
    plat::IniWriteInt("Server", "Port", server.Port(), ".\\server.ini");
    Connect();
    yes_ = false;
    control_->C1Click();
    EXPECT_TRUE(LinksUp());
    EXPECT_EQ(control_->Countdown(), LinkControl::kCountdownStart);
    yes_ = true;
    control_->C1Click();
    EXPECT_EQ(GetLinkState(), 0);
    EXPECT_EQ(control_->Countdown(), -1);
    EXPECT_FALSE(online_);
    control_->OnSecond();
    EXPECT_FALSE(control_->ReloginRunning());
}

// 连接主站 while the links are down and the countdown re-logs in: the login window in reconnect mode
// switches the countdown off and stops the attempt under way (its clients would else be taken over, or
// the window's login delete them, while the other thread still used them), so no re-login runs behind it,
// and none follows when the user leaves it.
TEST_F(LinkControlTest, TheReconnectLoginWindowSwitchesTheCountdownOff) {
    control_->SetCountdown(LinkControl::kCountdownStart);
    control_->OnSecond();
    ASSERT_TRUE(control_->ReloginRunning());
    control_->C1Click();
    ASSERT_EQ(loginWindows_.size(), 1u);
    EXPECT_TRUE(loginWindows_[0].reconnect);
    EXPECT_EQ(loginWindows_[0].countdown, -1);
    EXPECT_FALSE(loginWindows_[0].reloginRunning);
    EXPECT_EQ(control_->Countdown(), -1);
    control_->OnSecond();
    EXPECT_FALSE(control_->ReloginRunning());
}

TEST_F(LinkControlTest, ReloginConnectsThePushLinkWithTheSessionOfTheInfoLogin) {
    auto registry = std::make_shared<sim::SessionRegistry>();
    sim::InfoServerConfig ic = Config(0);
    ic.sessions = registry;
    sim::InfoServer info(ic);
    ASSERT_TRUE(info.Start());
    sim::PushServerConfig pc;
    pc.port = 0;
    pc.sessions = registry;
    sim::PushServer push(pc);
    ASSERT_TRUE(push.Start());
    plat::IniWriteInt("Server", "Port", info.Port(), ".\\server.ini");
    plat::IniWriteInt("Server", "Port2", push.Port(), ".\\server.ini");
    Steps() = saved_; // with the push client
    Connect();
    ASSERT_NE(PushClient(), nullptr);
    EXPECT_TRUE(PushClient()->Connected());
    EXPECT_EQ(GetLinkState(), 3);
    // The push server counts the login once it has answered it.
    EXPECT_TRUE(Until([&] { return push.Logins() == 1; }));
    EXPECT_EQ(push.Logins(), 1);
}

// A push server that closes a new link at once can close it before the re-login's clients are taken over
// on the UI thread; that close is told while no link is up. The link taken over dead is lost at once, as a
// short link, instead of leaving the program online without quotes.
TEST_F(LinkControlTest, APushLinkClosedBeforeTheTakeOverIsLostAsAShortLink) {
    struct ClosingPush : PushLink {
        bool ConnectAndLogin(const char*, const char*) override { return open = true; }
        void CloseSocket() override { open = false; } // also the UI thread's cut of a re-login under way
        bool Connected() const override { return open; }
        std::atomic<bool> open = false;
    };
    static ClosingPush* made = nullptr;
    Steps().makePushClient = [] {
        auto p = std::make_unique<ClosingPush>();
        made = p.get();
        return std::unique_ptr<PushLink>(std::move(p));
    };
    sim::InfoServer server(Config(0));
    ASSERT_TRUE(server.Start());
    plat::IniWriteInt("Server", "Port", server.Port(), ".\\server.ini");
    control_->SetCountdown(LinkControl::kCountdownStart);
    control_->OnSecond();
    ASSERT_TRUE(Until([&] { return done_ > 0; }));
    ASSERT_NE(made, nullptr);
    made->open = false; // the server's close, handled before the re-login's message
    control_->OnReloginDone();
    EXPECT_FALSE(LinksUp());
    EXPECT_EQ(PushClient(), nullptr);
    EXPECT_NE(InfoClient(), nullptr) << "the info link, still up, went with the push link";
    EXPECT_EQ(control_->ShortLinks(), 1);
    EXPECT_FALSE(online_);
    // The next attempt goes out as after any lost link.
    EXPECT_EQ(control_->OnSecond(), LinkControl::RECONNECT_ATTEMPT);
    control_->StopRelogin();
}

// One link lost while the other is up: the lost one alone is opened again, the other (its client, its
// server's session) stays; the push link's loss leaves the info server without a new login.
TEST_F(LinkControlTest, ALostLinkIsOpenedAgainAloneAndTheOtherStays) {
    struct FakePush : PushLink {
        bool ConnectAndLogin(const char*, const char*) override { return open = true; }
        void CloseSocket() override { open = false; } // also the UI thread's cut of a re-login under way
        bool Connected() const override { return open; }
        std::atomic<bool> open = false;
    };
    Steps().makePushClient = [] { return std::unique_ptr<PushLink>(std::make_unique<FakePush>()); };
    // Each link stays up long enough not to count as a short one (no pause before the re-login).
    plat::ManualClock clock(100000);
    plat::SetClockSource(&clock);
    sim::InfoServer server(Config(0));
    ASSERT_TRUE(server.Start());
    plat::IniWriteInt("Server", "Port", server.Port(), ".\\server.ini");
    Connect();
    struct Case {
        int lost;
        const char* what;
    };
    for (const Case& c :
         {Case{LinkControl::kPushLink, "the push link"}, Case{LinkControl::kInfoLink, "the info link"}}) {
        SCOPED_TRACE(c.what);
        TNormalClnt* info = InfoClient();
        PushLink* push = PushClient();
        const int logins = server.Logins();
        const bool pushLost = c.lost == LinkControl::kPushLink;
        clock.Advance(LinkControl::kStableLinkMs);
        if (pushLost)
            static_cast<FakePush*>(push)->open = false;
        else
            info->Close();
        control_->OnLinkClosed(c.lost);
        EXPECT_FALSE(LinksUp());
        EXPECT_EQ(InfoClient(), pushLost ? info : nullptr);
        EXPECT_EQ(PushClient(), pushLost ? nullptr : push);
        EXPECT_EQ(control_->OnSecond(), LinkControl::RECONNECT_ATTEMPT);
        ASSERT_TRUE(Until([&] { return done_ > 0; }));
        control_->OnReloginDone();
        done_ = 0;
        ASSERT_TRUE(LinksUp());
        if (pushLost) {
            EXPECT_EQ(InfoClient(), info) << "the info link was opened again";
            EXPECT_NE(PushClient(), push);
            EXPECT_EQ(server.Logins(), logins);
        } else {
            EXPECT_NE(InfoClient(), info);
            EXPECT_EQ(PushClient(), push) << "the push link was opened again";
            EXPECT_EQ(server.Logins(), logins + 1);
        }
        EXPECT_TRUE(online_);
    }
    plat::SetClockSource(nullptr);
}

} // namespace
