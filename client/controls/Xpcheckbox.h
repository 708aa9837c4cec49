// TXPCheckBox: the check box with a 13 x 13 diagonally shaded box, a green tick and a wrapped caption.
#pragma once

#include "Controlpack.h"

#include <QCheckBox>

namespace controls {

// The ramps of the box and the radio disc: 21 colours per look, indexed by u + v - 2.
enum class BoxLook { Normal, Hot, Pressed };
// The 21 entries make 0 to 20 the valid range of index. That matches an 11 x 11 area whose u and v
// each run from 1 to 11: the sums 2 to 22, less 2, give 0 to 20.
plat::Color BoxRamp(BoxLook look, int index);

class TXPCheckBox : public QCheckBox {
public:
    explicit TXPCheckBox(const QString& caption = {}, QWidget* parent = nullptr);
    ~TXPCheckBox() override;
    static void Register();

    void SetImages(TCustomImageList* list);
    TCustomImageList* Images() const { return images_.Get(); }
    void SetImageNormal(int i);
    void SetImageHover(int i);
    void SetImageDown(int i);
    void SetImageDisable(int i);
    void SetImageChecked(int i);
    void SetImageCheckedHover(int i);
    void SetImageCheckedDown(int i);
    void SetImageCheckedDisable(int i);
    // These indexes are public fields, so assigning one directly runs none of the code in its
    // setter. All eight start at 0.
    int ImageNormal = 0, ImageHover = 0, ImageDown = 0, ImageDisable = 0;
    int ImageChecked = 0, ImageCheckedHover = 0, ImageCheckedDown = 0, ImageCheckedDisable = 0;

    // Both callbacks start empty, and calling an empty std::function throws, so test them before a
    // call.
    std::function<void(TXPCheckBox*)> OnEnter;
    std::function<void(TXPCheckBox*)> OnExit;

    uint32_t FMouseOver() const { return state_.FMouseOver; }
    uint32_t FMouseDown() const { return state_.FMouseDown; }
    uint32_t FFocused() const { return focused_; }
    // Top of the box: (H - 13) >> 1.
    int BoxTop() const { return (height() - 13) >> 1; }

    // These handlers take plain values instead of Qt events, so they can be driven without
    // building a QMouseEvent or QFocusEvent.
    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp();
    void OnFocusChange(bool focused);

protected:
    void OnPaint(plat::Canvas& dc);
    void DrawNormal(plat::Canvas& dc);
    void DrawHot(plat::Canvas& dc);
    void DrawPressed(plat::Canvas& dc);
    void DrawDisabled(plat::Canvas& dc);
    void DrawCheckMarker(plat::Canvas& dc);
    void DrawCaption(plat::Canvas& dc);

    void paintEvent(QPaintEvent*) override;
    // QAbstractButton asks this whether a position counts as on the button, so it decides which
    // presses and releases can toggle the box.
    bool hitButton(const QPoint& pos) const override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Qt calls this for a state set by the program and nextCheckState for a click, so the two
    // hooks together see both kinds of change.
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void DrawBox(plat::Canvas& dc, BoxLook look, int image, int checkedImage);
    // Takes the field by reference, so one body can serve setters of different indexes.
    void SetIndex(int& field, int value);
    HoverPress state_;
    uint32_t focused_ = 0;
    ImageListRef images_;
};

} // namespace controls
