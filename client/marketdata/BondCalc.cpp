// Bond arithmetic: day counts, contract expiries, coupon schedules, prices, yields and durations.
#include "marketdata/BondCalc.h"

#include "marketdata/MarketData.h"
#include "marketdata/StockLookup.h"
#include "marketdata/WorkdayMgr.h"
#include "platform/SysTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Works out the last trading days of contracts and the schedules, prices, yields and durations of
// bonds, turning day spans into years at 1/365 a day. A contract code is parsed into product, year
// and month, a rule is chosen by market and product, and the rule is counted out on a trading
// calendar passed in as a function. For bonds the previous coupon date is found first, the next
// date and the payments left follow from it, and the yield search and the duration build on those.
// UpdateBondDates writes the derived fields of a record; the other functions only read it.
constexpr long double K = 1.0L / 365.0L;
constexpr int kMonthDays365[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct Ymd {
    int y, m, d;
};

// Takes a yyyymmdd number apart, so 20240315 gives 2024, 3 and 15. Nothing checks the ranges; 0
// gives month 0 and day 0.
Ymd Split(uint32_t v) {
    return {static_cast<int>(v / 10000), static_cast<int>(v / 100 % 100), static_cast<int>(v % 100)};
}

// Numbers of this form sort in date order, which is why the schedule code compares them directly
// with < and >.
uint32_t Join(int y, int m, int d) {
    return static_cast<uint32_t>(y * 10000 + m * 100 + d);
}

// Position of a day in a year of 365 days: 1 March is 31 + 28 + 1 = 60, leap year or not. The
// bound on i keeps a month above 12 inside the table.
int DayOfYear365(int m, int d) {
    int n = d;
    for (int i = 1; i < m && i <= 12; ++i)
        n += kMonthDays365[i - 1];
    return n;
}

// Clearing the time makes two moments of one day equal, so differences taken from the result count
// calendar days.
DATETIME DateOf(PACKTIME t) {
    DATETIME d{};
    d.FromPackTime(t);
    d.ClearTime();
    return d;
}

// A record with an empty code counts as absent; the two coupon date functions return 0 for it.
bool HasCode(const STKBONDINFO& b) {
    return b.rec.code[0] != '\0';
}

// Whole months between coupons, rounded down: 2 a year gives 6, 5 a year gives 2. The result is at
// least 1, since a period of 0 would leave the schedule walks standing on one date until their
// guard stops them.
int PeriodMonths(int perYear) {
    int p = perYear > 0 ? 12 / perYear : 12;
    return p < 1 ? 1 : p;
}

// The day of the walk's start restored on a date whose day months have shortened.
uint32_t RestoreDay(uint32_t date, int day) {
    // A walk begun on the 31st and cut to 20210228 stands at 20210828 six months later; with day
    // 31 this gives 20210831.
    Ymd v = Split(date);
    if (v.d >= day) return date;
    int d = day;
    // Steps the wanted day down to the month's length, so day 31 in April becomes 30.
    while (d > 1 && d > DaysOfMonth(v.y, v.m))
        --d;
    return Join(v.y, v.m, d);
}

// Goes month by month, and a day cut by a short month stays cut: 20240131 plus two months passes
// 20240229 and ends at 20240329. Callers put the day back with RestoreDay.
uint32_t AddMonths(uint32_t ymd, int n) {
    for (int i = 0; i < n; ++i)
        ymd = AddOneMonth(ymd);
    return ymd;
}

// ---- Expiry rules.

DATETIME ForwardToTrading(const TradingDayTest& trading, DATETIME d) {
    // The limit of 60 steps ends the search on a calendar that reports no trading day; the date
    // reached is then returned untested.
    for (int i = 0; i < 60 && !trading(d); ++i)
        d.NextDay();
    return d;
}

// The n-th trading day counted back from the 1st of the month (the 1st itself not counted).
DATETIME NthTradingDayBack(const TradingDayTest& trading, DATETIME first, int n) {
    DATETIME d = first;
    // The guard ends the walk after 400 calendar days when the calendar has too few trading days;
    // the result is then simply the day reached.
    for (int found = 0, guard = 0; found < n && guard < 400; ++guard) {
        d.PrevDay();
        if (trading(d)) ++found;
    }
    return d;
}

// The n-th trading day of the month of first (a 1st of a month); a month of fewer trading days gives
// its last one (a holiday month must not push the day into the next month), one without any its 1st.
DATETIME NthTradingDayOf(const TradingDayTest& trading, DATETIME first, int n) {
    DATETIME d = first, last = first;
    // The day may move past the end of the month, so the latest trading day seen is kept apart in
    // last. With 10 asked for and only 8 trading days in the month, the 8th is returned.
    for (int found = 0; found < n && d.month == first.month && d.year == first.year; d.NextDay())
        if (trading(d)) {
            last = d;
            ++found;
        }
    return last;
}

// Expects the 1st of a month. For March 2024, which begins on a Friday, weekday 5 and n 3 pass the
// 1st and the 8th and stop on the 15th. The break comes before NextDay, so d stays on the match.
DATETIME NthWeekdayOf(DATETIME first, int weekday, int n) {
    DATETIME d = first;
    int found = 0;
    for (int i = 0; i < 31; ++i, d.NextDay()) {
        if (d.DayOfWeek() == weekday && ++found == n) break;
    }
    return d;
}

// Starts on the month's last day and steps back at most six days. December 2024 ends on a Tuesday,
// so weekday 1 gives the 30th.
DATETIME LastWeekdayOf(DATETIME first, int weekday) {
    DATETIME d = first;
    d.day = DaysOfMonth(d.year, d.month);
    while (d.DayOfWeek() != weekday)
        d.PrevDay();
    return d;
}

// Finds the product letters and the contract's year and month in a code: a run of one or two
// letters followed by four digits (yymm) or, in the exchange's three-digit form, ymm; a run that
// begins after more than two leading letters does not count. Option codes carry a strike beside
// the contract: a run whose digits end the code or stand before '-' or a call/put letter with its
// strike is taken before one followed by other letters ("C920au2401" is au2401).
bool ParseContractCode(const char* code, std::string* product, int* year, int* month) {
    if (!code) return false;
    size_t n = std::strlen(code);
    auto alpha = [&](size_t i) { return i < n && std::isalpha(static_cast<unsigned char>(code[i])); };
    auto digit = [&](size_t i) { return i < n && std::isdigit(static_cast<unsigned char>(code[i])); };
    bool found = false;
    // The second pass drops the demand on the character after the digits, so a code without a
    // clearly ended run still gets its first fitting one.
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (size_t i = 0; i < n && !found; ++i) {
            // A run starts only where no letter stands before it, so the tail of a longer word is
            // not taken for a product.
            if (!alpha(i) || (i > 0 && alpha(i - 1))) continue;
            size_t letters = i;
            while (alpha(letters))
                ++letters;
            size_t digits = letters;
            while (digit(digits))
                ++digits;
            size_t runLetters = letters - i, runDigits = digits - letters;
            if (runLetters > 2 || (runDigits != 3 && runDigits != 4)) continue;
            char next =
                digits < n ? static_cast<char>(std::toupper(static_cast<unsigned char>(code[digits]))) : 0;
            // A C or P counts as a call/put mark only with a digit after it, as in SR405C5000.
            bool strong = next == 0 || next == '-' || ((next == 'C' || next == 'P') && digit(digits + 1));
            if (pass == 0 && !strong) continue;
            const char* d = code + letters;
            int y = 0, m = 0;
            if (runDigits == 4) {
                y = 2000 + (d[0] - '0') * 10 + (d[1] - '0');
                m = (d[2] - '0') * 10 + (d[3] - '0');
            } else {
                // ymm: the year of the decade nearest ahead of the present, going back at most a year.
                int nowYear = DateOf(CurrentDateTime).year;
                // While CurrentDateTime is 0 it gives no usable year, so the machine's clock
                // supplies it.
                if (CurrentDateTime == 0) nowYear = plat::GetLocalTime().wYear;
                y = nowYear - nowYear % 10 + (d[0] - '0');
                // In 2024, 405 gives 2024 and 312 stays in 2023, while 205 would be 2022, more
                // than a year back, and becomes 2032.
                if (y < nowYear - 1) y += 10;
                m = (d[1] - '0') * 10 + (d[2] - '0');
            }
            // A run with an impossible month is passed over and the search goes on. The outputs
            // are written only once a run has been accepted, so a failed parse leaves them as they
            // were.
            if (m < 1 || m > 12) continue;
            product->clear();
            for (size_t k = i; k < letters; ++k)
                *product += static_cast<char>(std::toupper(static_cast<unsigned char>(code[k])));
            *year = y;
            *month = m;
            found = true;
        }
    }
    return found;
}

