// The process-wide quote ring: 1024 slots {security, change flags} that the push client fills and
// whose addresses it hands to the main frame; a slot stays unchanged for the next 1023 updates.
#pragma once

#include "network/PushRecords.h"

struct QuoteRing {
    QZMSGPKG slots[kQuoteRingSize];
    uint32_t next = 0;

    // The reference's fields are written as given: the class is that of the security's STKINFO.
    QZMSGPKG* Put(int marketIndex, uint8_t classIndex, int stockIndex, uint32_t flags) {
        QZMSGPKG* slot = &slots[next];
        slot->stock.market = static_cast<uint8_t>(marketIndex);
        slot->stock.cls = classIndex;
        slot->stock.index = static_cast<uint16_t>(stockIndex);
        slot->flags = flags;
        next = (next + 1) % kQuoteRingSize;
        return slot;
    }
};

QuoteRing& GetQuoteRing();
