// Hot-key texts ("CTRL+P", "CTRL+SHIFT+S", "61+ENTER") and the built-in hot-key table.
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
// command id and name are left alone. Letter case and characters outside the key characters (spaces)
// do not count. The result is either one key (a key word or one character) with any of CTRL, ALT and
// SHIFT, or a typed code ("81+ENTER") without modifiers; anything else is cut down to that, and text
// that gives neither is an empty binding. ESC is never read from text.
void ParseHotkey(HotkeyEntry& entry, std::string_view text);
// True when a hot-key text can be read: every character is a key character or a blank, and a text that
// has any gives a binding (not one that ParseHotkey cuts down to nothing).
bool IsHotkeyText(std::string_view text);
// The hot-key text of an entry as HotKey.ini stores it and the settings dialog shows it: modifiers in
// the order CTRL, ALT, SHIFT, then the key word or the key text, then "+ENTER" for a typed code.
std::string FormatHotkey(const HotkeyEntry& entry);
