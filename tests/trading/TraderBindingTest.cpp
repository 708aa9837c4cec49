// Binding the trader library: the staged library, the older entry names, a library without the bank
// entries, another version, and no library at all.
#include "TraderFolder.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "trading/connection/TradeEvents.h"
#include "trading/connection/TraderApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads the trader library from a temporary folder for each test, checks which entries of the
// shared table get filled, and then which events may reach a handler. The table, the library
// folder, the message handler and the event handlers are state of the whole process, so each test
// has to undo what it sets. The order in a test is folder, then load, then calls through the
// table. A failed load is told by the false result, and for a wrong version by a box as well.
class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        // The library is bound once per run, so a binding left by an earlier test would answer in
        // place of the folder under test.
        ResetTraderApiForTest();
        SetTradeMessageHandler([this](const std::string& text, const std::string& title, uint32_t style) {
            boxes_.push_back(title + "|" + text);
            return plat::IDOK;
        });
    }
    // The test's TraderFolder is a local of its body and already gone here, so the loader must not
    // keep its path; the handler captures this and has to go too.
    void TearDown() override {
        SetTradeMessageHandler(nullptr);
        SetTraderLibraryFolderForTest("");
        ResetTraderApiForTest();
    }
    // The folder is set first because LoadTraderApi takes no argument and finds the library
    // through it.
    bool Bind(const TraderFolder& folder) {
        SetTraderLibraryFolderForTest(folder.Path());
        return LoadTraderApi();
    }
    std::vector<std::string> boxes_;
};

TEST_F(Binding, TheStagedLibraryBindsEveryEntry) {
    // The port only goes into the folder's TradeBridge.ini, as no test here calls TradeInitialize.
    // The version is left at its default of 27, the number read back below.
    TraderFolder folder(13795);
    ASSERT_TRUE(Bind(folder));
    const TraderApiTable& api = TraderApi();
    EXPECT_TRUE(TraderLibraryBound());
    EXPECT_EQ(api.GetTraderDllVersion(), 27);
    // Every one of the 38 entries is there.
    const void* const entries[] = {
        (void*)api.CheckUserSendHttpReq,
        (void*)api.GetTraderDllVersion,
        (void*)api.GetNameOfTradeSystem,
        (void*)api.GetShortNameOfTradeSystem,
        (void*)api.GetServerCount,
        (void*)api.GetServerName,
        (void*)api.TradeInitialize,
        (void*)api.TradeFinalize,
        (void*)api.TraderDllFree,
        (void*)api.GetTradeDate,
        (void*)api.GetInvestor,
        (void*)api.QueryMoneyHistory,
        (void*)api.QuerySettlementInfo,
        (void*)api.SettlementInfoConfirm,
        (void*)api.QueryContract,
        (void*)api.QueryMaxOrderVolume,
        (void*)api.OrderInsert,
        (void*)api.OrderAction,
        (void*)api.QueryTradeStatistics,
        (void*)api.QueryTradingAccount,
        (void*)api.QueryInvestorPosition,
        (void*)api.QuerySinglePosition,
        (void*)api.QueryTrade,
        (void*)api.QueryOrder,
        (void*)api.QuerySingleOrder,
        (void*)api.ChangePassword,
        (void*)api.ProcessCloseToday,
        (void*)api.QueryInvestorPositionDetail,
        (void*)api.QueryBrokerNotice,
        (void*)api.GetExchangeID,
        (void*)api.QueryBank,
        (void*)api.QueryBankAccount,
        (void*)api.QueryBankBalance,
        (void*)api.QueryBankTransferDetail,
        (void*)api.QueryFutureToBankLimit,
        (void*)api.TransferBankToFuture,
        (void*)api.TransferFutureToBank,
        (void*)api.QueryCFMMC,
    };
    // Ties the loop bound to the list: an entry added or removed without changing 38 stops the
    // build.
    static_assert(sizeof(entries) / sizeof(entries[0]) == 38);
    for (size_t i = 0; i < 38; ++i)
        EXPECT_NE(entries[i], nullptr) << i;
    char name[kTradeServerNameSize];
    // These answers come from the settings TraderFolder writes: the single section Server0, named
    // local, gives a count of 1 and the name at index 0.
    EXPECT_EQ(api.GetServerCount(), 1);
    api.GetServerName(0, name, sizeof(name));
    EXPECT_STREQ(name, "local");
    // GetShortNameOfTradeSystem is told no length, unlike GetServerName, so the buffer must have
    // the size the constant sets.
    char shortName[kTradeShortNameSize];
    EXPECT_EQ(api.GetShortNameOfTradeSystem(shortName), 0);
    EXPECT_STREQ(shortName, "XEMO");
    EXPECT_EQ(api.GetShortNameOfTradeSystem(nullptr), 0);
    EXPECT_TRUE(boxes_.empty());
    // Bound once per run: a second call gives the same answer.
    EXPECT_TRUE(LoadTraderApi());
}

