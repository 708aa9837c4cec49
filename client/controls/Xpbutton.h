// TXPButton: the push button with its rounded gradient look in five states, optional pictures per
// state and an optional caption handler.
#pragma once

#include "Controlpack.h"

#include <QPushButton>

namespace controls {

enum class XPLook { Normal, Default, Hot, Pressed, Disabled };

// The built-in face of the push-button look on a w x h surface whose background is already filled;
// caption() runs between the interior and the corner pixels.
void DrawXPButtonFace(plat::Canvas& c, int w, int h, XPLook look, const std::function<void()>& caption);

class TXPButton : public QPushButton {
public:
    explicit TXPButton(QWidget* parent = nullptr);
    explicit TXPButton(const QString& caption, QWidget* parent = nullptr);
    ~TXPButton() override;

    static void Register();

    // Pictures per state; the list is not owned.
    void SetImages(TCustomImageList* list);
    TCustomImageList* Images() const { return images_.Get(); }
    void SetImageNormal(int i);
    void SetImageHover(int i);
    void SetImageDown(int i);
    void SetImageDisable(int i);
    int ImageNormal = 0;
    int ImageHover = 0;
    int ImageDown = 0;
    int ImageDisable = 0;

    std::function<void(TXPButton* sender, plat::Canvas& dc, plat::Rect* pRect)> OnDrawCaption;
    std::function<void(TXPButton* sender)> OnEnter;
    std::function<void(TXPButton* sender)> OnExit;

    // State as the last event left it.
    uint32_t FMouseOver() const { return state_.FMouseOver; }
    uint32_t FMouseDown() const { return state_.FMouseDown; }
    uint32_t FFocused() const { return focused_; }
    XPLook CurrentLook() const;

    void OnMouseMove(uint32_t keys, int x, int y);
    void OnMouseLeave();
    void OnLButtonDown();
    void OnLButtonUp();
    void OnFocusChange(bool focused);

protected:
    virtual void DrawCaption(plat::Canvas& dc);
    void OnPaint(plat::Canvas& dc);
    void DrawNormal(plat::Canvas& dc);
    void DrawDefault(plat::Canvas& dc);
    void DrawHot(plat::Canvas& dc);
    void DrawPressed(plat::Canvas& dc);
    void DrawDisabled(plat::Canvas& dc);
    void DrawImage(plat::Canvas& dc, int index);

    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Init();
    void DrawLook(plat::Canvas& dc, XPLook look, int image);
    void SetImageIndex(int& field, int value);
    HoverPress state_;
    uint32_t focused_ = 0;
    ImageListRef images_;
};

} // namespace controls
