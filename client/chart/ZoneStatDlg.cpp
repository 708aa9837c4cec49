/*
 * Shows the figures of a bar interval in a read-only grid and lets arrow buttons move either end.
 * The constructor builds the widgets and runs Recalculate, which shows both ends, converts them to
 * exchange time, computes the statistics and posts the interval found to the chart. start_ and
 * end_ thus change zone: reference time when Recalculate begins, exchange time when it returns.
 * Step relies on this: it moves an end by bar index from the last statistics, turns both times
 * back to reference time and recalculates.
 */
#include "chart/ZoneStatDlg.h"

#include "chart/Techfm.h"
#include "marketdata/MarketData.h"
#include "marketdata/ReferMgr.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cstdio>

namespace {
QString Qs(const char* utf8) {
    return QString::fromUtf8(utf8);
}
std::string Format(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}
} // namespace

// The end comes before the start and both are uint32_t, so swapped arguments would compile. Both
// must be in reference time, because Recalculate converts them.
TZoneStatDlg::TZoneStatDlg(QWidget* owner, plat::WndHandle chart, const uint32_t* barCount, uint32_t end,
                           uint32_t start, const BAR* bars, uint8_t agentKind, STKPTR stock)
    : QDialog(owner), chart_(chart), barCount_(barCount), bars_(bars), kind_(agentKind), stock_(stock),
      start_(start), end_(end) {
    const STKINFO* info = stock.GetInfo();
    setWindowTitle(QString::fromStdString(plat::GbkToUtf8(info ? info->name : "")) + Qs(" 区间统计"));
    setFixedSize(308, 308);
    auto* grid = new QGridLayout(this);
    auto endRow = [&](int row, const char* caption, QLineEdit** edit, int which) {
        grid->addWidget(new QLabel(Qs(caption), this), row, 0);
        *edit = new QLineEdit(this);
        (*edit)->setReadOnly(true);
        grid->addWidget(*edit, row, 1);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        up->setObjectName(which ? "end up" : "start up");
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        down->setObjectName(which ? "end down" : "start down");
        connect(up, &QToolButton::clicked, this, [this, which] { Step(which, true); });
        connect(down, &QToolButton::clicked, this, [this, which] { Step(which, false); });
        grid->addWidget(up, row, 2);
        grid->addWidget(down, row, 3);
    };
    endRow(0, "起始时间", &startEdit, 0);
    endRow(1, "结束时间", &endEdit, 1);
    static const char* kCaptions[10] = {"期初价", "最高价",   "最低价",   "期末价",   "成交量",
                                        "成交额", "加权均价", "区间涨幅", "区间振幅", "区间换手"};
    for (int i = 0; i < 10; ++i) {
        auto* label = new QLabel(Qs(kCaptions[i]), this);
        if (i == 5) amountLabel = label;
        if (i == 9) turnoverLabel = label;
        figures[i] = new QLineEdit(this);
        figures[i]->setReadOnly(true);
        grid->addWidget(label, 2 + i, 0);
        grid->addWidget(figures[i], 2 + i, 1);
        // Turnover needs the finance records of the security's market (the stock markets carry them).
        if (i == 9 && !Finance(false)) label->hide(), figures[i]->hide();
    }
    // The interval's length in bars: "分析周期  共12个".
    grid->addWidget(new QLabel(Qs("分析周期"), this), 12, 0);
    countLabel = new QLabel(Qs("共0个"), this);
    grid->addWidget(countLabel, 12, 1);
    auto* close = new QPushButton(Qs("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(close, 12, 2, 1, 2);
    // Last, because it writes to the labels and fields created above.
    Recalculate();
}

void TZoneStatDlg::Recalculate() {
    // A packed time holds the year from bit 20, the month in bits 16 to 19, the day in 11 to 15,
    // the hour in 6 to 10 and the minute in 0 to 5: 0x7E837A5E reads 2024-03-15 09:30. Kinds from
    // 7 up show the date alone.
    auto timeText = [this](uint32_t t) {
        char b[32];
        if (kind_ < 7)
            std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u", t >> 20, (t >> 16) & 0xF, (t >> 11) & 0x1F,
                          (t >> 6) & 0x1F, t & 0x3F);
        else
            std::snprintf(b, sizeof b, "%04u-%02u-%02u", t >> 20, (t >> 16) & 0xF, (t >> 11) & 0x1F);
        return QString::fromLatin1(b);
    };
    // The texts are set before the conversion below overwrites both times.
    startEdit->setText(timeText(start_));
    endEdit->setText(timeText(end_));
    // Shown in the reference zone, looked up in the exchange's.
    start_ = ZoneEndToExchange(stock_.market, start_);
    end_ = ZoneEndToExchange(stock_.market, end_);
    const STKINFO* info = stock_.GetInfo();
    const int marketType =
        stock_.market < MarketTable.count ? MarketTable.markets[stock_.market]->info.marketType : 0;
    stats = ComputeZoneStats(bars_, *barCount_, start_, end_, kind_, info ? info->divisor : 1, marketType);
    // A negative first means there are no statistics: the figures are emptied and the chart gets
    // no message.
    if (stats.first < 0) {
        countLabel->setText(Qs("共0个"));
        for (QLineEdit* f : figures)
            f->clear();
        return;
    }
    // The chart gets the interval's two times by value.
    plat::PostMessage(chart_, WM_ZONE_STAT_RANGE, stats.foundStart, stats.foundEnd);
    countLabel->setText(Qs("共") + QString::number(stats.count) + Qs("个"));
    char priceFormat[16];
    // The doubled percent sign survives as one, so 2 decimals give the format %.2f.
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", info ? info->decimals : 2);
    auto set = [this](int i, const std::string& text) { figures[i]->setText(QString::fromStdString(text)); };
    set(0, Format(priceFormat, stats.open));
    set(1, Format(priceFormat, stats.high));
    set(2, Format(priceFormat, stats.low));
    set(3, Format(priceFormat, stats.close));
    set(4, marketType == 2 ? "" : Format("%.0f", stats.volume));
    if (marketType == 1 || marketType == 4) {
        amountLabel->setText(Qs("仓差"));
        set(5, Format("%.0f", stats.interestChange));
    } else if (marketType == 2) {
        set(5, "");
    } else if (marketType == 5) {
        set(5, Format("%.0f", stats.amount));
    } else {
        // The largest unit that fits is used: 350000000 is at least 1e8 and prints 3.50 with that
        // unit's suffix. The suffixes are GBK bytes, hence the conversion before the text reaches
        // Qt.
        const double a = stats.amount;
        set(5, plat::GbkToUtf8(a >= 1e12  ? Format("%.2f\xcd\xf2\xd2\xda", a * 1e-12)
                               : a >= 1e8 ? Format("%.2f\xd2\xda", a * 1e-8)
                               : a >= 1e4 ? Format("%.2f\xcd\xf2", a * 1e-4)
                                          : Format("%8.2f", a)));
    }
    set(6, marketType == 2 || !stats.hasAverage ? "" : Format(priceFormat, stats.average));
    set(7, Format("%+.2f%%", stats.change));
    set(8, Format("%.2f%%", stats.amplitude));
    // Turnover: the volume over the floating shares; a security without them keeps the field's text.
    if (const STKFINANCE* f = Finance(true)) set(9, Format("%.2f%%", stats.volume / f->floatShares));
}

// Points into the market's finance table, which is indexed like its securities. Asking for
// floating shares also rejects a record with 0 of them, so the turnover division has a nonzero
// divisor.
const STKFINANCE* TZoneStatDlg::Finance(bool withFloatShares) const {
    if (stock_.market >= MarketTable.count || !MarketTable.markets[stock_.market]) return nullptr;
    const TMarketData* m = MarketTable.markets[stock_.market].get();
    if (!m->finance || stock_.index >= m->count) return nullptr;
    const STKFINANCE* f = &m->finance[stock_.index];
    return !withFloatShares || f->floatShares != 0 ? f : nullptr;
}

bool TZoneStatDlg::Step(int which, bool up) {
    if (stats.first < 0 || stats.last < 0) return false;
    int32_t first = stats.first, last = stats.last;
    if (which == 0) {
        // At least one bar must separate the ends: with first 4 and last 6 the start may go to 5,
        // but not on to 6.
        if (up ? first + 1 >= last : first == 0) return false;
        first += up ? 1 : -1;
        start_ = bars_[first].time;
    } else {
        if (up ? static_cast<uint32_t>(last + 1) >= *barCount_ : first >= last - 1) return false;
        last += up ? 1 : -1;
        end_ = bars_[last].time;
    }
    // Both are converted although one moved: the other still holds the exchange time left by the
    // last Recalculate, which would otherwise convert it twice.
    start_ = ReferMgr().ExchangeToReferPacked(stock_.market, start_);
    end_ = ReferMgr().ExchangeToReferPacked(stock_.market, end_);
    Recalculate();
    return true;
}
