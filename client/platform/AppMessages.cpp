// The application's message hook and hint, as an event filter of the application object.
#include "AppMessages.h"
#include "InputHolder.h"

#include "Messages.h"
#include "Window.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWheelEvent>

#include <optional>

namespace plat {
namespace {

AppMessageHook g_hook;
AppHintHandler g_hintHandler;
QPointer<QWidget> g_hintScope;
std::string g_hint;

WndHandle NearestWindow(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (WndHandle h = WindowFromWidget(w)) return h;
    return 0;
}

// Windows whose input the system handles in a loop of its own, out of the program's reach.
bool IsSystemWindow(const QWidget* w) {
    const QWidget* top = w ? w->window() : nullptr;
    if (!top) return true;
    if (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) return true;
    return qobject_cast<const QMessageBox*>(top) || qobject_cast<const QFileDialog*>(top);
}

bool Run(AppMessage& m) {
    bool handled = false;
    AppMessageHook hook = g_hook; // the hook may replace itself
    hook(m, handled);
    return handled;
}

std::string HintOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty()) return w->toolTip().toStdString();
        if (w->isWindow()) break;
    }
    return {};
}

// The window that holds the user's input while it is up (the keyboard search), and the modal dialog that was
// up when it took it (null for none).
QPointer<QWidget> g_holder;
QPointer<QWidget> g_holderOver;

// Input while a window holds it: keys typed into any other window of the program go to the holder's focus
// widget, in the order they come; mouse input elsewhere goes nowhere; the holder's own input goes its way.
// The hook sees none of it, as it sees none of a modal dialog's. A modal dialog or a menu raised over the
// holder takes the input as usual. Empty when the event is not the holder's to decide.
std::optional<bool> HeldInput(QWidget* w, QEvent* ev) {
    QWidget* holder = g_holder;
    if (!holder || !holder->isVisible() || QApplication::activePopupWidget()) return std::nullopt;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != g_holderOver)
        return std::nullopt;
    const bool inside = w == holder || holder->isAncestorOf(w);
    switch (ev->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (inside || !ev->spontaneous()) return inside ? std::optional<bool>(false) : std::nullopt;
        const auto* k = static_cast<QKeyEvent*>(ev);
        QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->nativeScanCode(), k->nativeVirtualKey(),
                       k->nativeModifiers(), k->text(), k->isAutoRepeat(), k->count());
        QWidget* to = holder->focusWidget() ? holder->focusWidget() : holder;
        QCoreApplication::sendEvent(to, &copy);
        ev->accept();
        return true;
    }
    case QEvent::ShortcutOverride:
        // Taken as the focus widget's own key: no shortcut of another window runs, and the key comes here.
        if (inside) return std::nullopt;
        ev->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        if (inside) return false;
        ev->accept();
        return true;
    default:
        return std::nullopt;
    }
}

class InputFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        const QEvent::Type t = ev->type();
        if (g_holder && obj->isWidgetType())
            if (const std::optional<bool> held = HeldInput(static_cast<QWidget*>(obj), ev)) return *held;
        if (t == QEvent::ToolTip) return obj->isWidgetType() && InHintScope(static_cast<QWidget*>(obj));
        if (t == QEvent::ToolTipChange) {
            // The hint follows its widget's new text while the pointer still rests on the widget; a widget
            // that has gone from under the pointer (a panel docked by its own button, a window shut) takes
            // its hint with it.
            if (obj->isWidgetType() && hintWidget_ &&
                (hintWidget_ == obj || static_cast<QWidget*>(obj)->isAncestorOf(hintWidget_)))
                UpdateHint(UnderPointer(hintWidget_, hintPoint_) ? hintWidget_.data() : nullptr, hintPoint_);
            return false;
        }
        if (t == QEvent::Leave && obj == g_hintScope.data()) {
            UpdateHint(nullptr, hintPoint_);
            return false;
        }
        if (t != QEvent::KeyPress && t != QEvent::MouseButtonPress && t != QEvent::MouseMove &&
            t != QEvent::Wheel)
            return false;
        if (!obj->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(obj);
        // Qt hands an unaccepted input event on to the parent (a mouse event as a copy): the same
        // input is seen once, and the parent gets the verdict the first receiver got.
        if (IsPropagation(ev, w)) {
            receiver_ = w;
            if (verdict_) ev->accept();
            return verdict_;
        }
        Remember(ev, w);
        if (!ev->spontaneous()) return false;
        if (t == QEvent::MouseMove) {
            const auto* me = static_cast<QMouseEvent*>(ev);
            UpdateHint(w, me->globalPosition().toPoint());
        }
        if (!g_hook || QApplication::activePopupWidget() || IsSystemWindow(w)) return false;
        verdict_ = Deliver(ev, w);
        if (verdict_) ev->accept();
        return verdict_;
    }

