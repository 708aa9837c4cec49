// The copy of the program folder a test runs in holds the shipped settings and data as a fresh
// installation has them, whatever a run of the program in the staged folder wrote there: a trading panel
// closed, a layout changed, a download, or an older shipped file that staging kept.
#include "E2eHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Staging, ATestsFolderHasTheShippedFilesNotWhatARunInTheStagedFolderWrote) {
    char pattern[] = "/tmp/xemo-staging-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern, stage = root / "stage", to = root / "copy";
    // What the build ships, where it is built.
    Put(root / "src/cfg/Setting.ini", "[TableDef1]\r\nColWidth=4,8,14\r\n");
    Put(root / "src/cfg/holiday.ini", "[2026]\r\n");
    Put(root / "dataset/cfg/mkinfo.cfg", "markets");
    Put(root / "dataset/user/blocks.ini", "[Blocks]\r\n");
    Put(root / "dataset/user/data/SH/nametbl.qz", "names");
    Put(root / "servers/server.ini", "[RIGHT]\r\nsvrport0=13792\r\n");
    // The staged folder after a user's run: the program's own files, an older shipped layout kept by
    // staging, the user's changes and downloads, the programs and the servers' settings.
    Put(stage / "cfg/Setting.ini", "[TableDef1]\r\nColWidth=4,8,12\r\n");
    Put(stage / "cfg/holiday.ini", "[2026]\r\n");
    Put(stage / "cfg/backup/Setting.ini", "[TableDef1]\r\n");
    Put(stage / "user/Setting.ini", "[Parameter]\r\nDirectbysell=0\r\n");
    Put(stage / "user/blocks.ini", "[Blocks]\r\nMine=1\r\n");
    Put(stage / "user/data/SH/day/600000.da2", "downloaded");
    Put(stage / "bin/server.ini", "[RIGHT]\r\nsvrport0=9\r\n");
    Put(stage / "bin/tradeserver.ini", "[Server]\r\n");
    Put(stage / "bin/xemo", "program");
    fs::permissions(stage / "bin/xemo", fs::perms::owner_exec, fs::perm_options::add);

    e2e::StageProgramFolder(stage.string(), to.string(),
                            "cfg=" + (root / "src/cfg").string() + "|cfg=" + (root / "dataset/cfg").string() +
                                "|user=" + (root / "dataset/user").string() +
                                "|bin=" + (root / "servers/server.ini").string());

    EXPECT_EQ(Get(to / "cfg/Setting.ini"), "[TableDef1]\r\nColWidth=4,8,14\r\n");
    EXPECT_EQ(Get(to / "cfg/holiday.ini"), "[2026]\r\n");
    EXPECT_EQ(Get(to / "cfg/mkinfo.cfg"), "markets");
    EXPECT_FALSE(fs::exists(to / "cfg/backup/Setting.ini"));
    EXPECT_FALSE(fs::exists(to / "user/Setting.ini"));
    EXPECT_EQ(Get(to / "user/blocks.ini"), "[Blocks]\r\n");
    EXPECT_EQ(Get(to / "user/data/SH/nametbl.qz"), "names");
    EXPECT_FALSE(fs::exists(to / "user/data/SH/day/600000.da2"));
    EXPECT_EQ(Get(to / "bin/server.ini"), "[RIGHT]\r\nsvrport0=13792\r\n");
    EXPECT_EQ(Get(to / "bin/tradeserver.ini"), "[Server]\r\n");
    EXPECT_EQ(Get(to / "bin/xemo"), "program");
    fs::remove_all(root);
}

} // namespace
