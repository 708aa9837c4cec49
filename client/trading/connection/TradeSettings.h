// The trade parameters of the logged-in account in memory: one value per key of its Consign.ini, read
// after every trading login with the defaults of the installation's copy where the account's copy lacks
// a key, and the order-entry mode of the installation. Values are kept as read (the parameters dialog
// limits what it stores); only the two list shares are held within their ranges.
#pragma once

#include <cstdint>
#include <string>

struct TradeSettingsData {
    // [UI]
    uint8_t HideTradePanel = 0;
    int32_t PPercent = 500000;      // share of the positions in the stacked lists, millionths
    int32_t PPercentWidth = 500000; // in the side-by-side lists
    int32_t Left = 0;               // 1: the lists side by side
    int32_t LayOut1 = 0;            // list of the first pane: 0 持仓, 1 委托, 2 成交, 3 条件单
    int32_t LayOut2 = 1;
    int32_t OrderTag = 10; // orders filter: tens digit page 12, units digit page 13; 1 = 可撤
    // [Script] of the floating window
    uint8_t FloatUI = 0;
    uint8_t FloatUIAutoHide = 1;
    uint8_t QuickDeal = 1;
    int32_t Alpha = 0;
    // [Config]
    uint8_t ExpressOrder = 0;
    // [Script]
    uint8_t DirectCancelOrder = 1;
    uint8_t ClickOrderToClose = 1;
    uint8_t FastClosePosition = 0;
    uint8_t ResetUI = 1;
    uint8_t ResetToNow = 0;
    uint8_t ResetToOpen = 1;
    uint8_t UseLastClose = 0;
    int32_t StopLPrice = 0;
    int32_t StopPPrice = 0;
    int32_t StopExpiredDefault = 1;
    int32_t StopTriggerMethodL = 0;
    int32_t StopTriggerMethodP = 1;
    int32_t StopTrigger = 2;
    int32_t StopTriggerP = 1;
    int32_t PriceOffsetS = 0;
    int32_t PriceOffsetSSell = 0;
    int32_t TimeOutS = 5;
    uint8_t ReInputOrderS = 1;
    uint8_t ActionOnLimitS = 0;
    int32_t PriceOffset = 0;
    int32_t TimeOut = 5;
    uint8_t ReInputOrder = 1;
    uint8_t ActionOnLimit = 0;
    uint8_t SyncContract = 1;
    uint8_t PlayDealSound = 0;
    std::string DealSound; // GBK, at most 259 bytes; the default is ".\\成交.wav"
    int32_t Autopending1 = 0;
    int32_t ManualOffset = 0;
    int32_t AutoAdjustPrice = 0;
    uint8_t AutoCancleOrder = 0;
    int32_t DefaultPrice = 0;
    uint8_t RefreshPrice = 0;
    int32_t FocusInputOrder = 3;
    int32_t AutoLockSystem = 0;
    int32_t OrderColor = 0;
    // Not read from the file: 0 after every login.
    int32_t PriceOffsetReInOrder = 0;
    int32_t PriceOffsetReInOrderS = 0;
};

extern TradeSettingsData TradeSettings;

// Order-entry interface chosen at login: 0 normal panel, 1 keyboard panel, 2 quick-order panel, 3 arbitrage.
extern int OrderUiMode;
// OrderUiMode is 1.
extern bool KeyboardPanelMode;
// Hedge flag given to new orders ('1' speculation).
extern char CurrentHedgeFlag;

// [Script] SimpleUI of the installation's Consign.ini and the mode: "1" normal, "0" keyboard, "2" quick,
// "3" arbitrage; any other value normal.
int OrderUiModeOfSimpleUI(const std::string& value);
const char* SimpleUIOfOrderUiMode(int mode);

// The share limits of the stacked and side-by-side lists.
inline constexpr int32_t kShareMin = 293023;
inline constexpr int32_t kHeightShareMax = 706977;
inline constexpr int32_t kWidthShareMax = 465000;

// The colour of the order area by OrderColor (0xRRGGBB): white, blue, grey.
uint32_t OrderAreaColor(int orderColor);

// The installation's Consign.ini (..\cfg\Consign.ini), the user's (<UserDataPath>Consign.ini) and the
// account's (<UserDataPath><investor>\Consign.ini, empty without an account).
std::string InstallConsignIni();
std::string UserConsignIni();
std::string AccountConsignIni();

// [Trade] OnlySpeculation of usersetting.ini (the user's value, else the installation's): the account
// trades speculation only, so the hedge flag is neither offered nor shown.
bool SpeculationOnly();

// Reads TradeSettings from the account's file, defaults from the installation's file where the table
// says so; the trade-system kind forces Autopending1 to 2 above 1. Sets KeyboardPanelMode from OrderUiMode.
void LoadTradeSettings(const std::string& accountIni, const std::string& installIni, int tradeSystemKind);
