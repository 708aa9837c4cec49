// The trading panel's shell through the program: the trading server goes away under a logged-in panel,
// the user is warned, the splitter over the docked panel says the link is down, and once the server is
// back the panel logs in by itself and the notice goes; the floating panel is a window drawn by the panel
// that is moved by its title bar; the soft keyboard types the password of a real login; the stops kept
// from an earlier day wait on the confirmation page after the login, its buttons about the middle and its
// condition column following the list. The account's name and id stand in the positions container and go
// with the session; the trade parameters dialog limits its numbers on OK; leaving the program while logged
// in ends the day's trade log with the quote link going down.
#include "E2eHarness.h"
#include "ExitSteps.h"
#include "TradingSteps.h"
#include "../trading/TradeLogReader.h"

#include "info/Qqmsg.h"
#include "mainframe/Mainform.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeListCells.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradePanelView.h"
#include "trading/connection/TradeSettings.h"
#include "trading/orders/ConditionOrders.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OptionDlg.h"
#include "trading/orders/StopEngine.h"
#include "trading/orders/StopOrders.h"
#include "views/Mvmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTextBrowser>
#include <QTreeWidget>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e::trading;

// Waits for a message box, returns its text and presses its first button.
std::string PressBox(e2e::Driver& d) {
    QMessageBox* box = nullptr;
    if (!d.WaitFor(
            "a message box", [&] { return (box = d.Find<QMessageBox>()) != nullptr; }, 60000))
        return "";
    const std::string text = d.Ui([&] { return box->text().toStdString(); });
    QAbstractButton* press =
        d.Ui([&] { return box->buttons().isEmpty() ? nullptr : box->buttons().front(); });
    if (press) d.Click(press);
    d.WaitFor("the box closes", [&] { return d.Find<QMessageBox>() == nullptr; });
    return text;
}

// Red pixels of a widget's picture.
int RedPixels(const QImage& shot) {
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return red;
}

// Opens the panel with F12 and logs in; the password typed on the soft keyboard.
void LogInWithSoftKeys(e2e::Driver& d, TMFrame* frame) {
    ASSERT_TRUE(d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; }));
    TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
    if (!d.Ui([&] { return panel->isVisible(); })) d.Key(frame, Qt::Key_F12);
    ASSERT_TRUE(d.WaitFor("the panel shows", [&] { return panel->isVisible(); }));
    auto* servers = Named<QListWidget>(d, "XPListBox1");
    ASSERT_TRUE(d.WaitFor("the server list", [&] { return servers->count() > 0; }));
    d.Click(servers->viewport(), d.Ui([&] { return servers->visualItemRect(servers->item(0)).center(); }));
    auto* account = Named<QComboBox>(d, "XPComboBox1");
    d.Ui([&] {
        account->lineEdit()->clear();
        return 0;
    });
    d.Type(account->lineEdit(), "demo");
    auto* password = Named<QLineEdit>(d, "XPEdit5");
    d.Click(password);
    d.Click(Named<QPushButton>(d, "ImageSoftKey"));
    auto* keys = Named<QWidget>(d, "PanelSoftKey");
    ASSERT_TRUE(d.WaitFor("the soft keyboard", [&] { return keys->isVisible(); }));
    d.Type(password, "demo"); // letters from the keyboard, digits from the soft keys
    for (const char* digit : {"1", "2", "3"}) {
        QPushButton* key = d.Ui([&]() -> QPushButton* {
            for (QPushButton* b : keys->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(digit)) return b;
            return nullptr;
        });
        ASSERT_TRUE(key);
        d.Click(key);
    }
    EXPECT_EQ(d.Ui([&] { return password->text().toStdString(); }), "demo123");
    d.SaveShot(panel, "trading_login_soft_keyboard");
    auto* code = Named<QLineEdit>(d, "XPEditSK1");
    d.Ui([&] {
        code->clear();
        return 0;
    });
    // A click into the code box takes the focus from the password box, and the keyboard goes.
    d.Click(code);
    EXPECT_TRUE(d.WaitFor("the soft keyboard gone", [&] { return !keys->isVisible(); }));
    d.Type(code, QString::fromStdString(d.Ui([] { return TradeLogin().verifyCode; })));
    d.Click(Named<QPushButton>(d, "XPButton5"));
    ASSERT_TRUE(PassTextPages(d, nullptr)) << d.Ui([] { return TradeView().Text(TradeCtl::Label10); });
}

