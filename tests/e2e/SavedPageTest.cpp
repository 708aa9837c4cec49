// A page the user saved is there at the next start: the start page split into two quote lists, saved
// with 保存页面 (the shipped start page is not written over: the save form asks for the name of a user page),
// the program left with 退出系统; then the run command's staging over the program folder and a second start
// show the same panes again. The start page changed and left with 自动保存页面 ticked comes back as the user
// left it, its changes kept in the user's folder, the shipped file untouched.
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "QuoteListSteps.h"

#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "mainframe/Mainform.h"
#include "marketdata/QuoteColumnId.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"
#include "views/Pagemanager.h"

#include <algorithm>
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

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

// The page's panes as "type:sort column:down|up" for a quote list, "type" for the others, in sorted order
// (the page reopens its panes in the order of its tree) (UI thread).
std::string PaneState(e2e::Driver& d) {
    std::vector<std::string> panes;
    for (TMultiViewChild* p : d.Panes()) {
        std::string one = std::to_string(p->attr.viewType);
        if (auto* r = dynamic_cast<TReport*>(p))
            one += ":" + std::to_string(r->attr.sortColumn) + (r->TitleShowsDescending() ? ":down" : ":up");
        panes.push_back(one);
    }
    std::sort(panes.begin(), panes.end());
    std::string out;
    for (const std::string& one : panes)
        out += (out.empty() ? "" : ",") + one;
    return out;
}

constexpr const char* kStartPage = "..\\cfg\\qzpage0.qpg";
constexpr const char* kStartPageState = "e2e-start-page.txt";

} // namespace

// 默认页面 split into four panes and its list sorted, then 退出系统 (one question, 退出檀舟终端？) with
// 自动保存页面 ticked: the next start shows the four panes and the sort on the same page (the page bar's
// page, not a page of the user's), read from the user's copy; the shipped file stays as shipped.
E2E_TEST_RUNS(SavedPageE2e, TheStartPageKeepsTheUsersChangesInTheUsersFolder, 2) {
    e2e::Session s({.chinaTime = 170500});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(d.Ui([&] { return f->PageContainer->pagePath; }), kStartPage);
        ASSERT_TRUE(d.Ui([&] { return f->N17->isChecked(); })) << "自动保存页面 is ticked as shipped";
        const std::string shipped = d.Ui([&] { return plat::ResolvePath(kStartPage); });
        if (!first) {
            const std::string saved = s.ReadFile(kStartPageState);
            ASSERT_FALSE(saved.empty());
            EXPECT_TRUE(d.WaitFor("the start page as it was left", [&] { return PaneState(d) == saved; }))
                << "panes " << d.Ui([&] { return PaneState(d); }) << ", left " << saved;
            EXPECT_EQ(ReadBytes(shipped), s.ReadFile("bin/e2e-shipped-start-page"))
                << "the shipped start page stays as shipped";
            d.SaveShot(f, "start_page_second_start");
            return;
        }
        s.WriteFile("bin/e2e-shipped-start-page", ReadBytes(shipped));
        TReport* list = nullptr;
        ASSERT_TRUE(d.WaitFor("the start page's list", [&] {
            list = d.Panes().size() == 1 ? dynamic_cast<TReport*>(d.Panes().front()) : nullptr;
            return list && list->rowCount > 3;
        }));
        ASSERT_TRUE(e2e::quotelist::SortByTitle(d, list, COL_LAST, 1));
        // Four panes: the list cut across, then each half cut down.
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "横切(&H)"}));
        ASSERT_TRUE(d.WaitFor("two panes", [&] { return d.Panes().size() == 2; }));
        for (size_t i = 0; i < 2; ++i) {
            TMultiViewChild* pane = d.Ui([&] { return d.Panes()[i == 0 ? 0 : 1]; });
            d.Click(pane, d.Ui([&] { return QPoint(pane->width() / 2, pane->height() / 2); }));
            ASSERT_TRUE(d.WaitFor("the pane active", [&] { return f->PageContainer->activePane == pane; }));
            const size_t before = d.Panes().size();
            ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "竖切(&V)"}));
            ASSERT_TRUE(d.WaitFor("one pane more", [&] { return d.Panes().size() == before + 1; }));
        }
        const std::string state = d.Ui([&] { return PaneState(d); });
        ASSERT_NE(state.find(":" + std::to_string(COL_LAST) + ":down"), std::string::npos) << state;
        s.WriteFile(kStartPageState, state);
        d.SaveShot(f, "start_page_changed");
        // The only question is the exit question: the changes are kept, nothing is lost.
        std::string question;
        e2e::frame::QuitThroughTheMenu(d, f, &question);
        EXPECT_EQ(question, "退出檀舟终端？  ");
    });
    if (first) {
        EXPECT_EQ(ReadBytes(s.Path("cfg/qzpage0.qpg")), s.ReadFile("bin/e2e-shipped-start-page"))
            << "the shipped start page is never written";
        EXPECT_FALSE(s.ReadFile("user/sys_qzpage0.qpg").empty()) << "the user's copy of the start page";
    }
}

// The last-page file naming the built-in default page ("Default", as the program writes it when it opens
// that page): the next start opens the default page, not the shipped start page, and the file keeps it.
E2E_TEST(SavedPageE2e, TheLastPageFileNamingTheDefaultPageOpensIt) {
    e2e::Session s({.chinaTime = 170500});
    std::string record = "Default";
    record.resize(260, '\0');
    s.WriteFile("user/LP3.DAT", record);
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(d.Ui([&] { return plat::AsciiEqualNoCase(f->PageContainer->pagePath, "..\\CFG\\Default.qpg"); }))
            << d.Ui([&] { return f->PageContainer->pagePath; });
        EXPECT_EQ(s.ReadFile("user/LP3.DAT"), record) << "the start kept the last page";
    });
}
