// Steps of the end-to-end tests that work a pane's own context menu (the K-line chart's among them): opened
// with a right click at a point of the pane, walked down a path of item captions (a submenu opened on the
// way by a click on its item), the last item clicked.
#pragma once

#include "E2eHarness.h"

#include "chart/Techfm.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <functional>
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

// Opens a pane's own menu as the right mouse button does (its press, its release, the context-menu request
// that follows them, whichever the pane answers); the menu, or null when none came.
inline QMenu* OpenPaneMenu(e2e::Driver& d, QWidget* target, QPoint at) {
    QPointer<QWidget> t(target);
    const std::function<void(QWidget*)> steps[] = {
        [at](QWidget* w) { QTest::mousePress(w, Qt::RightButton, Qt::NoModifier, at); },
        [at](QWidget* w) { QTest::mouseRelease(w, Qt::RightButton, Qt::NoModifier, at); },
        [at](QWidget* w) {
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
            QApplication::sendEvent(w, &e);
        },
    };
    for (const auto& step : steps) {
        d.Ui([&] {
            QMetaObject::invokeMethod(
                qApp,
                [t, step] {
                    if (t) step(t);
                },
                Qt::QueuedConnection);
            return 0;
        });
        QMenu* menu = nullptr;
        for (int i = 0; i < 20 && !menu; ++i) {
            menu = d.Ui([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); });
            if (!menu) d.Sleep(30);
        }
        if (menu) return menu;
    }
    return nullptr;
}

// Clicks down the path of an open menu; the last item's command runs after the call returns (it may open
// a modal dialog). False (and a failure) when a step is not there.
inline bool ChooseMenuPath(e2e::Driver& d, QMenu* menu, const std::vector<std::string>& path) {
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

// Opens the chart's menu at the point and clicks down the path (as ChooseMenuPath).
inline bool ChooseTechMenuItem(e2e::Driver& d, QWidget* v, QPoint at, const std::vector<std::string>& path) {
    return ChooseMenuPath(d, OpenTechMenu(d, v, at), path);
}

} // namespace e2e::chart
