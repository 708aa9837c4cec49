// Tab set and sheet tabs: widths, overflow and scrolling, hit-testing, hot tracking, drawing by events,
// and the sheet strip's layout, activation, keys, drawing and its 128-title limit.
#include "controls/Xemotabset.h"
#include "ControlTestUtil.h"
#include "controls/Qzpagetab.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace controls;
using namespace testutil;
using plat::Rgb;

namespace {

// A strip of 100 by 20 pixels whose drawing is done by handlers. Each item drawn is recorded as
// rectangle, caption, selected and hot, and is filled red when selected, green when hot, otherwise
// blue. The parent has to be declared before the tab set, because members are initialised in that
// order and the tab set is created as its child.
struct TabSetFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(255, 255, 255), 400, 100)};
    TXemoTabSet* tabs = new TXemoTabSet(parent.get());
    std::vector<std::tuple<plat::Rect, std::string, bool, bool>> drawn;
    void SetUp() override {
        tabs->setGeometry(0, 0, 100, 20);
        tabs->OnDrawBackGround = [](TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r) {
            dc.FillRect(*r, Rgb(10, 20, 30));
        };
        tabs->OnDrawItem = [this](TXemoTabSet*, plat::Canvas& dc, const plat::Rect* r, const std::string& s,
                                  bool sel, bool hot) {
            drawn.emplace_back(*r, s, sel, hot);
            // The fill stops one pixel short of the right edge, so this handler leaves a column
            // free between neighbouring tabs.
            dc.FillRect(plat::Rect{r->left, r->top, r->right - 1, r->bottom}, sel   ? Rgb(255, 0, 0)
                                                                              : hot ? Rgb(0, 255, 0)
                                                                                    : Rgb(0, 0, 255));
        };
    }
    // Clears the record first, so that drawn holds the items of this rendering alone, in the order
    // they were drawn.
    QImage Paint() {
        drawn.clear();
        return RenderFace(tabs);
    }
};

} // namespace

// A tab takes 6 pixels for each byte of its caption in GBK plus 24. "AB" has 2 bytes and gives 36;
// the two Chinese characters have 4 bytes and give 48.
TEST_F(TabSetFixture, TabWidthCountsGbkBytes) {
    tabs->SetTabs({"AB", QString::fromUtf8("行情")});
    EXPECT_EQ(tabs->TabWidth(0), 36);
    EXPECT_EQ(tabs->TabWidth(1), 48);
}

TEST_F(TabSetFixture, OverflowShowsTwoTabsAndTheScrollButtons) {
    // Three tabs of 36 pixels need 108 and the strip has 100. The two scroll buttons take 14
    // pixels each at the right end, which leaves 72 for exactly two tabs.
    tabs->SetTabs({"AB", "CD", "EF"});
    Paint();
    EXPECT_EQ(tabs->FOverflow, 1u);
    ASSERT_EQ(drawn.size(), 4u); // two tabs, "<" and ">"
    EXPECT_EQ(std::get<0>(drawn[0]).left, 0);
    EXPECT_EQ(std::get<0>(drawn[1]).right, 72);
    EXPECT_EQ(std::get<1>(drawn[2]), "<");
    EXPECT_EQ(std::get<0>(drawn[2]).left, 72);
    EXPECT_EQ(std::get<0>(drawn[3]).left, 86);
    plat::Rect r;
    EXPECT_TRUE(tabs->GetItemRect(1, &r));
    // A tab scrolled out of view or not reached has no rectangle, and GetItemRect says so by
    // returning false.
    EXPECT_FALSE(tabs->GetItemRect(2, &r));
    EXPECT_EQ(tabs->ItemAtPosI(95, 5), TXemoTabSet::kScrollRight);
    EXPECT_EQ(tabs->ItemAtPosI(80, 5), TXemoTabSet::kScrollLeft);
    // The strip is 20 pixels high, so y = 25 lies below it and hits nothing, although x is over a
    // tab.
    EXPECT_EQ(tabs->ItemAtPosI(50, 25), TXemoTabSet::kNoItem);
}

