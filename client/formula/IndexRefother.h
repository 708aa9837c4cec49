// Cross-instrument references: the operand "CODE$FIELD" reads the quote field FIELD of instrument
// CODE on the bar that is current at the time of the bar being calculated. The referenced series
// comes from a data agent of the chart's period, subscribed before every full calculation.
#pragma once

#include "formula/IndexTypes.h"
#include "marketdata/MarketData.h"
#include "platform/Types.h"

#include <cstdint>

class CQzIndexRefother {
public:
    CQzIndexRefother() = default;
    // Releases the subscription and destroys the following references.
    ~CQzIndexRefother();
    CQzIndexRefother(const CQzIndexRefother&) = delete;
    CQzIndexRefother& operator=(const CQzIndexRefother&) = delete;

    // (Re)subscribes this and the following references; the new series is subscribed before the
    // old one is released, so an agent used by both stays alive.
    void RequestData(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam);
    // The field on the referenced bar at or before the time of ctx's current bar; 0 without data.
    double GetValue(const IndexCalcContext* ctx) const;

    uint8_t market = 255; // 255: any market, replaced by the market where the code was found
    char code[32] = {};   // upper case
    STKPTR instrument;    // invalid when none was found
    uint32_t priceDivisor = 1;
    int32_t agent = -1;
    plat::WndHandle window = 0;
    IndexFunctionBody body = nullptr; // of the FIELD function
    CQzIndexRefother* next = nullptr; // owned

private:
    void RequestOne(plat::WndHandle window, uint8_t seriesKind, int32_t seriesParam);
};

// The last bar whose time is at or before time (PACKTIME values compared unsigned); -1 when there
// are no bars or time is earlier than the first one.
int32_t FindBarAtOrBefore(const KLineBar* bars, uint32_t count, uint32_t time);
