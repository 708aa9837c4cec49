// EDibBitmap and the anti-aliased drawing routines.
#include "EDibBitmap.h"

#include "platform/Paths.h"

#include <QImage>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps a bitmap in two interchangeable forms, an RGB32 image for painting and packed 24-bit
// bottom-up rows for direct access, and draws anti-aliased lines on it or on a canvas. Two flags
// tell which form is up to date; while a bitmap exists at least one is set, and the other form is
// converted when asked for. Code that writes to one form has to clear the other's flag. Lines go
// through one template over a pixel getter and setter, while text and file conversion use
// functions from an optional shared library.
struct EDibBitmap::Surface {
    QImage image; // RGB32, the form painting uses
    std::unique_ptr<plat::Canvas> canvas;
};

EDibBitmap::EDibBitmap() : surface(std::make_unique<Surface>()) {}
EDibBitmap::~EDibBitmap() {
    Free();
}

void EDibBitmap::Free() {
    // With the depth at 1, the single Deselect ends the surface however deeply selections are
    // nested. The canvas has to go before the image is replaced, because it was built on a pointer
    // to that image.
    selectDepth = 1;
    Deselect();
    surface->image = QImage();
    bits.clear();
    bits.shrink_to_fit();
    width = height = stride = dataSize = 0;
    bitsCurrent = imageCurrent = false;
}

bool EDibBitmap::Create(plat::Canvas*, int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (w == width && h == height && HasBitmap()) return true;
    // The old bitmap is given up before the new size is checked, so a failed Create leaves the
    // object empty.
    Free();
    // Rows are padded to whole 32-bit words: 5 pixels take 120 bits, (120 + 31) / 32 gives 4
    // words, so the stride is 16 bytes.
    int32_t newStride = ((w * 24 + 31) / 32) * 4;
    int64_t size = static_cast<int64_t>(newStride) * h;
    if (size <= 0 || size > (int64_t{1} << 31)) return false;
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(qRgb(0, 0, 0));
    surface->image = std::move(image);
    imageCurrent = true;
    bitsCurrent = false;
    width = w;
    height = h;
    stride = newStride;
    dataSize = static_cast<int32_t>(size);
    return true;
}

void EDibBitmap::SyncImage() const {
    if (imageCurrent || !HasBitmap()) return;
    QImage& image = surface->image;
    for (int y = 0; y < height; ++y) {
        // Offset turns the row order over: with a height of 3, image row 0 is the last stored row,
        // at 2 * stride. A pixel's bytes run blue, green, red.
        const uint8_t* row = bits.data() + Offset(0, y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    imageCurrent = true;
}

void EDibBitmap::SyncBits() const {
    if (bitsCurrent || !HasBitmap()) return;
    bits.resize(static_cast<size_t>(dataSize));
    const QImage& image = surface->image;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits.data() + Offset(0, y);
        auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(qBlue(in[x]));
            row[3 * x + 1] = static_cast<uint8_t>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<uint8_t>(qRed(in[x]));
        }
    }
    bitsCurrent = true;
}

uint8_t* EDibBitmap::Bits() {
    if (!HasBitmap()) return nullptr;
    SyncImage();
    SyncBits();
    // The caller may write: the rows are the content until the next selection or pixel access.
    imageCurrent = false;
    return bits.data();
}

plat::Canvas* EDibBitmap::Select(plat::Canvas*) {
    if (!HasBitmap()) return nullptr;
    // Nested selections share the open canvas: two Selects bring the depth to 2, the first
    // Deselect back to 1, and the second ends the surface.
    if (surface->canvas) {
        ++selectDepth;
        return surface->canvas.get();
    }
    SyncImage();
    // Painting goes to the image from here on, so the rows count as outdated.
    bitsCurrent = false;
    selectDepth = 1;
    surface->canvas = std::make_unique<plat::Canvas>(&surface->image);
    selected = surface->canvas.get();
    return selected;
}

void EDibBitmap::Deselect(plat::Canvas*) {
    if (!surface || !surface->canvas) return;
    // A nested selection (a painter drawing inside its caller's selection) leaves the surface to the caller.
    if (--selectDepth > 0) return;
    selectDepth = 0;
    surface->canvas.reset();
    selected = nullptr;
}

void EDibBitmap::Draw(plat::Canvas& dc, int x, int y) const {
    if (!HasBitmap()) return;
    SyncImage();
    dc.BitBlt(x, y, width, height, surface->image, 0, 0);
}