TEST_F(TabSetFixture, ScrollButtonAreaIsEmptyWithoutOverflow) {
    tabs->SetTabs({"AB"});
    Paint();
    EXPECT_EQ(tabs->FOverflow, 0u);
    // The same points that hit the scroll buttons in an overflowing strip hit nothing here, since
    // the buttons exist only while the tabs do not fit.
    EXPECT_EQ(tabs->ItemAtPosI(95, 5), TXemoTabSet::kNoItem);
    EXPECT_EQ(tabs->ItemAtPosI(80, 5), TXemoTabSet::kNoItem);
}

TEST_F(TabSetFixture, OffsetIsTheDistanceToTheTabsRightEdge) {
    tabs->SetTabs({"AB", "CD"});
    Paint();
    int offset = 0;
    // Tab 0 ends at 36, so x = 26 is 10 pixels from its right edge.
    EXPECT_EQ(tabs->ItemAtPosI(26, 5, &offset), 0);
    EXPECT_EQ(offset, 10);
}

TEST_F(TabSetFixture, ScrollButtonsMoveTheRowAndWideningPullsTabsBack) {
    int pressed = -1;
    tabs->OnLButtonDown = [&](TXemoTabSet*, int item, int) {
        pressed = item;
        return true;
    };
    tabs->SetTabs({"AB", "CD", "EF"});
    Paint();
    Press(tabs, 80, 5); // "<" with the first tab shown: nothing
    EXPECT_EQ(tabs->FFirstVisible, 0);
    Press(tabs, 95, 5);
    EXPECT_EQ(tabs->FFirstVisible, 1);
    Press(tabs, 95, 5); // the last tab is in view now
    EXPECT_EQ(tabs->FFirstVisible, 1);
    // The first tab shown is now tab 1, and the handler gets its index among all tabs, not its
    // place on the screen.
    Press(tabs, 10, 5);
    EXPECT_EQ(pressed, 1);
    tabs->resize(120, 20); // 108 fit: all tabs shown, scroll position reset
    Paint();
    EXPECT_EQ(tabs->FOverflow, 0u);
    EXPECT_EQ(tabs->FFirstVisible, 0);
    tabs->SetTabs({"AB", "CD", "EF", "GH"});
    tabs->resize(100, 20);
    Paint();
    Press(tabs, 95, 5);
    Press(tabs, 95, 5);
    EXPECT_EQ(tabs->FFirstVisible, 2);
    // Four tabs need 144 pixels, so the strip still overflows at 136. Without the buttons 108
    // pixels remain, room for three tabs. Starting at tab 2 would leave a gap on the right, so the
    // first tab shown goes back to 1.
    tabs->resize(136, 20); // room for three of four: one tab comes back from the left
    Paint();
    EXPECT_EQ(tabs->FFirstVisible, 1);
}

// Qt delivers the second press of a quick pair as a double click and not as a press. Unless that
// scrolls too, every second quick click on a button would be lost.
TEST_F(TabSetFixture, DoubleClickOnAScrollButtonScrollsAgain) {
    tabs->OnLButtonDown = [](TXemoTabSet*, int, int) { return true; };
    tabs->SetTabs({"AB", "CD", "EF", "GH", "IJ"});
    Paint();
    Press(tabs, 95, 5);
    DoubleClick(tabs, 95, 5);
    EXPECT_EQ(tabs->FFirstVisible, 2);
}