TEST_F(Binding, OnlyTheOlderNamesBind) {
    TraderFolder folder(13795, 27, "oldnames");
    ASSERT_TRUE(Bind(folder));
    // The older names fill the same fields of the table, so callers use one name whichever library
    // is bound.
    EXPECT_NE(TraderApi().TradeInitialize, nullptr);
    EXPECT_NE(TraderApi().TradeFinalize, nullptr);
    EXPECT_NE(TraderApi().GetServerName, nullptr);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(Binding, ALibraryWithoutBanksBindsAndTheBankStageIsSkipped) {
    TraderFolder folder(13795, 27, "nobank");
    ASSERT_TRUE(Bind(folder));
    const TraderApiTable& api = TraderApi();
    // A missing bank entry stays null without failing the load, so a caller has to test the
    // pointer before using it.
    EXPECT_EQ(api.QueryBank, nullptr);
    EXPECT_EQ(api.QueryBankAccount, nullptr);
    EXPECT_EQ(api.TransferBankToFuture, nullptr);
    EXPECT_EQ(api.QueryCFMMC, nullptr);
    EXPECT_NE(api.GetExchangeID, nullptr);
    EXPECT_TRUE(boxes_.empty());

    // The login sequence answers a missing QueryBank by posting "no bank" to its own window.
    std::vector<std::pair<int, int>> seen;
    // The posted event arrives at this receiver, which passes it to OnTradeEvent, and that calls
    // the handler set for its type.
    plat::WndHandle w =
        plat::CreateReceiver([&](plat::WndHandle, uint32_t msg, plat::WParam wp, plat::LParam lp) {
            if (msg == kTradeEventMessage) OnTradeEvent(wp, lp);
            return plat::LResult(0);
        });
    SetTradeWindow(w);
    SetTradeEventHandler(TRADE_EVT_BANKS, [&](TradeEvent& e) { seen.emplace_back(e.Type(), e.Status()); });
    PostTradeEventToSelf(TRADE_EVT_BANKS, TRADE_STATUS_NONE_LEFT);
    // A posted message is delivered only while messages are run, so the test keeps running them
    // until the handler has fired or the limit is reached.
    EXPECT_TRUE(plat::RunUntil([&] { return !seen.empty(); }, 5000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(23, 4));
    // The handler captures seen by reference, so it is cleared before that local goes, and the
    // trade window is unset before it is destroyed.
    ClearTradeEventHandlers();
    SetTradeWindow(0);
    plat::DestroyWindow(w);
}

TEST_F(Binding, AnotherVersionLeavesEveryEntryEmpty) {
    // The library file is the same as in the first test; only the Version setting differs, 26 in
    // place of 27.
    TraderFolder folder(13795, 26);
    EXPECT_FALSE(Bind(folder));
    EXPECT_FALSE(TraderLibraryBound());
    EXPECT_EQ(TraderApi().GetTraderDllVersion, nullptr);
    EXPECT_EQ(TraderApi().OrderInsert, nullptr);
    EXPECT_NE(TraderApi().CheckUserSendHttpReq, nullptr); // the one entry that stays
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "错误|文件 tradebridge.dll 不匹配，交易初始化失败。  ");
    // Events are not dispatched while the library is unbound.
    int handled = 0;
    SetTradeEventHandler(TRADE_EVT_SYSTEM_MESSAGE, [&](TradeEvent&) { ++handled; });
    // Called directly and not posted, so a count of 0 cannot come from a message still waiting.
    OnTradeEvent(TRADE_EVT_SYSTEM_MESSAGE, 0);
    EXPECT_EQ(handled, 0);
    ClearTradeEventHandlers();
}

TEST_F(Binding, NoLibraryFailsSilently) {
    TempDir empty;
    SetTraderLibraryFolderForTest(empty.Path());
    EXPECT_FALSE(LoadTraderApi());
    EXPECT_FALSE(TraderLibraryBound());
    EXPECT_TRUE(boxes_.empty());
}

TEST(TradeEvents, DroppedTypesAndNumbersAreNeverHandedBack) {
    // With the list below, this pins the edges of the dropped ranges: 16 is kept and 17 dropped,
    // 20 dropped and 21 kept, 30 kept and 31 dropped, 34 dropped and 35 kept, 38 kept and 39
    // dropped.
    for (int t : {0, 1, 17, 18, 19, 20, 31, 32, 33, 34, 39, 100})
        EXPECT_TRUE(IsDroppedTradeEvent(t)) << t;
    for (int t : {2, 3, 4, 16, 21, 30, 35, 38})
        EXPECT_FALSE(IsDroppedTradeEvent(t)) << t;
    // The arguments are type, status and value. The value may be a plain number or stand for the
    // library's data, and a number must not be handed back as if it were data.
    EXPECT_FALSE(TradeEventCarriesLibraryData(2, 0, -1));       // link state: a number
    EXPECT_FALSE(TradeEventCarriesLibraryData(30, 0, 0x10001)); // exchange status: a number
    EXPECT_FALSE(TradeEventCarriesLibraryData(14, 0, 1));       // password changed: a number
    EXPECT_TRUE(TradeEventCarriesLibraryData(14, 1, 0x1000));   // its failure: a text
    EXPECT_FALSE(TradeEventCarriesLibraryData(22, 1, 0x1000));  // the client's own fill
    // Status works the other way round than for type 14: here 0 means the library's data and 1
    // does not.
    EXPECT_TRUE(TradeEventCarriesLibraryData(22, 0, 0x1000));
    EXPECT_FALSE(TradeEventCarriesLibraryData(17, 0, 0x1000)); // dropped
    EXPECT_FALSE(TradeEventCarriesLibraryData(13, 0, 0));      // the end of a list
}

} // namespace
