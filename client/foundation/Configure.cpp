// Two-layer settings over the profile functions of the platform layer.
#include "Configure.h"

#include "BaseLib.h"
#include "DamagedFiles.h"
#include "SettingDefaults.h"
#include "UtilData.h"
#include "platform/Ini.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Resolves each setting through two ini files of the same name: a user file that holds only
// differences, and the shipped default under ..\cfg. Reads take the user layer when its value is
// non-empty and otherwise fall to the default, while writes delete the user's key once it matches
// the default. Synchronising compares the defaults with a backup copy to find shipped values that
// changed, and removes the user's keys for them. Init belongs before synchronising and writing,
// because it keeps copies of damaged user files while their content is still untouched. The table
// is indexed by kind, so its order must follow ConfigKind.
const char* const kFileNames[] = {"Setting.ini", "clrfont.ini", "clrfont.ini", "defui.ini",
                                  "Setting.ini", "clrfont.ini", "defui.ini",   "usersetting.ini",
                                  "Trading.ini", "F10Info.ini"};
constexpr int kKindCount = sizeof(kFileNames) / sizeof(kFileNames[0]);
// Settings files of the user folder read key by key outside the two layers, with no reader that looks at
// their lines: kept with the user layer's files.
const char* const kOtherUserFiles[] = {"HideCode.ini"};

// Guards the index into kFileNames. The path helpers return an empty string for a kind that fails
// it, which callers take as "no file".
bool ValidKind(int kind) {
    return kind >= 0 && kind < kKindCount;
}

// Reads the whole source before the target is touched, so a source that cannot be read leaves the
// old target as it was.
bool CopyFileOver(const std::string& from, const std::string& to) {
    std::string data;
    if (!plat::ReadWholeFile(from, &data)) return false;
    return plat::WriteFileAtomic(to, data, false);
}

} // namespace

// Walks the text one character at a time with one character of look-ahead, keeping the open quote
// in a variable. Items are appended, so the caller's vector keeps what it already held. With ","
// as separator, the text "a,b",c gives the two items a,b and c.
void SplitSettingList(const std::string& text, const std::string& separators,
                      std::vector<std::string>& items) {
    std::string item;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (quote) {
            // Inside quotes a backslash escapes only the quote character that opened the group;
            // before anything else it is kept as an ordinary character.
            if (c == '\\' && next == quote) {
                item += quote;
                ++i;
            } else if (c == quote) {
                quote = 0;
            } else {
                item += c;
            }
            continue;
        }
        // Separators are tested before quotes, and two in a row yield nothing: a,,b gives a and b.
        if (separators.find(c) != std::string::npos) {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\' && (next == '"' || next == '\'')) {
            item += next;
            ++i;
        } else {
            item += c;
        }
    }
    // The last item has no separator after it. An unclosed quote also ends here, with the rest of
    // the text as one item.
    if (!item.empty()) items.push_back(item);
}

ConfigureMgr* ConfigureMgr::Instance() {
    static ConfigureMgr instance;
    return &instance;
}

int ConfigureMgr::Init() {
    MakePath("..\\cfg");
    MakePath("..\\cfg\\backup");
    if (UserDataPath[0]) MakePath(UserDataPath);
    if (!UserDataPath[0]) return 1;
    std::vector<std::string> seen;
    for (int kind = 0; kind < kKindCount; ++kind) {
        // Several kinds name the same file, so the ten kinds lead to six files, each checked once.
        if (std::find(seen.begin(), seen.end(), GetFileName(kind)) != seen.end()) continue;
        seen.push_back(GetFileName(kind));
        KeepDamagedUserFile(kind);
    }
    for (const char* name : kOtherUserFiles)
        ReportDamagedFile(KeepDamagedIniFile(std::string(UserDataPath) + name));
    return 1;
}

