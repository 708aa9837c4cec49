// A GDI-like drawing surface over QPainter: fonts by face name and height, pens with raster
// operations, brushes, text in the program's encoding (GBK) with DrawText's layout flags, fills, frames,
// gradients, polygons, ellipses, clipping, pixels, and 24-bit memory bitmaps with plain and
// colour-keyed blits.
#pragma once

#include "Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QFont;
class QImage;
class QPainter;

namespace plat {

// 0x00BBGGRR, the colour word stored in settings files.
using Color = uint32_t;
inline constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RedOf(Color c) {
    return c & 0xFF;
}
inline constexpr int GreenOf(Color c) {
    return (c >> 8) & 0xFF;
}
inline constexpr int BlueOf(Color c) {
    return (c >> 16) & 0xFF;
}

// Raster operations of pens.
enum RasterOp : int { R2_NOT = 6, R2_XORPEN = 7, R2_COPYPEN = 13 };
enum BackgroundMode : int { BK_TRANSPARENT = 1, BK_OPAQUE = 2 };
enum PenStyle : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_NULL = 5 };
enum BrushStyle : int { BS_SOLID = 0, BS_NULL = 1 };

// Layout flags of DrawText.
enum : uint32_t {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_END_ELLIPSIS = 0x8000,
};

struct FontSpec {
    std::string face; // UTF-8; Windows face names are mapped to installed fonts
    int height = -12; // negative: character height in pixels; positive: cell height
    int weight = 400; // 700 bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

class Font {
public:
    Font() = default;
    bool IsNull() const { return !data_; }
    const FontSpec& Spec() const;
    struct Data;
    const std::shared_ptr<Data>& Internal() const { return data_; }

private:
    friend Font CreateFont(const FontSpec&);
    friend Font FontFromQFont(const QFont&);
    std::shared_ptr<Data> data_;
};

Font CreateFont(const FontSpec& spec);
// A font that draws exactly as the given Qt font (a widget's font).
Font FontFromQFont(const QFont& font);
// The installed family a Windows face name is drawn with.
std::string MapFaceName(std::string_view face);

// Width and line height of a text (GBK) in a font, measured without a surface to draw on.
Size TextExtent(const Font& font, std::string_view gbkText);

class Canvas {
public:
    // Draws into the image; the image must outlive the canvas.
    explicit Canvas(QImage* target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Returns the previously selected font (null for the default font).
    Font SelectFont(const Font& font);
    // True when font is the selected font.
    bool HasFont(const Font& font) const;
    Size GetTextExtent(std::string_view gbkText);
    int GetTextHeight();

    void SetTextColor(Color c);
    void SetBkColor(Color c);
    void SetBkMode(int mode);
    void SetPen(Color c, int width = 1, int style = PS_SOLID);
    int SetRop2(int op); // returns the previous operation

    // Lines leave out their end point, as GDI's do.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    Point CurrentPosition() const;

    void FillRect(const Rect& r, Color c);
    void FrameRect(const Rect& r, Color c);
    void TextOut(int x, int y, std::string_view gbkText);
    void SetPixel(int x, int y, Color c);
    Color GetPixel(int x, int y) const;

    // Limits drawing to the rectangle; null removes the limit.
    void SetClip(const Rect* r);
    // Takes the rectangle out of the drawable area (GDI's ExcludeClipRect).
    void ExcludeClipRect(const Rect& r);
    // The part of the surface being painted: every clip set afterwards is cut to it, and removing the
    // clip leaves it (what is drawn outside it is not shown).
    void LimitTo(const Rect& r);
    // Saves and restores pen, brush, text settings, font and clipping.
    void SaveDC();
    void RestoreDC();

    // Brush used by Rectangle, Polygon, Ellipse and RoundRect.
    void SetBrush(Color c, int style = BS_SOLID);
    // Outlined with the pen from left/top to right-1/bottom-1, filled inside with the brush.
    void Rectangle(const Rect& r);
    void RoundRect(const Rect& r, int cornerWidth, int cornerHeight);
    void Ellipse(const Rect& r);
    void Polygon(const Point* points, int count);
    // Linear colour ramp from the first to the last row (column when horizontal).
    void GradientFill(const Rect& r, Color from, Color to, bool horizontal);
    // The dotted focus rectangle; drawn twice it disappears.
    void DrawFocusRect(const Rect& r);
    // Text laid out in the rectangle by the DT_* flags, with the text colour and background mode.
    // Returns the text height; with DT_CALCRECT it only measures and sets r's right and bottom.
    int DrawText(std::string_view gbkText, Rect* r, uint32_t flags);

    // Copies a w x h block from (sx, sy) of another surface to (x, y).
    void BitBlt(int x, int y, int w, int h, const Canvas& src, int sx, int sy);
    void BitBlt(int x, int y, int w, int h, const QImage& src, int sx, int sy);
    // Copies the block scaled to w x h, leaving out the pixels of the transparent colour.
    void TransparentBlt(int x, int y, int w, int h, const QImage& src, int sx, int sy, int sw, int sh,
                        Color transparent);
    const QImage* Image() const;

    int Width() const;
    int Height() const;
    QPainter* Painter();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A 24-bit memory bitmap (what CreateCompatibleBitmap gives); draw on it with Canvas(bitmap.image.get()).
struct Bitmap {
    Bitmap(int width, int height);
    ~Bitmap();
    Bitmap(Bitmap&&) noexcept;
    Bitmap& operator=(Bitmap&&) noexcept;
    bool IsNull() const;
    int Width() const;
    int Height() const;
    std::unique_ptr<QImage> image;
};

// Drawing on windows. GetDC draws on the window's image outside WM_PAINT and shows it on
// ReleaseDC; GetDC(0) gives a surface for measuring only. BeginPaint inside WM_PAINT clips to the
// area being painted and sends WM_ERASEBKGND (wParam the canvas) when the background is to be erased.
Canvas* GetDC(WndHandle wnd);
void ReleaseDC(WndHandle wnd, Canvas* canvas);
Canvas* BeginPaint(WndHandle wnd, Rect* paintArea);
void EndPaint(WndHandle wnd, Canvas* canvas);

} // namespace plat
