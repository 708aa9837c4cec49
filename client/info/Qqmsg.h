// The message windows of the info server's messages: TQQMsgDlg, the real-time pop-up at the bottom right
// of the main window that pages through the records of .\RTMSG.TMP (and carries the slow-network notice),
// and TSysMsgDlg, the system message dialog (the web message of .\SYSMSG.TMP or a notice text file).
#pragma once

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTextBrowser;
class NewsBrowser;

inline constexpr int kWebMsgSize = 234;
inline constexpr int kWebMsgPageOffset = 106;

// The page paths of a file of WEBMSG_ITEM records; empty unless its size is a non-zero multiple of 234.
std::vector<std::string> ReadWebMessagePages(const std::string& path);
// [News] URL of Setting.ini with "http://" put in front when it names no scheme; empty when unset.
std::string InfoServerWebAddress();
// Today as yyyymmdd, local time.
int TodayNumber();

enum QQMsgKind { QQMSG_REALTIME = 2, QQMSG_SLOW_NETWORK = 3 };

class TQQMsgDlg : public QDialog {
public:
    explicit TQQMsgDlg(QWidget* ownerFrame);
    void SetPopupMode(int kind);
    void ShowCurrent();
    void XPButton1Click(); // 下一条
    void XPButton2Click(); // 上一条
    void Image1Click(QPoint at);

    std::vector<std::string> pages;
    int current = -1;
    int kind = 0;
    bool notAgainToday = false;
    int networkBlocked = 0;
    NewsBrowser* CppWebBrowser1 = nullptr;
    QPushButton* XPButton1 = nullptr;
    QPushButton* XPButton2 = nullptr;
    QLabel* Label1 = nullptr;
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void DrawPicture();
    QPoint dragFrom_{-1, -1};
};

enum SysMsgKind : char {
    SYSMSG_WEB = 'a',
    SYSMSG_REALTIME_TEXT = 'b',
    SYSMSG_NOTICE = 'c',
    SYSMSG_TRADE_NOTICE = 'd',
    SYSMSG_UPDATE = 'u',
    SYSMSG_EMPTY = '0',
};

class TSysMsgDlg : public QDialog {
public:
    TSysMsgDlg(QWidget* owner, char kind);
    bool ShowWebMessage();
    void Button1Click();
    void XPButton2Click();
    void OpenLink(const std::string& link);

    char kind;
    bool noticeOnly = false; // the notice: no close box, and 确定 is no cancel button
    std::string link; // up to 511 characters
    QTextBrowser* XPRichEdit1 = nullptr;
    NewsBrowser* CppWebBrowser1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* XPButton2 = nullptr;

    void reject() override;

protected:
    void closeEvent(QCloseEvent*) override;
};
