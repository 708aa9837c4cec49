// TInputTextDlg: a one-line input box with a prompt, an edit that shows, masks or hides its text, and an
// optional check box.
#pragma once

#include <QDialog>

class QLabel;
namespace controls {
class TXPButton;
class TXPCheckBox;
class TXPEdit;
} // namespace controls

class TInputTextDlg : public QDialog {
public:
    explicit TInputTextDlg(QWidget* owner);

    // mode 0 plain text, 1 password, 2 no edit; maxLength < 0: no limit. checkBoxText may be null.
    void Setup(const char* captionUtf8, const char* promptUtf8, const char* checkBoxTextUtf8, int mode,
               int maxLength);
    // The two buttons side by side around the middle; the second is then no cancel button (Esc does
    // not press it) and closes with its own result.
    void SetSideBySide();
    int Mode() const { return mode_; }

    QLabel* Label1 = nullptr;
    controls::TXPEdit* Edit1 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;
    controls::TXPCheckBox* CheckBox1 = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int mode_ = 0;
    bool escapeCancels_ = true;
};
