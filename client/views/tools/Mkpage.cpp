// Writes the page the installation ships: one quote list with the built-in defaults.
#include "platform/Paths.h"
#include "platform/Text.h"
#include "views/PageFile.h"
#include "views/PaneInterface.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xemo_mkpage <file.qpg>\n");
        return 2;
    }
    // No market is loaded here: the default tab blocks are stored by name, as the installation's
    // block tables name them, and found again by those names when the page is read.
    std::vector<std::string> names;
    ViewServices& vs = GetViewServices();
    vs.findBlockByName = [&names](const std::string& name, int32_t* id) {
        names.push_back(name);
        *id = static_cast<int32_t>(names.size() - 1);
        return true;
    };
    vs.findBlock = [&names](int32_t id, std::string* name) {
        if (id < 0 || id >= static_cast<int32_t>(names.size())) return false;
        *name = names[static_cast<size_t>(id)];
        return true;
    };
    VIEW_ATTR_15 a;
    SetDefaultViewAttr(VIEW_TYPE_REPORT, &a);
    // Ids are not stored for good: the list opens on its first tab.
    a.currentBlock = -1;
    VIEW_ATTR_FILE_VERSION_15 f;
    f.Assign(a);
    MVCDATA_16 d;
    d.tabCount = a.tabCount;
    std::memcpy(d.tabBlockIds, a.tabBlockIds, sizeof(d.tabBlockIds));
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
