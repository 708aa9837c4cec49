// The page bar and page commands: buttons from the page list, clicks, cycling, LP3.DAT and the look.
#include "views/PageBar.h"
#include "ProgramFolder.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/PageCommands.h"
#include "views/PageFile.h"
#include "views/PageList.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string OnePage(const std::string& utf8Name) {
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(0x2001, &a);
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    MVCDATA_16 d;
    std::string bytes;
    EncodePageFile(plat::Utf8ToGbk(utf8Name), *MakePageLeaf(f, d, 1, 1.0f), &bytes);
    return bytes;
}

class PageBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.UseUserFolder();
        Store("..\\cfg\\qzpage0.qpg", OnePage("行情报价"));
        Store("..\\cfg\\qzpage1.qpg", OnePage("分时走势"));
        Store(User(0), OnePage("我的期货"));
        Store(User(1), OnePage("套利"));
        LoadPageList(); // sys0, sys1, u0, u1
        bar.resize(600, 24);
        bar.show();
    }
    std::string User(int n) const {
        return std::string(UserDataPath) + "qzpage" + std::to_string(n) + ".qpg";
    }
    static void Store(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(plat::WriteFileAtomic(plat::ResolvePath(path), bytes));
    }
    ProgramFolder folder;
    TPageBar bar;
};

TEST_F(PageBarTest, SystemPagesGetButtonsAndUserPagesTheMenu) {
    bar.Rebuild(2);
    EXPECT_EQ(plat::GbkToUtf8(bar.Buttons()[0].caption), "行情报价");
    EXPECT_TRUE(bar.Buttons()[1].down);
    EXPECT_EQ(bar.Buttons()[2].tag, -1);
    EXPECT_FALSE(bar.Other().down);
    EXPECT_EQ(bar.UserPageTags(), (std::vector<int>{3, 4}));

    bar.Rebuild(4); // a user page on screen: the other button shows its name
    EXPECT_TRUE(bar.Other().down);
    EXPECT_EQ(plat::GbkToUtf8(bar.Other().caption), "套利");
    bar.Rebuild(-2);
    EXPECT_EQ(plat::GbkToUtf8(bar.Other().caption), "我的页面");
}

TEST_F(PageBarTest, ClicksOpenPagesAndTheMarkOpensTheMenu) {
    int opened = 0, menus = 0;
    bar.onOpenPage = [&](int tag) { opened = tag; };
    bar.onOtherMenu = [&](QPoint) { ++menus; };
    bar.Rebuild(4);
    bar.Rebuild(1); // a system page now, the other button remembers 套利
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.Buttons()[1].rect.center());
    EXPECT_EQ(opened, 2);
    QRect o = bar.Other().rect;
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(o.left() + 5, o.center().y()));
    EXPECT_EQ(opened, 4);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(o.right() - 4, o.center().y()));
    EXPECT_EQ(menus, 1);
}

TEST_F(PageBarTest, CyclingWrapsAndStartsFromEitherEndOffTheList) {
    EXPECT_EQ(CyclePagePosition(User(1), false), 0);
    EXPECT_EQ(CyclePagePosition("..\\cfg\\qzpage0.qpg", true), 3);
    EXPECT_EQ(CyclePagePosition("..\\CFG\\QZPAGE0.QPG", false), 1);
    EXPECT_EQ(CyclePagePosition("Default", false), 0);
    EXPECT_EQ(CyclePagePosition("", true), 3);
}

TEST_F(PageBarTest, LastPageFileKeepsOnlyPagePaths) {
    ASSERT_TRUE(WriteLastPage(User(1)));
    EXPECT_EQ(ReadLastPage(), User(1));
    bar.Rebuild(-1);
    EXPECT_TRUE(bar.Other().down);
    ASSERT_TRUE(WriteLastPage("Default"));
    EXPECT_EQ(ReadLastPage(), "Default");
    ASSERT_TRUE(WriteLastPage("/etc/passwd"));
    EXPECT_EQ(ReadLastPage(), "");
}

TEST_F(PageBarTest, DownButtonIsDrawnWithTheSelectedGradient) {
    bar.Rebuild(1);
    QImage img = bar.grab().toImage();
    img.save(QString::fromUtf8(XEMO_SHOT_DIR "/pagebar.png"));
    QRect down = bar.Buttons()[0].rect, up = bar.Buttons()[1].rect;
    QColor top = img.pixelColor(down.left() + 2, 0);
    EXPECT_EQ(top, bar.colors.selectedTop);
    EXPECT_EQ(img.pixelColor(up.left() + 2, 0), bar.colors.top);
    EXPECT_EQ(img.pixelColor(up.left() + 2, bar.height() - 1), bar.colors.bottom);
}

} // namespace
