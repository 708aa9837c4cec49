// A relay between the program and the push server floods the push link with the last quote frames the
// server sent, round after round for a while (a flood of replayed frames), while the futures list and a
// copper chart are shown: no replayed record makes a trade (no stored day volume ever stands above the
// server's), the quotes follow the server after the flood, and the program's resident memory stays
// within a bound of what it was before the flood, at its peak and after it.
#include "ChartSteps.h"
#include "E2eHarness.h"
#include "QuoteListSteps.h"

#include "../../sim/market/MarketModel.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "network/LoginThread.h"
#include "network/TRealDataClnt.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// A relay between the program and the push server in a process of its own (forked before the program
// starts, so that its memory is not the program's): it forwards every frame both ways and keeps the last
// 64 quote frames the server sent; told to, it sends them again round after round between the genuine
// ones (a flood of replayed frames) until told to stop. The parent tells it through a pipe and hears the
// frames it kept and sent again through another.
class ReplayingRelay {
public:
    explicit ReplayingRelay(int upstreamPort) {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(toChild[1]);
            close(toParent[0]);
            Serve(listener, upstreamPort, toChild[0], toParent[1]);
            _exit(0);
        }
        close(listener);
        close(toChild[0]);
        close(toParent[1]);
        control_ = toChild[1];
        answers_ = toParent[0];
    }
    ~ReplayingRelay() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (control_ >= 0) close(control_);
        if (answers_ >= 0) close(answers_);
    }
    int Port() const { return pid_ > 0 ? port_ : 0; }
    // The quote frames kept to send again.
    uint64_t Kept() { return Ask('K'); }
    // Starts the flood: the frames kept then.
    uint64_t Flood() { return Ask('F'); }
    // Stops it: the frames sent again.
    uint64_t Stop() { return Ask('S'); }

