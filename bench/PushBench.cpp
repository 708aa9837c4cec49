// Speed of the push path on one core: raw frame bytes through the frame reader, the body
// decompressor and the record handlers to updated STKQUOTE records and quote-ring entries, for
// plain, LZW and zlib frames. One item is one quote record. Beside it the frame bodies alone through
// the LZW decoder, the decoder it replaced, zlib's uncompress and the push client's zlib inflater (one
// reused state, our Adler-32).
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "LzwBefore.h"
#include "SimStage.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "network/LCompressLite.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"
#include "network/ZlibBody.h"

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