E2E_TEST(TradingShell, ALostLinkIsNoticedAndTheLoginComesBack) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    // The library keeps trying to take the session up for half a minute: time enough to look and restart
    // the server on a loaded machine. The restarted server knows no session, so the panel logs in anew.
    s.EditFile("bin/TradeBridge.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("ReconnectTries=[0-9]+"), "ReconnectTries=30");
        return std::regex_replace(t, std::regex("ReconnectDelayMs=[0-9]+"), "ReconnectDelayMs=1000");
    });
    // The installation's trading notice: a link on the login page that opens its message window.
    s.EditFile("cfg/usersetting.ini", [](std::string t) {
        return AddToSection(t, "UserInfo", plat::Utf8ToGbk("TradeAD=交易须知\n"));
    });
    s.WriteFile("bin/tradead.txt", plat::Utf8ToGbk("委托前请阅读风险揭示。\n"));
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; }));
        if (!d.Ui([] { return GetTradePanelForm()->isVisible(); })) d.Key(frame, Qt::Key_F12);
        auto* notice = Named<QLabel>(d, "Label27");
        ASSERT_TRUE(d.WaitFor("the notice link", [&] {
            return notice->isVisible() && notice->text() == QStringLiteral("交易须知");
        }));
        d.Click(notice);
        TSysMsgDlg* message = nullptr;
        ASSERT_TRUE(d.WaitFor("the notice's window", [&] {
            message = d.Find<TSysMsgDlg>([](TSysMsgDlg* m) { return m->isVisible(); });
            return message && message->windowTitle() == QStringLiteral("交易须知") &&
                   message->XPRichEdit1->toPlainText().contains(QStringLiteral("风险揭示"));
        }));
        // Closed, the main window is the active one again (the login below follows the keyboard focus).
        d.Ui([&] {
            message->close();
            frame->activateWindow();
            return 0;
        });
        ASSERT_TRUE(
            d.WaitFor("the main window active", [&] { return QApplication::activeWindow() == frame; }));
        LogInWithSoftKeys(d, frame);
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        EXPECT_TRUE(d.Ui([&] { return frame->Splitter2->Notice.isEmpty(); }));

        // The trading server goes away: the notice over the docked panel and the warning, once a day.
        s.Trade().Stop();
        ASSERT_TRUE(d.WaitFor("the notice over the panel", [&] {
            return TradePanel().linkState < 0 && !frame->Splitter2->Notice.isEmpty();
        }));
        EXPECT_EQ(d.Ui([&] { return frame->Splitter2->Notice.toStdString(); }),
                  "交易服务器已断开。正在自动重连，请等待...");
        EXPECT_GT(d.Ui([&] { return frame->Splitter2->height(); }), 10);
        EXPECT_GT(RedPixels(d.Grab(frame->Splitter2)), 20);
        d.SaveShot(frame, "trading_link_lost_docked");
        // The server comes back while the warning waits.
        ASSERT_TRUE(s.Trade().Start());
        const std::string warning = PressBox(d);
        EXPECT_NE(warning.find("与交易服务器的网络连接已断开，正在重新连接"), std::string::npos) << warning;

        // The panel logs in again by itself, without a text page to confirm, and the notice goes.
        EXPECT_TRUE(d.WaitFor(
            "logged in again, the notice gone",
            [&] {
                return TradePanel().page >= PAGE_TRADING && TradePanel().linkState >= 0 &&
                       frame->Splitter2->Notice.isEmpty();
            },
            120000))
            << d.Ui([] {
                   return std::to_string(TradePanel().page) + " " + TradeView().Text(TradeCtl::Label10);
               });
        EXPECT_EQ(d.Find<QMessageBox>(), nullptr);

        // Floating, the panel is a window of its own drawn by itself: its title bar moves it.
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isWindow(); }));
        const QPoint before = d.Ui([&] { return panel->pos(); });
        d.Ui([&] {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 10),
                              panel->mapToGlobal(QPointF(300, 10)), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(panel, &press);
            QMouseEvent move(QEvent::MouseMove, QPointF(340, 30), panel->mapToGlobal(QPointF(340, 30)),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(panel, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(340, 30),
                                panel->mapToGlobal(QPointF(340, 30)), Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(panel, &release);
            return 0;
        });
        EXPECT_EQ(d.Ui([&] { return panel->pos(); }), before + QPoint(40, 20));
        d.SaveShot(panel, "trading_floating_drawn");
        // Floating, the tab strip under the title navigates: help and contact, then the positions.
        QTabBar* strip = d.Ui([&] { return panel->TabStrip(); });
        ASSERT_TRUE(d.Ui([&] { return strip->isVisible() && !panel->NavigationTree()->isVisible(); }));
        auto tabOf = [&](const char* caption) {
            return d.Ui([&] {
                for (int i = 0; i < strip->count(); ++i)
                    if (strip->tabText(i) == QString::fromUtf8(caption)) return strip->tabRect(i).center();
                return QPoint(-1, -1);
            });
        };
        d.Click(strip, tabOf("F9 帮助及说明"));
        ASSERT_TRUE(d.WaitFor("the help page", [&] {
            return TradePanel().page == 19 && Named<QWidget>(d, "Panel25")->isVisible();
        }));
        d.SaveShot(panel, "trading_floating_help");
        d.Click(strip, tabOf("F4 持仓"));
        ASSERT_TRUE(d.WaitFor("the positions page", [&] { return TradePanel().page == 15; }));
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        EXPECT_TRUE(d.WaitFor("docked again", [&] { return !panel->Floating(); }));
        // Docked, the tree shows with the page's entry selected.
        EXPECT_TRUE(d.WaitFor("the tree on 持仓", [&] {
            QTreeWidget* tree = panel->NavigationTree();
            return tree->isVisible() && !strip->isVisible() && tree->currentItem() &&
                   tree->currentItem()->text(0) == QStringLiteral("持仓");
        }));
    });
}

// A stop file of the account: the 56-byte records after the magic.
std::string StopFile(const std::vector<StopOrderRecord>& records) {
    std::string data("qzstop2", 8);
    for (const StopOrderRecord& r : records)
        data.append(reinterpret_cast<const char*>(&r), sizeof(r));
    return data;
}

StopOrderRecord StopEntry(int quantity, double stop, double profit) {
    StopOrderRecord r{};
    r.Quantity = quantity;
    r.StopPrice = stop;
    r.ProfitPrice = profit;
    return r;
}

