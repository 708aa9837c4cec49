// Page files: round trips through the page, the shipped default page, and damaged or hostile files.
#include "views/PageFile.h"
#include "ProgramFolder.h"
#include "foundation/UtilData.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Window.h"
#include "views/Mvmain.h"
#include "views/Mvpage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <random>

namespace {

// Builds page files in memory, stores them in a temporary program folder and opens them in a real
// page window, checking the resulting panes and what is left on disk. Leaf and Split make the node
// tree, EncodePageFile turns it into bytes, and Store and Open take those bytes through the
// installed page reader. The damaged inputs start from one sound three-pane file whose bytes are
// cut or overwritten at known offsets. The fixture must install the reader before a page is opened
// and removes it afterwards, because the hook is shared by all page windows.
std::string ReadBytes(const std::string& native) {
    std::string s;
    plat::ReadWholeFile(native, &s);
    return s;
}

// A page file of the current version built from the records: leaves are quote lists with a marker.
std::unique_ptr<PageTreeNode> Leaf(int marker, uint32_t kind, float ratio) {
    // The marker goes into both the view attributes and the pane data, so two leaves never encode
    // to the same bytes and a swapped or lost pane shows up in a byte comparison.
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    a.sortColumn = marker;
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    MVCDATA_16 d;
    d.arbitrageParam = marker;
    return MakePageLeaf(f, d, kind, ratio);
}

// Takes ownership of both parts, so the caller's pointers are empty afterwards. The ratio and kind
// belong to the new node itself; those of the parts stay as they were set.
std::unique_ptr<PageTreeNode> Split(std::unique_ptr<PageTreeNode> a, std::unique_ptr<PageTreeNode> b,
                                    uint32_t kind, float ratio) {
    auto n = std::make_unique<PageTreeNode>();
    n->splitKind = kind;
    n->ratio = ratio;
    n->first = std::move(a);
    n->second = std::move(b);
    return n;
}

// Three panes: a left column over a bottom pane, beside a right pane.
std::string ThreePanePage() {
    // The tree is built from the bottom up because Split moves its parts in. It ends with two
    // split nodes and three leaves, which is where the 2 and the 3 in the expected file size come
    // from.
    auto left = Split(Leaf(1, 3, 0.6f), Leaf(2, 4, 0.4f), 1, 0.5f);
    auto root = Split(std::move(left), Leaf(3, 2, 0.5f), 1, 1.0f);
    std::string bytes;
    EXPECT_TRUE(EncodePageFile("three", *root, &bytes));
    return bytes;
}

// One pane, named "one".
std::string OnePanePage() {
    std::string bytes;
    // The temporary leaf lives until the end of the full expression, so the reference stays valid
    // while it is encoded.
    EXPECT_TRUE(EncodePageFile("one", *Leaf(1, 1, 1.0f), &bytes));
    return bytes;
}

// Overwrites four bytes in place, in the machine's own byte order, and never grows the string. The
// caller must keep at + 4 within the size, since memcpy does not check it.
void PutU32(std::string* s, size_t at, uint32_t v) {
    std::memcpy(s->data() + at, &v, 4);
}

class PageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.UseUserFolder();
        // Answers every message box with OK, so a report about a damaged page cannot stop the run
        // waiting for a user.
        plat::SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) { return plat::IDOK; });
        InstallPageFileReader();
    }
    void TearDown() override {
        TMultiViewMain::ReadPageFileHook() = nullptr;
        plat::SetMessageBoxHook({});
    }
    // The page is read from the given path by the constructor; the pending messages are then run
    // so that posted work is done before a test looks at the panes. The caller owns the window.
    std::unique_ptr<TMultiViewMain> Open(const std::string& path) {
        auto p = std::make_unique<TMultiViewMain>(nullptr, 0, path);
        p->resize(799, 599);
        plat::ProcessPendingMessages();
        return p;
    }
    std::string UserPage(int n) const {
        return std::string(UserDataPath) + "qzpage" + std::to_string(n) + ".qpg";
    }
    // Overwrites an existing file. A failed ASSERT leaves this helper but not the test that called
    // it, so the test goes on and fails at its own checks.
    void Store(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(path), bytes));
    }
    // Checks the path as well as the content, because a page file with a single quote list would
    // otherwise pass for the fallback.
    static bool IsDefaultPage(const TMultiViewMain& p) {
        return p.pagePath == "Default" && p.panes.GetCount() == 1 &&
               p.panes.GetAt(0)->attr.viewType == VIEW_TYPE_REPORT;
    }
    ProgramFolder folder;
};

