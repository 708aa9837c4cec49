// TAboutBox, the user information (who is logged in, where, until when, the operator's lines), and
// Trighrbox, the about box (product facts and the version, a link to the update log).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;

class TAboutBox : public QDialog {
public:
    explicit TAboutBox(QWidget* owner);
    int LinkState = 0;    // non-zero while a quote link exists
    std::string UserName; // GBK, at most 16 bytes
    uint32_t Expiry = 0;  // yyyymmdd
    void LoadUserInfo();
    QLabel *Label1 = nullptr, *Label3 = nullptr, *Label5 = nullptr, *Label7 = nullptr, *Label8 = nullptr,
           *Label9 = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
};

class Trighrbox : public QDialog {
public:
    explicit Trighrbox(QWidget* owner);
    QLabel* Label10 = nullptr; // the version, a link to the update log
    // The address of the update log for this version.
    static std::string UpdateLogAddress();
};
