// Drawn lines on a fake pane: the mapping (linear, log and inverted axes), every kind placed by clicks
// and hit on and beside its figure, and the edge cases of snapping, levels, fans and shapes.
#include "LineFixture.h"

#include "chart/lines/Line.h"
#include "foundation/UtilData.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Gives the tests below a fixed set of colours and hooks, and helpers to place a line and compare
// images. Lines are driven through the calls a chart would make: AddPoint for a click, MoveTo for
// pointer movement, Paint to re-project, HitTest to probe. The results are then compared with
// pixels worked out from the fake pane. Colours and hooks are global, so SetUp writes them afresh
// before a test runs.
class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplaySettings.colors[0] = 0x000000;  // black background
        DisplaySettings.colors[1] = 0x00FF00;  // falling
        DisplaySettings.colors[2] = 0x0000FF;  // rising
        DisplaySettings.colors[34] = 0xFFFFFF; // line colour
        // Start from default hooks, so that only the two set below differ from them.
        GetLineHooks() = LineHooks{};
        // The hook captures this and reads the member when called, so a test can switch snapping
        // midway by assigning snap.
        GetLineHooks().snap = [this] { return snap; };
        // Stands in for the text dialog: it accepts with a fixed label and a 30 x 14 size, which
        // the hit probes for LINE_TEXT depend on.
        GetLineHooks().editText = [](TLine& l) {
            std::strcpy(l.Text, "label");
            l.TextWidth = 30;
            l.TextHeight = 14;
            return true;
        };
    }
    // The snap hook holds a pointer to this fixture object, so it has to go before the object
    // does.
    void TearDown() override { GetLineHooks() = LineHooks{}; }

    // Places a line of the kind by clicks at the pixels of (bar, price) pairs.
    std::unique_ptr<TLine> Place(const FakePane& pane, unsigned kind, int barA, double priceA, int barB,
                                 double priceB) {
        // One-anchor kinds are finished by the first click and ignore barB and priceB. The context
        // carries pointers into the pane's vectors, so the pane must outlive the returned line.
        auto line = CreateLineTool(kind);
        EXPECT_TRUE(line);
        line->Context = pane.ctx;
        const plat::Point a = pane.At(barA, priceA), b = pane.At(barB, priceB);
        EXPECT_TRUE(line->AddPoint(a.x, a.y, nullptr));
        // A second click on a line that is already placed would start a drag, so it is sent only
        // to kinds with two anchors.
        if (line->AnchorCount == 2) EXPECT_TRUE(line->AddPoint(b.x, b.y, nullptr));
        EXPECT_EQ(line->State, LINE_STATE_PLACED);
        return line;
    }

    bool snap = false;
};

