// Condition orders: the stored layout and its older layers, the dialog's OK from a table of inputs, the
// list's file (past days and foreign files), the price, open and time triggers on quote sequences and a
// moved wall clock (each firing one task and one Dealed.dat record), firing by hand, the history's trim,
// and the open-trigger orders kept for the open (serials, Pending.dat, orders of an earlier day).
#include "trading/orders/ConditionOrders.h"
#include "TradeFixture.h"
#include "network/TNormalClnt.h"
#include "platform/MessageBox.h"
#include "trading/connection/TradeDisplay.h"
#include "trading/connection/TradeLog.h"
#include "trading/connection/TraderEntries.h"
#include "trading/orders/ConditionDialogModel.h"
#include "trading/orders/ConditionOrderDialog.h"
#include "trading/orders/ManualOrder.h"
#include "trading/orders/OrderPanels.h"
#include "trading/orders/OrderTasks.h"
#include "trading/orders/PanelCommands.h"
#include "trading/orders/PendingOrders.h"
#include "trading/orders/StopEngine.h"

#include "platform/Ini.h"
#include "platform/Paths.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <utime.h>

namespace {

// One order as the fake trader entry accepted it. The contract is held as a std::string, so the
// log owns its text and can be read after the caller's buffer is gone.
struct Sent {
    std::string contract;
    double price;
    int volume;
    char direction, offset;
};
// The accepted orders in the order they were sent. It is a function-local static because the plain
// function below and the test bodies share it; SetUp empties it, since it would otherwise carry
// sends from one test into the next.
std::vector<Sent>& Sends() {
    static std::vector<Sent> v;
    return v;
}
// A standing refusal in UTF-8: while it holds a text, each send that OnInsert lets through is
// refused with it and with code -1, whatever RefusalCode holds. Empty means that orders are
// accepted.
std::string& InsertRefusal() {
    static std::string s;
    return s;
}
// Called at each send before it is answered (a test looks at the files then); a text refuses that send.
std::function<std::string()>& OnInsert() {
    static std::function<std::string()> f;
    return f;
}
// The result of a refusal by OnInsert.
int& RefusalCode() {
    // The default matches an ordinary refusal. A test that sets ORDER_LINK_DOWN here makes the
    // same kind of text count as a lost link, which ends the sending pass instead of moving on to
    // the next order.
    static int code = -1;
    return code;
}
// Takes the place of the order entry in the API table. It asks the OnInsert hook first, then the
// standing refusal, and logs the order only when both let it pass, so a refused order never shows
// in Sends(). It is installed through a cast to OrderInsertFn, so the compiler does not compare
// the two signatures: keep this parameter list in step with that type by hand.
extern "C" int CondOrderInsert(const char* contract, const char*, double price, int32_t volume,
                               char direction, char offset, char, char, char* orderRef, char* text) {
    // The hook runs once per send and before the order is logged, so what it reads in Sends() or
    // in the files is the state just before this order goes out.
    if (OnInsert())
        if (const std::string refusal = OnInsert()(); !refusal.empty()) {
            // The entry hands its texts over in GBK, while the tests write theirs in UTF-8, hence
            // the conversion on both refusal paths.
            std::strcpy(text, plat::Utf8ToGbk(refusal).c_str());
            return RefusalCode();
        }
    if (!InsertRefusal().empty()) {
        std::strcpy(text, plat::Utf8ToGbk(InsertRefusal()).c_str());
        return -1;
    }
    Sends().push_back({contract, price, volume, direction, offset});
    // The reference is the order's place in the log, so the first accepted order gets "1". It is
    // taken after the push; the bound of 13 includes the terminator.
    std::snprintf(orderRef, 13, "%d", static_cast<int>(Sends().size()));
    return 0;
}

// Reads a whole file by the same path rules as the program. The result of the read is not looked
// at, and callers take an empty text for a file that is not there: DealedCount then gives 0.
std::string Slurp(const std::string& path) {
    std::string data;
    plat::ReadWholeFile(plat::ResolvePath(path), &data);
    return data;
}

// The common ground of these tests: two contracts of different exchanges with a market, automatic
// orders armed, and an order entry that logs instead of sending. Tests drive the triggers through
// Quote(), At() or a direct call, then compare Sends(), the order list and the files. The lists,
// settings and hooks belong to the whole process, so both SetUp and TearDown reset them.
class Conditions : public TradeClient {
public:
    void SetUp() override {
        TradeClient::SetUp();
        codes_ = MakeTable({{"cu", "SHFE"}, {"IF", "CFFEX"}});
        cu_ = FindContract(codes_[0].c_str());
        if_ = FindContract(codes_[1].c_str());
        divisor_ = cu_->Security.GetInfo()->divisor;
        ClearOrderTasks();
        ConditionOrders().Clear();
        AutoOrdersArmed = true;
        // With this value the condition orders may fire. PausedUnarmedOrUnentitledOrdersStay swaps
        // in another one to see them held back, and TearDown sets it to 0.
        InfoLogin().userRights[0] = 0x0D;
        // Starts from the shared fake table and replaces the order entry alone, so the other
        // entries keep answering as they do for the rest of the trading tests.
        TraderApiTable t = fake::Table();
        t.OrderInsert = reinterpret_cast<OrderInsertFn>(CondOrderInsert);
        SetTraderApiForTest(t);
        Sends().clear();
        InsertRefusal().clear();
        OnInsert() = nullptr;
        RefusalCode() = -1;
        TradeSettings.TimeOutS = 0;
        // Ties the condition orders into the quote check, so that Quote(), which calls
        // CheckAutoOrdersOnQuote, reaches them by the path a live quote takes.
        OrderEntry().conditionOrdersOnQuote = [](const STKPTR& s, const STKQUOTE* q, const STKINFO* i) {
            ConditionOrdersOnQuote(s, q, i);
        };
        // Both contracts have a market to price the orders' tasks.
        for (const CContractInfo* e : {cu_, if_}) {
            // Quotes hold prices as whole numbers scaled by the security's divisor; with a divisor
            // of 100, for example, 3395 would be stored as 339500. The last is 3395 between a bid
            // of 3394 and an ask of 3396, which later tests rely on when they call a stop of 3400
            // above the market.
            STKQUOTE* q = e->Security.GetQuote();
            const double div = e->Security.GetInfo()->divisor;
            q->last = static_cast<uint32_t>(3395 * div);
            q->bid[0].price = static_cast<uint32_t>(3394 * div);
            q->ask[0].price = static_cast<uint32_t>(3396 * div);
        }
        // These files outlive a test, and the list, the history and the kept orders are read back
        // from them, so each test starts with none of the three.
        std::filesystem::remove(plat::ResolvePath(DealedPath()));
        std::filesystem::remove(plat::ResolvePath(ConditionListPath()));
        std::filesystem::remove(plat::ResolvePath(PendingOrdersPath()));
    }
    void TearDown() override {
        // The hook goes first: tests install lambdas that refer to their own local variables,
        // which no longer exist by now, so no later step of the teardown may reach it.
        OnInsert() = nullptr;
        RefusalCode() = -1;
        // Back to the real clock, as At() may have moved the time for the whole process.
        plat::SetWallClockOffsetMs(0);
        SetPendingToday(0);
        ConditionOrders().Clear();
        ClearOrderTasks();
        AutoOrdersArmed = false;
        InfoLogin().userRights[0] = 0;
        TradeClient::TearDown();
    }
    // A two-lot buy that opens a position, with no stops, unless the test changes the record
    // afterwards. Source 0 watches the last price, and one tick means that the current quote alone
    // decides.
    ConditionOrder Order(const CContractInfo* e, uint8_t trigger, double level = 0, uint8_t source = 0,
                         uint8_t ticks = 1) {
        ConditionOrder o = ConditionRecord(*e, trigger, level, '0', '0', 2);
        o.PriceSource = source;
        o.ConsecutiveTicks = ticks;
        return o;
    }
    // A quote of cu: last, bid 1, ask 1 and the earlier values (newest first) of the source's history.
    void Quote(double last, double bid, double ask, std::vector<double> earlier = {}) {
        // Writes straight into the shared quote and its history, then runs the check in the same
        // call, so a test can look at the sends as soon as Quote() returns.
        STKQUOTE* q = cu_->Security.GetQuote();
        // Rounds to the nearest scaled unit, since a decimal price times the divisor may come out
        // a hair under the whole number and would lose a unit if cut off.
        auto v = [&](double p) { return static_cast<uint32_t>(std::llround(p * divisor_)); };
        q->last = v(last);
        q->bid[0].price = v(bid);
        q->ask[0].price = v(ask);
        TMarketData* md = MarketTable.markets[cu_->Security.market].get();
        STKPREVQUOTE& prev = md->prevQuotes[cu_->Security.index];
        // Wipes the history of the quote before. A slot left at 0 stands for a value that has not
        // come yet, which is how the case with missing history is made.
        std::memset(&prev, 0, sizeof(prev));
        // The same values go into the last, bid and ask histories, so a case need not say which
        // source it watches. At most five earlier values are used.
        for (size_t k = 0; k < earlier.size() && k < 5; ++k)
            prev.last[k] = prev.bid1[k] = prev.ask1[k] = static_cast<int32_t>(v(earlier[k]));
        // This comes last: the quote and its history must both be complete before the triggers
        // look at them.
        CheckAutoOrdersOnQuote(cu_->Security, q, cu_->Security.GetInfo());
    }
    // The history file is six bytes of magic followed by records of 128 bytes. A file of 262 bytes
    // gives (262 - 6) / 128 = 2; a missing or shorter file gives 0, and an incomplete record at
    // the end does not count.
    int DealedCount() {
        const std::string d = Slurp(DealedPath());
        return d.size() < 6 ? 0 : static_cast<int>((d.size() - 6) / 128);
    }
    // The wall clock moved to hh:mm:ss of today.
    void At(int h, int m, int s) {
        // The offset is dropped first so that the date and the later difference both come from the
        // real clock. With the real time at 14:00:00, At(10, 0, 30) sets an offset of -14,370,000
        // ms; the moved clock goes on running from there.
        plat::SetWallClockOffsetMs(0);
        plat::SystemTime t = plat::GetLocalTime();
        t.wHour = static_cast<uint16_t>(h);
        t.wMinute = static_cast<uint16_t>(m);
        t.wSecond = static_cast<uint16_t>(s);
        t.wMilliseconds = 0;
        plat::SetWallClockOffsetMs(plat::LocalToUnix(t) - plat::UnixTimeMs());
    }
    std::vector<std::string> codes_;
    CContractInfo* cu_ = nullptr;
    CContractInfo* if_ = nullptr;
    double divisor_ = 1;
};

// ---- the record

TEST_F(Conditions, TheStoredLayoutAndTheTimeOfDayTrigger) {
    // The list file holds these records as raw bytes, so the offsets checked here are the file
    // format: moving a field would make stored lists unreadable. The values are copied out with
    // memcpy because the record is looked at through a byte pointer.
    ConditionOrder o = Order(cu_, COND_AT_TIME);
    plat::SystemTime t;
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 15;
    t.wHour = 9;
    t.wMinute = 30;
    o.SetTriggerTime(CTime32(t));
    o.FixedPrice = 1.5;
    o.TradeDate = 20260315;
    o.ReOrder = 1;
    o.Flags = kCondPaused;
    o.SetTime.wYear = 2026;
    const auto* b = reinterpret_cast<const uint8_t*>(&o);
    EXPECT_EQ(b[32], '0');
    EXPECT_EQ(b[37], COND_AT_TIME);
    int32_t volume;
    std::memcpy(&volume, b + 40, 4);
    EXPECT_EQ(volume, 2);
    uint32_t packed, high;
    std::memcpy(&packed, b + 56, 4);
    // The packed time fills the first four of the eight bytes at offset 56. The other four must be
    // zero, so the slot's content depends on the time alone.
    std::memcpy(&high, b + 60, 4);
    EXPECT_EQ(CTime32(packed).Hour(), 9);
    EXPECT_EQ(CTime32(packed).Minute(), 30);
    EXPECT_EQ(CTime32(packed).Second(), 0);
    EXPECT_EQ(high, 0u);
    double fixed;
    std::memcpy(&fixed, b + 64, 8);
    EXPECT_EQ(fixed, 1.5);
    int32_t date;
    std::memcpy(&date, b + 96, 4);
    EXPECT_EQ(date, 20260315);
    EXPECT_EQ(b[104], 1);
    EXPECT_EQ(b[105], kCondPaused);
    uint16_t year;
    std::memcpy(&year, b + 112, 2);
    EXPECT_EQ(year, 2026);
}

TEST_F(Conditions, OlderLayersAreReadAndWrittenBackInTheCurrentOne) {
    // The older layers are the current record cut short. At 96 bytes it ends before the trade
    // date, at 104 it has the date, at 112 also the re-order mark and the flags, and at 128 the
    // setting time too.
    for (const auto& [magic, size] : std::vector<std::pair<std::string, int>>{
             {"QZDL11", 96}, {"QZDL12", 104}, {"QZDL13", 112}, {"QZDL30", 128}}) {
        SCOPED_TRACE(magic);
        ConditionOrder a = Order(cu_, COND_PRICE_ABOVE, 70000), b = Order(if_, COND_AT_OPEN);
        a.TradeDate = 20260107;
        a.Flags = kCondPaused;
        b.SetTime.wYear = 2026;
        std::string file = magic;
        // Writing only the first bytes of a current record makes an older one, which holds as long
        // as new fields are added at the end and none is moved.
        file.append(reinterpret_cast<const char*>(&a), static_cast<size_t>(size));
        file.append(reinterpret_cast<const char*>(&b), static_cast<size_t>(size));
        ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(ConditionListPath()), file));
        LoadConditionOrders(20260107);
        ASSERT_EQ(ConditionOrders().GetCount(), 2);
        const ConditionOrder& r = ConditionOrders().GetData()[0];
        EXPECT_STREQ(r.Contract, cu_->Contract);
        EXPECT_EQ(r.TriggerValue, 70000);
        // What an older layer does not hold must read as zero. For the trade date this has a
        // meaning: 0 is an order without an end date, so orders from the 96-byte layer are not
        // dropped as past ones.
        EXPECT_EQ(r.TradeDate, size >= 104 ? 20260107 : 0);
        EXPECT_EQ(r.Flags, size >= 112 ? kCondPaused : 0);
        EXPECT_EQ(ConditionOrders().GetData()[1].SetTime.wYear, size >= 128 ? 2026 : 0);
        EXPECT_EQ(ConditionOrders().GetData()[1].Security.GetKey(), if_->Security.GetKey());
        const std::string back = Slurp(ConditionListPath());
        // Loading an older layer rewrites the file at once, here as 6 + 2 * 128 = 262 bytes under
        // the current magic. For a file already in the current layer no rewrite is asked for.
        if (size != 128) {
            ASSERT_EQ(back.size(), 6u + 2 * 128);
            EXPECT_EQ(back.substr(0, 6), "QZDL30");
        }
    }
}

