// Speed of the quote network's receive path: "WMC15" LZW decoding next to zlib's inflate of the same
// bytes (a K-line file, a stream of push frames, a text reply), and frames parsed per second by the
// frame reader and the info client's reader.
#include "../sim/common/WmcEncoder.h"
#include "../sim/market/HistoryFiles.h"
#include "SimStage.h"
#include "network/FrameReader.h"
#include "network/LCompressLite.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A text reply: rows of codes, prices and volumes, about 16000 bytes.
std::string TextReply() {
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

// The minute bars of twenty trading days of one futures contract, as the local data set stores them.
std::string KLineFile() {
    char root[] = "/tmp/xemo_lzwbench_XXXXXX";
    if (!mkdtemp(root)) std::abort();
    const sim::Universe u = sim::Universe::Build(20261214);
    std::string error, data;
    if (!sim::WriteHistoryFiles(u, 20261214, std::string(root) + "/", 20261211, 20, 1, &error)) std::abort();
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.path().extension() == ".m12" && e.path().parent_path().filename() == "min1" && data.empty())
            plat::ReadWholeFile(e.path().string(), &data);
    std::filesystem::remove_all(root);
    if (data.empty()) std::abort();
    return data;
}

// The record streams of 500 push frames of 40 five-level quotes each, one body per frame.
std::vector<std::string> PushStream() {
    int records = 0;
    std::vector<std::string> out;
    for (const std::vector<uint8_t>& s : QuoteStreams(StageSimulatedFutures("lzwbench", 400), 500, 40, 5, &records))
        out.emplace_back(s.begin(), s.end());
    return out;
}

// Bodies of one kind of payload, each compressed by both coders; the arguments name the payload.
struct Payload {
    std::vector<std::string> plain;
    std::vector<std::vector<uint8_t>> lzw, zlib;
    size_t bytes = 0, largest = 0;
};

const Payload& PayloadOf(int kind) {
    static Payload payloads[3];
    Payload& p = payloads[kind];
    if (!p.plain.empty()) return p;
    p.plain = kind == 0 ? std::vector<std::string>{KLineFile()} : kind == 1 ? PushStream() : std::vector<std::string>{TextReply()};
    for (const std::string& s : p.plain) {
        p.lzw.push_back(sim::WmcCompress(s));
        uLongf n = compressBound(static_cast<uLong>(s.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()),
                  Z_DEFAULT_COMPRESSION);
        z.resize(n);
        p.zlib.push_back(std::move(z));
        p.bytes += s.size();
        p.largest = std::max(p.largest, s.size());
    }
    return p;
}

const char* PayloadName(int kind) {
    return kind == 0 ? "K-line file" : kind == 1 ? "push stream" : "text reply";
}

// Every body once through each decoder; false when a result, a length or a byte differs.
bool DecodeAll(LCompressLite& lzw, const Payload& p, std::vector<uint8_t>& out, bool zlib, bool bytes) {
    for (size_t i = 0; i < p.plain.size(); ++i) {
        const std::string& want = p.plain[i];
        int len = 0;
        if (zlib) {
            uLongf n = out.size();
            if (uncompress(out.data(), &n, p.zlib[i].data(), p.zlib[i].size()) != Z_OK) return false;
            len = static_cast<int>(n);
        } else if (lzw.Decompress(p.lzw[i].data(), static_cast<int>(p.lzw[i].size()), out.data(),
                                  static_cast<int>(out.size()), &len) != LCompressLite::LZW_OK) {
            return false;
        }
        if (static_cast<size_t>(len) != want.size()) return false;
        if (bytes && std::memcmp(out.data(), want.data(), want.size()) != 0) return false;
    }
    return true;
}

void Decode(benchmark::State& state, bool zlib) {
    const Payload& p = PayloadOf(static_cast<int>(state.range(0)));
    auto lzw = std::make_unique<LCompressLite>();
    std::vector<uint8_t> out(p.largest + 64);
    if (!DecodeAll(*lzw, p, out, zlib, true)) state.SkipWithError("the decoded bytes differ");
    for (auto _ : state) {
        if (!DecodeAll(*lzw, p, out, zlib, false)) state.SkipWithError("a body did not decode to its length");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(p.bytes));
    size_t packed = 0;
    for (const auto& b : zlib ? p.zlib : p.lzw)
        packed += b.size();
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(p.bytes);
    state.SetLabel(PayloadName(static_cast<int>(state.range(0))));
}

void BM_LzwDecompress(benchmark::State& state) {
    Decode(state, false);
}
BENCHMARK(BM_LzwDecompress)->Arg(0)->Arg(1)->Arg(2);

void BM_ZlibUncompress(benchmark::State& state) {
    Decode(state, true);
}
BENCHMARK(BM_ZlibUncompress)->Arg(0)->Arg(1)->Arg(2);

// Both decoders in turn on the same bytes in each iteration, so that the ratio of their times is
// taken under the same load: lzw/inflate is the LZW decoder's time over inflate's.
void BM_LzwBesideInflate(benchmark::State& state) {
    const Payload& p = PayloadOf(static_cast<int>(state.range(0)));
    auto lzw = std::make_unique<LCompressLite>();
    std::vector<uint8_t> out(p.largest + 64);
    if (!DecodeAll(*lzw, p, out, false, true) || !DecodeAll(*lzw, p, out, true, true))
        state.SkipWithError("the decoded bytes differ");
    using Clock = std::chrono::steady_clock;
    Clock::duration lzwTime{}, zlibTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool a = DecodeAll(*lzw, p, out, false, false);
        auto t1 = Clock::now();
        bool b = DecodeAll(*lzw, p, out, true, false);
        auto t2 = Clock::now();
        if (!a || !b) state.SkipWithError("a body did not decode to its length");
        lzwTime += t1 - t0;
        zlibTime += t2 - t1;
    }
    const double mb = static_cast<double>(p.bytes) * static_cast<double>(state.iterations()) / 1e6;
    const double lzwS = std::chrono::duration<double>(lzwTime).count(),
                 zlibS = std::chrono::duration<double>(zlibTime).count();
    state.counters["lzw_MBps"] = mb / lzwS;
    state.counters["inflate_MBps"] = mb / zlibS;
    state.counters["lzw/inflate"] = lzwS / zlibS;
    state.SetLabel(PayloadName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LzwBesideInflate)->Arg(0)->Arg(1)->Arg(2);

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
    std::string data = TextReply().substr(0, 4000);
    std::vector<uint8_t> body = sim::WmcCompress(data);
    std::vector<uint8_t> stream;
    for (int i = 0; i < 20; ++i) {
        PKGHEAD h = MakeHead(12, static_cast<uint16_t>(body.size()), 0, kFlagCompressed);
        const auto* p = reinterpret_cast<const uint8_t*>(&h);
        stream.insert(stream.end(), p, p + sizeof(h));
        stream.insert(stream.end(), body.begin(), body.end());
    }
    auto client = std::make_unique<FeedClient>();
    // The bars answer a request in flight (the reader drops replies nobody asked for); the dispatch
    // counts them without completing it, so it stays in flight.
    ResetQueue();
    INFOREQ request{};
    request.kind = REQ_HISTORY_BARS;
    EnqueueRequest(request);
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