// Counts differing pixels over the size of a; b must be at least as large. Zero means the images
// look the same.
int CountChanged(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// Maps a bar and price to exact pixels, then maps those pixels back. The way back can only recover
// the price to within a pixel, hence the tolerance, while the time must match exactly.
TEST_F(LineTest, MappingRoundTripsOnEveryAxis) {
    struct Case {
        FakePane::Axis axis;
        int bar;
        double price;
        // Expected pixels. Bar 10 has its centre at 56 + 10 * 10 = 156. Linear 130 gives 330 - 30
        // * 5 = 180. Logarithmic 112 lies ln(1.12) / ln(1.6) = 0.241 of the way up, 72 of 300
        // pixels, so y is 258. Inverted 112 is measured from the top: 30 + 60 = 90.
        int x, y;
    } cases[] = {
        {FakePane::LINEAR, 10, 130, 156, 180}, {FakePane::LINEAR, 0, 112, 56, 270},
        {FakePane::INVERTED, 0, 112, 56, 90},  {FakePane::INVERTED, 59, 160, 646, 330},
        {FakePane::LOG, 10, 112, 156, 258},    {FakePane::LOG, 10, 160, 156, 30},
        {FakePane::LOG, 10, 100, 156, 330},
    };
    for (const Case& c : cases) {
        FakePane pane(c.axis);
        LINEANCHOR a;
        a.Time = pane.times[c.bar];
        a.Price = static_cast<float>(c.price);
        ASSERT_TRUE(pane.ctx.AnchorToScreen(a));
        EXPECT_EQ(a.X, c.x) << c.axis << " " << c.price;
        EXPECT_EQ(a.Y, c.y) << c.axis << " " << c.price;
        LINEANCHOR back;
        back.X = a.X;
        back.Y = a.Y;
        // Snapping is off, since a snapped price would come from the bar and not from the pixel.
        ASSERT_TRUE(pane.ctx.ScreenToAnchor(back, false));
        EXPECT_EQ(back.Time, a.Time);
        // Within the price one pixel spans there.
        EXPECT_NEAR(back.Price, c.price, c.price * 0.005 + 0.25) << c.axis;
    }
}

// A time that matches no bar still gets an x. The positions before and after the data, 46 and 656,
// fall outside the plot's 50 to 650, so they are not clamped to its edges.
TEST_F(LineTest, AnchorTimesBetweenBeforeAndAfterTheBars) {
    FakePane pane;
    LINEANCHOR a;
    a.Time = pane.times[5] + 1; // between bar 5 and 6: the later bar
    pane.ctx.AnchorToScreen(a);
    EXPECT_EQ(a.X, pane.ctx.BarCentre(6));
    a.Time = pane.times[0] - 1; // before every bar: one step left of the first
    pane.ctx.AnchorToScreen(a);
    EXPECT_EQ(a.X, pane.ctx.BarCentre(-1));
    a.Time = pane.times.back() + 1; // after every bar: one step right of the last
    pane.ctx.AnchorToScreen(a);
    EXPECT_EQ(a.X, pane.ctx.BarCentre(60));
    // A context without bars cannot map anything. The anchor still holds x 656 from the step
    // above, so the -1 shows that failure overwrites the old position.
    CLineContext empty;
    EXPECT_FALSE(empty.AnchorToScreen(a));
    EXPECT_EQ(a.X, -1);
}

TEST_F(LineTest, SnapTakesTheHighWithinNinePixelsAndClicksBesideTheBarsAreNotSnapped) {
    FakePane pane;
    const double high = pane.bars[20].high / 100.0;
    const plat::Point p = pane.At(20, high);
    for (bool on : {true, false}) {
        snap = on;
        LINEANCHOR a;
        a.X = p.x + 1;
        // Nine pixels below the high is 1.8 price units. The close of bar 20 is only about 6
        // pixels from this point, so expecting the high shows that the nearest price does not
        // decide.
        a.Y = p.y + 9;
        ASSERT_TRUE(pane.ctx.ScreenToAnchor(a, on));
        if (on) {
            EXPECT_FLOAT_EQ(a.Price, static_cast<float>(high));
        } else {
            EXPECT_NEAR(a.Price, high - 9 / 5.0, 0.2); // the pixel's own price, 9 pixels below
        }
    }
    // Left of the plot: the first visible bar, never snapped.
    LINEANCHOR a;
    a.X = 20;
    a.Y = pane.At(0, pane.bars[0].high / 100.0).y;
    ASSERT_TRUE(pane.ctx.ScreenToAnchor(a, true));
    EXPECT_EQ(a.Time, pane.times[0]);
}

// The click fixes the direction of the line, not the stored price: the anchor moves to the bar
// centre and its price slides along the line.
TEST_F(LineTest, SecondAnchorOfAStraightLineTakesThePriceOnTheLineAtTheBarCentre) {
    FakePane pane;
    const plat::Point a = pane.At(10, 120), b = pane.At(30, 140);
    auto line = CreateLineTool(LINE_DDLINE);
    line->Context = pane.ctx;
    line->AddPoint(a.x, a.y, nullptr);
    line->AddPoint(b.x + 1, b.y - 1, nullptr); // one pixel right of the centre, one up
    // The line from A through the click, read at the bar centre.
    const double slopeY = static_cast<double>(b.y - 1 - a.y) / (b.x + 1 - a.x) * (b.x - a.x) + a.y;
    // A is (156, 230) and the click (357, 129). The line falls 101 pixels over 201, so at the
    // centre x 356 it is at y 129.5, not at the clicked 129.
    EXPECT_NEAR(line->Anchors[1].Price, pane.ctx.YToPrice(slopeY), 1e-3);
    EXPECT_EQ(line->Anchors[1].X, b.x);
}

// Every kind placed with anchors at bars 10 and 30 (prices 120 and 140, or one anchor at bar 10 price
// 120), hit on its figure and missed beside it, on each axis.
TEST_F(LineTest, EveryKindIsHitOnItsFigureAndMissedBesideIt) {
    using P = plat::Point;
    // Probes are functions of the placed line because the pixels depend on the axis, and some are
    // read from Points, which exist only once the figure is built.
    struct Case {
        unsigned kind;
        std::function<P(const TLine&)> on, off;
    };
    auto A = [](const TLine& l) { return l.Anchors[0].Pt(); };
    auto mid = [](const TLine& l) {
        return P{(l.Anchors[0].X + l.Anchors[1].X) / 2, (l.Anchors[0].Y + l.Anchors[1].Y) / 2};
    };
    auto leftOfA = [](const TLine& l) { return P{l.Anchors[0].X - 20, l.Anchors[0].Y}; };
    // Level k starts at Points[2 * k]. The probe's x 350 lies between the anchors at 156 and 356.
    auto levelOn = [](int k) { return [k](const TLine& l) { return P{350, l.Points[2 * k].Y}; }; };
    // The offset has to stay clear of the neighbouring level too. The anchors are about 100 pixels
    // apart in height, so quarters are about 25 apart and 12 falls midway.
    auto levelOff = [](int k, int dy) {
        return [k, dy](const TLine& l) { return P{350, l.Points[2 * k].Y + dy}; };
    };
    const Case cases[] = {
        {LINE_DDLINE, mid,
         [&](const TLine& l) {
             return P{mid(l).x, mid(l).y + 20};
         }},
        {LINE_DOT_DOT, mid,
         [&](const TLine& l) {
             return P{l.Anchors[1].X + 30, l.Anchors[1].Y};
         }},
        {LINE_PLINE,
         [](const TLine& l) {
             // The figure runs at the first anchor's height as far as the second anchor's x. The
             // miss probe is halfway between the two heights, about 50 pixels from either.
             return P{l.Anchors[1].X, l.Anchors[0].Y};
         },
         [](const TLine& l) {
             return P{l.Anchors[1].X, (l.Anchors[0].Y + l.Anchors[1].Y) / 2};
         }},
        {LINE_SINLINE,
         [](const TLine& l) {
             // As far past the second anchor as that is past the first: 2 * 356 - 156 = 556, where
             // the figure is back at the first anchor's height.
             return P{2 * l.Anchors[1].X - l.Anchors[0].X, l.Anchors[0].Y};
         },
         [](const TLine& l) {
             return P{2 * l.Anchors[1].X - l.Anchors[0].X, l.Anchors[0].Y + 30};
         }},
        {LINE_GOLDLINE, levelOn(3), levelOff(3, 6)},
        {LINE_PERLINE, levelOn(2), levelOff(2, 12)},
        {LINE_COMPLEXPERLINE, levelOn(1), levelOff(1, 6)},
        {LINE_ARCLINE,
         // 45 degrees round the centre on the drawn half: (B.x, A.y) when B lies below A (row 1), else
         // (A.x, B.y) (row 2).
         [](const TLine& l) {
             const int a = l.Anchors[0].X, b = l.Anchors[0].Y, c = l.Anchors[1].X, d = l.Anchors[1].Y;
             // 0.7071 is the cosine and sine of 45 degrees. With A (156, 230) and B (356, 130), dx
             // is 141 and dy 70, which puts the probe at (297, 200).
             const int dx = static_cast<int>(std::abs(c - a) * 0.7071),
                       dy = static_cast<int>(std::abs(d - b) * 0.7071);
             // The inverted axis puts B below A and takes the first form; the linear and
             // logarithmic axes take the second.
             return b < d ? P{c - dx, b + dy} : P{a + dx, d + dy};
         },
         [](const TLine& l) {
             const int a = l.Anchors[0].X, b = l.Anchors[0].Y, c = l.Anchors[1].X, d = l.Anchors[1].Y;
             // Halfway from the centre to the curve, so the inside of the arc does not count as a
             // hit.
             return b < d ? P{c, b + (d - b) / 2} : P{(a + c) / 2, d};
         }},
        {LINE_RECTANGLE,
         [](const TLine& l) {
             // The middle of one horizontal edge. The miss probe is the centre of the rectangle,
             // so only the outline can be hit.
             return P{(l.Anchors[0].X + l.Anchors[1].X) / 2, l.Anchors[0].Y};
         },
         mid},
        {LINE_GUNSLINE, mid, leftOfA},
        {LINE_FABCYCLELINE,
         [](const TLine& l) {
             // A vertical line is expected three bars after the first anchor, at x 186. The miss
             // probe at x 201 lies midway between bars 14 and 15.
             return P{l.Context.BarCentre(13), 200};
         },
         [](const TLine& l) {
             return P{l.Context.BarCentre(14) + 5, 200};
         }},
        {LINE_CYCLELINE,
         [](const TLine& l) {
             // The anchors are 20 bars apart, so the next line falls on bar 50; bar 40 is midway
             // between two lines.
             return P{l.Context.BarCentre(50), 200};
         },
         [](const TLine& l) {
             return P{l.Context.BarCentre(40), 200};
         }},
        {LINE_SRLINE, mid, leftOfA},
        {LINE_LRZONE,
         [](const TLine& l) {
             return P{(l.Points[4].X + l.Points[5].X) / 2, (l.Points[4].Y + l.Points[5].Y) / 2};
         },
         leftOfA},
        {LINE_LRCHANNEL,
         [](const TLine& l) {
             return P{(l.Points[5].X + l.Points[7].X) / 2, (l.Points[5].Y + l.Points[7].Y) / 2};
         },
         leftOfA},
        {LINE_TEXT,
         [&](const TLine& l) {
             // The label's box extends right and down from the anchor, so (5, 5) is inside the 30
             // x 14 size set by the hook and 5 pixels to the left is outside.
             return P{A(l).x + 5, A(l).y + 5};
         },
         [&](const TLine& l) {
             return P{A(l).x - 5, A(l).y};
         }},
        {LINE_UPARROW, A,
         [&](const TLine& l) {
             // An arrow is hit on its anchor pixel. The side and distance of the miss probe differ
             // by kind, following where the arrow lies round that pixel.
             return P{A(l).x + 10, A(l).y};
         }},
        {LINE_DOWNARROW, A,
         [&](const TLine& l) {
             return P{A(l).x, A(l).y - 5};
         }},
        {LINE_TOPLEFTARROW, A,
         [&](const TLine& l) {
             return P{A(l).x + 5, A(l).y};
         }},
        {LINE_TOPRIGHTARROW, A,
         [&](const TLine& l) {
             return P{A(l).x - 5, A(l).y};
         }},
        {LINE_BOTTOMLEFTARROW, A,
         [&](const TLine& l) {
             return P{A(l).x, A(l).y - 6};
         }},
        {LINE_BOTTOMRIGHTARROW, A,
         [&](const TLine& l) {
             return P{A(l).x - 5, A(l).y};
         }},
        {LINE_HORIZONTAL,
         [&](const TLine& l) {
             return P{400, A(l).y};
         },
         [&](const TLine& l) {
             return P{400, A(l).y + 5};
         }},
        {LINE_VERTICAL,
         [&](const TLine& l) {
             return P{A(l).x, 100};
         },
         [&](const TLine& l) {
             return P{A(l).x + 5, 100};
         }},
        {LINE_BISECTOR_UP,
         [&](const TLine& l) {
             // Up means up on the screen: the same probe is used on the inverted axis, where
             // prices grow downwards.
             return P{A(l).x + 20, A(l).y - 20};
         },
         [&](const TLine& l) {
             return P{A(l).x + 20, A(l).y};
         }},
        {LINE_BISECTOR_DOWN,
         [&](const TLine& l) {
             return P{A(l).x + 20, A(l).y + 20};
         },
         [&](const TLine& l) {
             return P{A(l).x + 20, A(l).y};
         }},
    };
    for (FakePane::Axis axis : {FakePane::LINEAR, FakePane::LOG, FakePane::INVERTED}) {
        FakePane pane(axis);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " axis " << axis);
            auto line = Place(pane, c.kind, 10, 120, 30, 140);
            line->Paint(nullptr, false); // re-projects and rebuilds as the chart's paint does
            // Shapes report their single anchor, index 0, wherever they are hit; other kinds tell
            // the body from the anchors.
            const int expected = line->IsShapeKind() ? 0 : LINE_HIT_BODY;
            EXPECT_EQ(line->HitTest(c.on(*line)), expected);
            EXPECT_EQ(line->HitTest(c.off(*line)), -1);
            // The anchors sit on their bars and keep their prices (the golden section swaps them).
            const int firstBar = c.kind == LINE_GOLDLINE && line->AnchorCount == 2 ? 30 : 10;
            EXPECT_EQ(line->Anchors[0].Time, pane.times[firstBar]);
            // The regression kinds are fitted to the bars' prices, so they are left out of the
            // check on the clicked price.
            if (c.kind != LINE_LRZONE && c.kind != LINE_LRCHANNEL)
                EXPECT_NEAR(line->Anchors[0].Price, firstBar == 10 ? 120 : 140, 0.7);
            // Anchors are hit before the body.
            if (!line->IsShapeKind() && line->AnchorCount == 2) {
                // Two pixels off in both directions still counts as anchor 1.
                EXPECT_EQ(line->HitTest({line->Anchors[1].X + 2, line->Anchors[1].Y - 2}), 1);
            }
        }
    }
}

