// End-to-end: the dialogs the login window opens — 服务器测速 from the 测速 link, 网络设置 from 配置 and
// 新增服务器 from its 添加 — are on the screen with their content: the screen's image where each dialog
// stands is not a black rectangle, and it shows the dialog as the dialog itself paints it.
#include "E2eHarness.h"
#include "network/gui/Clntrght.h"
#include "network/gui/Quotenetwork.h"
#include "network/gui/Srvspdtestdialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <string>

namespace {

QPushButton* ButtonWithText(QWidget* in, const char* text) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->isVisible() && b->text().remove(' ') == QString::fromUtf8(text)) return b;
    return nullptr;
}

// The screen's image where the window stands (UI thread).
QImage OnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect r = w->frameGeometry();
    return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// Share of pixels that are black, and of pixels that match the dialog's own image at the same place.
struct Likeness {
    double black = 1, same = 0;
};

Likeness Compare(const QImage& screen, const QImage& own, QPoint ownAt) {
    Likeness l;
    if (screen.isNull() || own.isNull()) return l;
    int total = 0, black = 0, same = 0;
    for (int y = 0; y < own.height(); y += 3)
        for (int x = 0; x < own.width(); x += 3) {
            const QPoint p = QPoint(x, y) + ownAt;
            if (!screen.rect().contains(p)) continue;
            const QRgb s = screen.pixel(p) & 0xFFFFFF;
            ++total;
            black += s == 0;
            same += s == (own.pixel(x, y) & 0xFFFFFF);
        }
    if (total == 0) return l;
    l.black = static_cast<double>(black) / total;
    l.same = static_cast<double>(same) / total;
    return l;
}

template <class T> T* WaitModal(e2e::Driver& d, const std::string& what) {
    T* w = nullptr;
    d.WaitFor(what, [&] { return (w = dynamic_cast<T*>(QApplication::activeModalWidget())) && w->isVisible(); });
    return w;
}

// The dialog closed with Esc: it may be gone at once (a dialog on the stack of the code that opened it).
void CloseWithEscape(e2e::Driver& d, QWidget* dialog, const std::string& what) {
    QPointer<QWidget> guard = d.Ui([&] { return QPointer<QWidget>(dialog); });
    d.Key(dialog, Qt::Key_Escape);
    EXPECT_TRUE(d.WaitFor(what + " closed", [&] { return guard.isNull() || !guard->isVisible(); }));
}

// The dialog is on the screen as it paints itself: waits (bounded) for the screen to show it.
void ExpectOnScreen(e2e::Driver& d, QWidget* dialog, const std::string& shot) {
    Likeness l;
    const bool shown = d.WaitFor(
        shot + " on the screen",
        [&] {
            l = d.Ui([&] {
                const QImage own = dialog->grab().toImage();
                const QPoint at = dialog->mapToGlobal(QPoint(0, 0)) - dialog->frameGeometry().topLeft();
                return Compare(OnScreen(dialog), own, at);
            });
            return l.black < 0.2 && l.same > 0.8;
        },
        10000);
    EXPECT_TRUE(shown) << shot << ": " << l.black * 100 << "% black, " << l.same * 100
                       << "% as the dialog paints itself";
    d.Ui([&] { return OnScreen(dialog).save(QString::fromStdString(e2e::ShotsFolder() + "/" + shot + ".png")); });
}

} // namespace

E2E_TEST(LoginDialogsE2e, SpeedTestNetworkSettingsAndNewServerPaintOnTheScreen) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TClientRight* login = nullptr;
        ASSERT_TRUE(d.WaitFor("the login window", [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) login = l;
            return login != nullptr;
        }));
        ASSERT_TRUE(d.WaitFor("the login window's controls", [&] { return login->LoginEnabled(); }));

        // 测速: the speed test of the listed servers.
        d.ClickLater(d.Ui([&] { return ButtonWithText(login, "测速"); }));
        auto* speed = WaitModal<TSrvSpdTestDlg>(d, "the speed test");
        ASSERT_NE(speed, nullptr);
        ExpectOnScreen(d, speed, "login_speed_test_on_screen");
        CloseWithEscape(d, speed, "the speed test");

        // 配置: the network settings, and its 添加 the new-server form.
        d.ClickLater(d.Ui([&] { return ButtonWithText(login, "配置"); }));
        auto* network = WaitModal<TQuoteNetworkDlg>(d, "the network settings");
        ASSERT_NE(network, nullptr);
        ExpectOnScreen(d, network, "login_network_settings_on_screen");
        d.ClickLater(d.Ui([&] { return ButtonWithText(network, "添加"); }));
        auto* add = WaitModal<TForm_AddSrv>(d, "the new-server form");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(d.Ui([&] { return add->windowTitle(); }), QStringLiteral("新增服务器"));
        ExpectOnScreen(d, add, "login_new_server_on_screen");
        CloseWithEscape(d, add, "the new-server form");
        CloseWithEscape(d, network, "the network settings");
    });
}
