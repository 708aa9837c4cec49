// TXPRichEdit: the rich-text edit with the flat frame while its border style is single.
#pragma once

#include "Controlpack.h"

#include <QTextEdit>

namespace controls {

enum TBorderStyle { bsNone = 0, bsSingle = 1 };

class TXPRichEdit : public QTextEdit {
public:
    explicit TXPRichEdit(QWidget* parent = nullptr) : QTextEdit(parent) { SetBorderStyle(bsSingle); }
    static void Register() { RegisterComponent("TXPRichEdit"); }
    TBorderStyle BorderStyle() const { return border_; }
    void SetBorderStyle(TBorderStyle b) {
        border_ = b;
        if (b == bsSingle)
            ApplyFlatFrame(this);
        else
            setFrameStyle(QFrame::NoFrame);
    }

private:
    TBorderStyle border_ = bsSingle;
};

} // namespace controls
