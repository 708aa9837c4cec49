// The process-wide flags and settings shared by the frame and the views, and the view registry.
#include "views/FrameServices.h"

#include <map>

uint8_t StockPagingActive = 0;
int32_t SelectedRowParam = 1;
int32_t BSZoom2Value = 0;
SkinTabColorSet SkinTabColors;

FrameQueries& GetFrameQueries() {
    static FrameQueries q;
    return q;
}

namespace {
std::map<int, ViewCreator>& Registry() {
    static std::map<int, ViewCreator> r;
    return r;
}
} // namespace

void RegisterViewClass(int viewType, ViewCreator creator) {
    Registry()[viewType] = std::move(creator);
}

const ViewCreator& FindViewClass(int viewType) {
    static const ViewCreator none;
    auto it = Registry().find(viewType);
    return it == Registry().end() ? none : it->second;
}
