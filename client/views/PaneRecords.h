// What a view keeps in its pane record beyond its attributes: the folder of a view type installs the
// step that writes it, and the page runs it whenever it collects that pane's state (saving the page,
// replacing the view).
#pragma once

#include "views/ViewRecords.h"

#include <functional>

class TMultiViewChild;

using PaneRecordCollector = std::function<void(TMultiViewChild* pane, MVCDATA_16* record)>;
// The step of a view type (an empty one: nothing beyond the attributes).
PaneRecordCollector& PaneRecordCollectorFor(int viewType);
