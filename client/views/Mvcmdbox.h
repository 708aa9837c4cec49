// The strip of tiny owner-drawn buttons in the top-right corner of a pane.
#pragma once

#include "foundation/EWnd.h"
#include "platform/Canvas.h"

#include <cstdint>

class TMultiViewChild;

class TMVCmdBox : public EWnd {
public:
    TMVCmdBox(TMultiViewChild* pane, const int32_t* codes, int count);
    ~TMVCmdBox() override;

    void UpdateColors();
    void Redraw();
    void MoveTo(int x, int y);
    plat::LResult WndProc(uint32_t msg, plat::WParam wParam, plat::LParam lParam) override;

    static int Advance(int32_t code) { return code == 8 ? 31 : 17; }

    // Other units change a button by writing its code here and calling Redraw.
    int32_t buttons[8] = {};
    int buttonCount = 0;

    int BoxWidth() const { return boxWidth; }
    int HoverIndex() const { return hoverIndex; }
    plat::Color BackColor() const { return backColor; }
    plat::Color GlyphColor() const { return glyphColor; }
    const QImage* Image() const { return bitmap.image.get(); }
    int ButtonAt(int x) const;
    void Click(int index, plat::Point screen);

private:
    void Render();
    void DrawGlyph(plat::Canvas& c, int32_t code, int x);
    void Paint();

    TMultiViewChild* pane;
    int hoverIndex = -1;
    int boxWidth = 0;
    int boxHeight = 14;
    plat::Bitmap bitmap;
    plat::Color backColor = 0;
    plat::Color glyphColor = 0;
    plat::Color hotColor = plat::Rgb(255, 150, 63);
    uint8_t tracking = 0;
};
