// End-to-end: 工具 → 测试工具 → 程序计时 records the quote path of the ticks the push link brings while
// the timing runs, and 保存结果 writes them to bin/SpeedTest/Data_0.csv: each line starts with the time
// the tick came in (a time since the machine started, not a date) and gives the later stages as
// microsecond offsets from it.
#include "E2eHarness.h"
#include "TradingSteps.h"
#include "mainframe/Mainform.h"
#include "network/TimeRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Days of a node-0 time as the file gives it ("12d 04:31:15.004" or "04:31:15.004").
long DaysOf(const std::string& time) {
    const size_t d = time.find('d');
    return d == std::string::npos ? 0 : std::strtol(time.c_str(), nullptr, 10);
}

} // namespace

E2E_TEST(ProgramTiming, SavedQuotePathTimesAreSinceTheMachineStartedInMicroseconds) {
    e2e::Session s({.chinaTime = e2e::trading::kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        const size_t at = t.find("[Debug]\r\n");
        return at == std::string::npos ? t + "\r\n[Debug]\r\nEnableTestTools=1\r\n"
                                        : t.insert(at + 9, "EnableTestTools=1\r\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "程序计时(&T)", "开始计时(&S)"}));
        ASSERT_TRUE(d.WaitFor("ticks recorded on their way", [&] {
            const auto* records = TimeRecorder::Instance()->Records(0);
            return records && records->size() >= 4;
        }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "程序计时(&T)", "停止计时(&T)"}));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"工具", "测试工具", "程序计时(&T)", "保存结果(&V)"}));
        // The menu's command runs once the menu has closed.
        std::string text;
        ASSERT_TRUE(d.WaitFor("the results saved", [&] {
            text = s.ReadFile("bin/SpeedTest/Data_0.csv");
            return text.find("\n(S)") != std::string::npos;
        }));
        std::istringstream lines(text);
        std::string line;
        int rows = 0;
        while (std::getline(lines, line)) {
            // A tick's line: "(S)<code>, <time>, (1)…" (the legend above names (S) too).
            if (line.rfind("(S)", 0) != 0 || line.find(", ") == std::string::npos) continue;
            ++rows;
            const size_t comma = line.find(", ");
            ASSERT_NE(comma, std::string::npos) << line;
            const std::string time = line.substr(comma + 2, line.find(',', comma + 2) - comma - 2);
            // A wall-clock time would read some 20000 days since 1970; a machine runs for less than ten years.
            EXPECT_LT(DaysOf(time), 3650) << line;
        }
        EXPECT_GT(rows, 0) << text;
    });
}
