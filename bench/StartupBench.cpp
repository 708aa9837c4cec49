// Start-up as a user meets it: the staged program started through its entry against the local servers,
// from its entry to a usable login window, and from the click on 登录 to the first filled row of the live
// futures list. Each run is a fresh process on a fresh copy of the program folder (cold settings, warm
// disk cache). Run: bench_startup [--gtest_repeat=N]; every run prints one line of figures.
#include "../tests/e2e/E2eHarness.h"

#include "marketdata/MarketData.h"
#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "network/gui/Clntrght.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"

#include <QApplication>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// Milliseconds since boot, the clock the kernel stamps a process's start with.
double BootMs() {
    timespec t{};
    clock_gettime(CLOCK_BOOTTIME, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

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

// Polls cond on the UI thread until it holds (a tight loop: the figure is the time it first holds).
bool Await(e2e::Driver& d, const std::function<bool()>& cond, double timeoutMs = 60000) {
    const double until = BootMs() + timeoutMs;
    while (!d.Ui(cond)) {
        if (BootMs() > until) return false;
        usleep(1000);
    }
    return true;
}

// The first row shown by a futures list of the page has its price.
bool FuturesRowFilled(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (!r || !r->isVisible() || !r->currentBlock || r->currentBlock->market >= GetMarketCount() ||
            MarketTable.markets[r->currentBlock->market]->info.marketType != MARKET_TYPE_FUTURES ||
            r->rowCount < 1)
            continue;
        const ReportRow& row = r->rows[r->DrawGrid1->TopRow() - 1];
        double last = 0;
        if (GetQuoteColumnValue(STKPTR(row.market, row.cls, row.index), COL_LAST, &last) && last > 0)
            return true;
    }
    return false;
}

E2E_TEST(Startup, EntryToTheFirstFilledRowOfALiveList) {
    const double processStart = ProcessStartMs();
    e2e::Session s({.chinaTime = 100500}); // the day session: the list is live
    s.StartServers();
    const double entry = BootMs();
    s.Run([&](e2e::Driver& d) {
        const bool loginShown = Await(d, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible() && l->LoginEnabled())
                    return true;
            return false;
        });
        ASSERT_TRUE(loginShown) << "no usable login window";
        const double loginUsable = BootMs();
        d.Login("demo", "demo123");
        const double clicked = BootMs();
        ASSERT_TRUE(Await(d, [&] { return FuturesRowFilled(d); })) << "the futures list never filled";
        const double filled = BootMs();
        std::printf("startup: entry to login window %.0f ms, login click to first filled row %.0f ms, "
                    "program total %.0f ms (typing %.0f ms and the servers' start %.0f ms left out); "
                    "process start to first filled row %.0f ms\n",
                    loginUsable - entry, filled - clicked, (loginUsable - entry) + (filled - clicked),
                    clicked - loginUsable, entry - processStart, filled - processStart);
        std::fflush(stdout);
    });
}

} // namespace
