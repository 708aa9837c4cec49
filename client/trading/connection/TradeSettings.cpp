// The trade parameters of the logged-in account.
#include "trading/connection/TradeText.h"
#include "trading/connection/TradeSettings.h"

#include "foundation/Configure.h"
#include "foundation/DamagedFiles.h"
#include "foundation/SettingDefaults.h"
#include "foundation/UtilData.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/TradeAccount.h"

#include <algorithm>
#include <cstdlib>

// Keeps the trade parameters in one global record and fills it from ini files. LoadTradeSettings
// reads the account's Consign.ini key by key; a missing key falls back to a fixed default, to the
// installation's value or to a value loaded just before it. OrderUiMode is not read here and has
// to be set before that call, since KeyboardPanelMode is derived from it. The small functions
// around it turn stored values into modes and colours and name the three Consign.ini files.
TradeSettingsData TradeSettings;
int OrderUiMode = 0;
bool KeyboardPanelMode = false;
char CurrentHedgeFlag = '1';

// The login page starts in the normal mode for the arbitrage layout's "3" too (its own button is chosen
// again at each login).
int OrderUiModeOfSimpleUI(const std::string& value) {
    // The comparison is with the exact text, so " 0" or "00" also gives the normal mode. Mode 3
    // does not survive a round trip: it is stored as "3" and comes back as 0.
    if (value == "0") return 1;
    if (value == "2") return 2;
    return 0;
}

// Stored digit and mode differ: mode 1 is stored as "0" and mode 0 as "1", so a mode must not be
// written as its own number.
const char* SimpleUIOfOrderUiMode(int mode) {
    switch (mode) {
    case 1:
        return "0";
    case 2:
        return "2";
    case 3:
        return "3";
    default:
        return "1";
    }
}

uint32_t OrderAreaColor(int orderColor) {
    if (orderColor == 0) return 0xFFFFFF;
    if (orderColor == 1) return 0xCDD6EE;
    return 0xC3C1C2;
}

std::string InstallConsignIni() {
    return "..\\cfg\\Consign.ini";
}

std::string UserConsignIni() {
    // Joined without a separator, so UserDataPath has to end in one.
    return std::string(UserDataPath) + "Consign.ini";
}

std::string AccountConsignIni() {
    return TradeAccountFile("Consign.ini");
}

bool SpeculationOnly() {
    return ConfigureMgr::Instance()->GetInt(kOnlySpeculation) != 0;
}

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    // The upper limit is applied first: 800000 within 293023 to 706977 gives 706977.
    return std::max(lo, std::min(hi, v));
}

// A share stored as text: its leading number, 0 when it has none.
int32_t ShareText(const std::string& ini, const char* key) {
    // A missing key gives 500000, but a key holding text without a leading number gives 0, which
    // Clamp then raises to 293023.
    std::string text = plat::IniReadString("UI", key, "500000", ini);
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

} // namespace

