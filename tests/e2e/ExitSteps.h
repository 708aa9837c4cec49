// Leaving the program as a user does: 系统 > 退出系统 and the close question answered.
#pragma once

#include "E2eHarness.h"

#include "mainframe/Mainform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace e2e {

// Chooses 退出系统, answers the close question so that the program ends (是 to "退出…？"; on the default page,
// whose question offers to save it, 否) and waits for the program to end; a failure when it does not.
inline void ExitProgram(Driver& d, TMFrame* frame) {
    ASSERT_TRUE(d.ChooseMenuItem(frame, {"系统", "退出系统"}));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(d.WaitFor("the close question", [&] {
        return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr;
    }));
    QWidget* button = d.Ui([&]() -> QWidget* {
        const QMessageBox::ButtonRole answer =
            box->buttons().size() == 3 ? QMessageBox::NoRole : QMessageBox::YesRole;
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == answer) return b;
        return nullptr;
    });
    ASSERT_NE(button, nullptr);
    d.ClickLater(button);
    for (int i = 0; i < 600 && ProgramAlive(); ++i)
        d.Sleep(100);
    EXPECT_FALSE(ProgramAlive()) << "the program did not end after 退出系统";
}

} // namespace e2e
