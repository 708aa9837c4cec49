#include "ChartInstall.h"

#include "chart/Cycleorderdlg.h"
#include "chart/Techfm.h"
#include "chart/TrendSupport.h"
#include "formula/IndexLibrary.h"
#include "mainframe/FrameSeams.h"
#include "views/ViewRecords.h"

#include <QApplication>

#include <string>

namespace {

int PlacementOf(const std::string& nameGbk) {
    const CQzIndex* idx = IndexLibrary.FindIndex(nameGbk.c_str());
    return idx ? static_cast<int>(idx->flags & INDEX_PLACEMENT_MASK) : -1;
}

} // namespace

void InstallTechnicalChart() {
    RegisterTechView();
    // New chart panes take their default main and sub-chart indicators by where the library draws them.
    GetViewServices().indexPlacement = PlacementOf;
    FrameSeams& s = GetFrameSeams();
    // 周期循环次序 of the frame's menu: the order F8 steps the charts through.
    s.periodOrderDialog = [] { ShowCycleOrderDialog(QApplication::activeWindow()); };
    s.findIndexPlacement = PlacementOf;
    // 均价计算模式 of the test tools: what the intraday series' average line reads.
    s.setAvgCalcMode = [](bool serverFirst, int mode) { GetAvgCalcMenu() = AvgCalcMenu{serverFirst, mode}; };
    // The frame's indicator lists: every group of the library with its indicators' names and descriptions.
    s.indexLibrary = [] {
        std::vector<IndexGroupInfo> groups;
        for (CQzIndexGroup* g = IndexLibrary.firstGroup; g; g = g->next) {
            IndexGroupInfo info;
            info.name = g->name;
            for (CQzIndex* i = g->first; i; i = i->next)
                info.indicators.emplace_back(i->name, i->description);
            groups.push_back(std::move(info));
        }
        return groups;
    };
}
