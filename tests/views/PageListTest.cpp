// The page list: index order, folder scans, unsound files set aside, and the manager's delete and moves.
#include "views/PageList.h"
#include "OnePage.h"
#include "ProgramFolder.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "views/PageFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills a temporary program folder with small page files and an index, loads the page list and
// checks its order, its entries and the files left behind. The list is global state, so each test
// stores its files first and then calls LoadPageList to rebuild it. Deleting and moving work on
// positions in the loaded list, while the order lasts through the index file. The last test saves
// a page window under new numbers until no number is free.
std::string OnePage(const std::string& name) {
    return OnePageFile(name);
}

class PageListTest : public ::testing::Test {
protected:
    void SetUp() override { folder.UseUserFolder(); }
    std::string User(int n) const {
        return std::string(UserDataPath) + "qzpage" + std::to_string(n) + ".qpg";
    }
    static std::string System(int n) { return "..\\cfg\\qzpage" + std::to_string(n) + ".qpg"; }
    static void Store(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(path), bytes));
    }
    // Writes a four-byte version followed by one zero-padded field of 260 bytes for each path, so
    // two paths give 524 bytes. A path must be shorter than 260, or the field would lose its
    // closing zero or its fixed length.
    void WriteIndex(uint32_t version, const std::vector<std::string>& paths) {
        std::string s(4, '\0');
        std::memcpy(s.data(), &version, 4);
        for (const std::string& p : paths) {
            std::string field(260, '\0');
            field.replace(0, p.size(), p);
            s += field;
        }
        Store(std::string(UserDataPath) + "qzpage.idx", s);
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> v;
        for (int i = 0; i < GetPageList().count; ++i)
            v.emplace_back(GetPageList().entries[i].name);
        return v;
    }
    ProgramFolder folder;
};

TEST_F(PageListTest, IndexOrderComesFirstThenSystemThenUserPages) {
    Store(System(0), OnePage("sys0"));
    Store(User(0), OnePage("u0"));
    Store(User(1), OnePage("u1"));
    WriteIndex(1, {User(1), User(7)}); // the missing file is dropped
    LoadPageList();
    // The index puts u1 ahead of the system page. The folder scans then add sys0 and u0, and must
    // skip u1 because it is already listed.
    EXPECT_EQ(Names(), (std::vector<std::string>{"u1", "sys0", "u0"}));
    LoadPageList(); // the rewritten index keeps that order
    EXPECT_EQ(Names(), (std::vector<std::string>{"u1", "sys0", "u0"}));
}

TEST_F(PageListTest, AnIndexOfAnotherVersionGivesTheFolderScansAlone) {
    Store(User(2), OnePage("u2"));
    Store(User(0), OnePage("u0"));
    WriteIndex(2, {User(2)});
    LoadPageList();
    // Had the index been read, u2 would come first; the scan goes by number instead.
    EXPECT_EQ(Names(), (std::vector<std::string>{"u0", "u2"}));
}

TEST_F(PageListTest, UnsoundFilesAreSetAsideAndForeignPathsNeverTouched) {
    Store(User(3), "not a page at all, just some bytes beyond the seventy-six of a head.........");
    folder.Write("elsewhere/victim.qpg", "keep me");
    // The foreign path is dropped without a look at the file, while User(3) lies in a page folder
    // and may be renamed. Both leave the list empty.
    WriteIndex(1, {folder.Root() + "/elsewhere/victim.qpg", User(3)});
    LoadPageList();
    EXPECT_EQ(GetPageList().count, 0);
    EXPECT_EQ(folder.Read("elsewhere/victim.qpg"), "keep me");
    EXPECT_TRUE(plat::FileExists(plat::ResolvePath(User(3) + ".damaged")));
}

TEST_F(PageListTest, ManagerDeletesUserPagesOnlyAndMovesWithinBounds) {
    Store(System(0), OnePage("sys0"));
    Store(User(0), OnePage("u0"));
    Store(User(1), OnePage("u1"));
    LoadPageList();
    ASSERT_EQ(Names(), (std::vector<std::string>{"sys0", "u0", "u1"}));
    // Result 1 refuses a system page, 2 refuses the entry whose path is passed as the second
    // argument, and 0 means deleted.
    EXPECT_EQ(DeletePageEntry(0, ""), 1);
    EXPECT_EQ(DeletePageEntry(1, User(0)), 2);
    EXPECT_FALSE(MovePageEntry(0, -1));
    EXPECT_FALSE(MovePageEntry(2, +1));
    EXPECT_TRUE(MovePageEntry(2, -1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"sys0", "u1", "u0"}));
    // After the move, position 1 holds u1, which is not the path passed in, so this time the
    // delete goes through and removes the file too.
    EXPECT_EQ(DeletePageEntry(1, User(0)), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"sys0", "u0"}));
    EXPECT_FALSE(plat::FileExists(plat::ResolvePath(User(1))));
    EXPECT_TRUE(PageNameTaken("u0"));
    // Page names are compared with regard to case.
    EXPECT_FALSE(PageNameTaken("U0"));
    // Number 1 is free again after the delete, and the lowest free number is taken.
    EXPECT_EQ(NextUserPagePath(), User(1));
    ASSERT_TRUE(WritePageIndex());
    LoadPageList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"sys0", "u0"}));
}

} // namespace

#include "platform/MessageBox.h"
#include "views/Mvmain.h"
#include "views/Mvpage.h"
#include "views/PageCommands.h"

namespace {

TEST_F(PageListTest, SaveAsTakesTheFirstFreeNumberAndStopsAtTheLimit) {
    std::vector<std::string> boxes;
    plat::SetMessageBoxHook([&](const std::string& text, const std::string&, uint32_t) {
        boxes.push_back(text);
        return plat::IDOK;
    });
    Store(User(0), OnePage("u0"));
    LoadPageList();
    TMultiViewMain page(nullptr, 2, "");
    std::string error;
    ASSERT_EQ(SavePageAsNew(&page, "mine", &error), 1) << error;
    // The open page moves over to its new file, which is also recorded as the last page.
    EXPECT_EQ(page.pagePath, User(1));
    EXPECT_EQ(Names(), (std::vector<std::string>{"u0", "mine"}));
    EXPECT_EQ(ReadLastPage(), User(1));
    // Numbers 0 and 1 are in use, so this fills the rest of the range. The loaded list still holds
    // two entries, so the limit has to be found from the files.
    for (int n = 2; n < kMaxPageFiles; ++n)
        Store(User(n), OnePage("p" + std::to_string(n)));
    EXPECT_EQ(SavePageAsNew(&page, "more", &error), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "页面文件的数目已经达到上限，无法创建新页面。  ");
    // Removes the hook while boxes, which it refers to, still exists.
    plat::SetMessageBoxHook({});
}

} // namespace
