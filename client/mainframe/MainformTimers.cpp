// The frame's timers: the one-second tick (heartbeats, reconnects, pane ticks, market re-initialisation
// scheduling), the 30 ms tick (wheel debounce and the news ticker) and the re-login watchdog; and the
// connection indicator they drive.
#include "mainframe/Mainform.h"

#include "foundation/Configure.h"
#include "mainframe/FrameSeams.h"
#include "network/LinkControl.h"
#include "network/LoginThread.h"
#include "network/TNormalClnt.h"
#include "network/TRealDataClnt.h"
#include "platform/Clock.h"
#include "platform/SysTime.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

void TMFrame::LoadRefreshSettings() {
    ConfigureMgr* c = ConfigureMgr::Instance();
    SortTime = c->GetInt(CFG_SETTING, "Parameter", "SortTime", 30);
    PageTime = c->GetInt(CFG_SETTING, "Parameter", "PageTime", 15);
    RefreshTime = c->GetInt(CFG_SETTING, "Parameter", "RefreshTime", 30);
}

void TMFrame::Timer1Timer() {
    const uint32_t now = plat::TickCount();
    Panel6->update();
    // A disabled active window (left so by a closed dialog) must not hold the keyboard.
    if (QWidget* w = QApplication::activeWindow(); w && !w->isEnabled() && !QApplication::activeModalWidget())
        activateWindow();
    ++TickCounter;

    // A tick long after the one before finds that the program itself stood still (stopped, suspended):
    // what the servers sent meanwhile waits unread. Each link reads it first and asks its server once
    // before its silence is judged again.
    bool infoBeat = false;
    if (TNormalClnt* info = InfoClient()) infoBeat = info->CatchUpAfterPause(now);

    TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
    // Frames the push link's reading thread queued are taken when it says so; should that call be lost
    // (the socket window's queue full under a nested message loop), they are taken here within a second.
    if (push) push->TakeQueuedFrames();
    bool pushBeat = push && push->CatchUpAfterPause(now);

    // Heartbeats
    if (push && !pushBeat && push->HeartbeatDue(now)) {
        push->SendHeartbeat();
        pushBeat = true;
    }
    if (TNormalClnt* info = InfoClient(); info && !infoBeat && info->HeartbeatDue(now)) {
        info->SendHeartbeat();
        infoBeat = true;
    }
    if (TickCounter % 57 == 0) {
        // Only a link that runs: one still logging in is its login thread's.
        if (TNormalClnt* info = InfoClient(); info && info->IsAsync() && !infoBeat) info->SendHeartbeat();
        if (push && push->Receiving() && !pushBeat) push->SendHeartbeat();
    }
    // A link on which the server has said nothing for too long is lost, open socket or not: it is closed
    // like any broken link, the indicator goes offline and the reconnection takes over.
    if (push && push->Silent(now)) {
        std::fprintf(stderr, "push link silent for %u ms: closed\n",
                     plat::TicksSince(now, push->LastReceive()));
        push->OnClose(0);
    }
    if (TNormalClnt* info = InfoClient(); info && info->Silent(now)) {
        std::fprintf(stderr, "info link silent for %u ms: closed\n",
                     plat::TicksSince(now, info->LastReceive()));
        info->OnClose(0);
    }

    // Market re-initialisation countdowns
    for (int m = 0; m < 128; ++m) {
        if (MarketCountdown[m] == 0) continue;
        if (--MarketCountdown[m] == 0)
            if (TNormalClnt* info = InfoClient()) info->RequestNameTable(m, nullptr);
    }

    // The link: the indicator while both clients are up, else the reconnect countdown
    if (InfoClient() && PushClient()) {
        StepConnectionIndicator();
        Panel5->repaint();
    } else {
        plat::SystemTime utc = plat::GetUtcTime();
        ServerTimeMinutes = utc.wHour * 60 + utc.wMinute;
        Panel6->update();
        switch (Link->OnSecond(TickCounter)) {
        case LinkControl::RECONNECT_ATTEMPT:
            plat::SetTimer(hwnd_, 3, 4000);
            Timer3Enabled = true;
            break;
        case LinkControl::RECONNECT_GAVE_UP:
            plat::KillTimer(hwnd_, 3);
            Timer3Enabled = false;
            break;
        default:
            break;
        }
    }

    // Pane ticks
    if (TickCounter - LastSortTick >= static_cast<uint32_t>(SortTime)) {
        LastSortTick = TickCounter;
        NotifyAllViews(NOTIFY_TIMER, STKPTR(), TIMER_SORT, 0);
    }
    if (CycleQuoteOn && TickCounter - LastPageTick >= static_cast<uint32_t>(PageTime)) {
        LastPageTick = TickCounter;
        NotifyAllViews(NOTIFY_TIMER, STKPTR(), TIMER_PAGE, 0);
    }
    if (TickCounter - LastRefreshTick >= static_cast<uint32_t>(RefreshTime)) {
        LastRefreshTick = TickCounter;
        NotifyAllViews(NOTIFY_TIMER, STKPTR(), TIMER_REFRESH, 0);
    }
    ForEachPane([](TMultiViewChild* p) {
        if (IsChartView(p->attr.viewType)) p->Notify(NOTIFY_TIMER, STKPTR(), TIMER_INDEX, 0);
    });

    // Markets due for a name-table reload, spread over five minutes so that many clients do not ask
    // at once after an opening
    if (TickCounter % 60 == 0 || SimulatedOpen) {
        std::srand(now);
        for (int m = 0; m < GetMarketCount() && m < 128; ++m) {
            TMarketData* md = MarketTable.markets[m].get();
            if (!md || !md->reinitDue) continue;
            MarketCountdown[m] = SimulatedOpen ? 3 : static_cast<uint32_t>(std::rand() % 300 + 1);
            SimulatedOpen = false;
            md->reinitDue = 0;
        }
    }

    // Alarms and the trading tick
    FrameSeams& s = GetFrameSeams();
    if (s.alarmsExist && s.alarmsExist() && s.alarmTimer) s.alarmTimer();
    if (s.tradeTimer) s.tradeTimer();
}

