// End-to-end: the dialogs the login window opens — 服务器测速 from the 测速 link, 网络设置 from 配置 and
// 新增服务器 from its 添加 — are on the screen with their content: the screen's image where each dialog
// stands is not a black rectangle, and it shows the dialog as the dialog itself paints it.
#include "E2eHarness.h"
#include "FrameSteps.h"
#include "mainframe/Mainform.h"
#include "marketdata/StockLookup.h"
#include "network/LoginThread.h"
#include "network/RequestQueue.h"
#include "network/gui/Clntrght.h"
#include "network/gui/Quotenetwork.h"
#include "network/gui/Srvspdtestdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QLineEdit>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
        // Esc leaves it up (the test runs on); 确定 closes it.
        d.Key(speed, Qt::Key_Escape);
        EXPECT_TRUE(d.Ui([&] { return speed->isVisible(); })) << "Esc closed the speed test";
        ASSERT_TRUE(d.WaitFor("确定 enabled", [&] { return ButtonWithText(speed, "确定") != nullptr &&
                                                              ButtonWithText(speed, "确定")->isEnabled(); }, 30000));
        {
            QPointer<QWidget> guard = d.Ui([&] { return QPointer<QWidget>(speed); });
            d.Click(d.Ui([&] { return ButtonWithText(speed, "确定"); }));
            EXPECT_TRUE(d.WaitFor("the speed test closed", [&] { return guard.isNull() || !guard->isVisible(); }));
        }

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

namespace {

TClientRight* LoginWindow(e2e::Driver& d) {
    TClientRight* login = nullptr;
    d.WaitFor("the login window", [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = dynamic_cast<TClientRight*>(w); l && l->isVisible()) login = l;
        return login != nullptr && login->LoginEnabled();
    });
    return login;
}

// The image buttons along the top edge of the window, from left to right (settings, offline browsing,
// minimise, close) (UI thread).
std::vector<QPushButton*> TopButtons(TClientRight* login) {
    std::vector<QPushButton*> out;
    for (QPushButton* b : login->findChildren<QPushButton*>())
        if (b->isVisible() && b->y() < 30) out.push_back(b);
    std::sort(out.begin(), out.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return out;
}

// Where the picture's pixels differ from the control's face in the picture's own area, leaving out the
// middle band (from `from` to `to` across) where the control writes its caption over it; "" when none.
std::string PictureDiffers(const QImage& face, const QImage& picture, int from = 0, int to = 0) {
    if (picture.isNull()) return "no picture";
    const QImage f = face.convertToFormat(QImage::Format_RGB32), p = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < p.height() && y < f.height(); ++y)
        for (int x = 0; x < p.width() && x < f.width(); ++x) {
            if (x >= from && x < to) continue;
            if ((f.pixel(x, y) & 0xFFFFFF) != (p.pixel(x, y) & 0xFFFFFF))
                return "at " + std::to_string(x) + "," + std::to_string(y);
        }
    return "";
}

} // namespace

// The login window draws its buttons, check boxes and edits from the image lists of the program folder's
// images\login (ImgList<k>_<i>.bmp): the login button, the settings and offline buttons, minimise,
// close, both check boxes and both edits show their pictures, with the captions over them.
E2E_TEST(LoginDialogsE2e, TheLoginWindowDrawsItsControlsFromItsImageLists) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TClientRight* login = LoginWindow(d);
        ASSERT_NE(login, nullptr);
        auto picture = [&](int list, int index) {
            return QImage(QString::fromStdString(
                s.Path("bin/images/login/ImgList" + std::to_string(list) + "_" + std::to_string(index) + ".bmp")));
        };
        d.SaveShot(login, "login_window");

        QPushButton* button = d.Ui([&] { return ButtonWithText(login, "登录"); });
        ASSERT_NE(button, nullptr);
        const int w = d.Ui([&] { return button->width(); });
        EXPECT_EQ(PictureDiffers(d.Grab(button), picture(1, 0), w / 4, w * 3 / 4), "") << "the login button";

        const std::vector<QPushButton*> top = d.Ui([&] { return TopButtons(login); });
        ASSERT_EQ(top.size(), 4u) << "settings, offline, minimise and close along the top";
        const std::pair<int, int> pictures[4] = {{2, 0}, {2, 3}, {3, 0}, {4, 0}};
        const char* names[4] = {"settings", "offline", "minimise", "close"};
        for (int i = 0; i < 4; ++i) {
            const int bw = d.Ui([&] { return top[i]->width(); });
            const bool captioned = d.Ui([&] { return !top[i]->text().isEmpty(); });
            EXPECT_EQ(PictureDiffers(d.Grab(top[i]), picture(pictures[i].first, pictures[i].second),
                                     captioned ? 4 : 0, captioned ? bw - 4 : 0),
                      "")
                << names[i];
        }
        EXPECT_EQ(d.Ui([&] { return ButtonWithText(login, "配置"); }), top[0]);
        EXPECT_EQ(d.Ui([&] { return ButtonWithText(login, "脱机浏览"); }), top[1]);

        for (const char* caption : {"记住登录名和密码", "更新证券市场代码"}) {
            QCheckBox* box = d.Ui([&] {
                QCheckBox* found = nullptr;
                for (QCheckBox* b : login->findChildren<QCheckBox*>())
                    if (b->text() == QString::fromUtf8(caption)) found = b;
                return found;
            });
            ASSERT_NE(box, nullptr) << caption;
            const bool checked = d.Ui([&] { return box->isChecked(); });
            EXPECT_EQ(PictureDiffers(d.Grab(box), picture(5, checked ? 2 : 0)), "") << caption;
        }

        const std::vector<QLineEdit*> edits = d.Ui([&] {
            std::vector<QLineEdit*> out;
            for (QLineEdit* e : login->findChildren<QLineEdit*>())
                if (e->isVisible()) out.push_back(e);
            return out;
        });
        ASSERT_GE(edits.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const bool focused = d.Ui([&] { return edits[i]->hasFocus(); });
            const int ew = d.Ui([&] { return edits[i]->width(); });
            // The text runs from the left: the picture shows in the right half.
            EXPECT_EQ(PictureDiffers(d.Grab(edits[i]), picture(6, focused ? 3 : 0), 0, ew / 2), "")
                << (i == 0 ? "the user name" : "the password");
        }
    });
}

