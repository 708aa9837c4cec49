// Start-up checks, each run in a temporary program folder.
#include "foundation/Startup.h"

#include "ElfFile.h"
#include "ProgramFolder.h"
#include "UnwritableFolder.h"
#include "platform/Paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

// Runs the start-up checks against a temporary program folder, with the outside world replaced by
// recording or scripted functions. The fixture writes a program file that carries a version, and
// Env() builds an environment whose callbacks store reports and started processes in the fixture
// and answer disk and clock queries from its fields. A test changes files, fields or single
// callbacks, runs ProgramStartup, and then reads back the result and the records.
struct Started {
    std::string program;
    std::vector<std::string> args;
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf.Write("prog/bin/app", elftest::ProgramWithVersion("5.0.150.3"));
        pf.UseUserFolder();
    }

    // The callbacks capture the fixture and read its fields when they are called, so a test may
    // change freeSpace or processStarts after building the environment.
    StartupEnvironment Env() {
        StartupEnvironment env;
        env.programPath = pf.ProgramFile();
        env.report = [this](StartupBoxKind kind, const std::string& text) {
            reports.push_back({kind, text});
        };
        env.startProcess = [this](const std::string& program, const std::vector<std::string>& args) {
            started.push_back({program, args});
            return processStarts;
        };
        env.diskFree = [this](const std::string& path, uint64_t* freeBytes) {
            auto it = freeSpace.find(path);
            // A path without an entry counts as a failed query, which differs from a folder with 0
            // bytes free.
            if (it == freeSpace.end()) return false;
            *freeBytes = it->second;
            return true;
        };
        env.localTime = [this] { return today; };
        env.startNetworking = [] { return true; };
        return env;
    }

    struct Reported {
        StartupBoxKind kind;
        std::string text;
    };
    ProgramFolder pf;
    std::vector<Reported> reports;
    std::vector<Started> started;
    bool processStarts = true;
    std::map<std::string, uint64_t> freeSpace;
    // The third field is the day of the week and the fourth the day of the month, so 2 is Tuesday
    // and 5 is the date.
    plat::SystemTime today{2024, 3, 2, 5, 14, 30, 0, 0}; // Tuesday 2024-03-05 14:30
};

TEST_F(StartupTest, AllChecksPassInAWritableFolderWithAVersion) {
    ProgramVersionNumber = 0;
    ProgramStartup startup(Env());
    EXPECT_EQ(startup.Run(), StartupResult::Continue);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(ProgramVersionNumber, 50000150u);
    EXPECT_EQ(FormatProgramVersion(ProgramVersionNumber), "5.0.150");
    EXPECT_FALSE(pf.Exists("prog/bin/___wt___.dat")) << "the probe file is removed";
    // Bin() ends in a slash, so both sides are made canonical before they are compared.
    EXPECT_EQ(std::filesystem::canonical(plat::CurrentDirectory()), std::filesystem::canonical(pf.Bin()));
}

TEST_F(StartupTest, UnreadableProgramPathStopsTheStart) {
    StartupEnvironment env = Env();
    env.programPath.clear();
    EXPECT_EQ(ProgramStartup(env).Run(), StartupResult::Exit);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "安装路径太深，无法正常运行。  ");
}

TEST_F(StartupTest, WriteProbeFailureStopsBeforeAnythingElse) {
    // An update is made ready to hand over, so an empty started list at the end proves that the
    // write probe comes before the updater.
    pf.Write("prog/bin/update/update.ini", "[Update]\nResult=1\n");
    pf.Write("prog/bin/relaycp.exe", "x");
    UnwritableFolder locked(pf.Bin()); // the program folder takes no new file
    // Where the folder cannot be locked the probe would succeed, and the expectations below would
    // not apply.
    if (!locked.Held()) GTEST_SKIP() << "no way to make a folder unwritable here";
    EXPECT_EQ(ProgramStartup(Env()).Run(), StartupResult::Exit);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].kind, BOX_ERROR);
    EXPECT_EQ(reports[0].text,
              "由于以下原因，无法正常运行:\n\n    * 您没有写入安装目录的权限。\n\n解决问题的方法:\n\n"
              "    * 重新安装，并将安装路径设置为“C:\\”、“D:\\”等根目录。\n");
    EXPECT_TRUE(started.empty());
}

TEST_F(StartupTest, PendingUpdateHandsOverToTheUpdaterInTheProgramFolder) {
    pf.Write("prog/bin/update/update.ini", "[Update]\nResult=1\n");
    // The updater's name is written in another case than in the other tests; the started path must
    // carry the name as it stands on disk.
    pf.Write("prog/bin/RelayCP.EXE", "x");
    EXPECT_EQ(ProgramStartup(Env()).Run(), StartupResult::Exit);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, pf.Bin() + "RelayCP.EXE");
    EXPECT_EQ(started[0].args, std::vector<std::string>{"-start:app"});
    EXPECT_TRUE(reports.empty());
}