TEST_F(Conditions, LoadingDropsPastDaysAndUnknownContractsAndKeepsAForeignFile) {
    // Four records, each with its own fate when loaded for 20260107: a day that is over, the same
    // day, no day at all, and a contract code that the table does not know. Only the second and
    // the third may come through, in their old order.
    ConditionOrder past = Order(cu_, COND_PRICE_ABOVE, 1), today = Order(cu_, COND_PRICE_BELOW, 1),
                   permanent = Order(if_, COND_BY_HAND), gone = Order(cu_, COND_AT_OPEN);
    past.TradeDate = 20260106;
    today.TradeDate = 20260107;
    std::strcpy(gone.Contract, "zz9999");
    std::string file = "QZDL30";
    for (const ConditionOrder* o : {&past, &today, &permanent, &gone})
        file.append(reinterpret_cast<const char*>(o), 128);
    ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(ConditionListPath()), file));
    LoadConditionOrders(20260107);
    ASSERT_EQ(ConditionOrders().GetCount(), 2);
    EXPECT_EQ(ConditionOrders().GetData()[0].Trigger, COND_PRICE_BELOW);
    EXPECT_EQ(ConditionOrders().GetData()[1].Trigger, COND_BY_HAND);
    // A later day drops the one-day order too.
    LoadConditionOrders(20260108);
    EXPECT_EQ(ConditionOrders().GetCount(), 1);
    // A foreign file is kept as it is, its copy beside it, until the list changes.
    ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(ConditionListPath()), std::string("JUNKJUNKJUNK")));
    LoadConditionOrders(20260107);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    // Saving right after the failed load must leave the foreign bytes alone, although the list in
    // memory is empty; otherwise a file that merely could not be read would be wiped.
    SaveConditionOrders();
    EXPECT_EQ(Slurp(ConditionListPath()), "JUNKJUNKJUNK");
    EXPECT_EQ(Slurp(ConditionListPath() + ".damaged"), "JUNKJUNKJUNK");
}

