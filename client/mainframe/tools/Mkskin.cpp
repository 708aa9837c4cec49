// Draws the bitmaps of the shipped dark skin into a skin folder: the menu-bar ends (the right one with the
// two service buttons) and window buttons, the tool-button images in the tool bar's image order and the status-bar ends, as 24-bit
// BMP files. Usage: xemo_mkskin <folder>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The skin's palette (the colours its skin.ini gives the frame).
const QColor kMask(255, 0, 255);
// Paints a set of skin pictures with QPainter and writes each as a BMP file into the folder given
// on the command line. main builds all images in memory, then hands them to WriteBmp one by one
// and stops at the first failure. The menu-bar pieces and window buttons take their background row
// by row from MenuRow, so they match where they meet. The tool-bar strip is one row of 16-pixel
// cells: a painter gets the left edge x of its cell and uses fixed y values, and the order of
// kButtonPictures decides the image index of each picture.
const QColor kInk(206, 212, 224);
const QColor kAmber(255, 190, 70);
const QColor kBlue(110, 165, 235);
const QColor kRed(235, 78, 78);
const QColor kGreen(56, 200, 108);

constexpr int kMenuHeight = 24;
constexpr int kStatusHeight = 22;
constexpr int kImage = 16;

// A 24-bit bottom-up BMP, rows padded to four bytes.
bool WriteBmp(const QImage& src, const std::string& path) {
    const QImage img = src.convertToFormat(QImage::Format_RGB32);
    // The stride is the row size rounded up to a multiple of four: a width of 27 gives 81 bytes
    // and a stride of 84, a width of 8 gives 24 and needs no padding.
    const int w = img.width(), h = img.height(), stride = (w * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(stride * h), fileSize = 54 + dataSize;
    // The buffer starts as zeros, so the padding and the header fields not set below, compression
    // among them, are 0.
    std::vector<uint8_t> out(fileSize, 0);
    // memcpy writes the host's byte order; BMP fields are little-endian, so this needs a
    // little-endian host.
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&out[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&out[at], &v, 4); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, fileSize);
    // The pixels start at 54: the 14-byte file header plus the 40-byte info header that follows
    // it.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    // A positive height marks the rows as bottom-up, which is why the loop below reads scan line h
    // - 1 - y for file row y.
    put32(22, static_cast<uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    put32(34, dataSize);
    put32(38, 2835);
    put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - y));
        uint8_t* row = &out[54 + static_cast<size_t>(y) * stride];
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<uint8_t>(qBlue(line[x]));
            row[3 * x + 1] = static_cast<uint8_t>(qGreen(line[x]));
            row[3 * x + 2] = static_cast<uint8_t>(qRed(line[x]));
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A short write and a failing fclose, which flushes the last bytes, both count as failure; the
    // file is closed in either case.
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// The menu bar's colour of a row: a soft vertical ramp with a darker last line.
QColor MenuRow(int y) {
    if (y == kMenuHeight - 1) return QColor(18, 20, 24);
    // t runs from 0 on row 0 to 255 on row 22, the last row before the dark line. On row 11 it is
    // 127, and red becomes 48 - 18 * 127 / 255 = 40, as the integer division drops the fraction.
    const int t = y * 255 / (kMenuHeight - 2);
    auto mix = [t](int a, int b) { return a + (b - a) * t / 255; };
    return QColor(mix(48, 30), mix(52, 33), mix(61, 40));
}

// rowOffset is the bar row on which the top of the piece lies. A window button, 16 rows high and
// starting at row 4, thus carries the ramp of rows 4 to 19 and not a squeezed copy of it.
QImage MenuPiece(int width, int rowOffset, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < height; ++y) {
        p.setPen(MenuRow(y + rowOffset));
        p.drawLine(0, y, width - 1, y);
    }
    return img;
}

// The status bar's colour of a row; the right end is a shade darker, so the bar darkens to the right.
QColor StatusRow(int y, bool right) {
    // Row 0 is a lighter edge outside the ramp. The ramp covers rows 1 to 21, so t is 0 on row 1
    // and 255 on row 21.
    if (y == 0) return right ? QColor(58, 62, 72) : QColor(66, 70, 80);
    const int t = (y - 1) * 255 / (kStatusHeight - 2);
    auto mix = [t](int a, int b) { return a + (b - a) * t / 255; };
    const int d = right ? 8 : 0;
    return QColor(mix(40, 26) - d / 2, mix(43, 28) - d / 2, mix(51, 34) - d / 2);
}

