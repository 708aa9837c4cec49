// Companion programs as a user starts them from the frame's menus: 工具 > 计算器 and 颜色字体 start the
// programs of the program folder with their argument vectors (the colour tool gets the frame's window, the
// message it answers with and the colour scheme); a missing 网络诊断 says so; the order programs of 交易
// start in their own folder, and a missing one is named in its message. The programs here are small scripts that write down how they were
// started.
#include "E2eHarness.h"
#include "ExitSteps.h"
#include "TradingSteps.h"

#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"

#include <QMessageBox>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kDaySession = 100500;

// A program that writes its working folder and its arguments, one a line, to record.
void WriteRecorder(e2e::Session& s, const std::string& relative, const std::string& record) {
    s.WriteFile(relative, "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"" + record +
                              ".tmp\" && mv \"" + record + ".tmp\" \"" + record + "\"\n");
    std::filesystem::permissions(s.Path(relative), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string Canonical(const std::string& path) {
    std::error_code ec;
    const auto p = std::filesystem::weakly_canonical(path, ec);
    std::string s = p.string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

E2E_TEST(CompanionPrograms, ToolsAndOrderProgramsStartWithTheirArgumentsAndMissingOnesSaySo) {
    e2e::Session s({.chinaTime = kDaySession});
    const std::string records = s.Path("records");
    std::filesystem::create_directories(records);
    WriteRecorder(s, "bin/gaincalc.exe", records + "/gaincalc");
    WriteRecorder(s, "bin/skinpanel.exe", records + "/skinpanel");
    std::filesystem::create_directories(s.Path("order"));
    WriteRecorder(s, "order/quickorder.exe", records + "/quickorder");
    s.EditFile("cfg/Trading.ini", [](std::string t) {
        return e2e::trading::AddToSection(t, "CONSIGN",
                                          plat::Utf8ToGbk("Exe0=..\\order\\quickorder.exe\nName0=快速下单\n"
                                                          "Exe1=..\\order\\gone.exe\nName1=备用下单\n"));
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);

        // 计算器: the program of the program folder, without arguments.
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"工具", "计算器"}));
        ASSERT_TRUE(d.WaitFor("the calculator started",
                              [&] { return std::filesystem::exists(records + "/gaincalc"); }));
        EXPECT_EQ(ReadLines(records + "/gaincalc"), std::vector<std::string>{Canonical(s.Path("bin"))});

        // 颜色字体: the frame's window in decimal, the message 2128 and the colour scheme, three arguments.
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"工具", "颜色字体"}));
        ASSERT_TRUE(d.WaitFor("the colour tool started",
                              [&] { return std::filesystem::exists(records + "/skinpanel"); }));
        const std::vector<std::string> colour = ReadLines(records + "/skinpanel");
        ASSERT_EQ(colour.size(), 4u);
        EXPECT_EQ(colour[1], "HWND:" + std::to_string(d.Ui([&] { return static_cast<int>(frame->Handle()); })));
        EXPECT_EQ(colour[2], "MSG:2128");
        EXPECT_EQ(colour[3], "THEME:" + std::to_string(d.Ui([] { return LastTheme; })));

        // 网络诊断 is not installed here.
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"工具", "网络诊断"}));
        EXPECT_EQ(e2e::trading::AnswerBox(d), "无法启动网络诊断工具。   ");

        // The order programs of 交易: the first starts in its own folder; the second is missing.
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"交易", "快速下单"}));
        ASSERT_TRUE(d.WaitFor("the order program started",
                              [&] { return std::filesystem::exists(records + "/quickorder"); }));
        EXPECT_EQ(ReadLines(records + "/quickorder"), std::vector<std::string>{Canonical(s.Path("order"))});
        ASSERT_TRUE(d.ChooseMenuItem(frame, {"交易", "备用下单"}));
        EXPECT_EQ(e2e::trading::AnswerBox(d), "无法运行下单程序 备用下单 。  ");
    });
}

namespace {

// The state letter of a process (/proc/<pid>/stat); empty when the process is gone.
std::string ProcessState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? "" : stat.substr(paren + 2, 1);
}

bool ProcessEnded(int pid) {
    const std::string state = ProcessState(pid);
    return state.empty() || state == "Z" || state == "X";
}

} // namespace

// The online-service client of OnlineSrvMode 0 starts with the program (the user on its command line) and,
// when the user leaves with 系统 > 退出系统, is told to close and ends by itself.
E2E_TEST(CompanionPrograms, TheOnlineServiceClientStartsWithTheProgramAndIsToldToCloseAtExit) {
    e2e::Session s({.chinaTime = kDaySession});
    std::filesystem::create_directories(s.Path("k4kclient"));
    std::filesystem::copy_file(s.Path("bin/xemo_onlineclient"), s.Path("k4kclient/k4kclient.exe"));
    s.EditFile("cfg/usersetting.ini", [](std::string t) {
        const size_t at = t.find("OnlineSrvMode=3");
        return at == std::string::npos ? t : t.replace(at, 15, "OnlineSrvMode=0");
    });
    const std::string log = s.Path("k4kclient/onlineclient.log");
    s.StartServers();
    int client = 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(d.WaitFor("the online-service client started", [&] { return !ReadLines(log).empty(); }));
        std::istringstream started(ReadLines(log).front());
        std::string word, pid;
        started >> word >> word >> pid;
        client = std::atoi(pid.c_str());
        ASSERT_GT(client, 0) << ReadLines(log).front();
        EXPECT_EQ(ReadLines(log).front(), "started pid " + pid + " -HIDE-demo 1");
        EXPECT_EQ(Canonical("/proc/" + pid + "/cwd"), Canonical(s.Path("k4kclient")));
        EXPECT_FALSE(ProcessEnded(client));

        // 退出系统, its question answered so that the program ends.
        e2e::ExitProgram(d, frame);
        if (::testing::Test::HasFatalFailure()) return;

        // The client ended because it was told to, not because its time ran out or it was killed.
        for (int i = 0; i < 100 && !ProcessEnded(client); ++i)
            d.Sleep(100);
        EXPECT_TRUE(ProcessEnded(client)) << "the online-service client still runs";
        const std::vector<std::string> lines = ReadLines(log);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], "closed: told to close");
    });
    if (client > 0 && !ProcessEnded(client)) ::kill(client, SIGTERM); // the client of this test only
}
