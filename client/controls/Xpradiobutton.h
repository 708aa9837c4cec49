// TXPRadioButton: the radio button with an anti-aliased round mark, shaded disc, green dot and a
// one-line caption; with the anti-aliased line and circle routines that draw the mark's outline.
#pragma once

#include "Controlpack.h"
#include "Xpcheckbox.h"

#include <QRadioButton>

namespace controls {

// Xiaolin Wu's line, both end points included, blending edge pixels with what is already there.
void DrawWuLine(plat::Canvas& dc, int x0, int y0, int x1, int y1, plat::Color colour);
// The twelve-sided anti-aliased outline round (cx, cy).
void DrawWuCircle(plat::Canvas& dc, int cx, int cy, int r, plat::Color colour);

class TXPRadioButton : public QRadioButton {
public:
    explicit TXPRadioButton(const QString& caption = {}, QWidget* parent = nullptr);
    static void Register();

    uint32_t FMouseOver() const { return state_.FMouseOver; }
    uint32_t FMouseDown() const { return state_.FMouseDown; }
    int MarkTop() const { return (height() - 13) >> 1; }

    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp();

protected:
    void OnPaint(plat::Canvas& dc);
    void DrawNormal(plat::Canvas& dc);
    void DrawHot(plat::Canvas& dc);
    void DrawPressed(plat::Canvas& dc);
    void DrawDisabled(plat::Canvas& dc);
    void DrawCheckMarker(plat::Canvas& dc);
    void DrawCaption(plat::Canvas& dc);

    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void checkStateSet() override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void DrawMark(plat::Canvas& dc, BoxLook look);
    void DrawDot(plat::Canvas& dc, bool enabled);
    HoverPress state_;
};

} // namespace controls