// Selecting a tab scrolls the strip so that the tab is shown, from wherever the strip stands; with room
// for every tab the strip does not scroll. The selected tab stays shown when the strip is narrowed.
TEST_F(TabSetFixture, SelectingATabScrollsTheStripToIt) {
    QStringList many;
    for (int i = 0; i < 64; ++i)
        many << QString("T%1").arg(i, 2, 10, QChar('0')); // 42 pixels each: two shown in 120 - 28
    struct Case {
        int width, from, select;
        int firstVisible;
    };
    // The strip scrolls no further than needed: a tab left of the view becomes the first one
    // shown, a tab right of it the last. At width 400, 372 pixels hold eight tabs, 0 to 7, so
    // selecting tab 8 makes tab 1 the first. At 3000 all 64 tabs fit, as they need 2688. Selecting
    // -1 leaves the strip where it stands.
    const Case cases[] = {
        {120, 0, 63, 62}, {120, 63, 0, 0}, {120, 63, 30, 30}, {120, 10, 11, 10},
        {120, 10, 9, 9},  {400, 0, 8, 1},  {3000, 40, 63, 0}, {120, 5, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + ": " + std::to_string(c.from) + " -> " +
                     std::to_string(c.select));
        tabs->resize(c.width, 20);
        tabs->SetTabs(many);
        tabs->SetTabIndex(c.from);
        // Painted between the two selections, so that the second one starts from a strip already
        // drawn for the first.
        Paint();
        tabs->SetTabIndex(c.select);
        Paint();
        EXPECT_EQ(tabs->TabIndex(), c.select);
        if (c.select >= 0) {
            plat::Rect r{};
            EXPECT_TRUE(tabs->GetItemRect(c.select, &r)) << "first shown " << tabs->FFirstVisible;
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const auto& d) { return std::get<2>(d); }))
                << "the selected tab is drawn";
        }
        EXPECT_EQ(tabs->FFirstVisible, c.firstVisible);
    }
    // Narrowed (a scroll bar coming in beside it), the strip keeps the selected tab shown; once the user has
    // scrolled it, a resize leaves it where the user put it.
    tabs->resize(200, 20);
    // At width 200 there is room for four tabs, at 120 for two. If the first tab shown stayed the
    // same, the selected last tab would drop out of view.
    tabs->SetTabIndex(63);
    Paint();
    tabs->resize(120, 20);
    Paint();
    EXPECT_TRUE(tabs->GetItemRect(63, nullptr));
    tabs->OnLButtonDown = [](TXemoTabSet*, int, int) { return true; };
    // The buttons begin at 120 - 28 = 92, so x = 99 is the middle of the left one.
    Press(tabs, 120 - 21, 5); // "<"
    const int scrolled = tabs->FFirstVisible;
    // The selected tab may be out of view by now, and the resize must not pull the strip back to
    // it.
    tabs->resize(110, 20);
    Paint();
    EXPECT_EQ(tabs->FFirstVisible, scrolled);
}

TEST_F(TabSetFixture, HotTabFollowsThePointerAndLeaveClearsIt) {
    // Both tabs together take 72 of the 100 pixels, so x = 5 is in tab 0, x = 40 in tab 1 and x =
    // 90 on the bare background.
    tabs->SetTabs({"AB", "CD"});
    tabs->SetTabIndex(1);
    Paint();
    Move(tabs, 5, 5);
    EXPECT_EQ(tabs->FHotItem, 0);
    QImage img = Paint();
    EXPECT_TRUE(std::get<3>(drawn[0]));
    EXPECT_TRUE(std::get<2>(drawn[1]));
    EXPECT_EQ(Pixel(img, 5, 5), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(img, 40, 5), Rgb(255, 0, 0));
    EXPECT_EQ(Pixel(img, 90, 5), Rgb(10, 20, 30));
    // The hot item has to be reset when the pointer leaves, since no further move arrives that
    // would clear it.
    Leave(tabs);
    EXPECT_EQ(tabs->FHotItem, -1);
}

// With no button handler set, a press selects the tab itself and reports one change. The change
// handler leaves its flag alone, and the selection stands.
TEST_F(TabSetFixture, PlainTabSetSelectsOnPress) {
    tabs->SetTabs({"AB", "CD"});
    int changes = 0;
    tabs->OnChange = [&](TXemoTabSet*, int, bool&) { ++changes; };
    Paint();
    Press(tabs, 40, 5);
    EXPECT_EQ(tabs->TabIndex(), 1);
    EXPECT_EQ(changes, 1);
}

namespace {

// A sheet strip of 188 by 24 pixels on a white parent. The indexes reported by the title-change
// event are collected in order, so tests can check both how many events came and for which tab.
struct PageTabFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(255, 255, 255), 400, 100)};
    TQZPageTab* strip = new TQZPageTab(parent.get());
    std::vector<int> changes;
    void SetUp() override {
        strip->setGeometry(0, 0, 188, 24);
        strip->SetColor(Rgb(0, 0, 0));
        strip->OnTitleChange = [this](TQZPageTab*, int i) { changes.push_back(i); };
    }
    void Add(int n) {
        for (int i = 0; i < n; ++i)
            strip->AddTitle(("Sheet " + std::to_string(i)).c_str());
    }
};

} // namespace

