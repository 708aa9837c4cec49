// TPageMngr: the small page dialog. In its save form it asks for the name of a new page; in its manager
// form it deletes pages and changes their order. And the page's save command that uses it.
#pragma once

#include "views/ViewRecords.h"

#include <QDialog>

#include <string>

class QLabel;
class TMultiViewMain;
namespace controls {
class TXPButton;
class TXPListBox;
class TXPEdit;
} // namespace controls

class TPageMngr : public QDialog {
public:
    explicit TPageMngr(QWidget* owner);

    // The manager form: 删除 and 关闭, the move buttons, the name read-only. currentPath is the page on
    // screen, which cannot be deleted.
    void SetManagerForm(const std::string& currentPath);

    void Button1Click();
    void ListBox1Click();
    void XPButton1Click(); // 上移
    void XPButton2Click(); // 下移

    CPageData result{}; // the save form's name (GBK); the path stays empty for a new page
    uint32_t resultPos = 0;
    char currentPath[260] = {};
    bool changed = false;

    QLabel* Label1;
    QLabel* Label2;
    controls::TXPListBox* ListBox1;
    controls::TXPEdit* Edit1;
    controls::TXPButton* Button1;
    controls::TXPButton* Button2;
    controls::TXPButton* XPButton1;
    controls::TXPButton* XPButton2;

private:
    void FillList();
    bool managerForm_ = false;
};

// The page's save command. Mode 0 saves in place (save as for a page never saved), 1 saves as a new user
// page through the dialog's save form, 2 is the automatic save (in place only). 1 when something was
// written, 0 when nothing was (cancelled, nothing to save, no free page), -1 when writing failed (the user
// is told).
int SavePage(TMultiViewMain* page, int mode);
