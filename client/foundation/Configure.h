// Two-layer settings: the shipped defaults in ..\cfg\ and the user's differences in the user folder.
#pragma once

#include "platform/Ini.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Selects the settings file; several kinds share one file and differ only in their callers.
enum ConfigKind : uint8_t {
    CFG_TABLEDEF = 0,    // Setting.ini
    CFG_CLRFONT = 1,     // clrfont.ini
    CFG_COLORSCHEME = 2, // clrfont.ini
    CFG_DETAILITEMS = 3, // defui.ini
    CFG_SETTING = 4,     // Setting.ini
    CFG_CHART = 5,       // clrfont.ini
    CFG_DEFUI = 6,       // defui.ini
    CFG_USERSETTING = 7, // usersetting.ini
    CFG_TRADING = 8,     // Trading.ini
    CFG_F10INFO = 9,     // F10Info.ini
};

// A read takes the user's non-empty value, else the default file's, else the caller's default.
// A write stores the value in the user's file, or removes the user's key when it equals the default.
// Values are byte strings as stored (GBK text stays GBK).
struct IntSetting;
struct TextSetting;

class ConfigureMgr {
public:
    static ConfigureMgr* Instance();

    // Creates ..\cfg, ..\cfg\backup and the user data folder, and keeps the user's files that hold lines
    // that cannot be read (KeepDamagedUserFile), before anything writes into them. Returns 1.
    int Init();
    // The user's file of a kind, read with its unreadable lines passed over and badValues values its
    // reader could not use: told, and kept beside it by the keeper of damaged files (which then drops the
    // lines), so that what stands in for them is the default layer's value.
    static void KeepDamagedUserFile(int kind, int badValues = 0);
    // Drops user values whose shipped default changed since the copy kept in ..\cfg\backup\, and user
    // values that only repeat the default.
    void SyncWithDefaults();

    static std::string GetFileName(int kind);
    static std::string GetDefaultPath(int kind);
    static std::string GetBackupPath(int kind);
    static std::string GetUserPath(int kind);

    int GetInt(int kind, const std::string& section, const std::string& key, int def,
               bool defaultOnly = false);
    std::string GetString(int kind, const std::string& section, const std::string& key,
                          const std::string& def, bool defaultOnly = false);
    void SetInt(int kind, const std::string& section, const std::string& key, int value);
    void SetString(int kind, const std::string& section, const std::string& key, const std::string& value);
    // A setting of the table of one default each (SettingDefaults.h).
    int GetInt(const IntSetting& s, bool defaultOnly = false);
    std::string GetString(const TextSetting& s, bool defaultOnly = false);
    void SetInt(const IntSetting& s, int value);
    void SetString(const TextSetting& s, const std::string& value);

    // One value of one file, whatever its length.
    static std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                                  const std::string& path);
    static bool DeleteKey(const std::string& section, const std::string& key, const std::string& path);
    static void GetSectionNames(const std::string& path, std::vector<std::string>& names);
    static void GetKeyNames(const std::string& path, const std::string& section,
                            std::vector<std::string>& names);

    std::vector<std::string> GetStringList(int kind, const std::string& section, const std::string& key,
                                           const std::string& def, const std::string& separators,
                                           bool defaultOnly = false);
    std::vector<int32_t> GetIntList(int kind, const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& separators,
                                    bool defaultOnly = false);
    // The list is read once per run and kept.
    bool IntListContains(int kind, const std::string& section, const std::string& key, const std::string& def,
                         int32_t value, const std::string& separators);
    std::string GetStringCached(int kind, const std::string& section, const std::string& key,
                                const std::string& def);

    static std::string MakeCacheKey(int kind, const std::string& section, const std::string& key);
    // Copies the string into a caller's fixed buffer; always terminated, cut to size - 1 bytes.
    static void CopyToBuffer(char* buffer, size_t size, const std::string& str);

    // Forgets the cached values (tests that switch program folders).
    void ClearCaches();

private:
    ConfigureMgr() = default;
    bool HasUserValue(int kind, const std::string& section, const std::string& key) const;
    void SyncKind(int kind);

    std::map<std::string, std::string> stringCache;
    std::map<std::string, std::vector<int32_t>> intListCache;
};

// The two files of one kind read once, answering as ConfigureMgr's GetInt and GetString do: for
// loaders that read many keys of one kind.
class ConfigureLayers {
public:
    explicit ConfigureLayers(int kind);
    int GetInt(const std::string& section, const std::string& key, int def, bool defaultOnly = false) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def,
                          bool defaultOnly = false) const;

private:
    bool HasUserValue(const std::string& section, const std::string& key) const;
    plat::IniSnapshot user_, defaults_;
};

// Splits a settings list: every character of separators ends an item outside quotes; empty items are
// dropped; a double or single quote groups text containing separators; a backslash before a quote
// keeps the quote.
void SplitSettingList(const std::string& text, const std::string& separators,
                      std::vector<std::string>& items);
