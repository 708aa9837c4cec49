// The line tool box "画线" (the frame's 画线工具 button shows it): 29 tool buttons that arm a drawing
// tool for the K-line chart, and the 自动吸附 check box that switches snapping to bar highs and lows.
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;
namespace controls {
class TXPCheckBox;
}

class TLineToolBox : public QWidget {
public:
    explicit TLineToolBox(QWidget* owner);
    ~TLineToolBox() override;

    // What the tool box asks of the frame: whether its active pane is a K-line chart, deleting all of
    // that chart's lines, switching its time-cycle box, and what follows the box's closing.
    std::function<bool()> activeIsChart;
    std::function<void()> deleteAllLines;
    std::function<void(bool on)> setLuoli;
    std::function<void()> closed;

    QToolButton* Buttons[29] = {};
    controls::TXPCheckBox* XPCheckBox1 = nullptr;

    // Raises the button of the armed tool.
    void ReleaseToolButton();
    bool ButtonDown(int code) const;
    void SetButtonDown(int code, bool down);
    void ReleaseButtons();
    bool SnapOn() const;

    // A button's click, with its new check (a checkable button has turned it over already).
    void BClick(QToolButton* sender, bool on);
    void B28Click(bool on);
    void XPCheckBox1Click();
    void FormClose();

protected:
    void closeEvent(class QCloseEvent* e) override;
};

// The icon of a tool button (kind or command code 1..29).
class QIcon LineToolIcon(int code);
