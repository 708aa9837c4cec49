// The progress dialog: a 0-1000 bar that marks the run complete at its end, and its cancel button.
#include "options/gui/Qzprogressform.h"

#include "controls/Xpbutton.h"

#include <QProgressBar>

TQZProgressForm::TQZProgressForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("当前进度"));
    // With the window hints customised and only the title asked for, the frame carries no close
    // button, so the cancel button is the visible way out of the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(412, 75);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(12, 12, 388, 20);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setTextVisible(false);
    XPButton1 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    XPButton1->setGeometry(166, 42, 80, 25);
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    if (owner) {
        // Half the dialog's own size is taken off the owner's centre: with a centre of (600, 400)
        // and this 412 by 75 dialog the corner lands at (395, 363).
        const QRect o = owner->frameGeometry();
        move(o.center() - rect().center());
    }
}

void TQZProgressForm::XPButton1Click() {
    reject();
}

void TQZProgressForm::SetProgress(int position) {
    ProgressBar1->setValue(position);
    // Only the exact end of the range completes the run: 999 does not, and once set the flag stays
    // until Reset.
    if (position == ProgressBar1->maximum()) complete_ = true;
    // Painted at once, since the caller may not return to the message loop between two steps.
    ProgressBar1->repaint();
}

void TQZProgressForm::Reset() {
    ProgressBar1->setValue(0);
    complete_ = false;
    ProgressBar1->repaint();
}

int TQZProgressForm::Position() const {
    return ProgressBar1->value();
}