// ---- the dialog's OK

struct OkCase {
    // One row of the table for the dialog's OK: a change to a valid input and what OK must answer.
    // The change is a function because the contract it works with exists only once the fixture is
    // set up. The focus is compared for refused rows only.
    const char* name;
    std::function<void(ConditionDialogInput&)> set;
    const char* message; // empty: stored
    CondField focus;
};

// An input that OK stores as it is, so a row's refusal comes from that row's change. Trigger 0
// becomes COND_PRICE_ABOVE; the fields not set here keep their defaults, among them the buy side.
ConditionDialogInput BuyAbove3500(const CContractInfo* c) {
    ConditionDialogInput in;
    in.contract = c;
    in.trigger = 0;
    in.triggerPriceText = "3500";
    in.priceText = "对手价";
    return in;
}

// The rows show what a stop is measured against: the trigger price for a price trigger, a fixed
// order price for the other triggers, and the take-profit where neither number applies. Equality
// is refused too, as in the buy stop of 3500 with the trigger at 3500. Sell rows mirror the buy
// rows.
const OkCase kOkCases[] = {
    {"stored", [](ConditionDialogInput&) {}, "", CondField::None},
    {"no trigger price", [](ConditionDialogInput& i) { i.triggerPriceText = ""; }, "请指定条件价格。  ",
     CondField::TriggerPrice},
    {"buy stop at trigger", [](ConditionDialogInput& i) { i.stopText = "3500"; }, "止损价应小于触发价格。  ",
     CondField::Stop},
    {"sell stop at trigger",
     [](ConditionDialogInput& i) {
         i.buy = false;
         i.stopText = "3500";
     },
     "止损价应大于触发价格。  ", CondField::Stop},
    {"buy take-profit under trigger", [](ConditionDialogInput& i) { i.profitText = "3400"; },
     "止盈价应大于触发价格。  ", CondField::Profit},
    {"sell take-profit over trigger",
     [](ConditionDialogInput& i) {
         i.buy = false;
         i.profitText = "3600";
     },
     "止盈价应小于触发价格。  ", CondField::Profit},
    {"time trigger, fixed price, take-profit under it",
     [](ConditionDialogInput& i) {
         i.trigger = 2;
         i.priceText = "3490";
         i.profitText = "3480";
     },
     "止盈价应大于下单价格。  ", CondField::Profit},
    {"fixed price, buy stop over it",
     [](ConditionDialogInput& i) {
         // The trigger price box still holds 3500 from the base input. A stop of 3495 lies under
         // that but over the order price of 3490, so the refusal shows that the order price is the
         // one compared.
         i.trigger = 3;
         i.priceText = "3490";
         i.stopText = "3495";
     },
     "止损价应小于下单价格。  ", CondField::Stop},
    {"fixed price, sell stop under it",
     [](ConditionDialogInput& i) {
         i.trigger = 1;
         i.buy = false;
         i.priceText = "3490";
         i.stopText = "3480";
     },
     "止损价应大于下单价格。  ", CondField::Stop},
    {"fixed price, sell take-profit over it",
     [](ConditionDialogInput& i) {
         // The same trap for a sell: a take-profit of 3495 would pass against the leftover 3500
         // and fails only against the order price of 3490.
         i.trigger = 1;
         i.buy = false;
         i.priceText = "3490";
         i.profitText = "3495";
     },
     "止盈价应小于下单价格。  ", CondField::Profit},
    {"buy stop over take-profit",
     [](ConditionDialogInput& i) {
         // The price stays a word here and trigger 3 has no price level, so there is no number to
         // hold the stop against but the take-profit: 3600 is over 3550.
         i.trigger = 3;
         i.stopText = "3600";
         i.profitText = "3550";
     },
     "止损价应小于止盈价。  ", CondField::Stop},
    {"sell stop under take-profit",
     [](ConditionDialogInput& i) {
         i.trigger = 3;
         i.buy = false;
         i.stopText = "3400";
         i.profitText = "3450";
     },
     "止损价应大于止盈价。  ", CondField::Stop},
    {"trailing without a stop",
     [](ConditionDialogInput& i) {
         // A take-profit does not stand in for the stop: the trailing distance moves a stop, so
         // without one it has nothing to work on.
         i.profitText = "3600";
         i.trailText = "5";
     },
     "浮动止损必须与止损同时指定，单独使用时浮动止损无效。  ", CondField::Trailing},
    {"no contract", [](ConditionDialogInput& i) { i.contract = nullptr; }, "指定的商品不可交易。  ",
     CondField::Contract},
    // Price boxes holding what is no finite number (pasted) are named, not read as a part of them.
    {"trigger price with letters", [](ConditionDialogInput& i) { i.triggerPriceText = "3500abc"; },
     "“条件价格”不是有效的价格。  ", CondField::TriggerPrice},
    {"infinite order price",
     [](ConditionDialogInput& i) {
         // The usual number parsers accept "inf" as a value, so OK has to test that the price is
         // finite and not merely that the text could be read.
         i.trigger = 3;
         i.priceText = "inf";
     },
     "“下单价格”不是有效的价格。  ", CondField::Price},
    {"stop in exponent form", [](ConditionDialogInput& i) { i.stopText = "3.4e3"; },
     "“止损价”不是有效的价格。  ", CondField::Stop},
    {"trailing distance with letters",
     [](ConditionDialogInput& i) {
         // The stop has to be there, or the row would be at risk of ending with the message about
         // a trailing distance without a stop instead of the one about the number.
         i.stopText = "3400";
         i.trailText = "5x";
     },
     "“浮动止损”不是有效的价格。  ", CondField::Trailing},
    {"take-profit not a number", [](ConditionDialogInput& i) { i.profitText = "nan"; },
     "“止盈价”不是有效的价格。  ", CondField::Profit},
    // An order price of 0, below 0 or none would go out at the market or be refused: OK refuses it as
    // leaving the field does not keep it.
    {"order price 0",
     [](ConditionDialogInput& i) {
         i.trigger = 3;
         i.priceText = "0";
     },
     "“下单价格”不是有效的价格。  ", CondField::Price},
    {"negative order price",
     [](ConditionDialogInput& i) {
         i.trigger = 3;
         i.priceText = "-100";
     },
     "“下单价格”不是有效的价格。  ", CondField::Price},
    {"empty order price",
     [](ConditionDialogInput& i) {
         // A box with only a blank counts as empty, so the user is asked for a price rather than
         // told that the price is not valid.
         i.trigger = 3;
         i.priceText = " ";
     },
     "请指定下单价格。  ", CondField::Price},
    {"blank stop boxes and a price with blanks",
     [](ConditionDialogInput& i) {
         i.stopText = "  ";
         i.triggerPriceText = " 3500 ";
     },
     "", CondField::None},
    {"a closing order's stop boxes are not read",
     [](ConditionDialogInput& i) {
         // Offset choice 2 is a close, for which no stops are stored, so even a text that is no
         // number must not hold the order back.
         i.offsetChoice = 2;
         i.stopText = "junk";
     },
     "", CondField::None},
};

class OkTable : public Conditions, public ::testing::WithParamInterface<OkCase> {};

