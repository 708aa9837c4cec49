// TXPComboBox: the base drawing with the pack's button, chevron and frame painted over it.
#include "Xpcombobox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace controls {

// Draws a combo box in two layers and tracks the mouse to shade its button. The mouse overrides
// pass plain coordinates to the On... handlers, which keep state_ (0 normal, 1 pressed, 2 hot),
// and then let QComboBox do its own work. paintEvent draws the style's combo box and label first
// and calls OnPaint last, which covers the arrow area and the borders according to state_. Mouse
// tracking is needed for the hot state, since Qt otherwise sends moves only while a button is
// held.
TXPComboBox::TXPComboBox(QWidget* parent) : QComboBox(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

plat::Rect TXPComboBox::ButtonRect() const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Only the left edge of the style's arrow area is used; the other three sides come from the
    // widget's size.
    QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    // The button fills the height inside the one-pixel frame.
    return plat::Rect{r.left(), 1, width() - 1, height() - 1};
}

void TXPComboBox::OnPaint(plat::Canvas& dc) {
    plat::Rect b = ButtonRect();
    // Raises the top from 1 to -1, so the fill also covers row 0 and the chevron sits a pixel
    // higher. With a height of 21 the button runs from -1 to 20, cy is 9 and the chevron takes
    // rows 7 to 12.
    b.top -= 2;
    plat::Color fill = state_ == 1   ? plat::Rgb(138, 165, 244)
                       : state_ == 2 ? plat::Rgb(221, 239, 253)
                                     : plat::Rgb(183, 207, 251);
    dc.FillRect(b, fill);
    Line(dc, b.left, b.top, b.left, b.bottom, kFlatFrame);
    plat::Color bg = ToColor(palette().color(QPalette::Base));
    // Paints two rings of base colour along the top and left, over the border the style drew
    // there. The outer ring is covered again by the final frame, the inner one stays as a gap.
    dc.SetPen(bg);
    dc.MoveTo(b.left - 1, 0);
    dc.LineTo(0, 0);
    dc.LineTo(0, height());
    dc.MoveTo(b.left - 1, 1);
    dc.LineTo(1, 1);
    dc.LineTo(1, height());
    int cx = b.left + ((b.right - b.left - 1) >> 1), cy = b.top + ((b.bottom - b.top) >> 1);
    // Each row lists x offsets from cx and ends at the marker 99, which is not drawn. The first
    // row sets two dots, at cx - 3 and cx + 3, and the last a single one at cx, so the shape
    // points down.
    static const int kRows[6][7] = {
        {-3, 3, 99},
        {-4, -3, -2, 2, 3, 4, 99},
        {-3, -2, -1, 1, 2, 3, 99},
        {-2, -1, 0, 1, 2, 99},
        {-1, 0, 1, 99},
        {0, 99},
    };
    for (int row = 0; row < 6; ++row)
        for (int k = 0; k < 7 && kRows[row][k] != 99; ++k)
            dc.SetPixel(cx + kRows[row][k], cy - 2 + row, plat::Rgb(77, 97, 133));
    // Must come last, because the button fill and the outer ring both run over the border pixels.
    dc.FrameRect(plat::Rect{0, 0, width(), height()}, kFlatFrame);
}

void TXPComboBox::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) {
        // The standard drawing first, then the pack's button over it.
        QPainter* p = c.Painter();
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        // The widget is marked as opaque, so Qt clears nothing beforehand and the whole area has
        // to be filled here.
        p->fillRect(rect(), palette().color(QPalette::Base));
        style()->drawComplexControl(QStyle::CC_ComboBox, &opt, p, this);
        style()->drawControl(QStyle::CE_ComboBoxLabel, &opt, p, this);
        OnPaint(c);
    });
}

void TXPComboBox::OnMouseMove(uint32_t keys, int, int) {
    // Set before the early return, so that a later leave resets the state even if this move
    // changed nothing.
    tracking_ = true;
    int s = (keys & 1) ? 1 : 2;
    if (s == state_) return;
    state_ = s;
    repaint();
}

void TXPComboBox::OnLButtonDown(int, int) {
    state_ = 1;
}

void TXPComboBox::OnLButtonUp(int x, int y) {
    // Qt keeps sending the mouse to the pressed widget, so a release can lie outside it; x equal
    // to width() already counts as outside and gives 0.
    state_ = (x >= 0 && x < width() && y >= 0 && y < height()) ? 2 : 0;
}

void TXPComboBox::OnMouseLeave() {
    if (!tracking_) return;
    tracking_ = false;
    state_ = 0;
    repaint();
}

void TXPComboBox::mousePressEvent(QMouseEvent* e) {
    // The state changes before the base class acts, so any repaint made while it handles the press
    // shows the pressed colour.
    if (e->button() == Qt::LeftButton) OnLButtonDown(MouseX(e), MouseY(e));
    QComboBox::mousePressEvent(e);
}

void TXPComboBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonUp(MouseX(e), MouseY(e));
    QComboBox::mouseReleaseEvent(e);
}

// A double click is a second press.
void TXPComboBox::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
}

void TXPComboBox::mouseMoveEvent(QMouseEvent* e) {
    OnMouseMove(MouseKeys(e), MouseX(e), MouseY(e));
    QComboBox::mouseMoveEvent(e);
}

void TXPComboBox::leaveEvent(QEvent* e) {
    OnMouseLeave();
    QComboBox::leaveEvent(e);
}

} // namespace controls
