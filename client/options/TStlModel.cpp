// The T-quote board's rows, their orders and the change marks of live quotes.
#include "options/TStlModel.h"

#include "marketdata/QuoteColumnId.h"
#include "marketdata/StockLookup.h"
#include "options/OptionsCalculator.h"
#include "options/OptionsDataCenter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen needs no test here.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Record fields have no guaranteed alignment, and doubles start at offset 4, so values are copied
// out instead of read through a cast pointer.
int32_t I32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

double F64(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

double V(int32_t x) {
    return GetOptionsCalculator()->ValueOrZero(x);
}

// Year, month and day are unpacked into one comparable number and the time of day is dropped: 23
// September 2015 becomes 20150923.
double YmdOf(PACKTIME t) {
    return ((t >> 20) & 0xFFF) * 10000.0 + ((t >> 16) & 0xF) * 100.0 + ((t >> 11) & 0x1F);
}

// The change of an index from its record {key, value, reference}; 0 when it cannot be formed.
double IndexChange(const uint8_t* rec) {
    // A value of 3030 against a reference of 3000 gives 1.0, in percent. Requiring both to be
    // positive also keeps the division from meeting zero.
    const int32_t value = I32(rec + 4), reference = I32(rec + 8);
    return value > 0 && reference > 0 ? (static_cast<double>(value) - reference) * 100.0 / reference : 0.0;
}

// The security a record's key names, when it is one the market store holds.
STKQUOTE* QuoteNamedBy(const uint8_t* rec) {
    // The first four bytes of a record are its key: a two-byte market code, then a two-byte index.
    // The index comes from outside, so it is checked against the market's count before use.
    int16_t code;
    uint16_t index;
    std::memcpy(&code, rec, 2);
    std::memcpy(&index, rec + 2, 2);
    TMarketData* md = FindMarketData(code);
    if (!md || !md->quotes || index >= md->count) return nullptr;
    return &md->quotes[index];
}

// Whether a record's key names the entry's own option: what the server writes into a quote must be
// that option's figures, never another security's.
bool RecordNames(const uint8_t* rec, const BLKSTKPTR& e) {
    int16_t code;
    uint16_t index;
    std::memcpy(&code, rec, 2);
    std::memcpy(&index, rec + 2, 2);
    // The record carries an exchange market code while the entry holds a position in the market
    // table, hence the conversion before comparing.
    return code == GetMarketCode(e.market) && index == e.index;
}

// Codes compared byte by byte as unsigned characters, up to the first zero.
int CompareCodes(const char* a, const char* b, size_t n) {
    // The result is exactly -1, 0 or 1, and SortRowsByCode adds it to a number, so the size must
    // not grow. The limit n covers codes that fill their array without a terminator.
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

// first is taken off securities of MARKET_SH and second off those of MARKET_SZ; a figure that
// could not be read stays 0 and changes nothing.
struct IndexChanges {
    double first = 0, second = 0;
};

// The key of a row from its answer record; the missing key when its condition fails.
double AnswerKey(int c, const uint8_t* rec, const BLKSTKPTR& e, const IndexChanges& refs, double missing) {
    const STKPTR s = e.Stock();
    const STKINFO* info = s.GetInfo();
    if (!info) return missing;
    TMarketData* md = MarketTable.markets[e.market].get();
    const double divisor = info->divisor;
    // An 8-byte record ends after a, so bytes 8 to 11 are not part of it and b is taken as 0. The
    // offsets used below must agree with AnswerRecordSize.
    const int32_t a = I32(rec + 4), b = TStlModel::AnswerRecordSize(c) >= 12 ? I32(rec + 8) : 0;
    const OptionsCalculator* calc = GetOptionsCalculator();
    // A NaN compares false with everything and would break the order of the sort, so non-finite
    // figures become the missing key.
    auto finite = [missing](double v) { return std::isfinite(v) ? v : missing; };

    // A raw price of 0 means no price, so the row gets the missing key instead of ranking as the
    // cheapest.
    if (IsPriceRecordColumn(c)) return divisor != 0 && a != 0 ? V(a) / divisor : missing;
    switch (c) {
    case COL_OPEN_INT:
    case COL_PRE_OPEN_INT:
        // Zero open interest is a real figure and keeps its place in the order.
        return a;
    case COL_VOLUME:
    case COL_AMOUNT:
    case COL_LAST_VOL:
    case COL_BID_VOL:
    case COL_ASK_VOL:
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
        return finite(F64(rec + 4));
    case COL_CHANGE:
        return a != 0 && divisor != 0 ? (V(a) - V(b)) / divisor : missing;
    case COL_CHANGE_PCT:
        // Both prices carry the same divisor, which cancels out, so raw values are enough here.
        return a != 0 && b != 0 ? (V(a) - V(b)) * 100.0 / b : missing;
    case COL_STRENGTH: {
        // V can turn a non-zero raw value into 0, so the divisor is tested again after the
        // conversion.
        if (a == 0 || b == 0 || V(b) == 0) return missing;
        double v = (V(a) - V(b)) * 100.0 / V(b);
        // The key is the gain relative to the index of the security's own market: up 3 percent
        // while the index is up 1 gives 2. Other markets keep the plain gain.
        if (md->marketCode == MARKET_SH) v -= refs.first;
        if (md->marketCode == MARKET_SZ) v -= refs.second;
        return v;
    }
    case COL_SPEED: {
        const bool has = a != 0 && b != 0 && V(b) != 0;
        const double v = has ? (V(a) - V(b)) * 100.0 / V(b) : 0.0;
        // The rate also goes into the quote that the record names. If none can be formed the quote
        // receives 0, while the row gets the missing key.
        if (STKQUOTE* q = QuoteNamedBy(rec)) q->riseSpeed = static_cast<float>(v);
        return has ? v : missing;
    }
    case COL_OI_CHANGE: {
        const int t = md->info.marketType;
        if (t != MARKET_TYPE_FUTURES && t != MARKET_TYPE_FOREIGN_FUTURES && t != MARKET_TYPE_SPOT)
            return missing;
        // The cast comes before the subtraction, so the difference of two large values cannot
        // overflow 32 bits.
        return static_cast<double>(a) - b;
    }
    case COL_AMPLITUDE: {
        const int32_t base = I32(rec + 12);
        if (a == 0 || b == 0 || base == 0 || V(base) == 0) return missing;
        return (V(a) - V(b)) * 100.0 / V(base);
    }
    case COL_VOLUME_RATIO: {
        const double volume = F64(rec + 4), average = F64(rec + 12);
        // Written as negated comparisons so that a NaN average is refused along with one that is
        // too small or too large.
        if (!(average > 0.01) || !(average < 1e8)) return missing;
        const STKCLASS* k = md->GetClass(info);
        const double total = k ? k->totalMinutes : 0, elapsed = k ? k->currentIndex : 0;
        // Volume per minute so far is set against the average spread over the session: 600 traded
        // by index 119 of 240 minutes, with an average of 1000, gives 240 * 600 / 1000 / 120 =
        // 1.2. The added 1 keeps the first minute from dividing by zero.
        return finite(total * volume / average / (elapsed + 1));
    }
    case COL_ORDER_RATIO: {
        const double bid = F64(rec + 4), ask = F64(rec + 12);
        if (bid + ask == 0) return missing;
        // The ratio is the surplus of bids in the total: 300 against 100 gives 50, and equal
        // volumes give 0.
        return finite((bid - ask) * 100.0 / (bid + ask));
    }
    case COL_TIME_VALUE:
    case COL_LEVERAGE:
    case COL_PREMIUM:
    case COL_REAL_LEVERAGE: {
        if (a == 0 && b == 0) return missing;
        // Prices go into the option's quote only when the record is that option's and they are
        // prices at all; a figure from anything else sorts last.
        if (!RecordNames(rec, e) || a < 0 || b < 0) return missing;
        // The calculator methods below receive just the security, so the answer's prices must be
        // stored before they are called. A zero price leaves the quote's present value alone.
        if (STKQUOTE* q = s.GetQuote()) {
            if (a) q->last = static_cast<uint32_t>(a);
            if (b) q->prevSettle = static_cast<uint32_t>(b);
        }
        if (c == COL_REAL_LEVERAGE) {
            const double delta = F64(rec + 12);
            // A delta that is not finite or lies outside -1 to 1 is not stored; the real leverage
            // is then worked out with whatever delta the record already holds.
            if (std::isfinite(delta) && std::fabs(delta) <= 1.0)
                if (OptionsDataCenter* center = GetOptionsDataCenter())
                    center->SetOptionsField(s, OptionsField::Delta, &delta, sizeof(delta));
        }
        double v = 0;
        // A time value of zero or less counts as missing, while the other three figures may take
        // any finite value.
        bool ok = c == COL_TIME_VALUE ? calc->GetTimeValue(s, v) && v > 0
                  : c == COL_LEVERAGE ? calc->GetLeverageRatio(s, v)
                  : c == COL_PREMIUM  ? calc->GetPremiumRate(s, v)
                                      : calc->GetRealLeverage(s, v);
        return ok ? finite(v) : missing;
    }
    default:
        return missing;
    }
}

} // namespace

// These bits are the ones callers pass to MarkChange, so both sides must use the same values. A
// column that yields 0 is never shown as changed by IsCellChanged.
uint32_t StlChangeFlagOf(int c) {
    switch (c) {
    case COL_LAST:
        return 0x01;
    case COL_LAST_VOL:
        return 0x02;
    case COL_BID:
        return 0x08;
    case COL_ASK:
        return 0x10;
    case COL_BID_VOL:
        return 0x20;
    case COL_ASK_VOL:
        return 0x40;
    case COL_VOLUME:
        return 0x80;
    default:
        return 0;
    }
}

TStlModel::TStlModel() : sortKeys_(kStlSortKeyCapacity, 0.0) {}

// The buffer grows but does not shrink, and old keys remain in it, so a caller must fill all n
// entries before sorting. Growing can move the storage, so a pointer from an earlier call must not
// be kept.
double* TStlModel::KeyBuffer(size_t n) {
    if (n > sortKeys_.size()) sortKeys_.resize(n, 0.0);
    return sortKeys_.data();
}

// ---- rows

void TStlModel::BuildRows(const std::vector<STKPTR>& options) {
    const OptionsCalculator* calc = GetOptionsCalculator();
    rowMap.clear();
    uint16_t sequence = 0;
    for (const STKPTR& o : options) {
        const int32_t cp = calc->GetCallPut(o);
        // An option of unknown side belongs in neither half of a row; it is left out and uses up
        // no sequence number.
        if (cp == 0) continue;
        double strike = 0;
        // Options without a readable strike gather in the row of strike 0.
        if (!calc->GetStrike(o, strike)) strike = 0;
        // The exact match on a double works because a call and a put with the same raw strike and
        // divisor divide to the identical value.
        auto it = rowMap.find(strike);
        if (it == rowMap.end()) {
            TStlStk empty;
            // Zero bytes mean that both sides are absent and unmarked until an option is placed.
            std::memset(&empty, 0, sizeof(empty));
            it = rowMap.emplace(strike, empty).first;
        }
        // The sign decides the side, as OPTION_CALL is -1 and OPTION_PUT is 1.
        BLKSTKPTR& e = cp < 0 ? it->second.call : it->second.put;
        // A second option with the same strike and side replaces the first, and no change mark of
        // the earlier one survives.
        std::memset(&e, 0, sizeof(e));
        e.market = o.market;
        e.cls = o.cls;
        e.index = o.index;
        // The count runs over calls and puts together in input order, so a call placed first gets
        // 0 and a put placed next gets 1. Sorting on COL_SEQ uses this number.
        e.sequence = sequence++;
        (cp < 0 ? it->second.callPresent : it->second.putPresent) = 1;
    }
    // rowOrder lists strikes, which serve as keys into rowMap. Sorting moves the strikes and
    // leaves the rows where they are.
    rowOrder.clear();
    rowOrder.reserve(rowMap.size());
    for (const auto& [strike, row] : rowMap)
        rowOrder.push_back(strike);
    KeyBuffer(rowOrder.size());
}

TStlStk* TStlModel::RowAt(int gridRow) {
    // Grid rows count from 1, so row 1 is rowOrder[0]; 0 and anything past the last row give null.
    // The returned pointer is good until BuildRows refills the map.
    if (gridRow < 1 || gridRow > RowCount()) return nullptr;
    auto it = rowMap.find(rowOrder[static_cast<size_t>(gridRow - 1)]);
    return it == rowMap.end() ? nullptr : &it->second;
}

const TStlStk* TStlModel::RowAt(int gridRow) const {
    // The cast only shares the lookup; the non-const version changes nothing, and the result is
    // const again.
    return const_cast<TStlModel*>(this)->RowAt(gridRow);
}

double TStlModel::StrikeAt(int gridRow) const {
    // 0.0 is returned outside the grid, but it is also the strike of the row for unreadable
    // strikes, so it does not by itself prove a bad row number.
    return gridRow >= 1 && gridRow <= RowCount() ? rowOrder[static_cast<size_t>(gridRow - 1)] : 0.0;
}

// The presence flag must be asked first: an absent side is all zeros, which would otherwise pass
// for the security at market 0, index 0. Any other sort kind chooses no side.
BLKSTKPTR* TStlModel::ChosenOf(TStlStk& row, int kind) {
    if (kind == STL_SORT_CALL) return row.callPresent ? &row.call : nullptr;
    if (kind == STL_SORT_PUT) return row.putPresent ? &row.put : nullptr;
    return nullptr;
}

// ---- order

bool TStlModel::IsSortableColumn(int c) {
    // OrderRows applies this test to sorts by the call or put side; a sort by strike does not look
    // at the column.
    return (c >= 0 && c <= 14) || c == 20 || c == 21 || (c >= 24 && c <= 30) || c == 45 ||
           (c >= 59 && c <= 87);
}

// Columns accepted here are sorted at once through LocalKey, without a server request, so a column
// added here needs a branch there or all its rows get the missing key. The ranges rely on the
// column ids being consecutive.
bool TStlModel::IsLocalColumn(int c) {
    return c == COL_SEQ || (c >= COL_NET_ASSETS && c <= COL_TOTAL_LIAB) || c == COL_WEIGHT ||
           c == COL_INTEREST || c == COL_INTRINSIC || (c >= COL_EXPIRY && c <= COL_STRIKE);
}

int TStlModel::AnswerRecordSize(int c) {
    // The sizes count the 4-byte key plus the payload: 8 is one 32-bit value, 12 is two of them or
    // one double, 16 is three, and 20 is two doubles or, for real leverage, two 32-bit prices and
    // a double. ReadAnswer's row buffer holds 20 bytes, so a larger form needs a larger buffer.
    if (IsPriceRecordColumn(c) || c == COL_OPEN_INT || c == COL_PRE_OPEN_INT) return 8;
    switch (c) {
    case COL_VOLUME:
    case COL_AMOUNT:
    case COL_LAST_VOL:
    case COL_BID_VOL:
    case COL_ASK_VOL:
    case COL_HIST_VOL:
    case COL_IMPL_VOL:
    case COL_MONEYNESS:
    case COL_CHANGE:
    case COL_CHANGE_PCT:
    case COL_STRENGTH:
    case COL_SPEED:
    case COL_OI_CHANGE:
    case COL_TIME_VALUE:
    case COL_LEVERAGE:
    case COL_PREMIUM:
        return 12;
    case COL_AMPLITUDE:
        return 16;
    case COL_VOLUME_RATIO:
    case COL_ORDER_RATIO:
    case COL_REAL_LEVERAGE:
        return 20;
    default:
        return 0;
    }
}

double TStlModel::LocalKey(int c, const BLKSTKPTR* e) const {
    const double missing = Missing();
    if (!e) return missing;
    const STKPTR s = e->Stock();
    if (!s.GetInfo()) return missing;
    const OptionsCalculator* calc = GetOptionsCalculator();
    if (c == COL_SEQ) return e->sequence;
    if ((c >= COL_NET_ASSETS && c <= COL_TOTAL_LIAB) || c == COL_WEIGHT || c == COL_INTEREST) {
        const TMarketData* md = e->market < GetMarketCount() ? MarketTable.markets[e->market].get() : nullptr;
        return md && md->finance ? 0.0 : missing;
    }
    switch (c) {
    case COL_INTRINSIC: {
        double v = 0;
        // Options without positive intrinsic value are treated as having no figure, so they do not
        // form a block of zeros.
        return calc->GetIntrinsicValue(s, v) && v > 0 ? v : missing;
    }
    case COL_EXPIRY:
    case COL_EXERCISE_BEGIN:
    case COL_EXERCISE_END: {
        PACKTIME t = 0;
        const bool ok = c == COL_EXPIRY           ? calc->GetExpireDate(s, t)
                        : c == COL_EXERCISE_BEGIN ? calc->GetExerciseBeginDate(s, t)
                                                  : calc->GetExerciseEndDate(s, t);
        return ok && IsValidPackedDate(t) ? YmdOf(t) : missing;
    }
    case COL_OPTION_TYPE: {
        int32_t style = 0;
        // Style 0 is European and a proper key, so unlike ratio and strike it is not tested for
        // being positive.
        return calc->GetExerciseStyle(s, style) ? style : missing;
    }
    case COL_EXERCISE_RATIO: {
        int32_t ratio = 0;
        return calc->GetExerciseRatio(s, ratio) && ratio > 0 ? ratio : missing;
    }
    case COL_STRIKE: {
        double strike = 0;
        return calc->GetStrike(s, strike) && strike > 0 ? strike : missing;
    }
    default:
        return missing;
    }
}

TStlModel::OrderResult TStlModel::OrderRows(bool haveInfoClient, const std::vector<int>& boardColumns,
                                            std::vector<uint32_t>* requestList) {
    const int c = pending.columnId, k = pending.kind;
    const bool d = pending.descending;
    // An ignored sort leaves both the order and the request counter alone; every other outcome
    // advances the counter, including an empty board and sorts settled locally.
    if ((k == STL_SORT_CALL || k == STL_SORT_PUT) && !IsSortableColumn(c)) return OrderResult::Ignored;
    ++requestCounter;
    if (rowOrder.empty()) return OrderResult::Empty;
    const size_t n = rowMap.size();
    double* keys = KeyBuffer(n);

    if (k == STL_SORT_STRIKE) {
        rowOrder.clear();
        for (const auto& [strike, row] : rowMap) {
            // The size before the push is the index of the strike about to be added, which keeps
            // keys and rowOrder paired position by position.
            keys[rowOrder.size()] = strike;
            rowOrder.push_back(strike);
        }
        SortRowKeys(rowOrder.data(), keys, static_cast<int>(n), d);
        return OrderResult::Ordered;
    }
    if (c == COL_NAME || c == COL_CODE) {
        rowOrder.clear();
        std::vector<BLKSTKPTR> entries;
        std::vector<double> without;
        for (auto& [strike, row] : rowMap) {
            if (BLKSTKPTR* e = ChosenOf(row, k)) {
                rowOrder.push_back(strike);
                // The entries are copies, so exchanging them during the sort does not move
                // securities between the rows of rowMap.
                entries.push_back(*e);
            } else {
                without.push_back(strike);
            }
        }
        // Rows without the chosen side are kept out, since the comparison needs a real security
        // and stops the sort otherwise. They follow at the end in either direction.
        SortRowsByCode(rowOrder.data(), entries.data(), static_cast<int>(entries.size()), d);
        rowOrder.insert(rowOrder.end(), without.begin(), without.end());
        return OrderResult::Ordered;
    }
    if (IsLocalColumn(c)) {
        rowOrder.clear();
        for (auto& [strike, row] : rowMap) {
            keys[rowOrder.size()] = LocalKey(c, ChosenOf(row, k));
            rowOrder.push_back(strike);
        }
        SortRowKeys(rowOrder.data(), keys, static_cast<int>(n), d);
        return OrderResult::Ordered;
    }
    // The rows keep their order until the server answers.
    if (!haveInfoClient || std::find(boardColumns.begin(), boardColumns.end(), c) == boardColumns.end())
        return OrderResult::NotSorted;
    if (requestList) {
        requestList->clear();
        // ReadAnswer walks rowMap in the same order and matches records by position, so this list
        // must follow the map and not the displayed order. Market 3 with index 5 is packed as
        // 0x00050003; the class is not sent.
        for (auto& [strike, row] : rowMap)
            if (const BLKSTKPTR* e = ChosenOf(row, k))
                requestList->push_back(static_cast<uint32_t>(e->market & 0xFF) |
                                       static_cast<uint32_t>(e->index) << 16);
    }
    return OrderResult::Requested;
}

bool TStlModel::ReadAnswer(const std::string& path) {
    const int c = pending.columnId, k = pending.kind;
    // The answer is read with the sort still held in pending, so column and side must be those the
    // request was made for.
    if (rowMap.empty() || (k != STL_SORT_CALL && k != STL_SORT_PUT)) return false;
    const int size = AnswerRecordSize(c);
    // An answer for a column without a record form keeps the rows as they are.
    if (size == 0) return false;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    IndexChanges refs;
    // A strength answer starts with two index records of 12 bytes ahead of the rows. They have to
    // be consumed here, or each row would read a record meant for another.
    if (c == COL_STRENGTH) {
        uint8_t rec[12] = {};
        if (std::fread(rec, 1, 12, f.get()) == 12) refs.first = IndexChange(rec);
        std::memset(rec, 0, sizeof(rec));
        if (std::fread(rec, 1, 12, f.get()) == 12) refs.second = IndexChange(rec);
    }
    const size_t n = rowMap.size();
    double* keys = KeyBuffer(n);
    const double missing = Missing();
    rowOrder.clear();
    bool more = true;
    uint8_t rec[20];
    for (auto& [strike, row] : rowMap) {
        const size_t i = rowOrder.size();
        rowOrder.push_back(strike);
        keys[i] = missing;
        const BLKSTKPTR* e = ChosenOf(row, k);
        // A row without the chosen side was not requested and has no record, so nothing is read
        // for it; reading one would shift all later rows.
        if (!e || !more) continue;
        if (std::fread(rec, 1, static_cast<size_t>(size), f.get()) != static_cast<size_t>(size)) {
            // After a short read the remaining rows are still listed, with the missing key, so a
            // truncated answer does not lose rows from the board.
            more = false;
            continue;
        }
        keys[i] = AnswerKey(c, rec, *e, refs, missing);
    }
    f.reset();
    SortRowKeys(rowOrder.data(), keys, static_cast<int>(n), pending.descending);
    return true;
}

namespace {

// The comparison is strict, so equal keys are not exchanged and the passes of the sort come to an
// end.
inline bool GoesBefore(double a, double b, bool descending) {
    return descending ? a > b : a < b;
}

} // namespace

// Halving gaps first carry distant keys close to their place: for 10 rows the gaps are 5, 2 and 1.
// Each gap gets a single pass, which does not guarantee order, so the shaker sort has to finish.
// Equal keys may change places in the wide passes.
void TStlModel::SortRowKeys(double* r, double* v, int n, bool d) {
    for (int g = n / 2; g > 0; g /= 2)
        for (int i = 0; i < g; ++i)
            for (int j = i + g; j < n; j += g)
                if (GoesBefore(v[j], v[j - g], d)) {
                    // Key and strike move together; exchanging one alone would attach a figure to
                    // the wrong row.
                    std::swap(v[j], v[j - g]);
                    std::swap(r[j], r[j - g]);
                }
    ShakerSortRowKeys(r, v, n, d);
}

void TStlModel::ShakerSortRowKeys(double* r, double* v, int n, bool d) {
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        // p keeps the place of the last exchange. Everything beyond it is already in order, so the
        // range can shrink by more than one; with no exchange p stays at lo and the loop ends.
        int p = lo;
        for (int i = lo; i < hi; ++i)
            if (GoesBefore(v[i + 1], v[i], d)) {
                std::swap(v[i], v[i + 1]);
                std::swap(r[i], r[i + 1]);
                p = i;
            }
        // The way back starts at p and records its own last exchange, below which the keys are in
        // their final place.
        int q = p;
        for (int j = p; j > lo; --j)
            if (GoesBefore(v[j], v[j - 1], d)) {
                std::swap(v[j], v[j - 1]);
                std::swap(r[j], r[j - 1]);
                q = j;
            }
        lo = q;
        hi = p;
    }
}

