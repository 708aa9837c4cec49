// Records of older page files turned into the current attribute and state records.
#pragma once

#include "views/ViewRecords.h"

#include <cstdint>
#include <vector>

// Converts a leaf's stored records of the given version (5, 7 .. 15) into the current records. The
// record sizes must be those of the version; false otherwise. Nothing outside the records is read.
bool UpgradePageLeaf(int version, const std::vector<uint8_t>& attr, const std::vector<uint8_t>& state,
                     VIEW_ATTR_15* a, MVCDATA_16* d);
