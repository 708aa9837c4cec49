// The steady paint tick: repaints that arriving data asks for are gathered and shown together every
// tick instead of on every turn of the event loop; after user input they are shown at once.
#pragma once

#include <QRegion>

#include <functional>

class QWidget;

namespace controls {

// Milliseconds between ticks.
inline constexpr int kPaintTickMs = 40;

// The area of the widget is repainted at the next tick (at once while user input is handled, or when
// the tick is off).
void UpdateOnTick(QWidget* w, const QRegion& area);
// The widget's catch-up runs at the next tick (at once while user input is handled, or when the tick is
// off), once for however many times it was asked for before then: it takes in what came and asks for the
// repaints that needs. Only the first catch-up asked for between two ticks is kept.
void CatchUpOnTick(QWidget* w, std::function<void()> catchUp);
// What waits for the next tick is repainted now.
void FlushTickedUpdates();
// True while some area or catch-up waits for the next tick.
bool TickedUpdatesPending();
// Turns the tick off (every area is repainted at once, on the next turn of the event loop) or on again:
// for comparing the two ways.
void SetPaintTick(bool on);

} // namespace controls