// The automatic orders kept from an earlier day wait for the user after the login: the confirmation page
// lists every stop entry, one is deleted from its row (and from its file), and 确认 arms the rest.
E2E_TEST(TradingShell, TheConfirmationPageListsTheStopsAndDeletesOneBeforeArming) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(rb.empty());
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        return AddToSection(t, "Account:demo",
                            "Position1=" + cu + ",2,5,70000\nPosition2=" + rb + ",3,2,3500\n");
    });
    std::filesystem::create_directories(s.Path("user/demo/stoporder"));
    // Far from the market: nothing fires while the test looks.
    s.WriteFile("user/demo/stoporder/" + cu + "21.sto",
                StopFile({StopEntry(2, 30000, 0), StopEntry(3, 0, 150000)}));
    s.WriteFile("user/demo/stoporder/" + rb + "31.sto", StopFile({StopEntry(1, 9000, 0)}));
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; }));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        if (!d.Ui([&] { return panel->isVisible(); })) d.Key(frame, Qt::Key_F12);
        TypeLogin(d, "demo", "demo123");
        auto* ok = Named<QPushButton>(d, "XPButton19");
        for (int step = 0; step < 8 && Page(d) != PAGE_ARM_CONFIRM; ++step) {
            ASSERT_TRUE(d.WaitFor(
                "a text page or the confirmation",
                [] {
                    const int p = TradePanel().page;
                    return p == PAGE_ARM_CONFIRM || (p > 0 && p < 3) || p == PAGE_BROKER_NOTE ||
                           p == PAGE_BROKER_NOTICE || p >= PAGE_TRADING;
                },
                60000));
            const int p = Page(d);
            ASSERT_LT(p, int(PAGE_TRADING)) << "the trading page came without the confirmation";
            if (p == PAGE_ARM_CONFIRM) break;
            d.Click(ok);
            d.WaitFor(
                "the page moves on", [&] { return TradePanel().page != p; }, 30000);
        }
        ASSERT_EQ(Page(d), int(PAGE_ARM_CONFIRM));
        EXPECT_EQ(d.Ui([&] { return panel->ShownPage(); }), 3);
        EXPECT_FALSE(d.Ui([] { return AutoOrdersArmed; }));
        auto* list = Named<QTreeWidget>(d, "XPListView5");
        ASSERT_TRUE(d.WaitFor("three stop entries listed", [&] { return list->topLevelItemCount() == 3; }));
        d.SaveShot(panel, "trading_arm_confirmation");
        // 确认 ends 2 pixels left of the page's middle and 退出 starts 1 pixel right of it, on one line; the
        // condition column is the list's inner width less 216, at most 360, at every size of the list.
        auto* confirmPage = Named<QWidget>(d, "Panel21");
        auto* confirmOk = Named<QPushButton>(d, "XPButton50");
        auto* confirmExit = Named<QPushButton>(d, "XPButton52");
        auto confirmFaults = [&] {
            return d.Ui([&] {
                std::string out;
                const int mid = confirmPage->width() / 2;
                if (confirmOk->geometry().right() + 1 != mid - 2)
                    out += "确认 ends at " + std::to_string(confirmOk->geometry().right() + 1) + " of the middle " +
                           std::to_string(mid) + "; ";
                if (confirmExit->x() != mid + 1) out += "退出 starts at " + std::to_string(confirmExit->x()) + "; ";
                if (confirmExit->y() != confirmOk->y()) out += "not on one line; ";
                const int want = std::min(360, list->viewport()->width() - 216);
                if (list->columnWidth(3) != want)
                    out += "触发条件 " + std::to_string(list->columnWidth(3)) + " wide in a list " +
                           std::to_string(list->viewport()->width()) + " wide inside; ";
                return out;
            });
        };
        EXPECT_TRUE(d.WaitFor("the confirmation page laid out", [&] { return confirmFaults().empty(); }))
            << confirmFaults();
        const QRect frameWas = d.Ui([&] { return frame->geometry(); });
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 560, 600);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("a narrow list's condition column", [&] {
            return frame->width() == 560 && list->width() < 560 && confirmFaults().empty();
        })) << confirmFaults();
        d.SaveShot(panel, "trading_arm_confirmation_narrow");
        d.Ui([&] {
            frame->setGeometry(frameWas);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the wide list's condition column", [&] {
            return frame->width() == frameWas.width() && confirmFaults().empty();
        })) << confirmFaults();
        // Selecting a row shows its security in the active pane: the rb stop, then a cu one.
        for (const std::string& code : {rb, cu}) {
            const STKPTR want = d.Ui([&] { return FindTradeCodeSecurity(code.c_str()); });
            ASSERT_TRUE(want.IsValid()) << code;
            const QRect row = d.Ui([&] {
                for (int i = 0; i < list->topLevelItemCount(); ++i)
                    if (list->topLevelItem(i)->text(1).toStdString() == code)
                        return list->visualItemRect(list->topLevelItem(i));
                return QRect();
            });
            ASSERT_FALSE(row.isNull()) << code;
            // In the 商品 column, away from 删除.
            d.Click(list->viewport(),
                    QPoint(d.Ui([&] { return list->header()->sectionViewportPosition(1) + 4; }), row.center().y()));
            EXPECT_TRUE(d.WaitFor("the row's security in the active pane", [&] {
                TMultiViewChild* active = frame->PageContainer ? frame->PageContainer->activePane : nullptr;
                return active && active->attr.stock.GetKey() == want.GetKey();
            })) << code;
            EXPECT_EQ(d.Ui([&] { return list->topLevelItemCount(); }), 3);
        }
        d.SaveShot(frame, "trading_arm_confirmation_selected");
        // 删除 in the row of the cu take-profit.
        const QRect cell = d.Ui([&] {
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* it = list->topLevelItem(i);
                if (it->text(1).toStdString() == cu && it->text(3).contains(QStringLiteral("止盈: 150000")))
                    return list->visualItemRect(it).intersected(
                        QRect(list->header()->sectionViewportPosition(4), 0, list->header()->sectionSize(4),
                              1 << 20));
            }
            return QRect();
        });
        ASSERT_FALSE(cell.isNull());
        d.Click(list->viewport(), cell.center());
        ASSERT_TRUE(d.WaitFor("two entries left", [&] { return list->topLevelItemCount() == 2; }));
        EXPECT_EQ(std::filesystem::file_size(s.Path("user/demo/stoporder/" + cu + "21.sto")), 8u + 56u);
        // 确认: armed, the trading page, the stops that are left on their positions.
        d.Click(Named<QPushButton>(d, "XPButton50"));
        ASSERT_TRUE(d.WaitFor("the trading page, armed",
                              [] { return TradePanel().page >= PAGE_TRADING && AutoOrdersArmed; }));
        d.Ui([&] {
            int entries = 0;
            for (int i = 0; i < Positions.GetCount(); ++i) {
                const InvestorPosition_Lite& r = Positions.GetData()[i];
                if (r.Stops && (i == 0 || !SameContractCode(r.Contract, Positions.GetData()[i - 1].Contract)))
                    entries += r.Stops->Count();
            }
            EXPECT_EQ(entries, 2);
            return 0;
        });
        // The positions list shows what was confirmed: the deleted take-profit is gone from the cu rows.
        EXPECT_TRUE(d.WaitFor("the positions list without the deleted take-profit", [&] {
            TradePanelView& v = TradeView();
            bool listed = false;
            for (int r = 0; r < v.ListCount(TradeList::Positions); ++r) {
                const intptr_t i = v.ListData(TradeList::Positions, r);
                if (i < 0 || i >= Positions.GetCount() || !SameContractCode(Positions.GetData()[i].Contract, cu.c_str()))
                    continue;
                listed = true;
                if (!v.ListCell(TradeList::Positions, r, POSITION_COL_PROFIT).empty()) return false;
            }
            return listed;
        }, 10000));

        // 参数设置: the condition orders as the first list of the trading page, a price word; OK.
        auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
        const QPoint parameters =
            d.Ui([&] { return nav->visualItemRect(NavItem(nav, "参数设置")).center(); });
        d.ClickLater(nav->viewport(), parameters);
        TOptionDlg* dlg = nullptr;
        ASSERT_TRUE(
            d.WaitFor("the parameters dialog", [&] { return (dlg = d.Find<TOptionDlg>()) != nullptr; }));
        d.Ui([&] {
            dlg->XPComboBox4->setCurrentIndex(3);
            dlg->XPComboBox6->setCurrentIndex(0);
            dlg->findChild<QComboBox*>("XPComboBoxF5")->setCurrentIndex(1);
            return 0;
        });
        d.Click(dlg->findChild<QPushButton*>("XPButton1"));
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TOptionDlg>() == nullptr; }));
        ASSERT_TRUE(d.WaitFor("condition orders and positions on the trading page", [&] {
            QSplitter* lists = panel->ListsSplitter();
            QWidget* conditions = Named<QWidget>(d, "PanelConditionOrder");
            return TradePanel().page == PAGE_TRADING && conditions && conditions->parentWidget() == lists &&
                   conditions->isVisible() && lists->indexOf(conditions) == 0 &&
                   Named<QWidget>(d, "OwnerDrawPanel3")->isVisible();
        }));
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPEdit1002); }), "挂单价");
        d.SaveShot(panel, "trading_conditions_among_lists");
        // 条件单 gets its page back, beside the order panel as the other order-entry pages.
        Navigate(d, "条件单");
        EXPECT_TRUE(d.WaitFor("the condition page", [&] {
            return TradePanel().page == 22 && Named<QWidget>(d, "PanelConditionOrder")->isVisible();
        }));
        EXPECT_TRUE(d.Ui([&] { return panel->OrderPlace()->isVisible(); })) << "the order panel on page 22";
        d.SaveShot(panel, "trading_condition_page");

        // Closing the session disarms what was armed.
        d.ClickLater(Named<QPushButton>(d, "TradeClose"));
        EXPECT_EQ(AnswerBox(d, QMessageBox::YesRole), "关闭交易系统？  ");
        ASSERT_TRUE(d.WaitFor("logged out", [] { return TradePanel().page == 0; }));
        EXPECT_FALSE(d.Ui([] { return AutoOrdersArmed; }));
    });
}

