// The quote header of a chart's information panel: the title, the order book and the configured fields,
// the unit row of foreign futures, the values and labels of the fields, the per-security unit and
// big-amount parameters, and the header's hover and price clicks.
#include "chart/ChartServices.h"
#include "chart/ChartText.h"
#include "chart/Dview.h"
#include "controls/Xemotabset.h"
#include "foundation/BaseLib.h"
#include "foundation/Configure.h"
#include "foundation/EDibBitmap.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "marketdata/BondCalc.h"
#include "marketdata/DataAgent.h"
#include "platform/Ini.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/QuoteColumns.h"
#include "views/FrameServices.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

std::string PriceFormat(int decimals) {
    char f[16];
    std::snprintf(f, sizeof(f), "%%.%df", decimals);
    return f;
}

std::string AmountText(double a) {
    if (a == 0) return "---";
    if (a >= 1e12) return Fmt("%.2f", a * 1e-12) + G("万亿");
    if (a >= 1e8) return Fmt("%.2f", a * 1e-8) + G("亿");
    if (a >= 1e4) return Fmt("%.2f", a * 1e-4) + G("万");
    return Fmt("%.2f", a);
}

bool CodeStarts0401(const STKINFO* info) {
    return std::strncmp(info->code, "0401", 4) == 0;
}

bool DeliveryMarket(const TMarketData* m) {
    return m && (m->marketCode == 2300 || m->marketCode == 2310 || m->marketCode == 21004);
}

// Whether the settlement field holds the estimate of an index future's delivery price: on the contract's
// last trading day, from the last two hours of trading on, its settlement is the mean of its index so far
// (a price in hundredths, whatever its last digit).
bool ShowsDeliveryEstimate(const TMarketData* m, const STKINFO* info, const STKQUOTE* q) {
    if (!DeliveryMarket(m) || !info || !CodeStarts0401(info) || !q || VZ(q->settle) == 0 || !m->tradeCodes ||
        info->securityIndex >= m->count)
        return false;
    const STKTRADECODE& t = m->tradeCodes[info->securityIndex];
    const std::string code(t.code, strnlen(t.code, sizeof(t.code)));
    const PACKTIME expiry = code.empty() ? 0 : CalcContractExpiry(m->marketCode, code.c_str(), false);
    if (!expiry) return false;
    DATETIME last{};
    last.FromPackTime(expiry);
    return last.SameDate(m->tradeDate) && m->marketTime.hour * 60 + m->marketTime.minute >= 13 * 60;
}

