// Steps of the end-to-end tests of the price alarms: the alarm list from the 工具 menu, an alarm added
// through it (the security picked by its code in the picker's keyboard search, the condition dialog that
// comes up for it), the triggered-alarm window that a crossed limit brings up, and an alarm fired on the
// futures list's first row.
#pragma once

#include "E2eHarness.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "controls/Xpstringgrid.h"
#include "info/Alarm.h"
#include "info/AlarmUi.h"
#include "info/Alarmform.h"
#include "info/Alarmodi.h"
#include "info/Alarmwindow.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "quotelist/Reptform.h"
#include "quotelist/Smtkb.h"

#include <QApplication>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <string>

namespace e2e::alarms {

// 工具 > 行情预警 > 预警设置: the alarm list, shown (null, with a failure, when it does not come).
inline TAlartfm* OpenAlarmList(e2e::Driver& d, TMFrame* f) {
    TAlartfm* form = nullptr;
    if (!d.ChooseMenuItem(f, {"工具", "行情预警(&W)", "预警设置"})) return nullptr;
    d.WaitFor("the alarm list", [&] { return (form = g_AlarmForm) && form->isVisible(); });
    return form;
}

// In the alarm list: 添加, the security's code typed in the picker through the keyboard search, and the
// condition dialog that comes up for it (null, with a failure, when it does not).
inline TModifyAlert* AddThroughTheAlarmList(e2e::Driver& d, TAlartfm* form, const std::string& code) {
    d.ClickLater(form->BAdd);
    QWidget* picker = nullptr;
    if (!d.WaitFor("the security picker", [&] {
            picker = QApplication::activeModalWidget();
            return picker && picker->windowTitle() == QStringLiteral("选择商品");
        }))
        return nullptr;
    d.SaveShot(picker, "security_picker");
    // The code typed in the picker goes through the keyboard search, whose Enter picks it.
    auto* tree = d.Ui([&] { return picker->findChild<QWidget*>("XPTreeView1"); });
    EXPECT_NE(tree, nullptr);
    if (!tree) return nullptr;
    d.Click(tree);
    d.TypeLater(tree, QString::fromStdString(code.substr(0, 1)));
    TSmartKB* kb = nullptr;
    if (!d.WaitFor("the keyboard search over the picker", [&] {
            kb = KeyboardSearchPopup();
            return kb && kb->isVisible();
        }))
        return nullptr;
    // It comes up at the lower right corner of the picker it serves, not of the main window.
    EXPECT_TRUE(d.Ui([&] { return picker->frameGeometry().contains(kb->frameGeometry().bottomRight()); }))
        << "the search at " << d.Ui([&] { return kb->frameGeometry().bottomRight().x(); }) << ","
        << d.Ui([&] { return kb->frameGeometry().bottomRight().y(); }) << ", the picker's lower right corner at "
        << d.Ui([&] { return picker->frameGeometry().bottomRight().x(); }) << ","
        << d.Ui([&] { return picker->frameGeometry().bottomRight().y(); });
    d.Type(kb->Edit1, QString::fromStdString(code.substr(1)));
    d.Key(kb->Edit1, Qt::Key_Return);
    TModifyAlert* dlg = nullptr;
    d.WaitFor("the condition dialog", [&] {
        dlg = dynamic_cast<TModifyAlert*>(QApplication::activeModalWidget());
        return dlg != nullptr;
    });
    return dlg;
}

// The triggered-alarm window showing an alarm as fired at a price limit; null when it does not come within
// the time.
inline TAlarmWin* WaitForTheTriggeredAlarm(e2e::Driver& d, int timeoutMs = 90000) {
    TAlarmWin* win = nullptr;
    if (!d.WaitFor(
            "the triggered-alarm window after the price crossed a limit",
            [&] { return (win = g_AlarmWin) && win->isVisible() && !win->AlarmGrid->Cells(3, 1).isEmpty(); },
            timeoutMs))
        return nullptr;
    const QString reason = d.Ui([&] { return win->AlarmGrid->Cells(3, 1); });
    EXPECT_TRUE(reason == QStringLiteral("超过价格上限") || reason == QStringLiteral("低于价格下限"))
        << reason.toStdString();
    return win;
}


inline TReport* FuturesList(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes()) {
        auto* r = dynamic_cast<TReport*>(p);
        if (!r || !r->isVisible() || !r->currentBlock || r->rowCount < 1) continue;
        const int m = r->currentBlock->market;
        if (m >= 0 && m < GetMarketCount() && MarketTable.markets[m]->info.marketType == MARKET_TYPE_FUTURES)
            return r;
    }
    return nullptr;
}

// The security of the first row of a futures list with a price, its code, price and decimals.
struct PricedRow {
    STKPTR stock;
    std::string code;
    double price = 0;
    int decimals = 0;
};

inline bool WaitForAPricedFuturesRow(e2e::Driver& d, PricedRow* out) {
    return d.WaitFor("a futures list with a priced first row", [&] {
        TReport* list = FuturesList(d);
        if (!list) return false;
        const ReportRow& row = list->rows[0];
        out->stock = STKPTR(row.market, row.cls, row.index);
        const STKINFO* info = out->stock.GetInfo();
        const STKQUOTE* q = out->stock.GetQuote();
        if (!info || !q || q->last == 0) return false;
        out->code = std::string(info->code, strnlen(info->code, sizeof info->code));
        out->price = double(q->last) / info->divisor;
        out->decimals = info->decimals;
        return true;
    });
}

// The upper and lower price limits half a price step (or steps price steps) either side of the price,
// typed into the condition dialog (their boxes ticked when they are not), and OK: the next price move
// crosses one of them.
inline void SetLimitsAroundThePrice(e2e::Driver& d, TModifyAlert* dlg, const PricedRow& row, double steps = 0.5) {
    const double half = steps / std::pow(10.0, row.decimals);
    const QString up = QString::number(row.price + half, 'f', row.decimals + 1);
    const QString low = QString::number(row.price - half, 'f', row.decimals + 1);
    for (int k = 0; k < 2; ++k) {
        if (!d.Ui([&] { return dlg->CheckBox[k]->isChecked(); })) d.Click(dlg->CheckBox[k]);
        d.Ui([&] {
            dlg->Edit[k]->clear();
            return 0;
        });
        d.Type(dlg->Edit[k], k == 0 ? up : low);
    }
    d.SaveShot(dlg, "alarm_condition_e2e");
    d.ClickLater(dlg->Button1);
}

// An alarm set through the alarm list around the price of the futures list's first row, which the next
// price move fires.
inline void FireAnAlarmOnTheFirstFuturesRow(e2e::Driver& d, TMFrame* f) {
    PricedRow row;
    ASSERT_TRUE(WaitForAPricedFuturesRow(d, &row));
    TAlartfm* form = OpenAlarmList(d, f);
    ASSERT_NE(form, nullptr);
    TModifyAlert* dlg = AddThroughTheAlarmList(d, form, row.code);
    ASSERT_NE(dlg, nullptr);
    SetLimitsAroundThePrice(d, dlg, row);
    ASSERT_TRUE(d.WaitFor("the alarm in the list", [&] { return g_Alarm && g_Alarm->Count() == 1; }));
    d.Key(form->BaseGrid, Qt::Key_Escape);
    ASSERT_NE(WaitForTheTriggeredAlarm(d), nullptr);
}

} // namespace e2e::alarms
