// The frame's page commands with the page dialog: saving as a new page, the dialog's name checks,
// deleting and reordering pages, opening, reloading and cycling pages, missing page files, pages beyond
// the page bar's buttons, and a new empty page.
#include "FrameCoreFixture.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "controls/Xplistbox.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/PageBar.h"
#include "views/PageCommands.h"
#include "views/PageList.h"
#include "views/Pagemanager.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace {

// The page commands block inside the dialog's exec, so a test hands its dialog steps to OnDialog
// first and calls the command afterwards. The same dialog class serves saving (N19Click, and
// N12Click on a shipped page) and managing (N53Click): Button1 accepts the typed name in the first
// role and deletes the highlighted page in the second, while Button2 closes it in both.
class PageCommandsTest : public FrameCoreFixture {
protected:
    // Runs fn on the page dialog once it is shown modally (the command waits in its exec).
    void OnDialog(std::function<void(TPageMngr*)> fn) {
        // Allocated on the heap because OnDialog returns before the dialog exists; the timer has
        // to outlive this call and deletes itself once it has found the dialog. Each call
        // therefore needs a following command that really opens the dialog, or the timer goes on
        // polling and runs fn on a later one.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, fn] {
            if (auto* dlg = dynamic_cast<TPageMngr*>(QApplication::activeModalWidget())) {
                // Stopped before fn runs, so that an event loop started by one of its clicks
                // cannot fire the timer again and run fn twice. deleteLater is used because this
                // code runs inside the timer's own signal.
                poll->stop();
                poll->deleteLater();
                fn(dlg);
            }
        });
        poll->start(5);
    }
    void SaveAs(const char* utf8Name) {
        // The lambda holds only the pointer, so the text must live until N19Click returns; string
        // literals do.
        OnDialog([utf8Name](TPageMngr* d) {
            d->Edit1->setText(QString::fromUtf8(utf8Name));
            d->Button1->click();
        });
        // Returns only after the dialog has closed, so callers can check the saved page on the
        // next line.
        frame->N19Click();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        const PageList& l = GetPageList();
        // An entry's name is GBK in a 64-byte field that a long name may fill without a
        // terminating zero, hence the bounded strnlen.
        for (int i = 0; i < l.count; ++i)
            out.push_back(plat::GbkToUtf8(std::string(l.entries[i].name, strnlen(l.entries[i].name, 64))));
        return out;
    }
    std::vector<std::string> MenuItems(QMenu* m) const {
        std::vector<std::string> out;
        // Separators are left out, so an index into the result need not match an index into
        // actions().
        for (QAction* a : m->actions())
            if (!a->isSeparator()) out.push_back(a->text().toStdString());
        return out;
    }
    // A system page named name as ..\cfg\qzpage<n>.qpg.
    void AddSystemPage(int n, const char* utf8Name) {
        // The new page is a copy of the shipped qzpage0.qpg in which only the name field, 64 bytes
        // from offset 8, differs. The tests add such pages before StartFrame, so that the list is
        // built with them.
        std::string bytes;
        ASSERT_TRUE(plat::ReadWholeFile(pf.Cfg() + "qzpage0.qpg", &bytes));
        std::string gbk = plat::Utf8ToGbk(utf8Name);
        // The whole field is cleared first, or the end of a longer old name would remain behind a
        // shorter new one. The GBK form of the name must fit in the 64 bytes.
        std::memset(bytes.data() + 8, 0, 64);
        std::memcpy(bytes.data() + 8, gbk.data(), gbk.size());
        ASSERT_TRUE(plat::WriteFileAtomic(pf.Cfg() + "qzpage" + std::to_string(n) + ".qpg", bytes));
    }
};

TEST_F(PageCommandsTest, SaveAsMakesAUserPageTheCurrentOne) {
    StartFrame();
    FillEmptyPanes();
    SaveAs("我的期货");
    std::string path = frame->PageContainer->pagePath;
    // User pages are numbered from 0 in their own directory, apart from the shipped ones: this
    // save gets qzpage0.qpg and the next one qzpage1.qpg.
    EXPECT_EQ(path, std::string(UserDataPath) + "qzpage0.qpg");
    EXPECT_TRUE(plat::FileExists(plat::ResolvePath(path)));
    EXPECT_EQ(ReadLastPage(), path);
    EXPECT_EQ(Names().back(), "我的期货");
    EXPECT_EQ(MenuItems(frame->N8), std::vector<std::string>{"我的期货"});
    EXPECT_TRUE(frame->N8->actions()[0]->isChecked());
    EXPECT_EQ(plat::GbkToUtf8(frame->PageBar->OtherCaption()), "我的期货");
    // Saving again writes over the page's own file.
    SaveAs("x"); // the dialog is not asked for a page that has its path: N12 saves in place
    EXPECT_EQ(frame->PageContainer->pagePath, std::string(UserDataPath) + "qzpage1.qpg");
    frame->N12Click();
    // The three are the default page, 我的期货 and x; a fourth would mean that N12Click had added a
    // page.
    EXPECT_EQ(Names().size(), 3u) << "in place, no new entry";
}

