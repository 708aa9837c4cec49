// What the trading panel tells the user from the trading server's answers and how it shows it: the bank
// page's limit of withdrawals during trading hours, as the server gives it at login; the broker's notice
// with its links; the prompt of an empty contract box and the lists' flat headers.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdlib>

namespace {

using namespace e2e::trading;

} // namespace

// The trading server withholds withdrawals below 50000 yuan during trading hours: after the login the
// transfer page says so on its notice line.
E2E_TEST(TradingNotices, TheTransferPageNamesTheServersWithdrawalLimit) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/tradeserver.ini", [](std::string t) {
        return std::regex_replace(t, std::regex("WithdrawLimit=0"), "WithdrawLimit=50000");
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        ASSERT_TRUE(LogInToTrading(d));
        Navigate(d, "银期转帐");
        ASSERT_TRUE(d.WaitFor("the transfer page", [] { return TradePanel().page == 17; }));
        auto* notice = Named<QLabel>(d, "LabelBankNotice");
        ASSERT_TRUE(notice);
        EXPECT_TRUE(d.WaitFor("the limit on the notice line", [&] {
            return notice->text() == QStringLiteral("交易期间，出金下限为50000元。");
        })) << d.Ui([&] { return notice->text().toStdString(); });
    });
}

// The broker's notice at login shows its web address as a link under the mouse, the text centred; the
// contract boxes of the order panel show their grey prompt while empty, and the trading lists their flat
// headers.
E2E_TEST(TradingNotices, TheNoticeLinksTheContractPromptAndTheFlatListHeaders) {
    e2e::Session s({.chinaTime = kDaySession});
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        TMFrame* frame = d.WaitForFrame();
        ASSERT_TRUE(frame);
        TradePanelForm* panel = ShowTradingPanel(d, frame);
        ASSERT_TRUE(panel);
        TypeLogin(d, "demo", "demo123");
        std::vector<int> seen;
        // The pages before the notice are confirmed as a user does.
        for (int step = 0; step < 4 && Page(d) != PAGE_BROKER_NOTICE; ++step) {
            d.WaitFor("a text page", [] {
                const int p = TradePanel().page;
                return p == PAGE_LOGIN_TEXT || p == PAGE_BROKER_NOTE || p == PAGE_BROKER_NOTICE;
            });
            const int p = Page(d);
            if (p == PAGE_BROKER_NOTICE) break;
            d.Click(Named<QPushButton>(d, "XPButton19"));
            d.WaitFor("the page moves on", [&] { return TradePanel().page != p; });
        }
        ASSERT_EQ(Page(d), PAGE_BROKER_NOTICE);
        auto* notice = Named<QTextEdit>(d, "XPRichEdit1");
        ASSERT_TRUE(notice);
        const QString address = QStringLiteral("https://example.com/notice");
        // Where the address stands in the box, the link is under the mouse.
        const QString under = d.Ui([&] {
            QTextCursor at = notice->document()->find(address);
            if (at.isNull()) return QString();
            at.setPosition(at.selectionStart() + 3);
            return notice->anchorAt(notice->cursorRect(at).center());
        });
        EXPECT_EQ(under.toStdString(), address.toStdString());
        EXPECT_TRUE(d.Ui([&] { return notice->document()->firstBlock().blockFormat().alignment(); }) &
                    Qt::AlignHCenter);
        d.SaveShot(panel, "trading_broker_notice");
        ASSERT_TRUE(PassTextPages(d, nullptr));

        auto* contract = Named<QComboBox>(d, "ComboBox1001");
        ASSERT_TRUE(contract);
        EXPECT_TRUE(d.Ui([&] { return contract->currentText().isEmpty(); }));
        EXPECT_EQ(d.Ui([&] { return contract->lineEdit()->placeholderText().toStdString(); }), " 请选择商品");
        const QImage box = d.Grab(contract->lineEdit());
        int grey = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                const QColor c = box.pixelColor(x, y);
                grey += c.red() > 100 && c.red() < 200 && std::abs(c.red() - c.green()) < 10 &&
                        std::abs(c.red() - c.blue()) < 10;
            }
        EXPECT_GT(grey, 20) << "the prompt's grey pixels";

        // The orders list's header: a white ground, as the control pack's lists have.
        auto* orders = Named<QTreeWidget>(d, "XPListView1");
        ASSERT_TRUE(orders);
        const QImage header = d.Grab(d.Ui([&] { return orders->header()->viewport(); }));
        int white = 0;
        for (int y = 0; y < header.height(); ++y)
            for (int x = 0; x < header.width(); ++x)
                white += header.pixel(x, y) == qRgb(255, 255, 255);
        EXPECT_GT(white, header.width() * header.height() / 2) << "a flat white header";
    });
}
