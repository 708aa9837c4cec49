// A GDI-like drawing surface over QPainter: fonts by face name and height, pens with raster
// operations, text in the program's encoding (GBK), fills and frames, pixels.
#pragma once

#include "Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QImage;
class QPainter;

namespace plat {

// 0x00BBGGRR, the colour word stored in settings files.
using Color = uint32_t;
inline constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int RedOf(Color c) { return c & 0xFF; }
inline constexpr int GreenOf(Color c) { return (c >> 8) & 0xFF; }
inline constexpr int BlueOf(Color c) { return (c >> 16) & 0xFF; }

// Raster operations of pens.
enum RasterOp : int { R2_NOT = 6, R2_XORPEN = 7, R2_COPYPEN = 13 };
enum BackgroundMode : int { BK_TRANSPARENT = 1, BK_OPAQUE = 2 };
enum PenStyle : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_NULL = 5 };

struct FontSpec {
    std::string face;  // UTF-8; Windows face names are mapped to installed fonts
    int height = -12;  // negative: character height in pixels; positive: cell height
    int weight = 400;  // 700 bold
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
    std::shared_ptr<Data> data_;
};

Font CreateFont(const FontSpec& spec);
// The installed family a Windows face name is drawn with.
std::string MapFaceName(std::string_view face);

class Canvas {
public:
    // Draws into the image; the image must outlive the canvas.
    explicit Canvas(QImage* target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Returns the previously selected font (null for the default font).
    Font SelectFont(const Font& font);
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

    int Width() const;
    int Height() const;
    QPainter* Painter();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Drawing on windows. GetDC draws on the window's image outside WM_PAINT and shows it on
// ReleaseDC; GetDC(0) gives a surface for measuring only. BeginPaint inside WM_PAINT clips to the
// area being painted and sends WM_ERASEBKGND (wParam the canvas) when the background is to be erased.
Canvas* GetDC(WndHandle wnd);
void ReleaseDC(WndHandle wnd, Canvas* canvas);
Canvas* BeginPaint(WndHandle wnd, Rect* paintArea);
void EndPaint(WndHandle wnd, Canvas* canvas);

} // namespace plat