QImage StatusPiece(int width, bool right) {
    QImage img(width, kStatusHeight, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < kStatusHeight; ++y) {
        p.setPen(StatusRow(y, right));
        p.drawLine(0, y, width - 1, y);
    }
    return img;
}

// The program's mark at the left of the menu bar: three candles rising.
void DrawMark(QPainter& p, int x, int y) {
    const int tops[3] = {8, 5, 2}, bottoms[3] = {14, 12, 10};
    const QColor fills[3] = {kGreen, kRed, kAmber};
    for (int i = 0; i < 3; ++i) {
        // Each candle takes 6 pixels: a body 3 wide with the wick in its middle column. With x = 4
        // the bodies start at 7, 13 and 19.
        const int cx = x + 3 + i * 6;
        p.setPen(fills[i]);
        p.drawLine(cx + 1, y + tops[i] - 2, cx + 1, y + bottoms[i] + 2);
        p.fillRect(cx, y + tops[i], 3, bottoms[i] - tops[i], fills[i]);
    }
}

// A 3 x 5 pixel font for the period labels.
const char* Glyph3x5(char c) {
    // A string holds the five rows of a glyph from the top, three pixels a row: '1' is 010, 110,
    // 010, 010, 111. An unknown character gives blank pixels and not a null pointer, so DrawLabel
    // can index the result unchecked.
    switch (c) {
    case '0':
        return "111101101101111";
    case '1':
        return "010110010010111";
    case '2':
        return "111001111100111";
    case '3':
        return "111001111001111";
    case '4':
        return "101101111001001";
    case '5':
        return "111100111001111";
    case '6':
        return "111100111101111";
    case 'D':
        return "110101101101110";
    case 'W':
        return "101101101111101";
    case 'M':
        return "101111111101101";
    case 'Q':
        return "111101101111011";
    case 'N':
        return "101111111111101";
    case 'H':
        return "101101111101101";
    default:
        return "000000000000000";
    }
}

void DrawLabel(QPainter& p, int cellX, const char* text, const QColor& ink, int y0) {
    // A character takes 3 pixels and a gap of 1, less the gap after the last: "15" is 7 wide and
    // starts at pixel 4 of the cell, "240" is 11 wide and starts at pixel 2.
    const int n = static_cast<int>(std::strlen(text)), w = n * 4 - 1;
    int x = cellX + (kImage - w) / 2;
    for (const char* c = text; *c; ++c, x += 4) {
        const char* g = Glyph3x5(*c);
        for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 3; ++k)
                if (g[r * 3 + k] == '1') p.fillRect(x + k, y0 + r, 1, 1, ink);
    }
}

// Sets an outline pen and clears the brush, so that shapes drawn next stay hollow. Painters that
// want filled polygons set pen and brush themselves, and that brush lasts until the next call of
// this.
void Pen(QPainter& p, const QColor& c, int width = 1) {
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
}

void Magnifier(QPainter& p, int x, bool plus) {
    Pen(p, kInk);
    p.drawEllipse(x + 2, 2, 9, 9);
    Pen(p, kInk, 2);
    p.drawLine(x + 11, 11, x + 13, 13);
    Pen(p, kAmber);
    p.drawLine(x + 4, 6, x + 9, 6);
    // Two rows make the minus; the plus adds a bar 2 wide that crosses it from row 4 to row 9.
    p.drawLine(x + 4, 7, x + 9, 7);
    if (plus) p.fillRect(x + 6, 4, 2, 6, kAmber);
}

void TrendLine(QPainter& p, int x, const QColor& ink) {
    Pen(p, QColor(120, 126, 140));
    p.drawLine(x + 1, 1, x + 1, 14);
    p.drawLine(x + 1, 14, x + 14, 14);
    Pen(p, ink, 2);
    const QPoint pts[5] = {{x + 3, 11}, {x + 6, 7}, {x + 8, 9}, {x + 11, 4}, {x + 14, 6}};
    p.drawPolyline(pts, 5);
}

void PaintBack(QPainter& p, int x) {
    Pen(p, kInk, 2);
    p.drawLine(x + 4, 8, x + 13, 8);
    p.drawLine(x + 4, 8, x + 8, 4);
    p.drawLine(x + 4, 8, x + 8, 12);
}

