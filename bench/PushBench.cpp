// Speed of the push path on one core: raw frame bytes through the frame reader, the body
// decompressor and the record handlers to updated STKQUOTE records and quote-ring entries, for
// plain, LZW and zlib frames. One item is one quote record. BM_PushQuotes starts at the bytes in
// memory; BM_PushSocket starts at a loopback TCP socket that the client reads as it does in the
// program (receives of up to its 8202-byte buffer, the frames cut from it, the rest moved to the
// front), the server's sends being left out of the time. Both time beside the program's way the way of
// before in the same iteration (codes found through the code hash).
// Neither counts what the main frame does with WM_DATA_NOTIFY (no main frame here). Beside them the frame bodies alone through the LZW
// decoder, the decoder it replaced, zlib's uncompress and the push client's zlib inflater (one reused
// state, our Adler-32).
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "LzwBefore.h"
#include "SimStage.h"
#include "TwoWays.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "network/LCompressLite.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"
#include "network/ZlibBody.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Target = SimTarget;

const std::vector<Target>& Stage() {
    return StageSimulatedFutures("pushbench", 400);
}

constexpr int kRecordsPerFrame = 40;
constexpr int kFrames = 500;

// kFrames frames of kRecordsPerFrame five-level quotes that move prices, volumes and the book.
std::vector<uint8_t> Frames(int compression, int* records) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& stream : QuoteStreams(Stage(), kFrames, kRecordsPerFrame, 5, records)) {
        std::vector<uint8_t> frameBody = stream;
        uint8_t flags = 0;
        if (compression == 1) {
            frameBody = sim::WmcCompress(stream.data(), stream.size());
            flags = kFlagCompressed;
        } else if (compression == 2) {
            uLongf n = compressBound(static_cast<uLong>(stream.size()));
            frameBody.resize(n);
            compress2(frameBody.data(), &n, stream.data(), static_cast<uLong>(stream.size()), 6);
            frameBody.resize(n);
            flags = kFlagCompressed;
        }
        std::vector<uint8_t> frame = sim::PushFrame(PUSH_FRAME_QUOTES, frameBody, flags);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Items (records) and bytes of the iterations run, and the way's name.
void Report(benchmark::State& state, int compression, int records, size_t bytes) {
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.SetLabel(compression == 0 ? "plain" : compression == 1 ? "LZW" : "zlib");
}

// Beside each way of this program, the way of before in the same iteration (codes found through the
// code hash): now_records_per_s, before_records_per_s and before/now, the old way's time per record over
// the new one's.
void ReportBeside(benchmark::State& state, const TwoWays& ways, int records) {
    const double n = static_cast<double>(state.iterations()) * records;
    ways.ReportRates(state, "now", "before", "records", n, n);
}

void BM_PushQuotes(benchmark::State& state) {
    const int compression = static_cast<int>(state.range(0));
    int records = 0;
    const std::vector<uint8_t> bytes = Frames(compression, &records);
    auto client = std::make_unique<TRealDataClnt>();
    SetDecompressChoice(compression == 2 ? 2 : 0);
    TwoWays ways;
    auto feed = [&] {
        int used = client->MakeData(bytes.data(), static_cast<int>(bytes.size()));
        if (used != static_cast<int>(bytes.size())) state.SkipWithError("frames were refused");
    };
    for (auto _ : state) {
        ways.TimeNew(feed);
        TRealDataClnt::UseTheWayOfBefore(true);
        ways.TimeOld(feed);
        TRealDataClnt::UseTheWayOfBefore(false);
    }
    state.counters["updates"] = static_cast<double>(client->Stats().updates);
    ReportBeside(state, ways, records);
    Report(state, compression, records, bytes.size());
}
BENCHMARK(BM_PushQuotes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A push client that reads the accepted end of a loopback TCP connection the benchmark holds.
class SocketFedClient : public TRealDataClnt {
public:
    // The server's end, or -1 when the connection could not be made.
    int Connect() {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof(a);
        int client = socket(AF_INET, SOCK_STREAM, 0);
        int server = -1;
        if (listener >= 0 && client >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&a), n) == 0 &&
            listen(listener, 1) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) == 0 &&
            connect(client, reinterpret_cast<sockaddr*>(&a), n) == 0)
            server = accept(listener, nullptr, nullptr);
        if (listener >= 0) close(listener);
        if (server < 0) {
            if (client >= 0) close(client);
            return -1;
        }
        fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
        fcntl(server, F_SETFL, fcntl(server, F_GETFL) | O_NONBLOCK);
        handle_ = client;
        return server;
    }
};