// Every field of the record is assigned, so nothing of a previously logged-in account remains; a
// field added to the struct needs its own line here.
void LoadTradeSettings(const std::string& account, const std::string& install, int tradeSystemKind) {
    TradeSettingsData& t = TradeSettings;
    // Lines of the account's file that cannot be read give way to the defaults; the file is told and kept
    // beside it before anything is written into it.
    ReportDamagedFile(KeepDamagedIniFile(account));
    auto acc = [&](const char* section, const char* key, int32_t def) {
        return plat::IniReadInt(section, key, def, account);
    };
    auto flag = [&](const char* section, const char* key, int32_t def) {
        // Any non-zero number, a negative one too, is stored as 1.
        return static_cast<uint8_t>(acc(section, key, def) != 0 ? 1 : 0);
    };
    // Keys whose default is the installation's value.
    auto inst = [&](const char* section, const char* key, int32_t def) {
        // The installation's value is read first and passed as the account's default. For
        // QuickDeal, an account without the key gets the installation's 0 if that is set, and 1 if
        // both files lack it.
        return acc(section, key, plat::IniReadInt(section, key, def, install));
    };

    t.HideTradePanel = inst("UI", "HideTradePanel", 0) != 0 ? 1 : 0;
    t.PPercent = Clamp(ShareText(account, "PPercent"), kShareMin, kHeightShareMax);
    // The default 500000 lies above kWidthShareMax, so an account without this key loads 465000,
    // not the 500000 of the struct.
    t.PPercentWidth = Clamp(ShareText(account, "PPercentWidth"), kShareMin, kWidthShareMax);
    t.Left = acc("UI", "Left", 0);
    t.LayOut1 = acc("UI", "LayOut1", 0);
    t.LayOut2 = acc("UI", "LayOut2", 1);
    t.OrderTag = acc("UI", "OrderTag", 10);

    t.FloatUI = inst("Script", "FloatUI", 0) != 0 ? 1 : 0;
    t.FloatUIAutoHide = inst("Script", "FloatUIAutoHide", 1) != 0 ? 1 : 0;
    t.QuickDeal = inst("Script", "QuickDeal", 1) != 0 ? 1 : 0;
    t.Alpha = acc("Script", "Alpha", 0);
    KeyboardPanelMode = OrderUiMode == 1;
    t.ExpressOrder = flag("Config", "ExpressOrder", 0);

    t.DirectCancelOrder = flag("Script", "DirectCancelOrder", 1);
    t.ClickOrderToClose = flag("Script", "ClickOrderToClose", 1);
    t.FastClosePosition = flag("Script", "FastClosePosition", 0);
    t.ResetUI = flag("Script", "ResetUI", 1);
    t.ResetToNow = flag("Script", "ResetToNow", 0);
    t.ResetToOpen = flag("Script", "ResetToOpen", 1);
    t.UseLastClose = flag("Script", "UseLastClose", 0);
    t.StopLPrice = acc("Script", "StopLPrice", 0);
    t.StopPPrice = acc("Script", "StopPPrice", 0);
    t.StopExpiredDefault = acc("Script", "StopExpiredDefault", 1);
    t.StopTriggerMethodL = acc("Script", "StopTriggerMethodL", 0);
    t.StopTriggerMethodP = acc("Script", "StopTriggerMethodP", 1);
    t.StopTrigger = acc("Script", "StopTrigger", 2);
    t.StopTriggerP = acc("Script", "StopTriggerP", 1);
    // The plain values serve as the defaults of the stop ones.
    t.TimeOut = acc("Script", "TimeOut", 5);
    t.PriceOffset = acc("Script", "PriceOffset", 0);
    // PriceOffset must be loaded by now, or the previous account's value would become the default.
    // With PriceOffset 2 and neither stop key in the file, both stop offsets load as 2.
    t.PriceOffsetS = acc("Script", "PriceOffsetS", t.PriceOffset);
    t.PriceOffsetSSell = acc("Script", "PriceOffsetSSell", t.PriceOffset);
    t.TimeOutS = acc("Script", "TimeOutS", t.TimeOut);
    t.ReInputOrderS = flag("Script", "ReInputOrderS", 1);
    t.ActionOnLimitS = flag("Script", "ActionOnLimitS", 0);
    t.ReInputOrder = flag("Script", "ReInputOrder", 1);
    t.ActionOnLimit = flag("Script", "ActionOnLimit", 0);
    t.SyncContract = flag("Script", "SyncContract", 1);
    t.PlayDealSound = flag("Script", "PlayDealSound", 0);
    // The default is converted because this text stays in GBK, and the limit counts GBK bytes, not
    // characters.
    t.DealSound =
        plat::IniReadString("Script", "DealSound", GbkOf(".\\成交.wav"), account).substr(0, 259);
    // For a kind above 1 the account's own value is not even read.
    t.Autopending1 = tradeSystemKind > 1 ? 2 : acc("Script", "Autopending1", 0);
    t.ManualOffset = acc("Script", "ManualOffset", 0);
    t.AutoAdjustPrice = acc("Script", "AutoAdjustPrice", 0);
    t.AutoCancleOrder = flag("Script", "AutoCancleOrder", 0);
    t.DefaultPrice = acc("Script", "DefaultPrice", 0);
    t.RefreshPrice = flag("Script", "RefreshPrice", 0);
    t.FocusInputOrder = acc("Script", "FocusInputOrder", 3);
    t.AutoLockSystem = acc("Script", "AutoLockSystem", 0);
    t.OrderColor = acc("Script", "OrderColor", 0);
    t.PriceOffsetReInOrder = 0;
    t.PriceOffsetReInOrderS = 0;
}
