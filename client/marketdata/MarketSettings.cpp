// Setting.ini and Trading.ini reads of the market store, through the configuration manager's two layers.
#include "marketdata/MarketSettings.h"

#include "foundation/Configure.h"

int SettingIniInt(const char* section, const char* key, int def) {
    return ConfigureMgr::Instance()->GetInt(CFG_SETTING, section, key, def);
}

std::string SettingIniString(const char* section, const char* key, const char* def) {
    return ConfigureMgr::Instance()->GetString(CFG_SETTING, section, key, def ? def : "");
}

bool SettingIniSetInt(const char* section, const char* key, int value, int) {
    ConfigureMgr::Instance()->SetInt(CFG_TABLEDEF, section, key, value);
    return true;
}

std::string TradingIniString(const char* section, const char* key, const char* def) {
    // The code mapping asks for the same few keys on every look-up: read once per run.
    return ConfigureMgr::Instance()->GetStringCached(CFG_TRADING, section, key, def ? def : "");
}
