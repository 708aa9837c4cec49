// The trading records: the copy rule of orders, the position rows and their price forms, bank accounts.
#include "trading/connection/TradeBooks.h"
#include "trading/connection/TradeDisplay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Starts from a zeroed record, so whatever is not set here, such as StatusText and InsertTime, is
// empty or 0 in each test until the test fills it. The default is a limit price of 78000 with
// PriceType '2'.
CXemoOrderField Order(const char* ref, char status, int volume, int traded) {
    CXemoOrderField o{};
    std::strcpy(o.OrderRef, ref);
    std::strcpy(o.Contract, "cu2606");
    std::strcpy(o.ExchangeId, "SHFE");
    o.Direction = '0';
    o.OffsetFlag = '0';
    o.HedgeFlag = '1';
    o.OrderStatus = status;
    o.SubmitStatus = '3';
    o.PriceType = '2';
    o.LimitPrice = 78000;
    o.Volume = volume;
    o.VolumeTraded = traded;
    return o;
}

// Merges two reports into one stored order. They differ only in PriceType, so the price going from
// 78000 to 0 in the second merge can come from nothing but the type.
TEST(OrderMerge, ReportWithoutPriceKeepsThePriceAndAMarketReportSetsIt) {
    EArray<CXemoOrderField> book;
    CXemoOrderField o = Order("12", '3', 5, 0);
    std::strcpy(o.StatusText, "remark");
    std::strcpy(o.InsertTime, "09:30:00");
    o.OrderReserved1 = 7;
    o.VolumeLeft = 3;
    ASSERT_EQ(AppendOrder(book, o), 0);
    // Refers into the book's own storage, so the merges below change the stored order in place.
    // Nothing is appended after this point, which keeps the reference valid.
    CXemoOrderField& e = book.GetData()[0];
    EXPECT_EQ(e.OrderReserved1, 7);
    EXPECT_EQ(e.VolumeLeft, 0); // never kept in the book
    EXPECT_STREQ(e.InsertTime, "09:30:00");

    // This report carries an empty StatusText and InsertTime, so "remark" and "09:30:00" survive
    // only if the merge skips empty texts, while status and traded volume are taken over.
    CXemoOrderField r = Order("12", '1', 5, 2);
    r.LimitPrice = 0; // a limit report of price 0
    MergeOrder(e, r);
    EXPECT_DOUBLE_EQ(e.LimitPrice, 78000);
    EXPECT_EQ(e.PriceType, '2');
    EXPECT_STREQ(e.StatusText, "remark"); // an empty remark keeps the previous one
    EXPECT_STREQ(e.InsertTime, "09:30:00");
    EXPECT_EQ(e.VolumeTraded, 2);
    EXPECT_EQ(e.OrderStatus, '1');

    r.PriceType = '1'; // the same report as a market order
    MergeOrder(e, r);
    EXPECT_DOUBLE_EQ(e.LimitPrice, 0);
    EXPECT_EQ(e.PriceType, '1');
    // The result is an index: 0 is the first entry, and -1 means that no order has the reference.
    EXPECT_EQ(FindOrder(book, "12"), 0);
    EXPECT_EQ(FindOrder(book, "13"), -1);
}

// The figures change their meaning with the form: two average prices, two amounts, or open price,
// profit and reference price. With knownContract false a null contract is passed.
struct PriceFormCase {
    uint8_t form;
    char direction;
    double f1, f2, f3;
    bool knownContract;
    double open, hold;
};