// The keeper returns an empty message when there is nothing to tell, and the reporter ignores an
// empty message, so an intact file passes silently.
void ConfigureMgr::KeepDamagedUserFile(int kind, int badValues) {
    const std::string path = GetUserPath(kind);
    if (!path.empty()) ReportDamagedFile(KeepDamagedIniFile(path, badValues));
}

std::string ConfigureMgr::GetFileName(int kind) {
    return ValidKind(kind) ? kFileNames[kind] : std::string();
}

std::string ConfigureMgr::GetDefaultPath(int kind) {
    return ValidKind(kind) ? "..\\cfg\\" + GetFileName(kind) : std::string();
}

std::string ConfigureMgr::GetBackupPath(int kind) {
    return ValidKind(kind) ? "..\\cfg\\backup\\" + GetFileName(kind) : std::string();
}

std::string ConfigureMgr::GetUserPath(int kind) {
    // Before the user folder is known there is no user layer: a bare file name would land in the
    // program folder.
    if (!ValidKind(kind) || UserDataPath[0] == '\0') return std::string();
    // The name is appended directly, so UserDataPath has to end with a path separator.
    return std::string(UserDataPath) + GetFileName(kind);
}

// A key that is present but empty counts as having no user value, so reads then fall through to
// the default layer.
bool ConfigureMgr::HasUserValue(int kind, const std::string& section, const std::string& key) const {
    return !ReadString(section, key, "", GetUserPath(kind)).empty();
}

int ConfigureMgr::GetInt(int kind, const std::string& section, const std::string& key, int def,
                         bool defaultOnly) {
    if (!ValidKind(kind)) return def;
    if (!defaultOnly && HasUserValue(kind, section, key))
        return plat::IniReadInt(section.c_str(), key.c_str(), def, GetUserPath(kind));
    return plat::IniReadInt(section.c_str(), key.c_str(), def, GetDefaultPath(kind));
}

std::string ConfigureMgr::GetString(int kind, const std::string& section, const std::string& key,
                                    const std::string& def, bool defaultOnly) {
    if (!ValidKind(kind)) return def;
    if (!defaultOnly && HasUserValue(kind, section, key))
        return ReadString(section, key, def, GetUserPath(kind));
    return ReadString(section, key, def, GetDefaultPath(kind));
}

void ConfigureMgr::SetInt(int kind, const std::string& section, const std::string& key, int value) {
    if (GetUserPath(kind).empty()) return; // no file behind these kinds, or no user folder yet
    std::string defPath = GetDefaultPath(kind);
    // The default must be present before the numbers are compared: a missing key reads as 0 here,
    // so storing 0 would look like the default and be dropped, and a later GetInt with def 5 would
    // return 5 instead of 0.
    if (!ReadString(section, key, "", defPath).empty() &&
        plat::IniReadInt(section.c_str(), key.c_str(), 0, defPath) == value) {
        DeleteKey(section, key, GetUserPath(kind));
        return;
    }
    plat::IniWriteString(section.c_str(), key.c_str(), std::to_string(value).c_str(), GetUserPath(kind));
}

void ConfigureMgr::SetString(int kind, const std::string& section, const std::string& key,
                             const std::string& value) {
    if (GetUserPath(kind).empty()) return;
    // A missing default reads as empty text, so storing empty text for such a key removes the
    // user's key.
    if (value == ReadString(section, key, "", GetDefaultPath(kind))) {
        DeleteKey(section, key, GetUserPath(kind));
        return;
    }
    plat::IniWriteString(section.c_str(), key.c_str(), value.c_str(), GetUserPath(kind));
}

std::string ConfigureMgr::ReadString(const std::string& section, const std::string& key,
                                     const std::string& def, const std::string& path) {
    if (path.empty()) return def;
    return plat::IniReadString(section, key, def, path);
}

// A key that is already absent counts as success and causes no write. Passing a null value is what
// removes the key.
bool ConfigureMgr::DeleteKey(const std::string& section, const std::string& key, const std::string& path) {
    if (path.empty() || !plat::IniHasKey(section, key, path)) return true;
    return plat::IniWriteString(section.c_str(), key.c_str(), nullptr, path);
}

