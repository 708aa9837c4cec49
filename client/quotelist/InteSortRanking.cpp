/*
 * Turns a ranking file into the sorted rows of a ranking box. ReadRankingValues works out one
 * figure per member from fixed-size records, RankIntoBox sorts members by figure and builds rows
 * with price and colour flags, and the text functions format them. The ranking kind selects record
 * size, formula, default and flags, while the box index selects the decimals. Members and figures
 * are parallel arrays and must stay paired. Reading the change ranking also fills empty prices in
 * the members' quotes, so it comes before ranking.
 */
#include "quotelist/InteSortRanking.h"

#include "marketdata/QuoteColumnId.h"
#include "quotelist/QuoteColumns.h"
#include "quotelist/QuoteSort.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

// The order matters: RankingFirstBox and RankingSecondBox search it from the front, and
// RankingValueText picks decimals by index.
const RankingBox kRankingBoxes[kRankingBoxCount] = {
    {"今日涨幅排名▲", RANK_CHANGE, true},        {"5分钟涨幅排名▲", RANK_CHANGE_5MIN, true},
    {"今日委比排名▲", RANK_ORDER_RATIO, true},   {"今日跌幅排名▼", RANK_CHANGE, false},
    {"5分钟跌幅排名▼", RANK_CHANGE_5MIN, false}, {"今日委比排名▼", RANK_ORDER_RATIO, false},
    {"今日振幅排名▲", RANK_AMPLITUDE, true},     {"今日量比排名▲", RANK_VOLUME_RATIO, true},
    {"今日总金额排名▲", RANK_AMOUNT, true},
};

namespace {

int32_t I32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return VZ(static_cast<uint32_t>(v));
}

// The doubles start at offset 4 of a record, where they may be unaligned, so they are copied out
// rather than read through a cast pointer.
double F64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The class record of a member: its trading minutes and the minutes elapsed at the market's clock.
const STKCLASS* ClassOf(STKPTR s) {
    const STKINFO* info = s.GetInfo();
    if (!info || s.market >= GetMarketCount() || !MarketTable.markets[s.market]) return nullptr;
    return MarketTable.markets[s.market]->GetClass(info);
}

// Fields start at offset 4; the first four bytes are not used. The caller must pass a whole record
// of this kind. Unusable fields give the same result as RankingElseValue.
double RecordValue(int kind, const uint8_t* r, const STKCLASS* cls) {
    switch (kind) {
    case RANK_CHANGE: {
        const double last = I32(r + 4), prev = I32(r + 8);
        return last != 0 && prev != 0 ? (last - prev) * 100.0 / prev : -kRankingNoValue;
    }
    case RANK_CHANGE_5MIN: {
        const double now = I32(r + 4), earlier = I32(r + 8);
        return earlier != 0 ? (now - earlier) * 100.0 / earlier : 0;
    }
    case RANK_ORDER_RATIO: {
        const double bid = F64(r + 4), ask = F64(r + 12);
        // The share of the surplus in both sides together: bid 300 and ask 100 give 200 * 100 /
        // 400 = 50.
        return bid + ask != 0 ? (bid - ask) * 100.0 / (bid + ask) : 0;
    }
    case RANK_AMPLITUDE: {
        const double high = I32(r + 4), low = I32(r + 8), ref = I32(r + 12);
        return ref != 0 ? (high - low) * 100.0 / ref : 0;
    }
    case RANK_VOLUME_RATIO: {
        const double volume = F64(r + 4), average = F64(r + 12);
        // Written as a negated range so that a NaN average also ends in 1.0.
        if (!(average > 0.01 && average < 1e8) || !cls) return 1.0;
        // Compares today's pace with the average, scaled to a full day. With 240 minutes, index
        // 59, volume 50 and average 100 this is 240 * 50 / 100 / 60 = 2.
        return cls->totalMinutes * volume / average / (cls->currentIndex + 1.0);
    }
    case RANK_AMOUNT:
        return F64(r + 4) * 0.0001;
    default:
        return 0;
    }
}

uint32_t PriceFlags(STKPTR s, bool* hasPrice, double* price) {
    *hasPrice = GetQuoteColumnValue(s, COL_LAST, price);
    const STKQUOTE* q = s.GetQuote();
    if (!*hasPrice || !q) {
        *price = 0;
        *hasPrice = false;
        return ISCI_PRICE_NONE;
    }
    const int32_t last = VZ(q->last), prev = VZ(q->prevSettle);
    // A falling price has no flag of its own and shows as 0.
    return last > prev ? ISCI_PRICE_UP : last == prev ? ISCI_PRICE_EQUAL : 0;
}

uint32_t ValueFlags(int kind, uint32_t priceFlags, double value) {
    switch (kind) {
    case RANK_CHANGE:
        // Taken from the price flags rather than from the value, so both columns of a row agree.
        return priceFlags & ISCI_PRICE_UP      ? ISCI_VALUE_UP
               : priceFlags & ISCI_PRICE_EQUAL ? ISCI_VALUE_FLAT
               : priceFlags & ISCI_PRICE_NONE  ? ISCI_VALUE_NEUTRAL
                                               : 0;
    case RANK_ORDER_RATIO:
    case RANK_CHANGE_5MIN: {
        // The cast cuts toward zero, so anything smaller than a thousandth counts as flat: 0.0004
        // and -0.0004 both give 0.
        const auto milli = static_cast<long long>(value * 1000);
        return milli > 0 ? ISCI_VALUE_UP : milli == 0 ? ISCI_VALUE_FLAT : 0;
    }
    case RANK_AMPLITUDE:
        return ISCI_VALUE_UP;
    default:
        return ISCI_VALUE_NEUTRAL;
    }
}

} // namespace

