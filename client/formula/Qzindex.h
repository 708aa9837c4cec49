// The indicator definition model: one indicator formula with its parameters, reference lines,
// compiled lines and drawing statements, its last compile error and the state that calculation and
// painting keep. The library holds one CQzIndex per definition; chart panes work on compiled
// copies chained through next (the head owns the chain).
#pragma once

#include "formula/IndexExpression.h"
#include "formula/IndexRecords.h"
#include "formula/IndexTypes.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <cstdint>
#include <vector>

class CQzIndexDraw;
class EDibBitmap;
struct IndexBookOverlay;

inline constexpr int kIndexMaxParams = 16;
inline constexpr int kIndexMaxRefLines = 16;
inline constexpr int kIndexNameMax = 15;    // bytes of a line or indicator name
inline constexpr int kParamNameMax = 31;    // bytes of a parameter name
inline constexpr int kIndexErrorMax = 63;   // bytes of a compile message
inline constexpr uint32_t kBarBlock = 2048; // per-bar buffers grow in steps of this many bars

// Indicator flags.
inline constexpr uint32_t INDEX_PLACEMENT_MASK =
    0x3; // 0 sub-chart, 1 overlay on the main chart, 2 main chart
inline constexpr uint32_t INDEX_PASSWORD = 0x4;
inline constexpr uint32_t INDEX_SYSTEM = 0x8;
inline constexpr uint32_t INDEX_RELATIVE_OVERLAY = 0x10;
inline constexpr uint32_t INDEX_FUTURE = 0x400;

// Line flags.
inline constexpr uint32_t LINE_DRAWN = 0x1;
inline constexpr uint32_t LINE_OWN_COLOR = 0x2;
inline constexpr uint32_t LINE_SCHEME_COLOR = 0x4;
inline constexpr uint32_t LINE_OWN_PRECISION = 0x8; // the formula gave the line a PRECIS
inline constexpr uint32_t LINE_FUTURE = 0x400;

// One TOWERSTICK element: kind 0..6 and the two boxes (raw prices).
struct IndexTowerRecord {
    int32_t kind;
    int32_t a, a2; // rising box
    int32_t b, b2; // falling box
};
static_assert(sizeof(IndexTowerRecord) == 20);

// One line of a formula: an output line (drawn) or an intermediate one.
class CQzIndexVariable {
public:
    CQzIndexVariable() = default;
    ~CQzIndexVariable();
    CQzIndexVariable(const CQzIndexVariable&) = delete;
    CQzIndexVariable& operator=(const CQzIndexVariable&) = delete;

    // Zero-fills the name and copies length bytes (at most 15).
    void SetName(const char* text, uint32_t length);
    // Flags, style and colour 0, thickness 1, empty name; destroys the expression, the values and
    // the rest of the list. The precision stays.
    void Clear();

    // The f64 element of a bar; 0 for the record styles (KSTICK to POINTFIGURE) and outside the buffer.
    double GetValue(uint32_t bar) const {
        if (!values || bar >= capacity || (style >= STYLE_KSTICK && style <= STYLE_POINTFIGURE)) return 0.0;
        return static_cast<const double*>(values)[bar];
    }
    void SetValue(uint32_t bar, double value) {
        if (!values || bar >= capacity || (style >= STYLE_KSTICK && style <= STYLE_POINTFIGURE)) return;
        static_cast<double*>(values)[bar] = value;
    }
    // The bar copies of KSTICK and BARSTICK lines, the tower records of TOWERSTICK lines (null otherwise).
    const KLineBar* GetBars() const;
    const IndexTowerRecord* GetTowers() const;

    // Calculates elements first .. first + count - 1 (the buffer must hold them).
    void Calculate(CQzIndex* index, const char* code, uint8_t seriesKind, int32_t seriesParam,
                   const STKINFO* info, const KLineBar* bars, uint32_t first, uint32_t count,
                   uint32_t priceDivisor);
    // The decimals a caption shows a value of this line with: the formula's PRECIS, else the value's own
    // fraction digits (0 .. 4), so whole figures such as volumes show none.
    int32_t CaptionDecimals(double value) const;
    // The chart background colour (scheme slot 0): such lines are not painted, hit or listed.
    bool IsBackgroundColor() const { return (flags & LINE_SCHEME_COLOR) && color == 0; }

    // Bytes of one element of the values buffer for a style.
    static uint32_t ElementSize(uint8_t style);