private:
    uint64_t Ask(char what) {
        uint64_t answer = 0;
        if (write(control_, &what, 1) != 1 || read(answers_, &answer, sizeof(answer)) != sizeof(answer))
            return 0;
        return answer;
    }

    // The relay process: one link at a time (the program's push link, again after a reconnection).
    static void Serve(int listener, int upstreamPort, int control, int answers) {
        std::deque<std::vector<uint8_t>> kept;
        uint64_t replayed = 0;
        bool flooding = false;
        auto answer = [&](uint64_t v) { return write(answers, &v, sizeof(v)) == sizeof(v); };
        for (;;) {
            pollfd wait[2] = {{listener, POLLIN, 0}, {control, POLLIN, 0}};
            if (poll(wait, 2, -1) < 0) continue;
            if (wait[1].revents) {
                char c = 0;
                if (read(control, &c, 1) != 1) return;
                if (c == 'F') flooding = true;
                if (c == 'S') flooding = false;
                if (!answer(c == 'S' ? replayed : kept.size())) return;
                continue;
            }
            const int down = accept(listener, nullptr, nullptr);
            if (down < 0) continue;
            const int up = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(upstreamPort));
            if (up < 0 || connect(up, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
                close(down);
                if (up >= 0) close(up);
                continue;
            }
            fcntl(down, F_SETFL, fcntl(down, F_GETFL) | O_NONBLOCK);
            std::vector<uint8_t> fromServer, toProgram;
            size_t sentOut = 0;
            uint8_t b[65536];
            for (bool open = true; open;) {
                // Another round of the kept frames whenever what waits for the program runs short.
                if (flooding && toProgram.size() - sentOut < 256 * 1024)
                    for (const std::vector<uint8_t>& f : kept) {
                        toProgram.insert(toProgram.end(), f.begin(), f.end());
                        ++replayed;
                    }
                const bool waiting = toProgram.size() > sentOut;
                pollfd p[3] = {{up, POLLIN, 0},
                               {down, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0},
                               {control, POLLIN, 0}};
                if (poll(p, 3, 200) < 0) continue;
                if (p[2].revents) {
                    char c = 0;
                    if (read(control, &c, 1) != 1) return;
                    if (c == 'F') flooding = true;
                    if (c == 'S') flooding = false;
                    if (!answer(c == 'S' ? replayed : kept.size())) return;
                }
                if (p[0].revents) {
                    const ssize_t n = recv(up, b, sizeof(b), 0);
                    if (n <= 0) break;
                    fromServer.insert(fromServer.end(), b, b + n);
                    // Whole frames: the 10-byte head holds the body's length at bytes 4 and 5.
                    size_t at = 0;
                    while (fromServer.size() - at >= 10) {
                        const size_t whole = 10 + (fromServer[at + 4] | fromServer[at + 5] << 8);
                        if (fromServer.size() - at < whole) break;
                        const auto first = fromServer.begin() + static_cast<long>(at);
                        if (fromServer[at + 1] == 8) {
                            kept.emplace_back(first, first + static_cast<long>(whole));
                            if (kept.size() > 64) kept.pop_front();
                        }
                        toProgram.insert(toProgram.end(), first, first + static_cast<long>(whole));
                        at += whole;
                    }
                    fromServer.erase(fromServer.begin(), fromServer.begin() + static_cast<long>(at));
                }
                if (p[1].revents & POLLIN) {
                    const ssize_t n = recv(down, b, sizeof(b), 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN)) break;
                    for (ssize_t done = 0; n > 0 && done < n;) {
                        const ssize_t s = send(up, b + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                        if (s <= 0) {
                            open = false;
                            break;
                        }
                        done += s;
                    }
                }
                if ((p[1].revents & POLLOUT) && toProgram.size() > sentOut) {
                    const ssize_t s =
                        send(down, toProgram.data() + sentOut, toProgram.size() - sentOut, MSG_NOSIGNAL);
                    if (s < 0 && errno != EAGAIN) break;
                    if (s > 0) sentOut += static_cast<size_t>(s);
                    if (sentOut == toProgram.size()) {
                        toProgram.clear();
                        sentOut = 0;
                    } else if (sentOut > (1u << 20)) {
                        toProgram.erase(toProgram.begin(), toProgram.begin() + static_cast<long>(sentOut));
                        sentOut = 0;
                    }
                }
                if (p[1].revents & (POLLERR | POLLHUP)) break;
            }
            close(down);
            close(up);
        }
    }

    pid_t pid_ = -1;
    int port_ = 0;
    int control_ = -1, answers_ = -1;
};

// A line of the program's /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* field) {
    std::ifstream f("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(f, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

int64_t RealNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr int kShfe = 2000;

// The Shanghai futures whose stored day volume stands above the server's now (UI thread).
std::string VolumesAboveTheServers(const sim::MarketModel& model, int64_t nowMs) {
    std::string out;
    for (int m = 0; m < GetMarketCount(); ++m) {
        const TMarketData& md = *MarketTable.markets[m];
        if (md.marketCode != kShfe) continue;
        for (int i = 0; i < md.count; ++i) {
            sim::SimQuote q;
            if (!model.QuoteAt(kShfe, static_cast<uint16_t>(i), nowMs, &q)) continue;
            const double stored = md.quotes[i].volume;
            if (stored > q.quote.volume + 0.5)
                out += std::string(md.stkInfo[i].code) + " " + std::to_string(static_cast<int64_t>(stored)) +
                       " > " + std::to_string(static_cast<int64_t>(q.quote.volume)) + "; ";
        }
    }
    return out;
}

} // namespace

