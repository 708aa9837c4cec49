// xemo_mkdata: writes the simulated market's default data set for the offline start.
#include "BlockSet.h"
#include "BondSet.h"
#include "DataSet.h"
#include "HistoryFiles.h"
#include "MarketModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
    std::string cfgDir, userDir;
    // By default the data set is what a terminal holds before today's trade: it ends with the weekday before
    // the latest weekday in the exchanges' time zone. A set that held today in full would put quotes of the
    // day's close in front of the servers' morning.
    int ymd = sim::PrevWeekday(sim::ToZone(sim::SimClock::LatestWeekdayAt(0).NowMs(), 8).ymd);
    uint64_t seed = 20260101;
    int historyDays = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cfg") == 0)
            cfgDir = argv[i + 1];
        else if (std::strcmp(argv[i], "--user") == 0)
            userDir = argv[i + 1];
        else if (std::strcmp(argv[i], "--date") == 0)
            ymd = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--history") == 0)
            historyDays = std::atoi(argv[i + 1]);
    }
    if (cfgDir.empty() || userDir.empty() || ymd < 19900101 || ymd > 29991231) {
        std::fprintf(stderr,
                     "usage: xemo_mkdata --cfg <folder> --user <folder> [--date yyyymmdd] [--seed n] [--history days]\n");
        return 2;
    }
    sim::Universe u = sim::Universe::Build(ymd);
    std::string error;
    if (!sim::WriteDataSet(u, seed, cfgDir, userDir, &error) || !sim::WriteBlockSet(u, cfgDir, userDir, &error) ||
        !sim::WriteBondSet(u, cfgDir, &error)) {
        std::fprintf(stderr, "xemo_mkdata: %s\n", error.c_str());
        return 1;
    }
    if (historyDays > 0 && !sim::WriteHistoryFiles(u, seed, userDir, ymd, historyDays, 2, &error)) {
        std::fprintf(stderr, "xemo_mkdata: %s\n", error.c_str());
        return 1;
    }
    std::printf("xemo_mkdata: %zu markets, %zu securities for %d\n", u.Markets().size(), u.InstrumentCount(),
                ymd);
    return 0;
}
