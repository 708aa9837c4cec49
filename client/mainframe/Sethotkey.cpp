// The hot-key settings dialog.
#include "mainframe/Sethotkey.h"

#include "controls/Xpbutton.h"
#include "controls/Xpmemo.h"
#include "controls/Xpstringgrid.h"
#include "controls/Xptabcontrol.h"
#include "foundation/HotKey.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace {

// Lets the user edit the texts of the table DisplaySettings.hotkeys in a grid and stores them. The
// constructor formats each entry into column 1 of the row the entry names; OK parses the cells
// back into the same entries, and SaveHotKeys runs once every text has passed. The grid and a
// read-only help memo share one rectangle, and a tab change shows one of them at a time. Grid rows
// and table entries are tied by e.row alone, so filling and reading must both go through it.
const char* const kHelp[] = {
    "",
    " 设置快捷键时，可以使用以下按键（请输入引号内的字符）:",
    "",
    R"( "CTRL", "ALT", "SHIFT", "ENTER"（回车）, "TAB", "BACKSPACE"（退格）,)",
    R"( "INSERT", "DELETE", "HOME", "END", "PAGEUP", "PAGEDOWN", "UP"（上）,)",
    R"( "LEFT"（左）, "DOWN"（下）, "RIGHT"（右）, "SPACE"（空格）,)",
    R"( "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11",)",
    R"( "F12",)",
    R"( "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",)",
    R"( "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",)",
    R"( "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",)",
    R"( "`", "-", "=", "\", "[", "]", ";", "'", ",", ".", "/", "*", "+")",
    "",
    "",
    R"( 其中，"CTRL"、"ALT"、"SHIFT"、"ENTER"必须与其它按键配合使用，并以)",
    R"( "+"连接。)",
    "",
    " 举例：",
    R"( "CTRL+A"    同时按下"CTRL"和"A"键；)",
    R"( "81+ENTER"  依次按下"8"、"1"、"回车"三个键；)",
    R"( "0"         按下"0"键。)",
};

} // namespace

TSetHotkeyDlg::TSetHotkeyDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("设置快捷键"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont f(QString::fromStdString(plat::MapFaceName("宋体")));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(466, 422);
    XPTabControl1 = new controls::TXPTabControl(this);
    XPTabControl1->setGeometry(8, 8, 450, 370);
    XPTabControl1->SetTabs({QString::fromUtf8("快捷键"), QString::fromUtf8("帮助")});
    XPTabControl1->OnChange = [this](controls::TXPTabBase*) { XPTabControl1Change(); };
    XPStringGrid1 = new controls::TXPStringGrid(this);
    XPStringGrid1->setGeometry(14, 34, 438, 338);
    XPStringGrid1->SetColCount(2);
    XPStringGrid1->SetRowCount(kHotkeyCount);
    XPStringGrid1->SetFixedRows(0);
    XPStringGrid1->SetFixedCols(0);
    XPStringGrid1->SetDefaultRowHeight(18);
    XPStringGrid1->Options = controls::goVertLine | controls::goHorzLine | controls::goColSizing | controls::goEditing;
    XPStringGrid1->SetScrollBars(controls::ssVertical);
    XPStringGrid1->SetColWidths(0, 100);
    XPStringGrid1->SetColWidths(1, 280);
    for (int id = 1; id <= kHotkeyCount; ++id) {
        // The ids run from 1, the array from 0. The row comes from the entry itself, so the grid's
        // order may differ from the id order; rows have to stay distinct and below kHotkeyCount,
        // the row count set above.
        const HotkeyEntry& e = DisplaySettings.hotkeys[id - 1];
        // The name is a fixed GBK field that may fill its whole size without a NUL, hence strnlen.
        const std::string name(e.name, strnlen(e.name, sizeof e.name));
        XPStringGrid1->SetCells(0, e.row, QString::fromStdString(plat::GbkToUtf8(name)));
        XPStringGrid1->SetCells(1, e.row, QString::fromStdString(FormatHotkey(e)));
    }
    XPMemo1 = new controls::TXPMemo(this);
    XPMemo1->setGeometry(14, 34, 438, 338);
    XPMemo1->setReadOnly(true);
    QStringList lines;
    for (const char* l : kHelp)
        lines << QString::fromUtf8(l);
    XPMemo1->setPlainText(lines.join('\n'));
    // The grid is the page of the first tab, so the memo over the same area starts hidden.
    XPMemo1->hide();
    XPButton1 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    XPButton1->setGeometry(290, 388, 75, 25);
    XPButton1->setDefault(true);
    XPButton2 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    XPButton2->setGeometry(375, 388, 75, 25);
    connect(XPButton1, &QPushButton::clicked, this, [this] {
        if (XPButton1Click()) accept();
    });
    connect(XPButton2, &QPushButton::clicked, this, &QDialog::reject);
    plat::PlaceClearOfOwner(this);
}

void TSetHotkeyDlg::XPTabControl1Change() {
    const bool help = XPTabControl1->TabIndex() == 1;
    XPStringGrid1->setVisible(!help);
    XPMemo1->setVisible(help);
}

bool TSetHotkeyDlg::XPButton1Click() {
    // A cell still being typed into counts as typed.
    XPStringGrid1->HideEditor(true);
    for (int id = 1; id <= kHotkeyCount; ++id) {
        HotkeyEntry& e = DisplaySettings.hotkeys[id - 1];
        const QString cell = XPStringGrid1->Cells(1, e.row).left(255);
        // Parsing and formatting back is the check: the entry takes what could be read, and its
        // text must equal the cell but for case. So "ctrl+a" passes if it formats as "CTRL+A"; any
        // other difference leads to the question.
        ParseHotkey(e, cell.toStdString());
        const QString formatted = QString::fromStdString(FormatHotkey(e));
        if (formatted.compare(cell, Qt::CaseInsensitive) == 0) continue;
        const std::string name = plat::GbkToUtf8(std::string(e.name, strnlen(e.name, sizeof e.name)));
        const std::string text = "“" + name + "”的快捷键“" + cell.toStdString() + "”格式不正确。点击“是”将其设置为“" +
                                 formatted.toStdString() + "”，点击“否”手工修改。";
        // Any answer but yes puts the focus on the cell in question and keeps the dialog open; the
        // ids after it are not parsed and nothing is saved on this press. Yes takes the formatted
        // text and goes on with the next id.
        if (plat::MessageBox(plat::WindowFromWidget(this), text, "错误",
                             plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) != plat::IDYES) {
            XPStringGrid1->FocusCell(1, e.row);
            return false;
        }
        XPStringGrid1->SetCells(1, e.row, formatted);
    }
    SaveHotKeys();
    return true;
}
