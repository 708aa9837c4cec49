// The panel geometry of indicators: axis steps and decimals, exact-time bar matching, the value range
// (flat and empty series among the cases), the value and percentage scales, and the painting of each line
// style checked on known pixels of a main panel and a sub-panel.
#include "formula/IndexPaint.h"
#include "FormulaFixture.h"
#include "formula/IndexDraw.h"
#include "formula/IndexScale.h"
#include "foundation/EDibBitmap.h"
#include "foundation/UtilData.h"

#include <QImage>

#include "TempDir.h"
#include "platform/Paths.h"

#include <filesystem>

#include <cmath>
#include <limits>

namespace {

const plat::Color kBg = plat::Rgb(0, 0, 0), kFall = plat::Rgb(0, 200, 0), kRise = plat::Rgb(230, 0, 0),
                  kGuide = plat::Rgb(80, 80, 80), kZero = plat::Rgb(150, 150, 0),
                  kText = plat::Rgb(200, 200, 200);

TEST(IndexScale, AxisStepsAndDecimalsFromATable) {
    struct Step {
        double span, step;
        int decimals;
    } steps[] = {{1.4, 0.2, 1},    {1.41, 0.3, 1}, {1.8, 0.3, 1},       {4.9, 0.5, 1},
                 {5, 1, 0},        {45, 5, 0},     {0.0012, 0.0002, 4}, {0.00005, 0.00001, 5},
                 {20000, 3000, 0}, {3, 0.5, 1},    {250, 50, 0},        {9.99, 1, 0}};
    for (const Step& s : steps) {
        double step = 0;
        int32_t decimals = -1;
        CalcAxisStep(s.span, &step, &decimals);
        EXPECT_NEAR(step, s.step, s.step * 1e-9) << s.span;
        EXPECT_EQ(decimals, s.decimals) << s.span;
    }
    struct Dec {
        double value;
        int decimals;
    } decs[] = {{2.5, 1},   {0.25, 5}, {7, 0},       {3000, -3}, {1.2e8, -7}, {2e8, -8},
                {12.34, 5}, {12.3, 1}, {-40000, -4}, {0, 0},     {1e-9, 0},   {5e12, -8}};
    for (const Dec& d : decs)
        EXPECT_EQ(GetValueDecimals(d.value), d.decimals) << d.value;
}

TEST(IndexScale, BarsAreMatchedByExactTimeOnly) {
    std::vector<KLineBar> bars;
    for (uint32_t t : {10u, 20u, 30u, 50u, 80u})
        bars.push_back(MakeKBar(t, 1, 1, 1, 1));
    const uint32_t times[] = {10, 20, 30, 50, 80};
    struct Case {
        uint32_t time;
        int32_t index;
    } cases[] = {{10, 0}, {80, 4}, {30, 2}, {50, 3}, {5, -1}, {90, -1}, {40, -1}, {11, -1}, {79, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(FindBarByTime(bars.data(), 5, c.time), c.index) << c.time;
        EXPECT_EQ(FindTimeIndex(times, 5, c.time), c.index) << c.time;
    }
    EXPECT_EQ(FindBarByTime(bars.data(), 0, 10), -1);
    EXPECT_EQ(FindBarByTime(nullptr, 0, 10), -1);
}

// Bars at times 1, 2, 3 ... with the given closes (open = close unless opens are given).
std::vector<KLineBar> Series(const std::vector<double>& closes, const std::vector<double>& opens = {}) {
    std::vector<KLineBar> bars;
    for (size_t i = 0; i < closes.size(); ++i) {
        const double c = closes[i], o = opens.empty() ? c : opens[i];
        bars.push_back(MakeKBar(static_cast<uint32_t>(i + 1), static_cast<int32_t>(o),
                                static_cast<int32_t>(std::max(o, c) + 2),
                                static_cast<int32_t>(std::min(o, c) - 2), static_cast<int32_t>(c),
                                100 + 10 * static_cast<double>(i)));
    }
    return bars;
}

// A chart panel: bars, their times, and one indicator calculated over them.
struct Panel {
    std::vector<KLineBar> bars;
    std::vector<uint32_t> times;
    STKINFO info = TestInstrument(1);
    CQzIndex idx;
    plat::Rect rect{0, 0, 200, 117}; // plot height 100
    double width = 6, gap = 2;

    Panel(const std::string& formula, std::vector<KLineBar> b) : bars(std::move(b)) {
        for (const KLineBar& x : bars)
            times.push_back(x.time);
        EXPECT_TRUE(CompileAndCalc(idx, formula, bars, info)) << formula << ": " << ErrorOf(idx);
    }
    bool Range(double* lo, double* hi, uint32_t first = 0, bool reversed = false) {
        return idx.GetValueRange(rect, first, 25, times.data(), static_cast<uint32_t>(times.size()),
                                 bars.data(), static_cast<uint32_t>(bars.size()), lo, hi, reversed, true);
    }
};

TEST(IndexScale, ValueRangesOfTheVisibleBars) {
    struct Case {
        const char* formula;
        std::vector<double> closes;
        double lo, hi;
    } cases[] = {
        {"X:C;", {5, 5, 5}, 5, 6},                  // flat: one unit above
        {"X:C;", {3000, 3000}, 3000, 4000},         // flat thousands: one thousand above
        {"X:C/4+0.25-0.25;", {1, 1}, 0.25, 1.25},   // flat quarter
        {"X:C,VOLSTICK;", {100, 300, 500}, 0, 500}, // sticks include zero
        {"X:C,COLORSTICK;", {-3, 2}, -3, 2},        //
        {"X:C;Y:C*100,LINETHICK0;", {1, 3}, 1, 3},  // a line of thickness 0 does not count
        {"X:C;REFLINE:80;", {20, 60}, 20, 80},      // reference lines widen
        {"X:C;REFLINE:-10,50;", {20, 30}, -10, 50}, //
        {"X:C,KSTICK;", {10, 20}, 8, 22},           // K-lines: lows and highs
    };
    for (const Case& c : cases) {
        Panel p(c.formula, Series(c.closes));
        double lo = -1, hi = -1;
        ASSERT_TRUE(p.Range(&lo, &hi)) << c.formula;
        EXPECT_NEAR(lo, c.lo, 1e-9) << c.formula;
        EXPECT_NEAR(hi, c.hi, 1e-9) << c.formula;
    }
    // Nothing visible, or nothing but values that are no numbers: false and 0 ... 0.
    Panel before("X:C;", Series({1, 2, 3}));
    before.times = {7, 8, 9};
    double lo = -1, hi = -1;
    EXPECT_FALSE(before.Range(&lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    Panel nan("X:C;", Series({1, 2}));
    for (uint32_t i = 0; i < 2; ++i)
        nan.idx.GetVariable(0)->SetValue(i, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan.Range(&lo, &hi));
}

TEST(IndexScale, RelativeOverlayGetsPixelMargins) {
    Panel p("X:C;", Series({10, 20}));
    p.idx.flags = 1 | INDEX_RELATIVE_OVERLAY;
    p.rect = {0, 0, 100, 200};
    double lo, hi;
    ASSERT_TRUE(p.Range(&lo, &hi));
    const double span = 10 / (1 - 0.035 - 0.07);
    EXPECT_NEAR(lo, 10 - 0.07 * span, 1e-9);
    EXPECT_NEAR(hi, 20 + 0.035 * span, 1e-9);
}

TEST(IndexHitTest, PointNearSegment) {
    struct Case {
        plat::Point p, a, b;
        bool near;
    } cases[] = {
        {{12, 30}, {10, 10}, {10, 50}, true},  {{13, 30}, {10, 10}, {10, 50}, false},
        {{11, 55}, {10, 10}, {10, 50}, false}, {{3, 2}, {0, 0}, {30, 40}, true},
        {{4, -3}, {0, 0}, {30, 40}, false},    {{31, 41}, {0, 0}, {30, 40}, false},
        {{20, 12}, {10, 10}, {50, 10}, true},  {{20, 13}, {10, 10}, {50, 10}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointNearSegment(c.p, c.a, c.b), c.near) << c.p.x << "," << c.p.y;
}

// Points on, near and off each style (panel 0 ... 117, range 0 ... 100 unless given; slots of width 6, gap
// 2).
TEST(IndexHitTest, EachStyleIsHitOnAndNearButNotOff) {
    struct Case {
        const char* formula;
        std::vector<double> closes, opens;
        double lo, hi, width, gap;
        plat::Point point;
        bool hit;
    } cases[] = {
        {"X:C;", {10, 50}, {}, 0, 100, 6, 2, {9, 87}, true},   // on the segment
        {"X:C;", {10, 50}, {}, 0, 100, 6, 2, {11, 87}, true},  // two pixels beside it
        {"X:C;", {10, 50}, {}, 0, 100, 6, 2, {13, 87}, false}, // four pixels beside it
        {"X:C;", {10}, {}, 0, 100, 6, 2, {8, 107}, true},      // the only point in view
        {"X:C;", {10}, {}, 0, 100, 6, 2, {9, 107}, false},     //
        {"X:C;", {10, 50}, {}, 0, 100, 0.5, 0, {2, 80}, true}, // a vertical segment (both bars in one column)
        {"X:C;", {10, 50}, {}, 0, 100, 0.5, 0, {3, 80}, false}, //
        {"X:C;", {10, 50}, {}, 0, 100, 0.5, 0, {1, 60}, false}, // beyond its end
        {"X:C,LINETHICK0;", {10, 50}, {}, 0, 100, 6, 2, {9, 87}, false},
        {"X:C,SYSCOLOR0;", {10, 50}, {}, 0, 100, 6, 2, {9, 87}, false}, // the background colour
        {"X:C,KSTICK;", {50}, {50}, 0, 100, 6, 2, {1, 67}, true},       // one pixel left of the slot
        {"X:C,KSTICK;", {50}, {50}, 0, 100, 6, 2, {0, 67}, false},      // two pixels left
        {"X:C,KSTICK;", {50}, {50}, 0, 100, 6, 2, {5, 64}, true},       // one above the high
        {"X:C,KSTICK;", {50}, {50}, 0, 100, 6, 2, {5, 63}, false},
        {"X:C,BARSTICK;", {50}, {40}, 0, 100, 6, 2, {9, 70}, true},
        {"X:C,VOLSTICK;", {300}, {}, 100, 500, 6, 2, {4, 110}, true}, // from the bottom (base = minimum)
        {"X:C,VOLSTICK;", {300}, {}, 100, 500, 6, 2, {4, 64}, false},
        {"X:C-50,COLORSTICK;", {20}, {}, -50, 50, 6, 2, {6, 80}, true}, // the stick at the slot centre
        {"X:C-50,COLORSTICK;", {20}, {}, -50, 50, 6, 2, {7, 80}, false},
        {"X:C-50,STICK;", {20}, {}, -50, 50, 6, 2, {5, 60}, false}, // above the zero row
        {"X:C,CIRCLEDOT;", {50}, {}, 0, 100, 6, 2, {8, 70}, true},
        {"X:C,CIRCLEDOT;", {50}, {}, 0, 100, 6, 2, {9, 70}, false},
        {"X:C,CROSSDOT;", {50}, {}, 0, 100, 6, 2, {5, 63}, false},
    };
    for (const Case& c : cases) {
        Panel p(c.formula, Series(c.closes, c.opens));
        p.width = c.width;
        p.gap = c.gap;
        EXPECT_EQ(p.idx.HitTest(c.point, p.rect, 0, 25, p.times.data(), static_cast<uint32_t>(p.times.size()),
                                p.bars.data(), static_cast<uint32_t>(p.bars.size()), c.width, c.gap, c.lo,
                                c.hi, false),
                  c.hit)
            << c.formula << " at " << c.point.x << "," << c.point.y;
    }
}

class PaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = DisplaySettings;
        DisplaySettings.colors[0] = static_cast<int32_t>(kBg);
        DisplaySettings.colors[1] = static_cast<int32_t>(kFall);
        DisplaySettings.colors[2] = static_cast<int32_t>(kRise);
        DisplaySettings.colors[11] = static_cast<int32_t>(kGuide);
        DisplaySettings.colors[12] = static_cast<int32_t>(kText);
        DisplaySettings.colors[28] = static_cast<int32_t>(kZero);
        DisplaySettings.colors[42] = static_cast<int32_t>(plat::Rgb(255, 255, 0));
        std::strcpy(DisplaySettings.fonts[5].face, "Tahoma");
        DisplaySettings.fonts[5].size = 12;
        surface_.Create(nullptr, 240, 420);
        Clear();
    }
    void TearDown() override { DisplaySettings = saved_; }

    // Paints the panel with the range 0 ... 100 (or the one given).
    void PaintPanel(Panel& p, double lo = 0, double hi = 100, bool reversed = false, uint32_t first = 0) {
        p.idx.Paint(&surface_, p.rect, first, 25, p.times.data(), static_cast<uint32_t>(p.times.size()),
                    p.bars.data(), static_cast<uint32_t>(p.bars.size()), p.width, p.gap, lo, hi, reversed,
                    1.0, true, false);
    }
    plat::Color At(int x, int y) const { return surface_.GetPixel(x, y); }
    // The top 200 x 120 of the surface, four times enlarged, for a look.
    void SaveShot(const char* name) const {
        QImage shot(200, 120, QImage::Format_RGB32);
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                const plat::Color c = At(x, y);
                shot.setPixel(x, y, qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c)));
            }
        const std::string file = std::string(XEMO_SHOTS_DIR) + "/" + name + ".png";
        EXPECT_TRUE(shot.scaled(800, 480).save(QString::fromStdString(file)));
    }
    void Clear() { std::memset(surface_.Bits(), 0, static_cast<size_t>(surface_.DataSize())); }

