// The trading client as a user meets it: F12 opens the trading panel, the user logs in to the local
// trading server with keys and clicks, passes the texts of the login and reaches the trading page with
// the account's orders, fills and positions in the books and lists; a fill on the server afterwards
// moves them; a wrong password shows the server's text; a dropped link logs in again by itself; lock and
// unlock; the panel's placement survives closing and reopening; the broker's notice shows its links; in a
// small main window the login fields keep their widths and the page scrolls where they need more.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "../../sim/market/MarketModel.h"
#include "../../sim/tradeserver/MarketFeed.h"
#include "mainframe/Mainform.h"
#include "platform/Text.h"
#include "network/gui/Clntrght.h"
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TradeLogin.h"
#include "trading/connection/TradePanelForm.h"
#include "trading/connection/TradePanelView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace e2e::trading;

// What the account holds, summed per contract, side and part (today 1 / older 2 / whole 0).
struct Holding {
    int quantity = 0;
    int frozen = 0;
};
using Holdings = std::map<std::string, Holding>;

Holdings BookHoldings() {
    Holdings h;
    for (int i = 0; i < Positions.GetCount(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        std::string key = std::string(p.Contract) + "/" + p.Direction + "/" + std::to_string(p.PositionPart);
        h[key].quantity += p.Quantity;
        h[key].frozen += p.FrozenQty;
    }
    return h;
}

// The books in a line, for a failure's message (UI thread).
std::string DescribeBooks() {
    std::string out = std::to_string(GetTradeBooks().OrderBook.GetCount()) + " orders, " +
                      std::to_string(GetTradeBooks().TradeBook.GetCount()) + " fills; positions:";
    for (const auto& [key, h] : BookHoldings())
        out += " " + key + "=" + std::to_string(h.quantity) + "(" + std::to_string(h.frozen) + ")";
    return out;
}

std::string Key(const std::string& contract, char direction, int part) {
    return contract + "/" + direction + "/" + std::to_string(part);
}

// Files of the staged program folder (outside bin/, where the servers' settings hold the accounts) whose
// bytes contain the text.
std::vector<std::string> FilesHolding(const e2e::Session& s, const std::string& text) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (const char* sub : {"cfg", "user"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(s.Path(sub), ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream b;
            b << in.rdbuf();
            if (b.str().find(text) != std::string::npos) found.push_back(it->path().string());
        }
    }
    return found;
}

E2E_TEST(TradingPanel, LogsInAndShowsTheAccountItsFillsMove) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string cu = FirstContract(s, "cu"), rb = FirstContract(s, "rb");
    ASSERT_FALSE(cu.empty());
    ASSERT_FALSE(rb.empty());
    // The account: older cu long 5 and rb short 2; today a filled cu open of 2, a filled close of 1 older
    // cu, a working close of 1 older cu far from the market, and a working rb open that the market
    // reaches a minute after the start (9:20).
    s.EditFile("bin/tradeserver.ini", [&](std::string t) {
        t = AddToSection(t, "Account:demo",
                         "Position1=" + cu +
                             ",2,5,70000\n"
                             "Position2=" +
                             rb +
                             ",3,2,3500\n"
                             "Order1=" +
                             cu +
                             ",0,0,70100,2,2,090100\n"
                             "Order2=" +
                             cu +
                             ",1,4,70500,1,1,090500\n"
                             "Order3=" +
                             cu +
                             ",1,4,999990,1,0,091000\n"
                             "Order4=" +
                             rb + ",0,0,3300,1,0,091500\n");
        return AddToSection(t, "Scenario", "PricePath1=" + rb + ",3500,3200,092100,0\n");
    });
    // The panel stays closed at start: F12 opens it.
    s.EditFile("cfg/Setting.ini", [](std::string t) {
        t = std::regex_replace(t, std::regex("Directbysell=\\d"), "Directbysell=0");
        return t.find("Directbysell") == std::string::npos ? AddToSection(t, "Parameter", "Directbysell=0\n")
                                                           : t;
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.WaitFor("the trading panel made", [] { return GetTradePanelForm() != nullptr; }));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        EXPECT_FALSE(d.Ui([&] { return panel->isVisible(); }));
        d.Key(frame, Qt::Key_F12);
        ASSERT_TRUE(d.WaitFor("F12 shows the panel", [&] { return panel->isVisible(); }));
        d.SaveShot(frame, "trading_login_page");

        TypeLogin(d, "demo", "demo123");
        std::vector<int> pages;
        ASSERT_TRUE(PassTextPages(d, &pages))
            << "status: " << d.Ui([&] { return TradeView().Text(TradeCtl::Label10); });
        // The broker's notice was shown and passed on the way.
        EXPECT_NE(std::find(pages.begin(), pages.end(), int(PAGE_BROKER_NOTICE)), pages.end());
        ASSERT_TRUE(d.WaitFor("the books filled", [&] {
            return GetTradeBooks().OrderBook.GetCount() >= 4 && Positions.GetCount() >= 3;
        })) << d.Ui(DescribeBooks);
        // The books hold the account as the server keeps it.
        d.Ui([&] {
            EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 4);
            EXPECT_EQ(GetTradeBooks().TradeBook.GetCount(), 2);
            Holdings h = BookHoldings();
            // cu (its exchange keeps today's positions apart): older 5 - 1 closed, 1 frozen by the working
            // close; today 2.
            EXPECT_EQ(h[Key(cu, '2', POSITION_OLDER)].quantity, 4);
            EXPECT_EQ(h[Key(cu, '2', POSITION_OLDER)].frozen, 1);
            EXPECT_EQ(h[Key(cu, '2', POSITION_TODAY)].quantity, 2);
            EXPECT_EQ(h[Key(rb, '3', POSITION_OLDER)].quantity, 2);
            // The lists show the books.
            // Page 12 starts with the cancellable orders only: the two working ones.
            EXPECT_EQ(panel->ListWidget(TradeList::Orders)->topLevelItemCount(), 2);
            EXPECT_EQ(panel->ListWidget(TradeList::Trades)->topLevelItemCount(), 2);
            EXPECT_EQ(panel->ListWidget(TradeList::Positions)->topLevelItemCount(), Positions.GetCount());
            return 0;
        });
        d.SaveShot(frame, "trading_logged_in_docked");
        // The account is remembered, the password nowhere.
        EXPECT_EQ(FilesHolding(s, "demo123"), std::vector<std::string>());
        EXPECT_NE(s.ReadFile("user/Consign.ini").find("Account0=demo"), std::string::npos);

        // At 9:21 the market reaches the working rb open: the fill report and the new position arrive.
        ASSERT_TRUE(d.WaitFor(
            "the working order filled on the server",
            [&] {
                return GetTradeBooks().TradeBook.GetCount() == 3 &&
                       BookHoldings()[Key(rb, '2', POSITION_TODAY)].quantity == 1;
            },
            120000))
            << d.Ui(DescribeBooks);
        d.Ui([&] {
            EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 4);
            EXPECT_EQ(panel->ListWidget(TradeList::Trades)->topLevelItemCount(), 3);
            return 0;
        });

        // Floating, then lock and unlock with the password.
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("the panel floats", [&] { return panel->Floating() && panel->isWindow(); }));
        d.SaveShot(panel, "trading_logged_in_floating");
        d.Click(Named<QPushButton>(d, "TradeLock"));
        ASSERT_TRUE(d.WaitFor("locked: the login page shows",
                              [&] { return TradePanel().locked && panel->ShownPage() == 0; }));
        // Only the password unlocks: no security type or code is asked.
        for (const char* name : {"LabelSK1", "XPComboBoxSecurityType", "XPEditSK1", "PanelVerify"}) {
            QWidget* w = Named<QWidget>(d, name);
            ASSERT_TRUE(w) << name;
            EXPECT_FALSE(d.Ui([&] { return w->isVisible(); })) << name;
        }
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        d.Type(password, "wrong");
        d.Click(Named<QPushButton>(d, "XPButton5"));
        EXPECT_TRUE(d.WaitFor("a wrong unlock is refused", [] {
            return TradeView().Text(TradeCtl::Label10) == "交易密码错误。" && TradePanel().locked;
        }));
        d.Ui([&] {
            password->clear();
            return 0;
        });
        d.Type(password, "demo123");
        d.Click(Named<QPushButton>(d, "XPButton5"));
        EXPECT_TRUE(d.WaitFor("unlocked", [&] { return !TradePanel().locked && panel->ShownPage() == 2; }));
        // Docked again: the floating rectangle is kept in the account's settings.
        d.Click(Named<QPushButton>(d, "TradeFloat"));
        ASSERT_TRUE(d.WaitFor("docked", [&] { return !panel->Floating() && !panel->isWindow(); }));
        // F12 closes and reopens it where it stood, still logged in.
        const int height = d.Ui([&] { return panel->height(); });
        d.Key(frame, Qt::Key_F12);
        ASSERT_TRUE(d.WaitFor("F12 hides the panel", [&] { return !panel->isVisible(); }));
        d.Key(frame, Qt::Key_F12);
        ASSERT_TRUE(d.WaitFor("F12 shows it again", [&] { return panel->isVisible(); }));
        d.Ui([&] {
            EXPECT_FALSE(panel->Floating());
            EXPECT_EQ(panel->height(), height);
            EXPECT_EQ(panel->ShownPage(), 2);
            return 0;
        });
    });
}