// A picture file that is empty is skipped: the login button, whose list then lacks a picture, keeps the
// pack's own look, while the other controls show their pictures.
E2E_TEST(LoginDialogsE2e, AnEmptyPictureLeavesItsButtonInThePacksOwnLook) {
    e2e::Session s({.chinaTime = 101500});
    s.WriteFile("bin/images/login/ImgList1_1.bmp", "");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        TClientRight* login = LoginWindow(d);
        ASSERT_NE(login, nullptr);
        QPushButton* button = d.Ui([&] { return ButtonWithText(login, "登录"); });
        ASSERT_NE(button, nullptr);
        // The pack's button: its dark blue border along the top.
        const QImage face = d.Grab(button).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(face.pixel(face.width() / 2, 1) & 0xFFFFFF, qRgb(0, 60, 116) & 0xFFFFFF)
            << d.SaveShot(login, "login_window_without_a_picture");
        const std::vector<QPushButton*> top = d.Ui([&] { return TopButtons(login); });
        ASSERT_EQ(top.size(), 4u);
        const QImage close(QString::fromStdString(s.Path("bin/images/login/ImgList4_0.bmp")));
        EXPECT_EQ(PictureDiffers(d.Grab(top[3]), close), "") << "the close button";
    });
}

namespace {

// The server names a newer version than the program's (no version.txt: version 0): the login asks before it
// starts the updater. Yes: the updater is missing here, so the login says so in its box and goes on; No:
// nothing is started and the login goes on without a box.
void AnswerTheUpdateQuestion(bool yes) {
    e2e::Session s({.chinaTime = 101500});
    s.EditFile("bin/infoserver.ini", [](std::string t) {
        const size_t at = t.find("NewestVersion=0");
        return at == std::string::npos ? t : t.replace(at, 15, "NewestVersion=99999999");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        QMessageBox* question = WaitModal<QMessageBox>(d, "the question about the newer version");
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(d.Ui([&] { return question->text().toStdString(); }),
                  "服务器上有新版本的客户端软件，是否现在启动自动升级程序？  ");
        QWidget* answer = d.Ui([&]() -> QWidget* {
            for (QAbstractButton* b : question->buttons())
                if (question->buttonRole(b) == (yes ? QMessageBox::YesRole : QMessageBox::NoRole)) return b;
            return nullptr;
        });
        ASSERT_NE(answer, nullptr);
        d.ClickLater(answer);
        if (yes) {
            // The box stands on the main frame's window, not yet shown during the login.
            const QString told = QString::fromUtf8("客户端软件已更新，但无法启动自动升级程序。请稍后手动下载更新。  ");
            QMessageBox* box = nullptr;
            ASSERT_TRUE(d.WaitFor("the updater's box", [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == told) box = b;
                return box != nullptr;
            }));
            d.Ui([&] {
                box->accept();
                return 0;
            });
        }
        EXPECT_NE(d.WaitForFrame(), nullptr) << "the login went on";
        EXPECT_EQ(d.Ui([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }), nullptr);
    });
}

} // namespace

E2E_TEST(LoginDialogsE2e, ANewerVersionAskedYesTellsTheUpdaterIsMissing) {
    AnswerTheUpdateQuestion(true);
}

E2E_TEST(LoginDialogsE2e, ANewerVersionAskedNoGoesOnWithoutTheUpdater) {
    AnswerTheUpdateQuestion(false);
}

namespace {

// The box the program has up over the login window: the modal message box with the caption (null while
// none is up) (UI thread).
QMessageBox* BoxWithCaption(const char* caption) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->windowTitle() == QString::fromUtf8(caption) ? box : nullptr;
}

} // namespace

