// TXPListBox: the list box with the flat frame, scroll events and an owner-draw event with a canvas.
#pragma once

#include "Controlpack.h"

#include <QListWidget>

namespace controls {

enum TListBoxStyle { lbStandard = 0, lbOwnerDrawFixed = 1, lbOwnerDrawVariable = 2 };

// Owner-draw state bits of an item.
enum TOwnerDrawStateBit : uint32_t {
    odSelected = 0x1,
    odGrayed = 0x2,
    odDisabled = 0x4,
    odChecked = 0x8,
    odFocused = 0x10,
    odDefault = 0x20,
    odHotLight = 0x40,
    odInactive = 0x80,
    odNoAccel = 0x100,
    odNoFocusRect = 0x200,
    odComboBoxEdit = 0x1000,
};
using TOwnerDrawState = uint32_t;

class TXPListBox : public QListWidget {
public:
    explicit TXPListBox(QWidget* parent = nullptr);
    static void Register() { RegisterComponent("TXPListBox"); }

    TListBoxStyle Style() const { return style_; }
    void SetStyle(TListBoxStyle s);

    std::function<void(TXPListBox*, uint32_t uSBCode, uint32_t uPos)> OnHScroll;
    std::function<void(TXPListBox*, uint32_t uSBCode, uint32_t uPos)> OnVScroll;
    std::function<void(TXPListBox*, plat::Canvas& dc, int Index, const plat::Rect& Rect,
                       TOwnerDrawState State)>
        OnDrawItem2;
    // The base class's own owner-draw event, used when OnDrawItem2 is not assigned.
    std::function<void(TXPListBox*, int Index, const plat::Rect& Rect, TOwnerDrawState State,
                       plat::Canvas& dc)>
        OnDrawItem;

private:
    TListBoxStyle style_ = lbStandard;
};

} // namespace controls
