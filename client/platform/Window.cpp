// Window table, message delivery and timers of the platform layer, on Qt's event loop.
#include "Window.h"

#include "AppMessages.h"
#include "Clock.h"
#include "Messages.h"
#include "WindowInternal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

// Gives the program Windows-style windows, messages, timers, capture and cursor clipping on top of
// Qt. A WindowEntry in g_windows stands for each window; its Anchor, a QObject living in the
// creating thread, receives posted and sent messages and timer wake-ups as Qt events and passes
// them to the entry's handler through Dispatch. A RawWidget turns Qt's input, size and paint
// events into the same messages and shows the entry's backing image. g_mutex guards the tables and
// timer lists and is released before a handler runs, since handlers call back into these
// functions. DestroyEntry is the one way an entry leaves the table.
const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 101);
const QEvent::Type kSentEvent = static_cast<QEvent::Type>(QEvent::User + 102);
const QEvent::Type kTimerCheckEvent = static_cast<QEvent::Type>(QEvent::User + 103);

struct ClassRec {
    // CreateWindow looks classes up by this number, not by the name they are keyed under in
    // g_classes.
    uint16_t atom;
    uint32_t style;
    WindowProc proc;
};

struct TimerRec {
    uintptr_t id;
    uint32_t interval;
    // Time in TickCount64 milliseconds at which the timer fires next.
    uint64_t due;
    // True while a WM_TIMER for this timer waits in the queue; CheckTimers posts no second one
    // until the first has arrived.
    bool pending;
};

class Anchor;
class RawWidget;

struct WindowEntry {
    WndHandle handle = 0;
    // Emptied by DestroyEntry, after which Dispatch returns 0 for this entry.
    MessageHandler proc;
    uint32_t classStyle = 0;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    WndHandle parent = 0;
    std::vector<WndHandle> children;
    // Owned by the entry until DestroyEntry hands it to the event loop and sets this to null.
    Anchor* anchor = nullptr;
    // A QPointer, since an attached widget or a child of a Qt parent can be deleted from outside;
    // it then reads as null.
    QPointer<QWidget> widget;
    RawWidget* raw = nullptr; // set when the widget is ours
    // The thread that created the window. Its handler runs there for posted and sent messages, and
    // DestroyWindow and SetTimer refuse other threads.
    std::thread::id owner;
    std::vector<TimerRec> timers;
    // Set at the start of DestroyEntry so that a second call, from a handler or from the widget's
    // destructor, does nothing.
    bool destroying = false;
    // Painting state of raw windows.
    QImage backing;
    // True just while paintEvent has WM_PAINT dispatched; PaintArea succeeds in that span alone.
    bool inPaint = false;
    Rect paintRect;
    bool eraseNeeded = true;

    WindowEntry() = default;
    WindowEntry(const WindowEntry&) = delete;
    WindowEntry& operator=(const WindowEntry&) = delete;
    ~WindowEntry();
};

using EntryPtr = std::shared_ptr<WindowEntry>;

// Not recursive: Find locks it too, so neither Find nor a handler may be called while it is held.
std::mutex g_mutex;
std::unordered_map<WndHandle, EntryPtr> g_windows;
std::map<std::string, ClassRec> g_classes;
uint16_t g_nextAtom = 0xC000;
// Handles step by 16 so that hash maps keyed by handle / 16 spread them over their buckets.
std::atomic<uintptr_t> g_nextHandle{0x10010};
// Read and written without g_mutex, so the capture functions belong on a single thread.
WndHandle g_capture = 0;

// The returned shared_ptr keeps the entry's memory alive even if the window is destroyed
// meanwhile, so callers can finish their work on it.
EntryPtr Find(WndHandle wnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(wnd);
    return it == g_windows.end() ? nullptr : it->second;
}

