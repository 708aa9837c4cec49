// TXPListView: the report-style list with the flat frame, full-row selection, movable columns,
// double-click and scroll events, and the header painting routines other lists share.
#pragma once

#include "Controlpack.h"

#include <QTreeWidget>

class QHeaderView;

namespace controls {

class TXPListView : public QTreeWidget {
public:
    explicit TXPListView(QWidget* parent = nullptr);
    static void Register() { RegisterComponent("TXPListView"); }

    std::function<void(int X, int Y)> OnLButtonDblClk;
    // (code, position, scroll bar, handled): a handler that sets handled stops the scroll.
    std::function<void(uint32_t uSBCode, uint32_t uPos, QWidget* hScroll, bool& handled)> OnVScroll;
    std::function<void(uint32_t uSBCode, uint32_t uPos, QWidget* hScroll, bool& handled)> OnHScroll;

    // Header painting for lists that draw their own headers: a white ground with a frame-coloured
    // bottom line, and each item's text with a frame-coloured line at its right edge.
    static void OnHeaderEraseBkgnd(QHeaderView* header, plat::Canvas& dc);
    static void OnHeaderPaint(QHeaderView* header, plat::Canvas& dc);
    // Makes the header paint itself with the two routines above.
    static void UseFlatHeader(QHeaderView* header);

    bool ExtendedStylesApplied() const { return extended_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool extended_ = false;
    bool inWheel_ = false;
};

} // namespace controls