// What the panel shows of the account in its labels: every visible label's text that names the demo
// account ("演示客户" or "demo"), with the label's name.
std::string AccountShown(e2e::Driver& d, QWidget* panel) {
    return d.Ui([&] {
        std::string out;
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->isVisible() && (l->text().contains(QStringLiteral("演示客户")) || l->text() == QLatin1String("demo")))
                out += l->objectName().toStdString() + " \"" + l->text().toStdString() + "\"; ";
        return out;
    });
}

// The account's name and id stand in the positions container right of its middle (half its width + 20 and
// + 60), in the row of its buttons and over none of them; floating, the tab strip stands at (3, 24) under
// the title bar; after 关闭交易系统 and after a lost link the login page shows nothing of the account, and
// the next login names it again.
E2E_TEST(TradingShell, TheAccountStandsInThePositionsContainerAndLeavesWithTheSession) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    // The library gives the lost link up soon: the panel goes back to its login page and logs in again.
    s.EditFile("bin/TradeBridge.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("ReconnectTries=[0-9]+"), "ReconnectTries=1");
        return std::regex_replace(t, std::regex("ReconnectDelayMs=[0-9]+"), "ReconnectDelayMs=300");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* name = Named<QLabel>(d, "Label14");
        auto* id = Named<QLabel>(d, "Label28");
        auto* box = Named<QWidget>(d, "Panel16");
        ASSERT_TRUE(name && id);
        // Where they stand, once the container is laid out: the faults found, empty when none.
        auto misplaced = [&] {
            return d.Ui([&] {
                if (!box || name->parentWidget() != box || id->parentWidget() != box)
                    return std::string("not in the positions container Panel16");
                std::string out;
                const int w = box->width();
                if (name->x() != w / 2 + 20) out += "name at " + std::to_string(name->x()) + " of " + std::to_string(w) + "; ";
                if (id->x() < w / 2 + 60 || id->x() < name->geometry().right() + 1)
                    out += "id at " + std::to_string(id->x()) + "; ";
                auto* list = box->findChild<QWidget*>("XPListView3");
                for (QWidget* l : {static_cast<QWidget*>(name), static_cast<QWidget*>(id)}) {
                    if (list && l->geometry().intersects(list->geometry())) out += l->objectName().toStdString() + " over the list; ";
                    for (QPushButton* b : box->findChildren<QPushButton*>())
                        if (b->isVisible() && b->geometry().intersects(l->geometry()))
                            out += l->objectName().toStdString() + " over " + b->text().toStdString() + "; ";
                }
                return out;
            });
        };
        d.Ui([&] {
            frame->showNormal();
            frame->setGeometry(0, 0, 1600, 1000);
            return 0;
        });
        EXPECT_TRUE(d.WaitFor("the account in the positions container", [&] {
            return name->isVisible() && id->isVisible() && name->text() == QStringLiteral("演示客户") &&
                   id->text() == QLatin1String("demo") && frame->width() == 1600 && misplaced().empty();
        })) << misplaced();
        d.SaveShot(panel, "trading_account_in_positions");

        // Floating, the tab strip stands under the title bar at (3, 24).
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isWindow(); }));
        QTabBar* tabs = d.Ui([&] { return panel->TabStrip(); });
        EXPECT_TRUE(d.WaitFor("the tabs at (3, 24)", [&] {
            return tabs->isVisible() && tabs->mapTo(panel, QPoint(0, 0)) == QPoint(3, 24);
        })) << d.Ui([&] {
            const QPoint at = tabs->mapTo(panel, QPoint(0, 0));
            return std::to_string(at.x()) + ", " + std::to_string(at.y());
        });
        d.SaveShot(panel, "trading_floating_tabs");
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("docked again", [&] { return !panel->Floating(); }));

        // 关闭交易系统: the login page names no account.
        d.ClickLater(Named<QPushButton>(d, "TradeClose"));
        EXPECT_EQ(AnswerBox(d, QMessageBox::YesRole), "关闭交易系统？  ");
        ASSERT_TRUE(d.WaitFor("logged out", [] { return TradePanel().page == PAGE_LOGIN; }));
        if (!d.Ui([&] { return panel->isVisible(); })) d.Key(frame, Qt::Key_F12);
        ASSERT_TRUE(d.WaitFor("the login page shown", [&] { return panel->isVisible() && panel->ShownPage() == 0; }));
        EXPECT_EQ(AccountShown(d, panel), "") << "after 关闭交易系统";
        d.SaveShot(panel, "trading_login_after_close");

        // Logged in again, the link is lost for good: the login page of the re-login names no account.
        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        EXPECT_TRUE(d.WaitFor("the account named again", [&] { return name->text() == QStringLiteral("演示客户"); }));
        s.Trade().Stop();
        ASSERT_TRUE(d.WaitFor(
            "the login page after the lost link", [&] { return TradePanel().page == PAGE_LOGIN && panel->ShownPage() == 0; },
            90000))
            << d.Ui([] { return std::to_string(TradePanel().page); });
        EXPECT_EQ(AccountShown(d, panel), "") << "after the lost link";
        d.SaveShot(panel, "trading_login_after_lost_link");
        ASSERT_TRUE(s.Trade().Start());
        while (d.Find<QMessageBox>()) AnswerBox(d);
        EXPECT_TRUE(d.WaitFor(
            "logged in again by itself, the account named",
            [&] { return TradePanel().page >= PAGE_TRADING && name->text() == QStringLiteral("演示客户"); }, 120000))
            << d.Ui([] { return std::to_string(TradePanel().page) + " " + TradeView().Text(TradeCtl::Label10); });
    });
}

} // namespace