TEST_F(PageTabFixture, SpinButtonsSitAtBothEnds) {
    EXPECT_EQ(strip->FontHeight(), 12);
    EXPECT_EQ(strip->LeftButton().right, 12);
    // The buttons are as wide as the font is high: 12 pixels on the left, and 188 - 12 = 176 as
    // the start of the right one.
    EXPECT_EQ(strip->RightButton().left, 176);
    QImage img = RenderFace(strip);
    EXPECT_EQ(Pixel(img, 0, 0), Rgb(128, 128, 128)); // border
    EXPECT_EQ(Pixel(img, 3, 3), Rgb(192, 192, 192)); // button face
    EXPECT_EQ(Pixel(img, 6, 12), Rgb(0, 0, 0));      // arrow
    EXPECT_EQ(Pixel(img, 50, 12), Rgb(0, 0, 0));     // strip in Color
}

TEST_F(PageTabFixture, TabsLayOutFromTheLeftButtonAndTheLastIsCut) {
    Add(20);
    int s = strip->Slope(), L = 12, R = 176;
    plat::Rect t0 = strip->TabRect(0);
    EXPECT_EQ(t0.left, L + s);
    // The first tab begins one slope width after the left button. A tab's width is its title's
    // width plus four slopes and 8 pixels, and the next tab starts where it ends.
    EXPECT_EQ(t0.right, t0.left + strip->TitleWidth(0) + 4 * s + 8);
    EXPECT_EQ(strip->TabRect(1).left, t0.right);
    // EndIndex is one past the last tab laid out. That tab may be cut, in which case it ends one
    // slope width before the right button.
    int end = strip->EndIndex();
    EXPECT_LT(end, 20);
    EXPECT_EQ(strip->TabRect(end - 1).right, R - s);
}

TEST_F(PageTabFixture, ActiveTabIsFilledAndInactiveTabsInTheButtonColour) {
    Add(3);
    strip->SetActiveButtonColor(Rgb(200, 0, 0));
    strip->SetButtonColor(Rgb(0, 200, 0));
    // The first title added is the active one without any call to activate it, so tab 0 has the
    // active colour.
    QImage img = RenderFace(strip);
    plat::Rect a = strip->TabRect(0), b = strip->TabRect(1);
    EXPECT_EQ(Pixel(img, a.left + 2, 20), Rgb(200, 0, 0));
    EXPECT_EQ(Pixel(img, b.right - 3, 12), Rgb(0, 200, 0));
    EXPECT_EQ(Pixel(img, b.right - 1, 0), Rgb(128, 128, 128)); // outline along the top edge
}

TEST_F(PageTabFixture, ZeroSlopeShadesTheActiveTab) {
    Add(3);
    strip->SetSlope(0);
    strip->SetButtonColor(Rgb(100, 100, 100));
    strip->Paint();
    QImage img = RenderFace(strip);
    plat::Rect a = strip->TabRect(0);
    // With no slope the active tab is shaded from ButtonColor, which is unchanged in the middle
    // row and lightens towards top and bottom. The amount is the distance from the middle times 80
    // / 24 in whole numbers: with a middle of 12, row 1 gets 11 * 80 / 24 = 36 and row 22 gets 33.
    int m = (a.bottom + a.top) / 2;
    EXPECT_EQ(Pixel(img, a.left + 3, m), Rgb(100, 100, 100));
    EXPECT_EQ(Pixel(img, a.left + 3, 1), TQZPageTab::Lighten(Rgb(100, 100, 100), (m - 1) * 80 / 24));
    EXPECT_EQ(Pixel(img, a.left + 3, 22), TQZPageTab::Lighten(Rgb(100, 100, 100), (22 - m) * 80 / 24));
}

TEST_F(PageTabFixture, ClickActivatesAndTheLastTabScrollsIntoView) {
    Add(20);
    plat::Rect t1 = strip->TabRect(1);
    Press(strip, t1.left + 3, 10);
    Release(strip, t1.left + 3, 10);
    EXPECT_EQ(strip->ActiveIndex(), 1);
    ASSERT_EQ(changes.size(), 1u);
    Press(strip, t1.left + 3, 10); // already active: no event
    EXPECT_EQ(changes.size(), 1u);
    int last = strip->EndIndex() - 1;
    // Taken before the press, because activating the cut tab scrolls the row and moves the
    // rectangles.
    plat::Rect tl = strip->TabRect(last);
    Press(strip, tl.left + 2, 10);
    EXPECT_EQ(strip->ActiveIndex(), last);
    EXPECT_GT(strip->FirstVisible(), 0);
    EXPECT_GT(strip->EndIndex(), last); // now shown whole
    EXPECT_EQ(changes.back(), last);
}

