// The progress dialog TQZProgressForm ("当前进度"): a bar from 0 to 1000 and a cancel button, shown
// modally while a long run waits for the info server.
#pragma once

#include <QDialog>

class QProgressBar;

namespace controls {
class TXPButton;
}

class TQZProgressForm : public QDialog {
public:
    explicit TQZProgressForm(QWidget* owner);

    void SetProgress(int position);
    void Reset();
    bool Complete() const { return complete_; }
    int Position() const;

    QProgressBar* ProgressBar1 = nullptr;
    controls::TXPButton* XPButton1 = nullptr; // 取消

private:
    void XPButton1Click();
    bool complete_ = false;
};
