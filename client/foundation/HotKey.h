// Hot-key texts ("CTRL+P", "SHIFT+CTRL+S", "61+ENTER") and the built-in hot-key table.
#pragma once

#include "FoundationRecords.h"

#include <string>
#include <string_view>

struct BuiltinHotkey {
    int16_t row;      // display row, also the order in which key presses are matched
    const char* name; // UTF-8
    const char* key;  // default hot-key text
};

// The built-in entry of a command id 1 to 83; null for any other id.
const BuiltinHotkey* GetBuiltinHotkey(int commandId);

// Fills the key flags and the key text (upper-cased, at most 15 bytes) from a hot-key text; row,
// command id and name are left alone.
void ParseHotkey(HotkeyEntry& entry, std::string_view text);
// The hot-key text of an entry as HotKey.ini stores it: SHIFT, CTRL, ALT, named keys, the key text,
// then ENTER, joined by "+".
std::string FormatHotkey(const HotkeyEntry& entry);
