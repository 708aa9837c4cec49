/*
 * Shows the alarms that have fired in one stay-on-top window and ties the alarm engine to the
 * windows that display it. AttachAlarmWindows routes the engine's callback to AlarmsTriggered,
 * which refreshes a visible window or asks a hook to bring it up later; ShowTriggeredAlarms then
 * creates the window on first use and refills it from g_Alarm. Closing the window merely hides it,
 * so the same object serves until DestroyAlarmWindows. The chart, the list and the subscription
 * are reached through optional hooks.
 */
#include "Alarmwindow.h"

#include "AlarmUi.h"
#include "Alarmform.h"
#include "controls/Xpbutton.h"
#include "controls/Xpstringgrid.h"
#include "info/Alarm.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QRegularExpression>

#include <cstring>

TAlarmWin* g_AlarmWin = nullptr;

// The function-local static exists from the first call on, whichever code asks first; the callers
// here test each hook before they call it.
AlarmUiHooks& GetAlarmUiHooks() {
    static AlarmUiHooks hooks;
    return hooks;
}

namespace {

// The reason shown: the first of the bits in this order.
const char* Reason(uint32_t flags) {
    static const struct {
        uint32_t bit;
        const char* text;
    } kReasons[] = {{ALARM_PRICE_ABOVE, "超过价格上限"},
                    {ALARM_PRICE_BELOW, "低于价格下限"},
                    {ALARM_TRADE_VOLUME, "高出单笔上限"},
                    {ALARM_TOTAL_VOLUME, "成交量上限"},
                    {ALARM_AMOUNT_OR_OI, "金额/持仓上限"}};
    for (const auto& r : kReasons)
        if (flags & r.bit) return r.text;
    // Flags without any of the five bits give an empty reason, yet the alarm still gets a row,
    // because RefreshList skips only zero flags.
    return "";
}

} // namespace

