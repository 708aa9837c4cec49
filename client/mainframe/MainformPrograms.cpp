// Companion programs started from the frame (calculator, network diagnosis, updater, colour and font
// tool, external order programs) and the web menus' addresses. Programs start from the program folder
// with an argument vector, never through a shell; only web and mail addresses are opened.
#include "mainframe/Mainform.h"

#include "foundation/Configure.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "mainframe/Aboutbox.h"
#include "mainframe/FrameSeams.h"
#include "network/LoginThread.h"
#include "network/TNormalClnt.h"
#include "platform/BrowserWindows.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/ProcessWindows.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "views/FrameServices.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

ConfigureMgr* Cfg() {
    return ConfigureMgr::Instance();
}

constexpr uint32_t kErrorBox = plat::MB_ICONERROR | plat::MB_TOPMOST;

} // namespace

// The failure box is shown here, so the callers in this file can ignore the returned flag.
bool TMFrame::OpenWebAddress(const std::string& address) {
    if (plat::OpenUrl(address)) return true;
    ShowMessage("无法启动浏览器。  ", "错误", kErrorBox);
    return false;
}

// ---- the help menu

namespace {

// The operator's pages; neutral until the settings name them.
constexpr const char* kManualUrl = "https://xemo.example/manual";
constexpr const char* kFaqUrl = "https://xemo.example/faq";
constexpr const char* kMailUrl = "mailto:support@xemo.example";

// The def argument is handed to the settings lookup as the fallback, so each menu handler has an
// address to open even before the operator names one.
std::string HelpSetting(const char* key, const char* def) {
    return ConfigureMgr::Instance()->GetString(CFG_USERSETTING, "Help", key, def);
}

} // namespace

// Entries are only ever hidden here, never shown again, so switching one back on in the settings
// and calling this again does not bring it back. Only the N62 and N68 lines below are set both
// ways.
void TMFrame::ApplyHelpMenuSwitches() {
    ConfigureMgr* cfg = ConfigureMgr::Instance();
    // A nonzero OlInfoAndQk overrides the single switches: this fixed set is hidden whatever the
    // "Help" section says, while N47 and MenuItem170 keep the state they had.
    if (cfg->GetInt(CFG_USERSETTING, "Parameter", "OlInfoAndQk", 0)) {
        for (QAction* a : {MenuItem167, N66, N63, N68, N64, F1, N72})
            a->setVisible(false);
        FillAboutLabels();
        return;
    }
    const std::pair<const char*, QAction*> switches[] = {
        {"ShowManual", MenuItem167},   {"ShowFAQ", N66},       {"ShowHotkey", N47},  {"ShowDisclaimer", N63},
        {"ShowUserInfo", MenuItem170}, {"ShowOnlineSrv", N64}, {"ShowFeedback", F1}, {"ShowAbout", N72}};
    // ShowFAQ counts as 0 when it is not set and the other switches as 1, so the FAQ entry has to
    // be turned on while the rest have to be turned off.
    for (const auto& [key, item] : switches)
        if (!cfg->GetInt(CFG_USERSETTING, "Help", key, std::string(key) == "ShowFAQ" ? 0 : 1))
            item->setVisible(false);
    auto any = [](std::initializer_list<QAction*> items) {
        for (QAction* a : items)
            if (a->isVisible()) return true;
        return false;
    };
    // N62 and N68 each show only while the groups on both sides still have a visible entry, so
    // this must run after the loop has hidden its items. With just ShowAbout at 0, for example,
    // N64 and F1 keep the last group alive and N68 stays.
    N62->setVisible(any({MenuItem167, N66, N47}) && any({N63, MenuItem170}));
    N68->setVisible(any({N63, MenuItem170}) && any({N64, F1, N72}));
    FillAboutLabels();
}

// Labels are found by object name among all descendants of the frame, so several labels sharing a
// name all get the text, and a name that matches nothing is passed over.
void TMFrame::FillAboutLabels() {
    // The trading panel's information page: the operator's lines and addresses.
    static const TextSetting kCopyright{{CFG_USERSETTING, nullptr, "UserInfo", "Copyright"},
                                        "版权所有 (C) 檀舟智析", true};
    static const TextSetting kWebSite{{CFG_USERSETTING, nullptr, "UserInfo", "WebSite"}, "https://xemo.example/"};
    static const TextSetting kHelpUrl{{CFG_USERSETTING, nullptr, "Trade", "HelpURL"},
                                      "https://xemo.example/trade-help"};
    static const std::pair<const char*, const TextSetting*> kLabels[] = {{"Label32", &kUserCompany},
                                                                         {"Label34", &kCopyright},
                                                                         {"Label35", &kUserTelephone},
                                                                         {"Label38", &kWebSite},
                                                                         {"Label41", &kHelpUrl}};
    // The static table holds only where each setting lives. The values are read on every call, so
    // calling this again picks up changed settings. They arrive as GBK and Qt needs UTF-8.
    for (const auto& [name, setting] : kLabels) {
        const std::string value = Cfg()->GetString(*setting);
        for (QLabel* l : findChildren<QLabel*>(QString::fromLatin1(name)))
            l->setText(QString::fromStdString(plat::GbkToUtf8(value)));
    }
    // An account that trades speculation only is offered no hedge choice in the order panels.
    if (Cfg()->GetInt(kOnlySpeculation))
        for (const char* name : {"ComboBoxHedge", "ComboBoxHedge2"})
            for (QWidget* w : findChildren<QWidget*>(QString::fromLatin1(name)))
                w->setVisible(false);
}