    DisplaySettingsBlock saved_;
    EDibBitmap surface_;
};

// Slot geometry with width 6 and gap 2: xL = 8i + 2, xR = 8i + 8, xC = 8i + 5.
TEST_F(PaintTest, EachLineStyleOnKnownPixelsOnTheMainPanelAndASubPanel) {
    for (int top : {0, 150}) { // the main panel, and a sub-panel lower on the surface
        SCOPED_TRACE(top);
        Clear();
        auto rect = plat::Rect{0, top, 200, top + 117};
        auto row = [&](double v) { return top + 117 - static_cast<int>(v); };

        Panel line("X:C,COLORFF0000;", Series({10, 50, 50, 90}));
        line.rect = rect;
        PaintPanel(line);
        // The first point is a pixel; segments join the points (each leaves out its end point).
        EXPECT_EQ(At(5, row(10)), plat::Rgb(0, 0, 255));
        EXPECT_EQ(At(13, row(50)), plat::Rgb(0, 0, 255));
        EXPECT_EQ(At(17, row(50)), plat::Rgb(0, 0, 255)); // the flat part between bars 1 and 2
        EXPECT_EQ(At(5, row(50)), kBg);
        EXPECT_EQ(At(17, row(50) + 1), kBg);

        Clear();
        Panel sticks("X:C-50,COLORSTICK;", Series({80, 20}));
        sticks.rect = rect;
        PaintPanel(sticks, -50, 50);
        // Rising colour from the zero row up to +30, falling colour from zero down to -30.
        EXPECT_EQ(At(5, row(50 + 20)), kRise);
        EXPECT_EQ(At(5, row(50 + 29)), kRise);
        EXPECT_EQ(At(5, row(50 + 31)), kBg);
        EXPECT_EQ(At(13, row(50 - 20)), kFall);
        EXPECT_EQ(At(13, row(50 + 5)), kBg);

        Clear();
        Panel stick("X:C-50,STICK,COLOR00FFFF;", Series({20}));
        stick.rect = rect;
        PaintPanel(stick, -50, 50);
        EXPECT_EQ(At(5, row(50 - 10)), plat::Rgb(255, 255, 0)) << "a STICK keeps its colour below zero";

        Clear();
        Panel vol("X:VOL/2,VOLSTICK;", Series({10, 8}, {8, 10})); // a rising bar, a falling bar
        vol.rect = rect;
        PaintPanel(vol);
        EXPECT_EQ(At(4, row(20)), kRise); // volume 100 -> 50
        EXPECT_EQ(At(4, row(52)), kBg);
        EXPECT_EQ(At(12, row(20)), kFall); // volume 110 -> 55
        EXPECT_EQ(At(9, row(20)), kBg);    // the gap between the columns

        Clear();
        Panel candles("X:C,KSTICK;", Series({60, 40}, {40, 60}));
        candles.rect = rect;
        PaintPanel(candles);
        EXPECT_EQ(At(4, row(50)), kRise);  // rising body 40 ... 60
        EXPECT_EQ(At(12, row(50)), kFall); // falling body
        EXPECT_EQ(At(5, row(61)), kRise);  // the upper shadow of the first candle at its middle column
        EXPECT_EQ(At(3, row(61)), kBg);

        Clear();
        Panel dots(
            "X:C,CIRCLEDOT,COLOR0000FF;Y:C-20,POINTDOT,LINETHICK3,COLOR00FF00;Z:C-40,CROSSDOT,COLORFFFFFF;",
            Series({60}));
        dots.rect = rect;
        PaintPanel(dots);
        EXPECT_EQ(At(5 + 2, row(60)), plat::Rgb(255, 0, 0)); // the ring's right side
        EXPECT_EQ(At(5, row(60)), kBg);                      // its hole
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                EXPECT_EQ(At(5 + dx, row(40) + dy), plat::Rgb(0, 255, 0));
        EXPECT_EQ(At(5 + 2, row(40)), kBg);
        EXPECT_EQ(At(5 + 1, row(20) + 1), plat::Rgb(255, 255, 255)); // on the cross
        EXPECT_EQ(At(5 + 1, row(20)), kBg);
    }
}

