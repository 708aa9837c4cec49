// Temporary program folder for start-up tests.
#include "ProgramFolder.h"

#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <filesystem>

// Gives a test its own folder tree and resets the process to a fresh state inside it. The
// constructor creates bin and cfg, enters bin and clears the cached settings and the user data
// path; the destructor returns to the old directory and clears them again. This state belongs to
// the whole process, so two live objects would disturb each other.
ProgramFolder::ProgramFolder() : oldCwd_(plat::CurrentDirectory()) {
    std::filesystem::create_directories(Bin());
    std::filesystem::create_directories(Cfg());
    plat::SetCurrentDirectory(Bin());
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    UserDataPath[0] = 0;
}

ProgramFolder::~ProgramFolder() {
    plat::SetCurrentDirectory(oldCwd_);
    // Settings read from this folder must not carry over into the next test.
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    UserDataPath[0] = 0;
}

void ProgramFolder::Write(const std::string& relative, const std::string& text, bool gbk) const {
    std::filesystem::path p = std::filesystem::path(Root()) / relative;
    std::filesystem::create_directories(p.parent_path());
    plat::WriteFileAtomic(p.string(), gbk ? plat::Utf8ToGbk(text) : text, false);
}

std::string ProgramFolder::Read(const std::string& relative) const {
    std::string data;
    plat::ReadWholeFile((std::filesystem::path(Root()) / relative).string(), &data);
    return data;
}

bool ProgramFolder::Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::path(Root()) / relative);
}

void ProgramFolder::UseUserFolder() const {
    std::filesystem::create_directories(User());
    ConfigureMgr::CopyToBuffer(UserDataPath, sizeof UserDataPath, User());
}