// The field of a unit entry: trimmed, at most 31 characters.
std::string UnitField(const std::string& entry, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = entry.find('|', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    std::string f = entry.substr(start, entry.find('|', start) - start);
    const size_t b = f.find_first_not_of(" \t"), e = f.find_last_not_of(" \t");
    f = b == std::string::npos ? std::string() : f.substr(b, e - b + 1);
    return f.substr(0, 31);
}

// What the values of the header's fields are worked out from: the pane's security and its quote, in the
// units the pane shows them in.
struct DetailSource {
    STKPTR stock;
    const STKINFO* info;
    const STKQUOTE* q;
    const TMarketData* m;
    int trendAgent;
    double f;       // the price factor (1 unless converted)
    double u;       // the volume unit
    double D;       // the price divisor
    int32_t R;      // the reference price
    int32_t last;   // the last price (0: none)
    std::string pf; // the price format
    int type;       // the market type
    bool index;     // an index: no order book
};

// The value of one field: its text and the colour slot it is drawn in.
using DetailHandler = void (*)(const DetailSource& s, int id, std::string& text, int& slot);

bool FuturesLike(int type) {
    return type == 1 || type == 4 || type == 5;
}

// A raw price against the reference; nothing when there is no price.
void PriceItem(const DetailSource& s, uint32_t field, std::string& text, int& slot) {
    const int32_t p = VZ(field);
    if (p == 0) return;
    text = Fmt(s.pf.c_str(), p * s.f / s.D);
    slot = GetPriceColorIndex(p, s.R);
}

// A volume in the security's unit; "0" when there is none.
void VolumeItem(const DetailSource& s, double volume, std::string& text, int& slot) {
    if (volume != 0) {
        text = Fmt("%.0f", volume / s.u);
        slot = 32;
    } else {
        text = "0";
    }
}

// The quote's price fields by their field number.
uint32_t QuotePriceField(const STKQUOTE& q, int id) {
    switch (id) {
    case 0:
        return q.last;
    case 3:
        return q.prevSettle;
    case 5:
        return q.open;
    case 7:
        return q.high;
    case 9:
        return q.low;
    case 36:
        return q.limitUp;
    case 37:
        return q.limitDown;
    case 42:
        return q.prevClose;
    default:
        return 0;
    }
}

void QuotePrice(const DetailSource& s, int id, std::string& text, int& slot) {
    PriceItem(s, QuotePriceField(*s.q, id), text, slot);
}

// The settlement (or the average) of futures, the traded average of stocks, or the session's average from
// the intraday data; coloured against the reference.
void AveragePrice(const DetailSource& s, int, std::string& text, int& slot) {
    if (s.last == 0) return;
    const STKQUOTE* q = s.q;
    double value = 0;
    std::string format = s.pf;
    if (s.type == 1 || s.type == 5) {
        int32_t settle = VZ(q->settle);
        if (settle == 0) settle = VZ(q->average);
        if (settle == 0) return;
        value = settle * s.f / s.D;
        if (ShowsDeliveryEstimate(s.m, s.info, q)) format = "%.2f";
    } else if (s.type == 0 || s.type == 6) {
        value = ScaleRatioToRef(q->volume, q->amount, s.last / s.D) * s.f;
    } else if (s.trendAgent != -1) {
        value = CDataAgent::GetAvgPrice(s.trendAgent, s.D) * s.f;
    }
    if (value == 0) return;
    text = Fmt(format.c_str(), value);
    slot = GetPriceColorIndex(static_cast<int32_t>(value * s.D), s.R);
}

void Change(const DetailSource& s, int, std::string& text, int& slot) {
    if (s.last == 0) return;
    text = Fmt(s.pf.c_str(), (s.last - s.R) * s.f / s.D);
    slot = GetPriceColorIndex(s.last, s.R);
}

void ChangePercent(const DetailSource& s, int, std::string& text, int& slot) {
    if (s.last == 0) return;
    slot = GetPriceColorIndex(s.last, s.R);
    if (s.R != 0) text = Fmt("%.2f%%", (s.last - s.R) * 100.0 / s.R);
}

void TotalVolume(const DetailSource& s, int, std::string& text, int& slot) {
    VolumeItem(s, s.q->volume, text, slot);
}

void LastVolume(const DetailSource& s, int, std::string& text, int& slot) {
    VolumeItem(s, s.q->lastVolume, text, slot);
}

void Amount(const DetailSource& s, int, std::string& text, int& slot) {
    text = AmountText(s.q->amount);
    if (text != "---") slot = 32;
}

// Futures show their open interest, the others their traded amount.
void OpenInterestOrAmount(const DetailSource& s, int id, std::string& text, int& slot) {
    if (!FuturesLike(s.type)) {
        Amount(s, id, text, slot);
        return;
    }
    if (s.q->openInterest == 0) return;
    text = Fmt("%.0f", static_cast<double>(s.q->openInterest));
    slot = 32;
}

// Futures show the change of open interest, the others the volume ratio.
void InterestChangeOrVolumeRatio(const DetailSource& s, int, std::string& text, int& slot) {
    double v = 0;
    if (FuturesLike(s.type)) {
        if (GetQuoteColumnValue(s.stock, COL_OI_CHANGE, &v)) {
            text = Fmt("%.0f", v);
            slot = 32;
        }
    } else if (GetQuoteColumnValue(s.stock, COL_VOLUME_RATIO, &v)) {
        text = Fmt("%.2f", v);
    }
}

// The volume traded at the ask (12) or at the bid (13) from the intraday data.
void OuterOrInnerVolume(const DetailSource& s, int id, std::string& text, int& slot) {
    slot = id == 12 ? 20 : 18;
    text = "0";
    if (s.trendAgent == -1 || s.trendAgent >= g_DataAgents.GetCount()) return;
    const CDataAgent& a = g_DataAgents.GetData()[s.trendAgent];
    const double v = id == 12 ? a.buyVolume : a.sellVolume;
    if (v > 0) text = Fmt("%.0f", v / s.u);
}

// The order book's bid against ask volume: as a ratio (14) or as a difference (15).
void BookBalance(const DetailSource& s, int id, std::string& text, int& slot) {
    double B = 0, A = 0;
    if (!s.index) {
        for (int i = 0; i < 5; ++i) {
            B += s.q->bid[i].volume;
            A += s.q->ask[i].volume;
        }
    }
    slot = GetPriceColorIndex(static_cast<int32_t>(B), static_cast<int32_t>(A));
    if (id == 15)
        text = Fmt("%.0f", (B - A) / s.u);
    else if (B + A != 0)
        text = Fmt("%+.2f%%", (B - A) * 100 / (B + A));
}

// The five bid prices (16..20), bid volumes (21..25), ask prices (26..30) and ask volumes (31..35).
void BookLevel(const DetailSource& s, int id, std::string& text, int& slot) {
    if (s.index) return;
    const int n = id - 16; // 0..19
    const BOOKLEVEL& level = n < 10 ? s.q->bid[n % 5] : s.q->ask[n % 5];
    if (n % 10 < 5) {
        PriceItem(s, level.price, text, slot);
        return;
    }
    const uint32_t v = level.volume;
    text = Fmt("%.0f", v / s.u);
    slot = 32;
}

// The price against earnings (43) or against net assets (44) per share.
void PerShareRatio(const DetailSource& s, int id, std::string& text, int& slot) {
    slot = 32;
    const int32_t close = VZ(s.q->prevClose);
    if (!s.m->HasFinance() || !s.m->finance || (s.last == 0 && close == 0)) return;
    const STKFINANCE& fin = s.m->finance[s.stock.index];
    const double per = id == 43 ? fin.estEarningsPerShare : fin.netAssetsPerShare;
    if (per > 0) text = Fmt("%.2f", (s.last ? s.last : close) / s.D / per);
}

void Turnover(const DetailSource& s, int, std::string& text, int& slot) {
    slot = 32;
    if (!s.m->HasFinance() || !s.m->finance) return;
    const float shares = s.m->finance[s.stock.index].floatShares;
    if (shares > 0) text = Fmt("%.2f%%", s.q->volume / (shares * 100.0));
}

// The financial futures exchange shows the session's average; the others the field 均价.
void SessionAverage(const DetailSource& s, int id, std::string& text, int& slot) {
    const std::string short4 = s.m->ShortName();
    if (!(s.type == 1 && strncasecmp(short4.c_str(), "ZJS", 3) == 0)) {
        AveragePrice(s, id, text, slot);
        return;
    }
    if (s.trendAgent == -1) return;
    const double p = CDataAgent::GetAvgPrice(s.trendAgent, s.D) * s.f;
    text = Fmt(s.pf.c_str(), p);
    slot = GetPriceColorIndex(static_cast<int32_t>(p * s.D), s.R);
}

// The bond fields: yield (47), accrued interest (48), full price (49) and the yield's change in basis
// points (50); the notional bond of treasury futures (class 102) has its own yield.
void BondField(const DetailSource& s, int id, std::string& text, int& slot) {
    const STKBONDINFO* bond = BondInfoOf(s.stock);
    const int classCode = s.m->ClassCode(s.info->classIndex);
    const int32_t priced = s.last ? s.last : s.R;
    const double D = s.D;
    auto yield = [&](double p) {
        return classCode == 102 ? CalcNotionalBondYield(*bond, p) : CalcBondYieldToday(*bond, p);
    };
    switch (id) {
    case 47:
        slot = 32;
        if (classCode == 102 && bond)
            text = Fmt("%.4f", CalcNotionalBondYield(*bond, priced / D) * 100);
        else if (bond && priced != 0)
            text = Fmt("%.4f", CalcBondYieldToday(*bond, priced / D) * 100);
        return;
    case 48:
        slot = 32;
        if (bond) text = Fmt("%.2f", bond->accrued * s.f);
        return;
    case 49:
        slot = 32;
        if (bond && priced != 0) text = Fmt(s.pf.c_str(), priced * s.f / D + bond->accrued);
        return;
    default: {
        if (!bond || (classCode != 102 && priced == 0)) return;
        const double y1 = yield(priced / D), y0 = yield(s.R / D);
        if (std::fabs(y1 - y0) >= 1e-6) {
            text = Fmt("%+.3f", (y1 - y0) * 1e4 * s.f);
            slot = y1 > y0 ? 20 : 18;
        } else {
            text = "0.000";
            slot = 19;
        }
        return;
    }
    }
}

constexpr int kDetailFieldCount = 52;

// The header's fields by number, with the handler of each value (null: always "---").
constexpr DetailHandler kDetailValues[kDetailFieldCount] = {
    QuotePrice,                  // 0 最新
    AveragePrice,                // 1 均价
    Change,                      // 2 涨跌
    QuotePrice,                  // 3 昨结
    ChangePercent,               // 4 幅度
    QuotePrice,                  // 5 开盘
    TotalVolume,                 // 6 总手
    QuotePrice,                  // 7 最高
    LastVolume,                  // 8 现手
    QuotePrice,                  // 9 最低
    OpenInterestOrAmount,        // 10 持仓 / 金额
    InterestChangeOrVolumeRatio, // 11 仓差 / 量比
    OuterOrInnerVolume,          // 12 外盘
    OuterOrInnerVolume,          // 13 内盘
    BookBalance,                 // 14 委比
    BookBalance,                 // 15 委差
    // clang-format off
    BookLevel, BookLevel, BookLevel, BookLevel, BookLevel, // 16..20 买一..买五
    BookLevel, BookLevel, BookLevel, BookLevel, BookLevel, // 21..25 their volumes
    BookLevel, BookLevel, BookLevel, BookLevel, BookLevel, // 26..30 卖一..卖五
    BookLevel, BookLevel, BookLevel, BookLevel, BookLevel, // 31..35 their volumes
    // clang-format on
    QuotePrice,     // 36 涨停
    QuotePrice,     // 37 跌停
    nullptr,        // 38 买均
    nullptr,        // 39 卖均
    nullptr,        // 40
    nullptr,        // 41
    QuotePrice,     // 42 昨收
    PerShareRatio,  // 43 市盈
    PerShareRatio,  // 44 市净
    Turnover,       // 45 换手
    SessionAverage, // 46 均价
    BondField,      // 47 利率
    BondField,      // 48 利息
    BondField,      // 49 全价
    BondField,      // 50 ±BP
    Amount,         // 51 金额
};

} // namespace

