// The composite ranking: the server's ranking files read into values, boxes ranked and drawn, the keys
// and clicks of the pane, and result files that are unreadable or short.
#include "../marketdata/MarketFixture.h"
#include "ProgramFolder.h"
#include "ReportFixture.h"
#include "TempDir.h"
#include "foundation/Configure.h"
#include "foundation/UtilData.h"
#include "marketdata/BlockGroup.h"
#include "network/InfoDispatch.h"
#include "network/PushRecords.h"
#include "network/RequestQueue.h"
#include "network/TNormalClnt.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Window.h"
#include "quotelist/Integsort.h"
#include "views/Mvmain.h"
#include "views/Mvpage.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Follows the composite ranking from raw reply bytes to drawn rows. A class block gives the member
// order, and a reply file holds one fixed-size record per member in that same order.
// ReadRankingValues turns the records into values, RankIntoBox sorts them into rows, and the pane
// does both when WM_SORT_RESULT names a file. The market table, block list, temp folder, frame
// hooks and request queue are global state, so fixtures and tests set them up before a page opens
// and put them back afterwards.
constexpr int kStocksMarket = 0, kSzMarket = 1;
// Below the twenty-row minimum of a ranking, so a filled box holds the whole block and tests can
// compare complete orders.
constexpr int kMembers = 12;

// Two stock exchanges with the class names the ranking serves; twelve stocks in the first one's
// A-share class, three in the second's.
class RankingMarkets {
public:
    RankingMarkets() {
        pf_.UseUserFolder();
        ConfigureMgr::Instance()->ClearCaches();
        SetMarketUserPath(pf_.User());
        // The two sessions last 120 minutes each, which makes the 240 that the volume ratio tests
        // later set as totalMinutes.
        InstallMarkets(
            {MakeMarketInfo(1000, MARKET_TYPE_STOCK, "SH", 8, 570, 900,
                            {{10, "SHIDX", {{570, 690}, {780, 900}}}, {0, "SHSE2", {{570, 690}, {780, 900}}}},
                            32),
             MakeMarketInfo(
                 1001, MARKET_TYPE_STOCK, "SZ", 8, 570, 900,
                 {{10, "SZIDX", {{570, 690}, {780, 900}}}, {0, "SZSE2", {{570, 690}, {780, 900}}}})},
            true);
        // The index takes position 0 of the first market, so member i of the ranked block sits at
        // security index i + 1. The tests rely on that offset whenever they add or subtract one.
        Add(kStocksMarket, "000001", "上证指数", 0);
        // Gives the codes 600010 to 600021 with names ending in A to L, so a row's name also tells
        // which member it is.
        for (int i = 0; i < kMembers; ++i)
            Add(kStocksMarket, ("6000" + std::to_string(10 + i)).c_str(),
                ("股票" + std::string(1, static_cast<char>('A' + i))).c_str(), 1);
        // No index is added here, so these three stocks start at security index 0, unlike those of
        // the first market.
        Add(kSzMarket, "000001", "平安银行", 1);
        Add(kSzMarket, "000002", "万科Ａ", 1);
        Add(kSzMarket, "000858", "五粮液", 1);
        for (int m = 0; m < 2; ++m)
            MarketTable.markets[m]->status = 2;
        // Class 1 is the second class of the market. The index was added under class 0 and so
        // stays out of the block, leaving exactly the twelve stocks.
        sh = TBlockGroup::AddClassBlock("上证Ａ股", kStocksMarket, 1);
        sz = TBlockGroup::AddClassBlock("深证Ａ股", kSzMarket, 1);
    }
    // Blocks refer to securities by market, class and index, so they are cleared while the markets
    // still exist. The program folder is a member and outlives this body.
    ~RankingMarkets() {
        TBlockGroup::ClearAll(true);
        ClearMarkets();
    }
    // A member's quote: last and previous settlement in hundredths.
    static void SetQuote(int member, uint32_t last, uint32_t prevSettle) {
        // Skips the index at position 0: member 0 is quotes[1].
        STKQUOTE& q = MarketTable.markets[kStocksMarket]->quotes[member + 1];
        q.last = last;
        q.prevSettle = prevSettle;
    }
    int sh = -1, sz = -1;

private:
    // Appends a security at the market's current count, which becomes its index. The name is
    // stored in GBK, and prices are in hundredths, so 1100 means 11.00.
    static void Add(int market, const char* code, const char* utf8Name, int cls) {
        TMarketData& md = *MarketTable.markets[market];
        STKINFO s = MakeStock(code, "", cls);
        plat::GbkCopy(s.name, sizeof(s.name), plat::Utf8ToGbk(utf8Name));
        s.divisor = 100;
        s.decimals = 2;
        s.marketIndex = static_cast<uint8_t>(market);
        s.securityIndex = md.count;
        md.stkInfo[md.count++] = s;
    }
    ProgramFolder pf_;
};

