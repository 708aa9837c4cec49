// What the alarm windows need of the program around them, and the openers shared by the frame's menus,
// the alarm list and the add-alarm commands of the views.
#pragma once

#include "marketdata/MarketData.h"
#include <QString>

#include <functional>

class QWidget;
class TAlarm;
class TAlartfm;
class TAlarmWin;

struct AlarmUiHooks {
    std::function<void()> updateSubscription; // WM_UPDATE_SUBSCRIPTION to the frame
    std::function<void()> showAlarmsLater;    // WM_SHOW_ALARMS to the frame
    // The security picker, shown modally: true with the chosen security.
    std::function<bool(QWidget* owner, STKPTR* chosen)> chooseSecurity;
    // The intraday chart of the security in the current page ("查看走势").
    std::function<void(const STKPTR& stock)> showTrend;
    // The frame's 预警设置 (asks to switch alarms on first).
    std::function<void()> openAlarmList;
};
AlarmUiHooks& GetAlarmUiHooks();

// The two windows, each made on first use and then kept; null before.
extern TAlartfm* g_AlarmForm;
extern TAlarmWin* g_AlarmWin;

// The alarm list (预警设置), made with the owner on first use, refreshed and shown.
void ShowAlarmList(QWidget* owner);
// The triggered-alarm window (预警列表, 报警记录, WM_SHOW_ALARMS), made without an owner on first use.
// Shown by the user's command it takes the keys; brought up by a fired alarm (WM_SHOW_ALARMS) it does not.
void ShowTriggeredAlarms(bool byTheUser = true);
// After a quote triggered alarms: refresh what is shown or ask the frame to show the triggered alarms,
// then rebuild the subscription.
void AlarmsTriggered();
// The manager reports its triggers to the windows (AlarmsTriggered).
void AttachAlarmWindows(TAlarm* alarm);
// Both windows go (the frame's close).
void DestroyAlarmWindows();
// The condition dialog for a new alarm on the security; the alarm is added on OK. The index or -1.
int AddAlarmForStock(QWidget* owner, const STKPTR& stock);
// The dialog's title: the code alone for option classes, otherwise "name(code)", with "&" doubled.
QString AlarmTitle(const STKPTR& stock);
