// The modal and key-routing flags.
#include "foundation/ModalFlags.h"

uint8_t KeyRoutingPaused = 0;
uint8_t ModalDialogOpen = 0;
uint8_t HotkeysSuspended = 0;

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
