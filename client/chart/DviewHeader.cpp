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

} // namespace

// ---- values and labels

void TDrawView::FormatDetailValue(std::string* text, int* colorSlot, int id) {
    *text = "---";
    *colorSlot = 19;
    const STKINFO* info = attr.stock.GetInfo();
    const STKQUOTE* q = attr.stock.GetQuote();
    const TMarketData* m = MarketOf(attr.stock);
    if (!info || !q || !m || id < 0 || id >= 52) return;
    const int d = convertedDisplay ? unitDecimals : info->decimals;
    const double f = convertedDisplay ? priceFactor : 1.0;
    const double u = info->volumeUnit ? info->volumeUnit : 1;
    const double D = info->divisor ? info->divisor : 1;
    const int32_t R = static_cast<int32_t>(GetRefPrice(info));
    const std::string pf = PriceFormat(d);
    const int type = m->info.marketType;
    const bool index = m->IsIndexClass(info->classIndex);
    const int32_t last = VZ(q->last);
    auto priceItem = [&](uint32_t field) {
        const int32_t p = VZ(field);
        if (p == 0) return;
        *text = Fmt(pf.c_str(), p * f / D);
        *colorSlot = GetPriceColorIndex(p, R);
    };
    auto valueAgainstRef = [&](double value, const char* format) {
        if (value == 0) return;
        *text = Fmt(format, value);
        *colorSlot = GetPriceColorIndex(static_cast<int32_t>(value * D), R);
    };
    auto bookSums = [&](double* bid, double* ask) {
        *bid = *ask = 0;
        if (index) return;
        for (int i = 0; i < 5; ++i) {
            *bid += q->bid[i].volume;
            *ask += q->ask[i].volume;
        }
    };
    switch (id) {
    case 0:
        priceItem(q->last);
        return;
    case 1: {
        if (last == 0) return;
        double value = 0;
        std::string format = pf;
        if (type == 1 || type == 5) {
            int32_t s = VZ(q->settle);
            if (s == 0) s = VZ(q->average);
            if (s == 0) return;
            value = s * f / D;
            if (DeliveryMarket(m) && CodeStarts0401(info) && VZ(q->settle) % 100 != 0) format = "%.2f";
        } else if (type == 0 || type == 6) {
            value = ScaleRatioToRef(q->volume, q->amount, last / D) * f;
        } else if (trendAgent != -1) {
            value = CDataAgent::GetAvgPrice(trendAgent, D) * f;
        }
        valueAgainstRef(value, format.c_str());
        return;
    }
    case 2:
        if (last == 0) return;
        *text = Fmt(pf.c_str(), (last - R) * f / D);
        *colorSlot = GetPriceColorIndex(last, R);
        return;
    case 3:
        priceItem(q->prevSettle);
        return;
    case 4:
        if (last == 0) return;
        *colorSlot = GetPriceColorIndex(last, R);
        if (R != 0) *text = Fmt("%.2f%%", (last - R) * 100.0 / R);
        return;
    case 5:
        priceItem(q->open);
        return;
    case 6:
        if (q->volume != 0) {
            *text = Fmt("%.0f", q->volume / u);
            *colorSlot = 32;
        } else {
            *text = "0";
        }
        return;
    case 7:
        priceItem(q->high);
        return;
    case 8:
        if (q->lastVolume != 0) {
            *text = Fmt("%.0f", q->lastVolume / u);
            *colorSlot = 32;
        } else {
            *text = "0";
        }
        return;
    case 9:
        priceItem(q->low);
        return;
    case 10:
        if (type == 1 || type == 4 || type == 5) {
            if (q->openInterest == 0) return;
            *text = Fmt("%.0f", static_cast<double>(q->openInterest));
            *colorSlot = 32;
        } else {
            *text = AmountText(q->amount);
            if (*text != "---") *colorSlot = 32;
        }
        return;
    case 11: {
        double v = 0;
        if (type == 1 || type == 4 || type == 5) {
            if (GetQuoteColumnValue(attr.stock, COL_OI_CHANGE, &v)) {
                *text = Fmt("%.0f", v);
                *colorSlot = 32;
            }
        } else if (GetQuoteColumnValue(attr.stock, COL_VOLUME_RATIO, &v)) {
            *text = Fmt("%.2f", v);
        }
        return;
    }
    case 12:
    case 13: {
        *colorSlot = id == 12 ? 20 : 18;
        *text = "0";
        if (trendAgent == -1 || trendAgent >= g_DataAgents.GetCount()) return;
        const CDataAgent& a = g_DataAgents.GetData()[trendAgent];
        const double v = id == 12 ? a.buyVolume : a.sellVolume;
        if (v > 0) *text = Fmt("%.0f", v / u);
        return;
    }
    case 14:
    case 15: {
        double B, A;
        bookSums(&B, &A);
        *colorSlot = GetPriceColorIndex(static_cast<int32_t>(B), static_cast<int32_t>(A));
        if (id == 15)
            *text = Fmt("%.0f", (B - A) / u);
        else if (B + A != 0)
            *text = Fmt("%+.2f%%", (B - A) * 100 / (B + A));
        return;
    }
    default:
        break;
    }
    if (id >= 16 && id <= 20) {
        if (!index) priceItem(q->bid[id - 16].price);
        return;
    }
    if (id >= 26 && id <= 30) {
        if (!index) priceItem(q->ask[id - 26].price);
        return;
    }
    if ((id >= 21 && id <= 25) || (id >= 31 && id <= 35)) {
        if (index) return;
        const uint32_t v = id <= 25 ? q->bid[id - 21].volume : q->ask[id - 31].volume;
        *text = Fmt("%.0f", v / u);
        *colorSlot = 32;
        return;
    }
    const STKBONDINFO* bond = BondInfoOf(attr.stock);
    const int classCode = m->ClassCode(info->classIndex);
    const int32_t priced = last ? last : R;
    switch (id) {
    case 36:
        priceItem(q->limitUp);
        return;
    case 37:
        priceItem(q->limitDown);
        return;
    case 42:
        priceItem(q->prevClose);
        return;
    case 43:
    case 44: {
        *colorSlot = 32;
        const int32_t close = VZ(q->prevClose);
        if (!m->HasFinance() || !m->finance || (last == 0 && close == 0)) return;
        const STKFINANCE& fin = m->finance[attr.stock.index];
        const double per = id == 43 ? fin.estEarningsPerShare : fin.netAssetsPerShare;
        if (per > 0) *text = Fmt("%.2f", (last ? last : close) / D / per);
        return;
    }
    case 45: {
        *colorSlot = 32;
        if (!m->HasFinance() || !m->finance) return;
        const float shares = m->finance[attr.stock.index].floatShares;
        if (shares > 0) *text = Fmt("%.2f%%", q->volume / (shares * 100.0));
        return;
    }
    case 46: {
        const std::string short4 = m->ShortName();
        if (type == 1 && strncasecmp(short4.c_str(), "ZJS", 3) == 0) {
            if (trendAgent == -1) return;
            const double p = CDataAgent::GetAvgPrice(trendAgent, D) * f;
            *text = Fmt(pf.c_str(), p);
            *colorSlot = GetPriceColorIndex(static_cast<int32_t>(p * D), R);
            return;
        }
        FormatDetailValue(text, colorSlot, 1);
        return;
    }
    case 47:
        *colorSlot = 32;
        if (classCode == 102 && bond)
            *text = Fmt("%.4f", CalcNotionalBondYield(*bond, priced / D) * 100);
        else if (bond && priced != 0)
            *text = Fmt("%.4f", CalcBondYieldToday(*bond, priced / D) * 100);
        return;
    case 48:
        *colorSlot = 32;
        if (bond) *text = Fmt("%.2f", bond->accrued * f);
        return;
    case 49:
        *colorSlot = 32;
        if (bond && priced != 0) *text = Fmt(pf.c_str(), priced * f / D + bond->accrued);
        return;
    case 50: {
        if (!bond || (classCode != 102 && priced == 0)) return;
        auto yield = [&](double p) {
            return classCode == 102 ? CalcNotionalBondYield(*bond, p) : CalcBondYieldToday(*bond, p);
        };
        const double y1 = yield(priced / D), y0 = yield(R / D);
        if (std::fabs(y1 - y0) >= 1e-6) {
            *text = Fmt("%+.3f", (y1 - y0) * 1e4 * f);
            *colorSlot = y1 > y0 ? 20 : 18;
        } else {
            *text = "0.000";
            *colorSlot = 19;
        }
        return;
    }
    case 51:
        *text = AmountText(q->amount);
        if (*text != "---") *colorSlot = 32;
        return;
    default:
        return;
    }
}

