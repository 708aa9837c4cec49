// Message boxes on Qt's QMessageBox.
#include "MessageBox.h"

#include "Window.h"

#include <QMessageBox>
#include <QPushButton>

namespace plat {
namespace {

MessageBoxHook g_hook;

QMessageBox::Icon IconOf(uint32_t style) {
    switch (style & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

int MessageBox(WndHandle owner, const std::string& text, const std::string& title, uint32_t style) {
    if (g_hook) return g_hook(text, title, style);
    QMessageBox box(IconOf(style), QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::NoButton, owner ? GetWidget(owner) : nullptr);
    if (style & MB_TOPMOST) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (style & 0xF) {
    case MB_OKCANCEL: {
        QPushButton* ok = box.addButton(QString::fromUtf8("确定"), QMessageBox::AcceptRole);
        box.addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == ok ? IDOK : IDCANCEL;
    }
    case MB_YESNO: {
        QPushButton* yes = box.addButton(QString::fromUtf8("是(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("否(&N)"), QMessageBox::NoRole);
        box.setDefaultButton((style & MB_DEFBUTTON2) ? no : yes);
        box.exec();
        return box.clickedButton() == yes ? IDYES : IDNO;
    }
    case MB_YESNOCANCEL: {
        QPushButton* yes = box.addButton(QString::fromUtf8("是(&Y)"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QString::fromUtf8("否(&N)"), QMessageBox::NoRole);
        QPushButton* cancel = box.addButton(QString::fromUtf8("取消"), QMessageBox::RejectRole);
        box.setDefaultButton((style & MB_DEFBUTTON3) ? cancel : (style & MB_DEFBUTTON2) ? no : yes);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == yes) return IDYES;
        return box.clickedButton() == no ? IDNO : IDCANCEL;
    }
    default:
        box.addButton(QString::fromUtf8("确定"), QMessageBox::AcceptRole);
        box.exec();
        return IDOK;
    }
}

} // namespace plat
