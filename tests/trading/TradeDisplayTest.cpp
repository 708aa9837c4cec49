// The words of order states and flags, price texts and the sort rules of the trading tables.
#include "trading/connection/TradeDisplay.h"
#include "foundation/UtilData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row pairs the two status characters and the traded volume of an order with the words and the
// cancellability they must give. The volume counts too: status '5' with 3 lots traded and with
// none gives two different texts.
struct StateCase {
    char status, submit;
    int traded;
    const char* text;
    bool cancellable;
};

TEST(OrderState, EveryStateHasItsWordAndCancellability) {
    // Status '4' reads as refused and final only together with submit status '4'; with '3' the
    // order still counts as cancellable. The last row covers a status the display has no word for:
    // it gets the text for unknown and stays cancellable.
    const StateCase cases[] = {
        {'1', '1', 1, "部分成交，申请撤单", true},
        {'1', '2', 1, "部分成交，申请修改", true},
        {'1', '5', 1, "部分成交，拒绝撤单", true},
        {'1', '6', 1, "部分成交，拒绝修改", true},
        {'1', '3', 1, "部分成交", true},
        {'2', '3', 1, "部分成交 (NQ)", true},
        {'3', '0', 0, "正在申报", true},
        {'3', '1', 0, "未成交，申请撤单", true},
        {'3', '2', 0, "未成交，申请修改", true},
        {'3', '3', 0, "已申报，未成交", true},
        {'3', '5', 0, "未成交，拒绝撤单", true},
        {'3', '6', 0, "未成交，拒绝修改", true},
        {'3', '4', 0, "未成交 (Q)", true},
        {'4', '4', 0, "拒绝申报", false},
        {'4', '3', 0, "未成交 (NQ)", true},
        {'0', '3', 5, "已成交", false},
        {'5', '3', 3, "部分成交，已撤单", false},
        {'5', '3', 0, "未成交，已撤单", false},
        {'a', '0', 0, "正在申报", true},
        {'p', '0', 0, "等待申报", true},
        {'x', '0', 0, "未知", true},
    };
    for (const StateCase& c : cases) {
        CXemoOrderField o{};
        o.OrderStatus = c.status;
        o.SubmitStatus = c.submit;
        o.VolumeTraded = c.traded;
        char buf[kOrderStatusTextSize];
        // The returned text is compared, not buf, so a row holds whether or not the answer was
        // built in the caller's buffer. The two characters are streamed so that a failure names
        // its row.
        EXPECT_STREQ(GetOrderStatusText(o, buf), c.text) << c.status << c.submit;
        EXPECT_EQ(IsOrderCancellable(o), c.cancellable) << c.status << c.submit;
    }
}

TEST(FlagWords, HedgeAndOffsetWords) {
    const struct {
        char code;
        const char *word, *name, *offset;
    } cases[] = {
        {'0', "投机", "投", "订立"},   {'1', "投机", "投", "转让"}, {'2', "套利", "  套", "订立"},
        {'3', "保值", "  保", "转今"}, {'4', "投机", "投", "转昨"}, {'6', "投机", "投", "转今优先"},
        {'7', "投机", "投", "订立"},
    };
    // The word for '1' depends on this global, so it is set before the table runs instead of
    // relying on its starting value. The check after the loop covers the other setting.
    OffsetListHasCloseYesterday = false;
    for (const auto& c : cases) {
        EXPECT_STREQ(HedgeFlagWord(c.code), c.word) << c.code;
        EXPECT_STREQ(HedgeFlagName(c.code), c.name) << c.code;
        EXPECT_STREQ(OffsetFlagName(c.code), c.offset) << c.code;
    }
    OffsetListHasCloseYesterday = true;
    EXPECT_STREQ(OffsetFlagName('1'), "转昨");
    OffsetListHasCloseYesterday = false;
}

TEST(PriceText, TrimmedWithoutABarePoint) {
    // Zeros go only after a decimal point, so "100" keeps both of its own. A point with nothing
    // behind it goes as well, and a minus sign is dropped when only zero is left: "-0.000" becomes
    // "0".
    const std::pair<const char*, const char*> cases[] = {
        {"12.000", "12"},  {"-0.000", "0"},  {"-0.00", "0"}, {"1.000", "1"},   {"3.50", "3.5"},
        {"2.340", "2.34"}, {"1.0", "1"},     {"100", "100"}, {"0.500", "0.5"}, {"10.", "10"},
        {"-0.0", "0"},     {"7.25", "7.25"}, {"", ""},
    };
    for (auto [in, out] : cases) {
        // TrimPriceText works in place, and the cases are string literals, which must not be
        // written to; each is copied into a writable buffer first.
        char buf[32];
        std::strcpy(buf, in);
        TrimPriceText(buf);
        EXPECT_STREQ(buf, out) << in;
    }
}