TEST_P(OkTable, EachCheckRefusesWithItsMessageAndWritesOnlyTheProposedValidity) {
    ConditionDialogInput in = BuyAbove3500(cu_);
    in.validity = 1;
    in.advanced = true;
    // The row's change comes last so that it can override what was set above it, such as the
    // contract that one row takes away.
    GetParam().set(in);
    boxes_.clear();
    const ConditionOkResult r = ConditionDialogOk(in, nullptr);
    const std::string ini = AccountConsignIni();
    if (GetParam().message[0] == 0) {
        EXPECT_TRUE(r.stored);
        ASSERT_EQ(ConditionOrders().GetCount(), 1);
        EXPECT_EQ(ConditionOrders().GetData()[0].TradeDate, 20260107);
        // The default of -1 tells a key that was never written from one that holds 0, which the
        // checks on refused rows below depend on.
        EXPECT_EQ(plat::IniReadInt("Script", "COExpiredDefault", -1, ini), 1);
        EXPECT_EQ(plat::IniReadInt("UI", "SetCO", -1, ini), 1);
        EXPECT_TRUE(boxes_.empty());
        return;
    }
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.focus, GetParam().focus);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], std::string("提示|") + GetParam().message);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    // A refused OK still proposes its validity next time (not without a contract); the mode stays.
    EXPECT_EQ(plat::IniReadInt("Script", "COExpiredDefault", -1, ini), in.contract ? 1 : -1);
    EXPECT_EQ(plat::IniReadInt("UI", "SetCO", -1, ini), -1);
}

// The generated names may hold only letters, digits and underscores, so other characters are
// replaced. Two rows whose names differ in punctuation alone would become the same name, and names
// must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, OkTable, ::testing::ValuesIn(kOkCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
});

TEST_F(Conditions, BuildingClampsAndKeepsOnlyWhatTheChoicesAllow) {
    ConditionClamped c;
    ConditionDialogInput in = BuyAbove3500(cu_);
    // Each number is outside its range and comes back at the nearest end: a quantity of 0 becomes
    // 1, 9 ticks become 6, and 99999 seconds become 32767. The price word 挂单价 is stored as kind 3.
    in.volumeText = "0";
    in.ticksText = "9";
    in.priceText = "挂单价";
    in.cancelChecked = true;
    in.secondsText = "99999";
    in.offsetChoice = 2; // 转让: no stops stored
    in.stopText = "3400";
    in.profitText = "3600";
    ConditionOrder o = BuildConditionRecord(in, 20240315, &c);
    EXPECT_EQ(o.Volume, 1);
    EXPECT_EQ(o.ConsecutiveTicks, 6);
    EXPECT_EQ(o.PriceKind, 3);
    EXPECT_EQ(o.CancelAfter, 32767);
    EXPECT_EQ(o.ReOrder, 1);
    EXPECT_EQ(o.Offset, '1');
    EXPECT_EQ(o.StopPrice, 0);
    EXPECT_EQ(o.ProfitPrice, 0);
    EXPECT_EQ(o.TradeDate, 0);
    // The second record is built from the same input, so the cancel box is still ticked. The fixed
    // price alone switches the automatic cancel off (-1). With validity 1 the record takes the
    // given day, where the first one had 0 for no end date.
    in.volumeText = "12000";
    in.priceText = "3500";
    in.offsetChoice = 3;
    in.validity = 1;
    o = BuildConditionRecord(in, 20240315, &c);
    EXPECT_EQ(o.Volume, 9999);
    EXPECT_EQ(o.PriceKind, 2);
    EXPECT_EQ(o.FixedPrice, 3500);
    EXPECT_EQ(o.CancelAfter, -1);
    EXPECT_EQ(o.Offset, '6');
    EXPECT_EQ(o.TradeDate, 20240315);
}

TEST_F(Conditions, OffTickStopsAskAndCancelReturnsToTheField) {
    // With a tick of 0.2 the stop of 3400.1 is 17000.5 ticks, so OK has to ask.
    cu_->PriceTick = 0.2;
    ConditionDialogInput in = BuyAbove3500(cu_);
    in.stopText = "3400.1";
    // The handler refers to this variable, so changing it later turns the same question from
    // Cancel into OK without installing another handler.
    int answer = plat::IDCANCEL;
    SetTradeMessageHandler([&](const std::string& text, const std::string&, uint32_t) {
        boxes_.push_back(text);
        return answer;
    });
    boxes_.clear();
    ConditionOkResult r = ConditionDialogOk(in, nullptr);
    EXPECT_FALSE(r.stored);
    EXPECT_EQ(r.focus, CondField::Stop);
    ASSERT_EQ(boxes_.size(), 1u);
    const int n = cu_->Security.GetInfo()->decimals;
    char tick[32];
    // The tick is printed with the security's own number of decimals, as the message does, so the
    // test holds for whatever the table gives.
    std::snprintf(tick, sizeof(tick), "%.*f", n, 0.2);
    EXPECT_NE(boxes_[0].find(std::string("止损价不是 ") + tick + " 的倍数"), std::string::npos) << boxes_[0];
    answer = plat::IDOK;
    r = ConditionDialogOk(in, nullptr);
    EXPECT_TRUE(r.stored);
    // Once the user agrees, the price is stored as typed, not rounded to a tick.
    EXPECT_DOUBLE_EQ(ConditionOrders().GetData()[0].StopPrice, 3400.1);
}

TEST_F(Conditions, AModificationReplacesTheOrderInPlace) {
    ConditionOrders().Add(Order(cu_, COND_AT_OPEN));
    ConditionOrders().Add(Order(if_, COND_BY_HAND));
    ConditionDialogInput in = BuyAbove3500(cu_);
    in.volumeText = "7";
    // A copy, as the dialog keeps one: the order is found again by its content, so the argument
    // need not point into the list.
    const ConditionOrder first = ConditionOrders().GetData()[0];
    ASSERT_TRUE(ConditionDialogOk(in, &first).stored);
    ASSERT_EQ(ConditionOrders().GetCount(), 2);
    EXPECT_EQ(ConditionOrders().GetData()[0].Volume, 7);
    EXPECT_EQ(ConditionOrders().GetData()[0].Trigger, COND_PRICE_ABOVE);
}

TEST_F(Conditions, AModificationFindsItsOrderByWhatItIsAndAGoneOneStoresNothing) {
    ConditionOrders().Add(Order(cu_, COND_PRICE_ABOVE, 3500));
    ConditionOrder mine = Order(if_, COND_BY_HAND);
    mine.Volume = 3;
    ConditionOrders().Add(mine);
    // The picture taken when the dialog opens. By the time of OK the order has been paused and has
    // moved from place 1 to place 0, so neither its index nor its flags can be what it is found
    // by.
    const ConditionOrder asOpened = ConditionOrders().GetData()[1];
    ConditionOrders().GetData()[1].Flags |= kCondPaused; // paused while the dialog is open
    Quote(3501, 3500, 3502);                             // the earlier order fires meanwhile
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    ConditionDialogInput in = BuyAbove3500(if_);
    in.volumeText = "7";
    ASSERT_TRUE(ConditionDialogOk(in, &asOpened).stored);
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(ConditionOrders().GetData()[0].Volume, 7);
    EXPECT_STREQ(ConditionOrders().GetData()[0].Contract, if_->Contract);
    EXPECT_FALSE(ConditionOrders().GetData()[0].Paused()) << "it keeps the flags it had before the edit";
    // An order that has left the list is not written over another one, nor added again.
    ConditionOrders().Clear();
    // Another order stands where the edited one might be looked for. It must come through
    // unchanged, and the result says that the order is gone so the caller can tell this from a
    // refused input.
    ConditionOrders().Add(Order(cu_, COND_AT_OPEN));
    boxes_.clear();
    const ConditionOkResult r = ConditionDialogOk(in, &asOpened);
    EXPECT_FALSE(r.stored);
    EXPECT_TRUE(r.gone);
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(ConditionOrders().GetData()[0].Trigger, COND_AT_OPEN);
    EXPECT_EQ(boxes_.size(), 1u);
}

