// TSetHotkeyDlg: the hot-key settings dialog (设置快捷键): one grid row per command with its name and
// its hot-key text, a help page, and the check of every text when OK is pressed.
#pragma once

#include <QDialog>

namespace controls {
class TXPButton;
class TXPMemo;
class TXPStringGrid;
class TXPTabControl;
} // namespace controls

class TSetHotkeyDlg : public QDialog {
public:
    explicit TSetHotkeyDlg(QWidget* owner);

    void XPTabControl1Change();
    // Parses every cell into the hot-key table; asks about texts that do not read back as typed. False
    // (the dialog stays open) when the user chose to correct one; the table is then saved otherwise.
    bool XPButton1Click();

    controls::TXPTabControl* XPTabControl1 = nullptr;
    controls::TXPStringGrid* XPStringGrid1 = nullptr;
    controls::TXPMemo* XPMemo1 = nullptr;
    controls::TXPButton* XPButton1 = nullptr;
    controls::TXPButton* XPButton2 = nullptr;
};
