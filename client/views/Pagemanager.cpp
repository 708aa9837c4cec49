// The page dialog's two forms and the page's save command.
#include "views/Pagemanager.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "views/FrameServices.h"
#include "views/Mvmain.h"
#include "views/Mvpage.h"
#include "views/PageCommands.h"
#include "views/PageList.h"

#include <QLabel>

#include <cstring>

namespace {

// The length is bounded by max because a field filled to its last byte has no NUL.
QString FromGbk(const char* gbk, size_t max) {
    return QString::fromStdString(plat::GbkToUtf8(std::string(gbk, strnlen(gbk, max))));
}

} // namespace

// Builds the save form. SetManagerForm turns the same widgets into the manager form, so a caller
// that wants that form must call it before showing the dialog.
TPageMngr::TPageMngr(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QString::fromUtf8("页面管理"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(320, 268);
    Label1 = new QLabel(QString::fromUtf8("已保存的页面:"), this);
    Label1->setGeometry(12, 10, 200, 16);
    ListBox1 = new controls::TXPListBox(this);
    ListBox1->setGeometry(12, 28, 210, 160);
    Label2 = new QLabel(QString::fromUtf8("页面名称:"), this);
    Label2->setGeometry(12, 198, 70, 20);
    Edit1 = new controls::TXPEdit(this);
    Edit1->setGeometry(82, 196, 140, 22);
    // Ten characters take at most 20 bytes in GBK, well within the 63 that result.name can hold
    // beside its NUL.
    Edit1->setMaxLength(10);
    Button1 = new controls::TXPButton(QString::fromUtf8("确定"), this);
    Button1->setGeometry(144 + 86, 196, 76, 24);
    Button1->setDefault(true);
    Button2 = new controls::TXPButton(QString::fromUtf8("取消"), this);
    Button2->setGeometry(230, 230, 76, 24);
    XPButton1 = new controls::TXPButton(QString::fromUtf8("上移"), this);
    XPButton1->setGeometry(230, 28, 76, 24);
    XPButton2 = new controls::TXPButton(QString::fromUtf8("下移"), this);
    XPButton2->setGeometry(230, 58, 76, 24);
    XPButton1->hide();
    XPButton2->hide();
    std::memset(&result, 0, sizeof(result));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // reject makes exec return 0, which SavePage takes as cancelled.
    connect(Button2, &QPushButton::clicked, this, [this] { reject(); });
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1Click(); });
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2Click(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    // In the manager form a page highlighted without a click (the list taking the focus, the keyboard,
    // a move) is named in the name field too; the save form's field is the user's new name.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when nothing is current, for instance after the list is cleared. The
        // disabled name field is what tells the manager form from the save form here.
        if (row >= 0 && row < ListBox1->count() && !Edit1->isEnabled())
            Edit1->setText(ListBox1->item(row)->text());
    });
    FillList();
}

// Rows match the page list one for one, and the click handlers use the row number as the entry
// index. Sorting or filtering the box would make them act on the wrong page.
void TPageMngr::FillList() {
    ListBox1->clear();
    const PageList& l = GetPageList();
    for (int i = 0; i < l.count; ++i)
        ListBox1->addItem(FromGbk(l.entries[i].name, 64));
}

// Sets managerForm_, which switches Button1Click from naming a page to deleting one.
void TPageMngr::SetManagerForm(const std::string& path) {
    managerForm_ = true;
    Button1->move(144, Button1->y());
    Button1->setText(QString::fromUtf8("删除"));
    // Enter must close the dialog, not delete a page. Auto-default has to go as well, because in a
    // dialog such a button becomes the default one as soon as it has the focus.
    Button1->setDefault(false);
    Button1->setAutoDefault(false);
    Button2->setText(QString::fromUtf8("关闭"));
    Button2->setDefault(true);
    Edit1->setEnabled(false);
    XPButton1->show();
    XPButton2->show();
    std::memset(currentPath, 0, sizeof(currentPath));
    // One byte less than the buffer is copied, so the zeroed last byte always ends the string.
    std::memcpy(currentPath, path.data(), std::min<size_t>(path.size(), sizeof(currentPath) - 1));
}