// The broker's notice on the way in stands centred, and its web address is a link under the mouse.
E2E_TEST(TradingPanel, TheBrokersNoticeShowsItsAddressAsALink) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel", [] { return GetTradePanelForm() != nullptr; }));
        TradePanelForm* panel = d.Ui([] { return GetTradePanelForm(); });
        if (!d.Ui([&] { return panel->isVisible(); })) d.Key(d.WaitForFrame(), Qt::Key_F12);
        TypeLogin(d, "demo", "demo123");
        auto* ok = Named<QPushButton>(d, "XPButton19");
        for (int step = 0; step < 6 && Page(d) != PAGE_BROKER_NOTICE; ++step) {
            ASSERT_TRUE(d.WaitFor(
                "a text page", [] { const int p = TradePanel().page; return p > 0 && p != PAGE_LOGIN; }, 60000));
            const int p = Page(d);
            if (p == PAGE_BROKER_NOTICE) break;
            ASSERT_LT(p, PAGE_TRADING) << "the notice never showed";
            d.Click(ok);
            d.WaitFor("the page moves on", [&] { return TradePanel().page != p; }, 30000);
        }
        ASSERT_EQ(Page(d), PAGE_BROKER_NOTICE);
        auto* notice = Named<QTextEdit>(d, "XPRichEdit1");
        ASSERT_TRUE(notice);
        d.SaveShot(panel, "trading_broker_notice");
        d.Ui([&] {
            EXPECT_TRUE(notice->toHtml().contains("href=\"https://example.com/notice\"")) << notice->toHtml().toStdString();
            EXPECT_EQ(notice->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                      Qt::AlignHCenter);
            // Where the address is drawn, the mouse is over the link.
            QTextCursor at = notice->document()->find("example.com/notice");
            EXPECT_FALSE(at.isNull());
            const QPoint where = notice->cursorRect(at).center();
            EXPECT_EQ(notice->anchorAt(where).toStdString(), "https://example.com/notice");
            return 0;
        });
    });
}

