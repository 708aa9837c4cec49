// The options subsystem's part of the program: its data centre in the registry, the frame's option
// seams, the push client's option figures and the quote lists' option columns.
#pragma once

void InstallOptions();