// Makes class names case-insensitive for ASCII letters; a null name becomes the empty key.
std::string ClassKey(const char* name) {
    std::string key(name ? name : "");
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

struct SendSync {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LResult result = 0;

    void Finish(LResult r) {
        std::lock_guard<std::mutex> lock(m);
        // The first result wins. The SentEvent destructor also calls Finish(0) after a normal
        // delivery, and that must not replace the handler's answer.
        if (done) return;
        result = r;
        done = true;
        cv.notify_all();
    }
};

class PostedEvent : public QEvent {
public:
    PostedEvent(uint32_t m, WParam w, LParam l, std::function<void()> drop = {})
        : QEvent(kPostedEvent), msg(m), wParam(w), lParam(l), dropUndelivered(std::move(drop)) {}
    // A message that never reached its receiver gives back what it carried.
    ~PostedEvent() override {
        // Qt deletes an event after handling it and also when its receiver dies. The delivered
        // flag tells the two apart, so the payload is given back just for messages no handler took
        // over.
        if (!delivered && dropUndelivered) dropUndelivered();
    }
    uint32_t msg;
    WParam wParam;
    LParam lParam;
    std::function<void()> dropUndelivered;
    bool delivered = false;
};

class SentEvent : public QEvent {
public:
    SentEvent(uint32_t m, WParam w, LParam l, std::shared_ptr<SendSync> s)
        : QEvent(kSentEvent), msg(m), wParam(w), lParam(l), sync(std::move(s)) {}
    // An event dropped with its receiver still releases the waiting sender.
    ~SentEvent() override { sync->Finish(0); }
    uint32_t msg;
    WParam wParam;
    LParam lParam;
    std::shared_ptr<SendSync> sync;
};

LResult Dispatch(const EntryPtr& e, uint32_t msg, WParam w, LParam l) {
    if (!e || !e->proc) return 0;
    // The copy keeps the callable alive while it runs; a handler that destroys its own window has
    // e->proc cleared underneath it.
    MessageHandler proc = e->proc;
    return proc(e->handle, msg, w, l);
}

void CheckTimers(WndHandle wnd);
void ScheduleTimers(const EntryPtr& e);

class Anchor : public QObject {
public:
    explicit Anchor(WndHandle h) : handle(h) {}
    WndHandle handle;
    int qtTimer = 0;

protected:
    bool event(QEvent* ev) override {
        if (ev->type() == kPostedEvent) {
            auto* pe = static_cast<PostedEvent*>(ev);
            EntryPtr e = Find(handle);
            // The window is gone although its anchor still exists. delivered stays false, so
            // deleting the event releases what the message carried.
            if (!e) return true;
            if (pe->msg == WM_TIMER) {
                bool live = false;
                {
                    std::lock_guard<std::mutex> lock(g_mutex);
                    for (auto& t : e->timers)
                        if (t.id == pe->wParam) {
                            // Cleared before the handler runs, so a timer that falls due during a
                            // slow handler can be queued again.
                            t.pending = false;
                            live = true;
                        }
                }
                if (!live) return true; // killed while queued
            }
            // Set before the hook as well: a message the hook takes counts as delivered and its
            // drop function will not run.
            pe->delivered = true;
            if (detail::HookPostedMessage(handle, pe->msg, pe->wParam, pe->lParam)) return true;
            Dispatch(e, pe->msg, pe->wParam, pe->lParam);
            return true;
        }
        if (ev->type() == kSentEvent) {
            auto* se = static_cast<SentEvent*>(ev);
            EntryPtr e = Find(handle);
            se->sync->Finish(e ? Dispatch(e, se->msg, se->wParam, se->lParam) : 0);
            return true;
        }
        if (ev->type() == kTimerCheckEvent) {
            CheckTimers(handle);
            return true;
        }
        return QObject::event(ev);
    }
    void timerEvent(QTimerEvent*) override { CheckTimers(handle); }
};

// A window nobody destroyed (a receiver kept for the whole run) takes its anchor along when the table of
// windows goes at exit; a destroyed one handed its anchor to the event loop already.
WindowEntry::~WindowEntry() {
    delete anchor;
}

// Posts WM_TIMER for every due timer and arms the Qt timer for the next one.
void CheckTimers(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    if (!e) return;
    uint64_t now = TickCount64();
    std::vector<uintptr_t> fire;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& t : e->timers) {
            if (now < t.due) continue;
            // Counts from now and not from the old due time, so missed ticks collapse into one.
            // With an interval of 100 and due 1000, a check at 1350 posts one message and sets due
            // to 1450.
            t.due = now + t.interval;
            if (!t.pending) {
                t.pending = true;
                fire.push_back(t.id);
            }
        }
    }
    // Posted after the lock is released and from the owner thread, and delivered through the queue
    // like other messages instead of calling the handler here.
    for (uintptr_t id : fire) QCoreApplication::postEvent(e->anchor, new PostedEvent(WM_TIMER, id, 0));
    ScheduleTimers(e);
}

// Owner thread only. With the system clock a Qt timer wakes the anchor at the next due time;
// with a replaced clock the timers move only when that clock reports a change.
void ScheduleTimers(const EntryPtr& e) {
    Anchor* a = e->anchor;
    if (!a) return;
    // One Qt timer serves all of a window's timers, so the old one is dropped before the earliest
    // due time is worked out again.
    if (a->qtTimer) {
        a->killTimer(a->qtTimer);
        a->qtTimer = 0;
    }
    if (!UsingSystemClock()) return;
    uint64_t next = UINT64_MAX;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& t : e->timers) next = std::min(next, t.due);
    }
    if (next == UINT64_MAX) return;
    uint64_t now = TickCount64();
    // An overdue timer gets a delay of 0. The cap keeps a very long wait within int; waking early
    // is harmless, as CheckTimers then fires nothing and arms again.
    int delay = next > now ? static_cast<int>(std::min<uint64_t>(next - now, 0x7FFFFFFF)) : 0;
    a->qtTimer = a->startTimer(delay, Qt::PreciseTimer);
}

uint32_t MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    uint32_t k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

uint32_t VirtualKey(const QKeyEvent* ev) {
    int key = ev->key();
    // Qt's codes for A-Z and 0-9 equal the Windows virtual-key codes, so they pass through
    // unchanged; digits from the keypad map to the VK_NUMPAD range instead.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        if (ev->modifiers() & Qt::KeypadModifier && key >= Qt::Key_0 && key <= Qt::Key_9)
            return VK_NUMPAD0 + (key - Qt::Key_0);
        return static_cast<uint32_t>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    // Qt reports Shift+Tab as a key of its own, while Windows programs expect Tab with the shift
    // state.
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Asterisk: return VK_MULTIPLY;
    case Qt::Key_Plus: return VK_ADD;
    case Qt::Key_Equal:
        return 0xBBu; // the main keyboard's "=+" key
    case Qt::Key_Minus: return VK_SUBTRACT;
    case Qt::Key_Period: return (ev->modifiers() & Qt::KeypadModifier) ? uint32_t{VK_DECIMAL} : 0xBEu;
    case Qt::Key_Slash: return VK_DIVIDE;
    // 0 means no equivalent; the key handlers then send no key-down or key-up message.
    default: return 0;
    }
}