// The ways a last trading day is counted. M is the month read from the contract code.
enum class Rule {
    None,
    LastTradingDayBefore,    // one trading day back from the 1st of M
    FifteenthForward,        // the 15th of M, or the next trading day
    FifthTradingDayBack,     // the fifth-last trading day of M - 1
    TenthTradingDay,         // the 10th trading day of M
    FifteenthTradingDayPrev, // the 15th trading day of M - 1
    FifthTradingDay,         // the 5th trading day of M
    LastTradingDayOfMm2,     // one trading day back from the 1st of M - 1
    ThirdFriday,             // the 3rd Friday of M, or the next trading day
    SecondFriday,            // the 2nd Friday of M, or the next trading day
    LastMonday,              // the last Monday of M, or the next trading day
};

// Expects the product in capitals, as both callers supply it. A market added here must also be
// added to HasContractExpiryRule, which keeps its own list.
Rule RuleOf(int marketCode, const std::string& p, bool option) {
    switch (marketCode) {
    case 2000:
    case 2001:
        if (option) return Rule::FifthTradingDayBack;
        return p == "FU" ? Rule::LastTradingDayBefore : Rule::FifteenthForward;
    case 2400: // the energy exchange: crude oil and low-sulphur fuel stop a month ahead
        if (option) return Rule::None;
        if (p == "SC" || p == "LU") return Rule::LastTradingDayBefore;
        if (p == "EC") return Rule::LastMonday;
        return Rule::FifteenthForward;
    case 2100:
    case 2101:
        return option ? Rule::FifteenthTradingDayPrev : Rule::TenthTradingDay;
    case 2200:
    case 2201:
        if (option) return Rule::LastTradingDayOfMm2;
        return p == "TC" ? Rule::FifthTradingDay : Rule::TenthTradingDay;
    case 2500:
        return option ? Rule::None : Rule::TenthTradingDay;
    case 2300:
    case 2301:
        if (option) {
            if (p == "IO" || p == "HO" || p == "MO") return Rule::ThirdFriday;
            return Rule::None;
        }
        if (p == "IF" || p == "IH" || p == "IC" || p == "IM") return Rule::ThirdFriday;
        if (p == "TF" || p == "TS" || p == "T" || p == "TL") return Rule::SecondFriday;
        return Rule::None;
    default:
        return Rule::None;
    }
}