void TStlModel::SortRowsByCode(double* r, BLKSTKPTR* e, int n, bool d) {
    // -1 when a security cannot be found; otherwise whether the pair (a, a + 1) must be exchanged.
    auto exchange = [&](int a) -> int {
        const STKINFO* x = e[a].Stock().GetInfo();
        const STKINFO* y = e[a + 1].Stock().GetInfo();
        if (!x || !y) return -1;
        auto order = [&](const BLKSTKPTR& s, const STKINFO& info) {
            return static_cast<int64_t>(static_cast<uint32_t>(s.market) * 65536u +
                                        static_cast<uint32_t>(info.classIndex) * 255u + 128u);
        };
        // The code counts for at most 1 while a class step is worth 255, so it decides only within
        // one market and class. In market 2, class 3, both sides weigh 131965, and a smaller code
        // in the second entry lowers its weight to 131964. The 64-bit type lets the weight go down
        // by 1 without wrapping.
        const int cmp = CompareCodes(y->code, x->code, sizeof(x->code));
        const int64_t first = order(e[a], *x), second = order(e[a + 1], *y) + cmp;
        return d ? first > second : first < second;
    };
    auto swapAt = [&](int a) {
        std::swap(e[a], e[a + 1]);
        std::swap(r[a], r[a + 1]);
    };
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        int p = lo;
        for (int i = lo; i < hi; ++i) {
            const int x = exchange(i);
            // Test for -1 before testing for an exchange, as both are non-zero. Stopping here
            // leaves the rows partly ordered, but entries and strikes are still paired and none is
            // lost.
            if (x < 0) return;
            if (x) {
                swapAt(i);
                p = i;
            }
        }
        int q = p;
        for (int j = p; j > lo; --j) {
            // The lambda compares a position with the one after it, so the backward pass hands it
            // j - 1 to compare j - 1 with j.
            const int x = exchange(j - 1);
            if (x < 0) return;
            if (x) {
                swapAt(j - 1);
                q = j;
            }
        }
        lo = q;
        hi = p;
    }
}

