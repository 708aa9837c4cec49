// TMsgDrawGrid: raw message events with a handled flag, column-width and painted notifications.
#include "Msgdrawgrid.h"

#include "platform/Messages.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace controls {

// Shows a grid's mouse-button and key events to optional handlers before the base grid acts on
// them. Each event override hands its handler to Ask or AskKey; a true answer ends the event
// there, a false one lets it go on to TGridBase. The handled flag starts out true, so a handler
// that wants the grid to act as well must clear it. The column-width and paint notifications run
// the other way round: the base does its work first, then the handler is told.
uint32_t TMsgDrawGrid::VirtualKey(int k) {
    // Qt numbers digits and capital letters by their ASCII codes, which are their virtual keys
    // too, so Key_A passes through as 0x41.
    if ((k >= Qt::Key_0 && k <= Qt::Key_9) || (k >= Qt::Key_A && k <= Qt::Key_Z))
        return static_cast<uint32_t>(k);
    // Both sets number F1 to F12 in one run, so Key_F5 becomes VK_F1 + 4.
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return plat::VK_F1 + static_cast<uint32_t>(k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace:
        return plat::VK_BACK;
    case Qt::Key_Tab:
        return plat::VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return plat::VK_RETURN;
    case Qt::Key_Escape:
        return plat::VK_ESCAPE;
    case Qt::Key_Space:
        return plat::VK_SPACE;
    case Qt::Key_PageUp:
        return plat::VK_PRIOR;
    case Qt::Key_PageDown:
        return plat::VK_NEXT;
    case Qt::Key_End:
        return plat::VK_END;
    case Qt::Key_Home:
        return plat::VK_HOME;
    case Qt::Key_Left:
        return plat::VK_LEFT;
    case Qt::Key_Up:
        return plat::VK_UP;
    case Qt::Key_Right:
        return plat::VK_RIGHT;
    case Qt::Key_Down:
        return plat::VK_DOWN;
    case Qt::Key_Insert:
        return plat::VK_INSERT;
    case Qt::Key_Delete:
        return plat::VK_DELETE;
    case Qt::Key_Shift:
        return plat::VK_SHIFT;
    case Qt::Key_Control:
        return plat::VK_CONTROL;
    case Qt::Key_Alt:
        return plat::VK_MENU;
    default:
        // AskKey still calls the handler for a key without an entry here, with 0 as its code.
        return 0;
    }
}

void TMsgDrawGrid::ColWidthsChanged() {
    TGridBase::ColWidthsChanged();
    if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TMsgDrawGrid::Paint(plat::Canvas& dc) {
    TGridBase::Paint(dc);
    if (OnPainted) OnPainted(this);
}

bool TMsgDrawGrid::Ask(const MouseEvent& ev, QMouseEvent* e) {
    // Without a handler the answer is false, so the base grid keeps its normal behaviour.
    if (!ev) return false;
    bool handled = true;
    ev(this, static_cast<int16_t>(MouseX(e)), static_cast<int16_t>(MouseY(e)), &handled);
    return handled;
}

bool TMsgDrawGrid::AskKey(const KeyEvent& ev, QKeyEvent* e) {
    if (!ev) return false;
    bool handled = true;
    ev(this, VirtualKey(e->key()), &handled);
    return handled;
}

void TMsgDrawGrid::mousePressEvent(QMouseEvent* e) {
    // Other buttons have no handler and go straight to the base.
    if (e->button() == Qt::LeftButton && Ask(OnLButtonDown, e)) return;
    if (e->button() == Qt::RightButton && Ask(OnRButtonDown, e)) return;
    TGridBase::mousePressEvent(e);
}

void TMsgDrawGrid::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && Ask(OnLButtonUp, e)) return;
    if (e->button() == Qt::RightButton && Ask(OnRButtonUp, e)) return;
    TGridBase::mouseReleaseEvent(e);
}

void TMsgDrawGrid::keyPressEvent(QKeyEvent* e) {
    if (AskKey(OnKeyDown2, e)) return;
    TGridBase::keyPressEvent(e);
}

void TMsgDrawGrid::keyReleaseEvent(QKeyEvent* e) {
    if (AskKey(OnKeyUp2, e)) return;
    TGridBase::keyReleaseEvent(e);
}

} // namespace controls