void TMFrame::ShowIE(const std::string& classId, bool show) {
    plat::ShowBrowserBar(plat::OpenBrowserWindows(), classId, show);
}

void TMFrame::MenuItem167Click() {
    OpenWebAddress(HelpSetting("ManualURL", kManualUrl));
}

void TMFrame::N66Click() {
    OpenWebAddress(HelpSetting("FAQURL", kFaqUrl));
}

void TMFrame::F1Click() {
    // This calls plat::OpenUrl directly rather than OpenWebAddress, so that a failure speaks of
    // the mail program and not of the browser.
    if (!plat::OpenUrl(HelpSetting("MailURL", kMailUrl)))
        ShowMessage("无法启动邮件编辑程序。  ", "错误", kErrorBox);
}

void TMFrame::MenuItem170Click() {
    TAboutBox box(this);
    // The box is given the link state, user name and expiry before LoadUserInfo runs; keep that
    // order when adding a field.
    box.LinkState = GetLinkState();
    const FrameCredentials& c = Credentials();
    // The user name is a fixed-size array that may be filled to its last byte without a
    // terminator, so the length is bounded by the array's size.
    box.UserName.assign(c.user, strnlen(c.user, sizeof c.user));
    box.Expiry = InfoLogin().expiry;
    box.LoadUserInfo();
    box.exec();
}

void TMFrame::N72Click() {
    Trighrbox box(this);
    box.exec();
}

void TMFrame::N21Click() {
    if (!plat::StartProcess(".\\gaincalc.exe", {})) ShowMessage("无法启动计算器。   ", "错误", kErrorBox);
}

void TMFrame::MenuItemNetDetectClick() {
    if (!plat::StartProcess(".\\LinkProbe.exe", {}))
        ShowMessage("无法启动网络诊断工具。   ", "错误", kErrorBox);
}

void TMFrame::N24Click() {
    if (!plat::StartProcess(".\\VARar.exe", {"-runbyxemo"}))
        ShowMessage("无法启动更新程序，升级失败。  ", "提示", kErrorBox);
}

void TMFrame::N67Click() {
    // The three values travel as separate arguments in decimal text; a LastTheme of 2 is passed as
    // "THEME:2". The handle and message number identify this frame and its settings-changed
    // message to the tool.
    const std::vector<std::string> args = {"HWND:" + std::to_string(static_cast<int>(hwnd_)),
                                           "MSG:" + std::to_string(WM_SETTINGS_CHANGED),
                                           "THEME:" + std::to_string(LastTheme)};
    if (!plat::StartProcess(".\\skinpanel.exe", args)) ShowMessage("启动配置程序失败。  ", "错误", kErrorBox);
}

void TMFrame::MenuItem142Click(int tag) {
    // Tags count from 1 while the INI entries count from 0: tag 3 reads Exe2 and Name2. Tag 0,
    // which N37Click passes, falls back to the first entry, Exe0, just as tag 1 does.
    const int n = tag > 0 ? tag - 1 : 0;
    const std::string ini = plat::ResolvePath("..\\CFG\\TRADING.INI");
    const std::string exe = plat::IniReadString("CONSIGN", "Exe" + std::to_string(n), "", ini);
    // The cut to 63 counts GBK bytes, before the conversion, which keeps the name short enough for
    // the message buffer below.
    const std::string name =
        plat::GbkToUtf8(plat::IniReadString("CONSIGN", "Name" + std::to_string(n), "", ini).substr(0, 63));
    // An entry without a program is treated as not configured, and the click passes without a
    // message.
    if (exe.empty()) return;
    const std::string full = plat::ResolvePath(exe);
    char text[512];
    // A path of 260 bytes or more is refused before any start is tried, with a message of its own
    // that blames the depth of the installation folder.
    if (full.size() >= 260) {
        std::snprintf(text, sizeof text, "无法运行下单程序 %s ，安装路径太深。  ", name.c_str());
        ShowMessage(text, "错误", kErrorBox);
        return;
    }
    plat::StartOptions o;
    // The program runs in its own folder: "/a/b/order.exe" gives "/a/b/". The search is for a
    // forward slash only, so it relies on ResolvePath returning such paths; without one the
    // working directory keeps its default.
    const size_t slash = full.find_last_of('/');
    if (slash != std::string::npos) o.workDir = full.substr(0, slash + 1);
    if (!plat::StartProcess(full, {}, o)) {
        std::snprintf(text, sizeof text, "无法运行下单程序 %s 。  ", name.c_str());
        ShowMessage(text, "错误", kErrorBox);
    }
}

