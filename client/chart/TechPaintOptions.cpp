// The indicator painting's options, reloaded by the K-line chart when the display settings change. Kept in
// a unit of its own: the painting's book records and the chart view's trading-book records share names.
#include "formula/IndexPaint.h"

void ReloadTechPaintOptions() {
    LoadIndexPaintOptions();
}
