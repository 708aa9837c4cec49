// Fixed-layout records of the foundation that other units keep in tables and files.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Key flags of a hot key.
enum HotkeyFlag : uint32_t {
    HKF_CTRL = 0x1,
    HKF_SHIFT = 0x2,
    HKF_ALT = 0x4,
    HKF_ENTER = 0x8,
    HKF_TAB = 0x10,
    HKF_BACKSPACE = 0x20,
    HKF_INSERT = 0x40,
    HKF_DELETE = 0x80,
    HKF_HOME = 0x100,
    HKF_END = 0x200,
    HKF_PAGEUP = 0x400,
    HKF_PAGEDOWN = 0x800,
    HKF_UP = 0x1000,
    HKF_LEFT = 0x2000,
    HKF_DOWN = 0x4000,
    HKF_RIGHT = 0x8000,
    HKF_SPACE = 0x10000,
    HKF_F1 = 0x20000, // F1 to F12: one bit each, F1 lowest
    HKF_F12 = 0x10000000,
    HKF_ESCAPE = 0x20000000,
};

// One hot key: the display row, the command (1 to 83; 0 ends a table), the flags, the rest of the key
// (a character or a typed sequence such as "61") and the command's name (GBK).
struct HotkeyEntry {
    int16_t row;
    int16_t commandId;
    uint32_t keyFlags;
    char key[16];
    char name[16];
};
static_assert(sizeof(HotkeyEntry) == 40);
static_assert(offsetof(HotkeyEntry, keyFlags) == 4 && offsetof(HotkeyEntry, key) == 8 &&
              offsetof(HotkeyEntry, name) == 24);

// Font style bits.
enum FontStyleBit : uint8_t { FONT_BOLD = 1, FONT_ITALIC = 2, FONT_UNDERLINE = 4, FONT_STRIKEOUT = 8 };

// One font of the font scheme; the face name is GBK, at most 14 bytes and a terminator.
struct FontEntry {
    uint8_t style;
    char face[15];
    int32_t size;
};
static_assert(sizeof(FontEntry) == 20);

constexpr int kColorCount = 68;
constexpr int kFontCount = 17;
constexpr int kHotkeyCapacity = 128;
constexpr int kHotkeyCount = 83;

// The display settings of the current colour and font schemes and the hot-key table.
struct DisplaySettingsBlock {
    int32_t colors[kColorCount];
    FontEntry fonts[kFontCount];
    HotkeyEntry hotkeys[kHotkeyCapacity];
};
static_assert(sizeof(DisplaySettingsBlock) == 68 * 4 + 17 * 20 + 128 * 40);
static_assert(offsetof(DisplaySettingsBlock, fonts) == 272 && offsetof(DisplaySettingsBlock, hotkeys) == 612);

#pragma pack(pop)
