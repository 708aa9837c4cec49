// TXPPushRadioButton: a radio button drawn as a push button that stays pressed while checked.
#pragma once

#include "Controlpack.h"
#include "Xpbutton.h"

#include <QRadioButton>

namespace controls {

// Keeps hover and press in one HoverPress and leaves the checked state to QRadioButton;
// CurrentLook combines them afresh for each paint. The Qt mouse overrides feed the public mouse
// methods, which change the flags and repaint if the look may differ.
class TXPPushRadioButton : public QRadioButton {
public:
    explicit TXPPushRadioButton(const QString& caption = {}, QWidget* parent = nullptr);
    static void Register();

    // When set, it replaces the built-in caption; pRect points to a local rectangle and is valid
    // only during the call.
    std::function<void(TXPPushRadioButton* sender, plat::Canvas& dc, plat::Rect* pRect)> OnDrawCaption;

    uint32_t FMouseOver() const { return state_.FMouseOver; }
    uint32_t FMouseDown() const { return state_.FMouseDown; }
    XPLook CurrentLook() const;

    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp();

protected:
    void OnPaint(plat::Canvas& dc);
    void DrawCaption(plat::Canvas& dc);
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void checkStateSet() override;

private:
    HoverPress state_;
};

} // namespace controls