// Only one of two clicks has been made, so even the pixel of the first anchor must give -1.
TEST_F(LineTest, LineBeingPlacedIsNeverHit) {
    FakePane pane;
    auto line = CreateLineTool(LINE_DDLINE);
    line->Context = pane.ctx;
    const plat::Point a = pane.At(10, 120);
    line->AddPoint(a.x, a.y, nullptr);
    EXPECT_EQ(line->HitTest(a), -1);
}

// The swap follows click order, not price: the second click becomes Anchors[0]. Here that is the
// low; in the test of every kind, clicked low then high, it is the high.
TEST_F(LineTest, GoldenSectionClickedHighThenLowHasItsFirstAnchorAtTheLow) {
    FakePane pane;
    auto l = Place(pane, LINE_GOLDLINE, 10, 150, 30, 110);
    EXPECT_NEAR(l->Anchors[0].Price, 110, 0.3);
    EXPECT_NEAR(l->Anchors[1].Price, 150, 0.3);
    // 161.8% and 261.8% lie beyond the first click (above the high).
    EXPECT_LT(l->Points[10].Y, l->Anchors[1].Y);
    // The span is 40, so the levels are 110 + 1.618 * 40 = 174.7 and 110 + 2.618 * 40 = 214.7.
    // Both lie above the axis top of 160, yet must keep their order; a smaller y is a higher
    // price.
    EXPECT_LT(l->Points[12].Y, l->Points[10].Y);
}

