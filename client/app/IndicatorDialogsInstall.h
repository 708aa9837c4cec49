// The indicator dialogs join the program: the frame's 指标管理 command opens the manager, and the
// dialogs' change notices reach the charts through the frame.
#pragma once

void InstallIndicatorDialogs();