void EDibBitmap::SetPixel(int x, int y, plat::Color c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    SyncImage();
    bitsCurrent = false;
    reinterpret_cast<QRgb*>(surface->image.scanLine(y))[x] =
        qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c));
}

void EDibBitmap::GetPixel(int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) const {
    const bool ok = x >= 0 && y >= 0 && x < width && y < height;
    QRgb p = 0;
    if (ok) {
        SyncImage();
        p = reinterpret_cast<const QRgb*>(surface->image.constScanLine(y))[x];
    }
    if (r) *r = static_cast<uint8_t>(qRed(p));
    if (g) *g = static_cast<uint8_t>(qGreen(p));
    if (b) *b = static_cast<uint8_t>(qBlue(p));
}

plat::Color EDibBitmap::GetPixel(int x, int y) const {
    uint8_t r, g, b;
    GetPixel(x, y, &r, &g, &b);
    return plat::Rgb(r, g, b);
}

void EDibBitmap::DrawDottedHLine(int xFrom, int xTo, int y, plat::Color c) {
    // The dots follow the bitmap's x and not xFrom, so runs drawn piecewise keep one pattern; 4 to
    // 9 sets 5 and 7.
    for (int x = xFrom; x < xTo; ++x)
        if (x & 1) SetPixel(x, y, c);
}

namespace {

using TextOutFn = int (*)(void* dc, int x, int y, const char* text, int length);
using ConvertFn = int (*)(const char* bitmapPath, const char* targetPath);
using LineFn = int (*)(void* dc, int x0, int y0, int x1, int y1, uint32_t colour);

TextOutFn g_textOut = nullptr;
ConvertFn g_convert = nullptr;
LineFn g_line = nullptr;

int Luminance(int r, int g, int b) {
    return 299 * r + 587 * g + 114 * b;
}

// The weight runs from the darker value to the lighter, whichever of them is the line's: c 0 over
// k 255 and c 255 over k 0 both give 63 at w 0.25. The blend in WuLine inverts the weight to allow
// for this.
int BlendChannel(int c, int k, double w) {
    return static_cast<int>(c < k ? c + w * (k - c) : k + w * (c - k));
}

// Cuts the segment to the part that lies within a box of w x h pixels, with a pixel to spare on each side
// for the blend beside the line; false when nothing of it lies there. A segment inside stays as it is.
bool ClipToSurface(int* x0, int* y0, int* x1, int* y1, int w, int h) {
    auto inside = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h; };
    if (inside(*x0, *y0) && inside(*x1, *y1)) return true;
    // The box reaches one pixel past the surface. On 10 x 10 pixels the segment (-11, 5) to (9, 5)
    // enters at t = 10 / 20 and becomes (-1, 5) to (9, 5).
    const double left = -1, top = -1, right = w, bottom = h;
    const double ax = *x0, ay = *y0, dx = double(*x1) - *x0, dy = double(*y1) - *y0;
    double t0 = 0, t1 = 1;
    // Liang and Barsky: the part of the segment on the inner side of each edge.
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - left, right - ax, ay - top, bottom - ay};
    for (int e = 0; e < 4; ++e) {
        if (p[e] == 0) {
            if (q[e] < 0) return false;
            continue;
        }
        const double t = q[e] / p[e];
        // A negative p means the segment enters across this edge, which raises its start; a
        // positive one means it leaves, which lowers its end.
        if (p[e] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    *x0 = static_cast<int>(std::lround(ax + t0 * dx));
    *y0 = static_cast<int>(std::lround(ay + t0 * dy));
    *x1 = static_cast<int>(std::lround(ax + t1 * dx));
    *y1 = static_cast<int>(std::lround(ay + t1 * dy));
    return true;
}

// The line algorithm over any pixel store of w x h pixels: it walks no pixel beyond the store's edges.
template <class Get, class Set>
void WuLine(int x0, int y0, int x1, int y1, plat::Color colour, int w, int h, Get get, Set set) {
    if (!ClipToSurface(&x0, &y0, &x1, &y1, w, h)) return;
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    set(x0, y0, colour);
    int dx = std::abs(x1 - x0), step = x1 < x0 ? -1 : 1, dy = y1 - y0;
    int x = x0, y = y0;
    // These directions hit pixels exactly and need no blending. A single point has n = 0 and is
    // done with the first set.
    if (dy == 0 || dx == 0 || dx == dy) {
        int n = dy == 0 ? dx : dy;
        for (int i = 0; i < n; ++i) {
            if (dx) x += step;
            if (dy) ++y;
            set(x, y, colour);
        }
        return;
    }
    int L = Luminance(plat::RedOf(colour), plat::GreenOf(colour), plat::BlueOf(colour));
    auto blend = [&](int px, int py, int W, bool main) {
        plat::Color k = get(px, py);
        int lum = Luminance(plat::RedOf(k), plat::GreenOf(k), plat::BlueOf(k));
        // W is how far the line lies from the main pixel towards its neighbour, out of 255. At W
        // 64 a white line on black needs about 191 in the main pixel and 64 beside it, so the main
        // weight is inverted; for a black line on white it is the neighbour's.
        bool invert = main ? (L >= lum) : (L < lum);
        double w = (invert ? (W ^ 255) : W) / 255.0;
        set(px, py,
            plat::Rgb(BlendChannel(plat::RedOf(colour), plat::RedOf(k), w),
                      BlendChannel(plat::GreenOf(colour), plat::GreenOf(k), w),
                      BlendChannel(plat::BlueOf(colour), plat::BlueOf(k), w)));
    };
    uint16_t acc = 0;
    if (dx < dy) {
        // The slope as a 16-bit fraction: dx 3 and dy 8 give 24576. The accumulator goes 24576,
        // 49152, then wraps to 8192; a sum not above the old one marks the wrap, and with it the
        // sideways step. Its top byte is the blend weight, here 96, 192 and 32.
        auto adjust = static_cast<uint16_t>((static_cast<uint32_t>(dx) << 16) / static_cast<uint32_t>(dy));
        for (int i = 0; i < dy - 1; ++i) {
            uint16_t old = acc;
            acc = static_cast<uint16_t>(acc + adjust);
            if (acc <= old) x += step;
            ++y;
            int W = acc >> 8;
            blend(x, y, W, true);
            blend(x + step, y, W, false);
        }
    } else {
        auto adjust = static_cast<uint16_t>((static_cast<uint32_t>(dy) << 16) / static_cast<uint32_t>(dx));
        for (int i = 0; i < dx - 1; ++i) {
            uint16_t old = acc;
            acc = static_cast<uint16_t>(acc + adjust);
            if (acc <= old) ++y;
            x += step;
            int W = acc >> 8;
            blend(x, y, W, true);
            blend(x, y + 1, W, false);
        }
    }
    set(x1, y1, colour);
}

} // namespace

