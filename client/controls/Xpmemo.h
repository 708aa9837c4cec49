// TXPMemo: the multi-line edit with the flat frame.
#pragma once

#include "Controlpack.h"

#include <QPlainTextEdit>

namespace controls {

class TXPMemo : public QPlainTextEdit {
public:
    explicit TXPMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) { ApplyFlatFrame(this); }
    static void Register() { RegisterComponent("TXPMemo"); }
};

} // namespace controls
