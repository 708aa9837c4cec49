// Writes the page the installation ships: one quote list with the built-in defaults.
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/PageFile.h"
#include "views/PaneInterface.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xemo_mkpage <file.qpg>\n");
        return 2;
    }
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    MVCDATA_16 d;
    d.StoreTabBlockNames();
    d.SyncOverlayTexts(1);
    std::string bytes;
    if (!EncodePageFile(plat::Utf8ToGbk("默认页面"), *MakePageLeaf(f, d, 1, 1.0f), &bytes) ||
        !plat::WriteFileAtomic(argv[1], bytes)) {
        std::fprintf(stderr, "xemo_mkpage: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
