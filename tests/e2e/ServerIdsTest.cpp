// A trading server that reports an investor id that would walk out of the user folder ("..\x", "../x")
// gets a refused login with a clear text, and nothing is written or started with the id; the panel stays
// ready, and the next account logs in as usual.
#include "E2eHarness.h"
#include "TradingSteps.h"

#include "trading/connection/TradeLog.h"

#include <filesystem>

namespace {

using namespace e2e::trading;

// Every file and folder of the staged program folder whose name holds the text.
std::vector<std::string> FilesNamed(const e2e::Session& s, const std::string& text) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(s.Folder(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(text) != std::string::npos) out.push_back(it->path().string());
    return out;
}

E2E_TEST(ServerIds, AnInvestorIdThatWouldLeaveTheUserFolderRefusesTheLoginAndWritesNothing) {
    e2e::Session s({.chinaTime = kDaySession});
    s.EditFile("bin/tradeserver.ini", [](std::string t) {
        return t + "\n[Account:back1]\nPassword=back123\nReportedId=..\\x\n"
                   "\n[Account:back2]\nPassword=back123\nReportedId=../x\n";
    });
    s.StartServers();
    s.Run([&](e2e::Driver& d) {
        d.Login("demo", "demo123");
        ASSERT_TRUE(d.WaitForFrame());
        ASSERT_TRUE(d.WaitFor("the trading panel",
                              [] { return GetTradePanelForm() && GetTradePanelForm()->isVisible(); }));
        for (const char* account : {"back1", "back2"}) {
            SCOPED_TRACE(account);
            TypeLogin(d, account, "back123");
            // The login text page comes before anything else the server says; the refusal comes first.
            EXPECT_TRUE(d.WaitFor(
                "the refusal on the login page",
                [] {
                    return TradePanel().page == PAGE_LOGIN &&
                           TradeView().Text(TradeCtl::Label10).find("不能用作文件夹名") != std::string::npos &&
                           TradeView().Enabled(TradeCtl::XPButton5);
                },
                60000))
                << d.Ui([] { return TradeView().Text(TradeCtl::Label10); });
            EXPECT_FALSE(d.Ui([] { return TradeLogIsOpen(); }));
            EXPECT_FALSE(std::filesystem::exists(s.Path("x")));
            EXPECT_FALSE(std::filesystem::exists(s.Path("user/x")));
            EXPECT_TRUE(FilesNamed(s, "OptionShortcut.dat").empty()) << FilesNamed(s, "OptionShortcut.dat").front();
        }
        // The panel is ready for an account the server names plainly.
        TypeLogin(d, "demo", "demo123");
        EXPECT_TRUE(PassTextPages(d, nullptr));
    });
    EXPECT_FALSE(std::filesystem::exists(s.Path("x")));
}

} // namespace