    char name[16] = {};
    CQzIndexVariable* next = nullptr; // owned
    uint32_t flags = 0;
    int32_t precision = 4;
    uint8_t style = STYLE_LINE;
    uint32_t color = 0; // 0x00BBGGRR, or a scheme slot when LINE_SCHEME_COLOR is set
    int32_t thickness = 1;
    CQzIndexExpression* expression = nullptr; // owned
    void* values = nullptr;                   // guarded-heap block, owned
    uint32_t capacity = 0;                    // elements the values buffer holds

private:
    void CalculateTowers(const KLineBar* bars, uint32_t first, uint32_t count);
};

class CQzIndex {
public:
    CQzIndex() = default;
    ~CQzIndex();
    CQzIndex(const CQzIndex&) = delete;
    CQzIndex& operator=(const CQzIndex&) = delete;

    // ---- Definition.
    // Takes the source's definition and compiles its formula into this indicator (cross-reference
    // instruments are not checked). False when the formula does not compile: the error is kept and
    // so are the name, password, description, flags and parameters, with nothing compiled.
    bool CopyAndCompile(const CQzIndex& source);
    // Takes the definition and the formula text without compiling; next is untouched.
    void CopyDefinition(const CQzIndex& source);
    // Nothing for a null or empty text (the old notes stay).
    void SetNotes(const char* text);
    // text is GBK; at most 63 bytes are kept.
    void SetError(const char* text, int32_t position, int32_t length);
    void GetError(char* text, int32_t* position, int32_t* length) const;
    // Empties the definition and destroys everything compiled; the error stays.
    void Reset();

    bool AddParam(const CQzIndexParam& param);
    CQzIndexParam* GetParam(uint32_t n);
    void SetParam(uint32_t n, const CQzIndexParam& param);
    bool AddRefLine(double value, int32_t decimals);
    CQzIndexRefLine* GetRefLine(uint32_t n);
    // n = -1: the line being compiled or calculated.
    CQzIndexVariable* GetVariable(int n) const;
    void AddVariable(CQzIndexVariable* line);
    void AddDraw(CQzIndexDraw* draw);
    int FindParam(const char* name) const;
    int FindParamInText(const char* text, uint32_t length) const;
    int FindVariable(const char* name) const;
    int FindVariableInText(const char* text, uint32_t length) const;
    int GetVariableCount() const;

    // ---- Range, scale and painting on a chart panel (the top 17 pixels are the caption band).
    // The range of the visible values of this indicator (and of its chain), reference lines included;
    // false with both outputs 0 when nothing is visible.
    bool GetValueRange(const plat::Rect& rect, uint32_t first, uint32_t visible, const uint32_t* times,
                       uint32_t timeCount, const KLineBar* bars, uint32_t barCount, double* minimum,
                       double* maximum, bool reversed, bool includeChain) const;
    // Whether the point lies on one of the drawn output lines (3 pixels of tolerance).
    bool HitTest(plat::Point point, const plat::Rect& rect, uint32_t first, uint32_t visible,
                 const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount,
                 double width, double gap, double minimum, double maximum, bool reversed,
                 bool logarithmic = false) const;
    // The value scale (mode 0), percentage scale (mode 1) or logarithmic value scale (mode 2, rows by the
    // logarithm of a positive range) in the strip beside the panel, with dotted guide lines across it.
    void PaintScale(EDibBitmap* surface, const plat::Rect& rect, const plat::Rect& scaleRect, double minimum,
                    double maximum, double base, int32_t mode, int32_t rightAligned, bool reversed,
                    double factor) const;
    // The output lines and drawing statements of the indicator (and of its chain), and on the price panel
    // the trading overlays of book (null elsewhere).
    void Paint(EDibBitmap* surface, const plat::Rect& rect, uint32_t first, uint32_t visible,
               const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount,
               double width, double gap, double minimum, double maximum, bool reversed, double factor,
               bool paintChain, bool allowAntiAlias, const IndexBookOverlay* book = nullptr,
               bool logarithmic = false);

    // The background statements (DRAWGBK gradients) of this indicator and its chain, evaluated at the last
    // visible bar, painted before anything else on the panel.
    void PaintBackground(EDibBitmap* surface, const char* code, uint8_t seriesKind, int32_t seriesParam,
                         const STKINFO* info, const plat::Rect& rect, uint32_t first, uint32_t visible,
                         const uint32_t* times, uint32_t timeCount, const KLineBar* bars, uint32_t barCount,
                         bool reversed, bool includeChain);

    // ---- Parameter values per period slot (0 .. 15) in the user's iparam.dat.
    // Sets the current values of this indicator and of the chain after it for the slot; without a
    // file, the library's current values.
    void LoadParamValues(uint8_t slot);
    // Writes this indicator's current values into the slot, or into all 16 slots for slot 0.
    void SaveParamValues(uint8_t slot) const;

