/*
 * Prepares one action as checkable and links its triggered signal to the given command; an empty
 * command leaves it unconnected.
 */
#include "foundation/CheckItems.h"

#include <QAction>

QAction* OnCheckItem(QAction* item, bool checked, QObject* context, std::function<void(bool on)> command) {
    item->setCheckable(true);
    item->setChecked(checked);
    if (command)
        QObject::connect(item, &QAction::triggered, context ? context : item,
                         [command = std::move(command)](bool on) { command(on); });
    return item;
}
