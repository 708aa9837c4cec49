// News headline index: ordered insertion, the latest entries of a type, title look-up and the save.
#include "marketdata/NewsIndex.h"

#include "TempDir.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// Checks TNewsIndex with entries made by Entry, which sets just the type, sort key and title that
// the tests compare. Insertion order is followed through the sort keys, look-ups are told apart by
// title or key, and the saved file is read back as raw bytes. The dirty flag links inserting and
// saving: a successful save clears it, a failed one leaves it set.
NEWS_ENTRY Entry(int type, uint32_t key, const char* title) {
    NEWS_ENTRY e{};
    // The stored type is shifted up one bit, so type 3 is held as 6, while look-ups are given the
    // plain 3.
    e.type = type << 1;
    e.sortKey = key;
    std::snprintf(e.title, sizeof(e.title), "%s", title);
    return e;
}

TEST(NewsIndex, FindInsertPosKeepsSortKeysAscending) {
    NEWS_ENTRY keys[3] = {Entry(1, 10, ""), Entry(1, 20, ""), Entry(1, 60, "")};
    struct Case {
        uint32_t key;
        int pos;
    };
    // A key equal to a stored one gets the place of that entry, not the one after it: 20 gives 1
    // and 60 gives 2.
    for (Case c : {Case{50, 2}, Case{20, 1}, Case{5, 0}, Case{70, 3}, Case{10, 0}, Case{60, 2}})
        EXPECT_EQ(TNewsIndex::FindInsertPos(keys, 3, Entry(1, c.key, "")), c.pos) << c.key;
    EXPECT_EQ(TNewsIndex::FindInsertPos(keys, 0, Entry(1, 5, "")), 0);
}

TEST(NewsIndex, LatestOfATypeComeOldestFirst) {
    TNewsIndex idx;
    NEWS_ENTRY none[2];
    EXPECT_EQ(idx.GetLatest(3, none, 2), 0);
    idx.Insert(Entry(3, 1, "a"));
    idx.Insert(Entry(5, 2, "b"));
    idx.Insert(Entry(3, 3, "c"));
    idx.Insert(Entry(3, 4, "d"));
    NEWS_ENTRY out[4];
    // Type 3 has a, c and d; a limit of 2 drops the oldest.
    ASSERT_EQ(idx.GetLatest(3, out, 2), 2);
    EXPECT_STREQ(out[0].title, "c");
    EXPECT_STREQ(out[1].title, "d");
    // Type 0 stands for all types.
    ASSERT_EQ(idx.GetLatest(0, out, 10), 4);
    EXPECT_STREQ(out[0].title, "a");
    idx.dirty = 0;
}

TEST(NewsIndex, FindByTitleReturnsTheNewestMatchIgnoringCase) {
    TNewsIndex idx;
    NEWS_ENTRY e{};
    EXPECT_FALSE(idx.FindByTitle(0, "x", &e));
    idx.Insert(Entry(2, 1, "Copper Rally"));
    idx.Insert(Entry(4, 2, "copper rally"));
    ASSERT_TRUE(idx.FindByTitle(0, "COPPER RALLY", &e));
    EXPECT_EQ(e.sortKey, 2u);
    ASSERT_TRUE(idx.FindByTitle(2, "copper rally", &e));
    EXPECT_EQ(e.sortKey, 1u);
    EXPECT_FALSE(idx.FindByTitle(3, "copper rally", &e));
    idx.dirty = 0;
}

TEST(NewsIndex, SaveWritesTheNewestFiveThousandAfterTheMagic) {
    TempDir dir;
    TNewsIndex idx;
    EXPECT_FALSE(idx.SaveTo(dir.File("news.ntl"))); // nothing to save
    for (uint32_t i = 0; i < 6000; ++i)
        idx.Insert(Entry(1, i, "t"));
    ASSERT_TRUE(idx.SaveTo(dir.File("info/news.ntl")));
    std::string data = dir.Read("info/news.ntl");
    ASSERT_EQ(data.size(), 6u + 5000u * 92u);
    EXPECT_EQ(data.substr(0, 6), "qzni01");
    NEWS_ENTRY first;
    std::memcpy(&first, data.data() + 6, sizeof(first));
    // Keys 0 to 5999 went in, so the newest 5000 begin at 1000.
    EXPECT_EQ(first.sortKey, 1000u);
    EXPECT_EQ(idx.dirty, 0);
    EXPECT_FALSE(idx.SaveTo(dir.File("info/news.ntl"))); // saved already
}

TEST(NewsIndex, SaveThatCannotCreateTheFileKeepsTheIndexDirty) {
    TempDir dir;
    // A plain file named blocker stands where the save needs a folder.
    dir.Write("blocker", "x");
    TNewsIndex idx;
    idx.Insert(Entry(1, 1, "t"));
    EXPECT_FALSE(idx.SaveTo(dir.File("blocker/news.ntl")));
    EXPECT_EQ(idx.dirty, 1);
    idx.dirty = 0;
}

} // namespace
