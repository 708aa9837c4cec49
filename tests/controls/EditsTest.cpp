// Edits and spin buttons: the price filter, the date entry filter, the image edit's mask, selection and
// states, the up-down halves and stepping, and the combo box button states.
#include "ControlTestUtil.h"
#include "controls/Xpcombobox.h"
#include "controls/Xpdatetimepicker.h"
#include "controls/Xpimgedit.h"
#include "controls/Xppriceedit.h"
#include "controls/Xpupdown.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace controls;
using namespace testutil;
using plat::Rgb;

// Sends keys and mouse events to the edit, spin and combo controls and checks the text, state and
// pixels that result. Key tests go through QTest or ask a filter function directly; mouse tests
// use the helpers that deliver events synchronously. Painted results come from RenderFace and are
// read by single pixel or by counting a colour. Controls made on a parent belong to it, and tests
// that depend on focus show the window and process events before they look.
TEST(PriceEdit, TakesDigitsAndOnePoint) {
    TXPPriceEdit e;
    QTest::keyClicks(&e, "1.5.");
    EXPECT_EQ(e.text(), "1.5");
    QTest::keyClicks(&e, "a ,7");
    EXPECT_EQ(e.text(), "1.57");
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), "1.5");
}

// The first minus comes with the caret behind "12" and is refused; at position 0 it is taken.
// AcceptChar is then asked directly, which shows the answer without changing the text. Setting the
// caret also drops the selection, so the same question gets the opposite answer.
TEST(PriceEdit, MinusOnlyAtTheVeryStartWithNothingSelected) {
    TXPPriceEdit e;
    QTest::keyClicks(&e, "12");
    QTest::keyClick(&e, Qt::Key_Minus);
    EXPECT_EQ(e.text(), "12");
    e.setCursorPosition(0);
    QTest::keyClicks(&e, "-");
    EXPECT_EQ(e.text(), "-12");
    e.selectAll();
    EXPECT_FALSE(e.AcceptChar(u'-'));
    e.setCursorPosition(0);
    EXPECT_TRUE(e.AcceptChar(u'-')); // a second minus at the start is not tested further
}

// The backspace character 8 passes although other control characters do not, since the edit still
// has to delete with it. Left then puts the caret between 2 and 3, so Delete removes the 3.
TEST(PriceEdit, ControlCharactersAreRefusedButEditingKeysWork) {
    TXPPriceEdit e;
    EXPECT_FALSE(e.AcceptChar(1));
    EXPECT_FALSE(e.AcceptChar(13));
    EXPECT_FALSE(e.AcceptChar(0x16));
    EXPECT_TRUE(e.AcceptChar(8));
    QTest::keyClicks(&e, "123");
    QTest::keyClick(&e, Qt::Key_Left);
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_EQ(e.text(), "12");
}

