// xemo_pushserver: the local push server on 127.0.0.1 (port 13793 unless its ini says otherwise; 0: any
// free port, printed). With a second ini file it also runs the info server in the same process, sharing
// its session ids and its market. --clock-offset-ms=N runs the market N ms away from the system clock,
// --clock-file=PATH on the clock a test session shares with its other servers and the program.
#include "../infoserver/InfoServer.h"
#include "PushServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    const sim::SimClock clock = sim::ClockFromArguments(argc, argv, &args);
    argc = static_cast<int>(args.size());
    std::vector<char*> av;
    for (std::string& a : args)
        av.push_back(a.data());
    argv = av.data();
    const char* ini = argc > 1 ? argv[1] : "pushserver.ini";
    sim::PushServerConfig config;
    sim::LoadPushServerConfig(ini, &config);
    config.sessions = std::make_shared<sim::SessionRegistry>(config.sessionSecret);
    config.clock = clock;
    std::unique_ptr<sim::InfoServer> info;
    if (argc > 2) {
        sim::InfoServerConfig infoConfig;
        if (!sim::LoadInfoServerConfig(argv[2], &infoConfig)) {
            std::fprintf(stderr, "xemo_pushserver: no account in %s\n", argv[2]);
            return 2;
        }
        infoConfig.sessions = config.sessions;
        sim::InfoDataConfig dataConfig = sim::LoadInfoDataConfig(argv[2]);
        dataConfig.clock = clock;
        dataConfig.seed = config.seed;
        auto data = std::make_shared<sim::InfoData>(std::move(dataConfig));
        config.market = std::shared_ptr<const sim::MarketModel>(data, &data->Model());
        infoConfig.data = data;
        info = std::make_unique<sim::InfoServer>(infoConfig);
        if (!info->Start()) {
            std::fprintf(stderr, "xemo_pushserver: cannot start the info server\n");
            return 1;
        }
        std::printf("xemo_pushserver: info server on 127.0.0.1:%u\n", info->Port());
    }
    sim::PushServer server(config);
    if (!server.Start()) {
        std::fprintf(stderr, "xemo_pushserver: cannot listen on 127.0.0.1:%u\n", config.port);
        return 1;
    }
    std::printf("xemo_pushserver: listening on 127.0.0.1:%u\n", server.Port());
    std::fflush(stdout);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop)
        pause();
    server.Stop();
    if (info) info->Stop();
    return 0;
}