TEST_F(PaintTest, FlatSeriesAndGapsPaintWithoutDividingByZero) {
    Panel flat("X:C,COLORFF0000;", Series({5, 5, 5, 5}));
    double lo, hi;
    ASSERT_TRUE(flat.Range(&lo, &hi));
    PaintPanel(flat, lo, hi);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(8 * i + 5, 117), plat::Rgb(0, 0, 255));
    // An empty range paints nothing rather than dividing by zero.
    Clear();
    PaintPanel(flat, 5, 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(At(8 * i + 5, 117), kBg);
    // A chart bar missing from the indicator's series ends a run; the next run starts with a pixel.
    Clear();
    Panel gap("X:C,COLORFF0000;", Series({10, 10, 10}));
    gap.bars[0].time = 1;
    gap.bars[1].time = 2;
    gap.bars[2].time = 4;
    ASSERT_TRUE(
        gap.idx.Calculate(0, gap.info.code, SERIES_DAY, 1, &gap.info, gap.bars.data(), 3, false, false));
    gap.times = {1, 2, 3, 4};
    PaintPanel(gap);
    EXPECT_EQ(At(5, 107), plat::Rgb(0, 0, 255)); // the first run: bars 0 and 1
    EXPECT_EQ(At(9, 107), plat::Rgb(0, 0, 255));
    EXPECT_EQ(At(21, 107), kBg); // no segment across chart bar 2
    EXPECT_EQ(At(25, 107), kBg);
    EXPECT_EQ(At(29, 107), plat::Rgb(0, 0, 255)); // chart bar 3 starts a new run with a pixel
}

