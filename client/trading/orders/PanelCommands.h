// Commands of the order panels and the positions list: the automatic open/close split of the normal
// panel ("自动") and closing every position ("全部转让").
#pragma once

// TMFrame::SplitOpenClose: the panel's quantity closes today's lots of the other side first, then its
// older lots, and opens the rest; each part goes through the manual order routine. Stops at the first
// part that is not placed.
void SplitOpenClose(bool buy);
// TMFrame::XPButton60Click: after the question, one close task per position row with lots available.
void CloseAllPositions();
// TMFrame::PressOrderPanelButton: a chart's double click presses the normal panel's one enabled order
// button while a closing offset is chosen.
void PressOrderPanelButton();
