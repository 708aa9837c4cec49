// The keyboard search: hot keys, indicators, pages and securities matching a typed text.
#include "quotelist/SmartSearch.h"

#include "foundation/Configure.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// GB2312 level-1 characters are in pinyin order: the first character of each initial A..Z, then the end.
constexpr uint16_t kInitialBounds[27] = {0xB0A1, 0xB0C5, 0xB2C1, 0xB4EE, 0xB6EA, 0xB7A2, 0xB8C1,
                                         0xB9FE, 0xBBF7, 0xBBF7, 0xBFA6, 0xC0AC, 0xC2E8, 0xC4C3,
                                         0xC5B6, 0xC5BE, 0xC6DA, 0xC8BB, 0xC8F6, 0xCBFA, 0xCDDA,
                                         0xCDDA, 0xCDDA, 0xCEF4, 0xD1B9, 0xD4D1, 0xD7F9};

// The hot-key table rows in the order the search lists them.
constexpr int kHotkeyOrder[] = {0,  81, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 73, 43, 44, 45, 46, 82, 47,
                                48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 74, 61, 62, 63,
                                64, 65, 66, 67, 68, 69, 70, 71, 72, 76, 77, 78, 79, 80, 75};
// Checks the length only: a row listed twice in place of another would still compile, and the
// missing hot key would never be found.
static_assert(sizeof(kHotkeyOrder) / sizeof(int) == kHotkeyCount);

// Plain ASCII test, independent of the locale, so the bytes of Chinese characters never count as
// letters.
bool IsLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Record fields may fill their whole width without a terminator, so the length is capped at n.
std::string Field(const char* p, size_t n) {
    return std::string(p, strnlen(p, n));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two letters and one to three digits: a futures code typed without the year digit.
std::string WithYearDigit(std::string_view t, int year) {
    // An empty result means the text has no such form. Callers must test for it, since an empty
    // prefix matches every text.
    if (t.size() < 3 || t.size() > 5 || !IsLetter(t[0]) || !IsLetter(t[1]) || !AllDigits(t.substr(2)))
        return {};
    std::string out(t.substr(0, 2));
    // Inserts the tens digit of the year: in 2025, 25 / 10 gives 2, so "cu501" becomes "cu2501".
    out += static_cast<char>('0' + (year % 100) / 10);
    out += t.substr(2);
    return out;
}

} // namespace

// Appends to what the row already holds, so repeated calls for one letter add up until the row is
// full.
void AddInitials(InitialsTable* table, int letter, std::string_view value) {
    if (letter < 0 || letter >= 26) return;
    // Steps by whole pairs; an odd byte at the end is ignored, and a rejected pair is skipped
    // without shifting the ones after it.
    for (size_t i = 0; i + 1 < value.size() && table->count[letter] < kInitialsPerLetter; i += 2) {
        const auto a = static_cast<unsigned char>(value[i]), b = static_cast<unsigned char>(value[i + 1]);
        if (a < 0xA0 || b < 0xA0) continue;
        char* slot = table->chars[letter][table->count[letter]++];
        slot[0] = static_cast<char>(a);
        slot[1] = static_cast<char>(b);
        table->loaded = true;
    }
}

void LoadInitials(InitialsTable* table) {
    *table = InitialsTable{};
    for (int n = 0; n < 26; ++n) {
        const std::string key(1, static_cast<char>('A' + n));
        std::string value = ConfigureMgr::Instance()->GetString(CFG_SETTING, "PYLEVEL2", key, "");
        // 511 is odd, so a value cut here ends in half a pair, which AddInitials drops.
        if (value.size() > 511) value.resize(511);
        AddInitials(table, n, value);
    }
}

