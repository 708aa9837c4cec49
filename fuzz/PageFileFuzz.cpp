// Page files (.qpg) of any content: the decoder accepts only sound pages, and a sound page of the current
// version encodes to bytes that decode to the same tree.
#include "FuzzSupport.h"
#include "views/PageFile.h"

#include <string>

namespace {

bool SameTree(const PageTreeNode* a, const PageTreeNode* b, int depth) {
    FUZZ_CHECK(depth <= kMaxPageDepth + 1);
    if (!a || !b) return a == b;
    if (a->leaf != b->leaf) return false;
    if (a->leaf) return a->attr == b->attr && a->state == b->state;
    return a->splitKind == b->splitKind && SameTree(a->first.get(), b->first.get(), depth + 1) &&
           SameTree(a->second.get(), b->second.get(), depth + 1);
}

int Panes(const PageTreeNode* n, int depth) {
    FUZZ_CHECK(depth <= kMaxPageDepth + 1);
    if (!n) return 0;
    if (n->leaf) return 1;
    return Panes(n->first.get(), depth + 1) + Panes(n->second.get(), depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxPageFileSize + 1) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    DecodedPage page;
    std::string error;
    if (!DecodePageFile(bytes, &page, &error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(page.root);
    FUZZ_CHECK(Panes(page.root.get(), 0) <= kMaxPagePanes);
    if (page.version != kPageFileVersion) return 0;
    std::string again;
    FUZZ_CHECK(EncodePageFile(page.name, *page.root, &again));
    DecodedPage second;
    FUZZ_CHECK(DecodePageFile(again, &second, &error));
    FUZZ_CHECK(second.name == page.name && SameTree(page.root.get(), second.root.get(), 0));
    return 0;
}
