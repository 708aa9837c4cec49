// Drawing surface: GDI line ends, XOR pens that undo themselves, text extents by font.
#include "platform/Canvas.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace plat;

TEST(Canvas, LinesLeaveOutTheirEndPoint) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    Canvas c(&img);
    c.SetPen(Rgb(0, 0, 0));
    c.MoveTo(2, 5);
    c.LineTo(10, 5);
    EXPECT_EQ(c.GetPixel(2, 5), Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(9, 5), Rgb(0, 0, 0));
    EXPECT_EQ(c.GetPixel(10, 5), Rgb(255, 255, 255));
    EXPECT_EQ(c.CurrentPosition().x, 10);
}

TEST(Canvas, XorPenDrawnTwiceRestoresThePicture) {
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    Canvas c(&img);
    c.SetPen(Rgb(255, 255, 255));
    c.SetRop2(R2_XORPEN);
    c.MoveTo(0, 3);
    c.LineTo(19, 3);
    EXPECT_EQ(c.GetPixel(5, 3), Rgb(245, 55, 225));
    c.MoveTo(0, 3);
    c.LineTo(19, 3);
    EXPECT_EQ(c.GetPixel(5, 3), Rgb(10, 200, 30));
}

TEST(Canvas, TextExtentGrowsWithTheFontAndTextIsDrawn) {
    QImage img(200, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    Canvas c(&img);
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
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(img.pixel(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20);
}

TEST(Canvas, WindowsFaceNamesMapToInstalledFonts) {
    EXPECT_EQ(MapFaceName("Tahoma"), "DejaVu Sans");
    EXPECT_EQ(MapFaceName("宋体"), "WenQuanYi Micro Hei");
    EXPECT_EQ(MapFaceName("Courier New"), "DejaVu Sans Mono");
}
