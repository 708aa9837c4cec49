// The last page opened and the order in which page cycling walks the list.
#include "views/PageCommands.h"

#include "foundation/UtilData.h"
#include "platform/Paths.h"
#include "views/PageFile.h"
#include "views/PageList.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F would be as signed char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

} // namespace

std::string ReadLastPage() {
    const std::string path = ReadLastPageRecord();
    // "Default" is a name rather than a file, so it skips the folder check.
    if (path == "Default" || (!path.empty() && IsPageFilePath(path))) return path;
    return {};
}

int PageListTag(const std::string& path) {
    const PageList& l = GetPageList();
    for (int i = 0; i < l.count; ++i)
        if (Lower(l.entries[i].path) == Lower(path)) return i + 1;
    return 0;
}

int CyclePagePosition(const std::string& pagePath, bool backward) {
    int n = GetPageList().count;
    if (n == 0) return -1;
    // An unlisted page yields 0 - 1 = -1, the same as an empty path, so forward lands on 0 and
    // backward on n - 1.
    int i = pagePath.empty() ? -1 : PageListTag(pagePath) - 1;
    if (backward) return i <= 0 ? n - 1 : i - 1;
    return i == n - 1 ? 0 : i + 1;
}
