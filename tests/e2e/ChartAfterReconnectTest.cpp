// A day chart and the push link lost and back: the chart asks the info server for its contract's history
// whenever it is opened or reloaded with the links up, so that what it shows after the reconnect is the
// server's history, not only the twenty days of the program's own files, whether it was opened while the
// link was down, just after the push server came back, once the links were up again, or held its history
// already across the reconnect.
#include "ChartSteps.h"
#include "E2eHarness.h"

#include "chart/Techfm.h"
#include "mainframe/Mainform.h"
#include "network/LoginThread.h"

#include <functional>
#include <string>

namespace {

constexpr int kDaySession = 100500;

// When the day chart is opened, measured from the push server's stop.
enum class OpenedWhen {
    RightAfterTheRestart, // stopped and started again at once, the chart opened then
    WhileTheLinkIsDown,   // opened while the program has no links, the server started afterwards
    JustAfterTheRestart,  // the lost link noticed, the server started, the chart opened at once
    OnceTheLinksAreUp,    // opened after the program logged in again by itself
};

std::string Describe(const TTechForm* v) {
    return "bars " + std::to_string(v->barCount) + ", links " + std::to_string(GetLinkState());
}

// Starts the servers and the program in the day session, logs in and runs the script on the main frame.
void OnTheMainFrame(const std::function<void(e2e::Session&, e2e::Driver&, TMFrame*)>& script) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        script(s, d, frame);
    });
}

// Logs in, loses the push link and opens the day chart of a contract of the futures list at the moment
// given; the chart then holds the server's history.
void DayChartOpened(OpenedWhen when) {
    OnTheMainFrame([&](e2e::Session& s, e2e::Driver& d, TMFrame* frame) {
        ASSERT_TRUE(d.WaitFor("the futures list", [&] { return e2e::chart::FuturesList(d) != nullptr; }));
        ASSERT_TRUE(d.WaitFor("the links up", [] { return LinksUp(); }));
        s.Push().Stop();
        if (when != OpenedWhen::RightAfterTheRestart) {
            ASSERT_TRUE(d.WaitFor("the program to notice the lost push link", [] { return !LinksUp(); }));
            // A first attempt to log in again (made at once) finds no push server.
            d.Sleep(1500);
        }
        STKPTR picked{};
        TTechForm* chart = nullptr;
        if (when == OpenedWhen::WhileTheLinkIsDown) {
            // Without the links the chart holds the twenty days of the program's own files.
            chart = e2e::chart::OpenDayChartOfAFuturesRow(d, frame, &picked, 20);
            ASSERT_NE(chart, nullptr);
        }
        ASSERT_TRUE(s.Push().Start());
        if (when == OpenedWhen::OnceTheLinksAreUp) {
            ASSERT_TRUE(d.WaitFor("the links up again", [] { return LinksUp(); }, 40000));
        }
        if (!chart) chart = e2e::chart::OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(d.WaitFor("the links up again", [] { return LinksUp(); }, 40000));
        std::string shown;
        EXPECT_TRUE(d.WaitFor("the server's history in the day chart", [&] {
            shown = Describe(chart);
            return e2e::chart::HoldsServerHistory(chart);
        })) << shown;
        d.SaveShot(frame, "chart_after_reconnect");
    });
}

} // namespace

E2E_TEST(ChartAfterReconnect, ADayChartOpenedRightAfterThePushServerRestartedGetsTheServersHistory) {
    DayChartOpened(OpenedWhen::RightAfterTheRestart);
}

E2E_TEST(ChartAfterReconnect, ADayChartOpenedWhileTheLinkIsDownGetsTheServersHistoryOnceItIsBack) {
    DayChartOpened(OpenedWhen::WhileTheLinkIsDown);
}

E2E_TEST(ChartAfterReconnect, ADayChartOpenedJustAfterThePushServerCameBackGetsTheServersHistory) {
    DayChartOpened(OpenedWhen::JustAfterTheRestart);
}

E2E_TEST(ChartAfterReconnect, ADayChartOpenedOnceTheLinksAreUpAgainGetsTheServersHistory) {
    DayChartOpened(OpenedWhen::OnceTheLinksAreUp);
}

// A day chart holding the server's history keeps it across the reconnect, and goes on with the quotes.
E2E_TEST(ChartAfterReconnect, ADayChartOpenAcrossTheReconnectKeepsTheServersHistory) {
    OnTheMainFrame([&](e2e::Session& s, e2e::Driver& d, TMFrame* frame) {
        STKPTR picked{};
        TTechForm* chart = e2e::chart::OpenDayChartOfAFuturesRow(d, frame, &picked);
        ASSERT_NE(chart, nullptr);
        ASSERT_TRUE(d.WaitFor("the server's history", [&] { return e2e::chart::HoldsServerHistory(chart); }));
        const int held = d.Ui([&] { return static_cast<int>(chart->barCount); });
        s.Push().Stop();
        ASSERT_TRUE(d.WaitFor("the program to notice the lost push link", [] { return !LinksUp(); }));
        d.Sleep(1500);
        ASSERT_TRUE(s.Push().Start());
        ASSERT_TRUE(d.WaitFor("the links up again", [] { return LinksUp(); }, 40000));
        std::string shown;
        EXPECT_TRUE(d.WaitFor("the server's history in the day chart after the reconnect", [&] {
            shown = Describe(chart);
            return e2e::chart::TechPane(d) == chart && static_cast<int>(chart->barCount) >= held;
        })) << shown << " (held " << held << ")";
    });
}
