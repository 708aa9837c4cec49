// The settings the market store reads from Setting.ini and Trading.ini: the user's copy in the
// user data folder wins over the installation default in ..\cfg\ when it holds a non-empty value.
#pragma once

#include <string>

int SettingIniInt(const char* section, const char* key, int def);
std::string SettingIniString(const char* section, const char* key, const char* def);
// Writes to the user's copy; a value equal to the default removes the user's key.
bool SettingIniSetInt(const char* section, const char* key, int value, int def);

// Cached: changes to Trading.ini while the program runs are not seen.
std::string TradingIniString(const char* section, const char* key, const char* def);
