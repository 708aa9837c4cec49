// The price alarms join the program: the frame's alarm seams and the alarm windows' ways into the frame.
#pragma once

void InstallAlarms();
