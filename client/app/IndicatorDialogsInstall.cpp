// The indicator manager opens from the frame's 指标管理 commands; a changed or deleted indicator is
// announced to the frame, which hands the notice to every K-line pane.
#include "IndicatorDialogsInstall.h"

#include "chart/ChartServices.h"
#include "formula/Indexmanager.h"
#include "formula/Indexparam.h"
#include "formula/Indexrefline.h"
#include "mainframe/FrameSeams.h"
#include "mainframe/Mainform.h"
#include "network/TNormalClnt.h"
#include "platform/Window.h"

#include <QApplication>
#include <QPointer>

#include <cstring>

namespace {

TMFrame* Frame() {
    static QPointer<TMFrame> frame;
    if (!frame)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<TMFrame*>(w)) frame = f;
    return frame.data();
}

// The name a posted notice points to lives as long as the program; each post overwrites the last one.
char g_ChangedName[16];

} // namespace

void InstallIndicatorDialogs() {
    GetFrameSeams().indexManagerDialog = [] { RunIndexManager(Frame()); };
    IndexDialogHooks& h = GetIndexDialogHooks();
    h.indexChanged = [](const char* name, bool wait) {
        TMFrame* f = Frame();
        if (!f) return;
        if (wait) {
            char copy[16] = {};
            std::strncpy(copy, name, 15);
            plat::SendMessage(f->Handle(), WM_INDEX_CHANGED, reinterpret_cast<plat::WParam>(copy), 0);
            return;
        }
        std::memset(g_ChangedName, 0, sizeof(g_ChangedName));
        std::strncpy(g_ChangedName, name, 15);
        plat::PostMessage(f->Handle(), WM_INDEX_CHANGED, reinterpret_cast<plat::WParam>(g_ChangedName), 0);
    };
    // JZBD, JZGZ and JZSP: bit 19 of the rights the info server grants at login.
    h.hasSpecialRight = [] { return (InfoLogin().userRights[2] & 0x08) != 0; };
    GetChartFrameHooks().specialIndicatorRight = h.hasSpecialRight;
    // The K-line chart's indicator commands work on the chart's own copy of the indicator.
    TechIndicatorDialogs& d = GetTechIndicatorDialogs();
    // The chart's dialogs belong to its window: the chart is a pane that may go while one is up.
    d.parameters = [](QWidget* owner, CQzIndex* index, uint8_t period, bool* allPeriods) {
        return RunIndexParamDialog(plat::DialogOwner(owner), index, period, allPeriods);
    };
    d.referenceLines = [](QWidget* owner, CQzIndex* index) {
        return RunIndexRefLineDialog(plat::DialogOwner(owner), index);
    };
    d.editFormula = [](QWidget* owner, const char* name) {
        return EditLibraryIndexFormula(plat::DialogOwner(owner), name);
    };
    d.manager = [](QWidget* owner) { RunIndexManager(plat::DialogOwner(owner)); };
}
