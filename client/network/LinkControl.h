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
    static constexpr int kReloginWatchdogMs = 4000;

    LinkControl(plat::WndHandle frame, LinkFrameHooks hooks);
    ~LinkControl();

    void C1Click();
    void RefreshAfterReconnect();
    // The frame's one-second timer: while a client is missing, starts a re-login at 12 and every fifth
    // second above 0; at 0 gives up and offers to reconnect.
    void OnSecond();
    // WM_LINK_STATE (0, ...): a link closed; both clients go.
    void OnLinkClosed();
    // WM_RELOGIN_DONE from the re-login thread: take its clients over and refresh.
    void OnReloginDone();
    // The watchdog (Timer3) fired: stop and drop the re-login thread.
    void OnReloginTimeout();

    // The reconnect step of the frame's one-second timer: a fresh re-login attempt (the running one is
    // stopped first), and the end of the attempts.
    void RestartRelogin() { StartRelogin(); }
    void StopRelogin();

    int Countdown() const { return countdown_; }
    void SetCountdown(int v) { countdown_ = v; }
    bool ReloginRunning() const { return relogin_ != nullptr; }
    bool WatchdogArmed() const { return watchdog_; }
    int Relogins() const { return relogins_; }

private:
    void StartRelogin();

    plat::WndHandle frame_;
    LinkFrameHooks hooks_;
    int countdown_ = -1;
    std::unique_ptr<ReLoginThread> relogin_;
    bool watchdog_ = false;
    uint32_t started_ = 0;
    int relogins_ = 0;
};