// ---- values and labels

void TDrawView::FormatDetailValue(std::string* text, int* colorSlot, int id) {
    *text = "---";
    *colorSlot = 19;
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !q || !m || id < 0 || id >= kDetailFieldCount) return;
    const DetailHandler handler = kDetailValues[id];
    if (!handler) return;
    const DetailSource s{attr.stock,
                         info,
                         q,
                         m,
                         trendAgent,
                         convertedDisplay ? priceFactor : 1.0,
                         info->volumeUnit ? info->volumeUnit : 1.0,
                         info->divisor ? info->divisor : 1.0,
                         static_cast<int32_t>(GetRefPrice(info)),
                         VZ(q->last),
                         PriceFormat(convertedDisplay ? unitDecimals : info->decimals),
                         m->info.marketType,
                         m->IsIndexClass(info->classIndex)};
    handler(s, id, *text, *colorSlot);
}

std::string TDrawView::GetDetailLabel(int id) {
    static const char* const kLabels[kDetailFieldCount] = {
        "最新", "均价", "涨跌", "昨结", "幅度", "开盘", "总手", "最高", "现手", "最低", "金额",
        "量比", "外盘", "内盘", "委比", "委差", "买一", "买二", "买三", "买四", "买五", "",
        "",     "",     "",     "",     "卖一", "卖二", "卖三", "卖四", "卖五", "",     "",
        "",     "",     "",     "涨停", "跌停", "买均", "卖均", "",     "",     "昨收", "市盈",
        "市净", "换手", "均价", "利率", "利息", "全价", "±BP",  "金额"};
    if (id < 0 || id >= kDetailFieldCount) return "";
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (info && m) {
        const int classCode = m->ClassCode(info->classIndex), type = m->info.marketType;
        if (classCode == 204) {
            switch (id) {
            case 0:
                return G("现价");
            case 3:
                return G("前均");
            case 6:
                return G("成交量");
            case 8:
                return G("现量");
            case 10:
                return G("订货量");
            case 11:
                return G("订货差");
            default:
                break;
            }
        }
        if (id == 1 && type == 1) {
            const STKQUOTE* q = attr.stock.GetQuote();
            if (ShowsDeliveryEstimate(m, info, q)) return G("交割(估)");
            return G("结算");
        }
        if ((type == 1 || type == 4) && id == 10) return G("持仓");
        if ((type == 1 || type == 4) && id == 11) return G("仓差");
    }
    return G(kLabels[id]);
}

