// Solid fills of 32-bit pixel rows, shared by the canvas and the window faces.
#pragma once

#include <cstdint>

namespace plat {

// Sets the 32-bit pixels from p up to end to the value, sixteen bytes a store where the processor has
// them (a plain loop stores one pixel at a time).
void FillPixels(uint32_t* p, uint32_t* end, uint32_t value);

} // namespace plat
