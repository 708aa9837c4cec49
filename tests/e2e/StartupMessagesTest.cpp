// Messages raised while the program starts, as a user meets them: the box of a damaged file comes up over
// the login window, owned by it, drawn readably, and the login goes on once it is closed; a box up when a
// message window that stays on top (系统消息) comes up stays above it, so the user can close both.
#include "E2eHarness.h"
#include "OnScreen.h"

#include "info/Qqmsg.h"
#include "mainframe/Mainform.h"
#include "network/gui/Clntrght.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <regex>
#include <set>
#include <string>

namespace {

constexpr int kDaySession = 100500;

QMessageBox* BoxTelling(e2e::Driver& d, const std::string& file) {
    return d.Find<QMessageBox>([&](QMessageBox* b) { return b->text().contains(QString::fromStdString(file)); });
}

// What the window shows of the box holds its words: many colours, and far from all of them dark (a box
// that is not drawn shows black).
bool Readable(const QImage& shown) {
    if (shown.isNull()) return false;
    std::set<QRgb> colours;
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            colours.insert(c.rgb());
            dark += c.lightness() < 60;
        }
    return colours.size() > 8 && dark < shown.width() * shown.height() / 2;
}

// The window with the box laid over it where it stands, as the screen shows them.
QImage WindowWithBox(QWidget* window, QWidget* box) {
    QImage image = window->grab().toImage();
    QPainter p(&image);
    p.drawImage(box->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), e2e::OnScreen(box));
    return image;
}

} // namespace

E2E_TEST(StartupMessages, ADamagedFileIsToldReadablyOverTheLoginWindowAndTheLoginGoesOn) {
    e2e::Session s({.chinaTime = kDaySession});
    s.WriteFile("user/qzindexu.dat", "no indicator library at all");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        QMessageBox* box = nullptr;
        ASSERT_TRUE(d.WaitFor("the damaged indicators told", [&] { return (box = BoxTelling(d, "qzindexu.dat")); },
                              60000));
        TClientRight* login = d.Find<TClientRight>();
        ASSERT_NE(login, nullptr) << "the box comes up while the login window is shown";
        // Owned by the login window, on top, and drawn: what the window shows holds the words.
        EXPECT_EQ(d.Ui([&] { return box->parentWidget() ? box->parentWidget()->window() : nullptr; }),
                  static_cast<QWidget*>(login));
        EXPECT_TRUE(d.Ui([&] { return bool(box->windowFlags() & Qt::WindowStaysOnTopHint); }));
        EXPECT_TRUE(d.WaitFor("the box drawn readably", [&] { return Readable(e2e::OnScreen(box)); }));
        const QImage shot = d.Ui([&] { return WindowWithBox(login, box); });
        shot.save(QString::fromStdString(e2e::ShotsFolder() + "/startup_box_over_login.png"));
        // Closed, the login goes on.
        const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
        d.Click(d.Ui([&] { return box->buttons().value(0); }));
        ASSERT_TRUE(d.WaitFor("the box closed", [&] { return held.isNull() || !held->isVisible(); }));
        d.Login("demo", "demo123");
        EXPECT_NE(d.WaitForFrame(), nullptr);
    });
}

E2E_TEST(StartupMessages, ABoxStaysAboveTheSystemMessageWindowAndBothClose) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("\\[Parameter\\]"), "[Parameter]\nEnableWebMsg=1");
    });
    s.WriteFile("user/ALARM.SET", "QZAS99 no alarms at all");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        QMessageBox* box = nullptr;
        TSysMsgDlg* messages = nullptr;
        ASSERT_TRUE(d.WaitFor(
            "the damaged alarms told and the system messages shown",
            [&] {
                box = BoxTelling(d, "ALARM.SET");
                // A first run's message window is the welcome; later runs show the system messages.
                messages = d.Find<TSysMsgDlg>([](TSysMsgDlg* w) {
                    return w->isVisible() && (w->windowTitle() == "系统消息" || w->windowTitle() == "欢迎使用");
                });
                return box && messages;
            },
            90000));
        // Whichever came first, the box is the window in front, above the window that stays on top.
        EXPECT_TRUE(d.WaitFor("the box in front", [&] { return QApplication::activeWindow() == box; }));
        EXPECT_TRUE(d.Ui([&] { return box->parentWidget() != nullptr; })) << "the box has its owner";
        EXPECT_TRUE(d.Ui([&] { return bool(box->windowFlags() & Qt::WindowStaysOnTopHint); }));
        EXPECT_TRUE(d.WaitFor("the box drawn readably", [&] { return Readable(e2e::OnScreen(box)); }));
        const QImage shot = d.Ui([&] { return WindowWithBox(messages, box); });
        shot.save(QString::fromStdString(e2e::ShotsFolder() + "/startup_box_over_system_messages.png"));
        // The box answered, the system messages close with their 关闭.
        const QPointer<QMessageBox> held = d.Ui([&] { return QPointer<QMessageBox>(box); });
        d.Click(d.Ui([&] { return box->buttons().value(0); }));
        ASSERT_TRUE(d.WaitFor("the box closed", [&] { return held.isNull() || !held->isVisible(); }));
        // 关闭: the welcome turns into the system messages first, which the next 关闭 closes.
        auto shown = [&] { return d.Find<TSysMsgDlg>([](TSysMsgDlg* w) { return w->isVisible(); }); };
        for (int i = 0; i < 2 && shown(); ++i) {
            TSysMsgDlg* w = shown();
            d.Click(w->Button1);
            d.WaitFor("the message window answered", [&] {
                TSysMsgDlg* now = shown();
                return !now || now->windowTitle() == "系统消息";
            });
        }
        EXPECT_TRUE(d.WaitFor("the system messages closed", [&] { return shown() == nullptr; }));
    });
}
