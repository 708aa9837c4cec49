// The settings with one default each, and their reads from files read directly.
#include "foundation/SettingDefaults.h"

#include "platform/Ini.h"
#include "platform/Text.h"

// Converts on each call, so the constants themselves stay plain UTF-8 literals that can be built
// at compile time.
std::string TextSetting::Default() const {
    return gbk ? plat::Utf8ToGbk(def) : std::string(def);
}

// Only section and key are taken from the setting's place; its kind and file name are not looked
// at, so the caller must pass the path of the right file.
int ReadSetting(const IntSetting& s, const std::string& path) {
    return plat::IniReadInt(s.at.section, s.at.key, s.def, path);
}

// The fallback is handed over through Default(), so that for a gbk setting it is already in GBK,
// not in the UTF-8 of the constant.
std::string ReadSetting(const TextSetting& s, const std::string& path) {
    return plat::IniReadString(s.at.section, s.at.key, s.Default(), path);
}

// Built on the first call and kept, so the returned reference stays valid. The lists are kept by
// hand: a setting added to the header appears here only when its address is added to the list of
// its type.
const std::vector<SettingDefault>& AllSettingDefaults() {
    static const std::vector<SettingDefault> all = [] {
        std::vector<SettingDefault> v;
        for (const IntSetting* s :
             {&kAntiAlias,     &kKLineMode,       &kMaOnK,           &kTickZoomLevel,    &kZoomLevel,
              &kBSZoom1,       &kBSZoom2,         &kBVEnabled,       &kBigVol,           &kDefCycle,
              &kSkinLayout,    &kViewProperty,    &kSelectedRowParam, &kSkinNumber,      &kTodayMinOnly,
              &kSaveCrashDump, &kWebNews,         &kEnableCreateWebPage, &kDownEach,     &kEnableBonds,
              &kInvertDisplay, &kLastTheme,       &kMaxDataRecords,  &kNetworkBlocked,   &kOnlineSrvMode,
              &kOnlySpeculation, &kLastServer,    &kRelayPort,       &kInfoServerPort,   &kSpeedTestTimeout,
              &kProxyCertUser, &kProxyPort,       &kUseProxy,        &kUseRelay,  &kTradePanelHeight})
            v.push_back({s->at, std::to_string(s->def)});
        // Texts are listed as the UTF-8 literal, without the GBK conversion that Default() makes.
        for (const TextSetting* s :
             {&kMainGraph, &kSubGraph, &kCfmmcUrl, &kNewsUrl, &kQuoteBlock, &kSysBlocks, &kAppTitle, &kUserCompany,
              &kUserTelephone, &kTradeNotice, &kRelayHost, &kProxyAddress, &kProxyUser, &kLoginUser,
              &kTradeHelpWeb, &kOffsetFlagList, &kF10User, &kF10License, &kUserPath})
            v.push_back({s->at, s->def});
        return v;
    }();
    return all;
}