// Builds one record of 32-bit figures: four zero bytes, then the values in the machine's byte
// order. Two values make 12 bytes, with the first at offset 4.
std::string I32s(std::initializer_list<int32_t> v) {
    std::string out(4, '\0');
    for (int32_t x : v)
        out.append(reinterpret_cast<const char*>(&x), 4);
    return out;
}

// The same layout with 8-byte doubles. Two values make 20 bytes and lie at offsets 4 and 12, so
// they are not aligned to 8 within the record.
std::string F64s(std::initializer_list<double> v) {
    std::string out(4, '\0');
    for (double x : v)
        out.append(reinterpret_cast<const char*>(&x), 8);
    return out;
}

// Lists a block's securities in block order, the order in which records are matched to members. An
// unknown block gives an empty list.
std::vector<STKPTR> Members(int block) {
    std::vector<STKPTR> out;
    const BLOCKINFO* b = TBlockGroup::FindBlock(block);
    for (int i = 0; b && i < b->Count(); ++i)
        out.emplace_back(b->members[i].market, b->members[i].cls, b->members[i].index);
    return out;
}

class InteSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        qlt::SetListColours();
        // WM_SORT_RESULT carries only a number, and 4242 stands for 4242.tmp in this folder. The
        // folder is passed with its closing slash.
        SetNetTempFolder(temp.Path() + "/");
    }
    // The setting is global and the temporary folder goes away with the fixture, so it is reset
    // before the next test.
    void TearDown() override { SetNetTempFolder(""); }
    RankingMarkets markets;
    TempDir temp;
};

// Each kind's record, the value read from it, and the value of a record that says nothing.
TEST_F(InteSortTest, EveryKindReadsItsRecordsAndFallsBackWhenARecordSaysNothing) {
    struct Case {
        int kind;
        std::string record, empty;
        double value, emptyValue;
    };
    // Only the volume ratio needs the session length. With currentIndex 0 one minute counts as
    // elapsed, so 5000 against 10000 gives 240 * 0.5 / 1 = 120.
    MarketTable.markets[kStocksMarket]->info.classes[1].totalMinutes = 240;
    // The figures behind the values: change is (1100 - 1000) / 1000 = 10%, order ratio (300 - 100)
    // / (300 + 100) = 50%, amplitude (1050 - 1000) / 1000 = 5%, and amount is divided by 10000. An
    // empty record has a zero price or base, or, for the volume ratio, a base as small as 0.005.
    // Today's change then falls back to -1e15 so that it sorts below every real change, while the
    // volume ratio falls back to a neutral 1.
    const std::vector<Case> cases = {
        {RANK_CHANGE, I32s({1100, 1000}), I32s({0, 1000}), 10.0, -1e15},
        {RANK_CHANGE_5MIN, I32s({990, 1000}), I32s({990, 0}), -1.0, 0},
        {RANK_ORDER_RATIO, F64s({300, 100}), F64s({0, 0}), 50.0, 0},
        {RANK_AMPLITUDE, I32s({1050, 1000, 1000}), I32s({1050, 1000, 0}), 5.0, 0},
        {RANK_VOLUME_RATIO, F64s({5000, 10000}), F64s({5000, 0.005}), 240 * 5000.0 / 10000 / 1, 1.0},
        {RANK_AMOUNT, F64s({123456}), F64s({0}), 12.3456, 0},
    };
    std::vector<STKPTR> m = Members(markets.sh);
    ASSERT_EQ(m.size(), static_cast<size_t>(kMembers));
    MarketTable.markets[kStocksMarket]->info.classes[1].currentIndex = 0;
    for (const Case& c : cases) {
        // Member i's record is found by its position, so a size that differed from the reader's
        // would shift every record after the first.
        ASSERT_EQ(static_cast<int>(c.record.size()), RankingRecordSize(c.kind)) << c.kind;
        // Member 0 gets the full record, member 1 the empty one and the rest full ones, so a
        // fallback in the middle must not disturb its neighbours.
        std::string file = c.record + c.empty;
        for (int i = 2; i < kMembers; ++i)
            file += c.record;
        temp.Write("r.tmp", file);
        // 7 is none of the expected results, so an entry the reader did not write would show.
        std::vector<double> v(kMembers, 7);
        ASSERT_EQ(ReadRankingValues(temp.File("r.tmp"), c.kind, m.data(), kMembers, v.data()), kMembers)
            << c.kind;
        EXPECT_NEAR(v[0], c.value, 1e-9) << "kind " << c.kind;
        EXPECT_EQ(v[1], c.emptyValue) << "kind " << c.kind;
        EXPECT_EQ(RankingElseValue(c.kind), c.emptyValue) << "kind " << c.kind;
        // A file cut inside its last record: the members before it are read, the last keeps the
        // "else" value. A missing file changes nothing.
        temp.Write("r.tmp", file.substr(0, file.size() - 1));
        std::vector<double> shortValues(kMembers, 7);
        EXPECT_EQ(ReadRankingValues(temp.File("r.tmp"), c.kind, m.data(), kMembers, shortValues.data()),
                  kMembers - 1);
        EXPECT_NEAR(shortValues[kMembers - 2], c.value, 1e-9) << "kind " << c.kind;
        EXPECT_EQ(shortValues[kMembers - 1], c.emptyValue) << "kind " << c.kind;
        std::vector<double> untouched(kMembers, 7);
        // -1 means the file could not be opened, which differs from a count of zero records. In
        // that case not even the fallback values are written.
        EXPECT_EQ(ReadRankingValues(temp.File("none.tmp"), c.kind, m.data(), kMembers, untouched.data()), -1);
        EXPECT_EQ(untouched, std::vector<double>(kMembers, 7)) << "kind " << c.kind;
    }
    EXPECT_EQ(ReadRankingValues(temp.File("r.tmp"), 7, m.data(), kMembers, std::vector<double>(12).data()),
              -1);
    // The chain of kinds and the data codes they are asked with.
    std::vector<std::pair<int, int>> chain;
    // NextRankingKind returns 0 after the last kind, which ends the loop. The chain does not
    // follow the numbers: kind 6 comes straight after kind 1.
    for (int k = RANK_CHANGE; k; k = NextRankingKind(k))
        chain.emplace_back(k, RankingDataCode(k));
    EXPECT_EQ(chain, (std::vector<std::pair<int, int>>{{1, 11}, {6, 21}, {2, 20}, {3, 12}, {4, 13}, {5, 8}}));
}

