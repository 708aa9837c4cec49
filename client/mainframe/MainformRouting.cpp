// Keyboard and mouse routing: the application's message hook turns keys into hot-key commands, typing
// into the keyboard search and the wheel into paging of prices, charts and lists; the hint handler shows
// the hint of the control under the mouse; the period switch of the period commands and buttons.
#include "mainframe/Mainform.h"

#include "foundation/EToolTip.h"
#include "foundation/UtilData.h"
#include "mainframe/FrameCommands.h"
#include "mainframe/FrameSeams.h"
#include "marketdata/BlockGroup.h"
#include "marketdata/MarketFileRecords.h"
#include "platform/Clock.h"
#include "platform/Keyboard.h"
#include "platform/Messages.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Reptform.h"
#include "views/FrameServices.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

using namespace framecmd;

namespace {

// The screen saver's start, as a window command.
constexpr uint32_t kScScreenSave = 0xF140;

bool Inside(const QWidget* outer, const QWidget* w) {
    return outer && w && (outer == w || outer->isAncestorOf(w));
}

void PostKey(QWidget* target, int qtKey) {
    if (!target) return;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
}

// The hot-key command of vk with the message's shift keys and the keyboard's Num Lock (0 when none).
int MatchMessageHotKey(const plat::AppMessage& msg, uint32_t vk) {
    HotkeyState st;
    st.ctrl = msg.ctrl;
    st.shift = msg.shift;
    st.alt = msg.alt;
    st.numLock = plat::CurrentKeyboardState().numLock;
    return MatchHotKey(vk, st);
}

} // namespace

bool TMFrame::KeysAreTheFrames(const QWidget* focus, const plat::AppMessage& msg) const {
    // A dialog, a message box, a menu or the keyboard search is up: every key is its own.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    // A box that says so keeps every key (a view's search box); the floating trading panel keeps all but
    // the function keys, which reach their commands from there as from an edit box of the main window.
    if (plat::KeepsItsKeys(focus)) {
        const uint32_t key = static_cast<uint32_t>(msg.wParam);
        return plat::LeavesFunctionKeys(focus) && msg.message != plat::WM_CHAR && key >= plat::VK_F1 &&
               key <= plat::VK_F12 && !(msg.alt && key == plat::VK_F1 + 3);
    }
    if (!focus || focus->window() == this) return true;
    // A window of the program's own beside the main window (快捷键说明, 预警设置, the triggered alarms)
    // keeps the keys it works with: Enter, Esc, Tab, Space, the arrows and page keys, Insert, Delete and
    // Backspace, every key with Ctrl or Alt, and Alt+F4, which closes it. The function keys and the typed
    // codes are the frame's there, as they are from an edit box of the main window.
    if (msg.message == plat::WM_CHAR) return !msg.ctrl && !msg.alt;
    const uint32_t vk = static_cast<uint32_t>(msg.wParam);
    if (vk >= plat::VK_F1 && vk <= plat::VK_F12) return !(msg.alt && vk == plat::VK_F1 + 3);
    if (msg.ctrl || msg.alt) return false;
    const bool typed = (vk >= '0' && vk <= 'Z') || (vk >= plat::VK_NUMPAD0 && vk <= plat::VK_DIVIDE) ||
                       (vk >= 0xBA && vk <= 0xE2); // digits, letters, the pad and the punctuation keys
    return typed;
}

