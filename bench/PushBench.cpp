// Speed of the push path: raw frame bytes through the frame reader, the body decompressor and the
// record handlers to updated STKQUOTE records and quote-ring entries, for plain, LZW and zlib frames. One
// item is one quote record. The program's way: the link's reading thread cuts the frames and opens their
// bodies, the UI thread (here the benchmark's thread) applies the records; the way of before, timed beside
// it in the same iteration: everything on the UI thread. BM_PushQuotes starts at the bytes in memory (a
// thread of the benchmark's stands for the reading thread and cuts them); BM_PushSocket starts at a
// loopback TCP socket that a sender thread fills as a server would, to the last record applied (the
// reading thread receives; the way of before receives on the UI thread into its 8202-byte buffer).
// Neither counts what the main frame does with WM_DATA_NOTIFY (no main frame here). Beside them the frame
// bodies alone through the LZW decoder, the decoder it replaced, zlib's uncompress and the push client's
// zlib inflater (one reused state, our Adler-32).
#include "../sim/common/WmcEncoder.h"
#include "../sim/pushserver/PushServer.h"
#include "LzwBefore.h"
#include "PushBefore.h"
#include "SimStage.h"
#include "TwoWays.h"
#include "foundation/BaseLib.h"
#include "marketdata/MarketData.h"
#include "network/LCompressLite.h"
#include "network/NetConfig.h"
#include "network/TRealDataClnt.h"
#include "network/ZlibBody.h"
#include "platform/Socket.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Target = SimTarget;

const std::vector<Target>& Stage() {
    return StageSimulatedFutures("pushbench", 400);
}

constexpr int kRecordsPerFrame = 40;
// Enough frames that a way's time is that of a stream, not of its reading pipeline filling and emptying.
constexpr int kFrames = 4000;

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
    std::string label = compression == 0 ? "plain" : compression == 1 ? "LZW" : "zlib";
    if (state.range(1)) label += ", reading thread with its helper";
    state.SetLabel(label);
}

// Beside each way of this program, the way of before in the same iteration (all on the UI thread):
// now_records_per_s, before_records_per_s and before/now, the old way's time per record over the new one's.
void ReportBeside(benchmark::State& state, const TwoWays& ways, int records) {
    const double n = static_cast<double>(state.iterations()) * records;
    ways.ReportRates(state, "now", "before", "records", n, n);
}

// CPU seconds of the calling thread.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The CPU time a thread spends on each way: records per CPU second of the UI thread (the benchmark's
// thread), which is what the UI thread has to give to the quotes whatever else runs on the machine.
struct UiCpu {
    double now = 0, before = 0;
    template <class F> void Time(double& total, F&& f) {
        const double t0 = ThreadCpuSeconds();
        f();
        total += ThreadCpuSeconds() - t0;
    }
    void Report(benchmark::State& state, int records) const {
        const double n = static_cast<double>(state.iterations()) * records;
        state.counters["now_ui_records_per_cpu_s"] = n / now;
        state.counters["before_ui_records_per_cpu_s"] = n / before;
    }
};

// A thread kept for the benchmark's run that does one job when asked (no thread started in the time).
class Helper {
public:
    Helper() : thread_([this] { Loop(); }) {}
    ~Helper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void Run(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = std::move(job);
        }
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return !job_; });
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return quit_ || job_; });
            if (quit_) return;
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
            cv_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::function<void()> job_;
    bool quit_ = false;
    std::thread thread_;
};

// What the UI thread's event loop is to the program: the reading side's call that frames wait wakes the
// benchmark's thread, which sleeps until then.
class Wakeup {
public:
    std::function<void()> Ready() {
        return [this] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ready_ = true;
            }
            cv_.notify_one();
        };
    }
    // Applies the reading side's frames until the client has handled target records in all.
    bool ApplyQueued(TRealDataClnt& client, uint64_t target) {
        while (client.Stats().records < target) {
            const int frames = client.TakeQueuedFrames();
            if (frames < 0) return false;
            if (frames > 0) continue;
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return ready_; });
            ready_ = false;
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ready_ = false;
};