TEST(PositionRow, PriceFormsGiveAveragePrices) {
    CContractInfo contract{};
    std::strcpy(contract.Contract, "cu2606");
    contract.VolumeMultiple = 5;
    // Without a contract there is no multiple to divide by: the amounts form gives 0 for both
    // prices, while the profit form still keeps its open price of 78000 and loses only the hold
    // price.
    const PriceFormCase cases[] = {
        {POSITION_FORM_PRICES, '2', 78000, 78100, 0, true, 78000, 78100},
        // 2 lots x 5: amounts divided by 10
        {POSITION_FORM_AMOUNTS, '2', 780000, 781000, 0, true, 78000, 78100},
        {POSITION_FORM_AMOUNTS, '2', 780000, 781000, 0, false, 0, 0},
        // profit 1000 over 10 units: 100 below the reference for a long, above it for a short
        {POSITION_FORM_PROFIT, '2', 78000, 1000, 78300, true, 78000, 78200},
        {POSITION_FORM_PROFIT, '3', 78000, 1000, 78300, true, 78000, 78400},
        {POSITION_FORM_PROFIT, '3', 78000, 1000, 78300, false, 78000, 0},
    };
    for (const PriceFormCase& c : cases) {
        CXemoPositionField f{};
        std::strcpy(f.Contract, "cu2606");
        f.Direction = c.direction;
        f.HedgeFlag = '1';
        f.PriceForm = c.form;
        f.Quantity = 2;
        f.Figure1 = c.f1;
        f.Figure2 = c.f2;
        f.Figure3 = c.f3;
        // The constructor and the price step are separate. The checks before
        // ApplyPositionPriceForm pin what the constructor alone must leave behind.
        InvestorPosition_Lite row(f);
        EXPECT_EQ(row.Quantity, 2);
        EXPECT_EQ(row.PositionPart, 0);
        EXPECT_EQ(row.Stops, nullptr);
        EXPECT_FALSE(row.Security.IsValid()); // no market store here
        ApplyPositionPriceForm(row, f, c.knownContract ? &contract : nullptr);
        // The form is a uint8_t, which a stream would print as a character; the cast puts its
        // number in the failure message.
        EXPECT_DOUBLE_EQ(row.OpenAvgPrice, c.open) << int(c.form);
        EXPECT_DOUBLE_EQ(row.HoldAvgPrice, c.hold) << int(c.form);
        // The reference prices must equal the computed ones in every case, also where the result
        // is 0.
        EXPECT_DOUBLE_EQ(row.OpenAvgPriceRef, row.OpenAvgPrice);
        EXPECT_DOUBLE_EQ(row.HoldAvgPriceRef, row.HoldAvgPrice);
    }
}

TEST(PositionRow, ContractKeepsItsLastByteZero) {
    CXemoPositionField f{};
    // Leaves the source without a terminating zero. The row has to supply its own at index 31,
    // which leaves 31 characters of text.
    std::memset(f.Contract, 'A', sizeof(f.Contract));
    f.Quantity = 1;
    InvestorPosition_Lite row(f);
    EXPECT_EQ(row.Contract[31], 0);
    EXPECT_EQ(std::strlen(row.Contract), 31u);
}

TEST(TradeRow, CopiesTheFillFieldByField) {
    CXemoTradeField f{};
    std::strcpy(f.Contract, "rb2610");
    std::strcpy(f.OrderRef, "7");
    std::strcpy(f.TradeNo, "88");
    // The leading blanks are deliberate: the copy must keep them, not trim them.
    std::strcpy(f.ExchangeOrderNo, "  1001");
    std::strcpy(f.TradeTime, "21:05:00");
    f.Direction = '1';
    f.OffsetFlag = '3';
    f.HedgeFlag = '1';
    f.TradePrice = 3100;
    f.TradeVolume = 4;
    Trade_Lite t(f);
    EXPECT_STREQ(t.Contract, "rb2610");
    EXPECT_STREQ(t.OrderRef, "7");
    EXPECT_STREQ(t.TradeNo, "88");
    EXPECT_STREQ(t.ExchangeOrderNo, "  1001");
    EXPECT_STREQ(t.TradeTime, "21:05:00");
    EXPECT_EQ(t.Direction, '1');
    EXPECT_EQ(t.OffsetFlag, '3');
    EXPECT_DOUBLE_EQ(t.TradePrice, 3100);
    EXPECT_EQ(t.TradeVolume, 4);
}