// Expects first to be the 1st of month M, because the rules count from it. For a May 2024 contract
// LastTradingDayOfMm2 moves back to 1 April and then one trading day further, which on an ordinary
// calendar lands in March.
DATETIME ApplyRule(Rule r, const TradingDayTest& trading, DATETIME first) {
    switch (r) {
    case Rule::LastTradingDayBefore:
        return NthTradingDayBack(trading, first, 1);
    case Rule::FifteenthForward: {
        DATETIME d = first;
        // In June 2024 the 15th is a Saturday, so a calendar closed at weekends moves the result
        // to Monday the 17th or later.
        d.day = 15;
        return ForwardToTrading(trading, d);
    }
    case Rule::FifthTradingDayBack:
        return NthTradingDayBack(trading, first, 5);
    case Rule::TenthTradingDay:
        return NthTradingDayOf(trading, first, 10);
    case Rule::FifteenthTradingDayPrev: {
        DATETIME prev = first;
        prev.PrevMonth();
        return NthTradingDayOf(trading, prev, 15);
    }
    case Rule::FifthTradingDay:
        return NthTradingDayOf(trading, first, 5);
    case Rule::LastTradingDayOfMm2: {
        DATETIME prev = first;
        prev.PrevMonth();
        return NthTradingDayBack(trading, prev, 1);
    }
    case Rule::ThirdFriday:
        return ForwardToTrading(trading, NthWeekdayOf(first, 5, 3));
    case Rule::SecondFriday:
        return ForwardToTrading(trading, NthWeekdayOf(first, 5, 2));
    case Rule::LastMonday:
        return ForwardToTrading(trading, LastWeekdayOf(first, 1));
    case Rule::None:
        break;
    }
    return first;
}

// Both outputs are optional; a null pointer is skipped.
void Report(ExpiryStatus* status, std::string* problem, ExpiryStatus s, const std::string& text) {
    if (status) *status = s;
    if (problem) *problem = text;
}

} // namespace

// ---- Day counts.

int DaysBetweenPacked(PACKTIME a, PACKTIME b) {
    DATETIME x = DateOf(a), y = DateOf(b);
    if (x.month < 1 || x.month > 12 || y.month < 1 || y.month > 12) return -1;
    // Moving 29 February to the 28th has to come before the range check, whose table gives
    // February 28 days and would turn the leap day into -1. From 20240229 to 20240301 is thus 60 -
    // 59 = 1 day.
    if (x.month == 2 && x.day == 29) x.day = 28;
    if (y.month == 2 && y.day == 29) y.day = 28;
    if (x.day < 1 || x.day > kMonthDays365[x.month - 1] || y.day < 1 || y.day > kMonthDays365[y.month - 1])
        return -1;
    if (y.year < x.year || (y.year == x.year && (y.month < x.month || (y.month == x.month && y.day < x.day))))
        return -1;
    // Years count 365 each and the days of the year correct the rest: 20231231 to 20240101 is 365
    // + 1 - 365 = 1.
    return 365 * (y.year - x.year) + DayOfYear365(y.month, y.day) - DayOfYear365(x.month, x.day);
}