void BM_PushQuotes(benchmark::State& state) {
    const int compression = static_cast<int>(state.range(0));
    int records = 0;
    const std::vector<uint8_t> bytes = Frames(compression, &records);
    PushReader::UseHelper(state.range(1) != 0);
    auto client = std::make_unique<TRealDataClnt>();
    SetDecompressChoice(compression == 2 ? 2 : 0);
    Helper reader;
    double readerCpu = 0;
    Wakeup wakeup;
    client->Reader().SetReady(wakeup.Ready());
    TwoWays ways;
    auto threaded = [&] {
        const uint64_t target = client->Stats().records + static_cast<uint64_t>(records);
        std::atomic<int> used{0};
        reader.Run([&] {
            const double t0 = ThreadCpuSeconds();
            used = client->Reader().Cut(bytes.data(), static_cast<int>(bytes.size()));
            readerCpu += ThreadCpuSeconds() - t0;
        });
        if (!wakeup.ApplyQueued(*client, target)) state.SkipWithError("frames were refused");
        reader.Wait();
        if (used != static_cast<int>(bytes.size())) state.SkipWithError("frames were refused");
    };
    PushBefore before(*client);
    auto onOneThread = [&] {
        int used = before.MakeData(bytes.data(), static_cast<int>(bytes.size()));
        if (used != static_cast<int>(bytes.size())) state.SkipWithError("frames were refused");
    };
    UiCpu cpu;
    for (auto _ : state) {
        ways.TimeNew([&] { cpu.Time(cpu.now, threaded); });
        ways.TimeOld([&] { cpu.Time(cpu.before, onOneThread); });
    }
    cpu.Report(state, records);
    state.counters["now_reader_records_per_cpu_s"] =
        static_cast<double>(state.iterations()) * records / readerCpu;
    state.counters["updates"] = static_cast<double>(client->Stats().updates);
    ReportBeside(state, ways, records);
    Report(state, compression, records, bytes.size());
}
// Arguments: plain, LZW or zlib frames; without or with the reading thread's helper.
BENCHMARK(BM_PushQuotes)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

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
        // The socket options of the program's push link and of the local push server: the last piece of
        // a way's bytes leaves at once instead of waiting for a delayed acknowledgement (some 40 ms).
        plat::SockSetLowLatency(client);
        plat::SockSetNoDelay(server, true);
        handle_ = client;
        return server;
    }
};

void BM_PushSocket(benchmark::State& state) {
    const int compression = static_cast<int>(state.range(0));
    int records = 0;
    const std::vector<uint8_t> bytes = Frames(compression, &records);
    PushReader::UseHelper(state.range(1) != 0);
    auto client = std::make_unique<SocketFedClient>();
    const int server = client->Connect();
    if (server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    SetDecompressChoice(compression == 2 ? 2 : 0);
    // The server's sends go on on a thread of their own, as a server's would, while the client reads.
    Helper sender;
    auto send = [&] {
        for (size_t sent = 0; sent < bytes.size();) {
            ssize_t n = ::send(server, bytes.data() + sent, std::min<size_t>(bytes.size() - sent, 1 << 16),
                               MSG_NOSIGNAL);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return;
            else
                std::this_thread::yield();
        }
    };
    Wakeup wakeup;
    auto threaded = [&] {
        const uint64_t target = client->Stats().records + static_cast<uint64_t>(records);
        sender.Run(send);
        if (!wakeup.ApplyQueued(*client, target)) state.SkipWithError("the client closed the link");
        sender.Wait();
    };
    PushBefore before(*client);
    auto onOneThread = [&] {
        const uint64_t target = client->Stats().records + static_cast<uint64_t>(records);
        sender.Run(send);
        while (client->Stats().records < target && client->IsOpen())
            before.OnRead();
        sender.Wait();
    };
    TwoWays ways;
    UiCpu cpu;
    for (auto _ : state) {
        client->StartReadingThread(wakeup.Ready());
        ways.TimeNew([&] { cpu.Time(cpu.now, threaded); });
        client->Reader().Stop(false); // the link stays open, read by the way of before
        ways.TimeOld([&] { cpu.Time(cpu.before, onOneThread); });
        if (!client->IsOpen()) {
            state.SkipWithError("the client closed the link");
            break;
        }
    }
    close(server);
    cpu.Report(state, records);
    ReportBeside(state, ways, records);
    Report(state, compression, records, bytes.size());
}
BENCHMARK(BM_PushSocket)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);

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
            if (inflater.Inflate(in.data(), static_cast<int>(in.size()), to.data(), kDecompressCapacity,
                                 &n) != 0)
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