// Reading today's change has a side effect: a quote whose price is still 0 takes last and
// settlement from the record. Member 0 becomes 1100 over 1000, member 1 keeps 1500 although its
// record says 1200, and member 2 stays at 0 because its record has no price either.
TEST_F(InteSortTest, TodaysChangeFillsMissingQuotePricesFromItsRecords) {
    std::vector<STKPTR> m = Members(markets.sh);
    RankingMarkets::SetQuote(0, 0, 0);
    RankingMarkets::SetQuote(1, 1500, 1400);
    std::string file = I32s({1100, 1000}) + I32s({1200, 1000});
    for (int i = 2; i < kMembers; ++i)
        file += I32s({0, 0});
    temp.Write("r.tmp", file);
    std::vector<double> v(kMembers);
    ASSERT_EQ(ReadRankingValues(temp.File("r.tmp"), RANK_CHANGE, m.data(), kMembers, v.data()), kMembers);
    EXPECT_EQ(m[0].GetQuote()->last, 1100u);
    EXPECT_EQ(m[0].GetQuote()->prevSettle, 1000u);
    EXPECT_EQ(m[1].GetQuote()->last, 1500u) << "a quote's own price stays";
    EXPECT_EQ(m[2].GetQuote()->last, 0u);
    EXPECT_NEAR(QuoteChangeValue(m[1]), 100.0 * 100 / 1400, 1e-9);
    // The sign is the opposite of the -1e15 used for the rising box. The falling box sorts
    // smallest first, so only a huge positive value puts a stock without a price at the end.
    EXPECT_EQ(QuoteChangeValue(m[2]), 1e15) << "no price: last in the falling box";
}