// On an X server (Xvfb, no window manager) the message boxes raised over the login window are on the screen
// as they paint themselves: the root window's image where the box stands shows the box, not a black
// rectangle: 登录失败 (a password the account library refuses) and 最后一台服务器 (换台 past the last
// server of the list). The screen is read as one image of the root window. (xwd -root is no witness here:
// it reads a window that lies wholly inside another window with the same colormap (every Qt window of a
// process shares one of its own) from the lower window, whose covered part the X server returns black.)
E2E_TEST(LoginDialogsE2e, BoxesOverTheLoginWindowAreOnTheXScreen) {
    e2e::Session s({.chinaTime = 101500, .xDisplay = true});
    {
        std::error_code ec;
        std::filesystem::copy_file(s.Path("optional/RVAccountDll.so"), s.Path("bin/RVAccountDll.so"),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << "the staged folder has no account library: " << ec.message();
    }
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        struct Raise {
            const char* caption;
            const char* shot;
            std::function<void(TClientRight*)> raise;
        };
        const std::vector<Raise> boxes = {
            {"登录失败", "login_failed_box_on_the_x_screen",
             [&](TClientRight*) {
                 if (QPushButton* login = d.TypeLogin("demo", "not-the-password")) d.ClickLater(login);
             }},
            {"信息", "last_server_box_on_the_x_screen",
             [&](TClientRight* login) {
                 QPushButton* change = d.Ui([&] { return ButtonWithText(login, "换台"); });
                 ASSERT_NE(change, nullptr);
                 // Each press selects the next server; the press after the last tells so.
                 for (int i = 0; i < 8 && !d.Ui([] { return BoxWithCaption("信息") != nullptr; }); ++i) {
                     const int row = d.Ui([&] { return login->SelectedRow(); });
                     d.ClickLater(change);
                     d.WaitFor("the next server or the box", [&] {
                         return BoxWithCaption("信息") != nullptr || login->SelectedRow() != row;
                     });
                 }
             }},
        };
        for (const Raise& r : boxes) {
            SCOPED_TRACE(r.caption);
            TClientRight* login = LoginWindow(d);
            ASSERT_NE(login, nullptr);
            r.raise(login);
            QMessageBox* box = nullptr;
            ASSERT_TRUE(d.WaitFor("the box over the login window",
                                  [&] { return (box = BoxWithCaption(r.caption)) != nullptr; }));
            EXPECT_TRUE(d.Ui([&] { return login->frameGeometry().contains(box->frameGeometry()); }))
                << "the box stands over the login window";
            ExpectOnScreen(d, box, r.shot);
            QPointer<QWidget> guard = d.Ui([&] { return QPointer<QWidget>(box); });
            d.Click(d.Ui([&] { return ButtonWithText(box, "确定"); }));
            EXPECT_TRUE(d.WaitFor("the box closed", [&] { return guard.isNull() || !guard->isVisible(); }));
        }
    });
}

// The login window a reconnect opens runs its speed test beside what the session logged in with: the
// account's rights stay as the server granted them while the test measures and after it.
E2E_TEST(LoginDialogsE2e, TheSpeedTestOfAReconnectLeavesTheAccountsRights) {
    e2e::Session s({.chinaTime = 101500});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* f = d.WaitForFrame();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(d.WaitFor("the links up", [] { return LinksUp(); }));
        auto shfeRight = [&] {
            return d.Ui([] {
                const int shfe = GetMarketIndex(2000);
                return shfe != 255 && HasMarketRight(shfe, 0);
            });
        };
        ASSERT_TRUE(shfeRight());
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "断开连接(&D)"}));
        EXPECT_EQ(e2e::frame::AnswerYes(d), "断开与服务器的连接？  ");
        ASSERT_TRUE(d.WaitFor("the links down", [] { return !LinksUp(); }));
        ASSERT_TRUE(d.ChooseMenuItem(f, {"系统", "连接主站(&C)"}));
        TClientRight* login = LoginWindow(d);
        ASSERT_NE(login, nullptr);
        d.ClickLater(d.Ui([&] { return ButtonWithText(login, "测速"); }));
        auto* speed = WaitModal<TSrvSpdTestDlg>(d, "the speed test");
        ASSERT_NE(speed, nullptr);
        ASSERT_TRUE(d.WaitFor(
            "确定 enabled",
            [&] {
                return ButtonWithText(speed, "确定") != nullptr && ButtonWithText(speed, "确定")->isEnabled();
            },
            30000));
        EXPECT_TRUE(shfeRight()) << "the speed test cleared the account's rights";
        {
            QPointer<QWidget> guard = d.Ui([&] { return QPointer<QWidget>(speed); });
            d.Click(d.Ui([&] { return ButtonWithText(speed, "确定"); }));
            EXPECT_TRUE(
                d.WaitFor("the speed test closed", [&] { return guard.isNull() || !guard->isVisible(); }));
        }
        EXPECT_TRUE(shfeRight()) << "the speed test cleared the account's rights";
        d.Login("demo", "demo123");
        EXPECT_TRUE(d.WaitFor(
            "the links up again", [] { return LinksUp(); }, 60000));
    });
}
