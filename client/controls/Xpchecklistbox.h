// TXPCheckListBox: the list of check items with the flat frame.
#pragma once

#include "Controlpack.h"

#include <QListWidget>

namespace controls {

class TXPCheckListBox : public QListWidget {
public:
    explicit TXPCheckListBox(QWidget* parent = nullptr) : QListWidget(parent) { ApplyFlatFrame(this); }
    static void Register() { RegisterComponent("TXPCheckListBox"); }
    // Appends an unchecked check item.
    void AddItem(const QString& caption) {
        auto* item = new QListWidgetItem(caption, this);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    bool Checked(int index) const {
        const QListWidgetItem* it = item(index);
        return it && it->checkState() == Qt::Checked;
    }
    void SetChecked(int index, bool on) {
        if (QListWidgetItem* it = item(index)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

} // namespace controls