// A price word is replaced by what is typed, wherever the caret stands in it; Ctrl+A selects all, so that
// a price is replaced too; a number is edited where the caret is.
TEST(PriceEdit, APriceWordIsReplacedAndCtrlASelectsAll) {
    struct Case {
        const char* start;
        int caret; // -1: at the end
        bool selectAllFirst;
        const char* typed;
        const char* result;
    } cases[] = {
        {"对手价", -1, false, "81500", "81500"},  {"挂单价", 0, false, "7.5", "7.5"},
        {"最新价", 1, false, "-3", "-3"},         {"对手价", -1, false, "x", "对手价"},
        {"81500", -1, true, "81510", "81510"},  {"81500", 2, false, "9", "819500"},
        {"81500", -1, true, "x", "81500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.typed);
        TXPPriceEdit e;
        e.setText(QString::fromUtf8(c.start));
        // Turns -1 into the text's length in characters, which for the Chinese words is not their
        // length in UTF-8 bytes.
        e.setCursorPosition(c.caret < 0 ? e.text().size() : c.caret);
        // In this table a start text is a word exactly when its first character is no digit.
        EXPECT_EQ(e.ShowsWord(), !QString::fromUtf8(c.start).at(0).isDigit());
        if (c.selectAllFirst) {
            QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(e.selectedText(), e.text());
        }
        // Only the first accepted key replaces a word; the keys after it are added as usual, so
        // "81500" arrives complete. A refused key such as x must leave the word or the selection
        // as it was. With the caret at 2, typing 9 into 81500 gives 819500.
        QTest::keyClicks(&e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e.text().toStdString(), c.result);
    }
}

TEST(DateEntry, SeparatorsBecomeDashesAndOtherCharactersAreSwallowed) {
    TXPDateTimePicker box;
    QTest::keyClicks(box.Edit(), "2014/12/05");
    EXPECT_EQ(box.Text(), "2014-12-05");
    QTest::keyClicks(box.Edit(), "ab c");
    EXPECT_EQ(box.Text(), "2014-12-05");
    // FilterChar returns the character to insert, which may differ from the one typed, or 0 to
    // swallow it. Backspace, 8, comes back unchanged so that deleting works.
    struct Case {
        char16_t in, out;
    } cases[] = {{u'7', u'7'}, {u',', u'-'}, {u'.', u'-'}, {u'\\', u'-'},
                 {u'/', u'-'}, {u'x', 0},    {u' ', 0},    {8, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(DateEntryEdit::FilterChar(c.in), c.out);
}

TEST(DateEntry, KeysReachingTheBoxGoToTheEditAndFocusSelectsAll) {
    TXPDateTimePicker box;
    box.resize(100, 21);
    box.show();
    box.SetText("2020-01-01");
    box.setFocus();
    // Lets the pending show and focus events arrive before the selection is read.
    QApplication::processEvents();
    EXPECT_TRUE(box.Edit()->hasSelectedText());
    EXPECT_EQ(box.Edit()->selectedText(), "2020-01-01");
    // Sent to the box, not its edit. The text becomes just "1" because the forwarded key replaces
    // the selection made on focus.
    QTest::keyClicks(&box, "1");
    EXPECT_EQ(box.Text(), "1");
    // In a box of 100 by 21 this leaves 2 pixels at the left, top and bottom, and 100 - 2 - 88 =
    // 10 at the right.
    EXPECT_EQ(box.Edit()->geometry(), QRect(2, 2, 88, 17));
}

// Keys the edit does not take itself (shortcuts, a selection at the text's start) come back up to the
// box; they end there instead of going round between the box and its edit.
TEST(DateEntry, KeysTheEditLeavesEndAtTheBox) {
    QWidget window;
    auto* box = new TXPDateTimePicker(&window);
    window.show();
    box->SetText("2020-01-01");
    box->setFocus();
    QApplication::processEvents();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } cases[] = {{Qt::Key_A, Qt::ControlModifier},  {Qt::Key_C, Qt::ControlModifier},
                 {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Home, Qt::ShiftModifier},
                 {Qt::Key_F5, Qt::NoModifier},      {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        // Starts the cases alike, with no selection. At position 0, Shift+Left and Shift+Home have
        // nothing to select.
        box->Edit()->setCursorPosition(0);
        QTest::keyClick(box->Edit(), c.key, c.mods);
        // The same key enters by the other way, through the box, which hands it to the edit.
        // Either way must come to an end and leave the date untouched.
        QTest::keyClick(box, c.key, c.mods);
        EXPECT_EQ(box->Text(), "2020-01-01");
    }
}

// A key the edit does not take goes on to the box's parents once, and the edit acts on it once.
TEST(DateEntry, AKeyTheEditLeavesReachesTheParentsOnce) {
    QWidget window;
    auto* box = new TXPDateTimePicker(&window);
    window.show();
    box->SetText("2020-01-01");
    box->setFocus();
    QApplication::processEvents();
    // Counts key presses that climb as far as the window. Returning false lets them go on, so
    // watching does not alter their path, and a key that did not arrive reads as 0 from the map.
    struct Counter : QObject {
        std::map<int, int> keys;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++keys[static_cast<QKeyEvent*>(e)->key()];
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    int returns = 0;
    QObject::connect(box->Edit(), &QLineEdit::returnPressed, [&] { ++returns; });
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Up, Qt::Key_F5}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // Goes to whichever widget holds the focus, as a real key would, so the test does not
        // depend on whether that is the box or its edit.
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(counter.keys[key], 1);
    }
    // Return both acts in the edit and travels on to the parents. A key handed to the edit a
    // second time on its way would make this 2.
    EXPECT_EQ(returns, 1);
}

namespace {

// The parent owns the edit. The list is declared later and so is destroyed first, while the edit
// still exists; the edit therefore has to cope with a list that goes away before it.
struct ImgEditFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(255, 255, 255))};
    TXPImgEdit* edit = new TXPImgEdit(parent.get());
    TCustomImageList list{120, 22};
    void SetUp() override {
        // The pictures get the indices 0 to 3 in this order, which the setters below rely on. Each
        // is one flat colour, so a single pixel tells which is shown. The list itself is not
        // attached here; tests that want pictures call SetImages.
        for (QColor c :
             {QColor(200, 200, 200), QColor(0, 200, 0), QColor(150, 150, 150), QColor(250, 250, 200)}) {
            QImage img(120, 22, QImage::Format_RGB32);
            img.fill(c);
            list.Add(img);
        }
        edit->setGeometry(0, 0, 120, 22);
        edit->SetImageNormal(0);
        edit->SetImageHover(1);
        edit->SetImageDisable(2);
        edit->SetImageEditting(3);
    }
};

