// Thotkeydlg: the reference list of the built-in hot keys (快捷键说明), with a way into the settings.
#pragma once

#include <QDialog>

#include <functional>

namespace controls {
class TXPButton;
class TXPMemo;
} // namespace controls

class Thotkeydlg : public QDialog {
public:
    explicit Thotkeydlg(QWidget* owner);

    void Button1Click();  // 确定
    void XPButton1Click(); // 自定义快捷键
    std::function<void()> OnCustomize;

    controls::TXPMemo* XPMemo1 = nullptr;
    controls::TXPButton* XPButton1 = nullptr;
    controls::TXPButton* Button1 = nullptr;
};
