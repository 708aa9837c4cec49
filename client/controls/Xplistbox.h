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
    // Items in n columns that share the list's width: they run down the first column and on into the
    // next, and the list scrolls sideways. 0 or 1: one column, scrolled up and down.
    int Columns() const { return columns_; }
    void SetColumns(int n);
    // The height of every item; 0 leaves it to the font.
    void SetItemHeight(int h);
    // An item's size: its natural size, or the column's width and the height set.
    QSize ItemSize(const QSize& natural) const;

    std::function<void(TXPListBox*, uint32_t uSBCode, uint32_t uPos)> OnHScroll;
    std::function<void(TXPListBox*, uint32_t uSBCode, uint32_t uPos)> OnVScroll;
    std::function<void(TXPListBox*, plat::Canvas& dc, int Index, const plat::Rect& Rect,
                       TOwnerDrawState State)>
        OnDrawItem2;
    // The base class's own owner-draw event, used when OnDrawItem2 is not assigned.
    std::function<void(TXPListBox*, int Index, const plat::Rect& Rect, TOwnerDrawState State,
                       plat::Canvas& dc)>
        OnDrawItem;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayOutColumns();
    TListBoxStyle style_ = lbStandard;
    int columns_ = 0;
    int itemHeight_ = 0;
};

} // namespace controls
