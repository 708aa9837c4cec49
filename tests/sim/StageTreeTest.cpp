// Staging of the shipped files into the program folder: new files arrive, files still as shipped are
// upgraded, and files the program has written or changed survive restaging, rebuilds and upgrades.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each test fills ship/, runs the real CMake staging script on it through Stage, and reads the
// result back from prog/cfg/. The record in prog/shipped/ persists between Stage calls of one
// test, so a later staging can tell a file still as shipped from one the program changed.
class StageTreeTest : public ::testing::Test {
protected:
    // Stages ship/ into prog/cfg/ with the record in prog/shipped/.
    void Stage(const std::string& source = "ship") {
        // Single quotes keep the shell from splitting paths at spaces, so no path may itself
        // contain a single quote. Only standard output is dropped; the script's errors still show.
        std::string cmd = std::string("'") + XEMO_CMAKE + "' -DSOURCE='" + dir.File(source) + "' -DDEST='" +
                          dir.File("prog/cfg") + "' -DRECORD='" + dir.File("prog/shipped/cfg.sha256") +
                          "' -P '" + XEMO_STAGE_TREE + "' > /dev/null";
        // A fatal assertion returns from Stage alone, so the calling test goes on to its own
        // checks.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void Ship(const std::string& name, const std::string& bytes) { dir.Write("ship/" + name, bytes); }
    std::string Staged(const std::string& name) const { return dir.Read("prog/cfg/" + name); }
    void ProgramWrites(const std::string& name, const std::string& bytes) {
        dir.Write("prog/cfg/" + name, bytes);
    }

    TempDir dir;
};

TEST_F(StageTreeTest, FirstStagingInstallsEveryShippedFile) {
    Ship("Setting.ini", "[Parameter]\nLastTheme=0\n");
    Ship("Block/1.dat", "block");
    Stage();
    EXPECT_EQ(Staged("Setting.ini"), "[Parameter]\nLastTheme=0\n");
    EXPECT_EQ(Staged("Block/1.dat"), "block");
    EXPECT_TRUE(std::filesystem::exists(dir.File("prog/shipped/cfg.sha256")));
}

TEST_F(StageTreeTest, FilesTheProgramChangedSurviveRestagingAndUpgrades) {
    Ship("qzpage0.qpg", "shipped page v1");
    Ship("HotKey.ini", "keys v1");
    Stage();
    ProgramWrites("qzpage0.qpg", "the user's page of two panes");

    Stage(); // the run command again, a rebuild
    EXPECT_EQ(Staged("qzpage0.qpg"), "the user's page of two panes");

    Ship("qzpage0.qpg", "shipped page v2"); // an upgrade
    Ship("HotKey.ini", "keys v2");
    Stage();
    EXPECT_EQ(Staged("qzpage0.qpg"), "the user's page of two panes");
    EXPECT_EQ(Staged("HotKey.ini"), "keys v2") << "a file still as shipped takes the new version";

    // A third version shows that the upgrade to v2 was recorded too: measured against v1, the
    // staged v2 would look like the program's own change and v3 would be held back.
    Ship("HotKey.ini", "keys v3");
    Stage();
    EXPECT_EQ(Staged("HotKey.ini"), "keys v3");
    EXPECT_EQ(Staged("qzpage0.qpg"), "the user's page of two panes");
}

TEST_F(StageTreeTest, AFileTheProgramWroteBeforeItWasShippedStays) {
    ProgramWrites("UserPath.ini", "[Path]\nUserPath=..\\user\\\n");
    Ship("UserPath.ini", "[Path]\nUserPath=\n");
    Stage();
    EXPECT_EQ(Staged("UserPath.ini"), "[Path]\nUserPath=..\\user\\\n");
    // The kept file must not have been recorded as shipped by the first staging, or this new text
    // would replace it.
    Ship("UserPath.ini", "[Path]\nUserPath=..\\data\\\n");
    Stage();
    EXPECT_EQ(Staged("UserPath.ini"), "[Path]\nUserPath=..\\user\\\n");
}

TEST_F(StageTreeTest, ADeletedFileIsShippedAgainAndOneTheProgramRestoredIsUpgradedAgain) {
    Ship("holiday.ini", "v1");
    Stage();
    std::filesystem::remove(dir.File("prog/cfg/holiday.ini"));
    Stage();
    EXPECT_EQ(Staged("holiday.ini"), "v1");
    ProgramWrites("holiday.ini", "edited");
    // Staging over the edit must leave v1 known as shipped, so that the restored v1 below counts
    // as unchanged and gives way to v2.
    Stage();
    ProgramWrites("holiday.ini", "v1"); // back to the shipped text
    Ship("holiday.ini", "v2");
    Stage();
    EXPECT_EQ(Staged("holiday.ini"), "v2");
}

TEST_F(StageTreeTest, OneShippedFileIsStagedOnItsOwn) {
    Ship("server.ini", "[RIGHT]\nsvraddr0=127.0.0.1\n");
    // The source is a single file here, while the destination is still the folder.
    Stage("ship/server.ini");
    EXPECT_EQ(Staged("server.ini"), "[RIGHT]\nsvraddr0=127.0.0.1\n");
    // The program's added line keeps the whole file: the new address is not merged in.
    ProgramWrites("server.ini", "[RIGHT]\nsvraddr0=127.0.0.1\nSpeed0=12\n");
    Ship("server.ini", "[RIGHT]\nsvraddr0=127.0.0.2\n");
    Stage("ship/server.ini");
    EXPECT_EQ(Staged("server.ini"), "[RIGHT]\nsvraddr0=127.0.0.1\nSpeed0=12\n");
}

} // namespace
