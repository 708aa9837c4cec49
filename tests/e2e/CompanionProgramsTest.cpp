// Companion programs as a user starts them from the frame's menus: 工具 > 计算器 and 颜色字体 start the
// programs of the program folder with their argument vectors (the colour tool gets the frame's window, the
// message it answers with and the colour scheme); a missing 网络诊断 says so; the order programs of 交易
// start in their own folder, and a missing one is named in its message. The programs here are small scripts that write down how they were
// started.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "foundation/UtilData.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"

#include <QMessageBox>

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
