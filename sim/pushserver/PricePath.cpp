// The scripted price path.
#include "PricePath.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>

namespace sim {

// Text after '#' is cut, then time, code and price are read; anything behind the price is ignored.
// A line missing one of the three, with a negative time or a price not above 0 gives no step.
std::vector<PricePath::Step> PricePath::Parse(const std::string& text) {
    std::vector<Step> steps;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        Step s;
        if (!(in >> s.at >> s.code >> s.price) || s.at < 0 || !(s.price > 0)) continue;
        steps.push_back(s);
    }
    // StepOf stops at the first step still to come, so times must ascend. Steps of equal time keep
    // the file's order, and the later line wins.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    return steps;
}

void PricePath::Reload(int64_t now) {
    // The file is looked at no more than every 100 ms.
    if (checkedAt_ >= 0 && now - checkedAt_ < 100) return;
    checkedAt_ = now;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;
    // The size is mixed in so that a rewrite within the same timestamp still counts as a change
    // when the length differs.
    const int64_t stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec +
                          static_cast<int64_t>(st.st_size) * 7;
    if (stamp == stamp_) return;
    std::ifstream f(path_, std::ios::binary);
    if (!f) return;
    std::stringstream text;
    text << f.rdbuf();
    // Set only once the file has opened; after a failed open the next look tries again, with the
    // old steps still in force.
    stamp_ = stamp;
    steps_ = Parse(text.str());
    readAt_ = now;
}

// With steps at 0 and 500 for A and at 300 for B, read at 1000, a call at 1400 gives 0 for A and 1
// for B.
int PricePath::StepOf(const std::string& code, const std::string& otherCode, int64_t now) {
    Reload(now);
    int index = -1;
    for (size_t i = 0; i < steps_.size(); ++i) {
        const Step& s = steps_[i];
        if (readAt_ + s.at > now) break;
        if (strcasecmp(s.code.c_str(), code.c_str()) == 0 ||
            strcasecmp(s.code.c_str(), otherCode.c_str()) == 0)
            index = static_cast<int>(i);
    }
    return index;
}

bool PricePath::PriceOf(const std::string& code, const std::string& otherCode, int64_t now, double* price) {
    if (path_.empty()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = StepOf(code, otherCode, now);
    if (index < 0) return false;
    *price = steps_[static_cast<size_t>(index)].price;
    return true;
}

void PricePath::Apply(const Instrument& in, int64_t now, SimQuote* q) {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const int index = StepOf(in.code, in.tradeCode, now);
    if (index < 0) return;
    const double div = in.divisor ? in.divisor : 1;
    // With divisor 100, 12.34 becomes 1234. Zero or less becomes 0, as a bid one tick below a tiny
    // price would not fit an unsigned value.
    auto raw = [&](double p) { return p <= 0 ? 0u : static_cast<uint32_t>(std::llround(p * div)); };
    const double price = steps_[static_cast<size_t>(index)].price;
    STKQUOTE& quote = q->quote;
    quote.last = raw(price);
    quote.bid[0].price = raw(price - in.tick);
    quote.ask[0].price = raw(price + in.tick);
    if (quote.high < quote.last) quote.high = quote.last;
    // A low of 0 means no low yet.
    if (quote.low == 0 || quote.low > quote.last) quote.low = quote.last;
    if (quote.bid[0].volume == 0) quote.bid[0].volume = 1;
    if (quote.ask[0].volume == 0) quote.ask[0].volume = 1;
    // Each step is a trade of its own, on top of the model's.
    q->trades += static_cast<uint32_t>(index + 1) * 1000003u + stamp_ % 997;
}

} // namespace sim
