// The frame creates the alarm manager after the login and deletes it (which saves ALARM.SET) at close;
// every quote goes through it while 预警开关 is on. The windows reach the frame through posted messages.
#include "AlarmsInstall.h"

#include "chart/ChartServices.h"
#include "info/Alarm.h"
#include "info/AlarmUi.h"
#include "info/Alarmform.h"
#include "info/Alarmwindow.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "options/gui/Repttstlform.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/PaneInterface.h"

#include <QApplication>
#include <QPointer>

namespace {

QPointer<TMFrame> g_Frame;

TMFrame* Frame() {
    if (!g_Frame)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TMFrame*>(w)) g_Frame = f;
    return g_Frame.data();
}

void PostToFrame(uint32_t msg) {
    if (TMFrame* f = Frame()) plat::PostMessage(f->Handle(), msg, 0, 0);
}

void InstallUiHooks() {
    AlarmUiHooks& h = GetAlarmUiHooks();
    h.updateSubscription = [] { PostToFrame(WM_UPDATE_SUBSCRIPTION); };
    h.showAlarmsLater = [] { PostToFrame(WM_SHOW_ALARMS); };
    h.showTrend = [](const STKPTR& stock) {
        if (TMFrame* f = Frame()) f->ShowStockTrend(stock);
    };
    h.openAlarmList = [] {
        if (TMFrame* f = Frame()) f->S1Click();
    };
    // 加入预警(&A) of the T-quote board and of the charts: the condition dialog for the pane's security,
    // as in the quote list.
    GetOptionBoardHooks().addAlarm = [](QWidget* owner, STKPTR stock) {
        return AddAlarmForStock(owner, stock) >= 0;
    };
    GetChartFrameHooks().addAlarm = GetOptionBoardHooks().addAlarm;
}

void InstallFrameSeams() {
    FrameSeams& s = GetFrameSeams();
    s.createAlarms = [] {
        if (g_Alarm) return;
        g_Alarm = new TAlarm();
        AttachAlarmWindows(g_Alarm);
    };
    s.deleteAlarms = [] {
        DestroyAlarmWindows();
        delete g_Alarm; // stops the sound thread and saves ALARM.SET
        g_Alarm = nullptr;
        g_Frame = nullptr;
    };
    s.alarmsExist = [] { return g_Alarm != nullptr; };
    s.checkAlarmQuote = [](const STKPTR& stock, const STKQUOTE* quote) { g_Alarm->CheckQuote(stock, quote); };
    s.alarmTimer = [] { g_Alarm->OnTimer(); };
    s.rearmAlarms = [](int market) {
        if (!g_Alarm || !g_Alarm->Rearm(market)) return;
        if (g_AlarmWin && g_AlarmWin->isVisible()) g_AlarmWin->RefreshList();
        if (g_AlarmForm && g_AlarmForm->isVisible()) g_AlarmForm->RefreshList();
        PostToFrame(WM_UPDATE_SUBSCRIPTION);
    };
    s.saveAlarmsForMarket = [](int) {
        if (g_Alarm) g_Alarm->Save();
    };
    s.loadAlarmsForMarket = [](int) {
        if (!g_Alarm) return;
        g_Alarm->Load();
        if (g_AlarmForm && g_AlarmForm->isVisible()) g_AlarmForm->RefreshList();
    };
    // The armed alarms' securities stay subscribed; fired ones are left out.
    s.addAlarms = [](EArray<STKMS>* list) {
        if (!g_Alarm) return;
        for (int i = 0; i < g_Alarm->Count(); ++i) {
            const AlarmData& a = g_Alarm->At(i);
            if (a.flags || !a.security.GetInfo()) continue;
            const STKMS k(a.security);
            bool held = false;
            for (int j = 0; j < list->GetCount() && !held; ++j)
                held = list->GetAt(j) == k;
            if (!held) list->Add(k);
        }
    };
    s.showAlarms = [] { ShowTriggeredAlarms(false); };
    s.showAlarmList = [] { ShowAlarmList(Frame()); };
    s.showTriggeredAlarms = [] { ShowTriggeredAlarms(); };
}

} // namespace

void InstallAlarms() {
    InstallUiHooks();
    InstallFrameSeams();
}