TEST(BankAccount, ShownWithAllButTheLastFourMasked) {
    // One star stands for each hidden character, so 16 digits give 12 stars and the last four. An
    // account of four characters or fewer has nothing to hide and comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"6222020200112233", "************2233"}, {"1234", "1234"}, {"12345", "*2345"}, {"", ""}};
    for (auto [account, shown] : cases)
        EXPECT_EQ(MaskBankAccount(account), shown);
    CXemoTransferBankField b{};
    std::strcpy(b.BankName, "\xb9\xa4\xd0\xd0"); // 工行
    std::strcpy(b.BankAccount, "6222020200112233");
    EXPECT_EQ(FormatBankItem(b), std::string("\xb9\xa4\xd0\xd0 ************2233"));
}

TEST(ContractTable, TakesABlockAndSortsItBySecurity) {
    // The table takes this block over and FreeContractTable gives it up, so the test does not free
    // it itself.
    auto* block = static_cast<CContractInfo*>(MemAlloc(3 * sizeof(CContractInfo)));
    // Market decides first, then class, then index: {1, 0, 5} comes before {1, 3, 4} although its
    // index is higher.
    const int keys[3][3] = {{2, 0, 9}, {1, 3, 4}, {1, 0, 5}}; // market, class, index
    for (int i = 0; i < 3; ++i) {
        block[i].Security.market = static_cast<uint8_t>(keys[i][0]);
        block[i].Security.cls = static_cast<uint8_t>(keys[i][1]);
        block[i].Security.index = static_cast<uint16_t>(keys[i][2]);
        // Marks each entry with its place before sorting, so the expected marks afterwards read 2,
        // 1, 0.
        block[i].VolumeMultiple = i;
    }
    SetContractTable(block, 3);
    ASSERT_EQ(ContractTable.count, 3);
    EXPECT_EQ(ContractTable.entries[0].VolumeMultiple, 2);
    EXPECT_EQ(ContractTable.entries[1].VolumeMultiple, 1);
    EXPECT_EQ(ContractTable.entries[2].VolumeMultiple, 0);
    FreeContractTable();
    EXPECT_EQ(ContractTable.count, 0);
    EXPECT_EQ(ContractTable.entries, nullptr);
}

} // namespace

#include "network/TNormalClnt.h"
#include "trading/connection/TradeRights.h"

namespace {

TEST(UserRights, TradingBitsOfTheFirstByte) {
    // The login data is shared by the whole program, so the byte is put back below. The checks in
    // between are EXPECTs, which do not leave the test early and skip that step.
    uint8_t saved = InfoLogin().userRights[0];
    InfoLogin().userRights[0] = RIGHT_STOP_ORDERS | RIGHT_QUICK_ORDER_UI;
    EXPECT_TRUE(HasTradeRight(RIGHT_STOP_ORDERS));
    EXPECT_FALSE(HasTradeRight(RIGHT_CONDITION_ORDERS));
    EXPECT_TRUE(HasTradeRight(RIGHT_QUICK_ORDER_UI));
    EXPECT_FALSE(HasTradeRight(RIGHT_ARBITRAGE_UI));
    InfoLogin().userRights[0] = saved;
    // Bit n is bit n % 8 of byte n / 8, counted from the lowest: 0x04 in byte 0 is bit 2, and 0x01
    // in byte 1 is bit 8. The 100 bytes hold bits 0 to 799, so 800 must answer false without
    // reading past the block.
    const uint8_t block[100] = {0x04, 0x01};
    EXPECT_TRUE(UserRightBit(block, 2));
    EXPECT_TRUE(UserRightBit(block, 8));
    EXPECT_FALSE(UserRightBit(block, 9));
    EXPECT_FALSE(UserRightBit(block, 800));
}

} // namespace