namespace {

// The message hook's handlers of key presses, typed characters, mouse presses and the wheel.
void AppKeyDown(TMFrame& frame, plat::AppMessage& msg, QWidget* focus, bool& handled) {
    FrameSeams& s = GetFrameSeams();
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    uint32_t vk = static_cast<uint32_t>(msg.wParam);
    const bool inTradePanel = Inside(frame.Panel7, focus);
    // The trading panel's own keys (navigation tree, order panels, quick order panel, login page) come
    // first, docked or floating; what it takes goes no further.
    FrameSeams::KeyState state;
    state.ctrl = msg.ctrl;
    state.shift = msg.shift;
    state.alt = msg.alt;
    state.repeat = (msg.lParam & (plat::LParam(1) << 30)) != 0;
    if (s.tradePanelKey && s.tradePanelKey(focus, &vk, state)) vk = 0;
    // What the panel left is the frame's only by the one rule.
    if (vk != 0 && !frame.KeysAreTheFrames(focus, msg)) return;
    if (vk != 0 && s.quoteKeysBlocked && s.quoteKeysBlocked(focus, vk)) vk = 0;
    // Function keys reach their commands from anywhere in the frame, edit boxes included.
    if (vk >= plat::VK_F1 && vk <= plat::VK_F1 + 11) {
        if (const int id = MatchMessageHotKey(msg, vk)) {
            frame.ExecHotkeyCommand(static_cast<int8_t>(id));
            vk = 0;
        }
    }
    if (vk == 0) {
        msg.wParam = 0;
        handled = true;
        return;
    }
    // Keys typed into an edit box, the keys a text view reads with, and keys in the trading panel stay
    // there.
    if (plat::IsTextInput(focus) || plat::IsReadingKey(focus, vk, msg.ctrl) || inTradePanel) return;
    if (const int id = MatchMessageHotKey(msg, vk)) {
        // Home and End stay the keys of a view whose cursor they move (an intraday chart always, a
        // K-line chart while its crosshair is on); elsewhere they are 指标上翻 and 指标下翻.
        if (vk == plat::VK_HOME || vk == plat::VK_END) {
            TMultiViewChild* pane = ActivePane(frame);
            if (pane && pane->TakesHomeAndEnd() && Inside(pane, focus)) return;
        }
        msg.wParam = 0;
        handled = true;
        frame.ExecHotkeyCommand(static_cast<int8_t>(id));
    }
}

void AppChar(TMFrame& frame, const plat::AppMessage& msg, QWidget* focus, bool& handled) {
    FrameSeams& s = GetFrameSeams();
    // Typing into the security picker searches for it; elsewhere only the frame's keys search.
    QWidget* picker = s.openPicker ? s.openPicker() : nullptr;
    const bool forPicker = picker && focus && focus->window() == picker &&
                           QApplication::activeModalWidget() == picker && !QApplication::activePopupWidget();
    if (!forPicker && !frame.KeysAreTheFrames(focus, msg)) return;
    if (plat::IsTextInput(focus) || Inside(frame.Panel7, focus)) return;
    const uint32_t ch = static_cast<uint32_t>(msg.wParam);
    if (msg.ctrl && ch >= 1 && ch <= 26) return;
    if (ch == plat::VK_RETURN || ch == plat::VK_ESCAPE) {
        handled = true;
        return;
    }
    if (ch == ' ' || ch < 0x20) return;
    handled = true;
    frame.RunKeyboardSearch(ch, msg.lParam, !msg.posted && msg.widget ? msg.widget->window() : nullptr);
}

void AppMousePress(TMFrame& frame, const plat::AppMessage& msg) {
    FrameSeams& s = GetFrameSeams();
    // The floating trading panel is a window of its own: the seam decides whether it hides. Presses on
    // the 交易 tool button and on the menu bar are not ones beside the panel: the button's click and
    // the menu's 檀舟智析交易 show or hide it themselves (hidden by the press, they would show it again).
    const QPoint at(plat::GetXParam(msg.lParam), plat::GetYParam(msg.lParam));
    const FrameToolButton* toggle = frame.ToolBar1->Find("ToolButton17");
    const bool onToggle =
        (msg.widget == frame.ToolBar1 && toggle && toggle->visible && toggle->rect.contains(at)) ||
        Inside(frame.Panel9, msg.widget);
    if (!msg.posted && s.tradePanelOutsidePress && msg.widget && msg.widget->window() == &frame &&
        !Inside(frame.Panel7, msg.widget) && !onToggle)
        s.tradePanelOutsidePress(msg.widget);
}

void AppMouseWheel(TMFrame& frame, const plat::AppMessage& msg, QWidget* focus, bool& handled) {
    FrameSeams& s = GetFrameSeams();
    const bool forward = static_cast<int16_t>(static_cast<uint16_t>(msg.wParam >> 16)) > 0;
    if (s.tradePanelWheel && s.tradePanelWheel(focus, forward)) return;
    if (!frame.PageContainer || QApplication::activeWindow() != &frame || Inside(frame.Panel7, focus)) return;
    TMultiViewChild* P = ActivePane(frame);
    if (!P) return;
    const int type = TypeOf(P);
    FrameCommandTarget* t = Target(P);
    const bool browsing = t && t->TickListBrowsing();
    if (type == VIEW_TYPE_TECH || type == VIEW_TYPE_TREND) {
        const uint32_t pages = type == VIEW_TYPE_TECH ? 0x6 : 0x4;
        if (browsing || (P->attr.viewFlags & pages)) return;
        const uint32_t vk = forward ? plat::VK_PRIOR : plat::VK_NEXT;
        plat::PostMessage(P->Handle(), plat::WM_KEYDOWN, vk, 0);
        plat::PostMessage(P->Handle(), plat::WM_KEYUP, vk, 0);
        handled = true;
        return;
    }
    if (auto* r = dynamic_cast<TReport*>(P)) {
        frame.DeferSubscriptionUpdate();
        r->deferredSubscription = 1;
        const bool page = (P->attr.propertyFlags & 0x180) != 0;
        PostKey(r->DrawGrid1,
                page ? (forward ? Qt::Key_PageUp : Qt::Key_PageDown) : (forward ? Qt::Key_Up : Qt::Key_Down));
        handled = true;
    }
}

} // namespace

