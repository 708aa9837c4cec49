// TMsgDrawGrid: a drawn grid that shows the form its mouse-button and key messages first, and tells
// it when column widths changed and when a paint finished.
#pragma once

#include "Gridbase.h"

namespace controls {

class TMsgDrawGrid : public TGridBase {
public:
    explicit TMsgDrawGrid(QWidget* parent = nullptr) : TGridBase(parent) {}
    static void Register() { RegisterComponent("TMsgDrawGrid"); }

    using MouseEvent = std::function<void(TMsgDrawGrid*, int x, int y, bool* pHandled)>;
    using KeyEvent = std::function<void(TMsgDrawGrid*, uint32_t dwKey, bool* pHandled)>;
    MouseEvent OnLButtonDown, OnLButtonUp, OnRButtonDown, OnRButtonUp;
    KeyEvent OnKeyDown2, OnKeyUp2;
    std::function<void(TMsgDrawGrid*)> OnColWidthsChanged;
    std::function<void(TMsgDrawGrid*)> OnPainted;

    // The virtual key of a Qt key (letters and digits as their characters, the named keys as VK_*).
    static uint32_t VirtualKey(int qtKey);

protected:
    void ColWidthsChanged() override;
    void Paint(plat::Canvas& dc) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    bool Ask(const MouseEvent& ev, QMouseEvent* e);
    bool AskKey(const KeyEvent& ev, QKeyEvent* e);
};

} // namespace controls
