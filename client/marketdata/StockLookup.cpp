// Look-ups of the market table by index, code and name, and the trading-code mapping.
#include "marketdata/StockLookup.h"

#include "marketdata/MarketSettings.h"
#include "platform/Text.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// strnlen stops at size, so a code or name that fills its whole array without a terminator is
// still read correctly. The view points into the field and copies nothing, so it must not outlive
// the record.
std::string_view FieldText(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// Empty pieces are dropped, so "0,,1" gives {0, 1} and an empty text gives an empty list. A piece
// that does not begin with a number counts as 0, as atol reads it.
std::vector<int> ParseNumberList(const std::string& text) {
    std::vector<int> out;
    size_t start = 0;
    // The test is <= so that a text ending in a comma is handled too: for "0," start becomes 2,
    // the size of the text, substr(2) gives an empty piece and the loop ends.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty()) out.push_back(static_cast<int>(std::atol(piece.c_str())));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Compares whole numbers, so 220 is not found in a list that holds only 2200, as a text search
// would do.
bool ListsMarketCode(const std::string& list, int code) {
    for (int v : ParseNumberList(list))
        if (v == code) return true;
    return false;
}

} // namespace

// The table keeps ownership of the result. It can still be null when the slot is empty, so callers
// have to test it; code that must not fall back to market 0 needs its own range check.
TMarketData* GetMarketData(int index) {
    if (index < 0 || index >= MarketTable.count) index = 0;
    return MarketTable.markets[index].get();
}

int16_t GetMarketCode(int index) {
    if (index < 0 || index >= MarketTable.count) return 0;
    return MarketTable.info[index].marketCode;
}

// The first market with the code wins and empty slots are passed over. The 255 for "none" fits in
// a uint8_t, and the user market nodes store it that way.
int GetMarketIndex(int code) {
    for (int i = 0; i < MarketTable.count; ++i)
        if (MarketTable.markets[i] && MarketTable.markets[i]->marketCode == code) return i;
    return 255;
}

// The 255 has to be caught before it is used as an index.
TMarketData* FindMarketData(int code) {
    int i = GetMarketIndex(code);
    return i == 255 ? nullptr : MarketTable.markets[i].get();
}

// An empty name is refused at once, otherwise it would match a market whose short name is empty.
TMarketData* FindMarketDataByName(const char* shortName) {
    if (!shortName || !*shortName) return nullptr;
    for (int i = 0; i < MarketTable.count; ++i) {
        TMarketData* md = MarketTable.markets[i].get();
        if (md && plat::AsciiEqualNoCase(md->ShortName(), shortName)) return md;
    }
    return nullptr;
}

// Out-of-range markets, the 255 of GetMarketIndex among them, give -1. The loop is also bounded by
// kMaxClasses, so a classCount larger than the array cannot lead past its end.
int FindClassIndexByName(int marketIndex, const char* name) {
    if (!name || marketIndex < 0 || marketIndex >= MarketTable.count) return -1;
    const MKINFO& info = MarketTable.info[marketIndex];
    for (int c = 0; c < info.classCount && c < kMaxClasses; ++c)
        if (plat::AsciiEqualNoCase(FieldText(info.classes[c].name, sizeof(info.classes[c].name)), name)) return c;
    return -1;
}

// The market decides which list applies: "000001" is a main index under MARKET_SH but not under
// MARKET_SZ. The comparison is exact, so the code must come without a market prefix or padding.
bool IsMainIndex(int marketIndex, const char* code) {
    static const char* const kSh[] = {"000001", "000002", "000003", "000300"};
    static const char* const kSz[] = {"399001", "399002", "399003", "399005", "399006"};
    if (!code) return false;
    int marketCode = GetMarketCode(marketIndex);
    if (marketCode == MARKET_SH) {
        for (const char* c : kSh)
            if (std::strcmp(c, code) == 0) return true;
    } else if (marketCode == MARKET_SZ) {
        for (const char* c : kSz)
            if (std::strcmp(c, code) == 0) return true;
    }
    return false;
}

// The null test has to come before strlen.
int TMarketData::FindCodeIndex(const char* code) const {
    if (!code) return -1;
    return FindCodeIndex(code, std::strlen(code));
}

// Code need not be terminated, since only length characters are read. The hash is asked first, and
// the scan below runs only when it has no hit.
int TMarketData::FindCodeIndex(const char* code, size_t length) const {
    if (!code || length == 0 || !stkInfo) return -1;
    int hit = codeIndex.Find(stkInfo, count, code, length);
    if (hit >= 0) return hit;
    // Not in the hash: a table filled without a rebuild, or a code no hash can hold.
    std::string_view want(code, length);
    // Returns the lowest matching index, ignoring case. An unknown code costs a scan of the whole
    // table here, and a search over several markets pays that once per market.
    for (int i = 0; i < count; ++i)
        if (plat::AsciiEqualNoCase(FieldText(stkInfo[i].code, sizeof(stkInfo[i].code)), want)) return i;
    return -1;
}

// The pointer leads into stkInfo itself, so it holds only as long as that array is neither
// replaced nor moved.
const STKINFO* TMarketData::FindStock(const char* code) const {
    int i = FindCodeIndex(code);
    return i < 0 ? nullptr : &stkInfo[i];
}

const STKINFO* FindStkInfo(const char* code, int marketIndex) {
    if (marketIndex < 0 || marketIndex >= MarketTable.count) return nullptr;
    const TMarketData* md = MarketTable.markets[marketIndex].get();
    return md ? md->FindStock(code) : nullptr;
}

// An unknown market code arrives as 255, which the range check in FindStkInfo turns into null for
// a table of up to 255 markets.
const STKINFO* FindStkInfoOfMarket(const char* code, int marketCode) {
    return FindStkInfo(code, GetMarketIndex(marketCode));
}

const STKINFO* FindCsi300Index() {
    return FindStkInfoOfMarket("000300", MARKET_SH);
}

// marketIndex is both the start and the result. A hit in market 2 sets it to 2, and passing 3 next
// finds a further market with the same code. Without a hit it keeps its value; a negative start
// means market 0.
const STKINFO* FindStkInfoFrom(const char* code, int* marketIndex) {
    if (!marketIndex) return nullptr;
    for (int m = *marketIndex < 0 ? 0 : *marketIndex; m < MarketTable.count; ++m) {
        if (const STKINFO* s = FindStkInfo(code, m)) {
            *marketIndex = m;
            return s;
        }
    }
    return nullptr;
}

// The given market is tried first, then with searchAll the others in table order. An index out of
// range is allowed and simply finds nothing in the first step. On failure neither out nor
// marketIndex is changed. The reference is made with class 0, not with the security's own class.
bool FindSecurityRef(const char* code, int* marketIndex, STKPTR* out, bool searchAll) {
    if (!marketIndex || !out) return false;
    const STKINFO* s = FindStkInfo(code, *marketIndex);
    for (int m = 0; !s && searchAll && m < MarketTable.count; ++m)
        if (m != *marketIndex) s = FindStkInfo(code, m);
    if (!s) return false;
    *out = STKPTR(s->marketIndex, 0, s->securityIndex);
    *marketIndex = s->marketIndex;
    return true;
}

// Moves marketIndex to the market of the hit, as FindSecurityRef does.
const STKINFO* FindStkInfoAny(const char* code, int* marketIndex, bool searchAll) {
    STKPTR p;
    if (!FindSecurityRef(code, marketIndex, &p, searchAll)) return nullptr;
    return p.GetInfo();
}

// Shortens the last full characters of the longer code to their last n and compares the result
// with the shorter one. The order of a and b does not matter, and the characters are not checked
// to be digits.
bool MatchYearMonthCode(const char* a, const char* b, int full, int n) {
    if (!a || !b || n < 0 || n >= full) return false;
    std::string_view sa(a), sb(b);
    std::string_view longer = sa.size() >= sb.size() ? sa : sb;
    std::string_view shorter = sa.size() >= sb.size() ? sb : sa;
    // With full 4 and n 3 the lengths must differ by exactly 1. The second test keeps
    // longer.size() - full below from wrapping round when the code has fewer than full characters.
    if (longer.size() - shorter.size() != static_cast<size_t>(full - n) ||
        longer.size() < static_cast<size_t>(full))
        return false;
    // "CF2405" against "CF405": the first two characters "CF" stay, the last three "405" are
    // added, and "CF405" is equal. With n 2 the same code becomes "CF05".
    std::string cut(longer.substr(0, longer.size() - full));
    cut += longer.substr(longer.size() - n);
    return plat::AsciiEqualNoCase(cut, shorter);
}

// One matching rule is enough, so their order does not change the result. An empty list matches
// nothing, and numbers other than 0, 1 and 2 are passed over.
bool MatchTradeCode(const char* a, const char* b, const std::vector<int>& rules) {
    if (!a || !b) return false;
    for (int rule : rules) {
        if (rule == 0 && plat::AsciiEqualNoCase(a, b)) return true;
        if (rule == 1 && MatchYearMonthCode(a, b, 4, 3)) return true;
        if (rule == 2 && MatchYearMonthCode(a, b, 4, 2)) return true;
    }
    return false;
}

std::vector<int> MarketCodeMapRules(int marketCode) {
    const char* def = marketCode == 2200 || marketCode == 2201 ? "0,1" : "0";
    std::string key = std::to_string(marketCode);
    return ParseNumberList(TradingIniString("MarketCodeMapRule", key.c_str(), def));
}

const STKINFO* FindStkInfoByTradeCode(const char* tradeCode, int marketIndex) {
    // An empty trade code would equal any empty field under rule 0, so it is refused here.
    if (!tradeCode || !*tradeCode || marketIndex < 0 || marketIndex >= MarketTable.count) return nullptr;
    const TMarketData* md = MarketTable.markets[marketIndex].get();
    if (!md || !md->tradeCodes || !md->stkInfo) return nullptr;
    // A code with an entry under CodeMapping is replaced before any comparison. Only a mapped code
    // is cut to 31 characters; without an entry the given code is used at its full length.
    std::string want = TradingIniString("CodeMapping", tradeCode, "");
    if (want.empty())
        want = tradeCode;
    else if (want.size() > 31)
        want.resize(31);
    // The rules and the quote-code switch are read once here, not again for each security in the
    // loop.
    std::vector<int> rules = MarketCodeMapRules(md->marketCode);
    bool byQuoteCode = ListsMarketCode(TradingIniString("Option", "ContractMapByQZCode", ""), md->marketCode);
    // tradeCodes and stkInfo run in parallel, so one index serves both. Both codes of a security
    // are tried before the next one, so with byQuoteCode an earlier hit on a quote code wins over
    // a later hit on a trade code.
    for (int i = 0; i < md->count; ++i) {
        std::string trade(FieldText(md->tradeCodes[i].code, sizeof(md->tradeCodes[i].code)));
        if (MatchTradeCode(trade.c_str(), want.c_str(), rules)) return &md->stkInfo[i];
        if (!byQuoteCode) continue;
        std::string quote(FieldText(md->stkInfo[i].code, sizeof(md->stkInfo[i].code)));
        if (MatchTradeCode(quote.c_str(), want.c_str(), rules)) return &md->stkInfo[i];
    }
    return nullptr;
}

// The first market in table order wins. Each market applies its own rules, so a code may match by
// its shortened year-month in one market and only as a whole in another.
const STKINFO* FindStkInfoByTradeCodeAll(const char* tradeCode) {
    if (!tradeCode || !*tradeCode) return nullptr;
    for (int m = 0; m < MarketTable.count; ++m)
        if (const STKINFO* s = FindStkInfoByTradeCode(tradeCode, m)) return s;
    return nullptr;
}
