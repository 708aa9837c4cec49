// xemo_tradeserver: the local trading server on 127.0.0.1 (port 13795 unless its ini says otherwise).
#include "../common/SimNet.h"
#include "TradeServer.h"

#include <cstdio>

// Exit code 2 stands for settings that did not load, 1 for a port that cannot be opened.
int main(int argc, char** argv) {
    const char* ini = argc > 1 ? argv[1] : "tradeserver.ini";
    sim::TradeServerConfig config;
    if (!sim::LoadTradeServerConfig(ini, &config)) {
        std::fprintf(stderr, "xemo_tradeserver: no account in %s\n", ini);
        return 2;
    }
    // After the load, so that the command line wins over the ini.
    if (argc > 2) config.port = static_cast<uint16_t>(std::atoi(argv[2]));
    sim::TradeServer server(config);
    if (!server.Start()) {
        std::fprintf(stderr, "xemo_tradeserver: cannot listen on 127.0.0.1:%u\n", config.port);
        return 1;
    }
    std::printf("xemo_tradeserver: listening on 127.0.0.1:%u\n", server.Port());
    // Into a pipe stdout is buffered in full, so without the flush the line could wait there until
    // the exit.
    std::fflush(stdout);
    sim::WaitForStopSignal();
    server.Stop();
    return 0;
}
