// Start-up as a user meets it: the staged program started through its entry, from the process's start to
// the first painted frame of a live futures list whose first row has its price, online against the local
// servers and offline (脱机浏览 on the local data). Everything the program does on its UI thread counts,
// the handlers of the user's clicks too; left out are the local servers' own start and what a user takes:
// the time they would spend typing, reading or reaching for a button (the script waits until the program
// is idle before each such step, so no work of the program hides in it; the work done during that wait,
// behind the user, is printed on its own), and the synthetic typing itself. A click counts from the
// moment it is sent. Each run is a fresh process on a fresh copy of the program folder (cold settings,
// warm disk cache). Beside them a day chart opened on a logged-in program, from the click on 日线 to the
// first painted chart that holds the server's history.
// Run: bench_startup [--gtest_repeat=N]; every run prints one line of figures.
#include "../tests/e2e/ChartSteps.h"
#include "../tests/e2e/E2eHarness.h"
#include "ProgramSteps.h"

#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "network/gui/Clntrght.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace {

using bench::Await;
using bench::BootMs;
using bench::StampFirstPaint;

// When this process started, on the same clock (to the kernel's tick).
double ProcessStartMs() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; the start time is field 22.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22 && rest >> field; ++n) {
    }
    return std::stod(field) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor time of a thread, in milliseconds.
double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The program's work behind a user's step: from the start of the wait to the end of the UI thread's
// last busy stretch, and the UI thread's processor time in it.
struct WorkBehindTheUser {
    double wallMs = 0, cpuMs = 0;
    WorkBehindTheUser& operator+=(const WorkBehindTheUser& o) {
        wallMs += o.wallMs;
        cpuMs += o.cpuMs;
        return *this;
    }
};

// Waits until the UI thread has been idle for 100 ms (no 5 ms stretch with more than 0.25 ms of its
// processor time); false when it never is within the timeout.
bool AwaitIdle(clockid_t uiThread, WorkBehindTheUser* work, double timeoutMs = 30000) {
    const double from = BootMs(), cpuFrom = CpuMs(uiThread);
    double lastBusy = from, cpuAtLastBusy = cpuFrom, cpu = cpuFrom;
    for (double now = from; now - lastBusy < 100; now = BootMs()) {
        if (now - from > timeoutMs) return false;
        usleep(5000);
        const double next = CpuMs(uiThread);
        if (next - cpu > 0.25) {
            lastBusy = BootMs();
            cpuAtLastBusy = next;
        }
        cpu = next;
    }
    *work = {lastBusy - from, cpuAtLastBusy - cpuFrom};
    return true;
}

// The first row shown by a futures list of the page has its price.
bool FuturesRowFilled(TReport* r) {
    if (!r->isVisible() || !r->currentBlock || r->currentBlock->market >= GetMarketCount() ||
        MarketTable.markets[r->currentBlock->market]->info.marketType != MARKET_TYPE_FUTURES ||
        r->rowCount < 1)
        return false;
    const ReportRow& row = r->rows[r->DrawGrid1->TopRow() - 1];
    double last = 0;
    return GetQuoteColumnValue(STKPTR(row.market, row.cls, row.index), COL_LAST, &last) && last > 0;
}

TClientRight* UsableLoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible() && l->LoginEnabled()) return l;
    return nullptr;
}

QPushButton* LoginWindowButton(TClientRight* login, const char* caption) {
    for (QPushButton* b : login->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(' ') == QString::fromUtf8(caption)) return b;
    return nullptr;
}