TAlarmWin::TAlarmWin() : QDialog(nullptr) {
    setWindowTitle(QStringLiteral("预警系统"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    AlarmGrid = new controls::TXPStringGrid(this);
    AlarmGrid->SetColCount(4);
    AlarmGrid->SetFixedCols(0);
    AlarmGrid->SetFixedRows(1);
    // The header plus one blank row is the least the grid holds; RefreshList returns to the same
    // two rows when nothing has fired.
    AlarmGrid->SetRowCount(2);
    AlarmGrid->Options |= controls::goRowSelect;
    const QFontMetrics fm(AlarmGrid->font());
    // The columns are measured from sample texts in the grid's own font, so they follow the font
    // instead of fixed pixel counts.
    const int w[4] = {fm.horizontalAdvance(QStringLiteral("商品代码")),
                      fm.horizontalAdvance(QStringLiteral("0000-00-00 00:00")),
                      fm.horizontalAdvance(QStringLiteral("00000.00")),
                      fm.horizontalAdvance(QStringLiteral("超过价格上限"))};
    const int pad[4] = {10, 30, 20, 10};
    const char* const titles[4] = {"商品名称", "报警时间", "当前价格", "报警原因"};
    for (int c = 0; c < 4; ++c) {
        AlarmGrid->SetCells(c, 0, QString::fromUtf8(titles[c]));
        AlarmGrid->SetColWidths(c, w[c] + pad[c]);
    }
    AlarmGrid->SetDefaultRowHeight(fm.height() + 4);
    // The paddings add up to 70, so 100 leaves 30 pixels for the margins and the rest of the grid;
    // the window is never narrower than 341.
    const int width = w[0] + w[1] + w[2] + w[3] + 100;
    setFixedSize(std::max(width, 341), 231);
    AlarmGrid->setGeometry(4, 4, this->width() - 8, 150);
    // The run of blanks in the note ends its first sentence's line: each sentence on a line of its own.
    QString note = QStringLiteral("提示: 已经报警过的项目，不会继续报警。          除非再次对其进行设置。");
    note.replace(QRegularExpression(QStringLiteral(" {2,}")), QStringLiteral("\n"));
    Label1 = new QLabel(note, this);
    Label1->setGeometry(8, 158, this->width() - 16, 34);
    const char* const captions[4] = {"中止声音", "查看走势", "设置", "关闭"};
    controls::TXPButton** buttons[4] = {&XPButton4, &XPButton1, &XPButton2, &XPButton3};
    void (TAlarmWin::*clicks[4])() = {&TAlarmWin::XPButton4Click, &TAlarmWin::XPButton1Click,
                                      &TAlarmWin::XPButton2Click, &TAlarmWin::XPButton3Click};
    // Two margins of 4 and three gaps of 6 come off first: a width of 341 gives 315 / 4 = 78, with
    // buttons at 4, 88, 172 and 256.
    const int bw = (this->width() - 8 - 3 * 6) / 4;
    for (int i = 0; i < 4; ++i) {
        *buttons[i] = new controls::TXPButton(QString::fromUtf8(captions[i]), this);
        (*buttons[i])->setGeometry(4 + i * (bw + 6), 198, bw, 26);
        // The lambda keeps its own copy of the member pointer, since the array is gone once the
        // constructor returns.
        auto click = clicks[i];
        QObject::connect(*buttons[i], &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    }
    RefreshList();
}

// Rebuilds grid and rows together, so that grid row r always belongs to rows index r - 1;
// XPButton1Click relies on this.
void TAlarmWin::RefreshList() {
    rows.Clear();
    AlarmGrid->SetRowCount(2);
    for (int c = 0; c < 4; ++c)
        AlarmGrid->SetCells(c, 1, QString());
    const int n = g_Alarm ? g_Alarm->Count() : 0;
    for (int i = n - 1; i >= 0; --i) {
        const AlarmData& a = g_Alarm->At(i);
        if (!a.flags) continue;
        // The first alarm gets r = 1 and fills the blank row; the second gets r = 2 and grows the
        // grid to three rows.
        const int r = rows.GetCount() + 1;
        AlarmGrid->SetRowCount(std::max(2, r + 1));
        rows.Add(a.security);
        const STKINFO* info = a.security.GetInfo();
        const STKQUOTE* q = a.security.GetQuote();
        AlarmGrid->SetCells(0, r,
                            info ? QString::fromStdString(plat::GbkToUtf8(
                                       std::string(info->name, strnlen(info->name, sizeof info->name))))
                                 : QString());
        const plat::SystemTime& t = a.triggerTime;
        AlarmGrid->SetCells(
            1, r,
            QString::asprintf("%04d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute));
        // Prices are scaled integers: a last of 12345 with divisor 100 and 2 decimals shows
        // 123.45. A zero divisor counts as 1.
        AlarmGrid->SetCells(2, r,
                            info && q
                                ? QString::asprintf("%.*f", info->decimals,
                                                    double(q->last) / (info->divisor ? info->divisor : 1))
                                : QString());
        AlarmGrid->SetCells(3, r, QString::fromUtf8(Reason(a.flags)));
    }
    AlarmGrid->update();
}

void TAlarmWin::XPButton1Click() {
    // No chart opens under a dialog that is up.
    if (QApplication::activeModalWidget()) return;
    // Row 0 is the header. The blank row of an empty list gives i = 0, which the count of 0
    // rejects.
    const int i = AlarmGrid->Row() - 1;
    if (i < 0 || i >= rows.GetCount()) return;
    if (GetAlarmUiHooks().showTrend) GetAlarmUiHooks().showTrend(rows.GetAt(i));
    hide();
}

void TAlarmWin::XPButton2Click() {
    // Hidden first, because a window that stays on top could cover the list about to open.
    hide();
    if (GetAlarmUiHooks().openAlarmList)
        GetAlarmUiHooks().openAlarmList();
    else
        ShowAlarmList(nullptr);
}

void TAlarmWin::XPButton3Click() {
    hide();
}

void TAlarmWin::XPButton4Click() {
    if (g_Alarm) g_Alarm->ClearSoundRequests();
}

void TAlarmWin::FormActivate() {
    // The button follows the modal state at each show or activation; the click handler tests
    // again, as a dialog may have opened since.
    XPButton1->setEnabled(QApplication::activeModalWidget() == nullptr);
}

bool TAlarmWin::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) FormActivate();
    return QDialog::event(e);
}

void TAlarmWin::closeEvent(QCloseEvent* e) {
    // Refusing the close and hiding keeps the object alive, so g_AlarmWin stays valid for the next
    // alarm.
    e->ignore();
    hide();
}

// ---- openers

namespace {
QWidget* g_ListOwner = nullptr;
}

// The owner matters only to the call that creates the form; later calls reuse that form and ignore
// the argument.
void ShowAlarmList(QWidget* owner) {
    if (!g_AlarmForm) {
        g_ListOwner = owner;
        g_AlarmForm = new TAlartfm(owner);
    }
    g_AlarmForm->RefreshList();
    g_AlarmForm->show();
    g_AlarmForm->raise();
    g_AlarmForm->activateWindow();
}

void ShowTriggeredAlarms(bool byTheUser) {
    if (!g_AlarmWin) g_AlarmWin = new TAlarmWin();
    g_AlarmWin->RefreshList();
    if (byTheUser) {
        g_AlarmWin->show();
        g_AlarmWin->raise();
        g_AlarmWin->activateWindow();
    } else {
        // Brought up by a fired alarm: what the user was typing in keeps the keys.
        plat::ShowWithoutTakingTheKeys(g_AlarmWin);
    }
    if (g_AlarmForm) g_AlarmForm->RefreshList();
}

void AlarmsTriggered() {
    AlarmUiHooks& h = GetAlarmUiHooks();
    // A window already on screen is refilled in place without being raised; otherwise the popup
    // setting decides whether the hook is asked to show it.
    if (g_AlarmWin && g_AlarmWin->isVisible())
        g_AlarmWin->RefreshList();
    else if (g_Alarm && g_Alarm->popupOn && h.showAlarmsLater)
        h.showAlarmsLater();
    if (g_AlarmForm && g_AlarmForm->isVisible()) g_AlarmForm->RefreshList();
    if (h.updateSubscription) h.updateSubscription();
}

void AttachAlarmWindows(TAlarm* alarm) {
    // The callback's argument is dropped because the windows rebuild their whole lists.
    alarm->onTriggered = [](int) { AlarmsTriggered(); };
}

// Resetting the pointers lets a later open create new windows and makes AlarmsTriggered pass over
// the deleted ones.
void DestroyAlarmWindows() {
    delete g_AlarmWin;
    g_AlarmWin = nullptr;
    delete g_AlarmForm;
    g_AlarmForm = nullptr;
    g_ListOwner = nullptr;
}
