// TXPEdit: the one-line edit with the flat frame.
#pragma once

#include "Controlpack.h"

#include <QLineEdit>

namespace controls {

class TXPEdit : public QLineEdit {
public:
    explicit TXPEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    static void Register() { RegisterComponent("TXPEdit"); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QLineEdit::paintEvent(e);
        PaintFlatFrame(this, true);
    }
};

} // namespace controls