void TMFrame::OnAppMessage(plat::AppMessage& msg, bool& handled) {
    // Keys go to the focused control: the widget the key message is for.
    const bool key = msg.message == plat::WM_KEYDOWN || msg.message == plat::WM_SYSKEYDOWN || msg.message == plat::WM_CHAR;
    QWidget* focus = key && msg.widget ? msg.widget : QApplication::focusWidget();
    switch (msg.message) {
    case plat::WM_SYSKEYDOWN: {
        if (!KeysAreTheFrames(focus, msg)) return;
        if (const int id = MatchMessageHotKey(msg, static_cast<uint32_t>(msg.wParam))) {
            ExecHotkeyCommand(static_cast<int8_t>(id));
            handled = true;
        }
        return;
    }
    case plat::WM_KEYDOWN:
        AppKeyDown(*this, msg, focus, handled);
        return;
    case plat::WM_CHAR:
        AppChar(*this, msg, focus, handled);
        return;
    case WM_SYSCOMMAND: {
        const uint32_t cmd = static_cast<uint32_t>(msg.wParam) & 0xFFF0;
        if (cmd == kScScreenSave) {
            handled = true;
            return;
        }
        if ((cmd == SC_MINIMIZE || cmd == SC_MAXIMIZE || cmd == SC_RESTORE) && MenuItem95->isChecked())
            MenuItem95->trigger();
        return;
    }
    case plat::WM_MOUSEMOVE: {
        if (!PageContainer || msg.posted) return;
        ForEachPane([&](TMultiViewChild* p) {
            if (!Inside(p, msg.widget)) plat::PostMessage(p->Handle(), plat::WM_NCMOUSEMOVE, 0, 0);
        });
        return;
    }
    case plat::WM_LBUTTONDOWN:
    case plat::WM_RBUTTONDOWN:
    case plat::WM_MBUTTONDOWN:
        AppMousePress(*this, msg);
        return;
    case plat::WM_MOUSEWHEEL:
        AppMouseWheel(*this, msg, focus, handled);
        return;
    default:
        return;
    }
}

void TMFrame::OnAppHint(const std::string& hint, plat::Point screen) {
    // Hints that begin with "^" name keys of the trading panel; they are not shown.
    if (!hint.empty() && hint[0] == '^') return;
    if (!Tooltip) Tooltip = std::make_unique<EToolTip>(hwnd_);
    if (hint.empty()) {
        Tooltip->Hide();
        return;
    }
    std::string text = plat::Utf8ToGbk(QString::fromStdString(hint).left(64).toStdString());
    const plat::Size need = Tooltip->SetText(text.c_str());
    const QPoint frameTopLeft = mapToGlobal(QPoint(0, 0));
    int x = screen.x, y = screen.y + 21;
    const int bottom = frameTopLeft.y() + height(), right = frameTopLeft.x() + width();
    if (y + need.cy > bottom) y = std::max(0, screen.y - need.cy - 32);
    if (x + need.cx > right) x = std::max(0, right - need.cx);
    Tooltip->Show(plat::Point{x - frameTopLeft.x(), y - frameTopLeft.y()}, text.c_str());
}

void TMFrame::ShowChartTip(const std::string& textUtf8, int screenX, int screenY) {
    if (!Tooltip) Tooltip = std::make_unique<EToolTip>(hwnd_);
    if (textUtf8.empty()) {
        Tooltip->Hide();
        return;
    }
    const std::string text = plat::Utf8ToGbk(textUtf8);
    const plat::Size need = Tooltip->SetText(text.c_str());
    const QPoint frameTopLeft = mapToGlobal(QPoint(0, 0));
    int x = screenX, y = screenY + 21;
    if (y + need.cy > frameTopLeft.y() + height()) y = std::max(y - need.cy - 22, 0);
    if (x + need.cx > frameTopLeft.x() + width()) x = std::max(x - need.cx, 0);
    Tooltip->Show(plat::Point{x - frameTopLeft.x(), y - frameTopLeft.y()}, text.c_str());
}

