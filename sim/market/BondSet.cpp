// Treasury bonds of the simulated market and their reference files.
#include "BondSet.h"

#include "MarketModel.h"
#include "platform/Paths.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr double kNotional = 0.03;
// The bonds are listed on the Shanghai exchange and, for basis trading, beside the treasury futures.
constexpr int16_t kBondMarkets[] = {1000, 2300};
// The financial futures exchange, whose treasury futures carry the records of their notional bonds.
constexpr int16_t kFuturesMarket = 2300;

int AddYears(int ymd, int years) {
    return ymd + years * 10000;
}

int MonthsBetween(int fromYm, int toYm) {
    return (toYm / 100 - fromYm / 100) * 12 + toYm % 100 - fromYm % 100;
}

int AddMonthsYm(int ym, int n) {
    int total = ym / 100 * 12 + ym % 100 - 1 + n;
    return total / 12 * 100 + total % 12 + 1;
}

TreasuryBond Bond(int seq, int yy, const char* kind, int term, int valueDate, double coupon, int perYear) {
    TreasuryBond b;
    char code[16], name[64];
    std::snprintf(code, sizeof(code), "019%03d", seq);
    std::snprintf(name, sizeof(name), "%02d%s", yy % 100, kind);
    b.code = code;
    b.name = name;
    b.termYears = term;
    b.valueDate = valueDate;
    b.maturityDate = AddYears(valueDate, term);
    b.coupon = coupon;
    b.perYear = perYear;
    // Clean prices near par for a curve of 1.4 % to 2.0 %.
    double ytm = 1.35 + 0.025 * term - (term > 10 ? 0.01 * (term - 10) : 0);
    b.price = std::round((100 + (coupon - ytm) * term * 0.85) * 1000) / 1000;
    return b;
}

// Years of the notional bond of a treasury-futures product.
int NotionalTerm(const std::string& product) {
    if (product == "TS") return 2;
    if (product == "TF") return 5;
    if (product == "T") return 10;
    if (product == "TL") return 30;
    return 0;
}

