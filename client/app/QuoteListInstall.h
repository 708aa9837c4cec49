// The keyboard search, the security picker, the market chooser and the user block dialogs join the
// program: the frame's seams, the chart's and the alarm list's pickers, the quote list's block settings.
#pragma once

void InstallQuoteListDialogs();
