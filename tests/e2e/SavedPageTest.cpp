// A page the user saved is there at the next start: the start page split into two quote lists, saved
// with 保存页面, the program left with 退出系统; then the run command's staging over the program folder
// and a second start show the same panes again.
#include "E2eHarness.h"

#include "mainframe/Mainform.h"
#include "views/Mvchild.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <string>
#include <vector>

namespace {

// The view types of the page's panes, first to last, as "1,1" (UI thread).
std::string PaneTypes(e2e::Driver& d) {
    std::string out;
    for (TMultiViewChild* p : d.Panes())
        out += (out.empty() ? "" : ",") + std::to_string(p->attr.viewType);
    return out;
}

TMultiViewChild* EmptyPane(e2e::Driver& d) {
    for (TMultiViewChild* p : d.Panes())
        if (p->attr.viewType == VIEW_TYPE_NONE) return p;
    return nullptr;
}

constexpr const char* kSavedPanes = "e2e-saved-panes.txt";

} // namespace

E2E_TEST_RUNS(SavedPageE2e, APageSavedSurvivesTheRunCommandsStagingAndARestart, 2) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        if (!first) {
            // The second start: the saved page, not the shipped one.
            const std::string saved = s.ReadFile(kSavedPanes);
            ASSERT_FALSE(saved.empty());
            EXPECT_TRUE(d.WaitFor("the saved panes", [&] { return PaneTypes(d) == saved; }))
                << "panes " << d.Ui([&] { return PaneTypes(d); }) << ", saved " << saved;
            d.SaveShot(f, "saved_page_second_start");
            return;
        }
        const size_t before = d.Panes().size();
        ASSERT_GE(before, 1u);
        const std::string shipped = s.ReadFile("cfg/qzpage0.qpg");
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "横切(&H)"}));
        TMultiViewChild* empty = nullptr;
        ASSERT_TRUE(d.WaitFor("the new pane", [&] { return (empty = EmptyPane(d)) != nullptr; }));
        d.Click(empty);
        ASSERT_TRUE(d.WaitFor("the new pane active", [&] { return f->PageContainer->activePane == empty; }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "报价画面(&P)"}));
        ASSERT_TRUE(d.WaitFor("a quote list in the new pane",
                              [&] { return EmptyPane(d) == nullptr && d.Panes().size() == before + 1; }));
        const std::string panes = d.Ui([&] { return PaneTypes(d); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "保存页面(&S)"}));
        ASSERT_TRUE(d.WaitFor("the page written", [&] { return s.ReadFile("cfg/qzpage0.qpg") != shipped; }));
        s.WriteFile(kSavedPanes, panes);
        d.SaveShot(f, "saved_page_first_start");
        // 退出系统 and its question answered 是.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "退出系统"}));
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the question", [&] {
            return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
        }));
        QWidget* yes = d.Ui([&]() -> QWidget* {
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole) return b;
            return nullptr;
        });
        ASSERT_NE(yes, nullptr);
        d.ClickLater(yes);
        for (int i = 0; i < 600 && e2e::ProgramAlive(); ++i)
            d.Sleep(100);
        EXPECT_FALSE(e2e::ProgramAlive()) << "the program did not end after 退出系统";
    });
}
