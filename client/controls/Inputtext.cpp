// The one-line input box.
#include "controls/Inputtext.h"

#include "controls/Xpbutton.h"
#include "controls/Xpcheckbox.h"
#include "controls/Xpedit.h"
#include "platform/Window.h"

#include <QKeyEvent>
#include <QLabel>

// Builds a fixed-size dialog with a prompt, an edit, two buttons and a check box, which the caller
// adapts before showing it. Setup sets the texts and the edit's mode; SetSideBySide changes the
// button layout and the Escape handling, and Setup does not undo that. The caller can read the
// outcome from the dialog result and the public controls.
TInputTextDlg::TInputTextDlg(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    QFont f(QString::fromStdString(plat::MapFaceName("Tahoma")));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(353, 102);
    Label1 = new QLabel(QString::fromUtf8("请输入:"), this);
    Label1->setGeometry(10, 12, 333, 16);
    Edit1 = new controls::TXPEdit(this);
    Edit1->setGeometry(10, 34, 333, 22);
    Button1 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    Button1->setGeometry(187, 68, 75, 25);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    Button2->setGeometry(268, 68, 75, 25);
    CheckBox1 = new controls::TXPCheckBox(QString::fromUtf8("全部"), this);
    CheckBox1->setGeometry(10, 73, 150, 17);
    CheckBox1->setChecked(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    plat::PlaceClearOfOwner(this);
}

void TInputTextDlg::Setup(const char* caption, const char* prompt, const char* checkBoxText, int mode,
                          int maxLength) {
    setWindowTitle(QString::fromUtf8(caption ? caption : ""));
    Label1->setText(QString::fromUtf8(prompt ? prompt : ""));
    CheckBox1->setVisible(checkBoxText != nullptr);
    CheckBox1->setText(QString::fromUtf8(checkBoxText ? checkBoxText : ""));
    mode_ = mode;
    Edit1->clear();
    if (mode == 1)
        controls::SetPasswordChar(Edit1, '*');
    else
        Edit1->setEchoMode(QLineEdit::Normal);
    Edit1->setVisible(mode != 2);
    // Zero means no limit just as a negative value does; 32767 is QLineEdit's own default length.
    Edit1->setMaxLength(maxLength < 0 ? 32767 : (maxLength == 0 ? 32767 : maxLength));
}

void TInputTextDlg::SetSideBySide() {
    const int middle = width() / 2;
    // With the width of 353 the middle is 176: the first button spans 99 to 174 and the second
    // starts at 178.
    Button1->move(middle - 2 - Button1->width(), Button1->y());
    Button2->move(middle + 2, Button2->y());
    // Without auto-default, focus on this button does not make it the one Enter presses.
    Button2->setAutoDefault(false);
    escapeCancels_ = false;
}

void TInputTextDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (Edit1->isVisible()) Edit1->setFocus();
}

void TInputTextDlg::keyPressEvent(QKeyEvent* e) {
    // QDialog would reject on Escape, so the key is dropped here.
    if (e->key() == Qt::Key_Escape && !escapeCancels_) return;
    QDialog::keyPressEvent(e);
}
