// Message receivers and raw windows: handles, window procedures, posted and sent messages, timers.
//
// Every receiver belongs to the thread that created it; its procedure runs on that thread only.
// PostMessage may be called from any thread and keeps first-in first-out order; SendMessage
// calls the procedure directly on the owner thread and blocks a caller on another thread
// until the owner has handled the message.
#pragma once

#include "Types.h"

#include <cstdint>
#include <functional>

class QRect;
class QSize;
class QWidget;
class QKeyEvent;

namespace plat {

using WindowProc = LResult (*)(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam);
using MessageHandler = std::function<LResult(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam)>;

struct WindowClass {
    const char* name = nullptr; // unique among registered classes
    uint32_t style = 0;         // CS_* flags
    WindowProc proc = nullptr;
};

// Returns the class atom, or 0 when the name is empty or already registered.
uint16_t RegisterWindowClass(const WindowClass& cls);
bool UnregisterWindowClass(const char* name);

struct CreateParams {
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    WndHandle parent = 0;
};

// Creates a window of a registered class. The procedure sees WM_NCCREATE, then WM_CREATE (returning -1
// refuses the window: it is destroyed again and 0 returned), then WM_SIZE and, when visible, WM_SHOWWINDOW.
// A window without a parent and without styles is a hidden receiver with no widget behind it.
WndHandle CreateWindow(uint16_t classAtom, const CreateParams& params);

// A receiver with no widget and no class, handled by a callable; for hidden message sinks.
WndHandle CreateReceiver(MessageHandler handler);

// Makes an existing widget (a form or control) known as a window so that raw windows can be its children
// and messages can be posted to it; messages to it go to the handler when one is given.
WndHandle AttachWidget(QWidget* widget, MessageHandler handler = {});

// Sends WM_DESTROY, destroys the children, then sends WM_NCDESTROY and retires the handle.
// Handles are never reused. Returns false for an unknown handle.
bool DestroyWindow(WndHandle wnd);

bool IsWindow(WndHandle wnd);
WndHandle GetParent(WndHandle wnd);
QWidget* GetWidget(WndHandle wnd);
// The window a dialog opened from w belongs to: w's top-level window, never a pane or another child that
// could go while the dialog is up.
QWidget* DialogOwner(QWidget* w);
WndHandle WindowFromWidget(const QWidget* widget);

// Where a dialog of the given size goes over its owner: centred on it, except that a dialog that would
// lie wholly inside one of the other windows (not those covering the whole work area) reaches past that
// window's lower edge (or, without room below, its upper edge). X servers without a compositor do not
// show the first drawing of a window lying wholly inside another window of the same program until it
// is exposed again, which left such dialogs black.
QRect PlaceClearOfWindows(const QSize& size, const QRect& owner, const std::vector<QRect>& others,
                          const QRect& workArea);
// Moves the dialog there, its owner being its parent's window (the screen without one); call it before
// showing the dialog.
void PlaceClearOfOwner(QWidget* dialog);
uint32_t GetWindowStyle(WndHandle wnd);
// Shows a window that comes up by itself (not at the user's command) on top without taking the keys: the
// window the user works in stays active with its focus, also where the window system activates every
// window it shows (then the activation goes back at once).
void ShowWithoutTakingTheKeys(QWidget* window);

// The virtual-key code of a Qt key event (0 when it has none), as raw windows receive it.
uint32_t KeyEventVirtualKey(const QKeyEvent* ev);

LResult DefaultWindowProc(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam);

// Thread-safe; false when the receiver does not exist.
bool PostMessage(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam);
// A message that carries something the receiver takes over (a heap record in lParam): when the
// receiver ends before the message reaches it, dropUndelivered runs instead, so nothing is lost or
// leaked. Returns false (and runs nothing) when the receiver does not exist.
bool PostMessageOwned(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam,
                      std::function<void()> dropUndelivered);
// Returns the procedure's result, or 0 when the receiver does not exist or ends before handling it.
LResult SendMessage(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam);

// Geometry and state of windows with a widget; no-ops for hidden receivers.
bool MoveWindow(WndHandle wnd, int x, int y, int width, int height, bool repaint = true);
bool ShowWindow(WndHandle wnd, int cmd);
bool IsWindowVisible(WndHandle wnd);
bool GetClientRect(WndHandle wnd, Rect* rect);
bool GetWindowRect(WndHandle wnd, Rect* rect); // screen coordinates
bool ClientToScreen(WndHandle wnd, Point* pt);
bool ScreenToClient(WndHandle wnd, Point* pt);
bool InvalidateRect(WndHandle wnd, const Rect* rect, bool erase);
bool UpdateWindow(WndHandle wnd);
bool RedrawWindow(WndHandle wnd, const Rect* rect, uint32_t flags);
WndHandle SetFocus(WndHandle wnd);
WndHandle GetFocus();
WndHandle SetCapture(WndHandle wnd);
bool ReleaseCapture();
WndHandle GetCapture();
Point GetCursorPos();
// Moves the mouse pointer to a client point of the window, only while the pointer is over that window
// (a keyboard cursor carries the pointer it sits under, never one elsewhere); true when it moved.
bool MovePointerOver(WndHandle wnd, Point client);
// The cursor clip while a window drags something: the window keeps the mouse and the pointer positions it
// hears of stay inside a rectangle of its client area until the clip is released. ClipCursorToClient
// clips to the whole client area.
void ClipCursorToRect(WndHandle wnd, const Rect& clientRect);
void ClipCursorToClient(WndHandle wnd);
void ReleaseCursorClip();
// A client point of the window moved into the active clip (unchanged when the clip is another window's
// or none is set); whether a clip is set and where.
Point ClampToCursorClip(WndHandle wnd, Point p);
bool GetCursorClip(WndHandle* wnd, Rect* clientRect);

// Timers: WM_TIMER with wParam = id, posted to the window on its own thread each time the interval
// has elapsed on the platform clock. At most one WM_TIMER per timer waits in the queue.
bool SetTimer(WndHandle wnd, uintptr_t id, uint32_t intervalMs);
bool KillTimer(WndHandle wnd, uintptr_t id);

// Runs the calling thread's message loop until cond() holds or timeoutMs of real time have passed (times
// the build's slowness factor: a sanitized build runs several times slower). Returns cond()'s last value.
bool RunUntil(const std::function<bool()>& cond, int timeoutMs);
// Handles every message already waiting for the calling thread, without blocking.
void ProcessPendingMessages();

// Number of live receivers (all threads).
int LiveWindowCount();

} // namespace plat
