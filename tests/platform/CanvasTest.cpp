// Drawing surface: GDI line ends, XOR pens that undo themselves, text extents by font.
#include "platform/Canvas.h"
#include "platform/Pixelfill.h"
#include "platform/Text.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <iterator>
#include <memory>

using namespace plat;

TEST(Canvas, LinesLeaveOutTheirEndPoint) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    Canvas c(&img);
    c.SetPen(Rgb(0, 0, 0));
    c.MoveTo(2, 5);
    c.LineTo(10, 5);
    // From 2 to 10 the line covers columns 2 to 9, eight pixels. The position still moves to 10,
    // so a second LineTo would begin with the very pixel left out here, and joined lines set no
    // pixel twice, which matters with XOR pens.
    EXPECT_EQ(c.GetPixel(2, 5), Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(9, 5), Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(10, 5), Rgb(255, 255, 255));
    EXPECT_EQ(c.CurrentPosition().x, 10);
}

// Vertical and horizontal one-pixel lines in either direction cover exactly the pixels the painter's
// cosmetic flat-capped line covers, clipped at the image's edges.
TEST(Canvas, AxisLinesCoverWhatThePainterCovers) {
    // Each axis is drawn in both directions. Some lines start or end outside the 20 by 20 image,
    // and the two one-step lines are left with a single pixel: (0,0) for the downward one and
    // (0,1) for the upward one.
    const int ends[][4] = {{3, 2, 3, 15}, {3, 15, 3, 2}, {1, 7, 18, 7}, {18, 7, 1, 7}, {5, -4, 5, 25},
                           {25, 9, -3, 9}, {0, 0, 0, 1},  {0, 1, 0, 0},  {19, 19, 12, 19}};
    for (const auto& e : ends) {
        QImage fast(20, 20, QImage::Format_RGB32), painted(20, 20, QImage::Format_RGB32);
        fast.fill(Qt::white);
        painted.fill(Qt::white);
        {
            // The inner blocks end the canvas and the painter before the two images are compared.
            Canvas c(&fast);
            c.SetPen(Rgb(200, 10, 20));
            c.MoveTo(e[0], e[1]);
            c.LineTo(e[2], e[3]);
        }
        {
            QPainter p(&painted);
            QPen pen(QColor(200, 10, 20));
            // Width 0 makes the pen cosmetic, one pixel wide. The flat cap leaves out the end
            // point as LineTo does; the pen's default square cap would cover it, and the images
            // would differ by that pixel.
            pen.setWidth(0);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(e[0], e[1], e[2], e[3]);
        }
        EXPECT_EQ(fast, painted) << e[0] << "," << e[1] << " to " << e[2] << "," << e[3];
    }
}

TEST(Canvas, XorPenDrawnTwiceRestoresThePicture) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    Canvas c(&img);
    c.SetPen(Rgb(255, 255, 255));
    c.SetRop2(R2_XORPEN);
    c.MoveTo(0, 3);
    c.LineTo(19, 3);
    // XOR with white inverts each channel: 255-10=245, 255-200=55 and 255-30=225.
    EXPECT_EQ(c.GetPixel(5, 3), Rgb(245, 55, 225));
    // The first LineTo left the position at column 19, so without this MoveTo the second line
    // would have no length and undo nothing.
    c.MoveTo(0, 3);
    c.LineTo(19, 3);
    EXPECT_EQ(c.GetPixel(5, 3), Rgb(10, 200, 30));
}

