// The frame's page commands: the page bar and page menus rebuilt from the page list, opening, cycling,
// saving and managing pages, and the start page.
#include "mainframe/Mainform.h"

#include "foundation/CheckItems.h"
#include "foundation/Configure.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/FrameServices.h"
#include "views/PageBar.h"
#include "views/PageCommands.h"
#include "views/PageFile.h"
#include "views/PageList.h"
#include "views/Pagemanager.h"

#include <QMenu>

#include <cstring>

namespace {

std::string EntryPath(int tag) {
    const PageList& l = GetPageList();
    if (tag <= 0 || tag > l.count) return {};
    const CPageData& e = l.entries[tag - 1];
    return std::string(e.path, strnlen(e.path, 260));
}

std::string EntryName(int tag) {
    const PageList& l = GetPageList();
    if (tag <= 0 || tag > l.count) return {};
    const CPageData& e = l.entries[tag - 1];
    return std::string(e.name, strnlen(e.name, 64));
}

bool IsDefaultPath(const std::string& path) {
    return path == "Default" || plat::AsciiEqualNoCase(path, "..\\Cfg\\Default.qpg");
}

} // namespace

void TMFrame::ShowPageName() {
    // The page on screen: a listed page by its stored name, the default page by its own.
    const std::string path = CurrentPagePath();
    if (IsDefaultPath(path))
        PageNameText = "\xC4\xAC\xC8\xCF\xD2\xB3\xC3\xE6"; // 默认页面
    else
        PageNameText = path.empty() ? std::string() : EntryName(PageListTag(path));
    Panel3->repaint();
}

std::string TMFrame::CurrentPagePath() const {
    return PageContainer ? PageContainer->pagePath : std::string();
}

bool TMFrame::CheckEmptyPanes() {
    bool empty = false;
    ForEachPane([&](TMultiViewChild* p) { empty |= p->attr.viewType == VIEW_TYPE_NONE; });
    if (!empty) return true;
    ShowMessage("请先指定空白窗口的内容。  ", "提示", plat::MB_ICONINFORMATION | plat::MB_TOPMOST);
    return false;
}

bool TMFrame::AskSaveUnsavedPage() {
    if (!PageContainer || !PageContainer->pagePath.empty()) return true;
    if (Ask("是否保存当前页面？  ", "确认", plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST) !=
        plat::IDYES)
        return true;
    if (!CheckEmptyPanes()) return false;
    SavePage(PageContainer, 0);
    return true;
}

void TMFrame::SavePageAs() {
    if (PageContainer) SavePage(PageContainer, 1);
}

void TMFrame::RebuildPageMenus(int value) {
    N8->clear();
    PopupMenu2->clear();
    if (value == -1) {
        std::string last = ReadLastPage();
        if (last.size() > 10)
            if (int tag = PageListTag(last); tag > 0) value = tag;
    }
    QObject::connect(PopupMenu2->addAction(QString::fromUtf8("新建页面(&N)")), &QAction::triggered, this,
                     [this] { N10Click(); });
    QObject::connect(PopupMenu2->addAction(QString::fromUtf8("另存页面(&E)")), &QAction::triggered, this,
                     [this] { N19Click(); });
    PopupMenu2->addSeparator();
    PageBar->Rebuild(value);
    // Pages without a button (user pages, and system pages beyond the thirteenth) go into the menus.
    for (int tag : PageBar->UserPageTags()) {
        QString caption = QString::fromStdString(plat::GbkToUtf8(EntryName(tag)));
        for (QMenu* m : {N8, PopupMenu2.get()}) {
            // The page's items show the page open (the menus are rebuilt with the page list).
            QAction* a = m->addAction(caption);
            OnCheckItem(a, tag == value, this, [this, a, tag](bool) { OpenPageClick(a, tag); });
            a->setData(tag);
        }
    }
    ShowPageName();
}

void TMFrame::OpenPageClick(QObject* sender, int tag) {
    if (!PageContainer) return;
    const std::string current = PageContainer->pagePath;
    const std::string path = EntryPath(tag);
    if (tag > 0 && plat::AsciiEqualNoCase(current, path)) {
        // The page on screen: a system page is read again (unsaved changes dropped), a user page stays.
        const PageList& l = GetPageList();
        if (IsSystemPage(l.entries[tag - 1])) PageContainer->LoadPage(path, 0);
        RebuildPageMenus(tag);
        return;
    }
    if (tag == 0 && plat::AsciiEqualNoCase(current, "Default")) return;
    if (!AskSaveUnsavedPage()) return;
    if (tag == 0) {
        PageContainer->LoadPage("..\\CFG\\Default.qpg", 2);
        RebuildPageMenus(0);
        WriteLastPage("Default");
        return;
    }
    if (path.empty() || !IsPageFilePath(path) || !plat::FileExists(plat::ResolvePath(path))) {
        for (QAction* a : N8->actions())
            if (a->data().toInt() == tag) {
                N8->removeAction(a);
                delete a;
            }
        LoadPageList();
        RebuildPageMenus(PageListTag(current));
        ShowMessage("指定的页面不存在。  ", "提示", plat::MB_ICONERROR | plat::MB_TOPMOST);
        return;
    }
    PageContainer->LoadPage(path, 0);
    RebuildPageMenus(tag);
    WriteLastPage(PageContainer->pagePath);
    PageContainer->FormResize();
}

void TMFrame::ToolButton23Click(bool shift) {
    int pos = CyclePagePosition(CurrentPagePath(), shift);
    if (pos < 0) return;
    OpenPageClick(nullptr, pos + 1);
}

void TMFrame::ToolButton4Click() {
    if (!PageContainer || !AskSaveUnsavedPage()) return;
    std::string last = ReadLastPage();
    PageContainer->LoadPage(last.empty() ? std::string("..\\cfg\\qzpage0.qpg") : last, 1);
    PageContainer->FormResize();
    RebuildPageMenus(-1);
}

void TMFrame::N10Click() {
    if (!PageContainer || !AskSaveUnsavedPage()) return;
    TMultiViewMain* old = PageContainer;
    PageContainer = nullptr;
    old->FormClose();
    delete old;
    CreatePageContainer(1, "");
    RebuildPageMenus(-2);
}

void TMFrame::N12Click() {
    if (!PageContainer || !CheckEmptyPanes()) return;
    // The default page and the shipped pages of the configuration folder are never written over: saving
    // one of them asks for the name of a user page instead of doing nothing.
    const std::string& path = PageContainer->pagePath;
    SavePage(PageContainer, IsDefaultPath(path) || IsProtectedPagePath(path) ? 1 : 0);
}

void TMFrame::N19Click() {
    if (!PageContainer || !CheckEmptyPanes()) return;
    SavePage(PageContainer, 1);
}

void TMFrame::N53Click() {
    TPageMngr dlg(this);
    dlg.SetManagerForm(CurrentPagePath());
    dlg.exec();
    if (!dlg.changed) return;
    WritePageIndex();
    RebuildPageMenus(-1);
}

void TMFrame::N17Click(bool on) {
    ConfigureMgr::Instance()->SetInt(CFG_SETTING, "Parameter", "AutoSavePage", on ? 1 : 0);
}
