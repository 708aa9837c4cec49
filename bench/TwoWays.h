// Two ways of doing the same thing timed in turn in each iteration, so that the ratio of their times is
// taken under the same load: the new way first, the old way beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

class TwoWays {
public:
    using Clock = std::chrono::steady_clock;
    template <class F> void TimeNew(F&& f) { Time(newTime_, f); }
    template <class F> void TimeOld(F&& f) { Time(oldTime_, f); }
    double NewSeconds() const { return std::chrono::duration<double>(newTime_).count(); }
    double OldSeconds() const { return std::chrono::duration<double>(oldTime_).count(); }
    // The counters <newName>_ms and <oldName>_ms (per iteration) and <oldName>/<newName>.
    void Report(benchmark::State& state, const std::string& newName, const std::string& oldName) const {
        const double n = static_cast<double>(state.iterations());
        state.counters[newName + "_ms"] = NewSeconds() * 1000 / n;
        state.counters[oldName + "_ms"] = OldSeconds() * 1000 / n;
        state.counters[oldName + "/" + newName] = OldSeconds() / NewSeconds();
    }

private:
    template <class F> static void Time(Clock::duration& total, F& f) {
        const auto t0 = Clock::now();
        f();
        total += Clock::now() - t0;
    }
    Clock::duration newTime_{}, oldTime_{};
};