// Each row breaks one condition of the hand-over, and the start must then continue. When the
// updater is there but does not start, one attempt is still recorded.
TEST_F(StartupTest, UpdateHandOverFallsBackToNormalStart) {
    struct {
        const char* what;
        const char* updateIni;
        bool updaterPresent;
        bool starts;
        size_t expectedStarts;
    } cases[] = {
        {"no updater in the folder", "[Update]\nResult=1\n", false, true, 0},
        {"updater does not start", "[Update]\nResult=1\n", true, false, 1},
        {"no update pending", "[Update]\nResult=2\n", true, true, 0},
        {"no update.ini", nullptr, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one program folder, so the files of the previous row are removed first.
        std::filesystem::remove_all(pf.Bin() + "update");
        std::filesystem::remove(pf.Bin() + "relaycp.exe");
        if (c.updateIni) pf.Write("prog/bin/update/update.ini", c.updateIni);
        if (c.updaterPresent) pf.Write("prog/bin/relaycp.exe", "x");
        started.clear();
        processStarts = c.starts;
        EXPECT_EQ(ProgramStartup(Env()).Run(), StartupResult::Continue);
        EXPECT_EQ(started.size(), c.expectedStarts);
    }
}

TEST_F(StartupTest, FailedNetworkStartStopsTheStart) {
    StartupEnvironment env = Env();
    env.startNetworking = [] { return false; };
    EXPECT_EQ(ProgramStartup(env).Run(), StartupResult::Exit);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text, "网络初始化失败，无法运行。  ");
}

TEST_F(StartupTest, LowDiskSpaceWarnsForEachFolderAndGoesOn) {
    // The limit itself is still enough space: kLowDiskSpace gives no warning and one byte less
    // gives one. Both folders are judged separately, so 0 and 1 bytes free give two warnings.
    struct {
        uint64_t program, user;
        size_t warnings;
    } cases[] = {
        {kLowDiskSpace, kLowDiskSpace, 0},
        {kLowDiskSpace - 1, kLowDiskSpace, 1},
        {kLowDiskSpace, kLowDiskSpace - 1, 1},
        {0, 1, 2},
    };
    ProgramStartup startup(Env());
    ASSERT_TRUE(startup.EnterProgramFolder());
    for (const auto& c : cases) {
        reports.clear();
        // The disk query looks paths up as exact text, so the keys must be spelled as the check
        // asks for them. That is why they are taken after EnterProgramFolder.
        freeSpace = {{plat::CurrentDirectory(), c.program}, {UserDataPath, c.user}};
        startup.WarnLowDiskSpace();
        ASSERT_EQ(reports.size(), c.warnings) << c.program << " " << c.user;
        for (const auto& r : reports) {
            EXPECT_EQ(r.kind, BOX_WARNING);
            EXPECT_NE(r.text.find("盘剩余空间小于50M，可能无法正常运行。  "), std::string::npos);
        }
    }
    reports.clear();
    freeSpace.clear(); // queries that fail are skipped
    startup.WarnLowDiskSpace();
    EXPECT_TRUE(reports.empty());
}

// A log goes when its name has the prefix, a valid date more than 30 days back and the klg
// extension, with case ignored. The kept names include another prefix, a name without a date,
// month 13 and a .log file.
TEST_F(StartupTest, BrokerLogsOlderThanThirtyDaysAreDeleted) {
    // Today is 2024-03-05: 30 days back is 2024-02-04, 31 days back 2024-02-03.
    const char* kept[] = {"KSInterB2C20240204.klg", "KSInterB2C20240305.klg", "other20200101.klg",
                          "KSInterB2Cbackup.klg",   "KSInterB2C20241399.klg", "KSInterB2C20200101.log"};
    const char* gone[] = {"KSInterB2C20240203.klg", "ksinterb2c20240101.KLG", "KSINTERB2C20231231.Klg"};
    for (const char* name : kept)
        pf.Write(std::string("prog/bin/") + name, "log");
    for (const char* name : gone)
        pf.Write(std::string("prog/bin/") + name, "log");
    // The name of this folder would qualify for deletion, so the count of 3 below also shows that
    // folders are left out of it.
    std::filesystem::create_directories(pf.Bin() + "KSInterB2C20200101.klg");
    ProgramStartup startup(Env());
    ASSERT_TRUE(startup.EnterProgramFolder());
    EXPECT_EQ(startup.CleanBrokerLogs(), 3);
    for (const char* name : kept)
        EXPECT_TRUE(pf.Exists(std::string("prog/bin/") + name)) << name;
    for (const char* name : gone)
        EXPECT_FALSE(pf.Exists(std::string("prog/bin/") + name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(pf.Bin() + "KSInterB2C20200101.klg")) << "folders are skipped";
}

TEST_F(StartupTest, MissingOrDamagedVersionIsFatal) {
    // The contents are plain text that is no ELF file, an ELF file with the number in .rodata
    // without the version mark, a version of two parts, and one with a part of 70000.
    for (const std::string& content :
         {std::string("XEMO-FILE-VERSION=5.0.150.3"),
          elftest::File({{".rodata", elftest::kProgbits, "5.0.150.3"}}), elftest::ProgramWithVersion("5.0"),
          elftest::ProgramWithVersion("5.0.70000.1")}) {
        reports.clear();
        pf.Write("prog/bin/app", content);
        // A value that none of the contents could give shows that a failed read does not touch the
        // global.
        ProgramVersionNumber = 7;
        EXPECT_EQ(ProgramStartup(Env()).Run(), StartupResult::Exit) << content;
        EXPECT_EQ(ProgramVersionNumber, 7u) << "left unchanged";
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, BOX_ERROR);
        EXPECT_EQ(reports[0].text, "文件版本信息获取失败，无法运行 ");
    }
}

TEST_F(StartupTest, RestartStartsTheProgramByItsFullPathWithoutArguments) {
    EXPECT_TRUE(ProgramStartup(Env()).RestartProgram());
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, pf.ProgramFile());
    EXPECT_TRUE(started[0].args.empty());
    StartupEnvironment env = Env();
    // Without a program path there is nothing to start, so the restart reports failure.
    env.programPath.clear();
    EXPECT_FALSE(ProgramStartup(env).RestartProgram());
}

} // namespace