int RankingDataCode(int kind) {
    static const int kCodes[7] = {0, 11, 20, 12, 13, 8, 21};
    return kind >= 1 && kind <= 6 ? kCodes[kind] : 0;
}

int RankingRecordSize(int kind) {
    // A size must reach past the last field RecordValue reads: doubles at 4 and 12 need 20 bytes.
    // Unknown kinds give 0, which ReadRankingValues refuses.
    static const int kSizes[7] = {0, 12, 20, 16, 20, 12, 12};
    return kind >= 1 && kind <= 6 ? kSizes[kind] : 0;
}

int NextRankingKind(int kind) {
    switch (kind) {
    case RANK_CHANGE:
        return RANK_CHANGE_5MIN;
    case RANK_CHANGE_5MIN:
        return RANK_ORDER_RATIO;
    case RANK_ORDER_RATIO:
        return RANK_AMPLITUDE;
    case RANK_AMPLITUDE:
        return RANK_VOLUME_RATIO;
    case RANK_VOLUME_RATIO:
        return RANK_AMOUNT;
    // The last ranking and unknown kinds give 0, which ends the chain.
    default:
        return 0;
    }
}

double RankingElseValue(int kind) {
    if (kind == RANK_CHANGE) return -kRankingNoValue;
    return kind == RANK_VOLUME_RATIO ? 1.0 : 0.0;
}

int RankingFirstBox(int kind) {
    for (int b = 0; b < kRankingBoxCount; ++b)
        if (kRankingBoxes[b].kind == kind) return b;
    return -1;
}

int RankingSecondBox(int kind) {
    const int first = RankingFirstBox(kind);
    // The test on first keeps an unknown kind out of the loop; a kind with a single box also ends
    // at -1.
    for (int b = first + 1; first >= 0 && b < kRankingBoxCount; ++b)
        if (kRankingBoxes[b].kind == kind) return b;
    return -1;
}

// Record i belongs to members[i] by place alone. Returns the number of whole records read, or -1
// with values untouched.
int ReadRankingValues(const std::string& path, int kind, const STKPTR* members, int count, double* values) {
    const int size = RankingRecordSize(kind);
    if (size == 0 || count < 0 || count > kRankingMaxMembers) return -1;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return -1;
    std::vector<uint8_t> data(static_cast<size_t>(size) * static_cast<size_t>(count));
    const size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), f.get());
    // A partial record at the end is dropped: 30 bytes of 12-byte records make 2. Members past
    // that keep the default.
    const int records = static_cast<int>(got / static_cast<size_t>(size));
    // The first member's class serves for all, so the members should share their trading hours.
    const STKCLASS* cls = count > 0 ? ClassOf(members[0]) : nullptr;
    for (int i = 0; i < count; ++i) {
        values[i] = RankingElseValue(kind);
        if (i >= records) continue;
        const uint8_t* r = data.data() + static_cast<size_t>(i) * static_cast<size_t>(size);
        values[i] = RecordValue(kind, r, cls);
        if (kind != RANK_CHANGE) continue;
        const int32_t last = I32(r + 4), prev = I32(r + 8);
        STKQUOTE* q = members[i].GetQuote();
        if (!q || last == 0 || prev == 0) continue;
        // Only empty fields are filled, so a price already in the quote is not overwritten by the
        // file's.
        if (VZ(q->last) == 0) q->last = static_cast<uint32_t>(last);
        if (VZ(q->prevSettle) == 0) q->prevSettle = static_cast<uint32_t>(prev);
    }
    return records;
}

double QuoteChangeValue(STKPTR stock) {
    const STKQUOTE* q = stock.GetQuote();
    if (!q) return kRankingNoValue;
    const double last = VZ(q->last), prev = VZ(q->prevSettle);
    // No value is the positive mark here, while RecordValue uses the negative one;
    // RankingValueText accepts both.
    return last != 0 && prev != 0 ? (last - prev) * 100.0 / prev : kRankingNoValue;
}

void RankIntoBox(int kind, STKPTR* stocks, double* values, int count, int ranked, int rows, bool descending,
                 std::vector<ISCI>* items) {
    // At least 20 rows are built when there are enough members: 12 rows asked of 300 members give
    // 20, of 8 members 8.
    const int n = std::min(std::max(rows, 20), count);
    ranked = std::clamp(ranked, 0, count);
    // Only the first ranked entries take part in the sort; those behind them follow in the order
    // they came.
    SortStocksByValue(stocks, values, ranked, std::min(n, ranked), descending);
    items->clear();
    for (int i = 0; i < n; ++i) {
        ISCI item;
        item.stock = stocks[i];
        if (const STKINFO* info = stocks[i].GetInfo())
            std::memcpy(item.name, info->name, strnlen(info->name, sizeof(item.name) - 1));
        bool has = false;
        const uint32_t priceFlags = PriceFlags(stocks[i], &has, &item.price);
        item.value = values[i];
        item.flags = priceFlags | ValueFlags(kind, priceFlags, values[i]);
        items->push_back(item);
    }
}

std::string RankingPriceText(double price) {
    if (price == 0) return "---";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", price);
    return buf;
}

std::string RankingValueText(int box, double value) {
    // Exact comparison works because the mark is assigned, not computed.
    if (value == kRankingNoValue || value == -kRankingNoValue) return "---";
    char buf[64];
    // Three decimals for the order ratio boxes 2 and 5 and the volume ratio box 7.
    std::snprintf(buf, sizeof buf, box == 2 || box == 5 || box == 7 ? "%.3f" : "%.2f", value);
    return buf;
}