PACKTIME PackedDateOfYmd(uint32_t ymd) {
    Ymd v = Split(ymd);
    DATETIME d{};
    d.year = v.y;
    d.month = v.m;
    d.day = v.d;
    return d.ToPackTime();
}

uint32_t YmdOfPacked(PACKTIME t) {
    DATETIME d = DateOf(t);
    return Join(d.year, d.month, d.day);
}

int16_t DaysBetweenYmd(uint32_t a, uint32_t b) {
    // The order is tested on the plain numbers first, so a reversed pair gives 0 and does not
    // reach the -1 of DaysBetweenPacked.
    if (a >= b) return 0;
    int days = DaysBetweenPacked(PackedDateOfYmd(a), PackedDateOfYmd(b));
    return static_cast<int16_t>(days);
}

int CountDaysBetween(PACKTIME a, PACKTIME b) {
    if (a >= b) return 0;
    DATETIME x = DateOf(a), y = DateOf(b);
    auto clampDay = [](DATETIME& d) {
        if (d.month >= 1 && d.month <= 12 && d.day > kMonthDays365[d.month - 1])
            d.day = kMonthDays365[d.month - 1];
    };
    // The leap day is folded into the 28th only when the years differ. Within one year 20240228 to
    // 20240229 counts 60 - 59 = 1 day here, where DaysBetweenPacked gives 0.
    if (x.year != y.year) {
        clampDay(x);
        clampDay(y);
    }
    return 365 * (y.year - x.year) + DayOfYear365(y.month, y.day) - DayOfYear365(x.month, x.day);
}

uint32_t AddOneMonth(uint32_t ymd) {
    Ymd v = Split(ymd);
    if (++v.m > 12) {
        v.m = 1;
        ++v.y;
    }
    int last = DaysOfMonth(v.y, v.m);
    if (v.d > last) v.d = last;
    return Join(v.y, v.m, v.d);
}

// ---- Contract expiries.

bool HasContractExpiryRule(int marketCode, bool option) {
    // Answers for the market as a whole, so true does not promise a rule for each product: 2300 is
    // true for options, yet RuleOf knows only IO, HO and MO there.
    switch (marketCode) {
    case 2000:
    case 2001:
    case 2100:
    case 2101:
    case 2200:
    case 2201:
    case 2300:
    case 2301:
        return true;
    case 2400:
    case 2500:
        return !option;
    default:
        return false;
    }
}

// Reads product, year and month from the code, makes sure a rule exists, and leaves the counting
// to ContractExpiryOn with the market's own calendar. A null code ends as BadCode.
PACKTIME CalcContractExpiry(int marketCode, const char* code, bool option, ExpiryStatus* status,
                            std::string* problem) {
    std::string product;
    int year = 0, month = 0;
    char text[160];
    if (!ParseContractCode(code, &product, &year, &month) || month < 1 || month > 12) {
        std::snprintf(text, sizeof(text), "market %d: no contract month in code \"%s\"", marketCode,
                      code ? code : "");
        Report(status, problem, ExpiryStatus::BadCode, text);
        return 0;
    }
    // The rule is looked up here only to report NoRule with a text; ContractExpiryOn looks it up
    // again for the counting.
    Rule rule = RuleOf(marketCode, product, option);
    if (rule == Rule::None) {
        std::snprintf(text, sizeof(text), "market %d: no last-trading-day rule for %s contract \"%s\"",
                      marketCode, option ? "option" : "futures", code);
        Report(status, problem, ExpiryStatus::NoRule, text);
        return 0;
    }
    const int mi = GetMarketIndex(marketCode);
    Report(status, problem, ExpiryStatus::Ok, std::string());
    return ContractExpiryOn(marketCode, product, year, month, option,
                            [mi](const DATETIME& d) { return WorkdayMgr().IsTradingDay(mi, d); });
}

PACKTIME ContractExpiryOn(int marketCode, const std::string& product, int year, int month, bool option,
                          const TradingDayTest& trading) {
    std::string p;
    // RuleOf compares capitals, and a caller may pass the product in lower case.
    for (char c : product)
        p += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Rule rule = RuleOf(marketCode, p, option);
    if (rule == Rule::None || month < 1 || month > 12) return 0;
    DATETIME first{};
    first.SetDate(year, month, 1);
    DATETIME d = ApplyRule(rule, trading, first);
    d.ClearTime();
    return d.ToPackTime();
}