void PaintTrend(QPainter& p, int x) {
    TrendLine(p, x, kAmber);
}

void PaintKLine(QPainter& p, int x) {
    Pen(p, kRed);
    p.drawLine(x + 4, 2, x + 4, 13);
    p.fillRect(x + 3, 4, 3, 6, kRed);
    Pen(p, kGreen);
    p.drawLine(x + 8, 4, x + 8, 14);
    p.fillRect(x + 7, 6, 3, 6, kGreen);
    Pen(p, kRed);
    p.drawLine(x + 12, 1, x + 12, 11);
    p.fillRect(x + 11, 3, 3, 5, kRed);
}

void PaintStartPage(QPainter& p, int x) {
    Pen(p, kInk, 2);
    p.drawLine(x + 2, 8, x + 8, 2);
    p.drawLine(x + 8, 2, x + 14, 8);
    Pen(p, kInk);
    p.drawRect(x + 4, 8, 8, 6);
    p.fillRect(x + 7, 10, 3, 5, kAmber);
}

void PaintNews(QPainter& p, int x) {
    Pen(p, kInk);
    p.drawRect(x + 2, 2, 12, 12);
    p.fillRect(x + 4, 4, 8, 3, kBlue);
    for (int y = 9; y <= 12; y += 3)
        p.drawLine(x + 4, y, x + 11, y);
}

// The background information.
void PaintInformation(QPainter& p, int x) {
    Pen(p, kInk);
    const QPoint doc[5] = {{x + 3, 1}, {x + 10, 1}, {x + 13, 4}, {x + 13, 14}, {x + 3, 14}};
    p.drawPolygon(doc, 5);
    p.drawLine(x + 10, 1, x + 10, 4);
    p.drawLine(x + 10, 4, x + 13, 4);
    p.fillRect(x + 7, 5, 2, 2, kBlue);
    p.fillRect(x + 7, 8, 2, 5, kBlue);
}

void PaintRefresh(QPainter& p, int x) {
    Pen(p, kGreen, 2);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: the
    // arc starts at 30 degrees and runs 270, leaving a gap of 90 on the right side. The two fills
    // make the arrow head near its start.
    p.drawArc(x + 3, 3, 10, 10, 30 * 16, 270 * 16);
    p.fillRect(x + 10, 2, 4, 2, kGreen);
    p.fillRect(x + 12, 2, 2, 4, kGreen);
}

void PaintZoomIn(QPainter& p, int x) {
    Magnifier(p, x, true);
}

void PaintZoomOut(QPainter& p, int x) {
    Magnifier(p, x, false);
}

void PaintDisplayStyle(QPainter& p, int x) {
    Pen(p, kInk);
    p.drawEllipse(x + 1, 2, 13, 11);
    p.fillRect(x + 4, 5, 2, 2, kRed);
    p.fillRect(x + 8, 4, 2, 2, kAmber);
    p.fillRect(x + 11, 7, 2, 2, kGreen);
    p.fillRect(x + 5, 9, 2, 2, kBlue);
}

void PaintPageCycling(QPainter& p, int x) {
    Pen(p, kBlue, 2);
    p.drawLine(x + 3, 5, x + 12, 5);
    p.drawLine(x + 4, 11, x + 13, 11);
    p.fillRect(x + 10, 2, 2, 7, kBlue);
    p.fillRect(x + 12, 3, 1, 5, kBlue);
    p.fillRect(x + 4, 8, 2, 7, kBlue);
    p.fillRect(x + 3, 9, 1, 5, kBlue);
}

void PaintLineTools(QPainter& p, int x) {
    Pen(p, kAmber, 2);
    p.drawLine(x + 4, 12, x + 12, 4);
    Pen(p, kInk);
    p.drawLine(x + 2, 14, x + 4, 12);
    p.fillRect(x + 12, 2, 2, 2, kInk);
}

void PaintAlarms(QPainter& p, int x) {
    // The pen takes the fill colour too, or the outline would keep the pen of the picture painted
    // before.
    p.setPen(kAmber);
    p.setBrush(kAmber);
    p.drawPolygon(QPolygon({QPoint(x + 8, 2), QPoint(x + 11, 4), QPoint(x + 12, 10), QPoint(x + 14, 12),
                            QPoint(x + 2, 12), QPoint(x + 4, 10), QPoint(x + 5, 4)}));
    p.fillRect(x + 7, 13, 3, 2, kAmber);
}

