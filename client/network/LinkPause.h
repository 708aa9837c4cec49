// A quote link's watch over the program's own pauses. The frame's one-second timer looks at each link
// at every tick; a look that comes a heartbeat interval or more after the one before finds that the
// program itself stood still (a stopped process, a suspended machine, a desktop swapped out). Whatever
// the server sent meanwhile waits unread, so the time since its last bytes is no silence of the server's:
// the link reads what waits, asks the server once (a heartbeat) and gives it a heartbeat interval to
// answer before its silence counts again.
#pragma once

#include "platform/Clock.h"

#include <cstdint>

class LinkPauseWatch {
public:
    // The link starts (its first look).
    void Start(uint32_t now) {
        lastLook_ = now;
        asked_ = false;
    }
    // The timer's look at the link; true when it ends a pause of the program (the caller then reads what
    // waits and sends a heartbeat). A look stamped before the last one (a tick taken earlier) is no time.
    bool Look(uint32_t now, uint32_t intervalMs) {
        const uint32_t since = plat::TicksSince(now, lastLook_);
        if (since == 0) return false;
        lastLook_ = now;
        if (since < intervalMs) return false;
        asked_ = true;
        askedAt_ = now;
        return true;
    }
    // The server is still within its time to answer the question asked after a pause.
    bool Answering(uint32_t now, uint32_t intervalMs) const {
        return asked_ && plat::TicksSince(now, askedAt_) < intervalMs;
    }

private:
    uint32_t lastLook_ = 0;
    uint32_t askedAt_ = 0;
    bool asked_ = false;
};