// Drawing statements at chosen bars of a panel with the range 0 ... 100 (row of v: 117 - v).
TEST_F(PaintTest, DrawingStatementsOnKnownPixels) {
    const plat::Color blue = plat::Rgb(0, 0, 255), green = plat::Rgb(0, 255, 0),
                      cyan = plat::Rgb(0, 255, 255);
    struct Pixel {
        int x, y;
        plat::Color colour;
    };
    struct Case {
        const char* formula;
        std::vector<double> closes;
        std::vector<Pixel> pixels;
    } cases[] = {
        // A full-width stick over bar 0 (slot 2 ... 7), none over bar 1.
        {"STICKLINE(C>50,C,10,4,0),COLORFF0000;",
         {80, 30},
         {{2, 60, blue}, {7, 60, blue}, {8, 60, kBg}, {12, 60, kBg}}},
        // Half width: centred, three pixels.
        {"STICKLINE(C>50,C,10,2,0),COLORFF0000;",
         {80},
         {{3, 60, blue}, {5, 60, blue}, {2, 60, kBg}, {6, 60, kBg}}},
        // EMPTY 1: a frame.
        {"STICKLINE(C>50,C,10,4,1),COLORFF0000;",
         {80},
         {{2, 60, blue}, {7, 60, blue}, {4, 60, kBg}, {4, 37, blue}}},
        // DRAWTEXT marks its point with a 3 x 3 square.
        {"DRAWTEXT(C>50,C,'A'),COLOR00FF00;", {80}, {{4, 36, green}, {6, 38, green}, {5, 37, green}}},
        // DRAWKLINE with open = close: a line in the inverted background colour.
        {"DRAWKLINE(H,O,L,C);",
         {50},
         {{3, 67, plat::Rgb(255, 255, 255)},
          {7, 67, plat::Rgb(255, 255, 255)},
          {5, 65, plat::Rgb(255, 255, 255)},
          {5, 64, kBg}}},
        // VERTLINE: from the top of the range to its bottom at the slot centre.
        {"VERTLINE(C>50),COLORFFFF00;", {80, 20}, {{5, 20, cyan}, {5, 110, cyan}, {13, 60, kBg}}},
        // DRAWSL with direction 2 and slope 0: a horizontal line both ways from bar 2.
        {"DRAWSL(C>70,C,0,0,2),COLORFF0000;",
         {50, 50, 80, 50},
         {{5, 37, blue}, {100, 37, blue}, {21, 37, blue}}},
        // FILLRGN: the columns between the two lines from bar 0 to bar 1.
        {"FILLRGN(C>0,C,C+20),COLORFF0000;", {40, 60}, {{9, 57, blue}, {9, 45, kBg}, {12, 40, blue}}},
        // POLYLINE: marked points joined.
        {"POLYLINE(C>0,C),COLORFF0000;", {40, 40}, {{9, 77, blue}}},
        // PARTLINE with a dot style at each marked bar.
        {"PARTLINE(C>0,C),CIRCLEDOT,COLORFF0000;", {40}, {{7, 77, blue}, {5, 77, kBg}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Clear();
        Panel p(c.formula, Series(c.closes));
        PaintPanel(p);
        for (const Pixel& px : c.pixels)
            EXPECT_EQ(At(px.x, px.y), px.colour) << px.x << "," << px.y;
    }
    // DRAWLINE started left of the visible range is continued from the panel's left edge.
    Clear();
    Panel line("DRAWLINE(C=1,H,C=2,L,0),COLORFF0000;", Series({1, 50, 50, 2, 50}));
    PaintPanel(line, 0, 100, false, 2);
    bool fromLeft = false;
    for (int y = 112; y <= 117; ++y)
        fromLeft = fromLeft || At(1, y) == blue;
    EXPECT_TRUE(fromLeft);
    EXPECT_EQ(At(13 - 1, 116), blue) << "the end point's square";
}

// Pictures of DRAWICON, DRAWBMP and DRAWBKBMP come from the installation's icon and picture folders
// beside the program folder; a name that tries to leave the picture folder, a missing or a damaged file
// draws nothing.
class PictureTest : public PaintTest {
protected:
    void SetUp() override {
        PaintTest::SetUp();
        old_ = plat::CurrentDirectory();
        for (const char* sub : {"bin", "cfg/Icon", "cfg/Bmp"})
            std::filesystem::create_directories(dir_.Path() + "/" + sub);
        plat::SetCurrentDirectory(dir_.Path() + "/bin");
        // Icons 1 and 14: solid 4 x 4 with a transparent top-left pixel; the pictures solid 6 x 4.
        Picture("cfg/Icon/Icon1.bmp", 4, 4, kIcon1, true);
        Picture("cfg/Icon/Icon14.bmp", 4, 4, kIcon14, true);
        Picture("cfg/Bmp/pic.bmp", 6, 4, kPicture, false);
        Picture("cfg/Bmp/Back.bmp", 30, 20, kPicture, false);
        // Files a path from a formula could reach if it were followed.
        Picture("cfg/secret.bmp", 6, 4, kSecret, false);
        Picture("secret.bmp", 6, 4, kSecret, false);
        Picture("bin/secret.bmp", 6, 4, kSecret, false);
        dir_.Write("cfg/Bmp/bad.bmp", "BM this is no bitmap");
    }
    void TearDown() override {
        plat::SetCurrentDirectory(old_);
        PaintTest::TearDown();
    }
    void Picture(const std::string& name, int w, int h, plat::Color c, bool keyed) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c)));
        if (keyed) image.setPixel(0, 0, qRgb(255, 0, 255));
        ASSERT_TRUE(image.save(QString::fromStdString(dir_.File(name)), "BMP")) << name;
    }
    int Count(plat::Color c) const {
        int n = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x)
                n += At(x, y) == c;
        return n;
    }

    static constexpr plat::Color kIcon1 = plat::Rgb(0, 200, 200), kIcon14 = plat::Rgb(200, 100, 0),
                                 kPicture = plat::Rgb(250, 50, 50), kSecret = plat::Rgb(10, 240, 10);
    TempDir dir_;
    std::string old_;
};

