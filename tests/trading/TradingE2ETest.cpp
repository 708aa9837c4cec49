// The program through its entry with the staged trader library: a copy of the program folder whose
// library reports another version shows the version message when the trading panel is prepared.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// A copy of the staged program folder (bin, cfg, user); the program's files are linked, the settings and
// the user data are copied so that the run changes nothing of the stage.
void CopyProgram(const fs::path& to) {
    fs::path stage(XEMO_STAGE_DIR);
    fs::create_directories(to / "bin");
    for (const auto& e : fs::directory_iterator(stage / "bin")) {
        if (!e.is_regular_file()) continue;
        fs::path target = to / "bin" / e.path().filename();
        std::error_code ec;
        fs::create_hard_link(e.path(), target, ec);
        if (ec) fs::copy_file(e.path(), target);
    }
    fs::copy(stage / "bin" / "skin", to / "bin" / "skin", fs::copy_options::recursive);
    fs::copy(stage / "cfg", to / "cfg", fs::copy_options::recursive);
    fs::copy(stage / "user", to / "user", fs::copy_options::recursive);
}

void SetLibraryVersion(const fs::path& bin, int version) {
    fs::path ini = bin / "TradeBridge.ini";
    std::ifstream in(ini, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    text = std::regex_replace(text, std::regex("Version=\\d+"), "Version=" + std::to_string(version));
    fs::remove(ini); // a link to the stage's file: replaced, not written through
    std::ofstream(ini, std::ios::binary) << text;
}

// Runs the program unattended (it takes a screenshot and ends); its message boxes go to the error output.
std::string RunProgram(const fs::path& bin) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(bin.string()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString((bin / "xemo").string()),
            {"--screenshot", QString::fromStdString((bin / "shot.png").string())});
    EXPECT_TRUE(p.waitForFinished(100000));
    return p.readAllStandardError().toStdString();
}

TEST(TradingProgram, AnotherLibraryVersionShowsTheVersionMessage) {
    TempDir dir;
    fs::path root(dir.Path());
    CopyProgram(root);
    SetLibraryVersion(root / "bin", 26);
    std::string boxes = RunProgram(root / "bin");
    EXPECT_NE(boxes.find("[错误] 文件 tradebridge.dll 不匹配，交易初始化失败。"), std::string::npos) << boxes;
    EXPECT_TRUE(fs::exists(root / "bin" / "shot.png"));
}

TEST(TradingProgram, TheStagedLibraryBindsWithoutAMessage) {
    TempDir dir;
    fs::path root(dir.Path());
    CopyProgram(root);
    std::string boxes = RunProgram(root / "bin");
    EXPECT_EQ(boxes.find("tradebridge.dll"), std::string::npos) << boxes;
    EXPECT_EQ(boxes.find("交易初始化失败"), std::string::npos) << boxes;
    EXPECT_TRUE(fs::exists(root / "bin" / "shot.png"));
}

} // namespace