TEST_F(InteSortTest, BoxesHoldAtLeastTwentyRowsButNoMoreThanMembersInStableOrder) {
    std::vector<STKPTR> m = Members(markets.sh);
    // Against a settlement of 1005, members 0 to 4 are down, member 5 is unchanged and members 6
    // to 11 are up.
    for (int i = 0; i < kMembers; ++i)
        RankingMarkets::SetQuote(i, static_cast<uint32_t>(1000 + i), 1005);
    RankingMarkets::SetQuote(3, 0, 1000);
    std::vector<double> v = {1, 5, 5, 2, 9, 5, 0, 0, 3, 3, 3, 2.5};
    std::vector<ISCI> items;
    // Eight rows are asked for. The minimum raises that to 20 and the member count cuts it to 12.
    RankIntoBox(RANK_ORDER_RATIO, m.data(), v.data(), kMembers, kMembers, 8, true, &items);
    ASSERT_EQ(items.size(), static_cast<size_t>(kMembers)) << "at least 20 rows, at most the members";
    std::vector<int> order;
    for (const ISCI& it : items)
        order.push_back(it.stock.index - 1);
    // By value: 9 is member 4, the three 5s are members 1, 2 and 5, the 3s are 8, 9 and 10, then
    // 2.5, 2 and 1 are 11, 3 and 0, and the zeros are 6 and 7. An unstable sort could swap the
    // ties.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 5, 8, 9, 10, 11, 3, 0, 6, 7}))
        << "equal values keep member order";
    EXPECT_STREQ(items[0].name, plat::Utf8ToGbk("股票E").c_str());
    // A falling price has no flag of its own. Member 4 stands at 1004 below 1005, so only the bit
    // for its positive value is set.
    EXPECT_EQ(items[0].flags, static_cast<uint32_t>(ISCI_VALUE_UP)) << "below its settlement, value up";
    EXPECT_EQ(items[10].flags, static_cast<uint32_t>(ISCI_VALUE_FLAT | ISCI_PRICE_UP))
        << "a zero ratio is flat";
    const ISCI& none = items[8];
    EXPECT_EQ(none.stock.index - 1, 3);
    EXPECT_EQ(none.price, 0);
    EXPECT_TRUE(none.flags & ISCI_PRICE_NONE);
    EXPECT_EQ(RankingPriceText(none.price), "---");
    // Today's change colours its value as its price.
    RankIntoBox(RANK_CHANGE, m.data(), v.data(), kMembers, kMembers, 25, false, &items);
    // For this kind the value flag must follow the quote and not the number passed in: member 5
    // has value 5 but an unchanged price, so it is flat. A fall is shown by no bit at all, hence
    // the final 0.
    for (const ISCI& it : items) {
        const uint32_t price = it.flags & (ISCI_PRICE_UP | ISCI_PRICE_EQUAL | ISCI_PRICE_NONE);
        const uint32_t value = it.flags & (ISCI_VALUE_UP | ISCI_VALUE_FLAT | ISCI_VALUE_NEUTRAL);
        EXPECT_EQ(value, price == ISCI_PRICE_UP      ? ISCI_VALUE_UP
                         : price == ISCI_PRICE_EQUAL ? ISCI_VALUE_FLAT
                         : price == ISCI_PRICE_NONE  ? ISCI_VALUE_NEUTRAL
                                                     : 0u);
    }
    // The first argument is the box number. Boxes 2, 5 and 7 show three decimals, boxes 0 and 8
    // show two, and both signs of 1e15 come out as dashes.
    EXPECT_EQ(RankingValueText(2, 2.5), "2.500");
    EXPECT_EQ(RankingValueText(5, 2.5), "2.500");
    EXPECT_EQ(RankingValueText(7, 2.5), "2.500");
    EXPECT_EQ(RankingValueText(0, 2.5), "2.50");
    EXPECT_EQ(RankingValueText(8, 2.5), "2.50");
    EXPECT_EQ(RankingValueText(3, 1e15), "---");
    EXPECT_EQ(RankingValueText(0, -1e15), "---");
}

// A page whose one pane is a ranking of a block, with a frame window that records what it is sent.
class RankingPage {
public:
    // The view type is registered and the frame hook set before the page exists, so that the pane
    // can be created and its messages have a receiver. The page starts with one pane, which is
    // then replaced by the ranking. If that is not a TInteSort, view stays null, so tests check it
    // first.
    explicit RankingPage(int block, int width = 900, int height = 600) {
        RegisterInteSortViews();
        // The message passes only a pointer to the view's attributes, so they are copied while it
        // is being handled.
        frame_ = plat::CreateReceiver([this](plat::WndHandle, uint32_t msg, plat::WParam w, plat::LParam l) {
            if (msg == WM_DATA_NOTIFY && w == DATA_OPEN_VIEW)
                opened.push_back(*reinterpret_cast<const VIEW_ATTR_15*>(static_cast<uintptr_t>(l)));
            return plat::LResult(0);
        });
        GetPaneFrameHooks().frame = frame_;
        page = std::make_unique<TMultiViewMain>(nullptr, 1, "");
        page->resize(width, height);
        page->show();
        plat::ProcessPendingMessages();
        VIEW_ATTR_15 a;
        SetDefaultViewAttr(VIEW_TYPE_INTESORT, &a);
        a.viewType = VIEW_TYPE_INTESORT;
        a.tabBlockIds[0] = static_cast<uint16_t>(block);
        TMultiViewChild* first = page->panes.GetAt(0);
        view = dynamic_cast<TInteSort*>(page->ReplaceView(first->node, a, 0, 0, 0));
        // Pumps messages until the pane reports ready, for at most 2000 ms. A timeout raises no
        // failure here.
        plat::RunUntil([this] { return view && view->ready; }, 2000);
        plat::ProcessPendingMessages();
    }
    // The page goes first, while the frame window its pane may still send to exists. The hook is
    // cleared before that window is destroyed, so it does not keep a dead handle.
    ~RankingPage() {
        page.reset();
        GetPaneFrameHooks() = PaneFrameHooks();
        plat::DestroyWindow(frame_);
    }
    QWidget* Box(int i) const { return view->boxes[static_cast<size_t>(i)]->Widget(); }
    // The middle of a row of a box, in the box's coordinates.
    QPoint RowPoint(int box, int row) const {
        // Rows start below a header of one row height plus 2 pixels. With a height of 20, the
        // middle of row 2 is 20 * 3 + 2 + 10 = 72.
        const int h = view->shared.rowHeight;
        return QPoint(Box(box)->width() / 2, h * (row + 1) + 2 + h / 2);
    }