TEST_F(PictureTest, IconsAndPicturesFromTheInstallationsFolders) {
    // Bars at closes 50: the point of bar 0 is (5, 67); a 4 x 4 icon centred on it covers 3 ... 6, 65 ... 68.
    struct Case {
        const char* formula;
        plat::Color colour;
        int x, y; // a pixel of the object, or (-1, -1): nothing drawn at all
        int count;
    } cases[] = {
        {"DRAWICON(C>0,C,20);", kIcon14, 5, 67, 15},              // icon numbers above 14 draw icon 14
        {"DRAWICON(C>0,C,0);", kIcon1, 5, 67, 15},                // and 0 icon 1
        {"DRAWICON(C>0,C,1),ALIGN0,VALIGN0;", kIcon1, 8, 70, 15}, // left and top edges at the point
        {"DRAWICON(C>0,C,1),ALIGN2,VALIGN2;", kIcon1, 4, 66, 15}, // right and bottom edges at it
        {"DRAWBMP(C>0,C,'pic');", kPicture, 5, 67, 24},           // ".bmp" added
        {"DRAWBMP(C>0,C,'PIC.BMP');", kPicture, 7, 68, 24},       // names are found without regard to case
        {"DRAWBMP(C>0,C,'../secret');", kSecret, -1, -1, 0},
        {"DRAWBMP(C>0,C,'..\\secret.bmp');", kSecret, -1, -1, 0},
        {"DRAWBMP(C>0,C,'../../secret');", kSecret, -1, -1, 0},
        {"DRAWBMP(C>0,C,'/tmp/../secret');", kSecret, -1, -1, 0},
        {"DRAWBMP(C>0,C,'missing');", kPicture, -1, -1, 0},
        {"DRAWBMP(C>0,C,'bad');", kPicture, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Clear();
        Panel p(c.formula, Series({50}));
        PaintPanel(p);
        EXPECT_EQ(Count(c.colour), c.count);
        if (c.x >= 0) EXPECT_EQ(At(c.x, c.y), c.colour);
        if (c.colour == kIcon1 || c.colour == kIcon14)
            EXPECT_EQ(Count(plat::Rgb(255, 0, 255)), 0) << "the icon's magenta is transparent";
        EXPECT_EQ(Count(kSecret), 0);
    }
    // A picture lies under the lines; one beyond the plot's top is cut at the caption band.
    Clear();
    Panel under("DRAWBMP(C>0,C,'pic');X:C,COLOR0000FF;", Series({50, 50, 50}));
    PaintPanel(under);
    EXPECT_EQ(At(11, 67), plat::Rgb(255, 0, 0)) << "the line over the picture";
    EXPECT_EQ(At(11, 66), kPicture);
    Clear();
    Panel top("DRAWBMP(C>0,C,'pic');", Series({99}));
    PaintPanel(top);
    EXPECT_EQ(At(5, 16), kBg);
    EXPECT_EQ(At(5, 17), kPicture);
}

TEST_F(PictureTest, BackgroundPictureFromThePlotsCornerOnePixelNarrower) {
    Panel p("DRAWBKBMP(C>10,'back');", Series({20}));
    p.idx.PaintBackground(&surface_, p.info.code, SERIES_DAY, 1, &p.info, p.rect, 0, 25, p.times.data(), 1,
                          p.bars.data(), 1, false, true);
    EXPECT_EQ(At(1, 17), kPicture);
    EXPECT_EQ(At(29, 36), kPicture);
    EXPECT_EQ(At(30, 20), kBg) << "one column short of the picture's width";
    EXPECT_EQ(At(5, 37), kBg);
    EXPECT_EQ(At(0, 20), kBg);
    EXPECT_EQ(Count(kPicture), 29 * 20);
    // The condition false at the last visible bar: nothing.
    Clear();
    Panel off("DRAWBKBMP(C>10,'back');", Series({5}));
    off.idx.PaintBackground(&surface_, off.info.code, SERIES_DAY, 1, &off.info, off.rect, 0, 25,
                            off.times.data(), 1, off.bars.data(), 1, false, true);
    EXPECT_EQ(Count(kPicture), 0);
    // A name leaving the picture folder: nothing.
    Panel away("DRAWBKBMP(C>10,'../secret');", Series({20}));
    away.idx.PaintBackground(&surface_, away.info.code, SERIES_DAY, 1, &away.info, away.rect, 0, 25,
                             away.times.data(), 1, away.bars.data(), 1, false, true);
    EXPECT_EQ(Count(kSecret), 0);
}

// The fourteen icons the installation ships, each drawn by its number with its magenta left out.
TEST_F(PictureTest, TheShippedIconsDrawByTheirNumbers) {
    for (int n = 1; n <= 14; ++n) {
        const std::string name = "Icon" + std::to_string(n) + ".bmp";
        std::filesystem::copy_file(std::string(XEMO_SOURCE_CFG) + "/Icon/" + name,
                                   dir_.File("cfg/Icon/" + name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string formula;
    for (int n = 1; n <= 14; ++n)
        formula += "DRAWICON(C=" + std::to_string(n) + ",50," + std::to_string(n) + ");";
    std::vector<double> closes;
    for (int n = 1; n <= 14; ++n)
        closes.push_back(n);
    Panel p(formula, Series(closes));
    p.width = 10;
    p.gap = 4;
    PaintPanel(p);
    EXPECT_EQ(Count(plat::Rgb(255, 0, 255)), 0);
    // Each icon covers its own 16 x 16 square round its bar's point (centre 14 i + 9, row 67).
    for (int i = 0; i < 14; ++i) {
        int drawn = 0;
        for (int y = 59; y < 75; ++y)
            for (int x = 14 * i + 9 - 8; x < 14 * i + 9 + 8; ++x)
                drawn += At(x, y) != kBg;
        EXPECT_GT(drawn, 20) << "icon " << i + 1;
    }
    SaveShot("indicator_icons");
}

// SSL_XEMOINTERNAL: the visible volume summed in bands of the range (six on a plot 100 pixels high),
// translucent bars from the right edge, the largest sum spanning the panel less two pixels.
TEST_F(PaintTest, VolumeProfileOfAnSslLine) {
    DisplaySettings.colors[4] = static_cast<int32_t>(plat::Rgb(0, 0, 255));
    auto blended = [&](int x, int y) {
        const plat::Color c = At(x, y);
        return plat::RedOf(c) == 0 && plat::GreenOf(c) == 0 && std::abs(plat::BlueOf(c) - 72) <= 2;
    };
    // Volumes 100, 110, 120, 130; bands of 10 over 0 ... 60: band 0 holds 210, band 2 120, band 5 130.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Clear();
        Panel p("X:C,SSL_XEMOINTERNAL,LINETHICK0;", Series({5, 5, 25, 55}));
        PaintPanel(p, 0, 60, reversed);
        // Rows of band m: 23 + (5 - m) * 15 ... + 9 (normal), 101 - (5 - m) * 15 ... + 9 (reversed).
        auto rowOf = [&](int m) { return reversed ? 101 - (5 - m) * 15 : 23 + (5 - m) * 15; };
        EXPECT_TRUE(blended(1, rowOf(0)));
        EXPECT_TRUE(blended(198, rowOf(0) + 9));
        EXPECT_EQ(At(199, rowOf(0)), kBg);
        EXPECT_EQ(At(0, rowOf(0)), kBg);
        EXPECT_EQ(At(1, rowOf(0) + 10), kBg);
        EXPECT_TRUE(blended(85, rowOf(2)));
        EXPECT_EQ(At(84, rowOf(2)), kBg) << "x0 = trunc(199 - 198 / 210 * 120) = 85";
        EXPECT_TRUE(blended(76, rowOf(5)));
        EXPECT_EQ(At(75, rowOf(5)), kBg);
        EXPECT_EQ(At(190, rowOf(1)), kBg) << "an empty band";
        EXPECT_EQ(At(190, rowOf(3)), kBg);
        if (!reversed) SaveShot("volume_profile");
    }
    // Without volume no profile; a plain line has none.
    Clear();
    std::vector<KLineBar> still = Series({5, 25});
    for (KLineBar& b : still)
        b.volume = 0;
    Panel none("X:C,SSL_XEMOINTERNAL,LINETHICK0;", still);
    PaintPanel(none, 0, 60);
    Panel line("X:C,LINETHICK0;", Series({5, 25}));
    PaintPanel(line, 0, 60);
    for (int y = 17; y < 117; ++y)
        EXPECT_EQ(At(150, y), kBg) << y;
}

// A main panel with candles, two averages, a DRAWTEXT and a STICKLINE, a volume panel and a MACD panel,
// painted with their scales, for a look.
TEST_F(PaintTest, ChartPanelsScreenshot) {
    std::vector<KLineBar> bars = GeneratedBars(60, 7);
    std::vector<uint32_t> times;
    for (const KLineBar& b : bars)
        times.push_back(b.time);
    STKINFO info = TestInstrument(100);
    info.decimals = 0;
    surface_.Create(nullptr, 560, 420);
    Clear();
    struct Pane {
        const char* formula;
        plat::Rect rect;
    } panes[] = {
        {"K:C,KSTICK;MA5:MA(C,5),COLOR00FFFF;MA10:MA(C,10),COLORFF00FF;"
         "DRAWTEXT(CROSS(MA5,MA10),L*0.995,'B'),COLOR00FFFF,VALIGN0;STICKLINE(C>REF(HHV(C,10),1),H,L,1,0),"
         "COLOR0080FF;",
         {0, 0, 500, 220}},
        {"VOLUME:VOL,VOLSTICK;MAVOL:MA(VOLUME,5),COLORFFFFFF;", {0, 220, 500, 320}},
        {"DIF:EMA(C,12)-EMA(C,26),COLORFFFFFF;DEA:EMA(DIF,9),COLOR00FFFF;MACD:(DIF-DEA)*2,COLORSTICK;",
         {0, 320, 500, 420}},
    };
    for (const Pane& pane : panes) {
        CQzIndex idx;
        ASSERT_TRUE(CompileAndCalc(idx, pane.formula, bars, info)) << ErrorOf(idx);
        double lo, hi;
        ASSERT_TRUE(
            idx.GetValueRange(pane.rect, 0, 60, times.data(), 60, bars.data(), 60, &lo, &hi, false, true));
        idx.Paint(&surface_, pane.rect, 0, 60, times.data(), 60, bars.data(), 60, 6, 2, lo, hi, false, 1.0,
                  true, true);
        idx.PaintScale(&surface_, pane.rect, plat::Rect{500, pane.rect.top, 560, pane.rect.bottom}, lo, hi, 0,
                       0, 1, false, 1.0);
        for (int x = 0; x < 560; ++x)
            surface_.SetPixel(x, pane.rect.bottom - 1, kGuide);
    }
    QImage shot(560, 420, QImage::Format_RGB32);
    for (int y = 0; y < 420; ++y)
        for (int x = 0; x < 560; ++x) {
            const plat::Color c = surface_.GetPixel(x, y);
            shot.setPixel(x, y, qRgb(plat::RedOf(c), plat::GreenOf(c), plat::BlueOf(c)));
        }
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(XEMO_SHOTS_DIR) + "/indicator_panels.png")));
    // Rising candles, falling candles, rising and falling MACD sticks are all there.
    int rise = 0, fall = 0;
    for (int y = 17; y < 420; ++y)
        for (int x = 0; x < 500; ++x) {
            rise += surface_.GetPixel(x, y) == kRise;
            fall += surface_.GetPixel(x, y) == kFall;
        }
    EXPECT_GT(rise, 100);
    EXPECT_GT(fall, 100);
}