// ---- change marks

void TStlModel::TickChangeCounter() {
    // The counter runs from 0 to kStlChangeTickWrap - 1 and then starts again at 0; IsChangeRecent
    // relies on this range when it works out an age.
    changeTick = static_cast<uint16_t>(changeTick + 1 > kStlChangeTickWrap - 1 ? 0 : changeTick + 1);
}

void TStlModel::MarkChange(BLKSTKPTR& e, uint32_t flags) const {
    if (!flags) return;
    // The flags of the new update replace the old ones, so a cell marked by an earlier update
    // loses its mark unless it changed again. An update without flags leaves the present mark to
    // age.
    e.changeFlags = flags;
    e.changeTick = changeTick;
}

bool TStlModel::IsChangeRecent(BLKSTKPTR& e) const {
    const int now = changeTick, stamp = e.changeTick;
    // A stamp above the present tick was set before the counter wrapped. With a wrap of 100, for
    // example, a stamp of 98 seen at tick 1 has age 1 + 100 - 98 = 3.
    const int age = stamp > now ? now + kStlChangeTickWrap - stamp : now - stamp;
    if (age <= kStlRecentAge) return true;
    // An expired mark is erased for good; otherwise it would look recent again once the counter
    // came round to its stamp.
    e.changeFlags = 0;
    return false;
}

bool TStlModel::IsCellChanged(int columnId, BLKSTKPTR& e) const {
    const uint32_t flag = StlChangeFlagOf(columnId);
    // The age is checked last, so the entry's flags can be cleared here only when this column is
    // marked.
    return flag && (e.changeFlags & flag) && IsChangeRecent(e);
}
