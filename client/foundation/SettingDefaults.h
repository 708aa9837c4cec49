// The one default of every setting that more than one part of the program reads. A reader names the
// setting from here and writes no default of its own, so that no two readers can disagree on what a
// missing setting means (a dialog that shows and saves one default while the chart draws with another
// changes the chart behind the user's back).
#pragma once

#include "foundation/Configure.h"

#include <string>
#include <vector>

// Where a setting lives: a file of the configuration manager (kind, read through its two layers), or a
// file the program reads directly (kind kDirectSetting and the file's name).
inline constexpr int kDirectSetting = -1;
struct SettingPlace {
    int kind;
    const char* file; // a direct setting's file (its name as the program folder or user folder holds it)
    const char* section;
    const char* key;
};

struct IntSetting {
    SettingPlace at;
    int def;
};

// A text's default is written in UTF-8; gbk: the program keeps the setting in GBK, as the files hold it.
struct TextSetting {
    SettingPlace at;
    const char* def;
    bool gbk = false;
    std::string Default() const;
};

// ---- clrfont.ini [Parameter]: the charts.
inline constexpr IntSetting kAntiAlias{{CFG_CHART, nullptr, "Parameter", "AntiAlias"}, 1};
inline constexpr IntSetting kKLineMode{{CFG_CHART, nullptr, "Parameter", "KLineMode"}, 0};
inline constexpr IntSetting kMaOnK{{CFG_CHART, nullptr, "Parameter", "MaOnK"}, 1};
inline constexpr IntSetting kTickZoomLevel{{CFG_CHART, nullptr, "Parameter", "TickZoomLevel"}, 5};
inline constexpr IntSetting kZoomLevel{{CFG_CHART, nullptr, "Parameter", "ZoomLevel"}, 16};

// ---- defui.ini [UI]: the views.
inline constexpr IntSetting kBSZoom1{{CFG_DEFUI, nullptr, "UI", "BSZoom1"}, 6};
inline constexpr IntSetting kBSZoom2{{CFG_DEFUI, nullptr, "UI", "BSZoom2"}, 0};
inline constexpr IntSetting kBVEnabled{{CFG_DEFUI, nullptr, "UI", "BVEnabled"}, 0};
inline constexpr IntSetting kBigVol{{CFG_DEFUI, nullptr, "UI", "BigVol"}, 0};
inline constexpr IntSetting kDefCycle{{CFG_DEFUI, nullptr, "UI", "DefCycle"}, 8};
inline constexpr IntSetting kSkinLayout{{CFG_DEFUI, nullptr, "UI", "Layout"}, 1};
inline constexpr TextSetting kMainGraph{{CFG_DEFUI, nullptr, "UI", "MainGraph"}, "K,MA"};
inline constexpr IntSetting kViewProperty{{CFG_DEFUI, nullptr, "UI", "Property"}, 0};
inline constexpr IntSetting kSelectedRowParam{{CFG_DEFUI, nullptr, "UI", "SelectedRowParam"}, 1};
inline constexpr IntSetting kSkinNumber{{CFG_DEFUI, nullptr, "UI", "Skin"}, 1};
inline constexpr TextSetting kSubGraph{{CFG_DEFUI, nullptr, "UI", "SubGraph"}, "VOL,MACD"};
inline constexpr IntSetting kTodayMinOnly{{CFG_DEFUI, nullptr, "UI", "TodayMinOnly"}, 0};

// ---- Setting.ini.
inline constexpr TextSetting kCfmmcUrl{{CFG_SETTING, nullptr, "CFMMC", "URL"},
                                       "https://investorservice.cfmmc.com/loginByKey.do"};
inline constexpr IntSetting kSaveCrashDump{{CFG_SETTING, nullptr, "Debug", "SaveCrashDump"}, 0};
inline constexpr TextSetting kNewsUrl{{CFG_SETTING, nullptr, "News", "URL"}, ""};
inline constexpr IntSetting kWebNews{{CFG_SETTING, nullptr, "News", "WebNews"}, 1};
inline constexpr IntSetting kEnableCreateWebPage{{CFG_SETTING, nullptr, "Option", "EnableCreateWebPage"}, 0};
inline constexpr IntSetting kDownEach{{CFG_SETTING, nullptr, "Parameter", "DownEach"}, 1};
inline constexpr IntSetting kEnableBonds{{CFG_SETTING, nullptr, "Parameter", "EnableBonds"}, 1};
inline constexpr IntSetting kInvertDisplay{{CFG_SETTING, nullptr, "Parameter", "InvertDisplay"}, 0};
inline constexpr IntSetting kLastTheme{{CFG_SETTING, nullptr, "Parameter", "LastTheme"}, 0};
inline constexpr IntSetting kMaxDataRecords{{CFG_SETTING, nullptr, "Parameter", "MaxDataRecords"}, 15000};
inline constexpr IntSetting kNetworkBlocked{{CFG_SETTING, nullptr, "Parameter", "Networkblocked"}, 0};
inline constexpr TextSetting kQuoteBlock{{CFG_SETTING, nullptr, "Parameter", "QuoteBlock"}, ""};
inline constexpr TextSetting kSysBlocks{{CFG_SETTING, nullptr, "Parameter", "SysBlocks"},
                                        "上海期货交易所 大连商品期交所 郑州商品期交所 中国金融期交所", true};

