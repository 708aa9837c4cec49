// The drawn lines as one K-line chart sees them: its line table, kept in linerec.dat under the chart's
// security and period, painted over the rendered chart, and the chart's left clicks and moves while a
// tool is armed or a line is placed, grabbed or dropped. The chart passes the pixel mapping of each pane
// (index = pane number) with every call.
#pragma once

#include "chart/lines/LineSet.h"

#include <functional>
#include <string>
#include <vector>

class TLineLayer {
public:
    TLineSet Set;
    LineFileKey Key;
    bool Loaded = false;
    // The pointer shape the last press that concerned lines leaves (TechLineLayer::PressMode), -1 none.
    int PressMode = -1;
    std::string Path; // empty: the user data folder's linerec.dat

    // The chart's answers: the first indicator of a pane (GBK, empty for none), whether overlays or an
    // arbitrage pair are shown, and the messages of the placing path and of damaged files.
    std::function<std::string(int pane)> indexNameOf;
    // Whether any indicator of a pane (not only its first) has the name given (GBK, any case); unset: the
    // first indicator's name is compared.
    std::function<bool(int pane, const char* name)> paneShowsIndex;
    std::function<bool()> overlaysShown;
    std::function<void(const std::string& textUtf8, const char* title)> report;

    void Load(const LineFileKey& key, const std::vector<CLineContext>& panes);
    bool Save();
    void Paint(plat::Canvas& dc, const std::vector<CLineContext>& panes);
    // True when the click or move concerned lines (the chart then only presents).
    bool MouseDown(int x, int y, const std::vector<CLineContext>& panes);
    bool MouseMove(int x, int y, const std::vector<CLineContext>& panes);
    bool HitTest(int x, int y) const;
    int LineAt(int x, int y) const;
    void DeleteLine(int index);
    void DeletePane(int pane);
    void DeleteAll();
    // The first line under the point deleted (a line being moved is let go first); true when one was.
    bool DeleteAt(int x, int y);
    // The first line under an idle pointer shows its handles, no other does; true when that changed.
    bool Hover(int x, int y);

private:
    int PaneAt(int x, int y, const std::vector<CLineContext>& panes) const;
    void Disarm();
    std::string FilePath() const;
};
