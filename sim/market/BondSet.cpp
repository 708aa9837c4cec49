// Treasury bonds of the simulated market and their reference files.
#include "BondSet.h"

#include "platform/Paths.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace sim {
namespace {

constexpr double kNotional = 0.03;

int AddYears(int ymd, int years) {
    return ymd + years * 10000;
}

int MonthsBetween(int fromYm, int toYm) {
    return (toYm / 100 - fromYm / 100) * 12 + toYm % 100 - fromYm % 100;
}

int AddMonthsYm(int ym, int n) {
    int y = ym / 100, m = ym % 100 - 1 + n;
    y += m / 12;
    m %= 12;
    return y * 100 + m + 1;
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

void CopyCode(char* dst, size_t size, const std::string& s) {
    std::memset(dst, 0, size);
    std::memcpy(dst, s.data(), std::min(s.size(), size - 1));
}

template <typename T> bool WriteRecords(const std::string& path, const std::vector<T>& records, std::string* error) {
    std::string_view bytes(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
    if (plat::WriteFileAtomic(path, bytes, false)) return true;
    if (error) *error = "cannot write " + path;
    return false;
}

} // namespace

ClassDef TreasuryBondClass() {
    return {202, "SHBOND", {{930, 1130}, {1300, 1500}}};
}

std::vector<TreasuryBond> TreasuryBonds(int ymd) {
    int y = ymd / 10000;
    // Issues of the last years: two-, five-, seven-, ten- and thirty-year bonds, coupons as the
    // curve stood when each was issued; names as the Ministry writes them (year and issue number).
    std::vector<TreasuryBond> out = {
        Bond(601, y - 1, "附息国债03", 2, (y - 1) * 10000 + 325, 1.43, 1),
        Bond(602, y - 1, "附息国债11", 2, (y - 1) * 10000 + 615, 1.38, 1),
        Bond(603, y, "附息国债02", 2, y * 10000 + 125, 1.35, 1),
        Bond(611, y - 1, "附息国债05", 5, (y - 1) * 10000 + 415, 1.58, 1),
        Bond(612, y - 1, "附息国债14", 5, (y - 1) * 10000 + 825, 1.52, 1),
        Bond(613, y, "附息国债04", 5, y * 10000 + 225, 1.49, 1),
        Bond(614, y - 3, "附息国债09", 7, (y - 3) * 10000 + 515, 2.48, 1),
        Bond(621, y - 1, "附息国债07", 10, (y - 1) * 10000 + 525, 1.67, 1),
        Bond(622, y - 2, "附息国债11", 10, (y - 2) * 10000 + 525, 2.11, 1),
        Bond(623, y, "附息国债06", 10, y * 10000 + 315, 1.74, 1),
        Bond(631, y - 1, "超长特别国债02", 30, (y - 1) * 10000 + 520, 1.98, 2),
        Bond(632, y - 2, "超长特别国债06", 30, (y - 2) * 10000 + 615, 2.57, 2),
    };
    std::vector<TreasuryBond> live;
    for (const TreasuryBond& b : out)
        if (b.valueDate <= ymd && b.maturityDate > ymd) live.push_back(b);
    return live;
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
    for (const TreasuryBond& b : TreasuryBonds(u.Ymd())) {
        BONDINFO_RECORD r{};
        r.marketCode = 1000;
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
    return out;
}

std::vector<STKBONDVALUE> BuildBondValue(const Universe& u) {
    std::vector<STKBONDVALUE> out;
    for (const TreasuryBond& b : TreasuryBonds(u.Ymd())) {
        STKBONDVALUE v{};
        v.marketCode = 1000;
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
