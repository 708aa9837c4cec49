// Text a trading server sends never becomes a path that leaves its folder: an investor id that is not one
// plain file name ends the login before anything is written or started with it, and a contract code with a
// separator names no stop file.
#include "TradeFixture.h"
#include "trading/connection/TradeAccount.h"
#include "trading/connection/TradeLogin.h"
#include "trading/orders/StopOrders.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::string& Investor() {
    static std::string id;
    return id;
}
extern "C" void HostileInvestor(char* name, char* id, char* password) {
    if (name) std::strcpy(name, "hostile");
    if (id) std::snprintf(id, kInvestorIdSize, "%s", Investor().c_str());
    if (password) std::strcpy(password, "pw");
}

// Every file and folder under a folder.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        out.insert(it->path().lexically_normal().string());
    return out;
}

class ServerTextPaths : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        TraderApiTable t = fake::Table();
        t.GetInvestor = HostileInvestor;
        SetTraderApiForTest(t);
        InstallTradeLogin();
    }
};

TEST_F(ServerTextPaths, AnInvestorIdThatIsNoPlainNameEndsTheLoginWithNothingWritten) {
    for (const char* id : {"..\\x", "../x", "..", "a/b", "x\\y", "x:y"}) {
        SCOPED_TRACE(id);
        Investor() = id;
        EXPECT_EQ(TradeAccountFolder(), "");
        EXPECT_EQ(TradeAccountFile("OptionShortcut.dat"), "");
        const std::set<std::string> before = Tree(folder_.Root());
        std::string reply(32, '\0');
        reply[0] = '1';
        Send(TRADE_EVT_LOGIN, 0, fake::Data(reply.data(), reply.size() + 1));
        EXPECT_NE(view_.texts[TradeCtl::Label10].find("不能用作文件夹名"), std::string::npos)
            << view_.texts[TradeCtl::Label10];
        EXPECT_EQ(Tree(folder_.Root()), before) << "nothing written anywhere";
        EXPECT_FALSE(std::filesystem::exists(folder_.Root() + "/x"));
    }
}

TEST_F(ServerTextPaths, APlainInvestorIdGoesOnToItsOwnFolder) {
    Investor() = "8001";
    std::filesystem::create_directories(folder_.User() + "8001");
    EXPECT_EQ(TradeAccountFolder(), std::string(UserDataPath) + "8001\\");
    std::string reply(32, '\0');
    Send(TRADE_EVT_LOGIN, 0, fake::Data(reply.data(), reply.size() + 1));
    // The login goes past the id (here to the trade log, which this test has no logger for).
    EXPECT_EQ(view_.texts[TradeCtl::Label10].find("不能用作文件夹名"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder_.User() + "8001/OptionShortcut.dat"));
}

TEST_F(ServerTextPaths, AContractCodeWithASeparatorNamesNoStopFile) {
    Investor() = "demo";
    for (const char* code : {"cu/../../x", "..\\x", "a/b", "..", "x:y"}) {
        SCOPED_TRACE(code);
        CXemoPositionField p = PositionRecord(code, '2', 1, 3500, 3500);
        InvestorPosition_Lite row(p);
        row.Stops = nullptr;
        Positions.Add(row);
        InvestorPosition_Lite& r = Positions.GetData()[Positions.GetCount() - 1];
        EXPECT_EQ(StopFilePath(r), "");
        AddStopOrder(r, 1, 3450, 0, 0, 0, 0);
        const std::set<std::string> before = Tree(folder_.Root());
        EXPECT_TRUE(SaveStopOrders(&r, false)) << "the save reports the stop it could not keep";
        const std::set<std::string> after = Tree(folder_.Root());
        for (const std::string& f : after)
            if (!before.count(f)) {
                EXPECT_EQ(f.find("/stoporder/"), std::string::npos) << f;
            }
        LoadStopOrders(20260107);
        FreeStopOrders();
        Positions.Clear();
    }
}

} // namespace
