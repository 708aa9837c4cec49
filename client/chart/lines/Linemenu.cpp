/*
 * Pops up the menu of a drawn line and carries out what was picked. RunLineMenu only turns the
 * picked entry into a choice code; ApplyLineMenuChoice does the work on the layer and needs no
 * menu to be called. Both return false when nothing was done, as after a dismissed menu or a
 * declined question.
 */
#include "chart/lines/Linemenu.h"

#include "chart/lines/LineLayer.h"
#include "chart/lines/Lineproperty.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "views/FrameServices.h"

#include <QMenu>
#include <QPointer>

namespace {
int ExecPropertyDialog(TLinePropertyDlg& dlg) {
    return dlg.exec();
}
} // namespace

// A replacement has to return QDialog::Accepted for the dialog's values to reach the line.
int (*RunLinePropertyDialog)(TLinePropertyDlg& dlg) = ExecPropertyDialog;

bool RunLineMenu(QWidget* owner, TLineLayer& layer, int index, const QPoint& global, bool dayPeriod) {
    // The menu has no parent: an owner closed while it is open must not delete it under its own exec.
    QMenu menu;
    // exec runs its own event loop, in which the owner can be destroyed; the pointer then reads
    // null and the layer must not be touched.
    QPointer<QWidget> alive(owner);
    menu.setObjectName("DelPopMenu");
    QAction* del = menu.addAction(QString::fromUtf8("删除画线(&E)"));
    del->setObjectName("DelLine");
    QAction* all = menu.addAction(QString::fromUtf8("全部删除(&A)"));
    all->setObjectName("A1");
    menu.addSeparator();
    QAction* prop = menu.addAction(QString::fromUtf8("画线属性(&P)"));
    prop->setObjectName("N35");
    QAction* chosen = menu.exec(global);
    if (!alive) return false;
    // A dismissed menu gives a null action, which matches no entry and ends as LINE_MENU_NONE.
    const int choice = chosen == del    ? LINE_MENU_DELETE
                       : chosen == all  ? LINE_MENU_DELETE_ALL
                       : chosen == prop ? LINE_MENU_PROPERTIES
                                        : LINE_MENU_NONE;
    return ApplyLineMenuChoice(owner, layer, index, choice, dayPeriod);
}

bool ApplyLineMenuChoice(QWidget* owner, TLineLayer& layer, int index, int choice, bool dayPeriod) {
    // The index was found before the menu opened, and the list may have become shorter since.
    if (index < 0 || index >= layer.Set.Count()) return false;
    switch (choice) {
    case LINE_MENU_DELETE:
        layer.DeleteLine(index);
        return true;
    case LINE_MENU_DELETE_ALL: {
        const int answer = plat::MessageBox(0, "删除该品种当前周期上的所有自画线吗？  ", "确认",
                                            plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_TOPMOST);
        if (answer != plat::IDYES) return false;
        layer.DeleteAll();
        return true;
    }
    case LINE_MENU_PROPERTIES: {
        TLine& line = *layer.Set.Lines[index];
        // Without bars there is no time an edited anchor could be moved to, so the dialog is not
        // opened.
        if (line.Context.TimeCount <= 0) return false;
        TLinePropertyDlg dlg(plat::DialogOwner(owner), line.Context.Decimals, line);
        const int r = RunLinePropertyDialog(dlg);
        if (r != QDialog::Accepted) return false;
        ApplyLineProperties(dlg, line, dayPeriod);
        layer.Save();
        return true;
    }
    default:
        return false;
    }
}
