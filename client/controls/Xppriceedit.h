// TXPPriceEdit: the flat edit that takes only the characters of a price.
#pragma once

#include "Xpedit.h"

namespace controls {

class TXPPriceEdit : public TXPEdit {
public:
    explicit TXPPriceEdit(QWidget* parent = nullptr) : TXPEdit(parent) {}
    static void Register() { RegisterComponent("TXPPriceEdit"); }
    // Whether a typed character reaches the edit: digits and backspace; one "."; "-" only with the
    // caret at the very start and nothing selected.
    bool AcceptChar(char16_t ch) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace controls
