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
    QLabel* Label11 = nullptr; // "（交易）" after the version
    QLabel* Label8 = nullptr;  // the web address, a link
    // The address of the update log for this version.
    static std::string UpdateLogAddress();

private:
    // Opens a web address; says so when no browser takes it.
    void OpenAddress(const std::string& address);
};
