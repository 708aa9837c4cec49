// xemo_infoserver: the local info server on 127.0.0.1 (port 13792 unless its ini says otherwise).
#include "../accountserver/AccountServer.h"
#include "InfoServer.h"
#include "platform/Ini.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    const char* ini = argc > 1 ? argv[1] : "infoserver.ini";
    sim::InfoServerConfig config;
    if (!sim::LoadInfoServerConfig(ini, &config)) {
        std::fprintf(stderr, "xemo_infoserver: no account in %s\n", ini);
        return 2;
    }
    if (argc > 2) config.port = static_cast<uint16_t>(std::atoi(argv[2]));
    // A third argument delays the speed-test echoes (a slower second server).
    if (argc > 3) config.replyDelayMs = std::atoi(argv[3]);
    config.data = std::make_shared<sim::InfoData>(sim::LoadInfoDataConfig(ini));
    sim::InfoServer server(config);
    if (!server.Start()) {
        std::fprintf(stderr, "xemo_infoserver: cannot listen on 127.0.0.1:%u\n", config.port);
        return 1;
    }
    std::printf("xemo_infoserver: listening on 127.0.0.1:%u\n", server.Port());
    // The account server of the account-verification library: [Server] AccountPort (0: none), or the
    // fourth argument.
    int accountPort = plat::IniReadInt("Server", "AccountPort", 0, ini);
    if (argc > 4) accountPort = std::atoi(argv[4]);
    sim::AccountServer accounts(
        {[&](const std::string& u, const std::string& p, std::string* t) { return server.VerifyAccount(u, p, t); },
         [&](const std::string& u, const std::string& o, const std::string& n, std::string* t) {
             return server.ChangeAccountPassword(u, o, n, t);
         }});
    if (accountPort > 0) {
        if (accounts.Start(static_cast<uint16_t>(accountPort)))
            std::printf("xemo_infoserver: accounts on 127.0.0.1:%u\n", accounts.Port());
        else
            std::fprintf(stderr, "xemo_infoserver: cannot listen for accounts on %d\n", accountPort);
    }
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        pause();
    accounts.Stop();
    server.Stop();
    return 0;
}