// A floating panel is as open as a docked one: 交易's item stays checked, and leaving the program while it
// shows the logged-in account opens it again at the next start, at every start after it: the panel shows
// at the start, the login floats it again, shown. The order panel keeps no contract between runs: after
// the login it holds none, as after the first start's login.
// (run 1 floats the panel; run 2 logs in and leaves with the panel put away by a click beside it; run 3
// logs in again)
E2E_TEST_RUNS(TradingShell, AFloatingLoggedInPanelOpensAgainAtTheNextStart, 3) {
    e2e::Session s({.chinaTime = kDaySession, .xDisplay = true});
    s.StartServers();
    const bool first = e2e::RunNumber() == 0;
    s.Run([&](e2e::Driver& d) {
        TMFrame* frame = nullptr;
        TradePanelForm* panel = nullptr;
        if (first) {
            ASSERT_TRUE(LogInToTrading(d));
            frame = d.WaitForFrame();
            panel = d.Ui([] { return GetTradePanelForm(); });
            d.Click(Named<QPushButton>(d, "TradeFloat"));
            ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isWindow(); }));
            EXPECT_TRUE(d.Ui([&] { return frame->N37->isChecked(); }));
        } else {
            d.Login("demo", "demo123");
            ASSERT_TRUE(frame = d.WaitForFrame());
            ASSERT_TRUE(d.WaitFor("the trading panel opens at the start",
                                  [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
            panel = d.Ui([] { return GetTradePanelForm(); });
            TypeLogin(d, "demo", "demo123");
            ASSERT_TRUE(PassTextPages(d, nullptr));
            EXPECT_TRUE(d.WaitFor("the logged-in panel floats, shown", [&] {
                return panel->Floating() && panel->isWindow() && panel->isVisible() &&
                       frame->N37->isChecked();
            })) << d.Ui([&] {
                return std::string(panel->Floating() ? "floating" : "docked") +
                       (panel->isVisible() ? ", shown" : ", hidden") +
                       (frame->N37->isChecked() ? ", 交易 checked" : ", 交易 unchecked");
            });
        }
        const OrderPanelControls c = d.Ui([] { return OrderPanelOfMode(OrderUiMode); });
        EXPECT_EQ(d.Ui([&] { return TradeView().Text(c.contract); }), "") << "the contract after the login";
        if (e2e::RunNumber() == 1) {
            // A click on the main window outside the floating panel puts it away (it hides itself); the
            // program is left so.
            const QRect away = d.Ui([&] { return frame->rect(); });
            d.Click(frame, QPoint(away.width() / 2, away.height() - 40));
            ASSERT_TRUE(d.WaitFor("the panel put away", [&] { return !panel->isVisible(); }));
        }
        d.SaveShot(panel, "trading_floating_after_restart_" + std::to_string(e2e::RunNumber()));
        e2e::ExitProgram(d, frame);
    });
}

