// Basic value types of the platform layer: message parameters, handles, rectangles, points.
#pragma once

#include <cstdint>

namespace plat {

// A receiver of messages (what a window handle is to the rest of the program). 0 is no receiver.
using WndHandle = uintptr_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Same layout as the 16-byte rectangle that records and menu tables store.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};
static_assert(sizeof(Rect) == 16);

inline constexpr uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline constexpr uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline constexpr LParam MakeLParam(int lo, int hi) {
    return static_cast<LParam>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                     ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
// Signed coordinates packed into a parameter, as mouse messages carry them.
inline constexpr int32_t GetXParam(LParam l) { return static_cast<int16_t>(l & 0xFFFF); }
inline constexpr int32_t GetYParam(LParam l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

} // namespace plat
