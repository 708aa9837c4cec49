// EDibBitmap: a 24-bit bottom-up bitmap with direct pixel access; and the anti-aliased line and text
// drawing of the base library, with the optional smoothing library looked up at run time.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <memory>
#include <vector>

class EDibBitmap {
public:
    EDibBitmap();
    ~EDibBitmap();
    EDibBitmap(const EDibBitmap&) = delete;
    EDibBitmap& operator=(const EDibBitmap&) = delete;

    void Free();
    // Sizes below 1 become 1; the same size keeps the bitmap and its pixels.
    bool Create(plat::Canvas* dc, int width, int height);
    // A drawing surface on the bitmap until Deselect; what is drawn is in the bitmap from then on.
    // Selections nest: only the outermost Deselect ends the surface, so a caller can paint many parts in
    // one selection.
    plat::Canvas* Select(plat::Canvas* dc = nullptr);
    void Deselect(plat::Canvas* previous = nullptr);
    // Copies the whole bitmap to (x, y) of a surface.
    void Draw(plat::Canvas& dc, int x, int y) const;

    void SetPixel(int x, int y, plat::Color colour);
    void GetPixel(int x, int y, uint8_t* red, uint8_t* green, uint8_t* blue) const;
    plat::Color GetPixel(int x, int y) const;
    // Every pixel with an odd x in [xFrom, xTo) on row y.
    void DrawDottedHLine(int xFrom, int xTo, int y, plat::Color colour);

    bool HasBitmap() const { return width > 0; }
    // The pixels as 24-bit bottom-up rows of Stride bytes; what the caller writes there is the bitmap's
    // content from then on.
    uint8_t* Bits();
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    int32_t Stride() const { return stride; }
    int32_t DataSize() const { return dataSize; }

private:
    int64_t Offset(int x, int y) const { return static_cast<int64_t>(height - y - 1) * stride + 3 * x; }
    // The pixels live in one of two forms: the drawing surface's image (where painting happens, so
    // repeated selections and copies cost no conversion) or the 24-bit rows handed out by Bits(). Each
    // is brought up to date from the other only when it is asked for.
    void SyncImage() const;
    void SyncBits() const;
    struct Surface;
    std::unique_ptr<Surface> surface;
    mutable std::vector<uint8_t> bits;
    mutable bool bitsCurrent = false;
    mutable bool imageCurrent = false;
    plat::Canvas* selected = nullptr;
    int32_t selectDepth = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t dataSize = 0;
};

// The optional smoothing library, looked up in the program folder.
inline constexpr const char* kAntialiasLibrary = "./smoothgdi.so";
void LoadAntialiasLibrary();
bool IsAntialiasLoaded();
// Text through the library's TextOutAntialiasing when present, else the plain text output.
int TextOutAA(plat::Canvas* dc, int x, int y, const char* text, int length);
bool ConvertBitmapFile(const char* bitmapPath, const char* targetPath);
// Wu's anti-aliased line, both end points set in the exact colour.
void DrawLineAA(plat::Canvas* dc, int x0, int y0, int x1, int y1, plat::Color colour);
void DrawLineAAOnDib(EDibBitmap* bitmap, int x0, int y0, int x1, int y1, plat::Color colour);
