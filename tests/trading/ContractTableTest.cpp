// The contract table rebuilt after a market's tables were reloaded, the closable and default order
// quantities, the hedge choices of the order panels and the trading timer's re-query of estimated rows.
#include "trading/orders/ContractTable.h"
#include "TradeFixture.h"
#include "trading/connection/TradeDisplay.h"

#include <gtest/gtest.h>

namespace {

// Each record made here is tradable, so a contract missing from the table after a rebuild is
// missing for another reason.
CXemoInstrumentField Instrument(const std::string& code, const char* exchange) {
    CXemoInstrumentField in{};
    std::strncpy(in.Contract, code.c_str(), 31);
    std::strncpy(in.ExchangeId, exchange, 7);
    in.VolumeMultiple = 10;
    in.PriceTick = 1;
    in.Tradable = 1;
    return in;
}

// Gives the market index that a reload of this contract's exchange passes to RebuildContractTable.
int MarketOf(const std::string& code) {
    return FindTradeCodeSecurity(code.c_str()).market;
}

TEST_F(TradeClient, RebuildAfterAFuturesMarketReloadTakesTheLastContractList) {
    std::string cu1 = ContractOf(universe_, "cu", 1), cu2 = ContractOf(universe_, "cu", 2);
    std::string iron = ContractOf(universe_, "i");
    // Written before the rebuild, which takes the default quantities from it. The key is the
    // product, so both cu contracts get 4, while iron has no entry and falls back to 1.
    folder_.Write("user/demo/Consign.ini", "[DefVol]\ncu=4\n");
    // Deliberately out of order and with one unknown code, so that sorting and skipping both have
    // something to do.
    GetTradeBooks().Instruments = {Instrument(cu2, "SHFE"), Instrument("zz9999", "SHFE"),
                                   Instrument(iron, "DCE"), Instrument(cu1, "SHFE")};
    // A position row whose handle went stale keeps its contract and gets the handle again.
    InvestorPosition_Lite row(PositionRecord(cu1, '2', 1, 1, 1));
    row.Security = STKPTR();
    Positions.Add(row);
    // The market named is that of cu, yet the iron contract of another exchange is expected as
    // well: the whole table is rebuilt, not the part of one market.
    RebuildContractTable(MarketOf(cu1));
    ASSERT_EQ(ContractTable.count, 3);
    // Each entry must be strictly below the next, which rules out a wrong order and also two
    // entries for the same security.
    for (int i = 1; i < ContractTable.count; ++i)
        EXPECT_LT(CompareContractBySecurity(&ContractTable.entries[i - 1], &ContractTable.entries[i]), 0);
    EXPECT_EQ(FindContract(cu2.c_str())->DefVol, 4);
    EXPECT_EQ(FindContract(iron.c_str())->DefVol, 1);
    EXPECT_EQ(FindContract("zz9999"), nullptr);
    EXPECT_EQ(view_.items[TradeCtl::XPComboBoxF1].size(), 3u);
    EXPECT_EQ(view_.items[TradeCtl::XPComboBox8].size(), 3u);
    // The last name ends at position 2, the last of three entries, so the names cover the rebuilt
    // table to its end.
    EXPECT_EQ(ContractNames.GetData()[ContractNames.GetCount() - 1].Last, 2);
    EXPECT_TRUE(Positions.GetData()[0].Security.IsValid());
}

TEST_F(TradeClient, RebuildDoesNothingForOtherMarketsOrWithoutAnAccount) {
    std::string cu = ContractOf(universe_, "cu");
    GetTradeBooks().Instruments = {Instrument(cu, "SHFE")};
    int notFutures = -1;
    // Finds the first market that is not in the list of futures markets; notFutures stays -1 if
    // there is none, and the assertion below then ends the test.
    for (int m = 0; m < GetMarketCount() && notFutures < 0; ++m) {
        bool futures = false;
        for (int i = 0; i < GetFuturesMarketCount(); ++i)
            futures = futures || GetFuturesMarketIndex(i) == m;
        if (!futures) notFutures = m;
    }
    ASSERT_GE(notFutures, 0);
    RebuildContractTable(notFutures);
    EXPECT_EQ(ContractTable.count, 0);
    TraderApiTable t = fake::Table();
    // An empty investor id stands for no account. The market passed next is a futures market and
    // the contract list is filled, so the missing account is the one thing left that can stop the
    // rebuild.
    t.GetInvestor = [](char*, char* id, char*) { id[0] = 0; };
    SetTraderApiForTest(t);
    RebuildContractTable(MarketOf(cu));
    EXPECT_EQ(ContractTable.count, 0);
}

// A position of the entry's contract: older part 3 with 1 frozen and today's part 2 (or one whole row).
void AddRows(const std::string& code, bool split, int frozen = 1) {
    // A whole row holds 7; a split position holds 3 older and 2 of today. The frozen quantity goes
    // to the whole row or the older part, so today's part is entirely closable.
    InvestorPosition_Lite older(PositionRecord(code, '2', split ? 3 : 7, 1, 1));
    older.PositionPart = split ? POSITION_OLDER : POSITION_WHOLE;
    older.FrozenQty = frozen;
    Positions.Add(older);
    if (!split) return;
    // Copied from the older part so that contract, side and prices agree; part, quantity and
    // frozen quantity must then be set again, or today's part would keep 3 and the freeze.
    InvestorPosition_Lite today = older;
    today.PositionPart = POSITION_TODAY;
    today.Quantity = 2;
    today.FrozenQty = 0;
    Positions.Add(today);
}

TEST_F(TradeClient, ClosableVolumeByPartKind) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}});
    const CContractInfo* e = FindContract(codes[0].c_str());
    // No row matches yet, and that is reported as -1, which keeps it apart from a quantity.
    EXPECT_EQ(ClosableVolume(e, '2', '1', 0, true), -1);
    AddRows(codes[0], true);
    // The older part has 3 - 1 = 2 free and today's part 2 - 0 = 2. Each of the three kinds asked
    // for gives 2, so the parts are not added up to 4.
    EXPECT_EQ(ClosableVolume(e, '2', '1', 0, true), 2);
    EXPECT_EQ(ClosableVolume(e, '2', '1', 1, true), 2);
    EXPECT_EQ(ClosableVolume(e, '2', '1', 2, true), 2);
    // The last argument decides how the side is read. With true it is the row's own side, so '3'
    // finds nothing among rows of side '2'; with false '3' finds them, and '2' no longer does.
    EXPECT_EQ(ClosableVolume(e, '3', '1', 2, true), -1);
    EXPECT_EQ(ClosableVolume(e, '3', '1', 2, false), 2);
    EXPECT_EQ(ClosableVolume(e, '2', '3', 0, false), -1);
}