    std::unique_ptr<TMultiViewMain> page;
    // Belongs to the page and must not be used once the page is reset.
    TInteSort* view = nullptr;
    std::vector<VIEW_ATTR_15> opened;

private:
    plat::WndHandle frame_ = 0;
};

TEST_F(InteSortTest, AResultFileFillsItsTwoBoxesAndIsDeletedReadOrNot) {
    // The extra height gives each box room for all twelve members, which the check on rowsPerBox
    // confirms.
    RankingPage p(markets.sh, 900, 1400);
    ASSERT_NE(p.view, nullptr);
    TInteSort& v = *p.view;
    ASSERT_EQ(v.memberCount, kMembers);
    ASSERT_GE(v.shared.rowsPerBox, kMembers);
    EXPECT_EQ(v.currentBox, 0);
    EXPECT_EQ(v.boxes[0]->selected, 0);
    // Quotes run from 1000 to 1100 around a settlement of 1050, so the changes go from about -4.8%
    // to +4.8%. The last member is then set to no price.
    for (int i = 0; i < kMembers; ++i)
        RankingMarkets::SetQuote(i, static_cast<uint32_t>(1000 + 10 * i), 1050);
    RankingMarkets::SetQuote(11, 0, 1050);
    std::string file;
    // The last record has no price either. Otherwise reading it would fill in the missing quote
    // and the stock would no longer sink in the falling box.
    for (int i = 0; i < kMembers; ++i)
        file += I32s({i == kMembers - 1 ? 0 : 1000 + 10 * i, 1050});
    temp.Write("4242.tmp", file);
    // SendMessage returns only after the pane has handled the reply, so the file and the boxes can
    // be checked at once.
    plat::SendMessage(v.Handle(), WM_SORT_RESULT, 4242, RANK_CHANGE);
    EXPECT_FALSE(plat::PathExists(temp.File("4242.tmp")));
    ASSERT_EQ(v.boxes[0]->items.size(), static_cast<size_t>(kMembers));
    EXPECT_EQ(v.boxes[0]->items[0].stock.index, kMembers - 1) << "the largest change first";
    EXPECT_EQ(v.boxes[0]->items.back().stock.index, kMembers) << "a record without a price sinks";
    EXPECT_EQ(v.boxes[0]->items.back().value, -1e15);
    EXPECT_EQ(v.boxes[3]->items[0].stock.index, 1) << "the falling box ranks the quotes";
    EXPECT_EQ(v.boxes[3]->items.back().stock.index, kMembers) << "the quote without a price sinks";
    // An unknown kind is not read.
    temp.Write("4244.tmp", file);
    plat::SendMessage(v.Handle(), WM_SORT_RESULT, 4244, 9);
    EXPECT_FALSE(plat::PathExists(temp.File("4244.tmp")));
    // Order ratios fill the top right box and, smallest first, the one below it.
    std::string ratios;
    // Member i has i / (200 + i): 0 for member 0 and about 5.2% for member 11, which therefore
    // lead the two boxes from opposite ends.
    for (int i = 0; i < kMembers; ++i)
        ratios += F64s({100.0 + i, 100.0});
    temp.Write("4245.tmp", ratios);
    plat::SendMessage(v.Handle(), WM_SORT_RESULT, 4245, RANK_ORDER_RATIO);
    ASSERT_EQ(v.boxes[2]->items.size(), static_cast<size_t>(kMembers));
    EXPECT_EQ(v.boxes[2]->items[0].stock.index, kMembers);
    EXPECT_EQ(v.boxes[5]->items[0].stock.index, 1);
    plat::ProcessPendingMessages();
    const QImage shot = v.grab().toImage();
    shot.save(QString::fromUtf8(XEMO_SHOT_DIR "/intesort.png"));
    // The box with no price draws "---" in its no-price colour: that colour is in the falling box.
    const QRect row(p.Box(3)->mapTo(&v, QPoint(0, v.shared.rowHeight * kMembers + 2)),
                    QSize(p.Box(3)->width(), v.shared.rowHeight));
    // One pixel of the exact colour is enough, since the text covers only part of the row.
    bool noPriceColour = false;
    for (int y = row.top(); y < row.bottom(); ++y)
        for (int x = row.left(); x < row.right(); ++x)
            noPriceColour = noPriceColour || shot.pixel(x, y) == qlt::Px(qlt::Colour(48));
    EXPECT_TRUE(noPriceColour);
}

