// Option screening: static filters, activity tests, request batches, answers and the result block.
#include "options/OptionScreen.h"

#include "foundation/BaseLib.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/StockLookup.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsRecords.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Narrows the option series of the chosen names down to a result list and stores it as a user
// block. FilterSeries fills Candidates from records and underlying prices, the batch methods cut
// the securities into request lists, and ReadResultFile writes the answers into the shared quotes.
// The activity tests then read those quotes and fill Results, which SaveResultBlock stores.
// Underlying prices must be in place before the candidates are built, and the candidates' own
// figures before the activity tests run. Candidates and Results are appended to, so Reset has to
// come before a new screening.
uint32_t RequestEntry(const STKPTR& s) {
    return static_cast<uint32_t>(s.market) | static_cast<uint32_t>(s.index) << 16;
}

// The underlying's price in the strike's unit: the last price, or the previous settlement before the
// first trade, over the underlying's divisor.
double UnderlyingPrice(const STKINFO& info, const STKQUOTE& q) {
    // The signed cast keeps a negative stored price negative. With no last price, a previous
    // settlement of 2500 and a divisor of 10, the result is 250.0.
    const int32_t raw = static_cast<int32_t>(q.last != 0 ? q.last : q.prevSettle);
    return info.divisor ? static_cast<double>(raw) / info.divisor : 0.0;
}

// An option without a usable strike reads as 0, so it sorts ahead of positive strikes.
double StrikeOf(const STKPTR& option) {
    double k = 0;
    return GetOptionsCalculator()->GetStrike(option, k) ? k : 0.0;
}

// Keeps the options whose strikes lie within the levels on each side of the price; strikes equal to
// the price always stay. The options come sorted by strike.
void KeepAtmLevels(std::vector<STKPTR>& options, double price, int levels) {
    // Equal strikes count as one level. With a price of 100, one level and strikes 90, 95, 100,
    // 105, 105, 110, this walk stops at 110, the second level above, and sets end to 5. The walk
    // down stops at 90 and sets begin to 1, leaving 95, 100, 105, 105.
    size_t end = options.size();
    double last = 0;
    int counted = 0;
    for (size_t i = 0; i < options.size(); ++i) {
        const double k = StrikeOf(options[i]);
        if (k <= price) continue;
        if (k != last) {
            ++counted;
            last = k;
        }
        if (counted == levels + 1) {
            end = i;
            break;
        }
    }
    // Cutting the tail leaves the front indexes as they were, so the walk down can start from the
    // new end.
    options.resize(end);
    size_t begin = 0;
    last = 0;
    counted = 0;
    for (size_t i = options.size(); i-- > 0;) {
        const double k = StrikeOf(options[i]);
        if (k >= price) continue;
        if (k != last) {
            ++counted;
            last = k;
        }
        if (counted == levels + 1) {
            begin = i + 1;
            break;
        }
    }
    options.erase(options.begin(), options.begin() + static_cast<long>(begin));
}

bool IsLeap(int y) {
    return (y % 400 == 0) || (y % 4 == 0 && y % 100 != 0);
}

} // namespace