TEST(Canvas, TextExtentGrowsWithTheFontAndTextIsDrawn) {
    QImage img(200, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    Canvas c(&img);
    // A negative height gives the font size in pixels, the same convention by which a 15-pixel
    // widget font becomes -15 further down.
    Font small = CreateFont(FontSpec{"宋体", -12});
    Font large = CreateFont(FontSpec{"宋体", -24});
    c.SelectFont(small);
    Size a = c.GetTextExtent("\xD6\xD0\xCE\xC4"); // two Chinese characters in GBK
    c.SelectFont(large);
    Size b = c.GetTextExtent("\xD6\xD0\xCE\xC4");
    EXPECT_GT(b.cx, a.cx);
    EXPECT_GT(b.cy, a.cy);
    c.SetBkMode(BK_TRANSPARENT);
    c.TextOut(2, 2, "\xD6\xD0\xCE\xC4");
    // Counting dark pixels instead of comparing a picture keeps the test independent of the exact
    // glyph shapes; it only asks that a fair amount of black was set.
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20);
}

TEST(Canvas, WindowsFaceNamesMapToInstalledFonts) {
    // Only the names are compared, so this passes without the fonts being present. Tests that
    // measure or draw text with these faces go through the same mapping.
    EXPECT_EQ(MapFaceName("Tahoma"), "DejaVu Sans");
    EXPECT_EQ(MapFaceName("宋体"), "WenQuanYi Micro Hei");
    EXPECT_EQ(MapFaceName("Courier New"), "DejaVu Sans Mono");
}

namespace {

// The fill is needed because a new QImage holds uninitialised pixels, and the tests compare
// untouched areas with the background.
QImage Blank(int w, int h, QColor c = Qt::white) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// The rectangle's right and bottom edges are excluded, and it is not clipped to the image, so
// callers must pass one that lies inside. Dark means a grey value under 128, which suits black
// text on white.
int CountDark(const QImage& img, const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
}

} // namespace

TEST(Canvas, GradientRunsFromTheFirstToTheLastRowOrColumn) {
    QImage img = Blank(20, 11);
    Canvas c(&img);
    c.GradientFill(Rect{0, 0, 20, 11}, Rgb(0, 0, 0), Rgb(100, 200, 250), false);
    // Eleven rows make ten steps, so the first and last rows hold the exact end colours, and row 5
    // lies half way: 200*5/10=100 for green and 250*5/10=125 for blue.
    EXPECT_EQ(c.GetPixel(5, 0), Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(5, 10), Rgb(100, 200, 250));
    EXPECT_EQ(c.GetPixel(5, 5), Rgb(50, 100, 125));
    // With true the colours run across the columns: column 0 has the first colour and column 10
    // the last, whatever the row.
    c.GradientFill(Rect{0, 0, 11, 3}, Rgb(10, 10, 10), Rgb(20, 20, 20), true);
    EXPECT_EQ(c.GetPixel(0, 1), Rgb(10, 10, 10));
    EXPECT_EQ(c.GetPixel(10, 1), Rgb(20, 20, 20));
}

TEST(Canvas, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    QImage img = Blank(20, 20);
    Canvas c(&img);
    c.SetPen(Rgb(255, 0, 0));
    c.SetBrush(Rgb(0, 0, 255));
    c.Rectangle(Rect{2, 2, 10, 8});
    // Right and bottom are exclusive: the rectangle to (10,8) has its last outlined pixel at
    // (9,7), and (10,8) keeps the white background.
    EXPECT_EQ(c.GetPixel(2, 2), Rgb(255, 0, 0));
    EXPECT_EQ(c.GetPixel(9, 7), Rgb(255, 0, 0));
    EXPECT_EQ(c.GetPixel(10, 8), Rgb(255, 255, 255));
    EXPECT_EQ(c.GetPixel(5, 5), Rgb(0, 0, 255));
    // With a null brush the colour argument must not matter: 0 would be black, yet the inside
    // stays white.
    c.SetBrush(0, BS_NULL);
    c.Rectangle(Rect{12, 12, 18, 18});
    EXPECT_EQ(c.GetPixel(14, 14), Rgb(255, 255, 255));
}

