// The function picker: the built-in function table and the help table joined in one sorted list.
#include "formula/Indexfunction.h"

#include "controls/Xpbutton.h"
#include "controls/Xplistbox.h"
#include "controls/Xpmemo.h"
#include "formula/IndexDialogKit.h"
#include "formula/IndexFunctions.h"
#include "formula/IndexHelp.h"
#include "platform/Canvas.h"
#include "platform/Text.h"

#include <QLabel>

#include <cstring>
#include <string>

// Lets the user pick a formula function: choosing a category lists its records from the function
// table and the help table, and choosing a line shows its help and stores the record that Picked()
// returns. A row change in the left list leads through FillFunctionList to ShowFunctionHelp. List
// lines hold text only, so the name is read back from the line and looked up again. The rows last
// shown are remembered, and a repeated event for the same row does nothing.
const char* const kIndexCategoryNames[kIndexCategoryCount] = {
    "全部", "行情", "算术", "数学", "绘图", "时间", "逻辑", "统计", "引用", "运算符", "其它"};

namespace {

// The list line of a record: the name padded to 16, then the first help line cut to 47 bytes.
std::string ListLine(const IndexFunctionInfo& info) {
    std::string line = info.name;
    // "MA" gets 14 blanks, so its help starts at column 16; a name of 16 bytes or more gets none.
    if (line.size() < 16) line.append(16 - line.size(), ' ');
    std::string_view help(info.help);
    help = help.substr(0, help.find('\n'));
    // Byte 47 is not a plain cutting point: in purely double-byte text it is the first half of the
    // 24th character.
    line.append(help.substr(0, plat::GbkTruncateLength(help, 47)));
    return line;
}

} // namespace

TIndexFunctionDlg::TIndexFunctionDlg(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("指标函数"));
    indexdlg::DialogLook(this);
    setFixedSize(437, 357);
    auto* l1 = new QLabel(QStringLiteral("函数类型:"), this);
    l1->setGeometry(8, 8, 100, 16);
    ListBox1 = new controls::TXPListBox(this);
    ListBox1->setGeometry(8, 26, 85, 200);
    for (const char* name : kIndexCategoryNames)
        ListBox1->addItem(QString::fromUtf8(name));
    auto* l2 = new QLabel(QStringLiteral("函数列表:"), this);
    l2->setGeometry(101, 8, 100, 16);
    ListBox2 = new controls::TXPListBox(this);
    ListBox2->setGeometry(101, 26, 328, 200);
    // Sorting mixes the records of both tables, so a row number says nothing about a table index.
    ListBox2->setSortingEnabled(true);
    // The names are padded with blanks so that the help lines form a column: a fixed-pitch face.
    QFont fixed(QString::fromStdString(plat::MapFaceName("Fixedsys")));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(12);
    ListBox2->setFont(fixed);
    Memo1 = new controls::TXPMemo(this);
    Memo1->setGeometry(8, 234, 421, 84);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button1 = new controls::TXPButton(QStringLiteral("确定"), this);
    Button1->setGeometry(273, 326, 75, 25);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QStringLiteral("取消"), this);
    Button2->setGeometry(354, 326, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { ListBox2Click(); });
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Needs the connections above: the row goes from -1 to 0, and that signal fills the function
    // list.
    ListBox1->setCurrentRow(0);
}

void TIndexFunctionDlg::ListBox1Click() {
    const int c = ListBox1->currentRow();
    if (c >= 0 && c < kIndexCategoryCount) FillFunctionList(c);
}

void TIndexFunctionDlg::ListBox2Click() {
    ShowFunctionHelp();
}

void TIndexFunctionDlg::FillFunctionList(int category) {
    if (ListBox1->currentRow() == shownCategory_) return;
    shownCategory_ = ListBox1->currentRow();
    {
        // Clearing moves the current row, which would run ShowFunctionHelp on a half-emptied list.
        const QSignalBlocker block(ListBox2);
        ListBox2->clear();
    }
    // Without this reset, row 0 of the new list would equal a remembered row 0, and
    // ShowFunctionHelp would return early with the memo left empty.
    shownFunction_ = -1;
    picked_ = IndexFunctionInfo{};
    Memo1->clear();
    IndexFunctionInfo info;
    auto add = [&] {
        if (category == 0 || category == info.category)
            ListBox2->addItem(QString::fromStdString(plat::GbkToUtf8(ListLine(info))));
    };
    {
        const QSignalBlocker block(ListBox2);
        for (uint32_t i = 0; i < GetFunctionCount(); ++i)
            if (GetFunctionByIndex(i, &info)) add();
        for (uint32_t i = 0; i < GetIndexHelpCount(); ++i)
            if (GetIndexHelpByIndex(i, &info)) add();
    }
    if (ListBox2->count() > 0) {
        {
            const QSignalBlocker block(ListBox2);
            ListBox2->setCurrentRow(0);
        }
        ShowFunctionHelp();
    }
}

void TIndexFunctionDlg::ShowFunctionHelp() {
    const int row = ListBox2->currentRow();
    if (row == shownFunction_) return;
    shownFunction_ = row;
    // Cleared before the lookup, so that row -1 or an unknown name leaves an all-zero record.
    picked_ = IndexFunctionInfo{};
    Memo1->clear();
    if (row < 0) return;
    // The name: the line's first 15 characters up to the first blank.
    const std::string line = plat::Utf8ToGbk(ListBox2->item(row)->text().toStdString());
    std::string name = line.substr(0, 15);
    name = name.substr(0, name.find(' '));
    // The function table goes first; the help table is asked only when the name is not found
    // there.
    if (!FindFunction(name.c_str(), &picked_) && !FindIndexHelp(name.c_str(), &picked_)) {
        picked_ = IndexFunctionInfo{};
        return;
    }
    Memo1->setPlainText(QString::fromStdString(plat::GbkToUtf8(picked_.help)));
}
