// Connection control of the main frame.
#include "LinkControl.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cstring>

LinkControl::LinkControl(plat::WndHandle frame, LinkFrameHooks hooks)
    : frame_(frame), hooks_(std::move(hooks)) {}

LinkControl::~LinkControl() {
    if (relogin_) relogin_->Stop();
}

uint32_t LinkControl::PauseAfterShortLinks(int shortLinks) {
    // One lost link is taken up again at once (a server restarted); a second in a row waits.
    if (shortLinks <= 1) return 0;
    return std::min<uint32_t>(kMaxPauseMs, kFirstPauseMs << std::min(shortLinks - 2, 5));
}

void LinkControl::RefreshAfterReconnect() {
    if (hooks_.tradeLog) hooks_.tradeLog("1|1|");
    up_ = true;
    upTick_ = plat::TickCount();
    countdown_ = kCountdownStart;
    if (hooks_.resetQuotes) hooks_.resetQuotes();
    if (hooks_.reloadAgents) hooks_.reloadAgents();
    bool listRefreshed = hooks_.refreshViews && hooks_.refreshViews();
    if (!listRefreshed && hooks_.updateSubscription) hooks_.updateSubscription();
    if (hooks_.onlinePanel) hooks_.onlinePanel(true);
}

void LinkControl::C1Click() {
    if (LinksUp()) {
        if (!hooks_.confirm("断开与服务器的连接？  ")) return;
        countdown_ = -1;
        up_ = false;
        DeleteInfoClient();
        if (hooks_.tradeLog) hooks_.tradeLog("1|0|");
        DeletePushClient();
        if (hooks_.onlinePanel) hooks_.onlinePanel(false);
        return;
    }
    // The login window takes over the reconnection: a re-login of the countdown under way stops first (its
    // clients would else be taken over, or deleted by the window's login, while its thread still used
    // them), no other runs behind the window, and none follows when the user leaves it without logging in.
    StopRelogin();
    countdown_ = -1;
    DeleteInfoClient();
    if (PushClient() && hooks_.tradeLog) hooks_.tradeLog("1|0|");
    DeletePushClient();
    // The user's own connect starts without a pause.
    shortLinks_ = 0;
    if (hooks_.setTimeFromSystem) hooks_.setTimeFromSystem();
    if (hooks_.runLogin) hooks_.runLogin(true);
    if (!LinksUp()) return;
    const FrameCredentials& c = Credentials();
    if (!PushClient() || PushClient()->ConnectAndLogin(c.user, c.password)) {
        RefreshAfterReconnect();
        return;
    }
    hooks_.error("连接服务器失败，无法取得即时数据。  ");
    DeletePushClient();
}

void LinkControl::OnLinkClosed(int which) {
    if (up_) {
        const uint32_t now = plat::TickCount();
        shortLinks_ = now - upTick_ < kStableLinkMs ? shortLinks_ + 1 : 0;
        up_ = false;
        downTick_ = now;
    }
    // A link that is still up stays: only the lost one is opened again (a push link the server dropped
    // after a long stand-still of the program leaves the info link, its session and its requests alone).
    const bool keepInfo = which == kPushLink && InfoClient() && InfoClient()->IsOpen();
    const bool keepPush = which == kInfoLink && PushClient() && PushClient()->Connected();
    if (!keepInfo) DeleteInfoClient();
    if (!keepPush) {
        if (PushClient() && hooks_.tradeLog) hooks_.tradeLog("1|0|");
        DeletePushClient();
    }
    if (hooks_.onlinePanel) hooks_.onlinePanel(false);
}

int LinkControl::OnSecond(uint32_t tick) {
    if (LinksUp() || countdown_ < 0) return RECONNECT_IDLE;
    // An attempt at once (after the pause of short links), then one every fifth second of the frame's
    // timer.
    if (countdown_ == kCountdownStart) {
        if (plat::TickCount() - downTick_ < PauseMs()) return RECONNECT_IDLE;
        --countdown_;
        StartRelogin();
        return RECONNECT_ATTEMPT;
    }
    if (tick % 5 != 0) return RECONNECT_IDLE;
    if (countdown_ > 0) {
        --countdown_;
        StartRelogin();
        return RECONNECT_ATTEMPT;
    }
    StopRelogin();
    countdown_ = -1;
    if (hooks_.offerReconnect) hooks_.offerReconnect();
    return RECONNECT_GAVE_UP;
}

void LinkControl::StartRelogin() {
    if (relogin_) {
        relogin_->Stop();
        relogin_.reset();
    }
    // Only the links that are missing are opened again.
    relogin_ = std::make_unique<ReLoginThread>(frame_, InfoClient() == nullptr, PushClient() == nullptr);
    ++relogins_;
    relogin_->Start();
}

void LinkControl::OnReloginDone() {
    if (!relogin_) return;
    relogin_->Wait();
    bool took = relogin_->TakeClients();
    relogin_.reset();
    if (!took) return;
    RefreshAfterReconnect();
    // The push server may have closed the new link while the re-login was finishing: that close was told
    // while no link was up and went unnoticed, so the link is lost here, as a short one, or the program
    // would stay online on a dead link.
    if (PushClient() && !PushClient()->Connected()) OnLinkClosed(kPushLink);
}

void LinkControl::OnReloginTimeout() {
    StopRelogin();
}

void LinkControl::StopRelogin() {
    if (!relogin_) return;
    relogin_->Stop();
    relogin_.reset();
}
