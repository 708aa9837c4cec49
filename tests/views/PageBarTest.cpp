// The page bar and page commands: buttons from the page list, clicks, cycling, LP3.DAT and the look.
#include "views/PageBar.h"
#include "OnePage.h"
#include "ProgramFolder.h"
#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/PageCommands.h"
#include "views/PageFile.h"
#include "views/PageList.h"

#include <QTest>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

namespace {

std::string OnePage(const std::string& utf8Name) {
    return OnePageFile(plat::Utf8ToGbk(utf8Name));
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
        bar.resize(600, 26);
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

QColor Q(plat::Color c) {
    return QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

void DarkColors(TPageBar& bar) {
    bar.colors.top = plat::Rgb(44, 48, 56);
    bar.colors.bottom = plat::Rgb(28, 31, 37);
    bar.colors.selectedTop = plat::Rgb(72, 110, 166);
    bar.colors.selectedBottom = plat::Rgb(42, 70, 114);
    bar.colors.normalTop = plat::Rgb(52, 56, 66);
    bar.colors.text = plat::Rgb(190, 195, 205);
    bar.colors.hotText = plat::Rgb(255, 255, 255);
    bar.colors.ctrlBorder = plat::Rgb(86, 132, 196);
}

TEST_F(PageBarTest, HorizontalButtonsTakeTheLayoutSize) {
    bar.Rebuild(1);
    EXPECT_FALSE(bar.Vertical());
    EXPECT_EQ(bar.Buttons()[0].rect, QRect(0, 0, 80, 26));
    EXPECT_EQ(bar.Buttons()[1].rect, QRect(80, 0, 80, 26));
    EXPECT_EQ(bar.Other().rect, QRect(160, 0, 80, 26)) << "hidden buttons take no place";
    bar.SetButtonSize(26, 82);
    EXPECT_TRUE(bar.Vertical());
    EXPECT_EQ(bar.Buttons()[1].rect, QRect(0, 82, 26, 82));
    // The other button is as tall as its upright caption needs (four characters and its mark).
    EXPECT_EQ(bar.Other().rect, QRect(0, 164, 26, std::max(82, bar.CaptionExtent(bar.Other(), true))));
    EXPECT_TRUE(bar.CaptionFits(bar.Other(), true));
}

// Every caption is whole at the layout's sizes, flat or upright: a button grows where its caption needs it
// and no further.
TEST_F(PageBarTest, CaptionsAreWholeInBothOrientations) {
    bar.Rebuild(1);
    for (const QSize size : {QSize(80, 26), QSize(26, 82)}) {
        bar.SetButtonSize(size.width(), size.height());
        for (const TPageBar::Button& b : bar.Buttons())
            if (!b.rect.isEmpty()) {
                EXPECT_TRUE(bar.CaptionFits(b, false)) << plat::GbkToUtf8(b.caption);
                EXPECT_EQ(bar.Vertical() ? b.rect.width() : b.rect.height(), bar.Vertical() ? 26 : 26);
            }
        EXPECT_TRUE(bar.CaptionFits(bar.Other(), true)) << plat::GbkToUtf8(bar.Other().caption);
        // A caption that fits keeps the layout's size.
        const int extent = bar.CaptionExtent(bar.Other(), true);
        const int layout = bar.Vertical() ? 82 : 80;
        EXPECT_EQ(bar.Vertical() ? bar.Other().rect.height() : bar.Other().rect.width(), std::max(layout, extent));
    }
    // The pixels agree: the upright caption's last character is drawn inside the button (ink in its
    // lower part above the mark).
    bar.resize(26, 600);
    const QImage img = bar.grab().toImage();
    const QRect o = bar.Other().rect;
    const int lastRowTop = o.bottom() - 19 - QFontMetrics(bar.font()).height();
    bool ink = false;
    for (int y = lastRowTop; y < o.bottom() - 19 && !ink; ++y)
        for (int x = o.left() + 4; x < o.right() - 2 && !ink; ++x)
            ink = img.pixelColor(x, y) != img.pixelColor(o.center().x(), o.top() + 5);
    EXPECT_TRUE(ink) << "the last character of the upright caption is drawn";
}

TEST_F(PageBarTest, DownButtonIsDrawnWithTheSelectedGradient) {
    DarkColors(bar);
    bar.Rebuild(1);
    QImage img = bar.grab().toImage();
    img.save(QString::fromUtf8(XEMO_SHOT_DIR "/pagebar.png"));
    QRect down = bar.Buttons()[0].rect, up = bar.Buttons()[1].rect;
    EXPECT_EQ(img.pixelColor(down.left() + 2, 0), Q(bar.colors.selectedTop));
    EXPECT_EQ(img.pixelColor(down.left() + 2, 25), Q(bar.colors.selectedBottom));
    EXPECT_EQ(img.pixelColor(up.left() + 2, 0), Q(bar.colors.top));
    EXPECT_EQ(img.pixelColor(up.left() + 2, 25), Q(bar.colors.bottom))
        << "the bar's gradient ends at its last row";
}

// The drop-down mark: rows of 7, 5, 3 and 1 pixels centred 10 pixels left of the button's right edge.
TEST_F(PageBarTest, HorizontalDropDownMarkPointsDown) {
    DarkColors(bar);
    bar.Rebuild(1); // the other button is up: its mark in the normal text colour
    QImage img = bar.grab().toImage();
    const QRect o = bar.Other().rect;
    const int x0 = o.left() + o.width() - 10, m = o.top() + o.height() / 2;
    const int widths[4] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i) {
        const int y = m - 1 + i, half = widths[i] / 2;
        EXPECT_EQ(img.pixelColor(x0 - half, y), Q(bar.colors.text)) << "row " << i;
        EXPECT_EQ(img.pixelColor(x0 + half, y), Q(bar.colors.text)) << "row " << i;
        EXPECT_NE(img.pixelColor(x0 + half + 1, y), Q(bar.colors.text)) << "row " << i;
    }
}

TEST_F(PageBarTest, VerticalTabsAreFilledAndTheMarkPointsRight) {
    DarkColors(bar);
    bar.resize(26, 600);
    bar.SetButtonSize(26, 82);
    bar.Rebuild(1);
    QImage img = bar.grab().toImage();
    img.save(QString::fromUtf8(XEMO_SHOT_DIR "/pagebar-vertical.png"));
    const QRect down = bar.Buttons()[0].rect, up = bar.Buttons()[1].rect;
    // The outline: the top edge from left + 4 and the left edge at left + 2.
    EXPECT_EQ(img.pixelColor(down.left() + 4, down.top()), Q(bar.colors.ctrlBorder));
    EXPECT_EQ(img.pixelColor(down.left() + 2, down.top() + 20), Q(bar.colors.ctrlBorder));
    EXPECT_EQ(img.pixelColor(down.left() + 3, down.top() + 1), Q(bar.colors.ctrlBorder));
    // Filled inside, the selected tab with the selected colour, the others with the normal one.
    EXPECT_EQ(img.pixelColor(down.left() + 5, down.top() + 8), Q(bar.colors.selectedBottom));
    EXPECT_EQ(img.pixelColor(up.left() + 5, up.top() + 8), Q(bar.colors.normalTop));
    // Outside the cut corner the bar's own gradient stays.
    EXPECT_NE(img.pixelColor(down.left(), down.top()), Q(bar.colors.selectedBottom));
    // Below the slanted edge at the left the bar shows through.
    EXPECT_NE(img.pixelColor(down.left() + 3, down.bottom() - 2), Q(bar.colors.selectedBottom));
    // The other button's mark: columns of 7, 5, 3, 1 pixels from xc - 2, centred on bottom - 17.
    const QRect o = bar.Other().rect;
    int column = 0;
    for (int x = o.left(); x < o.left() + o.width(); ++x)
        if (img.pixelColor(x, o.top() + o.height() - 17) == Q(bar.colors.text)) ++column;
    EXPECT_EQ(column, 4) << "one pixel of each of the four mark columns on its middle row";
    const int yc = o.top() + o.height() - 17;
    int tallest = 0, firstX = -1;
    for (int x = o.left(); x < o.left() + o.width() && firstX < 0; ++x)
        if (img.pixelColor(x, yc) == Q(bar.colors.text)) firstX = x;
    ASSERT_GE(firstX, 0);
    for (int y = yc - 5; y <= yc + 5; ++y)
        tallest += img.pixelColor(firstX, y) == Q(bar.colors.text);
    EXPECT_EQ(tallest, 7);
}

TEST_F(PageBarTest, VerticalMarkIsTheBottomTwentyFourPixels) {
    int opened = 0, menus = 0;
    QPoint menuAt;
    bar.onOpenPage = [&](int tag) { opened = tag; };
    bar.onOtherMenu = [&](QPoint at) {
        ++menus;
        menuAt = at;
    };
    bar.resize(26, 600);
    bar.SetButtonSize(26, 82);
    bar.Rebuild(4);
    bar.Rebuild(1); // the other button remembers 套利
    const QRect o = bar.Other().rect;
    const int bottom = o.top() + o.height();
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, bottom - 25));
    EXPECT_EQ(opened, 4) << "above the mark: the remembered page";
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, bottom - 24));
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(menuAt, bar.mapToGlobal(QPoint(26, o.top()))) << "right of the bar, level with the button";
}