void TMFrame::SwitchChartCycle(uint8_t cycle) {
    TMultiViewChild* P = ActivePane(*this);
    if (!P) return;
    const int type = TypeOf(P);
    if (cycle == 0) {
        if (type != VIEW_TYPE_TREND)
            PostToActivePane(WM_PAGE_SHOW_TICK);
        else if (!ShowsTickChart(P))
            SetTickChart(P, true);
        return;
    }
    if (type == VIEW_TYPE_TECH) {
        ChartCommand(VIEW_TYPE_TECH, "周期切换", [cycle](FrameCommandTarget* t) { return t->ChangePeriod(cycle); });
        return;
    }
    VIEW_ATTR_15 a;
    if (!SetDefaultViewAttr(VIEW_TYPE_TECH, &a)) return;
    a.viewType = VIEW_TYPE_TECH;
    a.stock = P->attr.stock;
    a.currentBlock = P->attr.currentBlock;
    const bool asks = cycle == CYCLE_ANY_MINUTES || cycle == CYCLE_ANY_DAYS;
    if (!asks) a.period = cycle;
    AttachBrowseList(P, &a);
    TMultiViewChild* v = PageContainer->FindView(VIEW_TYPE_TECH, 1);
    if (v) {
        ShowIn(v, a);
        BringForward(*this, v);
    } else {
        v = OpenInActive(*this, a);
    }
    if (asks && v && v->attr.viewType == VIEW_TYPE_TECH)
        if (FrameCommandTarget* t = Target(v)) t->ChangePeriod(cycle);
}

// ---- the keyboard search

void TMFrame::RunKeyboardSearch(uint32_t character, plat::LParam lParam, QWidget* over) {
    auto& search = GetFrameSeams().keyboardSearch;
    if (!search) return;
    KeyboardSearchRequest req;
    req.character = character;
    req.lParam = lParam;
    TMultiViewChild* P = ActivePane(*this);
    req.viewType = TypeOf(P);
    if (!over) over = this;
    req.bottomRight = over->mapToGlobal(QPoint(over->width() - 3, over->height() - 19));
    KeyboardSearchResult result;
    const bool chosen = search(req, &result);
    if (chosen) ApplySearchResult(result, req.viewType);
}

void TMFrame::ApplySearchResult(const KeyboardSearchResult& r, int viewType) {
    switch (r.kind) {
    case KeyboardSearchResult::STOCK: {
        if (!r.stock.GetInfo()) return;
        if (auto& take = GetFrameSeams().pickerTakeStock; take && take(r.stock)) return;
        if (!PageContainer) return;
        TMultiViewChild* P = ActivePane(*this);
        const int32_t block = TBlockGroup::FindBlockOfStock(r.stock);
        if (P && (viewType == VIEW_TYPE_TREND || viewType == VIEW_TYPE_TECH || viewType == VIEW_TYPE_F10 ||
                  viewType == VIEW_TYPE_EXINFO)) {
            P->attr.currentBlock = block;
            P->Notify(NOTIFY_SHOW_STOCK, r.stock, block, 0);
            if (IsChartView(viewType))
                plat::SendMessage(hwnd_, WM_LINK_VIEWS, 0,
                                  static_cast<plat::LParam>(reinterpret_cast<uintptr_t>(P)));
            return;
        }
        const int type = MenuItem94->isChecked() ? VIEW_TYPE_TREND : VIEW_TYPE_TECH;
        VIEW_ATTR_15 a;
        if (!SetDefaultViewAttr(type, &a)) return;
        a.viewType = static_cast<int16_t>(type);
        a.stock = r.stock;
        a.currentBlock = block;
        PageContainer->ShowInLinkedViews(a, PageContainer->maximizedPane != nullptr);
        if (TMultiViewChild* v = PageContainer->FindView(type, 1)) {
            BringForward(*this, v);
            SyncTickPreference(*this, v, false);
        } else {
            SyncTickPreference(*this, OpenInActive(*this, a), true);
        }
        return;
    }
    case KeyboardSearchResult::INDICATOR:
        if (TypeOf(ActivePane(*this)) == VIEW_TYPE_TECH)
            ChartCommand(VIEW_TYPE_TECH, "指标", [&r](FrameCommandTarget* t) { return t->AddIndicator(r.indicator); });
        return;
    case KeyboardSearchResult::PAGE:
        OpenPageClick(nullptr, r.pageTag);
        return;
    case KeyboardSearchResult::HOTKEY:
        for (const HotkeyEntry& e : DisplaySettings.hotkeys)
            if (e.commandId && e.row == r.hotkeyRow) {
                ExecHotkeyCommand(static_cast<int8_t>(e.commandId));
                return;
            }
        return;
    default:
        return;
    }
}