// The widget of a raw window: its Qt events arrive at the window procedure as messages.
class RawWidget : public QWidget {
public:
    RawWidget(WndHandle h, QWidget* parent, bool topLevel)
        : QWidget(parent, topLevel ? Qt::Window : Qt::Widget), handle(h) {
        // paintEvent covers the exposed area from the backing image, so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is held, and WM_MOUSEMOVE would
        // be missing for plain hovering.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
    }
    ~RawWidget() override;

    WndHandle handle;

    LResult Send(uint32_t msg, WParam w, LParam l) { return Dispatch(Find(handle), msg, w, l); }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (EntryPtr e = Find(handle)) {
            // Clamped to one pixel because a QImage with a zero side is null, and BackingImage
            // would then return nothing to draw on.
            QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
            img.fill(Qt::white);
            if (!e->backing.isNull()) {
                QPainter p(&img);
                // The old pixels stay at the top left and new area is white. The image is swapped
                // before WM_SIZE goes out, so a handler that draws at once draws into the new
                // size.
                p.drawImage(0, 0, e->backing);
            }
            e->backing = img;
            e->eraseNeeded = true;
        }
        Send(WM_SIZE, SIZE_RESTORED, MakeLParam(width(), height()));
    }
    void moveEvent(QMoveEvent*) override { Send(WM_MOVE, 0, MakeLParam(x(), y())); }
    void showEvent(QShowEvent*) override { Send(WM_SHOWWINDOW, 1, 0); }
    void hideEvent(QHideEvent*) override { Send(WM_SHOWWINDOW, 0, 0); }
    void paintEvent(QPaintEvent* ev) override {
        EntryPtr e = Find(handle);
        if (!e) return;
        QRect r = ev->rect();
        e->inPaint = true;
        // QRect's right and bottom are the last pixels inside, while Rect's lie one past them:
        // columns 0 to 99 become left 0, right 100.
        e->paintRect = Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        Dispatch(e, WM_PAINT, 0, 0);
        e->inPaint = false;
        e->eraseNeeded = false;
        QPainter p(this);
        // The handler has drawn into the backing image during WM_PAINT; just now do the pixels
        // reach the screen, limited to the exposed rectangle.
        p.drawImage(r, e->backing, r);
    }
    void mousePressEvent(QMouseEvent* ev) override { Mouse(ev, 0); }
    void mouseReleaseEvent(QMouseEvent* ev) override { Mouse(ev, 1); }
    void mouseDoubleClickEvent(QMouseEvent* ev) override { Mouse(ev, 2); }
    void mouseMoveEvent(QMouseEvent* ev) override {
        QPoint p = ev->position().toPoint();
        Send(WM_MOUSEMOVE, MouseKeys(ev->buttons(), ev->modifiers()), MakeLParam(p.x(), p.y()));
    }
    void wheelEvent(QWheelEvent* ev) override {
        // Wheel messages carry screen coordinates, unlike the other mouse messages here, which use
        // client ones.
        QPoint gp = ev->globalPosition().toPoint();
        int delta = ev->angleDelta().y();
        // The signed wheel step travels in the high word: -120 becomes 0xFF88, and the receiver
        // must read it back as a signed 16-bit value.
        WParam w = (static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16) |
                   MouseKeys(ev->buttons(), ev->modifiers());
        Send(WM_MOUSEWHEEL, w, MakeLParam(gp.x(), gp.y()));
    }
    void leaveEvent(QEvent*) override { Send(WM_MOUSELEAVE, 0, 0); }
    void keyPressEvent(QKeyEvent* ev) override {
        uint32_t vk = VirtualKey(ev);
        bool alt = ev->modifiers() & Qt::AltModifier;
        // Bit 30 of lParam marks a repeat from a key held down.
        if (vk) Send(alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, ev->isAutoRepeat() ? (1 << 30) : 0);
        QString text = ev->text();
        // WM_CHAR carries printable ASCII taken from the text, so it follows shift and layout.
        // Return, Backspace, Escape and Tab have text below 0x20 and go through the branch below,
        // where the key code equals the control character.
        if (!alt && !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() < 0x7F)
            Send(WM_CHAR, text.at(0).unicode(), 0);
        else if (!alt && (vk == VK_RETURN || vk == VK_BACK || vk == VK_ESCAPE || vk == VK_TAB))
            Send(WM_CHAR, vk, 0);
    }
    void keyReleaseEvent(QKeyEvent* ev) override {
        uint32_t vk = VirtualKey(ev);
        if (vk) Send((ev->modifiers() & Qt::AltModifier) ? WM_SYSKEYUP : WM_KEYUP, vk, 0);
    }
    void focusInEvent(QFocusEvent*) override { Send(WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override { Send(WM_KILLFOCUS, 0, 0); }
    void closeEvent(QCloseEvent* ev) override {
        ev->ignore(); // the procedure decides (DefaultWindowProc destroys the window)
        Send(WM_CLOSE, 0, 0);
    }

private:
    void Mouse(QMouseEvent* ev, int kind) {
        QPoint p = ev->position().toPoint();
        LParam l = MakeLParam(p.x(), p.y());
        uint32_t keys = MouseKeys(ev->buttons(), ev->modifiers());
        uint32_t base;
        switch (ev->button()) {
        case Qt::LeftButton: base = WM_LBUTTONDOWN; break;
        case Qt::RightButton: base = WM_RBUTTONDOWN; break;
        case Qt::MiddleButton: base = WM_MBUTTONDOWN; break;
        default: return;
        }
        if (kind == 2) {
            EntryPtr e = Find(handle);
            // A class without CS_DBLCLKS gets the second press of a double click as an ordinary
            // button-down; otherwise fast clicking would lose every other press.
            kind = (e && (e->classStyle & CS_DBLCLKS)) ? 2 : 0;
        }
        // Relies on the down, up and double-click messages of a button being numbered one after
        // another, so kind 0, 1 or 2 picks among them.
        Send(base + static_cast<uint32_t>(kind), keys, l);
    }
};

void DestroyEntry(const EntryPtr& e, bool widgetGoing);

RawWidget::~RawWidget() {
    // The widget went with its Qt parent: the window ends as a child window ends with its parent.
    EntryPtr e = Find(handle);
    // When DestroyEntry itself scheduled this deletion, the entry has already left the table and
    // nothing happens here.
    if (e && !e->destroying) DestroyEntry(e, true);
}

bool IsOwnerThread(const EntryPtr& e) { return e->owner == std::this_thread::get_id(); }

EntryPtr NewEntry(MessageHandler proc, uint32_t classStyle, const CreateParams& p) {
    auto e = std::make_shared<WindowEntry>();
    // Handles grow by 16 and are not handed out again, so a stale handle finds no window instead
    // of a newer one.
    e->handle = g_nextHandle.fetch_add(16);
    e->proc = std::move(proc);
    e->classStyle = classStyle;
    e->style = p.style;
    e->exStyle = p.exStyle;
    e->parent = p.parent;
    e->owner = std::this_thread::get_id();
    // Created in the calling thread, which makes Qt deliver the anchor's events there; this ties
    // the handler to its owner thread.
    e->anchor = new Anchor(e->handle);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windows[e->handle] = e;
    if (p.parent) {
        auto it = g_windows.find(p.parent);
        if (it != g_windows.end()) it->second->children.push_back(e->handle);
    }
    return e;
}

void DestroyEntry(const EntryPtr& e, bool widgetGoing) {
    if (e->destroying) return;
    e->destroying = true;
    Dispatch(e, WM_DESTROY, 0, 0);
    std::vector<WndHandle> kids;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied because each child takes itself out of e->children as it is destroyed.
        kids = e->children;
    }
    // The order seen by handlers is WM_DESTROY of the parent, then the whole destruction of the
    // children, then WM_NCDESTROY of the parent. The entry can still be found during both
    // messages.
    for (WndHandle k : kids)
        if (EntryPtr c = Find(k)) DestroyEntry(c, widgetGoing);
    if (g_capture == e->handle) g_capture = 0;
    Dispatch(e, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Erased under the lock before the anchor is given up. Posting looks the window up under
        // the same lock, so no thread can post to an anchor that is on its way out.
        g_windows.erase(e->handle);
        if (e->parent) {
            auto it = g_windows.find(e->parent);
            if (it != g_windows.end()) {
                auto& ch = it->second->children;
                ch.erase(std::remove(ch.begin(), ch.end(), e->handle), ch.end());
            }
        }
        e->timers.clear();
    }
    if (e->anchor) {
        // Deferred because this may run inside the anchor's own event(). Messages still queued for
        // it are deleted with it, which runs their drop functions and wakes waiting senders.
        e->anchor->deleteLater();
        e->anchor = nullptr;
    }
    // widgetGoing means Qt is already deleting the widget. An attached widget has no raw pointer,
    // so it outlives its window entry.
    if (e->raw && !widgetGoing && e->widget) {
        e->raw->hide();
        e->raw->deleteLater();
    }
    e->raw = nullptr;
    e->proc = nullptr;
}

} // namespace

