// Start-up checks of the program, each a step that reports through the caller's reporter.
#include "Startup.h"

#include "Configure.h"
#include "Time64.h"
#include "foundation/SettingDefaults.h"
#include "platform/CrashReport.h"
#include "platform/FileVersion.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <cstdio>
#include <filesystem>

// Runs the start-up sequence and decides whether the program may go on. ProgramStartup keeps a
// StartupEnvironment, whose function members stand between the checks and the operating system;
// SystemStartupEnvironment fills it with the platform's calls. Run enters the program folder
// first, because the write probe, the update check and the log clean-up use paths relative to it.
// A failed check reports its reason and ends the run, while low disk space and the log clean-up do
// not stop it. The version check comes last and leaves its result in ProgramVersionNumber.
uint32_t ProgramVersionNumber = 0;

namespace {

const char* const kWriteDeniedText =
    "由于以下原因，无法正常运行:\n\n    * 您没有写入安装目录的权限。\n\n"
    "解决问题的方法:\n\n    * 重新安装，并将安装路径设置为“C:\\”、“D:\\”等根目录。\n";

std::string BaseName(const std::string& path) {
    // Either slash ends the folder part, and a path ending in one gives an empty name.
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The date of a broker-library log "KSInterB2C<yyyymmdd>.klg" (any case); false for other names.
bool LogDate(const std::string& name, int* year, int* month, int* day) {
    std::string upper = plat::GbkToUpper(name);
    const std::string head = "KSINTERB2C", tail = ".KLG";
    // The length test comes first: it keeps the tail offset from going below zero and stops head
    // and tail from sharing characters.
    if (upper.size() < head.size() + tail.size() || upper.compare(0, head.size(), head) != 0 ||
        upper.compare(upper.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    std::string digits = upper.substr(head.size(), upper.size() - head.size() - tail.size());
    // Only a real date may cost a file: a name such as KSInterB2Cbackup.klg is left alone.
    if (digits.size() != 8 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    // Eight digits fit an int, so stoi cannot throw here. 20240315 gives year 2024, then 315 / 100
    // = 3, then day 15.
    int number = std::stoi(digits);
    *year = number / 10000;
    *month = number % 10000 / 100;
    *day = number % 100;
    // The month is tested first, so DaysInMonth is asked about months 1 to 12 only.
    return *month >= 1 && *month <= 12 && *day >= 1 && *day <= plat::DaysInMonth(*year, *month);
}

} // namespace

std::string FormatProgramVersion(uint32_t number) {
    char text[32];
    // 70031234 prints as 7.3.1234. The split gives the parts back as long as minor stays below
    // 1000 and build below 10000.
    std::snprintf(text, sizeof text, "%u.%u.%u", number / 10000000, number % 10000000 / 10000,
                  number % 10000);
    return text;
}

bool ReadProgramVersion(const std::string& programPath) {
    plat::FileVersion v;
    if (programPath.empty() || !plat::ReadFileVersion(programPath, &v)) return false;
    ProgramVersionNumber = static_cast<uint32_t>(v.major) * 10000000u +
                           static_cast<uint32_t>(v.minor) * 10000u + static_cast<uint32_t>(v.build);
    return true;
}

std::string ApplicationTitle() {
    std::string gbk = ConfigureMgr::Instance()->GetString(kAppTitle);
    return plat::GbkToUtf8(gbk);
}

StartupEnvironment SystemStartupEnvironment(StartupReporter report) {
    StartupEnvironment env;
    env.programPath = plat::ProgramPath();
    env.report = std::move(report);
    env.startProcess = [](const std::string& program, const std::vector<std::string>& args) {
        return plat::StartProcess(program, args);
    };
    env.diskFree = [](const std::string& path, uint64_t* freeBytes) {
        return plat::DiskFreeBytes(path, freeBytes);
    };
    env.localTime = plat::GetLocalTime;
    env.startNetworking = plat::InitNetworking;
    return env;
}

ProgramStartup::ProgramStartup(StartupEnvironment env) : env_(std::move(env)) {
    size_t cut = env_.programPath.find_last_of("\\/");
    // The separator is kept, so names can be appended directly. A path without one leaves folder_
    // empty, which EnterProgramFolder refuses.
    if (cut != std::string::npos) folder_ = env_.programPath.substr(0, cut + 1);
}

void ProgramStartup::Report(StartupBoxKind kind, const std::string& text) const {
    if (env_.report) env_.report(kind, text);
}

bool ProgramStartup::InstallCrashReporterIfWanted() {
    ConfigureMgr* cm = ConfigureMgr::Instance();
    if (cm->GetInt(kSaveCrashDump) == 0 || folder_.empty()) return false;
    bool memoryMap = cm->GetInt(CFG_SETTING, "Debug", "DumpFullMemory", 0) != 0;
    // The dump folder is built from the program's full path, so this does not need Run to have
    // changed the current directory.
    return plat::InstallCrashReporter(folder_ + "dump", BaseName(env_.programPath), env_.programPath,
                                      memoryMap);
}

StartupResult ProgramStartup::Run() {
    if (!EnterProgramFolder()) return StartupResult::Exit;
    if (!ProbeWritePermission()) return StartupResult::Exit;
    if (HandOverPendingUpdate()) return StartupResult::Exit;
    if (!StartNetworking()) return StartupResult::Exit;
    WarnLowDiskSpace();
    CleanBrokerLogs();
    if (!CheckProgramVersion()) return StartupResult::Exit;
    return StartupResult::Continue;
}

bool ProgramStartup::EnterProgramFolder() {
    if (env_.programPath.empty() || folder_.empty() || !plat::SetCurrentDirectory(folder_)) {
        Report(BOX_ERROR, "安装路径太深，无法正常运行。  ");
        return false;
    }
    return true;
}

bool ProgramStartup::ProbeWritePermission() {
    if (plat::ProbeWriteAccess(".\\___wt___.dat")) return true;
    Report(BOX_ERROR, kWriteDeniedText);
    return false;
}

bool ProgramStartup::HandOverPendingUpdate() {
    // A missing file or key reads as 0, so it counts as no pending update.
    if (plat::IniReadInt("Update", "Result", 0, ".\\update\\update.ini") != 1) return false;
    if (!plat::FileExists(std::string(".\\") + kUpdaterName)) return false;
    // Only the updater in the program folder, by its fixed name, with the program's file name as
    // one argument; nothing of it passes through a shell.
    std::string updater = plat::ResolvePath(folder_ + kUpdaterName);
    if (!env_.startProcess) return false;
    // If the updater cannot be started the result is false, and Run goes on with the present
    // program.
    return env_.startProcess(updater, {"-start:" + BaseName(env_.programPath)});
}

bool ProgramStartup::StartNetworking() {
    // An unset function counts as success.
    if (!env_.startNetworking || env_.startNetworking()) return true;
    Report(BOX_ERROR, "网络初始化失败，无法运行。  ");
    return false;
}

void ProgramStartup::WarnIfShort(const std::string& path) {
    uint64_t freeBytes = 0;
    // When the free space cannot be read there is no warning. Exactly 52428800 bytes still counts
    // as enough.
    if (!env_.diskFree || !env_.diskFree(path, &freeBytes)) return;
    if (freeBytes >= kLowDiskSpace) return;
    // Folders have no drive letter here: the folder itself names the disk.
    Report(BOX_WARNING, (plat::IsValidUtf8(path) ? path : plat::GbkToUtf8(path)) +
                            "盘剩余空间小于50M，可能无法正常运行。  ");
}

void ProgramStartup::WarnLowDiskSpace() {
    WarnIfShort(plat::CurrentDirectory());
    // TUtilData's constructor fills UserDataPath, so it has to run before this for the user's disk
    // to be checked.
    WarnIfShort(UserDataPath);
}

int ProgramStartup::CleanBrokerLogs() {
    plat::SystemTime now = env_.localTime ? env_.localTime() : plat::GetLocalTime();
    CTime64 today(now.wYear, now.wMonth, now.wDay);
    int deleted = 0;
    std::error_code ec;
    // A folder that cannot be opened sets ec and gives an empty loop, so the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
        std::error_code typeError;
        if (entry.is_directory(typeError)) continue;
        int y, m, d;
        if (!LogDate(entry.path().filename().string(), &y, &m, &d)) continue;
        CTime64 date(y, m, d);
        for (int i = 0; i < 30; ++i)
            date.IncDay();
        std::error_code removeError;
        // A log goes once more than 30 days have passed: one of 1 March 2024 moves to 31 March and
        // is deleted from 1 April on. A file that cannot be removed is not counted.
        if (date < today && std::filesystem::remove(entry.path(), removeError)) ++deleted;
    }
    return deleted;
}

bool ProgramStartup::CheckProgramVersion() {
    if (ReadProgramVersion(env_.programPath)) return true;
    Report(BOX_ERROR, "文件版本信息获取失败，无法运行 ");
    return false;
}

bool ProgramStartup::RestartProgram() {
    if (env_.programPath.empty() || !env_.startProcess) return false;
    // This instance keeps running; ending it is left to the caller.
    return env_.startProcess(env_.programPath, {});
}