// ---- Coupon schedule.

uint32_t GetPrevCouponDate(const STKBONDINFO& bond, PACKTIME today, bool asDate) {
    if (!HasCode(bond)) return 0;
    const BONDINFO_RECORD& r = bond.rec;
    uint32_t t = YmdOfPacked(today);
    // Without periodic payments the value date stands in for the previous coupon, as a date or as
    // the days since it.
    if (r.paymentsPerYear == 0)
        return asDate ? r.valueDate
                      : static_cast<uint32_t>(CountDaysBetween(PackedDateOfYmd(r.valueDate), today));
    if (r.valueDate == 0 || t < r.valueDate) return 0;
    int period = PeriodMonths(r.paymentsPerYear);
    uint32_t date = r.valueDate, prev = r.valueDate;
    // Walks from the value date until date is no longer before t, with prev one step behind. On a
    // coupon day the walk stops at date == t, so prev is the coupon before it: value date
    // 20230315, 2 payments a year and t 20240315 give 20230915.
    for (int guard = 0; date < t && guard < 2000; ++guard) {
        prev = date;
        date = AddMonths(date, period);
    }
    prev = RestoreDay(prev, Split(r.valueDate).d);
    return asDate ? prev : static_cast<uint32_t>(DaysBetweenYmd(prev, t));
}

uint32_t GetNextCouponDate(uint32_t prev, const STKBONDINFO& bond, PACKTIME today, bool asDate) {
    if (!HasCode(bond)) return 0;
    const BONDINFO_RECORD& r = bond.rec;
    uint32_t t = YmdOfPacked(today);
    if (r.paymentsPerYear == 0)
        return asDate ? r.maturityDate
                      : static_cast<uint32_t>(CountDaysBetween(today, PackedDateOfYmd(r.maturityDate)));
    // Steps once from prev, which must therefore come from GetPrevCouponDate for the same bond and
    // day. With prev 20230915 and 2 payments a year next is 20240315, and on that very day the day
    // count is 0.
    uint32_t next = RestoreDay(AddMonths(prev, PeriodMonths(r.paymentsPerYear)), Split(prev).d);
    return asDate ? next : static_cast<uint32_t>(DaysBetweenYmd(t, next));
}

int CountRemainingPayments(uint32_t prev, const STKBONDINFO& bond) {
    const BONDINFO_RECORD& r = bond.rec;
    if (prev == 0 || r.maturityDate == 0) return 0;
    int period = PeriodMonths(r.paymentsPerYear);
    int k = 0;
    uint32_t date = prev;
    int day = Split(prev).d;
    // Each step restores the day, so a short month does not shift the later dates. From 20230315
    // with 2 payments a year, a maturity of 20250315 is reached in 4 steps; one of 20250301 is
    // passed by the 4th, which is taken off again to leave 3.
    while (date < r.maturityDate && k < 2000) {
        date = RestoreDay(AddMonths(date, period), day);
        ++k;
    }
    // A schedule that does not land on the maturity: the last step went past it.
    if (k > 1 && date > r.maturityDate) --k;
    return k;
}

