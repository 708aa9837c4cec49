// The K-line chart's bar table page: one row per bar of the chart's series over the chart, opened by the
// 成交明细 hot key and closed with Esc.
#include "chart/Techfm.h"

#include "chart/ChartGrid.h"
#include "chart/ChartText.h"
#include "foundation/UtilData.h"
#include "marketdata/ReferMgr.h"
#include "platform/Window.h"
#include "views/Mvcmdbox.h"

#include <QMouseEvent>

#include <algorithm>
#include <cstdio>

namespace {
int MarketTypeOf(STKPTR s) {
    const TMarketData* m = MarketOf(s);
    return m ? m->info.marketType : 0;
}
} // namespace

void TTechForm::BuildBarTable() {
    if (DrawGrid1) return;
    DrawGrid1 = new TChartGrid(this);
    DrawGrid1->setObjectName(QStringLiteral("DrawGrid1"));
    DrawGrid1->SetColCount(7);
    DrawGrid1->FixedCols = 0;
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetRowCount(2);
    DrawGrid1->SetFixedRows(1);
    DrawGrid1->Options = controls::goRowSelect;
    DrawGrid1->SetScrollBars(controls::ssVertical);
    DrawGrid1->SetDefaultRowHeight(18);
    DrawGrid1->OnDrawCell = [this](controls::TGridBase*, int c, int r, const plat::Rect& rect,
                                   controls::TGridDrawState, plat::Canvas& dc) { DrawGrid1DrawCell(c, r, rect, dc); };
    DrawGrid1->OnLButtonDown = [this](controls::TMsgDrawGrid*, int, int, bool* handled) {
        *handled = false;
        Activate();
    };
    DrawGrid1->OnRButtonDown = [this](controls::TMsgDrawGrid*, int x, int y, bool* handled) {
        *handled = true;
        Activate();
        const QPoint g = DrawGrid1->mapToGlobal(QPoint(x, y));
        ShowPopupMenu(g.x(), g.y());
    };
    DrawGrid1->hide();
}

void TTechForm::LayoutBarTable() {
    if (!DrawGrid1) return;
    DrawGrid1->setGeometry(chartRect.left, chartRect.top, chartRect.right - chartRect.left,
                           chartRect.bottom - chartRect.top);
    // The vertical scroll bar comes with the rows: its room is kept from the start.
    const int w = std::max(1, DrawGrid1->width() - 18);
    // The time column is the widest; the others share the rest.
    const int first = std::max(90, w / 6);
    for (int c = 0; c < 7; ++c)
        DrawGrid1->SetColWidths(c, c == 0 ? first : std::max(40, (w - first) / 6));
}

bool TTechForm::BarTableShown() const {
    return DrawGrid1 && !DrawGrid1->isHidden();
}

void TTechForm::ShowBarTable() {
    if (BarInfoBoxShown()) {
        crosshairOn = false;
        cursorBar = -1;
        ShowBarInfoBox(false);
        RedrawCaptions();
    }
    BuildBarTable();
    attr.viewFlags |= 0x2;
    LayoutBarTable();
    DrawGrid1->SetRowCount(static_cast<int>(barCount) + 1);
    DrawGrid1->SetFixedRows(DrawGrid1->RowCount() > 1 ? 1 : 0);
    DrawGrid1->show();
    DrawGrid1->raise();
    DrawGrid1->FocusCell(0, DrawGrid1->RowCount() - 1);
    DrawGrid1->update();
    DrawGrid1->setFocus();
    if (chartCmdBox) plat::ShowWindow(chartCmdBox->GetHandle(), plat::SW_HIDE);
}

void TTechForm::HideBarTable() {
    if (!DrawGrid1) return;
    attr.viewFlags &= 0xD;
    DrawGrid1->hide();
    DrawGrid1->SetRowCount(2);
    setFocus();
    Redraw();
    if (chartCmdBox) plat::ShowWindow(chartCmdBox->GetHandle(), plat::SW_SHOW);
}

