// The kept scroll bar face: pixel for pixel the face of a plain scroll bar in the same state, whether
// the style draws it or the kept picture is copied, and drawn again when anything of its look changes.
#include "controls/Cachedscrollbar.h"
#include "ControlTestUtil.h"
#include "ScrollBarPart.h"
#include "controls/Xemoscrollbar.h"

#include <QHoverEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

using namespace controls;
using namespace testutil;

namespace {

// Renders a plain QScrollBar and a TCachedScrollBar put into the same state and compares the two
// images for equality, while StyleDraws tells a fresh drawing from a copied one. The rows of
// BarState drive the parameterised suite, and the row at index 1 also serves the single tests.
// Pair builds both bars under one parent and passes a change on to the two of them, and Face turns
// a bar into an image. Comparing faces makes sense only after both bars had the same changes, so
// changes go through Pair::Both rather than to one bar.
struct BarState {
    const char* name;
    Qt::Orientation orientation;
    int width, height;
    int minimum, maximum, pageStep, value;
    bool enabled = true;
    bool inverted = false;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// The single tests pick kStates[1] by index, so a row put in before it changes what they test.
// Trailing fields left out mean enabled, not inverted and left to right. The names become test
// names, so they must still differ once their spaces have turned into underscores.
const BarState kStates[] = {
    {"vertical at the top", Qt::Vertical, 16, 300, 0, 480, 20, 0},
    {"vertical in the middle", Qt::Vertical, 16, 300, 0, 480, 20, 240},
    {"vertical at the bottom", Qt::Vertical, 16, 300, 0, 480, 20, 480},
    {"vertical with a large page", Qt::Vertical, 16, 300, 1, 5, 40, 3},
    {"vertical wide and short", Qt::Vertical, 24, 60, 0, 100, 10, 50},
    {"vertical with nothing to scroll", Qt::Vertical, 16, 200, 0, 0, 10, 0},
    {"vertical disabled", Qt::Vertical, 16, 300, 0, 480, 20, 100, false},
    {"vertical inverted", Qt::Vertical, 16, 300, 0, 480, 20, 100, true, true},
    {"horizontal at the left", Qt::Horizontal, 400, 16, 2, 30, 1, 2},
    {"horizontal in the middle", Qt::Horizontal, 400, 16, 2, 30, 1, 17},
    {"horizontal right to left", Qt::Horizontal, 400, 16, 2, 30, 1, 10, true, false, Qt::RightToLeft},
    {"horizontal disabled", Qt::Horizontal, 250, 16, 0, 9, 3, 9, false},
};

// GoogleTest finds this by argument lookup, which needs it in the namespace of BarState; a failing
// case then prints its name instead of raw bytes.
void PrintTo(const BarState& s, std::ostream* os) {
    *os << s.name;
}

// The range has to be set before the value, because a slider clamps its value to the range it has
// at that moment: with the default maximum of 99, a value of 240 would end up as 99.
void Apply(QScrollBar* bar, const BarState& s) {
    bar->setGeometry(5, 7, s.width, s.height);
    bar->setRange(s.minimum, s.maximum);
    bar->setPageStep(s.pageStep);
    bar->setValue(s.value);
    bar->setEnabled(s.enabled);
    bar->setInvertedAppearance(s.inverted);
    bar->setLayoutDirection(s.direction);
}

// A plain bar and a kept one side by side under one parent, each changed the same way.
struct Pair {
    // Declared ahead of the bars because members are initialised in this order and both bars take
    // it as their parent. It also owns them, so the two plain pointers need no delete.
    std::unique_ptr<QWidget> parent{MakeParent(QColor(64, 0, 64), 500, 400)};
    QScrollBar* plain;
    TCachedScrollBar* kept;
    explicit Pair(const BarState& s)
        : plain(new QScrollBar(s.orientation, parent.get())),
          kept(new TCachedScrollBar(s.orientation, parent.get())) {
        Apply(plain, s);
        Apply(kept, s);
    }
    void Both(const std::function<void(QScrollBar*)>& change) {
        change(plain);
        change(kept);
    }
};

// grab() paints the bar into a pixmap without needing a visible window, so a call here stands for
// one paint. Both images are brought to the same format so that the comparison is about colours.
QImage Face(QScrollBar* bar) {
    return bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The event is built and sent by hand, so no real pointer is needed. The old position (-1, -1)
// lies outside the bar, as if the pointer had just come in.
void Hover(QScrollBar* bar, QEvent::Type type, QPoint at) {
    QHoverEvent e(type, QPointF(at), bar->mapToGlobal(QPointF(at)), QPointF(-1, -1));
    QApplication::sendEvent(bar, &e);
}

// The middle of the slider, where the pointer lights it.
QPoint SliderMiddle(QScrollBar* bar) {
    return ScrollBarPart(bar, QStyle::SC_ScrollBarSlider);
}

class KeptScrollBarFace : public ::testing::TestWithParam<BarState> {};

} // namespace

// The first grab of the kept bar has nothing to copy and must go to the style; the second may
// copy. Equal images alone could not tell these two ways apart, which is why the count of style
// draws has to be exactly 1.
TEST_P(KeptScrollBarFace, DrawnAndCopiedFacesAreThePlainBarsFace) {
    Pair p(GetParam());
    const QImage plain = Face(p.plain);
    const QImage drawn = Face(p.kept);
    const QImage copied = Face(p.kept);
    EXPECT_EQ(drawn, plain);
    EXPECT_EQ(copied, plain);
    EXPECT_EQ(p.kept->StyleDraws(), 1) << "the second paint should copy the kept face";
}

// The changes pile up on one pair instead of starting afresh. From the row in the middle, the
// value goes to 480 / 3 = 160, then the maximum to 680, the minimum to -50, the page step to 20 *
// 3 + 1 = 61 and the size to 19 by 305.
TEST_P(KeptScrollBarFace, EveryChangeOfLookIsDrawnAfresh) {
    const BarState s = GetParam();
    Pair p(s);
    // Leaves a kept picture behind, so that the first change already has something stale to
    // replace.
    Face(p.kept);
    const struct {
        const char* what;
        std::function<void(QScrollBar*)> change;
    } changes[] = {
        {"value", [](QScrollBar* b) { b->setValue(b->minimum() + (b->maximum() - b->minimum()) / 3); }},
        {"maximum", [](QScrollBar* b) { b->setMaximum(b->maximum() + 200); }},
        {"minimum", [](QScrollBar* b) { b->setMinimum(b->minimum() - 50); }},
        {"page step", [](QScrollBar* b) { b->setPageStep(b->pageStep() * 3 + 1); }},
        {"size", [](QScrollBar* b) { b->resize(b->width() + 3, b->height() + 5); }},
        {"enabled", [](QScrollBar* b) { b->setEnabled(!b->isEnabled()); }},
        {"inverted", [](QScrollBar* b) { b->setInvertedAppearance(!b->invertedAppearance()); }},
        {"palette",
         [](QScrollBar* b) {
             // Starts from the bar's current palette, so that the roles not named here keep their
             // colours.
             QPalette pal = b->palette();
             pal.setColor(QPalette::Button, QColor(200, 40, 40));
             pal.setColor(QPalette::Window, QColor(10, 90, 30));
             pal.setColor(QPalette::Base, QColor(250, 250, 120));
             b->setPalette(pal);
         }},
        {"pointer over the slider", [](QScrollBar* b) { Hover(b, QEvent::HoverEnter, SliderMiddle(b)); }},
        {"pointer over the groove",
         [](QScrollBar* b) { Hover(b, QEvent::HoverMove, QPoint(b->width() - 20, b->height() - 20)); }},
        {"pointer gone", [](QScrollBar* b) { Hover(b, QEvent::HoverLeave, QPoint(-1, -1)); }},
    };
    // The first comparison fails if an outdated picture is copied after the change; the second
    // looks at the face once more with nothing changed in between, when the new picture can be
    // copied.
    for (const auto& c : changes) {
        p.Both(c.change);
        const QImage plain = Face(p.plain);
        EXPECT_EQ(Face(p.kept), plain) << c.what;
        EXPECT_EQ(Face(p.kept), plain) << c.what << ", copied";
    }
}

INSTANTIATE_TEST_SUITE_P(States, KeptScrollBarFace, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<BarState>& i) {
                             std::string n = i.param.name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "vertical at the top" becomes "vertical_at_the_top". The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(KeptScrollBar, ABarHeldDownIsDrawnByTheStyleAsThePlainOne) {
    Pair p(kStates[1]);
    // Taken from the plain bar but used for both: they have the same geometry and state, so the
    // point lies on the same spot of either slider.
    const QPoint at = SliderMiddle(p.plain);
    p.Both([&](QScrollBar* b) { Press(b, at.x(), at.y()); });
    EXPECT_EQ(Face(p.kept), Face(p.plain));
    // Drags the slider 30 pixels down with the button still held. The faces are compared during
    // the drag, and the values too, since a different value would move the slider.
    p.Both([&](QScrollBar* b) { Move(b, at.x(), at.y() + 30, Qt::LeftButton); });
    EXPECT_EQ(Face(p.kept), Face(p.plain));
    EXPECT_EQ(p.kept->value(), p.plain->value());
    p.Both([&](QScrollBar* b) { Release(b, at.x(), at.y() + 30); });
    EXPECT_EQ(Face(p.kept), Face(p.plain));
    // Read after the released face has been painted once, so any redraw needed by the release is
    // already counted and the next grab must leave the number alone.
    const int64_t draws = p.kept->StyleDraws();
    EXPECT_EQ(Face(p.kept), Face(p.plain));
    EXPECT_EQ(p.kept->StyleDraws(), draws) << "released, the face is kept again";
}

TEST(KeptScrollBar, ADifferentStyleIsDrawnAfresh) {
    Pair p(kStates[1]);
    // Fills the kept picture with the old style's face; without it there would be nothing stale to
    // detect.
    Face(p.kept);
    QStyle* windows = QStyleFactory::create("Windows");
    ASSERT_NE(windows, nullptr);
    p.Both([&](QScrollBar* b) { b->setStyle(windows); });
    EXPECT_EQ(Face(p.kept), Face(p.plain));
    // setStyle does not take ownership, and both bars share this one style object. They must let
    // go of it before it is deleted, or they would be left with a dangling pointer.
    p.Both([&](QScrollBar* b) { b->setStyle(nullptr); });
    delete windows;
}

TEST(KeptScrollBar, AListScrollBarWithoutItsOwnDrawingKeepsThePlainFace) {
    std::unique_ptr<QWidget> parent(MakeParent(QColor(0, 0, 0), 500, 400));
    auto* plain = new QScrollBar(Qt::Vertical, parent.get());
    auto* bar = new TXemoScrollBar(Qt::Vertical, parent.get());
    // The cast gives both list elements the same pointer type, without which the loop could not
    // deduce its list.
    for (QScrollBar* b : {plain, static_cast<QScrollBar*>(bar)})
        Apply(b, kStates[1]);
    EXPECT_EQ(Face(bar), Face(plain));
    EXPECT_EQ(Face(bar), Face(plain));
    // Two grabs but one drawing by the style: the second face was copied.
    EXPECT_EQ(bar->StyleDraws(), 1);
}
