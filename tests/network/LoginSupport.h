// Shared set-up of the login tests: the demo account of the local info server and a temporary program
// folder (bin/ as the current directory, cfg/ and user/ beside it) with the password store installed.
#pragma once

#include "../../sim/infoserver/InfoServer.h"
#include "TempDir.h"
#include "network/ESock.h"
#include "network/NetConfig.h"
#include "network/PasswordStore.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Window.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Runs the Qt event loop and the socket window's messages until done() holds or ms pass.
inline bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        plat::ProcessPendingMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

inline sim::InfoServerConfig DemoServerConfig(uint16_t port = 0, int delayMs = 0) {
    sim::InfoServerConfig c;
    c.port = port;
    sim::InfoAccount a;
    a.name = "demo";
    a.password = "demo123";
    a.classRights = {{1, 0xFFFFFFFFu}};
    c.accounts = {a};
    c.replyDelayMs = delayMs;
    return c;
}

// Makes the program folder the current directory, points the user folder and the password key into it
// and creates the socket window. Returns false when a step fails.
inline bool PrepareLoginFolder(const TempDir& dir) {
    for (const char* d : {"/bin", "/cfg", "/user"})
        std::filesystem::create_directories(dir.Path() + d);
    if (!plat::SetCurrentDirectory(dir.Path() + "/bin")) return false;
    SetNetUserDataPath(dir.Path() + "/user/");
    SetPasswordKeyFile(dir.File("key"));
    InstallPasswordDecoder();
    plat::IniFlushCache();
    return CreateSocketWindow();
}
