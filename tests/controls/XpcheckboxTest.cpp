// Check box and radio button: box and mark pixels per look, the tick and the dot, the anti-aliased
// line and circle, hover, press and focus by synthetic input.
#include "controls/Xpcheckbox.h"
#include "ControlTestUtil.h"
#include "controls/Xppushradiobutton.h"
#include "controls/Xpradiobutton.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace controls;
using namespace testutil;
using plat::Rgb;

namespace {

// Renders check boxes, radio buttons and a push radio button in various states and checks single
// pixels, then tests the anti-aliased line and circle drawing on plain images. The controls sit on
// a parent of this colour, so a pixel equal to it shows the bare parent. Box interiors are
// compared with BoxRamp, whose index grows along the diagonal: for box coordinates (u, v) it is (u
// - 1) + (v - 1), from 0 to 20.
constexpr plat::Color kParent = Rgb(236, 233, 216);

struct CheckFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(236, 233, 216))};
    TXPCheckBox* box = new TXPCheckBox("Check", parent.get());
    void SetUp() override { box->setGeometry(10, 10, 120, 17); }
};

} // namespace

// The box is 13 pixels high and centred with the remainder dropped: (17 - 13) / 2 = 2, and (14 -
// 13) / 2 = 0. At height 14 it fills rows 0 to 12 and leaves row 13 to the parent.
TEST_F(CheckFixture, BoxSitsVerticallyCentred) {
    EXPECT_EQ(box->BoxTop(), 2);
    box->resize(120, 14);
    EXPECT_EQ(box->BoxTop(), 0);
    QImage img = RenderFace(box);
    EXPECT_EQ(Pixel(img, 1, 0), Rgb(28, 81, 128));
    EXPECT_EQ(Pixel(img, 1, 12), Rgb(28, 81, 128));
    EXPECT_EQ(Pixel(img, 1, 13), kParent);
}

TEST_F(CheckFixture, NormalBoxShadesDiagonallyAndCheckedShowsTheTick) {
    QImage img = RenderFace(box);
    int T = 2;
    EXPECT_EQ(Pixel(img, 1, T), Rgb(28, 81, 128));             // ring
    // The box starts at column 1 and row T, so the expressions read as offset plus box coordinate;
    // (5, 7) gives 4 + 6 = ramp 10.
    EXPECT_EQ(Pixel(img, 1 + 1, T + 1), Rgb(220, 220, 215));   // ramp 0
    EXPECT_EQ(Pixel(img, 1 + 11, T + 11), Rgb(255, 255, 255)); // ramp 20
    EXPECT_EQ(Pixel(img, 1 + 5, T + 7), Rgb(241, 241, 239));   // ramp 10
    EXPECT_EQ(Pixel(img, 0, 0), kParent);
    box->setChecked(true);
    img = RenderFace(box);
    for (auto [u, v] : {std::pair{9, 3}, {3, 5}, {5, 9}, {5, 7}})
        EXPECT_EQ(Pixel(img, 1 + u, T + v), Rgb(33, 161, 33)) << u << "," << v;
    // Box pixel (4, 5) gives 3 + 4 = 7, so the ramp must show through between the tick's strokes.
    EXPECT_EQ(Pixel(img, 1 + 4, T + 5), BoxRamp(BoxLook::Normal, 7)); // inside the tick's gap
}

TEST_F(CheckFixture, HoverShowsTheOrangeFrameAndLightCentre) {
    Move(box, 5, 5);
    QImage img = RenderFace(box);
    int T = 2;
    EXPECT_EQ(Pixel(img, 1 + 1, T + 1), Rgb(255, 240, 207));
    EXPECT_EQ(Pixel(img, 1 + 2, T + 11), BoxRamp(BoxLook::Hot, 11));
    EXPECT_EQ(Pixel(img, 1 + 6, T + 6), Rgb(231, 231, 227));
    Leave(box);
    EXPECT_EQ(Pixel(RenderFace(box), 1 + 6, T + 6), BoxRamp(BoxLook::Normal, 10));
}