// ---- per-security parameters

void TDrawView::LoadSymbolParams() {
    LoadChartBook();
    priceFactor = 1.0;
    nativeUnit[0] = convertedUnit[0] = 0;
    const STKINFO* info = attr.stock.GetInfo();
    const TMarketData* m = MarketOf(attr.stock);
    if (info && m && m->info.marketType == MARKET_TYPE_FOREIGN_FUTURES) {
        std::string entry =
            plat::IniReadString("PARAM", info->code, "", plat::ResolvePath("..\\cfg\\forfur.ini"))
                .substr(0, 127);
        if (!entry.empty()) {
            priceFactor = std::atof(UnitField(entry, 0).c_str());
            std::snprintf(nativeUnit, sizeof(nativeUnit), "%s", UnitField(entry, 1).c_str());
            std::snprintf(convertedUnit, sizeof(convertedUnit), "%s", UnitField(entry, 2).c_str());
            unitDecimals = std::atoi(UnitField(entry, 3).c_str());
            std::string currency = UnitField(entry, 4);
            if (currency.empty()) currency = "1";
            const std::string rate =
                plat::IniReadString("FOREX", currency, "1", plat::ResolvePath("..\\cfg\\forex.ini"));
            const double r = std::atof(rate.c_str());
            priceFactor *= r != 0 ? r : 1;
        }
    }
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    bigVolume = cfg->GetInt(kBVEnabled);
    if (bigVolume != 0) bigVolume = cfg->GetInt(kBigVol);
}