void BM_PushSocket(benchmark::State& state) {
    const int compression = static_cast<int>(state.range(0));
    int records = 0;
    const std::vector<uint8_t> bytes = Frames(compression, &records);
    auto client = std::make_unique<SocketFedClient>();
    const int server = client->Connect();
    if (server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    SetDecompressChoice(compression == 2 ? 2 : 0);
    // The server's sends are left out of each way's time.
    TwoWays::Clock::duration sending[2] = {};
    auto road = [&](int way) {
        const uint64_t target = client->Stats().records + static_cast<uint64_t>(records);
        size_t sent = 0;
        while (client->Stats().records < target && client->IsOpen()) {
            if (sent < bytes.size()) {
                state.PauseTiming();
                const auto t0 = TwoWays::Clock::now();
                ssize_t n = send(server, bytes.data() + sent, std::min<size_t>(bytes.size() - sent, 1 << 16),
                                 MSG_NOSIGNAL);
                if (n > 0) sent += static_cast<size_t>(n);
                sending[way] += TwoWays::Clock::now() - t0;
                state.ResumeTiming();
            }
            client->OnRead(0);
        }
    };
    TwoWays ways;
    for (auto _ : state) {
        ways.TimeNew([&] { road(0); });
        TRealDataClnt::UseTheWayOfBefore(true);
        ways.TimeOld([&] { road(1); });
        TRealDataClnt::UseTheWayOfBefore(false);
        if (!client->IsOpen()) {
            state.SkipWithError("the client closed the link");
            break;
        }
    }
    close(server);
    const double n = static_cast<double>(state.iterations()) * records;
    const double now = ways.NewSeconds() - std::chrono::duration<double>(sending[0]).count();
    const double before = ways.OldSeconds() - std::chrono::duration<double>(sending[1]).count();
    state.counters["now_records_per_s"] = n / now;
    state.counters["before_records_per_s"] = n / before;
    state.counters["before/now"] = before / now;
    Report(state, compression, records, bytes.size());
}
BENCHMARK(BM_PushSocket)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The quote frames' bodies, each compressed by both coders.
struct Bodies {
    std::vector<std::vector<uint8_t>> plain, lzw, zlib;
    int records = 0;
};

const Bodies& FrameBodies() {
    static Bodies b;
    if (!b.plain.empty()) return b;
    b.plain = QuoteStreams(Stage(), kFrames, kRecordsPerFrame, 5, &b.records);
    for (const std::vector<uint8_t>& s : b.plain) {
        b.lzw.push_back(sim::WmcCompress(s.data(), s.size()));
        uLongf n = compressBound(static_cast<uLong>(s.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, s.data(), static_cast<uLong>(s.size()), 6);
        z.resize(n);
        b.zlib.push_back(std::move(z));
    }
    return b;
}

// Every body once through a decoder into the push client's buffer size; false when a result or a
// length differs (and, when checked, a byte).
template <class Decode>
bool DecodeBodies(const Bodies& b, const std::vector<std::vector<uint8_t>>& packed, std::vector<uint8_t>& out,
                  bool check, Decode&& decode) {
    for (size_t i = 0; i < packed.size(); ++i) {
        int n = decode(packed[i], out);
        if (n != static_cast<int>(b.plain[i].size())) return false;
        if (check && std::memcmp(out.data(), b.plain[i].data(), b.plain[i].size()) != 0) return false;
    }
    return true;
}

void BM_PushBodies(benchmark::State& state) {
    const int decoder = static_cast<int>(state.range(0));
    const Bodies& b = FrameBodies();
    auto lzw = std::make_unique<LCompressLite>();
    auto before = std::make_unique<LzwBefore>();
    ZlibInflater inflater;
    std::vector<uint8_t> out(kDecompressCapacity + 2);
    auto decode = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& to) {
        int n = -1;
        if (decoder == 0) {
            if (lzw->Decompress(in.data(), static_cast<int>(in.size()), to.data(), kDecompressCapacity, &n) !=
                LCompressLite::LZW_OK)
                return -1;
        } else if (decoder == 1) {
            if (before->Decompress(in.data(), static_cast<int>(in.size()), to.data(), kDecompressCapacity,
                                   &n) != LCompressLite::LZW_OK)
                return -1;
        } else if (decoder == 3) {
            if (inflater.Inflate(in.data(), static_cast<int>(in.size()), to.data(), kDecompressCapacity, &n) != 0)
                return -1;
        } else {
            uLongf m = kDecompressCapacity;
            if (uncompress(to.data(), &m, in.data(), static_cast<uLong>(in.size())) != Z_OK) return -1;
            n = static_cast<int>(m);
        }
        return n;
    };
    const auto& packed = decoder >= 2 ? b.zlib : b.lzw;
    if (!DecodeBodies(b, packed, out, true, decode)) state.SkipWithError("the decoded bytes differ");
    for (auto _ : state) {
        if (!DecodeBodies(b, packed, out, false, decode)) state.SkipWithError("a body did not decode");
        benchmark::DoNotOptimize(out.data());
    }
    size_t bytes = 0;
    for (const auto& p : b.plain)
        bytes += p.size();
    state.SetItemsProcessed(state.iterations() * b.records);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.SetLabel(decoder == 0   ? "LZW"
                   : decoder == 1 ? "LZW, the previous decoder"
                   : decoder == 2 ? "zlib inflate (uncompress)"
                                  : "zlib, the push client's inflater");
}
BENCHMARK(BM_PushBodies)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