// Counts exact matches only, so smoothed edges of letters are left out. Tests on text therefore
// ask for a few pixels rather than a fixed number.
int CountColour(const QImage& img, plat::Color c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (Pixel(img, x, y) == c) ++n;
    return n;
}

} // namespace

// The list is left unattached on purpose. All 120 * 22 = 2640 pixels must show the parent's white,
// so not even the text is painted.
TEST_F(ImgEditFixture, WithoutPicturesNothingIsShown) {
    edit->setText("abc");
    QImage img = RenderFace(edit);
    EXPECT_EQ(CountColour(img, Rgb(255, 255, 255)), 120 * 22);
}

TEST_F(ImgEditFixture, PasswordCharMasksTheTextAndItsSelection) {
    edit->SetImages(&list);
    edit->setText("abc");
    edit->SetPasswordChar('*');
    EXPECT_EQ(edit->DisplayText(), "***");
    edit->SetHighlightBKColor(Rgb(255, 0, 0));
    // Selects two characters from index 1, so the highlight has to start behind the first star.
    edit->setSelection(1, 2);
    QImage img = RenderFace(edit);
    EXPECT_GT(CountColour(img, Rgb(255, 0, 0)), 10);
    // The highlight starts after one star.
    int firstRed = 999;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 22; ++y)
            if (Pixel(img, x, y) == Rgb(255, 0, 0)) firstRed = std::min(firstRed, x);
    // Measures a star in the edit's own font. The highlight is expected at 2 pixels plus that
    // width, which ties it to the mask and not to the width of the hidden letter.
    plat::Font f = plat::FontFromQFont(edit->font());
    QImage scratch(10, 10, QImage::Format_RGB32);
    plat::Canvas c(&scratch);
    c.SelectFont(f);
    EXPECT_EQ(firstRed, 2 + c.GetTextExtent("*").cx);
}

TEST_F(ImgEditFixture, MaskedTextCannotBeCopied) {
    edit->setText("secret");
    edit->SetPasswordChar('*');
    edit->selectAll();
    // A known text is put in first, so that a copy or a cut would show up as a change of the
    // clipboard.
    QApplication::clipboard()->setText("before");
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "secret");
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(ImgEditFixture, StatePicturesFollowHoverFocusAndEnable) {
    edit->SetImages(&list);
    // The point (100, 2) is used throughout because it lies far from the left, where text would
    // start, and so shows the bare picture.
    EXPECT_EQ(Pixel(RenderFace(edit), 100, 2), Rgb(200, 200, 200));
    Move(edit, 5, 5);
    EXPECT_TRUE(edit->Hovering());
    EXPECT_EQ(Pixel(RenderFace(edit), 100, 2), Rgb(0, 200, 0));
    int enters = 0, exits = 0;
    edit->OnEnter = [&](TXPImgEdit*) { ++enters; };
    edit->OnExit = [&](TXPImgEdit*) { ++exits; };
    // A widget gets the focus only in a shown window, so the parent has to be visible before
    // setFocus.
    parent->show();
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(edit->Editting());
    EXPECT_EQ(enters, 1);
    // No Leave has been sent since the move, yet the editing picture is expected: it goes before
    // the hover picture.
    EXPECT_EQ(Pixel(RenderFace(edit), 100, 2), Rgb(250, 250, 200));
    edit->setText("abc");
    edit->selectAll();
    edit->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(edit->hasSelectedText());
    edit->setEnabled(false);
    Leave(edit);
    EXPECT_EQ(Pixel(RenderFace(edit), 100, 2), Rgb(150, 150, 150));
}