int NextIndicatorTag(int tag, bool congested, int titleLength, bool* hintChanged) {
    *hintChanged = false;
    if (tag == 0) {
        *hintChanged = true;
        tag = congested ? -1 : 1;
    } else if (tag > 0) {
        *hintChanged = congested;
        tag = congested ? -(tag + 1) : tag + 1;
    } else {
        *hintChanged = !congested;
        tag = congested ? tag - 1 : 1 - tag;
    }
    // The light walks through the title once per second and keeps its place when the state changes.
    if (tag == titleLength + 1) tag = 1;
    if (tag == -(titleLength + 1)) tag = -1;
    return tag;
}

void TMFrame::StepConnectionIndicator() {
    TRealDataClnt* push = PushClient() ? PushClient()->Client() : nullptr;
    const bool congested = push && push->IsSlowNetwork();
    bool hint = false;
    Panel5Tag = NextIndicatorTag(Panel5Tag, congested, static_cast<int>(BrandText.size()), &hint);
    if (hint) Panel5->setToolTip(QString::fromUtf8(congested ? "已联机，行情堵塞" : "已联机，网络正常"));
}

void TMFrame::ShowLinkOffline() {
    Panel5Tag = 0;
    Panel5->setToolTip(QString::fromUtf8("未联机"));
    Panel5->repaint();
}

void TMFrame::DeferSubscriptionUpdate() {
    const uint32_t now = plat::TickCount();
    WheelDebounceTick = now ? now : 1;
}

void TMFrame::Timer2Timer() {
    const uint32_t now = plat::TickCount();
    if (WheelDebounceTick && now - WheelDebounceTick >= 350) {
        WheelDebounceTick = 0;
        ForEachPane([](TMultiViewChild* p) {
            if (auto* r = dynamic_cast<TReport*>(p)) r->deferredSubscription = 0;
        });
        plat::SendMessage(hwnd_, WM_UPDATE_SUBSCRIPTION, 0, 0);
    }
    if (TickerMessages.empty()) return;
    ++TickerOffset;
    if (TickerOffset >= TickerMessages.front().width + Panel1->width()) {
        TickerOffset = 0;
        // The last message keeps scrolling until another arrives.
        if (TickerMessages.size() > 1) {
            TickerMessages.pop_front();
            TickerOffset = Panel1->width() - 30;
        }
    }
    Panel1->repaint();
}

void TMFrame::Timer3Timer() {
    plat::KillTimer(hwnd_, 3);
    Timer3Enabled = false;
    Link->StopRelogin();
}