// The flags byte of the list file's record i.
int StoredFlags(int i) {
    // Reads the file and not the list, to see what a restart would find. A missing record gives
    // -1, which no stored byte can give because the byte is widened as unsigned.
    const std::string d = Slurp(ConditionListPath());
    const size_t at =
        6 + static_cast<size_t>(i) * kConditionRecordSize + offsetof(ConditionOrder_Save_14, Flags);
    return at < d.size() ? static_cast<uint8_t>(d[at]) : -1;
}

TEST_F(Conditions, TheDialogEditsItsOrderWhileAnEarlierOneFiresAndNeverLeavesItPaused) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "cancel");
        ConditionOrders().Clear();
        Sends().clear();
        ConditionOrders().Add(Order(cu_, COND_PRICE_ABOVE, 3500));
        ConditionOrder mine = Order(if_, COND_BY_HAND);
        mine.Volume = 3;
        ConditionOrders().Add(mine);
        bool firedWhileOpen = false;
        int storedWhileOpen = -1;
        // Queued before the dialog is opened: ModifyConditionOrder does not return until the
        // dialog closes, and this runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            TSetConditionOrderDlg* dlg = OpenConditionDialog();
            if (!dlg) return;
            // Quotes go on inside the dialog's loop: the first order fires and the list is written.
            Quote(3501, 3500, 3502);
            // Kept in variables and checked after the dialog has closed, because the list and the
            // file have changed again by then.
            firedWhileOpen = ConditionOrders().GetCount() == 1;
            storedWhileOpen = StoredFlags(0);
            dlg->findChild<QLineEdit*>("XPEdit3")->setText("7");
            dlg->findChild<QPushButton*>(ok ? "XPButton1" : "XPButton2")->click();
        });
        // Never left hanging should the dialog not show.
        QTimer::singleShot(10000, [] {
            // This one captures nothing, so it may still fire in a later event loop when this
            // round's variables no longer exist; with no dialog open it does nothing.
            if (TSetConditionOrderDlg* d = OpenConditionDialog()) d->reject();
        });
        // The order is at place 1 when the dialog opens and at place 0 once the first order has
        // fired. OK must then write 7 lots to that same order, and Cancel must leave it at 3.
        EXPECT_EQ(ModifyConditionOrder(1), ok);
        EXPECT_TRUE(firedWhileOpen);
        EXPECT_EQ(storedWhileOpen & kCondPaused, kCondPaused) << "written paused while the dialog was open";
        EXPECT_EQ(Sends().size(), 1u);
        ASSERT_EQ(ConditionOrders().GetCount(), 1);
        const ConditionOrder& left = ConditionOrders().GetData()[0];
        EXPECT_STREQ(left.Contract, if_->Contract);
        EXPECT_EQ(left.Volume, ok ? 7 : 3);
        EXPECT_FALSE(left.Paused());
        EXPECT_EQ(StoredFlags(0), 0) << "the file does not keep it paused either";
    }
}

TEST_F(Conditions, PriceStepsFromTheMarketAndNeverBelowZero) {
    // From 0 an upward step starts at the ask and a downward one at the bid. With the fourth
    // argument true the value is a distance and not a price, so the market is left out and one
    // tick gives 1.
    EXPECT_DOUBLE_EQ(ConditionPriceStep(0, +1, 1.0, false, 3500, 3501), 3501);
    EXPECT_DOUBLE_EQ(ConditionPriceStep(0, -1, 1.0, false, 3500, 3501), 3500);
    EXPECT_DOUBLE_EQ(ConditionPriceStep(0, +1, 1.0, true, 3500, 3501), 1);
    EXPECT_DOUBLE_EQ(ConditionPriceStep(1, -1, 1.0, true, 3500, 3501), 0);
    // One step down from -5 would be -6, which is cut to 0.
    EXPECT_DOUBLE_EQ(ConditionPriceStep(-5, -1, 1.0, true, 3500, 3501), 0);
}

// ---- the triggers

struct PriceCase {
    // One quote against one order. The tick count includes the current quote, so three ticks need
    // two earlier values, listed newest first.
    const char* name;
    uint8_t trigger, source, ticks;
    double level;
    double last, bid, ask;
    std::vector<double> earlier;
    bool fires;
};

// Sources 0, 1 and 2 watch the last price, the bid and the ask. A level counts as reached when the
// price equals it. In the three-tick rows 1000, 1000, 1005 all stand at or over 1000 and fire; a
// single 999 among them, or an earlier slot still at 0, keeps the order waiting.
const PriceCase kPriceCases[] = {
    {"last above", COND_PRICE_ABOVE, 0, 1, 100, 100, 99, 101, {}, true},
    {"last under the level", COND_PRICE_ABOVE, 0, 1, 100, 99, 98, 101, {}, false},
    {"last below", COND_PRICE_BELOW, 0, 1, 100, 100, 99, 101, {}, true},
    {"bid above", COND_PRICE_ABOVE, 1, 1, 100, 99, 100, 101, {}, true},
    {"bid still under", COND_PRICE_ABOVE, 1, 1, 100, 101, 99, 101, {}, false},
    {"ask below", COND_PRICE_BELOW, 2, 1, 100, 101, 99, 100, {}, true},
    {"empty bid takes the last", COND_PRICE_BELOW, 1, 1, 100, 99, 0, 101, {}, true},
    {"three ticks all above", COND_PRICE_ABOVE, 0, 3, 1000, 1000, 999, 1001, {1000, 1005}, true},
    {"three ticks, one earlier under", COND_PRICE_ABOVE, 0, 3, 1000, 1000, 999, 1001, {1000, 999}, false},
    {"three ticks, history missing", COND_PRICE_ABOVE, 0, 3, 1000, 1000, 999, 1001, {1000}, false},
    {"two ticks below", COND_PRICE_BELOW, 0, 2, 1000, 990, 989, 991, {995}, true},
};

class PriceTable : public Conditions, public ::testing::WithParamInterface<PriceCase> {};

TEST_P(PriceTable, FiresAsOneTaskAndOneHistoryRecord) {
    const PriceCase& c = GetParam();
    // An order that fires must leave the list, be sent and enter the history within the one quote.
    // One that does not fire must leave no trace in any of the three.
    ConditionOrders().Add(Order(cu_, c.trigger, c.level, c.source, c.ticks));
    Quote(c.last, c.bid, c.ask, c.earlier);
    if (!c.fires) {
        EXPECT_EQ(ConditionOrders().GetCount(), 1);
        EXPECT_TRUE(Sends().empty());
        EXPECT_EQ(DealedCount(), 0);
        return;
    }
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].contract, codes_[0]);
    EXPECT_EQ(Sends()[0].volume, 2);
    EXPECT_EQ(DealedCount(), 1);
    // The next quote sends nothing more.
    Quote(c.last, c.bid, c.ask, c.earlier);
    EXPECT_EQ(Sends().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, PriceTable, ::testing::ValuesIn(kPriceCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// One obstacle at a time against the same quote: paused, then not armed, then without the right.
// The last quote differs only in that no obstacle is left, which shows that the quotes before
// would have fired the order too.
TEST_F(Conditions, PausedUnarmedOrUnentitledOrdersStay) {
    ConditionOrder o = Order(cu_, COND_PRICE_ABOVE, 100);
    o.Flags = kCondPaused;
    ConditionOrders().Add(o);
    Quote(101, 100, 102);
    EXPECT_EQ(ConditionOrders().GetCount(), 1);
    ConditionOrders().GetData()[0].Flags = 0;
    AutoOrdersArmed = false;
    Quote(101, 100, 102);
    EXPECT_EQ(ConditionOrders().GetCount(), 1);
    AutoOrdersArmed = true;
    InfoLogin().userRights[0] = 0x04; // stops only
    Quote(101, 100, 102);
    EXPECT_EQ(ConditionOrders().GetCount(), 1);
    InfoLogin().userRights[0] = 0x0D;
    Quote(101, 100, 102);
    EXPECT_EQ(ConditionOrders().GetCount(), 0);
    EXPECT_EQ(Sends().size(), 1u);
}

TEST_F(Conditions, TheExchangesOpenFiresItsOwnOrdersOnly) {
    ConditionOrders().Add(Order(cu_, COND_AT_OPEN));
    ConditionOrders().Add(Order(if_, COND_AT_OPEN));
    ConditionOrder paused = Order(cu_, COND_AT_OPEN);
    paused.Flags = kCondPaused;
    ConditionOrders().Add(paused);
    // The exchange is written in small letters on purpose: its name is compared without regard to
    // case. The paused order of the same exchange stays, so two are left.
    FireConditionOrdersAtOpen("shfe");
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].contract, codes_[0]);
    ASSERT_EQ(ConditionOrders().GetCount(), 2);
    EXPECT_STREQ(ConditionOrders().GetData()[0].Contract, if_->Contract);
    FireConditionOrdersAtOpen("CFFEX");
    EXPECT_EQ(Sends().size(), 2u);
    // What remains is the paused order; the history has one record for each of the two that fired.
    EXPECT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(DealedCount(), 2);
}

