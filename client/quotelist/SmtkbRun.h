// Showing the keyboard search and waiting for the user's pick.
#pragma once

class TSmartKB;

// Shows the search and waits until it closes; true when an entry was picked (the search's result). Every key
// typed from the one that opened it reaches its edit in order, also those typed before it came up.
bool RunKeyboardSearchPopup(TSmartKB* kb);