// A reply that holds records for only the first members of the block: those are ranked, the others
// keep the kind's "else" value and follow them in member order, in both boxes of the kind.
TEST_F(InteSortTest, AShortReplyRanksTheMembersItHoldsAndTheOthersFollow) {
    constexpr int kRecords = 8;
    struct Case {
        int kind;
        std::string (*record)(int member);
        double tailFirst, tailSecond; // the value of a member without a record in each box
    };
    // Records rise with the member number, so the expected order is easy to read: the change of
    // member i is i percent, and its volume ratio is 24 * (i + 1).
    const std::vector<Case> cases = {
        {RANK_CHANGE,
         [](int i) {
             return I32s({1000 + 10 * i, 1000});
         },
         -1e15, 1e15},
        {RANK_CHANGE_5MIN,
         [](int i) {
             return I32s({1000 + 10 * i, 1000});
         },
         0, 0},
        {RANK_ORDER_RATIO,
         [](int i) {
             return F64s({100.0 + i, 100});
         },
         0, 0},
        {RANK_AMPLITUDE,
         [](int i) {
             return I32s({1000 + 10 * i, 1000, 1000});
         },
         0, 0},
        {RANK_VOLUME_RATIO,
         [](int i) {
             return F64s({1000.0 * (i + 1), 10000});
         },
         1.0, 0},
        {RANK_AMOUNT, [](int i) { return F64s({10000.0 * (i + 1)}); }, 0, 0},
    };
    MarketTable.markets[kStocksMarket]->info.classes[1].totalMinutes = 240;
    MarketTable.markets[kStocksMarket]->info.classes[1].currentIndex = 0;
    // The members without a record have the biggest falls by their quotes: they would top the
    // falling box if they were ranked there.
    for (int i = 0; i < kMembers; ++i)
        RankingMarkets::SetQuote(i, static_cast<uint32_t>(i < kRecords ? 1000 + 10 * i : 500), 1000);
    RankingPage p(markets.sh, 900, 1400);
    ASSERT_NE(p.view, nullptr);
    TInteSort& v = *p.view;
    ASSERT_GE(v.shared.rowsPerBox, kMembers);
    std::vector<int> rising, falling;
    for (int i = kRecords - 1; i >= 0; --i)
        rising.push_back(i);
    for (int i = 0; i < kRecords; ++i)
        falling.push_back(i);
    // Members without a record are appended and not sorted in. In a falling box their value 0
    // would tie with member 0 and come before member 1 if they were ranked by value.
    for (int i = kRecords; i < kMembers; ++i) {
        rising.push_back(i);
        falling.push_back(i);
    }
    const auto order = [](const std::vector<ISCI>& items) {
        std::vector<int> out;
        for (const ISCI& it : items)
            out.push_back(it.stock.index - 1);
        return out;
    };
    int n = 5000;
    for (const Case& c : cases) {
        std::string file;
        for (int i = 0; i < kRecords; ++i)
            file += c.record(i);
        temp.Write(std::to_string(n) + ".tmp", file);
        plat::SendMessage(v.Handle(), WM_SORT_RESULT, static_cast<plat::WParam>(n), c.kind);
        EXPECT_FALSE(plat::PathExists(temp.File(std::to_string(n) + ".tmp")));
        ++n;
        const int first = RankingFirstBox(c.kind), second = RankingSecondBox(c.kind);
        const std::vector<ISCI>& a = v.boxes[static_cast<size_t>(first)]->items;
        EXPECT_EQ(order(a), rising) << "kind " << c.kind;
        ASSERT_EQ(a.size(), static_cast<size_t>(kMembers));
        EXPECT_EQ(a.back().value, c.tailFirst) << "kind " << c.kind;
        // A negative second box means that the kind fills just one, and tailSecond is then not
        // used.
        if (second < 0) continue;
        const std::vector<ISCI>& b = v.boxes[static_cast<size_t>(second)]->items;
        EXPECT_EQ(order(b), falling) << "kind " << c.kind;
        ASSERT_EQ(b.size(), static_cast<size_t>(kMembers));
        EXPECT_EQ(b.back().value, c.tailSecond) << "kind " << c.kind;
    }
    // Boxes 0 and 3 were filled by the first case and still hold their rows, as the later kinds
    // write to other boxes.
    EXPECT_EQ(RankingValueText(3, v.boxes[3]->items.back().value), "---");
    EXPECT_EQ(RankingValueText(0, v.boxes[0]->items.back().value), "---");
}