E2E_TEST(TradingPanel, RefusedLoginsShowTheServersTextAndADroppedLinkLogsInAgain) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    // The server ends the session 25 seconds after a login: the trading connection has dropped.
    s.EditFile("bin/tradeserver.ini",
               [](std::string t) { return AddToSection(t, "Scenario", "EndSessionAfterMs=25000\n"); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(d.WaitFor("the trading panel", [] {
            return GetTradePanelForm() != nullptr && GetTradePanelForm()->isVisible();
        }));
        // A wrong password: the server's refusal stands on the login page, the page is ready again.
        TypeLogin(d, "demo", "nope");
        EXPECT_TRUE(d.WaitFor(
            "the refusal shown",
            [] {
                return TradePanel().page == PAGE_LOGIN && !TradeView().Text(TradeCtl::Label10).empty() &&
                       TradeView().Text(TradeCtl::Label10).find("正在") == std::string::npos &&
                       TradeView().Enabled(TradeCtl::XPButton5);
            },
            60000));
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::Label10); }), "登录失败：客户号或密码错误。");
        // The password is asked again; the account stays.
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPEdit5); }), "");
        EXPECT_EQ(d.Ui([] { return TradeView().Text(TradeCtl::XPComboBox1); }), "demo");
        // A wrong verification code never reaches the server.
        auto* code = Named<QLineEdit>(d, "XPEditSK1");
        d.Ui([&] {
            code->clear();
            return 0;
        });
        d.Type(Named<QLineEdit>(d, "XPEdit5"), "demo123");
        d.Type(code, "x");
        d.Click(Named<QPushButton>(d, "XPButton5"));
        EXPECT_TRUE(d.WaitFor("the code refused",
                              [] { return TradeView().Text(TradeCtl::Label10) == "请填入正确的验证码。"; }));
        // The right password: the trading page; the dropped link logs in again without stopping at a
        // text page and comes back to the trading page.
        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        EXPECT_TRUE(d.WaitFor(
            "the re-login runs and comes back to the trading page",
            [] {
                return TradeLogin().autoRelogins >= 1 && TradePanel().autoRelogin == 0 &&
                       TradePanel().page >= PAGE_TRADING;
            },
            90000))
            << d.Ui([] {
                   return std::to_string(TradePanel().page) + " " + TradeView().Text(TradeCtl::Label10);
               });
        EXPECT_EQ(d.Ui([] { return GetTradeBooks().OrderBook.GetCount(); }), 0);
    });
}

} // namespace