// The length test lets the loop index text freely. The casts are needed because toupper is
// undefined for negative char values, which GBK bytes can be.
bool StartsWithNoCase(std::string_view prefix, std::string_view text) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(prefix[i])) !=
            std::toupper(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// Splits the name into units and slides the typed text over them, one typed character per unit, so
// a match may start anywhere in the name. For 万科A, both "wka" and "ka" match.
bool MatchInitials(std::string_view name, std::string_view typed, const InitialsTable& table) {
    if (name.empty() || typed.empty()) return false;
    bool letter = false;
    for (char c : typed) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        letter = letter || IsLetter(static_cast<unsigned char>(c));
    }
    // Digits or dots alone are no initials; without this test "." would match every name that has
    // a unit.
    if (!letter) return false;
    // Units: a two-byte character, an upper-case letter or a digit; everything else is dropped.
    struct Unit {
        unsigned char a, b;
        bool wide;
    };
    std::vector<Unit> units;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0xA0) {
            // A lead byte at the very end of the name is paired with 0 instead of reading past it.
            const unsigned char d = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
            units.push_back({c, d, true});
            ++i;
        } else if (IsLetter(c)) {
            units.push_back({static_cast<unsigned char>(std::toupper(c)), 0, false});
        } else if (c >= '0' && c <= '9') {
            units.push_back({c, 0, false});
        }
    }
    auto matches = [&table](unsigned char t, const Unit& u) {
        if (t == '.') return true;
        if (IsLetter(t) && u.wide) {
            const int n = std::toupper(t) - 'A';
            const uint16_t code = static_cast<uint16_t>((u.a << 8) | u.b);
            // 科 is 0xBFC6, between the bounds of K (0xBFA6) and L (0xC0AC), so "k" matches it. I,
            // U and V have the same bound as the letter after them, so their ranges are empty.
            if (code >= kInitialBounds[n] && code < kInitialBounds[n + 1]) return true;
            // Full-width capitals: A is 0xA3C1 and the others follow in order, so "b" matches
            // 0xA3C2.
            if (u.a == 0xA3 && u.b == 0xC1 + n) return true;
            // Characters outside the pinyin-ordered ranges can match a letter only through this
            // table.
            if (table.loaded)
                for (int k = 0; k < table.count[n]; ++k)
                    if (static_cast<unsigned char>(table.chars[n][k][0]) == u.a &&
                        static_cast<unsigned char>(table.chars[n][k][1]) == u.b)
                        return true;
            return false;
        }
        // Single-byte units were stored in upper case. A digit never equals a two-byte unit, whose
        // first byte is 0xA0 or above.
        return std::toupper(t) == u.a;
    };
    // Written as a sum because units.size() - typed.size() would wrap around when the typed text
    // is the longer one.
    for (size_t k = 0; k + typed.size() <= units.size(); ++k) {
        size_t i = 0;
        while (i < typed.size() && matches(static_cast<unsigned char>(typed[i]), units[k + i]))
            ++i;
        if (i == typed.size()) return true;
    }
    return false;
}

