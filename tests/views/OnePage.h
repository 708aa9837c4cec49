// A sound page file of one quote-list pane, for the tests of the page list and of files kept for the user.
#pragma once

#include "views/PageFile.h"

#include <string>

// The bytes of a current-version page named name (GBK).
inline std::string OnePageFile(const std::string& name) {
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(0x2001, &a);
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    MVCDATA_16 d;
    std::string bytes;
    EncodePageFile(name, *MakePageLeaf(f, d, 1, 1.0f), &bytes);
    return bytes;
}
