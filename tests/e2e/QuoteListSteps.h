// Steps of the end-to-end tests of the quote list: its row menu opened and chosen with the mouse.
#pragma once

#include "E2eHarness.h"
#include "platform/Text.h"
#include "quotelist/Reptform.h"
#include "views/Mvchild.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace e2e::quotelist {

// The visible quote list of the page whose current block has the name given (UTF-8), or null (UI thread).
inline TReport* ListShowing(e2e::Driver& d, const std::string& blockUtf8) {
    for (TMultiViewChild* p : d.Panes())
        if (auto* r = dynamic_cast<TReport*>(p);
            r && r->isVisible() && r->currentBlock &&
            plat::GbkToUtf8(std::string(r->currentBlock->name,
                                        strnlen(r->currentBlock->name, sizeof(r->currentBlock->name)))) ==
                blockUtf8)
            return r;
    return nullptr;
}

// A right click on data row `row` of the list: its menu, shown; null (and a failure) when it does not come.
inline QMenu* OpenRowMenu(e2e::Driver& d, TReport* list, int row) {
    const QPoint at(40, d.Ui([&] { return list->DrawGrid1->RowTop(row) + 3; }));
    d.Click(list->DrawGrid1, at, Qt::RightButton);
    // The context-menu request the window system sends with the click.
    d.Ui([&] {
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->DrawGrid1->mapToGlobal(at));
        QApplication::sendEvent(list->DrawGrid1, &menuEvent);
    });
    QMenu* menu = nullptr;
    d.WaitFor("the list's menu",
              [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// The menu of data row `row` and a click on its item named `item`; with `later` the click does not wait
// for what the item opens (a dialog that runs its own loop).
inline void ChooseFromRowMenu(e2e::Driver& d, TReport* list, int row, const char* item, bool later = false) {
    QMenu* menu = OpenRowMenu(d, list, row);
    ASSERT_NE(menu, nullptr);
    QAction* action = d.Ui([&] { return menu->findChild<QAction*>(QString::fromUtf8(item)); });
    ASSERT_NE(action, nullptr) << item;
    ASSERT_TRUE(d.Ui([&] { return action->isVisible() && action->isEnabled(); })) << item;
    const QPoint centre = d.Ui([&] { return menu->actionGeometry(action).center(); });
    if (later)
        d.ClickLater(menu, centre);
    else
        d.Click(menu, centre);
}

} // namespace e2e::quotelist
