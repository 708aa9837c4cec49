// The price alarms join the program: the frame's alarm seams, the alarm windows' ways into the frame
// and the security picker of the alarm list.
#pragma once

void InstallAlarms();
