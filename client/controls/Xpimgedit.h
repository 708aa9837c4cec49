// TXPImgEdit: an edit whose face is a picture per state, with the text (masked when asked) and its
// selection painted over it by the control.
#pragma once

#include "Controlpack.h"

#include <QLineEdit>

namespace controls {

class TXPImgEdit : public QLineEdit {
public:
    explicit TXPImgEdit(QWidget* parent = nullptr);
    ~TXPImgEdit() override;
    static void Register() { RegisterComponent("TXPImgEdit"); }

    void SetImages(TCustomImageList* list);
    TCustomImageList* Images() const { return images_.Get(); }
    void SetImageNormal(int i) { Set(ImageNormal, i); }
    void SetImageHover(int i) { Set(ImageHover, i); }
    void SetImageDisable(int i) { Set(ImageDisable, i); }
    void SetImageEditting(int i) { Set(ImageEditting, i); }
    void SetClientRectLeft(int v) { Set(ClientRectLeft, v); }
    void SetClientRectTop(int v) { Set(ClientRectTop, v); }
    void SetPasswordChar(char c);
    void SetHighlightTextColor(TColor c);
    void SetHighlightBKColor(TColor c);
    int ImageNormal = 0, ImageHover = 0, ImageDisable = 0, ImageEditting = 0;
    int ClientRectLeft = 0, ClientRectTop = 0;
    char PasswordChar = 0;
    TColor HighlightTextColor = clHighlightText;
    TColor HighlightBKColor = clHighlight;

    std::function<void(TXPImgEdit*)> OnEnter;
    std::function<void(TXPImgEdit*)> OnExit;

    bool Hovering() const { return hover_; }
    bool Editting() const { return editing_; }
    // The text as the face shows it: every character replaced by PasswordChar when one is set.
    QString DisplayText() const;

    void OnFocusChange(bool focused);

protected:
    void OnPaint(plat::Canvas& dc);
    void DrawCaption(plat::Canvas& dc);
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void Set(int& field, int v) {
        field = v;
        repaint();
    }
    ImageListRef images_;
    bool hover_ = false;
    bool editing_ = false;
};

} // namespace controls