TEST_F(Conditions, TimeTriggersFireWithinTheMinuteAfterTheirTime) {
    // Builds an order for a time on the day the clock currently shows, so the trigger and the
    // moved clock share a date.
    auto timed = [&](int h, int m, int s) {
        ConditionOrder o = Order(cu_, COND_AT_TIME);
        plat::SystemTime t = plat::GetLocalTime();
        t.wHour = static_cast<uint16_t>(h);
        t.wMinute = static_cast<uint16_t>(m);
        t.wSecond = static_cast<uint16_t>(s);
        o.SetTriggerTime(CTime32(t));
        return o;
    };
    ConditionOrders().Add(timed(10, 0, 0));
    // The three looks at the clock are one second early, 30 seconds late and, for a second order,
    // 90 seconds late. Only the middle one lies within the minute after 10:00:00.
    At(9, 59, 59);
    CheckTimedConditionOrders();
    EXPECT_EQ(Sends().size(), 0u);
    At(10, 0, 30);
    CheckTimedConditionOrders();
    EXPECT_EQ(Sends().size(), 1u);
    // Started late: the time went by a minute ago and does not fire.
    ConditionOrders().Add(timed(10, 0, 0));
    At(10, 1, 30);
    CheckTimedConditionOrders();
    EXPECT_EQ(Sends().size(), 1u);
    ConditionOrders().Clear();
    // Just after midnight the window starts at the day's beginning.
    ConditionOrders().Add(timed(0, 0, 20));
    // A minute back from 00:00:20 would be 23:59:20 of the day before, where the time of day is
    // the larger number; the window therefore may not reach past midnight.
    At(0, 0, 20);
    CheckTimedConditionOrders();
    EXPECT_EQ(Sends().size(), 2u);
}

TEST_F(Conditions, FiringByHandChecksStopsAgainstTheQuoteAndMarksTheHistory) {
    ConditionOrder a = Order(cu_, COND_BY_HAND), b = Order(cu_, COND_BY_HAND), c = Order(cu_, COND_BY_HAND);
    b.StopPrice = 3400; // a buy opening with its stop above the market is refused
    // The quantities 1 and 3 differ from the 2 lots of the refused order, so the three records are
    // told apart.
    a.Volume = 1;
    c.Volume = 3;
    ConditionOrders().Add(a);
    ConditionOrders().Add(b);
    ConditionOrders().Add(c);
    // The places are those at the time of the call, though the list shrinks as orders fire. The
    // result counts the orders that went out: the first and the third, while the one in the middle
    // stays in the list.
    EXPECT_EQ(FireConditionOrdersByHand({0, 1, 2}), 2);
    ASSERT_EQ(ConditionOrders().GetCount(), 1);
    EXPECT_EQ(ConditionOrders().GetData()[0].StopPrice, 3400);
    ASSERT_EQ(Sends().size(), 2u);
    const std::vector<ConditionOrder> fired = ReadDealedOrders();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_TRUE(fired[0].Flags & kCondFiredByHand);
    EXPECT_NE(fired[0].SetTime.wYear, 0);
    EXPECT_EQ(ConditionOrderCells(fired[0], 2, true)[7], "手动");
}

TEST_F(Conditions, TheHistoryShowsTheNewestHundredAndIsCutAboveHundredFifty) {
    // The two sides of the limit: 150 records are left as they are, and the 151st makes the file
    // shrink to the newest 100.
    for (int total : {150, 151}) {
        SCOPED_TRACE(total);
        std::string file = "QZDD13";
        for (int i = 0; i < total; ++i) {
            ConditionOrder o = Order(cu_, COND_BY_HAND);
            // The quantity numbers the records from the oldest, so the first one shown must carry
            // the total: the file adds at its end and the list shows the newest first.
            o.Volume = i + 1;
            file.append(reinterpret_cast<const char*>(&o), 128);
        }
        ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(DealedPath()), file));
        const std::vector<ConditionOrder> shown = ReadDealedOrders();
        ASSERT_EQ(shown.size(), 100u);
        EXPECT_EQ(shown[0].Volume, total);
        EXPECT_EQ(DealedCount(), total == 151 ? 100 : 150);
    }
}

TEST_F(Conditions, TheListCellsSayWhatTheOrderDoes) {
    // A sell that watches the bid over three ticks. Its adjustment of 2 reads as two steps down
    // because it is a sell, and with no trade date the last cell says that it stays for good.
    ConditionOrder o = Order(cu_, COND_PRICE_ABOVE, 3500, 1, 3);
    o.Direction = '1';
    o.Offset = '6';
    o.PriceKind = 1;
    o.AdjustTicks = 2;
    o.StopPrice = 3600;
    o.CancelAfter = 5;
    o.ReOrder = 1;
    const std::vector<std::string> c = ConditionOrderCells(o, 0, false);
    EXPECT_EQ(c[0], "正常");
    EXPECT_EQ(c[1], codes_[0] + " 买一价 连续3笔 >= 3500");
    EXPECT_EQ(c[2], "对手价 向下调整2个价位");
    EXPECT_EQ(c[3], "卖转今优先 2手");
    EXPECT_EQ(c[4], "3600 / 0 / 0");
    EXPECT_EQ(c[5], "5秒");
    EXPECT_EQ(c[6], "√");
    EXPECT_EQ(c[7], "永久");
}

// A close of a condition order is named as the lists name a close: 转让, or 转昨 where the installation's
// offset list names 转昨; on the condition-order page and on the confirmation page alike.
TEST_F(Conditions, ACloseIsNamedByTheOffsetList) {
    ConditionOrder o = Order(cu_, COND_PRICE_ABOVE, 3500, 0, 1);
    o.Direction = '1';
    o.Offset = '1';
    for (bool yesterday : {false, true}) {
        SCOPED_TRACE(yesterday);
        // This flag belongs to the whole process and normally follows the installation's offset
        // list, so the test sets it by hand and puts it back at the end.
        OffsetListHasCloseYesterday = yesterday;
        const std::string word = yesterday ? "卖转昨" : "卖转让";
        EXPECT_EQ(ConditionOrderCells(o, 0, false)[3], word + " 2手");
        const std::string confirm = ConditionConfirmText(o, 0);
        // The word is compared at the end of the confirmation text together with the blank before
        // it, so a longer word that merely ends the same way does not pass.
        EXPECT_EQ(confirm.substr(confirm.size() - word.size() - 1), " " + word);
    }
    OffsetListHasCloseYesterday = false;
}

// ---- open-trigger orders

TEST_F(Conditions, SerialsStartAtTenMillionAndOne) {
    EXPECT_EQ(NextPendingSerial(), 10000001u);
    EXPECT_EQ(NextPendingSerial(), 10000002u);
    // The file keeps the next number to give and not the last one given, so a program started
    // again goes on from there without using a serial twice.
    EXPECT_EQ(plat::IniReadInt("Config", "Pending", 0, AccountConsignIni()), 10000003);
}