// Fills the derived fields from the reference data and the day given. With full false, or for
// other payment types, only the days to maturity are worked out and the coupon fields are cleared.
void UpdateBondDates(STKBONDINFO& bond, const DATETIME& now, bool full) {
    DATETIME d = now;
    d.ClearTime();
    PACKTIME today = d.ToPackTime();
    uint32_t t = Join(d.year, d.month, d.day);
    BONDINFO_RECORD& r = bond.rec;
    const double F = r.face, c = r.coupon;
    std::memset(bond.zero, 0, sizeof(bond.zero));
    if (r.payType == PAY_PERIODIC && full) {
        // Set before the schedule is asked for, because the coupon functions treat 0 as a bond
        // without periodic payments. The change stays in the record.
        if (r.paymentsPerYear == 0) r.paymentsPerYear = 1;
        bond.prevCoupon = GetPrevCouponDate(bond, today, true);
        bond.nextCoupon = GetNextCouponDate(bond.prevCoupon, bond, today, true);
        bond.daysToMaturity = DaysBetweenYmd(t, r.maturityDate);
        // There is no previous coupon when the code or value date is missing or the value date is
        // still ahead, so nothing has accrued.
        if (bond.prevCoupon < r.valueDate || bond.prevCoupon == 0) {
            bond.prevCoupon = 0;
            bond.accruedDays = 0;
            bond.accrued = 0;
        } else {
            // Interest stops accruing at maturity.
            uint32_t until = r.maturityDate && r.maturityDate < t ? r.maturityDate : t;
            bond.accruedDays = static_cast<uint32_t>(DaysBetweenYmd(bond.prevCoupon, until));
            // The yearly coupon on the face times days / 365: 73 days at 3 percent on 100 give 0.2
            // * 3 = 0.6.
            bond.accrued = c == 0 ? 0.0 : static_cast<double>(bond.accruedDays * K * F * c * 0.01L);
        }
        // A next date beyond the maturity is not kept, and without a previous coupon the next date
        // was stepped from 0 and means nothing. A maturity of 0 ends here too.
        if (r.maturityDate < bond.nextCoupon || bond.prevCoupon == 0) {
            bond.nextCoupon = 0;
            bond.payments = 0;
            bond.daysToNextCoupon = 0;
            bond.priceAtCoupon = 0;
        } else {
            bond.daysToNextCoupon = static_cast<uint32_t>(DaysBetweenYmd(t, bond.nextCoupon));
            bond.payments = static_cast<uint32_t>(CountRemainingPayments(bond.prevCoupon, bond));
            // The price at which the bond yields exactly its coupon rate.
            bond.priceAtCoupon =
                static_cast<double>(BondPriceAtYield(F, c, c * 0.01, static_cast<int>(bond.daysToNextCoupon),
                                                     r.paymentsPerYear, static_cast<int>(bond.payments)));
        }
        return;
    }
    if (r.payType == PAY_AT_MATURITY && full) {
        bond.prevCoupon = bond.nextCoupon = 0;
        bond.accruedDays = bond.daysToNextCoupon = 0;
        bond.daysToMaturity = 0;
        // The whole life is one period, so value date and maturity take the places of the coupon
        // dates; either stays 0 when the record lacks it.
        if (r.valueDate) {
            bond.prevCoupon = r.valueDate;
            bond.accruedDays = static_cast<uint32_t>(DaysBetweenYmd(r.valueDate, t));
        }
        if (r.maturityDate) {
            bond.nextCoupon = r.maturityDate;
            bond.daysToNextCoupon = static_cast<uint32_t>(DaysBetweenYmd(t, r.maturityDate));
            bond.daysToMaturity = static_cast<int32_t>(bond.daysToNextCoupon);
        }
        bond.payments = 1;
        bond.accrued = c == 0 ? 0.0 : static_cast<double>(0.01L * K * bond.accruedDays * F * c);
        bond.priceAtCoupon = 0;
        return;
    }
    bond.prevCoupon = bond.nextCoupon = 0;
    bond.accruedDays = bond.daysToNextCoupon = bond.payments = 0;
    bond.daysToMaturity = r.maturityDate ? DaysBetweenYmd(t, r.maturityDate) : 0;
    bond.accrued = 0;
    bond.priceAtCoupon = 0;
}

// ---- Prices and yields.

long double BondPriceAtYield(double face, double coupon, double yield, int daysToNext, int perYear,
                             int payments) {
    // Discounts the payments left at yield / perYear per period. The nearest coupon counts only
    // for the days still to run, c * d / 365, so interest already accrued is not part of the
    // price.
    long double F = face, c = coupon, y = yield, d = daysToNext;
    int f = perYear > 0 ? perYear : 1;
    if (c < 0.0001L || payments <= 0) return 0;
    long double q = 1.0L + y / f;
    // Coupon and face fall due together: c 3, F 100, y 0.03, one payment a year and d 365 give 103
    // / 1.03 = 100.
    if (payments == 1) return (c * d * K + F) / std::pow(q, f * d * K);
    long double first = c * d * K / std::pow(q, f * d * K);
    long double m = d, t = d * K, sum = 0;
    // Covers the full coupons between the nearest and the last payment, so with two payments it
    // does not run. Afterwards t is the last date handled, and the final payment is placed one
    // period later.
    for (int i = 1; i <= payments - 2; ++i) {
        m += 365.0L / f;
        t = m * K;
        sum += (c / f) / std::pow(q, f * t);
    }
    sum += (c / f + F) / std::pow(q, f * (t + 1.0L / f));
    return first + sum;
}

long double NotionalBondPrice(double face, double coupon, double yield, int years) {
    // The discount factor grows by one multiplication a year. One year at coupon 3 and yield 0.03
    // on 100 gives 103 / 1.03 = 100; years below 1 give 0.
    long double F = face, c = coupon, q = 1.0L + yield, p = 0, disc = 1;
    for (int i = 1; i <= years; ++i) {
        disc *= q;
        p += (i == years ? c + F : c) / disc;
    }
    return p;
}