private:
    struct Seen {
        QEvent::Type type = QEvent::None;
        const QEvent* event = nullptr;
        quint64 timestamp = 0;
        QPoint global;
    };

    static Seen Describe(QEvent* ev) {
        Seen s;
        s.type = ev->type();
        s.event = ev;
        auto* ie = static_cast<QInputEvent*>(ev);
        s.timestamp = ie->timestamp();
        if (s.type == QEvent::MouseButtonPress || s.type == QEvent::MouseMove)
            s.global = static_cast<QMouseEvent*>(ev)->globalPosition().toPoint();
        if (s.type == QEvent::Wheel) s.global = static_cast<QWheelEvent*>(ev)->globalPosition().toPoint();
        return s;
    }

    bool IsPropagation(QEvent* ev, QWidget* w) const {
        // Qt hands input on to the parent only within a window: a window's parent (the box a pop-up list
        // belongs to) gets a new input, even one whose event lies at the address the last one had.
        if (!receiver_ || receiver_->isWindow() || w != receiver_->parentWidget()) return false;
        const Seen s = Describe(ev);
        if (s.type != seen_.type) return false;
        // A key goes on as the same event; mouse and wheel as copies of the same input.
        if (s.type == QEvent::KeyPress) return s.event == seen_.event;
        return s.timestamp == seen_.timestamp && s.global == seen_.global;
    }

    void Remember(QEvent* ev, QWidget* w) {
        seen_ = Describe(ev);
        receiver_ = w;
        verdict_ = false;
    }

    // Whether `w` is (or holds) the widget that shows at the screen point `global`.
    static bool UnderPointer(QWidget* w, QPoint global) {
        QWidget* at = QApplication::widgetAt(global);
        return w && w->isVisible() && at && (at == w || w->isAncestorOf(at));
    }

    static bool InHintScope(const QWidget* w) {
        return g_hintHandler && g_hintScope && w && (w == g_hintScope || g_hintScope->isAncestorOf(w));
    }

    void UpdateHint(QWidget* w, QPoint global) {
        hintWidget_ = w;
        hintPoint_ = global;
        if (!g_hintHandler || !g_hintScope) return;
        std::string hint = InHintScope(w) ? HintOf(w) : std::string();
        if (hint == g_hint) return;
        g_hint = hint;
        AppHintHandler handler = g_hintHandler;
        handler(hint, Point{global.x(), global.y()});
    }

    static bool Deliver(QEvent* ev, QWidget* w) {
        AppMessage m;
        m.widget = w;
        m.wnd = NearestWindow(w);
        const auto mods = static_cast<QInputEvent*>(ev)->modifiers();
        m.ctrl = mods & Qt::ControlModifier;
        m.shift = mods & Qt::ShiftModifier;
        m.alt = mods & Qt::AltModifier;
        switch (ev->type()) {
        case QEvent::KeyPress: {
            auto* ke = static_cast<QKeyEvent*>(ev);
            const uint32_t vk = KeyEventVirtualKey(ke);
            if (vk) {
                m.message = m.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
                m.wParam = vk;
                m.lParam = ke->isAutoRepeat() ? (1 << 30) : 0;
                if (Run(m) || m.wParam == 0) return true;
            }
            if (m.alt) return false;
            const QString text = ke->text();
            uint32_t ch = text.isEmpty() ? 0 : text.at(0).unicode();
            if (!ch && (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK || vk == VK_TAB)) ch = vk;
            // With Ctrl held a letter types its control character (Ctrl+A is 1), as on the keyboard's
            // own translation.
            if (m.ctrl && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) ch &= 0x1F;
            if (!ch || ch == 0x7F) return false;
            AppMessage c = m;
            c.message = WM_CHAR;
            c.wParam = ch;
            c.lParam = 0;
            // A taken Return or Esc character only keeps its character back: the key itself still
            // reaches the control, as its key-down already has.
            return Run(c) && ch != VK_RETURN && ch != VK_ESCAPE;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(ev);
            const QPoint p = me->position().toPoint();
            if (ev->type() == QEvent::MouseMove) {
                m.message = WM_MOUSEMOVE;
            } else if (me->button() == Qt::LeftButton) {
                m.message = WM_LBUTTONDOWN;
            } else if (me->button() == Qt::RightButton) {
                m.message = WM_RBUTTONDOWN;
            } else if (me->button() == Qt::MiddleButton) {
                m.message = WM_MBUTTONDOWN;
            } else {
                return false;
            }
            m.lParam = MakeLParam(p.x(), p.y());
            return Run(m);
        }
        case QEvent::Wheel: {
            auto* we = static_cast<QWheelEvent*>(ev);
            const QPoint gp = we->globalPosition().toPoint();
            const int delta = we->angleDelta().y();
            m.message = WM_MOUSEWHEEL;
            m.wParam = static_cast<WParam>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
            m.lParam = MakeLParam(gp.x(), gp.y());
            return Run(m);
        }
        default:
            return false;
        }
    }

    Seen seen_;
    QPointer<QWidget> receiver_;
    bool verdict_ = false;
    QPointer<QWidget> hintWidget_;
    QPoint hintPoint_;
};