// ---- the header

namespace {

struct HeaderMetrics {
    int Wl, Hl, Wd, Hv, Hb, Hbf, Htitle, m, X, Rh, R1, W;
};

// The header's measures for a panel W pixels wide, from the widths and heights of its fonts.
HeaderMetrics MeasureHeader(int W) {
    HeaderMetrics hm{};
    plat::Size s = plat::TextExtent(SharedViewFont4, G("卖一"));
    hm.Wl = s.cx;
    hm.Hl = s.cy;
    s = plat::TextExtent(SharedViewFont5, "0");
    hm.Wd = s.cx;
    hm.Hv = s.cy;
    hm.Hb = plat::TextExtent(SharedBidAskFont, "0").cy;
    hm.m = 5;
    hm.X = hm.m + hm.Wl + 10 * hm.Wd;
    hm.Rh = std::max(hm.Hv, hm.Hl) + 4;
    hm.R1 = std::max(hm.Hb, hm.Hl) + 4;
    hm.W = W;
    return hm;
}

bool LevelsNonZero(const BOOKLEVEL* l) {
    for (int i = 1; i < 5; ++i)
        if (l[i].price || l[i].volume) return true;
    return false;
}

// Paints the header's rows one under the other: y is where the next row goes. The values' rectangles
// that a click may take become the view's hit rectangles.
class HeaderPainter {
public:
    HeaderPainter(TDrawView& v, plat::Canvas& dc, const HeaderMetrics& hm) : v_(v), dc_(dc), hm_(hm) {}

    int y = 0;

    // A one-pixel rule across the panel.
    void Rule() {
        dc_.FillRect({0, y, hm_.W, y + 1}, Slot(13));
        y += 1;
    }

    // The name and the code (the trading code where the market has them), centred, and a rule.
    void Title(const STKINFO* info, const TMarketData* m) {
        std::string code(info->code, strnlen(info->code, sizeof(info->code)));
        if (m->tradeCodes) {
            const STKTRADECODE* tc = v_.attr.stock.GetTradeCode();
            if (tc && tc->code[0]) code.assign(tc->code, strnlen(tc->code, sizeof(tc->code)));
        }
        const std::string name(info->name, strnlen(info->name, sizeof(info->name)));
        const bool codeOnly = m->IsClass110To112(info->classIndex) || m->IsClass211(info->classIndex);
        const std::string title = codeOnly ? code : name + "(" + code + ")";
        dc_.SelectFont(SharedViewFont3);
        dc_.SetTextColor(Slot(23));
        const plat::Size ts = dc_.GetTextExtent(title);
        TextOutAA(&dc_, (hm_.W - ts.cx) / 2, 2, title.c_str(), static_cast<int>(title.size()));
        y = ts.cy + 4;
        Rule();
    }