// Leaving the program while logged in to trading: the day's trade log ends with the quote link going down
// (3072 "1|0|"), after the login's "1|1|".
E2E_TEST(TradingShell, LeavingTheProgramLoggedInEndsTheTradeLogWithTheQuoteLinkDown) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        e2e::ExitProgram(d, frame);
    });
    // The log of the session: the one the login wrote its version record into.
    std::vector<LogRecord> records;
    for (const auto& e : std::filesystem::directory_iterator(s.Path("user/demo/tradelog"))) {
        std::vector<LogRecord> r = ReadLog(e.path().string());
        for (const LogRecord& x : r)
            if (x.code == 3002) records = r;
    }
    ASSERT_FALSE(records.empty());
    std::vector<std::string> link;
    for (const LogRecord& r : records)
        if (r.code == 3072) link.push_back(r.text);
    EXPECT_EQ(link, (std::vector<std::string>{"1|1|", "1|0|"}));
    EXPECT_EQ(records.back().code, 3072) << "the log's last record is " << records.back().code << " \""
                                         << records.back().text << "\"";
    EXPECT_EQ(records.back().text, "1|0|");
}

// Leaving the program logged in: the automatic orders stand down before the session ends, and the
// session's contracts go with it.
E2E_TEST(TradingShell, LeavingTheProgramLoggedInDisarmsTheAutomaticOrdersAndFreesTheContracts) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(d.WaitFor("the session's contracts and its armed automatic orders",
                              [] { return ContractTable.count > 0 && AutoOrdersArmed; }));
        e2e::ExitProgram(d, frame);
    });
    EXPECT_FALSE(AutoOrdersArmed);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    EXPECT_EQ(ContractTable.count, 0);
    EXPECT_EQ(ContractTable.entries, nullptr);
}

namespace {

// One number of the trade parameters dialog typed over (its check box ticked first when it has one) and
// what OK stores for it: the number limited to its range, an emptied field 0 limited likewise, and only
// the digits typed.
struct TypedNumber {
    const char* tab;
    const char* box; // the check box governing the number, nullptr when none
    const char* edit;
    const char* typed;
    int32_t TradeSettingsData::*setting;
    const char* key;
    int32_t stored;
};

} // namespace

E2E_TEST(TradingShell, TheParametersDialogLimitsItsNumbersOnOk) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    s.StartServers();
    const TypedNumber cases[] = {
        {"快捷操作", "XPCheckBox1", "XPEdit6", "40000", &TradeSettingsData::PriceOffset, "PriceOffset", 32767},
        {"快捷操作", "XPCheckBox1", "XPEdit6", "", &TradeSettingsData::PriceOffset, "PriceOffset", 0},
        {"快捷操作", "XPCheckBox27", "XPEdit9", "a1b2", &TradeSettingsData::TimeOut, "TimeOut", 12},
        {"止损止盈", nullptr, "XPEdit12", "9", &TradeSettingsData::StopTrigger, "StopTrigger", 6},
        {"止损止盈", nullptr, "XPEdit4", "", &TradeSettingsData::StopTriggerP, "StopTriggerP", 1},
        {"止损止盈", "XPCheckBox21", "XPEdit2", "-5", &TradeSettingsData::PriceOffsetS, "PriceOffsetS", 5},
        {"止损止盈", "XPCheckBox22", "XPEdit3", "0", &TradeSettingsData::TimeOutS, "TimeOutS", 1},
        {"交易界面", "XPCheckBoxAutoAdjustPrice", "XPEdit15", "25", &TradeSettingsData::AutoAdjustPrice,
         "AutoAdjustPrice", 20},
        {"交易界面", "XPCheckBoxLock", "XPEdit5", "", &TradeSettingsData::AutoLockSystem, "AutoLockSystem", 1},
    };
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        for (const TypedNumber& c : cases) {
            SCOPED_TRACE(std::string(c.edit) + " \"" + c.typed + "\"");
            auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
            d.ClickLater(nav->viewport(), NavItemRect(d, nav, "参数设置").center());
            TOptionDlg* dlg = nullptr;
            ASSERT_TRUE(d.WaitFor("the parameters dialog", [&] { return (dlg = d.Find<TOptionDlg>()) != nullptr; }));
            auto* tabs = d.Ui([&] { return dlg->findChild<QTabBar*>("XPTabControl1"); });
            const QPoint tab = d.Ui([&] {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->tabText(i) == QString::fromUtf8(c.tab)) return tabs->tabRect(i).center();
                return QPoint(-1, -1);
            });
            d.Click(tabs, tab);
            if (c.box) {
                auto* box = d.Ui([&] { return dlg->findChild<QCheckBox*>(c.box); });
                ASSERT_TRUE(box);
                if (!d.Ui([&] { return box->isChecked(); })) d.Click(box);
                ASSERT_TRUE(d.Ui([&] { return box->isChecked(); }));
            }
            auto* edit = d.Ui([&] { return dlg->findChild<QWidget*>(c.edit); });
            ASSERT_TRUE(edit && d.Ui([&] { return edit->isVisible() && edit->isEnabled(); }));
            // The field emptied as a user does (all of it selected, then deleted), then typed over.
            d.Click(edit);
            d.Key(edit, Qt::Key_A, Qt::ControlModifier);
            d.Key(edit, Qt::Key_Backspace);
            if (*c.typed) d.Type(edit, QString::fromUtf8(c.typed));
            d.SaveShot(dlg, std::string("trading_parameters_typed_") + c.edit);
            d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
            ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TOptionDlg>() == nullptr; }));
            EXPECT_EQ(d.Ui([&] { return TradeSettings.*c.setting; }), c.stored);
            EXPECT_EQ(d.Ui([&] {
                plat::IniFlushCache();
                return plat::IniReadInt("Script", c.key, -99999, AccountConsignIni());
            }),
                      c.stored);
        }
    });
}

