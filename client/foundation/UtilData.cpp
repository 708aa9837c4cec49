// Start-up of the user data folder and the display settings read from it.
#include "UtilData.h"

#include "BaseLib.h"
#include "Configure.h"
#include "DamagedFiles.h"
#include "HotKey.h"
#include "LastPage.h"
#include "foundation/SettingDefaults.h"
#include "platform/Ini.h"
#include "platform/Keyboard.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Finds a usable user data folder and loads the settings kept there and in the configuration into
// global variables. TUtilData's constructor drives this in a fixed order: program folder, user
// folder, configuration, seeded files, then LoadDisplaySettings. UserDataPath is the shared base
// for the hot key, block and last page files, so it must be resolved before they are touched. The
// Load functions replace unusable entries with defaults, and the Save functions write the globals
// back in the form the loaders read. MatchHotKey answers key presses from the table that
// LoadHotKeys fills.
char UserDataPath[260];
int LastTheme = 0;
int MaxDataRecords = 15000;
uint8_t PeriodOrder[kPeriodCount];
uint8_t PeriodVisible[kPeriodCount];
int OnlineSrvMode = 3;
int GrapPriceMode = 0;
bool ResortTrade = true;
int NightBeginMinute = 1200;
DisplaySettingsBlock DisplaySettings;