TEST_F(PageFileTest, EncodedPageDecodesAndEncodesToTheSameBytes) {
    std::string bytes = ThreePanePage();
    // A 76-byte head, 20 bytes for each split and 6920 for each leaf: 76 + 40 + 20760 = 20876. The
    // offsets patched in the damaged files below rest on this layout.
    ASSERT_EQ(bytes.size(), 76u + 2 * 20 + 3 * 6920);
    DecodedPage d;
    std::string why;
    ASSERT_TRUE(DecodePageFile(bytes, &d, &why)) << why;
    EXPECT_EQ(d.version, 16);
    EXPECT_EQ(d.name, "three");
    ASSERT_TRUE(d.root->first && d.root->first->first && d.root->second);
    EXPECT_TRUE(d.root->second->leaf);
    // The second part of the left column is Leaf(2, 4, 0.4f), so kind 4 shows that the order of
    // the parts and their own kinds survive.
    EXPECT_EQ(d.root->first->second->splitKind, 4u);
    std::string again;
    ASSERT_TRUE(EncodePageFile(d.name, *d.root, &again));
    EXPECT_EQ(again, bytes);
}

TEST_F(PageFileTest, PageOfSeveralPanesIsWrittenAndReadBackByteIdentical) {
    std::string first = UserPage(1), second = UserPage(2);
    Store(first, ThreePanePage());
    auto page = Open(first);
    ASSERT_EQ(page->panes.GetCount(), 3);
    EXPECT_EQ(page->pagePath, first);
    EXPECT_TRUE(page->panes.GetAt(0)->active);
    std::string error;
    // An empty name means that the name already stored in the target file is kept. It begins at
    // byte 8, right behind the eight-byte signature.
    ASSERT_TRUE(WritePageFile(page.get(), first, "", &error)) << error;
    std::string written = ReadBytes(plat::ResolvePath(first));
    EXPECT_EQ(written.substr(8, 5), "three"); // the stored name stays

    auto reread = Open(first);
    ASSERT_EQ(reread->panes.GetCount(), 3);
    EXPECT_EQ(reread->panes.GetAt(2)->node->splitKind, 2);
    // The second path has no file yet whose name could be kept, so the name is passed in. The
    // result is compared with the first written file, not with the bytes built in memory.
    ASSERT_TRUE(WritePageFile(reread.get(), second, "three", &error)) << error;
    EXPECT_EQ(ReadBytes(plat::ResolvePath(second)), written);
}

TEST_F(PageFileTest, OnePanePageIs6996BytesAndTheShippedDefaultPageIsOne) {
    auto page = std::make_unique<TMultiViewMain>(nullptr, 2, "");
    EXPECT_TRUE(IsDefaultPage(*page));
    std::string error;
    ASSERT_TRUE(WritePageFile(page.get(), UserPage(3), "", &error)) << error;
    EXPECT_EQ(ReadBytes(plat::ResolvePath(UserPage(3))).size(), 6996u);

    // Read by its native path from the source tree, because the test's own program folder does not
    // hold the shipped file. 6996 is the 76-byte head plus one leaf of 6920.
    std::string shipped = ReadBytes(std::string(XEMO_SOURCE_DIR) + "/cfg/qzpage0.qpg");
    ASSERT_EQ(shipped.size(), 6996u);
    DecodedPage d;
    ASSERT_TRUE(DecodePageFile(shipped, &d, &error)) << error;
    ASSERT_TRUE(d.root->leaf);
    VIEW_ATTR_FILE_VERSION_15 f;
    // The leaf keeps its attributes as raw bytes in file layout, so they are copied into the file
    // structure and converted before the view type can be read.
    std::memcpy(&f, d.root->attr.data(), sizeof(f));
    EXPECT_EQ(ConvertFileAttr15(f).viewType, VIEW_TYPE_REPORT);
}

TEST_F(PageFileTest, DefaultAndSystemPagesAreNeverWritten) {
    auto page = std::make_unique<TMultiViewMain>(nullptr, 2, "");
    // The spellings differ in case and in folder, so the default page must be recognised without
    // regard to case. Result 0 means that nothing was written, 1 that the page was saved and -1
    // that writing failed.
    for (const char* path : {"Default", "..\\CFG\\Default.qpg", "..\\cfg\\default.QPG"}) {
        page->pagePath = path;
        std::string error;
        EXPECT_EQ(SavePageInPlace(page.get(), &error), 0) << path;
    }
    EXPECT_FALSE(folder.Exists("prog/cfg/Default.qpg"));
    page->pagePath = UserPage(4);
    std::string error;
    EXPECT_EQ(SavePageInPlace(page.get(), &error), 1) << error;
}