uint32_t KeyEventVirtualKey(const QKeyEvent* ev) { return ev ? VirtualKey(ev) : 0; }

namespace detail {

void ClockChanged() {
    std::vector<EntryPtr> withTimers;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& [h, e] : g_windows)
            if (!e->timers.empty() && e->anchor) withTimers.push_back(e);
    }
    // Each anchor gets an event instead of a direct call, so that the timers are checked and armed
    // in the owner's thread.
    for (auto& e : withTimers) QCoreApplication::postEvent(e->anchor, new QEvent(kTimerCheckEvent));
}

// Points into the entry: the image behind it is replaced on resize and goes away with the window,
// so the pointer should not be kept.
QImage* BackingImage(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    if (!e || !e->raw || e->backing.isNull()) return nullptr;
    return &e->backing;
}

bool PaintArea(WndHandle wnd, Rect* rect, bool* erase) {
    EntryPtr e = Find(wnd);
    if (!e || !e->inPaint) return false;
    if (rect) *rect = e->paintRect;
    if (erase) *erase = e->eraseNeeded;
    // The erase request is reported once; a second call within the same paint gets false.
    e->eraseNeeded = false;
    return true;
}

void EndPaintArea(WndHandle wnd) {
    (void)wnd; // the widget shows the backing image when WM_PAINT returns
}

void BackingChanged(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    // During WM_PAINT the widget draws the image anyway, and an update from there would ask for
    // one paint after another.
    if (e && e->raw && !e->inPaint) e->raw->update();
}

} // namespace detail

