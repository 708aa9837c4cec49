// xemo_httppeer: the local web-news site on 127.0.0.1.
// Arguments: port (0: any free port), log file of the requests (optional), the company information
// service's user and licence (defaults: those of the shipped ..\cfg\F10Info.ini).
#include "../common/SimNet.h"
#include "HttpPeer.h"
#include "SitePages.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 13810;
    std::FILE* log = argc > 2 ? std::fopen(argv[2], "a") : nullptr;
    sim::HttpPeer peer;
    sim::AddSitePages(peer);
    sim::AddF10Service(peer, argc > 3 ? argv[3] : "demo", argc > 4 ? argv[4] : "XEMO-2026-0001");
    peer.SetLog(log);
    if (port < 0 || port > 65535 || !peer.Start(0, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "xemo_httppeer: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("xemo_httppeer: listening on 127.0.0.1:%u\n", peer.Port());
    std::fflush(stdout);
    sim::WaitForStopSignal();
    peer.Stop();
    if (log) std::fclose(log);
    return 0;
}