TEST(Texts, StripSpacesAndTimeMinutes) {
    EXPECT_STREQ(StripSpaces("  12 34 "), "1234");
    // Fourteen digits go in and twelve come out: the result is cut at twelve characters.
    EXPECT_STREQ(StripSpaces("1 2 3 4 5 6 7 8 9 0 1 2 3 4"), "123456789012");
    // 21 * 60 + 30 = 1290. The next case shows that a one-digit hour is read as well: 9 * 60 + 5 =
    // 545.
    EXPECT_EQ(TimeTextToMinutes("21:30:00"), 1290);
    EXPECT_EQ(TimeTextToMinutes("9:05:00"), 545);
    char t[] = "21:05:00";
    // The shift acts on the character code and does not wrap within the digits: '2' less 3 is '/',
    // the character just before '0'. A text shifted this way therefore sorts ahead of times that
    // begin with a digit.
    ShiftFirstDigit(t, -3);
    EXPECT_STREQ(t, "/1:05:00");
}

Trade_Lite Fill(const char* time, const char* no) {
    Trade_Lite t{};
    std::strcpy(t.TradeTime, time);
    std::strcpy(t.TradeNo, no);
    return t;
}

// Taking the fills by value leaves the caller's list in its first order, so one list can be sorted
// under both settings. The trade number is joined on to tell fills of the same time apart.
std::vector<std::string> SortedTimes(std::vector<Trade_Lite> fills) {
    std::sort(fills.begin(), fills.end(),
              [](const Trade_Lite& a, const Trade_Lite& b) { return CompareTradeTime(&a, &b) < 0; });
    std::vector<std::string> out;
    for (const Trade_Lite& t : fills)
        out.push_back(std::string(t.TradeTime) + "#" + t.TradeNo);
    return out;
}

TEST(SortRules, NightFillsComeFirstWhenResorted) {
    std::vector<Trade_Lite> fills = {Fill("21:00:00", "1"), Fill("09:05:00", "2"), Fill("23:59:00", "3"),
                                     Fill("00:30:00", "4"), Fill("14:00:00", "5")};
    // Both sort settings are globals, so their values are kept here and put back at the end for
    // the tests that follow.
    bool resort = ResortTrade;
    int begin = NightBeginMinute;
    ResortTrade = true;
    // Minute 1200 is 20:00. 21:00 is minute 1260 and opens the night; 00:30 belongs to the same
    // night and must follow 23:59, while 14:00, minute 840, stays in the day.
    NightBeginMinute = 1200;
    EXPECT_EQ(SortedTimes(fills), (std::vector<std::string>{"21:00:00#1", "23:59:00#3", "00:30:00#4",
                                                            "09:05:00#2", "14:00:00#5"}));
    ResortTrade = false;
    EXPECT_EQ(SortedTimes(fills), (std::vector<std::string>{"00:30:00#4", "09:05:00#2", "14:00:00#5",
                                                            "21:00:00#1", "23:59:00#3"}));
    // The same time: trade numbers as numbers.
    EXPECT_EQ(SortedTimes({Fill("10:00:00", "10"), Fill("10:00:00", "9")}),
              (std::vector<std::string>{"10:00:00#9", "10:00:00#10"}));
    ResortTrade = resort;
    NightBeginMinute = begin;
}

TEST(SortRules, OrdersPositionsAndTransfers) {
    CXemoOrderField a{}, b{};
    // Compared character by character, "9" would come after "10"; the negative result asked for
    // below rules that out.
    std::strcpy(a.OrderRef, "9");
    std::strcpy(b.OrderRef, "10");
    EXPECT_LT(CompareOrderRef(&a, &b), 0);

    InvestorPosition_Lite p{}, q{};
    std::strcpy(p.Contract, "CU2606");
    std::strcpy(q.Contract, "cu2606");
    p.Direction = q.Direction = '2';
    p.PositionPart = 2;
    q.PositionPart = 1;
    EXPECT_GT(ComparePosition(&p, &q), 0); // contract ignoring case, then the part
    // With the same contract the direction outranks the part: p still has the higher part, 2
    // against 1, yet now sorts first because '2' comes before '3'.
    q.Direction = '3';
    EXPECT_LT(ComparePosition(&p, &q), 0);

    CXemoTransferDetailField x{}, y{};
    // The date decides before the clock: x is later although its time of day is the earlier one.
    std::strcpy(x.ApplyTime, "20260105 10:00:00");
    std::strcpy(y.ApplyTime, "20260104 15:00:00");
    EXPECT_GT(CompareTransferTime(&x, &y), 0);
}

TEST(FuturesTradingTime, NoLoadedMarketIsNotTrading) {
    // This test installs no market store, so both questions must be answered with false.
    EXPECT_FALSE(GetMarketStatus(2000));
    EXPECT_FALSE(IsFuturesTradingTime());
}

} // namespace