TEST_F(PageCommandsTest, SavingAShippedPageAsksForAUserPageAndLeavesTheShippedFile) {
    // Must come before StartFrame, which opens the page recorded here.
    WriteLastPage("..\\cfg\\qzpage0.qpg");
    StartFrame();
    ASSERT_EQ(frame->PageContainer->pagePath, "..\\cfg\\qzpage0.qpg");
    const std::string shipped = plat::ResolvePath("..\\cfg\\qzpage0.qpg");
    // The complete file is kept and compared byte for byte at the end, so a rewrite that changes
    // any of the contents is noticed.
    std::string before;
    ASSERT_TRUE(plat::ReadWholeFile(shipped, &before));
    FillEmptyPanes();
    bool asked = false;
    OnDialog([&](TPageMngr* d) {
        asked = true;
        d->Edit1->setText(QString::fromUtf8("我的起始页"));
        d->Button1->click();
    });
    frame->N12Click();
    EXPECT_TRUE(asked) << "保存页面 on a shipped page asks for a name";
    // The file name equals the shipped one, but the directory is the user's, so the two files do
    // not collide.
    EXPECT_EQ(frame->PageContainer->pagePath, std::string(UserDataPath) + "qzpage0.qpg");
    EXPECT_EQ(ReadLastPage(), frame->PageContainer->pagePath) << "the next start opens the user's page";
    std::string after;
    ASSERT_TRUE(plat::ReadWholeFile(shipped, &after));
    EXPECT_EQ(after, before) << "the shipped page is not written";
}

TEST_F(PageCommandsTest, SaveFormRefusesAnEmptyBlankOrTakenNameButNotAnotherCase) {
    StartFrame();
    FillEmptyPanes();
    SaveAs("Futures");
    std::vector<std::string> steps;
    // One dialog goes through all four clicks: a refused name shows a message and leaves it open
    // for the next try, and only the last click closes it. Each message is read right after its
    // click, while it is still the newest box.
    OnDialog([&](TPageMngr* d) {
        d->Button1->click(); // empty
        steps.push_back(boxes.back().text);
        d->Edit1->setText("   ");
        d->Button1->click(); // blanks alone: no name
        steps.push_back(boxes.back().text);
        d->Edit1->setText("Futures");
        d->Button1->click(); // taken
        steps.push_back(boxes.back().text);
        d->Edit1->setText("futures");
        d->Button1->click(); // another case: accepted
    });
    frame->N19Click();
    // The two trailing spaces belong to the message texts, and the comparison is exact.
    EXPECT_EQ(steps, (std::vector<std::string>{"请指定页面文件的名称。  ", "请指定页面文件的名称。  ",
                                               "同名页面已存在，请使用其它名称。  "}));
    EXPECT_EQ(Names().back(), "futures");
    // Cancelled: nothing saved.
    size_t before = Names().size();
    OnDialog([](TPageMngr* d) { d->Button2->click(); });
    frame->N19Click();
    EXPECT_EQ(Names().size(), before);
}

TEST_F(PageCommandsTest, QuoteBoardSecurityChoiceSaysItIsNotAvailableYet) {
    StartFrame();
    // With a picker installed N34Click would call it instead of showing the message, so the test
    // has nothing to check.
    if (GetFrameSeams().chooseQuoteBoardBlock) GTEST_SKIP() << "the security picker is installed";
    const size_t before = boxes.size();
    frame->N34Click();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, "选择商品在本版本中尚未提供。  ");
}

TEST_F(PageCommandsTest, ManagerNamesTheHighlightedPage) {
    StartFrame();
    FillEmptyPanes();
    SaveAs("甲");
    std::vector<std::string> shown;
    OnDialog([&](TPageMngr* d) {
        d->ListBox1->setFocus();
        // A row need not be highlighted when the dialog opens; currentItem may only be used when
        // there is one.
        if (d->ListBox1->currentRow() >= 0) {
            EXPECT_EQ(d->Edit1->text(), d->ListBox1->currentItem()->text()) << "highlight and name agree";
        }
        // Row 1 comes before row 0 so that the second call is sure to change the row. Selecting
        // the row that is already current sends no change signal, and the edit would not be
        // tested.
        d->ListBox1->setCurrentRow(1);
        shown.push_back(d->Edit1->text().toStdString());
        d->ListBox1->setCurrentRow(0);
        shown.push_back(d->Edit1->text().toStdString());
        d->Button2->click();
    });
    frame->N53Click();
    EXPECT_EQ(shown, (std::vector<std::string>{"甲", "默认页面"}));
}