namespace {

E2E_TEST(TradingPanel, ARefusedLoginShowsTheServersTextAndLeavesThePageReady) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/tradeserver.ini", [](std::string t) {
        return AddToSection(t, "Scenario", "RefuseLogin=交易系统正在结算，请稍后登录。\n");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel", [] {
            return GetTradePanelForm() != nullptr && GetTradePanelForm()->isVisible();
        }));
        TypeLogin(d, "demo", "demo123");
        EXPECT_TRUE(d.WaitFor(
            "the server's refusal on the login page",
            [] {
                return TradeView().Text(TradeCtl::Label10) == "交易系统正在结算，请稍后登录。" &&
                       TradePanel().page == PAGE_LOGIN && TradeView().Enabled(TradeCtl::XPButton5);
            },
            60000));
        EXPECT_FALSE(d.Ui([] { return TradeLogIsOpen(); }));
    });
}

} // namespace

namespace {

// The start shows the quotes first: while the login window is up the trading panel holds its login page
// but not yet the order entry, which is there once the page's panes have been painted and takes orders
// after the trading login.
E2E_TEST(TradingPanel, OrderEntryIsBuiltAfterTheFirstPaintedPane) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(d.WaitFor("the login window", [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && dynamic_cast<TClientRight*>(w)) return true;
            return false;
        }));
        EXPECT_TRUE(d.Ui([] { return GetTradePanelForm() != nullptr; })) << "no trading panel before the login";
        EXPECT_EQ(Named<QWidget>(d, "OrderPanels"), nullptr) << "the order entry was built before the login";
        ASSERT_TRUE(LogInToTrading(d));
        QWidget* panels = Named<QWidget>(d, "OrderPanels");
        ASSERT_NE(panels, nullptr);
        EXPECT_TRUE(d.Ui([&] { return panels->isVisible(); }));
        EXPECT_NE(Named<QWidget>(d, "XPButtonF53"), nullptr) << "the quick panel's order button";
    });
}

} // namespace

// The login page at a wide window: the fields from the server list to the soft keyboard stand in the
// middle of the page, and the opened keyboard covers none of the information lines beside them.
// The rules of the login page's layout where they can be measured, at the page's present width; empty when
// all hold. The block from the server list to the soft keyboard (shown) stands in the middle; the status
// line spans it; the code box stands 86 pixels right of the account box; the notice ends where the password
// box ends; the keyboard picture, the code picture and the keyboard share one left edge, the check box
// one pixel left of it and 清空 five pixels after the check box; the keyboard covers no field; the
// information lines are not on the page.
std::string LoginLayoutFaults(QWidget* page) {
    std::map<std::string, QRect> at;
    for (const char* name : {"XPListBox1", "XPComboBox1", "XPEdit5", "ImageSoftKey", "PanelSoftKey", "XPEditSK1",
                             "PanelVerify", "XPCheckBox1", "Label1", "Label27", "Label10", "XPButton5", "XPButton6",
                             "XPComboBoxSecurityType"}) {
        auto* w = page->findChild<QWidget*>(QString::fromLatin1(name));
        if (!w || !w->isVisible()) return std::string(name) + " not shown";
        at[name] = QRect(w->mapTo(page, QPoint(0, 0)), w->size());
    }
    std::string out;
    auto expect = [&](const char* what, int got, int want) {
        if (got != want) out += std::string(what) + " " + std::to_string(got) + ", not " + std::to_string(want) + "; ";
    };
    const int left = at["XPListBox1"].left(), right = at["PanelSoftKey"].right();
    const int leftGap = left, rightGap = page->width() - 1 - right;
    if (std::abs(leftGap - rightGap) > 1)
        out += std::to_string(leftGap) + " left of the block, " + std::to_string(rightGap) + " right of it; ";
    expect("Label10's left", at["Label10"].left(), left);
    expect("Label10's right", at["Label10"].right(), right);
    expect("the code box's left", at["XPEditSK1"].left(), at["XPComboBox1"].left() + 86);
    expect("Label27's right", at["Label27"].right(), at["XPEdit5"].right());
    expect("PanelVerify's left", at["PanelVerify"].left(), at["ImageSoftKey"].left());
    expect("PanelSoftKey's left", at["PanelSoftKey"].left(), at["ImageSoftKey"].left());
    expect("the check box's left", at["XPCheckBox1"].left(), at["ImageSoftKey"].left() - 1);
    expect("清空's left", at["Label1"].left(), at["XPCheckBox1"].right() + 1 + 5);
    for (const auto& [name, r] : at)
        if (name != "PanelSoftKey" && name != "Label10" && r.intersects(at["PanelSoftKey"]))
            out += "the keyboard covers " + name + "; ";
    if (auto* info = page->findChild<QWidget*>("Panel25"); info && info->isVisible())
        out += "the information lines on the login page; ";
    return out;
}

