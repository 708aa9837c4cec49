// xemo_infoserver: the local info server on 127.0.0.1 (port 13792 unless its ini says otherwise).
// Arguments: accounts file, port (0: any free port), speed-test echo delay (ms), account server port
// (0: none, "auto": any free port);
// --clock-offset-ms=N runs the market N ms away from the system clock (another time of day).
#include "../accountserver/AccountServer.h"
#include "../common/SimNet.h"
#include "InfoServer.h"
#include "platform/Ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    sim::ClockArguments arguments(argc, argv);
    const sim::SimClock clock = arguments.Clock();
    argc = arguments.Count();
    argv = arguments.Argv();
    const char* ini = argc > 1 ? argv[1] : "infoserver.ini";
    sim::InfoServerConfig config;
    if (!sim::LoadInfoServerConfig(ini, &config)) {
        std::fprintf(stderr, "xemo_infoserver: no account in %s\n", ini);
        return 2;
    }
    if (argc > 2) config.port = static_cast<uint16_t>(std::atoi(argv[2]));
    // A third argument delays the speed-test echoes (a slower second server).
    if (argc > 3) config.replyDelayMs = std::atoi(argv[3]);
    sim::InfoDataConfig dataConfig = sim::LoadInfoDataConfig(ini);
    dataConfig.clock = clock;
    config.data = std::make_shared<sim::InfoData>(std::move(dataConfig));
    sim::InfoServer server(config);
    if (!server.Start()) {
        std::fprintf(stderr, "xemo_infoserver: cannot listen on 127.0.0.1:%u\n", config.port);
        return 1;
    }
    std::printf("xemo_infoserver: listening on 127.0.0.1:%u\n", server.Port());
    // The account server of the account-verification library: [Server] AccountPort (0: none), or the
    // fourth argument ("auto": any free port, printed).
    int accountPort = plat::IniReadInt("Server", "AccountPort", 0, ini);
    const bool anyAccountPort = argc > 4 && std::strcmp(argv[4], "auto") == 0;
    if (argc > 4 && !anyAccountPort) accountPort = std::atoi(argv[4]);
    sim::AccountServer accounts({[&](const std::string& u, const std::string& p, std::string* t) {
                                     return server.VerifyAccount(u, p, t);
                                 },
                                 [&](const std::string& u, const std::string& o, const std::string& n,
                                     std::string* t) { return server.ChangeAccountPassword(u, o, n, t); }});
    if (accountPort > 0 || anyAccountPort) {
        if (accounts.Start(anyAccountPort ? 0 : static_cast<uint16_t>(accountPort)))
            std::printf("xemo_infoserver: accounts on 127.0.0.1:%u\n", accounts.Port());
        else
            std::fprintf(stderr, "xemo_infoserver: cannot listen for accounts on %d\n", accountPort);
    }
    std::fflush(stdout);
    sim::WaitForStopSignal();
    accounts.Stop();
    server.Stop();
    return 0;
}