// Runs the program to its first painted futures list, online (logged in) or offline; prints the figures.
void StartToFirstPaint(bool online) {
    const double processStart = ProcessStartMs();
    e2e::Session s({.chinaTime = 100500}); // the day session: the list is live
    const double serversFrom = BootMs();
    if (online) s.StartServers();
    const double entry = BootMs();
    s.Run([&](e2e::Driver& d) {
        auto* painted = StampFirstPaint<TReport>(d, FuturesRowFilled);
        const clockid_t uiThread = d.Ui([] {
            clockid_t c{};
            pthread_getcpuclockid(pthread_self(), &c);
            return c;
        });
        TClientRight* login = nullptr;
        ASSERT_TRUE(Await(d, [&] { return (login = UsableLoginWindow()) != nullptr; }))
            << "no usable login window";
        const double loginUsable = BootMs();
        // Each step of the user waits until the program is idle: what it did until then is work behind
        // the user; the wait and the typing are left out, and every click counts from when it is sent.
        WorkBehindTheUser behind, work;
        double waited = 0, typed = 0; // left out: the waits for an idle program, the typing
        auto userStep = [&](const std::function<void()>& step) {
            const double from = BootMs();
            ASSERT_TRUE(AwaitIdle(uiThread, &work)) << "the program never became idle";
            behind += work;
            const double idle = BootMs();
            waited += idle - from;
            if (step) step();
            typed += BootMs() - idle;
        };
        double clickSent = 0;
        if (online) {
            QPushButton* button = nullptr;
            userStep([&] { button = d.TypeLogin("demo", "demo123"); });
            ASSERT_NE(button, nullptr);
            clickSent = BootMs();
            d.ClickLater(button);
        } else {
            QPushButton* offline = d.Ui([&] { return LoginWindowButton(login, "脱机浏览"); });
            ASSERT_NE(offline, nullptr);
            userStep(nullptr);
            d.ClickLater(offline);
            QMessageBox* box = nullptr;
            ASSERT_TRUE(Await(d, [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = dynamic_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
                return box != nullptr;
            })) << "no offline notice";
            QWidget* answer = d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); });
            userStep(nullptr);
            clickSent = BootMs();
            d.ClickLater(answer);
        }
        ASSERT_TRUE(Await(d, [&] { return painted->at.load() > 0; }))
            << "the futures list was never painted filled";
        const double shown = painted->at.load();
        const double servers = entry - serversFrom;
        const double total = (shown - processStart) - servers - waited - typed;
        std::printf(
            "startup %s: process start to the first painted filled futures list %.0f ms "
            "(process start to entry %.0f ms, entry to login window %.0f ms, %s to the painted "
            "list %.0f ms; left out: the servers' start %.0f ms, the waits for an idle program %.0f ms, "
            "the typing %.0f ms; start work after the login window, hidden behind the user's %s: "
            "%.0f ms, UI thread %.0f ms)\n",
            online ? "online" : "offline", total, serversFrom - processStart, loginUsable - entry,
            online ? "login click sent" : "offline notice answered", shown - clickSent, servers, waited,
            typed, online ? "typing" : "steps", behind.wallMs, behind.cpuMs);
        std::fflush(stdout);
    });
}

E2E_TEST(Startup, ProcessStartToTheFirstPaintedLiveListOnline) {
    StartToFirstPaint(true);
}

E2E_TEST(Startup, ProcessStartToTheFirstPaintedListOffline) {
    StartToFirstPaint(false);
}

// Logs in, picks the second contract of the futures list and, with the program idle, clicks 日线: the time
// from the click to the first painted day chart with the server's history (one history request).
void DayChartOpenedOnALoggedInProgram() {
    e2e::Session s({.chinaTime = 100500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        const clockid_t uiThread = d.Ui([] {
            clockid_t c{};
            pthread_getcpuclockid(pthread_self(), &c);
            return c;
        });
        TReport* list = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        ASSERT_TRUE(d.WaitFor("the links up", [] { return LinksUp(); }));
        STKPTR picked{};
        ASSERT_TRUE(e2e::chart::PickTheSecondRow(d, list, &picked));
        auto* painted = StampFirstPaint<TTechForm>(d, [&](TTechForm* v) {
            return v->isVisible() && v->ready && v->attr.stock.index == picked.index &&
                   v->attr.period == CYCLE_DAY && e2e::chart::HoldsServerHistory(v);
        });
        WorkBehindTheUser work;
        ASSERT_TRUE(AwaitIdle(uiThread, &work)) << "the program never became idle";
        const QRect r = d.Ui([&] { return frame->ToolBar1->Find("Cycle1")->rect; });
        ASSERT_FALSE(r.isEmpty());
        const double clickSent = BootMs();
        d.ClickLater(frame->ToolBar1, r.center());
        ASSERT_TRUE(Await(d, [&] { return painted->at.load() > 0; }))
            << "the day chart was never painted with the server's history";
        const uint32_t bars = d.Ui([&] { return e2e::chart::TechPane(d)->barCount; });
        ASSERT_GT(bars, 40u);
        std::printf(
            "day chart: click on 日线 to the painted chart with the server's history %.1f ms (%u bars)\n",
            painted->at.load() - clickSent, bars);
        std::fflush(stdout);
    });
}

E2E_TEST(Startup, DayChartOpenedOnALoggedInProgram) {
    DayChartOpenedOnALoggedInProgram();
}

} // namespace