E2E_TEST(TradingPanel, TheLoginFieldsStandInTheMiddleAndTheKeyboardCoversNothing) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("cfg/usersetting.ini",
               [](std::string t) { return AddToSection(t, "UserInfo", plat::Utf8ToGbk("TradeAD=交易须知\r\n")); });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = ShowTradingPanel(d, frame);
        ASSERT_TRUE(panel);
        auto* page = Named<QWidget>(d, "Panel11");
        auto* keys = Named<QWidget>(d, "PanelSoftKey");
        auto* softKey = Named<QWidget>(d, "ImageSoftKey");
        auto* login = Named<QWidget>(d, "XPButton5");
        ASSERT_TRUE(page && keys && softKey && login);
        // 登录's distance to the keyboard picture's column, at each width.
        std::vector<int> loginDistance;
        for (int width : {1600, 1100}) {
            SCOPED_TRACE("frame " + std::to_string(width) + " wide");
            d.Ui([&] {
                frame->showNormal();
                frame->setGeometry(0, 0, width, 1000);
                return 0;
            });
            ASSERT_TRUE(d.WaitFor("the frame sized", [&] { return frame->width() == width; }));
            d.Click(softKey);
            ASSERT_TRUE(d.WaitFor("the soft keyboard", [&] { return keys->isVisible(); }));
            EXPECT_TRUE(d.WaitFor("the page laid out by its rules", [&] { return LoginLayoutFaults(page).empty(); }))
                << d.Ui([&] { return LoginLayoutFaults(page); });
            loginDistance.push_back(d.Ui([&] {
                return softKey->mapTo(page, QPoint(0, 0)).x() - login->mapTo(page, QPoint(0, 0)).x();
            }));
            d.SaveShot(panel, "trading_login_centred_" + std::to_string(width));
        }
        EXPECT_EQ(loginDistance.front(), loginDistance.back()) << "登录 moved against the keyboard's column";
    });
}

namespace {

// The login page's fields that are not usable where the page stands now: narrower than their least size,
// drawn over one another, or (the typing fields) not showing both ends of what they hold.
std::string CrushedLoginFields(QWidget* panel) {
    std::string out;
    std::vector<std::pair<std::string, QRect>> placed;
    for (const char* name : {"XPListBox1", "XPComboBox1", "XPEdit5", "ImageSoftKey", "XPComboBoxSecurityType",
                             "XPEditSK1", "PanelVerify", "XPCheckBox1", "Label1", "XPButton5", "XPButton6"}) {
        auto* w = panel->findChild<QWidget*>(QString::fromLatin1(name));
        if (!w || !w->isVisible()) {
            out += std::string(name) + " not shown; ";
            continue;
        }
        // The least width its layout would give it: its own least width where it has one set.
        if (w->width() < (w->minimumWidth() > 0 ? w->minimumWidth() : w->minimumSizeHint().width()))
            out += std::string(name) + " " + std::to_string(w->width()) + " px wide; ";
        const QRect r(w->mapTo(panel, QPoint(0, 0)), w->size());
        for (const auto& [other, at] : placed)
            if (r.intersects(at)) out += std::string(name) + " over " + other + "; ";
        placed.emplace_back(name, r);
        QLineEdit* edit = qobject_cast<QLineEdit*>(w);
        if (auto* box = qobject_cast<QComboBox*>(w); box && box->isEditable()) edit = box->lineEdit();
        if (edit && !edit->text().isEmpty()) {
            const int y = edit->height() / 2;
            const int first = edit->cursorPositionAt(QPoint(edit->contentsRect().left() + 3, y));
            const int last = edit->cursorPositionAt(QPoint(edit->contentsRect().right() - 1, y));
            if (first != 0 || last < edit->text().size())
                out += std::string(name) + " shows characters " + std::to_string(first) + " to " + std::to_string(last) +
                       " of \"" + edit->text().toStdString() + "\"; ";
        }
    }
    return out;
}

// A trade log of the day that cannot be written on (damaged while the program was closed) is kept aside
// for the user, who is told where, and the login goes on in a new log of the day.
E2E_TEST(TradingPanel, ADamagedTradeLogOfTheDayIsKeptAsideAndTheLoginGoesOn) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    const std::string log = "user/demo/tradelog/" + std::to_string(s.ChinaDate()) + ".qhl";
    std::filesystem::create_directories(s.Path("user/demo/tradelog"));
    s.WriteFile(log, "garbage, not a log");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        const std::vector<std::string> boxes = LogInAnsweringBoxes(d);
        ASSERT_TRUE(d.WaitFor("the trading page", [] { return TradePanel().page >= PAGE_TRADING; }));
        ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back());
        EXPECT_NE(boxes[0].find(std::to_string(s.ChinaDate()) + ".qhl.damaged"), std::string::npos) << boxes[0];
        EXPECT_TRUE(d.Ui([] { return TradeLogIsOpen(); }));
    });
    EXPECT_EQ(s.ReadFile(log + ".damaged"), "garbage, not a log") << "the damaged log kept as it was";
    EXPECT_EQ(s.ReadFile(log).substr(0, 4), "QHL1") << "the day's new log";
}

