// The fatal-error dialog: tells the user where the crash report of a failed run lies.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TGlobalErrRptDlg : public QDialog {
public:
    explicit TGlobalErrRptDlg(QWidget* parent = nullptr);

    bool PrepareReport() { return true; }
    void SetReportPath(const std::string& path);

    QLabel* Label1;
    QLabel* Label2;
    QPlainTextEdit* Memo1;
    QLabel* Label3;
    QPushButton* XPButton1; // "发送报告": sending is not offered
    QPushButton* XPButton2; // "关闭程序"

private:
    void XPButton2Click();
};
