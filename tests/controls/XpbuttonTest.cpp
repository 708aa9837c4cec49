// Push button: the five looks pixel by pixel, the frame following the parent, hover, press, focus,
// double click, pictures and small heights.
#include "controls/Xpbutton.h"
#include "ControlTestUtil.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace controls;
using namespace testutil;
using plat::Rgb;

namespace {

// Drives a push button with synthetic mouse, key, focus and property changes, renders it to an
// image and checks pixels, state flags, signals and handler calls. Each test gets a new parent and
// button; the parent owns the button, so the raw pointer must not be deleted, and it is declared
// first because the button's initializer uses it. Coordinates assume the 75 by 25 size from SetUp
// unless a test resizes, so the last pixel is (74, 24).
struct ButtonFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(236, 233, 216))};
    TXPButton* button = new TXPButton("OK", parent.get());
    void SetUp() override { button->setGeometry(10, 10, 75, 25); }
    QImage Face() { return RenderFace(button); }
};

} // namespace

TEST_F(ButtonFixture, NormalLookHasWhiteTopAndTintedBottomOfTheGradient) {
    QImage img = Face();
    EXPECT_EQ(button->CurrentLook(), XPLook::Normal);
    EXPECT_EQ(Pixel(img, 10, 2), Rgb(255, 255, 255));
    EXPECT_EQ(Pixel(img, 10, 19), Rgb(240, 240, 234));
    EXPECT_EQ(Pixel(img, 10, 1), Rgb(0, 60, 116)); // border
    EXPECT_EQ(Pixel(img, 2, 2), Rgb(85, 125, 162));
    EXPECT_EQ(Pixel(img, 75 - 3, 25 - 3), Rgb(72, 110, 144));
    EXPECT_EQ(Pixel(img, 0, 0), Rgb(236, 233, 216)); // parent colour in the corner
}

TEST_F(ButtonFixture, FrameShadowAndLightFollowTheParentColour) {
    struct Case {
        QColor parent;
        // Shadow and light are the parent's channels moved by fixed steps: 236, 233, 216 less 12,
        // 14, 15 gives 224, 219, 201, and plus 14, 16, 29 gives 250, 249, 245. Black shows the
        // shadow stopping at 0, and white shows the light stopping at 254, not 255.
        plat::Color d, l;
    } cases[] = {
        {QColor(236, 233, 216), Rgb(224, 219, 201), Rgb(250, 249, 245)},
        {QColor(0, 0, 0), Rgb(0, 0, 0), Rgb(14, 16, 29)},
        {QColor(255, 255, 255), Rgb(243, 241, 240), Rgb(254, 254, 254)},
    };
    for (const Case& c : cases) {
        QPalette pal = parent->palette();
        pal.setColor(QPalette::Window, c.parent);
        parent->setPalette(pal);
        QImage img = Face();
        EXPECT_EQ(Pixel(img, 5, 0), c.d);
        EXPECT_EQ(Pixel(img, 0, 5), c.d);
        EXPECT_EQ(Pixel(img, 1, 1), c.d);
        EXPECT_EQ(Pixel(img, 5, 24), c.l);
        EXPECT_EQ(Pixel(img, 74, 5), c.l);
        EXPECT_EQ(Pixel(img, 73, 23), c.l);
    }
}

TEST_F(ButtonFixture, DefaultLookShowsTheBlueRing) {
    button->setDefault(true);
    QImage img = Face();
    EXPECT_EQ(button->CurrentLook(), XPLook::Default);
    EXPECT_EQ(Pixel(img, 10, 3), Rgb(188, 212, 246));
    EXPECT_EQ(Pixel(img, 10, 21), Rgb(137, 173, 228));
    EXPECT_EQ(Pixel(img, 2, 10), Pixel(img, 3, 10)); // ring two pixels wide at the sides
    EXPECT_EQ(Pixel(img, 10, 2), Rgb(206, 231, 255));
    EXPECT_EQ(Pixel(img, 2, 2), Rgb(39, 77, 133));
}