void LoadAntialiasLibrary() {
    // One function found is enough to count as loaded. Until then each call looks for the file
    // again.
    if (IsAntialiasLoaded()) return;
    if (!plat::FileExists(kAntialiasLibrary)) return;
    void* lib = dlopen(kAntialiasLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    g_line = reinterpret_cast<LineFn>(dlsym(lib, "DrawLineAntialiasing"));
    g_textOut = reinterpret_cast<TextOutFn>(dlsym(lib, "TextOutAntialiasing"));
    g_convert = reinterpret_cast<ConvertFn>(dlsym(lib, "ConvertBitmap"));
    // With at least one function found the library stays open, since the pointers lead into it.
    if (!IsAntialiasLoaded()) dlclose(lib);
}

bool IsAntialiasLoaded() {
    return g_textOut || g_convert || g_line;
}

int TextOutAA(plat::Canvas* dc, int x, int y, const char* text, int length) {
    if (!dc || !text) return 0;
    LoadAntialiasLibrary();
    if (g_textOut) return g_textOut(dc, x, y, text, length);
    dc->TextOut(x, y, std::string_view(text, static_cast<size_t>(std::max(0, length))));
    return 1;
}

bool ConvertBitmapFile(const char* bitmapPath, const char* targetPath) {
    LoadAntialiasLibrary();
    if (!g_convert) return false;
    return g_convert(bitmapPath, targetPath) != 0;
}

void DrawLineAA(plat::Canvas* dc, int x0, int y0, int x1, int y1, plat::Color colour) {
    if (!dc) return;
    WuLine(
        x0, y0, x1, y1, colour, dc->Width(), dc->Height(), [dc](int x, int y) { return dc->GetPixel(x, y); },
        [dc](int x, int y, plat::Color c) { dc->SetPixel(x, y, c); });
}

// No selection is needed: GetPixel and SetPixel bring the image up to date themselves, and after
// the first pixel that is just a flag test.
void DrawLineAAOnDib(EDibBitmap* bmp, int x0, int y0, int x1, int y1, plat::Color colour) {
    if (!bmp) return;
    WuLine(
        x0, y0, x1, y1, colour, bmp->Width(), bmp->Height(), [bmp](int x, int y) { return bmp->GetPixel(x, y); },
        [bmp](int x, int y, plat::Color c) { bmp->SetPixel(x, y, c); });
}
