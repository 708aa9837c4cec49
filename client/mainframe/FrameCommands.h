// Steps the frame's commands share: the active pane, bringing a pane forward, opening a view in the
// active pane, the tick-chart preference and the browse list a new chart or F10 view receives.
#pragma once

#include "views/ViewRecords.h"

#include <cstdint>

class TMFrame;
class TMultiViewChild;
class FrameCommandTarget;

namespace framecmd {

TMultiViewChild* ActivePane(const TMFrame& f);
int TypeOf(const TMultiViewChild* p);
// Activates the pane; when another pane of the page is maximised, the page maximises this one.
void BringForward(TMFrame& f, TMultiViewChild* v);
// Replaces the active pane's view with a view of these attributes; the new pane, or null.
TMultiViewChild* OpenInActive(TMFrame& f, const VIEW_ATTR_15& a);
// The pane shows the attribute's security (one more reference to its browse list).
void ShowIn(TMultiViewChild* v, const VIEW_ATTR_15& a);
bool ShowsTickChart(const TMultiViewChild* v);
void SetTickChart(TMultiViewChild* v, bool tick);
// An intraday pane follows 闪电图优先: an existing one fully, a new one only away from the tick chart.
void SyncTickPreference(TMFrame& f, TMultiViewChild* v, bool created);
// The securities a chart or F10 view opened from the pane pages through (0: none) and the position.
uint32_t BrowseListOf(TMultiViewChild* p, int32_t* position);
void AttachBrowseList(TMultiViewChild* from, VIEW_ATTR_15* a);
FrameCommandTarget* Target(TMultiViewChild* p);
// A pane of the type shows the attribute (linked panes only, or any), brought forward when activate is
// set, else only maximised when another pane is; without one the active pane opens it. Intraday panes
// follow the tick preference.
TMultiViewChild* ShowOrOpen(TMFrame& f, int type, const VIEW_ATTR_15& a, bool linkedOnly, bool activate);

} // namespace framecmd