// The trading overlays of the price panel: last price, an order beyond the range on the plot's top edge
// with its box below the line, a position line two pixels thick with a profit in the rising colour.
TEST_F(PaintTest, PositionOrderAndLastPriceLines) {
    const plat::Color last = plat::Rgb(255, 0, 255), order = plat::Rgb(0, 128, 255),
                      position = plat::Rgb(255, 128, 0);
    DisplaySettings.colors[37] = static_cast<int32_t>(last);
    DisplaySettings.colors[43] = static_cast<int32_t>(order);
    DisplaySettings.colors[44] = static_cast<int32_t>(position);
    Panel p("X:C,COLORFFFFFF;", Series({10, 10, 10}));
    ChartBookOrder orders[2]{};
    orders[0].direction = '1';
    orders[0].offset = '3';
    orders[0].volume = 3;
    orders[0].price1000 = 150000; // above the range
    orders[1].volume = 0;         // ends the table
    orders[1].price1000 = 20000;
    ChartBookPosition positions[1]{};
    positions[0].direction = '0';
    positions[0].quantity = 2;
    positions[0].openPrice1000 = 30000;
    positions[0].volumeMultiple = 10;
    IndexBookOverlay book{positions, 1, orders, 2, 50, true};
    p.idx.Paint(&surface_, p.rect, 0, 25, p.times.data(), 3, p.bars.data(), 3, 6, 2, 0, 100, false, 1.0, true,
                false, &book);
    EXPECT_EQ(At(150, 67), last);
    int onTopEdge = 0;
    for (int x = 100; x < 200; ++x)
        onTopEdge += At(x, 17) == order;
    EXPECT_GT(onTopEdge, 20) << "the dotted order line on the plot's top edge";
    EXPECT_EQ(At(0, 25), order) << "its box hangs below the line";
    EXPECT_EQ(At(150, 87), position);
    EXPECT_EQ(At(150, 97), kBg) << "the table ends at the first entry without volume";
    int profit = 0;
    for (int y = 70; y < 88; ++y)
        for (int x = 0; x < 200; ++x)
            profit += At(x, y) == kRise;
    EXPECT_GT(profit, 5) << "the profit text in the rising colour";
    // A chained indicator never draws the overlays; without the flag no last-price line is drawn.
    Clear();
    book.showLastPrice = false;
    p.idx.Paint(&surface_, p.rect, 0, 25, p.times.data(), 3, p.bars.data(), 3, 6, 2, 0, 100, false, 1.0, true,
                false, &book);
    EXPECT_EQ(At(150, 67), kBg);
}

