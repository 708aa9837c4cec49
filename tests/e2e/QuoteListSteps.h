// Steps of the end-to-end tests of the quote list: its row menu opened and chosen with the mouse, a tab
// clicked.
#pragma once

#include "E2eHarness.h"
#include "controls/Xemotabset.h"
#include "quotelist/Reptform.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace e2e::quotelist {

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

// Clicks the list's tab whose caption holds the text; false when there is none.
inline bool ClickTab(e2e::Driver& d, TReport* list, const char* utf8) {
    QPoint at(-1, -1);
    d.Ui([&] {
        for (int i = 0; i < list->Tabs->Tabs.size(); ++i) {
            plat::Rect r{};
            if (list->Tabs->Tabs[i].contains(QString::fromUtf8(utf8)) && list->Tabs->GetItemRect(i, &r))
                at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        return 0;
    });
    if (at.x() < 0) return false;
    d.Click(list->Tabs, at);
    return true;
}

} // namespace e2e::quotelist
