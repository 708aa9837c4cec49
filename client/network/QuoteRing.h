// The process-wide quote ring: 1024 slots {security, change flags} that the push client fills and
// whose addresses it hands to the main frame; a slot stays unchanged for the next 1023 updates.
#pragma once

#include "network/PushRecords.h"

struct QuoteRing {
    QZMSGPKG slots[kQuoteRingSize];
    uint32_t next = 0;

    QZMSGPKG* Put(const STKPTR& stock, uint32_t flags) {
        QZMSGPKG* slot = &slots[next];
        slot->stock = stock;
        slot->flags = flags;
        next = (next + 1) % kQuoteRingSize;
        return slot;
    }
};

QuoteRing& GetQuoteRing();