uint16_t RegisterWindowClass(const WindowClass& cls) {
    if (!cls.name || !*cls.name || !cls.proc) return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string key = ClassKey(cls.name);
    // A name registered already keeps its class and atom, and the caller gets 0.
    if (g_classes.count(key)) return 0;
    uint16_t atom = g_nextAtom++;
    g_classes[key] = ClassRec{atom, cls.style, cls.proc};
    return atom;
}

bool UnregisterWindowClass(const char* name) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_classes.erase(ClassKey(name)) > 0;
}

WndHandle CreateWindow(uint16_t classAtom, const CreateParams& params) {
    ClassRec cls{};
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (auto& [name, rec] : g_classes)
            if (rec.atom == classAtom) {
                cls = rec;
                found = true;
            }
    }
    if (!found) return 0;
    EntryPtr parent = params.parent ? Find(params.parent) : nullptr;
    if (params.parent && !parent) return 0;

    // A window with neither parent nor style is a pure message receiver: it gets no widget and
    // works without a QApplication.
    bool hidden = !params.parent && params.style == 0;
    WindowProc proc = cls.proc;
    EntryPtr e = NewEntry([proc](WndHandle h, uint32_t m, WParam w, LParam l) { return proc(h, m, w, l); },
                          cls.style, params);
    if (!hidden) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            DestroyEntry(e, false);
            return 0;
        }
        QWidget* parentWidget = parent ? parent->widget.data() : nullptr;
        // A child whose parent has no widget cannot be embedded and becomes a top-level widget;
        // the parent link in the table stays.
        bool topLevel = !(params.style & WS_CHILD) || !parentWidget;
        auto* w = new RawWidget(e->handle, topLevel ? nullptr : parentWidget, topLevel);
        // This replaces the window flags as a whole, so it has to come before the next steps,
        // which add to them.
        if (topLevel && (params.exStyle & WS_EX_TOOLWINDOW))
            w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        if (topLevel && (params.style & WS_POPUP))
            w->setWindowFlags(w->windowFlags() | Qt::FramelessWindowHint);
        if (params.exStyle & WS_EX_TOPMOST) w->setWindowFlags(w->windowFlags() | Qt::WindowStaysOnTopHint);
        e->widget = w;
        e->raw = w;
        w->setGeometry(params.x, params.y, std::max(0, params.width), std::max(0, params.height));
        e->backing = QImage(std::max(1, params.width), std::max(1, params.height), QImage::Format_RGB32);
        e->backing.fill(Qt::white);
    }
    Dispatch(e, WM_NCCREATE, 0, 0);
    // The widget and backing image exist by now, so a WM_CREATE handler can draw, move or start
    // timers. A result of -1 cancels the window.
    if (Dispatch(e, WM_CREATE, 0, 0) == -1) {
        DestroyEntry(e, false);
        return 0;
    }
    if (!Find(e->handle)) return 0; // destroyed itself while being created
    // Sent by hand because Qt holds back the resize event of a widget that has not been shown yet.
    Dispatch(e, WM_SIZE, SIZE_RESTORED, MakeLParam(params.width, params.height));
    if (e->raw && (params.style & WS_VISIBLE)) e->raw->show();
    return e->handle;
}

WndHandle CreateReceiver(MessageHandler handler) {
    CreateParams p;
    EntryPtr e = NewEntry(std::move(handler), 0, p);
    return e->handle;
}

WndHandle AttachWidget(QWidget* widget, MessageHandler handler) {
    if (!widget) return 0;
    // A widget keeps one handle. Attaching it again returns that handle, and the new handler is
    // not installed.
    if (WndHandle existing = WindowFromWidget(widget)) return existing;
    CreateParams p;
    p.style = WS_CHILD | WS_VISIBLE;
    EntryPtr e = NewEntry(handler ? std::move(handler) : MessageHandler(DefaultWindowProc), 0, p);
    e->widget = widget;
    WndHandle h = e->handle;
    // With the anchor as context, the connection ends when the anchor is deleted, and the callback
    // looks the handle up again instead of holding the entry alive.
    QObject::connect(widget, &QObject::destroyed, e->anchor, [h]() {
        if (EntryPtr x = Find(h)) DestroyEntry(x, true);
    });
    return h;
}

bool DestroyWindow(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    if (!e || !IsOwnerThread(e)) return false;
    DestroyEntry(e, false);
    return true;
}

bool IsWindow(WndHandle wnd) { return wnd && Find(wnd) != nullptr; }

WndHandle GetParent(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    return e ? e->parent : 0;
}

QWidget* GetWidget(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    return e ? e->widget.data() : nullptr;
}

WndHandle WindowFromWidget(const QWidget* widget) {
    if (!widget) return 0;
    if (auto* raw = dynamic_cast<const RawWidget*>(widget)) return raw->handle;
    // Other widgets are matched exactly; a child of an attached widget yields 0.
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [h, e] : g_windows)
        if (e->widget.data() == widget) return h;
    return 0;
}

uint32_t GetWindowStyle(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    if (!e) return 0;
    // The visible bit comes from the widget's present state and not from the style given at
    // creation.
    uint32_t s = e->style & ~WS_VISIBLE;
    if (e->widget && e->widget->isVisible()) s |= WS_VISIBLE;
    return s;
}