TEST_F(InteSortTest, KeysAndClicksMoveAcrossBoxesAndOpenCharts) {
    RankingPage p(markets.sh);
    ASSERT_NE(p.view, nullptr);
    TInteSort& v = *p.view;
    // A click on row 2 follows, so the window must have room for at least three rows.
    const int rows = v.shared.rowsPerBox;
    ASSERT_GE(rows, 3);
    // The boxes form a grid of three by three, numbered from left to right and then down: 0 1 2, 3
    // 4 5, 6 7 8. The selection moves over row positions even while the boxes hold no stocks.
    struct Step {
        uint32_t key;
        int box, row;
    };
    // From box 0 row 0: left wraps to box 2, right from box 2 back to box 0 on the same row, up from
    // the top wraps to the bottom box's last row, down from the last row of box 8 to box 2's first.
    const std::vector<Step> steps = {
        {plat::VK_DOWN, 0, 1},         {plat::VK_LEFT, 2, 1},      {plat::VK_RIGHT, 0, 1},
        {plat::VK_UP, 0, 0},           {plat::VK_UP, 6, rows - 1}, {plat::VK_RIGHT, 7, rows - 1},
        {plat::VK_RIGHT, 8, rows - 1}, {plat::VK_DOWN, 2, 0},      {plat::VK_UP, 8, rows - 1}};
    for (size_t i = 0; i < steps.size(); ++i) {
        plat::SendMessage(v.Handle(), plat::WM_KEYDOWN, steps[i].key, 0);
        EXPECT_EQ(v.currentBox, steps[i].box) << "step " << i;
        EXPECT_EQ(v.boxes[static_cast<size_t>(steps[i].box)]->selected, steps[i].row) << "step " << i;
        // A box without the selection has selected at -1, so the sum counts the boxes that claim
        // it.
        int selectedBoxes = 0;
        for (auto& b : v.boxes)
            selectedBoxes += b->selected >= 0;
        EXPECT_EQ(selectedBoxes, 1) << "step " << i;
    }
    // Enter on a box without rows opens nothing; with rows it opens a chart of the row.
    plat::SendMessage(v.Handle(), plat::WM_KEYDOWN, plat::VK_RETURN, 0);
    // Delivers whatever Enter may have posted, so that the empty list really shows that nothing
    // was opened.
    plat::ProcessPendingMessages();
    EXPECT_TRUE(p.opened.empty());
    std::string file;
    // Amounts grow with the member number, so row 0 is member 11 and row 2 is member 9, whose
    // security index is 10.
    for (int i = 0; i < kMembers; ++i)
        file += F64s({1.0 * i});
    temp.Write("77.tmp", file);
    plat::SendMessage(v.Handle(), WM_SORT_RESULT, 77, RANK_AMOUNT);
    ASSERT_EQ(v.boxes[8]->items.size(), static_cast<size_t>(kMembers));
    // A click selects the row under the pointer in its box; a double click opens its chart.
    QTest::mouseClick(p.Box(8), Qt::LeftButton, {}, p.RowPoint(8, 2));
    EXPECT_EQ(v.currentBox, 8);
    EXPECT_EQ(v.boxes[8]->selected, 2);
    EXPECT_EQ(v.boxes[2]->selected, -1);
    QTest::mouseDClick(p.Box(8), Qt::LeftButton, {}, p.RowPoint(8, 2));
    plat::RunUntil([&] { return !p.opened.empty(); }, 2000);
    ASSERT_EQ(p.opened.size(), 1u);
    EXPECT_EQ(p.opened[0].viewType, VIEW_TYPE_TECH);
    EXPECT_EQ(p.opened[0].stock.GetKey(), v.boxes[8]->items[2].stock.GetKey());
    EXPECT_EQ(p.opened[0].currentBlock, markets.sh);
    STKPTR chosen;
    ASSERT_TRUE(v.SelectedStock(&chosen));
    EXPECT_EQ(chosen.index, kMembers - 2) << "the third largest amount";
    // A click far below the rows picks the last row.
    QTest::mouseClick(p.Box(4), Qt::LeftButton, {}, QPoint(5, p.Box(4)->height() - 2));
    // Box 4 has received no result, yet the click still selects a row in it and clears the
    // selection in box 8.
    EXPECT_EQ(v.currentBox, 4);
    EXPECT_EQ(v.boxes[4]->selected, rows - 1);
    EXPECT_EQ(v.boxes[8]->selected, -1);
}

