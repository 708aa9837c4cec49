// How the program ends when the desktop ends it: SIGTERM (a logout, a shutdown) and SIGHUP (the session
// gone) end it as a confirmed exit does, with no question, and so does the main window taken away by the
// window system and the server's forced restart; each saves what an exit saves (the window's place, the
// open page in LP3.DAT, the quote board's switch, the changed page). The forced restart ends it as well
// from under a chart's dialog, and the program starts again. And a close of the window system while the
// close question is up waits for the answer instead of ending the program.
#include "AlarmSteps.h"
#include "ChartMenuSteps.h"
#include "E2eExits.h"
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "KeySteps.h"
#include "PaneKindSteps.h"
#include "QuoteListSteps.h"
#include "TradingSteps.h"

#include "foundation/ColumnMenu.h"
#include "mainframe/Mainform.h"
#include "network/PushRecords.h"
#include "platform/Paths.h"
#include "views/Mvchild.h"
#include "views/Mvmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using namespace e2e::keys;

constexpr int kDaySession = 100500;

// Waits (bounded) for the program to end; true once it has.
bool Ended(e2e::Driver& d) {
    for (int i = 0; i < 600 && e2e::ProgramAlive(); ++i)
        d.Sleep(100);
    return !e2e::ProgramAlive();
}

// What is up when the ending comes: the exit question, nothing, or the block chooser of a quote list's
// drop-down tab (a menu that runs its own loop, on the stack of the list's tab change).
enum class Up { Question, Nothing, BlockChooser };

struct Ending {
    const char* what;
    std::function<void(e2e::Driver&, TMFrame*)> end;
    bool xDisplay = false; // the program on an X display that other X clients reach
    Up up = Up::Question;
};

std::string ReadNative(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
}

// The session as the user left it: a page of the user's (saved under a name, 自动保存页面 is on) split once
// more since, the quote board on; then the ending, from under the exit question, and what an exit saves
// is there.
void EndsAsAConfirmedExit(const Ending& ending) {
    e2e::Session s({.chinaTime = kDaySession, .xDisplay = ending.xDisplay});
    s.StartServers();
    std::string pageFile, pageSaved;
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        e2e::frame::SavePageAs(d, f, "我的页面");
        if (::testing::Test::HasFatalFailure()) return;
        pageFile = d.Ui([&] {
            return std::filesystem::absolute(plat::ResolvePath(f->PageContainer->pagePath)).string();
        });
        pageSaved = ReadNative(pageFile);
        ASSERT_FALSE(pageSaved.empty()) << pageFile;
        // The open page is noted again at the end.
        std::filesystem::remove(s.Path("user/LP3.DAT"));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "视图", "报价排(&Q)"}));
        ASSERT_TRUE(d.WaitFor("the quote board on", [&] { return f->Q1->isChecked(); }));
        const int panes = d.Ui([&] { return f->PageContainer->panes.GetCount(); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "横切(&H)"}));
        ASSERT_TRUE(
            d.WaitFor("the page split", [&] { return f->PageContainer->panes.GetCount() == panes + 1; }));
        // The user was being asked whether to leave when the desktop ends the program: the question goes too.
        if (ending.up == Up::Question) {
            ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "退出系统"}));
            ASSERT_TRUE(d.WaitFor("the exit question", [&] {
                return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            }));
        }
        // The user was choosing a block from a drop-down tab of a quote list: the chooser and the list go.
        if (ending.up == Up::BlockChooser) {
            ASSERT_TRUE(d.ChooseMenuItem(f, {"板块", "品种板块", "有色金属"}));
            TReport* list = nullptr;
            ASSERT_TRUE(d.WaitFor("a quote list of 有色金属", [&] {
                list = e2e::quotelist::ListShowing(d, "有色金属");
                return list != nullptr && list->rowCount > 1;
            }));
            const QPoint onTab = d.Ui([&] {
                plat::Rect r{};
                list->Tabs->GetItemRect(list->Tabs->TabIndex(), &r);
                return QPoint(r.left + 6, list->Tabs->height() / 2);
            });
            d.ClickLater(list->Tabs, onTab);
            ASSERT_TRUE(d.WaitFor("the block chooser", [&] {
                CColumnMenu* menu = d.Find<CColumnMenu>();
                return menu && menu->isVisible();
            }));
        }
        ending.end(d, f);
        EXPECT_TRUE(Ended(d)) << "the program did not end after " << ending.what;
    });
    if (pageFile.empty()) return;
    const std::string settings = s.ReadFile("user/Setting.ini");
    EXPECT_NE(settings.find("WndPos="), std::string::npos) << settings;
    EXPECT_NE(settings.find("QuoteBoard=1"), std::string::npos) << settings;
    EXPECT_FALSE(s.ReadFile("user/LP3.DAT").empty()) << "the open page was not noted";
    EXPECT_NE(ReadNative(pageFile), pageSaved) << "the changed page was not saved";
}

