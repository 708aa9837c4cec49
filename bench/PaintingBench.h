// What the benchmarks that paint views share: a program folder dressed as the installation ships it, and
// the program's main.
#pragma once

#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/VirtualMemory.h"
#include "platform/Window.h"
#include "views/Cview.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

// A program folder under root, prog/bin the current directory and prog/cfg with the shipped settings,
// colours and fonts from cfgDir, so that the views paint what a user sees; withUser: root/user is the user
// data folder, and the hot keys are loaded.
inline void DressProgramFolder(const std::filesystem::path& root, const char* cfgDir, bool withUser) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "prog/bin");
    fs::create_directories(root / "prog/cfg");
    for (const char* f : {"Setting.ini", "defui.ini", "clrfont.ini"})
        fs::copy_file(fs::path(cfgDir) / f, root / "prog/cfg" / f, fs::copy_options::overwrite_existing);
    plat::SetCurrentDirectory((root / "prog/bin/").string());
    if (withUser) {
        fs::create_directories(root / "user");
        ConfigureMgr::CopyToBuffer(UserDataPath, sizeof UserDataPath, (root / "user/").string());
    }
    plat::IniFlushCache();
    ConfigureMgr::Instance()->ClearCaches();
    LoadColorScheme(0);
    LoadFontScheme(0);
    if (withUser) LoadHotKeys();
    CreateViewFonts();
}

// The main: the offscreen platform, large blocks kept for reuse as the program's entry keeps them, the
// application, then the benchmarks; done runs before the application goes (what the benchmarks made of
// views and lists).
inline int RunPaintingBenchmarks(int argc, char** argv, const std::function<void()>& done = nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::KeepLargeBlocksForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (done) done();
    return 0;
}