LResult DefaultWindowProc(WndHandle wnd, uint32_t msg, WParam, LParam) {
    switch (msg) {
    case WM_NCCREATE: return 1;
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_PAINT: {
        Rect r;
        bool erase = false;
        // PaintArea fails outside a paint, so a WM_PAINT sent by hand does not cause an erase.
        if (detail::PaintArea(wnd, &r, &erase) && erase) {
            if (EntryPtr e = Find(wnd)) Dispatch(e, WM_ERASEBKGND, 0, 0);
        }
        return 0;
    }
    case WM_ERASEBKGND: return 0;
    default: return 0;
    }
}

bool PostMessage(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam) {
    return PostMessageOwned(wnd, msg, wParam, lParam, {});
}

bool PostMessageOwned(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam,
                      std::function<void()> dropUndelivered) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(wnd);
    // On false nothing was queued and dropUndelivered has not run, so the caller still owns what
    // the parameters carry.
    if (it == g_windows.end() || !it->second->anchor) return false;
    QCoreApplication::postEvent(it->second->anchor,
                                new PostedEvent(msg, wParam, lParam, std::move(dropUndelivered)));
    return true;
}

LResult SendMessage(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam) {
    EntryPtr e = Find(wnd);
    if (!e) return 0;
    // In the owner thread the handler is called directly; waiting there for a queued event would
    // block the very loop that has to deliver it.
    if (IsOwnerThread(e)) return Dispatch(e, msg, wParam, lParam);
    auto sync = std::make_shared<SendSync>();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Looked up again under the lock, since the window may have been destroyed after the first
        // Find.
        auto it = g_windows.find(wnd);
        if (it == g_windows.end() || !it->second->anchor) return 0;
        QCoreApplication::postEvent(it->second->anchor, new SentEvent(msg, wParam, lParam, sync));
    }
    std::unique_lock<std::mutex> lock(sync->m);
    // Blocks without handling messages, so the receiver's thread must be running its event loop
    // and must not itself be waiting for this one.
    sync->cv.wait(lock, [&] { return sync->done; });
    return sync->result;
}

bool MoveWindow(WndHandle wnd, int x, int y, int width, int height, bool repaint) {
    EntryPtr e = Find(wnd);
    if (!e) return false;
    if (e->widget) {
        QSize old = e->widget->size();
        e->widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
        // A hidden widget hears of its new size only when shown; a window is told at once.
        if (e->raw && !e->widget->isVisible() && old != e->widget->size()) {
            QResizeEvent ev(e->widget->size(), old);
            QCoreApplication::sendEvent(e->widget, &ev);
        }
        if (repaint) e->widget->update();
    }
    return true;
}

bool ShowWindow(WndHandle wnd, int cmd) {
    EntryPtr e = Find(wnd);
    if (!e || !e->widget) return false;
    bool was = e->widget->isVisible();
    if (cmd == SW_HIDE) {
        e->widget->hide();
    } else {
        if (cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA) e->widget->setAttribute(Qt::WA_ShowWithoutActivating);
        e->widget->show();
    }
    return was;
}

bool IsWindowVisible(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    return e && e->widget && e->widget->isVisible();
}

bool GetClientRect(WndHandle wnd, Rect* rect) {
    EntryPtr e = Find(wnd);
    if (!e || !rect) return false;
    *rect = Rect{};
    // A window without a widget reports an empty rectangle but still succeeds.
    if (e->widget) *rect = Rect{0, 0, e->widget->width(), e->widget->height()};
    return true;
}

bool GetWindowRect(WndHandle wnd, Rect* rect) {
    EntryPtr e = Find(wnd);
    if (!e || !rect) return false;
    *rect = Rect{};
    if (e->widget) {
        QPoint tl = e->widget->mapToGlobal(QPoint(0, 0));
        *rect = Rect{tl.x(), tl.y(), tl.x() + e->widget->width(), tl.y() + e->widget->height()};
    }
    return true;
}

bool ClientToScreen(WndHandle wnd, Point* pt) {
    EntryPtr e = Find(wnd);
    if (!e || !e->widget || !pt) return false;
    QPoint g = e->widget->mapToGlobal(QPoint(pt->x, pt->y));
    *pt = Point{g.x(), g.y()};
    return true;
}

bool ScreenToClient(WndHandle wnd, Point* pt) {
    EntryPtr e = Find(wnd);
    if (!e || !e->widget || !pt) return false;
    QPoint c = e->widget->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = Point{c.x(), c.y()};
    return true;
}

bool InvalidateRect(WndHandle wnd, const Rect* rect, bool erase) {
    EntryPtr e = Find(wnd);
    if (!e || !e->widget) return false;
    // Remembered until the next paint, where PaintArea passes it to the handler.
    if (erase) e->eraseNeeded = true;
    if (rect)
        e->widget->update(QRect(rect->left, rect->top, rect->Width(), rect->Height()));
    else
        e->widget->update();
    return true;
}

bool UpdateWindow(WndHandle wnd) {
    EntryPtr e = Find(wnd);
    if (!e || !e->widget) return false;
    // repaint() runs paintEvent before it returns, so WM_PAINT is handled inside this call.
    if (e->widget->isVisible()) e->widget->repaint();
    return true;
}

bool RedrawWindow(WndHandle wnd, const Rect* rect, uint32_t flags) {
    if (flags & RDW_INVALIDATE) InvalidateRect(wnd, rect, (flags & RDW_ERASE) != 0);
    if (flags & RDW_UPDATENOW) return UpdateWindow(wnd);
    return IsWindow(wnd);
}