    // The rows of a stock market's index: a fixed set of fields, one a row.
    void IndexRows() {
        static const std::pair<const char*, int> rows[9] = {
            {"最新指数", 0}, {"指数涨跌", 2}, {"涨跌幅度", 4}, {"昨日收盘", 3}, {"今日开盘", 5},
            {"今日最高", 7}, {"今日最低", 9}, {"总成交量", 6}, {"总成交额", 10}};
        for (const auto& [text, id] : rows) {
            Label(hm_.m, y, hm_.Rh, G(text));
            ValueRight(2 * hm_.m + 2 * hm_.Wl + 10 * hm_.Wd, y, hm_.Rh, id, SharedViewFont5, hm_.Hv);
            y += hm_.Rh;
        }
    }

    // The configured fields in their groups, a rule between groups: the best bid and ask and the deeper
    // levels a row each, the other fields two to a row.
    void DetailItems(const STKQUOTE* q, int type) {
        bool depth = type == 0 || type == 6;
        if (type == 1 || type == 5) depth = LevelsNonZero(q->bid) || LevelsNonZero(q->ask);
        const bool three = (!q->bid[3].price && !q->bid[3].volume && !q->bid[4].price && !q->bid[4].volume) ||
                           (!q->ask[3].price && !q->ask[3].volume && !q->ask[4].price && !q->ask[4].volume);
        bool left = true;
        int prevGroup = -1;
        const uint8_t* items = v_.attr.detailItems;
        int count = 0;
        while (count < 128 && items[count])
            ++count;
        for (int k = 0; k < count; ++k) {
            const int code = items[k];
            const int group = GetDetailItemGroup(code);
            if (k > 0 && group != prevGroup) {
                if (!left) y += hm_.Rh;
                Rule();
                left = true;
            }
            prevGroup = group;
            if (code == 17 || code == 27) {
                BestPriceRow(code, depth);
                left = true;
                continue;
            }
            if ((code >= 18 && code <= 21) || (code >= 28 && code <= 31)) {
                const int level = code - (code >= 28 ? 27 : 17); // 1 to 4: levels 2 to 5
                if (!depth || (three && level > 2)) continue;
                DepthRow(code, level);
                left = true;
                continue;
            }
            if (code == 39 || code == 40) {
                Label(hm_.m, y, hm_.Rh, v_.GetDetailLabel(code - 1));
                ValueRight(hm_.X, y, hm_.Rh, code - 1, SharedViewFont5, hm_.Hv);
                ValueRight(hm_.W - hm_.m, y, hm_.Rh, code + 1, SharedViewFont5, hm_.Hv);
                y += hm_.Rh;
                left = true;
                continue;
            }
            HalfRowItem(code, left, k == count - 1);
            left = !left;
        }
    }

    // The unit row of foreign futures: the native and the converted unit, a check mark at the one shown.
    void UnitRow() {
        const int W = hm_.W;
        dc_.FillRect({0, y, W, y + hm_.Rh}, Slot(63));
        Label(hm_.m, y, hm_.Rh, G("单位"));
        dc_.SelectFont(SharedViewFont4);
        dc_.SetTextColor(Slot(30));
        const int wn = dc_.GetTextExtent(v_.nativeUnit).cx, wc = dc_.GetTextExtent(v_.convertedUnit).cx;
        dc_.TextOut(W - hm_.m - wn, y + (hm_.Rh - hm_.Hl) / 2, v_.nativeUnit);
        dc_.TextOut(hm_.X - wc, y + (hm_.Rh - hm_.Hl) / 2, v_.convertedUnit);
        const int activeLeft = v_.convertedDisplay ? hm_.X - wc : W - hm_.m - wn;
        const int x0 = activeLeft - 14, y0 = y + hm_.Rh / 2 - 1;
        static const int kCheck[7][2] = {{0, 2}, {1, 3}, {2, 4}, {1, 3}, {0, 2}, {-1, 1}, {-2, 0}};
        for (int dx = 0; dx < 7; ++dx)
            for (int dy = kCheck[dx][0]; dy <= kCheck[dx][1]; ++dy)
                dc_.SetPixel(x0 + dx, y0 + dy, Slot(23));
        v_.headerHitRects[17] = {hm_.m, y, W - hm_.m, y + hm_.Rh};
        y += hm_.Rh;
        Rule();
    }

private:
    void Label(int x, int top, int h, const std::string& t) {
        dc_.SelectFont(SharedViewFont4);
        dc_.SetTextColor(Slot(30));
        dc_.TextOut(x, top + (h - hm_.Hl) / 2, t);
    }