// A system page saved in place goes to the user's copy under the shipped page's name; the shipped file
// stays as it is, and the page opened by its shipped path comes from the user's copy. A damaged copy is set
// aside and the shipped page comes up.
TEST_F(PageFileTest, ASystemPagesChangesGoToTheUsersCopyWhichIsReadInItsPlace) {
    // These three panes play the user's changes, in spite of the variable's name; the file at the
    // shipped path gets the single pane named "one".
    const std::string shipped = ThreePanePage();
    Store("..\\cfg\\qzpage0.qpg", OnePanePage());
    const std::string system = ReadBytes(plat::ResolvePath("..\\cfg\\qzpage0.qpg"));
    const std::string copy = std::string(UserDataPath) + "sys_qzpage0.qpg";
    EXPECT_EQ(UserCopyOfShippedPage("..\\cfg\\qzpage0.qpg"), copy);
    EXPECT_EQ(UserCopyOfShippedPage(UserPage(2)), "") << "a user page is its own file";
    EXPECT_EQ(UserCopyOfShippedPage("..\\CFG\\Default.qpg"), "");

    Store(UserPage(1), shipped);
    auto three = Open(UserPage(1));
    ASSERT_EQ(three->panes.GetCount(), 3);
    // Pointing the open three-pane page at the system path stands for a system page the user has
    // rearranged, so the save has content that differs from the shipped file.
    three->pagePath = "..\\cfg\\qzpage0.qpg";
    std::string error;
    EXPECT_EQ(SavePageInPlace(three.get(), &error), 1) << error;
    EXPECT_EQ(ReadBytes(plat::ResolvePath("..\\cfg\\qzpage0.qpg")), system) << "the shipped file stays";
    const std::string written = ReadBytes(plat::ResolvePath(copy));
    ASSERT_GT(written.size(), 76u);
    // The panes came from a page named "three", so "one" can only have been taken from the shipped
    // file.
    EXPECT_EQ(written.substr(8, 3), "one") << "the shipped page's name";

    // The path stays the system one although the bytes come from the copy, so a later save in
    // place is redirected again in the same way.
    auto again = Open("..\\cfg\\qzpage0.qpg");
    EXPECT_EQ(again->pagePath, "..\\cfg\\qzpage0.qpg");
    EXPECT_EQ(again->panes.GetCount(), 3) << "read from the user's copy";

    // Starts like a version 16 file but is 16 bytes long, so it ends inside the 76-byte head.
    Store(copy, "qzpage16 damaged");
    auto shippedAgain = Open("..\\cfg\\qzpage0.qpg");
    EXPECT_EQ(shippedAgain->panes.GetCount(), 1) << "the shipped page";
    EXPECT_EQ(shippedAgain->pagePath, "..\\cfg\\qzpage0.qpg");
    EXPECT_FALSE(plat::FileExists(plat::ResolvePath(copy))) << "the damaged copy is set aside";
}

TEST_F(PageFileTest, WriteFailureIsReported) {
    auto page = std::make_unique<TMultiViewMain>(nullptr, 2, "");
    // The folder "missing" is never created, so the write has nowhere to go and must return -1
    // with a text for the user.
    page->pagePath = std::string(UserDataPath) + "missing\\qzpage5.qpg";
    std::string error;
    EXPECT_EQ(SavePageInPlace(page.get(), &error), -1);
    EXPECT_FALSE(error.empty());
}