WndHandle SetFocus(WndHandle wnd) {
    WndHandle old = GetFocus();
    EntryPtr e = Find(wnd);
    if (e && e->widget) e->widget->setFocus(Qt::OtherFocusReason);
    return old;
}

// Yields 0 when no widget has the focus or when the focused one has no window entry.
WndHandle GetFocus() { return WindowFromWidget(QApplication::focusWidget()); }

WndHandle SetCapture(WndHandle wnd) {
    WndHandle old = g_capture;
    EntryPtr e = Find(wnd);
    if (!e) return old;
    // Makes the former holder hear WM_CAPTURECHANGED before the new window takes the mouse.
    if (old && old != wnd) ReleaseCapture();
    g_capture = wnd;
    if (e->widget) e->widget->grabMouse();
    return old;
}

bool ReleaseCapture() {
    WndHandle old = g_capture;
    // Cleared before the message goes out, so a handler that asks GetCapture or releases again
    // finds no holder.
    g_capture = 0;
    if (EntryPtr e = Find(old)) {
        if (e->widget) e->widget->releaseMouse();
        Dispatch(e, WM_CAPTURECHANGED, 0, 0);
    }
    return true;
}

WndHandle GetCapture() { return g_capture; }

QWidget* DialogOwner(QWidget* w) {
    return w ? w->window() : nullptr;
}

Point GetCursorPos() {
    QPoint p = QCursor::pos();
    return Point{p.x(), p.y()};
}

bool MovePointerOver(WndHandle wnd, Point client) {
    QWidget* w = GetWidget(wnd);
    if (!w || !w->isVisible()) return false;
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    // The pointer is moved only if it is already over this window or one of its children, so it is
    // not pulled out of another window.
    if (!under || (under != w && !w->isAncestorOf(under))) return false;
    QCursor::setPos(w->mapToGlobal(QPoint(client.x, client.y)));
    return true;
}

namespace {
struct CursorClip {
    WndHandle wnd = 0;
    Rect rect{};
};
CursorClip& TheCursorClip() {
    static CursorClip clip;
    return clip;
}
} // namespace

void ClipCursorToRect(WndHandle wnd, const Rect& clientRect) {
    // One clip exists at a time; the former grab has to go before the new one is taken, even when
    // the new rectangle turns out to be empty.
    ReleaseCursorClip();
    QWidget* w = GetWidget(wnd);
    if (!w || clientRect.right <= clientRect.left || clientRect.bottom <= clientRect.top) return;
    TheCursorClip() = {wnd, clientRect};
    // The grab keeps moves coming once the pointer leaves the window. The pointer itself is not
    // confined; callers pass positions through ClampToCursorClip.
    if (w->isVisible()) w->grabMouse();
}

void ClipCursorToClient(WndHandle wnd) {
    Rect r{};
    if (GetClientRect(wnd, &r)) ClipCursorToRect(wnd, r);
}

void ReleaseCursorClip() {
    CursorClip& clip = TheCursorClip();
    if (!clip.wnd) return;
    // Lets go only if this widget still holds the grab, so one that another widget has taken since
    // is left alone.
    if (QWidget* w = GetWidget(clip.wnd); w && QWidget::mouseGrabber() == w) w->releaseMouse();
    clip = {};
}

Point ClampToCursorClip(WndHandle wnd, Point p) {
    const CursorClip& clip = TheCursorClip();
    if (!clip.wnd || clip.wnd != wnd) return p;
    // The right and bottom edges lie outside the rectangle: with left 0 and right 100, x = 130
    // becomes 99. ClipCursorToRect refuses empty rectangles, which keeps the bounds in order for
    // clamp.
    p.x = std::clamp(p.x, clip.rect.left, clip.rect.right - 1);
    p.y = std::clamp(p.y, clip.rect.top, clip.rect.bottom - 1);
    return p;
}

bool GetCursorClip(WndHandle* wnd, Rect* clientRect) {
    const CursorClip& clip = TheCursorClip();
    if (wnd) *wnd = clip.wnd;
    if (clientRect) *clientRect = clip.rect;
    return clip.wnd != 0;
}

bool SetTimer(WndHandle wnd, uintptr_t id, uint32_t intervalMs) {
    EntryPtr e = Find(wnd);
    // The Qt timer belongs to the anchor, and Qt allows it to be started and stopped only in the
    // anchor's thread.
    if (!e || !IsOwnerThread(e)) return false;
    uint64_t now = TickCount64();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        bool replaced = false;
        for (auto& t : e->timers)
            if (t.id == id) {
                // Setting an existing id restarts its countdown with the new interval instead of
                // adding a second timer.
                t.interval = intervalMs;
                t.due = now + intervalMs;
                replaced = true;
            }
        if (!replaced) e->timers.push_back(TimerRec{id, intervalMs, now + intervalMs, false});
    }
    ScheduleTimers(e);
    return true;
}

bool KillTimer(WndHandle wnd, uintptr_t id) {
    EntryPtr e = Find(wnd);
    if (!e) return false;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto& ts = e->timers;
        auto it = std::remove_if(ts.begin(), ts.end(), [id](const TimerRec& t) { return t.id == id; });
        found = it != ts.end();
        ts.erase(it, ts.end());
    }
    // From another thread just the record goes. The Qt timer may still wake once, finds nothing
    // due and is then armed for what remains; a WM_TIMER already queued is discarded by the
    // anchor.
    if (IsOwnerThread(e)) ScheduleTimers(e);
    return found;
}