// The program's resident memory after the flood stays within 12 MB of what it was before, and its peak
// within 48 MB (the push link's bounded queue of frames and its buffers, a few MB each, while the flood
// lasts). A message to the frame for each server-time record sent again grew a backlog of messages by
// about 100 MB within seconds, which stayed after the flood.
E2E_TEST(PushFlood, ReplayedQuoteFramesMakeNoTradeAndLeaveTheMemoryFlat) {
    e2e::Session s({.chinaTime = 224000, .xDisplay = true});
    s.StartServers();
    ReplayingRelay relay(s.Push().Port());
    ASSERT_GT(relay.Port(), 0);
    s.EditFile("bin/server.ini", [&](std::string t) {
        return std::regex_replace(t, std::regex("\nPort2=[0-9]+"), "\nPort2=" + std::to_string(relay.Port()));
    });
    const sim::MarketModel model(sim::kMarketSeed, sim::ToZone(s.ClockOffsetMs() + RealNowMs(), 8).ymd);
    auto now = [&] { return s.ClockOffsetMs() + RealNowMs(); };
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        TReport* list = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the futures list", [&] { return (list = e2e::chart::FuturesList(d)) != nullptr; }));
        ASSERT_TRUE(e2e::quotelist::ClickTab(d, list, "上海期货"));
        ASSERT_NE(e2e::chart::ShowTypedCode(d, frame, "cu2701"), nullptr);
        auto stats = [&] {
            return d.Ui([&] {
                TRealDataClnt* c = PushClient() ? PushClient()->Client() : nullptr;
                return c ? c->Stats() : PushRecordStats{};
            });
        };
        // Frames to send again: the server's quote frames of the shown securities.
        ASSERT_TRUE(d.WaitFor(
            "quote frames kept by the relay", [&] { return relay.Kept() >= 16; }, e2e::Scaled(90000)));
        // The test's own copy of the market has worked out the day of each security before the count.
        EXPECT_EQ(d.Ui([&] { return VolumesAboveTheServers(model, now()); }), "");
        const long before = StatusKb("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak counts from here
        const uint64_t recordsBefore = stats().records;
        ASSERT_GE(relay.Flood(), 16u);
        std::string inflated;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(e2e::Scaled(15000));
        while (std::chrono::steady_clock::now() < end && inflated.empty()) {
            d.Sleep(500);
            inflated = d.Ui([&] { return VolumesAboveTheServers(model, now()); });
        }
        const uint64_t replayed = relay.Stop();
        EXPECT_EQ(inflated, "") << "a replayed record made a trade";
        EXPECT_GT(replayed, 64u * 1000u);
        // The program reads what was sent to it, then the server's quotes alone.
        uint64_t read = 0;
        ASSERT_TRUE(d.WaitFor(
            "the flood read",
            [&] {
                const uint64_t r = stats().records;
                const bool still = r == read;
                read = r;
                return still && r > recordsBefore + replayed;
            },
            e2e::Scaled(60000)));
        EXPECT_EQ(d.Ui([&] { return VolumesAboveTheServers(model, now()); }), "");
        // The copper quote follows the server's trades again.
        const std::pair<int, int> cu = d.Ui([&] {
            for (int m = 0; m < GetMarketCount(); ++m)
                if (MarketTable.markets[m]->marketCode == kShfe)
                    for (int i = 0; i < MarketTable.markets[m]->count; ++i)
                        if (strncasecmp(MarketTable.markets[m]->stkInfo[i].code, "cu2701", 21) == 0)
                            return std::make_pair(m, i);
            return std::make_pair(-1, -1);
        });
        ASSERT_GE(cu.first, 0);
        EXPECT_TRUE(d.WaitFor(
            "cu2701 at the server's volume",
            [&] {
                sim::SimQuote q;
                const double stored = MarketTable.markets[cu.first]->quotes[cu.second].volume;
                return model.QuoteAt(kShfe, static_cast<uint16_t>(cu.second), now(), &q) &&
                       std::abs(stored - q.quote.volume) < 0.5 && stored > 0;
            },
            e2e::Scaled(30000)));
        const long after = StatusKb("VmRSS"), peak = StatusKb("VmHWM");
        std::printf(
            "flood of %llu frames (%llu records read): resident memory %ld kB before, %ld kB at the peak, "
            "%ld kB after\n",
            static_cast<unsigned long long>(replayed),
            static_cast<unsigned long long>(stats().records - recordsBefore), before, peak, after);
        EXPECT_LE(peak - before, 48 * 1024) << "the peak";
        EXPECT_LE(after - before, 12 * 1024) << "after the flood";
    });
}