TEST(Canvas, PolygonIsFilledInside) {
    QImage img = Blank(30, 30);
    Canvas c(&img);
    c.SetPen(Rgb(0, 0, 0));
    c.SetBrush(Rgb(0, 200, 0));
    // The long side runs along x+y=28. (6,6) sums to 12 and gets the brush, (2,10) lies on the
    // left edge and gets the pen, and (25,25) sums to 50 and stays untouched.
    Point tri[3] = {{2, 2}, {26, 2}, {2, 26}};
    c.Polygon(tri, 3);
    EXPECT_EQ(c.GetPixel(6, 6), Rgb(0, 200, 0));
    EXPECT_EQ(c.GetPixel(2, 10), Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(25, 25), Rgb(255, 255, 255));
}

TEST(Canvas, DrawTextAlignsCutsWithEllipsisWrapsAndMeasures) {
    QImage img = Blank(200, 60);
    Canvas c(&img);
    c.SetBkMode(BK_TRANSPARENT);
    Rect r{0, 0, 200, 20};
    c.DrawText("Hi", &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The middle of the 200 columns is 100, so a text this short must leave the first 80 columns
    // white and put its ink between 80 and 120.
    EXPECT_EQ(CountDark(img, Rect{0, 0, 80, 20}), 0);
    EXPECT_GT(CountDark(img, Rect{80, 0, 120, 20}), 3);
    // With DT_CALCRECT the rectangle is an output: it starts empty and receives the measured size.
    // Its left edge is 0, so its right edge equals the text width.
    Rect calc{0, 0, 0, 0};
    c.DrawText("Some words", &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, c.GetTextExtent("Some words").cx);
    EXPECT_EQ(CountDark(img, Rect{0, 20, 200, 60}), 0); // measuring draws nothing
    Rect narrow{0, 0, 60, 100};
    int oneLine = c.GetTextHeight();
    Rect wrap = narrow;
    // The return value is the text height. At 60 pixels wide the four words need more than one
    // line, so it must exceed the height of a single one.
    EXPECT_GT(c.DrawText("aaaa bbbb cccc dddd", &wrap, DT_WORDBREAK | DT_CALCRECT), oneLine);
    QImage el = Blank(60, 20);
    Canvas ce(&el);
    ce.SetBkMode(BK_TRANSPARENT);
    Rect box{0, 0, 40, 20};
    ce.DrawText("a very long caption", &box, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_EQ(CountDark(el, Rect{40, 0, 60, 20}), 0); // clipped to the box
}

TEST(Canvas, PrefixMarksAreRemovedUnlessNoPrefix) {
    QImage a = Blank(100, 20), b = Blank(100, 20);
    Canvas ca(&a), cb(&b);
    Rect r{0, 0, 100, 20};
    // Each call gets its own rectangle, since DrawText takes a pointer and may write to it, as it
    // does when measuring.
    Rect r2 = r;
    ca.DrawText("&File", &r, DT_SINGLELINE);
    cb.DrawText("File", &r2, DT_SINGLELINE);
    // The whole pictures must match, so the mark neither takes up room nor leaves an underline
    // beneath the letter.
    EXPECT_EQ(a, b);
}

TEST(Canvas, MemoryBitmapsBlitPlainAndColourKeyed) {
    Bitmap bmp(10, 10);
    ASSERT_FALSE(bmp.IsNull());
    // The bitmap has 24 bits per pixel and the targets below have 32, so both blits also convert
    // between formats.
    EXPECT_EQ(bmp.image->depth(), 24);
    {
        Canvas m(bmp.image.get());
        m.FillRect(Rect{0, 0, 10, 10}, Rgb(255, 0, 255));
        m.FillRect(Rect{2, 2, 5, 5}, Rgb(0, 128, 0));
    }
    QImage dst = Blank(20, 20);
    Canvas c(&dst);
    // Source (0,0) lands on (5,5), so target (8,8) shows source (3,3), which lies in the green
    // square covering 2 to 4.
    c.BitBlt(5, 5, 10, 10, *bmp.image, 0, 0);
    EXPECT_EQ(c.GetPixel(5, 5), Rgb(255, 0, 255));
    EXPECT_EQ(c.GetPixel(8, 8), Rgb(0, 128, 0));
    QImage dst2 = Blank(20, 20);
    Canvas c2(&dst2);
    // Pixels in the key colour are skipped, so (0,0) keeps the target's white while the green
    // square is copied. Source and target sizes are equal, so nothing is scaled.
    c2.TransparentBlt(0, 0, 10, 10, *bmp.image, 0, 0, 10, 10, Rgb(255, 0, 255));
    EXPECT_EQ(c2.GetPixel(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(c2.GetPixel(3, 3), Rgb(0, 128, 0));
}

// The canvas's direct writes (solid fills, text spans, pixels, blits) change only its own image. A canvas
// taken while another painter holds the image (a window's drawing surface asked for during its paint)
// cannot begin a painter of its own and draws by direct writes; once the other painter has ended, a copy
// of the image shares its pixels, and must keep them.
TEST(Canvas, DirectWritesLeaveACopySharingTheImageAlone) {
    const QImage source = [] {
        QImage s(8, 8, QImage::Format_RGB32);
        s.fill(QColor(0, 0, 255));
        return s;
    }();
    struct Case {
        const char* what;
        QImage::Format format;
        std::function<void(Canvas&)> draw;
    } cases[] = {
        {"a solid fill", QImage::Format_RGB32,
         [](Canvas& c) {
             c.FillRect(Rect{2, 2, 20, 10}, Rgb(200, 0, 0));
         }},
        {"a solid fill of a 24-bit bitmap", QImage::Format_RGB888,
         [](Canvas& c) {
             c.FillRect(Rect{2, 2, 20, 10}, Rgb(200, 0, 0));
         }},
        {"a pixel", QImage::Format_RGB32, [](Canvas& c) { c.SetPixel(5, 5, Rgb(0, 200, 0)); }},
        {"a block copy", QImage::Format_RGB32, [&source](Canvas& c) { c.BitBlt(3, 3, 8, 8, source, 0, 0); }},
        {"text", QImage::Format_RGB32,
         [](Canvas& c) {
             c.SelectFont(CreateFont(FontSpec{"宋体", -12}));
             c.SetTextColor(Rgb(0, 0, 0));
             c.SetBkMode(BK_TRANSPARENT);
             c.TextOut(2, 2, "8888");
         }},
    };
    for (const Case& k : cases) {
        QImage img(30, 20, k.format);
        img.fill(Qt::white);
        auto holder = std::make_unique<QPainter>(&img);
        Canvas canvas(&img);
        // The painter must end before the copy is made: QImage copies an image in full while it is
        // being painted on, and the pixels would then not be shared.
        holder.reset();
        const QImage copy = img;
        // constBits is used because the non-const bits would itself detach the image and end the
        // sharing under test.
        ASSERT_EQ(copy.constBits(), img.constBits()) << k.what << ": the copy shares the image's pixels";
        // copy() makes separate pixels, so this reference cannot change along with the two images
        // that share theirs.
        const QImage before = copy.copy();
        k.draw(canvas);
        // Both checks are needed: the first fails if the canvas writes into shared pixels, the
        // second if it draws nothing or draws into something other than the image.
        EXPECT_EQ(copy, before) << k.what << " changed a copy of the image";
        EXPECT_NE(img, before) << k.what << " was not drawn into the canvas's image";
    }
}

TEST(Canvas, FocusRectangleDrawnTwiceDisappears) {
    QImage img = Blank(20, 20, QColor(30, 60, 90));
    // A deep copy, so the drawing below cannot reach the picture it is compared with.
    QImage before = img.copy();
    Canvas c(&img);
    c.DrawFocusRect(Rect{2, 2, 12, 10});
    // The frame inverts every other pixel: (2,2) becomes 255-30=225, 255-60=195 and 255-90=165,
    // while its neighbour (3,2) and the inside stay as they were.
    EXPECT_EQ(c.GetPixel(2, 2), Rgb(225, 195, 165));
    EXPECT_EQ(c.GetPixel(3, 2), Rgb(30, 60, 90));
    EXPECT_EQ(c.GetPixel(5, 5), Rgb(30, 60, 90));
    c.DrawFocusRect(Rect{2, 2, 12, 10});
    EXPECT_EQ(img, before);
}

TEST(Canvas, ExcludedAreaAndSavedStateAreKept) {
    QImage img = Blank(20, 20);
    Canvas c(&img);
    // Saved before the area is excluded, so that RestoreDC brings back the clip without the hole.
    c.SaveDC();
    c.ExcludeClipRect(Rect{5, 5, 10, 10});
    c.SetTextColor(Rgb(1, 2, 3));
    c.FillRect(Rect{0, 0, 20, 20}, Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(7, 7), Rgb(255, 255, 255));
    EXPECT_EQ(c.GetPixel(2, 2), Rgb(0, 0, 0));
    c.RestoreDC();
    c.FillRect(Rect{0, 0, 20, 20}, Rgb(9, 9, 9));
    // The same pixel that the first fill had to leave white now takes the colour, which shows that
    // the exclusion ended with the restore.
    EXPECT_EQ(c.GetPixel(7, 7), Rgb(9, 9, 9));
}

TEST(Canvas, WidgetFontsDrawLikeTheirOwnFont) {
    QFont q(QString::fromStdString(MapFaceName("Tahoma")));
    q.setPixelSize(15);
    q.setBold(true);
    Font f = FontFromQFont(q);
    // The 15-pixel size comes back as a negative height, and bold as weight 700.
    EXPECT_EQ(f.Spec().height, -15);
    EXPECT_EQ(f.Spec().weight, 700);
    QImage img = Blank(50, 20);
    Canvas c(&img);
    c.SelectFont(f);
    EXPECT_EQ(c.GetTextHeight(), QFontMetrics(q).height());
}

TEST(CanvasTest, TextExtentWithoutASurfaceMatchesTheCanvas) {
    plat::Font f = plat::CreateFont({"Tahoma", 16, 700});
    QImage img(50, 50, QImage::Format_RGB32);
    plat::Canvas dc(&img);
    dc.SelectFont(f);
    // Latin text, GBK text and the empty string; the last must agree in height as well as in
    // width.
    for (const char* text : {"xemo", "\xC9\xCF\xBA\xA3", ""}) {
        plat::Size a = plat::TextExtent(f, text), b = dc.GetTextExtent(text);
        EXPECT_EQ(a.cx, b.cx) << text;
        EXPECT_EQ(a.cy, b.cy) << text;
    }
    // The loop would also pass if both ways of measuring returned zero, so this asks for widths
    // that grow with the text.
    EXPECT_GT(plat::TextExtent(f, "xemo").cx, plat::TextExtent(f, "xe").cx);
}

// Text drawn from glyphs shaped once (and from the pixels they set) must look exactly as the
// painter's own text drawing, and measure as the font's metrics do.
TEST(CanvasTest, ShapedTextDrawsAndMeasuresAsThePainterDoes) {
    // Besides prices, times and codes, the list has letter pairs that fonts usually kern, Chinese
    // text in GBK, and one text mixing both scripts.
    const char* const texts[] = {"4120.5",         "123456", "-0.04", "+1.23",
                                 "09:30:15",       "---",    "***",   "cu2409",
                                 "AVAWAY",         "1/2 3%", "0.00",  "\xC9\xCF\xBA\xA3\xC6\xDA\xBB\xF5",
                                 "IF2409 \xD6\xD0"};
    int compared = 0;
    for (const char* face : {"Tahoma", "宋体", "Courier New"})
        for (int px : {11, 12, 13, 15, 18})
            for (bool bold : {false, true}) {
                QFont qf(QString::fromStdString(MapFaceName(face)));
                qf.setPixelSize(px);
                qf.setBold(bold);
                qf.setHintingPreference(QFont::PreferFullHinting);
                // Without antialiasing a pixel is either text colour or background, so the two
                // pictures can be compared exactly.
                qf.setStyleStrategy(QFont::NoAntialias);
                const Font f = FontFromQFont(qf);
                const QFontMetrics m(qf);
                for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888})
                    for (const char* text : texts) {
                        QImage mine(140, 40, format), theirs(140, 40, format);
                        mine.fill(QColor(20, 30, 40));
                        theirs.fill(QColor(20, 30, 40));
                        Rect clip{0, 0, 140, 40};
                        // Every third comparison uses a small clip starting at (9,8), inside the
                        // text drawn from (7,5). There are 13 texts, not a multiple of three, so
                        // the clip falls on different texts from one round to the next.
                        if (compared % 3 == 1) clip = Rect{9, 8, 31, 20}; // cuts through the text
                        const QString s = QString::fromStdString(GbkToUtf8(text));
                        {
                            Canvas c(&mine);
                            c.SetClip(&clip);
                            c.SelectFont(f);
                            c.SetBkMode(BK_TRANSPARENT);
                            c.SetTextColor(Rgb(250, 200, 10));
                            c.TextOut(7, 5, text);
                            // Measured with the clip set, which must not shorten the extent.
                            const Size sz = c.GetTextExtent(text);
                            EXPECT_EQ(sz.cx, m.horizontalAdvance(s)) << face << " " << px << " " << text;
                            EXPECT_EQ(sz.cy, m.height());
                        }
                        {
                            QPainter p(&theirs);
                            // QRect takes a width and a height: the small clip from 9 to 31 and 8
                            // to 20 is 22 by 12 pixels.
                            p.setClipRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
                            p.setRenderHint(QPainter::TextAntialiasing, false);
                            p.setFont(qf);
                            p.setPen(QColor(250, 200, 10));
                            // drawText places the baseline and TextOut the top of the text, so the
                            // ascent is added to line them up.
                            p.drawText(7, 5 + m.ascent(), s);
                        }
                        EXPECT_TRUE(mine == theirs) << face << " " << px << " " << bold << " " << text;
                        ++compared;
                    }
            }
    // The loops make 3*5*2*2*13=780 comparisons; this fails if the lists shrink so far that little
    // is compared.
    EXPECT_GT(compared, 300);
}

TEST(CanvasTest, TextLeavesTheLinePenAndItsRasterOperation) {
    QImage img(60, 20, QImage::Format_RGB32);
    img.fill(QColor(0, 0, 0));
    Canvas c(&img);
    c.SetPen(Rgb(0, 255, 0));
    c.SetRop2(R2_XORPEN);
    c.SetTextColor(Rgb(255, 0, 0));
    c.SetBkMode(BK_OPAQUE);
    c.SetBkColor(Rgb(0, 0, 255));
    // Text is drawn between choosing the line pen and using it, so a text colour or drawing mode
    // left behind would show in the lines that follow.
    c.TextOut(0, 0, "88");
    c.MoveTo(40, 10);
    c.LineTo(50, 10);
    // One XOR line on black would look just like a plain green one; only the second pass, which
    // must return to black, tells them apart.
    c.MoveTo(40, 10);
    c.LineTo(50, 10);
    EXPECT_EQ(c.GetPixel(45, 10), Rgb(0, 0, 0)) << "the same XOR line twice undoes itself";
    c.SetRop2(R2_COPYPEN);
    c.MoveTo(40, 12);
    c.LineTo(50, 12);
    EXPECT_EQ(c.GetPixel(45, 12), Rgb(0, 255, 0)) << "drawn with the line pen, not the text colour";
    EXPECT_EQ(c.GetPixel(0, 0), Rgb(0, 0, 255)) << "an opaque background behind the text";
}

// Every start within a sixteen-byte block and every width up to forty pixels: exactly the pixels from
// the start up to the end are set, the words on either side keep what they held.
TEST(PixelFill, SetsExactlyThePixelsAskedForAtEveryStartAndWidth) {
    constexpr uint32_t kGuard = 0x5A5A5A5Au, kValue = 0xFF123456u;
    // The alignment puts row + 4 on a sixteen-byte boundary, so starts 0 to 3 lie 0, 4, 8 and 12
    // bytes into a block. The furthest end is 4+3+40=47, which leaves guard words on both sides.
    alignas(16) uint32_t row[64];
    for (int start = 0; start < 4; ++start)
        for (int width = 0; width <= 40; ++width) {
            std::fill(std::begin(row), std::end(row), kGuard);
            plat::FillPixels(row + 4 + start, row + 4 + start + width, kValue);
            for (int i = 0; i < 64; ++i) {
                // With start 3 and width 2, for example, only words 7 and 8 may change; with width
                // 0 none may.
                const bool inside = i >= 4 + start && i < 4 + start + width;
                ASSERT_EQ(row[i], inside ? kValue : kGuard)
                    << "start " << start << ", width " << width << ", pixel " << i;
            }
        }
}

// A span whose end lies before its start (a clip that left nothing) sets nothing.
TEST(PixelFill, AnEmptyOrBackwardSpanSetsNothing) {
    alignas(16) uint32_t row[32];
    std::fill(std::begin(row), std::end(row), 7u);
    plat::FillPixels(row + 9, row + 9, 1u);
    // The end lies 17 pixels before the start. A loop that only stops on reaching the end exactly
    // would run on through memory.
    plat::FillPixels(row + 20, row + 3, 1u);
    for (uint32_t v : row)
        EXPECT_EQ(v, 7u);
}

// The canvas's solid fills, clipped and at odd places and widths, leave the pixels the painter leaves.
TEST(PixelFill, CanvasFillsMatchThePainterAtOddEdges) {
    // Fills have exclusive right and bottom edges, and some reach past the 37 by 20 image on
    // either side. A row takes 37*4=148 bytes, not a multiple of sixteen, so the same column falls
    // on a different alignment from row to row.
    struct Case {
        plat::Rect fill;
        QRect clip; // empty: none
    } cases[] = {
        {{0, 0, 1, 1}, {}},
        {{1, 2, 2, 9}, {}},
        {{3, 1, 20, 4}, {}},
        {{5, 5, 22, 6}, {}},
        {{7, 0, 24, 19}, {}},
        {{-4, -2, 13, 3}, {}},
        {{30, 10, 60, 12}, {}},
        {{2, 2, 38, 18}, {5, 3, 17, 9}},
        {{0, 0, 40, 20}, {1, 1, 1, 1}},
        {{0, 0, 40, 20}, {13, 0, 3, 20}},
    };
    for (const Case& c : cases)
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            QImage fast(37, 20, format), painted(37, 20, format);
            fast.fill(QColor(10, 20, 30));
            painted.fill(QColor(10, 20, 30));
            {
                plat::Canvas canvas(&fast);
                // QRect::right() is the last column inside, so one is added for the exclusive
                // edge: a clip at 5 with width 17 gives right() 21 and an edge of 22. For an empty
                // clip the result is not used.
                const plat::Rect clip{c.clip.left(), c.clip.top(), c.clip.right() + 1, c.clip.bottom() + 1};
                if (!c.clip.isEmpty()) canvas.SetClip(&clip);
                canvas.FillRect(c.fill, plat::Rgb(200, 100, 50));
            }
            {
                QPainter p(&painted);
                if (!c.clip.isEmpty()) p.setClipRect(c.clip);
                // A QRect built from two points includes both, so one is taken off each exclusive
                // edge: the fill {0,0,1,1} becomes the single pixel (0,0).
                p.fillRect(
                    QRect(QPoint(c.fill.left, c.fill.top), QPoint(c.fill.right - 1, c.fill.bottom - 1)),
                    QColor(200, 100, 50));
            }
            EXPECT_EQ(fast, painted) << c.fill.left << "," << c.fill.top << " " << c.fill.right << ","
                                     << c.fill.bottom;
        }
}