void PaintOnlineService(QPainter& p, int x) {
    Pen(p, kInk);
    p.drawRoundedRect(x + 1, 2, 13, 9, 2, 2);
    p.drawLine(x + 4, 11, x + 4, 14);
    p.drawLine(x + 4, 14, x + 7, 11);
    p.fillRect(x + 4, 6, 2, 2, kBlue);
    p.fillRect(x + 7, 6, 2, 2, kBlue);
    p.fillRect(x + 10, 6, 2, 2, kBlue);
}

void PaintTrading(QPainter& p, int x) {
    p.fillRect(x + 3, 6, 4, 8, kRed);
    p.setPen(kRed);
    p.setBrush(kRed);
    p.drawPolygon(QPolygon({QPoint(x + 1, 6), QPoint(x + 5, 1), QPoint(x + 9, 6)}));
    p.fillRect(x + 9, 2, 4, 8, kGreen);
    p.setPen(kGreen);
    p.setBrush(kGreen);
    p.drawPolygon(QPolygon({QPoint(x + 7, 10), QPoint(x + 11, 15), QPoint(x + 15, 10)}));
}

void PaintQuoteList(QPainter& p, int x) {
    Pen(p, kInk);
    p.drawRect(x + 1, 2, 13, 11);
    p.fillRect(x + 2, 3, 12, 3, kBlue);
    p.drawLine(x + 1, 9, x + 14, 9);
    p.drawLine(x + 6, 6, x + 6, 13);
}

// The trend chart of the period buttons.
void PaintPeriodTrend(QPainter& p, int x) {
    TrendLine(p, x, kBlue);
}

void PaintTick(QPainter& p, int x) {
    p.setPen(kAmber);
    p.setBrush(kAmber);
    p.drawPolygon(QPolygon({QPoint(x + 9, 1), QPoint(x + 3, 9), QPoint(x + 7, 9), QPoint(x + 5, 15),
                            QPoint(x + 12, 6), QPoint(x + 8, 6), QPoint(x + 10, 1)}));
}

// Option screening: a funnel over a list.
void PaintOptionScreening(QPainter& p, int x) {
    p.setPen(kBlue);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygon({QPoint(x + 1, 1), QPoint(x + 14, 1), QPoint(x + 9, 7), QPoint(x + 9, 13),
                            QPoint(x + 6, 15), QPoint(x + 6, 7)}));
    Pen(p, kAmber);
    p.drawLine(x + 11, 10, x + 14, 10);
    p.drawLine(x + 11, 13, x + 14, 13);
}

// The period labels: minutes in blue, days and longer in amber, a bar under the label.
void PaintPeriod(QPainter& p, int x, int k) {
    // The caller runs k up to kPeriodCount, so the array must have that many entries, and each
    // character needs a glyph in Glyph3x5.
    const char* const periods[14] = {"1", "3", "N", "5", "15", "30",  "60",
                                     "D", "W", "M", "Q", "ND", "120", "240"};
    // k = 7 to 11, "D" to "ND", are amber. "120" and "240" stand after them at 12 and 13, so the
    // test for blue needs both ends.
    const QColor ink = k < 7 || k >= 12 ? kBlue : kAmber;
    DrawLabel(p, x, periods[k], ink, 4);
    p.fillRect(x + 3, 12, 10, 1, QColor(120, 126, 140));
}

using PaintPicture = void (*)(QPainter& p, int x);

// The pictures before the period labels, by image index.
const PaintPicture kButtonPictures[] = {
    PaintBack,    PaintTrend,         PaintKLine,   PaintStartPage,    PaintNews,        PaintInformation,
    PaintRefresh, PaintZoomIn,        PaintZoomOut, PaintDisplayStyle, PaintPageCycling, PaintLineTools,
    PaintAlarms,  PaintOnlineService, PaintTrading, PaintQuoteList,    PaintPeriodTrend, PaintTick};
// Taken from the array, so a picture added there widens the strip by itself; it also moves the
// period labels and the last picture to higher image indexes.
constexpr int kButtonPictureCount = static_cast<int>(std::size(kButtonPictures));
constexpr int kPeriodCount = 14;

