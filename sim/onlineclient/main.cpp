// Stand-in for the online-service client that the terminal starts beside itself ("..\k4kclient\
// k4kclient.exe -HIDE-<user> <n>"). It keeps one top-level window that takes the terminal's close
// message from other programs, notes in onlineclient.log of its working folder how it was started and
// why it ended, and ends when told to close; left alone it ends by itself after the given seconds
// (--live <s>, 300 by default).
#include "platform/Messages.h"
#include "platform/ProcessWindows.h"
#include "platform/Window.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The terminal's request to close, posted to every top-level window of the client.
constexpr uint32_t kServiceClose = plat::WM_USER + 514;
constexpr uintptr_t kLifeTimer = 1;

void Note(const std::string& line) {
    std::ofstream log("onlineclient.log", std::ios::app);
    log << line << '\n';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int liveSeconds = 300;
    std::string started = "started pid " + std::to_string(::getpid());
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--live" && i + 1 < argc) {
            liveSeconds = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        started += ' ' + a;
    }
    const plat::WndHandle wnd =
        plat::CreateReceiver([](plat::WndHandle, uint32_t msg, plat::WParam, plat::LParam) -> plat::LResult {
            if (msg == kServiceClose) {
                Note("closed: told to close");
                QCoreApplication::exit(0);
            } else if (msg == plat::WM_TIMER) {
                Note("closed: time is up");
                QCoreApplication::exit(2);
            }
            return 0;
        });
    if (!plat::AcceptProcessMessages(wnd, {kServiceClose})) {
        Note("no endpoint for messages");
        return 1;
    }
    plat::SetTimer(wnd, kLifeTimer, static_cast<uint32_t>(liveSeconds) * 1000u);
    Note(started);
    const int rc = app.exec();
    plat::CloseProcessEndpoint();
    plat::DestroyWindow(wnd);
    return rc;
}