TEST_F(PageCommandsTest, ManagerDeletesOnlyOtherUserPagesAndReorders) {
    StartFrame();
    FillEmptyPanes();
    SaveAs("甲");
    SaveAs("乙");
    // These are the dialog's rows 0, 1 and 2. 乙 was saved last and is therefore the page on
    // screen.
    ASSERT_EQ(Names(), (std::vector<std::string>{"默认页面", "甲", "乙"}));
    const std::string first = std::string(UserDataPath) + "qzpage0.qpg";
    OnDialog([&](TPageMngr* d) {
        d->ListBox1->setCurrentRow(0);
        d->Button1->click(); // a system page
        d->ListBox1->setCurrentRow(2);
        d->Button1->click(); // the page on screen
        d->ListBox1->setCurrentRow(1);
        // The confirmation is asked inside the click, so its answer has to be queued before. The
        // two refused deletions above show only a message and use no answer.
        answers = {plat::IDYES};
        d->Button1->click(); // 甲
        // With 甲 gone 乙 has moved from row 2 to row 1; moving it up puts it in front of the system
        // page.
        d->ListBox1->setCurrentRow(1);
        d->XPButton1Click(); // 乙 up
        d->ListBox1->setCurrentRow(0);
        d->XPButton1Click(); // the first cannot go up
        d->Button2->click();
    });
    frame->N53Click();
    std::vector<std::string> texts;
    // Every box since the start of the test is collected, so the exact match also shows that
    // saving and moving pages raise none.
    for (const Box& b : boxes)
        texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"不允许删除系统页面。  ", "您不能删除当前正在使用的页面。  ",
                                               "确定删除页面 甲 吗？  "}));
    EXPECT_FALSE(plat::FileExists(plat::ResolvePath(first)));
    EXPECT_EQ(Names(), (std::vector<std::string>{"乙", "默认页面"}));
    // The order file follows the new order.
    LoadPageList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"乙", "默认页面"}));
}

TEST_F(PageCommandsTest, OpeningReloadsTheSystemPageOnScreenAndReportsAMissingFile) {
    StartFrame();
    FillEmptyPanes();
    SaveAs("甲");
    // Taken while the user page is on screen, because the tag is looked up by path and is needed
    // again after another page has opened.
    const int userTag = PageListTag(frame->PageContainer->pagePath);
    // Back to the system page by its button.
    frame->OpenPageClick(frame->PageBar, 1);
    EXPECT_EQ(frame->PageContainer->pagePath, "..\\cfg\\qzpage0.qpg");
    EXPECT_TRUE(frame->PageBar->Buttons()[0].down);
    // Clicking it again reloads it from its file. With 自动保存页面 ticked the split was saved first, in the
    // user's copy of the page, so it stays; unticked, a split made since is dropped.
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    ASSERT_TRUE(frame->N17->isChecked());
    frame->PageContainer->SplitPane(frame->PageContainer->panes.GetAt(0)->node, a, 0.5f, 1);
    ASSERT_EQ(frame->PageContainer->panes.GetCount(), 2);
    // Asking for the page that is already open is not skipped: it saves if 自动保存页面 is ticked, then
    // loads again. The two panes survive because they were saved.
    frame->OpenPageClick(frame->PageBar, 1);
    EXPECT_EQ(frame->PageContainer->pagePath, "..\\cfg\\qzpage0.qpg");
    EXPECT_EQ(frame->PageContainer->panes.GetCount(), 2);
    frame->N17->setChecked(false);
    frame->PageContainer->SplitPane(frame->PageContainer->panes.GetAt(0)->node, a, 0.5f, 1);
    ASSERT_EQ(frame->PageContainer->panes.GetCount(), 3);
    frame->OpenPageClick(frame->PageBar, 1);
    // The third pane was never saved, so the page comes back with the two panes of the last save.
    EXPECT_EQ(frame->PageContainer->panes.GetCount(), 2);
    // A user page whose file went away: the message, the entry leaves, the page on screen stays.
    std::remove(plat::ResolvePath(std::string(UserDataPath) + "qzpage0.qpg").c_str());
    // The file was removed behind the frame's back, so the menu entry and its tag still exist;
    // only this attempt to open the page discovers the loss.
    frame->OpenPageClick(frame->N8->actions()[0], userTag);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "指定的页面不存在。  ");
    EXPECT_EQ(frame->PageContainer->pagePath, "..\\cfg\\qzpage0.qpg");
    EXPECT_EQ(Names(), std::vector<std::string>{"默认页面"});
    EXPECT_TRUE(frame->N8->actions().isEmpty());
}

