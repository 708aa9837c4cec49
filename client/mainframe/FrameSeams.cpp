// The frame's calls into subsystems that fill them in later.
#include "mainframe/FrameSeams.h"

FrameSeams& GetFrameSeams() {
    static FrameSeams seams;
    return seams;
}
