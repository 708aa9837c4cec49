// The code hash of a name table answers as the plain scan does: letter case ignored, exact length,
// the first of a repeated code, and a table changed after the build gives no wrong security.
#include "marketdata/CodeIndex.h"

#include "marketdata/MarketRecords.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

STKINFO Entry(const std::string& code) {
    STKINFO s{};
    std::memcpy(s.code, code.data(), std::min(code.size(), sizeof(s.code)));
    return s;
}

// The scan the hash stands in for.
int Scan(const std::vector<STKINFO>& t, int count, std::string_view code) {
    if (code.empty()) return -1;
    for (int i = 0; i < count; ++i)
        if (plat::AsciiEqualNoCase(std::string_view(t[i].code, strnlen(t[i].code, sizeof(t[i].code))), code))
            return i;
    return -1;
}

int Find(const CodeIndex& index, const std::vector<STKINFO>& t, std::string_view code) {
    return index.Find(t.data(), static_cast<int>(t.size()), code.data(), code.size());
}

TEST(CodeIndexTest, AnswersAsTheScanOnItsCases) {
    std::vector<STKINFO> t = {Entry("CU2601"), Entry("cu2601"), Entry("IF2606"), Entry("m2605"),
                              Entry(std::string(21, 'Z')), Entry("\xB0\xD7\xCC\xC7"), Entry("A"),
                              Entry("@[`{"), Entry("600000")};
    // Bytes past the terminator are not part of the code.
    std::memcpy(t[3].code + 6, "JUNK", 4);
    CodeIndex index;
    index.Build(t.data(), static_cast<int>(t.size()));
    const std::string twentyTwo(22, 'Z');
    const char* cases[] = {"CU2601", "cu2601", "Cu2601", "if2606", "M2605", "m2605JUNK", "m260",
                           "\xB0\xD7\xCC\xC7", "\xB0\xF7\xCC\xC7", "a", "A", "@[`{", "`{@[",
                           "600000", "6000000", "NOPE", ""};
    for (const char* c : cases)
        EXPECT_EQ(Find(index, t, c), Scan(t, static_cast<int>(t.size()), c)) << c;
    EXPECT_EQ(Find(index, t, std::string(21, 'z')), 4);
    EXPECT_EQ(index.Find(t.data(), static_cast<int>(t.size()), twentyTwo.data(), twentyTwo.size()), -1);
    EXPECT_EQ(Find(index, t, "cu2601"), 0); // the first of a code held twice
}

TEST(CodeIndexTest, RandomTablesAnswerAsTheScan) {
    std::mt19937 rng(63);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\xB0\xD7@[`{";
    auto code = [&] {
        std::string s(1 + rng() % 21, ' ');
        for (char& ch : s)
            ch = letters[rng() % letters.size()];
        return s;
    };
    for (int round = 0; round < 20; ++round) {
        std::vector<STKINFO> t;
        std::vector<std::string> codes;
        const int n = 1 + static_cast<int>(rng() % 3000);
        for (int i = 0; i < n; ++i) {
            codes.push_back(i > 0 && rng() % 10 == 0 ? codes[rng() % codes.size()] : code());
            t.push_back(Entry(codes.back()));
        }
        CodeIndex index;
        index.Build(t.data(), n);
        for (int q = 0; q < 2000; ++q) {
            std::string c = q % 2 ? codes[rng() % codes.size()] : code();
            for (char& ch : c)
                if (rng() % 3 == 0 && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            ASSERT_EQ(Find(index, t, c), Scan(t, n, c)) << c;
            // As a record's 21-byte field: bytes past the terminator are noise.
            char field[21];
            for (char& ch : field)
                ch = static_cast<char>(rng());
            std::memcpy(field, c.data(), c.size());
            if (c.size() < sizeof(field)) field[c.size()] = 0;
            ASSERT_EQ(index.FindField(t.data(), n, field), Scan(t, n, c)) << c;
        }
    }
}

TEST(CodeIndexTest, ATableChangedAfterTheBuildGivesNoWrongSecurity) {
    std::vector<STKINFO> t = {Entry("CU2601"), Entry("AU2602"), Entry("SR2605")};
    CodeIndex index;
    index.Build(t.data(), 3);
    t[1] = Entry("AG2612"); // a reload behind the index's back
    EXPECT_EQ(Find(index, t, "AU2602"), -1);
    EXPECT_EQ(Find(index, t, "AG2612"), -1); // not in the hash yet: the caller scans
    EXPECT_EQ(Find(index, t, "CU2601"), 0);
    EXPECT_EQ(index.Find(t.data(), 1, "SR2605", 6), -1); // fewer entries than were indexed
    index.Build(t.data(), 3);
    EXPECT_EQ(Find(index, t, "ag2612"), 1);
    index.Clear();
    EXPECT_EQ(Find(index, t, "CU2601"), -1);
}

} // namespace