void CopyCode(char* dst, size_t size, const std::string& s) {
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

template <typename T>
bool WriteRecords(const std::string& path, const std::vector<T>& records, std::string* error) {
    std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
    if (plat::WriteFileAtomic(path, bytes, false)) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

} // namespace

ClassDef TreasuryBondClass() {
    return {202, "SHBOND", "沪市国债", {{930, 1130}, {1300, 1500}}};
}

std::vector<TreasuryBond> TreasuryBonds(int ymd) {
    // Issues of the months before the date: two-, five-, seven-, ten- and thirty-year bonds with the
    // coupons of a curve near today's, so that every delivery month of the listed treasury futures
    // has bonds to deliver. Names as the Ministry writes them: year of issue and issue number.
    struct Issue {
        int monthsAgo;
        int day;
        int term;
        double coupon;
        int perYear;
    };
    const Issue issues[] = {
        {3, 25, 2, 1.43, 1},  {9, 15, 2, 1.38, 1},   {15, 25, 2, 1.47, 1}, {1, 25, 5, 1.52, 1},
        {4, 15, 5, 1.58, 1},  {7, 25, 5, 1.49, 1},   {10, 15, 5, 1.61, 1}, {14, 15, 7, 1.72, 1},
        {26, 25, 7, 2.28, 1}, {2, 15, 10, 1.74, 1},  {8, 25, 10, 1.67, 1}, {20, 25, 10, 2.11, 1},
        {5, 20, 30, 1.98, 2}, {30, 15, 30, 2.57, 2},
    };
    std::vector<TreasuryBond> out;
    int seq = 601;
    for (const Issue& i : issues) {
        int ym = AddMonthsYm(ymd / 100, -i.monthsAgo);
        int issueNo = ym % 100 * 2 - (i.term % 2);
        std::string kind = i.term == 30 ? "超长特别国债" : "附息国债";
        char number[8];
        std::snprintf(number, sizeof(number), "%02d", issueNo);
        out.push_back(
            Bond(seq++, ym / 100, (kind + number).c_str(), i.term, ym * 100 + i.day, i.coupon, i.perYear));
    }
    return out;
}

int NextDeliveryMonth(int ymd, int month) {
    int y = ymd / 10000;
    int ym = y * 100 + month;
    if (ym < ymd / 100) ym += 100;
    return ym;
}

double ConversionFactor(const TreasuryBond& b, int deliveryYm) {
    const double c = b.coupon / 100, r = kNotional;
    const int f = b.perYear, period = 12 / f;
    // The coupon months from the value date on; the first one on or after the delivery month.
    int couponYm = b.valueDate / 100;
    while (couponYm < deliveryYm)
        couponYm = AddMonthsYm(couponYm, period);
    int x = MonthsBetween(deliveryYm, couponYm);
    int n = 0;
    for (int ym = couponYm; ym <= b.maturityDate / 100; ym = AddMonthsYm(ym, period))
        ++n;
    double q = 1 + r / f;
    double cf = (c / f + c / r + (1 - c / r) / std::pow(q, n - 1)) / std::pow(q, x * f / 12.0) -
                c / f * (1 - x * f / 12.0);
    return std::round(cf * 10000) / 10000;
}

bool DeliverableForFiveYear(const TreasuryBond& b, int deliveryYm) {
    if (b.termYears > 7) return false;
    int months = MonthsBetween(deliveryYm, b.maturityDate / 100);
    double years = months / 12.0 + (b.maturityDate % 100 - 1) / 365.0;
    return years >= 4.0 && years <= 5.25;
}

std::vector<BONDINFO_RECORD> BuildBondsInfo(const Universe& u) {
    std::vector<BONDINFO_RECORD> out;
    for (int16_t market : kBondMarkets)
        for (const TreasuryBond& b : TreasuryBonds(u.Ymd())) {
            BONDINFO_RECORD r{};
            r.marketCode = market;
            CopyCode(r.code, sizeof(r.code), b.code);
            r.issueDate = static_cast<uint32_t>(b.valueDate);
            r.valueDate = static_cast<uint32_t>(b.valueDate);
            r.maturityDate = static_cast<uint32_t>(b.maturityDate);
            r.term = static_cast<float>(b.termYears);
            r.issuePrice = 100.0f;
            r.face = 100.0f;
            r.coupon = static_cast<float>(b.coupon);
            r.payType = PAY_PERIODIC;
            r.paymentsPerYear = static_cast<uint8_t>(b.perYear);
            out.push_back(r);
        }
    for (const BONDINFO_RECORD& r : BuildNotionalBonds(u))
        out.push_back(r);
    return out;
}

std::vector<BONDINFO_RECORD> BuildNotionalBonds(const Universe& u) {
    std::vector<BONDINFO_RECORD> out;
    const MarketDef* cffex = u.FindMarket(kFuturesMarket);
    if (!cffex) return out;
    for (const Instrument& in : cffex->instruments) {
        const size_t cls = static_cast<size_t>(in.classIndex);
        const int term = NotionalTerm(in.product);
        if (in.kind != InstrumentKind::Future || cls >= cffex->classes.size() || cffex->classes[cls].code != 102 ||
            term == 0)
            continue;
        // The notional bond is delivered on the contract's last trading day and runs for the product's
        // term from then on.
        const int delivery = in.lastTradingYmd;
        BONDINFO_RECORD r{};
        r.marketCode = kFuturesMarket;
        CopyCode(r.code, sizeof(r.code), in.code);
        r.valueDate = static_cast<uint32_t>(delivery);
        r.maturityDate = static_cast<uint32_t>(AddYears(delivery, term));
        r.term = static_cast<float>(term);
        r.issuePrice = 100.0f;
        r.face = 100.0f;
        r.coupon = static_cast<float>(kNotional * 100);
        r.payType = PAY_PERIODIC;
        r.paymentsPerYear = 1;
        out.push_back(r);
    }
    return out;
}

std::vector<STKBONDVALUE> BuildBondValue(const Universe& u) {
    std::vector<STKBONDVALUE> out;
    for (int16_t market : kBondMarkets)
        for (const TreasuryBond& b : TreasuryBonds(u.Ymd())) {
            STKBONDVALUE v{};
            v.marketCode = market;
            CopyCode(v.code, sizeof(v.code), b.code);
            for (int slot = 0; slot < 4; ++slot) {
                int ym = NextDeliveryMonth(u.Ymd(), 3 * (slot + 1));
                if (DeliverableForFiveYear(b, ym))
                    v.factor[slot] = static_cast<int32_t>(std::llround(ConversionFactor(b, ym) * 1000000));
            }
            out.push_back(v);
        }
    return out;
}

bool WriteBondSet(const Universe& u, const std::string& cfgDir, std::string* error) {
    return WriteRecords(plat::JoinPath(cfgDir, "BondsInfo.dat"), BuildBondsInfo(u), error) &&
           WriteRecords(plat::JoinPath(cfgDir, "BondValue.dat"), BuildBondValue(u), error);
}

} // namespace sim