// One rule for the default quantity: the panel and the reason for asking, the product's two
// defaults, the position held, what was double-clicked, and the quantity expected. The name
// becomes the test's name, so it must be unique and made of letters, digits and underscores.
struct DefaultCase {
    const char* name;
    int mode, reason;
    std::string offset;
    int defVol, defCloseVol;
    bool split;
    int frozen;
    char positionPick; // 'r' the first row selected, 0 none
    char orderPick;    // 'f' a filled opening buy order selected, 0 none
    int expected;
};

// In the whole row of 7, a close default of 5 caps the quantity, while 9 leaves it at 7. In the
// split position, 转今 takes today's 2, and 转让 with 2 frozen takes 3 - 2 = 1 of the older part. With
// all 7 frozen nothing can be closed, so the close default 4 is used, or 1 when there is none. The
// double-clicked row with 2 frozen gives 7 - 2 = 5. For a filled order with no position left, mode
// 1 takes the open default 2 and mode 0 the close default 6.
const DefaultCase kDefaults[] = {
    {"CloseTakesTheWholeClosable", 0, 2, "转让", 1, 0, false, 0, 0, 0, 7},
    {"CloseCappedByTheProductDefault", 0, 2, "转让", 1, 5, false, 0, 0, 0, 5},
    {"ProductDefaultAboveTheClosable", 0, 2, "转让", 1, 9, false, 0, 0, 0, 7},
    {"CloseTodayFromTodaysPart", 0, 1, "转今", 1, 0, true, 1, 0, 0, 2},
    {"PlainCloseFromTheOlderPart", 0, 1, "转让", 1, 0, true, 2, 0, 0, 1},
    {"NothingClosableFallsBackToTheCloseDefault", 0, 2, "转让", 1, 4, false, 7, 0, 0, 4},
    {"NothingClosableAndNoCloseDefaultGivesOne", 0, 2, "转让", 1, 0, false, 7, 0, 0, 1},
    {"OpeningTakesTheOpenDefault", 0, 2, "订立", 3, 0, false, 0, 0, 0, 3},
    {"PositionDoubleClickClosesItsAvailable", 0, 3, "转让", 1, 0, false, 2, 'r', 0, 5},
    {"KeyboardPanelOpensByDefault", 1, 2, "", 2, 0, false, 0, 0, 0, 2},
    {"KeyboardOrderDoubleClickWithTheCloseDoneOpens", 1, 4, "", 2, 6, false, 0, 0, 'f', 2},
    {"NormalOrderDoubleClickWithTheCloseDoneCloses", 0, 4, "转让", 2, 6, false, 0, 0, 'f', 6},
    {"QuickPanelHasNoDefault", 2, 2, "", 5, 0, false, 0, 0, 0, 1},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct, so it has to stay in the same namespace as DefaultCase.
void PrintTo(const DefaultCase& c, std::ostream* os) {
    *os << c.name;
}

class Defaults : public TradeClient, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(Defaults, QuantityOfTheActivePanel) {
    const DefaultCase& c = GetParam();
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}});
    CContractInfo* e = FindContract(codes[0].c_str());
    e->DefVol = c.defVol;
    e->DefCloseVol = c.defCloseVol;
    // Set for all cases; the ones that tell whether it is obeyed are those with a double-clicked
    // order.
    TradeSettings.ClickOrderToClose = 1;
    if (c.orderPick) {
        // The order's position is already closed: no row of its side.
        AppendOrder(GetTradeBooks().OrderBook, OrderRecord("1", codes[0], '0', '0', 100, 2, 2, '0'));
    } else {
        AddRows(codes[0], c.split, c.frozen);
    }
    OrderDefaultsInput in;
    in.mode = c.mode;
    in.reason = c.reason;
    in.entry = e;
    in.hedge = '1';
    in.offsetWord = c.offset;
    // The row and the order are passed as pointers into their arrays, so they are taken once
    // nothing more will be added.
    if (c.positionPick == 'r') in.position = &Positions.GetData()[0];
    if (c.orderPick == 'f') in.order = &GetTradeBooks().OrderBook.GetData()[0];
    EXPECT_EQ(DefaultOrderVolume(in), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, Defaults, ::testing::ValuesIn(kDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradeClient, SetDefaultOrderVolumeFillsTheNormalPanel) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}});
    FindContract(codes[0].c_str())->DefVol = 3;
    view_.texts[TradeCtl::ComboBox1001] = codes[0];
    view_.items[TradeCtl::ComboBox1002] = {"订立", "转让"};
    // The first word, 订立, is the opening one, so the open default of 3 is the quantity to expect.
    // Both the edit box and its up-down control must receive it, or the two would disagree.
    view_.selected[TradeCtl::ComboBox1002] = 0;
    view_.selected[TradeCtl::ComboBoxHedge2] = 0;
    SetDefaultOrderVolume(2);
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1001], "3");
    EXPECT_EQ(view_.texts[TradeCtl::UpDown1001], "3");
    // A text that is no contract resets the quantity to 1 and does not leave the 3 of the previous
    // contract standing.
    view_.texts[TradeCtl::ComboBox1001] = "nothing";
    SetDefaultOrderVolume(2);
    EXPECT_EQ(view_.texts[TradeCtl::XPEdit1001], "1");
}