void ConfigureMgr::GetSectionNames(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    if (!path.empty()) names = plat::IniSectionNames(path);
}

void ConfigureMgr::GetKeyNames(const std::string& path, const std::string& section,
                               std::vector<std::string>& names) {
    names.clear();
    if (!path.empty()) names = plat::IniKeyNames(section, path);
}

// Both files are captured here, so values written later are not seen by this object. With no path
// for a layer, its snapshot stays default-constructed.
ConfigureLayers::ConfigureLayers(int kind) {
    const std::string userPath = ConfigureMgr::GetUserPath(kind),
                      defPath = ConfigureMgr::GetDefaultPath(kind);
    if (!userPath.empty()) user_ = plat::IniSnapshot(userPath);
    if (!defPath.empty()) defaults_ = plat::IniSnapshot(defPath);
}

bool ConfigureLayers::HasUserValue(const std::string& section, const std::string& key) const {
    return !user_.ReadString(section, key, "").empty();
}

int ConfigureLayers::GetInt(const std::string& section, const std::string& key, int def,
                            bool defaultOnly) const {
    return !defaultOnly && HasUserValue(section, key) ? user_.ReadInt(section, key, def)
                                                      : defaults_.ReadInt(section, key, def);
}

std::string ConfigureLayers::GetString(const std::string& section, const std::string& key,
                                       const std::string& def, bool defaultOnly) const {
    return !defaultOnly && HasUserValue(section, key) ? user_.ReadString(section, key, def)
                                                      : defaults_.ReadString(section, key, def);
}

void ConfigureMgr::SyncWithDefaults() {
    for (int kind = 0; kind < kKindCount; ++kind)
        SyncKind(kind);
}

// Compares defaults, backup and user values key by key. If the backup says 10, the shipped file
// now says 12 and the user has 11, the user's key goes and 12 takes effect; if the shipped value
// is still 10, the 11 stays. Only keys in the default file are visited, so user keys without a
// default are left alone. For kinds sharing a file, a later pass finds the backup already
// refreshed.
void ConfigureMgr::SyncKind(int kind) {
    std::string defPath = GetDefaultPath(kind), backupPath = GetBackupPath(kind),
                userPath = GetUserPath(kind);
    // Each file is found and read once for the comparison; the user's file again after a key of it
    // was removed.
    const plat::IniSnapshot defaults(defPath);
    std::vector<std::string> sections = defaults.SectionNames();
    // A missing or empty default file must not become the backup: the next run would take every
    // shipped value as changed and drop the user's settings.
    if (sections.empty()) return;
    // A backup that holds nothing (empty or damaged) is treated like a missing one, for the same reason.
    const plat::IniSnapshot backup(backupPath);
    // Without a usable backup there is no telling which defaults changed, so the user's values are
    // left alone and only the backup is made.
    bool changed = FileAccess(backupPath.c_str(), 0) != 0 || backup.SectionNames().empty();
    if (!changed) {
        plat::IniSnapshot user = userPath.empty() ? plat::IniSnapshot() : plat::IniSnapshot(userPath);
        // Rereads the user's file after a removal, so later comparisons work on what the file now
        // holds.
        auto removeUserKey = [&](const std::string& section, const std::string& key) {
            if (!user.HasKey(section, key)) return;
            DeleteKey(section, key, userPath);
            user = plat::IniSnapshot(userPath);
        };
        for (const std::string& section : sections) {
            for (const std::string& key : defaults.KeyNames(section)) {
                std::string def = defaults.ReadString(section, key, "");
                // A key new to the shipped file reads as empty from the backup, so a non-empty
                // default for it counts as changed.
                if (def != backup.ReadString(section, key, "")) {
                    removeUserKey(section, key);
                    changed = true;
                } else if (def == user.ReadString(section, key, "")) {
                    removeUserKey(section, key);
                }
            }
        }
    }
    if (!changed) return;
    MakePath("..\\cfg\\backup");
    // Copied after the user's keys are handled: if the run stops earlier, the old backup remains
    // and the next run finds the same differences again.
    CopyFileOver(defPath, backupPath);
}

