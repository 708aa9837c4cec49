// Password change dialog and command.
#include "Changepsd.h"

#include "controls/Controlpack.h"
#include "network/AccountVerify.h"
#include "network/LoginThread.h"
#include "network/NetConfig.h"
#include "network/NetRecords.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>

namespace {
// Label and edit belong to parent, which deletes them; the caller only keeps the pointer to read
// the text.
QLineEdit* Row(QWidget* parent, const char* label, int y) {
    (new QLabel(QString::fromUtf8(label), parent))->setGeometry(10, y, 150, 22);
    auto* e = new QLineEdit(parent);
    e->setGeometry(160, y, 150, 22);
    controls::SetPasswordChar(e, '*');
    return e;
}
int Box(const char* text, const char* title, uint32_t icon) {
    return plat::MessageBox(0, text, title, icon | plat::MB_TOPMOST);
}
} // namespace

// libraryLoaded decides who judges the current password: without the library Button1Click compares
// it with gbkPassword, with it the check is left to the library when the change is made.
TChangeDiag::TChangeDiag(QWidget* owner, const std::string& gbkUser, const std::string& gbkPassword,
                         bool libraryLoaded)
    : QDialog(owner), user_(gbkUser), password_(gbkPassword), library_(libraryLoaded) {
    setWindowTitle(QString::fromUtf8("更改登录密码"));
    setFixedSize(330, 190);
    (new QLabel(QString::fromUtf8("用户名:"), this))->setGeometry(10, 10, 150, 22);
    auto* name = new QLineEdit(QString::fromStdString(plat::GbkToUtf8(user_)), this);
    name->setGeometry(160, 10, 150, 22);
    name->setReadOnly(true);
    name->setEnabled(false);
    current = Row(this, "当前密码:", 40);
    newPassword = Row(this, "新密码（不少于6位）:", 70);
    // Eleven characters and the closing zero fill the 12-byte buffer that ChangePassword sends
    // from.
    newPassword->setMaxLength(11);
    confirm = Row(this, "新密码确认:", 100);
    confirm->setMaxLength(11);
    auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
    ok->setGeometry(140, 150, 80, 28);
    auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
    cancel->setGeometry(230, 150, 80, 28);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The dialog closes with 1 only after the checks pass; N73Click takes every other result
        // as a cancel.
        if (Button1Click()) done(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
}

TChangeDiag::~TChangeDiag() {
    WipeSecret(password_.data(), password_.size());
}

bool TChangeDiag::Button1Click() {
    // The stored password is GBK, so the typed text is converted before the two are compared.
    if (!library_ && plat::Utf8ToGbk(current->text().toStdString()) != password_) {
        Box("输入的“当前密码”不正确，请重新输入。  ", "提示", plat::MB_ICONWARNING);
        current->clear();
        current->setFocus();
        return false;
    }
    const char* error = nullptr;
    QString n = newPassword->text();
    // The first failing rule gives the message. Five characters are refused and six are accepted;
    // on failure both new fields are emptied while the current password stays typed.
    if (n != confirm->text())
        error = "两次输入的“新密码”不相同，请重新输入。  ";
    else if (n.size() <= 5)
        error = "输入的“新密码”太短，请重新输入。  ";
    else if (n.size() >= 12)
        error = "输入的“新密码”太长，请重新输入。  ";
    if (!error) return true;
    Box(error, "提示", plat::MB_ICONWARNING);
    newPassword->clear();
    confirm->clear();
    newPassword->setFocus();
    return false;
}

// Takes one of two ways: without the account library the new password is queued to the info client
// and the outcome comes later; with it the check runs here and its outcome is shown before
// returning.
void ChangePassword(const std::string& gbkUser, const std::string& gbkOld, const std::string& gbkNew) {
    TNormalClnt* info = InfoClient();
    if (!info) return;
    if (!AccountLibrary::Loaded()) {
        // Queued like every request, so that its reply is known when it comes.
        char newPassword[12] = {};
        // At most 11 bytes are copied into the zeroed buffer, so the text stays terminated.
        std::memcpy(newPassword, gbkNew.data(), std::min<size_t>(gbkNew.size(), 11));
        info->RequestPasswordChange(newPassword);
        WipeSecret(newPassword, sizeof(newPassword));
        return;
    }
    if (!AccountLibrary::Modify()) {
        Box("RVAccountDll.dll 不正确，无法修改密码。  ", "错误", plat::MB_ICONERROR);
        return;
    }
    AccountOutcome o = RunAccountCheck(AccountAction::ChangePassword, gbkUser, gbkOld, gbkNew);
    // A failure text means there is no result code to judge, so it is handled before code is
    // looked at.
    if (!o.failure.empty()) {
        plat::MessageBox(0, o.failure, "错误", plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    // Negative codes are a refusal with the library's own message, 0 is success with a standard
    // text, and positive codes are success with a message to pass on.
    if (o.code < 0)
        plat::MessageBox(0, plat::GbkToUtf8(o.message), "修改密码失败",
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
    else if (o.code == 0)
        Box("修改密码成功，下次登录请使用新密码。  ", "提示", plat::MB_ICONINFORMATION);
    else
        plat::MessageBox(0, plat::GbkToUtf8(o.message), "修改密码成功",
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
}

void N73Click(QWidget* frame) {
    // Without a login there are neither confirmed credentials nor a link to send the request on.
    if (GetLinkState() == 0) {
        Box("登录成功后才能修改密码。  ", "提示", plat::MB_ICONINFORMATION);
        return;
    }
    const FrameCredentials& c = Credentials();
    // strnlen bounds the read for a field filled to its last byte without a closing zero.
    std::string user(c.user, strnlen(c.user, sizeof(c.user)));
    std::string password(c.password, strnlen(c.password, sizeof(c.password)));
    TChangeDiag dlg(frame, user, password, AccountLibrary::Loaded());
    // The dialog holds its own copy by now and wipes that one in its destructor.
    WipeSecret(password.data(), password.size());
    if (dlg.exec() != 1 || !InfoClient()) return;
    std::string oldPw = plat::Utf8ToGbk(dlg.current->text().toStdString());
    std::string newPw = plat::Utf8ToGbk(dlg.newPassword->text().toStdString());
    ChangePassword(user, oldPw, newPw);
    // Both converted passwords are wiped once ChangePassword has returned.
    WipeSecret(oldPw.data(), oldPw.size());
    WipeSecret(newPw.data(), newPw.size());
}