// The collapse button hides the normal order panel with the focus in its price box: the price word stays,
// after showing the panel again and after floating it, and so does the contract box's text.
E2E_TEST(TradingShell, CollapsingTheOrderPanelKeepsItsPriceWord) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        auto* price = Named<QLineEdit>(d, "XPEdit1002");
        auto* collapse = Named<QWidget>(d, "XPButton48");
        auto* order = Named<QWidget>(d, "Panel1012");
        ASSERT_TRUE(price && collapse && order);
        ASSERT_TRUE(d.WaitFor("the order panel shows its price word", [&] {
            return order->isVisible() && price->text() == QStringLiteral("对手价");
        })) << d.Ui([&] { return price->text().toStdString(); });
        // Collapsed and shown again with the focus where the login left it, then with the focus in the
        // price box (its word list closed again with Esc).
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                d.Click(price);
                d.Key(price, Qt::Key_Escape);
                ASSERT_TRUE(d.WaitFor("the price box has the focus", [&] { return price->hasFocus(); }));
            }
            d.Click(collapse);
            ASSERT_TRUE(d.WaitFor("collapsed", [&] { return !order->isVisible(); }));
            EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), "对手价") << "collapsed, round " << round;
            d.Click(collapse);
            ASSERT_TRUE(d.WaitFor("shown again", [&] { return order->isVisible(); }));
            EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), "对手价") << "shown again, round " << round;
        }
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("floating", [&] { return panel->Floating() && order->isVisible(); }));
        EXPECT_EQ(d.Ui([&] { return price->text().toStdString(); }), "对手价") << "floating";
    });
}

// Each text of the login (statement, notes, notice) is answered with Enter: its confirm button has the
// focus. The two buttons stand side by side about the middle, 27 pixels above the bottom, the exit
// button 71 pixels right of the confirm button, under the text that fills the rest but 31 pixels.
E2E_TEST(TradingShell, TheLoginTextsAreAnsweredWithEnterOnTheirConfirmButton) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = ShowTradingPanel(d, frame);
        ASSERT_TRUE(panel);
        TypeLogin(d, "demo", "demo123");
        auto* ok = Named<QPushButton>(d, "XPButton19");
        auto* no = Named<QPushButton>(d, "XPButton18");
        auto* text = Named<QWidget>(d, "XPRichEdit1");
        ASSERT_TRUE(ok && no && text);
        std::vector<int> seen;
        for (int step = 0; step < 12 && Page(d) < PAGE_TRADING; ++step) {
            ASSERT_TRUE(d.WaitFor(
                "a text page or the trading page",
                [&] {
                    const int p = TradePanel().page;
                    return p >= PAGE_TRADING || (p > 0 && p < 3) || p == PAGE_BROKER_NOTE ||
                           p == PAGE_BROKER_NOTICE || p == PAGE_ARM_CONFIRM;
                },
                60000));
            const int p = Page(d);
            if (p >= PAGE_TRADING) break;
            ASSERT_NE(p, int(PAGE_ARM_CONFIRM));
            seen.push_back(p);
            // Where the buttons stand in the text page: the faults, empty when none.
            auto misplaced = [&] {
                return d.Ui([&] {
                    QWidget* box = ok->parentWidget();
                    const int w = box->width(), h = box->height();
                    std::string out;
                    auto at = [](QWidget* c) {
                        return std::to_string(c->x()) + "," + std::to_string(c->y()) + " " +
                               std::to_string(c->width()) + "x" + std::to_string(c->height());
                    };
                    if (ok->pos() != QPoint((w - 141) / 2, h - 27)) out += "确认 at " + at(ok) + "; ";
                    if (!no->isVisible() || no->pos() != ok->pos() + QPoint(71, 0)) out += "退出 at " + at(no) + "; ";
                    if (text->geometry() != QRect(0, 0, w, h - 31)) out += "text at " + at(text) + "; ";
                    if (!out.empty()) out = "in " + std::to_string(w) + "x" + std::to_string(h) + ": " + out;
                    return out;
                });
            };
            EXPECT_TRUE(d.WaitFor("the confirm button focused and placed", [&] {
                return ok->isVisible() && ok->hasFocus() && misplaced().empty();
            })) << "page " << p << ": focus on "
                << d.Ui([&] {
                       QWidget* f = QApplication::focusWidget();
                       return f ? f->objectName().toStdString() : std::string("nothing");
                   })
                << "; " << misplaced();
            if (seen.size() == 1) d.SaveShot(panel, "trading_login_text_page");
            // Enter where the keys go.
            QWidget* focus = d.Ui([&] { return QApplication::focusWidget(); });
            d.Key(focus ? focus : static_cast<QWidget*>(panel), Qt::Key_Return);
            ASSERT_TRUE(d.WaitFor(
                "Enter answers the page", [&] { return TradePanel().page != p; }, 30000))
                << "page " << p;
        }
        EXPECT_FALSE(seen.empty());
        EXPECT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }, 60000));
    });
}

