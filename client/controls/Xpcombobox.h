// TXPComboBox: the combo box with the flat frame and a blue drop-down button with hot and pressed
// shading.
#pragma once

#include "Controlpack.h"

#include <QComboBox>

namespace controls {

class TXPComboBox : public QComboBox {
public:
    explicit TXPComboBox(QWidget* parent = nullptr);
    static void Register() { RegisterComponent("TXPComboBox"); }

    // Button state: 0 normal, 1 pressed, 2 hot.
    int ButtonState() const { return state_; }
    plat::Rect ButtonRect() const;

    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnPaint(plat::Canvas& dc);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool tracking_ = false;
    int state_ = 0;
};

} // namespace controls
