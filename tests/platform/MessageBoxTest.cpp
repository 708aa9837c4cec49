// Message boxes: the hook answers for tests; a real box returns the pressed button.
#include "platform/MessageBox.h"
#include "platform/UiThread.h"
#include "platform/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QPalette>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageBoxTest, HookAnswersWithoutShowingABox) {
    std::string seenText, seenTitle;
    uint32_t seenStyle = 0;
    plat::SetMessageBoxHook([&](const std::string& text, const std::string& title, uint32_t style) {
        seenText = text;
        seenTitle = title;
        seenStyle = style;
        return plat::IDNO;
    });
    EXPECT_EQ(plat::MessageBox(0, "是否重新连接？", plat::kTitleError, plat::MB_YESNO | plat::MB_ICONERROR),
              plat::IDNO);
    plat::SetMessageBoxHook({});
    EXPECT_EQ(seenText, "是否重新连接？");
    EXPECT_EQ(seenTitle, "错误");
    EXPECT_EQ(seenStyle, static_cast<uint32_t>(plat::MB_YESNO | plat::MB_ICONERROR));
}

TEST(MessageBoxTest, RealBoxShowsTitleAndReturnsPressedButton) {
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            if (b->text().startsWith(QString::fromUtf8("是"))) b->click();
    });
    EXPECT_EQ(plat::MessageBox(0, "text", plat::kTitleWarning,
                               plat::MB_YESNO | plat::MB_ICONWARNING | plat::MB_TOPMOST),
              plat::IDYES);
    EXPECT_EQ(title, QString::fromUtf8("警告"));
    EXPECT_EQ(icon, QMessageBox::Warning);
}

// A worker's box goes up on the UI thread: one that only tells lets the worker go on at once, a question
// waits for the user's answer there.
TEST(MessageBoxTest, AWorkersBoxIsShownByTheUiThread) {
    struct Case {
        uint32_t style;
        const char* press;
        int answer;
    };
    for (const Case c : {Case{plat::MB_OK | plat::MB_ICONERROR, "确定", plat::IDOK},
                         Case{plat::MB_YESNO | plat::MB_ICONQUESTION, "否", plat::IDNO}}) {
        std::atomic<int> result{-1};
        std::atomic<bool> done{false};
        QString seen;
        bool seenOnUiThread = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = box->text();
            seenOnUiThread = box->thread() == QApplication::instance()->thread();
            for (QAbstractButton* b : box->buttons())
                if (b->text().startsWith(QString::fromUtf8(c.press))) b->click();
        });
        poll.start(20);
        std::thread worker([&] {
            result = plat::MessageBox(0, "保存指标时出现错误：打开文件失败。  ", plat::kTitleError, c.style);
            done = true;
        });
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (done && !seen.isEmpty()) loop.quit();
        });
        tick.start(10);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        worker.join();
        EXPECT_EQ(result.load(), c.answer) << c.press;
        EXPECT_EQ(seen, QString::fromUtf8("保存指标时出现错误：打开文件失败。  ")) << c.press;
        EXPECT_TRUE(seenOnUiThread) << c.press;
    }
}

// What a worker hands to the UI thread runs there, in the order handed over, with what the worker made
// (under the thread sanitizer: no report), and the worker goes on without waiting.
TEST(UiThreadTest, WhatAWorkerHandsOverRunsOnTheUiThreadInItsOrder) {
    constexpr int kCount = 200;
    std::vector<std::string> ran; // the UI thread's only
    bool allOnUiThread = true;
    std::atomic<bool> handedOver{false};
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i)
            plat::PostToUiThread([&, text = std::to_string(i) + std::string(64, 'x')] {
                allOnUiThread =
                    allOnUiThread && QThread::currentThread() == QApplication::instance()->thread();
                ran.push_back(text);
            });
        handedOver = true;
    });
    worker.join();
    EXPECT_TRUE(handedOver.load());
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (ran.size() == kCount) loop.quit();
    });
    tick.start(10);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(ran.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(ran[i], std::to_string(i) + std::string(64, 'x'));
    EXPECT_TRUE(allOnUiThread);
}

// A box over a window that wears its own colours (the login window's dark ground) is drawn in the
// program's own colours: its text stands on the light ground of every box.
TEST(MessageBoxTest, ABoxDoesNotWearItsOwnersColours) {
    QWidget owner;
    QPalette dark = owner.palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 0));
    dark.setColor(QPalette::WindowText, QColor(0, 0, 0));
    owner.setPalette(dark);
    owner.resize(300, 200);
    owner.show();
    const plat::WndHandle handle = plat::AttachWidget(&owner);
    QColor ground;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ground = box->grab().toImage().pixelColor(3, 3);
        for (QAbstractButton* b : box->buttons()) b->click();
    });
    plat::MessageBox(handle, "文件已损坏。", plat::kTitleWarning, plat::MB_OK | plat::MB_ICONWARNING);
    ASSERT_TRUE(ground.isValid());
    EXPECT_EQ(ground, QApplication::palette("QMessageBox").color(QPalette::Window)) << ground.name().toStdString();
}

} // namespace