std::string TDrawView::GetDetailLabel(int id) {
    static const char* const kLabels[52] = {
        "最新", "均价", "涨跌", "昨结", "幅度", "开盘", "总手", "最高", "现手", "最低", "金额",
        "量比", "外盘", "内盘", "委比", "委差", "买一", "买二", "买三", "买四", "买五", "",
        "",     "",     "",     "",     "卖一", "卖二", "卖三", "卖四", "卖五", "",     "",
        "",     "",     "",     "涨停", "跌停", "买均", "卖均", "",     "",     "昨收", "市盈",
        "市净", "换手", "均价", "利率", "利息", "全价", "±BP",  "金额"};
    if (id < 0 || id >= 52) return "";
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
            if (DeliveryMarket(m) && CodeStarts0401(info) && q && VZ(q->settle) % 100 != 0)
                return G("交割(估)");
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
    bigVolume = cfg->GetInt(CFG_DEFUI, "UI", "BVEnabled", 0);
    if (bigVolume != 0) bigVolume = cfg->GetInt(CFG_DEFUI, "UI", "BigVol", 0);
}

// ---- the header

namespace {

struct HeaderMetrics {
    int Wl, Hl, Wd, Hv, Hb, Hbf, Htitle, m, X, Rh, R1, W;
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
        // Title.
        std::string code(info->code, strnlen(info->code, sizeof(info->code)));
        if (m->tradeCodes) {
            const STKTRADECODE* tc = attr.stock.GetTradeCode();
            if (tc && tc->code[0]) code.assign(tc->code, strnlen(tc->code, sizeof(tc->code)));
        }
        const std::string name(info->name, strnlen(info->name, sizeof(info->name)));
        const bool codeOnly = m->IsClass110To112(info->classIndex) || m->IsClass211(info->classIndex);
        const std::string title = codeOnly ? code : name + "(" + code + ")";
        dc.SelectFont(SharedViewFont3);
        dc.SetTextColor(Slot(23));
        const plat::Size ts = dc.GetTextExtent(title);
        TextOutAA(&dc, (W - ts.cx) / 2, 2, title.c_str(), static_cast<int>(title.size()));
        y = ts.cy + 4;
        dc.FillRect({0, y, W, y + 1}, Slot(13));
        y += 1;
        auto label = [&](int x, int top, int h, const std::string& t) {
            dc.SelectFont(SharedViewFont4);
            dc.SetTextColor(Slot(30));
            dc.TextOut(x, top + (h - hm.Hl) / 2, t);
        };
        // A value right-aligned at right (its rectangle returned).
        auto valueRight = [&](int right, int top, int h, int id, const plat::Font& font, int fontH) {
            std::string t;
            int slot;
            FormatDetailValue(&t, &slot, id);
            dc.SelectFont(font);
            dc.SetTextColor(Slot(slot));
            const int w = dc.GetTextExtent(t).cx;
            dc.TextOut(right - w, top + (h - fontH) / 2, t);
            return plat::Rect{right - w, top, right, top + h};
        };
        auto valueLeft = [&](int left, int top, int h, int id, const plat::Font& font, int fontH) {
            std::string t;
            int slot;
            FormatDetailValue(&t, &slot, id);
            dc.SelectFont(font);
            dc.SetTextColor(Slot(slot));
            dc.TextOut(left, top + (h - fontH) / 2, t);
        };
        if (m->IsIndexClass(info->classIndex) && (m->info.marketType == 0 || m->info.marketType == 6)) {
            static const std::pair<const char*, int> rows[9] = {
                {"最新指数", 0}, {"指数涨跌", 2}, {"涨跌幅度", 4}, {"昨日收盘", 3}, {"今日开盘", 5},
                {"今日最高", 7}, {"今日最低", 9}, {"总成交量", 6}, {"总成交额", 10}};
            for (const auto& [text, id] : rows) {
                label(hm.m, y, hm.Rh, G(text));
                valueRight(2 * hm.m + 2 * hm.Wl + 10 * hm.Wd, y, hm.Rh, id, SharedViewFont5, hm.Hv);
                y += hm.Rh;
            }
        } else {
            const int type = m->info.marketType;
            auto levelsNonZero = [&](const BOOKLEVEL* l) {
                for (int i = 1; i < 5; ++i)
                    if (l[i].price || l[i].volume) return true;
                return false;
            };
            bool depth = type == 0 || type == 6;
            if (type == 1 || type == 5) depth = levelsNonZero(q->bid) || levelsNonZero(q->ask);
            const bool three =
                (!q->bid[3].price && !q->bid[3].volume && !q->bid[4].price && !q->bid[4].volume) ||
                (!q->ask[3].price && !q->ask[3].volume && !q->ask[4].price && !q->ask[4].volume);
            bool left = true;
            int prevGroup = -1;
            const uint8_t* items = attr.detailItems;
            int count = 0;
            while (count < 128 && items[count])
                ++count;
            for (int k = 0; k < count; ++k) {
                const int code = items[k];
                const int group = GetDetailItemGroup(code);
                if (k > 0 && group != prevGroup) {
                    if (!left) {
                        y += hm.Rh;
                        left = true;
                    }
                    dc.FillRect({0, y, W, y + 1}, Slot(13));
                    y += 1;
                    left = true;
                }
                prevGroup = group;
                if (code == 17 || code == 27) {
                    const bool ask = code == 27;
                    label(hm.m, y, hm.R1, G(depth ? (ask ? "卖一" : "买一") : (ask ? "卖出" : "买入")));
                    std::string t;
                    int slot;
                    FormatDetailValue(&t, &slot, code - 1);
                    dc.SelectFont(SharedBidAskFont);
                    const int w = dc.GetTextExtent(t).cx;
                    int right = hm.X;
                    bool fitted = true;
                    if (right - w < 2 * hm.m + hm.Wl) {
                        right = 2 * hm.m + hm.Wl + w;
                        fitted = false;
                    }
                    plat::Rect pr = valueRight(right, y, hm.R1, code - 1, SharedBidAskFont, hm.Hb);
                    pr.top = y + (hm.R1 - hm.Hb) / 2;
                    pr.bottom = pr.top + hm.Hb;
                    headerHitRects[ask ? 4 : 5] = pr;
                    valueLeft(fitted ? W - hm.X : right + hm.m, y, hm.R1, code + 4, SharedBidAskFont, hm.Hb);
                    y += hm.R1;
                    left = true;
                    continue;
                }
                if ((code >= 18 && code <= 21) || (code >= 28 && code <= 31)) {
                    const bool ask = code >= 28;
                    const int level = code - (ask ? 27 : 17); // 1 to 4: levels 2 to 5
                    if (!depth || (three && level > 2)) continue;
                    static const char* const kBid[4] = {"买二", "买三", "买四", "买五"};
                    static const char* const kAsk[4] = {"卖二", "卖三", "卖四", "卖五"};
                    label(hm.m, y, hm.Rh, G(ask ? kAsk[level - 1] : kBid[level - 1]));
                    plat::Rect pr = valueRight(hm.X, y, hm.Rh, code - 1, SharedViewFont5, hm.Hv);
                    headerHitRects[ask ? 4 - level : 5 + level] = pr;
                    valueLeft(W - hm.X, y, hm.Rh, code + 4, SharedViewFont5, hm.Hv);
                    y += hm.Rh;
                    left = true;
                    continue;
                }
                if (code == 39 || code == 40) {
                    label(hm.m, y, hm.Rh, GetDetailLabel(code - 1));
                    valueRight(hm.X, y, hm.Rh, code - 1, SharedViewFont5, hm.Hv);
                    valueRight(W - hm.m, y, hm.Rh, code + 1, SharedViewFont5, hm.Hv);
                    y += hm.Rh;
                    left = true;
                    continue;
                }
                const int lx = left ? hm.m : W - hm.m - hm.Wl - 10 * hm.Wd;
                const int vr = left ? hm.X : W - hm.m;
                label(lx, y, hm.Rh, GetDetailLabel(code - 1));
                plat::Rect vr2 = valueRight(vr, y, hm.Rh, code - 1, SharedViewFont5, hm.Hv);
                static const std::pair<int, int> kHits[7] = {{4, 10},  {10, 11}, {6, 12}, {8, 13},
                                                             {37, 14}, {38, 15}, {43, 16}};
                for (auto [c, e] : kHits)
                    if (c == code) headerHitRects[e] = vr2;
                if (left) {
                    if (k == count - 1) y += hm.Rh;
                } else {
                    y += hm.Rh;
                }
                left = !left;
            }
        }
        dc.FillRect({0, y, W, y + 1}, Slot(13));
        y += 1;
        if (m->info.marketType == 4 && nativeUnit[0]) {
            dc.FillRect({0, y, W, y + hm.Rh}, Slot(63));
            label(hm.m, y, hm.Rh, G("单位"));
            dc.SelectFont(SharedViewFont4);
            dc.SetTextColor(Slot(30));
            const int wn = dc.GetTextExtent(nativeUnit).cx, wc = dc.GetTextExtent(convertedUnit).cx;
            dc.TextOut(W - hm.m - wn, y + (hm.Rh - hm.Hl) / 2, nativeUnit);
            dc.TextOut(hm.X - wc, y + (hm.Rh - hm.Hl) / 2, convertedUnit);
            const int activeLeft = convertedDisplay ? hm.X - wc : W - hm.m - wn;
            const int x0 = activeLeft - 14, y0 = y + hm.Rh / 2 - 1;
            static const int kCheck[7][2] = {{0, 2}, {1, 3}, {2, 4}, {1, 3}, {0, 2}, {-1, 1}, {-2, 0}};
            for (int dx = 0; dx < 7; ++dx)
                for (int dy = kCheck[dx][0]; dy <= kCheck[dx][1]; ++dy)
                    dc.SetPixel(x0 + dx, y0 + dy, Slot(23));
            headerHitRects[17] = {hm.m, y, W - hm.m, y + hm.Rh};
            y += hm.Rh;
            dc.FillRect({0, y, W, y + 1}, Slot(13));
            y += 1;
        }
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
