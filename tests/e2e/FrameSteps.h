// Steps of the end-to-end tests on the main frame: saving the page and leaving the program as a user does.
#pragma once

#include "E2eHarness.h"
#include "controls/Xpbutton.h"
#include "controls/Xpedit.h"
#include "mainframe/Mainform.h"
#include "views/Mvmain.h"
#include "views/Pagemanager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <string>

namespace e2e::frame {

// Waits for the question a command asks and clicks its 是 (queued: what follows may run a loop of its own
// or end the program); the question's text, empty (and a failure) when no question with 是 comes.
inline std::string AnswerYes(e2e::Driver& d) {
    QMessageBox* box = nullptr;
    if (!d.WaitFor("the question", [&] {
            return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
        }))
        return std::string();
    const std::string question = d.Ui([&] { return box->text().toStdString(); });
    QWidget* yes = d.Ui([&]() -> QWidget* {
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::YesRole) return b;
        return nullptr;
    });
    if (!yes) {
        ADD_FAILURE() << "the question has no 是: " << question;
        return std::string();
    }
    d.ClickLater(yes);
    return question;
}

// 系统 → 退出系统, its question answered 是; returns once the program has ended (a failure when it does not).
// With question, the question's text.
inline void QuitThroughTheMenu(e2e::Driver& d, TMFrame* f, std::string* question = nullptr) {
    ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "退出系统"}));
    const std::string asked = AnswerYes(d);
    ASSERT_FALSE(asked.empty());
    if (question) *question = asked;
    for (int i = 0; i < 600 && e2e::ProgramAlive(); ++i)
        d.Sleep(100);
    EXPECT_FALSE(e2e::ProgramAlive()) << "the program did not end after 退出系统";
}

// Saves the page with 保存页面 under a name of the user's: the page is the user's from then on.
inline void SavePageAs(e2e::Driver& d, TMFrame* f, const char* name) {
    ASSERT_TRUE(d.ChooseMenuItem(f, {"页面", "保存页面(&S)"}));
    TPageMngr* form = nullptr;
    ASSERT_TRUE(d.WaitFor("the save form", [&] { return (form = d.Find<TPageMngr>()) != nullptr; }));
    d.Ui([&] {
        form->Edit1->setText(QString::fromUtf8(name));
        return 0;
    });
    d.ClickLater(form->Button1);
    ASSERT_TRUE(d.WaitFor("the user's page written", [&] {
        return f->PageContainer->pagePath != "..\\cfg\\qzpage0.qpg" && QApplication::activeModalWidget() == nullptr;
    })) << d.Ui([&] { return f->PageContainer->pagePath; });
}

// Saves the page with 保存页面 under a name of the user's, then leaves the program with 退出系统.
inline void SavePageAndQuit(e2e::Driver& d, TMFrame* f, const char* name) {
    SavePageAs(d, f, name);
    if (::testing::Test::HasFatalFailure()) return;
    QuitThroughTheMenu(d, f);
}

} // namespace e2e::frame