// The application's title is the user's setting before, during and after a trading session.
E2E_TEST(TradingPanel, TheTitleIsTheUsersSettingBeforeDuringAndAfterTrading) {
    e2e::Session s({.chinaTime = kDaySession, .scriptTimeoutMs = 200000});
    s.WriteFile("user/usersetting.ini", "[AppTitle]\r\nTitle=MYTITLE\r\n");
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        auto title = [&] { return d.Ui([&] { return frame->window()->windowTitle().toStdString(); }); };
        EXPECT_EQ(title(), "MYTITLE");
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        TypeLogin(d, "demo", "demo123");
        ASSERT_TRUE(PassTextPages(d, nullptr));
        EXPECT_TRUE(d.WaitFor("the account's name in the title", [&] {
            return frame->window()->windowTitle().startsWith(QString::fromUtf8("MYTITLE "));
        })) << title();
        d.ClickLater(Named<QPushButton>(d, "TradeClose"));
        AnswerBox(d, QMessageBox::YesRole);
        EXPECT_TRUE(d.WaitFor("the title without the account", [&] {
            return frame->window()->windowTitle() == QString::fromUtf8("MYTITLE");
        })) << title();
    });
}

} // namespace

// In a main window of 900 x 620 every field of the trading login keeps a width it is used at (the code
// typed shows whole) and none covers another; the caption of the order-entry choices stands before them,
// hidden as they are. In a window smaller than the fields need, the page scrolls and the fields stay as
// wide.
E2E_TEST(TradingPanel, TheLoginFieldsKeepTheirWidthInASmallWindow) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = ShowTradingPanel(d, frame);
        ASSERT_TRUE(panel);
        // The page's scroll area (none: the page cannot scroll).
        auto* scroll = Named<QScrollArea>(d, "LoginScroll");
        auto scrolls = [&] { return d.Ui([&] { return scroll && scroll->horizontalScrollBar()->isVisible(); }); };
        auto sizeFrame = [&](int w, int h) {
            d.Ui([&] {
                frame->showNormal();
                frame->setGeometry(0, 0, w, h);
                return 0;
            });
            return d.WaitFor("the frame sized", [&] { return frame->width() == w && frame->height() == h && panel->isVisible(); });
        };
        ASSERT_TRUE(sizeFrame(900, 620));
        d.Type(Named<QComboBox>(d, "XPComboBox1")->lineEdit(), "demo");
        d.Type(Named<QLineEdit>(d, "XPEdit5"), "demo123");
        auto* code = Named<QLineEdit>(d, "XPEditSK1");
        d.Click(code);
        d.Type(code, "6418");
        EXPECT_TRUE(d.WaitFor("every field usable at 900 x 620", [&] { return CrushedLoginFields(panel).empty(); }))
            << d.Ui([&] { return CrushedLoginFields(panel); });
        EXPECT_FALSE(scrolls()) << "the page scrolls at 900";
        d.SaveShot(frame, "trading_login_900x620");
        d.SaveShot(panel, "trading_login_900x620_panel");

        // The caption of the order-entry choices: hidden with them, just before the first.
        auto* caption = Named<QLabel>(d, "LabelTradeUI");
        ASSERT_TRUE(caption);
        d.Ui([&] {
            EXPECT_EQ(caption->text().toStdString(), "下单方式:");
            EXPECT_TRUE(caption->isHidden());
            auto* first = panel->findChild<QWidget*>("XPRadioButtonUI1");
            EXPECT_TRUE(first && first->isHidden());
            QLayout* row = nullptr;
            for (QLayout* l : caption->parentWidget()->findChildren<QLayout*>())
                if (l->indexOf(caption) >= 0) row = l;
            EXPECT_TRUE(row) << "the caption in no row";
            if (row) EXPECT_EQ(row->indexOf(first), row->indexOf(caption) + 1);
            return 0;
        });

        // Smaller than the fields need: the page scrolls, the fields keep their width.
        ASSERT_TRUE(sizeFrame(480, 320));
        EXPECT_TRUE(d.WaitFor("the page scrolls", [&] { return scrolls(); }));
        EXPECT_TRUE(d.WaitFor("every field usable at 480 x 320", [&] { return CrushedLoginFields(panel).empty(); }))
            << d.Ui([&] { return CrushedLoginFields(panel); });
        d.SaveShot(frame, "trading_login_480x320");
    });
}

