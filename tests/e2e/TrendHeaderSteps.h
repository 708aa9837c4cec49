// Steps of the end-to-end tests that take prices from an intraday chart's quote header: the contract
// clicked in the futures list and shown as its intraday chart (走势图 of the tool bar), the pane enlarged
// (F7) with its quote header beside the chart (信息窗口 of the pane's menu when the pane hides it).
#pragma once

#include "E2eHarness.h"
#include "TradingSteps.h"

#include "chart/Dynform.h"
#include "mainframe/Mainform.h"
#include "trading/orders/ContractTable.h"
#include "trading/orders/OrderPrices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <string>

namespace e2e::trading {

inline TRendForm* TrendPaneOf(e2e::Driver& d, const STKPTR& s) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* t = dynamic_cast<TRendForm*>(p);
            t && t->isVisible() && t->attr.stock.market == s.market && t->attr.stock.index == s.index)
            return t;
    return nullptr;
}

// The header's price cell (hit rectangle 4 the ask 1, 5 the bid 1) lies inside the header as it shows.
inline bool QuoteCellShown(TRendForm* v, int cell = 4) {
    const plat::Rect& r = v->headerHitRects[cell];
    return v->Panel1->isVisible() && v->MsgPage->isVisible() && r.right > r.left && r.bottom > r.top &&
           r.bottom <= v->MsgPage->height() && r.bottom <= v->Panel1->height() &&
           v->MsgPage->mapTo(v, QPoint(0, r.bottom)).y() < v->height();
}

// The centre of a header cell in the header's coordinates.
inline QPoint QuoteCellCentre(e2e::Driver& d, TRendForm* v, int cell) {
    return d.Ui([&] {
        const plat::Rect& r = v->headerHitRects[cell];
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    });
}

// The contract's intraday chart, enlarged, its quote header showing the ask 1; null (with a failure) when
// it does not come.
inline TRendForm* OpenTrendWithQuoteHeader(e2e::Driver& d, TMFrame* frame, const std::string& contract) {
    TReport* list = ClickTheContractInTheQuoteList(d, contract);
    if (!list) return nullptr;
    const STKPTR security = d.Ui([&] { return FindContract(contract.c_str())->Security; });
    if (!d.WaitFor("the list's security is the contract",
                   [&] { return list->attr.stock.index == security.index; }))
        return nullptr;
    const QRect trend = d.Ui([&] { return frame->ToolBar1->Find("CycleTrend")->rect; });
    if (trend.isEmpty()) return nullptr;
    d.Click(frame->ToolBar1, trend.center());
    TRendForm* v = nullptr;
    if (!d.WaitFor("the contract's intraday chart with its quote", [&] {
            v = TrendPaneOf(d, security);
            return v && v->ready && ReadQuotePrices(security).ask1 > 0;
        }))
        return nullptr;
    // 窗口缩放 (F7) gives the pane the page, and its quote header room beside the chart.
    d.Key(v, Qt::Key_F7);
    if (!d.WaitFor("the pane enlarged", [&] { return v->width() > frame->width() / 2; })) return nullptr;
    if (!d.Ui([&] { return v->Panel1->isVisibleTo(v); })) {
        // The pane hides its information panel: 信息窗口 of its context menu shows it.
        // A right click, as the window system reports it: the pane's context-menu event.
        d.Ui([&] {
            const QPoint at(v->width() / 3, v->height() / 2);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, v->mapToGlobal(at));
            QApplication::sendEvent(v, &menuEvent);
            return 0;
        });
        QMenu* menu = nullptr;
        if (!d.WaitFor("the chart's menu", [&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            }))
            return nullptr;
        const QRect item = d.Ui([&] {
            for (QAction* a : menu->actions())
                if (a->objectName() == "N5") return menu->actionGeometry(a);
            return QRect();
        });
        EXPECT_FALSE(item.isEmpty()) << "信息窗口 in the chart's menu";
        if (item.isEmpty()) return nullptr;
        d.ClickLater(menu, item.center());
        if (!d.WaitFor("the information panel", [&] { return v->Item("N5")->isChecked(); })) return nullptr;
    }
    if (!d.WaitFor("the header's ask 1 shown", [&] { return QuoteCellShown(v); })) {
        ADD_FAILURE() << d.SaveShot(frame, "chart_price_no_header") << d.Ui([&] {
            return "panel " + std::to_string(v->Panel1->width()) + " pane " + std::to_string(v->width()) +
                   " checked " + std::to_string(v->Item("N5")->isChecked()) + " visible " +
                   std::to_string(v->Panel1->isVisible()) + " msg " + std::to_string(v->MsgPage->height()) +
                   " rect " + std::to_string(v->headerHitRects[4].top) + "-" +
                   std::to_string(v->headerHitRects[4].bottom);
        });
        return nullptr;
    }
    return v;
}

} // namespace e2e::trading