    // A value right-aligned at right (its rectangle returned).
    plat::Rect ValueRight(int right, int top, int h, int id, const plat::Font& font, int fontH) {
        std::string t;
        int slot;
        v_.FormatDetailValue(&t, &slot, id);
        dc_.SelectFont(font);
        dc_.SetTextColor(Slot(slot));
        const int w = dc_.GetTextExtent(t).cx;
        dc_.TextOut(right - w, top + (h - fontH) / 2, t);
        return plat::Rect{right - w, top, right, top + h};
    }

    void ValueLeft(int left, int top, int h, int id, const plat::Font& font, int fontH) {
        std::string t;
        int slot;
        v_.FormatDetailValue(&t, &slot, id);
        dc_.SelectFont(font);
        dc_.SetTextColor(Slot(slot));
        dc_.TextOut(left, top + (h - fontH) / 2, t);
    }

    // 买一 (17) or 卖一 (27) in the large font: the price, pushed right when it does not fit beside the
    // label, and its volume.
    void BestPriceRow(int code, bool depth) {
        const bool ask = code == 27;
        Label(hm_.m, y, hm_.R1, G(depth ? (ask ? "卖一" : "买一") : (ask ? "卖出" : "买入")));
        std::string t;
        int slot;
        v_.FormatDetailValue(&t, &slot, code - 1);
        dc_.SelectFont(SharedBidAskFont);
        const int w = dc_.GetTextExtent(t).cx;
        int right = hm_.X;
        bool fitted = true;
        if (right - w < 2 * hm_.m + hm_.Wl) {
            right = 2 * hm_.m + hm_.Wl + w;
            fitted = false;
        }
        plat::Rect pr = ValueRight(right, y, hm_.R1, code - 1, SharedBidAskFont, hm_.Hb);
        pr.top = y + (hm_.R1 - hm_.Hb) / 2;
        pr.bottom = pr.top + hm_.Hb;
        v_.headerHitRects[ask ? 4 : 5] = pr;
        ValueLeft(fitted ? hm_.W - hm_.X : right + hm_.m, y, hm_.R1, code + 4, SharedBidAskFont, hm_.Hb);
        y += hm_.R1;
    }

    // A deeper level (2 to 5) of the bids (18..21) or the asks (28..31): price and volume.
    void DepthRow(int code, int level) {
        const bool ask = code >= 28;
        static const char* const kBid[4] = {"买二", "买三", "买四", "买五"};
        static const char* const kAsk[4] = {"卖二", "卖三", "卖四", "卖五"};
        Label(hm_.m, y, hm_.Rh, G(ask ? kAsk[level - 1] : kBid[level - 1]));
        plat::Rect pr = ValueRight(hm_.X, y, hm_.Rh, code - 1, SharedViewFont5, hm_.Hv);
        v_.headerHitRects[ask ? 4 - level : 5 + level] = pr;
        ValueLeft(hm_.W - hm_.X, y, hm_.Rh, code + 4, SharedViewFont5, hm_.Hv);
        y += hm_.Rh;
    }

    // A field in the left or the right half of a row; the row ends after the right half or after the last
    // field.
    void HalfRowItem(int code, bool left, bool last) {
        const int lx = left ? hm_.m : hm_.W - hm_.m - hm_.Wl - 10 * hm_.Wd;
        const int vr = left ? hm_.X : hm_.W - hm_.m;
        Label(lx, y, hm_.Rh, v_.GetDetailLabel(code - 1));
        plat::Rect vr2 = ValueRight(vr, y, hm_.Rh, code - 1, SharedViewFont5, hm_.Hv);
        static const std::pair<int, int> kHits[7] = {{4, 10},  {10, 11}, {6, 12}, {8, 13},
                                                     {37, 14}, {38, 15}, {43, 16}};
        for (auto [c, e] : kHits)
            if (c == code) v_.headerHitRects[e] = vr2;
        if (!left || last) y += hm_.Rh;
    }

    TDrawView& v_;
    plat::Canvas& dc_;
    const HeaderMetrics& hm_;
};

} // namespace

