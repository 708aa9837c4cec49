// The main frame's control of the quote links: connect, disconnect, the reconnect countdown with its
// re-login attempts, and the refresh after a reconnection. The frame supplies its side through hooks.
#pragma once

#include "LoginThread.h"

#include <functional>
#include <memory>
#include <string>

struct LinkFrameHooks {
    std::function<int(bool reconnect)> runLogin;     // the login window; 1 when the program goes on
    std::function<bool(const std::string&)> confirm; // Yes/No question (UTF-8)
    std::function<void(const std::string&)> error;   // error box (UTF-8)
    std::function<void(const char*)> tradeLog;       // record 3072 text when the trade log is open
    std::function<void()> resetQuotes;               // every market's quotes cleared
    std::function<void()> reloadAgents;              // every data agent reloaded
    std::function<bool()> refreshViews;              // true when a quote list sent its sort request
    std::function<void()> updateSubscription;        // full subscription list
    std::function<void(bool online)> onlinePanel;
    std::function<void()> offerReconnect; // WM_LINK_STATE (1, 0): offer to connect
    std::function<void()> setTimeFromSystem;
};

class LinkControl {
public:
    static constexpr int kCountdownStart = 12;
    // Links that are lost again soon after they came back (a server that drops every new link) are not
    // taken up again at once: from the second such link in a row the re-logins wait a pause that doubles
    // with each, from 2 s to at most 60 s. A link that stays up kStableLinkMs ends the pauses.
    static constexpr uint32_t kStableLinkMs = 60000;
    static constexpr uint32_t kFirstPauseMs = 2000;
    static constexpr uint32_t kMaxPauseMs = 60000;
    static uint32_t PauseAfterShortLinks(int shortLinks);

    LinkControl(plat::WndHandle frame, LinkFrameHooks hooks);
    ~LinkControl();

    void C1Click();
    void RefreshAfterReconnect();
    // The reconnect step of the frame's one-second timer (tick: its tick counter): while a client is
    // missing, a re-login at once when the countdown stands at 12 (after the pause that short links in a
    // row call for), then one at every tick that is a multiple of 5 while it is above 0; at 0 the
    // attempts end and the user is offered to reconnect.
    enum { RECONNECT_IDLE = 0, RECONNECT_ATTEMPT = 1, RECONNECT_GAVE_UP = 2 };
    int OnSecond(uint32_t tick = 0);
    // WM_LINK_STATE (0, which): a link closed (which: kInfoLink, kPushLink; kBothLinks when not told).
    // The lost link's client goes; the other stays while its link is up, and the re-login opens only
    // the missing one.
    enum { kInfoLink = 0, kPushLink = 1, kBothLinks = -1 };
    void OnLinkClosed(int which = kBothLinks);
    // Links in a row lost within kStableLinkMs of coming back, and the pause the next re-login waits.
    int ShortLinks() const { return shortLinks_; }
    uint32_t PauseMs() const { return PauseAfterShortLinks(shortLinks_); }
    // WM_RELOGIN_DONE from the re-login thread: take its clients over and refresh.
    void OnReloginDone();
    // The frame's watchdog (Timer3) fired: stop and drop the re-login thread.
    void OnReloginTimeout();

    void StopRelogin();

    int Countdown() const { return countdown_; }
    void SetCountdown(int v) { countdown_ = v; }
    bool ReloginRunning() const { return relogin_ != nullptr; }
    int Relogins() const { return relogins_; }

private:
    void StartRelogin();

    plat::WndHandle frame_;
    LinkFrameHooks hooks_;
    int countdown_ = -1;
    std::unique_ptr<ReLoginThread> relogin_;
    int relogins_ = 0;
    bool up_ = false;       // links taken up by a reconnection are up
    uint32_t upTick_ = 0;   // since this tick
    uint32_t downTick_ = 0; // the tick they were lost
    int shortLinks_ = 0;
};
