// TXPImgEdit: state pictures, masked text, own selection highlight and the editing flag.
#include "Xpimgedit.h"
#include "platform/QtText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace controls {

// Replaces the painting of a QLineEdit while leaving text, cursor and selection to the base class.
// Mouse and focus events set hover_ and editing_, from which OnPaint picks one picture;
// DrawCaption then puts the text, the selection and the caret over it. Since the base class paints
// nothing, changes of text, selection or cursor each have to request an update here. Without an
// image list only the background is painted.
TXPImgEdit::TXPImgEdit(QWidget* parent) : QLineEdit(parent), images_(this) {
    setFrame(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Every keystroke repaints picture and text.
    connect(this, &QLineEdit::textChanged, this, [this]() { update(); });
    connect(this, &QLineEdit::selectionChanged, this, [this]() { update(); });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this]() { update(); });
}

TXPImgEdit::~TXPImgEdit() = default;

void TXPImgEdit::SetImages(TCustomImageList* list) {
    images_.Set(list);
}

void TXPImgEdit::SetPasswordChar(char c) {
    PasswordChar = c;
    // The echo mode of QLineEdit is left alone, so text() still returns the real text; the hints
    // ask the input method to hide and not to predict it. A zero character turns masking off and
    // clears the hints.
    setInputMethodHints(c ? (Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData)
                          : Qt::ImhNone);
    repaint();
}
void TXPImgEdit::SetHighlightTextColor(TColor c) {
    HighlightTextColor = c;
    repaint();
}
void TXPImgEdit::SetHighlightBKColor(TColor c) {
    HighlightBKColor = c;
    repaint();
}

QString TXPImgEdit::DisplayText() const {
    QString s = text();
    // Masking keeps the length, "abc" becoming "***" with an asterisk, so selection and cursor
    // positions of the real text fit the shown one too.
    if (PasswordChar) s.fill(QChar(QLatin1Char(PasswordChar)));
    return s;
}

void TXPImgEdit::OnPaint(plat::Canvas& dc) {
    dc.FillRect(plat::Rect{0, 0, width(), height()}, ParentBrushColor(this));
    if (!images_) return;
    // Disabled wins over editing, and editing over hover, so an edit with the focus keeps its
    // editing picture under the mouse.
    int index = !isEnabled() ? ImageDisable : editing_ ? ImageEditting : hover_ ? ImageHover : ImageNormal;
    images_.Draw(dc, index);
    DrawCaption(dc);
}

void TXPImgEdit::DrawCaption(plat::Canvas& dc) {
    // The offsets move the area without shrinking it: a left of 10 in a width of 100 gives 10 to
    // 110, and the clip cuts it at 100. An offset as large as the control leaves nothing to draw.
    plat::Rect area{ClientRectLeft, ClientRectTop, width() + ClientRectLeft, height() + ClientRectTop};
    plat::Rect clip{0, 0, width(), height()};
    bool visible = area.left < clip.right && area.top < clip.bottom;
    if (visible) {
        dc.SaveDC();
        dc.SetClip(&clip);
        dc.SelectFont(plat::FontFromQFont(font()));
        dc.SetBkMode(plat::BK_TRANSPARENT);
        dc.SetTextColor(isEnabled() ? FontColor(this) : kDisabledText);
        plat::Rect r = area;
        r.left += 2;
        QString shown = DisplayText();
        std::string all = plat::QStringToGbk(shown);
        dc.DrawText(all, &r, plat::DT_WORDBREAK);
        int selStart = selectionStart();
        int selLen = static_cast<int>(selectedText().size());
        if (selStart >= 0 && selLen > 0) {
            // The selected part is drawn a second time, opaque, over the full text, shifted by the
            // width of what precedes it; for "cd" in "abcd" that is the width of "ab". The text is
            // cut as a QString before the conversion, because a cut in the GBK bytes could split a
            // two-byte character.
            int before = dc.GetTextExtent(plat::QStringToGbk(shown.left(selStart))).cx;
            dc.SetBkMode(plat::BK_OPAQUE);
            dc.SetTextColor(ColorToRGB(HighlightTextColor));
            dc.SetBkColor(ColorToRGB(HighlightBKColor));
            plat::Rect sel = r;
            sel.left += before;
            dc.DrawText(plat::QStringToGbk(shown.mid(selStart, selLen)), &sel, plat::DT_WORDBREAK);
        }
        if (editing_ && selLen == 0) {
            // The caret, which the edit no longer draws itself.
            int x = r.left + dc.GetTextExtent(plat::QStringToGbk(shown.left(cursorPosition()))).cx;
            int h = dc.GetTextHeight();
            Line(dc, x, r.top, x, r.top + h, isEnabled() ? FontColor(this) : kDisabledText);
        }
        dc.RestoreDC();
    }
    // Brings editing_ in line with the real focus on each caption drawing. It does nothing when
    // they agree; otherwise OnEnter or OnExit runs from inside the paint.
    OnFocusChange(hasFocus());
}

void TXPImgEdit::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) { OnPaint(c); });
}

void TXPImgEdit::OnFocusChange(bool focused) {
    if (focused && !editing_) {
        // The flag changes before the callback, so a repaint caused by the handler comes back
        // here, finds nothing to do and does not call it again. update() is used because this can
        // run during a paint, where repaint() would recurse.
        editing_ = true;
        if (OnEnter) OnEnter(this);
        update();
    } else if (!focused && editing_) {
        editing_ = false;
        if (OnExit) OnExit(this);
        // Comes after OnExit, so the handler can still read the selection.
        deselect();
        update();
    }
}

void TXPImgEdit::mouseMoveEvent(QMouseEvent* e) {
    QLineEdit::mouseMoveEvent(e);
    if (hover_) return;
    hover_ = true;
    repaint();
}

void TXPImgEdit::leaveEvent(QEvent* e) {
    QLineEdit::leaveEvent(e);
    if (!hover_) return;
    hover_ = false;
    repaint();
}

void TXPImgEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    OnFocusChange(true);
}

void TXPImgEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    OnFocusChange(false);
}

} // namespace controls

namespace controls {

// A masked text never leaves the control through the clipboard.
void TXPImgEdit::keyPressEvent(QKeyEvent* e) {
    if (PasswordChar && (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut))) {
        // Accepting the event keeps the key from travelling on to the parent widget.
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TXPImgEdit::contextMenuEvent(QContextMenuEvent* e) {
    // The standard menu of QLineEdit offers cut and copy as well, so it is not opened for a masked
    // text.
    if (PasswordChar) {
        e->accept();
        return;
    }
    QLineEdit::contextMenuEvent(e);
}

} // namespace controls