// Collects in two steps: direct lookups for short digit codes, then a scan of all markets, futures
// in pass 0 and the rest in pass 1. The records are copied into out, and the scan stops once the
// limit is reached.
void FindStocks(std::string_view t, const InitialsTable& table, int year, std::vector<STKINFO>* out) {
    out->clear();
    if (t.empty()) return;
    auto full = [out] { return out->size() >= kSmartMaxStocks; };
    // Short stock codes: three digits stand for 600xxx and 000xxx, four for 00xxxx and 60xxxx.
    if (AllDigits(t) && (t.size() == 3 || t.size() == 4)) {
        // "601" is tried as 600601 and then 000601, "0001" as 000001 and then 600001.
        const char* heads[2] = {t.size() == 3 ? "600" : "00", t.size() == 3 ? "000" : "60"};
        for (const char* head : heads) {
            const std::string code = head + std::string(t);
            for (int marketCode : {1000, 1001}) {
                const int m = GetMarketIndex(marketCode);
                if (m == 255) continue;
                if (const STKINFO* s = FindStkInfo(code.c_str(), m)) {
                    out->push_back(*s);
                    // The first market that knows the code wins, so each head adds at most one
                    // security.
                    break;
                }
            }
        }
    }
    const std::string expanded = WithYearDigit(t, year);
    size_t exact = 0; // exact matches of the second pass stand right after the ones found so far
    for (int pass = 0; pass < 2 && !full(); ++pass) {
        for (int m = 0; m < GetMarketCount() && !full(); ++m) {
            TMarketData* md = MarketTable.markets[m].get();
            if (!md || !md->stkInfo) continue;
            // Skips futures markets in pass 1 and the others in pass 0, so each market is scanned
            // in exactly one pass.
            if ((md->info.marketType == MARKET_TYPE_FUTURES) != (pass == 0)) continue;
            for (int i = 0; i < md->count && !full(); ++i) {
                const STKINFO& s = md->stkInfo[i];
                const std::string code = Field(s.code, sizeof(s.code)), name = Field(s.name, sizeof(s.name));
                const std::string trade = md->tradeCodes
                                              ? Field(md->tradeCodes[i].code, sizeof(md->tradeCodes[i].code))
                                              : std::string();
                // The test of expanded is essential: as an empty prefix it would make every
                // security with a trading code a hit.
                const bool hit = StartsWithNoCase(t, code) || StartsWithNoCase(t, name) ||
                                 (!trade.empty() && StartsWithNoCase(t, trade)) ||
                                 (!trade.empty() && !expanded.empty() && StartsWithNoCase(expanded, trade));
                if (hit) {
                    // A match through the added year digit is not exact: "cu501" finds cu2501 but
                    // leaves it among the ordinary hits.
                    const bool isExact = EqualNoCase(t, code) || (!trade.empty() && EqualNoCase(t, trade));
                    if (isExact && pass == 0) {
                        // Exact futures hits go to the very front, a later one before an earlier
                        // one.
                        out->insert(out->begin(), s);
                        ++exact;
                    } else if (isExact) {
                        // The exact hits fill the first places, so with two of them the next goes
                        // in at index 2, behind them and ahead of all other hits.
                        out->insert(out->begin() + static_cast<long>(std::min(exact, out->size())), s);
                        ++exact;
                    } else {
                        out->push_back(s);
                    }
                } else if (MatchInitials(name, t, table)) {
                    out->push_back(s);
                }
            }
        }
    }
}

// Both result lists are emptied first, so an empty text also clears the previous result. Entries
// hold positions, not data: a hot-key row, an indicator index, a page number or an index into
// out->stocks, and are only meaningful with the same sources.
bool SmartSearch(std::string_view t, const SmartSources& src, const InitialsTable& table, SmartResult* out) {
    out->entries.clear();
    out->stocks.clear();
    if (t.empty()) return false;
    auto add = [out](uint16_t kind, int index) {
        // The list has a fixed room; what would not fit is left out.
        if (out->entries.size() < kSmartMaxEntries)
            out->entries.push_back({kind, static_cast<uint16_t>(index)});
    };
    if (src.hotkeys)
        for (int row : kHotkeyOrder) {
            const HotkeyEntry& e = src.hotkeys[row];
            const std::string key = Field(e.key, sizeof(e.key));
            // Stores the row of the hot-key table, not the position in kHotkeyOrder.
            if (e.keyFlags == 8 && !key.empty() && StartsWithNoCase(t, key)) add(SMART_HOTKEY, row);
        }
    for (size_t i = 0; i < src.indicators.size(); ++i)
        if (StartsWithNoCase(t, src.indicators[i])) add(SMART_INDICATOR, static_cast<int>(i));
    for (int n = 0; n < src.pageCount; ++n)
        if (StartsWithNoCase(t, "." + std::to_string(n))) add(SMART_PAGE, n);
    FindStocks(t, table, src.year, &out->stocks);
    // Securities come last, so they are the first to be left out when the other kinds have used up
    // the room.
    for (size_t i = 0; i < out->stocks.size(); ++i)
        add(SMART_STOCK, static_cast<int>(i));
    return !out->entries.empty();
}
