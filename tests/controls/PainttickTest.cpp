// The paint tick's catch-ups: asked for many times between two ticks, one runs once at the tick; a key
// press runs what waits before the key is handled, and a catch-up asked for while input is handled runs
// at once; a widget gone takes its catch-up with it.
#include "controls/Painttick.h"
#include "platform/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A widget that asks for a catch-up while it handles a key.
class KeyWidget : public QWidget {
public:
    std::function<void()> onKey;

protected:
    void keyPressEvent(QKeyEvent*) override {
        if (onKey) onKey();
    }
};

void PressKey(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The turn of input before ends (what a key press began is over).
void InputTurnOver() {
    QApplication::processEvents();
    QApplication::processEvents();
}

bool TickDone() {
    return plat::RunUntil([] { return !controls::TickedUpdatesPending(); }, 2000);
}

TEST(PaintTick, CatchUpsAskedForBetweenTwoTicksRunOnceAtTheTick) {
    InputTurnOver();
    QWidget w;
    int runs = 0, others = 0;
    for (int i = 0; i < 5; ++i)
        controls::CatchUpOnTick(&w, [&] { ++runs; });
    controls::CatchUpOnTick(&w, [&] { ++others; });
    EXPECT_EQ(runs, 0) << "nothing runs in the turn it is asked for";
    EXPECT_TRUE(controls::TickedUpdatesPending());
    ASSERT_TRUE(TickDone());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(others, 0) << "the first catch-up asked for is the one kept";
    // A catch-up that asks again waits for the next tick.
    int again = 0;
    std::function<void()> catchUp = [&] {
        if (++again < 3) controls::CatchUpOnTick(&w, catchUp);
    };
    controls::CatchUpOnTick(&w, catchUp);
    ASSERT_TRUE(TickDone());
    EXPECT_EQ(again, 3);
}

TEST(PaintTick, AKeyPressRunsWhatWaitsFirstAndWhatItAsksForAtOnce) {
    InputTurnOver();
    KeyWidget w;
    int waiting = 0, fromKey = 0, seenByKey = -1;
    controls::CatchUpOnTick(&w, [&] { ++waiting; });
    w.onKey = [&] {
        seenByKey = waiting;
        controls::CatchUpOnTick(&w, [&] { ++fromKey; });
    };
    PressKey(&w);
    EXPECT_EQ(seenByKey, 1) << "the key is handled after what waited was taken";
    EXPECT_EQ(fromKey, 1) << "asked for while input is handled, it runs at once";
    EXPECT_FALSE(controls::TickedUpdatesPending());
}

TEST(PaintTick, AWidgetGoneTakesItsCatchUpWithIt) {
    InputTurnOver();
    auto w = std::make_unique<QWidget>();
    int runs = 0;
    controls::CatchUpOnTick(w.get(), [&] { ++runs; });
    w.reset();
    ASSERT_TRUE(TickDone());
    EXPECT_EQ(runs, 0);
}

} // namespace
