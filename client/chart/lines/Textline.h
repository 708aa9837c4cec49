// "请输入文字": the text and font of a text label being placed, written straight into the line.
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class TLine;
namespace controls {
class TXPButton;
}

class TTextLineDlg : public QDialog {
public:
    TTextLineDlg(TLine& line, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    controls::TXPButton* Button1 = nullptr; // 确定
    controls::TXPButton* Button2 = nullptr; // 取消
    controls::TXPButton* Button3 = nullptr; // 字体(&F)
    // The font dialog; tests replace it. Returns false when cancelled.
    std::function<bool(QFont* font, QColor* color)> FontDialog;

    void Button1Click();
    void Button3Click();

private:
    TLine& line_;
};

// Runs the dialog modally for a line being placed (the program's text hook): false when cancelled.
bool RunTextLineDialog(TLine& line);
