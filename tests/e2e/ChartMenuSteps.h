// Steps of the end-to-end tests that work the K-line chart's own context menu: opened with a right click
// at a point of the chart, walked down a path of item captions (a submenu opened on the way by a click on
// its item), the last item clicked.
#pragma once

#include "E2eHarness.h"

#include "chart/Techfm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

#include <string>
#include <vector>

namespace e2e::chart {

// Opens the chart's menu at a point of the chart (queued: the menu runs its own loop); null when none came.
// Any chart view's menu opens so (the intraday chart's as well).
inline QMenu* OpenTechMenu(e2e::Driver& d, QWidget* v, QPoint at) {
    d.Ui([&] {
        QPointer<QWidget> view(v);
        QMetaObject::invokeMethod(
            v,
            [view, at] {
                if (!view) return;
                QContextMenuEvent e(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
                QApplication::sendEvent(view, &e);
            },
            Qt::QueuedConnection);
        return 0;
    });
    QMenu* menu = nullptr;
    d.WaitFor("the chart's menu",
              [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; });
    return menu;
}

// The item of a menu whose caption starts with text (UTF-8) or whose object name is text (UI thread).
inline QAction* MenuItemOf(QMenu* menu, const std::string& text) {
    const QString t = QString::fromStdString(text);
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && (a->objectName() == t || a->text().startsWith(t))) return a;
    return nullptr;
}

// The captions of a menu's items (UI thread).
inline std::vector<std::string> MenuCaptions(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) out.push_back(a->text().toStdString());
    return out;
}

// Opens the menu at the point and clicks down the path; the last item's command runs after the call
// returns (it may open a modal dialog). False (and a failure) when a step is not there.
inline bool ChooseTechMenuItem(e2e::Driver& d, QWidget* v, QPoint at, const std::vector<std::string>& path) {
    QMenu* menu = OpenTechMenu(d, v, at);
    if (!menu) return false;
    for (size_t k = 0; k < path.size(); ++k) {
        QAction* item = d.Ui([&] { return MenuItemOf(menu, path[k]); });
        if (!item) {
            ADD_FAILURE() << "no item " << path[k] << " in the menu; it holds: " << d.Ui([&] {
                std::string all;
                for (const std::string& c : MenuCaptions(menu))
                    all += "[" + c + "]";
                return all;
            });
            d.Ui([&] {
                if (QWidget* w = QApplication::activePopupWidget()) w->close();
                if (QWidget* w = QApplication::activePopupWidget()) w->close();
                if (QWidget* w = QApplication::activePopupWidget()) w->close();
                return 0;
            });
            return false;
        }
        const QRect r = d.Ui([&] { return menu->actionGeometry(item); });
        if (k + 1 == path.size()) {
            d.ClickLater(menu, r.center());
            return true;
        }
        QMenu* sub = d.Ui([&] { return item->menu(); });
        if (!sub) {
            ADD_FAILURE() << path[k] << " opens no submenu";
            return false;
        }
        d.Click(menu, r.center());
        if (!d.WaitFor("the submenu " + path[k], [&] { return sub->isVisible(); })) return false;
        menu = sub;
    }
    return false;
}

} // namespace e2e::chart