// The grid follows the series while it is shown: a longer series selects its new last row. The fixed row
// is set only when it changes: setting it scrolls the grid back to its first rows.
void TTechForm::RefreshBarTable() {
    const int rows = static_cast<int>(barCount) + 1;
    const bool longer = rows > DrawGrid1->RowCount();
    DrawGrid1->SetRowCount(rows);
    if (DrawGrid1->FixedRows != (rows > 1 ? 1 : 0)) DrawGrid1->SetFixedRows(rows > 1 ? 1 : 0);
    if (longer) DrawGrid1->FocusCell(0, rows - 1);
    DrawGrid1->update();
    if (Panel1 && Panel1->isVisibleTo(this)) Panel1->update();
}

void TTechForm::DrawGrid1DrawCell(int c, int r, const plat::Rect& cell, plat::Canvas& dc) {
    const plat::Color back = r == DrawGrid1->Row() ? Slot(63) : r == 0 ? Slot(33) : r % 2 == 0 ? Slot(62) : Slot(16);
    dc.FillRect({cell.left, cell.top, cell.right + 1, cell.bottom}, back);
    dc.SelectFont(TechSchemeFont(10));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    const int marketType = MarketTypeOf(attr.stock);
    if (r == 0) {
        static const char* const kTitles[7] = {"时间", "开", "高", "低", "收", "成交量", "成交额(万)"};
        const char* title = kTitles[c];
        if (c == 6 && (marketType == 1 || marketType == 4)) title = "持仓量";
        if (c == 6 && marketType == 5) title = "订货量";
        dc.SetTextColor(Slot(21));
        DrawGridCellText(dc, cell, G(title), c == 0 ? 0 : 2);
        return;
    }
    const int b = r - 1;
    if (b < 0 || static_cast<uint32_t>(b) >= barCount) return;
    const BAR& bar = bars[static_cast<size_t>(b)];
    const uint32_t divisor = securityInfo && securityInfo->divisor ? securityInfo->divisor : 1;
    char format[16];
    std::snprintf(format, sizeof format, "%%-8.%df", securityInfo ? securityInfo->decimals : 2);
    char text[64] = {};
    plat::Color colour = Slot(30);
    int align = 2;
    auto price = [&](int32_t p) {
        std::snprintf(text, sizeof text, format, p / double(divisor));
        colour = r == 1 ? Slot(19) : Slot(GetPriceColorIndex(p, bars[static_cast<size_t>(b - 1)].close));
    };
    switch (c) {
    case 0:
        align = 0;
        if (attr.period < CYCLE_DAY || attr.period > CYCLE_ANY_DAYS) {
            const PACKTIME t = ReferMgr().ExchangeToReferPacked(attr.stock.market, bar.time);
            std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", (t >> 16) & 0xF, (t >> 11) & 0x1F,
                          (t >> 6) & 0x1F, t & 0x3F);
        } else {
            std::snprintf(text, sizeof text, "%02d-%02d-%02d", bar.time >> 20, (bar.time >> 16) & 0xF,
                          (bar.time >> 11) & 0x1F);
        }
        break;
    case 1:
        price(bar.open);
        break;
    case 2:
        price(bar.high);
        break;
    case 3:
        price(bar.low);
        break;
    case 4:
        price(bar.close);
        break;
    case 5:
        std::snprintf(text, sizeof text, "%8.0f", bar.volume);
        break;
    default:
        if (marketType == 1 || marketType == 4 || marketType == 5)
            std::snprintf(text, sizeof text, "%u", bar.openInterest);
        else if (marketType == 0 || marketType == 6)
            std::snprintf(text, sizeof text, "%8.2f", bar.amount * 0.0001);
        else if (bar.openInterest)
            std::snprintf(text, sizeof text, "%u", bar.openInterest);
        else
            std::snprintf(text, sizeof text, "%8.0f", static_cast<double>(bar.amount));
        break;
    }
    dc.SetTextColor(colour);
    DrawGridCellText(dc, cell, text, align);
}