// DRAWGBK: a gradient over the plot when the condition holds at the last visible bar.
TEST_F(PaintTest, BackgroundGradientAtTheLastVisibleBar) {
    struct Case {
        std::vector<double> closes;
        uint32_t timeCount;
        bool painted;
    } cases[] = {{{10, 20}, 2, true}, {{20, 10}, 2, false}, {{20, 10}, 1, true}};
    for (const Case& c : cases) {
        Clear();
        Panel p("DRAWGBK(C>15,COLORRGB(255,0,0),COLORRGB(0,0,255),1);", Series(c.closes));
        p.idx.PaintBackground(&surface_, p.info.code, SERIES_DAY, 1, &p.info, p.rect, 0, 25, p.times.data(),
                              c.timeCount, p.bars.data(), static_cast<uint32_t>(p.bars.size()), false, true);
        if (!c.painted) {
            EXPECT_EQ(At(50, 60), kBg);
            continue;
        }
        EXPECT_EQ(At(50, 17), plat::Rgb(255, 0, 0));  // red at the top of the plot
        EXPECT_EQ(At(50, 116), plat::Rgb(2, 0, 252)); // nearly blue at the bottom
        EXPECT_EQ(At(0, 60), kBg);                    // the panel's left column stays
        EXPECT_EQ(At(50, 16), kBg);                   // the caption band stays
    }
}

// The rows of the dotted guide lines (odd columns) of a scale.
std::vector<int> GuideRows(const EDibBitmap& s, int top, int bottom, plat::Color* zeroColour = nullptr) {
    std::vector<int> rows;
    for (int y = top; y <= bottom; ++y) {
        const plat::Color c = s.GetPixel(101, y);
        if (c == kGuide || c == kZero) {
            rows.push_back(y);
            if (c == kZero && zeroColour) *zeroColour = c;
        }
    }
    return rows;
}