    // ---- Compiling. Each routine returns the bytes it consumed, 0 on error; the first error found
    // is stored with its position in the formula text.
    bool Compile(const char* text, bool skipInstrumentCheck);
    int ParseStatement(const char* text, bool skipInstrumentCheck);
    int ParseRefLine(const char* text);
    int ParseRefLineValue(const char* text);
    int ParseExpression(const char* text, CQzIndexExpression* target, bool skipInstrumentCheck,
                        bool* usesFuture);
    int ParseFunctionCall(const char* text, CQzIndexFunction* target, bool skipInstrumentCheck,
                          bool* usesFuture);
    int ParseCrossReference(const char* text, CQzIndexRefother* target, bool skipInstrumentCheck);
    int ParseDrawStatement(const char* text, bool skipInstrumentCheck);

    // ---- Calculating.
    // Calculates every line and drawing statement over the bars, in full or incrementally (from two
    // bars before the previous end), then the chained indicators when chain is set. window receives
    // the data notifications of the cross references. False when a buffer could not be had.
    bool Calculate(plat::WndHandle window, const char* code, uint8_t seriesKind, int32_t seriesParam,
                   const STKINFO* info, const KLineBar* bars, uint32_t barCount, bool chain,
                   bool incremental);
    // Gives the drawn plain lines without a colour of their own the scheme colours from slot on,
    // wrapping from 11 back to 3; returns the next slot.
    int AssignDefaultColors(int slot);
    // (Re)subscribes the series of every cross reference.
    void RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam);
    bool UsesInstrument(STKPTR instrument, bool chain) const;
    uint32_t CalcSerial() const { return serial_; }

    char name[16] = {};
    char password[32] = {};
    char description[512] = {};
    char* formula = nullptr; // guarded-heap block of at least 4096 bytes, or null
    char* notes = nullptr;
    uint32_t flags = 0;
    CQzIndexParam params[kIndexMaxParams];
    uint32_t paramCount = 0;
    CQzIndexRefLine refLines[kIndexMaxRefLines];
    uint32_t refLineCount = 0;
    CQzIndexVariable* lines = nullptr; // owned list, formula order
    CQzIndexVariable* currentLine = nullptr;
    CQzIndexDraw* draws = nullptr; // owned list, formula order
    char errorText[64] = {};
    int32_t errorPos = 0;
    int32_t errorLen = 0;
    const STKINFO* lastInfo = nullptr;
    uint32_t calcCount = 0;
    bool selected = false;
    plat::Rect captionRect;
    CQzIndex* next = nullptr; // owned: the rest of the chain

private:
    friend class IndexExpressionScanner;
    bool Fail(const char* messageUtf8, int32_t position, int32_t length);
    void TakeDefinition(const CQzIndex& source);
    bool HasError() const { return errorText[0] != 0; }
    bool PrepareBuffers(uint32_t barCount, uint32_t start, bool incremental);
    // Line l (numbered number) and the next in one pass over every bar, where the two allow it (see
    // EvaluateSeriesFollowed); false when they are to be calculated one by one.
    bool CalculateFollowed(CQzIndexVariable* l, int32_t number, const char* code, uint8_t seriesKind,
                           int32_t seriesParam, const STKINFO* info, const KLineBar* bars, uint32_t barCount,
                           uint32_t divisor);
    int ParseLineModifiers(const char* text, CQzIndexVariable* line);

    int nesting_ = 0;     // depth of function calls being compiled
    uint32_t serial_ = 0; // changes with every full calculation
    // The lines by number while a calculation runs (the list does not change then), so that reading
    // a line's value does not walk the list.
    std::vector<CQzIndexVariable*> lineTable_;
};

// The context of a calculation pass over bars [.., barCount) of an indicator; the caller takes the
// pass id.
IndexCalcContext MakeCalcContext(CQzIndex* index, const char* code, uint8_t seriesKind, int32_t seriesParam,
                                 const STKINFO* info, const KLineBar* bars, uint32_t barCount,
                                 uint32_t priceDivisor);

// Reports what calculation cannot get past (out of memory) to the user; the program installs the
// reporter, and without one nothing is shown. Text and title are UTF-8.
using IndexErrorReporter = void (*)(const char* textUtf8, const char* titleUtf8, uint32_t style);
void SetIndexErrorReporter(IndexErrorReporter reporter);
void ReportIndexError(const char* textUtf8, const char* titleUtf8, uint32_t style);

// Message box styles the reports carry.
inline constexpr uint32_t INDEX_BOX_ERROR = 0x10;
inline constexpr uint32_t INDEX_BOX_WARNING_TOPMOST = 0x30 | 0x40000;
