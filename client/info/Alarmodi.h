// TModifyAlert (修改预警条件): the modal condition dialog of one alarm, editing a copy of its record.
#pragma once

#include "info/Alarm.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
namespace controls {
class TXPButton;
class TXPCheckBox;
class TXPEdit;
} // namespace controls

class TModifyAlert : public QDialog {
public:
    TModifyAlert(QWidget* owner, const AlarmData& alarm);

    void FormCreate();
    void CheckBoxClick(int i); // CheckBox1Click .. CheckBox5Click
    void Button1Click();       // 确定
    void XPButton1Click();     // 浏览...
    void XPButton2Click();     // play

    AlarmData alarm; // the dialog's copy; the opener takes it after OK

    QLabel* Label5 = nullptr;
    controls::TXPCheckBox* CheckBox[5] = {};
    controls::TXPEdit* Edit[5] = {}; // Edit_Up, Edit_Low, Edit_CurVol, Edit_Vol, Edit_Amount
    controls::TXPEdit* XPEdit1 = nullptr;
    controls::TXPButton* XPButton1 = nullptr;
    controls::TXPButton* XPButton2 = nullptr;
    controls::TXPButton* Button1 = nullptr;
    controls::TXPButton* Button2 = nullptr;

    // The chosen sound file of 浏览...; tests put a chooser in place of the file dialog.
    static std::function<QString(QWidget* owner, const QString& current)> chooseSoundFile;
    // Plays a sound file once without waiting (the play button).
    static std::function<void(const std::string& path)> playSound;
};
