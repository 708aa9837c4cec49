// What the indicator dialogs share: text between GBK and the widgets, numbers in the edits, the dialogs'
// look and their buttons.
#pragma once

#include "controls/Xpbutton.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

#include <QDialog>
#include <QString>

#include <cmath>
#include <string>

namespace indexdlg {

inline QString FromGbk(const char* gbk) {
    return QString::fromStdString(plat::GbkToUtf8(gbk ? gbk : ""));
}
// The framework's general floating-point text: up to 15 significant digits, no trailing zeros.
inline QString FloatText(double v) {
    return QString::number(v, 'g', 15);
}
// A decimal number; text that is no number reads as 0.
inline double ReadNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // "nan" and "inf" are no values: they would pass every range check.
    return ok && std::isfinite(v) ? v : 0.0;
}
// The dialogs' face: 宋体 of 12 pixels; fixed: a dialog border that does not size.
inline void DialogLook(QDialog* d, bool fixed = true) {
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    d->setWindowFlags(fixed ? flags | Qt::MSWindowsFixedSizeDialogHint
                            : flags | Qt::WindowMaximizeButtonHint);
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(12);
    d->setFont(f);
}
// A button of 78 x 25 at (x, y) that Enter presses only when it is the default one.
inline controls::TXPButton* DialogButton(QWidget* parent, const char* captionUtf8, int x, int y) {
    auto* b = new controls::TXPButton(QString::fromUtf8(captionUtf8), parent);
    b->setGeometry(x, y, 78, 25);
    b->setAutoDefault(false);
    return b;
}

} // namespace indexdlg
