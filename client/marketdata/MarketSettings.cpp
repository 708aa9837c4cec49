// Setting.ini and Trading.ini reads of the market store, user copy over installation default.
#include "marketdata/MarketSettings.h"

#include "marketdata/MarketData.h"
#include "platform/Ini.h"

#include <cstdlib>
#include <map>

namespace {

std::string Layered(const char* name, const char* section, const char* key, const char* def) {
    std::string user = MarketUserPath() + name;
    std::string v = plat::IniReadString(section, key, "", user);
    if (!v.empty()) return v;
    return plat::IniReadString(section, key, def ? def : "", std::string("..\\cfg\\") + name);
}

// Integer reading as the profile functions do it: leading number, 0 for text.
int ToInt(const std::string& s, int def) {
    if (s.empty()) return def;
    return static_cast<int>(std::strtol(s.c_str(), nullptr, 0));
}

} // namespace

int SettingIniInt(const char* section, const char* key, int def) {
    return ToInt(Layered("Setting.ini", section, key, ""), def);
}

std::string SettingIniString(const char* section, const char* key, const char* def) {
    return Layered("Setting.ini", section, key, def);
}

bool SettingIniSetInt(const char* section, const char* key, int value, int def) {
    std::string user = MarketUserPath() + "Setting.ini";
    std::string shipped = plat::IniReadString(section, key, "", "..\\cfg\\Setting.ini");
    int defaultValue = ToInt(shipped, def);
    if (value == defaultValue) {
        if (!plat::IniHasKey(section, key, user)) return true;
        return plat::IniWriteString(section, key, nullptr, user);
    }
    return plat::IniWriteInt(section, key, value, user);
}

std::string TradingIniString(const char* section, const char* key, const char* def) {
    // The code mapping asks for the same few keys on every look-up; like the configuration
    // manager, the values are read once per file, section and key.
    static std::map<std::string, std::string> cache;
    std::string id = MarketUserPath() + '\n' + section + '\n' + key + '\n' + (def ? def : "");
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    std::string v = Layered("Trading.ini", section, key, def);
    if (cache.size() > 4096) cache.clear();
    cache.emplace(id, v);
    return v;
}
