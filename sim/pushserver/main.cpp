// xemo_pushserver: the local push server on 127.0.0.1 (port 13793 unless its ini says otherwise; 0: any
// free port, printed). With a second ini file it also runs the info server in the same process, sharing
// its session ids and its market. --clock-offset-ms=N runs the market N ms away from the system clock.
#include "../common/SimNet.h"
#include "../infoserver/InfoServer.h"
#include "PushServer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    sim::ClockArguments arguments(argc, argv);
    const sim::SimClock clock = arguments.Clock();
    argc = arguments.Count();
    argv = arguments.Argv();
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
    sim::WaitForStopSignal();
    server.Stop();
    if (info) info->Stop();
    return 0;
}