// Ranges whose step the values cannot move by (a value of 10^22 with a step of 500000, far below half a
// unit of its last digit), percentages of a base below zero, ranges at the ends of the numbers: each scale
// ends, its labels apart.
TEST_F(PaintTest, ScalesOfAnyRangeEnd) {
    CQzIndex idx;
    const plat::Rect panel{0, 0, 200, 417}, strip{200, 0, 240, 417};
    struct Case {
        const char* what;
        double lo, hi, base;
        int mode;
        bool reversed;
        bool labels; // labels other than a zero or base line are drawn
    } cases[] = {
        {"far above its step", 1e22, 1e22 + 4194304, 0, 0, false, true},
        {"far above its step, reversed", 1e22, 1e22 + 4194304, 0, 0, true, true},
        {"far below zero", -1e22 - 4194304, -1e22, 0, 0, false, true},
        {"across zero, far out", -1e22, 1e22 + 4194304, 0, 0, false, true},
        {"a negative base", -20, -5, -12, 1, false, false},
        {"a base below the range", 5, 20, -3, 1, false, false},
        {"a base far above its step", 1e22, 1e22 + 4194304, 1e22, 1, false, false},
        {"the largest numbers", -1.7e308, 1.7e308, 1, 0, false, false},
        {"a tiny span", 1e-300, 2e-300, 1e-300, 1, false, false},
        {"a tiny span far out", 1e300, 1e300 * (1 + 1e-15), 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        idx.PaintScale(&surface_, panel, strip, c.lo, c.hi, c.base, c.mode, 0, c.reversed, 1.0);
        // The plot's rows run from the caption band down to the panel's bottom edge (the row of the
        // lowest value) and on to the surface's last row.
        const std::vector<int> rows = GuideRows(surface_, 0, 419);
        EXPECT_LE(rows.size(), 417u / 20) << "labels apart";
        if (c.labels) EXPECT_GE(rows.size(), 2u);
    }
}

// A smoothed line between points far outside the surface walks only the surface's pixels and draws the
// part that crosses it.
TEST_F(PaintTest, SmoothedLinesFarOutsideTheSurfaceDrawTheirVisiblePart) {
    plat::Canvas* dc = surface_.Select();
    DrawLineAA(dc, -10000000, -10000000, 10000000, 10000000, plat::Rgb(255, 255, 255));
    DrawLineAA(dc, 120, -10000000, 120, 10000000, plat::Rgb(255, 0, 255));
    surface_.Deselect();
    EXPECT_EQ(At(50, 50), plat::Rgb(255, 255, 255));
    EXPECT_EQ(At(200, 200), plat::Rgb(255, 255, 255));
    EXPECT_EQ(At(120, 10), plat::Rgb(255, 0, 255));
    EXPECT_EQ(At(120, 400), plat::Rgb(255, 0, 255));
}

TEST_F(PaintTest, ValueAndPercentageScalesPlaceTheirLabels) {
    CQzIndex idx;
    const plat::Rect panel{0, 0, 200, 417}, strip{200, 0, 240, 417};
    // Values 0 ... 500 on a 400-pixel plot: step 100 (80 pixels), labels from 500 down; 0 lies on the
    // bottom edge the loop moves towards and is skipped.
    idx.PaintScale(&surface_, panel, strip, 0, 500, 0, 0, 0, false, 1.0);
    std::vector<int> want;
    for (int v = 500; v > 0; v -= 100)
        want.push_back(417 - static_cast<int>(v * 0.8));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(GuideRows(surface_, 0, 416), want);

    // The percentage scale of the worked example: base 100, range 90 ... 130, 400 pixels.
    Clear();
    idx.PaintScale(&surface_, panel, strip, 90, 130, 100, 1, 0, false, 1.0);
    auto rowOf = [](double v) { return 417 - static_cast<int>((v - 90) * 10); };
    want = {rowOf(100), rowOf(100 * (1 - 0.05))};
    for (int m = 1; m <= 5; ++m)
        want.push_back(rowOf(100 * (1 + m * 0.05))); // 5% ... 25%; 30% is too near the top
    std::sort(want.begin(), want.end());
    EXPECT_EQ(GuideRows(surface_, 0, 416), want);
    EXPECT_EQ(surface_.GetPixel(101, rowOf(100)), kZero);

    // Reference lines: one label each, on the zero-line colour.
    Clear();
    ASSERT_TRUE(idx.Compile("X:C;REFLINE:20,80;", true));
    idx.PaintScale(&surface_, panel, strip, 0, 100, 0, 0, 0, false, 1.0);
    EXPECT_EQ(GuideRows(surface_, 0, 416), (std::vector<int>{417 - 320, 417 - 80}));
    EXPECT_EQ(surface_.GetPixel(101, 417 - 80), kZero);
    // Labels are text beside the panel.
    bool text = false;
    for (int x = 200; x < 240; ++x)
        for (int y = 417 - 90; y < 417 - 70; ++y)
            text = text || surface_.GetPixel(x, y) != kBg;
    EXPECT_TRUE(text);
}

// A logarithmic axis gives equal ratios equal heights: over 10 ... 1000 on a 400-pixel plot, 100 lies in
// the middle; lines, hit tests and the scale all follow it, and a range that is not positive stays linear.
TEST_F(PaintTest, LogarithmicAxisGivesEqualRatiosEqualHeights) {
    const plat::Rect panel{0, 0, 200, 417}, strip{200, 0, 240, 417};
    IndexPanel geometry;
    geometry.rect = panel;
    geometry.minimum = 10;
    geometry.maximum = 1000;
    geometry.logarithmic = true;
    EXPECT_EQ(geometry.Row(10), 417);
    EXPECT_EQ(geometry.Row(100), 217);
    EXPECT_EQ(geometry.Row(1000), 17);
    EXPECT_EQ(geometry.Row(0), 417 - static_cast<int>(-1e7))
        << "a value that has no logarithm lies far below";
    geometry.minimum = -5;
    EXPECT_EQ(geometry.Row(100), 417 - static_cast<int>((100 + 5) * 400 / 1005.0))
        << "linear when not positive";

    Panel line("X:C,COLORFF0000;", Series({10, 100, 1000}));
    line.rect = panel;
    line.idx.Paint(&surface_, panel, 0, 25, line.times.data(), 3, line.bars.data(), 3, 6, 2, 10, 1000, false,
                   1.0, true, false, nullptr, true);
    EXPECT_EQ(At(13, 217), plat::Rgb(0, 0, 255)) << "bar 1 (100) on the middle row";
    EXPECT_EQ(At(13, 417 - static_cast<int>(90 * 400 / 990.0)), kBg) << "not where a linear axis puts it";
    auto hit = [&](plat::Point pt, bool log) {
        return line.idx.HitTest(pt, panel, 0, 25, line.times.data(), 3, line.bars.data(), 3, 6, 2, 10, 1000,
                                false, log);
    };
    EXPECT_TRUE(hit({13, 217}, true));
    EXPECT_FALSE(hit({13, 217}, false));

    // The scale: labels at round values at least 40 pixels apart, each on the logarithmic row of its value.
    Clear();
    line.idx.PaintScale(&surface_, panel, strip, 10, 1000, 0, 2, 0, false, 1.0);
    const std::vector<int> rows = GuideRows(surface_, 0, 416);
    ASSERT_GE(rows.size(), 6u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_GE(rows[i] - rows[i - 1], 39) << i;
    // A non-positive range draws no logarithmic labels.
    Clear();
    line.idx.PaintScale(&surface_, panel, strip, -10, 1000, 0, 2, 0, false, 1.0);
    EXPECT_TRUE(GuideRows(surface_, 0, 416).empty());
}

} // namespace
