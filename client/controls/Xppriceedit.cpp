// TXPPriceEdit: the price character filter.
#include "Xppriceedit.h"

#include <QKeyEvent>

namespace controls {

bool TXPPriceEdit::AcceptChar(char16_t ch) const {
    if ((ch >= u'0' && ch <= u'9') || ch == 8) return true;
    if (ch == u'.') return ShowsWord() || !text().left(63).contains(QLatin1Char('.'));
    if (ch == u'-') return ShowsWord() || (selectionStart() <= 0 && !hasSelectedText() && cursorPosition() == 0);
    return false;
}

bool TXPPriceEdit::ShowsWord() const {
    const QString t = text();
    for (QChar c : t)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-')) return true;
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
    // The edit's own commands are no characters: Ctrl+A selects all, copying and undoing work as anywhere.
    if (e->matches(QKeySequence::SelectAll) || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) ||
        e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo))
        return TXPEdit::keyPressEvent(e);
    QString t = e->text();
    if (t.isEmpty()) return TXPEdit::keyPressEvent(e);
    if (!AcceptChar(t[0].unicode())) {
        e->accept(); // swallowed
        return;
    }
    // A price word (对手价, 挂单价, ...) is not edited letter by letter: what is typed replaces it.
    if (ShowsWord()) selectAll();
    TXPEdit::keyPressEvent(e);
}

} // namespace controls
