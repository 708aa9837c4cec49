// The start-up object of the foundation: program folder, user data folder, seed files of a new user
// folder and the display settings (colours, fonts, chart period order, hot keys).
#pragma once

#include "FoundationRecords.h"

#include <cstdint>
#include <functional>
#include <string>

// What a start-up step reports; the GUI shows it with the title 错误, 警告 or 提示.
enum StartupBoxKind { BOX_ERROR, BOX_WARNING, BOX_INFO };
using StartupReporter = std::function<void(StartupBoxKind kind, const std::string& textUtf8)>;

constexpr int kPeriodCount = 15;

extern char UserDataPath[260]; // the user data folder, always ending with a backslash
extern int LastTheme;
extern int MaxDataRecords;
extern uint8_t PeriodOrder[kPeriodCount];   // chart period codes in cycle order
extern uint8_t PeriodVisible[kPeriodCount]; // 1 when the period at that position takes part in the cycle
extern int OnlineSrvMode;
extern int GrapPriceMode;
extern bool ResortTrade;
extern int NightBeginMinute;
extern DisplaySettingsBlock DisplaySettings;

// Start-up steps that belong to the market store and the clock check; the entry fills them in
// (the foundation does not depend on the layers above it). Empty steps are skipped.
struct UtilDataSteps {
    std::function<void()> startClockCheck;  // after the network start, before the user folder
    std::function<void()> setCurrentTime;   // before the display settings
    std::function<void()> loadHolidays;     // after the display settings
};

class TUtilData {
public:
    // Runs the start-up sequence for the program file at programPath (empty when it cannot be read).
    TUtilData(const std::string& programPath, StartupReporter report, const UtilDataSteps& steps = {});
    ~TUtilData();
    TUtilData(const TUtilData&) = delete;
    TUtilData& operator=(const TUtilData&) = delete;

private:
    void ResolveUserDataPath();
    void SeedUserFiles();
    void Report(StartupBoxKind kind, const std::string& text) const;

    StartupReporter report_;
};

void LoadDisplaySettings();
void LoadMaxDataRecords();
void LoadColorScheme(int theme);
void LoadFontScheme(int theme);
void LoadCycleOrder();
void SaveCycleOrder();
void LoadHotKeys();
void SaveHotKeys();

// State of the modifier keys and Num Lock when a key goes down.
struct HotkeyState {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool numLock = true;
};
// The command id (1 to 83) whose single-key hot key the virtual key is, or 0.
int MatchHotKey(uint32_t vk, const HotkeyState& state);
int MatchHotKey(uint32_t vk); // with the keyboard's current state

// Detail-panel item lists, one per set 0 to 8; a zero byte ends a list of at most 128 ids.
void LoadDetailItems(int set, uint8_t* items, bool defaultOnly);
void SaveDetailItems(int set, const uint8_t* items);
// The set (0 to 8) of a security with this class code in a market of this type; the market store gives
// it for a security (marketdata/DetailItems.h).
int GetDetailItemSet(int classCode, int marketType);

// Colour table position of a price against its reference: 20 rising, 18 falling, 19 level.
int GetPriceColorIndex(int32_t price, int32_t reference);