// 退出 on a text of the login (floating, so that the session's end also docks the panel) ends the session
// as the panel's close button does: the panel is hidden, docked, on its login page.
E2E_TEST(TradingShell, TheExitButtonOfALoginTextHidesThePanel) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = ShowTradingPanel(d, frame);
        ASSERT_TRUE(panel);
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("floating", [&] { return panel->Floating() && panel->isVisible(); }));
        TypeLogin(d, "demo", "demo123");
        auto* no = Named<QPushButton>(d, "XPButton18");
        ASSERT_TRUE(no);
        ASSERT_TRUE(d.WaitFor(
            "a text of the login",
            [&] {
                const int p = TradePanel().page;
                return no->isVisible() && ((p > 0 && p < 3) || p == PAGE_BROKER_NOTE || p == PAGE_BROKER_NOTICE);
            },
            60000));
        d.Click(no);
        EXPECT_TRUE(d.WaitFor("the panel hidden, docked, on its login page", [&] {
            return !frame->TradePanelShown() && !panel->Floating() && TradePanel().page == 0;
        }));
    });
}

// The trade parameters dialog of an account that the user's own settings make speculation-only: seven
// tabs, the seventh the short names; 取消 stands beyond the client area and Esc cancels; 浏览... starts
// at the file the sound edit names; OK leaves the trading panel on the page it was opened from.
E2E_TEST(TradingShell, TheParametersDialogFollowsTheUsersSettingsAndKeepsThePage) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 240000});
    s.WriteFile("user/usersetting.ini", "[Trade]\r\nOnlySpeculation=1\r\n");
    std::filesystem::create_directories(s.Path("user/sounds"));
    s.WriteFile("user/sounds/ding.wav", "RIFF");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        Navigate(d, "当日委托");
        ASSERT_TRUE(d.WaitFor("the orders page", [] { return TradePanel().page == 13; }));
        auto open = [&] {
            auto* nav = Named<QTreeWidget>(d, "XPTreeView1");
            d.ClickLater(nav->viewport(), NavItemRect(d, nav, "参数设置").center());
            TOptionDlg* dlg = nullptr;
            EXPECT_TRUE(d.WaitFor("the parameters dialog", [&] { return (dlg = d.Find<TOptionDlg>()) != nullptr; }));
            return dlg;
        };
        TOptionDlg* dlg = open();
        ASSERT_TRUE(dlg);
        d.Ui([&] {
            auto* tabs = dlg->findChild<QTabBar*>("XPTabControl1");
            EXPECT_EQ(tabs->count(), 7);
            EXPECT_EQ(tabs->tabText(6).toStdString(), "快捷键");
            auto* cancel = dlg->findChild<QPushButton*>("XPButton2");
            EXPECT_TRUE(cancel && !dlg->rect().intersects(cancel->geometry()))
                << "取消 at " << (cancel ? cancel->x() : -1) << "," << (cancel ? cancel->y() : -1);
            return 0;
        });
        d.SaveShot(dlg, "trading_parameters_speculation_only");
        // The play button: no caption, a black play symbol drawn one pixel wide.
        auto* play = d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton3"); });
        ASSERT_TRUE(play);
        EXPECT_TRUE(d.Ui([&] { return play->text().isEmpty(); }));
        const QImage symbol = d.Grab(play);
        d.SaveShot(play, "trading_parameters_play_button");
        auto black = [&](int x, int y) { return (symbol.pixel(x, y) & 0xFFFFFF) == 0; };
        std::string drawn;
        int wrong = 0;
        for (int y = 4; y <= 18; ++y) {
            for (int x = 4; x <= 18; ++x) {
                // Rows 7 to 15 run from x = 6 to their end (excluded); (6, 6) and (6, 16) single pixels.
                static const int ends[] = {9, 11, 13, 15, 16, 15, 13, 11, 9};
                const bool want = x >= 6 && ((y >= 7 && y <= 15 && x < ends[y - 7]) || (x == 6 && (y == 6 || y == 16)));
                drawn += black(x, y) ? '#' : '.';
                wrong += black(x, y) != want;
            }
            drawn += '\n';
        }
        EXPECT_EQ(wrong, 0) << "pixels 4..18 of the play button:\n" << drawn;
        // 浏览... opens at the file the edit names.
        const std::string wav = s.Path("user/sounds/ding.wav");
        auto* sound = d.Ui([&] { return dlg->findChild<QLineEdit*>("XPEdit1"); });
        d.Click(sound);
        d.Key(sound, Qt::Key_A, Qt::ControlModifier);
        d.Type(sound, QString::fromStdString(wav));
        d.ClickLater(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton4"); }));
        QFileDialog* files = nullptr;
        ASSERT_TRUE(d.WaitFor("the file dialog", [&] { return (files = d.Find<QFileDialog>()) != nullptr; }));
        d.Ui([&] {
            EXPECT_EQ(files->windowTitle().toStdString(), "选择提示声音");
            EXPECT_EQ(std::filesystem::weakly_canonical(files->directory().absolutePath().toStdString()),
                      std::filesystem::weakly_canonical(s.Path("user/sounds")));
            const QStringList chosen = files->selectedFiles();
            EXPECT_EQ(chosen.size(), 1);
            if (!chosen.isEmpty()) {
                EXPECT_EQ(std::filesystem::weakly_canonical(chosen.front().toStdString()),
                          std::filesystem::weakly_canonical(wav));
            }
            files->reject();
            return 0;
        });
        ASSERT_TRUE(d.WaitFor("the file dialog closed", [&] { return d.Find<QFileDialog>() == nullptr; }));
        // Esc cancels.
        d.Key(dlg, Qt::Key_Escape);
        ASSERT_TRUE(d.WaitFor("the dialog cancelled", [&] { return d.Find<TOptionDlg>() == nullptr; }));
        EXPECT_EQ(Page(d), 13);
        // OK: the panel stays on 当日委托.
        dlg = open();
        ASSERT_TRUE(dlg);
        d.Click(d.Ui([&] { return dlg->findChild<QPushButton*>("XPButton1"); }));
        ASSERT_TRUE(d.WaitFor("the dialog closed", [&] { return d.Find<TOptionDlg>() == nullptr; }));
        EXPECT_EQ(Page(d), 13);
    });
}
