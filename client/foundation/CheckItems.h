// Checkable menu items, one rule for all of them. Qt turns a checkable item's check over before the item
// fires; the item's command is handed that new check and acts on it: it neither reads the item back nor
// turns the check itself. A command asked for another way (a tool button, a hot key, a window message) fires
// the item (QAction::trigger), so that the check and what the command did agree whichever way it came. A
// command whose outcome is decided elsewhere (a dialog's answer, a window that may not open) puts the
// item's check to that outcome afterwards.
#pragma once

#include <functional>

class QAction;
class QObject;

// Makes item checkable, checked as given; command(on) runs each time the item fires, with its new check
// (the checked item of an exclusive group stays checked and fires with true). context bounds the
// connection. Returns item.
QAction* OnCheckItem(QAction* item, bool checked, QObject* context, std::function<void(bool on)> command);
