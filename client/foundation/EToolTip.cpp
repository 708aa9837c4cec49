// EToolTip: measuring, placing and painting the tip.
#include "EToolTip.h"

#include "platform/Messages.h"
#include "platform/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
// Shows a short text in a small child window and takes it away when it may be stale. Show drives
// the work: SetText stores and measures the text, the window is moved to that size, and the later
// WM_PAINT splits the stored text again and draws it with the measured line height. Objects enter
// a shared set when built and leave it when destroyed, so that one application-wide event filter
// can hide them all.
constexpr plat::Color kTipBack = plat::Rgb(255, 255, 231);

// The tips alive, and the one watcher of the program's windows: a tip goes when a window of the program comes
// up or goes (a pop-up menu, a dialog, a box, a panel that floats or docks), since what it told of lies under
// that window now or has moved away.
std::set<EToolTip*>& LiveTips() {
    static std::set<EToolTip*> tips;
    return tips;
}

class WindowWatcher : public QObject {
public:
    // Only top-level windows count, and tool-tip windows are left out. Returning false lets the
    // watched event go on to its receiver.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if ((ev->type() == QEvent::Show || ev->type() == QEvent::Hide) && obj->isWidgetType()) {
            auto* w = static_cast<QWidget*>(obj);
            if (w->isWindow() && w->windowType() != Qt::ToolTip)
                for (EToolTip* tip : LiveTips())
                    tip->Hide();
        }
        return false;
    }
};

void WatchWindows() {
    // The application owns the watcher. QPointer turns null when it is deleted, so a later
    // application object gets a new one; with no application yet, the next tip built tries again.
    static QPointer<WindowWatcher> watcher;
    if (watcher || !QCoreApplication::instance()) return;
    watcher = new WindowWatcher;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}
} // namespace

EToolTip::EToolTip(plat::WndHandle owner) {
    font = plat::CreateFont(plat::FontSpec{"宋体", 12, 400});
    CreateTipWindow(owner);
    LiveTips().insert(this);
    WatchWindows();
}

EToolTip::~EToolTip() {
    // Leaves the set before the base destructor destroys the window, so the watcher can't call a
    // tip that is half gone.
    LiveTips().erase(this);
}

void EToolTip::CreateTipWindow(plat::WndHandle owner) {
    parent = owner;
    Create(0, plat::WS_CHILD, 0, 0, 0, 0, owner);
}

// "a\r\n\r\nb\n" gives "a", "" and "b": inner empty lines are kept.
std::vector<std::string> EToolTip::Lines(const char* t) {
    std::vector<std::string> lines;
    const std::string all(t ? t : "");
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find('\n', start);
        std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

plat::Size EToolTip::SetText(const char* t) {
    if (!t || !*t) return plat::Size{0, 0};
    size_t n = std::min<size_t>(std::strlen(t), sizeof(text) - 1);
    std::memcpy(text, t, n);
    text[n] = 0;
    const std::vector<std::string> lines = Lines(text);
    multiLine = lines.size() > 1 || std::strchr(text, '\n') ? 1 : 0;
    plat::Size total{0, 0};
    for (const std::string& line : lines) {
        plat::Size s;
        // An empty line is measured as a space so that it keeps its height.
        GetTextExtent(&s, line.empty() ? " " : line.c_str(), nullptr, &font);
        total.cx = std::max(total.cx, s.cx);
        total.cy += s.cy;
        lineHeight = s.cy;
    }
    return plat::Size{total.cx + 5, total.cy + 5};
}

void EToolTip::Show(plat::Point pt, const char* t, plat::WndHandle newParent) {
    if (!t || !*t) return Hide();
    if (newParent && newParent != parent) {
        // Re-parenting: the tip is made again as a child of the new parent.
        Destroy();
        // Needs autoDelete off, or Destroy would delete this object before the new window is made.
        CreateTipWindow(newParent);
    }
    plat::Size s = SetText(t);
    plat::InvalidateRect(handle, nullptr, true);
    plat::MoveWindow(handle, pt.x, pt.y, s.cx, s.cy);
    plat::ShowWindow(handle, plat::SW_SHOWNA);
    if (QWidget* w = plat::GetWidget(handle)) w->raise(); // top of the z-order, not activated
}

void EToolTip::Hide() {
    if (handle) plat::ShowWindow(handle, plat::SW_HIDE);
}

plat::LResult EToolTip::WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) {
    switch (msg) {
    case plat::WM_SETFOCUS:
        // wParam is the window that lost the focus; it gets it back, so the tip never keeps the
        // keyboard.
        if (wParam) plat::SetFocus(static_cast<plat::WndHandle>(wParam));
        return 0;
    case plat::WM_PAINT: {
        plat::Canvas* dc = plat::BeginPaint(handle, nullptr);
        Paint(dc);
        plat::EndPaint(handle, dc);
        return 0;
    }
    case plat::WM_MOUSEMOVE:
        Hide();
        break;
    default:
        break;
    }
    return EWnd::WndProc(msg, wParam, lParam);
}

void EToolTip::Paint(plat::Canvas* dc) {
    dc->SetBkMode(plat::BK_TRANSPARENT);
    plat::Rect r{0, 0, width, height};
    dc->FillRect(r, kTipBack);
    dc->FrameRect(r, plat::Rgb(0, 0, 0));
    plat::Font old = dc->SelectFont(font);
    dc->SetTextColor(plat::Rgb(0, 0, 0));
    int y = 3;
    for (const std::string& line : Lines(text)) {
        dc->TextOut(3, y, line);
        y += lineHeight;
    }
    dc->SelectFont(old);
}
