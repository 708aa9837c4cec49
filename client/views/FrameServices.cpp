// The process-wide flags and settings shared by the frame and the views, and the view registry.
#include "views/FrameServices.h"

#include <map>

uint8_t KeyRoutingPaused = 0;
uint8_t ModalDialogOpen = 0;
uint8_t HotkeysSuspended = 0;
uint8_t StockPagingActive = 0;
int32_t SelectedRowParam = 1;
int32_t BSZoom2Value = 0;
SkinTabColorSet SkinTabColors;

FlagGuard::FlagGuard(std::initializer_list<uint8_t*> flags) {
    for (uint8_t* f : flags) {
        if (!f || count_ == held_.size()) continue;
        held_[count_++] = {f, *f};
        *f = 1;
    }
}

void FlagGuard::Release() {
    // The last raised first: a flag named twice ends as it was before the first.
    while (count_ > 0) {
        --count_;
        *held_[count_].flag = held_[count_].was;
    }
}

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