TEST_F(PageCommandsTest, CyclingWalksTheListBothWays) {
    AddSystemPage(1, "行情二");
    AddSystemPage(2, "行情三");
    StartFrame();
    ASSERT_EQ(Names(), (std::vector<std::string>{"默认页面", "行情二", "行情三"}));
    // Starts the walk at a known place, the first entry.
    frame->OpenPageClick(frame->PageBar, 1);
    std::vector<std::string> seen;
    // Tags count from 1 and Names() from 0, hence the subtraction.
    auto name = [&] { return Names()[PageListTag(frame->PageContainer->pagePath) - 1]; };
    for (int i = 0; i < 3; ++i) {
        frame->ToolButton23Click(false);
        seen.push_back(name());
    }
    frame->ToolButton23Click(true);
    seen.push_back(name());
    // Three steps forward from the first entry give 2, 3 and, wrapping round, 1; one step back
    // from there wraps to 3.
    EXPECT_EQ(seen, (std::vector<std::string>{"行情二", "行情三", "默认页面", "行情三"}));
    // From an unsaved page, forward starts at the first entry.
    frame->N10Click();
    EXPECT_TRUE(frame->PageContainer->pagePath.empty());
    frame->ToolButton23Click(false);
    EXPECT_EQ(name(), "默认页面");
}

TEST_F(PageCommandsTest, SystemPagesBeyondThirteenGoToTheMenus) {
    // With the shipped page this makes 15 system pages. The buttons take numbers 0 to 12, which
    // leaves 13 and 14 for the menu. The order must be numeric: sorted as text, the file names
    // would leave 8 and 9 at the end.
    for (int n = 1; n <= 14; ++n)
        AddSystemPage(n, ("系统页" + std::to_string(n)).c_str());
    StartFrame();
    int shown = 0;
    // Only a button with a positive tag stands for a page, so others are not counted.
    for (const TPageBar::Button& b : frame->PageBar->Buttons())
        shown += b.tag > 0;
    EXPECT_EQ(shown, 13);
    EXPECT_EQ(MenuItems(frame->N8), (std::vector<std::string>{"系统页13", "系统页14"}));
    // The other-pages menu leads with 新建页面 and 另存页面.
    std::vector<std::string> popup = MenuItems(frame->PopupMenu2.get());
    ASSERT_GE(popup.size(), 2u);
    EXPECT_EQ(popup[0], "新建页面(&N)");
    EXPECT_EQ(popup[1], "另存页面(&E)");
}

TEST_F(PageCommandsTest, NewPageIsOneEmptyPaneThatCannotBeSavedEmpty) {
    StartFrame();
    frame->N10Click();
    ASSERT_NE(frame->PageContainer, nullptr);
    ASSERT_EQ(frame->PageContainer->panes.GetCount(), 1);
    EXPECT_EQ(frame->PageContainer->panes.GetAt(0)->attr.viewType, VIEW_TYPE_NONE);
    // No dialog steps are queued, because the empty pane is refused before a name is asked for.
    // The other tests call FillEmptyPanes before saving for this reason.
    frame->N12Click();
    EXPECT_EQ(boxes.back().text, "请先指定空白窗口的内容。  ");
    // Leaving a never-saved page asks to save it; No drops it.
    answers = {plat::IDNO};
    // The question comes up inside this call, which then goes on to the default page.
    frame->ToolButton4Click();
    EXPECT_EQ(boxes.back().text, "是否保存当前页面？  ");
    EXPECT_EQ(frame->PageContainer->pagePath, "..\\cfg\\qzpage0.qpg");
}

} // namespace

namespace {

TEST_F(PageCommandsTest, PageNamePanelNamesThePageOnScreen) {
    // The recorded value is a word and not a page path; the frame still comes up on the default
    // page and shows its name.
    WriteLastPage("Default");
    StartFrame();
    EXPECT_EQ(plat::GbkToUtf8(frame->PageNameText), "默认页面");
    FillEmptyPanes();
    SaveAs("甲");
    EXPECT_EQ(plat::GbkToUtf8(frame->PageNameText), "甲");
    frame->N10Click();
    EXPECT_TRUE(frame->PageNameText.empty()) << "a new page has no name yet";
}

} // namespace
