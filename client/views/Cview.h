// The content-view base, the pane of a view whose subsystem is not available, and the small drawing and
// block routines the views share.
#pragma once

#include "platform/Canvas.h"
#include "views/Mvchild.h"

#include <QImage>

#include <functional>
#include <string>

class QPaintDevice;

class TChildView : public TMultiViewChild {
public:
    TChildView(TMultiViewMain* page, const VIEW_ATTR_15* a, MVCDATA_16* data, EArray<VIEW_ATTR_15>* hist,
               PaneNode* node);
    ~TChildView() override;

    int Notify(int code, STKPTR stock, int param, intptr_t extra) override;
    void UpdateHotkeyCaptions() override;

    void DrawCellText(plat::Canvas& dc, const plat::Rect& r, std::string_view text, int h, int v);
    void DrawCellTextPair(plat::Canvas& dc, const plat::Rect& r, plat::Color c1, plat::Color c2,
                          std::string_view t1, std::string_view t2, int h, int v);

    int32_t zoomStep = 1;
};

// A pane of a view type whose view is not part of this build: it keeps the attribute (so the page,
// the history and the page file keep what the user chose) and says that the view is not available.
class TUnavailableView : public TChildView {
public:
    TUnavailableView(TMultiViewMain* page, int viewType, const VIEW_ATTR_15* a, MVCDATA_16* data,
                     EArray<VIEW_ATTR_15>* hist, PaneNode* node);
    ~TUnavailableView() override;
    // The caption naming the view (UTF-8).
    static std::string ViewName(int viewType);

protected:
    void FormPaint(plat::Canvas& c) override;

private:
    uint32_t heldList = 0;
};

struct FontEntry;
// A display font as a font spec: height -(size + extra), the entry's style bits, its face or the given one.
plat::FontSpec DisplayFontSpec(const FontEntry& e, int extra = 0, const char* face = nullptr);

// The shared view fonts made from the display fonts.
extern plat::Font SharedViewFont3, SharedViewFont4, SharedViewFont5, SharedBidAskFont;
void CreateViewFonts();

STKPTR NextStockInBlock(int32_t blockId, const STKPTR& s);
STKPTR PrevStockInBlock(int32_t blockId, const STKPTR& s);
plat::Color GetPriceColor(int32_t price, int32_t reference);
// COLOR01 to COLOR68 of the current colour scheme (n from 1).
plat::Color DisplayColor(int n);
// A figure in the units a reader takes in at a glance: "%.2f万亿", "%.2f亿", "%.2f万" (GBK), or the
// figure itself printed with smallFormat below ten thousand.
std::string ScaledFigure(double v, const char* smallFormat);

// Prints a pane's screen image in black and white on a device (a printer or an image): within margins of
// a twentieth of the page, scaled to fit, turned when page and image differ in orientation, a pixel white
// where isWhite(pixel, turned) says so and black otherwise, framed; a caption line (UTF-8, may be empty)
// above the picture. False when the device or the image cannot be had; documentRefused, when given, is
// set when the device would not take the document at all.
bool PrintPaneImage(QPaintDevice& device, const QImage& screen,
                    const std::function<bool(QRgb pixel, bool turned)>& isWhite, const std::string& caption,
                    bool* documentRefused = nullptr);

// v with the given number of decimals, exactly as printf's "%.<decimals>f" writes it (with plus,
// "%+.<decimals>f"), without going through printf.
std::string FixedFigure(double v, int decimals, bool plus = false);
// A printed figure that rounds to nothing is no change: "-0.00" and "-0" become "0.00" and "0".
std::string WithoutNegativeZero(std::string text);