PACKTIME OptionScreen::AddOneMonth(PACKTIME t) {
    int y = PackedYear(t), m = PackedMonth(t), d = PackedDay(t);
    // The month check also guards the kDays look-up below.
    if (m < 1 || m > 12 || d < 1 || PackedHour(t) > 23 || PackedMinute(t) > 59) return t;
    if (++m > 12) {
        m = 1;
        ++y;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The day is cut to the new month: 31 January becomes 29 February in 2016 and 28 February in
    // 2015.
    const int last = m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
    d = std::min(d, last);
    return MakePackedTime(y, m, d, PackedHour(t), PackedMinute(t));
}

// Criteria stay as set; only the lists and the count of the last run go.
void OptionScreen::Reset() {
    Underlyings.clear();
    Candidates.clear();
    CandidateCount = 0;
    Results.clear();
}

void OptionScreen::BuildUnderlyings(const std::vector<std::string>& names) {
    const OptionsCalculator* calc = GetOptionsCalculator();
    Underlyings.clear();
    for (const std::string& name : names)
        for (const std::string& month : calc->GetMonthsOf(name)) {
            const STKINFO* u = calc->GetSeriesUnderlying(name, month);
            if (!u) continue;
            const STKPTR s(u);
            if (!Underlyings.empty() && Underlyings.back().GetKey() == s.GetKey()) continue;
            Underlyings.push_back(s);
        }
}

void OptionScreen::BuildCandidates(const std::vector<std::string>& names) {
    const OptionsCalculator* calc = GetOptionsCalculator();
    for (const std::string& name : names)
        for (const std::string& month : calc->GetMonthsOf(name))
            if (const STKINFO* u = calc->GetSeriesUnderlying(name, month))
                FilterSeries(calc->GetSeriesOptions(name, month), *u);
    // Counts each underlying plus its options, the same entries CandidateBatch walks. Three
    // underlyings with 400 options each make 1203, which takes three batches of 500.
    CandidateCount = 0;
    for (const auto& [key, c] : Candidates)
        CandidateCount += 1 + static_cast<int32_t>(c.options.size());
}

void OptionScreen::FilterSeries(std::vector<STKPTR> options, const STKINFO& underlyingInfo) {
    const STKPTR underlying(&underlyingInfo);
    const STKQUOTE* q = underlying.GetQuote();
    if (!q) return;
    const double price = UnderlyingPrice(underlyingInfo, *q);
    const bool atm = ScreenCriteria::On(static_cast<float>(Criteria.AtmLevels));
    // Strike levels and moneyness mean nothing without an underlying price, so the series is
    // dropped. Other criteria do without it.
    if ((atm || Criteria.ValueMode == 1) && price == 0) return;
    const OptionsCalculator* calc = GetOptionsCalculator();
    if (atm) {
        // KeepAtmLevels needs ascending strikes. The vector is a copy, so the caller's order is
        // untouched.
        std::stable_sort(options.begin(), options.end(),
                         [](const STKPTR& a, const STKPTR& b) { return StrikeOf(a) < StrikeOf(b); });
        KeepAtmLevels(options, price, Criteria.AtmLevels);
    }
    std::vector<STKPTR> kept;
    for (const STKPTR& o : options) {
        // Both modes run the same test; the difference lies in the ExpiryLimit the caller sets. An
        // expiry equal to the limit stays, and an option without a record is dropped.
        if (Criteria.MonthMode == 1 || Criteria.MonthMode == 2) {
            PACKTIME expiry = 0;
            if (!calc->GetExpireDate(o, expiry) || expiry > Criteria.ExpiryLimit) continue;
        }
        const int32_t cp = calc->GetCallPut(o);
        if (Criteria.CallPutMode == 3) return;
        // A side of 0 fails both this test and the next, so an option of unknown side passes only
        // when both sides are wanted.
        if (Criteria.CallPutMode == 1 && cp >= 0) continue;
        if (Criteria.CallPutMode == 2 && cp <= 0) continue;
        // Mode 2 is left to TestActivity, because the premium rate depends on the option's own
        // price.
        if (Criteria.ValueMode == 1) {
            int32_t state = 0;
            if (!calc->GetMoneynessState(o, state) || state != 1) continue;
        }
        kept.push_back(o);
    }
    if (kept.empty()) return;
    // Series sharing an underlying merge into one entry. Testing for an empty list first avoids
    // entries that hold no options.
    ScreenCandidate& c = Candidates[static_cast<int32_t>(underlying.GetKey())];
    c.underlying = underlying;
    c.options.insert(c.options.end(), kept.begin(), kept.end());
}

void OptionScreen::ApplyActivityTests() {
    for (const auto& [key, c] : Candidates)
        TestActivity(c);
}

void OptionScreen::TestActivity(const ScreenCandidate& c) {
    const STKQUOTE* uq = c.underlying.GetQuote();
    if (!uq) return;
    const OptionsCalculator* calc = GetOptionsCalculator();
    for (const STKPTR& o : c.options) {
        const STKQUOTE* q = o.GetQuote();
        if (!q) continue;
        // The comparison is strict: a ratio of 0.05 against an underlying volume of 1000 needs
        // more than 50, and a ratio of 0 needs some volume.
        if (ScreenCriteria::On(Criteria.VolumeRatio) && !(q->volume > Criteria.VolumeRatio * uq->volume))
            continue;
        // The product is taken in double because a float holds whole numbers exactly only up to
        // 16,777,216.
        if (ScreenCriteria::On(Criteria.OpenInterestRatio) &&
            !(q->openInterest > Criteria.OpenInterestRatio * static_cast<double>(uq->openInterest)))
            continue;
        if (Criteria.ValueMode == 2) {
            double rate = 0;
            if (!calc->GetPremiumRate(o, rate) || !(rate < Criteria.PremiumLimit)) continue;
        }
        Results.push_back(o);
    }
}

std::vector<uint32_t> OptionScreen::UnderlyingBatch(int batch) const {
    std::vector<uint32_t> list;
    // Batch 1 covers positions 500 to 999; a batch past the end comes back empty.
    const size_t first = static_cast<size_t>(batch) * kScreenBatch;
    for (size_t i = first; i < Underlyings.size() && i < first + kScreenBatch; ++i)
        list.push_back(RequestEntry(Underlyings[i]));
    return list;
}

std::vector<uint32_t> OptionScreen::CandidateBatch(int batch) const {
    std::vector<uint32_t> list;
    const size_t first = static_cast<size_t>(batch) * kScreenBatch, end = first + kScreenBatch;
    size_t i = 0;
    // Counts every entry passed to it but keeps only those in the window, so a series can straddle
    // batches. An underlying with 600 options puts itself and 499 of them in batch 0 and the other
    // 101 in batch 1. Candidates must not change between batches, or the positions shift.
    auto take = [&](const STKPTR& s) {
        if (i >= first && i < end) list.push_back(RequestEntry(s));
        ++i;
    };
    for (const auto& [key, c] : Candidates) {
        take(c.underlying);
        for (const STKPTR& o : c.options)
            take(o);
        if (i >= end) break;
    }
    return list;
}

int OptionScreen::ReadResultFile(const std::string& path, int dataCode) {
    // Code 7 is walked with the price record's size, so ScreenVolumeRecord must keep that same
    // size.
    const size_t size = dataCode == 59 ? sizeof(ScreenOpenInterestRecord) : sizeof(ScreenPriceRecord);
    if (dataCode != 10 && dataCode != 7 && dataCode != 59) return -1;
    std::string data;
    // A partial file is refused before any quote changes. An empty one passes and gives 0.
    if (!plat::ReadWholeFile(path, &data) || data.size() % size != 0) return -1;
    int applied = 0;
    for (size_t off = 0; off < data.size(); off += size) {
        int16_t code;
        uint16_t index;
        std::memcpy(&code, data.data() + off, 2);
        std::memcpy(&index, data.data() + off + 2, 2);
        TMarketData* md = FindMarketData(code);
        if (!md || !md->quotes || index >= md->count) continue;
        STKQUOTE& q = md->quotes[index];
        if (dataCode == 10) {
            ScreenPriceRecord r;
            std::memcpy(&r, data.data() + off, sizeof(r));
            if ((r.last == 0 && r.prevSettle == 0) || r.last < 0 || r.prevSettle < 0) continue;
            // A zero in just one of the two prices leaves that quote field as it was.
            if (r.last != 0) q.last = static_cast<uint32_t>(r.last);
            if (r.prevSettle != 0) q.prevSettle = static_cast<uint32_t>(r.prevSettle);
        } else if (dataCode == 7) {
            ScreenVolumeRecord r;
            std::memcpy(&r, data.data() + off, sizeof(r));
            if (!std::isfinite(r.volume) || r.volume < 0) continue;
            RaiseQuoteFromReply(q, r.volume, q.last); // never below what the stream brought
        } else {
            ScreenOpenInterestRecord r;
            std::memcpy(&r, data.data() + off, sizeof(r));
            // A negative count would wrap in the unsigned field: -1 would become 4294967295.
            if (r.openInterest < 0) continue;
            q.openInterest = static_cast<uint32_t>(r.openInterest);
        }
        ++applied;
    }
    return applied;
}

bool OptionScreen::SaveResultBlock(int existingBlockId, const std::string& name, int* blockId) const {
    if (Results.empty()) return false;
    int id = existingBlockId;
    if (id < 0) {
        BLOCKGROUP* group = TBlockGroup::GetUserGroup();
        // Testing for room before NewBlock avoids creating a block that the group cannot list.
        if (!group || group->count >= kMaxBlocks) return false;
        BLOCKINFO* b = TBlockGroup::NewBlock();
        if (!b) return false;
        std::memset(b->name, 0, sizeof(b->name));
        std::memcpy(b->name, name.data(), std::min(name.size(), sizeof(b->name) - 1));
        b->groupId = group->id;
        b->position = static_cast<int16_t>(group->count);
        group->blockIds[group->count++] = b->blockId;
        id = b->blockId;
    }
    // Set before the look-up, so the caller gets the id even if the block then cannot be filled.
    if (blockId) *blockId = id;
    BLOCKINFO* b = TBlockGroup::FindBlock(id);
    if (!b || !b->members) return false;
    // Only an empty block takes its market and class from the first result; a filled one keeps its
    // own.
    if (b->Count() == 0) {
        b->market = Results.front().market;
        b->cls = Results.front().cls;
    }
    for (const STKPTR& r : Results) {
        // The count is read anew each round, so a result repeated within Results is also found.
        // Once the block is full, further results are skipped and the call still returns true.
        const int n = b->Count();
        bool member = false;
        for (int i = 0; i < n && !member; ++i)
            member =
                b->members[i].market == r.market && static_cast<uint16_t>(b->members[i].index) == r.index;
        if (member || n >= kMaxBlockMembers) continue;
        BLOCKMEMBER& m = b->members[n];
        std::memset(&m, 0, sizeof(m));
        m.market = r.market;
        m.cls = r.cls;
        // An index of 40000 is stored as -25536, which is why the member test above casts back to
        // unsigned before comparing.
        m.index = static_cast<int16_t>(r.index);
        m.position = static_cast<uint16_t>(n);
        b->memberCount = static_cast<int16_t>(n + 1);
    }
    TBlockGroup::SaveUserBlocks();
    return true;
}