// Enter in the account box: with an account typed it only moves on to the password box and starts no
// login, whether the key reaches the box where the keyboard focus stands after a click into it or the
// box's edit itself; in an empty box it asks for the account. Enter in the password box then moves on to
// the code, and Enter there logs in.
E2E_TEST(TradingPanel, EnterInTheAccountBoxMovesOnToThePassword) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = ShowTradingPanel(d, frame);
        ASSERT_TRUE(panel);
        auto* account = Named<QComboBox>(d, "XPComboBox1");
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        auto* login = Named<QPushButton>(d, "XPButton5");
        ASSERT_TRUE(account && password && login);
        const std::string secret = "demo123";
        TypeLoginFields(d, "", &secret);
        auto status = [&] { return d.Ui([] { return TradeView().Text(TradeCtl::Label10); }); };
        auto focused = [&] { return d.Ui([&] { return panel->window()->focusWidget(); }); };
        struct Case {
            const char* account;
            bool toTheFocus; // the key to where the focus stands, else to the box's edit
        };
        for (const Case& c : {Case{"demo", true}, Case{"demo", false}, Case{"", true}}) {
            SCOPED_TRACE(std::string("account \"") + c.account + (c.toTheFocus ? "\", to the focus" : "\", to the edit"));
            d.Ui([&] {
                account->lineEdit()->clear();
                return 0;
            });
            d.Type(account->lineEdit(), c.account);
            d.Click(account->lineEdit());
            d.Key(c.toTheFocus ? focused() : account->lineEdit(), Qt::Key_Return);
            d.Ui([&] {
                EXPECT_TRUE(login->isEnabled()) << "a login started: " << TradeView().Text(TradeCtl::Label10);
                EXPECT_EQ(TradePanel().page, 0);
                return 0;
            });
            if (*c.account) {
                EXPECT_EQ(focused(), password);
                EXPECT_NE(status(), "正在连接服务器...");
            } else {
                EXPECT_EQ(status(), "登录失败。请填写用户号及交易密码。");
            }
        }
        d.Type(account->lineEdit(), "demo");
        d.Click(password);
        d.Key(password, Qt::Key_Return);
        auto* code = Named<QLineEdit>(d, "XPEditSK1");
        EXPECT_EQ(focused(), code) << "Enter in the password moves on to the code";
        EXPECT_TRUE(d.Ui([&] { return login->isEnabled(); })) << "a login started: " << status();
        d.Key(code, Qt::Key_Return);
        EXPECT_TRUE(d.WaitFor("the login under way", [&] { return !login->isEnabled() || TradePanel().page != 0; }))
            << status();
    });
}

// The password box takes 31 typed characters; the soft keyboard adds digits beyond them up to 63 (its
// backspace still shortens, typing still adds nothing past 31); the login takes the first 47.
E2E_TEST(TradingPanel, ThePasswordTakesThirtyOneTypedAndSixtyThreeFromTheSoftKeys) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        auto* keys = Named<QWidget>(d, "PanelSoftKey");
        ASSERT_TRUE(password && keys);
        auto length = [&] { return d.Ui([&] { return static_cast<int>(password->text().size()); }); };
        d.Click(password);
        d.Type(password, QString(60, QLatin1Char('a')));
        EXPECT_EQ(length(), 31);
        d.Key(password, Qt::Key_A, Qt::ControlModifier);
        d.Key(password, Qt::Key_Backspace);
        ASSERT_EQ(length(), 0);
        d.Click(Named<QWidget>(d, "ImageSoftKey"));
        ASSERT_TRUE(d.WaitFor("the soft keyboard", [&] { return keys->isVisible(); }));
        auto key = [&](const QString& caption) {
            return d.Ui([&] {
                for (QPushButton* b : keys->findChildren<QPushButton*>())
                    if (b->text() == caption) return b;
                return static_cast<QPushButton*>(nullptr);
            });
        };
        QPushButton* seven = key("7");
        QPushButton* back = key(QStringLiteral("←退格"));
        ASSERT_TRUE(seven && back);
        for (int i = 0; i < 70; ++i)
            d.Click(seven);
        EXPECT_EQ(length(), 63);
        d.Click(back);
        EXPECT_EQ(length(), 62);
        d.Key(password, Qt::Key_End);
        d.Type(password, "8");
        EXPECT_EQ(length(), 62) << "typed past 31";
        d.Click(seven);
        EXPECT_EQ(length(), 63);
        // The login takes the first 47.
        TypeLoginFields(d, "demo", nullptr);
        d.Click(Named<QPushButton>(d, "XPButton5"));
        EXPECT_TRUE(d.WaitFor("the login sent", [] { return !TradeLogin().unlockPassword.empty(); }));
        EXPECT_EQ(d.Ui([] { return TradeLogin().unlockPassword; }), std::string(47, '7'));
    });
}

