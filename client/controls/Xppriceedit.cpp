// TXPPriceEdit: the price character filter.
#include "Xppriceedit.h"

#include <QKeyEvent>

namespace controls {

bool TXPPriceEdit::AcceptChar(char16_t ch) const {
    if ((ch >= u'0' && ch <= u'9') || ch == 8) return true;
    if (ch == u'.') return !text().left(63).contains(QLatin1Char('.'));
    if (ch == u'-') return selectionStart() <= 0 && !hasSelectedText() && cursorPosition() == 0;
    return false;
}

void TXPPriceEdit::keyPressEvent(QKeyEvent* e) {
    // Keys that make no character (arrows, delete) and the dialog keys are not filtered.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return TXPEdit::keyPressEvent(e);
    default:
        break;
    }
    QString t = e->text();
    if (t.isEmpty()) return TXPEdit::keyPressEvent(e);
    if (!AcceptChar(t[0].unicode())) {
        e->accept(); // swallowed
        return;
    }
    TXPEdit::keyPressEvent(e);
}

} // namespace controls
