// Commands of the order panels and the positions list: the automatic open/close split of the normal
// panel ("自动") and closing every position ("全部转让").
#pragma once

#include <string>

// TMFrame::SplitOpenClose: the panel's quantity closes today's lots of the other side first, then its
// older lots, and opens the rest; each part goes through the manual order routine. Stops at the first
// part that is not placed.
void SplitOpenClose(bool buy);
// TMFrame::XPCheckBox2Click (自动 of the normal and the keyboard panel): the normal panel's offset box is
// disabled while its 自动 is checked.
void XPCheckBox2Click();
// TMFrame::XPButton60Click: after the question, one close task per position row with lots available.
void CloseAllPositions();
// TMFrame::XPListViewConditionOrderSelectItem's link: the active order panel (the normal one in the normal
// layout, the keyboard one otherwise) takes the selected condition order's contract when it shows
// another, loaded as if the user had left its contract box.
void FollowConditionOrder(const std::string& contract);
// TMFrame::PressOrderPanelButton: a chart's double click presses the normal panel's one enabled order
// button while a closing offset is chosen.
void PressOrderPanelButton();