void TMFrame::WebClick(QAction* item) {
    if (!item) return;
    QMenu* menus[6] = {N92, N91, N90, N50, N93, N25};
    // k is the position of the menu holding the item, counted from 1, and stays -1 for an item
    // that belongs to none of the six.
    int k = -1;
    for (int i = 0; i < 6; ++i)
        if (menus[i]->actions().contains(item)) k = i + 1;
    if (k < 0) return;
    // The key joins the menu number and the item's number, both counted from 1. An item with data
    // 1 in the third menu, N90, reads "Web32".
    const std::string key = "Web" + std::to_string(k) + std::to_string(item->data().toInt() + 1);
    const std::string value = Cfg()->GetString(CFG_USERSETTING, "WEB", key, "").substr(0, 511);
    const size_t colon = value.find(':');
    // A value is a text, a colon and the address. The split is at the first colon, so later ones,
    // such as the colon after the address's scheme, stay in the address. An empty value or one
    // without a colon opens nothing.
    if (value.empty() || colon == std::string::npos) return;
    OpenWebAddress(value.substr(colon + 1));
}

void StopOnlineServiceClient() {
    std::error_code ec;
    // The running client is looked up by its full path, which is why the relative one is made
    // absolute first. If that fails, nothing is notified.
    const std::string client =
        std::filesystem::absolute(plat::ResolvePath("..\\k4kclient\\k4kclient.exe"), ec).string();
    if (ec) return;
    // Each process found is sent a close message through its windows; it is asked to end, not
    // killed.
    for (int pid : plat::FindProcessesOfProgram(client))
        plat::NotifyProcessWindows(pid, WM_SERVICE_CLOSE, 0, 0);
}

void TMFrame::N64Click() {
    switch (OnlineSrvMode) {
    case 0: {
        // Without a link the click does nothing, since the command line below is built from the
        // logged-in user.
        if (!GetLinkState()) return;
        // The client learns the user from its command line: "-HIDE-<user> 1".
        const FrameCredentials& c = Credentials();
        plat::StartOptions o;
        o.workDir = plat::ResolvePath("..\\k4kclient\\");
        plat::StartProcess("..\\k4kclient\\k4kclient.exe",
                           {"-HIDE-" + plat::GbkToUtf8(std::string(c.user, strnlen(c.user, sizeof c.user))), "1"}, o);
        return;
    }
    case 1: {
        // The setting is a whole command line, cut to 259 bytes and then split: the first part is
        // the program and the rest its arguments, so "srv.exe -a 1" starts srv.exe with "-a" and
        // "1".
        std::string app = Cfg()->GetString(CFG_USERSETTING, "Parameter", "OnlineSrvApp", "..kwzxNetSrv.exe");
        if (app.size() > 259) app.resize(259);
        if (app.empty()) {
            ShowMessage("未提供在线支持程序。  ", "错误", kErrorBox);
            return;
        }
        std::vector<std::string> args = plat::SplitCommandLine(app);
        // A text that splits into no parts leaves the program name empty, which ends in the same
        // message as a failed start.
        const std::string program = args.empty() ? std::string() : args.front();
        if (!args.empty()) args.erase(args.begin());
        if (program.empty() || !plat::StartProcess(program, args))
            ShowMessage("启动在线支持程序失败。  ", "错误", kErrorBox);
        return;
    }
    case 2:
        if (!plat::StartProcess(".\\ForumView.exe", {}))
            ShowMessage("ForumView.exe文件未找到或损坏  ", "错误", kErrorBox);
        return;
    default:
        return;
    }
}

// ---- the user folder

void TMFrame::N30Click() {
    if (!plat::OpenFolder(UserDataPath)) ShowMessage("无法打开用户配置文件所在的目录。  ", "错误", kErrorBox);
}

// ---- the trading panel toggle

void TMFrame::ToolButton17Click() {
    // The tool button triggers the menu action instead of calling N37Click, so both take one route
    // and the action's check mark follows.
    N37->trigger();
}

void TMFrame::N37Click(bool show, const std::string* loggedOutInvestor) {
    FrameSeams& s = GetFrameSeams();
    // An unset seam counts as a missing library. The click has by then toggled the menu's check
    // mark, so it is set back to whether the panel is really shown.
    if (!s.traderLibraryBound || !s.traderLibraryBound()) {
        // Without the trader library the external order program stands in for the trading panel.
        N37->setChecked(tradePanelShown_);
        MenuItem142Click(0);
        ToolBar1->update();
        return;
    }
    // Saving comes before PlaceTradePanel, while the panel still has the placement to be kept. The
    // caller passes loggedOutInvestor when the logged-in account can no longer be asked for; an id
    // that IsPlainInvestorId rejects saves nothing.
    if (!show) {
        // Hiding keeps the panel's placement for the account logged in, or the one just logged out.
        const std::string investor = loggedOutInvestor ? *loggedOutInvestor
                                     : s.tradeInvestorId ? s.tradeInvestorId()
                                                         : std::string();
        if (s.saveTradePanelPlacement && IsPlainInvestorId(investor)) s.saveTradePanelPlacement(investor);
    }
    PlaceTradePanel(tradePanelFloating_, show);
}