// The server's forced restart: the push server sends its notice, the program tells the user, who clicks
// 确定 (the program then ends).
void ForcedRestart(e2e::Driver& d) {
    d.session().SendPushNotice(NOTICE_FORCED_RESTART);
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(d.WaitFor("the restart notice", [&] {
        notice = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return notice && notice->text().contains(QStringLiteral("客户端必须立刻重启"));
    }));
    QWidget* ok = d.Ui([&]() -> QWidget* {
        return notice->buttons().isEmpty() ? nullptr : notice->buttons().front();
    });
    ASSERT_NE(ok, nullptr);
    d.ClickLater(ok);
}

} // namespace

E2E_TEST(ProgramEnd, AForcedRestartEndsItAsAConfirmedExitAndStartsItAgain) {
    EndsAsAConfirmedExit({"the forced restart", [](e2e::Driver& d, TMFrame*) { ForcedRestart(d); }});
    EXPECT_TRUE(e2e::ProgramStartedItselfAgain()) << "the program did not start again";
}

// The notice comes while a dialog of a chart is up (its 属性): the program ends, the chart's dialog and the
// chart with it, and starts again.
E2E_TEST(ProgramEnd, AForcedRestartUnderAChartsDialogEndsItAndStartsItAgain) {
    using namespace e2e::panes;
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(WaitForAQuoteList(d));
        ASSERT_TRUE(d.ChooseMenuItem(f, RecipeOf(Kind::KLine)));
        ASSERT_TRUE(d.WaitFor("the K-line chart", [&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            return p && p->ready && IsKind(p, Kind::KLine);
        }));
        const auto [target, at] = d.Ui([&] {
            TMultiViewChild* p = f->PageContainer->activePane;
            QWidget* child = p->childAt(p->rect().center());
            QWidget* t = child ? child : p;
            return std::pair<QWidget*, QPoint>(t, t->mapFrom(p, p->rect().center()));
        });
        QMenu* menu = e2e::chart::OpenPaneMenu(d, target, at);
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(e2e::chart::ChooseMenuPath(d, menu, {"属性(&O)"}));
        QWidget* dialog = nullptr;
        ASSERT_TRUE(d.WaitFor("the chart's 属性", [&] { return (dialog = QApplication::activeModalWidget()); }));
        ForcedRestart(d);
        EXPECT_TRUE(Ended(d)) << "the program did not end after the forced restart";
    });
    EXPECT_TRUE(e2e::ProgramStartedItselfAgain()) << "the program did not start again";
}

E2E_TEST(ProgramEnd, SigtermEndsItAsAConfirmedExit) {
    EndsAsAConfirmedExit({"SIGTERM", [](e2e::Driver&, TMFrame*) { ::kill(::getpid(), SIGTERM); }});
}

E2E_TEST(ProgramEnd, SighupEndsItAsAConfirmedExit) {
    EndsAsAConfirmedExit({"SIGHUP", [](e2e::Driver&, TMFrame*) { ::kill(::getpid(), SIGHUP); }});
}

E2E_TEST(ProgramEnd, TheMainWindowTakenAwayEndsItAsAConfirmedExit) {
    EndsAsAConfirmedExit({"the main window destroyed by the window system", [](e2e::Driver& d, TMFrame* f) {
                              d.Ui([&] {
                                  f->windowHandle()->destroy();
                                  return 0;
                              });
                          }});
}

// Another client of the window system destroys the main window (xdotool windowclose: an XDestroyWindow of
// the frame's window), with the exit question up, with no dialog up and with a quote list's block chooser
// up: the program ends as a confirmed exit does.
void DestroyedByAnotherXClient(e2e::Driver& d, TMFrame* f) {
    const unsigned long long window = d.Ui([&] { return static_cast<unsigned long long>(f->winId()); });
    EXPECT_EQ(d.session().RunOnDisplay({"xdotool", "windowclose", std::to_string(window)}), 0)
        << "xdotool (scripts/setup.sh installs it) did not destroy the window";
}

E2E_TEST(ProgramEnd, TheMainWindowDestroyedByAnotherXClientEndsItAsAConfirmedExit) {
    EndsAsAConfirmedExit({"the main window destroyed by another X client", DestroyedByAnotherXClient, true});
}

E2E_TEST(ProgramEnd, TheMainWindowDestroyedByAnotherXClientWithNoDialogUpEndsItAsAConfirmedExit) {
    EndsAsAConfirmedExit({"the main window destroyed by another X client (no dialog up)",
                          DestroyedByAnotherXClient, true, Up::Nothing});
}

E2E_TEST(ProgramEnd, TheMainWindowDestroyedByAnotherXClientUnderABlockChooserEndsItAsAConfirmedExit) {
    EndsAsAConfirmedExit({"the main window destroyed by another X client (a block chooser up)",
                          DestroyedByAnotherXClient, true, Up::BlockChooser});
}