void TDrawView::DrawMsgPage() {
    const std::string tab = CurrentTabCaption();
    if (tab == G("价")) return;
    if (tab == G("资")) PaintBox1Paint();
    for (plat::Rect& r : headerHitRects)
        r = {};
    const int W = std::max(1, Panel1->width());
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    msgImage_ = QImage(W, 600, QImage::Format_RGB32);
    plat::Canvas dc(&msgImage_);
    dc.FillRect({0, 0, W, 600}, Slot(0));
    int y = 0;
    if (info && q && m) {
        dc.SetBkMode(plat::BK_TRANSPARENT);
        const HeaderMetrics hm = MeasureHeader(W);
        HeaderPainter paint(*this, dc, hm);
        paint.Title(info, m);
        if (m->IsIndexClass(info->classIndex) && (m->info.marketType == 0 || m->info.marketType == 6))
            paint.IndexRows();
        else
            paint.DetailItems(q, m->info.marketType);
        paint.Rule();
        if (m->info.marketType == 4 && nativeUnit[0]) paint.UnitRow();
        y = paint.y;
    }
    headerHeight = y;
    if (MsgPage->height() != std::max(y, 1)) {
        MsgPage->resize(W, std::max(y, 1));
        Panel1Resize();
    }
    MsgPage->update();
}

void TDrawView::MsgPagePaint() {
    if (Panel1->isVisibleTo(this)) DrawMsgPage();
}

// ---- hover and clicks

void TDrawView::MsgPageMouseMove(int x, int y) {
    msgMouse_ = {x, y};
    if (HeaderHoverLine.shown) {
        HeaderHoverLine.shown = false;
        if (HeaderHoverLine.owner) HeaderHoverLine.owner->MsgPage->update();
        HeaderHoverLine = HeaderHoverLineData();
    }
    int hit = -1;
    for (int i = 0; i < 18 && hit < 0; ++i) {
        const plat::Rect& r = headerHitRects[i];
        if (r.right > r.left && x >= r.left && x < r.right && y >= r.top && y < r.bottom) hit = i;
    }
    if (hit >= 0) {
        MsgPage->setCursor(Qt::PointingHandCursor);
        if (hit <= 16) {
            const plat::Rect& r = headerHitRects[hit];
            HeaderHoverLine = {r.left, r.bottom - 1, r.right, r.bottom - 1, true, this};
            MsgPage->update();
        }
    } else {
        MsgPage->setCursor(Qt::ArrowCursor);
    }
    plat::PostMessage(Handle(), WM_NCMOUSEMOVE, 0, 0);
}

void TDrawView::MsgPageMouseDown(int button, int x, int y) {
    msgMouse_ = {x, y};
    Activate();
    if (button == 2) {
        const QPoint g = MsgPage->mapToGlobal(QPoint(x, y));
        ShowPopupMenu(g.x(), g.y());
        return;
    }
    if (button != 1) return;
    if (GrapPriceMode == 1) FillOrderPanelFromHeader();
    const plat::Rect& u = headerHitRects[17];
    if (u.right > u.left && PtInRectInclusive(x, y, u)) {
        convertedDisplay = !convertedDisplay;
        PostFrame(WM_RELOAD_ACTIVE_CHART_MSG, 0, 0);
    }
}

void TDrawView::MsgPageDblClick() {
    if (GrapPriceMode == 0)
        FillOrderPanelFromHeader();
    else if (auto& press = GetChartFrameHooks().pressOrderPanelButton)
        press();
}

void TDrawView::FillOrderPanelFromHeader() {
    if (!active) return;
    const QPoint c(msgMouse_.x, msgMouse_.y);
    const STKQUOTE* q = attr.stock.GetQuote();
    const STKINFO* info = attr.stock.GetInfo();
    if (!q || !info) return;
    for (int i = 0; i < 17; ++i) {
        const plat::Rect& r = headerHitRects[i];
        if (!(r.right > r.left && c.x() >= r.left && c.x() < r.right && c.y() >= r.top && c.y() < r.bottom))
            continue;
        uint32_t raw = 0;
        if (i <= 4)
            raw = q->ask[4 - i].price;
        else if (i <= 9)
            raw = q->bid[i - 5].price;
        else {
            const uint32_t fields[7] = {q->prevSettle, q->low,       q->open,     q->high,
                                        q->limitUp,    q->limitDown, q->prevClose};
            raw = fields[i - 10];
        }
        const double price = VZ(raw) / static_cast<double>(info->divisor ? info->divisor : 1);
        if (auto& fill = GetChartFrameHooks().fillOrderPanelWithPrice) fill(attr.stock, price, 0);
        return;
    }
}
