// A scripted price path for tests: a text file of timed price steps, each line "<ms> <code> <price>"
// (ms after the file was read; the code is a quote or trading code; '#' starts a comment). From a step's
// time on, the security trades at the step's price (bid one tick below, ask one tick above) and every
// step goes out as a new trade. The file is read again whenever it changes, its times then counting from
// that reading, so a test can hold a price and later move it.
#pragma once

#include "MarketModel.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class PricePath {
public:
    void SetFile(std::string path) { path_ = std::move(path); }
    bool Empty() const { return path_.empty(); }
    // Applies the step in force at steadyMs (a monotonic clock) to the security's quote.
    void Apply(const Instrument& in, int64_t steadyMs, SimQuote* q);
    // The price of the step in force at steadyMs for the code (or its other code); false when none is.
    bool PriceOf(const std::string& code, const std::string& otherCode, int64_t steadyMs, double* price);

    struct Step {
        int64_t at = 0;
        std::string code;
        double price = 0;
    };
    // The steps of a file's text (malformed lines are skipped).
    static std::vector<Step> Parse(const std::string& text);

private:
    void Reload(int64_t steadyMs);
    // The index of the step in force for the code, -1 for none (the mutex held).
    int StepOf(const std::string& code, const std::string& otherCode, int64_t steadyMs);
    std::string path_;
    std::mutex mutex_;
    std::vector<Step> steps_;
    int64_t readAt_ = 0;
    int64_t checkedAt_ = -1;
    int64_t stamp_ = -1; // modification time and size of the file read
};

} // namespace sim