TEST_F(LineTest, PercentLevelsAreWholeQuarters) {
    FakePane pane;
    auto l = CreateLineTool(LINE_PERLINE);
    l->Context = pane.ctx;
    l->Anchors[0].Y = 100;
    l->Anchors[1].Y = 110;
    l->CalcLevels();
    // The quarters of a 10-pixel span are 2.5 and 7.5, and the fractions are dropped: 102 and 107.
    const int expected[5] = {100, 102, 105, 107, 110};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(l->Points[2 * i].Y, expected[i]);
}

TEST_F(LineTest, GannLinesOfANarrowBoxHaveVerticalSteepRays) {
    FakePane pane;
    auto l = CreateLineTool(LINE_GUNSLINE);
    l->Context = pane.ctx;
    l->Anchors[0] = {200, 200, 0, 0, ANCHOR_SET};
    l->Anchors[1] = {203, 150, 0, 0, ANCHOR_SET};
    // The box is 3 pixels wide and 50 high, so the steepest rays have no whole pixel of run and
    // end at the anchor's own x.
    l->CalcGannLines();
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(l->Points[2 * j + 1].X, 200) << j;
    // An anchor outside the pane with no run: the ray cannot be placed and is left out, not divided by 0.
    l->Anchors[0] = {700, 200, 0, 0, ANCHOR_SET};
    // x 700 and 702 are right of the plot, which ends at 650.
    l->Anchors[1] = {702, 150, 0, 0, ANCHOR_SET};
    l->CalcGannLines();
    EXPECT_EQ(l->Points[1].State, ANCHOR_UNSET);
}