// Each text of the login (the statement, the login text, the broker's notes) holds the keyboard focus on
// its 确认 once it shows: Enter, going where the focus stands, confirms it and the login moves on to the
// trading page.
E2E_TEST(TradingPanel, EnterConfirmsEachTextOfTheLogin) {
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
            if (p == PAGE_ARM_CONFIRM) {
                d.Click(Named<QPushButton>(d, "XPButton50"));
            } else {
                seen.push_back(p);
                EXPECT_TRUE(d.WaitFor("the focus on 确认", [&] { return QApplication::focusWidget() == ok; }, 5000))
                    << "page " << p << ": the focus on " << d.Ui([] {
                           QWidget* w = QApplication::focusWidget();
                           return w ? w->objectName().toStdString() : std::string("nothing");
                       });
                QWidget* focus = d.Ui([] { return QApplication::focusWidget(); });
                d.Key(focus ? focus : static_cast<QWidget*>(panel), Qt::Key_Return);
            }
            ASSERT_TRUE(d.WaitFor(
                "page " + std::to_string(p) + " answered", [&] { return TradePanel().page != p; }, 30000));
        }
        EXPECT_FALSE(seen.empty()) << "no text page shown";
        EXPECT_TRUE(d.WaitFor("the trading page", [&] { return Page(d) >= PAGE_TRADING; }, 60000));
    });
}

// What the user pastes into the password box is cut to the 31 characters that can be typed, into an empty
// box and over a selected longer text that the soft keyboard put there; typed characters after soft-key
// digits stop at 31 too.
E2E_TEST(TradingPanel, APastedPasswordIsCutToThirtyOneCharacters) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(ShowTradingPanel(d, frame));
        auto* password = Named<QLineEdit>(d, "XPEdit5");
        auto* keys = Named<QWidget>(d, "PanelSoftKey");
        ASSERT_TRUE(password && keys);
        auto text = [&] { return d.Ui([&] { return password->text(); }); };
        auto clear = [&] {
            d.Key(password, Qt::Key_A, Qt::ControlModifier);
            d.Key(password, Qt::Key_Backspace);
        };
        auto softKeys = [&](int n) {
            d.Click(Named<QWidget>(d, "ImageSoftKey"));
            ASSERT_TRUE(d.WaitFor("the soft keyboard", [&] { return keys->isVisible(); }));
            QPushButton* seven = d.Ui([&] {
                for (QPushButton* b : keys->findChildren<QPushButton*>())
                    if (b->text() == QLatin1String("7")) return b;
                return static_cast<QPushButton*>(nullptr);
            });
            ASSERT_TRUE(seven);
            for (int i = 0; i < n; ++i)
                d.Click(seven);
        };
        auto paste = [&](const QString& what) {
            d.Ui([&] {
                QApplication::clipboard()->setText(what);
                return 0;
            });
            d.Key(password, Qt::Key_V, Qt::ControlModifier);
        };
        d.Click(password);
        // Into the empty box: its first 31 characters.
        paste(QString(40, QLatin1Char('p')));
        EXPECT_EQ(text(), QString(31, QLatin1Char('p')));
        // Over 35 soft-key digits, all selected: 31 characters.
        clear();
        softKeys(35);
        ASSERT_EQ(text().size(), 35);
        d.Key(password, Qt::Key_A, Qt::ControlModifier);
        paste(QString(35, QLatin1Char('q')));
        EXPECT_EQ(text(), QString(31, QLatin1Char('q')));
        // Ten soft-key digits, then typing: 31 in all.
        clear();
        softKeys(10);
        d.Key(password, Qt::Key_End);
        d.Type(password, QString(30, QLatin1Char('a')));
        EXPECT_EQ(text(), QString(10, QLatin1Char('7')) + QString(21, QLatin1Char('a')));
        // A paste into the middle of a full box puts nothing in and takes nothing away.
        d.Key(password, Qt::Key_Home);
        paste(QStringLiteral("zz"));
        EXPECT_EQ(text(), QString(10, QLatin1Char('7')) + QString(21, QLatin1Char('a')));
    });
}