std::vector<std::string> ConfigureMgr::GetStringList(int kind, const std::string& section,
                                                     const std::string& key, const std::string& def,
                                                     const std::string& separators, bool defaultOnly) {
    std::vector<std::string> items;
    SplitSettingList(GetString(kind, section, key, def, defaultOnly), separators, items);
    return items;
}

std::vector<int32_t> ConfigureMgr::GetIntList(int kind, const std::string& section, const std::string& key,
                                              const std::string& def, const std::string& separators,
                                              bool defaultOnly) {
    std::vector<int32_t> values;
    for (const std::string& item : GetStringList(kind, section, key, def, separators, defaultOnly))
        values.push_back(static_cast<int32_t>(std::atol(item.c_str())));
    return values;
}

// The cache key leaves out def and separators, so the first call for a key fixes the list for
// later calls, whatever they pass. The setters do not touch the cache; ClearCaches makes the next
// call read again.
bool ConfigureMgr::IntListContains(int kind, const std::string& section, const std::string& key,
                                   const std::string& def, int32_t value, const std::string& separators) {
    std::string cacheKey = MakeCacheKey(kind, section, key);
    auto it = intListCache.find(cacheKey);
    if (it == intListCache.end())
        it = intListCache.emplace(cacheKey, GetIntList(kind, section, key, def, separators)).first;
    for (int32_t v : it->second)
        if (v == value) return true;
    return false;
}

// As with the integer lists, the def of the first call is what stays cached when neither file has
// a value.
std::string ConfigureMgr::GetStringCached(int kind, const std::string& section, const std::string& key,
                                          const std::string& def) {
    std::string cacheKey = MakeCacheKey(kind, section, key);
    auto it = stringCache.find(cacheKey);
    if (it == stringCache.end()) it = stringCache.emplace(cacheKey, GetString(kind, section, key, def)).first;
    return it->second;
}

// Built on the default path rather than the kind number, so kinds that share a file share entries:
// kinds 0 and 4 both start with ..\cfg\Setting.ini.
std::string ConfigureMgr::MakeCacheKey(int kind, const std::string& section, const std::string& key) {
    return GetDefaultPath(kind) + "\\" + section + "\\" + key;
}

void ConfigureMgr::CopyToBuffer(char* buffer, size_t size, const std::string& str) {
    if (!buffer || size == 0) return;
    // One byte is reserved for the terminator: with size 4, abc fits whole, while abcd is cut to
    // abc.
    if (str.size() <= size - 1) {
        std::memcpy(buffer, str.c_str(), str.size() + 1);
        return;
    }
    // Zeroing the buffer first supplies the terminator, since the copy below fills only size - 1
    // bytes.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, str.data(), size - 1);
}

void ConfigureMgr::ClearCaches() {
    stringCache.clear();
    intListCache.clear();
}

// The table overloads take kind, section, key and default from one entry, so callers cannot
// disagree on the default.
int ConfigureMgr::GetInt(const IntSetting& s, bool defaultOnly) {
    return GetInt(s.at.kind, s.at.section, s.at.key, s.def, defaultOnly);
}

std::string ConfigureMgr::GetString(const TextSetting& s, bool defaultOnly) {
    return GetString(s.at.kind, s.at.section, s.at.key, s.Default(), defaultOnly);
}

void ConfigureMgr::SetInt(const IntSetting& s, int value) {
    SetInt(s.at.kind, s.at.section, s.at.key, value);
}

void ConfigureMgr::SetString(const TextSetting& s, const std::string& value) {
    SetString(s.at.kind, s.at.section, s.at.key, value);
}
