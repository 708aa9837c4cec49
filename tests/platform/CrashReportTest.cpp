// Crash reports written on fatal signals.
#include "platform/CrashReport.h"

#include "TempDir.h"

#include "platform/Window.h"
#include <csignal>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

namespace {

// Passing an error code makes a folder that cannot be opened give an empty list instead of an
// exception. The order of entries is unspecified, so callers first check that there is just one.
std::vector<std::string> Reports(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().string());
    return names;
}

TEST(CrashReportTest, ReportNamesSignalTimeAndBacktrace) {
    TempDir dir;
    std::string path = plat::WriteCrashReport(SIGSEGV, dir.File("dump"), "xemo", true);
    ASSERT_FALSE(path.empty());
    // regex_match must cover the whole name, so nothing may stand before the program name or after
    // the extension.
    EXPECT_TRUE(
        std::regex_match(std::filesystem::path(path).filename().string(), std::regex(R"(xemo_\d{14}\.txt)")));
    std::string text;
    {
        std::ifstream in(path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // 11 is the number of SIGSEGV on Linux.
    EXPECT_NE(text.find("Signal: 11 SIGSEGV"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(Time: \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    EXPECT_NE(text.find("Backtrace:\n"), std::string::npos);
    EXPECT_NE(text.find("Memory map:\n"), std::string::npos);
}

TEST(CrashReportTest, UnwritableFolderGivesEmptyPath) {
    TempDir dir;
    // A plain file holds the folder's name, so no report can be created below it, even for a user
    // whom permission bits would not stop.
    dir.Write("dump", "a file, not a folder");
    EXPECT_EQ(plat::WriteCrashReport(SIGABRT, dir.File("dump"), "xemo", false), "");
}

TEST(CrashReportDeathTest, FatalSignalWritesReportAndEndsWithTheSignalNumber) {
    TempDir dir;
    std::string folder = dir.File("dump");
    // The statement runs in a child process, so the handlers never reach the test program, while
    // the report stays on disk for the parent to read. ExitedWithCode wants a normal exit with the
    // signal's number; a child killed by the signal itself would fail.
    EXPECT_EXIT(
        {
            plat::InstallCrashReporter(folder, "xemo", "", false);
            std::raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(SIGSEGV), "");
    std::vector<std::string> reports = Reports(folder);
    ASSERT_EQ(reports.size(), 1u);
    std::ifstream in(reports[0]);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos);
    EXPECT_NE(text.find("Backtrace:"), std::string::npos);
}

TEST(CrashReportDeathTest, NotifyProgramReceivesTheReportPath) {
    TempDir dir;
    std::string folder = dir.File("dump");
    // A stand-in for the program's report viewer that records its arguments.
    dir.Write("viewer", "#!/bin/sh\necho \"$1|$2\" > " + dir.File("seen.tmp") + "\nmv " +
                            dir.File("seen.tmp") + " " + dir.File("seen") + "\n");
    // The script can only be started with execute permission. It writes to a temporary name and
    // then renames it, so a file called "seen" is already complete.
    std::filesystem::permissions(dir.File("viewer"), std::filesystem::perms::owner_all);
    EXPECT_EXIT(
        {
            plat::InstallCrashReporter(folder, "xemo", dir.File("viewer"), false);
            std::raise(SIGFPE);
        },
        ::testing::ExitedWithCode(SIGFPE), "");
    std::vector<std::string> reports = Reports(folder);
    ASSERT_EQ(reports.size(), 1u);
    // The viewer may still be running when the crashed process has ended, so its file is waited
    // for.
    ASSERT_TRUE(plat::RunUntil([&] { return std::filesystem::exists(dir.File("seen")); }, 5000));
    // The script joins its two arguments with a bar, and echo adds the line end.
    EXPECT_EQ(dir.Read("seen"), "--crash-report|" + reports[0] + "\n");
}

} // namespace
