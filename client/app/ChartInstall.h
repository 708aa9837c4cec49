// The K-line chart joins the program: its view class, and what the page records, the frame's indicator
// menus and its display options read of the indicator library.
#pragma once

void InstallTechnicalChart();
