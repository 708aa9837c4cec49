// TXPTreeView: the tree with the flat frame.
#pragma once

#include "Controlpack.h"

#include <QTreeWidget>

namespace controls {

class TXPTreeView : public QTreeWidget {
public:
    explicit TXPTreeView(QWidget* parent = nullptr) : QTreeWidget(parent) {
        ApplyFlatFrame(this);
        setHeaderHidden(true);
    }
    static void Register() { RegisterComponent("TXPTreeView"); }
};

} // namespace controls