TEST_F(ButtonFixture, HoverShowsTheOrangeRingAndLeaveClearsIt) {
    button->setDefault(true);
    Move(button, 5, 5);
    EXPECT_EQ(button->FMouseOver(), 1u);
    QImage img = Face();
    EXPECT_EQ(button->CurrentLook(), XPLook::Hot); // hover wins over default
    EXPECT_EQ(Pixel(img, 10, 3), Rgb(253, 216, 137));
    EXPECT_EQ(Pixel(img, 10, 21), Rgb(248, 178, 48));
    EXPECT_EQ(Pixel(img, 10, 22), Rgb(229, 151, 0));
    Leave(button); // no further move needed
    EXPECT_EQ(button->FMouseOver(), 0u);
    // Default was set before the hover and stays set, so clearing the hover must bring back the
    // default look, not the normal one.
    EXPECT_EQ(button->CurrentLook(), XPLook::Default);
}

TEST_F(ButtonFixture, PressedLookDarkensDownwardsAndFollowsThePointer) {
    Move(button, 5, 5);
    Press(button, 5, 5);
    EXPECT_EQ(button->FMouseDown(), 1u);
    QImage img = Face();
    EXPECT_EQ(Pixel(img, 10, 4), Rgb(229, 228, 221));
    EXPECT_EQ(Pixel(img, 10, 20), Rgb(224, 224, 215));
    EXPECT_EQ(Pixel(img, 10, 2), Rgb(209, 204, 193));
    EXPECT_EQ(Pixel(img, 2, 2), Rgb(70, 109, 142));
    // Column 100 lies outside the 75 pixel width while the left button is still held, so the flag
    // means held and inside, not merely held.
    Move(button, 100, 5, Qt::LeftButton); // dragged out
    EXPECT_EQ(button->FMouseDown(), 0u);
    Move(button, 5, 5, Qt::LeftButton); // and back in
    EXPECT_EQ(button->FMouseDown(), 1u);
    Release(button, 5, 5);
    EXPECT_EQ(button->FMouseDown(), 0u);
}

TEST_F(ButtonFixture, EnteringWithTheButtonHeldShowsPressedAtOnce) {
    // No press event is sent; the held button is known only from the button state carried by the
    // move.
    Move(button, 3, 3, Qt::LeftButton);
    EXPECT_EQ(button->CurrentLook(), XPLook::Pressed);
}

TEST_F(ButtonFixture, DisabledLookIsFlatGrey) {
    button->setEnabled(false);
    QImage img = Face();
    EXPECT_EQ(Pixel(img, 30, 12), Rgb(245, 244, 234));
    EXPECT_EQ(Pixel(img, 10, 1), Rgb(201, 199, 186));
    EXPECT_EQ(Pixel(img, 2, 2), Rgb(216, 214, 202));
    EXPECT_EQ(Pixel(img, 5, 0), Rgb(236, 233, 216)); // no outer shadow
}

TEST_F(ButtonFixture, FocusShowsTheDottedRectangleAndCallsOnEnterAndOnExit) {
    int enters = 0, exits = 0;
    button->OnEnter = [&](TXPButton*) { ++enters; };
    button->OnExit = [&](TXPButton*) { ++exits; };
    QImage before = Face();
    // Qt gives keyboard focus only to a visible widget, so the parent must be shown before
    // setFocus.
    parent->show();
    button->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(button->FFocused(), 1u);
    EXPECT_EQ(enters, 1);
    QImage after = Face();
    // The focus rectangle inverts every other pixel of (3, 3, W-3, H-3).
    plat::Color b = Pixel(before, 3, 3), a = Pixel(after, 3, 3);
    // Inversion takes each channel from 255, so 240 would become 15.
    EXPECT_EQ(a, Rgb(255 - plat::RedOf(b), 255 - plat::GreenOf(b), 255 - plat::BlueOf(b)));
    EXPECT_EQ(Pixel(after, 10, 2), Pixel(before, 10, 2));
    button->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(exits, 1);
}

TEST_F(ButtonFixture, PressWithoutFocusCallsOnEnterDuringThePaint) {
    int enters = 0;
    button->OnEnter = [&](TXPButton*) { ++enters; };
    // With NoFocus a click cannot move the keyboard focus here, so the single OnEnter call has to
    // come from elsewhere; the count is read only after a render.
    button->setFocusPolicy(Qt::NoFocus);
    Move(button, 5, 5);
    Press(button, 5, 5);
    Face();
    EXPECT_EQ(enters, 1);
}

