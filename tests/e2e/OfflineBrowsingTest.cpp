// End-to-end: 脱机浏览 from the login window on a folder whose market table cannot be read (no
// cfg/mkinfo.cfg: nothing was ever downloaded) tells "初始化数据失败。  " after the offline warning and
// ends the program, instead of opening a frame with no market to browse.
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "mainframe/Mainform.h"
#include "marketdata/MarketData.h"
#include "network/gui/Clntrght.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

TClientRight* LoginWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) return l;
    return nullptr;
}

QPushButton* Button(QWidget* in, const char* caption) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(' ') == QString::fromUtf8(caption)) return b;
    return nullptr;
}

} // namespace

E2E_TEST(OfflineBrowsing, NoMarketTableToBrowseIsToldAndEndsTheProgram) {
    e2e::Session s;
    std::filesystem::remove(s.Path("cfg/mkinfo.cfg"));
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        QPushButton* offline = d.Ui([] { return Button(LoginWindow(), "脱机浏览"); });
        ASSERT_NE(offline, nullptr);
        d.ClickLater(offline);
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the offline warning", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }));
        EXPECT_EQ(d.Ui([&] { return box->text().toStdString(); }), "脱机浏览时不会显示即时数据。  ");
        d.ClickLater(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
        // The local data's own warnings (what could not be read) may come first; each is answered.
        QMessageBox* failed = nullptr;
        std::vector<std::string> warnings;
        ASSERT_TRUE(d.WaitFor("the failure told", [&] {
            failed = d.Find<QMessageBox>(
                [](QMessageBox* b) { return b->isVisible() && b->text() == QStringLiteral("初始化数据失败。  "); });
            if (failed) return true;
            if (QMessageBox* other = d.Find<QMessageBox>([](QMessageBox* b) { return b->isVisible(); });
                other && !other->buttons().isEmpty()) {
                warnings.push_back(other->text().toStdString());
                QTimer::singleShot(0, other->buttons().front(), &QAbstractButton::click);
            }
            return false;
        })) << "boxes answered before it: " << warnings.size();
        for (const std::string& w : warnings) std::printf("e2e: answered the warning \"%s\"\n", w.c_str());
        EXPECT_EQ(d.Ui([&] { return failed->windowTitle().toStdString(); }), "提示");
        d.ClickLater(d.Ui([&] { return static_cast<QWidget*>(failed->buttons().front()); }));
        // The program ends by itself; no frame is shown meanwhile.
        bool frameShown = false;
        for (int i = 0; i < 600 && e2e::ProgramAlive(); ++i) {
            try {
                frameShown = frameShown || d.Ui([] {
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (dynamic_cast<TMFrame*>(w) && w->isVisible()) return true;
                    return false;
                });
            } catch (const std::exception&) {
                break; // ended meanwhile
            }
            d.Sleep(50);
        }
        EXPECT_FALSE(e2e::ProgramAlive());
        EXPECT_FALSE(frameShown);
    });
}

// A name table cut inside a record: offline browsing tells what it skipped in the user's language,
// then browses what was read.
E2E_TEST(OfflineBrowsing, DamagedLocalDataIsToldInChineseAndTheRestBrowsed) {
    e2e::Session s;
    s.WriteFile("user/data/SQS/nametbl.qz", s.ReadFile("user/data/SQS/nametbl.qz") + "abc");
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        QPushButton* offline = d.Ui([] { return Button(LoginWindow(), "脱机浏览"); });
        ASSERT_NE(offline, nullptr);
        d.ClickLater(offline);
        // The offline warning, then the list of what was skipped.
        std::string skipped;
        for (int boxes = 0; boxes < 4 && skipped.empty(); ++boxes) {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(d.WaitFor("a box", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }));
            const std::string text = d.Ui([&] { return box->text().toStdString(); });
            if (text.find("本地行情数据有误") != std::string::npos) skipped = text;
            // This box closes; the next may come at once (one box at a time).
            const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
            d.ClickLater(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
            d.WaitFor("the box closed", [&] { return d.Ui([&] { return held.isNull() || !held->isVisible(); }); });
        }
        EXPECT_NE(skipped.find("SQS：代码表以不完整的记录结束"), std::string::npos) << skipped;
        EXPECT_EQ(skipped.find("name table"), std::string::npos) << skipped;
        EXPECT_NE(d.WaitForFrame(), nullptr);
    });
}

// A market table that is garbage: offline browsing tells it and shows the page with no market to resolve
// its quote lists' blocks by. The quit writes no page from that state, so the page's quote lists keep
// their tabs for the start that has its markets again.
E2E_TEST(OfflineBrowsing, APageShownWithoutItsMarketsIsNotSavedOverAtTheQuit) {
    e2e::Session s;
    std::string garbage;
    for (int i = 0; i < 700; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 251);
    s.WriteFile("cfg/mkinfo.cfg", garbage);
    // Every page file, as the start finds it.
    auto pages = [&] {
        std::map<std::string, std::string> out;
        for (const char* folder : {"cfg", "user"})
            for (const auto& e : std::filesystem::directory_iterator(s.Path(folder)))
                if (e.path().extension() == ".qpg")
                    out[std::string(folder) + "/" + e.path().filename().string()] =
                        s.ReadFile(std::string(folder) + "/" + e.path().filename().string());
        return out;
    };
    const auto before = pages();
    ASSERT_FALSE(before.empty());
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] { return LoginWindow() != nullptr; }));
        QPushButton* offline = d.Ui([] { return Button(LoginWindow(), "脱机浏览"); });
        ASSERT_NE(offline, nullptr);
        d.ClickLater(offline);
        std::string skipped;
        for (int boxes = 0; boxes < 4 && skipped.empty(); ++boxes) {
            QMessageBox* box = nullptr;
            ASSERT_TRUE(d.WaitFor("a box", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }));
            const std::string text = d.Ui([&] { return box->text().toStdString(); });
            if (text.find("本地行情数据有误") != std::string::npos) skipped = text;
            // This box closes; the next may come at once (one box at a time).
            const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
            d.ClickLater(d.Ui([&] { return static_cast<QWidget*>(box->buttons().front()); }));
            d.WaitFor("the box closed", [&] { return d.Ui([&] { return held.isNull() || !held->isVisible(); }); });
        }
        EXPECT_NE(skipped.find("mkinfo.cfg"), std::string::npos) << skipped;
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(d.Ui([] { return GetMarketCount(); }), 0);
        // A pop-up the page's lists may have opened is closed first, as the user's click on the menu does.
        d.Sleep(1000);
        d.Ui([] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            return 0;
        });
        e2e::frame::QuitThroughTheMenu(d, f);
    });
    EXPECT_EQ(pages(), before);
}
