// The simulated market put straight into the client's market store (no files), for tests and
// benchmarks of the push path.
#pragma once

#include "Universe.h"

namespace sim {

// Builds every market of the universe in the market table with its securities; quotes start empty.
// The store's user path must point at a folder the caller owns (markets save snapshots there).
bool InstallUniverseStore(const Universe& u);

} // namespace sim