TEST_F(InteSortTest, OnlyTheSixClassBlocksAreShownAndTheLinkMenuFollowsTheFlag) {
    RankingPage p(markets.sh);
    ASSERT_NE(p.view, nullptr);
    TInteSort& v = *p.view;
    const int list = TBlockGroup::AddListBlock("list", nullptr, 0);
    // The request is ignored and the pane keeps its former block, so it does not go blank.
    v.Notify(NOTIFY_SHOW_STOCK, STKPTR(), list, 0);
    EXPECT_EQ(v.RankedBlock(), markets.sh) << "a block that is no stock class is not ranked";
    v.Notify(NOTIFY_SHOW_STOCK, STKPTR(), markets.sz, 0);
    EXPECT_EQ(v.RankedBlock(), markets.sz);
    EXPECT_EQ(v.memberCount, 3);
    EXPECT_EQ(v.attr.currentBlock, markets.sz);
    // The pane's 联动 item shows the flag; turning it off unchecks the frame's.
    int unchecked = 0;
    GetReportFrameHooks().uncheckLinkMenu = [&] { ++unchecked; };
    v.linked = 1;
    // Called directly because no menu is shown: it copies the linked flag into the item's check
    // mark.
    v.PopupMenu1Popup();
    QAction* sync = v.PopupMenu1->findChild<QAction*>(QStringLiteral("NISS1"));
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->isChecked());
    sync->trigger();
    EXPECT_EQ(v.linked, 0);
    EXPECT_EQ(unchecked, 1);
    // Turning the link on again must not call the hook, so the count stays at 1.
    sync->trigger();
    EXPECT_EQ(v.linked, 1);
    EXPECT_EQ(unchecked, 1);
    // The hook holds a reference to the local counter and has to be removed before the test
    // returns.
    GetReportFrameHooks() = ReportFrameHooks();
}

} // namespace

namespace {

TEST_F(InteSortTest, TheRankedBlockIsSavedAndRestoredWithThePage) {
    std::string file;
    {
        RankingPage p(markets.sh);
        ASSERT_NE(p.view, nullptr);
        // Moves away from the block the page was opened with, so the restored block can only come
        // from what was saved.
        p.view->Notify(NOTIFY_SHOW_STOCK, STKPTR(), markets.sz, 0);
        file = std::string(UserDataPath) + "qzpage7.qpg";
        std::string error;
        ASSERT_TRUE(WritePageFile(p.page.get(), file, "ranking", &error)) << error;
    }
    // The page constructor reads the file through a static hook. It is installed just before the
    // new page is made and removed right after, as other tests share it.
    InstallPageFileReader();
    auto reread = std::make_unique<TMultiViewMain>(nullptr, 0, file);
    TMultiViewMain::ReadPageFileHook() = nullptr;
    reread->resize(900, 600);
    reread->show();
    ASSERT_EQ(reread->panes.GetCount(), 1);
    auto* again = dynamic_cast<TInteSort*>(reread->panes.GetAt(0));
    ASSERT_NE(again, nullptr);
    plat::RunUntil([&] { return again->ready != 0; }, 3000);
    EXPECT_EQ(again->RankedBlock(), markets.sz);
    EXPECT_EQ(again->memberCount, 3);
    EXPECT_NE(again->boxes[8], nullptr);
}

// Each read result asks for the next kind of the chain; a result file that cannot be opened ends the
// chain there and leaves the boxes as they were.
TEST_F(InteSortTest, AResultThatCannotBeOpenedEndsTheChainOfRequests) {
    TNormalClnt client;
    // The queue keeps a pointer to this local client. The inner scope destroys the page first, and
    // the pointer is cleared before the client goes out of scope.
    QueueClient = &client;
    ResetQueue();
    {
        RankingPage p(markets.sh, 900, 1400);
        ASSERT_NE(p.view, nullptr);
        TInteSort& v = *p.view;
        // Drops anything queued while the page was opening, so the count of 1 below comes from
        // reading the file alone.
        ResetQueue();
        std::string file;
        for (int i = 0; i < kMembers; ++i)
            file += I32s({1000 + 10 * i, 1050});
        temp.Write("4300.tmp", file);
        v.ReadRankingFile(temp.File("4300.tmp"), RANK_CHANGE);
        EXPECT_EQ(GetRequestQueueState().count, 1) << "the next kind is asked for";
        ASSERT_EQ(v.boxes[0]->items.size(), static_cast<size_t>(kMembers));
        const std::vector<ISCI> before = v.boxes[0]->items;
        ResetQueue();
        // With no values read, the pane neither fills boxes nor asks for the next kind, so one
        // lost file stops the round.
        v.ReadRankingFile(temp.File("gone.tmp"), RANK_CHANGE_5MIN);
        EXPECT_EQ(GetRequestQueueState().count, 0) << "nothing follows a file that could not be opened";
        ASSERT_EQ(v.boxes[0]->items.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(v.boxes[0]->items[i].stock.index, before[i].stock.index);
        // These boxes had no earlier result, so they stay empty and are not filled with fallback
        // rows.
        EXPECT_TRUE(v.boxes[RankingFirstBox(RANK_CHANGE_5MIN)]->items.empty());
    }
    ResetQueue();
    QueueClient = nullptr;
}

} // namespace