TEST_F(Conditions, OpenTriggerOrdersSurviveARestartAndWaitForTheOpen) {
    ASSERT_TRUE(AppendOpenTriggerOrder(cu_->Contract, "SHFE", '0', '0', '1', '2', 70000, 1, 10000001,
                                       OpenTriggerMaker::Manual));
    ASSERT_TRUE(AppendOpenTriggerOrder(if_->Contract, "CFFEX", '1', '0', '1', '2', 4000, 2, 10000002,
                                       OpenTriggerMaker::Manual));
    SavePendingOrders();
    // Six bytes of magic and 240 bytes for each order, 486 in all. Clearing the book and loading
    // again then plays the restart.
    EXPECT_EQ(Slurp(PendingOrdersPath()).size(), 6u + 2 * 240);
    GetTradeBooks().OrderBook.Clear();
    LoadPendingOrders();
    ASSERT_TRUE(HasPendingOrders());
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 2);
    // Outside trading hours they stay; the exchange's open sends its own.
    InsertRefusal() = "不是交易时间";
    AutoOrdersArmed = false;
    ArmLocalAutoOrders(true);
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 2);
    InsertRefusal().clear();
    SendPendingOrders("SHFE");
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].contract, codes_[0]);
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    // Loading once more shows that the sent order has left the file as well as the book; otherwise
    // a restart would send it again.
    GetTradeBooks().OrderBook.Clear();
    LoadPendingOrders();
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
}

// At the open a kept order meets the limits of the new day: a buy above the limit-up and a sell below the
// limit-down go at the limit (the same order); a buy below the limit-down goes as kept (the exchange's to
// judge); a kept price of 0 or below goes nowhere and is told; the market stays the market.
TEST_F(Conditions, KeptOrdersMeetTheLimitsOfTheDayTheyGoOutOn) {
    STKQUOTE* q = cu_->Security.GetQuote();
    // The limits are set as scaled quote prices, while the kept prices below are plain ones: 3700
    // is brought down to 3600 and 3100 up to 3200 before they go out.
    q->limitUp = static_cast<uint32_t>(3600 * divisor_);
    q->limitDown = static_cast<uint32_t>(3200 * divisor_);
    const struct {
        char direction, priceType;
        double kept, sent; // sent 0: not sent
    } cases[] = {
        {'0', '2', 3700, 3600}, {'1', '2', 3100, 3200}, {'0', '2', 3100, 3100},
        {'1', '2', 3400, 3400}, {'1', '2', -50, 0},     {'0', '1', 0, -1},
    };
    unsigned serial = 10000001;
    for (const auto& c : cases)
        ASSERT_TRUE(AppendOpenTriggerOrder(cu_->Contract, "SHFE", c.direction, '1', '1', c.priceType, c.kept, 1,
                                           serial++, OpenTriggerMaker::OrderTask));
    boxes_.clear();
    SendPendingOrders("SHFE");
    std::vector<double> sent;
    for (const auto& x : Sends())
        sent.push_back(x.price);
    // Five prices for six orders: the one kept at -50 is missing, and the 0 at the end belongs to
    // the market order, which has no price to adjust.
    EXPECT_EQ(sent, (std::vector<double>{3600, 3200, 3100, 3400, 0}));
    EXPECT_FALSE(HasPendingOrders()) << "the order without a price is not kept either";
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("开盘触发执行完毕但有错误发生"), std::string::npos) << boxes_[0];
}

TEST_F(Conditions, OrdersOfAnEarlierDayGoOutOnlyAfterTheUsersConfirmation) {
    ASSERT_TRUE(AppendOpenTriggerOrder(cu_->Contract, "SHFE", '0', '0', '1', '2', 70000, 1, 10000001,
                                       OpenTriggerMaker::Manual));
    SavePendingOrders();
    // The file was written yesterday.
    const std::string path = plat::ResolvePath(PendingOrdersPath());
    struct utimbuf old {
        plat::UnixTimeMs() / 1000 - 86400, plat::UnixTimeMs() / 1000 - 86400
    };
    // The age of the kept orders is read from the file's own time, so the file is set back by
    // 86400 seconds, which is one day.
    ASSERT_EQ(::utime(path.c_str(), &old), 0);
    GetTradeBooks().OrderBook.Clear();
    LoadPendingOrders();
    ASSERT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    EXPECT_NE(PendingOrderStaleDate(GetTradeBooks().OrderBook.GetData()[0]), 0);
    // Neither an automatic login nor the exchange's open may release an order of an earlier day;
    // both are tried before anything is expected to go out.
    ArmLocalAutoOrders(false); // the automatic re-login
    SendPendingOrders("SHFE"); // the exchange opens
    EXPECT_TRUE(Sends().empty());
    // A save in between keeps the file's day.
    SavePendingOrders();
    GetTradeBooks().OrderBook.Clear();
    LoadPendingOrders();
    ASSERT_EQ(GetTradeBooks().OrderBook.GetCount(), 1);
    EXPECT_NE(PendingOrderStaleDate(GetTradeBooks().OrderBook.GetData()[0]), 0);
    ArmLocalAutoOrders(true);
    EXPECT_EQ(Sends().size(), 1u);
    EXPECT_FALSE(HasPendingOrders());
}

// The volumes of the orders Pending.dat holds.
std::vector<int> PendingVolumesInFile() {
    // Steps through the records behind the six bytes of magic. The bound stops before an
    // incomplete record and gives an empty result for a missing file. Each record is copied out
    // because the bytes in the string need not be aligned for the struct.
    std::vector<int> v;
    const std::string d = Slurp(PendingOrdersPath());
    for (size_t at = 6; at + sizeof(CXemoOrderField) <= d.size(); at += sizeof(CXemoOrderField)) {
        CXemoOrderField o;
        std::memcpy(static_cast<void*>(&o), d.data() + at, sizeof(o));
        v.push_back(o.Volume);
    }
    return v;
}

TEST_F(Conditions, ACrashBetweenTwoSendsOfOrdersKeptForTheOpenLosesOrRepeatsNothing) {
    // Four orders of 1 to 4 lots; the third is refused as its market is not open yet.
    for (int lots = 1; lots <= 4; ++lots)
        ASSERT_TRUE(AppendOpenTriggerOrder(cu_->Contract, "SHFE", '0', '0', '1', '2', 70000, lots,
                                           10000000 + lots, OpenTriggerMaker::Manual));
    SavePendingOrders();
    std::vector<std::vector<int>> fileAtSend;
    std::string crashed; // the file as a crash during the fourth send would leave it
    int calls = 0;
    // The hook reads the file from inside each send, the moment at which a crash would matter, and
    // keeps the bytes found at the fourth.
    OnInsert() = [&]() -> std::string {
        fileAtSend.push_back(PendingVolumesInFile());
        if (++calls == 4) crashed = Slurp(PendingOrdersPath());
        return calls == 3 ? "不是交易时间" : "";
    };
    ArmLocalAutoOrders(true);
    // At every send the file holds what is still to go out, never the order on its way or one sent.
    const std::vector<std::vector<int>> expected = {{2, 3, 4}, {3, 4}, {4}, {3}};
    // Each order leaves the file before it is sent, so a crash cannot send it twice. The third is
    // put back after its refusal, which is why the fourth send sees 3 in the file.
    EXPECT_EQ(fileAtSend, expected);
    EXPECT_EQ(PendingVolumesInFile(), (std::vector<int>{3}));
    ASSERT_EQ(Sends().size(), 3u);

    // The program had died during the fourth send: the next login sends only the refused order, once.
    OnInsert() = nullptr;
    ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(PendingOrdersPath()), crashed));
    GetTradeBooks().OrderBook.Clear();
    LoadPendingOrders();
    ArmLocalAutoOrders(true);
    std::vector<int> lots;
    for (const Sent& x : Sends())
        lots.push_back(x.volume);
    // The first pass sent 1, 2 and 4. The file from the crash held just the refused 3, so the
    // second pass adds that one and repeats none of the others.
    EXPECT_EQ(lots, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_FALSE(HasPendingOrders());
}

