// GBK text: round trips through UTF-8, truncation that never splits a character, upper-casing that
// leaves double-byte characters alone.
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace plat;

// Each sample goes to GBK and back, so a mistake that both directions share would cancel out. The
// two checks after the loop pin the actual bytes.
TEST(Text, RoundTripsOfChineseAndMixedText) {
    const char* samples[] = {"螺纹钢2405", "沪深300股指期货", "ABC", "", "￥·「」—", "玉米 c2409 收盘价"};
    for (const char* s : samples) {
        std::string gbk = Utf8ToGbk(s);
        EXPECT_EQ(GbkToUtf8(gbk), s);
    }
    EXPECT_EQ(Utf8ToGbk("中").size(), 2u);
    EXPECT_EQ(Utf8ToGbk("中"), "\xD6\xD0");
}

TEST(Text, InvalidBytesBecomeQuestionMarksAndConversionGoesOn) {
    // The literal is split because a hex escape takes as many hex digits as follow: "\xFFB" would
    // be read as one escape.
    EXPECT_EQ(GbkToUtf8(std::string("A\xFF") + "B"), "A?B");
    EXPECT_EQ(GbkToUtf8(std::string("\xD6")), "?"); // lead byte at the end
    // 0xC3 opens a two-byte sequence, but '(' cannot continue it. One '?' stands for 0xC3 and '('
    // is kept.
    EXPECT_EQ(Utf8ToGbk(std::string("x\xC3(")), "x?(");
}

TEST(Text, TruncationNeverSplitsACharacter) {
    std::string s = "A" + Utf8ToGbk("中文") + "B"; // A, 2 bytes, 2 bytes, B
    // Characters end after 1, 3, 5 and 6 bytes, so a limit of 2 gives 1 and a limit of 4 gives 3.
    struct {
        size_t max;
        size_t expect;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 5}, {6, 6}, {100, 6}};
    for (auto c : cases)
        EXPECT_EQ(GbkTruncateLength(s, c.max), c.expect) << c.max;

    char buf[5];
    // Four bytes fit beside the terminator, but the fourth is the first half of 文, so three are
    // copied.
    EXPECT_EQ(GbkCopy(buf, sizeof buf, s), 3u);
    EXPECT_EQ(std::string(buf), s.substr(0, 3));
    EXPECT_EQ(GbkCopy(buf, 0, s), 0u);
}

TEST(Text, UpperCaseLeavesDoubleByteCharactersAlone) {
    // 0xB0 0x61 would be damaged by a byte-wise upper-casing of its trail byte 'a'.
    std::string s = std::string("ab\xB0\x61"
                                "cd");
    EXPECT_EQ(GbkToUpper(s), std::string("AB\xB0\x61"
                                         "CD"));
    std::string copy = s;
    GbkToUpperInPlace(copy.data());
    EXPECT_EQ(copy, GbkToUpper(s));
    EXPECT_EQ(GbkCompareNoCase("cu2405", "CU2405"), 0);
}

TEST(Text, EqualityIgnoringCaseAgreesWithTheComparison) {
    const std::pair<std::string, std::string> cases[] = {
        {"cu2405", "CU2405"},
        {"cu2405", "cu2406"},
        {"ab\xB0\x61", "AB\xB0\x61"},
        {"ab\xB0\x61", "AB\xB0\x41"},
        {"", ""},
        {"IF", "IF2603"},
    };
    for (const auto& [a, b] : cases)
        EXPECT_EQ(GbkEqualNoCase(a, b), GbkCompareNoCase(a, b) == 0) << a << " " << b;
}

TEST(Text, Utf8Validation) {
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("中文"));
    // 中 is D6 D0 in GBK; 0xD6 needs a UTF-8 continuation byte and 0xD0 is none.
    EXPECT_FALSE(IsValidUtf8(Utf8ToGbk("中文")));
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
}
