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

    // For two ways that each run for a time of their own: the counters <newName>_<item>_per_s and
    // <oldName>_<item>_per_s, and <oldName>/<newName>, the old way's time per item over the new one's.
    void ReportRates(benchmark::State& state, const std::string& newName, const std::string& oldName,
                     const std::string& item, double newItems, double oldItems) const {
        const double newRate = newItems / NewSeconds(), oldRate = oldItems / OldSeconds();
        state.counters[newName + "_" + item + "_per_s"] = newRate;
        state.counters[oldName + "_" + item + "_per_s"] = oldRate;
        state.counters[oldName + "/" + newName] = newRate / oldRate;
    }

private:
    template <class F> static void Time(Clock::duration& total, F& f) {
        const auto t0 = Clock::now();
        f();
        total += Clock::now() - t0;
    }
    Clock::duration newTime_{}, oldTime_{};
};
