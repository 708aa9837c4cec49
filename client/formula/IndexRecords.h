// Records of the indicator engine that files and page records hold byte for byte: an indicator's
// parameter and a reference line of its panel.
#pragma once

#include <cstddef>
#include <cstdint>

struct CQzIndexParam {
    char name[32] = {}; // at most 31 characters
    double minimum = 0;
    double maximum = 0;
    double defaultValue = 0;
    double step = 0;
    double value = 0; // what the formula reads
};
static_assert(sizeof(CQzIndexParam) == 72);
static_assert(offsetof(CQzIndexParam, minimum) == 32);

struct CQzIndexRefLine {
    uint32_t decimals = 0; // digits after the point as written
    uint8_t pad[4] = {};
    double value = 0;
};
static_assert(sizeof(CQzIndexRefLine) == 16);
static_assert(offsetof(CQzIndexRefLine, value) == 8);
