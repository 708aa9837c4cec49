// End-to-end: the page bar's button for the user's pages. It keeps the name of the user's page it stands
// for only while no page button is down: a new page shows "我的页面", and opening a page of the bar after it
// leaves "我的页面" there, so the button opens its menu rather than the user's page saved before.
#include "E2eHarness.h"
#include "FrameSteps.h"

#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "views/Mvmain.h"
#include "views/PageBar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <string>

namespace {

std::string OtherCaption(TMFrame* f) {
    return plat::GbkToUtf8(f->PageBar->Other().caption);
}

} // namespace

E2E_TEST(PageBarE2e, APageOfTheBarOpenedAfterANewPageLeavesTheOtherButtonItsMenu) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        e2e::frame::SavePageAs(d, f, "Pg1");
        ASSERT_TRUE(
            d.WaitFor("the saved page's name on the button", [&] { return OtherCaption(f) == "Pg1"; }));

        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "新建页面(&N)"}));
        ASSERT_TRUE(d.WaitFor("a new page", [&] {
            return f->PageContainer && f->PageContainer->pagePath.empty() && OtherCaption(f) == "我的页面";
        }));

        // The bar's 默认页面; the new page is not kept (否).
        const QRect page = d.Ui([&] {
            for (const TPageBar::Button& b : f->PageBar->Buttons())
                if (plat::GbkToUtf8(b.caption) == "默认页面") return b.rect;
            return QRect();
        });
        ASSERT_FALSE(page.isEmpty()) << "默认页面 on the page bar";
        d.ClickLater(f->PageBar, page.center());
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the question whether to keep the new page", [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box && box->text() == QString::fromUtf8("是否保存当前页面？  ");
        }));
        d.ClickLater(d.Ui([&]() -> QWidget* {
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole) return b;
            return nullptr;
        }));
        ASSERT_TRUE(d.WaitFor("默认页面 opened", [&] {
            if (QApplication::activeModalWidget() || !f->PageContainer || f->PageContainer->pagePath.empty())
                return false;
            for (const TPageBar::Button& b : f->PageBar->Buttons())
                if (b.rect == page) return b.down;
            return false;
        }));
        EXPECT_EQ(d.Ui([&] { return OtherCaption(f); }), "我的页面");
        const std::string shown = d.Ui([&] { return f->PageContainer->pagePath; });

        // The button opens its menu; no page is opened.
        const QRect other = d.Ui([&] { return f->PageBar->Other().rect; });
        d.ClickLater(f->PageBar, QPoint(other.left() + 8, other.center().y()));
        EXPECT_TRUE(d.WaitFor("the menu of the user's pages", [&] {
            return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        }));
        EXPECT_EQ(d.Ui([&] { return f->PageContainer->pagePath; }), shown) << "another page opened";
        if (QWidget* menu = d.Ui([] { return QApplication::activePopupWidget(); })) {
            d.KeyLater(menu, Qt::Key_Escape);
            EXPECT_TRUE(d.WaitFor("the menu closed", [] { return !QApplication::activePopupWidget(); }));
        }
    });
}