InputFilter* g_filter = nullptr;

void EnsureFilter() {
    if (g_filter || !QApplication::instance()) return;
    g_filter = new InputFilter;
    g_filter->setParent(QApplication::instance());
    QApplication::instance()->installEventFilter(g_filter);
}

} // namespace

void HoldInput(QWidget* holder) {
    g_holder = holder;
    g_holderOver = holder ? QApplication::activeModalWidget() : nullptr;
    if (holder) EnsureFilter();
}

QWidget* InputHolder() {
    return g_holder;
}

void SetAppMessageHook(AppMessageHook hook) {
    g_hook = std::move(hook);
    if (g_hook) EnsureFilter();
}

void SetAppHintHandler(QWidget* scope, AppHintHandler handler) {
    g_hintHandler = std::move(handler);
    g_hintScope = scope;
    g_hint.clear();
    if (g_hintHandler) EnsureFilter();
}

std::string CurrentAppHint() {
    return g_hint;
}

bool IsTextInput(const QWidget* w) {
    if (!w) return false;
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(w)) return true;
    if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->isEditable();
    return false;
}

bool IsReadingKey(const QWidget* w, uint32_t vk, bool ctrl) {
    const QWidget* view = w;
    // The keys of a text view reach its viewport's owner.
    if (view && !qobject_cast<const QTextEdit*>(view) && !qobject_cast<const QPlainTextEdit*>(view) &&
        !qobject_cast<const QLineEdit*>(view))
        view = view->parentWidget();
    const bool readOnlyText =
        (qobject_cast<const QTextEdit*>(view) && static_cast<const QTextEdit*>(view)->isReadOnly()) ||
        (qobject_cast<const QPlainTextEdit*>(view) &&
         static_cast<const QPlainTextEdit*>(view)->isReadOnly()) ||
        (qobject_cast<const QLineEdit*>(view) && static_cast<const QLineEdit*>(view)->isReadOnly());
    if (!readOnlyText) return false;
    if (ctrl) return vk == 'C' || vk == 'A' || vk == VK_INSERT;
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        return true;
    default:
        return false;
    }
}

namespace {
constexpr char kKeepsKeys[] = "xemoKeepsKeys";
constexpr char kLeavesFunctionKeys[] = "xemoLeavesFunctionKeys";

// The nearest widget from w up to its window that says whether it keeps its keys, or null.
const QWidget* KeeperOf(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (w->property(kKeepsKeys).toBool()) return w;
        if (w->isWindow()) break;
    }
    return nullptr;
}
} // namespace

void KeepKeys(QWidget* box, bool keep, bool functionKeysToo) {
    if (!box) return;
    box->setProperty(kKeepsKeys, keep);
    box->setProperty(kLeavesFunctionKeys, keep && !functionKeysToo);
}

bool KeepsItsKeys(const QWidget* w) {
    return KeeperOf(w) != nullptr;
}

bool LeavesFunctionKeys(const QWidget* w) {
    const QWidget* keeper = KeeperOf(w);
    return keeper && keeper->property(kLeavesFunctionKeys).toBool();
}

namespace detail {

bool HookPostedMessage(WndHandle wnd, uint32_t msg, WParam wParam, LParam lParam) {
    if (!g_hook || msg == WM_TIMER) return false;
    AppMessage m;
    m.wnd = wnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.posted = true;
    const bool key = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || msg == WM_CHAR;
    return Run(m) || (key && m.wParam == 0);
}

} // namespace detail
} // namespace plat
