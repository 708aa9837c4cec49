// The keyboard search over the test markets: short stock codes, exact futures codes first, codes
// without the year digit, pinyin initials (ranges, PYLEVEL2, ".", letters without characters), hot keys,
// indicators and pages in their order, and the room of the result list.
#include "quotelist/SmartSearch.h"
#include "QuoteListFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace qlt;

class SmartSearchTest : public ::testing::Test {
protected:
    std::vector<std::string> Codes(const char* typed, int year = 2024) {
        std::vector<STKINFO> out;
        FindStocks(typed, table, year, &out);
        std::vector<std::string> codes;
        for (const STKINFO& s : out)
            codes.emplace_back(s.code, strnlen(s.code, sizeof(s.code)));
        return codes;
    }
    QuoteListMarkets markets;
    InitialsTable table;
};

TEST_F(SmartSearchTest, CodesShortCodesAndYearDigit) {
    struct Case {
        const char* typed;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        // Three digits: 600xxx then 000xxx ahead of the scan (which lists 600600 again).
        {"600", {"600600", "600000", "600600"}},
        {"001", {"000001"}},
        // Four digits: 00xxxx then 60xxxx.
        {"0001", {"000001"}},
        // A futures trading code typed exactly stands first, before the other futures matches.
        {"cu2410", {"cu2410"}},
        {"CU24", {"cu2409", "cu2410", "cu2411"}},
        {"IF2409", {"IF2409"}},
        // Without the year digit: cu409 in the 2020s is cu2409.
        {"cu409", {"cu2409"}},
        {"cu41", {"cu2410", "cu2411"}},
        // Digits alone never match by initials; nothing else has these.
        {"2409", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Codes(c.typed), c.codes) << c.typed;
    // In another decade the year digit differs: nothing is cu1409.
    EXPECT_TRUE(Codes("cu409", 2014).empty());
}

TEST_F(SmartSearchTest, ExactMatchesComeFirst) {
    // T2409 is the trading code of 040209 (listed first); 沪铜2409 reads T2409 by initials from its
    // second character on. Typing the stock code 600000 exactly puts it first of its pass.
    EXPECT_EQ(Codes("T2409"), (std::vector<std::string>{"040209", "cu2409"}));
    EXPECT_EQ(Codes("60000"), std::vector<std::string>{"600000"});
}

TEST_F(SmartSearchTest, PinyinInitials) {
    const std::string beer = G("青岛啤酒"), bank = G("浦发银行");
    struct Case {
        std::string name;
        std::string typed;
        bool match;
    };
    const Case cases[] = {
        {beer, "qdpj", true},
        {beer, "QDPJ", true},
        {beer, "dpj", true},
        {beer, "q.pj", true},
        {beer, "qdpx", false},
        {beer, "qdpjx", false},
        {bank, "pfyx", true},
        {bank, "pfyh", false},
        {beer, "1", false},
        {G("沪铜2409"), "ht24", true},
        {G("沪铜2409"), "ht2409", true},
        {beer, "i", false},
        {beer, "u", false},
        {beer, "v", false},
        {G("Ａ股"), "ag", true},
        {beer, G("青"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchInitials(c.name, c.typed, table), c.match)
            << c.typed << " " << plat::GbkToUtf8(c.name);
    // PYLEVEL2 adds characters to a letter: 行 also reads as H.
    AddInitials(&table, 'H' - 'A', G("行"));
    EXPECT_TRUE(MatchInitials(bank, "pfyh", table));
    EXPECT_TRUE(MatchInitials(bank, "pfyx", table));
}

TEST_F(SmartSearchTest, InitialsTableKeepsSixteenCharactersOfPairs) {
    // Pairs of bytes both 0xA0 or above count; anything else is skipped; at most 16 per letter.
    std::string value = "ab" + G("行") + "x";
    for (int i = 0; i < 20; ++i)
        value += G("银");
    AddInitials(&table, 7, value);
    EXPECT_TRUE(table.loaded);
    EXPECT_EQ(table.count[7], kInitialsPerLetter);
    InitialsTable empty;
    AddInitials(&empty, 3, "abc");
    EXPECT_FALSE(empty.loaded);
}

TEST_F(SmartSearchTest, OrderOfKindsAndRoomOfTheList) {
    HotkeyEntry keys[kHotkeyCapacity] = {};
    auto key = [&](int row, const char* text, uint32_t flags) {
        keys[row].row = static_cast<int16_t>(row);
        keys[row].keyFlags = flags;
        std::strncpy(keys[row].key, text, sizeof(keys[row].key) - 1);
        std::strncpy(keys[row].name, "cmd", sizeof(keys[row].name) - 1);
    };
    key(0, "61", 8);
    key(81, "60", 8);
    key(5, "63", 9); // with another key: never listed
    key(6, "6", 8);
    SmartSources src;
    src.hotkeys = keys;
    src.indicators = {"MA", "MACD", "KDJ", "6DAY"};
    src.pageCount = 12;
    src.year = 2024;
    SmartResult r;
    ASSERT_TRUE(SmartSearch("6", src, table, &r));
    std::vector<std::pair<int, int>> got;
    for (const SmartEntry& e : r.entries)
        got.emplace_back(e.kind, e.index);
    // Hot keys in the table's search order (0, 81, 1..), then indicators, then securities.
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got[0], std::make_pair(int(SMART_HOTKEY), 0));
    EXPECT_EQ(got[1], std::make_pair(int(SMART_HOTKEY), 81));
    EXPECT_EQ(got[2], std::make_pair(int(SMART_HOTKEY), 6));
    EXPECT_EQ(got[3], std::make_pair(int(SMART_INDICATOR), 3));
    EXPECT_EQ(got[4].first, int(SMART_STOCK));

    ASSERT_TRUE(SmartSearch(".1", src, table, &r));
    std::vector<int> pages;
    for (const SmartEntry& e : r.entries)
        if (e.kind == SMART_PAGE) pages.push_back(e.index);
    EXPECT_EQ(pages, (std::vector<int>{1, 10, 11}));

    EXPECT_FALSE(SmartSearch("zzzz", src, table, &r));
    EXPECT_TRUE(r.entries.empty());

    // More matches than the list has room for: it stops at its room.
    src.indicators.assign(1500, "MAX");
    ASSERT_TRUE(SmartSearch("ma", src, table, &r));
    EXPECT_EQ(r.entries.size(), static_cast<size_t>(kSmartMaxEntries));
}

} // namespace