// Does the work of both forms. The save form checks the name and closes the dialog with the
// result. The manager form deletes the highlighted page and stays open.
void TPageMngr::Button1Click() {
    const plat::WndHandle me = plat::WindowFromWidget(this);
    if (!managerForm_) {
        QString text = Edit1->text();
        // A name of blanks alone would give the page a blank button: it is no name.
        if (text.trimmed().isEmpty()) {
            plat::MessageBox(me, "请指定页面文件的名称。  ", "未命名",
                             plat::MB_ICONWARNING | plat::MB_TOPMOST);
            Edit1->setFocus();
            return;
        }
        // The name is converted before the check because the list holds GBK names and
        // PageNameTaken compares them byte for byte.
        std::string gbk = plat::Utf8ToGbk(text.toStdString());
        std::memset(result.name, 0, sizeof(result.name));
        std::memcpy(result.name, gbk.data(), std::min<size_t>(gbk.size(), 63));
        // Names compare exactly: another letter case is another name.
        if (PageNameTaken(gbk)) {
            plat::MessageBox(me, "同名页面已存在，请使用其它名称。  ", "提示",
                             plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
            Edit1->setFocus();
            return;
        }
        std::memset(result.path, 0, sizeof(result.path));
        // The value 1 is what SavePage tests for, and any other answer means nothing is saved.
        done(1);
        return;
    }
    const int i = ListBox1->currentRow();
    const PageList& l = GetPageList();
    // The row is -1 when no page is highlighted.
    if (i < 0 || i >= l.count) return;
    const CPageData& e = l.entries[i];
    // DeletePageEntry refuses system pages and the current page too, but only with a return code.
    // Testing here first lets the user see why nothing is deleted.
    if (IsSystemPage(e)) {
        plat::MessageBox(me, "不允许删除系统页面。  ", "提示", plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return;
    }
    if (plat::AsciiEqualNoCase(std::string(e.path, strnlen(e.path, 260)), currentPath)) {
        plat::MessageBox(me, "您不能删除当前正在使用的页面。  ", "提示",
                         plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
        return;
    }
    std::string ask = "确定删除页面 " + plat::GbkToUtf8(std::string(e.name, strnlen(e.name, 64))) + " 吗？  ";
    if (plat::MessageBox(me, ask, "确认", plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) !=
        plat::IDYES)
        return;
    // The row is removed only when the entry is really gone, otherwise the box and the page list
    // would no longer match.
    if (DeletePageEntry(i, currentPath) != 0) return;
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete ListBox1->takeItem(i);
    changed = true;
}

void TPageMngr::ListBox1Click() {
    QListWidgetItem* it = ListBox1->currentItem();
    if (!it) return;
    // In the save form this offers the clicked name as a starting point for a new one. In the
    // manager form the field is disabled and merely shows the name.
    Edit1->setText(it->text());
    Edit1->setFocus();
}

void TPageMngr::XPButton1Click() {
    const int i = ListBox1->currentRow();
    // Covers both no selection (-1) and the top row (0), which has nothing above it.
    if (i <= 0 || !MovePageEntry(i, -1)) return;
    const PageList& l = GetPageList();
    // The entries have already been swapped, so both rows are simply written again from the list.
    ListBox1->item(i - 1)->setText(FromGbk(l.entries[i - 1].name, 64));
    ListBox1->item(i)->setText(FromGbk(l.entries[i].name, 64));
    // Comes after the texts are set: the change of row copies the row's text into the name field,
    // which would otherwise show the neighbour's name.
    ListBox1->setCurrentRow(i - 1);
    changed = true;
}

void TPageMngr::XPButton2Click() {
    const int i = ListBox1->currentRow();
    // With three rows the last is row 2, and 2 + 1 >= 3 stops the move.
    if (i < 0 || i + 1 >= ListBox1->count() || !MovePageEntry(i, 1)) return;
    const PageList& l = GetPageList();
    ListBox1->item(i)->setText(FromGbk(l.entries[i].name, 64));
    ListBox1->item(i + 1)->setText(FromGbk(l.entries[i + 1].name, 64));
    ListBox1->setCurrentRow(i + 1);
    changed = true;
}

// ---- the page's save command

int SavePage(TMultiViewMain* page, int mode) {
    if (!page) return 0;
    std::string error;
    const bool hasPath = !page->pagePath.empty();
    // A page with a path is saved in place in modes 0 and 2, and the result is returned whatever
    // it is. A failed save therefore does not lead on to the name dialog.
    if ((mode == 0 || mode == 2) && hasPath) {
        int r = SavePageInPlace(page, &error);
        if (r < 0)
            plat::MessageBox(page->Handle(), "页面保存失败：" + error, "错误",
                             plat::MB_ICONERROR | plat::MB_TOPMOST);
        return r;
    }
    // An automatic save of a page without a path ends here, so it never opens a dialog. Mode 0
    // without a path goes on and behaves like mode 1.
    if (mode == 2) return 0;
    TPageMngr dlg(page->window());
    int answer = dlg.exec();
    if (answer != 1) return 0;
    std::string name(dlg.result.name, strnlen(dlg.result.name, 64));
    int r = SavePageAsNew(page, name, &error);
    if (r < 0) {
        plat::MessageBox(page->Handle(), "页面保存失败：" + error, "错误",
                         plat::MB_ICONERROR | plat::MB_TOPMOST);
        return r;
    }
    // The menus change only when a new page was written. The tag is made from the page's path as
    // it stands after the save.
    if (r > 0)
        if (auto& rebuild = GetFrameQueries().rebuildPageMenus) rebuild(PageListTag(page->pagePath));
    return r;
}
