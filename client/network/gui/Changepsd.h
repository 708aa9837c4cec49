// TChangeDiag: the current and new password with their checks; N73Click: the menu command that sends the
// change through the account library or as an info-server request.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

class TChangeDiag : public QDialog {
public:
    TChangeDiag(QWidget* owner, const std::string& gbkUser, const std::string& gbkPassword,
                bool libraryLoaded);
    ~TChangeDiag() override;
    QLineEdit* current = nullptr;
    QLineEdit* newPassword = nullptr;
    QLineEdit* confirm = nullptr;
    // The OK checks: true when the dialog may close with OK.
    bool Button1Click();

private:
    std::string user_, password_;
    bool library_;
};

// The menu command "修改密码(&P)". Shows its own boxes.
void N73Click(QWidget* frame);
// The change itself after the dialog: through the library, or queued to the info client (its reply
// is announced by the info client). enqueue sends the request; false when it could not.
void ChangePassword(const std::string& gbkUser, const std::string& gbkOld, const std::string& gbkNew);
