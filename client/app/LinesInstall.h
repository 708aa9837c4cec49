// The drawn lines join the program: the line tool box behind the frame's 画线工具 button, the text
// dialog of a label being placed and the messages of the line files.
#pragma once

void InstallLines();