TEST_F(LineTest, ZeroSpanFansAndLevelsDrawNothing) {
    FakePane pane;
    QImage base(700, 360, QImage::Format_RGB32);
    base.fill(Qt::black);
    for (unsigned kind : {LINE_GUNSLINE, LINE_SRLINE, LINE_GOLDLINE, LINE_PERLINE, LINE_COMPLEXPERLINE}) {
        SCOPED_TRACE(kind);
        auto l = CreateLineTool(kind);
        l->Context = pane.ctx;
        const plat::Point p = pane.At(10, 130);
        l->AddPoint(p.x, p.y, nullptr);
        // The same pixel again, so the anchors coincide and both the width and the height of the
        // figure are zero.
        l->AddPoint(p.x, p.y, nullptr);
        QImage img = base.copy();
        {
            plat::Canvas dc(&img);
            l->Paint(&dc, false);
        }
        EXPECT_EQ(CountChanged(base, img), 0);
        // The probe is at the anchors' height, where a collapsed level or a flat ray would run.
        EXPECT_EQ(l->HitTest({p.x + 50, p.y}), -1);
    }
}

TEST_F(LineTest, ShapesDrawOnlyWhenTheirBoxFitsThePane) {
    FakePane pane;
    QImage base(700, 360, QImage::Format_RGB32);
    base.fill(Qt::black);
    // The limit from both sides: 8 pixels below the top edge the arrow does not fit and is left
    // out whole, at 9 it is drawn.
    for (int below : {8, 9}) {
        auto l = CreateLineTool(LINE_UPARROW);
        l->Context = pane.ctx;
        l->Anchors[0] = {300, pane.ctx.Chart.top + below, 0, 0, ANCHOR_SET};
        // No click places this line, so its state is set by hand.
        l->State = LINE_STATE_PLACED;
        QImage img = base.copy();
        {
            plat::Canvas dc(&img);
            l->Draw(&dc, true);
        }
        EXPECT_EQ(CountChanged(base, img) > 0, below == 9) << below;
    }
}

