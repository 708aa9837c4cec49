// Drawn lines of the K-line chart: a figure anchored in bar time and price, its mapping to the pixels of
// one chart pane, the placing and dragging state machine, hit testing and drawing on the chart's canvas.
// The chart fills a CLineContext per pane (UpdateLineContexts) and hands its mouse clicks to the line;
// nothing here knows the chart itself.
#pragma once

#include "formula/IndexTypes.h"
#include "marketdata/MarketData.h"
#include "platform/Canvas.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using PACKTIME = uint32_t;

enum LineKind : uint16_t {
    LINE_DDLINE = 1,
    LINE_DOT_DOT = 2,
    LINE_PLINE = 3,
    LINE_SINLINE = 4,
    LINE_GOLDLINE = 5,
    LINE_PERLINE = 6,
    LINE_ARCLINE = 7,
    LINE_RECTANGLE = 8,
    LINE_GUNSLINE = 9,
    LINE_FABCYCLELINE = 10,
    LINE_CYCLELINE = 11,
    LINE_SRLINE = 12,
    LINE_LRZONE = 13,
    LINE_LRCHANNEL = 14,
    LINE_TEXT = 15,
    LINE_UPARROW = 16,
    LINE_DOWNARROW = 17,
    LINE_TOOL_DELETE = 18,     // tool box command: delete the line clicked on
    LINE_TOOL_DELETE_ALL = 19, // tool box command: delete every line of the chart
    LINE_TOPLEFTARROW = 20,
    LINE_TOPRIGHTARROW = 21,
    LINE_BOTTOMLEFTARROW = 22,
    LINE_BOTTOMRIGHTARROW = 23,
    LINE_HORIZONTAL = 24,
    LINE_VERTICAL = 25,
    LINE_BISECTOR_UP = 26,
    LINE_BISECTOR_DOWN = 27,
    LINE_TOOL_LUOLI = 28, // tool box command: the time-cycle table
    LINE_COMPLEXPERLINE = 29,
};
inline constexpr int kLineToolCount = 29;
// The tool hint of a tool code 1..29 (UTF-8), empty for other codes.
const char* LineToolHint(int code);

enum AnchorState : int32_t { ANCHOR_UNSET = 0, ANCHOR_SET = 1, ANCHOR_MOVING = 2 };
enum LineState : int16_t { LINE_STATE_PLACING = 0, LINE_STATE_PLACED = 1, LINE_STATE_DRAGGING = 2 };
inline constexpr int LINE_HIT_BODY = 256;
inline constexpr int kMaxDrawnLines = 128;
// The largest font of a text label, in pixels: a label larger than that shows no more of itself on a
// chart (a few letters across the whole pane) and costs whole seconds to draw.
inline constexpr int kMaxLabelFontSize = 200;
// A label's font size as it is drawn: kept within that (the sign, which says how the size is measured,
// kept).
inline int LabelFontSize(int size) {
    return size < -kMaxLabelFontSize ? -kMaxLabelFontSize : size > kMaxLabelFontSize ? kMaxLabelFontSize : size;
}

struct LINEANCHOR {
    int32_t X = 0;
    int32_t Y = 0;
    PACKTIME Time = 0;
    float Price = 0;
    int32_t State = ANCHOR_UNSET;
    plat::Point Pt() const { return {X, Y}; }
};

// The mapping of one chart pane: bar index <-> x, bar time <-> bar index, price <-> y. The chart fills
// the fields; the plot rectangle excludes the pane's caption band and price axis. A log axis maps the
// logarithm of the price; an inverted axis puts the minimum at the top.
struct CLineContext {
    int32_t Pane = 0; // 0 the main K-line pane
    STKPTR Stock;
    uint32_t PriceDivisor = 1; // raw bar prices / divisor = price
    int32_t Decimals = 2;      // of the security's prices
    const PACKTIME* Times = nullptr;
    int32_t TimeCount = 0; // 0: no data, nothing is painted or edited
    const KLineBar* Bars = nullptr;
    int32_t BarCount = 0;
    int32_t FirstBar = 0;
    int32_t VisibleBars = 0;
    plat::Rect Chart{};
    double PriceMin = 0;
    double PriceMax = 0;
    double BarWidth = 0;
    double BarGap = 0;
    bool Inverted = false;
    bool Logarithmic = false;

    double Pitch() const { return BarWidth + BarGap; }
    // x of the centre of bar index n.
    int32_t BarCentre(int32_t n) const;
    // Visible bar offset of an x (may be negative or beyond the visible bars).
    int32_t SlotOf(int32_t x) const;
    // Index of the bar a time sits on: the equal or next later bar, -1 before the first bar, TimeCount
    // after the last.
    int32_t IndexOfTime(PACKTIME t) const;
    // Pixels from the pane's base edge (bottom, or top when inverted) to a price, not truncated; 0 for
    // an empty range. Kept within +-1e7.
    double Height(double price) const;
    double PriceAtHeight(double h) const;
    double HeightOfY(double y) const;
    int32_t YOfHeight(double h) const;
    // Pixels per price unit of a linear axis (0 for an empty range).
    double PixelsPerUnit() const;
    // y of a price, rounded as the anchors are; price of a (fractional) y.
    int32_t PriceToY(double price) const;
    double YToPrice(double y) const;

    bool AnchorToScreen(LINEANCHOR& a) const;
    bool ScreenToAnchor(LINEANCHOR& a, bool snap) const;
    bool ScreenToAnchorOnLine(LINEANCHOR& a, const LINEANCHOR& ref, bool snap) const;

private:
    bool PickBar(int32_t x, bool* snap, int32_t* index) const;
    bool SnapPrice(LINEANCHOR& a, int32_t index) const;
};