// One 16 x 16 picture per image index, in the order the frame gives its tool buttons their images:
// the buttons' pictures, the period labels, then the option screening.
QImage ToolBarImages() {
    // 18 pictures, 14 labels and 1 more make 33 cells, an image 528 pixels wide.
    const int count = kButtonPictureCount + kPeriodCount + 1;
    QImage img(count * kImage, kImage, QImage::Format_RGB32);
    img.fill(kMask);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false); // the mask colour must stay exact around each picture
    // i counts cells across both loops: the pictures take 0 to 17, the labels 18 to 31, and the
    // option screening gets 32, its left edge at 512.
    int i = 0;
    for (PaintPicture paint : kButtonPictures)
        paint(p, i++ * kImage);
    for (int k = 0; k < kPeriodCount; ++k)
        PaintPeriod(p, i++ * kImage, k);
    PaintOptionScreening(p, i * kImage);
    return img;
}

QImage WindowButton(char kind) {
    constexpr int w = 27, h = 16, top = (kMenuHeight - h) / 2;
    QImage img = MenuPiece(w, top, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    Pen(p, kInk);
    const int cx = w / 2, cy = h / 2;
    switch (kind) {
    case 'n': // minimise
        p.fillRect(cx - 5, cy + 3, 10, 2, kInk);
        break;
    case 'x': // maximise
        p.drawRect(cx - 5, cy - 5, 10, 9);
        p.fillRect(cx - 5, cy - 5, 10, 2, kInk);
        break;
    case 'r': // restore
        p.drawRect(cx - 2, cy - 6, 8, 7);
        // Wipes the part of the back window that the front one covers, before the front one is
        // drawn. The fill is one flat colour, that of bar row 12.
        p.fillRect(cx - 5, cy - 3, 9, 8, MenuRow(top + cy));
        p.drawRect(cx - 5, cy - 3, 8, 7);
        p.fillRect(cx - 5, cy - 3, 8, 2, kInk);
        break;
    default: // close
        Pen(p, kInk, 2);
        p.drawLine(cx - 4, cy - 4, cx + 4, cy + 4);
        p.drawLine(cx - 4, cy + 4, cx + 4, cy - 4);
        break;
    }
    return img;
}

// The right end of the menu bar: the two service buttons, 交易 over x 0 to 78 and the online service over
// x 83 to 155 (where the bar takes their clicks), then room for the minimise, maximise and close buttons
// that the bar draws over its last 83 pixels.
constexpr int kServiceWidth = 157;
constexpr int kRightWidth = kServiceWidth + 27 * 3 + 2;

QImage RightPiece() {
    QImage img = MenuPiece(kRightWidth, 0, kMenuHeight);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const struct {
        int left, right; // the button's face, within its clickable span
        PaintPicture paint;
    } buttons[] = {{1, 77, PaintTrading}, {84, 154, PaintOnlineService}};
    for (const auto& b : buttons) {
        p.setPen(QColor(92, 98, 112));
        p.setBrush(QColor(60, 65, 76));
        p.drawRoundedRect(b.left, 2, b.right - b.left, kMenuHeight - 6, 3, 3);
        p.save();
        // The painters use fixed y values, so the picture is placed by translating, with x passed
        // as 0. The faces' middles are 39 and 119, which puts the pictures at x 31 and 111, y 3.
        // save and restore keep the second shift from adding to the first.
        p.translate((b.left + b.right) / 2 - kImage / 2, (kMenuHeight - 2 - kImage) / 2);
        b.paint(p, 0);
        p.restore();
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xemo_mkskin <folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    // An empty argument stays empty, so the files go to the current folder. The folder has to
    // exist already, as fopen makes none.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    QImage left = MenuPiece(40, 0, kMenuHeight);
    {
        QPainter p(&left);
        DrawMark(p, 4, 4);
    }
    // 'c' is no case of WindowButton; it takes the default, which draws the close button.
    const std::pair<const char*, QImage> files[] = {
        {"lefttop.bmp", left},
        {"righttop.bmp", RightPiece()},
        {"minnormal.bmp", WindowButton('n')},
        {"maxnormal.bmp", WindowButton('x')},
        {"restorenormal.bmp", WindowButton('r')},
        {"closenormal.bmp", WindowButton('c')},
        {"toolbar.bmp", ToolBarImages()},
        {"leftbottom.bmp", StatusPiece(8, false)},
        {"rightbottom.bmp", StatusPiece(8, true)},
    };
    for (const auto& [name, img] : files)
        if (!WriteBmp(img, dir + name)) {
            std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
            return 1;
        }
    return 0;
}
