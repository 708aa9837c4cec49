// TXPDateTimePicker: the hosted date edit, its character filter and the flat frame.
#include "Xpdatetimepicker.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace controls {

char16_t DateEntryEdit::FilterChar(char16_t ch) {
    if (ch == 8 || (ch >= u'0' && ch <= u'9')) return ch;
    if (ch == u',' || ch == u'-' || ch == u'.' || ch == u'/' || ch == u'\\') return u'-';
    return 0;
}

bool DateEntryEdit::event(QEvent* e) {
    const bool handled = QLineEdit::event(e);
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
        leftKey_ = e->isAccepted() ? nullptr : e;
    return handled;
}

void DateEntryEdit::keyPressEvent(QKeyEvent* e) {
    QString t = e->text();
    bool dialogKey = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape ||
                     e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Delete;
    if (t.isEmpty() || dialogKey) return QLineEdit::keyPressEvent(e);
    char16_t out = FilterChar(t[0].unicode());
    if (out == 0) {
        e->accept();
        return;
    }
    if (out == t[0].unicode()) return QLineEdit::keyPressEvent(e);
    QKeyEvent dash(QEvent::KeyPress, Qt::Key_Minus, Qt::NoModifier, QStringLiteral("-"));
    QLineEdit::keyPressEvent(&dash);
}

TXPDateTimePicker::TXPDateTimePicker(QWidget* parent) : QWidget(parent), edit_(new DateEntryEdit(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    edit_->setObjectName(QString::number(kEditId));
    edit_->setFrame(false);
    edit_->setFont(font());
    resize(100, 21);
}

void TXPDateTimePicker::resizeEvent(QResizeEvent*) {
    edit_->setGeometry(2, 2, width() - 12, height() - 4);
}

void TXPDateTimePicker::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange) edit_->setFont(font());
    QWidget::changeEvent(e);
}

void TXPDateTimePicker::paintEvent(QPaintEvent* e) {
    PaintFace(this, e, [this](plat::Canvas& c) {
        c.FillRect(plat::Rect{0, 0, width(), height()}, ToColor(palette().color(QPalette::Base)));
        c.FrameRect(plat::Rect{0, 0, width(), height()}, kFlatFrame);
    });
}

void TXPDateTimePicker::focusInEvent(QFocusEvent*) {
    edit_->selectAll();
    edit_->setFocus();
}

// Keys sent to the box itself go to its edit. A key the edit leaves unhandled comes back up to the box as
// its parent: it is not sent to the edit again (the two would hand it to each other without end, or the
// edit and every parent would see it twice) but left to the box's own parents.
void TXPDateTimePicker::ForwardKey(QKeyEvent* e) {
    const bool fromEdit = edit_->TakeLeftKey() == e;
    if (forwarding_ || fromEdit) {
        e->ignore();
        return;
    }
    forwarding_ = true;
    QApplication::sendEvent(edit_, e);
    forwarding_ = false;
}

void TXPDateTimePicker::keyPressEvent(QKeyEvent* e) {
    ForwardKey(e);
}
void TXPDateTimePicker::keyReleaseEvent(QKeyEvent* e) {
    ForwardKey(e);
}

} // namespace controls
