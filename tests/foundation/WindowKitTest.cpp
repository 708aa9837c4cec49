// Window kit of the base library: tool tip sizing, lines and hiding; DIB bitmap layout and pixels;
// the anti-aliased line; skinned menu frames; the menu bar's layout, hot tracking, pop-up ids,
// frame commands and painting.
#include "foundation/ColumnMenu.h"
#include "foundation/EDibBitmap.h"
#include "foundation/EMenuBar.h"
#include "foundation/EToolTip.h"
#include "foundation/SkinMenu.h"
#include "platform/Messages.h"
#include "platform/Window.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using plat::Rgb;

namespace {

// A visible top-level parent window for raw child windows.
struct Host {
    // The widget has no parent, so Host owns it. Each tool tip test declares Host before the tip,
    // so the tip is destroyed first, while its parent window still exists.
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    plat::WndHandle wnd = 0;
    Host(int w = 400, int h = 300) {
        widget->resize(w, h);
        widget->show();
        // The handle is taken after the resize and show, so a tip built on it starts with a parent
        // that is already visible.
        wnd = plat::AttachWidget(widget.get());
    }
};

// Renders the widget through QWidget::grab rather than reading the screen, so whatever overlaps
// the window does not matter. The fixed RGB32 format gives the pixel checks one layout whatever
// the pixmap used.
QImage Grab(plat::WndHandle wnd) {
    QWidget* w = plat::GetWidget(wnd);
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Rebuilds the pixel from its three channels, so the alpha byte that QRgb carries does not enter
// comparisons with plat::Color.
plat::Color Px(const QImage& img, int x, int y) {
    QRgb v = img.pixel(x, y);
    return Rgb(qRed(v), qGreen(v), qBlue(v));
}

} // namespace

// The height is the number of lines times the line height, plus 5. An empty line in the middle
// counts, so "Hello", a blank line and "World" make three, while a line break at the very end
// opens no further line.
TEST(EToolTip, SizeIsTheTextPlusFiveAndLinesAreCounted) {
    Host host;
    EToolTip tip(host.wnd);
    plat::Size one = tip.SetText("Hello");
    EXPECT_FALSE(tip.IsMultiLine());
    EXPECT_GT(one.cx, 5);
    EXPECT_EQ(one.cy, tip.GetLineHeight() + 5);
    plat::Size three = tip.SetText("Hello\r\n\r\nWorld");
    EXPECT_TRUE(tip.IsMultiLine());
    EXPECT_EQ(three.cy, 3 * tip.GetLineHeight() + 5);
    plat::Size two = tip.SetText("Hello\r\nWorld\r\n");
    EXPECT_EQ(two.cy, 2 * tip.GetLineHeight() + 5);
    // Empty text is measured as width 0 but is not stored: GetText still returns the text set
    // before it.
    plat::Size none = tip.SetText("");
    EXPECT_EQ(none.cx, 0);
    EXPECT_STREQ(tip.GetText(), "Hello\r\nWorld\r\n");
}

// A line ends at LF with or without CR before it: the drawn lines' tip (kind, then price) and the
// ex-rights tip (CR LF) break alike.
TEST(EToolTip, LinesEndAtLineFeedsWithOrWithoutCarriageReturns) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // The third case holds both edge rules at once: the blank line between a and b is kept as an
    // empty string, while the final line feed adds nothing, which gives three lines and not four.
    const std::vector<Case> cases = {
        {"两点线段\n82536", {"两点线段", "82536"}},
        {"a\r\nb\r\nc", {"a", "b", "c"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"one", {"one"}},
    };
    Host host;
    EToolTip tip(host.wnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The static splitter and the measuring in SetText are checked against the same expected
        // list, so a change to how lines are split must keep both in step or the tip's height no
        // longer fits its lines.
        EXPECT_EQ(EToolTip::Lines(c.text), c.lines);
        const plat::Size s = tip.SetText(c.text);
        EXPECT_EQ(tip.IsMultiLine(), c.lines.size() > 1);
        EXPECT_EQ(s.cy, static_cast<int>(c.lines.size()) * tip.GetLineHeight() + 5);
    }
}

TEST(EToolTip, LongTextIsCutTo1023Characters) {
    Host host;
    EToolTip tip(host.wnd);
    // Each x is one byte, so the 1023 that strlen reports is both the number of bytes and the
    // number of characters. The rest of the 2000 is dropped without an error.
    std::string t(2000, 'x');
    tip.SetText(t.c_str());
    EXPECT_EQ(std::strlen(tip.GetText()), 1023u);
}

TEST(EToolTip, ShowsAYellowBoxWithBlackBorderAndHidesOnMouseMove) {
    Host host;
    EToolTip tip(host.wnd);
    tip.Show(plat::Point{10, 20}, "Tip text");
    // Lets the window work caused by Show run before visibility, size and pixels are looked at.
    plat::ProcessPendingMessages();
    ASSERT_TRUE(plat::IsWindowVisible(tip.GetHandle()));
    plat::Rect r;
    plat::GetClientRect(tip.GetHandle(), &r);
    QImage img = Grab(tip.GetHandle());
    EXPECT_EQ(Px(img, 0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(Px(img, r.right - 1, r.bottom - 1), Rgb(0, 0, 0));
    EXPECT_EQ(Px(img, 1, 1), Rgb(255, 255, 231));
    EXPECT_EQ(Px(img, 2, 2), Rgb(255, 255, 231));
    // The search for text covers only the inside of the box, because the black border would count
    // as dark too. If no text is drawn, both values stay at 1000 and the upper limit on firstDarkX
    // fails the test.
    int firstDarkX = 1000, firstDarkY = 1000;
    for (int y = 1; y < r.bottom - 1; ++y)
        for (int x = 1; x < r.right - 1; ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                firstDarkX = std::min(firstDarkX, x);
                firstDarkY = std::min(firstDarkY, y);
            }
    EXPECT_GE(firstDarkX, 2); // the text starts 3 pixels in (a glyph may overhang its cell by one)
    EXPECT_GE(firstDarkY, 3);
    EXPECT_LT(firstDarkX, 8);
    plat::SendMessage(tip.GetHandle(), plat::WM_MOUSEMOVE, 0, plat::MakeLParam(2, 2));
    EXPECT_FALSE(plat::IsWindowVisible(tip.GetHandle()));
    // The mouse move above has already hidden the tip, so it is shown again first. Otherwise the
    // check after the null text would pass without the null text having done anything.
    tip.Show(plat::Point{0, 0}, "x");
    tip.Show(plat::Point{0, 0}, nullptr);
    EXPECT_FALSE(plat::IsWindowVisible(tip.GetHandle()));
}

TEST(EDibBitmap, StrideSizeAndBottomUpLayout) {
    EDibBitmap bmp;
    ASSERT_TRUE(bmp.Create(nullptr, 3, 4));
    // Three pixels of three bytes are 9 bytes, and rows are padded to a multiple of four, which
    // gives 12. Four such rows make the 48 bytes of DataSize.
    EXPECT_EQ(bmp.Stride(), 12);
    EXPECT_EQ(bmp.DataSize(), 48);
    bmp.SetPixel(1, 0, Rgb(10, 20, 30));
    // The top row is stored last: y = 0 starts at 3 * 12 = 36, and x = 1 adds three bytes, so the
    // pixel is at 39. Its bytes run blue, green, red.
    const uint8_t* p = bmp.Bits() + (4 - 0 - 1) * 12 + 3;
    EXPECT_EQ(p[0], 30); // blue first
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(bmp.GetPixel(1, 0), Rgb(10, 20, 30));
    ASSERT_TRUE(bmp.Create(nullptr, 3, 4)); // same size keeps the pixels
    EXPECT_EQ(bmp.GetPixel(1, 0), Rgb(10, 20, 30));
    // A size of zero is not refused but raised to one pixel each way, so a successful Create
    // always leaves something to draw on.
    ASSERT_TRUE(bmp.Create(nullptr, 0, 0));
    EXPECT_EQ(bmp.Width(), 1);
    EXPECT_EQ(bmp.Height(), 1);
}

// The pixels are one content whichever way they are reached: rows written through Bits() show in the next
// selection and copy, what a selection draws shows in Bits() and GetPixel, pixel writes in both.
TEST(EDibBitmap, BitsSelectionsPixelsAndCopiesShowOneContent) {
    EDibBitmap bmp;
    ASSERT_TRUE(bmp.Create(nullptr, 5, 3));
    // With five pixels a row takes 15 bytes and is padded to 16. The bottom row y = 2 comes first
    // in memory, so the red byte of (4, 2) is at 0 * 16 + 12 + 2 = 14.
    uint8_t* rows = bmp.Bits();
    rows[(3 - 1 - 2) * bmp.Stride() + 3 * 4 + 2] = 200; // red of (4, 2)
    EXPECT_EQ(bmp.GetPixel(4, 2), Rgb(200, 0, 0));
    plat::Canvas* dc = bmp.Select();
    ASSERT_NE(dc, nullptr);
    dc->FillRect({0, 0, 2, 1}, Rgb(1, 2, 3));
    // Each Select needs its own Deselect. After the first Deselect below, the outer selection is
    // still active, and that is the state in which the next SetPixel is tried.
    EXPECT_EQ(bmp.Select(), dc) << "a nested selection shares the surface";
    bmp.Deselect();
    bmp.SetPixel(2, 1, Rgb(7, 8, 9)); // while selected
    bmp.Deselect();
    EXPECT_EQ(bmp.GetPixel(1, 0), Rgb(1, 2, 3));
    EXPECT_EQ(bmp.GetPixel(2, 1), Rgb(7, 8, 9));
    EXPECT_EQ(bmp.GetPixel(4, 2), Rgb(200, 0, 0)) << "kept through the selection";
    // The pointer is fetched again after the selections instead of reusing the earlier one. Blue
    // of (1, 0) is then at 2 * 16 + 3 = 35 and red of (2, 1) at 1 * 16 + 6 + 2 = 24.
    rows = bmp.Bits();
    EXPECT_EQ(rows[(3 - 1 - 0) * bmp.Stride() + 3 * 1], 3); // blue of (1, 0)
    EXPECT_EQ(rows[(3 - 1 - 1) * bmp.Stride() + 3 * 2 + 2], 7);
    QImage target(5, 3, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The canvas lives in its own block so that it is gone, and its painting on the image
        // finished, before the image's pixels are read.
        plat::Canvas out(&target);
        bmp.Draw(out, 0, 0);
    }
    EXPECT_EQ(target.pixel(1, 0), qRgb(1, 2, 3));
    EXPECT_EQ(target.pixel(4, 2), qRgb(200, 0, 0));
    // This pixel was never written, so it shows that a new bitmap starts black and that Draw
    // copies untouched pixels over the white target as well.
    EXPECT_EQ(target.pixel(3, 1), qRgb(0, 0, 0));
    // Columns need a range check of their own. Without one, (5, 0) would begin at 2 * 16 + 15 =
    // 47, the last of the 48 bytes, and run past the end.
    bmp.SetPixel(5, 0, Rgb(9, 9, 9)); // beyond the row: nothing
    EXPECT_EQ(bmp.GetPixel(0, 1), Rgb(0, 0, 0));
}

// Without a bitmap, or with a row above or below it, a pixel write does nothing and a read gives
// 0. Callers may therefore draw partly outside without clipping first.
TEST(EDibBitmap, OutsideAndMissingBitmapsAreSafe) {
    EDibBitmap bmp;
    bmp.SetPixel(0, 0, Rgb(1, 2, 3));
    EXPECT_EQ(bmp.GetPixel(0, 0), 0u);
    bmp.Create(nullptr, 4, 4);
    bmp.SetPixel(0, 10, Rgb(1, 2, 3));
    bmp.SetPixel(0, -1, Rgb(1, 2, 3));
    EXPECT_EQ(bmp.GetPixel(0, 10), 0u);
    bmp.Free();
    EXPECT_FALSE(bmp.HasBitmap());
}

// The dots sit on odd columns whatever the start is, so lines with different starts stay in step.
// From 2 or from 3 the first dot is at 3, and the end 7 is left out although it is odd.
TEST(EDibBitmap, DottedLineSetsOddColumns) {
    for (int from : {2, 3}) {
        EDibBitmap bmp;
        bmp.Create(nullptr, 10, 2);
        bmp.DrawDottedHLine(from, 7, 1, Rgb(255, 0, 0));
        std::vector<int> set;
        for (int x = 0; x < 10; ++x)
            if (bmp.GetPixel(x, 1) == Rgb(255, 0, 0)) set.push_back(x);
        EXPECT_EQ(set, (std::vector<int>{3, 5}));
    }
}

TEST(EDibBitmap, DrawingThroughASelectedSurfaceLandsInTheBits) {
    EDibBitmap bmp;
    bmp.Create(nullptr, 8, 8);
    plat::Canvas* c = bmp.Select();
    ASSERT_NE(c, nullptr);
    c->FillRect(plat::Rect{0, 0, 8, 8}, Rgb(255, 255, 255));
    c->SetPixel(2, 3, Rgb(1, 2, 3));
    // The selection is ended before the pixels are read back, so the check covers what remains in
    // the bitmap once the canvas is no longer in use.
    bmp.Deselect();
    EXPECT_EQ(bmp.GetPixel(2, 3), Rgb(1, 2, 3));
    EXPECT_EQ(bmp.GetPixel(7, 7), Rgb(255, 255, 255));
}

TEST(EDibBitmap, ANestedSelectionLeavesTheSurfaceToTheOuterOne) {
    EDibBitmap bmp;
    bmp.Create(nullptr, 8, 8);
    plat::Canvas* outer = bmp.Select();
    outer->FillRect(plat::Rect{0, 0, 8, 8}, Rgb(10, 10, 10));
    plat::Canvas* inner = bmp.Select(); // a painter inside its caller's selection
    EXPECT_EQ(inner, outer);
    inner->SetPixel(1, 1, Rgb(200, 0, 0));
    // Ends only the inner selection. If this released the surface, the outer caller would go on
    // drawing through a dead canvas.
    bmp.Deselect();
    outer->SetPixel(2, 2, Rgb(0, 200, 0)); // the outer surface is still there
    bmp.Deselect();
    EXPECT_EQ(bmp.GetPixel(1, 1), Rgb(200, 0, 0));
    EXPECT_EQ(bmp.GetPixel(2, 2), Rgb(0, 200, 0));
    EXPECT_EQ(bmp.GetPixel(5, 5), Rgb(10, 10, 10));
    // Selections must not be counted below zero; otherwise a surplus Deselect would upset the next
    // Select.
    bmp.Deselect(); // one too many does nothing
    EXPECT_EQ(bmp.GetPixel(2, 2), Rgb(0, 200, 0));
}

TEST(AntialiasLine, EndsAreExactAndAShortSteepLineBlendsOnePair) {
    EDibBitmap bmp;
    bmp.Create(nullptr, 30, 30);
    plat::Canvas* c = bmp.Select();
    c->FillRect(plat::Rect{0, 0, 30, 30}, Rgb(255, 255, 255));
    bmp.Deselect();
    DrawLineAAOnDib(&bmp, 10, 20, 0, 0, Rgb(0, 0, 0));
    EXPECT_EQ(bmp.GetPixel(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(bmp.GetPixel(10, 20), Rgb(0, 0, 0));
    EDibBitmap small;
    small.Create(nullptr, 5, 5);
    plat::Canvas* s = small.Select();
    s->FillRect(plat::Rect{0, 0, 5, 5}, Rgb(255, 255, 255));
    small.Deselect();
    // The line goes down two rows and across one column, so at the middle row y = 2 it passes
    // through x = 1.5, halfway between columns 1 and 2. Two end pixels and this blended pair make
    // at most four touched pixels.
    DrawLineAAOnDib(&small, 1, 1, 2, 3, Rgb(0, 0, 0));
    int touched = 0, sum = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            if (small.GetPixel(x, y) != Rgb(255, 255, 255)) ++touched;
    // On white, 255 minus the red value is the amount of black laid down. The pair in row 2 must
    // share exactly one full pixel's worth, so the line neither thins nor thickens between its
    // ends.
    for (int x = 0; x < 5; ++x)
        sum += 255 - plat::RedOf(small.GetPixel(x, 2));
    EXPECT_LE(touched, 4);
    EXPECT_EQ(sum, 255);
    // The same line is drawn through a canvas and must match the bitmap version in all 900 pixels,
    // so the blending has to be changed in both routines together.
    QImage img(30, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    plat::Canvas dc(&img);
    DrawLineAA(&dc, 10, 20, 0, 0, Rgb(0, 0, 0));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            EXPECT_EQ(dc.GetPixel(x, y), bmp.GetPixel(x, y));
}

// When the library is not loaded, text is still drawn and reported with 1, whereas the file
// conversion has no substitute and returns false.
TEST(AntialiasText, FallsBackToPlainTextWithoutTheLibrary) {
    EXPECT_FALSE(IsAntialiasLoaded());
    QImage img(60, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    plat::Canvas dc(&img);
    // Transparent mode keeps the white ground around the glyphs, so the dark pixels counted below
    // come from the text itself.
    dc.SetBkMode(plat::BK_TRANSPARENT);
    EXPECT_EQ(TextOutAA(&dc, 2, 2, "Text", 4), 1);
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 5);
    EXPECT_FALSE(ConvertBitmapFile("a.bmp", "a.png"));
}

TEST(SkinMenu, StripeIsAGradientOrSolidWhenBothColoursAreEqual) {
    QImage img(10, 40, QImage::Format_RGB32);
    plat::Canvas dc(&img);
    // The first colour belongs to the top left of the stripe and the second to its bottom right.
    // Equal colours are tried separately because there is then no difference to spread over the
    // length.
    SetMenuSkinColors(Rgb(0, 0, 100), Rgb(0, 0, 200));
    FillMenuStripe(dc, plat::Rect{0, 0, 5, 40});
    EXPECT_EQ(dc.GetPixel(0, 0), Rgb(0, 0, 100));
    EXPECT_EQ(dc.GetPixel(4, 39), Rgb(0, 0, 200));
    SetMenuSkinColors(Rgb(0, 0, 100), Rgb(0, 0, 100));
    FillMenuStripe(dc, plat::Rect{0, 0, 5, 40});
    EXPECT_EQ(dc.GetPixel(2, 39), Rgb(0, 0, 100));
    // The skin colours are shared by the whole process and outlive this test. The next test
    // expects 0x88600D at the menu's edge and at the top of its stripe, so the pair is set again
    // here.
    SetMenuSkinColors(0x88600D, 0xD0C09F);
}

TEST(SkinMenu, ShownMenusAreFramedAndDetachedWhenHidden) {
    InstallMenuSkinHook();
    QMenu menu;
    menu.addAction("First item");
    menu.addAction("Second item");
    // Measured before the menu is shown, while it has no frame yet, so the later difference is the
    // room that the skin makes for its stripe.
    int plainLeft = menu.actionGeometry(menu.actions()[0]).left();
    menu.popup(QPoint(10, 10));
    QApplication::processEvents();
    // The map is keyed by the menu and holds it only while it is shown; hiding must remove the
    // entry, or the map would keep a pointer to a menu that may be destroyed.
    ASSERT_EQ(SkinMenuMap().count(&menu), 1u);
    EXPECT_EQ(menu.actionGeometry(menu.actions()[0]).left() - plainLeft >= kMenuStripeWidth, true);
    QImage img = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Px(img, 0, 5), plat::Color(0x88600D));
    EXPECT_EQ(Px(img, 3, 3), plat::Color(0x88600D)); // top of the stripe: dark
    EXPECT_EQ(Px(img, 1, 5), Rgb(255, 255, 255));    // white frame
    menu.hide();
    QApplication::processEvents();
    EXPECT_EQ(SkinMenuMap().count(&menu), 0u);
    menu.popup(QPoint(10, 10)); // the same window again: attached once more, nothing leaked
    QApplication::processEvents();
    EXPECT_EQ(SkinMenuMap().count(&menu), 1u);
    menu.hide();
    QApplication::processEvents();
    EXPECT_EQ(SkinMenuMap().size(), 0u);
}

TEST(SkinMenu, SubMenuOpeningToTheRightSitsFlushWithItsParent) {
    InstallMenuSkinHook();
    QMenu parentMenu;
    QMenu* sub = parentMenu.addMenu("More");
    sub->addAction("x");
    parentMenu.popup(QPoint(100, 100));
    QApplication::processEvents();
    // The requested position is deliberately 20 pixels away from the parent's edge, so ending 3
    // pixels inside that edge can only come from the skin moving the submenu.
    sub->popup(QPoint(parentMenu.x() + parentMenu.width() + 20, 120));
    QApplication::processEvents();
    EXPECT_EQ(sub->x(), parentMenu.x() + parentMenu.width() - 3);
    sub->hide();
    sub->popup(QPoint(20, 120)); // to the left: the system's position stays
    QApplication::processEvents();
    EXPECT_EQ(sub->x(), 20);
    sub->hide();
    parentMenu.hide();
    QApplication::processEvents();
}

namespace {

// Builds a 600 pixel wide frame with a panel and the menu bar in it, and records what the bar
// causes: fired menu items go to clicked, commands to the frame go to frameMsgs. Tests drive the
// bar with window messages and then compare these lists.
struct BarFixture : ::testing::Test {
    std::unique_ptr<QWidget> frame = std::make_unique<QWidget>();
    // The panel is a plain pointer because the frame, as its Qt parent, deletes it.
    QWidget* panel = new QWidget(frame.get());
    plat::WndHandle frameWnd = 0, panelWnd = 0;
    QMenu mainMenu;
    std::unique_ptr<EMenuBar> bar;
    std::vector<std::string> clicked;
    std::vector<std::pair<uint32_t, plat::WParam>> frameMsgs;

    void SetUp() override {
        frame->resize(600, 300);
        panel->setGeometry(0, 0, 600, 30);
        frame->show();
        frameWnd = plat::AttachWidget(frame.get(),
                                      [this](plat::WndHandle, uint32_t m, plat::WParam w, plat::LParam) {
                                          // Only these two kinds are recorded, so other messages
                                          // arriving at the frame cannot disturb the exact list
                                          // comparisons.
                                          if (m == WM_SYSCOMMAND || m == WM_START_SERVICE)
                                              frameMsgs.emplace_back(m, w);
                                          return plat::LResult(0);
                                      });
        panelWnd = plat::AttachWidget(panel);
        QMenu* file = mainMenu.addMenu("File");
        Leaf(file, "Open");
        QMenu* deep = file->addMenu("Deep");
        QMenu* deeper = deep->addMenu("Deeper");
        Leaf(deeper, "Bottom");
        Leaf(file, "Exit");
        mainMenu.addMenu("View");
        // Hidden stands between View and Help, so Help is the fourth entry of the menu but the
        // third one shown. The layout and hit tests depend on this difference.
        QAction* hidden = mainMenu.addAction("Hidden");
        hidden->setVisible(false);
        mainMenu.addMenu("Help");
        bar = std::make_unique<EMenuBar>(&mainMenu);
        // The widths fix the numbers used in the painting test: the left picture covers columns 0
        // to 39, the right one 440 to 599, and the 400 columns between them are blended.
        QImage right(160, 30, QImage::Format_RGB32), left(40, 30, QImage::Format_RGB32);
        right.fill(QColor(0, 0, 200));
        left.fill(QColor(200, 0, 0));
        bar->bmpLeft = left;
        bar->bmpRight = right;
        for (QImage* b : {&bar->bmpMin, &bar->bmpMax, &bar->bmpRestore, &bar->bmpClose}) {
            *b = QImage(16, 14, QImage::Format_RGB32);
            b->fill(QColor(0, 200, 0));
        }
        ASSERT_TRUE(bar->Create(0, plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 600, 30, panelWnd));
        // The layout is worked out here explicitly, because the tests read item rectangles
        // straight away to find where to click.
        bar->RecalcLayout();
    }
    void TearDown() override {
        // The bar's window is a child of the panel, so the bar goes before the frame that destroys
        // the panel.
        bar.reset();
        frame.reset(); // before the recorded messages go away
    }
    void Leaf(QMenu* m, const char* name) {
        QAction* a = m->addAction(name);
        QObject::connect(a, &QAction::triggered, [this, name]() { clicked.push_back(name); });
    }
    // Delivers the message directly to the bar and returns its result. The coordinates are
    // relative to the bar, and keys carries the button state, such as MK_LBUTTON during a drag.
    plat::LResult Send(uint32_t msg, int x, int y, plat::WParam keys = 0) {
        return plat::SendMessage(bar->GetHandle(), msg, keys, plat::MakeLParam(x, y));
    }
};

} // namespace

TEST_F(BarFixture, ItemsFollowEachOtherAndHiddenItemsTakeNoPlace) {
    const auto& r = bar->ItemRects();
    ASSERT_EQ(r.GetCount(), 3);
    EXPECT_EQ(r.GetAt(0).left, 0);
    EXPECT_EQ(r.GetAt(1).left, r.GetAt(0).right);
    // Items keep 2 pixels free above and below in the bar's 30 pixels.
    EXPECT_EQ(r.GetAt(0).top, 2);
    EXPECT_EQ(r.GetAt(0).bottom, 28);
    EXPECT_EQ(bar->GetVisibleCount(), 3);
    int xHelp = r.GetAt(2).left + 2;
    EXPECT_EQ(bar->HitTest(xHelp, 10), 2);
    EXPECT_EQ(bar->HitTestMenuIndex(xHelp, 10), 2); // the hidden item is skipped
    // At a width of 200 the right picture begins at column 200 - 160 = 40, which leaves too little
    // room for all three items.
    plat::MoveWindow(bar->GetHandle(), 0, 0, 200, 30);
    plat::ProcessPendingMessages();
    EXPECT_LT(bar->GetVisibleCount(), 3); // items under the right bitmap are not shown
}

TEST_F(BarFixture, HotItemFollowsThePointerAndLeaveClearsIt) {
    Send(plat::WM_MOUSEMOVE, 5, 10);
    EXPECT_EQ(bar->GetHotItem(), 0);
    // Column 300 is past the last item and before the right picture, so it is empty bar; the other
    // tests use it for the same reason.
    Send(plat::WM_MOUSEMOVE, 300, 10);
    EXPECT_EQ(bar->GetHotItem(), -1);
    Send(plat::WM_MOUSEMOVE, 5, 10);
    plat::SendMessage(bar->GetHandle(), plat::WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(bar->GetHotItem(), -1);
}

TEST_F(BarFixture, ChoosingAnItemThreeLevelsDeepFiresExactlyIt) {
    std::vector<std::string> shown;
    // Replaces the blocking pop-up with a function that notes the entries and answers at once with
    // a chosen id. The bar then has to turn that id back into the original action.
    bar->TrackPopupMenu = [&](QMenu* popup, plat::Point) {
        for (QAction* a : popup->actions())
            shown.push_back(a->text().toStdString());
        // Ids: Open 1, Bottom 2, Deeper 3, Deep 4, Exit 5.
        return 2;
    };
    Send(plat::WM_LBUTTONDOWN, 5, 10);
    // Only the first level is listed, although the chosen id 2 belongs to an entry two submenus
    // further down.
    EXPECT_EQ(shown, (std::vector<std::string>{"Open", "Deep", "Exit"}));
    EXPECT_EQ(clicked, std::vector<std::string>{"Bottom"});
    EXPECT_EQ(bar->GetHotItem(), -1);
}

TEST_F(BarFixture, PopupIdsAreNumberedChildrenFirst) {
    QMenu popup;
    // The return value is the next free id. Submenu contents are numbered before the entry that
    // opens them, so Open is 1, Bottom 2, Deeper 3, Deep 4 and Exit 5, leaving 6.
    EXPECT_EQ(BuildPopupMenu(&popup, mainMenu.actions()[0]->menu(), 1), 6);
    EXPECT_EQ(popup.actions()[0]->data().toInt(), 1);
    EXPECT_EQ(popup.actions()[1]->data().toInt(), 4);
    EXPECT_EQ(popup.actions()[2]->data().toInt(), 5);
    // An unknown id fires nothing and returns the next free id, while a hit returns 0. The search
    // must start from the same first id as the building did, or the numbers point to other items.
    EXPECT_EQ(ClickMenuItemById(mainMenu.actions()[0]->menu(), 99, 1), 6);
    EXPECT_TRUE(clicked.empty());
    EXPECT_EQ(ClickMenuItemById(mainMenu.actions()[0]->menu(), 5, 1), 0);
    EXPECT_EQ(clicked, std::vector<std::string>{"Exit"});
}

TEST_F(BarFixture, CaptionButtonsAndServiceButtonsPostToTheFrame) {
    int W = 600;
    // The buttons are 16 wide and stand 2 from the right edge, so these three clicks at 593, 577
    // and 561 fall on close, maximize and minimize in turn.
    Send(plat::WM_LBUTTONDOWN, W - 2 - 5, 10);
    Send(plat::WM_LBUTTONDOWN, W - 2 - 16 - 5, 10);
    Send(plat::WM_LBUTTONDOWN, W - 2 - 32 - 5, 10);
    Send(plat::WM_LBUTTONDOWN, W - 2 - 5, 20); // below y = 15: nothing
    Send(plat::WM_LBUTTONDOWN, W - 160 + 10, 10);
    Send(plat::WM_LBUTTONDOWN, W - 160 + 90, 10);
    Send(plat::WM_LBUTTONDOWN, W - 160 + 80, 10); // the gap
    // Pending messages are run first, so commands that were queued for the frame have arrived when
    // the list is compared. Five of the seven clicks must have led to one, in click order.
    plat::ProcessPendingMessages();
    std::vector<std::pair<uint32_t, plat::WParam>> expect = {{WM_SYSCOMMAND, SC_CLOSE},
                                                             {WM_SYSCOMMAND, SC_MAXIMIZE},
                                                             {WM_SYSCOMMAND, SC_MINIMIZE},
                                                             {WM_START_SERVICE, 1},
                                                             {WM_START_SERVICE, 0}};
    EXPECT_EQ(frameMsgs, expect);
}

TEST_F(BarFixture, DoubleClicksCloseInTheCornerAndToggleOnTheEmptyBar) {
    Send(plat::WM_LBUTTONDBLCLK, bar->ItemRects().GetAt(1).left + 3, 10); // on an item: nothing
    Send(plat::WM_LBUTTONDBLCLK, 300, 10);
    Send(plat::WM_LBUTTONDBLCLK, 0, 10); // x = 0 is outside the icon corner, and on item 0
    plat::ProcessPendingMessages();
    // A single recorded message shows that the double clicks on the two items stayed silent and
    // only the one on the empty bar counted.
    ASSERT_EQ(frameMsgs.size(), 1u);
    EXPECT_EQ(frameMsgs[0].second, SC_MAXIMIZE);
}

TEST_F(BarFixture, DraggingTheEmptyBarMovesTheFrame) {
    QPoint before = frame->pos();
    Send(plat::WM_LBUTTONDOWN, 300, 10);
    // Capture keeps the moves coming to the bar while the pointer is outside it, and the button
    // release must give it back.
    EXPECT_EQ(plat::GetCapture(), bar->GetHandle());
    // The frame moves by the distance from the press: 320 - 300 = 20 across and 15 - 10 = 5 down.
    Send(plat::WM_MOUSEMOVE, 320, 15, plat::MK_LBUTTON);
    EXPECT_EQ(frame->pos(), before + QPoint(20, 5));
    Send(plat::WM_LBUTTONUP, 320, 15);
    EXPECT_EQ(plat::GetCapture(), 0u);
}

TEST_F(BarFixture, BackgroundBlendsBetweenTheBitmapsAndButtonsAreDrawn) {
    // An empty caption keeps title text out of the sampled pixels. Row 28 is used for the blend
    // because the items end there and do not paint over it.
    bar->SetCaption("");
    plat::InvalidateRect(bar->GetHandle(), nullptr, false);
    plat::UpdateWindow(bar->GetHandle());
    QImage img = Grab(bar->GetHandle());
    EXPECT_EQ(Px(img, 599 - 10, 25), Rgb(0, 0, 200));
    EXPECT_EQ(Px(img, 40, 28), Rgb(200, 0, 0));  // first blended column: the left colour
    EXPECT_EQ(Px(img, 439, 28), Rgb(0, 0, 200)); // last blended column: the right colour
    // Column 240 is the middle of the blend from 40 to 439, where red and blue are each near half
    // of 200, so the limit of 50 leaves room for rounding.
    plat::Color mid = Px(img, 240, 28);
    EXPECT_GT(plat::RedOf(mid), 50);
    EXPECT_GT(plat::BlueOf(mid), 50);
    EXPECT_EQ(Px(img, 600 - 2 - 8, 15), Rgb(0, 200, 0)); // close button, centred
}

namespace {

// A menu of twenty blocks under View whose seventeenth item carries a bar break; the pop-up's items are
// worked from a timer while the bar's menu runs its own loop.
struct ColumnBarFixture : BarFixture {
    void SetUp() override {
        // The base set-up must come first, because it creates the View menu that Blocks is added
        // to. The new menu lies below the top level, so the bar's finished layout is not affected.
        BarFixture::SetUp();
        QMenu* blocks = mainMenu.actions()[1]->menu()->addMenu("Blocks");
        for (int i = 1; i <= 20; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "B%02d", i);
            names.emplace_back(name);
            Leaf(blocks, names.back().c_str());
            // The break belongs to the action just added. StartsMenuColumn takes an index counted
            // from 0, hence i - 1: the seventeenth item is asked about as 16.
            SetMenuBarBreak(blocks->actions().back(), StartsMenuColumn(i - 1));
        }
    }
    // Opens View, then Blocks, and runs work on the column menu once it is up.
    void WorkTheColumns(const std::function<void(CColumnSubMenu*)>& work) {
        // Both timers are set up before the click, because the Send at the end does not return
        // until the menu's own loop is over. Until then only timer events can reach the menus.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No pop-up is open yet, so this tick does nothing and the next one looks again.
            if (!top) return;
            if (auto* columns = dynamic_cast<CColumnSubMenu*>(top); columns && columns->isVisible()) {
                // Polling stops before the work starts, because the work sends events and a
                // further tick could otherwise run it a second time.
                poll.stop();
                work(columns);
                return;
            }
            for (QAction* a : top->actions())
                if (a->menu() && a->text() == "Blocks") {
                    // The Right key opens the submenu of the active entry. If it does not open at
                    // once, the next tick tries again.
                    top->setActiveAction(a);
                    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                    QApplication::sendEvent(top, &right);
                }
        });
        poll.start(20);
        // If the column menu never appears, all pop-ups are closed after five seconds. That ends
        // the menu loop, and the test fails on its checks instead of hanging.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [] {
            while (QWidget* w = QApplication::activePopupWidget()) w->close();
        });
        giveUp.start(5000);
        const int x = bar->ItemRects().GetAt(1).left + 2;
        Send(plat::WM_LBUTTONDOWN, x, 10);
    }
    std::vector<std::string> names;
};

} // namespace

TEST_F(ColumnBarFixture, AMenuWithBarBreaksRunsInColumnsAndAClickFiresItsItem) {
    // The rectangles are copied while the menu is up, since it is closed again by the time the
    // checks run.
    std::vector<QRect> items;
    WorkTheColumns([&](CColumnSubMenu* columns) {
        CColumnMenu* menu = columns->Items();
        for (int i = 0; i < menu->Count(); ++i)
            items.push_back(menu->ItemRect(i));
        // Index 17 counts from 0, so the click lands on B18, the second item of the second column.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->ItemRect(17).center());
    });
    ASSERT_EQ(items.size(), 20u);
    for (size_t i = 1; i < items.size(); ++i) {
        // Index 16 carries the break: it returns to the top of the first item and lies to the
        // right of the item before it. Every other item keeps the column of its predecessor and
        // sits lower.
        if (i == 16) {
            EXPECT_EQ(items[i].top(), items[0].top());
            EXPECT_GT(items[i].left(), items[i - 1].right());
        } else {
            EXPECT_EQ(items[i].left(), items[i - 1].left()) << i + 1;
            EXPECT_GT(items[i].top(), items[i - 1].top()) << i + 1;
        }
    }
    EXPECT_EQ(clicked, std::vector<std::string>{"B18"});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "every menu closed";
}

TEST_F(ColumnBarFixture, TheArrowKeysMoveDownAndAcrossTheColumnsAndEnterFiresTheItem) {
    std::vector<int> hot;
    WorkTheColumns([&](CColumnSubMenu* columns) {
        auto key = [&](Qt::Key k) {
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(columns, &e);
            // The hot item is noted after each key, Return included, so the expected list has
            // eight entries for eight keys.
            hot.push_back(columns->Items()->HotItem());
        };
        key(Qt::Key_Down);  // the first item
        key(Qt::Key_Down);  // the second
        // Moving across keeps the row: with 16 items in the first column, index 1 goes to 1 + 16 =
        // 17.
        key(Qt::Key_Right); // the second of the next column
        key(Qt::Key_Right); // no column further right: stays
        key(Qt::Key_Left);  // back
        key(Qt::Key_Up);
        // Up from index 0 wraps to 19, the last item of the last column, so Return fires B20.
        key(Qt::Key_Up); // from the first item round to the last
        key(Qt::Key_Return);
    });
    EXPECT_EQ(hot, (std::vector<int>{0, 1, 17, 17, 1, 0, 19, 19}));
    EXPECT_EQ(clicked, std::vector<std::string>{"B20"});
}
