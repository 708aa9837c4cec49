// TXPPriceEdit: the flat edit that takes only the characters of a price.
#pragma once

#include "Xpedit.h"

namespace controls {

class TXPPriceEdit : public TXPEdit {
public:
    explicit TXPPriceEdit(QWidget* parent = nullptr) : TXPEdit(parent) {}
    static void Register() { RegisterComponent("TXPPriceEdit"); }
    // Whether a typed character reaches the edit: digits and backspace; one "."; "-" only with the
    // caret at the very start and nothing selected. Over a price word any of them is taken: it replaces
    // the word.
    bool AcceptChar(char16_t ch) const;
    // The box shows a price word rather than a number.
    bool ShowsWord() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace controls