TEST_F(ImgEditFixture, DisabledTextIsGreyAndOffsetsCanHideTheText) {
    edit->SetImages(&list);
    edit->setText("WWWW");
    edit->setEnabled(false);
    EXPECT_GT(CountColour(RenderFace(edit), Rgb(161, 161, 146)), 5);
    // An offset of 200 lies beyond the width of 120, so the text falls outside and the disabled
    // picture fills all the pixels.
    edit->SetClientRectLeft(200);
    QImage img = RenderFace(edit);
    EXPECT_EQ(CountColour(img, Rgb(161, 161, 146)), 0);
    EXPECT_EQ(CountColour(img, Rgb(150, 150, 150)), 120 * 22);
}

TEST_F(ImgEditFixture, AVanishedImageListIsForgotten) {
    auto own = std::make_unique<TCustomImageList>(120, 22);
    edit->SetImages(own.get());
    // Destroys the list while the edit still refers to it. The edit must then report no list, and
    // the painting that follows must get by without one.
    own.reset();
    EXPECT_EQ(edit->Images(), nullptr);
    RenderFace(edit);
}

namespace {

// The up-down gets its geometry before its buddy, and so keeps this place instead of moving to the
// edit's edge. Both belong to the parent.
struct UpDownFixture : ::testing::Test {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(255, 255, 255))};
    QLineEdit* edit = new QLineEdit(parent.get());
    TXPUpDown* ud = new TXPUpDown(parent.get());
    void SetUp() override {
        ud->setGeometry(80, 0, 16, 21);
        ud->SetAssociate(edit);
    }
};

} // namespace

// States 3 and 4 are the upper and lower half under the pointer, 1 is the upper half pressed and 0
// is neither. Of the 21 rows, 0 to 9 are the upper half and 11 to 20 the lower. Lighting one half
// must leave the other in its normal colour.
TEST_F(UpDownFixture, HalvesLightHotAndPressedAndTheOddMiddleLineNeither) {
    Move(ud, 5, 3);
    EXPECT_EQ(ud->State(), 3);
    QImage img = RenderFace(ud);
    EXPECT_EQ(Pixel(img, 2, 3), Rgb(221, 239, 253));
    EXPECT_EQ(Pixel(img, 2, 18), Rgb(183, 207, 251));
    Move(ud, 5, 17);
    EXPECT_EQ(ud->State(), 4);
    Move(ud, 5, 10); // 21 rows: row 10 belongs to no half
    EXPECT_EQ(ud->State(), 0);
    // A move with the button held is enough for the pressed state; no press event is sent before
    // it.
    Move(ud, 5, 3, Qt::LeftButton);
    EXPECT_EQ(ud->State(), 1);
    EXPECT_EQ(Pixel(RenderFace(ud), 2, 3), Rgb(138, 165, 244));
    Leave(ud);
    EXPECT_EQ(ud->State(), 0);
}

// An up-down nobody placed sits at its buddy's right edge, as high as the buddy; a placed one stays.
TEST(UpDownPlacement, UnplacedJoinsItsEditPlacedStays) {
    std::unique_ptr<QWidget> parent{MakeParent(QColor(255, 255, 255))};
    auto* edit = new QLineEdit(parent.get());
    edit->setGeometry(160, 42, 40, 20);
    auto* loose = new TXPUpDown(parent.get());
    loose->SetAssociate(edit);
    // The edit's right edge is 160 + 40 = 200; top and height come from the edit, while the
    // up-down is 16 wide.
    EXPECT_EQ(loose->geometry(), QRect(200, 42, 16, 20));
    auto* placed = new TXPUpDown(parent.get());
    placed->setGeometry(300, 10, 16, 21);
    placed->SetAssociate(edit);
    EXPECT_EQ(placed->geometry(), QRect(300, 10, 16, 21));
}