#ifndef XEMO_WAIT_SCALE
#define XEMO_WAIT_SCALE 1
#endif

bool RunUntil(const std::function<bool()>& cond, int timeoutMs) {
    timeoutMs *= XEMO_WAIT_SCALE;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer wake; // bounds each wait so that the condition and the deadline are looked at often
    wake.start(10);
    while (!cond()) {
        // The condition gets a last look at the deadline, so work finished by the latest events
        // still counts.
        if (clock.elapsed() >= timeoutMs) return cond();
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // processEvents leaves deferred deletions waiting for an outer loop, so they are delivered
        // explicitly; otherwise destroyed widgets and anchors would pile up during the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void ProcessPendingMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int LiveWindowCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_windows.size());
}

QRect PlaceClearOfWindows(const QSize& size, const QRect& owner, const std::vector<QRect>& others,
                          const QRect& workArea) {
    constexpr int kOverhang = 24;
    QRect r(QPoint(0, 0), size);
    r.moveCenter(owner.center());
    for (const QRect& w : others) {
        // Only a window that would surround the dialog entirely matters, and one that fills the
        // work area is skipped because no place is clear of it.
        if (w.contains(workArea) || !w.contains(r)) continue;
        // Lets the dialog stick out 24 pixels below the window, or above it if there is no room.
        // With a window bottom of 699 and a work bottom of 999, the dialog's bottom goes to 723.
        if (w.bottom() + kOverhang <= workArea.bottom())
            r.moveBottom(w.bottom() + kOverhang);
        else
            r.moveTop(w.top() - kOverhang);
    }
    // The +1 makes up for QRect's inclusive right edge. The inner max keeps the upper bound from
    // falling below the lower one, so a dialog larger than the work area is aligned to its left
    // and top.
    r.moveLeft(
        std::clamp(r.left(), workArea.left(), std::max(workArea.left(), workArea.right() - r.width() + 1)));
    r.moveTop(
        std::clamp(r.top(), workArea.top(), std::max(workArea.top(), workArea.bottom() - r.height() + 1)));
    return r;
}

namespace {

// Gives the activation back to where the user was when the window system activates a window that came up
// by itself: its first activation, unless the user pressed a key or a button in it first, and only in the
// moments after it was shown (a later one is the user's).
class KeysStayWhereTheyWere : public QObject {
public:
    KeysStayWhereTheyWere(QWidget* shown, QWidget* active, QWidget* focus)
        : QObject(shown), active_(active), focus_(focus) {
        shown->installEventFilter(this);
        // The filter is a child of the shown window and removes itself after half a second, or
        // earlier on the first press or activation.
        QTimer::singleShot(500, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            deleteLater();
            break;
        case QEvent::WindowActivate:
            if (active_ && active_->isVisible()) {
                // Copied into the lambda because this filter object may be deleted before the
                // queued call runs.
                QPointer<QWidget> active = active_, focus = focus_;
                // After the window system's activation has run its course.
                QTimer::singleShot(0, active, [active, focus] {
                    if (!active || !active->isVisible()) return;
                    active->activateWindow();
                    if (focus && focus->window() == active) focus->setFocus(Qt::ActiveWindowFocusReason);
                });
            }
            deleteLater();
            break;
        default:
            break;
        }
        // The event is only watched, so the window still receives it.
        return false;
    }

private:
    QPointer<QWidget> active_, focus_;
};

} // namespace

void ShowWithoutTakingTheKeys(QWidget* window) {
    if (!window) return;
    QWidget* active = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    // Nothing needs protecting when the window is already up or no other window of the program is
    // active.
    if (window->isVisible() || !active || active == window) {
        window->show();
        window->raise();
        return;
    }
    // Installed before show(), since the activation it waits for can arrive as soon as the window
    // appears. The window owns it as its QObject parent.
    new KeysStayWhereTheyWere(window, active, focus);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->raise();
    // Reset so that later calls to show() activate the window as usual.
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void PlaceClearOfOwner(QWidget* dialog) {
    if (!dialog) return;
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : dialog->screen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    std::vector<QRect> others;
    // Minimized windows cover nothing and are left out. The dialog's present size is used, so it
    // should have its final size before this call.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != dialog && w->isVisible() && !w->isMinimized()) others.push_back(w->frameGeometry());
    const QRect ownerRect = owner && owner->isVisible() ? owner->frameGeometry() : work;
    dialog->move(PlaceClearOfWindows(dialog->size(), ownerRect, others, work).topLeft());
}

} // namespace plat

// The posting that libraries loaded into the program call, as they would call the system's: the
// executable exports it by this name. A message that cannot be delivered hands its parameters back
// through dropped, so that the library can release what lParam carries.
extern "C" __attribute__((visibility("default"))) int XemoPostMessage(uintptr_t wnd, uint32_t msg,
                                                                      uintptr_t wParam, intptr_t lParam,
                                                                      void (*dropped)(uintptr_t, intptr_t)) {
    std::function<void()> drop;
    // Captures both values, because the call may come much later, when the queued event is
    // destroyed undelivered. If this function returns 0, nothing was queued and dropped is not
    // called.
    if (dropped) drop = [dropped, wParam, lParam] { dropped(wParam, lParam); };
    return plat::PostMessageOwned(wnd, msg, wParam, lParam, std::move(drop)) ? 1 : 0;
}