class TLine;
// What the line model asks of its surroundings. The program installs these (tool box, text dialog,
// messages); without them snapping is on and a text label takes the text already in the line.
struct LineHooks {
    std::function<bool()> snap;                  // the tool box's 自动吸附
    std::function<bool(TLine& line)> editText;   // the text dialog; false when cancelled
    std::function<uint32_t()> background;        // COLOR01 of the chart (default: the display settings)
    std::function<uint32_t(int slot)> colorSlot; // a display colour slot (1-based)
    // The tool box: whether the frame has created it, and raising its armed tool button.
    std::function<bool()> toolBoxExists;
    std::function<void()> releaseToolButton;
};
// The frame's armed drawing tool: a kind code, LINE_TOOL_DELETE for the delete-one tool, -1 none.
int CurrentLineTool();
void SetCurrentLineTool(int tool);
// The tool a click on the chart uses: -1 without a tool box or for the tool-box commands 18, 19, 28.
int PlacingLineTool();
LineHooks& GetLineHooks();
uint32_t LineColorSlot(int slot);
bool IsNearPixel(int a, int b);
bool IsNearPoint(plat::Point p, plat::Point q);

class TLine {
public:
    TLine();
    virtual ~TLine() = default;
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    char Text[256];
    int32_t TextWidth = 0;
    int32_t TextHeight = 0;
    std::vector<LINEANCHOR> Anchors;
    std::vector<LINEANCHOR> Points;
    int32_t DragX = 0, DragY = 0;
    uint16_t Type = 0;
    uint16_t AnchorCount = 0;
    uint16_t PointCount = 0;
    int16_t State = LINE_STATE_PLACING;
    int16_t DragPart = 0; // 1 one anchor follows the mouse, 2 the whole line moves
    uint8_t Selected = 0;
    int32_t Current = 0; // anchor being placed or dragged; LINE_HIT_BODY for a whole-line drag
    CLineContext Context;
    int32_t FontSize = 15;
    uint32_t FontStyle = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
    uint32_t Color = 0;
    char FontName[32];

    // Drawing primitives (XOR pen of the line's colour; a null canvas draws nothing).
    void DrawHandle(plat::Point p, plat::Canvas* dc, const plat::Rect& clip);
    void DrawAnchorHandle(const LINEANCHOR& a, plat::Canvas* dc, const plat::Rect& clip);
    void DrawSegment(plat::Point a, plat::Point b, plat::Canvas* dc, bool handles);
    void DrawAnchorSegment(const LINEANCHOR& a, const LINEANCHOR& b, plat::Canvas* dc, bool handles);
    void DrawDotSegment(plat::Point a, plat::Point b, plat::Canvas* dc, bool handles);
    void DrawAnchorDotSegment(const LINEANCHOR& a, const LINEANCHOR& b, plat::Canvas* dc, bool handles);
    void Draw(plat::Canvas* dc, bool handles);
    void Paint(plat::Canvas* dc, bool handles);
    void Erase(plat::Canvas* dc, bool handles);
    int HitTest(plat::Point pt);
    void Reset();

    bool AddPoint(int x, int y, plat::Canvas* dc);
    void MoveTo(int x, int y, plat::Canvas* dc);
    void MoveBy(int x, int y);
    // Where the pointer may go while this line follows it: the chart rectangle of its pane, narrowed while
    // the whole line is moved so that its anchors stay inside.
    plat::Rect PointerBounds() const;
    void Complete(plat::Canvas* dc);
    bool ClipToChart(plat::Point& pt, bool clamp) const;
    uint32_t GetDrawColor(bool xorBackground) const;
    // Rebuilds the derived points of the kind from the anchors' pixels (a no-op for kinds without).
    void RebuildPoints();
    bool IsShapeKind() const { return Type >= LINE_TEXT && Type <= LINE_BOTTOMRIGHTARROW; }

    // Per-kind geometry.
    void CalcStraightLine();
    void CalcParallelLines();
    void CalcLevels();
    void CalcRectangle();
    void CalcGannLines();
    void CalcSpeedResistanceLines();
    void CalcRegression();

protected:
    void InitKind(uint16_t type, uint16_t anchors, uint16_t points);

private:
    void DrawFigure(plat::Canvas* dc);
    bool HitBody(plat::Point pt) const;
    bool ClipPointToChart(LINEANCHOR& p, const LINEANCHOR& a, const LINEANCHOR& b) const;
    void DrawLevels(plat::Canvas* dc);
    void DrawRays(plat::Canvas* dc, int rays, int solidRay);
    void DrawSine(plat::Canvas* dc);
    bool HitSine(plat::Point pt) const;
    void DrawArc(plat::Canvas* dc);
    bool HitArc(plat::Point pt) const;
    void DrawCycles(plat::Canvas* dc);
    bool HitCycles(plat::Point pt) const;
    void DrawTextLabel(plat::Canvas* dc);
    void DrawArrow(plat::Canvas* dc);
    void DrawOneAnchorKind(plat::Canvas* dc);
    bool UsesLineConversion() const;
    bool Snap() const;
};

// A new line of the kind, or null for a code that is no kind (0, 18, 19, 28, above 29).
std::unique_ptr<TLine> CreateLineTool(unsigned type);

// The pixel box [x1, x2) x [y1, y2) around anchor 0 that a shape kind (arrows) is hit in and must lie in
// to be drawn; false for other kinds.
bool ArrowBox(uint16_t type, int* x1, int* x2, int* y1, int* y2);