TEST_F(UpDownFixture, ArrowsAndFrameAreDrawn) {
    QImage img = RenderFace(ud);
    // Gives cx = 7, ya = 5 and yb = 15. The upper tip is at (7, 4) and its left arm at (4, 7),
    // with background at (7, 7), so the arrow is open below. The lower tip mirrors the upper one
    // at 20 - 4 = 16.
    int cx = 15 >> 1, ya = 21 >> 2, yb = 21 - ya - 1;
    EXPECT_EQ(Pixel(img, cx, ya - 1), Rgb(77, 97, 133));
    EXPECT_EQ(Pixel(img, cx - 3, ya + 2), Rgb(77, 97, 133));
    EXPECT_EQ(Pixel(img, cx, ya + 2), Rgb(183, 207, 251));
    EXPECT_EQ(Pixel(img, cx, yb + 1), Rgb(77, 97, 133));
    EXPECT_EQ(Pixel(img, 15, 5), Rgb(127, 157, 185));
    EXPECT_EQ(Pixel(img, 0, 5), Rgb(183, 207, 251)); // open towards the edit
}

TEST_F(UpDownFixture, PressesAndArrowKeysStepThePosition) {
    ud->Min = 0;
    ud->Max = 3;
    ud->Increment = 2;
    ud->SetPosition(0);
    Press(ud, 5, 3);
    Release(ud, 5, 3);
    EXPECT_EQ(ud->Position(), 2);
    EXPECT_EQ(edit->text(), "2");
    EXPECT_EQ(ud->State(), 3);
    Press(ud, 5, 3);
    Release(ud, 5, 3);
    EXPECT_EQ(ud->Position(), 3); // clamped at Max
    ud->Wrap = true;
    // From 3, stepping up with Wrap on lands on Min, not on some remainder of the step: 3 + 2 = 5
    // becomes 0.
    ud->Step(true);
    EXPECT_EQ(ud->Position(), 0);
    // The key goes to the edit, yet it moves the up-down. From 0 downwards it wraps to Max.
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(ud->Position(), 3);
    Press(ud, 5, 18);
    // Releasing outside does not take the step back: 3 - 2 = 1 stays, and only the highlight goes.
    Release(ud, 100, 100);
    EXPECT_EQ(ud->Position(), 1);
    EXPECT_EQ(ud->State(), 0); // released outside
}

TEST_F(UpDownFixture, OnChangingExCanRefuseAStep) {
    ud->SetPosition(5);
    // The handler sees the proposed position before it is set. Going from 5 to 6 is allowed; the
    // second step would pass 6 and is refused, so the position stays.
    ud->OnChangingEx = [](TXPUpDown*, bool& allow, int next, TUpDownDirection) { allow = next <= 6; };
    ud->Step(true);
    ud->Step(true);
    EXPECT_EQ(ud->Position(), 6);
}

TEST_F(UpDownFixture, ThousandsSeparatorsInTheEdit) {
    ud->Max = 100000;
    ud->SetPosition(12345);
    EXPECT_EQ(edit->text(), "12,345");
    // Grouping was on without being asked for. After switching it off, a new position is set so
    // that the text is written again.
    ud->Thousands = false;
    ud->SetPosition(12346);
    EXPECT_EQ(edit->text(), "12346");
}

TEST(ComboBox, ButtonStatesFollowThePointer) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(255, 255, 255)));
    auto* cb = new TXPComboBox(parent.get());
    cb->addItems({"one", "two"});
    cb->setGeometry(0, 0, 120, 21);
    plat::Rect b = cb->ButtonRect();
    // A point just inside the button's left edge, clear of the arrow, so that it shows the
    // background colour of the state.
    int x = b.left + 3, y = 3;
    EXPECT_EQ(Pixel(RenderFace(cb), x, y), Rgb(183, 207, 251));
    Move(cb, 5, 5);
    EXPECT_EQ(cb->ButtonState(), 2);
    EXPECT_EQ(Pixel(RenderFace(cb), x, y), Rgb(221, 239, 253));
    Move(cb, 5, 5, Qt::LeftButton);
    EXPECT_EQ(cb->ButtonState(), 1);
    EXPECT_EQ(Pixel(RenderFace(cb), x, y), Rgb(138, 165, 244));
    // x = 500 is far outside the box of 120, so the state falls back to 0 instead of returning to
    // the hover state 2.
    cb->OnLButtonUp(500, 5);
    EXPECT_EQ(cb->ButtonState(), 0);
    Leave(cb);
    EXPECT_EQ(Pixel(RenderFace(cb), 0, 10), Rgb(127, 157, 185));
}
