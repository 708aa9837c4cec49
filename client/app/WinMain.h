// The program's entry: start-up object, start-up checks, application, main window, message loop.
#pragma once

#include "foundation/FrameHost.h"

// Options: --screenshot FILE saves a PNG of the main window once it is up and ends the program;
// --crash-report FILE only shows the fatal-error dialog for that report (started by the crash handler).
int WinMain(int argc, char** argv, MainFrameFactory makeFrame);