int NotionalYears(const STKBONDINFO& bond) {
    // A term outside 1 to 50 counts as not given. The upper bound also keeps one flow per year
    // within the array in CalcBondDurationAt.
    const float t = bond.rec.term;
    return t >= 1 && t <= 50 ? static_cast<int>(std::lround(t)) : 5;
}

double NotionalCoupon(const STKBONDINFO& bond) {
    const float c = bond.rec.coupon;
    return c > 0 && c < 50 ? c : 3.0;
}

namespace {

// Yearly compounded return of a single payment: 102 for a price of 100 after 365 days gives 0.02.
// With 0 days left the exponent is that of one day, which avoids a division by zero.
double PowerYield(long double value, double price, long double days) {
    long double e = days == 0 ? 365.0L : 365.0L / days;
    return static_cast<double>(std::pow(value / price, e) - 1.0L);
}

} // namespace

// Closed forms serve bonds with a single payment left; the others are bisected on
// BondPriceAtYield. Discount bonds and bonds paying at maturity take daysToMaturity from the
// record, so UpdateBondDates must have run for the day wanted, while periodic bonds derive their
// schedule from today. A result of 0 stands for no yield.
double CalcBondYield(const STKBONDINFO& bond, double P, PACKTIME today) {
    if (P < 0.00001) return 0;
    const BONDINFO_RECORD& r = bond.rec;
    const long double F = r.face, c = r.coupon;
    switch (r.payType) {
    case PAY_DISCOUNT:
        return PowerYield(F, P, bond.daysToMaturity);
    case PAY_AT_MATURITY:
        if (c == 0) return 0;
        return PowerYield(bond.daysToMaturity * K * c + F, P, bond.daysToMaturity);
    case PAY_PERIODIC:
        break;
    default:
        return 0;
    }
    if (c == 0) return 0;
    uint32_t prev = GetPrevCouponDate(bond, today, true);
    if (prev == 0) return 0;
    int k = CountRemainingPayments(prev, bond);
    int d = static_cast<int>(GetNextCouponDate(prev, bond, today, false));
    int f = r.paymentsPerYear > 0 ? r.paymentsPerYear : 1;
    if (k == 0) return 0;
    if (k == 1) return PowerYield(d * K * c + F, P, d);
    auto price = [&](long double y) {
        return BondPriceAtYield(r.face, r.coupon, static_cast<double>(y), d, f, k);
    };
    // The price falls as the yield rises. Starting from the coupon rate, hi doubles until its
    // price is no more than P and lo halves until its price is at least P; a coupon of 3 goes
    // 0.03, 0.06, 0.12 upwards.
    long double hi = 0.01L * c, lo = hi;
    for (int i = 0; i < 200 && price(hi) > P; ++i)
        hi *= 2;
    for (int i = 0; i < 200; ++i) {
        if (P <= price(lo)) break;
        lo /= 2;
        // A price above the sum of the remaining payments has no positive yield, so lo gives up
        // just below 0.000001 and the result ends near it. CalcBondDurationAt treats so small a
        // yield as a failure.
        if (lo < 0.000001L) break;
    }
    long double prevMid = 0, s = hi + lo;
    for (int it = 1;; ++it) {
        long double mid = s / 2;
        if (std::fabs(mid - prevMid) < 0.000001L || it > 100) return static_cast<double>(mid);
        prevMid = mid;
        // If mid still prices at P or more, its yield is not too high, so lo moves up and the
        // solution stays between lo and hi.
        if (P <= price(mid))
            lo = mid;
        else
            hi = mid;
        s = hi + lo;
    }
}

double CalcBondYieldToday(const STKBONDINFO& bond, double price) {
    // Takes the day from the machine's clock, not from CurrentDateTime.
    plat::SystemTime st = plat::GetLocalTime();
    DATETIME d{};
    d.SetDate(st.wYear, st.wMonth, st.wDay);
    return CalcBondYield(bond, price, d.ToPackTime());
}

double SolveNotionalYield(double P, int years, double coupon) {
    if (P < 0.00001) return 0;
    // The face is fixed at 100, so the price must be given per 100 of face.
    auto price = [&](long double y) { return NotionalBondPrice(100, coupon, static_cast<double>(y), years); };
    // Brackets as CalcBondYield does, but starts at 3 percent and narrows to 1e-10.
    long double hi = 0.03L, lo = 0.03L;
    for (int i = 0; i < 200 && price(hi) > P; ++i)
        hi *= 2;
    for (int i = 0; i < 200; ++i) {
        if (P <= price(lo)) break;
        lo /= 2;
        if (lo < 0.0001L) break;
    }
    long double mid = 0.03L, prev = 0;
    for (int it = 1;; ++it) {
        if (P <= price(mid))
            lo = mid;
        else
            hi = mid;
        long double next = (hi + lo) / 2;
        if (it > 100 || std::fabs(next - prev) < 1e-10L) return static_cast<double>(next);
        prev = next;
        mid = next;
    }
}