TEST_F(LineTest, DrawnTwiceALineDisappears) {
    FakePane pane;
    auto l = Place(pane, LINE_PLINE, 10, 120, 30, 140);
    QImage base(700, 360, QImage::Format_RGB32);
    // Differs from the black background in DisplaySettings, so erasing by painting over with that
    // colour would leave changed pixels. Only undoing the drawing restores the image.
    base.fill(QColor(10, 20, 30));
    QImage img = base.copy();
    plat::Canvas dc(&img);
    l->Paint(&dc, true);
    // Makes sure that something was drawn; otherwise the check after Erase would pass on an
    // untouched image.
    EXPECT_GT(CountChanged(base, img), 100);
    l->Erase(&dc, true);
    EXPECT_EQ(CountChanged(base, img), 0);
}

TEST_F(LineTest, DrawColourShowsOnTheBackground) {
    auto l = CreateLineTool(LINE_DDLINE);
    l->Color = 0x101010;
    DisplaySettings.colors[0] = 0x000000;
    // 0x101010 hardly shows on black, so white replaces it. Near-white on white is replaced by
    // black in the same way below.
    EXPECT_EQ(l->GetDrawColor(false), 0xFFFFFFu);
    EXPECT_EQ(l->GetDrawColor(true), 0xFFFFFFu);
    l->Color = 0xF0F0F0;
    DisplaySettings.colors[0] = 0xFFFFFF;
    EXPECT_EQ(l->GetDrawColor(false), 0u);
    l->Color = 0x0000FF;
    // With true the colour is already combined with the background: 0xFFFF00 exclusive-or the
    // white 0xFFFFFF gives back 0x0000FF on the screen.
    EXPECT_EQ(l->GetDrawColor(true), 0x0000FFu ^ 0xFFFFFFu);
}

