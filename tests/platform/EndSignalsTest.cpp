// SIGTERM and SIGHUP reach the program from its event loop, and only while the watch lives.
#include "platform/EndSignals.h"

#include "platform/Window.h"

#include <QApplication>

#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(EndSignalsTest, TermAndHupComeThroughTheEventLoop) {
    std::vector<int> heard;
    auto watch = plat::WatchEndSignals([&](int sig) { heard.push_back(sig); });
    ASSERT_NE(watch, nullptr);
    ASSERT_EQ(::raise(SIGTERM), 0);
    // Nothing is done inside the handler: the program hears it when its loop turns.
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(plat::RunUntil([&] { return heard.size() == 1; }, 5000));
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_TRUE(plat::RunUntil([&] { return heard.size() == 2; }, 5000));
    EXPECT_EQ(heard, (std::vector<int>{SIGTERM, SIGHUP}));
}

TEST(EndSignalsTest, TheFormerHandlingComesBackWithTheWatch) {
    static volatile sig_atomic_t before = 0;
    struct sigaction mine {
    }, old{};
    mine.sa_handler = [](int) { before = before + 1; };
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &mine, &old), 0);
    {
        int heard = 0;
        auto watch = plat::WatchEndSignals([&](int) { ++heard; });
        ASSERT_NE(watch, nullptr);
        // One watch at a time.
        EXPECT_EQ(plat::WatchEndSignals([](int) {}), nullptr);
        ::raise(SIGHUP);
        EXPECT_TRUE(plat::RunUntil([&] { return heard == 1; }, 5000));
        EXPECT_EQ(before, 0);
    }
    ::raise(SIGHUP);
    EXPECT_EQ(before, 1);
    ::sigaction(SIGHUP, &old, nullptr);
}

} // namespace