TEST_F(CheckFixture, PressShowsThePressedRampAndClickToggles) {
    Move(box, 5, 5);
    Press(box, 5, 5);
    EXPECT_EQ(Pixel(RenderFace(box), 2, 3), Rgb(176, 176, 167));
    Release(box, 5, 5);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(CheckFixture, KeyboardFocusShowsTheHotBoxAndSpaceToggles) {
    int enters = 0;
    box->OnEnter = [&](TXPCheckBox*) { ++enters; };
    parent->show();
    box->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(box->FFocused(), 1u);
    EXPECT_EQ(enters, 1);
    // No pointer is over the box, yet its centre must have the same colour as under hover, so
    // focus alone selects the hot look.
    EXPECT_EQ(Pixel(RenderFace(box), 1 + 6, 2 + 6), Rgb(231, 231, 227));
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(CheckFixture, DisabledCheckedBoxIsAGreyFrameWithAGreyTick) {
    box->setChecked(true);
    box->setEnabled(false);
    QImage img = RenderFace(box);
    EXPECT_EQ(Pixel(img, 1, 2), Rgb(202, 200, 187));
    EXPECT_EQ(Pixel(img, 1 + 2, 2 + 2), kParent);
    EXPECT_EQ(Pixel(img, 1 + 9, 2 + 3), Rgb(202, 200, 187));
}

TEST_F(CheckFixture, GrayedStateDrawsAnEmptyBox) {
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    // Box pixel (9, 3) belongs to the tick when the box is checked; here it must show plain ramp 8
    // + 2 = 10.
    EXPECT_EQ(Pixel(RenderFace(box), 1 + 9, 2 + 3), BoxRamp(BoxLook::Normal, 10));
}

TEST_F(CheckFixture, PicturesFollowTheCheckedValue) {
    TCustomImageList list(14, 14);
    for (QColor c : {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)}) {
        QImage img(14, 14, QImage::Format_RGB32);
        img.fill(c);
        list.Add(img);
    }
    box->SetImages(&list);
    box->SetImageNormal(0);
    box->SetImageCheckedHover(2);
    EXPECT_EQ(Pixel(RenderFace(box), 5, 5), Rgb(255, 0, 0));
    box->setChecked(true);
    Move(box, 5, 5);
    EXPECT_EQ(Pixel(RenderFace(box), 5, 5), Rgb(0, 0, 255));
}

namespace {

// Both buttons share one parent, which owns them; as siblings they exclude each other, so checking
// one clears the other.
struct RadioFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(236, 233, 216))};
    TXPRadioButton* a = new TXPRadioButton("A", parent.get());
    TXPRadioButton* b = new TXPRadioButton("B", parent.get());
    void SetUp() override {
        a->setGeometry(10, 10, 100, 17);
        b->setGeometry(10, 30, 100, 17);
    }
};

} // namespace

TEST_F(RadioFixture, NormalMarkHasTheCircleRimAndRampDisc) {
    QImage img = RenderFace(a);
    int T = 2;
    EXPECT_EQ(Pixel(img, 13, T + 6), Rgb(28, 81, 128)); // circle touches (cx + 6, cy)
    EXPECT_EQ(Pixel(img, 7, T), Rgb(28, 81, 128));
    EXPECT_EQ(Pixel(img, 1 + 5, T + 1), Rgb(167, 183, 193));           // rim
    EXPECT_EQ(Pixel(img, 1 + 6, T + 6), BoxRamp(BoxLook::Normal, 10)); // disc
    EXPECT_EQ(Pixel(img, 0, 0), kParent);
}

TEST_F(RadioFixture, CheckedMarkShowsTheGreenDotAndSiblingLosesIt) {
    a->setChecked(true);
    QImage img = RenderFace(a);
    // The dot is 5 pixels high, so its top is (17 - 5) / 2 = 6 and its middle row 8, the centre of
    // the mark.
    int D = (17 - 5) >> 1;
    EXPECT_EQ(Pixel(img, 7, D + 2), Rgb(56, 185, 53));
    EXPECT_EQ(Pixel(img, 6, D), Rgb(169, 220, 166));
    b->setChecked(true);
    EXPECT_FALSE(a->isChecked());
    EXPECT_EQ(Pixel(RenderFace(a), 7, D + 2), BoxRamp(BoxLook::Normal, 10));
}

TEST_F(RadioFixture, HotMarkHasTheLightCentreAndBlendRing) {
    Move(a, 3, 3);
    QImage img = RenderFace(a);
    int T = 2;
    EXPECT_EQ(Pixel(img, 1 + 6, T + 6), Rgb(241, 239, 223));
    EXPECT_EQ(Pixel(img, 1 + 4, T + 3), Rgb(251, 220, 152));
    EXPECT_EQ(Pixel(img, 1 + 6, T + 2), BoxRamp(BoxLook::Hot, 6));
    EXPECT_EQ(Pixel(img, 1 + 6, T + 1), Rgb(244, 212, 140));
}

TEST_F(RadioFixture, DisabledCheckedMarkIsGrey) {
    a->setChecked(true);
    a->setEnabled(false);
    QImage img = RenderFace(a);
    EXPECT_EQ(Pixel(img, 13, 2 + 6), Rgb(202, 200, 187));
    EXPECT_EQ(Pixel(img, 7, ((17 - 5) >> 1) + 2), Rgb(192, 191, 181));
    EXPECT_EQ(Pixel(img, 4, 2 + 6), kParent); // no disc
}