TEST_F(TradeClient, HedgeBoxesOfferArbitrageForIndexAndTreasuryFutures) {
    MakeTable({{"cu", "SHFE"}});
    // Both boxes start with two choices and the first one picked, so a third item later on can
    // only have been added by the calls under test.
    for (TradeCtl box : {TradeCtl::ComboBoxHedge, TradeCtl::ComboBoxHedge2}) {
        view_.items[box] = {"投机", "保值"};
        view_.selected[box] = 0;
    }
    CContractInfo index{};
    std::strcpy(index.Contract, "IF2603");
    index.DefaultHeage = 2;
    ApplyContractHedge(&index, false);
    EXPECT_EQ(view_.items[TradeCtl::ComboBoxHedge2].size(), 3u);
    // The position in the box and the flag are not the same number: the third item, position 2,
    // has flag '2', while the first item, position 0, has flag '1'.
    EXPECT_EQ(view_.selected[TradeCtl::ComboBoxHedge], 2);
    EXPECT_EQ(CurrentHedgeFlag, '2');
    CContractInfo copper{};
    std::strcpy(copper.Contract, "cu2603");
    // With cu the third choice must go again, and since it was the one picked, the boxes fall back
    // to the first choice and the flag to '1'.
    ApplyContractHedge(&copper, true);
    EXPECT_EQ(view_.items[TradeCtl::ComboBoxHedge].size(), 2u);
    EXPECT_EQ(CurrentHedgeFlag, '1');
    // IH gets it only from a double-clicked position or order, whose choice is then kept.
    CContractInfo ih{};
    std::strcpy(ih.Contract, "IH2603");
    ApplyContractHedge(&ih, false);
    EXPECT_EQ(view_.items[TradeCtl::ComboBoxHedge2].size(), 2u);
    // The code is given in small letters and still counts as IH, so the product is compared
    // without regard to case.
    SetHedgeChoice('2', "ih2603");
    EXPECT_EQ(view_.items[TradeCtl::ComboBoxHedge2].size(), 3u);
    EXPECT_EQ(CurrentHedgeFlag, '2');
    EXPECT_EQ(HedgeChoiceKept, 1);
    ApplyContractHedge(&copper, false); // the kept choice stays
    EXPECT_EQ(CurrentHedgeFlag, '2');
    // A security of a view that is no contract of the table has no 套利 either: the boxes lose it and go
    // back to 投机.
    ApplyContractHedge(nullptr, true);
    EXPECT_EQ(view_.items[TradeCtl::ComboBoxHedge].size(), 2u);
    EXPECT_EQ(view_.items[TradeCtl::ComboBoxHedge2].size(), 2u);
    EXPECT_EQ(view_.selected[TradeCtl::ComboBoxHedge2], 0);
    EXPECT_EQ(CurrentHedgeFlag, '1');
    // The flag is global and would otherwise hold back the hedge choice in tests that run later.
    HedgeChoiceKept = 0;
}

TEST_F(TradeClient, EstimatedRowsAreAskedAgainEveryThirdSecondOnTradingPages) {
    std::vector<std::string> codes = MakeTable({{"cu", "SHFE"}});
    AddRows(codes[0], false);
    // The tick count is global, so it is set here; otherwise the tick that asks would depend on
    // what ran before.
    PositionRequeryTicks = 0;
    for (int i = 0; i < 6; ++i)
        OnTradeTimer();
    EXPECT_TRUE(fake::Calls().empty()); // nothing estimated
    Positions.GetData()[0].PositionEstimated = 1;
    for (int i = 0; i < 6; ++i)
        OnTradeTimer();
    // Six ticks with one estimated row ask twice, on every third one.
    EXPECT_EQ(fake::Calls().size(), 2u);
    // The two characters after the contract code are the row's side '2' and hedge flag '1'.
    EXPECT_EQ(fake::Calls()[0], "QuerySinglePosition " + codes[0] + "21");
    // Page 0 is no trading page: six more ticks with the row still estimated must leave the count
    // of calls at 2.
    TradePanel().page = 0;
    for (int i = 0; i < 6; ++i)
        OnTradeTimer();
    EXPECT_EQ(fake::Calls().size(), 2u);
}

} // namespace