TEST_F(PageTabFixture, SpinButtonsAndArrowKeysScrollWithoutActivating) {
    Add(20);
    Press(strip, 180, 10);
    EXPECT_EQ(strip->PressedSpin(), 1);
    EXPECT_EQ(strip->FirstVisible(), 1);
    Release(strip, 180, 10);
    // 255 stands for no button pressed.
    EXPECT_EQ(strip->PressedSpin(), 255);
    Press(strip, 5, 10);
    EXPECT_EQ(strip->FirstVisible(), 0);
    // At the first tab the left button has nothing more to scroll to, and the index must not go
    // below 0.
    Press(strip, 5, 10);
    EXPECT_EQ(strip->FirstVisible(), 0);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->FirstVisible(), 1);
    QTest::keyClick(strip, Qt::Key_Left);
    EXPECT_EQ(strip->FirstVisible(), 0);
    EXPECT_EQ(strip->ActiveIndex(), 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(PageTabFixture, SliverBeforeTheFirstVisibleTabActivatesAndShowsWhole) {
    Add(20);
    Press(strip, 180, 10);
    Press(strip, 180, 10);
    ASSERT_EQ(strip->FirstVisible(), 2);
    // Tab 2 begins one slope width after the left button, and the slanted end of tab 1 still shows
    // in that gap. A press there counts for tab 1, which becomes the first one shown.
    Press(strip, 12 + 1, 2); // the sliver of tab 1
    EXPECT_EQ(strip->ActiveIndex(), 1);
    EXPECT_EQ(strip->FirstVisible(), 1);
}

TEST_F(PageTabFixture, SetActiveTabItemFitsTheRowAndIgnoresBadIndexes) {
    Add(20);
    // None of these three calls may raise the event: tab 0 is active already, and -1 and 20 lie
    // outside the valid range 0 to 19.
    strip->SetActiveTabItem(0);
    strip->SetActiveTabItem(-1);
    strip->SetActiveTabItem(20);
    EXPECT_TRUE(changes.empty());
    strip->SetActiveTabItem(19);
    EXPECT_EQ(changes, std::vector<int>{19});
    // The last title is activated and the row scrolls until it is laid out, yet not past it.
    EXPECT_EQ(strip->EndIndex(), 20);
    EXPECT_LE(strip->FirstVisible(), 19);
    strip->SetActiveTabItem(0);
    EXPECT_EQ(strip->FirstVisible(), 0);
}

TEST_F(PageTabFixture, NoMoreThan128Titles) {
    Add(130);
    EXPECT_EQ(strip->Titles().size(), 128);
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many << QString::number(i);
    // A longer list is cut to its first 128 titles, not refused.
    strip->SetTitles(&many);
    EXPECT_EQ(strip->Titles().size(), 128);
    strip->SetActiveTabItem(127);
    // Title 200 was in the list passed in but beyond the limit, so the index is ignored and 127
    // stays active.
    strip->SetActiveTabItem(200);
    EXPECT_EQ(strip->ActiveIndex(), 127);
    RenderFace(strip);
    // A null list or a null title changes nothing; in particular it does not empty the strip.
    strip->SetTitles(nullptr);
    strip->AddTitle(nullptr);
    EXPECT_EQ(strip->Titles().size(), 128);
}

// With no titles there is no tab to hit, so rendering and a press in the middle have to work with
// an empty row.
TEST_F(PageTabFixture, EmptyStripIgnoresClicks) {
    RenderFace(strip);
    Press(strip, 80, 10);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(strip->EndIndex(), 0);
}

// A single title wider than the strip is cut, which could look like more to scroll to. Neither the
// button nor the arrow key may go past it, or no title would be left in view.
TEST_F(PageTabFixture, ScrollingStopsAtTheLastTitle) {
    strip->AddTitle("A title far too wide for the strip to show whole");
    for (int i = 0; i < 5; ++i) {
        Press(strip, 180, 10);
        QTest::keyClick(strip, Qt::Key_Right);
    }
    EXPECT_EQ(strip->FirstVisible(), 0);
    RenderFace(strip);
}
