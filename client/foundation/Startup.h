// The checks the program runs before any window exists: program folder, write permission, a pending
// update, networking, free disk space, old broker-library logs and the program's own file version.
#pragma once

#include "UtilData.h"
#include "platform/SysTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// major * 10,000,000 + minor * 10,000 + build of the program file; set by ReadProgramVersion.
extern uint32_t ProgramVersionNumber;

// "%u.%u.%u" of a program version number.
std::string FormatProgramVersion(uint32_t number);
// Reads the version of the program file into ProgramVersionNumber; false (number unchanged) when it
// cannot be read.
bool ReadProgramVersion(const std::string& programPath);

// The application title ([AppTitle] Title of usersetting.ini), in UTF-8.
std::string ApplicationTitle();

// The file-copy updater, started from the program folder by this name only.
inline constexpr const char* kUpdaterName = "relaycp.exe";
// Free space below which a drive is reported as short (50 MiB).
inline constexpr uint64_t kLowDiskSpace = 52428800;

struct StartupEnvironment {
    std::string programPath; // full path of the program file; empty when it cannot be read
    StartupReporter report;
    std::function<bool(const std::string& program, const std::vector<std::string>& args)> startProcess;
    std::function<bool(const std::string& path, uint64_t* freeBytes)> diskFree;
    std::function<plat::SystemTime()> localTime;
    std::function<bool()> startNetworking;
};
// The environment of the running program: its own path, the platform's processes, disks and clock.
StartupEnvironment SystemStartupEnvironment(StartupReporter report);

enum class StartupResult { Continue, Exit };

class ProgramStartup {
public:
    explicit ProgramStartup(StartupEnvironment env);

    // With [Debug] SaveCrashDump set, fatal signals write a crash report into the program's dump folder.
    bool InstallCrashReporterIfWanted();

    // The checks in their order; Exit when the program must end now (after its box, or because the
    // updater took over).
    StartupResult Run();

    bool EnterProgramFolder();
    bool ProbeWritePermission();
    bool HandOverPendingUpdate(); // true when the updater has started and this program must end
    bool StartNetworking();
    void WarnLowDiskSpace();
    int CleanBrokerLogs(); // number of logs deleted
    bool CheckProgramVersion();

    // Starts a new instance of the program by its full path, without arguments.
    bool RestartProgram();

    const std::string& ProgramFolder() const { return folder_; }

private:
    void Report(StartupBoxKind kind, const std::string& text) const;
    void WarnIfShort(const std::string& path);

    StartupEnvironment env_;
    std::string folder_; // the program's folder, ending with a slash
};
