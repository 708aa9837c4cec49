// The login's contract list goes through <account>\Contract.dat while it arrives and is read back whole at
// its end; each way the file or the memory can fail ends the login with its own text and leaves no file.
// The broker's notice read in one block says so when the block cannot be had.
#include "TradeFixture.h"
#include "trading/connection/TradeLogin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Fields not set here stay zero because the struct is value-initialised. The tradable flag is a
// parameter so that a test can send the same code once as 0 and once as 1.
CXemoInstrumentField Instrument(const std::string& code, const char* exchange, int tradable = 1) {
    CXemoInstrumentField in{};
    std::strncpy(in.Contract, code.c_str(), 31);
    std::strncpy(in.ExchangeId, exchange, 7);
    in.VolumeMultiple = 10;
    in.PriceTick = 1;
    in.Tradable = tradable;
    return in;
}

// The hook is handed nothing but a size, so the size to refuse lives in a static that both the
// test and the hook can reach. It keeps its value after a test, and refusals end when the hook is
// taken out, not when this is reset.
size_t& FailingSize() {
    static size_t size = 0;
    return size;
}
// Matches one exact size, so every other allocation of the login goes on as usual.
bool FailThatSize(size_t size) {
    return size == FailingSize();
}

class ContractList : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        InstallTradeLogin();
        // Starts from page 0 so that a page found after the events was set by them.
        TradePanel().page = 0;
        spool_ = folder_.User() + "demo/Contract.dat";
    }
    void TearDown() override {
        // The hook goes first: left in place, it could refuse a block to the base class's
        // tear-down or to the next test.
        SetMemFailHook(nullptr);
        TradeClient::TearDown();
    }
    // A record goes out with 0 as the second argument; the library's failure text goes out with 1.
    // EndOfList sends 0 where the record would be, and that ends the list.
    void Contract(const CXemoInstrumentField& in) { Send(TRADE_EVT_CONTRACTS, 0, fake::Record(in)); }
    void EndOfList() { Send(TRADE_EVT_CONTRACTS, 0, 0); }
    std::string Status() { return view_.texts[TradeCtl::Label10]; }

    std::string spool_;
};

TEST_F(ContractList, TheListGoesThroughItsFileAndTheFileIsGoneAtTheEnd) {
    const std::string cu = ContractOf(universe_, "cu"), iron = ContractOf(universe_, "i");
    Contract(Instrument(cu, "SHFE"));
    EXPECT_EQ(Status(), "更新商品列表...1");
    Contract(Instrument("zz9999", "SHFE")); // unknown to the market store
    Contract(Instrument(iron, "DCE", 0));   // not tradable
    Contract(Instrument(iron, "DCE"));
    // Four records have arrived and the count is 2: the unknown code and the untradable one did
    // not raise it, and the tradable record for iron did.
    EXPECT_EQ(Status(), "更新商品列表...2");
    EXPECT_TRUE(std::filesystem::exists(spool_)) << "the list is spooled while it arrives";
    EndOfList();
    ASSERT_EQ(ContractTable.count, 2);
    EXPECT_NE(FindContract(cu.c_str()), nullptr);
    EXPECT_NE(FindContract(iron.c_str()), nullptr);
    // The books keep more than the table does: three of the four records sent, against two table
    // entries. The unknown code has no entry in the table, yet there is room for it here.
    EXPECT_EQ(GetTradeBooks().Instruments.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(spool_));
    EXPECT_EQ(TradePanel().page, PAGE_ORDERS_LOADING);
}

// The name does two jobs: the test body compares it to choose its events, and it becomes the
// test's own name. Renaming a case therefore means changing the comparisons too; a name that no
// branch knows runs the plain list of two contracts, with nothing made to fail.
struct FailureCase {
    const char* name;
    const char* text;
    bool stopsLoaded; // the failures at the end of the list load the stops still
};

class ContractListFailures : public ContractList, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ContractListFailures, EndTheLoginWithTheirTextAndLeaveNoFile) {
    const std::string failure = GetParam().name;
    const std::string cu = ContractOf(universe_, "cu"), iron = ContractOf(universe_, "i");
    // A folder stands where the file should go, so the file cannot be opened for writing. The
    // folder inside it keeps it from being empty, so a plain remove cannot clear the way.
    if (failure == "file cannot be created") std::filesystem::create_directories(spool_ + "/x");
    bool stopsLoaded = false;
    OrderEntry().loadAutoStops = [&] { stopsLoaded = true; };
    if (failure == "library failure") {
        Contract(Instrument(cu, "SHFE"));
        Send(TRADE_EVT_CONTRACTS, 1, fake::Text("查询合约出错"));
    } else if (failure == "nothing tradable") {
        Contract(Instrument("zz9999", "SHFE"));
        EndOfList();
    } else {
        Contract(Instrument(cu, "SHFE"));
        Contract(Instrument(iron, "DCE"));
        if (failure == "no memory for the table") {
            // Armed after both contracts have arrived, so the first request it can meet is made at
            // the end of the list. The table is one block for all entries, here two, hence twice
            // the entry size.
            FailingSize() = 2 * sizeof(CContractInfo);
            SetMemFailHook(FailThatSize);
        }
        EndOfList();
    }
    EXPECT_EQ(Status(), GetParam().text);
    // The table stays empty in all four cases, even where two good contracts had arrived before
    // the failure.
    EXPECT_EQ(ContractTable.count, 0);
    EXPECT_EQ(stopsLoaded, GetParam().stopsLoaded);
    // In the excluded case the path is still held by the folder the test made itself.
    if (failure != "file cannot be created") {
        EXPECT_FALSE(std::filesystem::exists(spool_));
    }
    EXPECT_TRUE(fake::Outstanding().empty()) << "every event's data went back";

    // The next list starts from an empty file.
    SetMemFailHook(nullptr);
    // This must be remove_all because in the first case the path is a folder with another inside;
    // in the other cases there is nothing left to remove.
    std::filesystem::remove_all(spool_);
    Contract(Instrument(iron, "DCE"));
    EndOfList();
    // The count is 1 and not 2 or 3, so no record of the failed list was carried into this one.
    EXPECT_EQ(ContractTable.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Each, ContractListFailures,
                         ::testing::Values(FailureCase{"file cannot be created", "查询商品失败，临时文件写入失败。", false},
                                           FailureCase{"library failure", "查询合约出错", false},
                                           FailureCase{"nothing tradable", "没有可以交易的商品。", true},
                                           FailureCase{"no memory for the table", "内存不足。", true}),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so "library failure" becomes "library_failure".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST_F(ContractList, TheBrokersNoticeSaysSoWhenItsBlockCannotBeHad) {
    const std::string notice = "交易系统通知：今晚 21:00 起夜盘照常。";
    folder_.Write("prog/bin/BrokerNote.txt", notice, true);
    Send(TRADE_EVT_BROKER_NOTICE, 0, 0);
    EXPECT_EQ(view_.texts[TradeCtl::XPRichEdit1], notice);
    // The size is counted in GBK, where a Chinese character takes two bytes against three in
    // UTF-8, and one byte is added. It has to be exact: with any other size the hook would not
    // match and the second event would simply show the notice again.
    FailingSize() = plat::Utf8ToGbk(notice).size() + 1;
    SetMemFailHook(FailThatSize);
    Send(TRADE_EVT_BROKER_NOTICE, 0, 0);
    EXPECT_EQ(view_.texts[TradeCtl::XPRichEdit1], "内存不足，无法显示交易系统通知。");
    EXPECT_EQ(TradePanel().page, PAGE_BROKER_NOTICE);
}

} // namespace