TEST_F(Conditions, OrdersKeptForTheOpenThatCouldNotGoOutOverALostLinkStayKept) {
    for (int lots = 1; lots <= 3; ++lots)
        ASSERT_TRUE(AppendOpenTriggerOrder(cu_->Contract, "SHFE", '0', '0', '1', '2', 70000, lots,
                                           10000000 + lots, OpenTriggerMaker::Manual));
    SavePendingOrders();
    // The second send finds the link down: nothing of it nor of the third goes out.
    int calls = 0;
    // This code sets a lost link apart from a refusal by the exchange. After it there is no point
    // in trying the next order, so the entry is called twice for three orders.
    RefusalCode() = ORDER_LINK_DOWN;
    OnInsert() = [&]() -> std::string {
        return ++calls == 2 ? "与交易服务器的连接已中断，委托未发出。" : "";
    };
    SetTradeMessageHandler([&](const std::string& text, const std::string&, uint32_t) {
        boxes_.push_back(text);
        return plat::IDOK;
    });
    boxes_.clear();
    ArmLocalAutoOrders(true);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(Sends().size(), 1u);
    EXPECT_EQ(Sends()[0].volume, 1);
    // Both the order that failed and the one never tried must be in the file and in the book, in
    // their old order.
    EXPECT_EQ(PendingVolumesInFile(), (std::vector<int>{2, 3}));
    EXPECT_EQ(GetTradeBooks().OrderBook.GetCount(), 2);
    EXPECT_EQ(boxes_.size(), 1u) << "the user is told that not all went out";
    // The link back, the next pass sends them, each once.
    OnInsert() = nullptr;
    // No exchange is named here, so the kept orders are not picked by one.
    SendPendingOrders(nullptr);
    std::vector<int> lots;
    for (const Sent& x : Sends())
        lots.push_back(x.volume);
    EXPECT_EQ(lots, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(HasPendingOrders());
    EXPECT_TRUE(PendingVolumesInFile().empty());
}

TEST_F(Conditions, AForeignPendingFileIsKeptAsItWasWithItsCopyBeside) {
    ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(PendingOrdersPath()), std::string("QZPO01xxxxxxxx")));
    LoadPendingOrders();
    EXPECT_FALSE(HasPendingOrders());
    // The book is empty after the failed load, so writing it out here would replace the foreign
    // file; the save must leave that file as it is.
    SavePendingOrders();
    EXPECT_EQ(Slurp(PendingOrdersPath()), "QZPO01xxxxxxxx");
    EXPECT_EQ(Slurp(PendingOrdersPath() + ".damaged"), "QZPO01xxxxxxxx");
}

// ---- the split and close-all

InvestorPosition_Lite Row(const std::string& contract, char dir, int qty, uint8_t part, int frozen = 0) {
    // The side is '2' for a long and '3' for a short position. The frozen lots are part of the
    // quantity, so a row offers its quantity less its frozen lots for closing.
    InvestorPosition_Lite r(PositionRecord(contract, dir, qty, 3500, 3500));
    r.PositionPart = part;
    r.FrozenQty = frozen;
    r.Stops = nullptr;
    return r;
}

TEST_F(Conditions, TheSplitClosesTodayThenOlderLotsAndOpensTheRest) {
    TradeSettings.ExpressOrder = 1;
    struct Case {
        std::vector<InvestorPosition_Lite> rows;
        int volume;
        std::vector<std::pair<char, int>> sent; // offset, lots
    };
    const std::string c = codes_[0];
    // All cases sell. Five lots against 2 of today and 2 older ones close 2 with offset '3' and 2
    // with '1', and open 1. A short position gives a sell nothing to close, so all 3 lots open. In
    // the last case the older rows offer 1 and 2 - 1 = 1, so 2 close and 1 opens.
    const std::vector<Case> cases = {
        {{Row(c, '2', 2, POSITION_TODAY), Row(c, '2', 2, POSITION_OLDER)}, 5, {{'3', 2}, {'1', 2}, {'0', 1}}},
        {{Row(c, '2', 6, POSITION_TODAY)}, 5, {{'3', 5}}},
        {{Row(c, '3', 3, POSITION_TODAY)}, 3, {{'0', 3}}},
        // Two older rows of the side both count.
        {{Row(c, '2', 1, POSITION_OLDER), Row(c, '2', 2, POSITION_OLDER, 1)}, 3, {{'1', 2}, {'0', 1}}},
    };
    for (const Case& k : cases) {
        Positions.Clear();
        for (const InvestorPosition_Lite& r : k.rows)
            Positions.Add(r);
        Sends().clear();
        view_.texts[TradeCtl::ComboBox1001] = c;
        view_.texts[TradeCtl::XPEdit1001] = std::to_string(k.volume);
        view_.texts[TradeCtl::XPEdit1002] = "3500";
        // The call reads contract, quantity and price from the panel's controls, so they are
        // filled first; false is the sell side.
        SplitOpenClose(false);
        std::vector<std::pair<char, int>> got;
        for (const Sent& s : Sends())
            got.push_back({s.offset, s.volume});
        EXPECT_EQ(got, k.sent);
    }
}

TEST_F(Conditions, TheActivePanelFollowsASelectedConditionOrder) {
    for (int mode : {0, 1, 2}) {
        OrderUiMode = mode;
        // Layout 0 has its own contract and price controls, while layouts 1 and 2 share the
        // others. Following an order must write to the pair of the active layout.
        const TradeCtl box = mode == 0 ? TradeCtl::ComboBox1001 : TradeCtl::ComboBox1;
        const TradeCtl price = mode == 0 ? TradeCtl::XPEdit1002 : TradeCtl::XPEdit2;
        view_.texts[box] = codes_[0];
        // Leaving the contract box is what loads the contract into the panel; without it the first
        // call below would find a different contract and reload.
        ContractExit(mode == 0 ? 0 : 1, true);
        ASSERT_TRUE(IsOrderPanelStock(cu_->Security)) << mode;
        // The panel's own contract: nothing is reloaded, the typed price stays.
        view_.texts[price] = "3400";
        FollowConditionOrder(codes_[0]);
        EXPECT_EQ(view_.texts[price], "3400") << mode;
        // Another contract is loaded into the panel of the layout.
        FollowConditionOrder(codes_[1]);
        EXPECT_EQ(view_.texts[box], codes_[1]) << mode;
        EXPECT_TRUE(IsOrderPanelStock(if_->Security)) << mode;
        // A selection without a contract must not empty the panel.
        FollowConditionOrder("");
        EXPECT_EQ(view_.texts[box], codes_[1]) << mode;
    }
}

TEST_F(Conditions, CloseAllQueuesOneTaskPerAvailableRow) {
    // The first row has 3 - 1 = 2 lots free, the second 2 - 2 = 0 and so gets no task, and the
    // third is a short position that is closed by buying.
    Positions.Add(Row(codes_[0], '2', 3, POSITION_TODAY, 1));
    Positions.Add(Row(codes_[0], '2', 2, POSITION_OLDER, 2));
    Positions.Add(Row(codes_[1], '3', 1, POSITION_WHOLE));
    SetTradeMessageHandler([](const std::string&, const std::string&, uint32_t) { return plat::IDYES; });
    CloseAllPositions();
    ASSERT_EQ(Sends().size(), 2u);
    EXPECT_EQ(Sends()[0].offset, '3');
    EXPECT_EQ(Sends()[0].volume, 2);
    EXPECT_EQ(Sends()[0].direction, '1');
    EXPECT_EQ(Sends()[1].direction, '0');
    // Only frozen rows: nothing queued and the user told why.
    Positions.Clear();
    // The tasks of the first half are cleared along with their sends, so what is seen below comes
    // from the second call alone.
    ClearOrderTasks();
    Sends().clear();
    Positions.Add(Row(codes_[0], '2', 2, POSITION_OLDER, 2));
    std::vector<std::string> said;
    SetTradeMessageHandler([&](const std::string& t, const std::string&, uint32_t) {
        said.push_back(t);
        return plat::IDYES;
    });
    CloseAllPositions();
    EXPECT_TRUE(Sends().empty());
    // Two messages are expected, and the second gives the reason: the lots are held by closing
    // orders that have not been filled.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], "现有的转让委托还未成交，持仓被冻结，不可转让。");
}

} // namespace