double CalcNotionalBondYield(const STKBONDINFO& bond, double price) {
    return SolveNotionalYield(price, NotionalYears(bond), NotionalCoupon(bond));
}

// Lists the payments left as present values w due in t years, then sums them into D and C. Returns
// 1 on success. When it returns 0 the outputs keep their old values, except that a bond without
// coupon, not notional, sets both to 0.
int CalcBondDurationAt(const STKBONDINFO& bond, double P, bool notional, PACKTIME today, double* D,
                       double* C) {
    if (P < 0.00001) return 0;
    const BONDINFO_RECORD& r = bond.rec;
    if (!notional && r.coupon == 0) {
        *D = *C = 0;
        return 0;
    }
    struct Flow {
        long double w, t;
    };
    // Holds one entry per payment: k is capped at 120 below, and a notional bond has at most 50.
    Flow flows[124];
    int n = 0;
    long double y = 0;
    if (notional) {
        const int years = NotionalYears(bond);
        const long double c = NotionalCoupon(bond);
        y = CalcNotionalBondYield(bond, P);
        if (y < 0.00001L) return 0;
        for (int i = 1; i <= years; ++i)
            flows[n++] = {(i == years ? 100.0L + c : c) / std::pow(1 + y, i), static_cast<long double>(i)};
    } else {
        y = CalcBondYield(bond, P, today);
        if (y < 0.00001L) return 0;
        uint32_t prev = GetPrevCouponDate(bond, today, true);
        if (prev == 0) return 0;
        int f = r.paymentsPerYear;
        int k = f == 0 ? 1 : CountRemainingPayments(prev, bond);
        if (k > 120) k = 120;
        if (k < 1) return 0;
        const long double c = r.coupon, F = r.face;
        long double d = GetNextCouponDate(prev, bond, today, false);
        long double t = d * K;
        if (k == 1) {
            // The last period: coupon and face are paid together at the next date.
            flows[n++] = {(d * K * c + F) / std::pow(1 + y, t), t};
        } else {
            // Splits the payments as BondPriceAtYield does: the part coupon for the days left, the
            // full coupons, then coupon and face together.
            flows[n++] = {d * K * c / std::pow(1 + y, t), t};
            long double m = d;
            for (int i = 1; i <= k - 2; ++i) {
                m += 365.0L / f;
                t = m * K;
                flows[n++] = {(c / f) / std::pow(1 + y, t), t};
            }
            t += 1.0L / f;
            flows[n++] = {(c / f + F) / std::pow(1 + y, t), t};
        }
    }
    long double S = 0, dur = 0, conv = 0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        // A negligible flow ends the sum only if the one after it is negligible too. On a coupon
        // day d is 0 and the first flow weighs 0, yet the later payments must still count.
        bool next = i + 1 < n && flows[i + 1].w > 0.00001L;
        if (!(flows[i].w > 0.00001L || next)) break;
        S += flows[i].w;
        // Dividing by 1 + y makes this the modified duration, the relative price change per unit
        // of yield.
        dur += flows[i].w * flows[i].t / (1 + y);
        used = i + 1;
    }
    if (S == 0) return 0;
    // Runs over the same flows as S, so that sum and divisor match.
    for (int i = 0; i < used; ++i)
        conv += (flows[i].t + 1) * flows[i].t * flows[i].w / ((1 + y) * (1 + y));
    *D = static_cast<double>(dur / S);
    *C = static_cast<double>(conv / S);
    return 1;
}

int CalcBondDuration(const STKBONDINFO& bond, double price, bool notional, double* duration,
                     double* convexity) {
    plat::SystemTime st = plat::GetLocalTime();
    DATETIME d{};
    d.SetDate(st.wYear, st.wMonth, st.wDay);
    return CalcBondDurationAt(bond, price, notional, d.ToPackTime(), duration, convexity);
}

uint32_t GetBarRefPrice(uint32_t close, uint32_t settle, const STKINFO* info) {
    if (!info) return 0;
    const TMarketData* md =
        info->marketIndex < MarketTable.count ? MarketTable.markets[info->marketIndex].get() : nullptr;
    // A market index beyond the table, or an empty slot in it, leaves the class code at -1.
    int classCode = md ? md->ClassCode(info->classIndex) : -1;
    if (IsSettlementClass(classCode)) return settle ? settle : close;
    return close ? close : settle;
}
