// A page the user saved is there at the next start: the start page split into two quote lists, saved
// with 保存页面 (the shipped start page is not written over: the save form asks for the name of a user page),
// the program left with 退出系统; then the run command's staging over the program folder and a second start
// show the same panes again.
#include "E2eHarness.h"
#include "FrameSteps.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "mainframe/Mainform.h"
#include "platform/Paths.h"
#include "views/Mvchild.h"
#include "views/Pagemanager.h"

#include <fstream>
#include <sstream>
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
        // The page file the start page came from (the program's path, as a native one).
        const std::string file = d.Ui([&] { return plat::ResolvePath(f->PageContainer->pagePath); });
        auto read = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream b;
            b << in.rdbuf();
            return b.str();
        };
        const std::string shipped = read(file);
        ASSERT_FALSE(shipped.empty()) << file;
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
        TPageMngr* form = nullptr;
        ASSERT_TRUE(d.WaitFor("the save form", [&] { return (form = d.Find<TPageMngr>()) != nullptr; }));
        d.Ui([&] {
            form->Edit1->setText(QString::fromUtf8("两个报价"));
            return 0;
        });
        d.ClickLater(form->Button1);
        ASSERT_TRUE(d.WaitFor("the user's page written", [&] {
            const std::string path = f->PageContainer->pagePath;
            return path != "..\\cfg\\qzpage0.qpg" && !read(plat::ResolvePath(path)).empty();
        })) << d.Ui([&] { return f->PageContainer->pagePath; });
        EXPECT_EQ(read(file), shipped) << "the shipped start page stays as shipped";
        s.WriteFile(kSavedPanes, panes);
        d.SaveShot(f, "saved_page_first_start");
        e2e::frame::QuitThroughTheMenu(d, f);
    });
}
