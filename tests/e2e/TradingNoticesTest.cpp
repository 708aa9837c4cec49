// What the trading panel tells the user from the trading server's answers and where it tells it: the bank
// page's limit of withdrawals during trading hours, as the server gives it at login.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "mainframe/Mainform.h"

#include <QLabel>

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
