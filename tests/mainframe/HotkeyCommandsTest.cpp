// The 83 hot-key commands, dispatched from a table against a page whose active pane is a fake view of
// each view type (the quote list is the real one), and with no active pane: which view operation,
// page message, dialog or frame command each command reaches.
#include "CommandFixture.h"

#include "BlockSet.h"
#include "foundation/HotKey.h"
#include "marketdata/BlockGroup.h"
#include "quotelist/Reptform.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QTimer>

#include <map>
#include <sstream>

namespace {

constexpr int kTypes[] = {VIEW_TYPE_TREND, VIEW_TYPE_TECH,    VIEW_TYPE_REPORT, VIEW_TYPE_NEWS,
                          VIEW_TYPE_F10,   VIEW_TYPE_INTESORT, VIEW_TYPE_TSTL,   VIEW_TYPE_EXINFO};

// One row of the table: commands first..last; what happens with a pane of any type (all), with panes of
// some types (byType), and without an active pane (none). In the texts %c is the command number and %t
// the pane's type name; tokens are separated by blanks.
struct Row {
    int first, last;
    const char* all;
    std::map<int, const char*> byType;
    const char* none;
};

const std::vector<Row>& Table() {
    static const std::vector<Row> rows = {
        {1, 1, "active:trend", {{VIEW_TYPE_TREND, "tick:1"}}, ""},
        {2, 13, "active:tech", {{VIEW_TYPE_TECH, "tech.ChangePeriod:%p"}}, ""},
        {14, 15, "active:tech tech.ChangePeriod:%p", {{VIEW_TYPE_TECH, "tech.ChangePeriod:%p"}}, ""},
        // the simulated exchanges have no B-share classes (SHSE3, SZSE3)
        {16, 16, "active:report report.block:SHSE2", {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SHSE2"}}, ""},
        {17, 17, "", {}, ""},
        {18, 18, "active:report report.block:SHSE8", {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SHSE8"}}, ""},
        {19, 19, "active:report report.block:SZSE2", {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SZSE2"}}, ""},
        {20, 20, "", {}, ""},
        {21, 21, "active:report report.block:SZSE10", {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SZSE10"}}, ""},
        {22, 22, "active:report report.block:SHSE2 report.sort:11",
         {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SHSE2 report.sort:11"}}, ""},
        {23, 23, "", {}, ""},
        {24, 24, "active:report report.block:SHSE8 report.sort:11",
         {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SHSE8 report.sort:11"}}, ""},
        {25, 25, "active:report report.block:SZSE2 report.sort:11",
         {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SZSE2 report.sort:11"}}, ""},
        {26, 26, "", {}, ""},
        {27, 27, "active:report report.block:SZSE10 report.sort:11",
         {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:SZSE10 report.sort:11"}}, ""},
        {28, 31, "", {{VIEW_TYPE_TREND, "trend.ExecCommand:%c"}, {VIEW_TYPE_TECH, "tech.ExecCommand:%c"}}, ""},
        {32, 35, "active:trend", {}, ""},
        {36, 37, "", {{VIEW_TYPE_TECH, "active:trend"}, {VIEW_TYPE_F10, "active:trend"},
                      {VIEW_TYPE_REPORT, "active:trend"}, {VIEW_TYPE_TREND, "active:tech"}}, ""},
        {38, 39, "active:report report.block:%u", {{VIEW_TYPE_REPORT, "report.tabs+1 report.block:%u"}}, ""},
        {40, 41, "max", {}, ""},
        {42, 43, "", {{VIEW_TYPE_TREND, "active:tech"}, {VIEW_TYPE_TECH, "tech.ChangePeriod:9"}}, ""},
        {44, 45, "active:news news.BackToNewsList", {{VIEW_TYPE_NEWS, "news.BackToNewsList"}}, ""},
        {46, 47, "active:f10", {{VIEW_TYPE_F10, ""}, {VIEW_TYPE_NEWS, ""}, {VIEW_TYPE_EXINFO, ""}}, ""},
        // no order program is configured: the order-program commands do nothing
        {48, 48, "", {}, ""},
        {49, 49, "%t.notify:19", {{VIEW_TYPE_REPORT, ""}}, ""},
        {50, 51, "active:exinfo", {{VIEW_TYPE_EXINFO, "exinfo.notify:1"}}, ""},
        // a ranking pane that is not linked is replaced by a new one
        {52, 52, "active:rank", {}, ""},
        {53, 53, "", {}, ""},
        {54, 55, "active:rank", {}, ""},
        {56, 56, "", {}, ""},
        {57, 57, "active:rank", {}, ""},
        {58, 58, "dialog:循环报价时间设定", {}, "dialog:循环报价时间设定"},
        {59, 59, "fullscreen", {}, "fullscreen"},
        {60, 60, "active:empty", {}, ""},
        {61, 61, "page", {}, "page"},
        {62, 62, "", {{VIEW_TYPE_TREND, "trend.RefreshData"}, {VIEW_TYPE_TECH, "tech.RefreshData"}}, ""},
        {63, 63, "", {}, ""},
        {64, 64, "", {{VIEW_TYPE_REPORT, "report.tabs-1"}}, ""},
        {65, 65, "", {{VIEW_TYPE_TREND, "seam:chooseUserBlock trend.AddToBlock:7"},
                      {VIEW_TYPE_TECH, "seam:chooseUserBlock tech.AddToBlock:7"},
                      {VIEW_TYPE_REPORT, "seam:chooseUserBlock"}}, ""},
        {66, 66, "", {{VIEW_TYPE_TREND, "trend.ToggleInfoPanel"}, {VIEW_TYPE_TECH, "tech.ToggleInfoPanel"}}, ""},
        {67, 67, "", {{VIEW_TYPE_TREND, "trend.ToggleOverlay"}, {VIEW_TYPE_TECH, "tech.ToggleOverlay"}}, ""},
        {68, 68, "", {{VIEW_TYPE_TECH, "tech.Arbitrage"}}, ""},
        {69, 69, "", {{VIEW_TYPE_TECH, "tech.ToggleLineTool"}}, ""},
        {70, 70, "", {{VIEW_TYPE_TECH, "tech.SetAdjustMode:1"}}, ""},
        {71, 71, "", {{VIEW_TYPE_TECH, "tech.SetAdjustMode:2"}}, ""},
        {72, 72, "", {{VIEW_TYPE_TECH, "tech.IndexManager"}}, ""},
        {73, 73, "", {{VIEW_TYPE_TECH, "tech.ToggleFlipAxis"}}, ""},
        // the shipped cycle order puts 240 minutes (14) before the daily bars
        {74, 74, "", {{VIEW_TYPE_TREND, "active:tech"}, {VIEW_TYPE_TECH, "tech.ChangePeriod:14"}}, ""},
        {75, 75, "page", {}, "page"},
        {76, 76, "box:对默认页面所作的修改不会被保存，是否另存当前页面？", {},
         "box:对默认页面所作的修改不会被保存，是否另存当前页面？"},
        {77, 80, "", {{VIEW_TYPE_TECH, "tech.ExecCommand:%c"}}, ""},
        {81, 81, "seam:showAlarmList", {}, "seam:showAlarmList"},
        {82, 82, "active:trend", {{VIEW_TYPE_TREND, ""}}, ""},
        {83, 83, "", {}, ""},
    };
    return rows;
}

// The chart period of each period command.
constexpr int kPeriodOf[16] = {0, 0, 1, 2, 4, 5, 6, 7, 13, 14, 8, 9, 10, 11, 3, 12};

std::string Fill(std::string text, int command, int type) {
    auto replace = [&text](const std::string& what, const std::string& with) {
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
            text.replace(at, what.size(), with);
    };
    replace("%c", std::to_string(command));
    replace("%p", std::to_string(command <= 15 ? kPeriodOf[command] : 0));
    replace("%t", type == kNoPane ? "" : ShortName(type));
    replace("%u", g_firstUserBlock);
    return text;
}

std::string Expected(int command, int type) {
    for (const Row& r : Table()) {
        if (command < r.first || command > r.last) continue;
        if (type == kNoPane) return Fill(r.none, command, type);
        auto it = r.byType.find(type);
        return Fill(it != r.byType.end() ? it->second : r.all, command, type);
    }
    ADD_FAILURE() << "command " << command << " is not in the table";
    return {};
}

class HotkeyCommandsTest : public CommandFixture {};

// Orders the tokens so that the table need not follow the order in which things happen.
std::string Sorted(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;)
        tokens.push_back(t);
    std::sort(tokens.begin(), tokens.end());
    std::string out;
    for (const std::string& t : tokens)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

class EveryCommandTest : public HotkeyCommandsTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCommandTest, ReachesItsTarget) {
    StartShown();
    NameBlocks();
    std::string failures;
    for (int type : {GetParam()}) {
        for (int command = 1; command <= kHotkeyCount; ++command) {
            PreparePage(type);
            const std::string got = Sorted(Run(command)), expected = Sorted(Expected(command, type));
            if (got != expected)
                failures += "\n  command " + std::to_string(command) + " " + GetBuiltinHotkey(command)->name +
                            " with " + (type == kNoPane ? "no pane" : ShortName(type)) + ": got [" + got +
                            "], expected [" + expected + "]";
        }
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

INSTANTIATE_TEST_SUITE_P(ActivePane, EveryCommandTest,
                         ::testing::Values(VIEW_TYPE_TREND, VIEW_TYPE_TECH, VIEW_TYPE_REPORT, VIEW_TYPE_NEWS,
                                           VIEW_TYPE_F10, VIEW_TYPE_INTESORT, VIEW_TYPE_TSTL, VIEW_TYPE_EXINFO,
                                           kNoPane),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == kNoPane ? "none" : ShortName(i.param));
                         });

TEST_F(HotkeyCommandsTest, NumbersOutsideTheCommandsDoNothing) {
    StartShown();
    PreparePage(VIEW_TYPE_TECH);
    for (int command : {0, -1, -128, 84, 100, 127})
        EXPECT_EQ(Run(command), "") << command;
}

TEST_F(HotkeyCommandsTest, MyBlockIsCreatedOnceAndReused) {
    std::filesystem::remove(folder.User() + "blocks.ini");
    StartShown();
    NameBlocks();
    auto userBlocks = [] {
        int n = 0;
        for (int i = 0; i < g_BlockCount; ++i)
            n += g_Blocks[i].inUse && g_Blocks[i].kind == BLOCK_USER;
        return n;
    };
    ASSERT_EQ(userBlocks(), 0);
    PreparePage(VIEW_TYPE_REPORT);
    EXPECT_EQ(Run(38), "report.tabs+1 report.block:我的板块");
    PreparePage(VIEW_TYPE_TECH);
    EXPECT_EQ(Run(39), "active:report report.block:我的板块");
    EXPECT_EQ(userBlocks(), 1);
    // The block is in the user's block file, and its menu in 板块.
    ASSERT_TRUE(plat::FileExists(UserBlocksIniPath()));
    EXPECT_NE(plat::IniReadString("FileInfo", "Version", "", UserBlocksIniPath()), "");
    QMenu* mine = frame->N2->findChild<QMenu*>(QStringLiteral("UserBlocks"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->actions().size(), 1);
}

TEST_F(HotkeyCommandsTest, CyclePeriodsWalkTheUserOrderAndWrap) {
    StartShown();
    // Only daily, weekly and 5-minute bars take part, in that order.
    ConfigureMgr::Instance()->SetString(CFG_SETTING, "Parameter", "CycleOrder", "1D,1W,0M,15");
    struct Case {
        int period, command;
        const char* expected;
    } cases[] = {
        {8, 42, "tech.ChangePeriod:9"}, {9, 42, "tech.ChangePeriod:4"},
        {4, 42, "tech.ChangePeriod:8"}, {8, 74, "tech.ChangePeriod:4"},
    };
    for (const Case& c : cases) {
        PreparePage(VIEW_TYPE_TECH);
        frame->PageContainer->activePane->attr.period = static_cast<uint8_t>(c.period);
        EXPECT_EQ(Run(c.command), c.expected) << c.period << " " << c.command;
    }
    // No period enabled: the user is asked to set the order first.
    ConfigureMgr::Instance()->SetString(CFG_SETTING, "Parameter", "CycleOrder", "0D,0W");
    PreparePage(VIEW_TYPE_TECH);
    EXPECT_EQ(Run(42), "box:请先设定周期循环次序。 box:周期设置在本版本中尚未提供。");
}

} // namespace
