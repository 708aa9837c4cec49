// Speed of the quote network's receive path: "WMC15" LZW decoding next to zlib's uncompress on the
// same payload, and frames parsed per second by the frame reader and the info client's reader.
#include "../sim/common/WmcEncoder.h"
#include "network/FrameReader.h"
#include "network/LCompressLite.h"
#include "network/TNormalClnt.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A reply-like payload: rows of codes, prices and volumes, about 16000 bytes.
std::string Payload() {
    std::mt19937 rng(7);
    std::string s;
    const char* codes[] = {"IF2503", "IC2503", "rb2505", "cu2504", "au2506", "T2506", "m2505", "SR505"};
    while (s.size() < 16000) {
        char row[96];
        std::snprintf(row, sizeof(row), "%s,%u.%u,%u,%u;", codes[rng() % 8],
                      static_cast<unsigned>(3000 + rng() % 2000), static_cast<unsigned>(rng() % 10),
                      static_cast<unsigned>(rng() % 100000), static_cast<unsigned>(rng() % 500));
        s += row;
    }
    s.resize(16000);
    return s;
}

void BM_LzwDecompress(benchmark::State& state) {
    const std::string data = Payload();
    const std::vector<uint8_t> packed = sim::WmcCompress(data);
    auto lzw = std::make_unique<LCompressLite>();
    std::vector<uint8_t> out(16384);
    for (auto _ : state) {
        int len = 0;
        int r = lzw->Decompress(packed.data(), static_cast<int>(packed.size()), out.data(), 16384, &len);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_LzwDecompress);

void BM_ZlibUncompress(benchmark::State& state) {
    const std::string data = Payload();
    uLongf packedLen = compressBound(data.size());
    std::vector<uint8_t> packed(packedLen);
    compress2(packed.data(), &packedLen, reinterpret_cast<const Bytef*>(data.data()), data.size(),
              Z_DEFAULT_COMPRESSION);
    packed.resize(packedLen);
    std::vector<uint8_t> out(16384);
    for (auto _ : state) {
        uLongf n = out.size();
        int r = uncompress(out.data(), &n, packed.data(), packed.size());
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_ZlibUncompress);

std::vector<uint8_t> FrameStream(int frames, int bodySize) {
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        PKGHEAD h = MakeHead(12, static_cast<uint16_t>(bodySize), static_cast<uint16_t>(i));
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        out.insert(out.end(), p, p + sizeof(h));
        out.insert(out.end(), static_cast<size_t>(bodySize), static_cast<uint8_t>(i));
    }
    return out;
}

// Frames of the given body size arriving in receives of up to 4096 bytes.
void BM_FrameReader(benchmark::State& state) {
    const int bodySize = static_cast<int>(state.range(0));
    const std::vector<uint8_t> stream = FrameStream(200, bodySize);
    FrameState st;
    int64_t frames = 0;
    for (auto _ : state) {
        size_t pos = 0;
        while (pos < stream.size()) {
            size_t n = std::min<size_t>({4096, stream.size() - pos, static_cast<size_t>(st.Free())});
            std::memcpy(st.buffer + st.count, stream.data() + pos, n);
            st.count += static_cast<int32_t>(n);
            pos += n;
            ReadFrames(st, false, [&](const PKGHEAD&, const uint8_t* b, int len) {
                benchmark::DoNotOptimize(b);
                ++frames;
                return 0;
            });
        }
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
}
BENCHMARK(BM_FrameReader)->Arg(0)->Arg(64)->Arg(1024)->Arg(8192);

class FeedClient : public TNormalClnt {
public:
    int64_t replies = 0;
    bool Feed(const uint8_t* p, size_t n) {
        std::memcpy(frames_.buffer + frames_.count, p, n);
        frames_.count += static_cast<int32_t>(n);
        return AnalyzeInfoHead();
    }
    int32_t Free() const { return frames_.Free(); }
    int DispatchReply(const PKGHEAD&, const uint8_t*, int) override {
        ++replies;
        return 0;
    }
};

// The info client's reader on compressed reply frames (each decoded before dispatch).
void BM_InfoReaderCompressed(benchmark::State& state) {
    std::string data = Payload().substr(0, 4000);
    std::vector<uint8_t> body = sim::WmcCompress(data);
    std::vector<uint8_t> stream;
    for (int i = 0; i < 20; ++i) {
        PKGHEAD h = MakeHead(12, static_cast<uint16_t>(body.size()), 0, kFlagCompressed);
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        stream.insert(stream.end(), p, p + sizeof(h));
        stream.insert(stream.end(), body.begin(), body.end());
    }
    auto client = std::make_unique<FeedClient>();
    for (auto _ : state) {
        size_t pos = 0;
        while (pos < stream.size()) {
            size_t n = std::min<size_t>({4096, stream.size() - pos, static_cast<size_t>(client->Free())});
            client->Feed(stream.data() + pos, n);
            pos += n;
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(client->replies), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(client->replies) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_InfoReaderCompressed);

} // namespace

BENCHMARK_MAIN();