TEST_F(RadioFixture, FocusShowsADottedRectangleRoundTheCaption) {
    QImage before = RenderFace(a);
    parent->show();
    a->setFocus();
    QApplication::processEvents();
    QImage after = RenderFace(a);
    // The rectangle starts at x = 17, two pixels left of the text.
    int changed = 0;
    // A dotted line changes only some of the rows, so more than two differing pixels in column 17
    // are enough, while column 16 must not change at all.
    for (int y = 0; y < 17; ++y)
        if (Pixel(before, 17, y) != Pixel(after, 17, y)) ++changed;
    EXPECT_GT(changed, 2);
    for (int y = 0; y < 17; ++y)
        EXPECT_EQ(Pixel(before, 16, y), Pixel(after, 16, y));
}

TEST(PushRadio, CheckedShowsPressedEvenWhenHovered) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(236, 233, 216)));
    auto* r = new TXPPushRadioButton("Buy", parent.get());
    r->setGeometry(0, 0, 60, 25);
    Move(r, 5, 5);
    EXPECT_EQ(r->CurrentLook(), XPLook::Hot);
    r->setChecked(true);
    // The pointer is still over the button, so checked must take precedence over hover.
    EXPECT_EQ(r->CurrentLook(), XPLook::Pressed);
    EXPECT_EQ(Pixel(RenderFace(r), 10, 4), Rgb(229, 228, 221));
}

namespace {

QImage White(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace

TEST(WuLine, ReversedLineGivesTheSamePixels) {
    QImage a = White(20, 20), b = White(20, 20);
    {
        plat::Canvas ca(&a), cb(&b);
        DrawWuLine(ca, 2, 3, 15, 11, Rgb(0, 0, 0));
        DrawWuLine(cb, 15, 11, 2, 3, Rgb(0, 0, 0));
    }
    EXPECT_EQ(a, b);
}

TEST(WuLine, AxisAndDiagonalLinesUseOnlyTheExactColour) {
    struct Case {
        // A horizontal, vertical or 45 degree line covers max(|dx|, |dy|) + 1 pixels, both ends
        // included: (9, 2) to (3, 8) gives 6 + 1 = 7, and a single point gives 1.
        int x0, y0, x1, y1, count;
    } cases[] = {{2, 5, 12, 5, 11}, {4, 1, 4, 9, 9}, {1, 1, 8, 8, 8}, {9, 2, 3, 8, 7}, {5, 5, 5, 5, 1}};
    for (const Case& c : cases) {
        QImage img = White(20, 20);
        {
            plat::Canvas cv(&img);
            DrawWuLine(cv, c.x0, c.y0, c.x1, c.y1, Rgb(10, 20, 30));
        }
        int exact = 0, other = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                plat::Color p = Pixel(img, x, y);
                if (p == Rgb(10, 20, 30))
                    ++exact;
                else if (p != Rgb(255, 255, 255))
                    ++other;
            }
        EXPECT_EQ(exact, c.count);
        EXPECT_EQ(other, 0);
    }
}

TEST(WuLine, BlendedPairsOfBlackOnWhiteAddUpTo255) {
    QImage img = White(20, 20);
    {
        plat::Canvas cv(&img);
        DrawWuLine(cv, 1, 1, 15, 6, Rgb(0, 0, 0));
    }
    // Flat line: the pair of each column is (x, y) and (x, y + 1).
    for (int x = 2; x <= 14; ++x) {
        // The line falls 5 rows over 14 columns, so in the columns tested it runs between two
        // rows, and its full darkness of 255 is split between them, for example as 164 and 91.
        // Columns 1 and 15 hold the ends and are left out.
        int sum = 0, touched = 0;
        for (int y = 0; y < 20; ++y) {
            int v = plat::RedOf(Pixel(img, x, y));
            if (v != 255) ++touched;
            sum += 255 - v;
        }
        EXPECT_GE(touched, 1);
        EXPECT_EQ(sum, 255) << "column " << x;
    }
    // White on black must be the exact complement of black on white: where the first image has
    // 164, this one must have 91, so the blend has to treat both directions alike.
    QImage dark(20, 20, QImage::Format_RGB32);
    dark.fill(Qt::black);
    {
        plat::Canvas cv(&dark);
        DrawWuLine(cv, 1, 1, 15, 6, Rgb(255, 255, 255));
    }
    for (int x = 2; x <= 14; ++x)
        for (int y = 0; y < 19; ++y)
            EXPECT_EQ(plat::RedOf(Pixel(dark, x, y)), 255 - plat::RedOf(Pixel(img, x, y)));
}

// Centre (7, 8) and radius 6 give 7 + 6 = 13 and 7 - 6 = 1 across, 8 - 6 = 2 and 8 + 6 = 14 down.
// Only these four points are held to the exact colour; the rest of the circle may be blended.
TEST(WuLine, CircleTouchesTheFourAxisPointsExactly) {
    QImage img = White(20, 20);
    {
        plat::Canvas cv(&img);
        DrawWuCircle(cv, 7, 8, 6, Rgb(28, 81, 128));
    }
    for (auto [x, y] : {std::pair{13, 8}, {7, 2}, {1, 8}, {7, 14}})
        EXPECT_EQ(Pixel(img, x, y), Rgb(28, 81, 128));
}
