// What the order entry gives the program: the frame's seams of the contract table's rebuild and of the
// trading timer.
#pragma once

void InstallOrderEntry();
