// A window that holds the user's input while it is up, as a modal dialog does, and takes the keys typed into
// the program's other windows too: each goes to the holder's focus widget, in the order typed, also the keys
// the window system still hands to the window that had them before the holder came up. Mouse input elsewhere
// goes nowhere; a modal dialog or a menu raised over the holder takes the input as usual. The application's
// message hook sees none of this input.
#pragma once

class QWidget;

namespace plat {

// Null gives the input back.
void HoldInput(QWidget* holder);
QWidget* InputHolder();

} // namespace plat
