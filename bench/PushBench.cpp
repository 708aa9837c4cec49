// Speed of the push path on one core: raw frame bytes through the frame reader, the body
// decompressor and the record handlers to updated STKQUOTE records and quote-ring entries, for
// plain, LZW and zlib frames. One item is one quote record.
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "SimStage.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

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

void BM_PushQuotes(benchmark::State& state) {
    const int compression = static_cast<int>(state.range(0));
    int records = 0;
    const std::vector<uint8_t> bytes = Frames(compression, &records);
    auto client = std::make_unique<TRealDataClnt>();
    SetDecompressChoice(compression == 2 ? 2 : 0);
    for (auto _ : state) {
        int used = client->MakeData(bytes.data(), static_cast<int>(bytes.size()));
        if (used != static_cast<int>(bytes.size())) state.SkipWithError("frames were refused");
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["updates"] = static_cast<double>(client->Stats().updates);
    state.SetLabel(compression == 0 ? "plain" : compression == 1 ? "LZW" : "zlib");
}
BENCHMARK(BM_PushQuotes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