TEST_F(PageFileTest, HostileFilesAreSetAsideAndTheDefaultPageComesUp) {
    std::string good = ThreePanePage();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"head only", good.substr(0, 76)});
    cases.push_back({"truncated", good.substr(0, good.size() - 1)});
    std::string magic = good;
    std::memcpy(magic.data(), "qzpage06", 8);
    cases.push_back({"no version 6", magic});
    std::string noParts = good;
    // The root record starts at byte 76 and its first two words are the offsets of its parts. With
    // both zero, a split has nothing to divide.
    PutU32(&noParts, 76, 0);
    PutU32(&noParts, 76 + 4, 0);
    cases.push_back({"split without parts", noParts});
    std::string self = good;
    // Offsets count from byte 76, so 20 is the record right after the root. A reader that followed
    // it without a check would never come to an end.
    PutU32(&self, 76 + 20, 20); // the left column names itself as its first part
    cases.push_back({"cycle", self});
    std::string outside = good;
    PutU32(&outside, 76 + 4, 0xFFFFFFF0u);
    cases.push_back({"offset outside", outside});
    std::string runs = good;
    // The leaf would begin 100 bytes before the end of the file, so its start is inside but its
    // 6920 bytes are not. Checking the start alone would not catch this.
    PutU32(&runs, 76 + 4, static_cast<uint32_t>(good.size() - 76 - 100));
    cases.push_back({"leaf past the end", runs});
    std::string nan = good;
    // The ratio is the fifth word of a record, and 0x7FC00000 is a float NaN. Every ordered
    // comparison with NaN is false, so a range check written as two rejections would let it
    // through.
    PutU32(&nan, 76 + 16, 0x7FC00000u);
    cases.push_back({"ratio not a number", nan});
    for (const Case& c : cases) {
        std::string path = UserPage(10);
        Store(path, c.bytes);
        auto page = Open(path);
        EXPECT_TRUE(IsDefaultPage(*page)) << c.what;
        EXPECT_FALSE(plat::FileExists(plat::ResolvePath(path))) << c.what;
        EXPECT_EQ(ReadBytes(plat::ResolvePath(path) + ".damaged"), c.bytes)
            << c.what << ": set aside, not deleted";
        // The cases share one path, so the set-aside file is removed to keep the next case from
        // being compared with old bytes.
        std::remove((plat::ResolvePath(path) + ".damaged").c_str());
    }
}

TEST_F(PageFileTest, FuzzedPagesNeverCrashTheReader) {
    std::string good = ThreePanePage();
    // The fixed seed gives the same 300 inputs on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        int kind = round % 3;
        if (kind == 0) {
            // The remainder is below the full size, so at least one byte is cut off and the file
            // may even become empty.
            bytes.resize(rng() % good.size());
        } else if (kind == 1) {
            for (int i = 0; i < 8; ++i)
                bytes[76 + rng() % (bytes.size() - 76)] = static_cast<char>(rng());
        } else {
            // hostile node words in the first three records
            uint32_t at = 76 + 20 * (rng() % 3) + 4 * (rng() % 5);
            // Values reach up to twice the file size, 41752 for this page, so about half of them
            // point inside the file and get past a plain bounds check.
            PutU32(&bytes, at, static_cast<uint32_t>(rng()) % (2 * good.size()));
        }
        DecodedPage d;
        std::string why;
        // Every seventh round goes through a page window as well as the decoder. Seven and three
        // share no factor, so each kind of damage takes both ways.
        if (round % 7 == 0) {
            std::string path = UserPage(11);
            Store(path, bytes);
            auto page = Open(path);
            EXPECT_GE(page->panes.GetCount(), 1);
            EXPECT_TRUE(page->activePane);
        } else {
            // The result is ignored on purpose, since a changed byte may leave the file readable;
            // the round passes if the call returns.
            DecodePageFile(bytes, &d, &why);
        }
    }
}

TEST_F(PageFileTest, PathsOutsideThePageFoldersAreNeitherReadNorTouched) {
    folder.Write("elsewhere/qzpage1.qpg", "garbage");
    folder.Write("user/notes.txt", "garbage");
    // An absolute path elsewhere, a file in the user folder without a page name, and a path that
    // begins in the user folder but climbs out of it. Checking the beginning of the path would
    // accept the last one.
    for (std::string path :
         {folder.Root() + "/elsewhere/qzpage1.qpg", std::string(UserDataPath) + "notes.txt",
          std::string(UserDataPath) + "..\\elsewhere\\qzpage1.qpg"}) {
        EXPECT_FALSE(IsPageFilePath(path)) << path;
        auto page = Open(path);
        EXPECT_EQ(page->panes.GetCount(), 1) << path;
    }
    EXPECT_EQ(folder.Read("elsewhere/qzpage1.qpg"), "garbage");
    EXPECT_EQ(folder.Read("user/notes.txt"), "garbage");
    EXPECT_TRUE(IsPageFilePath(UserPage(0)));
    EXPECT_TRUE(IsPageFilePath("..\\cfg\\qzpage0.qpg"));
}

} // namespace