TEST(DrawWrappedTextW, OneCharacterPerLineInANarrowColumnAndStopsAtTheBottom) {
    QImage img(40, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    plat::Canvas dc(&img);
    dc.SelectFont(plat::CreateFont({"宋体", -12, 400}));
    dc.SetBkMode(plat::BK_TRANSPARENT);
    dc.SetTextColor(0);
    const plat::Size one = dc.GetTextExtent("\xBB\xA6");
    const std::string text = plat::Utf8ToGbk("行情报价分时");
    // Room for three lines: the fourth would end below the rectangle.
    const plat::Rect r{0, 0, one.cx, 3 * one.cy + one.cy / 2};
    DrawWrappedTextW(dc, text.c_str(), static_cast<int>(text.size()), r);
    auto inked = [&](int line) {
        int n = 0;
        for (int y = line * one.cy; y < (line + 1) * one.cy; ++y)
            for (int x = 0; x < 40; ++x)
                n += img.pixelColor(x, y) != QColor(Qt::white);
        return n;
    };
    EXPECT_GT(inked(0), 0);
    EXPECT_GT(inked(2), 0);
    EXPECT_EQ(inked(3), 0) << "drawing stops where a line would end below the rectangle";
    for (int y = 0; y < 100; ++y)
        for (int x = one.cx + 1; x < 40; ++x)
            ASSERT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << "nothing right of the column";
}

} // namespace