// While the close question is up (the user page's 退出檀舟终端？ or the default page's 是否另存), a close of
// the main window from the window system is refused: the question stays and its answer decides.
E2E_TEST(ProgramEnd, ACloseWhileTheQuestionIsUpWaitsForTheAnswer) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        struct Case {
            const char* page;
            QMessageBox::ButtonRole stay;
        };
        for (const Case& c : {Case{"", QMessageBox::NoRole}, Case{"Default", QMessageBox::RejectRole}}) {
            SCOPED_TRACE(c.page[0] ? c.page : "the start page");
            // The default page asks its three-way question.
            if (c.page[0])
                d.Ui([&] {
                    f->PageContainer->pagePath = c.page;
                    return 0;
                });
            d.KeyLater(KeyTarget(d, f), Qt::Key_F4, Qt::AltModifier);
            QMessageBox* box = nullptr;
            ASSERT_TRUE(d.WaitFor("the close question", [&] {
                return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            }));
            EXPECT_EQ(d.Ui([&] { return box->buttons().size(); }), c.page[0] ? 3 : 2);
            // The window system closes the main window: its close event, as the platform delivers it.
            d.Ui([&] {
                QMetaObject::invokeMethod(
                    qApp,
                    [f] {
                        QCloseEvent close;
                        QSpontaneKeyEvent::setSpontaneous(&close);
                        QApplication::sendEvent(f->windowHandle(), &close);
                    },
                    Qt::QueuedConnection);
                return 0;
            });
            Settle(d);
            d.Sleep(300);
            ASSERT_TRUE(e2e::ProgramAlive()) << "the program ended under its close question";
            EXPECT_EQ(d.Ui([] { return QApplication::activeModalWidget(); }), box) << "the question went";
            ASSERT_TRUE(AnswerTheBox(d, c.stay));
            Settle(d);
            ASSERT_TRUE(e2e::ProgramAlive()) << "the answer to stay ended the program";
            EXPECT_TRUE(d.Ui([&] { return f->isVisible(); }));
        }
    });
}

// The X server ends under the program (killed; Qt reads "The X11 connection broke" and ends the process at
// once): what an exit saves is saved all the same. The first run splits a page of the user's (自动保存页面
// is on) with the quote board on, notes the page file as it was and kills the X server; the program ends
// with Qt's status 1. The second run finds the split page, the settings and the open page noted.
E2E_TEST_RUNS(ProgramEnd, TheXServerGoneSavesWhatAnExitSaves, 2) {
    const std::string notes = "e2e-page-before";
    if (e2e::RunNumber() == 1) {
        e2e::Session s;
        const std::string note = s.ReadFile(notes);
        const size_t eol = note.find('\n');
        ASSERT_NE(eol, std::string::npos) << "the first run left no note";
        const std::string pageFile = note.substr(0, eol);
        EXPECT_NE(ReadNative(pageFile), note.substr(eol + 1)) << "the split page was not saved";
        const std::string settings = s.ReadFile("user/Setting.ini");
        EXPECT_NE(settings.find("WndPos="), std::string::npos) << settings;
        EXPECT_NE(settings.find("QuoteBoard=1"), std::string::npos) << settings;
        EXPECT_FALSE(s.ReadFile("user/LP3.DAT").empty()) << "the open page was not noted";
        EXPECT_FALSE(s.ReadFile("user/ALARM.SET").empty()) << "the alarm added was not saved";
        return;
    }
    e2e::Session s({.chinaTime = kDaySession, .xDisplay = true});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        e2e::frame::SavePageAs(d, f, "我的页面");
        if (::testing::Test::HasFatalFailure()) return;
        const std::string pageFile = d.Ui([&] {
            return std::filesystem::absolute(plat::ResolvePath(f->PageContainer->pagePath)).string();
        });
        const std::string pageSaved = ReadNative(pageFile);
        ASSERT_FALSE(pageSaved.empty()) << pageFile;
        s.WriteFile(notes, pageFile + "\n" + pageSaved);
        std::filesystem::remove(s.Path("user/LP3.DAT"));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "视图", "报价排(&Q)"}));
        ASSERT_TRUE(d.WaitFor("the quote board on", [&] { return f->Q1->isChecked(); }));
        const int panes = d.Ui([&] { return f->PageContainer->panes.GetCount(); });
        ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "竖切(&V)"}));
        ASSERT_TRUE(
            d.WaitFor("the page split", [&] { return f->PageContainer->panes.GetCount() == panes + 1; }));
        // A price alarm added through the alarm list (kept in memory until an exit or a firing saves it).
        std::filesystem::remove(s.Path("user/ALARM.SET"));
        TAlartfm* form = e2e::alarms::OpenAlarmList(d, f);
        ASSERT_NE(form, nullptr);
        TModifyAlert* dlg = e2e::alarms::AddThroughTheAlarmList(d, form, e2e::trading::FirstContract(s, "cu"));
        ASSERT_NE(dlg, nullptr);
        d.Click(dlg->CheckBox[0]);
        d.Type(dlg->Edit[0], "99999");
        d.ClickLater(dlg->Button1);
        ASSERT_TRUE(d.WaitFor("the alarm in the list", [] { return g_Alarm && g_Alarm->Count() == 1; }));
        d.Key(form->BaseGrid, Qt::Key_Escape);
        e2e::ExpectTheProgramToExit(1);
        e2e::EndTheDisplay();
        // The program ends with the display; were it still running, the run would fail here.
        EXPECT_TRUE(Ended(d)) << "the program did not end when its X server did";
    });
}
