// Bond reference data: loading BondsInfo.dat and BondValue.dat into the market table.
#include "marketdata/BondData.h"

#include "foundation/Configure.h"
#include "marketdata/BondCalc.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"
#include "platform/Paths.h"
#include "platform/SysTime.h"

#include <cstring>
#include <string>

namespace {

// Fills the bond arrays of the market table from two files of fixed-size records. Place matches a
// record to a security by market code and code, and a record without a match is skipped.
// LoadBondReferenceData keeps the needed order: the treasury futures codes are read before
// LoadBondsInfo, which ends by building a notional bond for each of them.
constexpr const char* kBondsInfoFile = "..\\cfg\\BondsInfo.dat";
constexpr const char* kBondValueFile = "..\\cfg\\BondValue.dat";

// Each slot holds up to 20 characters and a terminator; the values here serve until
// LoadTFContractCodes has run.
char g_TFCodes[kTFSlots][21] = {"040203", "040206", "040209", "040212"};
constexpr const char* kTFKeys[kTFSlots] = {"TF03", "TF06", "TF09", "TF12"};
constexpr const char* kTFDefaults[kTFSlots] = {"040203", "040206", "040209", "040212"};

// The length is bounded by the field, so a code that fills it without a terminator is still read
// correctly.
std::string CodeText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// The market and security index of a record's market code and code; false when either is unknown.
bool Place(int16_t marketCode, const char* code, size_t codeSize, TMarketData** market, int* index) {
    int mi = GetMarketIndex(marketCode);
    if (mi == 255 || mi >= MarketTable.count || !MarketTable.markets[mi]) return false;
    std::string text = CodeText(code, codeSize);
    if (text.empty()) return false;
    const STKINFO* s = FindStkInfo(text.c_str(), mi);
    if (!s) return false;
    *market = MarketTable.markets[mi].get();
    *index = s->securityIndex;
    return *index < (*market)->count;
}

bool ReadCfg(const char* path, std::string* data) {
    return plat::ReadWholeFile(plat::ResolvePath(path), data);
}

DATETIME LocalToday() {
    plat::SystemTime st = plat::GetLocalTime();
    DATETIME d{};
    d.SetDate(st.wYear, st.wMonth, st.wDay);
    return d;
}

} // namespace

void LoadTFContractCodes() {
    for (int i = 0; i < kTFSlots; ++i) {
        std::string v =
            ConfigureMgr::Instance()->GetString(CFG_SETTING, "Flexibility", kTFKeys[i], kTFDefaults[i]);
        // Cuts a longer setting to 20 characters to leave room for the terminator.
        size_t n = std::min<size_t>(v.size(), 20);
        std::memcpy(g_TFCodes[i], v.data(), n);
        g_TFCodes[i][n] = '\0';
    }
}

// The pointer leads into the shared slot, so its text changes when the codes are loaded again.
const char* GetTFContractCode(int slot) {
    return slot >= 0 && slot < kTFSlots ? g_TFCodes[slot] : "";
}

bool LoadBondsInfo(const DATETIME* today) {
    std::string data;
    if (!ReadCfg(kBondsInfoFile, &data)) return false;
    DATETIME day = today ? *today : LocalToday();
    day.ClearTime();
    constexpr size_t kSize = sizeof(BONDINFO_RECORD);
    // Takes whole records only; a shorter rest at the end of the file is ignored.
    for (size_t off = 0; off + kSize <= data.size(); off += kSize) {
        BONDINFO_RECORD rec;
        std::memcpy(&rec, data.data() + off, kSize);
        TMarketData* md = nullptr;
        int index = 0;
        if (!Place(rec.marketCode, rec.code, sizeof(rec.code), &md, &index) || !md->bondInfo) continue;
        // Place bounds its own reading of the code, but later users of the stored record may rely
        // on a terminator.
        rec.code[sizeof(rec.code) - 1] = '\0';
        md->bondInfo[index].rec = rec;
        UpdateBondDates(md->bondInfo[index], day, true);
    }
    // Runs after the file's records, so a notional record replaces one the file gave for the same
    // contract. If the file cannot be read, this step is not reached.
    for (int slot = 0; slot < kTFSlots; ++slot)
        BuildNotionalBondInfo(MARKET_CFFEX, g_TFCodes[slot], day);
    return true;
}

void BuildNotionalBondInfo(int marketCode, const char* code, const DATETIME& today) {
    int mi = GetMarketIndex(marketCode);
    if (mi == 255 || mi >= MarketTable.count || !MarketTable.markets[mi]) return;
    TMarketData* md = MarketTable.markets[mi].get();
    if (!md->tradeCodes || !md->bondInfo || !code) return;
    const STKINFO* s = FindStkInfo(code, mi);
    // The index must lie within the market's arrays, which are indexed by it below.
    if (!s || s->securityIndex >= md->count) return;
    std::string tradeCode = CodeText(md->tradeCodes[s->securityIndex].code, sizeof(STKTRADECODE));
    std::string problem;
    PACKTIME expiry = CalcContractExpiry(marketCode, tradeCode.c_str(), false, nullptr, &problem);
    if (expiry == 0) {
        // A contract whose last day cannot be told gets no notional record rather than a wrong one.
        AddLoadWarning("treasury futures " + std::string(code) + ": " + problem);
        return;
    }
    STKBONDINFO& b = md->bondInfo[s->securityIndex];
    std::memset(&b.rec, 0, sizeof(b.rec));
    b.rec.marketCode = static_cast<int16_t>(marketCode);
    std::memcpy(b.rec.code, code, std::min<size_t>(std::strlen(code), sizeof(b.rec.code) - 1));
    b.rec.maturityDate = YmdOfPacked(expiry);
    b.rec.term = 5.0f;
    b.rec.face = 100.0f;
    b.rec.coupon = 3.0f;
    b.rec.payType = PAY_PERIODIC;
    b.rec.paymentsPerYear = 1;
    // With full false this works out daysToMaturity and clears the coupon fields. The expiry
    // stands in maturityDate only for this call, so clearing it has to come afterwards.
    UpdateBondDates(b, today, false);
    b.rec.maturityDate = 0;
    // Counts the last trading day itself as well, so on that day the value is 1, not 0.
    b.daysToMaturity += 1;
}

bool LoadBondValue() {
    std::string data;
    if (!ReadCfg(kBondValueFile, &data)) return false;
    constexpr size_t kSize = sizeof(STKBONDVALUE);
    for (size_t off = 0; off + kSize <= data.size(); off += kSize) {
        STKBONDVALUE rec;
        std::memcpy(&rec, data.data() + off, kSize);
        TMarketData* md = nullptr;
        int index = 0;
        if (!Place(rec.marketCode, rec.code, sizeof(rec.code), &md, &index) || !md->bondValue) continue;
        md->bondValue[index] = rec;
    }
    return true;
}

void LoadBondReferenceData() {
    LoadTFContractCodes();
    LoadBondsInfo();
    LoadBondValue();
}
