// The menu of a drawn line (a right click on it): 删除画线(&E), 全部删除(&A), 画线属性(&P).
#pragma once

#include <QPoint>

class QWidget;
class TLineLayer;

enum LineMenuChoice {
    LINE_MENU_NONE = 0,
    LINE_MENU_DELETE = 1,
    LINE_MENU_DELETE_ALL = 2,
    LINE_MENU_PROPERTIES = 3
};

// Pops the menu at a screen point for line index and carries out the choice; true when the lines
// changed (the chart presents again). dayPeriod: the chart shows day-based bars.
bool RunLineMenu(QWidget* owner, TLineLayer& layer, int index, const QPoint& global, bool dayPeriod);
// Carries out a choice of the menu (asks before deleting all, opens the property dialog).
bool ApplyLineMenuChoice(QWidget* owner, TLineLayer& layer, int index, int choice, bool dayPeriod);
// The property dialog's run; tests replace it. Returns the dialog's result.
extern int (*RunLinePropertyDialog)(class TLinePropertyDlg& dlg);
