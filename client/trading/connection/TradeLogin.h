// The trading login: the login page's button (server, account, password, verification code, the saved
// accounts), the chain of replies from the login reply to the trading pages (texts to acknowledge, the
// broker notice, the statement and its confirmation, the contract list, the day's orders, fills and
// positions, the banks), the text page's confirm and refuse buttons, lock and unlock, and the connection
// events (link state, server index, system messages, exchange status and the automatic re-login).
#pragma once

#include <cstdint>
#include <string>

// What the login page keeps between its steps. The password stays in memory for the session only (the
// unlock and the automatic re-login); it is never written anywhere.
struct TradeLoginState {
    std::string verifyCode; // four digits
    int serverIndex = -1;
    std::string account;
    std::string unlockPassword;
    int autoRelogins = 0; // automatic re-logins of the run
    // The automatic re-login after the trading connection dropped keeps trying while the server is away:
    // the tries that failed in a row, and whether one waits for its tick.
    int reloginFailures = 0;
    bool reloginWaiting = false;
    uint32_t reloginDueTick = 0;
};
TradeLoginState& TradeLogin();

// Page codes of the trading panel.
enum TradePanelPage {
    PAGE_LOGIN = 0,
    PAGE_STATEMENT = 1,
    PAGE_LOGIN_TEXT = 2,
    PAGE_ORDERS_LOADING = 3,
    PAGE_FILLS_LOADING = 4,
    PAGE_POSITIONS_LOADING = 5,
    PAGE_BROKER_NOTE = 7,
    PAGE_BROKER_NOTICE = 8,
    PAGE_ARM_CONFIRM = 9,
    PAGE_TRADING = 12,
};

// Lengths of the login fields: what can be typed, what the soft keyboard may add to the password, and
// what the login takes of each (a longer entry is cut there).
inline constexpr int kAccountMaxChars = 31;
inline constexpr int kPasswordTypedMaxChars = 31;
inline constexpr int kPasswordSoftKeyMaxChars = 63;
inline constexpr int kPasswordSentMaxChars = 47;
inline constexpr int kSecurityTypedMaxChars = 31;
inline constexpr int kSecuritySentMaxChars = 15;

// A new verification code (four digits) for the login page.
void NewVerifyCode();
// Stage 0 of the login page: the server list, the saved accounts, a fresh code, the controls ready.
void ResetLoginPage();
// TMFrame::XPRadioButtonUI1Click: a mode button clicked (and every fresh login page) puts the page's hint
// back on its status line.
void XPRadioButtonUI1Click();
// The order panels' choices (price types, offset words) from the installation, written to the panels
// when toView, else only read.
void FillOrderPanelChoices(bool toView);
// TMFrame::XPButton5Click: logs in, or unlocks a locked panel. accountEditFocused: the keyboard focus is
// in the account box (Enter there moves on to the password).
void LoginButtonClick(bool accountEditFocused);
// TMFrame::Label1Click's deletion of the saved accounts (after the question).
void ClearSavedAccounts();
// TMFrame::XPButton19Click: the text page's 确认 / 认可 on pages 1, 2, 7, 8 and 9.
void ConfirmTextPage();
// The text page's 退出 / 不认可: logged out, back to the login page.
void RefuseTextPage();
// TMFrame::XPButton50Click: arms the automatic orders and opens the trading pages.
void OpenTradingPages();
// TMFrame::OnTradeLockClick: the logged-in panel shows its login page until the password is typed again.
void LockTradePanel();
// [Script] AutoLockSystem: minutes (0 never) without input after which the logged-in panel locks itself.
bool AutoLockDue(uint32_t now, uint32_t lastInput, int minutes);
// The frame's one-second tick: the logged-in, unlocked panel locks when the input has been idle that
// long; true when it did.
bool ApplyIdleLock(uint32_t now, uint32_t lastInput);

inline constexpr uint32_t kMaxReloginPauseMs = 30000;
// The pause before the next try of an automatic re-login after failures tries failed in a row (1 s,
// doubling, at most 30 s).
uint32_t AutoReloginPauseMs(int failures);
// A try of the automatic re-login failed with the reason: the next one is due after the pause, and the
// login page says when.
void ScheduleAutoRelogin(const std::string& reason);
// The user logged out or logs in by hand: no automatic re-login is waiting any more.
void CancelAutoRelogin();
// The frame's one-second tick: the waiting automatic re-login starts when it is due.
void AutoReloginTick(uint32_t now);

// The online-service client of the investor, from its fixed place in the installation, started without a
// shell; skipped when it is not installed.
void StartOnlineServiceClient(const std::string& investor);
// Navigation entry 10: the web trading launcher of [treeView] treeItem1 (caption:target) for the trade
// systems that have one, else the target opened in the browser when it is a web address.
void StartWebTrading();

// Plugs the handlers of events 2, 3, 4 (the login's statement), 5, 8, 9, 23, 28, 29, 30, 36 and 37 into the
// dispatcher's table (after the replies of the books, whose statement handler it takes over).
void InstallTradeLogin();
