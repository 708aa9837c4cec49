// Page files (.qpg): the split tree of a page with each pane's records, encoded and checked.
#pragma once

#include "views/ViewRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kPageFileVersion = 16;
constexpr uint32_t kPageHeadSize = 76;
constexpr uint32_t kMaxPageFileSize = 16u << 20; // far above any real page
constexpr int kMaxPageDepth = 64;
constexpr int kMaxPagePanes = 256;

// A node of a page as stored: a leaf holds the raw attribute and state records of its version.
struct PageTreeNode {
    bool leaf = false;
    uint32_t splitKind = 1;
    float ratio = 1.0f;
    std::vector<uint8_t> attr;  // attribute record as stored
    std::vector<uint8_t> state; // state record as stored
    std::unique_ptr<PageTreeNode> first, second;
};

// Version of a page-file magic ("qzpage05", "qzpage07".."qzpage16"); 0 when it is not one.
int PageMagicVersion(const char magic[8]);
// Sizes of a leaf's attribute and state records in a version; false for an unknown version.
bool PageLeafSizes(int version, uint32_t* attrSize, uint32_t* stateSize);

struct DecodedPage {
    int version = 0;
    std::string name; // GBK, up to the first NUL
    std::unique_ptr<PageTreeNode> root;
};

// Checks and decodes a whole page file. Child offsets, record sizes, cycles, depth and pane count are
// checked; false with a reason when the file is not a sound page.
bool DecodePageFile(const std::string& bytes, DecodedPage* page, std::string* error);

// Encodes a current-version page: leaves must hold a 1716-byte attribute and a 5184-byte state record.
// Records are written in pre-order, child offsets patched once known.
bool EncodePageFile(const std::string& name, const PageTreeNode& root, std::string* bytes);

// A leaf of the current version from the records of a pane.
std::unique_ptr<PageTreeNode> MakePageLeaf(const VIEW_ATTR_FILE_VERSION_15& a, const MVCDATA_16& d,
                                           uint32_t splitKind, float ratio);

// True for a page file (.qpg) directly inside the configuration folder or the user data folder; paths
// read from the last-page file or the page index are used only when this holds.
bool IsPageFilePath(const std::string& path);
// Default and system pages are never written.
bool IsProtectedPagePath(const std::string& path);
// The user's copy of a page shipped in the configuration folder ("sys_" and the shipped file's name, in
// the user data folder): the changes made to a shipped page are kept there and it is read in the shipped
// page's place. Empty for every other page, the default page included.
std::string UserCopyOfShippedPage(const std::string& path);
// A file that is not a sound page goes aside under a free ".damaged" name, never over an earlier copy, and
// the user is told which file it was and where it went; nothing is deleted.
void SetAsidePageFile(const std::string& native);