namespace {

// These paths are relative to the program folder, which the TUtilData constructor makes current
// before using them.
constexpr const char* kDefaultUserPath = "..\\..\\XemoUser\\";
constexpr const char* kDefaultPage = "..\\cfg\\qzpage0.qpg";
constexpr const char* kUserPathIni = "..\\cfg\\UserPath.ini";
// The first character of an item is the visibility flag and the rest is the token: "0T" hides T,
// and "1120" shows 120.
constexpr const char* kDefaultCycleOrder = "0T,11,13,15,115,130,160,1120,1240,0Y,1D,1W,1M,1S,0X";
constexpr const char* kDefaultDetailItems =
    "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,37,38,11,12,13,14";
constexpr uint32_t kNoValue = 0x80000000u;

// The position in this table is the period code stored in PeriodOrder, so moving a token changes
// what stored codes mean. PeriodCodeOfToken compares against every slot, so none may be left null.
const char* const kPeriodTokens[kPeriodCount] = {"T", "1", "3", "Y", "5", "15",  "30", "60",
                                                 "D", "W", "M", "S", "X", "120", "240"};

// A path for a message: native paths are UTF-8 already, paths from the ini files may be GBK.
std::string Shown(const std::string& path) {
    return plat::IsValidUtf8(path) ? path : plat::GbkToUtf8(path);
}

bool EndsWithSeparator(const std::string& s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// Creates the folder and proves that a file can be written in it.
bool FolderWritable(const std::string& folder) {
    // A folder that could not be created shows up as a failed probe.
    MakePath(folder.c_str());
    return plat::ProbeWriteAccess(folder + "___wt___.dat");
}

// "..\..\" and the last component of a folder that cannot be used.
std::string FallbackUserPath(std::string path) {
    // Trailing separators go first, or the last component would be empty. "D:\Data\Me\" gives
    // "..\..\Me\", while "D:\" has no component left and gives "..\..\".
    while (EndsWithSeparator(path))
        path.pop_back();
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return "..\\..\\";
    return "..\\..\\" + path.substr(cut + 1) + "\\";
}

void SetUserDataPath(const std::string& path) {
    ConfigureMgr::CopyToBuffer(UserDataPath, sizeof UserDataPath, path);
}

int PeriodCodeOfToken(const std::string& token) {
    for (int code = 0; code < kPeriodCount; ++code)
        if (token == kPeriodTokens[code]) return code;
    return -1;
}

std::string CutGbk(const std::string& s, size_t maxBytes) {
    return s.substr(0, plat::GbkTruncateLength(s, maxBytes));
}

std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "style,size,face": the face is the rest of the value, blanks inside kept ("Courier New").
bool ParseFont(const std::string& value, FontEntry& font) {
    // Only the first two commas split the value, so a face name may contain commas itself.
    size_t c1 = value.find(',');
    size_t c2 = c1 == std::string::npos ? std::string::npos : value.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    char* end = nullptr;
    std::string styleText = value.substr(0, c1), sizeText = value.substr(c1 + 1, c2 - c1 - 1);
    long style = std::strtol(styleText.c_str(), &end, 10);
    // strtol leaves end at the start when it finds no number. Text after the digits is ignored, so
    // "12pt" reads as 12.
    if (end == styleText.c_str()) return false;
    long size = std::strtol(sizeText.c_str(), &end, 10);
    if (end == sizeText.c_str()) return false;
    std::string face = TrimBlanks(value.substr(c2 + 1));
    if (face.empty()) return false;
    // The entry is first touched here, after the checks have passed, so a refused value leaves it
    // as it was.
    std::memset(&font, 0, sizeof font);
    font.style = static_cast<uint8_t>(style);
    font.size = static_cast<int32_t>(size);
    plat::GbkCopy(font.face, sizeof font.face, face);
    return true;
}

} // namespace

TUtilData::TUtilData(const std::string& programPath, StartupReporter report, const UtilDataSteps& steps)
    : report_(std::move(report)) {
    if (!programPath.empty()) {
        size_t cut = programPath.find_last_of("\\/");
        // Keeping the separator matters for a program in a drive's root: "C:\" is the root, "C:"
        // is not.
        if (cut != std::string::npos) plat::SetCurrentDirectory(programPath.substr(0, cut + 1));
    }
    // The installation's files that have gone since they were shipped (a damaged page moved aside) come
    // back before anything reads them.
    for (const std::string& restored : RestoreShippedFiles())
        Report(BOX_WARNING, restored);
    plat::InitNetworking();
    if (steps.startClockCheck) steps.startClockCheck();
    // This must come before SeedUserFiles and LoadDisplaySettings, which build file names from
    // UserDataPath.
    ResolveUserDataPath();
    ConfigureMgr::Instance()->Init();
    ConfigureMgr::Instance()->SyncWithDefaults();
    SeedUserFiles();
    // A missing start page is reported, but loading continues.
    if (!plat::FileExists(kDefaultPage)) Report(BOX_ERROR, "文件 Qzpage0.qpg 不存在，页面无法正常显示。  ");
    if (steps.setCurrentTime) steps.setCurrentTime();
    LoadDisplaySettings();
    if (steps.loadHolidays) steps.loadHolidays();
    OnlineSrvMode = ConfigureMgr::Instance()->GetInt(kOnlineSrvMode);
    GrapPriceMode = plat::IniReadInt("Option", "GrapPriceMode", 0, "..\\cfg\\Trading.ini");
    ResortTrade = plat::IniReadInt("Option", "ResortTrade", 1, "..\\cfg\\NightTrade.ini") != 0;
    NightBeginMinute = plat::IniReadInt("Option", "BeginMinute", 1200, "..\\cfg\\NightTrade.ini");
}

TUtilData::~TUtilData() = default;

void TUtilData::Report(StartupBoxKind kind, const std::string& text) const {
    if (report_) report_(kind, text);
}

void TUtilData::ResolveUserDataPath() {
    std::string value = ReadSetting(kUserPath, kUserPathIni);
    if (value.empty()) {
        // With nothing configured, the default is also written to UserPath.ini, so the next start
        // finds a value there.
        SetUserDataPath(kDefaultUserPath);
        MakePath(UserDataPath);
        plat::IniWriteString("Path", "UserPath", UserDataPath, kUserPathIni);
        return;
    }
    // Taken before a separator is added, so messages show the value as it is stored.
    std::string shown = Shown(value);
    // A path that does not fit would silently become another folder; the stored value is kept.
    if (value.size() + (EndsWithSeparator(value) ? 0 : 1) > sizeof UserDataPath - 1) {
        // The limit is 259 bytes including the final separator, which leaves one for the
        // terminating zero. A value of 259 bytes fits if it already ends in a separator and is
        // refused if one must be added.
        SetUserDataPath(kDefaultUserPath);
        MakePath(UserDataPath);
        Report(BOX_WARNING,
               "用户数据目录“" + shown + "”的路径过长，本次使用“" + Shown(UserDataPath) + "”。  ");
        return;
    }
    if (!EndsWithSeparator(value)) value += '\\';
    SetUserDataPath(value);
    if (FolderWritable(UserDataPath)) return;
    // The configured folder stays in UserPath.ini: it may only be missing for now (an unplugged
    // drive), and the user's files there must be found again once it is back.
    std::string fallback = FallbackUserPath(value);
    // The fallback keeps the folder's own name but moves it two levels above the program folder.
    // If it fails as well, UserDataPath still holds it and start-up goes on.
    SetUserDataPath(fallback);
    if (FolderWritable(UserDataPath)) {
        Report(BOX_WARNING,
               "用户数据目录“" + shown + "”无法创建或写入，本次改用“" + Shown(fallback) + "”。  ");
        return;
    }
    Report(BOX_ERROR,
           "用户数据目录“" + shown + "”和“" + Shown(fallback) + "”都无法创建或写入，个人设置将无法保存。  ");
}

void TUtilData::SeedUserFiles() {
    std::string blocks = std::string(UserDataPath) + "blocks.ini";
    // An existing file is left alone, as it holds the user's own blocks.
    if (!plat::FileExists(blocks))
        plat::WriteFileAtomic(blocks, G("[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n"), false);

    // A last page that names no file starts with the shipped start page; "Default" stays, it names the
    // built-in default page.
    const std::string page = ReadLastPageRecord();
    if (page != "Default" && (page.empty() || !plat::FileExists(page))) WriteLastPage(kDefaultPage);
}

namespace {

std::string LastPageFile() {
    return std::string(UserDataPath) + "LP3.DAT";
}

} // namespace

std::string ReadLastPageRecord() {
    std::string s;
    // A missing or short file reads as an empty record, which SeedUserFiles replaces with the
    // start page.
    if (!plat::ReadWholeFile(LastPageFile(), &s) || s.size() < 260) return {};
    // strnlen stops at 260 even if the field has no terminating zero.
    return std::string(s.data(), strnlen(s.data(), 260));
}

bool WriteLastPage(const std::string& path) {
    std::string field(260, '\0');
    // At most 259 bytes are copied, so the field keeps a closing zero. A longer path is cut.
    std::memcpy(field.data(), path.data(), std::min<size_t>(path.size(), 259));
    return plat::WriteFileAtomic(LastPageFile(), field);
}

void LoadDisplaySettings() {
    // The theme is read first because the colour and font loaders take their section from it.
    LastTheme = ConfigureMgr::Instance()->GetInt(kLastTheme);
    LoadMaxDataRecords();
    LoadColorScheme(LastTheme);
    LoadFontScheme(LastTheme);
    LoadCycleOrder();
    LoadHotKeys();
}

void LoadMaxDataRecords() {
    MaxDataRecords = ConfigureMgr::Instance()->GetInt(kMaxDataRecords);
    // The bar buffer is sized from it; a value of 0 or below would leave no room for a single bar.
    if (MaxDataRecords <= 0) MaxDataRecords = 15000;
}

void LoadColorScheme(int theme) {
    std::string section = "Color" + std::to_string(theme);
    const ConfigureLayers scheme(CFG_COLORSCHEME);
    char key[16];
    for (int n = 1; n <= kColorCount; ++n) {
        // Key numbers start at 1 and have two digits: COLOR01 fills colors[0], COLOR12 fills
        // colors[11].
        std::snprintf(key, sizeof key, "COLOR%02d", n);
        DisplaySettings.colors[n - 1] = scheme.GetInt(section, key, 0);
    }
}

void LoadFontScheme(int theme) {
    std::string section = "Font" + std::to_string(theme);
    std::string def = G("0,12,宋体");
    const ConfigureLayers scheme(CFG_COLORSCHEME);
    char key[16];
    for (int n = 1; n <= kFontCount; ++n) {
        std::snprintf(key, sizeof key, "FONT%02d", n);
        std::string value = CutGbk(scheme.GetString(section, key, def), 39);
        // The default text parses, so an unusable font value still leaves a filled entry: style 0,
        // size 12.
        if (!ParseFont(value, DisplaySettings.fonts[n - 1])) ParseFont(def, DisplaySettings.fonts[n - 1]);
    }
}

void LoadCycleOrder() {
    std::string value =
        ConfigureMgr::Instance()->GetString(CFG_SETTING, "Parameter", "CycleOrder", kDefaultCycleOrder);
    // A list naming all fifteen periods once takes 51 bytes, so this cut does not reach it.
    value = value.substr(0, 63);
    // Each item is a visibility flag and a period token. An item that names no period is skipped on
    // its own, so one bad token does not cost the user the rest of the order.
    std::vector<std::string> items;
    SplitSettingList(value, ",", items);
    int count = 0;
    bool seen[kPeriodCount] = {};
    for (const std::string& item : items) {
        if (count >= kPeriodCount) break;
        int code = PeriodCodeOfToken(item.substr(1));
        // The first mention of a period wins; a repeated one is dropped, so no code is stored
        // twice.
        if (code < 0 || seen[code]) continue;
        seen[code] = true;
        PeriodOrder[count] = static_cast<uint8_t>(code);
        // Any flag other than '0' makes the period visible.
        PeriodVisible[count] = item[0] != '0';
        ++count;
    }
    // Periods the setting does not name are appended as hidden. PeriodOrder therefore ends up
    // holding every code exactly once, whatever the text contained.
    for (int code = 0; code < kPeriodCount; ++code) {
        if (seen[code]) continue;
        PeriodOrder[count] = static_cast<uint8_t>(code);
        PeriodVisible[count] = 0;
        ++count;
    }
}

void SaveCycleOrder() {
    std::string text;
    for (int i = 0; i < kPeriodCount; ++i) {
        // A code outside the token table is left out, since it has no text to write.
        if (PeriodOrder[i] >= kPeriodCount) continue;
        text += PeriodVisible[i] ? "1" : "0";
        text += kPeriodTokens[PeriodOrder[i]];
        text += ',';
    }
    // Removes the comma after the last item. The result has the form LoadCycleOrder reads back.
    if (!text.empty()) text.pop_back();
    ConfigureMgr::Instance()->SetString(CFG_SETTING, "Parameter", "CycleOrder", text);
}

void LoadHotKeys() {
    // Clearing sets commandId to 0 in the unused entries, which is where SaveHotKeys and
    // MatchHotKey stop.
    std::memset(DisplaySettings.hotkeys, 0, sizeof DisplaySettings.hotkeys);
    const std::string path = std::string(UserDataPath) + "HotKey.ini";
    const plat::IniSnapshot file(path);
    std::vector<IniBadValue> unreadable; // values that are no hot key: their built-in keys stand in
    for (int id = 1; id <= kHotkeyCount; ++id) {
        // The result is used without a test, so every id from 1 to kHotkeyCount needs a built-in
        // entry.
        const BuiltinHotkey* builtin = GetBuiltinHotkey(id);
        std::string key = "h" + std::to_string(id);
        // A key absent from the file takes its built-in text and is not counted as unreadable.
        std::string text = file.ReadString("HotKey", key, builtin->key).substr(0, 255);
        if (!IsHotkeyText(text)) {
            unreadable.push_back({"HotKey", key, ""});
            text = builtin->key;
        }
        // Entries are filled without gaps, id 1 at index 0, as the readers stop at the first empty
        // one.
        HotkeyEntry& entry = DisplaySettings.hotkeys[id - 1];
        entry.row = builtin->row;
        entry.commandId = static_cast<int16_t>(id);
        ParseHotkey(entry, text);
        plat::GbkCopy(entry.name, sizeof entry.name, G(builtin->name));
    }
    // A file with lines or keys that cannot be read is told once and kept beside it; then they leave it
    // (the built-in keys stand), so that the next start finds it sound.
    ReportDamagedFile(KeepDamagedIniFile(path, unreadable));
}

void SaveHotKeys() {
    std::string path = std::string(UserDataPath) + "HotKey.ini";
    for (const HotkeyEntry& entry : DisplaySettings.hotkeys) {
        if (entry.commandId == 0) break;
        // Only the key text is saved; row and name come from the built-in table when loading.
        std::string key = "h" + std::to_string(static_cast<unsigned>(entry.commandId));
        plat::IniWriteString("HotKey", key.c_str(), FormatHotkey(entry).c_str(), path);
    }
}

namespace {

// The key flag that a virtual key stands for, or 0.
uint32_t FlagOfVirtualKey(uint32_t vk) {
    switch (vk) {
    case 8:
        return HKF_BACKSPACE;
    case 9:
        return HKF_TAB;
    case 13:
        return HKF_ENTER;
    case 27:
        return HKF_ESCAPE;
    case 32:
        return HKF_SPACE;
    case 33:
        return HKF_PAGEUP;
    case 34:
        return HKF_PAGEDOWN;
    case 35:
        return HKF_END;
    case 36:
        return HKF_HOME;
    case 37:
        return HKF_LEFT;
    case 38:
        return HKF_UP;
    case 39:
        return HKF_RIGHT;
    case 40:
        return HKF_DOWN;
    case 45:
        return HKF_INSERT;
    case 46:
        return HKF_DELETE;
    default:
        break;
    }
    // F1 to F12 are 112 to 123, and their flags must be consecutive bits: 116 shifts HKF_F1 by 4,
    // which is F5.
    if (vk >= 112 && vk <= 123) return HKF_F1 << (vk - 112);
    return 0;
}

// The character that a virtual key types into a key text, or 0.
char CharOfVirtualKey(uint32_t vk) {
    // Virtual key codes of digits and letters equal their ASCII codes. Letters come out in upper
    // case, so a key text matches only in upper case.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<char>(vk);
    switch (vk) {
    case 106:
        return '*';
    case 107:
        return '+';
    case 109:
    case 189:
        return '-';
    case 110:
    case 190:
        return '.';
    case 111:
    case 191:
        return '/';
    case 186:
        return ';';
    case 187:
        return '=';
    case 188:
        return ',';
    case 192:
        return '`';
    case 219:
        return '[';
    case 220:
        return '\\';
    case 221:
        return ']';
    case 222:
        return '\'';
    default:
        return 0;
    }
}

} // namespace

int MatchHotKey(uint32_t vk, const HotkeyState& state) {
    if (vk >= 96 && vk <= 105) {
        if (state.numLock) {
            // With Num Lock on, a keypad digit becomes the digit key: 97 - 48 = 49, the character
            // '1'.
            vk -= 48;
        } else {
            // With Num Lock off, the keypad digits act as navigation keys: 97 (keypad 1) becomes
            // 35, End. Keypad 5 has no such meaning and matches nothing.
            static const uint32_t kNavigation[10] = {45, 35, 40, 34, 37, 0, 39, 36, 38, 33};
            vk = kNavigation[vk - 96];
            if (vk == 0) return 0;
        }
    }
    uint32_t flag = FlagOfVirtualKey(vk);
    // A key with a flag is matched by that flag alone; the character is looked up only for the
    // others.
    char ch = flag ? 0 : CharOfVirtualKey(vk);
    if (!flag && !ch) return 0;

    const HotkeyEntry* byRow[kHotkeyCapacity] = {};
    for (const HotkeyEntry& entry : DisplaySettings.hotkeys) {
        if (entry.commandId == 0) break;
        // Sorting by row makes the lowest row win when two commands share a key. The first entry
        // claims a row, and a row outside the array is ignored.
        if (entry.row >= 0 && entry.row < kHotkeyCapacity && !byRow[entry.row]) byRow[entry.row] = &entry;
    }
    uint32_t mods = 0;
    if (state.ctrl) mods |= HKF_CTRL;
    if (state.shift) mods |= HKF_SHIFT;
    if (state.alt) mods |= HKF_ALT;
    for (const HotkeyEntry* entry : byRow) {
        if (!entry) continue;
        size_t len = strnlen(entry->key, sizeof entry->key);
        // Two or more characters, or one character with Enter, are more than a single key press
        // and cannot match here. Enter on its own has length 0 and still can.
        if (len >= 2 || (len == 1 && (entry->keyFlags & HKF_ENTER))) continue;
        bool matches = flag ? (entry->keyFlags & flag) != 0 : (len == 1 && entry->key[0] == ch);
        if (!matches) continue;
        // The modifiers must agree exactly, so a hot key on F5 does not answer Ctrl+F5.
        if ((entry->keyFlags & (HKF_CTRL | HKF_SHIFT | HKF_ALT)) != mods) continue;
        return entry->commandId;
    }
    // 0 is free to mean no match, because the search stops at entries whose commandId is 0.
    return 0;
}

int MatchHotKey(uint32_t vk) {
    // The modifiers are read at the moment of the call, so it has to be made while they are still
    // held down.
    plat::KeyboardState kb = plat::CurrentKeyboardState();
    HotkeyState state;
    state.ctrl = kb.ctrl;
    state.shift = kb.shift;
    state.alt = kb.alt;
    state.numLock = kb.numLock;
    return MatchHotKey(vk, state);
}

void LoadDetailItems(int set, uint8_t* items, bool defaultOnly) {
    // The set number is appended to the name: set 4 is stored under DetailItem34.
    std::string key = "DetailItem3" + std::to_string(set);
    std::string value =
        ConfigureMgr::Instance()->GetString(CFG_DETAILITEMS, "UI", key, kDefaultDetailItems, defaultOnly);
    value = value.substr(0, 1023);
    // The caller's buffer must hold 128 bytes. Clearing it gives shorter lists their closing 0.
    std::memset(items, 0, 128);
    std::vector<std::string> parts;
    SplitSettingList(value, ",", parts);
    int n = 0;
    for (const std::string& part : parts) {
        if (n >= 128) break;
        // Text that is no number becomes 0, which SaveDetailItems takes as the end of the list.
        items[n++] = static_cast<uint8_t>(std::atoi(part.c_str()));
    }
}

void SaveDetailItems(int set, const uint8_t* items) {
    std::string text;
    // The bound also covers a list that fills all 128 places and so has no closing 0.
    for (int i = 0; i < 128 && items[i]; ++i)
        text += std::to_string(items[i]) + ",";
    if (!text.empty()) text.pop_back();
    ConfigureMgr::Instance()->SetString(CFG_DETAILITEMS, "UI", "DetailItem3" + std::to_string(set), text);
}

int GetDetailItemSet(int classCode, int marketType) {
    // The order of these tests decides overlaps. Class codes 202, 102 and 204 win over the market
    // type, and market 6 wins over class 201. In market 0, class 201 passes the next test and gets
    // 2, class 100 falls through to 0, and the remaining classes get 1.
    if (classCode == 202) return 7;
    if (classCode == 102) return 8;
    if (classCode == 204) return 6;
    if (marketType == 6) return 4;
    if (marketType == 0 && classCode != 100 && classCode != 201) return 1;
    if (classCode == 201 || marketType == 2) return 2;
    if (marketType == 3) return 3;
    if (marketType == 4) return 5;
    return 0;
}

int GetPriceColorIndex(int32_t price, int32_t reference) {
    // The cast compares the bit pattern, since kNoValue is the lowest int32_t. A missing price
    // becomes 0 and so gets the neutral 19.
    if (static_cast<uint32_t>(price) == kNoValue) price = 0;
    if (static_cast<uint32_t>(reference) == kNoValue) reference = 0;
    if (price == 0 || price == reference) return 19;
    // Against a reference of 1000, a price of 1050 gives 20 and one of 990 gives 18. A missing
    // reference counts as 0, so a positive price then gives 20.
    return price > reference ? 20 : 18;
}
