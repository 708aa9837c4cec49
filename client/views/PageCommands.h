// The last-page file LP3.DAT and page cycling over the page list.
#pragma once

#include "foundation/LastPage.h"

#include <string>

// The path in LP3.DAT when it is "Default" or a page file in the page folders; empty otherwise.
std::string ReadLastPage();
// The list position page cycling opens from the page on screen: forward from an unlisted page starts at
// the first entry, backward at the last; -1 when the list is empty.
int CyclePagePosition(const std::string& pagePath, bool backward);
// The list position + 1 of a path (ignoring case); 0 when it is not listed.
int PageListTag(const std::string& path);