TEST_F(LineTest, ClicksDragAnAnchorAndMoveTheWholeLine) {
    FakePane pane;
    auto l = Place(pane, LINE_DOT_DOT, 10, 120, 30, 140);
    // Grab anchor 1 and drop it three bars to the right.
    const plat::Point b = l->Anchors[1].Pt();
    // The caller stores the hit part in Current before clicking; the click on a placed line then
    // starts dragging that part, and the next click drops it.
    l->Current = l->HitTest(b);
    ASSERT_EQ(l->Current, 1);
    l->AddPoint(b.x, b.y, nullptr);
    EXPECT_EQ(l->State, LINE_STATE_DRAGGING);
    l->MoveTo(b.x + 15, b.y, nullptr);
    // 30 pixels are three bars at a pitch of 10, so the anchor goes from bar 30 to bar 33.
    l->AddPoint(b.x + 30, b.y, nullptr);
    EXPECT_EQ(l->State, LINE_STATE_PLACED);
    EXPECT_EQ(l->Anchors[1].Time, pane.times[33]);
    // Grab the body and move the line two bars left and 10 pixels (2 price units) up.
    const plat::Point m{(l->Anchors[0].X + l->Anchors[1].X) / 2, (l->Anchors[0].Y + l->Anchors[1].Y) / 2};
    l->Current = l->HitTest(m);
    ASSERT_EQ(l->Current, LINE_HIT_BODY);
    l->AddPoint(m.x, m.y, nullptr);
    // Halfway there. The final offset counts from the grab point, not from this move: 20 pixels in
    // all take the anchors from bars 10 and 33 to 8 and 31.
    l->MoveTo(m.x - 10, m.y - 5, nullptr);
    l->AddPoint(m.x - 20, m.y - 10, nullptr);
    EXPECT_EQ(l->Anchors[0].Time, pane.times[8]);
    EXPECT_EQ(l->Anchors[1].Time, pane.times[31]);
    EXPECT_NEAR(l->Anchors[0].Price, 122, 0.3);
}

TEST_F(LineTest, AMovedLineKeepsThePointerWhereItsAnchorsStayInThePane) {
    FakePane pane;
    auto l = Place(pane, LINE_DOT_DOT, 10, 120, 30, 140);
    const plat::Rect chart = l->Context.Chart;
    EXPECT_EQ(l->PointerBounds().left, chart.left) << "a placed line: the whole pane";
    EXPECT_EQ(l->PointerBounds().bottom, chart.bottom);
    const plat::Point a = l->Anchors[0].Pt(), b = l->Anchors[1].Pt();
    const plat::Point m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    l->Current = l->HitTest(m);
    ASSERT_EQ(l->Current, LINE_HIT_BODY);
    l->AddPoint(m.x, m.y, nullptr);
    ASSERT_EQ(l->State, LINE_STATE_DRAGGING);
    // Parts 0 and 1 are the anchors; 2 stands for the whole line.
    ASSERT_EQ(l->DragPart, 2);
    // Each edge moves in by the distance from the grab point to the anchor farthest on that side.
    const plat::Rect r = l->PointerBounds();
    EXPECT_EQ(r.left, chart.left + (m.x - std::min(a.x, b.x)));
    EXPECT_EQ(r.right, chart.right - (std::max(a.x, b.x) - m.x));
    EXPECT_EQ(r.top, chart.top + (m.y - std::min(a.y, b.y)));
    EXPECT_EQ(r.bottom, chart.bottom - (std::max(a.y, b.y) - m.y));
    // Moved to the bounds' corner, both anchors are still inside the pane.
    l->MoveTo(r.left, r.top, nullptr);
    // The corner (150, 80) shifts the line by -106 and -100, which brings one anchor to the left
    // edge and the other to the top edge.
    for (const LINEANCHOR& k : l->Anchors) {
        EXPECT_GE(k.X, chart.left);
        EXPECT_GE(k.Y, chart.top);
    }
}