// ---- usersetting.ini (the trading panel reads the installation's copy directly).
inline constexpr TextSetting kAppTitle{{CFG_USERSETTING, nullptr, "AppTitle", "Title"}, "檀舟智析", true};
inline constexpr IntSetting kOnlineSrvMode{{CFG_USERSETTING, nullptr, "Parameter", "OnlineSrvMode"}, 3};
inline constexpr IntSetting kOnlySpeculation{{CFG_USERSETTING, nullptr, "Trade", "OnlySpeculation"}, 0};
inline constexpr TextSetting kUserCompany{{CFG_USERSETTING, nullptr, "UserInfo", "company"}, "檀舟智析", true};
inline constexpr TextSetting kUserTelephone{{CFG_USERSETTING, nullptr, "UserInfo", "telephone"},
                                            "电话: 400-000-0000", true};
inline constexpr TextSetting kTradeNotice{{CFG_USERSETTING, nullptr, "UserInfo", "TradeAD"}, ""};

// ---- The program folder's Server.ini.
inline constexpr IntSetting kLastServer{{kDirectSetting, "Server.ini", "RIGHT", "lastindex"}, 0};
inline constexpr TextSetting kRelayHost{{kDirectSetting, "Server.ini", "Server", "GC"}, ""};
inline constexpr IntSetting kRelayPort{{kDirectSetting, "Server.ini", "Server", "GCPort"}, 443};
inline constexpr IntSetting kInfoServerPort{{kDirectSetting, "Server.ini", "Server", "Port"}, 13792};
inline constexpr IntSetting kSpeedTestTimeout{{kDirectSetting, "Server.ini", "SpeedTest", "TestTimeout"}, 16};

// ---- The user folder's SERVER.INI: credentials and proxy.
inline constexpr TextSetting kProxyAddress{{kDirectSetting, "<user>SERVER.INI", "ProxyServer", "Address"}, ""};
inline constexpr IntSetting kProxyCertUser{{kDirectSetting, "<user>SERVER.INI", "ProxyServer", "CertUser"}, 0};
inline constexpr IntSetting kProxyPort{{kDirectSetting, "<user>SERVER.INI", "ProxyServer", "Port"}, 0};
inline constexpr TextSetting kProxyUser{{kDirectSetting, "<user>SERVER.INI", "ProxyServer", "UserName"}, ""};
inline constexpr IntSetting kUseProxy{{kDirectSetting, "<user>SERVER.INI", "ProxyServer", "UseProxy"}, 0};
inline constexpr IntSetting kUseRelay{{kDirectSetting, "<user>SERVER.INI", "ProxyServer", "VerirEde"}, 0};
inline constexpr TextSetting kLoginUser{{kDirectSetting, "<user>SERVER.INI", "Server", "UserName"}, ""};

// ---- Other files read directly.
inline constexpr TextSetting kTradeHelpWeb{{kDirectSetting, "Trading.ini", "Option", "TradeHelpWeb"}, ""};
inline constexpr TextSetting kOffsetFlagList{{kDirectSetting, "Consign.ini", "UI", "OffsetFlagList"}, "订立,转让",
                                             true};
// The docked trading panel's height: until the user sizes it, tall enough for several rows of each list.
inline constexpr IntSetting kTradePanelHeight{{kDirectSetting, "Consign.ini", "UI", "WndHeight"}, 340};
inline constexpr TextSetting kF10User{{kDirectSetting, "F10Info.ini", "Server", "User"}, ""};
inline constexpr TextSetting kF10License{{kDirectSetting, "F10Info.ini", "Server", "License"}, ""};
inline constexpr TextSetting kUserPath{{kDirectSetting, "UserPath.ini", "Path", "UserPath"}, ""};

// A setting of a file read directly, with its one default.
int ReadSetting(const IntSetting& s, const std::string& path);
std::string ReadSetting(const TextSetting& s, const std::string& path);

// Every setting above, for the check that each has one default (tests).
struct SettingDefault {
    SettingPlace at;
    std::string def;
};
const std::vector<SettingDefault>& AllSettingDefaults();