TEST_F(ButtonFixture, DoubleClickGivesTwoClicks) {
    QSignalSpy clicks(button, &QPushButton::clicked);
    Press(button, 5, 5);
    Release(button, 5, 5);
    // Qt reports the second press of a double click as a double-click event, so this stands in for
    // that press and the next release must complete the second click.
    DoubleClick(button, 5, 5);
    Release(button, 5, 5);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(ButtonFixture, KeyboardSpaceClicks) {
    QSignalSpy clicks(button, &QPushButton::clicked);
    parent->show();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonFixture, CaptionHandlerGetsTheInnerRectangleAndIsSkippedWhenTooSmall) {
    plat::Rect got{};
    int calls = 0;
    button->OnDrawCaption = [&](TXPButton*, plat::Canvas&, plat::Rect* r) {
        got = *r;
        ++calls;
    };
    Face();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.left, 4);
    EXPECT_EQ(got.right, 71);
    EXPECT_EQ(got.bottom, 21);
    // The rectangle is inset by 4 at the left, right and bottom: 75 - 4 = 71 and 25 - 4 = 21. At
    // width 8 it would run from 4 to 8 - 4 = 4, which is empty, so the handler must not be called
    // again.
    button->resize(8, 25);
    Face();
    EXPECT_EQ(calls, 1);
}

TEST_F(ButtonFixture, SmallHeightsPaintWithoutDividingByZero) {
    for (int h : {1, 5, 7, 8, 9, 10, 11}) {
        button->resize(40, h);
        for (bool def : {false, true}) {
            button->setDefault(def);
            QImage img = Face();
            EXPECT_EQ(img.height(), h);
        }
        // Row 0 is the only row at height 1, so this point is inside the button at each height
        // tried. Release and leave then clear press and hover before the next height.
        Move(button, 1, 0);
        Face();
        Press(button, 1, 0);
        Face();
        Release(button, 1, 0);
        Leave(button);
    }
}

TEST_F(ButtonFixture, PicturesReplaceTheLookAndAVanishedListIsDropped) {
    auto list = std::make_unique<TCustomImageList>(75, 25);
    QImage red(75, 25, QImage::Format_RGB32), green(75, 25, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    green.fill(QColor(0, 255, 0));
    list->Add(red);
    list->Add(green);
    button->SetImages(list.get());
    button->SetImageHover(1);
    EXPECT_EQ(Pixel(Face(), 10, 10), Rgb(255, 0, 0));
    Move(button, 5, 5);
    EXPECT_EQ(Pixel(Face(), 10, 10), Rgb(0, 255, 0));
    // The test owns the list, and destroying it while the button still uses it must leave the
    // button with null, not a dangling pointer. The mouse is still over the button, hence the hot
    // look below.
    list.reset();
    EXPECT_EQ(button->Images(), nullptr);
    EXPECT_EQ(Pixel(Face(), 10, 3), Rgb(253, 216, 137)); // built-in hot look again
}

TEST_F(ButtonFixture, LongCaptionEndsInAnEllipsisAndDisabledTextIsGrey) {
    button->setText("");
    // This captionless image is the baseline: columns 71 to 74 of the captioned one must match it,
    // while a dark pixel in columns 60 to 70 shows that the text reaches the right end.
    QImage empty = Face();
    button->setText("A caption much too long for the button");
    QImage full = Face();
    bool nearEnd = false;
    for (int y = 4; y < 21; ++y) {
        for (int x = 60; x < 71; ++x)
            if (qGray(full.pixel(x, y)) < 100) nearEnd = true;
        for (int x = 71; x < 75; ++x)
            EXPECT_EQ(Pixel(full, x, y), Pixel(empty, x, y)); // cut inside the rectangle
    }
    EXPECT_TRUE(nearEnd);
    button->setText("WWW");
    button->setEnabled(false);
    QImage img = Face();
    int grey = 0;
    for (int y = 4; y < 21; ++y)
        for (int x = 4; x < 71; ++x)
            if (Pixel(img, x, y) == Rgb(161, 161, 146)) ++grey;
    EXPECT_GT(grey, 5);
}