TEST_F(LineTest, TextLabelCancelledIsRefused) {
    FakePane pane;
    // Replaces the accepting hook from SetUp. One click would otherwise complete a label, so the
    // refusal has to come from the hook's false.
    GetLineHooks().editText = [](TLine&) { return false; };
    auto l = CreateLineTool(LINE_TEXT);
    l->Context = pane.ctx;
    const plat::Point p = pane.At(10, 120);
    EXPECT_FALSE(l->AddPoint(p.x, p.y, nullptr));
    EXPECT_NE(l->State, LINE_STATE_PLACED);
}

TEST_F(LineTest, RegressionOfAdjacentBarsIsNotRebuiltAndALinearSeriesIsFittedExactly) {
    FakePane pane;
    // The context points at this storage, so the new prices are seen without changing it, but they
    // must be written before the line is placed. Prices are stored in hundredths: bar 10 closes at
    // 120, bar 30 at 140.
    for (int i = 0; i < 60; ++i) {
        pane.bars[i].close = (110 + i) * 100;
        pane.bars[i].high = (112 + i) * 100;
        pane.bars[i].low = (108 + i) * 100;
    }
    auto l = Place(pane, LINE_LRZONE, 10, 120, 30, 140);
    // The fit runs through the closes of bars 10 and 30 (prices 120 and 140).
    EXPECT_NEAR(l->Points[4].Y, pane.At(10, 120).y, 2);
    EXPECT_NEAR(l->Points[5].Y, pane.At(30, 140).y, 2);
    EXPECT_NEAR(l->Points[0].Y, pane.At(10, 122).y, 2); // through the highs
    EXPECT_NEAR(l->Points[2].Y, pane.At(10, 118).y, 2); // through the lows
    auto adj = CreateLineTool(LINE_LRCHANNEL);
    adj->Context = pane.ctx;
    // The 7 is a marker: if CalcRegression returns early for neighbouring bars, it is still there
    // afterwards.
    for (auto& p : adj->Points)
        p.X = p.Y = 7;
    // Only the x of At is used, so the price 0 does not matter.
    adj->Anchors[0] = {pane.At(10, 0).x, 100, 0, 0, ANCHOR_SET};
    adj->Anchors[1] = {pane.At(11, 0).x, 100, 0, 0, ANCHOR_SET};
    adj->CalcRegression();
    EXPECT_EQ(adj->Points[4].X, 7);
}

TEST_F(LineTest, FactoryKnowsEveryKindAndNothingElse) {
    int kinds = 0;
    for (unsigned code = 0; code <= 40; ++code) {
        auto l = CreateLineTool(code);
        // Codes 18, 19 and 28 lie among the line kinds but create no line, so the factory must
        // return null for them as for 0 and anything above 29.
        const bool command = code == 0 || code == 18 || code == 19 || code == 28 || code > 29;
        EXPECT_EQ(l == nullptr, command) << code;
        if (l) {
            ++kinds;
            EXPECT_EQ(l->Type, code);
            EXPECT_EQ(static_cast<int>(l->Anchors.size()), l->AnchorCount);
        }
    }
    // Codes 1 to 29 less the three gaps leave 26.
    EXPECT_EQ(kinds, 26);
}
