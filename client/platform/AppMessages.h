// The application's message hook and hint: one place that sees the user's input and every posted
// message of the UI thread before any window handles it, and that learns the hint of the control
// under the mouse.
#pragma once

#include "Types.h"

#include <functional>
#include <string>

class QWidget;

namespace plat {

// One message as the hook sees it.
// - Key presses: WM_KEYDOWN (WM_SYSKEYDOWN with Alt held) with the virtual key in wParam; then, unless
//   the key was taken, WM_CHAR with the typed character.
// - Mouse input: WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN and WM_MOUSEMOVE (lParam the point in
//   the widget), WM_MOUSEWHEEL (wParam's signed high word the wheel delta, lParam the screen point).
// - Every message posted with PostMessage (posted is set; no widget), timers excepted.
// Input meant for a pop-up menu or a system dialog (message box, file dialog) is not shown to the hook:
// those run on their own, as the system's own loops do.
struct AppMessage {
    WndHandle wnd = 0; // the nearest window the message goes to (0 for a widget no window covers)
    uint32_t message = 0;
    WParam wParam = 0; // setting a key message's wParam to 0 takes the key
    LParam lParam = 0;
    QWidget* widget = nullptr; // the widget the input goes to
    bool ctrl = false, shift = false, alt = false;
    bool posted = false;
};

// handled = true (or a key message's wParam set to 0) keeps the message from every window.
using AppMessageHook = std::function<void(AppMessage& msg, bool& handled)>;
// Replaces the hook; an empty one removes it.
void SetAppMessageHook(AppMessageHook hook);

// The hint of a control is its tool tip. The handler hears every change of the hint under the mouse
// inside the scope window (an empty text when the mouse leaves the hinted controls), with the mouse's
// screen point; the scope's own tool-tip pop-ups stay off, the handler shows the hint instead.
using AppHintHandler = std::function<void(const std::string& hintUtf8, Point screen)>;
void SetAppHintHandler(QWidget* scope, AppHintHandler handler);
// The hint under the mouse as last reported.
std::string CurrentAppHint();

// True for the widgets that take typed text: line and text edits, spin boxes, editable combo boxes (a
// read-only edit or text view takes none).
bool IsTextInput(const QWidget* w);
// True for the keys a read-only text view reads and copies with (the arrows, the page keys, Home, End,
// Ctrl+C, Ctrl+A, Ctrl+Insert) when w is one.
bool IsReadingKey(const QWidget* w, uint32_t vk, bool ctrl);
// A box that keeps every key while it has the focus (a view's search box): the application's hot keys
// and its keyboard search stand aside for it and its children. keep false gives them back.
// functionKeysToo false: the function keys stay the application's (they reach their commands from there).
void KeepKeys(QWidget* box, bool keep = true, bool functionKeysToo = true);
bool KeepsItsKeys(const QWidget* w);
// True inside a box that keeps its keys but the function keys.
bool LeavesFunctionKeys(const QWidget* w);

namespace detail {
// Window.cpp's delivery of a posted message asks the hook first; true when the hook took it.
bool HookPostedMessage(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam);
} // namespace detail

} // namespace plat
